// Teams and VLANs: creating and removing teams, describing them, and
// listing and changing the VLANs of an interface.
//
// Teams and VLANs live in the teaming driver; nothing is kept here. Every
// call reads the interfaces afresh (from the properties file in demo mode)
// and every change goes through the teaming tool.
#include "cnaTeams.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "addressText.h"
#include "cnaUtil.h"

#include "cnaInterfaces.h"
#include "demo/teams.h"
#include "device/teams.h"
#include "eventLog.h"
#include "exportCall.h"
#include "netzelapi.h"

namespace cna {

namespace {

// The text of a fixed name field, without running past the field when the
// caller left out its NUL.
std::string_view fieldText(const char* field, size_t size) { return {field, strnlen(field, size)}; }

// Cuts the text to size - 1 characters and zeroes the rest, so the field ends in a NUL and keeps
// no bytes of an older, longer name. With a size of 4, "abcdef" is stored as "abc" and a NUL. The
// size must be at least 1, since size - 1 would wrap around at 0.
void copyField(char* destination, size_t size, std::string_view text) {
    size_t length = std::min(text.size(), size - 1);
    std::memcpy(destination, text.data(), length);
    std::memset(destination + length, 0, size - length);
}

// The result points into the caller's list and lives no longer than it does. With a count of 0 the
// list is not touched, so it may be null then.
const CNA_INTERFACE* findInterface(const CNA_INTERFACE* list, size_t count, std::string_view name) {
    for (size_t i = 0; i < count; ++i)
        if (fieldText(list[i].name, sizeof list[i].name) == name) return &list[i];
    return nullptr;
}

// The reported count is limited to the length of the members array, so loops over the members
// cannot run past it even when the record claims more.
uint32_t memberCountOf(const CNA_DEVICE_ATTR& attributes) {
    return std::min(attributes.memberCount, CNA_DEVICE_ATTR_MAX_MEMBERS);
}

bool isMemberOf(const CNA_DEVICE_ATTR& attributes, std::string_view name) {
    for (uint32_t i = 0; i < memberCountOf(attributes); ++i)
        if (fieldText(attributes.members[i], sizeof attributes.members[i]) == name) return true;
    return false;
}

}  // namespace

// ------------------------------------------------------------ team properties

uint32_t readTeamProperties(const char* interfaceName, CNA_TEAM_PROPERTIES* properties) {
    // Two sources make up the answer. The interface record tells whether the name is a team and
    // supplies its status and current address; the device attributes supply the members and the
    // team type.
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
    // Writing starts here, after both reads have succeeded, so an earlier failure leaves
    // *properties as the caller passed it.
    properties->teamFlag = 1;
    properties->status = record.status;
    properties->macAddress = record.currentMacAddress;
    // Two arrays are involved, so both limits apply: memberCountOf keeps the reads inside the
    // attributes and CNA_TEAM_MAX_MEMBERS keeps the writes inside the properties. Members beyond
    // the smaller limit are left out.
    uint32_t members = std::min(memberCountOf(*attributes), CNA_TEAM_MAX_MEMBERS);
    for (uint32_t i = 0; i < members; ++i) {
        copyField(properties->members[i], sizeof properties->members[i],
                  fieldText(attributes->members[i], sizeof attributes->members[i]));
    }
    properties->memberCount = members;
    // A type that teamModeFromType does not know becomes mode 0 and the call still succeeds;
    // readTeamConfig is the one that refuses such a team.
    properties->teamMode = teamModeFromType(attributes->teamType);
    copyField(properties->name, sizeof properties->name, interfaceName);
    return CNA_STATUS_OK;
}

// Active-backup: the team uses the current address of one member. When
// several members show that address, the last one is taken.
namespace {

// Needs the member list already filled in, because it walks config->members and looks each one up
// in a fresh interface list. When no member shows the team's address, activeMember is left as it
// was and the result is still CNA_STATUS_OK.
uint32_t findActiveMember(const CNA_TEAM_PROPERTIES& team, CNA_TEAM_CONFIG* config) {
    CNA_INTERFACE* raw = nullptr;
    uint32_t count = 0;
    uint32_t status = cnaGetInterfaces(&raw, &count);
    // Ownership is taken before the status is looked at, so the block is given back on the failure
    // path as well.
    CallerBlock<CNA_INTERFACE> list(raw);
    if (status != CNA_STATUS_OK) {
        LOG_DEBUG("cnaGetTeamConfig: call to cnaGetInterfaces() failed with %u", status);
        return status;
    }
    for (uint32_t i = 0; i < config->memberCount; ++i) {
        std::string_view member = fieldText(config->members[i], sizeof config->members[i]);
        const CNA_INTERFACE* record = findInterface(list.get(), count, member);
        if (record != nullptr && sameMac(record->currentMacAddress, team.macAddress))
            copyField(config->activeMember, sizeof config->activeMember, member);
    }
    return CNA_STATUS_OK;
}

}  // namespace

uint32_t readTeamConfig(const char* interfaceName, CNA_TEAM_CONFIG* config) {
    CNA_TEAM_PROPERTIES team = {};
    uint32_t status = readTeamProperties(interfaceName, &team);
    if (status != CNA_STATUS_OK) {
        LOG_DEBUG("cnaGetTeamConfig: cnaGetTeamProperties(%s) failed with error %u", interfaceName, status);
        return status;
    }
    // Stored before the mode is tested, so the caller can see the mode even when the call answers
    // CNA_STATUS_NOT_FOR_PORT_TYPE.
    config->teamMode = team.teamMode;
    if (team.teamMode != CNA_TEAM_MODE_ACTIVE_BACKUP && team.teamMode != CNA_TEAM_MODE_BALANCE_TLB) {
        LOG_DEBUG("Unexpected error");
        return CNA_STATUS_NOT_FOR_PORT_TYPE;
    }
    config->memberCount = team.memberCount;
    // Copies the whole array and not just the used names. The local team record started zeroed, so
    // the unused entries arrive as empty names.
    std::memcpy(config->members, team.members, sizeof config->members);
    // The member list must be in place before this call. A team that balances its transmit load
    // gets no active member, and the field keeps what it held.
    if (team.teamMode == CNA_TEAM_MODE_ACTIVE_BACKUP) return findActiveMember(team, config);
    return CNA_STATUS_OK;
}

namespace {

// ------------------------------------------------------------ VLAN lists

uint32_t handOutVlanList(const std::vector<CNA_VLAN_ENTRY>& found, CNA_VLAN_ENTRY** entries, uint32_t* count) {
    // No VLANs is a success without an allocation. Nothing is written to *entries or *count then,
    // so they must already be null and 0, as the list exports and currentVlanIds arrange.
    if (found.empty()) return CNA_STATUS_OK;
    // The caller receives one block that it must free, so the vector's contents are copied into
    // memory from the caller allocator. The outputs are set after the copy, and a failed
    // allocation leaves them untouched.
    CallerBlock<CNA_VLAN_ENTRY> block = allocateCallerRecords<CNA_VLAN_ENTRY>(found.size());
    if (!block) return CNA_STATUS_NO_MEMORY;
    std::memcpy(block.get(), found.data(), found.size() * sizeof(CNA_VLAN_ENTRY));
    *entries = block.release();
    *count = static_cast<uint32_t>(found.size());
    return CNA_STATUS_OK;
}

CNA_VLAN_ENTRY vlanEntry(std::string_view name, uint32_t vlanId) {
    // Zeroing first matters because the record is later copied out byte for byte: a field not set
    // below reaches the caller as 0.
    CNA_VLAN_ENTRY entry = {};
    copyField(entry.name, sizeof entry.name, name);
    entry.vlanId = static_cast<uint16_t>(vlanId);
    entry.existingInterface = CNA_VLAN_EXISTING_INTERFACE;
    return entry;
}

// A VLAN interface lists itself. Without its attributes there is nothing
// to list, which is not a failure.
uint32_t listVlanItself(const CNA_INTERFACE& record, CNA_VLAN_ENTRY** entries, uint32_t* count) {
    std::string_view name = fieldText(record.name, sizeof record.name);
    // The attribute reader takes a C string, while the view may cover a field without a NUL, so
    // the name is copied into a terminated string.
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
    // One attributes record is reused for all candidates. A failed read skips to the next
    // candidate, so contents left from an earlier one are not taken for its own.
    auto attributes = std::make_unique<CNA_DEVICE_ATTR>();
    for (size_t i = 0; i < interfaceCount; ++i) {
        const CNA_INTERFACE& candidate = interfaces[i];
        // Tested before the attributes are read, so interfaces that cannot match cost no further
        // lookup.
        if (!candidate.isVendorPort || !candidate.isVLAN) continue;
        std::string vlanName(fieldText(candidate.name, sizeof candidate.name));
        if (getDeviceAttrFromGUID(vlanName.c_str(), attributes.get()) != CNA_STATUS_OK) {
            LOG_ERROR("cnaGetVLANIDList: failed to get vlan characteristics from registry");
            continue;
        }
        // The link is stored on the VLAN's side: its member list names the port or team it sits
        // on. That is why finding the VLANs of one port means going through all the interfaces.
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

// ------------------------------------------------------------ setting VLANs

// Refuses a wanted list the interface cannot take: too many entries, an id
// out of range, or an id twice. *detail names the refused entry.
uint32_t checkWantedVlans(const CNA_INTERFACE& record, const CNA_VLAN_ENTRY* wanted, uint32_t wantedCount,
                          uint32_t* detail) {
    // A team has a tighter limit than a port, so it is tested first. An empty list passes, which
    // is how the last VLAN is taken off a team.
    if (record.isTeam && wantedCount > 1) {
        LOG_ERROR("cnaSetVLANIDList: Only 1 vlan may be applied to a team");
        return CNA_STATUS_OUT_OF_RANGE;
    }
    // Tested before the loop, which also bounds the pairwise duplicate search below.
    if (wantedCount > CNA_VLAN_MAX_PER_PORT) {
        LOG_ERROR("cnaSetVLANIDList: Only %d vlans may be applied to a team", static_cast<int>(CNA_VLAN_MAX_PER_PORT));
        *detail = CNA_VLAN_DETAIL_TOO_MANY_ENTRIES;
        return CNA_STATUS_OUT_OF_RANGE;
    }
    for (uint32_t i = 0; i < wantedCount; ++i) {
        uint32_t id = wanted[i].vlanId;
        if (id < CNA_VLAN_ID_MIN || id > CNA_VLAN_ID_MAX) {
            LOG_ERROR("cnaSetVLANIDList: VLAN_ID [%u] must be in range 1..4095", id);
            *detail = i;
            return CNA_STATUS_OUT_OF_RANGE;
        }
        // Looks at earlier entries only, so the index reported is that of the repeat and not of
        // the first use. For the ids 10, 20, 10 the match comes at i = 2 and j = 0, and *detail
        // becomes 2.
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

// The VLAN ids on the interface, from the caller's interface list.
uint32_t currentVlanIds(const char* interfaceName, const CNA_INTERFACE* interfaces, uint32_t interfaceCount,
                        std::vector<uint16_t>* ids) {
    // Both must start empty because listInterfaceVlansIn writes nothing when there are no VLANs,
    // and the loop below relies on the count.
    CNA_VLAN_ENTRY* raw = nullptr;
    uint32_t count = 0;
    // The list function takes a signed count and turns it into a size_t. Without the limit, a
    // count above INT32_MAX would become negative and then a huge size.
    auto signedCount = static_cast<int32_t>(std::min<uint32_t>(interfaceCount, INT32_MAX));
    // Calls the function behind the export directly. This skips the export's test for an empty
    // interface list, which the lookup by name then answers with CNA_STATUS_NOT_FOUND.
    uint32_t status = listInterfaceVlansIn(interfaceName, &raw, &count, interfaces, signedCount);
    CallerBlock<CNA_VLAN_ENTRY> list(raw);
    if (status != CNA_STATUS_OK) return status;
    for (uint32_t i = 0; i < count; ++i) ids->push_back(list.get()[i].vlanId);
    return CNA_STATUS_OK;
}

// A name field that holds a complete, usable interface name.
bool fieldHoldsInterfaceName(const char* field, size_t size) {
    // The search for the NUL has to come first: isValidInterfaceName gets no length, so on an
    // unterminated field it could read into the memory that follows.
    return std::memchr(field, '\0', size) != nullptr && isValidInterfaceName(field);
}

}  // namespace

// ------------------------------------------------------------ shared helpers

uint32_t checkInterfaceName(const char* interfaceName) {
    return isValidInterfaceName(interfaceName) ? CNA_STATUS_OK : CNA_STATUS_OUT_OF_RANGE;
}

// The tests run from the cheapest to the member walk and stop at the first failure. Nothing in
// *config is changed, and each refusal answers CNA_STATUS_OUT_OF_RANGE with the reason in the log.
uint32_t checkTeamToCreate(const CNA_TEAM_CONFIG* config, char* teamName, uint32_t teamNameSize) {
    if (teamNameSize < CNA_TEAM_NAME_SIZE) {
        LOG_INFO("IfNameSize too small");
        return CNA_STATUS_OUT_OF_RANGE;
    }
    // Must follow the size test, which proves there is room for the byte. From here on a refusal
    // leaves the caller with an empty name instead of old text.
    teamName[0] = '\0';
    // teamTypeFromMode doubles as the validity test: a mode without a driver type gives 0 and is
    // refused.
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

// 0 means that no type exists, so a real type must not have that value. A new mode needs a case
// here and in teamModeFromType, or it can be created but not read back, or the reverse.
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

// The inverse of teamTypeFromMode for the two known types, used when a team is read from its
// attributes.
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

// A two-way set difference that keeps the order of the input lists. Current 10, 20 and wanted 20,
// 30 give toRemove 10 and toAdd 30, while 20 is left alone and so is not disturbed. A repeated id
// would be listed twice; checkWantedVlans refuses repeats in the wanted list beforehand.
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

// ------------------------------------------------------------ VLAN lists

uint32_t listInterfaceVlans(const char* interfaceName, CNA_VLAN_ENTRY** entries, uint32_t* count) {
    // Checked before the interfaces are read, so a malformed name costs no reading of the host.
    uint32_t status = checkInterfaceName(interfaceName);
    if (status != CNA_STATUS_OK) return status;
    CNA_INTERFACE* raw = nullptr;
    uint32_t listCount = 0;
    status = cnaGetInterfaces(&raw, &listCount);
    CallerBlock<CNA_INTERFACE> list(raw);
    if (status != CNA_STATUS_OK) {
        LOG_ERROR("cnaGetVLANIDList: call to cnaGetInterfaces() failed with %u", status);
        return status;
    }
    // Through the export, so an empty interface list is refused as a
    // caller's would be.
    auto signedCount = static_cast<int32_t>(std::min<uint32_t>(listCount, INT32_MAX));
    return cnaGetVLANIDListExistingIFs(interfaceName, entries, count, list.get(), signedCount);
}

uint32_t listInterfaceVlansIn(const char* interfaceName, CNA_VLAN_ENTRY** entries, uint32_t* count,
                              const CNA_INTERFACE* interfaces, int32_t interfaceCount) {
    uint32_t status = checkInterfaceName(interfaceName);
    if (status != CNA_STATUS_OK) return status;
    // The count must not be negative here: -1 would turn into the largest size_t and the search
    // would leave the list. The export refuses counts below 1, and currentVlanIds passes a limited
    // unsigned count.
    size_t listCount = static_cast<size_t>(interfaceCount);
    const CNA_INTERFACE* record = findInterface(interfaces, listCount, interfaceName);
    // The interface must be in the list that was passed in. The host is not asked again, so an old
    // list gives an answer as of its own reading.
    if (record == nullptr) {
        LOG_ERROR("cnaGetVLANIDList: cnaGetInterface(%s) failed with error %u", interfaceName, CNA_STATUS_NOT_FOUND);
        return CNA_STATUS_NOT_FOUND;
    }
    if (!record->isVendorPort) {
        LOG_DEBUG("cnaGetVLANIDList: cannot get VLANIDList for non-Tavlek interface %s", interfaceName);
        return CNA_STATUS_NOT_FOR_INTERFACE;
    }
    // A VLAN interface answers with its own id; a port or team is matched against the member lists
    // of the VLANs. The vendor test above covers both paths.
    if (record->isVLAN) return listVlanItself(*record, entries, count);
    return listVlansOn(interfaceName, interfaces, listCount, entries, count);
}

// Works out what a change would involve without making it: *record receives the interface and
// *changes the ids to remove and to add. All checks on the request come before the current VLANs
// are read, since that step needs an attribute lookup for each VLAN interface.
uint32_t planVlanChanges(const char* interfaceName, const CNA_VLAN_ENTRY* wanted, uint32_t wantedCount,
                         uint32_t* detail, CNA_INTERFACE* record, VlanChanges* changes) {
    uint32_t status = checkInterfaceName(interfaceName);
    if (status != CNA_STATUS_OK) return status;
    // One reading of the interfaces serves the lookup and the current
    // VLANs: each reading costs as much as a tool run, and a change makes
    // several of them.
    CNA_INTERFACE* raw = nullptr;
    uint32_t listCount = 0;
    status = cnaGetInterfaces(&raw, &listCount);
    CallerBlock<CNA_INTERFACE> list(raw);
    // Points into the list, which is released on return, so the record is copied out for the
    // caller below. The lookup is skipped after a failed reading, when the list may not be usable.
    const CNA_INTERFACE* found =
        status == CNA_STATUS_OK ? findInterface(list.get(), listCount, interfaceName) : nullptr;
    // A name that is not in the list is folded into the status, so one branch handles both
    // failures.
    if (status == CNA_STATUS_OK && found == nullptr) status = CNA_STATUS_NOT_FOUND;
    if (status != CNA_STATUS_OK) {
        LOG_ERROR("cnaSetVLANIDList: call to cnaGetInterface() failed with error %u", status);
        return status;
    }
    *record = *found;
    // *record is already filled at this point, so the caller has the interface's details even when
    // one of the following tests refuses it.
    if (record->isVLAN) {
        LOG_INFO("cnaSetVLANIDList: cannot configure a vlan for a vlan");
        return CNA_STATUS_NOT_FOR_INTERFACE;
    }
    if (!record->isVendorPort) {
        LOG_INFO("cnaSetVLANIDList: interface must be a Tavlek port");
        return CNA_STATUS_NOT_FOR_INTERFACE;
    }
    status = checkWantedVlans(*record, wanted, wantedCount, detail);
    if (status != CNA_STATUS_OK) return status;

    std::vector<uint16_t> current;
    // Uses the same list as the lookup above, so the interface and its VLANs come from one moment.
    status = currentVlanIds(interfaceName, list.get(), listCount, &current);
    if (status != CNA_STATUS_OK) {
        LOG_ERROR("cnaSetVLANIDList: call to cnaGetVLANIDList() failed with error %u", status);
        *detail = CNA_VLAN_DETAIL_CURRENT_LIST_UNREADABLE;
        return status;
    }
    std::vector<uint16_t> wantedIds;
    // With a wantedCount of 0 this list stays empty and everything current is removed: current 5,
    // 7 gives toRemove 5, 7 and an empty toAdd.
    for (uint32_t i = 0; i < wantedCount; ++i) wantedIds.push_back(wanted[i].vlanId);
    *changes = computeVlanChanges(current, wantedIds);
    return CNA_STATUS_OK;
}

// The same in both modes: the readers above answer from the properties file
// or from the host. Interface names are checked after the outputs are
// cleared, which the prologue cannot do.
uint32_t getTeamProperties(const char* interfaceName, CNA_TEAM_PROPERTIES* properties) {
    uint32_t status = checkInterfaceName(interfaceName);
    if (status != CNA_STATUS_OK) return status;
    return readTeamProperties(interfaceName, properties);
}

uint32_t getTeamConfig(const char* interfaceName, CNA_TEAM_CONFIG* config) {
    uint32_t status = checkInterfaceName(interfaceName);
    if (status != CNA_STATUS_OK) return status;
    return readTeamConfig(interfaceName, config);
}

}  // namespace cna

// ------------------------------------------------------------ exports

extern "C" {

// Only the two pointers are tested here. The mode, the member count, the member names and the size
// of the name buffer are covered by checkTeamToCreate.
CNA_EXPORT uint32_t cnaCreateTeam(const CNA_TEAM_CONFIG* config, char* teamName, uint32_t teamNameSize) {
    return cna::Export("cnaCreateTeam")
        .require(config, teamName)
        .dispatch(cna::demo::createTeam, cna::device::createTeam, config, teamName, teamNameSize);
}

// There is no output to clear first, so the name can be checked in the prologue. C++ evaluates the
// arguments of the chain whatever an earlier step found, so isValidInterfaceName is also handed a
// null teamName.
CNA_EXPORT uint32_t cnaDeleteTeam(const char* teamName) {
    return cna::Export("cnaDeleteTeam")
        .require(teamName)
        .inRange(cna::isValidInterfaceName(teamName))
        .dispatch(cna::demo::deleteTeam, cna::device::deleteTeam, teamName);
}

// Uses run and not dispatch because one function serves both modes. Clearing comes first, so a
// refused or failed call leaves a cleared record and not the caller's old data.
CNA_EXPORT uint32_t cnaGetTeamProperties(const char* interfaceName, CNA_TEAM_PROPERTIES* properties) {
    return cna::Export("cnaGetTeamProperties")
        .require(interfaceName, properties)
        .clear(properties)
        .run(cna::getTeamProperties, interfaceName, properties);
}

// The clearing is needed on success too: readTeamConfig does not set activeMember for a
// load-balancing team or when no member has the team's address.
CNA_EXPORT uint32_t cnaGetTeamConfig(const char* interfaceName, CNA_TEAM_CONFIG* config) {
    return cna::Export("cnaGetTeamConfig")
        .require(interfaceName, config)
        .clear(config)
        .run(cna::getTeamConfig, interfaceName, config);
}

// The handle is passed on as it came; the mode's own function has to resolve it.
CNA_EXPORT uint32_t cnaGetTeamCapabilities(CNA_HANDLE portHandle, CNA_TEAM_CAPABILITIES* capabilities) {
    return cna::Export("cnaGetTeamCapabilities")
        .require(capabilities)
        .dispatch(cna::demo::getTeamCapabilities, cna::device::getTeamCapabilities, portHandle, capabilities);
}

// Both outputs are cleared because an interface without VLANs succeeds without writing them; the
// caller then sees a null list and a count of 0.
CNA_EXPORT uint32_t cnaGetVLANIDList(const char* interfaceName, CNA_VLAN_ENTRY** entries, uint32_t* count) {
    return cna::Export("cnaGetVLANIDList")
        .require(interfaceName, entries, count)
        .clear(entries)
        .clear(count)
        .dispatch(cna::demo::getVLANIDList, cna::device::getVLANIDList, interfaceName, entries, count);
}

// Lets a caller who already holds an interface list ask about several interfaces without a new
// reading each time. A count of 0 or less is refused before the outputs are cleared, and the list
// remains the caller's.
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

// The wanted pointer is required even when wantedCount is 0, so a caller who removes all VLANs
// still passes a non-null one. The list is the complete wanted state, not an addition: current ids
// missing from it are removed.
CNA_EXPORT uint32_t cnaSetVLANIDList(const char* interfaceName, const CNA_VLAN_ENTRY* wanted, uint32_t wantedCount,
                                     uint32_t* detail) {
    return cna::Export("cnaSetVLANIDList")
        .require(interfaceName, wanted, detail)
        .clear(detail)
        .dispatch(cna::demo::setVLANIDList, cna::device::setVLANIDList, interfaceName, wanted, wantedCount, detail);
}

}  // extern "C"
