// The adapter number table and its one-time numbering pass.
#include <unistd.h>

#include <string>

#include "cnaAdapters.h"
#include "cnaHandles.h"
#include "ports_support.h"

using namespace cna;

namespace {

using namespace portstest;

// Numbers are given in order of first sight, from 0, and a serial seen before gets its old number
// back. The table must hold nothing when this starts, or the values shift. "a" gets 2 and not 0
// because case counts.
TEST(AdapterNumbers, SerialsKeepTheirNumbers) {
    EXPECT_EQ(getAdapterNumber("A"), 0u);
    EXPECT_EQ(getAdapterNumber("B"), 1u);
    EXPECT_EQ(getAdapterNumber("A"), 0u);
    EXPECT_EQ(getAdapterNumber("a"), 2u) << "exact comparison";
}

// The 32 serials S0 to S31 take numbers 0 to 31 and fill the table. Later ones share 32, one past
// the last entry, while stored ones are still found.
TEST(AdapterNumbers, AFullTableSharesOneNumber) {
    for (uint32_t i = 0; i < 32; ++i) ASSERT_EQ(getAdapterNumber(("S" + std::to_string(i)).c_str()), i);
    EXPECT_EQ(getAdapterNumber("new1"), 32u);
    EXPECT_EQ(getAdapterNumber("new2"), 32u);
    EXPECT_EQ(getAdapterNumber("S31"), 31u);
}

class AdapterNumberPass : public DemoTest {};

TEST_F(AdapterNumberPass, NumbersFollowTheFile) {
    load();
    ASSERT_EQ(initAdapterNumbers(), CNA_STATUS_OK);
    // SN1001 is asked for first: without the pass, first sight would give it 0 instead of its
    // place in the file.
    EXPECT_EQ(getAdapterNumber("SN1001"), 1u);
    EXPECT_EQ(getAdapterNumber("SN1000"), 0u);
    EXPECT_EQ(getAdapterNumber("other"), 2u);
}

TEST_F(AdapterNumberPass, AnUnopenableFileIsTriedAgain) {
    load();
    const std::string text = content();
    ASSERT_EQ(::unlink(machine_->path().c_str()), 0);
    EXPECT_EQ(initAdapterNumbers(), CNA_STATUS_ACCESS_DENIED);
    // This creates the file again with SNB as adapter 0 and SNA as adapter 1. SNA getting 1 shows
    // that the second call really read it.
    rewrite(withValue(withValue(text, portKey(0, 0, "serial"), "SNB"), portKey(1, 0, "serial"), "SNA"));
    EXPECT_EQ(initAdapterNumbers(), CNA_STATUS_OK);
    EXPECT_EQ(getAdapterNumber("SNA"), 1u);
}

TEST_F(AdapterNumberPass, AMissingCountEndsThePassForGood) {
    load();
    rewrite(withoutKeys(content(), {kCountKey}));
    EXPECT_EQ(initAdapterNumbers(), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
    // The failed call used up the pass, so this one returns OK without reading serials, and SN1001
    // then gets 0 by first sight.
    EXPECT_EQ(initAdapterNumbers(), CNA_STATUS_OK);
    EXPECT_EQ(getAdapterNumber("SN1001"), 0u) << "nothing was numbered";
}

TEST_F(AdapterNumberPass, DemoIndexOfARecordNeverInTheFile) {
    load();
    AdapterRecord record{};
    std::snprintf(record.serialNumber, sizeof record.serialNumber, "%s", "SNNEW");
    // A stale number that must be replaced by the one the file gives.
    record.demoAdapterNumber = 7;
    CNA_HANDLE handle = 0;
    ASSERT_EQ(cnaAddHandleRecord(HANDLE_KIND_ADAPTER, record, &handle), CNA_STATUS_OK);
    uint32_t number = 0xEE;
    ASSERT_EQ(getDemoAdapterIndex(handle, &number), CNA_STATUS_OK);
    // The file holds adapters 0 and 1, so the new serial goes in as adapter 2 and the count
    // becomes 3.
    EXPECT_EQ(number, 2u);
    EXPECT_EQ(value(portKey(2, 0, "serial")), "SNNEW");
    EXPECT_EQ(value(kCountKey), "3");
    std::shared_ptr<AdapterRecord> stored;
    ASSERT_EQ(cnaGetAdapterRecord(handle, &stored), CNA_STATUS_OK);
    EXPECT_EQ(stored->demoAdapterNumber, 2u) << "the record remembers the number";
    // Now the fast path: nothing more is written.
    const std::string after = content();
    ASSERT_EQ(getDemoAdapterIndex(handle, &number), CNA_STATUS_OK);
    EXPECT_EQ(content(), after);
}

}  // namespace
