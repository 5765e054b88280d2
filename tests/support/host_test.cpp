/*
 * Saves the simulated machine built in `host`, points the library at that copy and loads it, then
 * offers shortcuts for the tests. Addresses are read from the model in memory, while fault knobs
 * are changed in the saved copy through change(). start() has to come before openPort(),
 * setFault() and clearFaults(), which need the loaded library or dir_.
 */
#include "support/host_test.h"

#include <cstring>

namespace testenv {

void HostTest::start() {
    dir_ = host.save();
    // Plain assignment would construct the new ScopedHost before destroying the old one, so the
    // old destructor would run last.
    scope_.reset();  // a machine started before gives its place back first
    scope_ = std::make_unique<ScopedHost>(dir_);
    ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
}

CNA_MACADDR HostTest::macOf(const std::string& portId) const {
    CNA_MACADDR mac{};
    // An unknown port id yields an all-zero address, not a test failure.
    const sim::Port* port = host.model().findPort(portId);
    if (port != nullptr) std::memcpy(mac.bytes, port->mac.data(), 6);
    return mac;
}

CNA_WWN HostTest::wwpnOf(const std::string& portId) const {
    CNA_WWN wwn{};
    const sim::Port* port = host.model().findPort(portId);
    if (port != nullptr) std::memcpy(wwn.bytes, port->wwpn.data(), 8);
    return wwn;
}

CNA_WWN HostTest::nodeWwnOf(const std::string& serial) const {
    CNA_WWN wwn{};
    const sim::Adapter* adapter = host.model().findAdapter(serial);
    if (adapter != nullptr) std::memcpy(wwn.bytes, adapter->nodeWwn.data(), 8);
    return wwn;
}

CNA_HANDLE HostTest::openPort(const std::string& portId) {
    CNA_HANDLE handle = 0;
    EXPECT_EQ(cnaOpenPortByPhysMACAddr(macOf(portId), &handle), CNA_STATUS_OK) << portId;
    return handle;
}

void HostTest::setFault(const std::string& address, const std::string& value) {
    change([&](sim::Host& machine) {
        std::string error;
        sim::FaultKey key;
        ASSERT_TRUE(sim::Faults::parseKey(address, &key, &error)) << error;
        ASSERT_TRUE(machine.faults.set(key, value, &error)) << error;
    });
}

void HostTest::clearFaults() {
    change([](sim::Host& machine) { machine.faults.clearAll(); });
}

}  // namespace testenv
