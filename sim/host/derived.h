// The values several views derive alike from the model: the MAC addresses
// and MTU an interface shows, the teams and VLANs lying on it, whether the
// IP stack sees it, whether it is up and ready.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/model.h"

namespace sim {

// Milliseconds of CLOCK_REALTIME, the clock every process shares.
int64_t nowMs();

// The driver's "LocallyAdministeredAddress" when it holds 12 hex digits
// that are not all zero.
bool locallyAdministered(const Port& port, MacAddress* mac);

class Derivation {
public:
    explicit Derivation(const Host& host);

    const Host& host() const { return host_; }
    const Port* port(const Interface& iface) const;        // kind Port only
    const Adapter* adapter(const Interface& iface) const;  // kind Port only
    const Interface* carrier(const Interface& vlan) const;
    // The ports that carry the interface: itself, a team's members, or
    // those of a VLAN's carrier.
    std::vector<const Port*> carrierPorts(const Interface& iface) const;
    const Interface* teamOf(const Port& port) const;  // the team listing the port, if any

    MacAddress currentMac(const Interface& iface) const;
    MacAddress permanentMac(const Interface& iface) const;
    MacAddress currentMac(const Port& port) const;
    uint32_t mtu(const Interface& iface) const;

    // The teams and VLANs that lie directly on the interface.
    const std::vector<const Interface*>& uppers(const Interface& iface) const;
    bool isSlave(const Interface& iface) const { return !uppers(iface).empty(); }
    bool inIpStack(const Interface& iface) const;
    bool operUp(const Interface& iface) const;
    bool linkUp(const Interface& iface) const;
    // Enabled and not restarting at `now`.
    bool ready(const Interface& iface, int64_t now) const;
    int64_t readyAt(const Interface& iface) const;
    uint32_t vlanId(const Interface& iface) const;  // the VLAN id, 0 for every other kind

    // The ids a fault's <ref> may name for this interface: its own id, its
    // port's id, its GUID.
    std::vector<std::string> refs(const Interface& iface) const;

private:
    const Host& host_;
    std::unordered_map<std::string, const Port*> ports_;            // by port id
    std::unordered_map<std::string, const Interface*> interfaces_;  // by interface id
    std::unordered_map<const Port*, const Interface*> teams_;       // a port's team
    std::unordered_map<const Interface*, std::vector<const Interface*>> uppers_;

    const Port* findPort(const std::string& id) const;
    const Interface* findInterface(const std::string& id) const;
    std::vector<const Interface*> none_;
};

}  // namespace sim
