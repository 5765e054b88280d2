// Opening and closing ports in demo mode, the handle lookup that follows a
// port through the properties file, the parameter masks, and the answers
// outside demo mode.
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ports_support.h"

namespace {

using namespace portstest;

// Gives the four opens one signature so that tests can run them in a loop. Only the open by
// adapter uses the adapter argument.
struct OpenExport {
    const char* name;
    std::function<uint32_t(CNA_HANDLE adapter, CNA_HANDLE* out)> call;
};

// Each entry is set up to open the same port, the second of adapter 0: index 1, macOf(0, 1),
// wwpnOf(0, 1) and "eth1". A caller therefore has to pass a handle of adapter 0, or the first
// entry opens another port.
const std::vector<OpenExport>& openExports() {
    static const std::vector<OpenExport> exports = {
        {"cnaOpenPortByAdapter", [](CNA_HANDLE a, CNA_HANDLE* out) { return cnaOpenPortByAdapter(a, 1, out); }},
        {"cnaOpenPortByPhysMACAddr",
         [](CNA_HANDLE, CNA_HANDLE* out) { return cnaOpenPortByPhysMACAddr(macOf(0, 1), out); }},
        {"cnaOpenPortByPortWWN", [](CNA_HANDLE, CNA_HANDLE* out) { return cnaOpenPortByPortWWN(wwpnOf(0, 1), out); }},
        {"cnaOpenPortByIfName", [](CNA_HANDLE, CNA_HANDLE* out) { return cnaOpenPortByIfName("eth1", out); }},
    };
    return exports;
}

TEST(PortPrologue, NotLoaded) {
    CNA_HANDLE handle = 0;
    for (const OpenExport& e : openExports()) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.call(1, &handle), CNA_STATUS_NOT_LOADED);
        // In a loaded library a null output pointer is CNA_STATUS_INVALID_PARAMETER; getting
        // CNA_STATUS_NOT_LOADED shows that the load check comes first.
        EXPECT_EQ(e.call(1, nullptr), CNA_STATUS_NOT_LOADED);
    }
    EXPECT_EQ(cnaClosePort(1), CNA_STATUS_NOT_LOADED);
}

// The masks need neither a loaded library nor a handle.
TEST(PortPrologue, ParameterMasksAnswerAlways) {
    // Filled beforehand with a value that is not the expected answer, so a mask left unwritten
    // fails the checks below.
    CNA_PARAM_SUPPORT_INFO info{0xEEEEEEEEu, 0xEEEEEEEEu};
    EXPECT_EQ(cnaGetCNAParamSupportInfo(kBogusHandle, &info), CNA_STATUS_OK);
    EXPECT_EQ(info.paramMask1, 0x19FFFu);
    EXPECT_EQ(info.paramMask2, 0x19FFFu);
    EXPECT_EQ(cnaGetCNAParamSupportInfo(0, nullptr), CNA_STATUS_INVALID_PARAMETER);
}

// The demo machine is a properties file. Tests take its text with content(), edit it with
// withValue() or withoutKeys() and put it back with rewrite(); the library sees the new text at a
// later call, while handles stay open across the edit.
class PortsTest : public DemoTest {
protected:
    // More than a plain read: the call first looks up the handle's port in the file, and may write
    // the file if the port is no longer there. The lookup tests use it as their trigger.
    CNA_MACADDR physicalMac(CNA_HANDLE port) {
        CNA_MACADDR mac{};
        EXPECT_EQ(cnaGetPhysicalMACAddress(port, &mac), CNA_STATUS_OK);
        return mac;
    }
};

TEST_F(PortsTest, NullArgumentsAreRefused) {
    load();
    CNA_HANDLE adapter = openAdapter(0);
    for (const OpenExport& e : openExports()) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.call(adapter, nullptr), CNA_STATUS_INVALID_PARAMETER);
    }
    CNA_HANDLE handle = 0;
    EXPECT_EQ(cnaOpenPortByIfName(nullptr, &handle), CNA_STATUS_INVALID_PARAMETER);
}

// Every open finds the same port, and each open gives a handle of its own.
TEST_F(PortsTest, EveryOpenFindsThePort) {
    load();
    CNA_HANDLE adapter = openAdapter(0);
    std::vector<CNA_HANDLE> handles;
    for (const OpenExport& e : openExports()) {
        SCOPED_TRACE(e.name);
        CNA_HANDLE handle = 0;
        ASSERT_EQ(e.call(adapter, &handle), CNA_STATUS_OK);
        EXPECT_TRUE(sameMac(physicalMac(handle), macOf(0, 1)));
        for (CNA_HANDLE other : handles) EXPECT_NE(handle, other);
        handles.push_back(handle);
    }
    for (CNA_HANDLE handle : handles) EXPECT_EQ(cnaClosePort(handle), CNA_STATUS_OK);
}

TEST_F(PortsTest, OpenByAdapterTakesEachIndexBelowThePortCount) {
    load();
    LogCapture log;
    for (uint32_t a = 0; a < 2; ++a) {
        CNA_HANDLE adapter = openAdapter(a);
        for (uint32_t p = 0; p < 2; ++p) {
            CNA_HANDLE port = 0;
            ASSERT_EQ(cnaOpenPortByAdapter(adapter, p, &port), CNA_STATUS_OK);
            EXPECT_TRUE(sameMac(physicalMac(port), macOf(a, p)));
        }
        CNA_HANDLE port = 0;
        EXPECT_EQ(cnaOpenPortByAdapter(adapter, 2, &port), CNA_STATUS_NOT_FOUND);
    }
    EXPECT_TRUE(log.has("cnaOpenPortByAdapter() index 2 does not match portcount 2"));
}

TEST_F(PortsTest, OpenByAdapterNeedsAnAdapterHandleAndBothAddresses) {
    load();
    CNA_HANDLE adapter = openAdapter(0);
    CNA_HANDLE port = openPort(0, 0);
    CNA_HANDLE out = 0;
    EXPECT_EQ(cnaOpenPortByAdapter(kBogusHandle, 0, &out), CNA_STATUS_INVALID_HANDLE);
    EXPECT_EQ(cnaOpenPortByAdapter(port, 0, &out), CNA_STATUS_INVALID_HANDLE);
    // Each variant below starts from base, so it differs in one thing at a time. The adapter
    // handle stays valid across the rewrites.
    const std::string base = content();
    rewrite(withoutKeys(base, {portKey(0, 1, "mac.address")}));
    EXPECT_EQ(cnaOpenPortByAdapter(adapter, 1, &out), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
    rewrite(withoutKeys(base, {fcKey(0, 1, "wwpn")}));
    EXPECT_EQ(cnaOpenPortByAdapter(adapter, 1, &out), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
    // Port 1's keys are all still in the file; the count alone puts index 1 out of range, which is
    // CNA_STATUS_NOT_FOUND and not a missing property.
    rewrite(withValue(base, hbaKey(0, "port.count"), "1"));
    EXPECT_EQ(cnaOpenPortByAdapter(adapter, 1, &out), CNA_STATUS_NOT_FOUND);
}

TEST_F(PortsTest, OpenByMacComparesSixBytes) {
    load();
    CNA_MACADDR mac = macOf(1, 1);
    // The two bytes past the address are given junk to show that the search ignores them. Byte 6
    // reads back as 0 below, so the caller's value is not what the handle returns.
    mac.bytes[6] = 0x12;
    mac.bytes[7] = 0x34;
    CNA_HANDLE port = 0;
    ASSERT_EQ(cnaOpenPortByPhysMACAddr(mac, &port), CNA_STATUS_OK);
    CNA_MACADDR read = physicalMac(port);
    EXPECT_TRUE(sameMac(read, macOf(1, 1)));
    EXPECT_EQ(read.bytes[6], 0);
    mac.bytes[5] ^= 1;
    EXPECT_EQ(cnaOpenPortByPhysMACAddr(mac, &port), CNA_STATUS_NOT_FOUND);
}

TEST_F(PortsTest, OpenByMacSkipsPortsWithoutWwnAndStopsAtMissingCounts) {
    load();
    const std::string base = content();
    CNA_HANDLE port = 0;
    rewrite(withoutKeys(base, {fcKey(1, 0, "wwpn")}));
    EXPECT_EQ(cnaOpenPortByPhysMACAddr(macOf(1, 0), &port), CNA_STATUS_NOT_FOUND);
    EXPECT_EQ(cnaOpenPortByPhysMACAddr(macOf(1, 1), &port), CNA_STATUS_OK);
    // The port sought is on adapter 1, but adapter 0 is walked first and its missing count ends
    // the search with an error. Unlike a missing WWPN, it is not passed over.
    rewrite(withoutKeys(base, {hbaKey(0, "port.count")}));
    EXPECT_EQ(cnaOpenPortByPhysMACAddr(macOf(1, 0), &port), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
    rewrite(withoutKeys(base, {portKey(1, 0, "serial")}));
    EXPECT_EQ(cnaOpenPortByPhysMACAddr(macOf(1, 1), &port), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND)
        << "the adapter's serial is port 0's";
}

TEST_F(PortsTest, OpenByWwnComparesEightBytesAndNeedsTheMac) {
    load();
    CNA_HANDLE port = 0;
    CNA_WWN wwn = wwpnOf(1, 0);
    wwn.bytes[7] ^= 1;
    EXPECT_EQ(cnaOpenPortByPortWWN(wwn, &port), CNA_STATUS_NOT_FOUND);
    const std::string base = content();
    // Two ports with one WWN: the first whose MAC reads is taken.
    rewrite(withoutKeys(withValue(base, fcKey(1, 1, "wwpn"), "2000000e1e010020"), {portKey(1, 0, "mac.address")}));
    // The WWN of port (1, 0) is now on both ports of adapter 1. Port (1, 0) has lost its MAC
    // address and is passed over, so the handle leads to (1, 1).
    ASSERT_EQ(cnaOpenPortByPortWWN(wwpnOf(1, 0), &port), CNA_STATUS_OK);
    EXPECT_TRUE(sameMac(physicalMac(port), macOf(1, 1)));
    rewrite(withoutKeys(base, {portKey(0, 0, "serial")}));
    EXPECT_EQ(cnaOpenPortByPortWWN(wwpnOf(1, 1), &port), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND)
        << "every adapter's serial is read on the way";
}

TEST_F(PortsTest, OpenByInterfaceName) {
    // Names run across the adapters, two ports each: eth2 is port (1, 0), marked as a team, and
    // eth3 is (1, 1), marked as a VLAN. Both are found and then refused for their type.
    load(portKey(1, 0, "IsTeam") + "=1\n" + portKey(1, 1, "IsVLAN") + "=1\n");
    CNA_HANDLE port = 0;
    struct Case {
        const char* name;
        uint32_t status;
    } cases[] = {
        {"eth0", CNA_STATUS_OK},
        {"eth1", CNA_STATUS_OK},
        {"ETH1", CNA_STATUS_NOT_FOUND},
        {"eth", CNA_STATUS_NOT_FOUND},
        {"eth2", CNA_STATUS_NOT_FOR_PORT_TYPE},
        {"eth3", CNA_STATUS_NOT_FOR_PORT_TYPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cnaOpenPortByIfName(c.name, &port), c.status);
    }
}

// A permanent address that opens no port (the port has no WWN): the
// current one is tried, and the first attempt's status is kept.
TEST_F(PortsTest, OpenByInterfaceNameFallsBackToTheCurrentAddress) {
    load(portKey(0, 1, "assigned.mac.address") + "=02aabbccddee\n");
    rewrite(withoutKeys(content(), {fcKey(0, 1, "wwpn")}));
    CNA_HANDLE port = 0;
    EXPECT_EQ(cnaOpenPortByIfName("eth1", &port), CNA_STATUS_NOT_FOUND);
    // 000e1e000010 is the permanent address of port (0, 0), so the second attempt now succeeds,
    // and the handle leads there and not to port (0, 1).
    rewrite(withValue(content(), portKey(0, 1, "assigned.mac.address"), "000e1e000010"));
    ASSERT_EQ(cnaOpenPortByIfName("eth1", &port), CNA_STATUS_OK);
    EXPECT_TRUE(sameMac(physicalMac(port), macOf(0, 0))) << "the port of the current address";
}

TEST_F(PortsTest, CloseChecksTheKind) {
    load();
    CNA_HANDLE adapter = openAdapter(0);
    CNA_HANDLE port = openPort(0, 0);
    // The handle is live but an adapter's. Being refused here must not close it, which the last
    // check confirms.
    EXPECT_EQ(cnaClosePort(adapter), CNA_STATUS_INVALID_HANDLE);
    EXPECT_EQ(cnaClosePort(kBogusHandle), CNA_STATUS_INVALID_HANDLE);
    EXPECT_EQ(cnaClosePort(port), CNA_STATUS_OK);
    EXPECT_EQ(cnaClosePort(port), CNA_STATUS_INVALID_HANDLE);
    CNA_MACADDR mac;
    EXPECT_EQ(cnaGetPhysicalMACAddress(port, &mac), CNA_STATUS_INVALID_HANDLE);
    EXPECT_EQ(cnaCloseAdapter(adapter), CNA_STATUS_OK) << "the adapter stayed open";
}

// Without an adapter count the numbering pass fails once; later opens do
// their own search.
TEST_F(PortsTest, MissingCountFailsTheFirstOpen) {
    load();
    const std::string base = content();
    rewrite(withoutKeys(base, {kCountKey}));
    CNA_HANDLE port = 0;
    EXPECT_EQ(cnaOpenPortByPhysMACAddr(macOf(0, 0), &port), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
    rewrite(base);
    EXPECT_EQ(cnaOpenPortByPhysMACAddr(macOf(0, 0), &port), CNA_STATUS_OK);
}

TEST_F(PortsTest, UnopenableFileGivesAccessDenied) {
    load();
    // The opens go back to the file, so removing it after a good load shows at once, and as an
    // access error, not as a port that is not found.
    ASSERT_EQ(::unlink(machine_->path().c_str()), 0);
    CNA_HANDLE port = 0;
    EXPECT_EQ(cnaOpenPortByPhysMACAddr(macOf(0, 0), &port), CNA_STATUS_ACCESS_DENIED);
    EXPECT_EQ(cnaOpenPortByPortWWN(wwpnOf(0, 0), &port), CNA_STATUS_ACCESS_DENIED);
}

// ---- the handle follows its port through the file ---------------------------

// The file still has the port where the handle remembers it: nothing is
// written.
TEST_F(PortsTest, LookupLeavesAnUnchangedFileAlone) {
    load();
    CNA_HANDLE port = openPort(1, 1);
    const std::string before = content();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(sameMac(physicalMac(port), macOf(1, 1)));
    EXPECT_EQ(content(), before);
}

// The port moved to another place in the file: the handle follows its
// serial number and MAC address there.
TEST_F(PortsTest, LookupFindsAPortThatMoved) {
    load(assignedMacLines());
    CNA_HANDLE port = openPort(0, 1);
    std::string text = content();
    // The two ports trade addresses while the serial stays SN1000 on both. The record holds
    // 000e1e000111, which now stands at (0, 0).
    text = withValue(text, portKey(0, 1, "mac.address"), "000e1e000010");
    text = withValue(text, portKey(0, 0, "mac.address"), "000e1e000111");
    rewrite(text);
    CNA_MACADDR current;
    // The answer tells which place was used: an assigned address ends in adapter and port, so the
    // old place (0, 1) would give 00 01 and the new one gives 00 00.
    ASSERT_EQ(cnaGetLocalAdminAddress(port, &current), CNA_STATUS_OK);
    EXPECT_TRUE(sameMac(current, assignedMacOf(0, 0))) << "now port 0's keys";
    EXPECT_EQ(content(), text) << "found: nothing written";
}

// The port's MAC address in the file changed: the old address is entered
// again under the adapter, at the record's port index.
TEST_F(PortsTest, LookupEntersAPortThatVanished) {
    load();
    CNA_HANDLE adapter = openAdapter(0);
    CNA_HANDLE port = 0;
    ASSERT_EQ(cnaOpenPortByAdapter(adapter, 0, &port), CNA_STATUS_OK);
    rewrite(withValue(content(), portKey(0, 0, "mac.address"), "02aabbccddee"));
    EXPECT_TRUE(sameMac(physicalMac(port), macOf(0, 0)));
    EXPECT_EQ(value(portKey(0, 0, "mac.address")), "000e1e000010");
    EXPECT_EQ(value(portKey(0, 0, "serial")), "SN1000");
    // The entry reuses slot 0 instead of adding a port, so both counts stay at 2.
    EXPECT_EQ(value(hbaKey(0, "port.count")), "2");
    EXPECT_EQ(value(kCountKey), "2");
}

// A second port that vanished is entered again in its own slot; port 0's
// serial and address stay as they are.
TEST_F(PortsTest, LookupEntersAVanishedSecondPortInItsOwnSlot) {
    load();
    CNA_HANDLE adapter = openAdapter(0);
    CNA_HANDLE port = 0;
    ASSERT_EQ(cnaOpenPortByAdapter(adapter, 1, &port), CNA_STATUS_OK);
    rewrite(withValue(content(), portKey(0, 1, "mac.address"), "02aabbccddee"));
    EXPECT_TRUE(sameMac(physicalMac(port), macOf(0, 1)));
    EXPECT_EQ(value(portKey(0, 1, "mac.address")), "000e1e000111");
    EXPECT_EQ(value(portKey(0, 0, "mac.address")), "000e1e000010");
    EXPECT_EQ(value(hbaKey(0, "port.count")), "2");
}

// The port is gone and no port carries the record's serial any more: the
// adapter is new and goes after the highest adapter seen.
TEST_F(PortsTest, LookupEntersANewAdapter) {
    load();
    CNA_HANDLE port = openPort(0, 1);
    // Both serials have to change: one port left with SN1000 would still tie the record to adapter
    // 0.
    std::string text = withValue(withValue(content(), portKey(0, 0, "serial"), "SNX"), portKey(0, 1, "serial"), "SNX");
    rewrite(withValue(text, portKey(0, 1, "mac.address"), "02aabbccddee"));
    EXPECT_TRUE(sameMac(physicalMac(port), macOf(0, 1)));
    // Adapters 0 and 1 exist, so the new one is 2 and the count becomes 3. Only port 1 is entered
    // there, yet the new port count is 2, as it has to cover index 1.
    EXPECT_EQ(value(kCountKey), "3");
    // The port keeps its index on the new adapter.
    EXPECT_EQ(value(hbaKey(2, "port.count")), "2");
    EXPECT_EQ(value(portKey(2, 1, "serial")), "SN1000");
    EXPECT_EQ(value(portKey(2, 1, "mac.address")), "000e1e000111");
}

// The adapter count is tidied whether or not the port is found.
TEST_F(PortsTest, LookupRewritesTheAdapterCount) {
    load();
    CNA_HANDLE port = openPort(0, 1);
    // The count claims 5 adapters where two have ports. Together the two rewrites also trade the
    // addresses of ports (0, 0) and (0, 1), so the port is found, but in another place.
    rewrite(withValue(withValue(content(), kCountKey, "5"), portKey(0, 1, "mac.address"), "000e1e000010"));
    rewrite(withValue(content(), portKey(0, 0, "mac.address"), "000e1e000111"));  // moved to (0, 0)
    EXPECT_TRUE(sameMac(physicalMac(port), macOf(0, 1)));
    EXPECT_EQ(value(kCountKey), "2") << "highest adapter with a port, plus one";
}

TEST_F(PortsTest, LookupWithoutAdapterCountStartsAFreshFile) {
    load();
    CNA_HANDLE port = openPort(1, 1);
    // Without a count no adapter is taken as present: the port is entered on adapter 0 and the
    // count becomes 1. Its index 1 is kept, so slot (0, 1) goes from 000e1e000111 and SN1000 to
    // 000e1e010121 and SN1001.
    rewrite(withValue(withoutKeys(content(), {kCountKey}), portKey(1, 1, "mac.address"), "02aabbccddee"));
    EXPECT_TRUE(sameMac(physicalMac(port), macOf(1, 1)));
    EXPECT_EQ(value(kCountKey), "1");
    // Entered at its own index: adapter 0's first port is left alone.
    EXPECT_EQ(value(hbaKey(0, "port.count")), "2");
    EXPECT_EQ(value(portKey(0, 1, "mac.address")), "000e1e010121");
    EXPECT_EQ(value(portKey(0, 1, "serial")), "SN1001");
    EXPECT_EQ(value(portKey(0, 0, "mac.address")), "000e1e000010");
    EXPECT_EQ(value(portKey(0, 0, "serial")), "SN1000");
}

TEST_F(PortsTest, LookupTakesTwoPortsWhenThePortCountIsMissing) {
    load();
    CNA_HANDLE port = openPort(1, 1);
    // The port is moved to (0, 1) with both its serial and its address, and that adapter's port
    // count is taken away. It is found because the lookup still tries two ports there; an open by
    // MAC address fails when the same key is missing. Port 0 keeps SN1000, so the match is on the
    // port's own serial.
    std::string text = withoutKeys(content(), {hbaKey(0, "port.count")});
    text = withValue(withValue(text, portKey(1, 1, "mac.address"), "02aabbccddee"), portKey(0, 1, "serial"), "SN1001");
    text = withValue(text, portKey(0, 1, "mac.address"), "000e1e010121");
    rewrite(text);
    EXPECT_TRUE(sameMac(physicalMac(port), macOf(1, 1)));
    EXPECT_EQ(content(), text) << "found on adapter 0, port 1";
}

TEST_F(PortsTest, LookupLogsAPortWithoutMac) {
    load();
    LogCapture log;
    CNA_HANDLE port = openPort(1, 1);
    // Port (0, 1) is merely met on the way, while (1, 1) is the handle's own. A missing address is
    // logged and does not stop the lookup, which enters the port again, so the read succeeds.
    rewrite(withoutKeys(content(), {portKey(0, 1, "mac.address"), portKey(1, 1, "mac.address")}));
    EXPECT_TRUE(sameMac(physicalMac(port), macOf(1, 1)));
    EXPECT_TRUE(log.has("Bad properties file, macaddr is missing for port"));
}

TEST_F(PortsTest, LookupFailsOnAnUnreadableFile) {
    load();
    CNA_HANDLE port = openPort(0, 0);
    ASSERT_EQ(::unlink(machine_->path().c_str()), 0);
    CNA_MACADDR mac;
    EXPECT_EQ(cnaGetPhysicalMACAddress(port, &mac), CNA_STATUS_ACCESS_DENIED);
}

TEST_F(PortsTest, AbsurdCountsAreACorruptFile) {
    load();
    LogCapture log;
    const std::string base = content();
    CNA_HANDLE port = openPort(0, 0);
    // The handle's address is changed as well, so its remembered place does not match and the
    // lookup has to search. A count of 5 is put right in LookupRewritesTheAdapterCount; 5000 is
    // refused as a corrupt file.
    rewrite(withValue(withValue(base, kCountKey, "5000"), portKey(0, 0, "mac.address"), "02aabbccddee"));
    CNA_MACADDR mac;
    EXPECT_EQ(cnaGetPhysicalMACAddress(port, &mac), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
    CNA_HANDLE other = 0;
    EXPECT_EQ(cnaOpenPortByPhysMACAddr(macOf(1, 1), &other), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
    // The port sought is on adapter 1 and intact, but the count of adapter 0 is read on the way
    // and refused.
    rewrite(withValue(base, hbaKey(0, "port.count"), "70000"));
    EXPECT_EQ(cnaOpenPortByPortWWN(wwpnOf(1, 1), &other), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
    EXPECT_TRUE(log.has("Bad properties file, host.cna.ethernet.hba.count=5000"));
}

// ---- outside demo mode ----------------------------------------------------

class PortsNormalModeTest : public NormalModeTest {};

// Without a machine the host has no devices: no port to find, and every
// handle is foreign.
TEST_F(PortsNormalModeTest, AHostWithoutDevicesHasNoPorts) {
    CNA_HANDLE handle = 0;
    // The handle is bad in this call and the next; with a null output pointer as well, the pointer
    // is judged first.
    EXPECT_EQ(cnaOpenPortByAdapter(kBogusHandle, 0, nullptr), CNA_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(cnaOpenPortByAdapter(kBogusHandle, 0, &handle), CNA_STATUS_INVALID_HANDLE);
    EXPECT_EQ(cnaOpenPortByPhysMACAddr(macOf(0, 0), &handle), CNA_STATUS_NOT_FOUND);
    EXPECT_EQ(cnaOpenPortByPortWWN(wwpnOf(0, 0), &handle), CNA_STATUS_NOT_FOUND);
    // Pins down only that the open fails, not with which status.
    EXPECT_NE(cnaOpenPortByIfName("eth0", &handle), CNA_STATUS_OK);
    EXPECT_EQ(cnaClosePort(kBogusHandle), CNA_STATUS_INVALID_HANDLE);
    CNA_PARAM_SUPPORT_INFO info{};
    EXPECT_EQ(cnaGetCNAParamSupportInfo(0, &info), CNA_STATUS_OK);
    EXPECT_EQ(info.paramMask1, 0x19FFFu);
}

}  // namespace
