// Teams and VLANs: what the team and VLAN exports share with the teaming
// tool commands.
#pragma once

#include <cstdint>
#include <vector>

#include "netzelapi.h"

namespace cna {

// Interface names are checked once the outputs are cleared, in both modes:
// CNA_STATUS_OUT_OF_RANGE for a name no interface can have.
uint32_t checkInterfaceName(const char* interfaceName);

// What cnaCreateTeam refuses in both modes once both pointers are given, in
// this order: a name buffer of fewer than CNA_TEAM_NAME_SIZE bytes, then (the
// buffer emptied) a mode that cannot be created, no members or more than
// CNA_TEAM_MAX_MEMBERS, a member that is not an interface name. Each refusal
// is logged and answered CNA_STATUS_OUT_OF_RANGE.
uint32_t checkTeamToCreate(const CNA_TEAM_CONFIG* config, char* teamName, uint32_t teamNameSize);

// The teaming driver numbers its team types apart from the team modes of
// the interface: 2 is active-backup, 3 transmit load balancing.
constexpr uint32_t kTeamTypeActiveBackup = 2;
constexpr uint32_t kTeamTypeTransmitLoadBalancing = 3;

// The team type of a mode that can be created; 0 for any other mode.
uint32_t teamTypeFromMode(uint32_t teamMode);

// The team mode of a team type the driver reports; 0 for a type of
// another kind.
uint32_t teamModeFromType(uint32_t teamType);

// What turns the current VLANs of an interface into the wanted ones:
// current ids that are not wanted, in the current order, and wanted ids
// that are not current, in the wanted order. The lists are not bounded:
// a current list may be longer than a caller may ask for.
struct VlanChanges {
    std::vector<uint16_t> toRemove;
    std::vector<uint16_t> toAdd;
    bool empty() const { return toRemove.empty() && toAdd.empty(); }
};
VlanChanges computeVlanChanges(const std::vector<uint16_t>& current, const std::vector<uint16_t>& wanted);

// The readers both modes share: the interfaces and their attributes come
// from the properties file in demo mode and from the host otherwise.

// The team properties of an interface (the record cleared by the caller):
// 0; the interface lookup's status; CNA_STATUS_NOT_FOR_PORT_TYPE for an
// interface that is not a team; the attribute read's status.
uint32_t readTeamProperties(const char* interfaceName, CNA_TEAM_PROPERTIES* properties);

// The team configuration: the mode, the members and, in active-backup mode,
// the member whose current address the team uses.
uint32_t readTeamConfig(const char* interfaceName, CNA_TEAM_CONFIG* config);

// The VLANs of a port or team, or a VLAN interface itself, from a fresh
// interface list or from the caller's.
uint32_t listInterfaceVlans(const char* interfaceName, CNA_VLAN_ENTRY** entries, uint32_t* count);
uint32_t listInterfaceVlansIn(const char* interfaceName, CNA_VLAN_ENTRY** entries, uint32_t* count,
                              const CNA_INTERFACE* interfaces, int32_t interfaceCount);

// Everything cnaSetVLANIDList checks before a tool command: the interface
// (its record in *record), the wanted list (*detail names a refused entry)
// and the current list, then the changes that make the one the other.
uint32_t planVlanChanges(const char* interfaceName, const CNA_VLAN_ENTRY* wanted, uint32_t wantedCount,
                         uint32_t* detail, CNA_INTERFACE* record, VlanChanges* changes);

}  // namespace cna
