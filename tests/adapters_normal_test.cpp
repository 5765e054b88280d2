// Adapters on a simulated machine: discovery and numbering, the opens, the
// properties record, handles that follow a renumbered device, and the
// aliases kept in the agent's properties file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/faults.h"
#include "netzelapi.h"
#include "support/demo_test.h"
#include "support/host_test.h"

namespace {

using testenv::LogCapture;

// A test describes the machine through host, then calls start(); later alterations go through
// change(). Device numbers follow the order in which adapters are described, which the log lines
// and the renumbering test rely on.
class AdaptersOnHost : public testenv::HostTest {
protected:
    // Adapters A and B with two ports each: devices 0, 1 for A and 2, 3 for B.
    void twoAdapters() {
        host.adapter("SNA").ports(2);
        host.adapter("SNB").ports(2);
    }

    // A failed open is recorded, but the test goes on with handle 0.
    CNA_HANDLE open(uint32_t position) {
        CNA_HANDLE handle = 0;
        EXPECT_EQ(cnaOpenAdapter(position, &handle), CNA_STATUS_OK);
        return handle;
    }

    // The status is dropped, so a serial comes back even when the call reports an error but fills
    // the record, as it does without the NIC driver.
    std::string serialOf(CNA_HANDLE adapter) {
        CNA_ADAPTER_PROPERTIES properties;
        cnaGetAdapterProperties(adapter, &properties);
        return properties.serialNumber;
    }
};

TEST_F(AdaptersOnHost, AdaptersAreCountedAndNumberedBySerial) {
    twoAdapters();
    start();
    // The capture must exist before the count is asked for, since that call writes the scan's
    // lines.
    LogCapture log;
    uint32_t count = 0;
    ASSERT_EQ(cnaGetNumberOfAdapters(&count), CNA_STATUS_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(log.has("ADAPTER: 0 portcount=2, sn=SNA"));
    EXPECT_TRUE(log.has("ADAPTER: 1 portcount=2, sn=SNB"));
    // Devices 0 and 1 carry SNA, so the serial first differs at device 2, and that is where the
    // scan starts a new adapter.
    EXPECT_TRUE(log.has("New Adapter(devIndex=2) serialNoChange from \"SNA\" to \"SNB\""));

    CNA_HANDLE handle = 0;
    EXPECT_EQ(cnaOpenAdapter(2, &handle), CNA_STATUS_OUT_OF_RANGE);
    CNA_HANDLE b = open(1);
    EXPECT_EQ(serialOf(b), "SNB");
    EXPECT_EQ(serialOf(open(0)), "SNA");
    EXPECT_EQ(cnaCloseAdapter(b), CNA_STATUS_OK);
    EXPECT_EQ(cnaCloseAdapter(b), CNA_STATUS_INVALID_HANDLE);
}

TEST_F(AdaptersOnHost, OpensByMacAndByNodeWwn) {
    twoAdapters();
    start();
    CNA_HANDLE handle = 0;
    // 9 is no port of a two-port adapter, so the 1 expected below can only come from the call.
    uint32_t port = 9;
    ASSERT_EQ(cnaOpenAdapterByMACAddr(macOf("SNB/1"), &handle, &port), CNA_STATUS_OK);
    EXPECT_EQ(port, 1u);
    EXPECT_EQ(serialOf(handle), "SNB");
    ASSERT_EQ(cnaOpenAdapterByWWN(nodeWwnOf("SNA"), &handle), CNA_STATUS_OK);
    EXPECT_EQ(serialOf(handle), "SNA");

    CNA_MACADDR unknown{{0x02, 0, 0, 0, 0, 0x99, 0, 0}};
    EXPECT_EQ(cnaOpenAdapterByMACAddr(unknown, &handle, &port), CNA_STATUS_NOT_FOUND);
    CNA_WWN otherWwn{{0x20, 0, 0, 0, 0, 0, 0, 0x99}};
    EXPECT_EQ(cnaOpenAdapterByWWN(otherWwn, &handle), CNA_STATUS_NOT_FOUND);
}

// Functions the scan must pass over: NIC functions (device ID 0x7320) and
// an FCoE function whose node record does not read.
TEST_F(AdaptersOnHost, OnlyReadableFcoeFunctionsAreAdapters) {
    host.adapter("SNA").ports(2).nicFunctions();
    host.adapter("SNB").ports(1);
    // SNB's single port is the unreadable one, so the whole adapter drops out. With SNA's NIC
    // functions passed over too, the count is 1.
    host.port("SNB/0").nodeReadable(false);
    start();
    uint32_t count = 0;
    ASSERT_EQ(cnaGetNumberOfAdapters(&count), CNA_STATUS_OK);
    EXPECT_EQ(count, 1u);
    CNA_HANDLE handle = 0;
    EXPECT_EQ(cnaOpenAdapter(1, &handle), CNA_STATUS_OUT_OF_RANGE);
}

TEST_F(AdaptersOnHost, ASerialWithAControlCharacterIsInvalid) {
    // The serial is written as two literals because a hex escape takes in every hex digit that
    // follows: "\x01A" would be the single character 0x1A.
    host.adapter("SNA")
        .serial(
            "SN\x01"
            "A")
        .ports(1);
    start();
    LogCapture log;
    CNA_HANDLE adapter = open(0);
    // One bad character replaces the whole serial with the fixed text, both in the log and in the
    // record.
    EXPECT_TRUE(log.has("sn=invalid sn"));
    EXPECT_EQ(serialOf(adapter), "invalid sn");
}

TEST_F(AdaptersOnHost, AHandleFollowsItsRenumberedDevice) {
    twoAdapters();
    start();
    CNA_HANDLE b = open(1);
    change([](sim::Host& machine) {
        for (sim::Port& port : machine.ports)
            if (port.adapterId == "SNB") port.deviceNumber += 2;  // 2, 3 become 4, 5
    });
    LogCapture log;
    // The handle was opened when SNB began at device 2, which is now gone. The lookup by serial
    // finds it again at device 4.
    EXPECT_EQ(serialOf(b), "SNB");
    EXPECT_TRUE(log.has("getAdapterIndex - index not found, look one up"));
    EXPECT_TRUE(log.has("returns index: 4"));
    log.clear();
    // The index found is kept, so the second call must get by without another lookup.
    EXPECT_EQ(serialOf(b), "SNB");
    EXPECT_FALSE(log.has("look one up"));

    // The device numbers stay at 4 and 5 this time, but the handle belongs to the serial and not
    // to the place, so SNC cannot stand in for SNB.
    change([](sim::Host& machine) {
        for (sim::Adapter& adapter : machine.adapters)
            if (adapter.id == "SNB") adapter.serial = "SNC";  // another card in its place
    });
    CNA_ADAPTER_PROPERTIES properties;
    EXPECT_EQ(cnaGetAdapterProperties(b, &properties), CNA_STATUS_INVALID_HANDLE);
}

TEST_F(AdaptersOnHost, PropertiesComeFromTheDeviceRecords) {
    host.adapter("SNA").ports(2).model("T7320-X");
    host.nicDriver(false);
    start();
    CNA_ADAPTER_PROPERTIES p;
    // The error stands for the missing driver alone: the record is still filled from the devices,
    // with fixed texts in the driver fields.
    ASSERT_EQ(cnaGetAdapterProperties(open(0), &p), CNA_STATUS_DRIVER_NOT_INSTALLED);
    EXPECT_STREQ(p.serialNumber, "SNA");
    EXPECT_STREQ(p.model, "T7320-X");
    EXPECT_STREQ(p.manufacturer, "Tavlek");
    EXPECT_EQ(p.portCount, 2u);
    EXPECT_EQ(p.adapterNumber, 0u);
    EXPECT_STREQ(p.hardwareType, "7321");
    EXPECT_STREQ(p.fixedVersion, "01.28.00.73");
    EXPECT_EQ(0, std::memcmp(p.nodeWWN.bytes, nodeWwnOf("SNA").bytes, 8));
    EXPECT_STREQ(p.driverName, "Not Installed");
    EXPECT_STREQ(p.driverVersion, "Not Installed");
    EXPECT_STREQ(p.chipRevision, "NA");
    EXPECT_STREQ(p.firmwareVersion, "NA");
    // The teaming tool's report of its driver.
    EXPECT_STRNE(p.teamDriverName, "");
    EXPECT_STRNE(p.teamDriverVersion, "");
    // The date itself is left open; the check is only that it holds no '-'.
    EXPECT_EQ(std::string(p.teamDriverDate).find('-'), std::string::npos) << p.teamDriverDate;

    uint32_t count = 9;
    PortProperties* ports = nullptr;
    // A failing call must still set both outputs, here from 9 to 0 and to a null array, so that a
    // caller has nothing to loop over or free.
    EXPECT_EQ(cnaGetAdapterPorts(open(0), &count, &ports), CNA_STATUS_DRIVER_NOT_INSTALLED);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(ports, nullptr);
}

// With the driver installed the driver fields come from the WMI classes of
// the adapter's first port, and the port list from its ports.
TEST_F(AdaptersOnHost, DriverDetailsComeFromTheMachinesWmi) {
    host.adapter("SNA").ports(2).mpiFirmware(6, 0x0311);
    // One byte for each part of the version, shown as two decimal digits: 0x03, 0x0A, 0x02 become
    // "03.10.02". The MPI firmware above works alike: 6 stays as it is, and 0x0311 splits into
    // 0x03 and 0x11, giving "6.03.17".
    host.model().nicDriver.ndisVersion = 0x030A02;
    host.model().nicDriver.description = "Tavlek CNA NIC driver 3";
    start();
    CNA_HANDLE adapter = open(0);
    CNA_ADAPTER_PROPERTIES p;
    ASSERT_EQ(cnaGetAdapterProperties(adapter, &p), CNA_STATUS_OK);
    EXPECT_STREQ(p.driverName, "tvge.sys");
    EXPECT_STREQ(p.driverVersion, "03.10.02");
    EXPECT_STREQ(p.driverDescription, "Tavlek CNA NIC driver 3");
    EXPECT_STREQ(p.firmwareVersion, "6.03.17");

    uint32_t count = 0;
    PortProperties* ports = nullptr;
    ASSERT_EQ(cnaGetAdapterPorts(adapter, &count, &ports), CNA_STATUS_OK);
    ASSERT_EQ(count, 2u);
    for (uint32_t i = 0; i < count; ++i) {
        CNA_MACADDR mac = macOf("SNA/" + std::to_string(i));
        // An address is six bytes long; the structure's last two are left out of the comparison.
        EXPECT_EQ(0, std::memcmp(ports[i].permanentMacAddr.bytes, mac.bytes, 6)) << i;
        EXPECT_EQ(ports[i].portNumber, i);
    }
    // The array belongs to the caller and goes back through cnaFreeMem.
    cnaFreeMem(ports);
}

TEST_F(AdaptersOnHost, DeviceFaultsGiveTheirStatuses) {
    host.adapter("SNA").ports(1);
    // Only the layout read of device 0 fails. That costs the boot versions, which become "NA",
    // while the adapter still opens.
    host.fault("zel.fail layout 0", "fail");
    start();
    CNA_HANDLE adapter = open(0);
    LogCapture log;
    CNA_ADAPTER_PROPERTIES p;
    cnaGetAdapterProperties(adapter, &p);
    EXPECT_STREQ(p.pxeVersion, "NA");
    EXPECT_STREQ(p.efiVersion, "NA");
    EXPECT_TRUE(log.has("cnaGetNicBootVersions() returned error 14:"));

    change([](sim::Host& machine) {
        std::string error;
        sim::FaultKey key;
        // A failed ASSERT leaves only the lambda; the checks after change() still run.
        ASSERT_TRUE(sim::Faults::parseKey("zel.open-fail 0", &key, &error));
        ASSERT_TRUE(machine.faults.set(key, "fail", &error));
    });
    // With device 0 no longer opening, the handle matches no device. p was filled by the earlier
    // call, so the empty serial shows that a failing call clears the record.
    EXPECT_EQ(cnaGetAdapterProperties(adapter, &p), CNA_STATUS_INVALID_HANDLE);
    EXPECT_STREQ(p.serialNumber, "");
}

// Aliases live in the agent's properties file, found through the agent
// service's registry entry; the adapter is entered there on first use.
TEST_F(AdaptersOnHost, AdapterAliasesGoToTheAgentsFile) {
    twoAdapters();
    host.agentService("%NETZELAPI_HOST%/agent/tvremote.exe", true);
    start();
    // The file goes into the folder of the service's executable, where the library looks for it.
    // The inner block closes the stream, so the text is on disk before the first alias call.
    std::filesystem::create_directories(dir_ + "/agent");
    { std::ofstream(dir_ + "/agent/agent.properties") << "host.demomode=0\n"; }
    CNA_HANDLE b = open(1);
    char alias[32] = "x";
    // Outside demo mode an alias that was never set reads as empty with OK; "x" must be
    // overwritten.
    EXPECT_EQ(cnaGetAdapterAlias(b, alias, sizeof alias), CNA_STATUS_OK);
    EXPECT_STREQ(alias, "");
    // 32 characters leave no room for the terminator in a 32-byte alias, so 31 is the longest.
    EXPECT_EQ(cnaSetAdapterAlias(b, std::string(32, 'a').c_str()), CNA_STATUS_OUT_OF_RANGE);
    ASSERT_EQ(cnaSetAdapterAlias(b, "rack 3 upper"), CNA_STATUS_OK);
    ASSERT_EQ(cnaGetAdapterAlias(b, alias, sizeof alias), CNA_STATUS_OK);
    EXPECT_STREQ(alias, "rack 3 upper");
    std::ifstream in(dir_ + "/agent/agent.properties");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // SNB is at position 1 on the machine but gets number 0 here: the file numbers adapters in the
    // order they are entered, and SNB is the first.
    EXPECT_NE(text.find("host.cna.ethernet.hba.0.port.0.serial=SNB"), std::string::npos) << text;
    EXPECT_NE(text.find("host.cna.ethernet.hba.0.hba.alias=rack 3 upper"), std::string::npos) << text;
}

}  // namespace
