// The library loaded outside demo mode against a simulated machine built
// for one test: fill `host`, then call start().
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "netzelapi.h"
#include "support/host_builder.h"

namespace testenv {

class HostTest : public ::testing::Test {
protected:
    // Saves the machine, points NETZELAPI_HOST at it and loads the library.
    void start();
    void TearDown() override { cnaFreeLibrary(); }

    // Addresses of the machine as saved.
    CNA_MACADDR macOf(const std::string& portId) const;
    CNA_WWN wwpnOf(const std::string& portId) const;
    CNA_WWN nodeWwnOf(const std::string& serial) const;

    // Changes the saved machine as another process would.
    void change(const std::function<void(sim::Host&)>& edit) const { updateHost(dir_, edit); }

    // A port of the started machine opened by its physical address.
    CNA_HANDLE openPort(const std::string& portId);

    // Sets one fault knob of the saved machine ("area selector" = value),
    // or clears them all.
    void setFault(const std::string& address, const std::string& value);
    void clearFaults();

    Host host;
    std::string dir_;
    std::unique_ptr<ScopedHost> scope_;
};

}  // namespace testenv
