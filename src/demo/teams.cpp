// Demo branches of the team and VLAN exports: teams and VLANs described from
// the interfaces of the properties file. Changes go to the teaming tool,
// which a demo machine does not have: every check before the tool command
// is made, then the change is refused as unsupported.
#include "demo/teams.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "addressText.h"
#include "cnaInterfaces.h"
#include "cnaPorts.h"
#include "cnaTeams.h"
#include "cnaUtil.h"
#include "eventLog.h"

namespace cna::demo {

namespace {

// A demo machine has no teaming driver to change.
uint32_t teamingToolAbsent(const char* exportName) {
    LOG_ERROR("%s: demo mode has no teaming tool; teams and VLANs cannot be changed", exportName);
    return CNA_STATUS_NOT_SUPPORTED;
}

uint32_t applyVlanChanges(const char* interfaceName, const CNA_INTERFACE& record) {
    if (record.isTeam) {
        auto attributes = std::make_unique<CNA_DEVICE_ATTR>();
        uint32_t status = getDeviceAttrFromGUID(interfaceName, attributes.get());
        if (status != CNA_STATUS_OK) {
            LOG_ERROR("Error %u retrieving team info from Registry", status);
            return status;
        }
        return teamingToolAbsent("cnaSetVLANIDList");
    }
    // A port is known to the tool by its ethX name, found through the
    // tool's adapter list.
    uint32_t status = teamingToolAbsent("cnaSetVLANIDList");
    LOG_INFO("cnaSetVLANIDList: tvvtGetAllAdapters failed with error : %u", status);
    return status;
}

}  // namespace

// ------------------------------------------------------------ teams

uint32_t createTeam(const CNA_TEAM_CONFIG* config, char* teamName, uint32_t teamNameSize) {
    // The size, mode and member checks log what they refuse: they open both branches.
    uint32_t status = checkTeamToCreate(config, teamName, teamNameSize);
    if (status != CNA_STATUS_OK) return status;
    // The members are checked against the tool's adapter list and the
    // interface list; the tool's list comes first.
    status = teamingToolAbsent("cnaCreateTeam");
    LOG_INFO("cnaCreateTeam: tvvtGetAllAdapters failed with error : %u", status);
    return status;
}

uint32_t deleteTeam(const char* teamName) {
    auto attributes = std::make_unique<CNA_DEVICE_ATTR>();
    uint32_t status = getDeviceAttrFromGUID(teamName, attributes.get());
    if (status != CNA_STATUS_OK) {
        LOG_DEBUG("cnaDeleteTeam: failed to get team characteristics from registry");
        return status;
    }
    if (!attributes->isVirtual || attributes->teamId == 0 || attributes->vlanId != 0) {
        LOG_DEBUG("cnaDeleteTeam: %s isn't a team", teamName);
        return CNA_STATUS_NOT_FOR_INTERFACE;
    }
    status = teamingToolAbsent("cnaDeleteTeam");
    LOG_DEBUG("cnaDeleteTeam: tvvtDeleteTeam( %u, %u ) failed with error %u", attributes->teamId, attributes->teamType,
              status);
    return status;
}

// Only an open port is answered, and the record is left untouched.
uint32_t getTeamCapabilities(CNA_HANDLE portHandle, CNA_TEAM_CAPABILITIES*) {
    uint32_t adapter = 0;
    uint32_t port = 0;
    uint32_t status = getDemoPortIndex(portHandle, &adapter, &port);
    return status != CNA_STATUS_OK ? status : CNA_STATUS_NOT_SUPPORTED;
}

// ------------------------------------------------------------ VLANs

uint32_t getVLANIDList(const char* interfaceName, CNA_VLAN_ENTRY** entries, uint32_t* count) {
    return listInterfaceVlans(interfaceName, entries, count);
}

uint32_t getVLANIDListExistingIFs(const char* interfaceName, CNA_VLAN_ENTRY** entries, uint32_t* count,
                                  const CNA_INTERFACE* interfaces, int32_t interfaceCount) {
    return listInterfaceVlansIn(interfaceName, entries, count, interfaces, interfaceCount);
}

uint32_t setVLANIDList(const char* interfaceName, const CNA_VLAN_ENTRY* wanted, uint32_t wantedCount,
                       uint32_t* detail) {
    CNA_INTERFACE record;
    VlanChanges changes;
    uint32_t status = planVlanChanges(interfaceName, wanted, wantedCount, detail, &record, &changes);
    if (status != CNA_STATUS_OK) return status;
    // Nothing to change means no tool command at all.
    if (changes.empty()) return CNA_STATUS_OK;
    return applyVlanChanges(interfaceName, record);
}

}  // namespace cna::demo
