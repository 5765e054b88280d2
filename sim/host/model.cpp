/*
 * Supplies the model's default settings, its lookups and the names of its enum values. The lookups
 * walk the host's vectors from the front and return the first match, or a null pointer when there
 * is none. They point into those vectors, so adding or removing elements can leave such a pointer
 * dangling. The name functions read one table per enum in both directions.
 */
#include "host/model.h"

#include <algorithm>

#include "host/text_format.h"

namespace sim {

DcbxState defaultDcbx() {
    DcbxState state;
    // FCoE on priority 3 in group 1; everything else shares group 0.
    const std::array<uint8_t, 8> groups{0, 0, 0, 1, 0, 0, 0, 0};
    // Group 0 gets 60 percent and group 1 gets 40, which makes 100; the other groups have no
    // priorities and no share.
    const std::array<uint8_t, 8> bandwidth{60, 40, 0, 0, 0, 0, 0, 0};
    // The position in these arrays is the position of the set in the state. The middle set is
    // marked not valid in both halves, yet it carries the same groups and bandwidth as the others.
    const uint32_t pgTypes[3] = {0, 0, 2};
    const uint32_t pfcTypes[3] = {1, 1, 2};
    for (size_t i = 0; i < 3; ++i) {
        state.pg[i].type = pgTypes[i];
        state.pg[i].valid = i != 1;
        state.pg[i].groups = groups;
        state.pg[i].bandwidth = bandwidth;
        state.pfc[i].type = pfcTypes[i];
        state.pfc[i].valid = i != 1;
        // Only bit 3 is set, for the same priority that has group 1 to itself above.
        state.pfc[i].enabled = 0x08;
    }
    return state;
}

// Values are texts even where they look numeric, and the map iterates in name order, not in the
// order written here. Each new Port starts with its own copy.
std::map<std::string, std::string> defaultDriverParams() {
    return {
        {"WOLOPTION", "0"},
        {"LargeSendOffloadSupport", "ENABLE"},
        {"TCPSegmentOffloadV1IPv4", "1"},
        {"TCPSegmentOffloadV2IPv4", "1"},
        {"TCPSegmentOffloadV2IPv6", "1"},
        {"HeaderdataSplit", "0"},
        {"ReceiveSideScaling", "1"},
        {"CheckSumOffloadSupport", "ENABLE"},
        {"IPv4ChecksumOffload", "3"},
        {"TCPChecksumOffloadIPv4", "3"},
        {"TCPChecksumOffloadIPv6", "3"},
        {"UDPChecksumOffloadIPv4", "3"},
        {"UDPChecksumOffloadIPv6", "3"},
        {"JumboPacket", "1514"},
        {"LocallyAdministeredAddress", ""},
    };
}

const Adapter* Host::findAdapter(const std::string& id) const {
    for (const auto& adapter : adapters)
        if (adapter.id == id) return &adapter;
    return nullptr;
}

const Port* Host::findPort(const std::string& id) const {
    // Compares "<adapter>/<index>" without building each port's id.
    size_t slash = id.rfind('/');
    if (slash == std::string::npos) return nullptr;
    uint32_t index = 0;
    if (!text::parseU32(std::string_view(id).substr(slash + 1), &index)) return nullptr;
    std::string_view adapter(id.data(), slash);
    for (const auto& port : ports)
        if (port.index == index && port.adapterId == adapter) return &port;
    return nullptr;
}

// The cast to const selects the other overload; without it this function would call itself
// forever. Removing const again is sound because this host is not const.
Port* Host::findPort(const std::string& id) { return const_cast<Port*>(static_cast<const Host*>(this)->findPort(id)); }

const Interface* Host::findInterface(const std::string& id) const {
    for (const auto& iface : interfaces)
        if (iface.id == id) return &iface;
    return nullptr;
}

Interface* Host::findInterface(const std::string& id) {
    return const_cast<Interface*>(static_cast<const Host*>(this)->findInterface(id));
}

const Interface* Host::findInterfaceByGuid(const std::string& guid) const {
    for (const auto& iface : interfaces)
        if (text::iequals(iface.guid, guid)) return &iface;
    return nullptr;
}

const Interface* Host::interfaceOfPort(const std::string& portId) const {
    // The kind is checked as well, so teams, which name ports as members, and other interfaces are
    // never returned.
    for (const auto& iface : interfaces)
        if (iface.kind == InterfaceKind::Port && iface.port == portId) return &iface;
    return nullptr;
}

Interface* Host::interfaceOfPort(const std::string& portId) {
    return const_cast<Interface*>(static_cast<const Host*>(this)->interfaceOfPort(portId));
}

// Keeps the order of the ports vector. addPort takes the size of this list as the index of the
// next port.
std::vector<const Port*> Host::portsOf(const std::string& adapterId) const {
    std::vector<const Port*> out;
    for (const auto& port : ports)
        if (port.adapterId == adapterId) out.push_back(&port);
    return out;
}

namespace {

struct KindName {
    InterfaceKind kind;
    const char* name;
};
// A new InterfaceKind needs a row here. Without one kindName gives a question mark, which
// kindFromName cannot turn back into a kind.
constexpr KindName kKindNames[] = {
    {InterfaceKind::Port, "port"},       {InterfaceKind::Team, "team"},         {InterfaceKind::Vlan, "vlan"},
    {InterfaceKind::Foreign, "foreign"}, {InterfaceKind::Loopback, "loopback"},
};

struct ConfigNameEntry {
    ConfigKind kind;
    const char* name;
};
// The same rule holds for ConfigKind and its two functions.
constexpr ConfigNameEntry kConfigNames[] = {
    {ConfigKind::Allocated, "allocated"}, {ConfigKind::Boot, "boot"}, {ConfigKind::None, "none"}};

}  // namespace

const char* kindName(InterfaceKind kind) {
    for (const auto& entry : kKindNames)
        if (entry.kind == kind) return entry.name;
    return "?";
}

// Names must match exactly, including case; an unknown name gives no value instead of a default
// kind.
std::optional<InterfaceKind> kindFromName(const std::string& name) {
    for (const auto& entry : kKindNames)
        if (name == entry.name) return entry.kind;
    return std::nullopt;
}

const char* configName(ConfigKind kind) {
    for (const auto& entry : kConfigNames)
        if (entry.kind == kind) return entry.name;
    return "?";
}

std::optional<ConfigKind> configFromName(const std::string& name) {
    for (const auto& entry : kConfigNames)
        if (name == entry.name) return entry.kind;
    return std::nullopt;
}

}  // namespace sim
