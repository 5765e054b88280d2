// cnactl on a simulated machine: every setting of a port shown, read and
// changed, the port's counters, DCBX state and FCoE linkage; a change the
// driver refuses shows the driver's answer and the status.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "cnactl_runner.h"
#include "support/host_builder.h"

namespace {

using cnactltest::RunResult;

// Checks a port's settings, counters, DCBX state and FCoE linkage through the cnactl command on a
// simulated machine. Before a test, an adapter with two ports is saved with its starting values;
// commands then read and change it, and a later command sees what an earlier one stored. The tests
// lean on this: a value is set with one run and fetched with another, while the second port serves
// to show that a change stayed where it was made.
class CnactlOnHost : public cnactltest::HostCnactlTest {
protected:
    void SetUp() override {
        machine.adapter("SNA").ports(2);
        save();
    }
};

TEST_F(CnactlOnHost, SettingsShowEveryValueThePortKeeps) {
    // These are the values of a port nobody has changed; the later tests start from the same ones.
    nlohmann::json settings = json({"port", "0.0", "settings"});
    EXPECT_EQ(settings["rss"], true);
    EXPECT_EQ(settings["jumbo"]["rx_max_size_bytes"], 1514);
    EXPECT_EQ(settings["pfc"]["configured"], "on");
    EXPECT_EQ(settings["flow_control"]["configured"], "off");
    EXPECT_EQ(settings["dcbx"], true);
    EXPECT_EQ(settings["fc_cos"], 3);
    EXPECT_EQ(settings["bandwidth"]["fcoe_bandwidth_percent"], 50);
    EXPECT_EQ(settings["checksum"]["effective"]["tcp_ipv4"], "rxtx");
    EXPECT_EQ(settings["tx_queue"]["status"], 29) << "kept only in demo mode";
    RunResult text = run({"port", "0.1", "settings"});
    EXPECT_EQ(text.exitCode, 0) << describe(text);
    EXPECT_NE(text.out.find("Large send:"), std::string::npos) << describe(text);
}

// A setter shows the value as the port reports it afterwards.
TEST_F(CnactlOnHost, SetShowsTheValueReadBack) {
    // The rows run in order on one port and their changes add up, so a row may build on or undo
    // what an earlier one left. The same text is looked for in the answer to set and to get.
    const struct {
        std::vector<std::string> args;
        const char* setting;
        const char* shown;
    } cases[] = {
        {{"jumbo", "on"}, "jumbo", "RX max size (bytes): 9014"},
        {{"rss", "off"}, "rss", "off"},
        {{"large-send", "lso,tso-v2-ipv6"}, "large-send", "lso, tso-v2-ipv6"},
        {{"checksum", "tcp-ipv4=rx"}, "checksum", "TCP IPv4: rx"},
        {{"wol", "events=2"}, "wol", "Wakeup events: pattern-match"},
        {{"mac", "02:00:5e:00:53:99"}, "mac", "02:00:5e:00:53:99"},
        {{"flow-control", "on"}, "flow-control", "Configured: on"},
        {{"dcbx", "off"}, "dcbx", "off"},
        {{"fc-cos", "5"}, "fc-cos", "5"},
        {{"bandwidth", "percent=70", "cos=5"}, "bandwidth", "FCoE bandwidth percent: 70"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        std::vector<std::string> args{"port", "0.1", "set"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult set = run(args);
        EXPECT_EQ(set.exitCode, 0) << describe(set);
        EXPECT_NE(set.out.find(c.shown), std::string::npos) << describe(set);
        // A separate process fetches the value, so it must have been stored and not merely echoed
        // by the setter.
        RunResult get = run({"port", "0.1", "get", c.setting});
        EXPECT_NE(get.out.find(c.shown), std::string::npos) << describe(get);
    }
    // Link-level flow control replaced priority flow control.
    EXPECT_EQ(json({"port", "0.1", "get", "pfc"})["value"]["configured"], "off");
    // Port 0.1 went to 9014 bytes in the table, while this one keeps its initial 1514.
    EXPECT_EQ(json({"port", "0.0", "get", "jumbo"})["value"]["rx_max_size_bytes"], 1514) << "the other port";
}

TEST_F(CnactlOnHost, ARefusedWriteShowsTheDriversAnswer) {
    // Makes the NIC utility answer its write command with an error, which cnactl quotes on stderr
    // before its own message for the setting.
    fault("tool.error tvnic write", "57");
    RunResult r = run({"port", "0.0", "set", "rss", "off"});
    EXPECT_EQ(r.exitCode, 37) << describe(r);
    EXPECT_NE(r.err.find("tvnic.exe answered \"Error 57\""), std::string::npos) << describe(r);
    EXPECT_NE(r.err.find("port 0.0: rss: undefined error"), std::string::npos) << describe(r);
    EXPECT_TRUE(sandbox.leftovers().empty()) << "the private log is gone";
    // The refused write left the old value in place.
    EXPECT_EQ(json({"port", "0.0", "get", "rss"})["value"], true);

    // This failure is set on the adapter and not on the utility, and so ends in another status: 27
    // with a flash message, against 37 above.
    fault("zel.write-fail SNA 0x41", "fail");
    r = run({"port", "0.0", "set", "dcbx", "off"});
    EXPECT_EQ(r.exitCode, 27) << describe(r);
    EXPECT_NE(r.err.find("port 0.0: dcbx: error writing to flash"), std::string::npos) << describe(r);
}

TEST_F(CnactlOnHost, StatsDcbxAndFcoe) {
    nlohmann::json stats = json({"port", "0.0", "stats"});
    EXPECT_TRUE(stats.contains("tx_pkts")) << stats.dump();
    EXPECT_TRUE(stats.contains("driver_counter_88")) << stats.dump();
    nlohmann::json dcbx = json({"port", "0.0", "dcbx"});
    EXPECT_EQ(dcbx["dcbx_operational"], true) << dcbx.dump();
    EXPECT_EQ(dcbx["bandwidth"]["fcoe_cos"], 3) << dcbx.dump();
    nlohmann::json fcoe = json({"port", "0.1", "fcoe"});
    // Asserted because the next line indexes the first entry.
    ASSERT_EQ(fcoe.size(), 1u) << fcoe.dump();
    // The bitmap has one bit for each class of service: 1 << 3 is 8, which agrees with the FCoE
    // class 3 shown by dcbx and settings.
    EXPECT_EQ(fcoe[0]["cos_bitmap"], 8) << fcoe.dump();
    RunResult text = run({"port", "0.0", "dcbx"});
    EXPECT_NE(text.out.find("DCBX operational:         on"), std::string::npos) << describe(text);
}

}  // namespace
