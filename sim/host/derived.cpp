/*
 * Answers questions about a Host whose answers are not stored in it, such as the MAC in use, MTU,
 * link state and readiness. The constructor indexes ports and interfaces once; the queries then
 * walk from a VLAN to its carrier, from a team to its member ports and from a port interface to
 * its port. The indexes hold pointers into the caller's Host, which must outlive the Derivation
 * and must not gain, lose or move ports or interfaces meanwhile. Changed teams or carriers need a
 * new Derivation.
 */
#include "host/derived.h"

#include <time.h>

#include <algorithm>

#include "host/text_format.h"

namespace sim {

int64_t nowMs() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Widening before the multiplication avoids overflow where time_t has 32 bits. Nanoseconds are
    // cut, not rounded: 999999999 gives 999 ms.
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// On false, *mac is left untouched. The length test turns away separated forms such as
// "02:00:5E:00:53:F0", which has 17 characters.
bool locallyAdministered(const Port& port, MacAddress* mac) {
    auto it = port.params.find("LocallyAdministeredAddress");
    if (it == port.params.end() || it->second.size() != 12) return false;
    MacAddress value{};
    if (!text::parseMac(it->second, &value)) return false;
    // An all-zero address counts as no override.
    if (std::all_of(value.begin(), value.end(), [](uint8_t b) { return b == 0; })) return false;
    *mac = value;
    return true;
}

Derivation::Derivation(const Host& host) : host_(host) {
    for (const auto& port : host.ports) ports_.emplace(port.id(), &port);
    for (const auto& iface : host.interfaces) interfaces_.emplace(iface.id, &iface);
    // Needed only here, to get from a team's member port id to the interface the team sits on. If
    // two interfaces name the same port, emplace keeps the first.
    std::unordered_map<std::string, const Interface*> portInterfaces;
    for (const auto& iface : host.interfaces)
        if (iface.kind == InterfaceKind::Port) portInterfaces.emplace(iface.port, &iface);
    // Runs after the id indexes are filled, because findPort() and findInterface() read them.
    for (const auto& iface : host.interfaces) {
        if (iface.kind == InterfaceKind::Team) {
            for (const auto& member : iface.members) {
                if (const Port* p = findPort(member)) teams_.emplace(p, &iface);
                auto below = portInterfaces.find(member);
                if (below != portInterfaces.end()) uppers_[below->second].push_back(&iface);
            }
        } else if (iface.kind == InterfaceKind::Vlan) {
            // A VLAN whose carrier id is unknown appears in no interface's uppers.
            if (const Interface* below = findInterface(iface.carrier)) uppers_[below].push_back(&iface);
        }
    }
}

const Port* Derivation::findPort(const std::string& id) const {
    auto it = ports_.find(id);
    return it == ports_.end() ? nullptr : it->second;
}

const Interface* Derivation::findInterface(const std::string& id) const {
    auto it = interfaces_.find(id);
    return it == interfaces_.end() ? nullptr : it->second;
}

// Null for any other kind, even if its port field is set, and for an unknown port id.
const Port* Derivation::port(const Interface& iface) const {
    return iface.kind == InterfaceKind::Port ? findPort(iface.port) : nullptr;
}

const Adapter* Derivation::adapter(const Interface& iface) const {
    const Port* p = port(iface);
    return p != nullptr ? host_.findAdapter(p->adapterId) : nullptr;
}

const Interface* Derivation::carrier(const Interface& vlan) const {
    return vlan.kind == InterfaceKind::Vlan ? findInterface(vlan.carrier) : nullptr;
}

// Ports come in member order, and unknown ids are skipped, so the list can be shorter than the
// member list or empty.
std::vector<const Port*> Derivation::carrierPorts(const Interface& iface) const {
    std::vector<const Port*> out;
    switch (iface.kind) {
    case InterfaceKind::Port:
        if (const Port* p = port(iface)) out.push_back(p);
        break;
    case InterfaceKind::Team:
        for (const auto& member : iface.members)
            if (const Port* p = findPort(member)) out.push_back(p);
        break;
    case InterfaceKind::Vlan:
        // Refusing a VLAN on a VLAN also bounds the recursion: one that names itself as carrier
        // yields an empty list instead of looping forever.
        if (const Interface* below = carrier(iface); below != nullptr && below->kind != InterfaceKind::Vlan)
            return carrierPorts(*below);
        break;
    default:
        break;
    }
    return out;
}

// Looked up by address, so p must be the Host's own element; a copy finds no team.
const Interface* Derivation::teamOf(const Port& p) const {
    auto it = teams_.find(&p);
    return it == teams_.end() ? nullptr : it->second;
}

MacAddress Derivation::currentMac(const Port& p) const {
    MacAddress mac{};
    return locallyAdministered(p, &mac) ? mac : p.mac;
}

MacAddress Derivation::currentMac(const Interface& iface) const {
    switch (iface.kind) {
    case InterfaceKind::Port:
        if (const Port* p = port(iface)) return currentMac(*p);
        return {};
    case InterfaceKind::Team: {
        // With no active member set, the first one stands in. An active id that matches no port
        // gives an all-zero MAC, not another member's.
        std::string active = iface.active.empty() && !iface.members.empty() ? iface.members.front() : iface.active;
        const Port* p = findPort(active);
        return p != nullptr ? currentMac(*p) : MacAddress{};
    }
    case InterfaceKind::Vlan:
        if (const Interface* below = carrier(iface); below != nullptr && below->kind != InterfaceKind::Vlan)
            return currentMac(*below);
        return {};
    default:
        return iface.mac;
    }
}

// Ignores both the override and the active member: a team reports its first member's own address,
// so a failover changes currentMac() but not this.
MacAddress Derivation::permanentMac(const Interface& iface) const {
    switch (iface.kind) {
    case InterfaceKind::Port:
        if (const Port* p = port(iface)) return p->mac;
        return {};
    case InterfaceKind::Team: {
        const Port* p = iface.members.empty() ? nullptr : findPort(iface.members.front());
        return p != nullptr ? p->mac : MacAddress{};
    }
    case InterfaceKind::Vlan:
        if (const Interface* below = carrier(iface); below != nullptr && below->kind != InterfaceKind::Vlan)
            return permanentMac(*below);
        return {};
    default:
        return iface.mac;
    }
}

uint32_t Derivation::mtu(const Interface& iface) const {
    if (iface.kind == InterfaceKind::Foreign || iface.kind == InterfaceKind::Loopback) return iface.mtu;
    uint32_t smallest = 0;
    for (const Port* p : carrierPorts(iface)) {
        uint32_t frame = 1514;
        auto it = p->params.find("JumboPacket");
        if (it != p->params.end()) text::parseU32(it->second, &frame);
        // The guard keeps the unsigned subtraction from wrapping: a frame of 10 gives 0.
        uint32_t mtu = frame > 14 ? frame - 14 : 0;
        // The smallest port decides: members with 9014 and 1514 give 9000, then min(9000, 1500) =
        // 1500.
        smallest = smallest == 0 ? mtu : std::min(smallest, mtu);
    }
    return smallest == 0 ? 1500 : smallest;
}

// Interfaces with nothing above them share the empty none_, so the returned reference is valid
// while the Derivation lives.
const std::vector<const Interface*>& Derivation::uppers(const Interface& iface) const {
    auto it = uppers_.find(&iface);
    return it == uppers_.end() ? none_ : it->second;
}

bool Derivation::inIpStack(const Interface& iface) const {
    // An explicit setting wins in both directions, even over a disabled interface.
    if (iface.inIpStack) return *iface.inIpStack;
    return iface.enabled && !isSlave(iface);
}

bool Derivation::linkUp(const Interface& iface) const {
    switch (iface.kind) {
    case InterfaceKind::Port:
    case InterfaceKind::Team:
    case InterfaceKind::Vlan: {
        auto ports = carrierPorts(iface);
        // One live port is enough for a team; with no ports any_of gives false, so the link is
        // down.
        return std::any_of(ports.begin(), ports.end(), [](const Port* p) { return p->linkUp; });
    }
    default:
        return iface.linkUp;
    }
}

bool Derivation::operUp(const Interface& iface) const { return iface.enabled && linkUp(iface); }

// The slowest port decides: 5000 and 8000 give 8000. Without carrier ports the result is 0, so the
// time never holds ready() back.
int64_t Derivation::readyAt(const Interface& iface) const {
    int64_t latest = 0;
    for (const Port* p : carrierPorts(iface)) latest = std::max(latest, p->readyAtMs);
    return latest;
}

bool Derivation::ready(const Interface& iface, int64_t now) const {
    if (!iface.enabled || now < readyAt(iface)) return false;
    const std::string* fault =
        host_.faults.find("ndis.never-ready", std::vector<std::vector<std::string>>{refs(iface)});
    bool never = false;
    // Only a fault value that parses as true blocks readiness; a false or unreadable one is
    // ignored.
    return fault == nullptr || !text::parseBool(*fault, &never) || !never;
}

uint32_t Derivation::vlanId(const Interface& iface) const {
    return iface.kind == InterfaceKind::Vlan ? iface.vlanId : 0;
}

std::vector<std::string> Derivation::refs(const Interface& iface) const {
    std::vector<std::string> out{iface.id, iface.guid};
    if (iface.kind == InterfaceKind::Port) out.push_back(iface.port);
    // An empty name is left out so that it cannot serve as a reference in the fault lookup of
    // ready().
    if (!iface.ndisName.empty()) out.push_back(iface.ndisName);
    return out;
}

}  // namespace sim
