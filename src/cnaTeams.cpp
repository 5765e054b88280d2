// Teams and VLANs: creating and removing teams, describing them, and
// listing and changing the VLANs of an interface.
//
// Teams and VLANs live in the teaming driver; nothing is kept here. Every
// call reads the interfaces afresh (from the properties file in demo mode)
// and every change goes through the teaming tool.
#include "cnaTeams.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "cnaAdapters.h"
#include "exportCall.h"
#include "cnaDemo.h"
#include "cnaInterfaces.h"
#include "cnaPorts.h"
#include "eventLog.h"
#include "exportGuard.h"
#include "globals.h"
#include "netzelapi.h"

namespace cna {

namespace {

struct FreeDeleter {
    void operator()(void* block) const { std::free(block); }
};
using InterfaceList = std::unique_ptr<CNA_INTERFACE, FreeDeleter>;
using VlanList = std::unique_ptr<CNA_VLAN_ENTRY, FreeDeleter>;

// The teaming tool is not part of this build: every command that needs it
// fails the same way.
uint32_t teamingToolUnavailable(const char* caller) {
    LOG_ERROR("%s: the teaming tool is not available on this build", caller);
    return CNA_STATUS_NOT_SUPPORTED;
}

// The text of a fixed name field, without running past the field when the
// caller left out its NUL.
std::string_view fieldText(const char* field, size_t size) { return {field, strnlen(field, size)}; }

// A name field that holds a complete, usable interface name.
bool fieldHoldsInterfaceName(const char* field, size_t size) {
    return std::memchr(field, '\0', size) != nullptr && isValidInterfaceName(field);
}

void copyField(char* destination, size_t size, std::string_view text) {
    size_t length = std::min(text.size(), size - 1);
    std::memcpy(destination, text.data(), length);
    std::memset(destination + length, 0, size - length);
}

bool sameAddress(const CNA_MACADDR& a, const CNA_MACADDR& b) { return std::memcmp(a.bytes, b.bytes, 6) == 0; }

const CNA_INTERFACE* findInterface(const CNA_INTERFACE* list, size_t count, std::string_view name) {
    for (size_t i = 0; i < count; ++i)
        if (fieldText(list[i].name, sizeof list[i].name) == name) return &list[i];
    return nullptr;
}

uint32_t memberCountOf(const CNA_DEVICE_ATTR& attributes) {
    return std::min(attributes.memberCount, CNA_DEVICE_ATTR_MAX_MEMBERS);
}

bool isMemberOf(const CNA_DEVICE_ATTR& attributes, std::string_view name) {
    for (uint32_t i = 0; i < memberCountOf(attributes); ++i)
        if (fieldText(attributes.members[i], sizeof attributes.members[i]) == name) return true;
    return false;
}

// ------------------------------------------------------------ team properties

uint32_t readTeamProperties(const char* interfaceName, CNA_TEAM_PROPERTIES* properties) {
    CNA_INTERFACE record;
    uint32_t status = cnaGetInterface(interfaceName, &record);
    if (status != CNA_STATUS_OK) {
        LOG_DEBUG("cnaGetTeamProperties: Team interface not found: %s", interfaceName);
        return status;
    }
    if (!record.isTeam) {
        LOG_DEBUG("cnaGetTeamProperties: %s is not a team", interfaceName);
        return CNA_STATUS_NOT_FOR_PORT_TYPE;
    }
    auto attributes = std::make_unique<CNA_DEVICE_ATTR>();
    status = getDeviceAttrFromGUID(interfaceName, attributes.get());
    if (status != CNA_STATUS_OK) {
        LOG_DEBUG("cnaGetTeamProperties: failed to get team characteristics from registry");
        return status;
    }
    properties->teamFlag = 1;
    properties->status = record.status;
    properties->macAddress = record.currentMacAddress;
    uint32_t members = std::min(memberCountOf(*attributes), CNA_TEAM_MAX_MEMBERS);
    for (uint32_t i = 0; i < members; ++i) {
        copyField(properties->members[i], sizeof properties->members[i],
                  fieldText(attributes->members[i], sizeof attributes->members[i]));
    }
    properties->memberCount = members;
    properties->teamMode = teamModeFromType(attributes->teamType);
    copyField(properties->name, sizeof properties->name, interfaceName);
    return CNA_STATUS_OK;
}

// Active-backup: the team uses the current address of one member. When
// several members show that address, the last one is taken.
uint32_t findActiveMember(const CNA_TEAM_PROPERTIES& team, CNA_TEAM_CONFIG* config) {
    CNA_INTERFACE* raw = nullptr;
    uint32_t count = 0;
    uint32_t status = cnaGetInterfaces(&raw, &count);
    InterfaceList list(raw);
    if (status != CNA_STATUS_OK) {
        LOG_DEBUG("cnaGetTeamConfig: call to cnaGetInterfaces() failed with %u", status);
        return status;
    }
    for (uint32_t i = 0; i < config->memberCount; ++i) {
        std::string_view member = fieldText(config->members[i], sizeof config->members[i]);
        const CNA_INTERFACE* record = findInterface(list.get(), count, member);
        if (record != nullptr && sameAddress(record->currentMacAddress, team.macAddress))
            copyField(config->activeMember, sizeof config->activeMember, member);
    }
    return CNA_STATUS_OK;
}

uint32_t readTeamConfig(const char* interfaceName, CNA_TEAM_CONFIG* config) {
    CNA_TEAM_PROPERTIES team = {};
    uint32_t status = readTeamProperties(interfaceName, &team);
    if (status != CNA_STATUS_OK) {
        LOG_DEBUG("cnaGetTeamConfig: cnaGetTeamProperties(%s) failed with error %u", interfaceName, status);
        return status;
    }
    config->teamMode = team.teamMode;
    if (team.teamMode != CNA_TEAM_MODE_ACTIVE_BACKUP && team.teamMode != CNA_TEAM_MODE_BALANCE_TLB) {
        LOG_DEBUG("Unexpected error");
        return CNA_STATUS_NOT_FOR_PORT_TYPE;
    }
    config->memberCount = team.memberCount;
    std::memcpy(config->members, team.members, sizeof config->members);
    if (team.teamMode == CNA_TEAM_MODE_ACTIVE_BACKUP) return findActiveMember(team, config);
    return CNA_STATUS_OK;
}

// ------------------------------------------------------------ creating and deleting

uint32_t createTeamChecked(const CNA_TEAM_CONFIG* config, char* teamName, uint32_t teamNameSize) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (config == nullptr || teamName == nullptr) return CNA_STATUS_INVALID_PARAMETER;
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
    if (!demoMode()) return notSupportedOutsideDemo("cnaCreateTeam");

    // The members are checked against the tool's adapter list and the
    // interface list; the tool's list comes first.
    uint32_t status = teamingToolUnavailable("cnaCreateTeam");
    LOG_INFO("cnaCreateTeam: tvvtGetAllAdapters failed with error : %u", status);
    return status;
}

uint32_t deleteTeamChecked(const char* teamName) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (teamName == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    if (!isValidInterfaceName(teamName)) return CNA_STATUS_OUT_OF_RANGE;
    if (!demoMode()) return notSupportedOutsideDemo("cnaDeleteTeam");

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
    status = teamingToolUnavailable("cnaDeleteTeam");
    LOG_DEBUG("cnaDeleteTeam: tvvtDeleteTeam( %u, %u ) failed with error %u", attributes->teamId,
              attributes->teamType, status);
    return status;
}

// ------------------------------------------------------------ VLAN lists

uint32_t handOutVlanList(const std::vector<CNA_VLAN_ENTRY>& found, CNA_VLAN_ENTRY** entries, uint32_t* count) {
    if (found.empty()) return CNA_STATUS_OK;
    auto* block = static_cast<CNA_VLAN_ENTRY*>(std::malloc(found.size() * sizeof(CNA_VLAN_ENTRY)));
    if (block == nullptr) return CNA_STATUS_NO_MEMORY;
    std::memcpy(block, found.data(), found.size() * sizeof(CNA_VLAN_ENTRY));
    *entries = block;
    *count = static_cast<uint32_t>(found.size());
    return CNA_STATUS_OK;
}

CNA_VLAN_ENTRY vlanEntry(std::string_view name, uint32_t vlanId) {
    CNA_VLAN_ENTRY entry = {};
    copyField(entry.name, sizeof entry.name, name);
    entry.vlanId = static_cast<uint16_t>(vlanId);
    entry.existingInterface = 1;
    return entry;
}

// A VLAN interface lists itself. Without its attributes there is nothing
// to list, which is not a failure.
uint32_t listVlanItself(const CNA_INTERFACE& record, CNA_VLAN_ENTRY** entries, uint32_t* count) {
    std::string_view name = fieldText(record.name, sizeof record.name);
    std::string text(name);
    LOG_DEBUG("cnaGetVLANIDList: VLAN interface %s Is An VLAN IF ***", text.c_str());
    auto attributes = std::make_unique<CNA_DEVICE_ATTR>();
    if (getDeviceAttrFromGUID(text.c_str(), attributes.get()) != CNA_STATUS_OK) return CNA_STATUS_OK;
    uint32_t status = handOutVlanList({vlanEntry(name, attributes->vlanId)}, entries, count);
    if (status != CNA_STATUS_OK) return status;
    LOG_DEBUG("cnaGetVLANIDList: VLAN interface %s Has A VLAN ID=%d ***", text.c_str(),
              static_cast<int>(attributes->vlanId));
    return CNA_STATUS_OK;
}

// A port or a team: every vendor VLAN interface that has it as a member.
uint32_t listVlansOn(std::string_view name, const CNA_INTERFACE* interfaces, size_t interfaceCount,
                     CNA_VLAN_ENTRY** entries, uint32_t* count) {
    std::vector<CNA_VLAN_ENTRY> found;
    auto attributes = std::make_unique<CNA_DEVICE_ATTR>();
    for (size_t i = 0; i < interfaceCount; ++i) {
        const CNA_INTERFACE& candidate = interfaces[i];
        if (!candidate.isVendorPort || !candidate.isVLAN) continue;
        std::string vlanName(fieldText(candidate.name, sizeof candidate.name));
        if (getDeviceAttrFromGUID(vlanName.c_str(), attributes.get()) != CNA_STATUS_OK) {
            LOG_ERROR("cnaGetVLANIDList: failed to get vlan characteristics from registry");
            continue;
        }
        if (!isMemberOf(*attributes, name)) continue;
        try {
            found.push_back(vlanEntry(vlanName, attributes->vlanId));
        } catch (const std::bad_alloc&) {
            // An entry without memory is left out; the others still count.
        }
    }
    if (handOutVlanList(found, entries, count) != CNA_STATUS_OK) LOG_ERROR("cnaGetVLANIDList: no memory for the list");
    return CNA_STATUS_OK;
}

uint32_t vlanListFrom(const char* interfaceName, CNA_VLAN_ENTRY** entries, uint32_t* count,
                      const CNA_INTERFACE* interfaces, int32_t interfaceCount) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (interfaceName == nullptr || entries == nullptr || count == nullptr || interfaces == nullptr ||
        interfaceCount <= 0) {
        return CNA_STATUS_INVALID_PARAMETER;
    }
    *entries = nullptr;
    *count = 0;
    if (!isValidInterfaceName(interfaceName)) return CNA_STATUS_OUT_OF_RANGE;
    if (!demoMode()) return notSupportedOutsideDemo("cnaGetVLANIDListExistingIFs");

    size_t listCount = static_cast<size_t>(interfaceCount);
    const CNA_INTERFACE* record = findInterface(interfaces, listCount, interfaceName);
    if (record == nullptr) {
        LOG_ERROR("cnaGetVLANIDList: cnaGetInterface(%s) failed with error %u", interfaceName, CNA_STATUS_NOT_FOUND);
        return CNA_STATUS_NOT_FOUND;
    }
    if (!record->isVendorPort) {
        LOG_DEBUG("cnaGetVLANIDList: cannot get VLANIDList for non-Tavlek interface %s", interfaceName);
        return CNA_STATUS_NOT_FOR_INTERFACE;
    }
    if (record->isVLAN) return listVlanItself(*record, entries, count);
    return listVlansOn(interfaceName, interfaces, listCount, entries, count);
}

uint32_t vlanListChecked(const char* interfaceName, CNA_VLAN_ENTRY** entries, uint32_t* count) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (interfaceName == nullptr || entries == nullptr || count == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    *entries = nullptr;
    *count = 0;
    if (!isValidInterfaceName(interfaceName)) return CNA_STATUS_OUT_OF_RANGE;
    if (!demoMode()) return notSupportedOutsideDemo("cnaGetVLANIDList");

    CNA_INTERFACE* raw = nullptr;
    uint32_t listCount = 0;
    uint32_t status = cnaGetInterfaces(&raw, &listCount);
    InterfaceList list(raw);
    if (status != CNA_STATUS_OK) {
        LOG_ERROR("cnaGetVLANIDList: call to cnaGetInterfaces() failed with %u", status);
        return status;
    }
    auto signedCount = static_cast<int32_t>(std::min<uint32_t>(listCount, INT32_MAX));
    return vlanListFrom(interfaceName, entries, count, list.get(), signedCount);
}

// ------------------------------------------------------------ setting VLANs

// Refuses a wanted list the interface cannot take: too many entries, an id
// out of range, or an id twice. *detail names the refused entry.
uint32_t checkWantedVlans(const CNA_INTERFACE& record, const CNA_VLAN_ENTRY* wanted, uint32_t wantedCount,
                          uint32_t* detail) {
    if (record.isTeam && wantedCount > 1) {
        LOG_ERROR("cnaSetVLANIDList: Only 1 vlan may be applied to a team");
        return CNA_STATUS_OUT_OF_RANGE;
    }
    if (wantedCount > CNA_VLAN_MAX_PER_PORT) {
        LOG_ERROR("cnaSetVLANIDList: Only %d vlans may be applied to a team", static_cast<int>(CNA_VLAN_MAX_PER_PORT));
        *detail = 1;
        return CNA_STATUS_OUT_OF_RANGE;
    }
    for (uint32_t i = 0; i < wantedCount; ++i) {
        uint32_t id = wanted[i].vlanId;
        if (id < CNA_VLAN_ID_MIN || id > CNA_VLAN_ID_MAX) {
            LOG_ERROR("cnaSetVLANIDList: VLAN_ID [%u] must be in range 1..4095", id);
            *detail = i;
            return CNA_STATUS_OUT_OF_RANGE;
        }
        for (uint32_t j = 0; j < i; ++j) {
            if (wanted[j].vlanId == id) {
                LOG_ERROR("cnaSetVLANIDList: Duplicate VLAN_ID's found");
                *detail = i;
                return CNA_STATUS_CONFIG_CONFLICT;
            }
        }
    }
    return CNA_STATUS_OK;
}

uint32_t currentVlanIds(const char* interfaceName, std::vector<uint16_t>* ids) {
    CNA_VLAN_ENTRY* raw = nullptr;
    uint32_t count = 0;
    uint32_t status = vlanListChecked(interfaceName, &raw, &count);
    VlanList list(raw);
    if (status != CNA_STATUS_OK) return status;
    for (uint32_t i = 0; i < count; ++i) ids->push_back(list.get()[i].vlanId);
    return CNA_STATUS_OK;
}

uint32_t applyVlanChanges(const char* interfaceName, const CNA_INTERFACE& record) {
    if (record.isTeam) {
        auto attributes = std::make_unique<CNA_DEVICE_ATTR>();
        uint32_t status = getDeviceAttrFromGUID(interfaceName, attributes.get());
        if (status != CNA_STATUS_OK) {
            LOG_ERROR("Error %u retrieving team info from Registry", status);
            return status;
        }
        return teamingToolUnavailable("cnaSetVLANIDList");
    }
    // A port is known to the tool by its ethX name, found through the
    // tool's adapter list.
    uint32_t status = teamingToolUnavailable("cnaSetVLANIDList");
    LOG_INFO("cnaSetVLANIDList: tvvtGetAllAdapters failed with error : %u", status);
    return status;
}

uint32_t setVlanListChecked(const char* interfaceName, const CNA_VLAN_ENTRY* wanted, uint32_t wantedCount,
                            uint32_t* detail) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (interfaceName == nullptr || wanted == nullptr || detail == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    *detail = 0;
    if (!isValidInterfaceName(interfaceName)) return CNA_STATUS_OUT_OF_RANGE;
    if (!demoMode()) return notSupportedOutsideDemo("cnaSetVLANIDList");

    CNA_INTERFACE record;
    uint32_t status = cnaGetInterface(interfaceName, &record);
    if (status != CNA_STATUS_OK) {
        LOG_ERROR("cnaSetVLANIDList: call to cnaGetInterface() failed with error %u", status);
        return status;
    }
    if (record.isVLAN) {
        LOG_INFO("cnaSetVLANIDList: cannot configure a vlan for a vlan");
        return CNA_STATUS_NOT_FOR_INTERFACE;
    }
    if (!record.isVendorPort) {
        LOG_INFO("cnaSetVLANIDList: interface must be a Tavlek port");
        return CNA_STATUS_NOT_FOR_INTERFACE;
    }
    status = checkWantedVlans(record, wanted, wantedCount, detail);
    if (status != CNA_STATUS_OK) return status;

    std::vector<uint16_t> current;
    status = currentVlanIds(interfaceName, &current);
    if (status != CNA_STATUS_OK) {
        LOG_ERROR("cnaSetVLANIDList: call to cnaGetVLANIDList() failed with error %u", status);
        *detail = 8;
        return status;
    }
    std::vector<uint16_t> wantedIds;
    for (uint32_t i = 0; i < wantedCount; ++i) wantedIds.push_back(wanted[i].vlanId);
    // Nothing to change means no tool command at all.
    if (computeVlanChanges(current, wantedIds).empty()) return CNA_STATUS_OK;
    return applyVlanChanges(interfaceName, record);
}

// ------------------------------------------------------------ capabilities

uint32_t teamCapabilitiesChecked(uint32_t portHandle, CNA_TEAM_CAPABILITIES* capabilities) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (capabilities == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    uint32_t adapter = 0;
    uint32_t port = 0;
    if (demoMode()) {
        uint32_t status = getDemoPortIndex(portHandle, &adapter, &port);
        return status != CNA_STATUS_OK ? status : CNA_STATUS_NOT_SUPPORTED;
    }
    std::memset(capabilities, 0, sizeof *capabilities);
    uint32_t status = getPortIndex(portHandle, &adapter, &port);
    if (status != CNA_STATUS_OK) return status;
    return teamingToolUnavailable("cnaGetTeamCapabilities");
}

}  // namespace

// ------------------------------------------------------------ shared helpers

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

// ------------------------------------------------------------ exports

extern "C" {

CNA_EXPORT uint32_t cnaCreateTeam(const CNA_TEAM_CONFIG* config, char* teamName, uint32_t teamNameSize) {
    return guardedWithSnapshot([&] { return createTeamChecked(config, teamName, teamNameSize); });
}

CNA_EXPORT uint32_t cnaDeleteTeam(const char* teamName) {
    return guarded([&] { return deleteTeamChecked(teamName); });
}

CNA_EXPORT uint32_t cnaGetTeamProperties(const char* interfaceName, CNA_TEAM_PROPERTIES* properties) {
    return guarded([&] {
        uint32_t status = beginInterfaceRecordGetter(interfaceName, properties, sizeof *properties);
        if (status != CNA_STATUS_OK) return status;
        if (!demoMode()) return notSupportedOutsideDemo("cnaGetTeamProperties");
        PropertiesCallScope scope;
        return readTeamProperties(interfaceName, properties);
    });
}

CNA_EXPORT uint32_t cnaGetTeamConfig(const char* interfaceName, CNA_TEAM_CONFIG* config) {
    return guarded([&] {
        uint32_t status = beginInterfaceRecordGetter(interfaceName, config, sizeof *config);
        if (status != CNA_STATUS_OK) return status;
        if (!demoMode()) return notSupportedOutsideDemo("cnaGetTeamConfig");
        PropertiesCallScope scope;
        return readTeamConfig(interfaceName, config);
    });
}

CNA_EXPORT uint32_t cnaGetTeamCapabilities(CNA_HANDLE portHandle, CNA_TEAM_CAPABILITIES* capabilities) {
    return guardedWithSnapshot([&] { return teamCapabilitiesChecked(portHandle, capabilities); });
}

CNA_EXPORT uint32_t cnaGetVLANIDList(const char* interfaceName, CNA_VLAN_ENTRY** entries, uint32_t* count) {
    return guardedWithSnapshot([&] { return vlanListChecked(interfaceName, entries, count); });
}

CNA_EXPORT uint32_t cnaGetVLANIDListExistingIFs(const char* interfaceName, CNA_VLAN_ENTRY** entries, uint32_t* count,
                                                const CNA_INTERFACE* interfaces, int32_t interfaceCount) {
    return guarded([&] { return vlanListFrom(interfaceName, entries, count, interfaces, interfaceCount); });
}

CNA_EXPORT uint32_t cnaSetVLANIDList(const char* interfaceName, const CNA_VLAN_ENTRY* wanted, uint32_t wantedCount,
                                     uint32_t* detail) {
    return guardedWithSnapshot([&] { return setVlanListChecked(interfaceName, wanted, wantedCount, detail); });
}

}  // extern "C"

}  // namespace cna
