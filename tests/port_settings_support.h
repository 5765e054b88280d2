// Helpers of the port settings tests: a demo machine whose ports carry
// every setting key, with one port open, and every setting export.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "netzelapi.h"
#include "support/demo_fixture.h"
#include "support/demo_test.h"
#include "support/test_env.h"

namespace settingstest {

using testenv::kBogusHandle;
using testenv::LogCapture;
using testenv::portKey;
using testenv::withoutKeys;

// The 42 counters that demo files carry, in record order.
inline const std::vector<std::string>& counterNames() {
    // The list is built on the first call and shared by reference afterwards. Its order matters:
    // the index of a name is both the offset that settingLines adds to the counter's value and the
    // slot that the statistics tests expect it in. Moving an entry breaks those tests, and adding
    // one also needs their bound of 42 changed.
    static const std::vector<std::string> names = {
        "txPkts",
        "txOctets",
        "txMulticastPkts",
        "txBroadcastPkts",
        "txUnicastPkts",
        "txControlPkts",
        "txPausePkts",
        "txPkts64Octets",
        "txPkts65to127Octets",
        "txPkts128to255Octets",
        "txPkts256to511Octets",
        "txPkts512to1023Octets",
        "txPkts1024to1518Octets",
        "txPkts1519toMaxOctets",
        "txUndersizePkts",
        "txOversizePkts",
        "rxOctets",
        "rxOctetsOK",
        "rxPkts",
        "rxPktsOK",
        "rxBroadcastPkts",
        "rxMulticastPkts",
        "rxUnicastPkts",
        "rxUndersizePkts",
        "rxOversizePkts",
        "rxJabberPkts",
        "rxUndersizeFCSerrorPkts",
        "rxDropEvents",
        "rxFCSerrorPkts",
        "rxAlignError",
        "rxLengthError",
        "rxSymbolError",
        "rxInternalMACError",
        "rxPkts64Octets",
        "rxPkts65to127Octets",
        "rxPkts128to255Octets",
        "rxPkts256to511Octets",
        "rxPkts512to1023Octets",
        "rxPkts1024to1518Octets",
        "rxPkts1519toMaxOctets",
        "rxControlPkts",
        "rxPausePkts",
    };
    return names;
}

// Every setting key of one port, with values that differ from port to
// port so a write to the wrong port shows.
inline std::string settingLines(int adapter, int port) {
    // Gives 0, 1, 10 and 11 for ports (0, 0), (0, 1), (1, 0) and (1, 1). The numbers stay distinct
    // as long as a port number is below 10.
    const int n = adapter * 10 + port;
    std::ostringstream out;
    // Writes one "key=value" line for this port. It captures by reference, so it appends to the
    // stream above and is used only inside this function.
    auto line = [&](const std::string& suffix, const std::string& value) {
        out << portKey(adapter, port, suffix) << "=" << value << "\n";
    };
    // The switches are spelled true, TRUE, false, 1 and 0 across these keys, so reading them all
    // takes a reader that accepts each spelling.
    line("wol.enabled", "true");
    line("wol.wakeupEvents", std::to_string(100 + n));
    line("giantSendOffload", std::to_string(4 + n));
    line("headerDataSplitEnabled", "true");
    line("headerDataSplit", "0");
    line("rssEnabled", "1");
    line("tcp.ipv4.checksumOptions", "5");
    line("tcp.ipv6.checksumOptions", "2");
    line("udp.ipv4.checksumOptions", "3");
    line("udp.ipv6.checksumOptions", "4");
    line("ipv4.lsoEnabled", "1");
    line("ipv4.v2.lsoEnabled", "1");
    line("ipv6.v2.lsoEnabled", "0");
    // Values built with n identify the port: port (1, 1) has 9014 + 11 = 9025 here, while port (0,
    // 0) has 9014.
    line("jumbo.rxMaxSize", std::to_string(9014 + n));
    line("jumbo.txMaxSize", "1514");
    line("jumbo.rxEnabled", "1");
    line("jumbo.txEnabled", "0");
    // One decimal digit completes the eleven characters before it to the twelve hexadecimal digits
    // of a MAC address; n = 11 gives 020000aabb01.
    line("assigned.mac.address", "020000aabb0" + std::to_string(n % 10));
    line("flowControl", "5");
    line("flowControlEnabled", "5");
    line("priorityFlowControl", "2");
    line("rxCompletionQueueSize", std::to_string(1024 + n));
    line("txWorkQueueSize", std::to_string(512 + n));
    line("interruptModerationEnabled", "TRUE");
    line("promiscuousModeEnabled", "0");
    line("rateControlEnabled", "false");
    line("port.alias", "alias" + std::to_string(n));
    // Each port gets its own block of a thousand: port (0, 0) holds 1000 to 1041 and port (0, 1)
    // holds 2000 to 2041. The blocks stay apart while there are no more than 1000 names.
    for (size_t i = 0; i < counterNames().size(); ++i)
        line("stats.gmac." + counterNames()[i], std::to_string(1000 * (n + 1) + i));
    return out.str();
}

// The setting lines follow the base text of a machine with two adapters of two ports. The four
// calls must match those two counts: a port left out here would have none of the setting keys.
inline std::string fullDemoText() {
    return testenv::demoMachineText(2, 2) + settingLines(0, 0) + settingLines(0, 1) + settingLines(1, 0) +
           settingLines(1, 1);
}

// A loaded demo library with port 0 of adapter 0 open (demo numbers 0, 0).
// Tests that need another file pass its text to the constructor.
class DemoPortTest : public testenv::DemoTest {
protected:
    // The text is only stored here; SetUp loads it, where a failed assertion can end the test. A
    // derived fixture can therefore choose its text in its constructor without touching the
    // library.
    explicit DemoPortTest(std::string text = fullDemoText()) : text_(std::move(text)) {}

    void SetUp() override {
        // A fatal assertion inside a helper returns from that helper only. This wrapper also ends
        // SetUp, so no adapter is opened on a machine that did not load.
        ASSERT_NO_FATAL_FAILURE(loadText(text_));
        ASSERT_EQ(cnaOpenAdapter(0, &adapter_), CNA_STATUS_OK);
        // The port is opened through the adapter's handle, so the adapter has to be opened first.
        ASSERT_EQ(cnaOpenPortByAdapter(adapter_, 0, &port_), CNA_STATUS_OK);
    }

    // The value of the key `suffix` of port (0, 0).
    std::string portValue(const std::string& suffix, bool* found = nullptr) const {
        return value(portKey(0, 0, suffix), found);
    }
    bool portHas(const std::string& suffix) const { return has(portKey(0, 0, suffix)); }
    // Rewrites the file without the given keys of port (0, 0).
    void dropKeys(const std::vector<std::string>& suffixes) const {
        std::vector<std::string> keys;
        // Suffixes become full keys of port (0, 0), so the lines of the other three ports stay in
        // the file. "jumbo.rxMaxSize", for example, is removed for this port alone.
        for (const std::string& suffix : suffixes) keys.push_back(portKey(0, 0, suffix));
        rewrite(withoutKeys(content(), keys));
    }

    // Holds the machine text between the constructor and SetUp.
    std::string text_;
    CNA_HANDLE adapter_ = 0;
    CNA_HANDLE port_ = 0;
};

// Every export of the port settings, called with valid arguments, or with
// null in place of each output pointer (`nullOut`).
enum class Kind {
    DemoOnlyGetter,  // answers 29 outside demo mode, before the handle
    // Takes its argument by value, so there is no null case to try.
    DemoOnlySetter,
    WithPointer,  // takes a pointer (an output, or the alias text)
    ByValue,
};

// One row of the table that lets a test run the same check over many exports. `call` returns the
// status of the export; rows without a pointer argument ignore `nullOut`, so calling them with it
// set is an ordinary valid call.
struct SettingExport {
    const char* name;
    Kind kind;
    std::function<uint32_t(CNA_HANDLE, bool nullOut)> call;
};

// Lets one lambda serve both the valid call and the null call. The type is deduced from the
// pointer, so the same helper fits plain numbers, records and the alias buffer.
template <typename T>
T* out(T* value, bool nullOut) {
    return nullOut ? nullptr : value;
}

inline const std::vector<SettingExport>& settingExports() {
    // The outputs are static because the lambdas in the table outlive this call; being static,
    // they also need no capture. Rows share them: u32, for instance, receives the result of
    // several getters, so a value lasts only until the next call that writes it. Calls through the
    // table must not run on several threads at once.
    static uint32_t u32 = 0;
    static uint8_t u8 = 0;
    // The second output of the flow control getters, apart from u32 so that the two results do not
    // land in the same place.
    static uint32_t u32b = 0;
    static XgmacStatistics statistics;
    static CNA_BANDWIDTH_CONFIG bandwidth;
    static CNA_WOL_CONFIG wol;
    static CNA_CHECKSUM_OFFLOAD_CONFIG checksum;
    static CNA_CHECKSUM_OFFLOAD_CONFIG effective;
    static CNA_JUMBO_FRAMES_CONFIG jumbo;
    // cnaGetFCoELinkage takes the address of this pointer, so the null case passes a null address
    // and not a null list.
    static CNA_FCOE_LINKAGE* linkages;
    static char alias[32];
    // `nullOut` clears one pointer per row. cnaGetFCoELinkage therefore has two rows, one for the
    // list and one for the count, each keeping the other pointer valid. The checksum and flow
    // control getters have a single row, in which the second output stays valid. A new export
    // belongs here with the Kind that fits its arguments, since takesPointer and isDemoOnly sort
    // the rows by it.
    static const std::vector<SettingExport> exports = {
        {"cnaGetXGMACStatistics", Kind::WithPointer,
         [](CNA_HANDLE h, bool n) { return cnaGetXGMACStatistics(h, out(&statistics, n)); }},
        {"cnaGetOperDCBXEnabled", Kind::WithPointer,
         [](CNA_HANDLE h, bool n) { return cnaGetOperDCBXEnabled(h, out(&u8, n)); }},
        {"cnaGetOperBandwidthConfig", Kind::WithPointer,
         [](CNA_HANDLE h, bool n) { return cnaGetOperBandwidthConfig(h, out(&bandwidth, n)); }},
        {"cnaGetWOLConfig", Kind::WithPointer, [](CNA_HANDLE h, bool n) { return cnaGetWOLConfig(h, out(&wol, n)); }},
        {"cnaSetWOLConfig", Kind::ByValue, [](CNA_HANDLE h, bool) { return cnaSetWOLConfig(h, CNA_WOL_CONFIG{}); }},
        {"cnaGetGiantSendOffloadEnabled", Kind::WithPointer,
         [](CNA_HANDLE h, bool n) { return cnaGetGiantSendOffloadEnabled(h, out(&u32, n)); }},
        {"cnaSetGiantSendOffloadEnabled", Kind::ByValue,
         [](CNA_HANDLE h, bool) { return cnaSetGiantSendOffloadEnabled(h, 4); }},
        {"cnaGetHeaderDataSplitEnabled", Kind::WithPointer,
         [](CNA_HANDLE h, bool n) { return cnaGetHeaderDataSplitEnabled(h, out(&u8, n)); }},
        {"cnaSetHeaderDataSplitEnabled", Kind::ByValue,
         [](CNA_HANDLE h, bool) { return cnaSetHeaderDataSplitEnabled(h, 1); }},
        {"cnaGetRSSModeEnabled", Kind::WithPointer,
         [](CNA_HANDLE h, bool n) { return cnaGetRSSModeEnabled(h, out(&u8, n)); }},
        {"cnaSetRSSModeEnabled", Kind::ByValue, [](CNA_HANDLE h, bool) { return cnaSetRSSModeEnabled(h, 1); }},
        {"cnaGetChecksumOffloadConfig", Kind::WithPointer,
         [](CNA_HANDLE h, bool n) { return cnaGetChecksumOffloadConfig(h, out(&checksum, n), &effective); }},
        {"cnaSetChecksumOffloadConfig", Kind::ByValue,
         [](CNA_HANDLE h, bool) {
             return cnaSetChecksumOffloadConfig(h, {1, 1, 1, 3, 4, 5});
         }},
        {"cnaGetLargeSendOffloadEnabled", Kind::WithPointer,
         [](CNA_HANDLE h, bool n) { return cnaGetLargeSendOffloadEnabled(h, out(&u32, n)); }},
        {"cnaSetLargeSendOffloadEnabled", Kind::ByValue,
         [](CNA_HANDLE h, bool) { return cnaSetLargeSendOffloadEnabled(h, 2); }},
        {"cnaGetJumboFramesConfig", Kind::WithPointer,
         [](CNA_HANDLE h, bool n) { return cnaGetJumboFramesConfig(h, out(&jumbo, n)); }},
        {"cnaSetJumboFramesConfig", Kind::ByValue,
         [](CNA_HANDLE h, bool) { return cnaSetJumboFramesConfig(h, CNA_JUMBO_FRAMES_CONFIG{}); }},
        {"cnaSetLocalAdminAddress", Kind::ByValue,
         [](CNA_HANDLE h, bool) { return cnaSetLocalAdminAddress(h, CNA_MACADDR{}); }},
        {"cnaGetFlowControl", Kind::WithPointer,
         [](CNA_HANDLE h, bool n) { return cnaGetFlowControl(h, out(&u32, n), &u32b); }},
        {"cnaSetFlowControl", Kind::ByValue, [](CNA_HANDLE h, bool) { return cnaSetFlowControl(h, 5); }},
        {"cnaGetPriorityFlowControl", Kind::WithPointer,
         [](CNA_HANDLE h, bool n) { return cnaGetPriorityFlowControl(h, out(&u32, n), &u32b); }},
        {"cnaSetPriorityFlowControl", Kind::ByValue,
         [](CNA_HANDLE h, bool) { return cnaSetPriorityFlowControl(h, 5); }},
        {"cnaGetDCBXEnabled", Kind::WithPointer,
         [](CNA_HANDLE h, bool n) { return cnaGetDCBXEnabled(h, out(&u8, n)); }},
        {"cnaSetDCBXEnabled", Kind::ByValue, [](CNA_HANDLE h, bool) { return cnaSetDCBXEnabled(h, 1); }},
        {"cnaGetFCTrafficCOS", Kind::WithPointer,
         [](CNA_HANDLE h, bool n) { return cnaGetFCTrafficCOS(h, out(&u8, n)); }},
        {"cnaSetFCTrafficCOS", Kind::ByValue, [](CNA_HANDLE h, bool) { return cnaSetFCTrafficCOS(h, 3); }},
        {"cnaGetBandwidthConfig", Kind::WithPointer,
         [](CNA_HANDLE h, bool n) { return cnaGetBandwidthConfig(h, out(&bandwidth, n)); }},
        {"cnaSetBandwidthConfig", Kind::ByValue,
         [](CNA_HANDLE h, bool) { return cnaSetBandwidthConfig(h, CNA_BANDWIDTH_CONFIG{}); }},
        {"cnaGetFCoELinkage", Kind::WithPointer,
         [](CNA_HANDLE h, bool n) { return cnaGetFCoELinkage(h, out(&linkages, n), &u32); }},
        {"cnaGetFCoELinkage count", Kind::WithPointer,
         [](CNA_HANDLE h, bool n) { return cnaGetFCoELinkage(h, &linkages, out(&u32, n)); }},
        {"cnaGetRxCompletionQueueSize", Kind::DemoOnlyGetter,
         [](CNA_HANDLE h, bool n) { return cnaGetRxCompletionQueueSize(h, out(&u32, n)); }},
        {"cnaSetRxCompletionQueueSize", Kind::DemoOnlySetter,
         [](CNA_HANDLE h, bool) { return cnaSetRxCompletionQueueSize(h, 1); }},
        {"cnaGetTxWorkQueueSize", Kind::DemoOnlyGetter,
         [](CNA_HANDLE h, bool n) { return cnaGetTxWorkQueueSize(h, out(&u32, n)); }},
        {"cnaSetTxWorkQueueSize", Kind::DemoOnlySetter, [](CNA_HANDLE h, bool) { return cnaSetTxWorkQueueSize(h, 1); }},
        {"cnaGetInterruptModerationEnabled", Kind::DemoOnlyGetter,
         [](CNA_HANDLE h, bool n) { return cnaGetInterruptModerationEnabled(h, out(&u8, n)); }},
        {"cnaSetInterruptModerationEnabled", Kind::DemoOnlySetter,
         [](CNA_HANDLE h, bool) { return cnaSetInterruptModerationEnabled(h, 1); }},
        {"cnaGetPromiscuousModeEnabled", Kind::DemoOnlyGetter,
         [](CNA_HANDLE h, bool n) { return cnaGetPromiscuousModeEnabled(h, out(&u8, n)); }},
        {"cnaSetPromiscuousModeEnabled", Kind::DemoOnlySetter,
         [](CNA_HANDLE h, bool) { return cnaSetPromiscuousModeEnabled(h, 1); }},
        {"cnaGetRateControlEnabled", Kind::DemoOnlyGetter,
         [](CNA_HANDLE h, bool n) { return cnaGetRateControlEnabled(h, out(&u8, n)); }},
        {"cnaSetRateControlEnabled", Kind::DemoOnlySetter,
         [](CNA_HANDLE h, bool) { return cnaSetRateControlEnabled(h, 1); }},
        {"cnaGetPortAlias", Kind::WithPointer,
         [](CNA_HANDLE h, bool n) { return cnaGetPortAlias(h, out(alias, n), sizeof alias); }},
        {"cnaSetPortAlias", Kind::WithPointer,
         [](CNA_HANDLE h, bool n) { return cnaSetPortAlias(h, n ? nullptr : "alias"); }},
    };
    return exports;
}

// True for the kinds whose `nullOut` call really passes a null pointer. That includes
// cnaSetPortAlias: it is a setter, but its text is passed by pointer.
inline bool takesPointer(Kind kind) { return kind == Kind::WithPointer || kind == Kind::DemoOnlyGetter; }
// The other way to split the same four kinds. A kind added to the enum has to be considered in
// both functions, because they answer false for a value they do not list.
inline bool isDemoOnly(Kind kind) { return kind == Kind::DemoOnlyGetter || kind == Kind::DemoOnlySetter; }

}  // namespace settingstest
