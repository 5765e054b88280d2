// The device behind an interface on a simulated machine: its PCI location
// and resources from the device manager, its driver from the network class
// key, the teaming tool or the device manager.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "host/faults.h"
#include "netzelapi.h"
#include "support/demo_test.h"
#include "support/host_test.h"

namespace {

using testenv::LogCapture;

// Asks cnaGetIfResources and cnaGetIfDriver about interfaces of a simulated host and compares the
// answers with the model behind it or with fixed texts. A test builds the hardware with machine(),
// may edit the model, calls start(), and then queries by GUID through resources() and driver(),
// which also check the status. Faults are set by a textual address and stay active until
// clearFaults(), so their order matters. A LogCapture opened after the fault shows which system
// call or registry value was reported.
const std::string kClassKey = "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002bE10318}";
const std::string kConnectionsKey =
    "SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002bE10318}";

class IfResourcesOnHost : public testenv::HostTest {
protected:
    // SN1 with two ports, a team over SN2/0, and another maker's adapter.
    void machine() {
        host.adapter("SN1").ports(2);
        host.adapter("SN2").ports(1);
        team = host.team(1, 2, {"SN2/0"}).guid();
        foreign = host.foreign("f0", "Other Vendor NIC", "00:1b:21:00:00:01").guid();
    }

    CNA_IF_RESOURCES resources(const std::string& name, uint32_t status) {
        CNA_IF_RESOURCES r;
        // The fill makes an untouched field visible: one the call skips would hold 0xAB bytes
        // instead of a zero that looks right.
        std::memset(&r, 0xAB, sizeof r);
        EXPECT_EQ(cnaGetIfResources(name.c_str(), &r), status);
        if (status != CNA_STATUS_OK) {
            const CNA_IF_RESOURCES zero = {};
            // Compares the record byte for byte, so a failed call has to clear all of it and not
            // just the fields a caller is likely to read.
            EXPECT_EQ(std::memcmp(&r, &zero, sizeof r), 0) << "cleared";
        }
        return r;
    }

    // Checks the status only. Unlike resources(), it does not look at the record after a failure,
    // so a test that cares about that compares it itself.
    CNA_IF_DRIVER driver(const std::string& name, uint32_t status = CNA_STATUS_OK) {
        CNA_IF_DRIVER d;
        std::memset(&d, 0xAB, sizeof d);
        EXPECT_EQ(cnaGetIfDriver(name.c_str(), &d), status);
        return d;
    }

    // GUIDs set by machine(); both are empty until it has run.
    std::string team, foreign;
};

// ---- resources ----------------------------------------------------------------

TEST_F(IfResourcesOnHost, APortsPciLocationInterruptAndMemoryRange) {
    machine();
    start();
    for (const char* port : {"SN1/0", "SN1/1"}) {
        SCOPED_TRACE(port);
        // The expected values come from the model of the same port, so they follow whatever
        // location and ranges the simulated host hands out.
        const sim::PciInfo& pci = host.port(port).model().pci;
        CNA_IF_RESOURCES r = resources(host.port(port).guid(), CNA_STATUS_OK);
        EXPECT_EQ(r.busNumber, pci.bus);
        EXPECT_EQ(r.deviceNumber, pci.device);
        EXPECT_EQ(r.functionNumber, pci.function);
        EXPECT_EQ(r.interrupt, pci.irq);
        EXPECT_EQ(r.memoryBase, pci.memBase);
        EXPECT_EQ(r.memoryEnd, pci.memEnd);
        // Equality with the model would also hold if both sides were zero; this makes sure there
        // was a range to report.
        EXPECT_NE(r.memoryEnd, 0u);
    }
    // A literal on purpose of contrast with the loop: the second port must be function 1, which a
    // comparison with the model alone would not pin down.
    EXPECT_EQ(resources(host.port("SN1/1").guid(), CNA_STATUS_OK).functionNumber, 1u);
}

// Each case disturbs one source of the record. The status stays CNA_STATUS_OK, the field from that
// source changes or becomes zero, and where a second field is checked it shows that the other
// sources are still read.
TEST_F(IfResourcesOnHost, WhatTheDeviceManagerCannotTellStaysZero) {
    machine();
    start();
    const std::string port = host.port("SN1/0").guid();
    const sim::PciInfo& pci = host.port("SN1/0").model().pci;
    struct Case {
        const char* what;
        std::string address, value;
        std::function<void(const CNA_IF_RESOURCES&)> check;
        // Text the log has to contain; an empty string means the log is not checked.
        const char* logged;
    };
    const Case cases[] = {
        {"an address of device 3, function 1", "setupapi.address " + port, "0x30001",
         [](const CNA_IF_RESOURCES& r) {
             // The address packs both numbers, device in the upper 16 bits and function in the
             // lower: 0x30001 >> 16 is 3 and 0x30001 & 0xFFFF is 1.
             EXPECT_EQ(r.deviceNumber, 3u);
             EXPECT_EQ(r.functionNumber, 1u);
         },
         ""},
        {"no bus number", "setupapi.bus " + port, "missing",
         [&](const CNA_IF_RESOURCES& r) {
             EXPECT_EQ(r.busNumber, 0u);
             // The interrupt is read from the device's resource list and not from its registry
             // properties, so a lost bus number does not affect it.
             EXPECT_EQ(r.interrupt, pci.irq);
         },
         "SetupDiGetDeviceRegistryProperty(SPDRP_BUSNUMBER) failed with error"},
        {"no interrupt", "setupapi.resource " + port + " interrupt", "missing",
         [&](const CNA_IF_RESOURCES& r) {
             EXPECT_EQ(r.interrupt, 0u);
             // Interrupt and memory range are looked up separately; failing to find the first must
             // not end the search for the second.
             EXPECT_EQ(r.memoryBase, pci.memBase);
         },
         "CM_Get_Next_Res_Des() failed with error 15"},
        {"an interrupt that does not read", "setupapi.resource " + port + " interrupt", "data-fail",
         [](const CNA_IF_RESOURCES& r) { EXPECT_EQ(r.interrupt, 0u); }, "CM_Get_Res_Des_Data() failed with error 19"},
        {"no memory range", "setupapi.resource " + port + " memory", "missing",
         [&](const CNA_IF_RESOURCES& r) {
             // One check for two fields: base and end are both zero here, and so is their sum.
             EXPECT_EQ(r.memoryBase + r.memoryEnd, 0u);
             EXPECT_EQ(r.interrupt, pci.irq);
         },
         "CM_Get_Next_Res_Des() failed with error 15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setFault(c.address, c.value);
        LogCapture log;
        c.check(resources(port, CNA_STATUS_OK));
        if (*c.logged != '\0') {
            EXPECT_TRUE(log.has(c.logged));
        }
        // Without this the faults would pile up, and a later case would see fields zeroed by an
        // earlier one.
        clearFaults();
    }
}

// A device with only a boot configuration reports that one; one without
// any configuration has its location only.
TEST_F(IfResourcesOnHost, TheBootConfigurationWhenThereIsNoAllocatedOne) {
    machine();
    // The ports exist once machine() has run, and their configuration kinds are chosen before
    // start().
    host.port("SN1/0").model().pci.config = sim::ConfigKind::Boot;
    host.port("SN1/1").model().pci.config = sim::ConfigKind::None;
    start();
    CNA_IF_RESOURCES r = resources(host.port("SN1/0").guid(), CNA_STATUS_OK);
    EXPECT_EQ(r.interrupt, host.port("SN1/0").model().pci.irq);
    EXPECT_EQ(r.memoryBase, host.port("SN1/0").model().pci.memBase);
    LogCapture log;
    r = resources(host.port("SN1/1").guid(), CNA_STATUS_OK);
    EXPECT_EQ(r.interrupt + r.memoryBase + r.memoryEnd, 0u);
    // Function and bus number do not depend on a resource configuration, so they are filled
    // although interrupt and memory stay zero.
    EXPECT_EQ(r.functionNumber, 1u);
    EXPECT_EQ(r.busNumber, host.port("SN1/1").model().pci.bus);
    EXPECT_TRUE(log.has("CM_Get_First_Log_Conf() failed with error 14"));
}

TEST_F(IfResourcesOnHost, OnlyAListedPciDeviceHasResources) {
    machine();
    start();
    // The returned records are ignored because resources() itself checks both the status and that
    // the record was cleared.
    resources(team, CNA_STATUS_NOT_FOUND);                       // a root device of the teaming driver
    resources(host.port("SN2/0").guid(), CNA_STATUS_NOT_FOUND);  // a slave, out of the IP stack
    resources("{5EA70001-0000-0000-0000-0000000000FF}", CNA_STATUS_NOT_FOUND);
    // Backslashes and parent steps, as in a key path, get the same answer as an unknown GUID and
    // lead to no other key.
    resources("{x}\\..\\..", CNA_STATUS_NOT_FOUND);
    // Another maker's card counts as well: being a listed PCI device is the condition, not the
    // vendor.
    EXPECT_EQ(resources(foreign, CNA_STATUS_OK).busNumber, 7u);

    // A device the device manager does not list: nothing to tell.
    const std::string port = host.port("SN1/0").guid();
    setFault("registry.value " + kConnectionsKey + "\\" + port + "\\Connection PnpInstanceID",
             "sz:PCI\\VEN_1D6A\\GONE");
    resources(port, CNA_STATUS_OK);
    const CNA_IF_RESOURCES zero = {};
    CNA_IF_RESOURCES r = resources(port, CNA_STATUS_OK);
    // Success with nothing in the record. resources() checks for zeros only after a failure, so
    // the comparison is made here.
    EXPECT_EQ(std::memcmp(&r, &zero, sizeof r), 0);
    // A connection without its device instance id is not found.
    setFault("registry.value " + kConnectionsKey + "\\" + port + "\\Connection PnpInstanceID", "missing");
    resources(port, CNA_STATUS_NOT_FOUND);
    clearFaults();

    // These calls carry the whole lookup. When one fails the export fails too, unlike the single
    // details above, whose loss only leaves a zero field.
    const struct {
        const char* address;
        const char* logged;
    } failing[] = {
        {"setupapi.class-devs", "SetupDiGetClassDevs() failed with error 31"},
        {"iphelper.addresses", "getEnetAdapterAddresses() failed with status 14"},
    };
    for (const auto& f : failing) {
        SCOPED_TRACE(f.address);
        setFault(f.address, "fail");
        LogCapture log;
        resources(port, CNA_STATUS_SYSTEM_CALL_FAILED);
        EXPECT_TRUE(log.has(f.logged));
        clearFaults();
    }
}

// ---- drivers -------------------------------------------------------------------

TEST_F(IfResourcesOnHost, AVendorPortsDriverFromTheNetworkClassKey) {
    machine();
    start();
    CNA_IF_DRIVER d = driver(host.port("SN1/0").guid());
    const sim::NicDriver& nic = host.model().nicDriver;
    EXPECT_STREQ(d.driverName, "tvge.sys");  // whatever file the driver loads
    EXPECT_EQ(d.description, nic.description);
    EXPECT_EQ(d.provider, nic.provider);
    EXPECT_STREQ(d.date, "11-4-2025");  // as the class key keeps it
    EXPECT_EQ(d.version, nic.version);
    EXPECT_EQ(d.demo, 0);
    // driver() filled the record with 0xAB, so zeros here were written by the call.
    const uint8_t zero[7] = {};
    EXPECT_EQ(std::memcmp(d.reserved, zero, sizeof zero), 0);
}

TEST_F(IfResourcesOnHost, ATeamsDriverFromTheTeamingTool) {
    machine();
    start();
    CNA_IF_DRIVER d = driver(team);
    const sim::TeamDriver& teaming = host.model().teamDriver;
    // For a team the tool's description serves as the driver name too, so both fields hold the
    // same text.
    EXPECT_EQ(d.driverName, teaming.description);
    // The form of the date tells which source answered: the tool puts the year first, the class
    // key gives 11-4-2025 and the device manager 11/04/2025.
    EXPECT_STREQ(d.date, "2025/11/04");
    EXPECT_EQ(d.version, teaming.version);
    EXPECT_EQ(d.description, teaming.description);
    EXPECT_EQ(d.provider, teaming.provider);

    // Without the tool the device manager tells what it knows.
    char tool[1024];
    ASSERT_EQ(cnaGetDriverUtilPath("tvvt.exe", tool, sizeof tool), CNA_STATUS_OK);
    // Has to succeed before going on, since with the tool still in place the next query would be
    // answered by it again.
    ASSERT_TRUE(std::filesystem::remove(tool));
    d = driver(team);
    EXPECT_STREQ(d.driverName, "");
    EXPECT_STREQ(d.date, "11/04/2025");
    EXPECT_STREQ(d.version, "1.6.3.0");
}

// Another maker's interface, or a vendor port whose class key lacks a
// value: the device manager's driver information, without a file name.
TEST_F(IfResourcesOnHost, OtherwiseTheDeviceManagersDriverInformation) {
    machine();
    start();
    CNA_IF_DRIVER d = driver(foreign);
    EXPECT_STREQ(d.driverName, "");
    EXPECT_STREQ(d.description, "Other Vendor Gigabit Network Connection");
    EXPECT_STREQ(d.provider, "Other Vendor");
    EXPECT_STREQ(d.date, "03/01/2023");  // month first
    EXPECT_STREQ(d.version, "12.18.9.7");

    const std::string port = host.port("SN1/0").guid();
    // The port's own subkey below the network class key; the cases spoil one value in it at a
    // time.
    const std::string classKey = kClassKey + "\\" + host.port("SN1/0").model().classSubkey;
    // A value that is absent, of the wrong type or too long makes the call give up the class key
    // as a whole. The provider of 40 characters is more than the 31 its field can hold.
    const struct {
        std::string value, setting, logged;
    } cases[] = {
        {"DriverVersion", "missing", "Expected Registry Entry DriverVersion was not found"},
        {"DriverDesc", "dword:1", "Registry Entry DriverDesc type incorrect"},
        {"ProviderName", "sz:" + std::string(40, 'p'), "Registry Entry ProviderName is too long"},
        {"ComponentID", "missing", "Expected Registry Entry ComponentID was not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        setFault("registry.value " + classKey + " " + c.value, c.setting);
        LogCapture log;
        d = driver(port);
        EXPECT_TRUE(log.has(c.logged));
        EXPECT_STREQ(d.driverName, "");  // nothing half-taken from the registry
        EXPECT_STREQ(d.version, "2.4.17.0");
        // The class key would have given 11-4-2025, so this form shows that the date came from the
        // device manager along with the version.
        EXPECT_STREQ(d.date, "11/04/2025");
        clearFaults();
    }
}

// Uses the other maker's interface because its details come from the device manager, so a failure
// there is not hidden by the class key or the teaming tool. Having no driver information is still
// CNA_STATUS_OK.
TEST_F(IfResourcesOnHost, DriverInformationTheDeviceManagerCannotGive) {
    machine();
    start();
    struct Case {
        const char* value;
        const char* logged;
        // Whether a description is still expected. Failing to set the install parameters is
        // logged, but the driver list is read all the same.
        bool filled;
    } cases[] = {
        {"none", "", false},
        {"build-fail", "SetupDiBuildDriverInfoList() failed with error 13", false},
        {"enum-fail", "SetupDiEnumDriverInfo() failed with error 13", false},
        {"set-params-fail", "SetupDiSetDeviceInstallParams() failed with error 13", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        setFault("setupapi.driver-info " + foreign, c.value);
        LogCapture log;
        CNA_IF_DRIVER d = driver(foreign);
        EXPECT_EQ(d.description[0] != '\0', c.filled);
        if (!c.filled) {
            const CNA_IF_DRIVER zero = {};
            EXPECT_EQ(std::memcmp(&d, &zero, sizeof d), 0);
        }
        if (*c.logged != '\0') {
            EXPECT_TRUE(log.has(c.logged));
        }
        clearFaults();
    }
    setFault("setupapi.class-devs", "fail");
    driver(foreign, CNA_STATUS_SYSTEM_CALL_FAILED);
    // The class-devs fault is still set, yet the answer is not found: an unknown GUID is turned
    // away before the device list is needed.
    driver("{5EA70001-0000-0000-0000-0000000000FF}", CNA_STATUS_NOT_FOUND);
}

}  // namespace
