// Ports on a simulated machine: the opens, handles that follow renumbered
// devices, the two WMI instance names cached in the port record, and the
// readiness waits.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/faults.h"
#include "host/flash_image.h"
#include "netzelapi.h"
#include "support/demo_test.h"
#include "support/host_test.h"

namespace {

using testenv::LogCapture;

// Compares the first six bytes only; CNA_MACADDR has two more, which EveryOpenFindsEachPort checks
// on their own.
bool sameMac(const CNA_MACADDR& a, const CNA_MACADDR& b) { return std::memcmp(a.bytes, b.bytes, 6) == 0; }

// Tests describe the machine through host, then call start(); later alterations go through
// change() or setFault().
class PortsOnHost : public testenv::HostTest {
protected:
    // Adapters A and B with two ports each: devices 0, 1 for A and 2, 3 for B.
    void twoAdapters() {
        host.adapter("SNA").ports(2);
        host.adapter("SNB").ports(2);
    }

    // Uses EXPECT because a gtest ASSERT cannot stand in a function that returns a value. After a
    // failure the test goes on with the handle as the call left it.
    CNA_HANDLE openAdapter(uint32_t position) {
        CNA_HANDLE handle = 0;
        EXPECT_EQ(cnaOpenAdapter(position, &handle), CNA_STATUS_OK);
        return handle;
    }

    CNA_MACADDR physicalOf(CNA_HANDLE port) {
        CNA_MACADDR mac{};
        EXPECT_EQ(cnaGetPhysicalMACAddress(port, &mac), CNA_STATUS_OK);
        return mac;
    }

    std::string ndisNameOf(const std::string& portId) { return host.port(portId).ndisName(); }
};

// ---- opens ------------------------------------------------------------------

TEST_F(PortsOnHost, EveryOpenFindsEachPort) {
    twoAdapters();
    start();
    const struct {
        const char* port;
        uint32_t adapter;
        uint32_t index;
    } ports[] = {{"SNA/0", 0, 0}, {"SNA/1", 0, 1}, {"SNB/0", 1, 0}, {"SNB/1", 1, 1}};
    for (const auto& p : ports) {
        SCOPED_TRACE(p.port);
        CNA_HANDLE byAdapter = 0, byMac = 0, byWwn = 0;
        ASSERT_EQ(cnaOpenPortByAdapter(openAdapter(p.adapter), p.index, &byAdapter), CNA_STATUS_OK);
        ASSERT_EQ(cnaOpenPortByPhysMACAddr(macOf(p.port), &byMac), CNA_STATUS_OK);
        ASSERT_EQ(cnaOpenPortByPortWWN(wwpnOf(p.port), &byWwn), CNA_STATUS_OK);
        // A second close of one handle gives CNA_STATUS_INVALID_HANDLE, so three successful closes
        // also show that no two of the opens shared a handle.
        for (CNA_HANDLE handle : {byAdapter, byMac, byWwn}) {
            CNA_MACADDR mac = physicalOf(handle);
            EXPECT_TRUE(sameMac(mac, macOf(p.port)));
            EXPECT_EQ(mac.bytes[6] | mac.bytes[7], 0);
            EXPECT_EQ(cnaClosePort(handle), CNA_STATUS_OK);
        }
        EXPECT_NE(byAdapter, byMac) << "each open is a handle of its own";
    }
}

TEST_F(PortsOnHost, OpensThatFindNothing) {
    twoAdapters();
    start();
    LogCapture log;
    CNA_HANDLE adapter = openAdapter(0);
    CNA_HANDLE handle = 0;
    // Indexes count from 0, so with two ports 2 is the first that fails; the log line gives the
    // index and the port count.
    EXPECT_EQ(cnaOpenPortByAdapter(adapter, 2, &handle), CNA_STATUS_NOT_FOUND);
    EXPECT_TRUE(log.has("cnaOpenPortByAdapter() index 2 does not match portcount 2"));
    EXPECT_EQ(cnaOpenPortByAdapter(adapter, 0, nullptr), CNA_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(cnaOpenPortByAdapter(openPort("SNA/0"), 0, &handle), CNA_STATUS_INVALID_HANDLE);
    CNA_MACADDR unknown{{0x02, 0, 0, 0, 0, 0x99, 0, 0}};
    EXPECT_EQ(cnaOpenPortByPhysMACAddr(unknown, &handle), CNA_STATUS_NOT_FOUND);
    CNA_WWN otherWwn{{0x20, 0, 0, 0, 0, 0, 0, 0x99}};
    EXPECT_EQ(cnaOpenPortByPortWWN(otherWwn, &handle), CNA_STATUS_NOT_FOUND);
    EXPECT_EQ(cnaOpenPortByPortWWN(wwpnOf("SNA/0"), nullptr), CNA_STATUS_INVALID_PARAMETER);

    // A port handle closes once; an adapter handle is not a port's.
    CNA_HANDLE port = openPort("SNB/1");
    EXPECT_EQ(cnaClosePort(port), CNA_STATUS_OK);
    EXPECT_EQ(cnaClosePort(port), CNA_STATUS_INVALID_HANDLE);
    EXPECT_EQ(cnaGetPhysicalMACAddress(port, &unknown), CNA_STATUS_INVALID_HANDLE);
    EXPECT_EQ(cnaClosePort(adapter), CNA_STATUS_INVALID_HANDLE);
    EXPECT_EQ(cnaCloseAdapter(adapter), CNA_STATUS_OK);
}

// The open by adapter reads the adapter's properties first, and so fails
// as they do.
TEST_F(PortsOnHost, OpenByAdapterNeedsTheAdaptersProperties) {
    host.adapter("SNA").ports(2);
    host.nicDriver(false);
    start();
    LogCapture log;
    CNA_HANDLE handle = 0;
    // The adapter itself still opens without the NIC driver. It is the properties read inside the
    // port open that fails, while the open by MAC address below does not depend on it.
    EXPECT_EQ(cnaOpenPortByAdapter(openAdapter(0), 0, &handle), CNA_STATUS_DRIVER_NOT_INSTALLED);
    EXPECT_TRUE(log.has("cnaGetAdapterProperties() failed with error 31:"));
    EXPECT_EQ(cnaOpenPortByPhysMACAddr(macOf("SNA/1"), &handle), CNA_STATUS_OK);
}

// Functions that are no ports: NIC functions, and an adapter function whose
// records do not read. The others keep their indexes.
TEST_F(PortsOnHost, OnlyReadableAdapterFunctionsArePorts) {
    host.adapter("SNA").ports(2).nicFunctions();
    host.adapter("SNB").ports(2);
    // Each adapter loses its second port in a different way: SNB/1 through its node, SNA/1 through
    // its port record, by the fault below. Both ways end in the same CNA_STATUS_NOT_FOUND.
    host.port("SNB/1").nodeReadable(false);
    host.fault("zel.fail port 1", "fail");
    start();
    CNA_HANDLE handle = 0;
    EXPECT_EQ(cnaOpenPortByPhysMACAddr(macOf("SNA/1"), &handle), CNA_STATUS_NOT_FOUND) << "port record unreadable";
    EXPECT_EQ(cnaOpenPortByPortWWN(wwpnOf("SNA/1"), &handle), CNA_STATUS_NOT_FOUND);
    EXPECT_EQ(cnaOpenPortByPhysMACAddr(macOf("SNB/1"), &handle), CNA_STATUS_NOT_FOUND) << "node unreadable";
    EXPECT_TRUE(sameMac(physicalOf(openPort("SNB/0")), macOf("SNB/0")));
    EXPECT_TRUE(sameMac(physicalOf(openPort("SNA/0")), macOf("SNA/0")));
}

TEST_F(PortsOnHost, AnUnreadableMacRegionIsLoggedAndPassedOver) {
    twoAdapters();
    host.fault("zel.region SNA 0x47", "missing");
    start();
    LogCapture log;
    CNA_HANDLE handle = 0;
    // The caller sees only that no port matched; the failed read itself shows in the log.
    EXPECT_EQ(cnaOpenPortByPhysMACAddr(macOf("SNA/1"), &handle), CNA_STATUS_NOT_FOUND);
    EXPECT_TRUE(log.has("getDevicePhysMacAddr() failed with error 5:"));
    EXPECT_EQ(cnaOpenPortByPortWWN(wwpnOf("SNA/1"), &handle), CNA_STATUS_NOT_FOUND);
    EXPECT_EQ(cnaOpenPortByAdapter(openAdapter(0), 1, &handle), CNA_STATUS_NOT_FOUND);
    openPort("SNB/1");
}

// A name that cannot be an interface's never reaches a lookup.
TEST_F(PortsOnHost, OpenByInterfaceNameRefusesImpossibleNames) {
    host.adapter("SNA").ports(1);
    start();
    const std::string tooLong(128, 'n');
    // Only the null pointer is an invalid parameter. A name that is empty, is "..", holds a slash
    // or white space, or has 128 characters is out of range.
    const struct {
        const char* name;
        uint32_t status;
    } names[] = {
        {nullptr, CNA_STATUS_INVALID_PARAMETER},    {"", CNA_STATUS_OUT_OF_RANGE},    {"..", CNA_STATUS_OUT_OF_RANGE},
        {"a/b", CNA_STATUS_OUT_OF_RANGE},           {"a b", CNA_STATUS_OUT_OF_RANGE}, {"a\tb", CNA_STATUS_OUT_OF_RANGE},
        {tooLong.c_str(), CNA_STATUS_OUT_OF_RANGE},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.name == nullptr ? "null" : n.name);
        CNA_HANDLE handle = 0;
        EXPECT_EQ(cnaOpenPortByIfName(n.name, &handle), n.status);
    }
    EXPECT_EQ(cnaOpenPortByIfName("x", nullptr), CNA_STATUS_INVALID_PARAMETER);
}

// ---- handles that follow their port -------------------------------------------

TEST_F(PortsOnHost, AHandleFollowsItsRenumberedDevice) {
    twoAdapters();
    start();
    CNA_HANDLE b1 = openPort("SNB/1");
    // SNB/1 moves from 3 to 7, and 3 now belongs to SNA/1. The handle remembers 3, finds the wrong
    // adapter there and has to search for its own port.
    change([](sim::Host& machine) {
        for (sim::Port& port : machine.ports)
            if (port.adapterId == "SNB")
                port.deviceNumber += 4;  // 2, 3 become 6, 7
            else
                port.deviceNumber += 2;  // 0, 1 become 2, 3
    });
    EXPECT_TRUE(sameMac(physicalOf(b1), macOf("SNB/1")));
    uint32_t bandwidth = 0;
    EXPECT_EQ(cnaGetPortBandwidth(b1, &bandwidth), CNA_STATUS_OK);
    EXPECT_EQ(bandwidth, 10000u);

    // The port's remembered device no longer opens: its place is kept.
    setFault("zel.open-fail 7", "fail");
    EXPECT_EQ(cnaGetPortBandwidth(b1, &bandwidth), CNA_STATUS_OK);

    // A port whose address is on no device of its adapter is gone (the
    // adapter's flash is made again with the new address).
    std::string flashFile;
    // The open fault is cleared first, so that only the changed address can account for the
    // failures below. Flipping every bit of the last byte is sure to give a different address.
    change([&](sim::Host& machine) {
        machine.faults.clearAll();
        for (sim::Port& port : machine.ports)
            if (port.id() == "SNB/1") port.mac[5] ^= 0xFF;
        flashFile = dir_ + "/" + sim::flashFileName(*machine.findAdapter("SNB"));
    });
    // remove() returns true only if the file was there, so the assertion also shows that the path
    // is the right one.
    ASSERT_TRUE(std::filesystem::remove(flashFile));
    CNA_MACADDR mac{};
    EXPECT_EQ(cnaGetPhysicalMACAddress(b1, &mac), CNA_STATUS_INVALID_HANDLE);
    EXPECT_EQ(cnaGetPortBandwidth(b1, &bandwidth), CNA_STATUS_INVALID_HANDLE);
}

TEST_F(PortsOnHost, AnotherAdapterInThePortsPlaceMakesItSearch) {
    twoAdapters();
    start();
    CNA_HANDLE a0 = openPort("SNA/0");
    // The adapters trade places: 0, 1 become 2, 3, and 2, 3 wrap round to 0, 1. The handle on
    // SNA/0 remembers device 0, which is now SNB/0, and must find its port at 2.
    change([](sim::Host& machine) {
        for (sim::Port& port : machine.ports) port.deviceNumber = (port.deviceNumber + 2) % 4;  // B at 0, 1
    });
    EXPECT_TRUE(sameMac(physicalOf(a0), macOf("SNA/0")));
    // The port's MAC address stays the same and only the adapter's serial changes. The handle no
    // longer matches, so a port is known by its adapter's serial and its address together.
    change([](sim::Host& machine) {
        for (sim::Adapter& adapter : machine.adapters)
            if (adapter.id == "SNA") adapter.serial = "SNC";
    });
    CNA_MACADDR mac{};
    EXPECT_EQ(cnaGetPhysicalMACAddress(a0, &mac), CNA_STATUS_INVALID_HANDLE);
}

// A MAC read that fails on the remembered device is the answer.
TEST_F(PortsOnHost, AFailingMacReadOfTheRememberedDeviceIsTheAnswer) {
    twoAdapters();
    start();
    CNA_HANDLE a1 = openPort("SNA/1");
    setFault("zel.region SNA 0x47", "missing");
    LogCapture log;
    CNA_MACADDR mac{};
    // The device has not moved, so the failed read gives CNA_STATUS_NOT_FOUND, not the
    // CNA_STATUS_INVALID_HANDLE of a port that is gone.
    EXPECT_EQ(cnaGetPhysicalMACAddress(a1, &mac), CNA_STATUS_NOT_FOUND);
    EXPECT_TRUE(log.has("getDevicePhysMacAddr() failed with error 5:"));
}

// ---- instance names -------------------------------------------------------------

// The NDIS instance name shows in the log of the wait that uses it.
TEST_F(PortsOnHost, TheNdisNameIsCachedAndCheckedAtEveryUse) {
    twoAdapters();
    start();
    CNA_HANDLE a0 = openPort("SNA/0");
    LogCapture log;
    ASSERT_EQ(waitForPortReadyWithPortHandle(a0), CNA_STATUS_OK);
    EXPECT_TRUE(log.has("**** WaitTime=0 MilliSec ****, testNDiConnectStatusFromIFInstanceName() I/F ready with GUID=" +
                        ndisNameOf("SNA/0") + " [CS=0;CA1=1;HWS=0;CA2=1]"));
    EXPECT_FALSE(log.has("early exit"));
    log.clear();
    ASSERT_EQ(waitForPortReadyWithPortHandle(a0), CNA_STATUS_OK);
    EXPECT_TRUE(log.has("getPortWmiNdisInstanceName() early exit, stored WmiNdisInstanceName is correct"));

    // The cached instance now carries another port's address: searched again.
    const std::string first = ndisNameOf("SNA/0");
    const std::string second = ndisNameOf("SNA/1");
    // The names of the two interfaces trade places. SNA/0's goes from first to "swap" and, in the
    // second loop, to second; SNA/1's goes from second to first. The cached name thus still exists
    // but leads to SNA/1's address, so a check that the instance is merely present would not
    // notice.
    change([&](sim::Host& machine) {
        for (sim::Interface& iface : machine.interfaces) {
            if (iface.ndisName == first)
                iface.ndisName = "swap";
            else if (iface.ndisName == second)
                iface.ndisName = first;
        }
        for (sim::Interface& iface : machine.interfaces)
            if (iface.ndisName == "swap") iface.ndisName = second;
    });
    log.clear();
    ASSERT_EQ(waitForPortReadyWithPortHandle(a0), CNA_STATUS_OK);
    EXPECT_FALSE(log.has("early exit"));
    // The space after the name keeps a longer name that starts the same from matching.
    EXPECT_TRUE(log.has("I/F ready with GUID=" + second + " "));
    log.clear();
    ASSERT_EQ(waitForPortReadyWithPortHandle(a0), CNA_STATUS_OK);
    EXPECT_TRUE(log.has("early exit"));
}

// A team over the port carries the port's permanent address too; met first,
// it is passed over.
TEST_F(PortsOnHost, TheNdisSearchPassesOverATeamWithThePortsAddress) {
    host.adapter("SNA").ports(2);
    std::string team = host.team(1, 1, {"SNA/0", "SNA/1"}).ndisName();
    host.fault("wmi.order MSNdis_EthernetPermanentAddress", "reverse");
    start();
    LogCapture log;
    ASSERT_EQ(waitForPortReadyWithPortHandle(openPort("SNA/0")), CNA_STATUS_OK);
    EXPECT_TRUE(log.has("I/F ready with GUID=" + ndisNameOf("SNA/0") + " "));
    // The team's address matches too, so the address alone cannot decide; the team's name must not
    // appear in the log of the wait.
    EXPECT_FALSE(log.has("GUID=" + team + " "));
}

// One row of a fault table: knob and value are handed to setFault(), and status is what the call
// under test then returns. The NDIS and NPIV tests share it.
struct LookupFault {
    const char* knob;
    const char* value;
    uint32_t status;
};

TEST_F(PortsOnHost, NdisLookupFaultsGiveTheirStatuses) {
    // A query that fails, gives no enumerator or lacks a property is CNA_STATUS_WMI_QUERY_ERROR.
    // One that runs but yields no rows is no WMI error: the name is just not found, which gives
    // CNA_STATUS_INVALID_HANDLE.
    const LookupFault faults[] = {
        {"wmi.connect root\\wmi", "fail", CNA_STATUS_WMI_CONNECT_ERROR},
        {"wmi.query MSNdis_EthernetPermanentAddress", "fail", CNA_STATUS_WMI_QUERY_ERROR},
        {"wmi.query MSNdis_EthernetPermanentAddress", "no-enumerator", CNA_STATUS_WMI_QUERY_ERROR},
        {"wmi.query MSNdis_EthernetPermanentAddress", "empty", CNA_STATUS_INVALID_HANDLE},
        {"wmi.property MSNdis_EthernetPermanentAddress * NdisPermanentAddress", "missing", CNA_STATUS_WMI_QUERY_ERROR},
        {"wmi.property MSNdis_EthernetPermanentAddress * InstanceName", "missing", CNA_STATUS_WMI_QUERY_ERROR},
        {"wmi.query MSNdis_EnumerateAdapter", "fail", CNA_STATUS_WMI_QUERY_ERROR},
        {"registry.key SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002bE10318}", "missing",
         CNA_STATUS_NOT_FOUND},
    };
    host.adapter("SNA").ports(1);
    start();
    // Opened once, before any fault, so that the rows test the name lookup and not the open.
    CNA_HANDLE port = openPort("SNA/0");
    for (const LookupFault& f : faults) {
        SCOPED_TRACE(std::string(f.knob) + " = " + f.value);
        change([](sim::Host& machine) { machine.faults.clearAll(); });
        setFault(f.knob, f.value);
        LogCapture log;
        CNA_MACADDR mac{};
        // This call needs the NDIS instance name, so the status of a failed lookup comes out
        // through it. No row's lookup succeeds, so no cached name can hide the fault of a later
        // row.
        EXPECT_EQ(cnaGetLocalAdminAddress(port, &mac), f.status);
        EXPECT_TRUE(log.has("getPortWmiNdisInstanceName() portData->portPhysAddr=\"" +
                            std::string(cnaMACAddrToStr(macOf("SNA/0"))) + "\" not found."));
    }
}

// The driver's port class is found by WWPN; its name feeds the adapter's
// firmware version.
TEST_F(PortsOnHost, TheNpivNameIsFoundByWwpn) {
    host.adapter("SNA").ports(2).mpiFirmware(6, 0x0311);
    // Quote and backslash are special inside a WQL string, so the name has to come through intact
    // for the firmware version to be read.
    host.port("SNA/0").npivInstance("it's\\port 0");
    start();
    LogCapture log;
    CNA_ADAPTER_PROPERTIES p;
    ASSERT_EQ(cnaGetAdapterProperties(openAdapter(0), &p), CNA_STATUS_OK);
    // From the values given above: 6 stays 6, the high byte of 0x0311 gives 03 and the low byte
    // 0x11 gives 17.
    EXPECT_STREQ(p.firmwareVersion, "6.03.17");

    const LookupFault faults[] = {
        {"wmi.query TV_FibrePortNPIVAttributes", "fail", CNA_STATUS_WMI_QUERY_ERROR},
        {"wmi.query TV_FibrePortNPIVAttributes", "no-enumerator", CNA_STATUS_WMI_QUERY_ERROR},
        {"wmi.query TV_FibrePortNPIVAttributes", "empty", CNA_STATUS_INVALID_HANDLE},
        {"wmi.property TV_FibrePortNPIVAttributes * WWPN", "missing", CNA_STATUS_WMI_QUERY_ERROR},
        {"wmi.property TV_FibrePortNPIVAttributes * InstanceName", "missing", CNA_STATUS_WMI_QUERY_ERROR},
    };
    for (const LookupFault& f : faults) {
        SCOPED_TRACE(std::string(f.knob) + " = " + f.value);
        change([](sim::Host& machine) { machine.faults.clearAll(); });
        setFault(f.knob, f.value);
        log.clear();
        EXPECT_EQ(cnaGetAdapterProperties(openAdapter(0), &p), f.status);
        EXPECT_TRUE(log.has("getPortWmiNPIVInstanceName() portData->wwpn=\"" +
                            std::string(cnaWWNToStr(wwpnOf("SNA/0"))) + "\" not found."));
    }
}

// Threads sharing one handle: the cached name and the place are written
// under the record's lock.
TEST_F(PortsOnHost, ThreadsShareOneHandle) {
    twoAdapters();
    start();
    CNA_HANDLE b0 = openPort("SNB/0");
    // SNB/0 moves from device 2 to 0 after the open, so the threads start with an out-of-date
    // place, and their first calls may search and write the record at the same time.
    change([](sim::Host& machine) {
        for (sim::Port& port : machine.ports) port.deviceNumber = (port.deviceNumber + 2) % 4;
    });
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        // Locals are captured by reference, which holds because the threads are joined before
        // those go away. Failures are counted in an atomic and judged once at the end, after 4
        // times 5 calls.
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                CNA_MACADDR mac{};
                if (cnaGetLocalAdminAddress(b0, &mac) != CNA_STATUS_OK || !sameMac(mac, macOf("SNB/0"))) ++failures;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

// ---- readiness waits ----------------------------------------------------------------

TEST_F(PortsOnHost, WaitsForAnInterfaceThatNeverComesUp) {
    host.adapter("SNA").ports(2);
    host.fault("ndis.never-ready SNA/0", "yes");
    start();
    LogCapture log;
    // By name and by handle the wait gives up with the same status. The fault is on SNA/0 only, so
    // the wait for SNA/1 succeeds.
    EXPECT_EQ(waitForPortReadyWithWmiIFInstance(ndisNameOf("SNA/0").c_str()), CNA_STATUS_NOT_AVAILABLE);
    EXPECT_EQ(waitForPortReadyWithPortHandle(openPort("SNA/0")), CNA_STATUS_NOT_AVAILABLE);
    EXPECT_EQ(waitForPortReadyWithWmiIFInstance(ndisNameOf("SNA/1").c_str()), CNA_STATUS_OK);
    EXPECT_TRUE(log.has("WaitTime=0 MilliSec"));
}

// With the disabled interface gone from NDIS, no name is ever found.
TEST_F(PortsOnHost, WaitsForThePortOfADisabledInterface) {
    host.adapter("SNA").ports(1);
    host.port("SNA/0").enabled(false);
    host.fault("ndis.disabled-view", "absent");
    start();
    // The port itself still opens. The wait fails at the name lookup, hence
    // CNA_STATUS_INVALID_HANDLE and not the CNA_STATUS_NOT_AVAILABLE of an interface that is found
    // but not ready.
    EXPECT_EQ(waitForPortReadyWithPortHandle(openPort("SNA/0")), CNA_STATUS_INVALID_HANDLE);
}

TEST_F(PortsOnHost, WaitArgumentsAreChecked) {
    host.adapter("SNA").ports(1);
    start();
    const std::string tooLong(256, 'n');
    // The last row passes the argument check and reaches the query. If its quote ended the string
    // there, the added condition would match the real instance and the wait would succeed.
    const struct {
        const char* name;
        uint32_t status;
    } names[] = {
        {nullptr, CNA_STATUS_INVALID_PARAMETER},
        {"", CNA_STATUS_OUT_OF_RANGE},
        {"port\n0", CNA_STATUS_OUT_OF_RANGE},
        {tooLong.c_str(), CNA_STATUS_OUT_OF_RANGE},
        {"it's' OR InstanceName <> '", CNA_STATUS_NOT_AVAILABLE},  // escaped: names no instance
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.name == nullptr ? "null" : n.name);
        EXPECT_EQ(waitForPortReadyWithWmiIFInstance(n.name), n.status);
    }
    EXPECT_EQ(waitForPortReadyWithPortHandle(0xBADu), CNA_STATUS_INVALID_HANDLE);
    EXPECT_EQ(waitForPortReadyWithPortHandle(openAdapter(0)), CNA_STATUS_INVALID_HANDLE);
    // Neither needs a loaded library.
    std::string name = ndisNameOf("SNA/0");
    // The port opens need a loaded library; this wait works from the name alone and still finds
    // the interface ready.
    cnaFreeLibrary();
    EXPECT_EQ(waitForPortReadyWithWmiIFInstance(name.c_str()), CNA_STATUS_OK);
}

}  // namespace
