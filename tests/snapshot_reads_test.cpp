// Every export reads the properties file once, however many keys, nested
// exports and handle resolutions it goes through; writes add one read each
// (the file as it is under the lock).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "cnaDemo.h"
#include "netzelapi.h"
#include "port_settings_support.h"
#include "ports_support.h"

using namespace cna;

namespace {

using portstest::macOf;
using portstest::portKey;
using portstest::wwnnOf;
using portstest::wwpnOf;

// The standard machine with every setting, IP, driver and resource key on
// every port, so that the composite exports walk all their sub-getters.
std::string fullMachine() {
    // The result is the settings text with 116 lines appended: 2 adapters, 2 ports each, 29 keys
    // per port. A composite export that gains a new sub-key needs a line in the inner loop too, or
    // the test no longer walks that key with a value present.
    std::string text = settingstest::fullDemoText();
    for (int a = 0; a < 2; ++a) {
        for (int p = 0; p < 2; ++p) {
            // Captures text, a and p by reference, so a call appends to the shared string under
            // the current adapter and port. The lambda must not outlive the iteration it is made
            // in.
            auto line = [&](const std::string& suffix, const std::string& value) {
                text += portKey(a, p, suffix) + "=" + value + "\n";
            };
            line("Description", "port " + std::to_string(p));
            line("Status", "1");
            line("IfType", "6");
            line("IsTeam", "0");
            line("IsVLAN", "0");
            line("IsSlave", "0");
            line("link.flowControlEnabled", "true");
            line("DriverName", "tvnic");
            line("DriverProvider", "Tavlek");
            line("DriverDescription", "driver");
            line("DriverVersion", "1.0");
            line("Date", "01/01/2025");
            line("BusNo", "3");
            line("DeviceNo", "0");
            // Bus and device are the same on all four ports; the function number follows the port
            // position, 0 or 1.
            line("FunctionNo", std::to_string(p));
            line("IRQ", "40");
            line("MemoryAddrBase", "0xf7c00000");
            line("MemoryAddrEnd", "0xf7c7ffff");
            line("beacon", "2");
            // The last octet is 10 + a * 2 + p, which gives 10, 11, 12 and 13, so no two ports
            // share an address. The factor 2 is the number of ports per adapter and has to grow
            // with the inner loop.
            line("if.ipv4.address", "192.0.2." + std::to_string(10 + a * 2 + p));
            line("if.ipv4.mask", "255.255.255.0");
            line("if.ipv4.gateway", "192.0.2.1");
            line("if.ipv6.gateway", "fe80::1");
            // The count goes with the indexed key after it: one address, so index 0 only. The DHCP
            // and DNS server counts below pair with their entries the same way, and count and
            // entries must be changed together.
            line("if.ipv6.IPv6AddressCount", "1");
            line("if.ipv6.address.0", "2001:db8::" + std::to_string(10 + a * 2 + p));
            line("if.DHCPServerCount", "1");
            line("if.dhcp.server.0", "192.0.2.2");
            line("if.DNSServerCount", "1");
            line("if.dns.server.0", "192.0.2.53");
        }
    }
    return text;
}

// Reads of the file during `call`.
uint64_t readsDuring(const std::function<uint32_t()>& call, uint32_t* status) {
    // Taking the difference of two counter values makes earlier reads, such as those of SetUp,
    // irrelevant: 7 before and 8 after gives 1. The measured span covers all that the callable
    // does, so a close or free inside it must not read the file if the expected count is to hold.
    uint64_t before = cnaDemoFileReadCount();
    *status = call();
    return cnaDemoFileReadCount() - before;
}

// Opens its handles on the second port of the second adapter, so a lookup cannot pass by stopping
// at the first entry. Both are opened in SetUp, outside any measured span, and shared by the tests
// that use this fixture.
class FileReads : public portstest::DemoTest {
protected:
    void SetUp() override {
        // The machine has to be in place first, since the two opens below look up position 1 in
        // it.
        load(fullMachine(), "");
        adapter_ = openAdapter(1);
        port_ = openPort(1, 1);
    }
    void TearDown() override {
        // Port before adapter, and both before the base class tears down the machine they were
        // opened on.
        cnaClosePort(port_);
        cnaCloseAdapter(adapter_);
        DemoTest::TearDown();
    }

    CNA_HANDLE adapter_ = 0;
    CNA_HANDLE port_ = 0;
};

// Release what a call handed out and pass its status on. The handle and
// block are taken by reference: they are read after the call filled them.
uint32_t closingAdapter(uint32_t status, const CNA_HANDLE& handle) {
    // Argument evaluation order is unspecified in C++: a handle passed by value could be copied as
    // 0 before the open in the first argument ran, and the opened handle would then stay open. The
    // close's own result is dropped, so the caller sees the status of the open.
    cnaCloseAdapter(handle);
    return status;
}
uint32_t closingPort(uint32_t status, const CNA_HANDLE& handle) {
    cnaClosePort(handle);
    return status;
}
// The block's type is a template parameter so that the reference binds to the caller's own
// pointer. A void* const& would bind to a converted temporary, which could be made while the
// pointer was still null, and the real block would leak.
template <class T>
uint32_t releasing(uint32_t status, T* const& block) {
    // Runs whatever the status is; callers start the pointer at nullptr, so it has a defined value
    // even when the call hands out nothing.
    cnaFreeMem(block);
    return status;
}

// One table row: the name labels a failed expectation, and run performs the export with its
// cleanup and returns the export's status.
struct Call {
    const char* name;
    std::function<uint32_t()> run;
};

// Runs a table of exports against one loaded machine and checks the read count of each row. The
// status is not compared, only printed, because the count is what this test is about.
TEST_F(FileReads, EveryReadingExportReadsTheFileOnce) {
    // Local copies of the members, so the lambdas can capture plain handle values instead of this.
    const CNA_HANDLE a = adapter_;
    const CNA_HANDLE p = port_;
    // Outputs the calls hand back; blocks are released after each call.
    static PortProperties portRecord;
    // Static storage lets the lambdas below write to these records without capturing them.
    static CNA_ADAPTER_PROPERTIES adapterRecord;
    static XgmacStatistics statistics;
    static CNA_TEAM_PROPERTIES team;
    static CNA_TEAM_CONFIG teamConfig;
    static CNA_TEAM_CAPABILITIES capabilities;
    static CNA_CHECKSUM_OFFLOAD_CAPS checksumCaps;
    static CNA_IF_RESOURCES resources;
    static CNA_IF_DRIVER driver;
    static CNA_INTERFACE oneInterface;
    // A new reading export gets a row here. Whatever it opens or allocates should be released
    // inside its own lambda, because the loop below knows nothing but the status.
    const std::vector<Call> calls = {
        {"cnaGetNumberOfAdapters",
         [] {
             uint32_t n;
             return cnaGetNumberOfAdapters(&n);
         }},
        {"cnaOpenAdapter",
         [] {
             // Starts at 0 so that the close is given a defined value even if the open fails
             // without writing the handle.
             CNA_HANDLE h = 0;
             return closingAdapter(cnaOpenAdapter(0, &h), h);
         }},
        {"cnaOpenAdapterByMACAddr",
         [] {
             CNA_HANDLE h = 0;
             uint32_t n;
             return closingAdapter(cnaOpenAdapterByMACAddr(macOf(1, 1), &h, &n), h);
         }},
        {"cnaOpenAdapterByWWN",
         [] {
             CNA_HANDLE h = 0;
             return closingAdapter(cnaOpenAdapterByWWN(wwnnOf(1), &h), h);
         }},
        {"cnaGetAdapterProperties", [a] { return cnaGetAdapterProperties(a, &adapterRecord); }},
        {"cnaGetAdapterAlias",
         [a] {
             // Must stay an array: sizeof b is then the 64 bytes of the buffer, while for a
             // pointer it would be the pointer's size.
             char b[64];
             return cnaGetAdapterAlias(a, b, sizeof b);
         }},
        {"cnaGetAliasByMACAddr",
         [a] {
             char b[64];
             return cnaGetAliasByMACAddr(a, macOf(1, 1), b, sizeof b);
         }},
        {"cnaGetAdapterPorts",
         [a] {
             uint32_t n;
             PortProperties* list = nullptr;
             return releasing(cnaGetAdapterPorts(a, &n, &list), list);
         }},
        {"cnaOpenPortByAdapter",
         [a] {
             CNA_HANDLE h = 0;
             return closingPort(cnaOpenPortByAdapter(a, 1, &h), h);
         }},
        {"cnaOpenPortByPhysMACAddr",
         [] {
             CNA_HANDLE h = 0;
             return closingPort(cnaOpenPortByPhysMACAddr(macOf(1, 0), &h), h);
         }},
        {"cnaOpenPortByPortWWN",
         [] {
             // Looks for port 0 of adapter 1, not the port the fixture already holds open.
             CNA_HANDLE h = 0;
             return closingPort(cnaOpenPortByPortWWN(wwpnOf(1, 0), &h), h);
         }},
        {"cnaOpenPortByIfName",
         [] {
             CNA_HANDLE h = 0;
             return closingPort(cnaOpenPortByIfName("eth3", &h), h);
         }},
        {"cnaGetPhysicalMACAddress",
         [p] {
             CNA_MACADDR m;
             return cnaGetPhysicalMACAddress(p, &m);
         }},
        {"cnaGetLocalAdminAddress",
         [p] {
             CNA_MACADDR m;
             return cnaGetLocalAdminAddress(p, &m);
         }},
        {"cnaGetPortBandwidth",
         [p] {
             uint32_t v;
             return cnaGetPortBandwidth(p, &v);
         }},
        {"cnaGetLinkProperties",
         [p] {
             LinkProperties l;
             return cnaGetLinkProperties(p, &l);
         }},
        {"cnaGetChecksumOffloadCapabilities", [p] { return cnaGetChecksumOffloadCapabilities(p, &checksumCaps); }},
        {"cnaGetPortEnabled",
         [p] {
             uint8_t v;
             return cnaGetPortEnabled(p, &v);
         }},
        {"cnaGetPortProperties", [p] { return cnaGetPortProperties(p, &portRecord); }},
        {"cnaGetXGMACStatistics", [p] { return cnaGetXGMACStatistics(p, &statistics); }},
        {"cnaGetOperDCBXEnabled",
         [p] {
             uint8_t v;
             return cnaGetOperDCBXEnabled(p, &v);
         }},
        {"cnaGetOperBandwidthConfig",
         [p] {
             CNA_BANDWIDTH_CONFIG c;
             return cnaGetOperBandwidthConfig(p, &c);
         }},
        {"cnaGetWOLConfig",
         [p] {
             CNA_WOL_CONFIG c;
             return cnaGetWOLConfig(p, &c);
         }},
        {"cnaGetGiantSendOffloadEnabled",
         [p] {
             uint32_t v;
             return cnaGetGiantSendOffloadEnabled(p, &v);
         }},
        {"cnaGetHeaderDataSplitEnabled",
         [p] {
             uint8_t v;
             return cnaGetHeaderDataSplitEnabled(p, &v);
         }},
        {"cnaGetRSSModeEnabled",
         [p] {
             uint8_t v;
             return cnaGetRSSModeEnabled(p, &v);
         }},
        {"cnaGetChecksumOffloadConfig",
         [p] {
             CNA_CHECKSUM_OFFLOAD_CONFIG c, e;
             // Asks for both outputs, so the single read has to serve the two of them.
             return cnaGetChecksumOffloadConfig(p, &c, &e);
         }},
        {"cnaGetLargeSendOffloadEnabled",
         [p] {
             uint32_t v;
             return cnaGetLargeSendOffloadEnabled(p, &v);
         }},
        {"cnaGetJumboFramesConfig",
         [p] {
             CNA_JUMBO_FRAMES_CONFIG c;
             return cnaGetJumboFramesConfig(p, &c);
         }},
        {"cnaGetFlowControl",
         [p] {
             uint32_t o, e;
             return cnaGetFlowControl(p, &o, &e);
         }},
        {"cnaGetPriorityFlowControl",
         [p] {
             uint32_t o, e;
             return cnaGetPriorityFlowControl(p, &o, &e);
         }},
        {"cnaGetDCBXEnabled",
         [p] {
             uint8_t v;
             return cnaGetDCBXEnabled(p, &v);
         }},
        {"cnaGetFCTrafficCOS",
         [p] {
             uint8_t v;
             return cnaGetFCTrafficCOS(p, &v);
         }},
        {"cnaGetBandwidthConfig",
         [p] {
             CNA_BANDWIDTH_CONFIG c;
             return cnaGetBandwidthConfig(p, &c);
         }},
        {"cnaGetFCoELinkage",
         [p] {
             CNA_FCOE_LINKAGE* l = nullptr;
             uint32_t n;
             return releasing(cnaGetFCoELinkage(p, &l, &n), l);
         }},
        {"cnaGetRxCompletionQueueSize",
         [p] {
             uint32_t v;
             return cnaGetRxCompletionQueueSize(p, &v);
         }},
        {"cnaGetTxWorkQueueSize",
         [p] {
             uint32_t v;
             return cnaGetTxWorkQueueSize(p, &v);
         }},
        {"cnaGetInterruptModerationEnabled",
         [p] {
             uint8_t v;
             return cnaGetInterruptModerationEnabled(p, &v);
         }},
        {"cnaGetPromiscuousModeEnabled",
         [p] {
             uint8_t v;
             return cnaGetPromiscuousModeEnabled(p, &v);
         }},
        {"cnaGetRateControlEnabled",
         [p] {
             uint8_t v;
             return cnaGetRateControlEnabled(p, &v);
         }},
        {"cnaGetPortAlias",
         [p] {
             char b[64];
             return cnaGetPortAlias(p, b, sizeof b);
         }},
        {"cnaGetInterfaces",
         [] {
             CNA_INTERFACE* l = nullptr;
             uint32_t n;
             return releasing(cnaGetInterfaces(&l, &n), l);
         }},
        {"cnaGetInterface", [] { return cnaGetInterface("eth2", &oneInterface); }},
        {"cnaGetIPProperties",
         [] {
             CNA_IP_PROPERTIES* b = nullptr;
             return releasing(cnaGetIPProperties("eth2", &b), b);
         }},
        {"cnaGetIfResources", [] { return cnaGetIfResources("eth2", &resources); }},
        {"cnaGetIfDriver", [] { return cnaGetIfDriver("eth2", &driver); }},
        {"cnaGetTeamProperties", [] { return cnaGetTeamProperties("eth3", &team); }},
        {"cnaGetTeamConfig", [] { return cnaGetTeamConfig("eth3", &teamConfig); }},
        {"cnaGetTeamCapabilities", [p] { return cnaGetTeamCapabilities(p, &capabilities); }},
        {"cnaGetVLANIDList",
         [] {
             CNA_VLAN_ENTRY* e = nullptr;
             uint32_t n;
             return releasing(cnaGetVLANIDList("eth3", &e, &n), e);
         }},
        {"cnaGetPortBeaconStatus",
         [p] {
             uint32_t v;
             return cnaGetPortBeaconStatus(p, &v);
         }},
    };
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run names every
    // export that reads too often or not at all.
    for (const Call& call : calls) {
        uint32_t status = 0;
        uint64_t reads = readsDuring(call.run, &status);
        EXPECT_EQ(reads, 1u) << call.name << " (status " << status << ")";
    }
}

// A suite of its own because it needs a larger machine and no handles opened in advance; the test
// loads the file itself.
class BiggerMachine : public portstest::DemoTest {};

TEST_F(BiggerMachine, EachAdapterPortListReadsTheFileOnce) {
    // Eight adapters with two ports each, so a read count that grew with the adapter's position or
    // with its ports would show up as more than 1.
    load(testenv::demoMachineText(8, 2) + portstest::assignedMacLines(8, 2), "");
    for (uint32_t position = 0; position < 8; ++position) {
        // Opened before the measured span, so the read that the open needs is not charged to the
        // port list.
        CNA_HANDLE adapter = openAdapter(position);
        uint32_t status = 0;
        uint64_t reads = readsDuring(
            [adapter] {
                uint32_t count = 0;
                PortProperties* ports = nullptr;
                uint32_t result = cnaGetAdapterPorts(adapter, &count, &ports);
                // The callable can return only a status, so a wrong port count is turned into one:
                // OK with 1 port becomes CNA_STATUS_PARTIAL_RESULTS and fails the status check
                // below. A genuine error status is kept as it is.
                if (result == CNA_STATUS_OK && count != 2) result = CNA_STATUS_PARTIAL_RESULTS;
                cnaFreeMem(ports);
                return result;
            },
            &status);
        EXPECT_EQ(status, CNA_STATUS_OK) << position;
        EXPECT_EQ(reads, 1u) << position;
        cnaCloseAdapter(adapter);
    }
}

// A setter reads the snapshot once to resolve its handle, and the file once
// more under the lock for every key it writes; a setter that must see the
// key before it writes decides that on the same read.
TEST_F(FileReads, AWriteAddsItsReadsUnderTheLock) {
    const CNA_HANDLE p = port_;
    CNA_WOL_CONFIG wol{};
    CNA_JUMBO_FRAMES_CONFIG jumbo{};
    CNA_CHECKSUM_OFFLOAD_CONFIG checksum{};
    // The current settings are read first and written back unchanged, which gives the setters
    // complete, consistent structures. ASSERT stops the test if a read fails, since the zeroed
    // structures would otherwise be written. These reads fall outside the measured spans.
    ASSERT_EQ(cnaGetWOLConfig(p, &wol), CNA_STATUS_OK);
    ASSERT_EQ(cnaGetJumboFramesConfig(p, &jumbo), CNA_STATUS_OK);
    ASSERT_EQ(cnaGetChecksumOffloadConfig(p, &checksum, nullptr), CNA_STATUS_OK);
    // The expected number is 1 plus the keys written: one key gives 2, the three of large send
    // offload give 4, the four of jumbo frames give 5. A setter that starts to write another key
    // needs its number raised by one.
    const std::vector<std::pair<Call, uint64_t>> calls = {
        {{"cnaSetRxCompletionQueueSize", [p] { return cnaSetRxCompletionQueueSize(p, 4096); }}, 2},
        {{"cnaSetPortEnabled", [p] { return cnaSetPortEnabled(p, 1); }}, 2},
        {{"cnaSetFlowControl", [p] { return cnaSetFlowControl(p, 1); }}, 2},
        {{"cnaSetPortAlias", [p] { return cnaSetPortAlias(p, "renamed"); }}, 2},
        {{"cnaSetLocalAdminAddress",
          [p] {
              // The first byte 2 has the locally administered bit set and the multicast bit clear,
              // as a local unicast address requires.
              return cnaSetLocalAdminAddress(p, CNA_MACADDR{{2, 0, 0, 0, 1, 9, 0, 0}});
          }},
         2},
        {{"cnaSetAdapterAlias", [this] { return cnaSetAdapterAlias(adapter_, "renamed"); }}, 2},
        {{"cnaSetWOLConfig (2 keys)", [p, wol] { return cnaSetWOLConfig(p, wol); }}, 3},
        {{"cnaSetLargeSendOffloadEnabled (3 keys)", [p] { return cnaSetLargeSendOffloadEnabled(p, 1); }}, 4},
        {{"cnaSetJumboFramesConfig (4 keys)", [p, jumbo] { return cnaSetJumboFramesConfig(p, jumbo); }}, 5},
        {{"cnaSetChecksumOffloadConfig (4 keys)", [p, checksum] { return cnaSetChecksumOffloadConfig(p, checksum); }},
         5},
    };
    // The rows run in order on the same file, so later setters work on what earlier ones wrote.
    for (const auto& [call, expected] : calls) {
        uint32_t status = 0;
        uint64_t reads = readsDuring(call.run, &status);
        // Checked here, unlike in the reading test: a setter that fails early may skip some of its
        // writes, and its read count would then mean nothing.
        EXPECT_EQ(status, CNA_STATUS_OK) << call.name;
        EXPECT_EQ(reads, expected) << call.name;
    }
}

// Switched off, every lookup reads the file again: the
// baseline the snapshot is measured against.
TEST_F(FileReads, SwitchedOffTheAccessorsReadPerKey) {
    // The switch takes no handle, so it is not limited to this port. It is turned back on right
    // after the measured call, before any check, so that the test does not end with it off.
    cnaDemoSetSnapshotEnabled(false);
    uint32_t status = 0;
    PortProperties record;
    uint64_t reads = readsDuring([&] { return cnaGetPortProperties(port_, &record); }, &status);
    cnaDemoSetSnapshotEnabled(true);
    EXPECT_EQ(status, CNA_STATUS_OK);
    // A lower bound, not an exact count, so that adding a key to the port record does not break
    // the test: 21 reads pass, 20 do not. With the snapshot on, the same export is held to exactly
    // 1.
    EXPECT_GT(reads, 20u);
}

}  // namespace
