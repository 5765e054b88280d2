// The driver's own port methods on a simulated machine: the MAC counters
// in either width mapped onto the statistics record, and the DCBX
// parameter sets behind the operational DCBX state.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "host/faults.h"
#include "netzelapi.h"
#include "support/demo_test.h"
#include "support/host_test.h"

namespace {

using testenv::LogCapture;

constexpr const char* kMethods = "TV_FibrePortNPIVMethods";

class DriverMethods : public testenv::HostTest {
protected:
    // Edits go through change() while the library stays loaded, so a test can open the port once
    // and see a new DCBX state on its next call. The port is always SNA/0, so a test has to create
    // that adapter first.
    void editDcbx(const std::function<void(sim::DcbxState&)>& edit) {
        change([&](sim::Host& machine) { edit(machine.findPort("SNA/0")->dcbx); });
    }
};

// Views the record as 105 counters of 8 bytes, 840 in all, so that fields can be reached by index.
// The copy takes the record's own size, which must not exceed the array.
std::array<uint64_t, 105> countersOf(const XgmacStatistics& statistics) {
    std::array<uint64_t, 105> counters{};
    std::memcpy(counters.data(), &statistics, sizeof statistics);
    return counters;
}

// ---- statistics -------------------------------------------------------------------

// The driver's counter i carries the value 1000 + i; the record shows each
// at the place of its name.
TEST_F(DriverMethods, CountersLandAtTheirNames) {
    host.adapter("SNA").ports(1);
    // The driver hands out 89 counters, 0 to 88: 89 * 8 = 712 bytes when wide, 89 * 4 = 356 when
    // narrow. Both widths have to give the same record.
    for (uint32_t width : {712u, 356u}) {
        SCOPED_TRACE(width);
        auto& port = host.port("SNA/0").port();
        port.xgmacWidth = width;
        for (size_t i = 0; i < port.xgmac.size(); ++i) port.xgmac[i] = 1000 + i;
        start();
        XgmacStatistics statistics;
        // The fill makes untouched bytes visible: a field that reads 0 afterwards was set to 0 by
        // the call.
        std::memset(&statistics, 0xEE, sizeof statistics);
        ASSERT_EQ(cnaGetXGMACStatistics(openPort("SNA/0"), &statistics), CNA_STATUS_OK);
        EXPECT_EQ(statistics.txPkts, 1000u);
        EXPECT_EQ(statistics.txOversizePkts, 1015u);
        EXPECT_EQ(statistics.rxOctets, 1016u);
        EXPECT_EQ(statistics.rxOctetsOK, 0u) << "driver counter 17 is not carried";
        EXPECT_EQ(statistics.rxPkts, 1018u);
        EXPECT_EQ(statistics.rxPktsOK, 0u) << "driver counter 19 is not carried";
        EXPECT_EQ(statistics.rxAlignError, 1029u);
        EXPECT_EQ(statistics.rxSymbolError, 1030u);
        EXPECT_EQ(statistics.rxInternalMACError, 1031u);
        EXPECT_EQ(statistics.rxControlPkts, 1032u);
        EXPECT_EQ(statistics.rxPausePkts, 1033u);
        EXPECT_EQ(statistics.rxPkts64Octets, 1034u);
        EXPECT_EQ(statistics.rxPkts1024to1518Octets, 1039u);
        EXPECT_EQ(statistics.rxPkts1519toMaxOctets, 1040u);
        EXPECT_EQ(statistics.rxLengthError, 1041u);
        EXPECT_EQ(statistics.driverCounter42, 1042u);
        EXPECT_EQ(statistics.driverCounter88, 1088u);
        auto counters = countersOf(statistics);
        // The record is longer than the driver's data by 16 counters, 89 to 104, and the call has
        // to clear them.
        for (size_t i = 89; i < 105; ++i) EXPECT_EQ(counters[i], 0u) << "reserved counter " << i;
        cnaFreeLibrary();
    }
}

TEST_F(DriverMethods, NarrowCountersHaveAZeroUpperHalf) {
    host.adapter("SNA").ports(1);
    host.port("SNA/0").xgmacWidth(356);
    // With all 32 bits set, a counter widened as a signed number would come out as 2^64 - 1
    // instead of 4294967295.
    host.port("SNA/0").port().xgmac[0] = 0xFFFFFFFFu;
    host.port("SNA/0").port().xgmac[1] = 0x1234567890ull;  // only the low half travels
    start();
    XgmacStatistics statistics{};
    ASSERT_EQ(cnaGetXGMACStatistics(openPort("SNA/0"), &statistics), CNA_STATUS_OK);
    EXPECT_EQ(statistics.txPkts, 4294967295u);
    EXPECT_EQ(statistics.txOctets, 0x34567890u);
}

TEST_F(DriverMethods, StatisticsThatTheMethodDoesNotGive) {
    host.adapter("SNA").ports(1);
    host.port("SNA/0").counter("txPkts", 5);
    start();
    CNA_HANDLE port = openPort("SNA/0");
    // Faults on the method's output share this prefix; the parameter name added to it picks the
    // value that is replaced or left out.
    const std::string out = std::string("wmi.out ") + kMethods + " * TVGetXGMACStatistics ";
    // The stated length must be one of the two known widths and agree with the buffer, so 356 is
    // refused while the buffer holds 712 bytes. A missing Status is an error, but a Status of 5 is
    // only logged and the counters are still delivered.
    const struct {
        std::string knob;
        std::string value;
        uint32_t status;
        const char* logged;
    } cases[] = {
        {out + "XGMACDataLength", "i4:800", CNA_STATUS_WMI_QUERY_ERROR,
         "unexpected XGMACDataLength parameter size [800]"},
        {out + "XGMACDataLength", "i4:356", CNA_STATUS_WMI_QUERY_ERROR, "holds 712 bytes, not the 356 stated"},
        {out + "XGMACDataBuffer", "u8[]:0500000000000000", CNA_STATUS_WMI_QUERY_ERROR,
         "holds 8 bytes, not the 712 stated"},
        {out + "XGMACDataBuffer", "missing", CNA_STATUS_WMI_QUERY_ERROR, "XGMACDataBuffer parameter"},
        {out + "Status", "missing", CNA_STATUS_WMI_QUERY_ERROR, "TVGetXGMACStatistics Status response"},
        {out + "Status", "i4:5", CNA_STATUS_OK, "TVGetXGMACStatistics returned error status 5"},
        {std::string("wmi.method ") + kMethods + " * TVGetXGMACStatistics", "fail", CNA_STATUS_WMI_QUERY_ERROR,
         "TVGetXGMACStatistics() failed with eror"},
        {std::string("wmi.get-object ") + kMethods, "fail", CNA_STATUS_WMI_QUERY_ERROR, "class object"},
        {std::string("wmi.get-method ") + kMethods + " TVGetXGMACStatistics", "fail", CNA_STATUS_WMI_QUERY_ERROR,
         "input parameters"},
        {std::string("wmi.put ") + kMethods + " TVGetXGMACStatistics DataLength", "fail", CNA_STATUS_WMI_QUERY_ERROR,
         "input parameter DataLength to 1024 bytes"},
        {std::string("wmi.relpath ") + kMethods + " *", "missing", CNA_STATUS_WMI_QUERY_ERROR, "__Relpath property"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.knob + " " + c.value);
        // The port was opened before any fault was set, so each fault meets only the statistics
        // call, and clearing first keeps the cases apart.
        clearFaults();
        setFault(c.knob, c.value);
        LogCapture log;
        XgmacStatistics statistics;
        std::memset(&statistics, 0xEE, sizeof statistics);
        EXPECT_EQ(cnaGetXGMACStatistics(port, &statistics), c.status);
        EXPECT_TRUE(log.has(c.logged));
        // The 5 set on the machine marks delivered data. After an error the field reads 0, not the
        // fill, so the caller does not find old contents there.
        EXPECT_EQ(statistics.txPkts, c.status == CNA_STATUS_OK ? 5u : 0u);
    }
}

// ---- DCBX -------------------------------------------------------------------------

// The machine's DCBX sets: operational (types 0 and 1 valid), and FCoE on
// priority 3 in group 1 with 40 %; the flash's parameter block sets both
// bandwidth flags.
TEST_F(DriverMethods, TheOperationalStateOfTheDefaultSets) {
    host.adapter("SNA").ports(1);
    start();
    CNA_HANDLE port = openPort("SNA/0");
    // 9 is neither answer, so a call that wrote nothing would be noticed.
    uint8_t enabled = 9;
    ASSERT_EQ(cnaGetOperDCBXEnabled(port, &enabled), CNA_STATUS_OK);
    EXPECT_EQ(enabled, 1);
    CNA_BANDWIDTH_CONFIG config;
    std::memset(&config, 0xEE, sizeof config);
    ASSERT_EQ(cnaGetOperBandwidthConfig(port, &config), CNA_STATUS_OK);
    EXPECT_EQ(config.strictPriority, 0);
    EXPECT_EQ(config.fcoeClassOfService, 3);
    EXPECT_EQ(config.fcoePriorityGroupId, 1);
    EXPECT_EQ(config.fcoeBandwidthPercent, 40);
    EXPECT_EQ(config.bandwidthFlag1, 1);
    EXPECT_EQ(config.fcoePfcEnabled, 1);
    EXPECT_EQ(config.lanPriorityGroupId, 0);
    EXPECT_EQ(config.bandwidthFlag2, 1);
    EXPECT_EQ(config.reserved[0], 0);
}

TEST_F(DriverMethods, TheFCoEPriorityAndItsGroup) {
    host.adapter("SNA").ports(1);
    start();
    CNA_HANDLE port = openPort("SNA/0");
    // Groups 1, 2, 3, 4, 6, 5, 8, 7 for priorities 0 to 7; the buffer then
    // carries 0x21, 0x43, 0x65, 0x87.
    const std::array<uint8_t, 8> groups{1, 2, 3, 4, 6, 5, 8, 7};
    // The lowest bit set in the bitmap names the FCoE priority: 0x09 has bits 0 and 3 and gives 0.
    // An empty bitmap also gives priority 0, but with the PFC flag off. The LAN group expected is
    // that of the lowest other priority: priority 0, or 1 when FCoE has 0.
    const struct {
        uint8_t bitmap;
        uint32_t status;
        uint8_t cos, group, lanGroup, pfc;
    } cases[] = {
        {0x08, CNA_STATUS_OK, 3, 4, 1, 1},
        {0x00, CNA_STATUS_OK, 0, 1, 2, 0},
        {0x09, CNA_STATUS_OK, 0, 1, 2, 1},
        {0x10, CNA_STATUS_OK, 4, 6, 1, 1},
        {0x20, CNA_STATUS_OK, 5, 5, 1, 1},
        {0x80, CNA_STATUS_OK, 7, 7, 1, 1},
        {0x40, CNA_STATUS_DCBX_DISABLED, 6, 8, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.bitmap));
        editDcbx([&](sim::DcbxState& dcbx) {
            dcbx.pg[2].groups = groups;
            // Group g has 10 + g percent, so the percentage tells which group was looked up:
            // bitmap 0x08 is priority 3, its group is 4, and the share is 14.
            dcbx.pg[2].bandwidth = {10, 11, 12, 13, 14, 15, 16, 17};
            dcbx.pfc[2].enabled = c.bitmap;
        });
        LogCapture log;
        CNA_BANDWIDTH_CONFIG config{};
        ASSERT_EQ(cnaGetOperBandwidthConfig(port, &config), c.status);
        if (c.status != CNA_STATUS_OK) {
            // The FCoE group is 8 here, and 7 is the highest these cases accept. The remaining
            // columns are not compared for a refused group.
            EXPECT_TRUE(log.has("Invalid fcoeGroupID 8"));
            continue;
        }
        EXPECT_EQ(config.fcoeClassOfService, c.cos);
        EXPECT_EQ(config.fcoePriorityGroupId, c.group);
        EXPECT_EQ(config.fcoeBandwidthPercent, 10 + c.group);
        EXPECT_EQ(config.lanPriorityGroupId, c.lanGroup);
        EXPECT_EQ(config.fcoePfcEnabled, c.pfc);
        EXPECT_EQ(config.strictPriority, 0);
    }
    editDcbx([](sim::DcbxState& dcbx) {
        // Group 15 on priority 1 turns strictPriority on, while the FCoE priority 3 sits in the
        // ordinary group 1, so the call succeeds.
        dcbx.pg[2].groups = {0, 15, 0, 1, 0, 0, 0, 0};
        dcbx.pfc[2].enabled = 0x08;
    });
    CNA_BANDWIDTH_CONFIG config{};
    ASSERT_EQ(cnaGetOperBandwidthConfig(port, &config), CNA_STATUS_OK);
    EXPECT_EQ(config.strictPriority, 1);
    // This edit leaves the bitmap at 0x08, so priority 3 is still the FCoE one. Now it has group
    // 15 itself, and that is refused.
    editDcbx([](sim::DcbxState& dcbx) { dcbx.pg[2].groups = {0, 0, 0, 15, 0, 0, 0, 0}; });
    LogCapture log;
    EXPECT_EQ(cnaGetOperBandwidthConfig(port, &config), CNA_STATUS_DCBX_DISABLED);
    EXPECT_TRUE(log.has("Invalid fcoeGroupID 15"));
}

// Only valid sets that name traffic classes count; of several, the last.
TEST_F(DriverMethods, WhichSetsCount) {
    host.adapter("SNA").ports(1);
    start();
    CNA_HANDLE port = openPort("SNA/0");
    // The two calls depend on different sets. Losing the current sets disables the bandwidth
    // answer but leaves the enabled flag at 1; losing the operational ones does the reverse. For
    // the current sets one unusable half, the PFC one, is enough.
    const struct {
        const char* what;
        std::function<void(sim::DcbxState&)> edit;
        uint8_t operational;
        uint32_t bandwidthStatus;
    } cases[] = {
        {"no current sets",
         [](sim::DcbxState& d) {
             d.pg[2].valid = false;
             d.pfc[2].valid = false;
         },
         1, CNA_STATUS_DCBX_DISABLED},
        {"a current set without traffic classes", [](sim::DcbxState& d) { d.pfc[2].trafficClasses = 0; }, 1,
         CNA_STATUS_DCBX_DISABLED},
        {"no operational sets",
         [](sim::DcbxState& d) {
             d.pg[0].valid = false;
             d.pfc[0].trafficClasses = 0;
         },
         0, CNA_STATUS_OK},
        {"a later current set",
         [](sim::DcbxState& d) {
             // The copy takes the set's type along, so slot 1 becomes a current set, and with slot
             // 2 made invalid it is the one that must be found. Group 2 on every priority
             // identifies it.
             d.pg[1] = d.pg[2];
             d.pg[1].groups = {2, 2, 2, 2, 2, 2, 2, 2};
             d.pg[2].valid = false;
         },
         1, CNA_STATUS_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        change([&](sim::Host& machine) {
            // Back to the defaults before each edit, otherwise the changes of one case would carry
            // over into the next.
            machine.findPort("SNA/0")->dcbx = sim::defaultDcbx();
            c.edit(machine.findPort("SNA/0")->dcbx);
        });
        uint8_t enabled = 9;
        // Missing operational sets are an answer, not a failure: the status stays OK and the flag
        // is 0.
        ASSERT_EQ(cnaGetOperDCBXEnabled(port, &enabled), CNA_STATUS_OK);
        EXPECT_EQ(enabled, c.operational);
        LogCapture log;
        CNA_BANDWIDTH_CONFIG config{};
        EXPECT_EQ(cnaGetOperBandwidthConfig(port, &config), c.bandwidthStatus);
        if (c.bandwidthStatus == CNA_STATUS_DCBX_DISABLED) {
            EXPECT_TRUE(log.has("Valid CURRENT TLV parameter not found."));
        } else if (c.operational == 0) {
            // The flags then come from the configured bandwidth settings (both off).
            EXPECT_EQ(config.bandwidthFlag1, 0);
            EXPECT_EQ(config.bandwidthFlag2, 0);
        } else {
            EXPECT_EQ(config.fcoePriorityGroupId, 2);
        }
    }
}

TEST_F(DriverMethods, DcbxSetsThatTheMethodDoesNotGive) {
    host.adapter("SNA").ports(1);
    start();
    CNA_HANDLE port = openPort("SNA/0");
    const std::string out = std::string("wmi.out ") + kMethods + " * TVGetDCBXParameters ";
    std::string sixtyFour(128, '0');
    // Here the length needs only to reach 64 bytes: 63 is refused, 64 and 100 pass. The buffer
    // value is in hex digits, two to a byte, so 20 digits make the 10 bytes named in the log.
    // Unlike for the statistics, a Status of 5 fails the call.
    const struct {
        std::string knob;
        std::string value;
        uint32_t status;
        const char* logged;
    } cases[] = {
        {out + "DCBXDataLength", "i4:63", CNA_STATUS_WMI_QUERY_ERROR, "DCBXDataLength parameter too small [63]"},
        {out + "DCBXDataLength", "i4:64", CNA_STATUS_OK, "Parsing TV_FibrePortNPIVMethods::TVGetDCBXParameters"},
        {out + "DCBXDataLength", "i4:100", CNA_STATUS_OK, "Parsing TV_FibrePortNPIVMethods::TVGetDCBXParameters"},
        {out + "DCBXDataBuffer", "u8[]:" + std::string(20, '1'), CNA_STATUS_WMI_QUERY_ERROR,
         "DCBXDataBuffer holds 10 bytes, fewer than 64"},
        {out + "DCBXDataBuffer", "missing", CNA_STATUS_WMI_QUERY_ERROR, "DCBXDataBuffer parameter"},
        {out + "Status", "i4:5", CNA_STATUS_WMI_QUERY_ERROR,
         "TV_FCOEPortNPIVMethods::TVGetDCBXParameters returned error status 5"},
        {std::string("wmi.method ") + kMethods + " * TVGetDCBXParameters", "fail", CNA_STATUS_WMI_QUERY_ERROR,
         "TVGetDCBXParameters() failed with eror"},
        {std::string("wmi.instance ") + kMethods + " *", "missing", CNA_STATUS_WMI_QUERY_ERROR,
         "Error retrieving instance of class TV_FibrePortNPIVMethods"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.knob + " " + c.value);
        clearFaults();
        setFault(c.knob, c.value);
        LogCapture log;
        uint8_t enabled = 9;
        EXPECT_EQ(cnaGetOperDCBXEnabled(port, &enabled), c.status);
        EXPECT_EQ(enabled, c.status == CNA_STATUS_OK ? 1 : 0);
        EXPECT_TRUE(log.has(c.logged));
        if (c.status != CNA_STATUS_OK) {
            EXPECT_TRUE(log.has("wmiGetDCBXTLVParams() failed with error 24"));
        }
    }
}

}  // namespace
