// MAC statistics in demo mode: the 42 named counters from their keys, in
// record order, the rest always zero.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "port_settings_support.h"

namespace {

using settingstest::counterNames;
using settingstest::DemoPortTest;
using settingstest::kBogusHandle;

// Checks cnaGetXGMACStatistics against a demo file in which a counter's value encodes its place,
// so a value read into the wrong slot shows. A test fills the record with 0xEE, makes the call and
// then looks at the record as a flat array of 105 64-bit counters: the first 42 have names and
// keys, the other 63 have none. Tests that need a gap remove keys of port (0, 0) from the file
// after the fixture has opened that port.
const uint64_t* counters(const XgmacStatistics& statistics) { return reinterpret_cast<const uint64_t*>(&statistics); }

// No counter starts out as zero, so a zero found after the call was written by the call.
XgmacStatistics dirtyRecord() {
    XgmacStatistics statistics;
    std::memset(&statistics, 0xEE, sizeof statistics);
    return statistics;
}

class StatisticsTest : public DemoPortTest {};

TEST_F(StatisticsTest, NamedCountersComeFromTheirKeysTheRestIsZero) {
    XgmacStatistics statistics = dirtyRecord();
    ASSERT_EQ(cnaGetXGMACStatistics(port_, &statistics), CNA_STATUS_OK);
    for (size_t i = 0; i < 42; ++i) EXPECT_EQ(counters(statistics)[i], 1000 + i) << counterNames()[i];
    for (size_t i = 42; i < 105; ++i) EXPECT_EQ(counters(statistics)[i], 0u) << i;
    // The named fields tie the index to the layout: rxOctetsOK is entry 17 of counterNames(),
    // hence 1017.
    EXPECT_EQ(statistics.txPkts, 1000u);
    EXPECT_EQ(statistics.rxOctetsOK, 1017u);
    EXPECT_EQ(statistics.rxLengthError, 1030u);
    EXPECT_EQ(statistics.rxPausePkts, 1041u);
}

TEST_F(StatisticsTest, CountersAre64BitWide) {
    // The old lines go first so that each key stands once in the file. The new values are the
    // largest 64-bit number in decimal and 2^32 in hexadecimal; 32-bit storage would lose both.
    dropKeys({"stats.gmac.txOctets", "stats.gmac.rxOctets"});
    machine_->rewrite(machine_->content() + settingstest::portKey(0, 0, "stats.gmac.txOctets") +
                      "=18446744073709551615\n" + settingstest::portKey(0, 0, "stats.gmac.rxOctets") +
                      "=0x100000000\n");
    XgmacStatistics statistics = dirtyRecord();
    ASSERT_EQ(cnaGetXGMACStatistics(port_, &statistics), CNA_STATUS_OK);
    EXPECT_EQ(statistics.txOctets, UINT64_MAX);
    EXPECT_EQ(statistics.rxOctets, 0x100000000ull);
}

// A file with only the first 20 keys: counters 0 to 19 are filled and the
// result is 25.
TEST_F(StatisticsTest, AMissingKeyStopsTheReading) {
    std::vector<std::string> later;
    for (size_t i = 20; i < 42; ++i) later.push_back("stats.gmac." + counterNames()[i]);
    dropKeys(later);
    XgmacStatistics statistics = dirtyRecord();
    EXPECT_EQ(cnaGetXGMACStatistics(port_, &statistics), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
    for (size_t i = 0; i < 20; ++i) EXPECT_EQ(counters(statistics)[i], 1000 + i) << counterNames()[i];
    for (size_t i = 20; i < 105; ++i) EXPECT_EQ(counters(statistics)[i], 0u) << i;
}

TEST_F(StatisticsTest, CountersAfterAGapAreNotRead) {
    dropKeys({"stats.gmac.rxOctetsOK"});
    XgmacStatistics statistics = dirtyRecord();
    EXPECT_EQ(cnaGetXGMACStatistics(port_, &statistics), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
    // rxOctets is counter 16, the last before the gap. rxPkts, counter 18, still has its key but
    // stays zero.
    EXPECT_EQ(statistics.rxOctets, 1016u);
    EXPECT_EQ(statistics.rxOctetsOK, 0u);
    EXPECT_EQ(statistics.rxPkts, 0u);
}

TEST_F(StatisticsTest, FailuresLeaveAZeroRecord) {
    XgmacStatistics statistics = dirtyRecord();
    EXPECT_EQ(cnaGetXGMACStatistics(kBogusHandle, &statistics), CNA_STATUS_INVALID_HANDLE);
    for (size_t i = 0; i < 105; ++i) ASSERT_EQ(counters(statistics)[i], 0u) << i;
    EXPECT_EQ(cnaGetXGMACStatistics(port_, nullptr), CNA_STATUS_INVALID_PARAMETER);
    ASSERT_EQ(std::remove(machine_->path().c_str()), 0);
    // The first call zeroed the record, so it is dirtied again to show that this failure clears it
    // too.
    statistics = dirtyRecord();
    EXPECT_EQ(cnaGetXGMACStatistics(port_, &statistics), CNA_STATUS_ACCESS_DENIED);
    for (size_t i = 0; i < 105; ++i) ASSERT_EQ(counters(statistics)[i], 0u) << i;
}

TEST_F(StatisticsTest, EachPortReadsItsOwnCounters) {
    CNA_HANDLE adapter = 0;
    CNA_HANDLE port = 0;
    ASSERT_EQ(cnaOpenAdapter(1, &adapter), CNA_STATUS_OK);
    ASSERT_EQ(cnaOpenPortByAdapter(adapter, 1, &port), CNA_STATUS_OK);
    XgmacStatistics statistics = dirtyRecord();
    ASSERT_EQ(cnaGetXGMACStatistics(port, &statistics), CNA_STATUS_OK);
    // Port (1, 1) has n = 11 in settingLines, so its counters start at 1000 * 12.
    EXPECT_EQ(statistics.txPkts, 12000u);
    EXPECT_EQ(statistics.rxPausePkts, 12041u);
}

}  // namespace
