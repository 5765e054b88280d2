// A simulated machine for one test, in a few lines:
//
//   testenv::Host h;
//   h.adapter("SN1").ports(2);
//   h.port("SN1/1").link(false).ipv4("192.0.2.7/24");
//   h.team(1, 2, {"SN1/0", "SN1/1"}).vlan(10);
//   h.fault("wmi.query MSNdis_VlanIdentifier", "empty");
//   testenv::ScopedHost scope(h.save());   // NETZELAPI_HOST for the test
//
// Identities follow the machine editing rules of the simulator (see
// sim/host/machine_edit.h), so tests can predict GUIDs, indexes and names.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/model.h"

namespace testenv {

class Host;

// One interface of the machine (a port's, a team's, a VLAN's, ...).
class InterfaceRef {
public:
    InterfaceRef(Host* host, std::string id) : host_(host), id_(std::move(id)) {}

    InterfaceRef& enabled(bool on);
    InterfaceRef& ndisName(const std::string& name);
    InterfaceRef& guid(const std::string& guid);
    InterfaceRef& description(const std::string& text);
    InterfaceRef& friendlyName(const std::string& text);
    InterfaceRef& ifIndex(uint32_t index);
    InterfaceRef& ipv4(const std::string& addressWithPrefix, const std::string& gateway = "");
    InterfaceRef& ipv6(const std::string& addressWithPrefix, const std::string& gateway = "");
    InterfaceRef& dns(const std::string& address);
    InterfaceRef& dhcp(const std::string& server4, const std::string& server6 = "");
    InterfaceRef& inIpStack(bool on);
    // A VLAN on this interface; returns the VLAN's interface.
    InterfaceRef vlan(uint32_t vlanId);

    const std::string& id() const { return id_; }
    sim::Interface& model() const;
    std::string guid() const { return model().guid; }
    std::string ndisName() const { return model().ndisName; }

protected:
    Host* host_;
    std::string id_;
};

// One port and its interface.
class PortRef : public InterfaceRef {
public:
    PortRef(Host* host, std::string portId);

    PortRef& mac(const std::string& mac);  // the burnt-in address
    PortRef& wwpn(const std::string& wwn);
    PortRef& link(bool up);
    PortRef& param(const std::string& name, const std::string& value);
    PortRef& laa(const std::string& twelveHexDigits) { return param("LocallyAdministeredAddress", twelveHexDigits); }
    PortRef& jumbo(uint32_t frameSize) { return param("JumboPacket", std::to_string(frameSize)); }
    PortRef& npivInstance(const std::string& name);
    PortRef& errors(uint32_t rx, uint32_t tx);
    PortRef& counter(const std::string& name, uint64_t value);  // "txPkts", "counter42"
    PortRef& xgmacWidth(uint32_t width);
    PortRef& dcbx(const std::function<void(sim::DcbxState&)>& edit);
    PortRef& restartingFor(int64_t milliseconds);  // not ready until then
    PortRef& nodeReadable(bool readable);          // false: the FCoE function's node record fails

    const std::string& portId() const { return portId_; }
    sim::Port& port() const;

private:
    std::string portId_;
};

class AdapterRef {
public:
    AdapterRef(Host* host, std::string id) : host_(host), id_(std::move(id)) {}

    // Adds ports until the adapter has `count`.
    AdapterRef& ports(uint32_t count);
    PortRef port(uint32_t index);
    AdapterRef& serial(const std::string& serial);
    AdapterRef& model(const std::string& model);
    AdapterRef& mpiFirmware(int32_t a0, int32_t a1);
    // Each port so far gets its NIC function in the device library, at the
    // next free device numbers (after the ports' FCoE functions).
    AdapterRef& nicFunctions();
    sim::Adapter& adapter() const;

private:
    Host* host_;
    std::string id_;
};

class Host {
public:
    // A machine with the drivers installed, the loopback, and nothing else.
    Host();
    // The machine `cnasim new` creates (2 adapters x 2 ports, demo data).
    static Host defaults();

    AdapterRef adapter(const std::string& serial);  // created without ports when new
    PortRef port(const std::string& portId);        // "<serial>/<index>"
    InterfaceRef interface(const std::string& id);
    InterfaceRef team(uint32_t teamId, uint32_t teamType, const std::vector<std::string>& memberPorts);
    InterfaceRef foreign(const std::string& id, const std::string& description, const std::string& mac);

    Host& os(uint32_t major, uint32_t minor = 0);
    Host& agentService(const std::string& imagePath, bool expandable = false);
    Host& nicDriver(bool installed, bool bound = true);
    Host& fcoeDriver(bool loaded);
    // Sets one fault knob ("area args...", value); throws on a bad one.
    Host& fault(const std::string& address, const std::string& value);

    sim::Host& model() { return model_; }
    const sim::Host& model() const { return model_; }

    // Writes the machine into a fresh private directory and returns it;
    // its system directory gets the device library and the driver tools.
    std::string save() const;
    void save(const std::string& directory) const;

private:
    void installDeviceLibrary(const std::string& directory) const;

    sim::Host model_;
};

// Points NETZELAPI_HOST at `directory` (or unsets it for "") while alive.
class ScopedHost {
public:
    explicit ScopedHost(const std::string& directory);
    ~ScopedHost();
    ScopedHost(const ScopedHost&) = delete;
    ScopedHost& operator=(const ScopedHost&) = delete;

private:
    bool hadOld_ = false;
    std::string old_;
};

// Changes a saved machine as another process would: one committed step.
void updateHost(const std::string& directory, const std::function<void(sim::Host&)>& change);

// The machine as saved now.
sim::Host loadHost(const std::string& directory);

}  // namespace testenv
