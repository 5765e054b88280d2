// Teams and VLANs: creating and removing teams, describing them, and
// listing and changing the VLANs of an interface.
//
// Teams and VLANs live in the teaming driver; nothing is kept here. Every
// call reads the interfaces afresh (from the properties file in demo mode)
// and every change goes through the teaming tool.
#include "cnaTeams.h"

#include <algorithm>
#include <cstring>

#include "cnaInterfaces.h"
#include "demo/teams.h"
#include "device/teams.h"
#include "eventLog.h"
#include "exportCall.h"
#include "netzelapi.h"

namespace cna {

namespace {

// A name field that holds a complete, usable interface name.
bool fieldHoldsInterfaceName(const char* field, size_t size) {
    return std::memchr(field, '\0', size) != nullptr && isValidInterfaceName(field);
}

}  // namespace

// ------------------------------------------------------------ shared helpers

uint32_t checkInterfaceName(const char* interfaceName) {
    return isValidInterfaceName(interfaceName) ? CNA_STATUS_OK : CNA_STATUS_OUT_OF_RANGE;
}

uint32_t checkTeamToCreate(const CNA_TEAM_CONFIG* config, char* teamName, uint32_t teamNameSize) {
    if (teamNameSize < CNA_TEAM_NAME_SIZE) {
        LOG_INFO("IfNameSize too small");
        return CNA_STATUS_OUT_OF_RANGE;
    }
    teamName[0] = '\0';
    if (teamTypeFromMode(config->teamMode) == 0) {
        LOG_INFO("cnaCreateTeam: invalid team mode: %u=%s", config->teamMode, cnaTeamModeToStr(config->teamMode));
        return CNA_STATUS_OUT_OF_RANGE;
    }
    if (config->memberCount == 0) {
        LOG_INFO("cnaCreateTeam: too few members: %u", config->memberCount);
        return CNA_STATUS_OUT_OF_RANGE;
    }
    // The record holds no more names than this; a larger count would make
    // the member walk read past it.
    if (config->memberCount > CNA_TEAM_MAX_MEMBERS) {
        LOG_INFO("cnaCreateTeam: too many members: %u", config->memberCount);
        return CNA_STATUS_OUT_OF_RANGE;
    }
    for (uint32_t i = 0; i < config->memberCount; ++i) {
        if (!fieldHoldsInterfaceName(config->members[i], sizeof config->members[i])) {
            LOG_INFO("cnaCreateTeam: member %u is not an interface name", i);
            return CNA_STATUS_OUT_OF_RANGE;
        }
    }
    return CNA_STATUS_OK;
}

uint32_t teamTypeFromMode(uint32_t teamMode) {
    switch (teamMode) {
        case CNA_TEAM_MODE_ACTIVE_BACKUP:
            return kTeamTypeActiveBackup;
        case CNA_TEAM_MODE_BALANCE_TLB:
            return kTeamTypeTransmitLoadBalancing;
        default:
            return 0;
    }
}

uint32_t teamModeFromType(uint32_t teamType) {
    switch (teamType) {
        case kTeamTypeActiveBackup:
            return CNA_TEAM_MODE_ACTIVE_BACKUP;
        case kTeamTypeTransmitLoadBalancing:
            return CNA_TEAM_MODE_BALANCE_TLB;
        default:
            return 0;
    }
}

VlanChanges computeVlanChanges(const std::vector<uint16_t>& current, const std::vector<uint16_t>& wanted) {
    auto contains = [](const std::vector<uint16_t>& list, uint16_t id) {
        return std::find(list.begin(), list.end(), id) != list.end();
    };
    VlanChanges changes;
    for (uint16_t id : current)
        if (!contains(wanted, id)) changes.toRemove.push_back(id);
    for (uint16_t id : wanted)
        if (!contains(current, id)) changes.toAdd.push_back(id);
    return changes;
}

}  // namespace cna

// ------------------------------------------------------------ exports

extern "C" {

CNA_EXPORT uint32_t cnaCreateTeam(const CNA_TEAM_CONFIG* config, char* teamName, uint32_t teamNameSize) {
    return cna::Export("cnaCreateTeam")
        .require(config, teamName)
        .dispatch(cna::demo::createTeam, cna::device::createTeam, config, teamName, teamNameSize);
}

CNA_EXPORT uint32_t cnaDeleteTeam(const char* teamName) {
    return cna::Export("cnaDeleteTeam")
        .require(teamName)
        .inRange(cna::isValidInterfaceName(teamName))
        .dispatch(cna::demo::deleteTeam, cna::normalBranchMissing, teamName);
}

CNA_EXPORT uint32_t cnaGetTeamProperties(const char* interfaceName, CNA_TEAM_PROPERTIES* properties) {
    return cna::Export("cnaGetTeamProperties")
        .require(interfaceName, properties)
        .clear(properties)
        .dispatch(cna::demo::getTeamProperties, cna::device::getTeamProperties, interfaceName, properties);
}

CNA_EXPORT uint32_t cnaGetTeamConfig(const char* interfaceName, CNA_TEAM_CONFIG* config) {
    return cna::Export("cnaGetTeamConfig")
        .require(interfaceName, config)
        .clear(config)
        .dispatch(cna::demo::getTeamConfig, cna::device::getTeamConfig, interfaceName, config);
}

CNA_EXPORT uint32_t cnaGetTeamCapabilities(CNA_HANDLE portHandle, CNA_TEAM_CAPABILITIES* capabilities) {
    return cna::Export("cnaGetTeamCapabilities")
        .require(capabilities)
        .dispatch(cna::demo::getTeamCapabilities, cna::device::getTeamCapabilities, portHandle, capabilities);
}

CNA_EXPORT uint32_t cnaGetVLANIDList(const char* interfaceName, CNA_VLAN_ENTRY** entries, uint32_t* count) {
    return cna::Export("cnaGetVLANIDList")
        .require(interfaceName, entries, count)
        .clear(entries)
        .clear(count)
        .dispatch(cna::demo::getVLANIDList, cna::device::getVLANIDList, interfaceName, entries, count);
}

CNA_EXPORT uint32_t cnaGetVLANIDListExistingIFs(const char* interfaceName, CNA_VLAN_ENTRY** entries, uint32_t* count,
                                                const CNA_INTERFACE* interfaces, int32_t interfaceCount) {
    return cna::Export("cnaGetVLANIDListExistingIFs")
        .require(interfaceName, entries, count, interfaces)
        .requireThat(interfaceCount > 0)
        .clear(entries)
        .clear(count)
        .dispatch(cna::demo::getVLANIDListExistingIFs, cna::device::getVLANIDListExistingIFs, interfaceName, entries,
                  count, interfaces, interfaceCount);
}

CNA_EXPORT uint32_t cnaSetVLANIDList(const char* interfaceName, const CNA_VLAN_ENTRY* wanted, uint32_t wantedCount,
                                     uint32_t* detail) {
    return cna::Export("cnaSetVLANIDList")
        .require(interfaceName, wanted, detail)
        .clear(detail)
        .dispatch(cna::demo::setVLANIDList, cna::device::setVLANIDList, interfaceName, wanted, wantedCount, detail);
}

}  // extern "C"
