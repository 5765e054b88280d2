// Port settings outside demo mode on a host without adapters, driver tools
// or instrumentation: the demo-only settings answer 29 for good; the
// aliases live in the agent's file; every other export runs its prologue
// and then fails at its back end with an error line in the log.
#include <cstring>
#include <string>

#include "cnaHandles.h"
#include "cnaPorts.h"
#include "port_settings_support.h"

using namespace cna;

namespace {

using settingstest::isDemoOnly;
using settingstest::kBogusHandle;
using settingstest::settingExports;
using settingstest::takesPointer;

// The demo machine's file without the demo switch: the agent's file of a
// host in normal operation.
std::string agentFileText() {
    std::string text = settingstest::fullDemoText();
    const std::string demoSwitch = "host.demomode=1\n";
    return "host.demomode=0\n" + text.substr(text.find(demoSwitch) + demoSwitch.size());
}

class NormalModeTest : public testenv::NormalModeTest {
protected:
    NormalModeTest() : testenv::NormalModeTest(agentFileText()) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(testenv::NormalModeTest::SetUp());
        // A port record as an open on a real adapter would leave it.
        PortData record{};
        std::strcpy(record.serialNumber, "SN1000");
        const uint8_t mac[6] = {0x00, 0x0e, 0x1e, 0x00, 0x00, 0x10};
        std::memcpy(record.portPhysAddr.bytes, mac, sizeof mac);
        ASSERT_EQ(cnaAddHandleRecord(HANDLE_KIND_PORT, record, &port_), CNA_STATUS_OK);
    }

    CNA_HANDLE port_ = 0;
};

TEST_F(NormalModeTest, DemoOnlySettingsAreNotSupported) {
    for (const auto& e : settingExports()) {
        if (!isDemoOnly(e.kind)) continue;
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.call(port_, false), CNA_STATUS_NOT_SUPPORTED);
        EXPECT_EQ(e.call(kBogusHandle, false), CNA_STATUS_NOT_SUPPORTED) << "the handle is not looked at";
        if (takesPointer(e.kind)) {
            EXPECT_EQ(e.call(port_, true), CNA_STATUS_INVALID_PARAMETER);
        }
    }
    EXPECT_EQ(machine_->content(), agentFileText());
}

TEST_F(NormalModeTest, OtherExportsCheckArgumentsAndHandleFirst) {
    for (const auto& e : settingExports()) {
        if (isDemoOnly(e.kind)) continue;
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.call(kBogusHandle, false), CNA_STATUS_INVALID_HANDLE);
        if (takesPointer(e.kind)) {
            EXPECT_EQ(e.call(port_, true), CNA_STATUS_INVALID_PARAMETER);
        }
    }
    EXPECT_EQ(machine_->content(), agentFileText());
}

bool isAliasExport(const std::string& name) { return name == "cnaGetPortAlias" || name == "cnaSetPortAlias"; }

TEST_F(NormalModeTest, OtherExportsFailAtTheirBackEndWithAnErrorLine) {
    for (const auto& e : settingExports()) {
        if (isDemoOnly(e.kind) || isAliasExport(e.name)) continue;
        SCOPED_TRACE(e.name);
        settingstest::LogCapture log;
        cnaSetEventLogFilter(3);
        uint32_t status = e.call(port_, false);
        EXPECT_NE(status, CNA_STATUS_OK);
        EXPECT_NE(status, CNA_STATUS_NOT_SUPPORTED);
        EXPECT_FALSE(log.text().empty()) << "logged at level 3";
    }
    EXPECT_EQ(machine_->content(), agentFileText());
}

// A device that cannot be opened leaves the port's remembered place as it
// is, so the port counts as confirmed and its alias lives in the agent's file.
TEST_F(NormalModeTest, AliasesOfAConfirmedPortAreTheAgentsOnes) {
    char original[32] = {};
    ASSERT_EQ(cnaGetPortAlias(port_, original, sizeof original), CNA_STATUS_OK);
    ASSERT_EQ(cnaSetPortAlias(port_, "uplink"), CNA_STATUS_OK);
    char alias[32] = {};
    ASSERT_EQ(cnaGetPortAlias(port_, alias, sizeof alias), CNA_STATUS_OK);
    EXPECT_STREQ(alias, "uplink");
    ASSERT_EQ(cnaSetPortAlias(port_, original), CNA_STATUS_OK);  // the file as it was
}

// Outside demo mode the checksum codes are those of the host, which has no
// default code for TCP and UDP; the ranges come before the handle.
TEST_F(NormalModeTest, RangesAreCheckedBeforeTheHandle) {
    EXPECT_EQ(cnaSetChecksumOffloadConfig(kBogusHandle, {1, 1, 2, 3, 4, 5}), CNA_STATUS_OUT_OF_RANGE);
    EXPECT_EQ(cnaSetChecksumOffloadConfig(kBogusHandle, {2, 2, 1, 3, 4, 5}), CNA_STATUS_INVALID_HANDLE);
    CNA_BANDWIDTH_CONFIG config{};
    config.fcoeBandwidthPercent = 200;
    EXPECT_EQ(cnaSetBandwidthConfig(kBogusHandle, config), CNA_STATUS_OUT_OF_RANGE);
    EXPECT_EQ(cnaSetPortAlias(kBogusHandle, std::string(32, 'x').c_str()), CNA_STATUS_OUT_OF_RANGE);
    EXPECT_EQ(cnaSetPortAlias(kBogusHandle, "a\nb"), CNA_STATUS_OUT_OF_RANGE);
}

TEST_F(NormalModeTest, OutputsAreClearedBeforeTheAnswer) {
    XgmacStatistics statistics;
    std::memset(&statistics, 0xEE, sizeof statistics);
    EXPECT_NE(cnaGetXGMACStatistics(port_, &statistics), CNA_STATUS_OK);
    XgmacStatistics zero{};
    EXPECT_EQ(std::memcmp(&statistics, &zero, sizeof zero), 0);
    CNA_FCOE_LINKAGE* linkages = reinterpret_cast<CNA_FCOE_LINKAGE*>(0x1);
    uint32_t count = 5;
    EXPECT_NE(cnaGetFCoELinkage(port_, &linkages, &count), CNA_STATUS_OK);
    EXPECT_EQ(linkages, nullptr);
    EXPECT_EQ(count, 0u);
    uint8_t enabled = 9;
    EXPECT_NE(cnaGetOperDCBXEnabled(port_, &enabled), CNA_STATUS_OK);
    EXPECT_EQ(enabled, 0);
}

}  // namespace
