// Port identity, link, enable state and the port properties record, in
// demo mode and outside it.
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "port_settings_support.h"
#include "ports_support.h"

namespace {

using namespace portstest;
using testenv::allZero;

// Both ports of adapter 0 carry every setting key; adapter 1's ports only
// their current addresses, so that no two ports share one.
std::string propertiesText() {
    // The base text describes two adapters with two ports each. Tests change single keys of it, so
    // a key they expect to be absent, such as Status or link.flowControlEnabled, must not be added
    // here.
    std::string text =
        testenv::demoMachineText(2, 2) + settingstest::settingLines(0, 0) + settingstest::settingLines(0, 1);
    // Gives adapter 1 the addresses 020000000100 and 020000000101, twelve digits each as the
    // address test expects.
    for (int p = 0; p < 2; ++p)
        text += portKey(1, p, "assigned.mac.address") + "=0200000001" + "0" + std::to_string(p) + "\n";
    return text;
}

// Pins the binary layout, since callers hand these structures to the library by pointer.
// Inserting, resizing or reordering a field would shift what both sides read, even where
// everything still compiles.
TEST(PortPropertiesRecord, Layout) {
    EXPECT_EQ(sizeof(PortProperties), 824u);
    EXPECT_EQ(offsetof(PortProperties, interruptModerationEnabled),
              offsetof(PortProperties, headerDataSplitEnabled) + 1);
    // The link part starts at 184 and takes 40 bytes, so it ends at 224.
    EXPECT_EQ(offsetof(PortProperties, link), 184u);
    EXPECT_EQ(offsetof(PortProperties, flowControl), 276u);
    EXPECT_EQ(offsetof(PortProperties, wol), 296u);
    // From here to the end are 824 - 568 = 256 bytes.
    EXPECT_EQ(offsetof(PortProperties, reserved), 568u);
    EXPECT_EQ(sizeof(LinkProperties), 40u);
    // Six lists of 128 bytes each, 768 in all.
    EXPECT_EQ(sizeof(CNA_CHECKSUM_OFFLOAD_CAPS), 6u * 32u * 4u);
}

// Loads the demo machine afresh for each test and opens port 1 of adapter 0, one of the two ports
// with the full set of setting keys. Tests that edit the text have to use adapter 0, port 1 in
// their keys to affect `port_`.
class PortPropertiesTest : public DemoTest {
protected:
    void SetUp() override {
        // If loading fails, setup stops here and the test body does not run, so no test works with
        // a handle of 0.
        ASSERT_NO_FATAL_FAILURE(loadText(propertiesText()));
        port_ = openPort(0, 1);
    }
    CNA_HANDLE port_ = 0;
};

TEST_F(PortPropertiesTest, AddressesOfEveryPort) {
    for (int a = 0; a < 2; ++a) {
        for (int p = 0; p < 2; ++p) {
            SCOPED_TRACE(std::to_string(a) + "." + std::to_string(p));
            CNA_HANDLE port = openPort(a, p);
            // All eight bytes start as 9 and eight are compared below, so the getter has to set
            // the two bytes after the six-byte address as well.
            CNA_MACADDR mac{{9, 9, 9, 9, 9, 9, 9, 9}};
            ASSERT_EQ(cnaGetPhysicalMACAddress(port, &mac), CNA_STATUS_OK);
            EXPECT_EQ(std::memcmp(mac.bytes, macOf(a, p).bytes, 8), 0);
            ASSERT_EQ(cnaGetLocalAdminAddress(port, &mac), CNA_STATUS_OK);
            // The expected text comes from the machine description by the same key, so each of the
            // four ports is checked against its own entry.
            const std::string expected = value(portKey(a, p, "assigned.mac.address"));
            // Twelve hexadecimal digits and the terminating zero.
            char text[13];
            std::snprintf(text, sizeof text, "%02x%02x%02x%02x%02x%02x", mac.bytes[0], mac.bytes[1], mac.bytes[2],
                          mac.bytes[3], mac.bytes[4], mac.bytes[5]);
            EXPECT_EQ(text, expected);
        }
    }
}

TEST_F(PortPropertiesTest, MissingAddressKeys) {
    // The text is changed under an open handle. The handle stays valid and the next call already
    // sees the change, so values are not kept from the time the port was opened.
    rewrite(withoutKeys(content(), {portKey(0, 1, "assigned.mac.address")}));
    CNA_MACADDR mac;
    EXPECT_EQ(cnaGetLocalAdminAddress(port_, &mac), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
    // The permanent address does not depend on the assigned one and is still found.
    EXPECT_EQ(cnaGetPhysicalMACAddress(port_, &mac), CNA_STATUS_OK);
}

TEST_F(PortPropertiesTest, Bandwidth) {
    uint32_t bandwidth = 0;
    EXPECT_EQ(cnaGetPortBandwidth(port_, &bandwidth), CNA_STATUS_OK);
    EXPECT_EQ(bandwidth, 10000u);
    // A refused handle leaves this output as it was, unlike cnaGetPortProperties, which clears its
    // record even then.
    bandwidth = 7;
    EXPECT_EQ(cnaGetPortBandwidth(kBogusHandle, &bandwidth), CNA_STATUS_INVALID_HANDLE);
    EXPECT_EQ(bandwidth, 7u);
}

// The record is cleared, then filled in the order speed, status, duplex, flow control, and the
// first missing key ends the walk. In the "no duplex" case speed 10000 and status 1 are already
// stored, duplex is 0, and flow control stays 0 although its key is 1.
TEST_F(PortPropertiesTest, LinkReadsFourKeysInOrder) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> values;  // suffix, value ("" drops the key)
        uint32_t status;
        // The initializers give speed, status, duplex, flow control and the two error counters.
        // Numbers may be hexadecimal, so "0x10" is 16, while flow control is reduced to 0 or 1:
        // both "TRUE" and "2" give 1.
        LinkProperties link;
    } cases[] = {
        {"up", {{"link.flowControlEnabled", "TRUE"}}, CNA_STATUS_OK, {10000, 1, 3, 1, 0, 0}},
        {"down",
         {{"link.speed", "0"}, {"link.status", "2"}, {"link.duplex", "1"}, {"link.flowControlEnabled", "0"}},
         CNA_STATUS_OK,
         {0, 2, 1, 0, 0, 0}},
        {"other codes pass",
         {{"link.status", "7"}, {"link.duplex", "0x10"}, {"link.flowControlEnabled", "2"}},
         CNA_STATUS_OK,
         {10000, 7, 16, 1, 0, 0}},
        {"no duplex",
         {{"link.duplex", ""}, {"link.flowControlEnabled", "1"}},
         CNA_STATUS_DEMO_PROPERTY_NOT_FOUND,
         {10000, 1, 0, 0, 0, 0}},
        {"no speed",
         {{"link.speed", ""}, {"link.flowControlEnabled", "1"}},
         CNA_STATUS_DEMO_PROPERTY_NOT_FOUND,
         {0, 0, 0, 0, 0, 0}},
        {"no flow control", {}, CNA_STATUS_DEMO_PROPERTY_NOT_FOUND, {10000, 1, 3, 0, 0, 0}},
    };
    // Each case starts from this copy, so keys dropped or changed by one case are back for the
    // next.
    const std::string base = content();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = base;
        for (const auto& [suffix, v] : c.values)
            text = v.empty() ? withoutKeys(text, {portKey(0, 1, suffix)}) : withValue(text, portKey(0, 1, suffix), v);
        rewrite(text);
        LinkProperties link;
        std::memset(&link, 0xEE, sizeof link);
        EXPECT_EQ(cnaGetLinkProperties(port_, &link), c.status);
        EXPECT_EQ(link.speed, c.link.speed);
        EXPECT_EQ(link.status, c.link.status);
        EXPECT_EQ(link.duplex, c.link.duplex);
        EXPECT_EQ(link.flowControlEnabled, c.link.flowControlEnabled);
        // Demo mode has no counters to read, so both are zero in every case, including those that
        // end early.
        EXPECT_EQ(link.receiveErrors, 0u);
        EXPECT_EQ(link.transmitErrors, 0u);
    }
}

TEST_F(PortPropertiesTest, ChecksumCapabilitiesInDemoMode) {
    CNA_CHECKSUM_OFFLOAD_CAPS caps;
    // The fill shows how far each list is written: only the entries within the count may change,
    // so a caller must not read past it.
    std::memset(&caps, 0xEE, sizeof caps);
    ASSERT_EQ(cnaGetChecksumOffloadCapabilities(port_, &caps), CNA_STATUS_OK);
    // The overall list offers just 1 and 5, while the five lists for single protocols below offer
    // 1 to 5.
    EXPECT_EQ(caps.overall.count, 2u);
    EXPECT_EQ(caps.overall.values[0], 1u);
    EXPECT_EQ(caps.overall.values[1], 5u);
    EXPECT_EQ(caps.overall.values[2], 0xEEEEEEEEu) << "entries beyond the count are not written";
    for (const CNA_CHECKSUM_OFFLOAD_VALUES* list :
         {&caps.ipv4Checksum, &caps.tcpIpv4, &caps.tcpIpv6, &caps.udpIpv4, &caps.udpIpv6}) {
        ASSERT_EQ(list->count, 5u);
        for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(list->values[i], i + 1);
        EXPECT_EQ(list->values[5], 0xEEEEEEEEu);
    }
    // In demo mode the handle is checked; outside it the same call accepts any handle.
    EXPECT_EQ(cnaGetChecksumOffloadCapabilities(kBogusHandle, &caps), CNA_STATUS_INVALID_HANDLE);
}

// Only 1 counts as enabled, and 2 and 3 as disabled. Any other number tried here is answered as if
// the key were missing, and the output is left alone, so a caller has to check the status before
// using it.
TEST_F(PortPropertiesTest, EnabledStateFromStatus) {
    struct Case {
        const char* status;  // nullptr: no key
        uint32_t result;
        uint8_t enabled;
    } cases[] = {
        {"1", CNA_STATUS_OK, 1},
        {"2", CNA_STATUS_OK, 0},
        {"3", CNA_STATUS_OK, 0},
        {"4", CNA_STATUS_DEMO_PROPERTY_NOT_FOUND, 0xEE},
        {"0", CNA_STATUS_DEMO_PROPERTY_NOT_FOUND, 0xEE},
        {nullptr, CNA_STATUS_DEMO_PROPERTY_NOT_FOUND, 0xEE},
    };
    const std::string base = content();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status ? c.status : "missing");
        // The base text has no Status key, so it serves unchanged as the missing case.
        rewrite(c.status ? withValue(base, portKey(0, 1, "Status"), c.status) : base);
        uint8_t enabled = 0xEE;
        EXPECT_EQ(cnaGetPortEnabled(port_, &enabled), c.result);
        EXPECT_EQ(enabled, c.enabled);
    }
}

TEST_F(PortPropertiesTest, SetEnabledWritesAnExistingStatus) {
    const std::string base = content();
    EXPECT_EQ(cnaSetPortEnabled(port_, 1), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
    EXPECT_EQ(content(), base) << "the key is not created";
    // Starts from 3, a value the setter does not store in any of these cases, so the first write
    // is sure to be visible.
    rewrite(withValue(base, portKey(0, 1, "Status"), "3"));
    // Zero is stored as "2" and any nonzero value as "1", so 7 and 1 end up the same. The last
    // pair writes over an equal value and must still succeed.
    for (auto [enable, stored] : {std::pair<uint8_t, const char*>{0, "2"}, {7, "1"}, {1, "1"}}) {
        ASSERT_EQ(cnaSetPortEnabled(port_, enable), CNA_STATUS_OK);
        EXPECT_EQ(value(portKey(0, 1, "Status")), stored);
        // The write must not spill over to the other port of the adapter.
        EXPECT_FALSE(has(portKey(0, 0, "Status")));
    }
}

// Every field of the record is what its own getter gives.
TEST_F(PortPropertiesTest, RecordGathersEveryGetter) {
    PortProperties r;
    std::memset(&r, 0xEE, sizeof r);
    ASSERT_EQ(cnaGetPortProperties(port_, &r), CNA_STATUS_OK);
    CNA_MACADDR mac;
    ASSERT_EQ(cnaGetLocalAdminAddress(port_, &mac), CNA_STATUS_OK);
    EXPECT_EQ(std::memcmp(&r.currentMacAddr, &mac, 8), 0);
    const CNA_MACADDR permanent = macOf(0, 1);
    EXPECT_EQ(std::memcmp(&r.permanentMacAddr, &permanent, 8), 0);
    EXPECT_STREQ(r.alias, "alias1");
    EXPECT_STREQ(r.interfaceName, "eth1");
    EXPECT_EQ(r.portNumber, 1u);
    LinkProperties link;
    // The getter alone would have left speed 10000, status 1 and duplex 3 in its output. The
    // record drops such partial results, so its link part is zero throughout.
    ASSERT_EQ(cnaGetLinkProperties(port_, &link), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND) << "no flow control key";
    EXPECT_TRUE(allZero(&r.link, sizeof r.link)) << "a failing getter leaves its field zero";
    // Zeroed first because the comparison below covers every byte, including any the getter does
    // not write.
    CNA_JUMBO_FRAMES_CONFIG jumbo{};
    ASSERT_EQ(cnaGetJumboFramesConfig(port_, &jumbo), CNA_STATUS_OK);
    EXPECT_EQ(std::memcmp(&r.jumboFrames, &jumbo, sizeof jumbo), 0);
    EXPECT_EQ(r.jumboFrames.rxMaxSize, 9015u);
    CNA_CHECKSUM_OFFLOAD_CONFIG checksum{};  // the getter writes only what it reads
    ASSERT_EQ(cnaGetChecksumOffloadConfig(port_, &checksum, nullptr), CNA_STATUS_OK);
    EXPECT_EQ(std::memcmp(&r.checksumOffload, &checksum, sizeof checksum), 0);
    CNA_WOL_CONFIG wol{};
    ASSERT_EQ(cnaGetWOLConfig(port_, &wol), CNA_STATUS_OK);
    EXPECT_EQ(std::memcmp(&r.wol, &wol, sizeof wol), 0);
    EXPECT_EQ(r.wol.wakeupEvents, 101u);

    struct U32 {
        const char* name;
        uint32_t field;
        // Wraps getters of different shapes as one call. Where a getter has a further output, null
        // is passed for it and accepted.
        std::function<uint32_t(uint32_t*)> get;
    } u32s[] = {
        {"lso", r.largeSendOffloadEnabled, [&](uint32_t* v) { return cnaGetLargeSendOffloadEnabled(port_, v); }},
        {"gso", r.giantSendOffloadEnabled, [&](uint32_t* v) { return cnaGetGiantSendOffloadEnabled(port_, v); }},
        {"flow", r.flowControl, [&](uint32_t* v) { return cnaGetFlowControl(port_, v, nullptr); }},
        {"pfc", r.priorityFlowControl, [&](uint32_t* v) { return cnaGetPriorityFlowControl(port_, v, nullptr); }},
        {"tx", r.txWorkQueueSize, [&](uint32_t* v) { return cnaGetTxWorkQueueSize(port_, v); }},
        {"rx", r.rxCompletionQueueSize, [&](uint32_t* v) { return cnaGetRxCompletionQueueSize(port_, v); }},
    };
    for (const U32& f : u32s) {
        SCOPED_TRACE(f.name);
        uint32_t v = 0;
        // This has to stop the test: a failing getter leaves v at 0, which would match a field the
        // record left at zero for the same reason.
        ASSERT_EQ(f.get(&v), CNA_STATUS_OK);
        EXPECT_EQ(f.field, v);
    }
    // A fixed number as well, because comparing record with getter would also pass if both were
    // wrong in the same way.
    EXPECT_EQ(r.txWorkQueueSize, 513u);
    struct U8 {
        const char* name;
        uint8_t field;
        std::function<uint32_t(uint8_t*)> get;
    } u8s[] = {
        {"rate", r.rateControlEnabled, [&](uint8_t* v) { return cnaGetRateControlEnabled(port_, v); }},
        {"promiscuous", r.promiscuousModeEnabled, [&](uint8_t* v) { return cnaGetPromiscuousModeEnabled(port_, v); }},
        {"rss", r.rssEnabled, [&](uint8_t* v) { return cnaGetRSSModeEnabled(port_, v); }},
        {"hds", r.headerDataSplitEnabled, [&](uint8_t* v) { return cnaGetHeaderDataSplitEnabled(port_, v); }},
        {"interrupt moderation", r.interruptModerationEnabled,
         [&](uint8_t* v) { return cnaGetInterruptModerationEnabled(port_, v); }},
    };
    for (const U8& f : u8s) {
        SCOPED_TRACE(f.name);
        uint8_t v = 0;
        ASSERT_EQ(f.get(&v), CNA_STATUS_OK);
        EXPECT_EQ(f.field, v);
    }
    // Fixes a nonzero value, so a field that was never filled cannot pass by equalling a zero from
    // its getter.
    EXPECT_EQ(r.interruptModerationEnabled, 1u);
    EXPECT_TRUE(allZero(r.reserved, sizeof r.reserved));
}

TEST_F(PortPropertiesTest, FailingSubCallsAreLoggedAndLeaveZero) {
    LogCapture log;
    // Removes one key from each of three getters and adds the flow control key, which the base
    // text lacks. The link getter now finds all four keys, so this is where the record's link part
    // is seen filled.
    rewrite(withoutKeys(content(), {portKey(0, 1, "jumbo.txMaxSize"), portKey(0, 1, "port.alias"),
                                    portKey(0, 1, "txWorkQueueSize")}) +
            portKey(0, 1, "link.flowControlEnabled") + "=1\n");
    PortProperties r;
    ASSERT_EQ(cnaGetPortProperties(port_, &r), CNA_STATUS_OK);
    // Only the transmit size is missing, but the whole jumbo frame part is zero, not just that one
    // field.
    EXPECT_TRUE(allZero(&r.jumboFrames, sizeof r.jumboFrames));
    EXPECT_STREQ(r.alias, "");
    EXPECT_EQ(r.txWorkQueueSize, 0u);
    EXPECT_EQ(r.link.speed, 10000u);
    EXPECT_EQ(r.link.flowControlEnabled, 1u);
    EXPECT_EQ(r.rxCompletionQueueSize, 1025u) << "the walk goes on";
    EXPECT_TRUE(log.has("cnaGetJumboFramesConfig() returned error 25:"));
    EXPECT_TRUE(log.has("cnaGetPortAlias() returned error 25:"));
    EXPECT_TRUE(log.has("cnaGetTxWorkQueueSize() returned error 25:"));
}

// A disabled port reads as a zero current address: the record stays empty.
TEST_F(PortPropertiesTest, ZeroCurrentAddressGivesAnEmptyRecord) {
    LogCapture log;
    rewrite(withValue(content(), portKey(0, 1, "assigned.mac.address"), "000000000000"));
    PortProperties r;
    std::memset(&r, 0xEE, sizeof r);
    // OK with an empty record is a real outcome, so a caller has to look at the current address
    // before trusting the other fields.
    EXPECT_EQ(cnaGetPortProperties(port_, &r), CNA_STATUS_OK);
    EXPECT_TRUE(allZero(&r, sizeof r));
    EXPECT_TRUE(log.has("Error Getting LAA, Possibly This Port is Disabled, with NULL Local/Current MAC Addr"));
}

TEST_F(PortPropertiesTest, MissingCurrentAddressFailsTheRecord) {
    LogCapture log;
    rewrite(withoutKeys(content(), {portKey(0, 1, "assigned.mac.address")}));
    PortProperties r;
    std::memset(&r, 0xEE, sizeof r);
    // Most failing getters only leave a gap, but the current address decides whether the record is
    // gathered at all, and its status becomes the result.
    EXPECT_EQ(cnaGetPortProperties(port_, &r), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
    EXPECT_TRUE(allZero(&r, sizeof r));
    EXPECT_TRUE(log.has("cnaGetLocalAdminAddress() returned error 25:"));
}

TEST_F(PortPropertiesTest, HandleChecks) {
    PortProperties r;
    std::memset(&r, 0xEE, sizeof r);
    EXPECT_EQ(cnaGetPortProperties(kBogusHandle, &r), CNA_STATUS_INVALID_HANDLE);
    // Clearing comes before the handle check, so whatever the caller had in the record is lost
    // even when the call is refused.
    EXPECT_TRUE(allZero(&r, sizeof r)) << "zero-filled first";
    CNA_HANDLE adapter = openAdapter(0);
    EXPECT_EQ(cnaGetPortProperties(adapter, &r), CNA_STATUS_INVALID_HANDLE);
    EXPECT_EQ(cnaGetPortProperties(port_, nullptr), CNA_STATUS_INVALID_PARAMETER);
    uint8_t u8 = 0;
    CNA_MACADDR mac;
    LinkProperties link;
    CNA_CHECKSUM_OFFLOAD_CAPS caps;
    uint32_t u32 = 0;
    // The calls all run while the list is built, before the first comparison. A failure here does
    // not say which call it was; find it by its position in the list.
    for (uint32_t status : {cnaGetPhysicalMACAddress(adapter, &mac), cnaGetLocalAdminAddress(adapter, &mac),
                            cnaGetPortBandwidth(adapter, &u32), cnaGetLinkProperties(adapter, &link),
                            cnaGetChecksumOffloadCapabilities(adapter, &caps), cnaGetPortEnabled(adapter, &u8),
                            cnaSetPortEnabled(adapter, 1)})
        EXPECT_EQ(status, CNA_STATUS_INVALID_HANDLE);
    for (uint32_t status : {cnaGetPhysicalMACAddress(port_, nullptr), cnaGetLocalAdminAddress(port_, nullptr),
                            cnaGetPortBandwidth(port_, nullptr), cnaGetLinkProperties(port_, nullptr),
                            cnaGetChecksumOffloadCapabilities(port_, nullptr), cnaGetPortEnabled(port_, nullptr)})
        EXPECT_EQ(status, CNA_STATUS_INVALID_PARAMETER);
}

// ---- not loaded, and outside demo mode ------------------------------------

struct PortExport {
    const char* name;
    std::function<uint32_t(CNA_HANDLE)> call;
};

// The table serves the tests for an unloaded library and for normal mode. The outputs are static,
// so the lambdas can use them without capturing anything and they stay valid between tests. They
// are shared and keep old contents, so only the statuses should be checked.
// cnaGetChecksumOffloadCapabilities is left out because normal mode does not refuse a foreign
// handle there.
const std::vector<PortExport>& portExports() {
    static CNA_MACADDR mac;
    static uint32_t u32;
    static uint8_t u8;
    static LinkProperties link;
    static PortProperties properties;
    static const std::vector<PortExport> exports = {
        {"cnaGetPhysicalMACAddress", [](CNA_HANDLE h) { return cnaGetPhysicalMACAddress(h, &mac); }},
        {"cnaGetLocalAdminAddress", [](CNA_HANDLE h) { return cnaGetLocalAdminAddress(h, &mac); }},
        {"cnaGetPortBandwidth", [](CNA_HANDLE h) { return cnaGetPortBandwidth(h, &u32); }},
        {"cnaGetLinkProperties", [](CNA_HANDLE h) { return cnaGetLinkProperties(h, &link); }},
        {"cnaGetPortEnabled", [](CNA_HANDLE h) { return cnaGetPortEnabled(h, &u8); }},
        {"cnaSetPortEnabled", [](CNA_HANDLE h) { return cnaSetPortEnabled(h, 1); }},
        {"cnaGetPortProperties", [](CNA_HANDLE h) { return cnaGetPortProperties(h, &properties); }},
    };
    return exports;
}

// Uses no fixture, so nothing has loaded the library. The answer is NOT_LOADED rather than
// INVALID_HANDLE, which shows that loading is checked before the handle.
TEST(PortPropertiesPrologue, NotLoaded) {
    for (const PortExport& e : portExports()) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.call(1), CNA_STATUS_NOT_LOADED);
    }
    CNA_CHECKSUM_OFFLOAD_CAPS caps;
    EXPECT_EQ(cnaGetChecksumOffloadCapabilities(1, &caps), CNA_STATUS_NOT_LOADED);
}

// Adds nothing to its base; it gives these tests a suite name of their own.
class PortPropertiesNormalModeTest : public NormalModeTest {};

TEST_F(PortPropertiesNormalModeTest, ForeignHandlesAreRefused) {
    for (const PortExport& e : portExports()) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.call(kBogusHandle), CNA_STATUS_INVALID_HANDLE);
    }
    PortProperties r;
    std::memset(&r, 0xEE, sizeof r);
    // As in demo mode, the record is cleared before the handle is refused.
    EXPECT_EQ(cnaGetPortProperties(kBogusHandle, &r), CNA_STATUS_INVALID_HANDLE);
    EXPECT_TRUE(allZero(&r, sizeof r));
}

// The capabilities depend on the operating system only; the handle is not
// looked at.
TEST_F(PortPropertiesNormalModeTest, ChecksumCapabilitiesFollowTheSystem) {
    CNA_CHECKSUM_OFFLOAD_CAPS caps;
    std::memset(&caps, 0xEE, sizeof caps);
    // The very handle the other exports refuse is accepted here.
    ASSERT_EQ(cnaGetChecksumOffloadCapabilities(kBogusHandle, &caps), CNA_STATUS_OK);
    for (const CNA_CHECKSUM_OFFLOAD_VALUES* list :
         {&caps.overall, &caps.ipv4Checksum, &caps.tcpIpv4, &caps.tcpIpv6, &caps.udpIpv4, &caps.udpIpv6}) {
        // Outside demo mode all six lists are alike, the overall one included: 1, 3, 4 and 5,
        // without the 2 that demo mode offers for single protocols.
        ASSERT_EQ(list->count, 4u);
        EXPECT_EQ(list->values[0], 1u);
        EXPECT_EQ(list->values[1], 3u);
        EXPECT_EQ(list->values[2], 4u);
        EXPECT_EQ(list->values[3], 5u);
        // The fifth slot keeps its fill, so nothing is written beyond the count of 4.
        EXPECT_EQ(list->values[4], 0xEEEEEEEEu);
    }
}

}  // namespace
