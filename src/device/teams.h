// Normal branches of the team and VLAN exports, through the teaming tool.
#pragma once

#include <cstdint>

#include "netzelapi.h"

namespace cna::device {

// Export::dispatch passes one argument list to both the demo and the normal function, so these
// signatures follow the exports' own; changing a parameter here means changing the export and its
// demo function along with it.
uint32_t createTeam(const CNA_TEAM_CONFIG* config, char* teamName, uint32_t teamNameSize);
uint32_t deleteTeam(const char* teamName);
uint32_t getTeamCapabilities(CNA_HANDLE portHandle, CNA_TEAM_CAPABILITIES* capabilities);
uint32_t getVLANIDList(const char* interfaceName, CNA_VLAN_ENTRY** entries, uint32_t* count);
uint32_t getVLANIDListExistingIFs(const char* interfaceName, CNA_VLAN_ENTRY** entries, uint32_t* count,
                                  const CNA_INTERFACE* interfaces, int32_t interfaceCount);
uint32_t setVLANIDList(const char* interfaceName, const CNA_VLAN_ENTRY* wanted, uint32_t wantedCount, uint32_t* detail);

}  // namespace cna::device
