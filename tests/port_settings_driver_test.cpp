// Driver-parameter port settings in demo mode: which keys each setter
// writes and each getter reads, the conversions, where a missing key stops
// a call, and what stays untouched.
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "port_settings_support.h"

namespace {

using settingstest::DemoPortTest;
using settingstest::kBogusHandle;

using Keys = std::map<std::string, std::string>;

// Field order here is the order of the expected strings below: general, IPv4, TCP over IPv4, TCP
// over IPv6, UDP over IPv4, UDP over IPv6. In "7 8 5 2 3 4" the 5 is thus tcpIpv4 and the last 4
// udpIpv6.
std::string text(const CNA_CHECKSUM_OFFLOAD_CONFIG& c) {
    return std::to_string(c.general) + " " + std::to_string(c.ipv4) + " " + std::to_string(c.tcpIpv4) + " " +
           std::to_string(c.tcpIpv6) + " " + std::to_string(c.udpIpv4) + " " + std::to_string(c.udpIpv6);
}

// The reserved words are left out of the text; getJumbo checks them apart and adds " dirty" when
// one is not zero.
std::string text(const CNA_JUMBO_FRAMES_CONFIG& c) {
    return std::to_string(c.rxMaxSize) + " " + std::to_string(c.txMaxSize) + " " + std::to_string(c.rxEnabled) + " " +
           std::to_string(c.txEnabled);
}

// One setter call, the keys it must leave in the file, and what the
// matching getter then reports (as text).
struct RoundTrip {
    // Shown by SCOPED_TRACE, so a failure in the loop names its case.
    const char* name;
    std::function<uint32_t(CNA_HANDLE)> set;
    // Maps a key suffix, without the port's prefix, to the exact text expected in the file. A key
    // that a setter writes but a case does not list goes unchecked, as with wol.wakeupEvents in
    // the "kept as given" case.
    Keys written;
    std::function<uint32_t(CNA_HANDLE, std::string*)> get;
    // May differ from what was set: an enabled byte of 2 is stored as "2" but reads back as 1.
    std::string read;
};

// The text is built whatever the status, because GetterStopsAtTheFirstMissingKey compares what a
// failed call leaves behind.
uint32_t getWol(CNA_HANDLE port, std::string* out) {
    CNA_WOL_CONFIG wol;
    // A non-zero fill makes any byte the getter does not write show up: in the reserved bytes as "
    // dirty", elsewhere as a wrong number.
    std::memset(&wol, 0xAB, sizeof wol);
    uint32_t status = cnaGetWOLConfig(port, &wol);
    bool reservedClear = true;
    for (uint8_t b : wol.reserved) reservedClear = reservedClear && b == 0;
    *out = std::to_string(wol.enabled) + " " + std::to_string(wol.wakeupEvents) + (reservedClear ? "" : " dirty");
    return status;
}

uint32_t setWol(CNA_HANDLE port, uint8_t enabled, uint64_t events) {
    CNA_WOL_CONFIG wol{};
    wol.enabled = enabled;
    wol.wakeupEvents = events;
    return cnaSetWOLConfig(port, wol);
}

uint32_t getU32(uint32_t (*getter)(CNA_HANDLE, uint32_t*), CNA_HANDLE port, std::string* out) {
    // A getter that returns without writing would read as 3735928559 here, so an expected "0"
    // proves that the output was cleared.
    uint32_t value = 0xDEADBEEF;
    uint32_t status = getter(port, &value);
    *out = std::to_string(value);
    return status;
}

uint32_t getU8(uint32_t (*getter)(CNA_HANDLE, uint8_t*), CNA_HANDLE port, std::string* out) {
    // Same idea as in getU32, in one byte: an output left alone would read as 238, which no case
    // expects.
    uint8_t value = 0xEE;
    uint32_t status = getter(port, &value);
    *out = std::to_string(value);
    return status;
}

uint32_t getChecksum(CNA_HANDLE port, std::string* out) {
    // The 7 8 and 9 9 mark the general and IPv4 entries, which the getter must leave as they are
    // in both records. The other four start at zero, so this helper cannot tell a cleared entry
    // from an untouched one; ChecksumGetterLeavesLaterEntriesAloneAfterAMissingKey starts from
    // nines for that.
    CNA_CHECKSUM_OFFLOAD_CONFIG config = {7, 8, 0, 0, 0, 0};
    CNA_CHECKSUM_OFFLOAD_CONFIG effective = {9, 9, 0, 0, 0, 0};
    uint32_t status = cnaGetChecksumOffloadConfig(port, &config, &effective);
    *out = text(config) + " / " + text(effective);
    return status;
}

uint32_t getJumbo(CNA_HANDLE port, std::string* out) {
    CNA_JUMBO_FRAMES_CONFIG jumbo;
    // Needed for the partial reads as well: when jumbo.txMaxSize is missing, "9014 0 0 0" can come
    // only from a record cleared before the first key is read.
    std::memset(&jumbo, 0xAB, sizeof jumbo);
    uint32_t status = cnaGetJumboFramesConfig(port, &jumbo);
    *out = text(jumbo) + (jumbo.reserved[0] == 0 && jumbo.reserved[1] == 0 ? "" : " dirty");
    return status;
}

uint32_t getLocalAdmin(CNA_HANDLE port, std::string* out) {
    // Starts at zero, so a getter that wrote nothing would also pass the all-zero case; the case
    // with 02:11:22:aa:bb:cc is the one that proves the address is read.
    CNA_MACADDR mac{};
    uint32_t status = cnaGetLocalAdminAddress(port, &mac);
    *out = cnaMACAddrToStr(mac);
    return status;
}

// Bytes not given stay zero, so mac({}) is the all-zero address. The list must not be longer than
// the array, since the index is not checked; the longest one used has eight bytes.
CNA_MACADDR mac(std::initializer_list<uint8_t> bytes) {
    CNA_MACADDR value{};
    size_t i = 0;
    for (uint8_t b : bytes) value.bytes[i++] = b;
    return value;
}

// One table serves two tests: the round trip itself, and the check that other ports' lines survive
// the same calls. It is built on first use and shared, so the tests must not depend on changing
// it.
const std::vector<RoundTrip>& roundTrips() {
    static const std::vector<RoundTrip> cases = {
        {"wol",
         [](CNA_HANDLE p) { return setWol(p, 1, 6); },
         {{"wol.enabled", "1"}, {"wol.wakeupEvents", "6"}},
         getWol,
         "1 6"},
        {"wol off, wide events",
         [](CNA_HANDLE p) { return setWol(p, 0, 0x123456789ULL); },
         {{"wol.enabled", "0"}, {"wol.wakeupEvents", "4886718345"}},
         getWol,
         "0 4886718345"},
        {"wol enabled byte kept as given",
         [](CNA_HANDLE p) { return setWol(p, 2, 0); },
         {{"wol.enabled", "2"}},
         getWol,
         "1 0"},
        {"giant send, whole word",
         [](CNA_HANDLE p) { return cnaSetGiantSendOffloadEnabled(p, 0xFFFFFFF4u); },
         {{"giantSendOffload", "4294967284"}},
         [](CNA_HANDLE p, std::string* o) { return getU32(cnaGetGiantSendOffloadEnabled, p, o); },
         "4294967284"},
        {"rss off",
         [](CNA_HANDLE p) { return cnaSetRSSModeEnabled(p, 0); },
         {{"rssEnabled", "0"}},
         [](CNA_HANDLE p, std::string* o) { return getU8(cnaGetRSSModeEnabled, p, o); },
         "0"},
        {"rss byte kept, read as flag",
         [](CNA_HANDLE p) { return cnaSetRSSModeEnabled(p, 7); },
         {{"rssEnabled", "7"}},
         [](CNA_HANDLE p, std::string* o) { return getU8(cnaGetRSSModeEnabled, p, o); },
         "1"},
        // The general and IPv4 entries are neither stored nor read.
        {"checksum",
         [](CNA_HANDLE p) {
             // The effective record differs from the configured one in a single place: UDP over
             // IPv4 is configured as 2 and reported as 5, while 3, 4 and 1 come back unchanged.
             // The first two values, 1 and 4, appear nowhere, so the getter's text keeps its 7 8
             // and 9 9.
             return cnaSetChecksumOffloadConfig(p, {1, 4, 3, 4, 2, 1});
         },
         {{"tcp.ipv4.checksumOptions", "3"},
          {"tcp.ipv6.checksumOptions", "4"},
          {"udp.ipv4.checksumOptions", "2"},
          {"udp.ipv6.checksumOptions", "1"}},
         getChecksum,
         "7 8 3 4 2 1 / 9 9 3 4 5 1"},
        {"large send: v1 over IPv4 and v2 over IPv6 kept",
         [](CNA_HANDLE p) { return cnaSetLargeSendOffloadEnabled(p, 0xF); },
         {{"ipv4.lsoEnabled", "1"}, {"ipv4.v2.lsoEnabled", "1"}, {"ipv6.v2.lsoEnabled", "1"}},
         [](CNA_HANDLE p, std::string* o) { return getU32(cnaGetLargeSendOffloadEnabled, p, o); },
         std::to_string(CNA_OFFLOAD_FLAG_TSO_V1_IPV4 | CNA_OFFLOAD_FLAG_TSO_V2_IPV6)},
        {"large send: bits 1 and 4 are not stored",
         [](CNA_HANDLE p) {
             // All three keys must exist and are rewritten as "0", ipv4.v2.lsoEnabled included,
             // although one of the flags is the IPv4 v2 one. The call still succeeds and gives no
             // sign that the flags were dropped.
             return cnaSetLargeSendOffloadEnabled(p, CNA_OFFLOAD_FLAG_LSO | CNA_OFFLOAD_FLAG_TSO_V2_IPV4);
         },
         {{"ipv4.lsoEnabled", "0"}, {"ipv4.v2.lsoEnabled", "0"}, {"ipv6.v2.lsoEnabled", "0"}},
         [](CNA_HANDLE p, std::string* o) { return getU32(cnaGetLargeSendOffloadEnabled, p, o); },
         "0"},
        {"jumbo",
         [](CNA_HANDLE p) {
             // The receive and transmit values differ in both pairs, so that a setter or getter
             // that swaps the directions is caught.
             return cnaSetJumboFramesConfig(p, {9000, 1500, 0, 1, {0, 0}});
         },
         {{"jumbo.rxMaxSize", "9000"}, {"jumbo.txMaxSize", "1500"}, {"jumbo.rxEnabled", "0"}, {"jumbo.txEnabled", "1"}},
         getJumbo,
         "9000 1500 0 1"},
        {"locally administered address",
         [](CNA_HANDLE p) {
             // Eight bytes go in, but the file gets six of them as bare lowercase hex; the
             // trailing 0x99 pair is dropped. The getter's text has colons, which come from
             // cnaMACAddrToStr and not from the file.
             return cnaSetLocalAdminAddress(p, mac({0x02, 0x11, 0x22, 0xaa, 0xbb, 0xcc, 0x99, 0x99}));
         },
         {{"assigned.mac.address", "021122aabbcc"}},
         getLocalAdmin,
         "02:11:22:aa:bb:cc"},
        {"all-zero address is written too",
         [](CNA_HANDLE p) { return cnaSetLocalAdminAddress(p, mac({})); },
         {{"assigned.mac.address", "000000000000"}},
         getLocalAdmin,
         "00:00:00:00:00:00"},
    };
    return cases;
}

// Gives the suite its own name; the open port, the settings file and the key helpers come from the
// base. port_ is port 0 of adapter 0, as the tests that look at other ports assume.
class DriverSettingsTest : public DemoPortTest {};

TEST_F(DriverSettingsTest, SettersWriteTheirKeysAndGettersReadThemBack) {
    for (const RoundTrip& trip : roundTrips()) {
        SCOPED_TRACE(trip.name);
        // Restores the starting file for each case. Without it, a getter could pass on a key that
        // an earlier case wrote, as with the two rssEnabled cases.
        machine_->rewrite(text_);
        // ASSERT ends the whole test, later cases included, since the checks after it would mean
        // nothing if the setter had failed.
        ASSERT_EQ(trip.set(port_), CNA_STATUS_OK);
        for (const auto& [suffix, expected] : trip.written) EXPECT_EQ(portValue(suffix), expected) << suffix;
        std::string read;
        EXPECT_EQ(trip.get(port_, &read), CNA_STATUS_OK);
        EXPECT_EQ(read, trip.read);
    }
}

TEST_F(DriverSettingsTest, SettersChangeOnlyTheirOwnPortsKeys) {
    for (const RoundTrip& trip : roundTrips()) {
        SCOPED_TRACE(trip.name);
        machine_->rewrite(text_);
        ASSERT_EQ(trip.set(port_), CNA_STATUS_OK);
        std::string after = machine_->content();
        // The two blocks belong to the next port on the same adapter and to the first port of the
        // next adapter. Each must still be found word for word, so a changed value or a reordered
        // line in them fails the test.
        for (const std::string& other : {settingstest::settingLines(0, 1), settingstest::settingLines(1, 0)})
            EXPECT_NE(after.find(other), std::string::npos);
    }
}

TEST_F(DriverSettingsTest, GettersReadTheFileAsItIs) {
    std::string read;
    EXPECT_EQ(getWol(port_, &read), CNA_STATUS_OK);
    // These numbers are the starting file's own values, and other tests rely on them: the partial
    // cases expect 100 wake-up events to survive and 9014 to be read before a missing key.
    EXPECT_EQ(read, "1 100");
    EXPECT_EQ(getU32(cnaGetGiantSendOffloadEnabled, port_, &read), CNA_STATUS_OK);
    EXPECT_EQ(read, "4");
    EXPECT_EQ(getU8(cnaGetHeaderDataSplitEnabled, port_, &read), CNA_STATUS_OK);
    // The file holds "true" for this key, not a number, so this also covers the conversion of that
    // word to 1.
    EXPECT_EQ(read, "1");
    EXPECT_EQ(getU8(cnaGetRSSModeEnabled, port_, &read), CNA_STATUS_OK);
    EXPECT_EQ(read, "1");
    EXPECT_EQ(getChecksum(port_, &read), CNA_STATUS_OK);
    // Configured 5 2 3 4 becomes effective 5 5 3 4: the code 2 is again reported as 5, here for
    // TCP over IPv6.
    EXPECT_EQ(read, "7 8 5 2 3 4 / 9 9 5 5 3 4");
    EXPECT_EQ(getU32(cnaGetLargeSendOffloadEnabled, port_, &read), CNA_STATUS_OK);
    EXPECT_EQ(read, std::to_string(CNA_OFFLOAD_FLAG_TSO_V1_IPV4));
    EXPECT_EQ(getJumbo(port_, &read), CNA_STATUS_OK);
    EXPECT_EQ(read, "9014 1514 1 0");
}

// The setter stores "headerDataSplit"; the getter reads
// "headerDataSplitEnabled", which the setter never changes.
TEST_F(DriverSettingsTest, HeaderDataSplitSetterWritesAKeyTheGetterDoesNotRead) {
    ASSERT_EQ(cnaSetHeaderDataSplitEnabled(port_, 0), CNA_STATUS_OK);
    EXPECT_EQ(portValue("headerDataSplit"), "0");
    EXPECT_EQ(portValue("headerDataSplitEnabled"), "true");
    // 3 is stored as given and not reduced to 1, as with the RSS byte.
    ASSERT_EQ(cnaSetHeaderDataSplitEnabled(port_, 3), CNA_STATUS_OK);
    EXPECT_EQ(portValue("headerDataSplit"), "3");
    uint8_t enabled = 0;
    EXPECT_EQ(cnaGetHeaderDataSplitEnabled(port_, &enabled), CNA_STATUS_OK);
    EXPECT_EQ(enabled, 1);
    // headerDataSplitEnabled is still present at this point, so the failure shows that the setter
    // does not fall back to the getter's key.
    dropKeys({"headerDataSplit"});
    EXPECT_EQ(cnaSetHeaderDataSplitEnabled(port_, 1), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
}

TEST_F(DriverSettingsTest, ChecksumEffectiveRecordIsOptional) {
    CNA_CHECKSUM_OFFLOAD_CONFIG config{};
    EXPECT_EQ(cnaGetChecksumOffloadConfig(port_, &config, nullptr), CNA_STATUS_OK);
    // The zeros are those the record was declared with: the getter writes neither of the first two
    // entries.
    EXPECT_EQ(text(config), "0 0 5 2 3 4");
    // Only the second record may be null; the first is required even if the caller wants just the
    // effective values.
    EXPECT_EQ(cnaGetChecksumOffloadConfig(port_, nullptr, &config), CNA_STATUS_INVALID_PARAMETER);
}

// Demo ports take the codes 1 to 5 for TCP and UDP; the general and IPv4
// entries are not tested.
TEST_F(DriverSettingsTest, ChecksumCodesOutsideTheCapabilitiesWriteNothing) {
    // Each row has one bad code, in a different one of the four TCP and UDP entries. The last row
    // matters most: its first three codes are good, so an unchanged file proves that all four are
    // checked before the first key is written.
    const CNA_CHECKSUM_OFFLOAD_CONFIG refused[] = {
        {5, 5, 0, 5, 5, 5}, {5, 5, 5, 6, 5, 5}, {5, 5, 5, 5, 99, 5}, {5, 5, 5, 5, 5, 0xFFFFFFFFu}};
    for (const CNA_CHECKSUM_OFFLOAD_CONFIG& config : refused) {
        SCOPED_TRACE(text(config));
        EXPECT_EQ(cnaSetChecksumOffloadConfig(port_, config), CNA_STATUS_OUT_OF_RANGE);
        EXPECT_EQ(machine_->content(), text_);
    }
    // 0 and 77 would be refused in a TCP or UDP entry, but pass here because they stand in the
    // general and IPv4 entries.
    EXPECT_EQ(cnaSetChecksumOffloadConfig(port_, {0, 77, 1, 2, 3, 4}), CNA_STATUS_OK);
    EXPECT_EQ(cnaSetChecksumOffloadConfig(kBogusHandle, {0, 77, 1, 2, 3, 4}), CNA_STATUS_INVALID_HANDLE);
}

// A setter that meets a missing key stops there: keys before it are
// written, keys after it keep their old values.
struct PartialSet {
    const char* name;
    std::function<uint32_t(CNA_HANDLE)> set;
    // Removed from the file before the call. It must be a key the setter writes, or the call would
    // succeed.
    std::string missing;
    Keys written;
    // Keys the setter would have reached later, with the values of the starting file; the case
    // must ask for a different value, or the check could not fail.
    Keys untouched;
};

TEST_F(DriverSettingsTest, SetterStopsAtTheFirstMissingKey) {
    // Together the cases pin the order of the writes: wol.enabled before wakeupEvents, the TCP
    // keys before the UDP ones, both IPv4 large-send keys before the IPv6 one, jumbo sizes before
    // jumbo flags. Nothing is rolled back, so a change of order changes what a failed call leaves
    // in the file.
    const PartialSet cases[] = {
        {"wol", [](CNA_HANDLE p) { return setWol(p, 0, 9); }, "wol.enabled", {}, {{"wol.wakeupEvents", "100"}}},
        {"wol events", [](CNA_HANDLE p) { return setWol(p, 0, 9); }, "wol.wakeupEvents", {{"wol.enabled", "0"}}, {}},
        {"checksum",
         [](CNA_HANDLE p) {
             return cnaSetChecksumOffloadConfig(p, {1, 1, 1, 1, 1, 1});
         },
         "udp.ipv4.checksumOptions",
         {{"tcp.ipv4.checksumOptions", "1"}, {"tcp.ipv6.checksumOptions", "1"}},
         {{"udp.ipv6.checksumOptions", "4"}}},
        {"large send",
         [](CNA_HANDLE p) { return cnaSetLargeSendOffloadEnabled(p, CNA_OFFLOAD_FLAG_TSO_V2_IPV6); },
         "ipv4.v2.lsoEnabled",
         {{"ipv4.lsoEnabled", "0"}},
         {{"ipv6.v2.lsoEnabled", "0"}}},
        {"jumbo",
         [](CNA_HANDLE p) {
             // The sizes asked for differ from the stored 9014 and 1514, and txEnabled from the
             // stored 0, so written and untouched keys can be told apart.
             return cnaSetJumboFramesConfig(p, {1500, 1500, 0, 1, {0, 0}});
         },
         "jumbo.rxEnabled",
         {{"jumbo.rxMaxSize", "1500"}, {"jumbo.txMaxSize", "1500"}},
         {{"jumbo.txEnabled", "0"}}},
        {"giant send", [](CNA_HANDLE p) { return cnaSetGiantSendOffloadEnabled(p, 8); }, "giantSendOffload", {}, {}},
        {"rss", [](CNA_HANDLE p) { return cnaSetRSSModeEnabled(p, 0); }, "rssEnabled", {}, {}},
        {"address",
         [](CNA_HANDLE p) {
             return cnaSetLocalAdminAddress(p, mac({1, 2, 3, 4, 5, 6}));
         },
         "assigned.mac.address",
         {},
         {}},
    };
    for (const PartialSet& c : cases) {
        SCOPED_TRACE(c.name);
        machine_->rewrite(text_);
        // Must follow the rewrite, which would put the key back.
        dropKeys({c.missing});
        EXPECT_EQ(c.set(port_), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
        EXPECT_FALSE(portHas(c.missing)) << "a missing key is never created";
        for (const auto& [suffix, expected] : c.written) EXPECT_EQ(portValue(suffix), expected) << suffix;
        for (const auto& [suffix, expected] : c.untouched) EXPECT_EQ(portValue(suffix), expected) << suffix;
    }
}

// A getter that meets a missing key returns 25; what was read before keeps
// its value, and the getters that clear their record show zeros after it.
struct PartialGet {
    const char* name;
    std::string missing;
    std::function<uint32_t(CNA_HANDLE, std::string*)> get;
    // The text of the output after the failed call. Where it equals a complete read, as in "jumbo
    // last", the status alone shows the failure.
    std::string read;
};

TEST_F(DriverSettingsTest, GetterStopsAtTheFirstMissingKey) {
    // "large send needs both keys" gives 0 although ipv4.lsoEnabled was read and is on: the flags
    // are not handed out in part, unlike the wake-up and jumbo records, which keep the fields read
    // so far.
    const PartialGet cases[] = {
        {"wol enabled", "wol.enabled", getWol, "0 0"},
        {"wol events", "wol.wakeupEvents", getWol, "1 0"},
        {"giant send", "giantSendOffload",
         [](CNA_HANDLE p, std::string* o) { return getU32(cnaGetGiantSendOffloadEnabled, p, o); }, "0"},
        {"header-data split", "headerDataSplitEnabled",
         [](CNA_HANDLE p, std::string* o) { return getU8(cnaGetHeaderDataSplitEnabled, p, o); }, "0"},
        {"rss", "rssEnabled", [](CNA_HANDLE p, std::string* o) { return getU8(cnaGetRSSModeEnabled, p, o); }, "0"},
        // The effective record follows what was read, even after the failure.
        {"checksum", "tcp.ipv6.checksumOptions", getChecksum, "7 8 5 0 0 0 / 9 9 5 0 0 0"},
        {"large send needs both keys", "ipv6.v2.lsoEnabled",
         [](CNA_HANDLE p, std::string* o) { return getU32(cnaGetLargeSendOffloadEnabled, p, o); }, "0"},
        {"jumbo", "jumbo.txMaxSize", getJumbo, "9014 0 0 0"},
        {"jumbo last", "jumbo.txEnabled", getJumbo, "9014 1514 1 0"},
    };
    for (const PartialGet& c : cases) {
        SCOPED_TRACE(c.name);
        machine_->rewrite(text_);
        dropKeys({c.missing});
        std::string read;
        EXPECT_EQ(c.get(port_, &read), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
        EXPECT_EQ(read, c.read);
    }
}

TEST_F(DriverSettingsTest, ChecksumGetterLeavesLaterEntriesAloneAfterAMissingKey) {
    dropKeys({"tcp.ipv6.checksumOptions"});
    // The nines show how far the call gets: the entry whose key is missing becomes 0, and the two
    // UDP entries after it are not reached. With getChecksum all three would read 0.
    CNA_CHECKSUM_OFFLOAD_CONFIG config = {7, 8, 9, 9, 9, 9};
    EXPECT_EQ(cnaGetChecksumOffloadConfig(port_, &config, nullptr), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
    EXPECT_EQ(text(config), "7 8 5 0 9 9");
}

TEST_F(DriverSettingsTest, AnUnresolvedHandleLeavesTheRssOutputAlone) {
    uint8_t enabled = 0x5A;
    EXPECT_EQ(cnaGetRSSModeEnabled(kBogusHandle, &enabled), CNA_STATUS_INVALID_HANDLE);
    // With a valid handle and a missing key the same getter does give 0, so it clears its output
    // after resolving the handle, while the giant-send getter below clears first.
    EXPECT_EQ(enabled, 0x5A);
    uint32_t flags = 0x5A;
    EXPECT_EQ(cnaGetGiantSendOffloadEnabled(kBogusHandle, &flags), CNA_STATUS_INVALID_HANDLE);
    EXPECT_EQ(flags, 0u) << "cleared before the handle is resolved";
}

TEST_F(DriverSettingsTest, AnotherPortHasItsOwnKeys) {
    CNA_HANDLE other = 0;
    ASSERT_EQ(cnaOpenPortByAdapter(adapter_, 1, &other), CNA_STATUS_OK);
    // 4000 and 4001 occur in neither port's starting values, so reading them back proves which
    // port's keys were written.
    ASSERT_EQ(cnaSetJumboFramesConfig(other, {4000, 4001, 1, 1, {0, 0}}), CNA_STATUS_OK);
    EXPECT_EQ(machine_->value(settingstest::portKey(0, 1, "jumbo.rxMaxSize")), "4000");
    EXPECT_EQ(portValue("jumbo.rxMaxSize"), "9014");
    std::string read;
    EXPECT_EQ(getJumbo(other, &read), CNA_STATUS_OK);
    EXPECT_EQ(read, "4000 4001 1 1");
}

}  // namespace
