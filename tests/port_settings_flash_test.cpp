// Flash-kept port settings and the operational DCBX state in demo mode:
// only the two flow-control settings are kept, everything else answers
// CNA_STATUS_NOT_SUPPORTED once the handle resolves.
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "port_settings_support.h"

namespace {

using settingstest::DemoPortTest;
using settingstest::kBogusHandle;

// Tests build on an open demo port: port_ is its handle, text_ the starting text of the properties
// file and machine_ the file itself. They read that file back after a call to tell a stored
// setting from one that was refused.
class FlashSettingsTest : public DemoPortTest {};

// The setter's value lands in flowControlEnabled while the getter reads flowControl, so a set is
// not visible through the getter: after setting CNA_OFFLOAD_OPTION_OFF the file holds 1 under the
// first key, and both outputs still show the 5 under the second.
TEST_F(FlashSettingsTest, FlowControlReadsOneKeyAndWritesAnother) {
    ASSERT_EQ(cnaSetFlowControl(port_, CNA_OFFLOAD_OPTION_OFF), CNA_STATUS_OK);
    EXPECT_EQ(portValue("flowControlEnabled"), "1");
    EXPECT_EQ(portValue("flowControl"), "5");
    uint32_t option = 0;
    uint32_t effective = 0;
    EXPECT_EQ(cnaGetFlowControl(port_, &option, &effective), CNA_STATUS_OK);
    EXPECT_EQ(option, 5u);
    EXPECT_EQ(effective, 5u);
}

// The stored number comes back unchanged; only the effective output shows
// the default code as receive and transmit.
TEST_F(FlashSettingsTest, StoredCodesComeBackAsTheyAre) {
    struct Case {
        const char* stored;
        uint32_t option;
        uint32_t effective;
    };
    // Only 2 is translated, and only in the effective output, where it becomes 5; 3 passes through
    // both outputs. "0x10" gives 16, so the stored text may be hexadecimal.
    for (const Case& c : {Case{"2", 2, 5}, Case{"1", 1, 1}, Case{"5", 5, 5}, Case{"3", 3, 3}, Case{"0x10", 16, 16}}) {
        SCOPED_TRACE(c.stored);
        // Each round starts from text_ rather than the current file and drops both old lines
        // first, so each key occurs once and nothing carries over from the previous case.
        std::string content = settingstest::withoutKeys(
            text_, {settingstest::portKey(0, 0, "priorityFlowControl"), settingstest::portKey(0, 0, "flowControl")});
        machine_->rewrite(content + settingstest::portKey(0, 0, "priorityFlowControl") + "=" + c.stored + "\n" +
                          settingstest::portKey(0, 0, "flowControl") + "=" + c.stored + "\n");
        uint32_t option = 0;
        uint32_t effective = 0;
        EXPECT_EQ(cnaGetPriorityFlowControl(port_, &option, &effective), CNA_STATUS_OK);
        EXPECT_EQ(option, c.option);
        EXPECT_EQ(effective, c.effective);
        // Cleared so that values left by the priority getter cannot pass for the result of this
        // one.
        option = effective = 0;
        EXPECT_EQ(cnaGetFlowControl(port_, &option, &effective), CNA_STATUS_OK);
        EXPECT_EQ(option, c.option);
        EXPECT_EQ(effective, c.effective);
        option = 0;
        // The effective output is optional; a null there still fills the option and answers OK.
        EXPECT_EQ(cnaGetFlowControl(port_, &option, nullptr), CNA_STATUS_OK);
        EXPECT_EQ(option, c.option);
    }
}

// Unlike plain flow control, this setter and getter share one key, so a set is read back. Code 7
// is kept as given, which shows that the setter does not limit the code to the ones used elsewhere
// here.
TEST_F(FlashSettingsTest, PriorityFlowControlRoundTrip) {
    for (uint32_t code : {1u, 5u, 2u, 7u}) {
        SCOPED_TRACE(code);
        ASSERT_EQ(cnaSetPriorityFlowControl(port_, code), CNA_STATUS_OK);
        EXPECT_EQ(portValue("priorityFlowControl"), std::to_string(code));
        uint32_t option = 0;
        EXPECT_EQ(cnaGetPriorityFlowControl(port_, &option, nullptr), CNA_STATUS_OK);
        EXPECT_EQ(option, code);
    }
}

TEST_F(FlashSettingsTest, FlowControlGettersLeaveTheirOutputsAloneOnFailure) {
    dropKeys({"flowControl", "priorityFlowControl"});
    // Distinct marker values show that neither output is written on failure, be it a missing key
    // or a bad handle. The hardware-only getters differ: they zero their output even when they
    // fail.
    uint32_t option = 0xAAAA;
    uint32_t effective = 0xBBBB;
    EXPECT_EQ(cnaGetFlowControl(port_, &option, &effective), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
    EXPECT_EQ(option, 0xAAAAu);
    EXPECT_EQ(effective, 0xBBBBu);
    EXPECT_EQ(cnaGetPriorityFlowControl(port_, &option, &effective), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
    EXPECT_EQ(option, 0xAAAAu);
    EXPECT_EQ(effective, 0xBBBBu);
    EXPECT_EQ(cnaGetFlowControl(kBogusHandle, &option, &effective), CNA_STATUS_INVALID_HANDLE);
    EXPECT_EQ(option, 0xAAAAu);
}

TEST_F(FlashSettingsTest, FlowControlSettersNeedTheirKey) {
    // The keys dropped are the ones the setters write; flowControl stays in the file and does not
    // help. A setter replaces an existing line and never appends a missing one, hence the
    // unchanged content.
    dropKeys({"flowControlEnabled", "priorityFlowControl"});
    std::string before = machine_->content();
    EXPECT_EQ(cnaSetFlowControl(port_, 5), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
    EXPECT_EQ(cnaSetPriorityFlowControl(port_, 5), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
    EXPECT_EQ(machine_->content(), before);
}

// What each flash-only export does in demo mode: 29 for an open port, the
// lookup's status for any other handle, and the file is never written.
struct FlashOnly {
    const char* name;
    // Gives back the export's status, or 1000 in place of it when a getter has not zeroed its
    // output.
    std::function<uint32_t(CNA_HANDLE)> call;
};

// Built once, on the first call, and shared by reference. The entry with class 9 shows that
// cnaSetFCTrafficCOS gets as far as the handle and mode checks with that value, whereas
// cnaSetBandwidthConfig refuses a class of 8 up front.
const std::vector<FlashOnly>& flashOnlyExports() {
    static const std::vector<FlashOnly> exports = {
        {"cnaGetDCBXEnabled",
         [](CNA_HANDLE p) {
             uint8_t v = 9;
             uint32_t s = cnaGetDCBXEnabled(p, &v);
             return v == 0 ? s : 1000u;
         }},
        {"cnaSetDCBXEnabled", [](CNA_HANDLE p) { return cnaSetDCBXEnabled(p, 1); }},
        {"cnaGetFCTrafficCOS",
         [](CNA_HANDLE p) {
             uint8_t v = 9;
             uint32_t s = cnaGetFCTrafficCOS(p, &v);
             return v == 0 ? s : 1000u;
         }},
        {"cnaSetFCTrafficCOS", [](CNA_HANDLE p) { return cnaSetFCTrafficCOS(p, 3); }},
        {"cnaSetFCTrafficCOS 9", [](CNA_HANDLE p) { return cnaSetFCTrafficCOS(p, 9); }},
        {"cnaGetBandwidthConfig",
         [](CNA_HANDLE p) {
             CNA_BANDWIDTH_CONFIG config;
             // Filling every byte first lets the memcmp below notice any part of the structure
             // that the export left untouched.
             std::memset(&config, 0x77, sizeof config);
             uint32_t s = cnaGetBandwidthConfig(p, &config);
             CNA_BANDWIDTH_CONFIG zero{};
             return std::memcmp(&config, &zero, sizeof zero) == 0 ? s : 1000u;
         }},
        {"cnaSetBandwidthConfig",
         [](CNA_HANDLE p) {
             // These values must stay within the accepted ranges, or the call would answer
             // CNA_STATUS_OUT_OF_RANGE before reaching the handle and the mode.
             return cnaSetBandwidthConfig(p, {1, 7, 0, 100, 1, 0, 0, 1, {}});
         }},
        {"cnaGetOperDCBXEnabled",
         [](CNA_HANDLE p) {
             uint8_t v = 9;
             uint32_t s = cnaGetOperDCBXEnabled(p, &v);
             return v == 0 ? s : 1000u;
         }},
        {"cnaGetOperBandwidthConfig",
         [](CNA_HANDLE p) {
             CNA_BANDWIDTH_CONFIG config;
             std::memset(&config, 0x77, sizeof config);
             uint32_t s = cnaGetOperBandwidthConfig(p, &config);
             CNA_BANDWIDTH_CONFIG zero{};
             return std::memcmp(&config, &zero, sizeof zero) == 0 ? s : 1000u;
         }},
    };
    return exports;
}

TEST_F(FlashSettingsTest, HardwareOnlySettingsAreNotSupportedInDemoMode) {
    for (const FlashOnly& e : flashOnlyExports()) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.call(port_), CNA_STATUS_NOT_SUPPORTED);
        EXPECT_EQ(e.call(kBogusHandle), CNA_STATUS_INVALID_HANDLE);
        EXPECT_EQ(machine_->content(), text_);
    }
}

// The ranges are checked before the handle or the mode are looked at.
TEST_F(FlashSettingsTest, BandwidthOutOfRangeIsRefusedFirst) {
    settingstest::LogCapture log;
    CNA_BANDWIDTH_CONFIG percent{};
    // The other fields are zero, so the percentage alone causes the refusal: 101 is one above the
    // limit named in the log line.
    percent.fcoeBandwidthPercent = 101;
    EXPECT_EQ(cnaSetBandwidthConfig(kBogusHandle, percent), CNA_STATUS_OUT_OF_RANGE);
    EXPECT_TRUE(log.has("FCoEBandwidthPercent (101) is out of range (0..100)"));
    CNA_BANDWIDTH_CONFIG cos{};
    cos.fcoeClassOfService = 8;
    EXPECT_EQ(cnaSetBandwidthConfig(kBogusHandle, cos), CNA_STATUS_OUT_OF_RANGE);
    // Both limits are inclusive: 100 percent and class 7 pass the range check, so the answer now
    // depends on the handle, and then on the mode.
    CNA_BANDWIDTH_CONFIG edge{};
    edge.fcoeBandwidthPercent = 100;
    edge.fcoeClassOfService = 7;
    EXPECT_EQ(cnaSetBandwidthConfig(kBogusHandle, edge), CNA_STATUS_INVALID_HANDLE);
    EXPECT_EQ(cnaSetBandwidthConfig(port_, edge), CNA_STATUS_NOT_SUPPORTED);
}

// The statuses are ignored on purpose, since the call lines are logged even though both exports
// answer CNA_STATUS_NOT_SUPPORTED here.
TEST_F(FlashSettingsTest, OperationalStateLogsItsCalls) {
    settingstest::LogCapture log;
    uint8_t enabled = 0;
    CNA_BANDWIDTH_CONFIG config{};
    cnaGetOperDCBXEnabled(port_, &enabled);
    cnaGetOperBandwidthConfig(port_, &config);
    EXPECT_TRUE(log.has("cnaGetOperDCBXEnabled()"));
    EXPECT_TRUE(log.has("cnaGetOperBandwidthConfig()"));
}

TEST_F(FlashSettingsTest, DemoPortsHaveNoFcoeLinkage) {
    // A non-null marker that is never dereferenced; it shows that the export itself sets the
    // pointer to null.
    CNA_FCOE_LINKAGE* linkages = reinterpret_cast<CNA_FCOE_LINKAGE*>(0x1);
    uint32_t count = 77;
    EXPECT_EQ(cnaGetFCoELinkage(port_, &linkages, &count), CNA_STATUS_OK);
    EXPECT_EQ(linkages, nullptr);
    EXPECT_EQ(count, 0u);
    // Freeing the null list is accepted, so a caller can free the result without looking at the
    // count.
    EXPECT_EQ(cnaFreeMem(linkages), CNA_STATUS_OK);

    // Set again because the first call already cleared both, which would hide a failing call that
    // leaves them alone.
    linkages = reinterpret_cast<CNA_FCOE_LINKAGE*>(0x1);
    count = 77;
    EXPECT_EQ(cnaGetFCoELinkage(kBogusHandle, &linkages, &count), CNA_STATUS_INVALID_HANDLE);
    EXPECT_EQ(linkages, nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(cnaGetFCoELinkage(port_, nullptr, &count), CNA_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(cnaGetFCoELinkage(port_, &linkages, nullptr), CNA_STATUS_INVALID_PARAMETER);
}

TEST_F(FlashSettingsTest, FcoeLinkageNeedsThePropertiesFile) {
    // The port is already open, so its handle still resolves; the calls fail because they go back
    // to the file. Even the empty linkage answer depends on it.
    ASSERT_EQ(std::remove(machine_->path().c_str()), 0);
    CNA_FCOE_LINKAGE* linkages = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(cnaGetFCoELinkage(port_, &linkages, &count), CNA_STATUS_ACCESS_DENIED);
    uint32_t option = 0;
    EXPECT_EQ(cnaGetFlowControl(port_, &option, nullptr), CNA_STATUS_ACCESS_DENIED);
}

}  // namespace
