// The network class key and the teaming driver's keys, each read whole
// once and then looked up by key.
#include "device/networkRegistry.h"

#include <cstring>
#include <memory>

#include "device/interfaceClassify.h"
#include "device/interfaceSources.h"
#include "eventLog.h"
#include "platform/registry.h"

namespace cna::device {

namespace {

namespace registry = platform::registry;

// Reads registry trees into vectors in enumeration order and answers from hash maps built beside
// them. The maps hold positions in the vectors, not pointers, because the vectors grow while a key
// is being read. Each answer first calls the loader it depends on, which does its work once and
// remembers the outcome. Everything meets in attributes: the component id decides whether a
// component is virtual, the Teams entry supplies its ids, and these select which entries become
// its members. Defects in team and adapter values are stored with the record and logged when an
// answer uses them.
constexpr char kTeamsKey[] = "SYSTEM\\CurrentControlSet\\Services\\TVVTIDP\\Parameters\\Teams";
constexpr char kAdaptersKey[] = "SYSTEM\\CurrentControlSet\\Services\\TVVTIDP\\Parameters\\Adapters";
constexpr char kTeamDevicesKey[] = "SYSTEM\\CurrentControlSet\\Enum\\Root\\TV_VTIDMP";

constexpr size_t kNetCfgInstanceIdBytes = 128;
constexpr size_t kComponentIdBytes = 256;
// The limits for descriptions and member names come from the fields of the exported records, so
// they follow any change to those records.
constexpr size_t kDescriptionBytes = sizeof(CNA_INTERFACE::description);
constexpr size_t kMemberNameBytes = sizeof(CNA_DEVICE_ATTR::members[0]);

// The same defect is an error when attributes are worked out but only a debug line when team
// adapters are listed.
enum class Level { Debug, Error };

// Each format takes exactly one %s, the value's name, and a new state needs a format of the same
// shape. Present returns early, so format is set by the time it is used.
void reportDefect(const char* valueName, ValueState state, Level level) {
    const char* format = nullptr;
    switch (state) {
    case ValueState::Present:
        return;
    case ValueState::Missing:
        format = "Expected Registry Entry %s was not found";
        break;
    case ValueState::WrongType:
        format = "Registry Entry %s type incorrect";
        break;
    case ValueState::TooLong:
        format = "Registry Entry %s is too long";
        break;
    }
    if (level == Level::Debug)
        LOG_DEBUG(format, valueName);
    else
        LOG_ERROR(format, valueName);
}

// An absent number counts as 0, as for the caller's own fields.
uint32_t numberOf(const NumberRead& read) { return read.present() ? read.number : 0; }

NumberRead readNumber(const registry::Key& key, const char* valueName) {
    registry::Value value;
    NumberRead read;
    long error = key.queryValue(valueName, 0, &value);
    // Any failed query, not only a missing value, leaves the state at its default, Missing.
    if (error != registry::kSuccess) return read;
    if (value.type != registry::ValueType::Dword) {
        read.state = ValueState::WrongType;
        return read;
    }
    read.state = ValueState::Present;
    read.number = value.number;
    return read;
}

TextRead readText(const registry::Key& key, const char* valueName, size_t maxBytes) {
    registry::Value value;
    TextRead read;
    long error = key.queryValue(valueName, maxBytes, &value);
    // Only a value above maxBytes is told apart as TooLong; other failures stay Missing.
    if (error == registry::kMoreData) {
        read.state = ValueState::TooLong;
    } else if (error == registry::kSuccess) {
        if (value.type != registry::ValueType::String) {
            read.state = ValueState::WrongType;
        } else {
            read.state = ValueState::Present;
            // Going through c_str() cuts the text at its first NUL, so terminators or leftovers
            // stored in the value do not become part of the string and spoil comparisons.
            read.text = std::string(value.text.c_str());
        }
    }
    return read;
}

// Opens a key and hands each subkey to `visit`: 0, 5 when the key is
// missing, 14 when it cannot be opened or enumerated. A subkey whose name
// is too long for any key name, or that does not open, is passed over.
template <class Visit>
uint32_t readSubkeys(const char* path, Visit visit) {
    std::unique_ptr<registry::Key> key;
    long error = registry::openLocalMachineKey(path, &key);
    if (error == registry::kFileNotFound) return CNA_STATUS_NOT_FOUND;
    if (error != registry::kSuccess) return CNA_STATUS_SYSTEM_CALL_FAILED;
    std::string name;
    // The index also moves on when a subkey is skipped; otherwise the loop would ask for the same
    // subkey without end.
    for (uint32_t index = 0;; ++index) {
        error = key->enumSubKey(index, registry::kMaxKeyNameLength, &name);
        if (error == registry::kNoMoreItems) return CNA_STATUS_OK;
        if (error == registry::kMoreData) continue;
        if (error != registry::kSuccess) return CNA_STATUS_SYSTEM_CALL_FAILED;
        std::unique_ptr<registry::Key> subkey;
        if (key->openSubKey(name, &subkey) != registry::kSuccess) continue;
        // Both the name and the open subkey last only for this round, so `visit` must copy what it
        // wants to keep.
        visit(name, *subkey);
    }
}

// The keys of the teaming driver are optional: without the driver there
// are no teams.
uint32_t optionalKeyStatus(uint32_t status) { return status == CNA_STATUS_NOT_FOUND ? CNA_STATUS_OK : status; }

// Packs both numbers into one map key: team 2 of type 1 becomes 0x200000001. The id is widened
// before the shift, since shifting a 32-bit value by 32 is undefined.
uint64_t teamKey(uint32_t teamId, uint32_t teamType) { return (uint64_t{teamId} << 32) | teamType; }

// Adds the members the attribute record can hold, whole; logs the rest.
void fillMembers(const std::vector<const std::string*>& names, std::string_view guid, CNA_DEVICE_ATTR* attributes) {
    // Names are appended from the current memberCount, so the record must have been cleared
    // beforehand.
    size_t dropped = 0;
    for (const std::string* name : names) {
        // A name as long as the field is refused too, because the terminator needs the last byte.
        // It is dropped whole, as a shortened GUID would no longer identify an interface.
        if (attributes->memberCount >= CNA_DEVICE_ATTR_MAX_MEMBERS || name->size() >= kMemberNameBytes) {
            ++dropped;
            continue;
        }
        copyTextField(attributes->members[attributes->memberCount++], kMemberNameBytes, *name);
    }
    if (dropped != 0) {
        std::string text(guid);
        LOG_WARNING("getDeviceAttrFromGUID(%s): %zu member interfaces not kept (at most %u of names below %zu bytes)",
                    text.c_str(), dropped, CNA_DEVICE_ATTR_MAX_MEMBERS, kMemberNameBytes);
    }
}

}  // namespace

uint32_t NetworkRegistry::loadComponents() {
    if (componentsLoaded_.done) return componentsLoaded_.status;
    // Marked done before reading, so a failed read is not repeated. Components read before the
    // failure stay in the list beside the error status.
    componentsLoaded_.done = true;
    componentsLoaded_.status = readSubkeys(kNetClassKey, [this](const std::string& name, const registry::Key& key) {
        NetComponent component;
        component.subkey = name;
        if (auto id = key.readText("NetCfgInstanceId", kNetCfgInstanceIdBytes)) component.guid = id->text.c_str();
        component.componentId = readText(key, "ComponentID", kComponentIdBytes);
        // A component without a GUID is listed but cannot be looked up. size() is taken before the
        // push_back below, so it is the position this component is about to get; for a repeated
        // GUID the first one stays.
        if (!component.guid.empty()) componentByGuid_.emplace(lowerCase(component.guid), components_.size());
        components_.push_back(std::move(component));
    });
    return componentsLoaded_.status;
}

uint32_t NetworkRegistry::loadTeams() {
    if (teamsLoaded_.done) return teamsLoaded_.status;
    teamsLoaded_.done = true;
    uint32_t status = readSubkeys(kTeamsKey, [this](const std::string& name, const registry::Key& key) {
        TeamEntry entry;
        entry.guid = name;
        entry.teamId = readNumber(key, "TeamId");
        entry.vlanId = readNumber(key, "VlanId");
        entry.teamType = readNumber(key, "TeamType");
        size_t at = teams_.size();
        teamByGuid_.emplace(lowerCase(name), at);
        uint32_t teamId = numberOf(entry.teamId);
        uint32_t vlanId = numberOf(entry.vlanId);
        // VLAN id 0, or one that does not read, marks the team's own interface. With entries (team
        // 1, VLAN 0), (team 1, VLAN 10) and (team 1, VLAN 20) of one type at positions 0, 1 and 2,
        // teamInterface_ points to 0 and firstVlanOfTeam_ to 1, since emplace ignores the later
        // VLAN.
        if (vlanId == 0) teamInterface_.emplace(teamKey(teamId, numberOf(entry.teamType)), at);
        if (vlanId >= 1) firstVlanOfTeam_.emplace(teamId, at);
        teams_.push_back(std::move(entry));
    });
    teamsLoaded_.status = optionalKeyStatus(status);
    return teamsLoaded_.status;
}

uint32_t NetworkRegistry::loadAdapters() {
    if (adaptersLoaded_.done) return adaptersLoaded_.status;
    adaptersLoaded_.done = true;
    uint32_t status = readSubkeys(kAdaptersKey, [this](const std::string& name, const registry::Key& key) {
        AdapterEntry entry;
        entry.guid = name;
        entry.teamId = readNumber(key, "TeamId");
        registry::Value value;
        // A failed query leaves bindingState at Missing; a value of another type is noted as
        // WrongType. Either way the adapter is kept, with no bindings.
        if (key.queryValue("MiniportBindingList", 0, &value) == registry::kSuccess) {
            if (value.type == registry::ValueType::MultiString) {
                entry.bindingState = ValueState::Present;
                for (const auto& bound : value.texts) entry.bindings.push_back(lowerCase(bound));
            } else {
                entry.bindingState = ValueState::WrongType;
            }
        }
        size_t at = adapters_.size();
        // An adapter whose TeamId does not read is filed under team 0.
        adaptersOfTeam_[numberOf(entry.teamId)].push_back(at);
        // A GUID repeated in one list counts once: bindings a, b, a add this adapter under a and
        // under b a single time. Without the check the adapter would appear twice among the
        // members of a.
        for (size_t i = 0; i < entry.bindings.size(); ++i) {
            bool repeated = false;
            for (size_t j = 0; j < i && !repeated; ++j) repeated = entry.bindings[j] == entry.bindings[i];
            if (!repeated) adaptersBinding_[entry.bindings[i]].push_back(at);
        }
        adapters_.push_back(std::move(entry));
    });
    adaptersLoaded_.status = optionalKeyStatus(status);
    return adaptersLoaded_.status;
}

// Call this only after loadTeams: on an empty table it would log nothing and still set the flag,
// silencing the defects for good. The flag keeps repeated calls of attributes from logging the
// same entries again.
void NetworkRegistry::reportTeamDefects() {
    if (teamDefectsReported_) return;
    teamDefectsReported_ = true;
    for (const auto& entry : teams_) {
        reportDefect("TeamId", entry.teamId.state, Level::Error);
        reportDefect("VlanId", entry.vlanId.state, Level::Error);
        reportDefect("TeamType", entry.teamType.state, Level::Error);
    }
}

// Has the same precondition as reportTeamDefects, here with loadAdapters.
void NetworkRegistry::reportAdapterDefects() {
    if (adapterDefectsReported_) return;
    adapterDefectsReported_ = true;
    for (const auto& entry : adapters_) {
        reportDefect("TeamId", entry.teamId.state, Level::Error);
        reportDefect("MiniportBindingList", entry.bindingState, Level::Error);
    }
}

// The list is handed out whatever the status, so after a failure it may be empty or partial. The
// pointer refers to this object's own vector and must not outlive it.
uint32_t NetworkRegistry::components(const std::vector<NetComponent>** list) {
    uint32_t status = loadComponents();
    *list = &components_;
    return status;
}

// On failure *component is left as it was. On success it points into components_, which does not
// change after its one load.
uint32_t NetworkRegistry::findComponent(std::string_view guid, const NetComponent** component) {
    uint32_t status = loadComponents();
    if (status != CNA_STATUS_OK) return status;
    auto it = componentByGuid_.find(lowerCase(guid));
    if (it == componentByGuid_.end()) return CNA_STATUS_NOT_FOUND;
    *component = &components_[it->second];
    return CNA_STATUS_OK;
}

uint32_t NetworkRegistry::attributes(const NetComponent& component, CNA_DEVICE_ATTR* attributes) {
    std::memset(attributes, 0, sizeof *attributes);
    reportDefect("ComponentID", component.componentId.state, Level::Error);
    // A component id that is missing, mistyped or too long reaches the classifier as a null
    // pointer.
    const char* componentId =
        component.componentId.state == ValueState::Present ? component.componentId.text.c_str() : nullptr;
    ComponentClass kind = classifyComponentId(componentId);
    attributes->isVendor = kind.isVendor;
    attributes->isVirtual = kind.isVirtual;
    // Other components stop here, so their answer does not depend on whether the teaming driver's
    // keys can be read.
    if (kind.isVirtual == 0) return CNA_STATUS_OK;

    uint32_t status = loadTeams();
    if (status != CNA_STATUS_OK) return status;
    reportTeamDefects();
    std::string guid = lowerCase(component.guid);
    // A virtual component without a Teams entry keeps the zeros from the memset as its ids.
    if (auto it = teamByGuid_.find(guid); it != teamByGuid_.end()) {
        const TeamEntry& entry = teams_[it->second];
        attributes->teamId = numberOf(entry.teamId);
        attributes->vlanId = numberOf(entry.vlanId);
        attributes->teamType = numberOf(entry.teamType);
    }
    // Pointers suffice here because the tables they point into are fully loaded and the names are
    // copied before returning.
    std::vector<const std::string*> members;
    // Three cases follow. Team 3 with VLAN 10 has the interface of team 3 with the same type and
    // VLAN 0 under it. Team 3 with VLAN 0 has the adapters whose TeamId is 3. Team 0 with VLAN 10
    // has the adapters whose binding list names this component's own GUID.
    if (attributes->vlanId >= 1 && attributes->teamId >= 1) {
        // A VLAN on a team lies on the team's own interface.
        auto it = teamInterface_.find(teamKey(attributes->teamId, attributes->teamType));
        if (it != teamInterface_.end()) members.push_back(&teams_[it->second].guid);
    } else {
        status = loadAdapters();
        if (status != CNA_STATUS_OK) return status;
        reportAdapterDefects();
        const std::vector<size_t>* found = nullptr;
        if (attributes->vlanId == 0) {
            auto it = adaptersOfTeam_.find(attributes->teamId);
            if (it != adaptersOfTeam_.end()) found = &it->second;
        } else {
            auto it = adaptersBinding_.find(guid);
            if (it != adaptersBinding_.end()) found = &it->second;
        }
        if (found != nullptr)
            for (size_t at : *found) members.push_back(&adapters_[at].guid);
    }
    fillMembers(members, component.guid, attributes);
    return CNA_STATUS_OK;
}

uint32_t NetworkRegistry::attributesOf(std::string_view guid, CNA_DEVICE_ATTR* attributes) {
    // Cleared here as well, because a failed lookup returns before the other method's memset and
    // the caller should still get zeros.
    std::memset(attributes, 0, sizeof *attributes);
    const NetComponent* component = nullptr;
    uint32_t status = findComponent(guid, &component);
    if (status != CNA_STATUS_OK) return status;
    // The parameter hides the method of the same name, so the call needs `this->`.
    return this->attributes(*component, attributes);
}

std::vector<TeamAdapter> NetworkRegistry::teamAdapterList(size_t limit) {
    std::vector<TeamAdapter> list;
    uint32_t status = loadAdapters();
    // A missing Adapters key counts as OK in loadAdapters and gives an empty list with no log
    // line; this branch is for a key that could not be read.
    if (status != CNA_STATUS_OK) {
        LOG_ERROR("getTeamAdapterList: RegOpenKeyEx(%s) failed", kAdaptersKey);
        return list;
    }
    size_t dropped = 0;
    for (const auto& entry : adapters_) {
        // The loop runs on past the limit only to count what is left out for the warning.
        if (list.size() >= limit) {
            ++dropped;
            continue;
        }
        reportDefect("TeamId", entry.teamId.state, Level::Debug);
        LOG_DEBUG("Registry Entry Team GUID=%s; TeamId=%d", entry.guid.c_str(),
                  static_cast<int>(numberOf(entry.teamId)));
        list.push_back({entry.guid, entry.teamId});
    }
    if (dropped != 0)
        LOG_WARNING("getTeamAdapterList: %zu member adapters beyond the first %zu not read", dropped, limit);
    return list;
}

void NetworkRegistry::loadTeamDevices() {
    if (teamDevicesLoaded_) return;
    teamDevicesLoaded_ = true;
    // The status is dropped on purpose of the result alone: devices that cannot be read simply
    // leave descriptions empty.
    readSubkeys(kTeamDevicesKey, [this](const std::string&, const registry::Key& key) {
        auto driver = key.readText("Driver", kDescriptionBytes);
        if (!driver) return;
        auto name = key.readText("FriendlyName", kDescriptionBytes);
        // The description is only a fallback. A device with neither text is still stored, with an
        // empty name.
        if (!name) name = key.readText("DeviceDesc", kDescriptionBytes);
        teamDeviceByDriver_.emplace(lowerCase(driver->text.c_str()), name ? std::string(name->text.c_str()) : "");
    });
}

std::string NetworkRegistry::teamDescription(const NetComponent& component) {
    loadTeamDevices();
    // Builds the same text the device's Driver value holds: subkey "0007" gives the class GUID, a
    // backslash and "0007". It must be lowered like the stored keys, since the GUID constant
    // contains capitals.
    auto it = teamDeviceByDriver_.find(lowerCase(std::string(kNetClassGuid) + "\\" + component.subkey));
    return it == teamDeviceByDriver_.end() ? std::string() : it->second;
}

std::string NetworkRegistry::firstVlanOfTeam(uint32_t teamId) {
    // A Teams key that cannot be read gives the same empty answer as a team without VLANs.
    if (loadTeams() != CNA_STATUS_OK) return {};
    auto it = firstVlanOfTeam_.find(teamId);
    return it == firstVlanOfTeam_.end() ? std::string() : teams_[it->second].guid;
}

}  // namespace cna::device
