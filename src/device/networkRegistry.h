// The host's network configuration as the registry keeps it: the network
// class key (one subkey per network component, naming its interface GUID
// and its component id), the teaming driver's Teams and Adapters keys, and
// the teaming driver's root devices. Each key is read whole, once, the
// first time an answer needs it; answers are lookups by key from then on,
// so one enumeration of the host's interfaces reads every key once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "netzelapi.h"

namespace cna::device {

inline constexpr char kNetClassGuid[] = "{4D36E972-E325-11CE-BFC1-08002bE10318}";
inline constexpr char kNetClassKey[] =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002bE10318}";

// One value as the registry answered it.
enum class ValueState { Present, Missing, WrongType, TooLong };

struct TextRead {
    ValueState state = ValueState::Missing;
    std::string text;
};

struct NumberRead {
    ValueState state = ValueState::Missing;
    uint32_t number = 0;
    bool present() const { return state == ValueState::Present; }
};

// One subkey of the network class key.
struct NetComponent {
    std::string subkey;    // "0001"
    std::string guid;      // NetCfgInstanceId; empty when it does not read
    TextRead componentId;  // ComponentID
};

// One member adapter of the teaming driver (Adapters key).
struct TeamAdapter {
    std::string guid;  // the subkey's name
    NumberRead teamId;
};

class NetworkRegistry {
public:
    // The component whose NetCfgInstanceId equals `guid` without regard to
    // case (the first in enumeration order): 0; 5 when none has it or the
    // key is missing; 14 when the key cannot be read.
    uint32_t findComponent(std::string_view guid, const NetComponent** component);

    // Every component in enumeration order: CNA_STATUS_OK, CNA_STATUS_NOT_FOUND when the key is missing,
    // 14 when it cannot be read.
    uint32_t components(const std::vector<NetComponent>** list);

    // What the configuration says about the component (cleared first):
    // its kind from the component id, and for a virtual one its team and
    // VLAN ids and the interfaces under it. 0, or 14 when one of the
    // teaming driver's keys cannot be read. Missing and mistyped values
    // are logged and taken as absent.
    uint32_t attributes(const NetComponent& component, CNA_DEVICE_ATTR* attributes);

    // findComponent, then attributes.
    uint32_t attributesOf(std::string_view guid, CNA_DEVICE_ATTR* attributes);

    // The teaming driver's member adapters in enumeration order, at most
    // `limit` (the rest logged as dropped). Each is logged with its team id.
    std::vector<TeamAdapter> teamAdapterList(size_t limit);

    // The friendly name (or device description) of the teaming driver's
    // device that serves the component; empty when none does.
    std::string teamDescription(const NetComponent& component);

    // The first VLAN interface on the team `teamId`, or empty.
    std::string firstVlanOfTeam(uint32_t teamId);

private:
    struct TeamEntry {
        std::string guid;
        NumberRead teamId;
        NumberRead vlanId;
        NumberRead teamType;
    };
    struct AdapterEntry {
        std::string guid;
        NumberRead teamId;
        ValueState bindingState = ValueState::Missing;
        std::vector<std::string> bindings;  // lower case
    };
    // One key read whole: CNA_STATUS_OK, CNA_STATUS_NOT_FOUND (missing) or CNA_STATUS_SYSTEM_CALL_FAILED.
    struct Loaded {
        bool done = false;
        uint32_t status = 0;
    };

    uint32_t loadComponents();
    uint32_t loadTeams();
    uint32_t loadAdapters();
    void loadTeamDevices();
    void reportTeamDefects();
    void reportAdapterDefects();

    Loaded componentsLoaded_;
    std::vector<NetComponent> components_;
    std::unordered_map<std::string, size_t> componentByGuid_;  // lower case

    Loaded teamsLoaded_;
    bool teamDefectsReported_ = false;
    std::vector<TeamEntry> teams_;
    std::unordered_map<std::string, size_t> teamByGuid_;    // lower case
    std::unordered_map<uint64_t, size_t> teamInterface_;    // (team id, type): VLAN id 0
    std::unordered_map<uint32_t, size_t> firstVlanOfTeam_;  // team id: VLAN id 1 or more

    Loaded adaptersLoaded_;
    bool adapterDefectsReported_ = false;
    std::vector<AdapterEntry> adapters_;
    std::unordered_map<uint32_t, std::vector<size_t>> adaptersOfTeam_;
    std::unordered_map<std::string, std::vector<size_t>> adaptersBinding_;  // lower-case GUID bound

    bool teamDevicesLoaded_ = false;
    std::unordered_map<std::string, std::string> teamDeviceByDriver_;  // lower-case "{class}\NNNN"
};

}  // namespace cna::device
