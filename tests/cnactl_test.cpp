// cnactl as a user runs it: each row is a command line on a private copy of
// the shipped demo machine, the exit status it must give, and what must
// appear on stdout and stderr.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cnactl_runner.h"
#include "host/multiboot_image.h"
#include "support/test_env.h"


namespace {

using cnactltest::RunResult;
using cnactltest::Sandbox;
using Args = std::vector<std::string>;
using Texts = std::vector<std::string>;

constexpr int kUsage = 64;

struct Row {
    const char* name;
    Args args;
    int exitCode;
    Texts out;   // fragments expected on stdout
    Texts err;   // fragments expected on stderr
    bool json;   // stdout must be one JSON value
};

const std::string kTooLong(32, 'x');

// clang-format off
const Row kRows[] = {
    // general
    {"version", {"version"}, 0, {"00.00.61"}, {}, false},
    {"version_json", {"-j", "version"}, 0, {"\"library\":\"00.00.61\""}, {}, true},
    {"status_codes", {"status-codes"}, 0, {"NOT_SUPPORTED", "Function parameter is out of specified range"}, {}, false},
    {"status_code_one", {"status-codes", "29"}, 0, {"NOT_SUPPORTED"}, {}, false},
    {"status_code_unknown", {"status-codes", "38"}, kUsage, {}, {"from 0 to 37"}, false},
    {"no_command", {}, kUsage, {}, {"Usage"}, false},
    {"unknown_command", {"frobnicate"}, kUsage, {}, {"frobnicate"}, false},
    {"bad_log_level", {"--log-level", "loud", "adapters"}, kUsage, {}, {"debug, info, warning, error, off"}, false},
    {"log_to_stderr", {"--log-level", "debug", "adapters"}, 0, {"TVK7320A2310045"}, {"cnaGetNumberOfAdapters()"}, false},
    {"log_keeps_json_clean", {"-j", "--log-level", "debug", "port", "0.0", "settings"}, 0, {"\"rss\":true"}, {"cnaLoadLibrary()"}, true},
    // adapters
    {"adapters", {"adapters"}, 0, {"TVK7320A2310045", "TVK7320A2310078", "storage-fabric-b", "20:00:00:00:5e:00:53:a0"}, {}, false},
    {"adapters_json", {"adapters", "-j"}, 0, {"\"serial\":\"TVK7320A2310078\""}, {}, true},
    {"adapter", {"adapter", "0"}, 0, {"Tavlek", "5.02.09", "3.11.04", "uplink-a2", "storage-fabric-a-p1"}, {}, false},
    {"adapter_json", {"-j", "adapter", "1"}, 0, {"\"port_count\":2", "enp4s0f1"}, {}, true},
    {"adapter_out_of_range", {"adapter", "2"}, 9, {}, {"cnaOpenAdapter(2)", "Function parameter is out of specified range (status 9)"}, false},
    {"adapter_out_of_range_json", {"-j", "adapter", "2"}, 9, {}, {"status 9"}, false},
    {"adapter_missing_number", {"adapter"}, kUsage, {}, {"which adapter"}, false},
    {"adapter_by_port_mac", {"adapter", "00:00:5e:00:53:11"}, 0, {"Adapter 1:", "TVK7320A2310078"}, {}, false},
    {"adapter_by_node_wwn", {"adapter", "20:00:00:00:5e:00:53:a0", "alias"}, 0, {"storage-fabric-a"}, {}, false},
    {"adapter_by_unknown_mac", {"adapter", "00:00:5e:00:53:77"}, 5, {}, {"cnaOpenAdapterByMACAddr"}, false},
    {"adapter_malformed", {"adapter", "0:0"}, kUsage, {}, {"its node WWN"}, false},
    {"adapter_alias", {"adapter", "0", "alias"}, 0, {"storage-fabric-a"}, {}, false},
    {"adapter_alias_set", {"adapter", "0", "alias", "set", "rack7-a"}, 0, {"rack7-a"}, {}, false},
    {"adapter_alias_too_long", {"adapter", "0", "alias", "set", kTooLong}, kUsage, {}, {"at most 31"}, false},
    {"adapter_alias_with_equals", {"adapter", "0", "alias", "set", "a=b"}, kUsage, {}, {"without '='"}, false},
    {"mac_alias", {"adapter", "1", "mac-alias", "00:00:5e:00:53:10"}, 0, {"storage-fabric-b-p0"}, {}, false},
    {"mac_alias_set", {"adapter", "1", "mac-alias", "00-00-5e-00-53-11", "set", "fabric-b-2"}, 0, {"fabric-b-2"}, {}, false},
    {"mac_alias_other_adapter", {"adapter", "1", "mac-alias", "00:00:5e:00:53:00"}, 5, {}, {"The requested object was not found"}, false},
    {"mac_alias_five_bytes", {"adapter", "0", "mac-alias", "00:00:5e:00:53"}, kUsage, {}, {"six bytes as 00:00:5e:00:53:01"}, false},
    // ports
    {"ports", {"ports"}, 0, {"0.0", "1.1", "enp3s0f1", "02:00:5e:00:53:f0", "down"}, {}, false},
    {"ports_json", {"ports", "--json"}, 0, {"\"interface\":\"enp4s0f0\""}, {}, true},
    {"port", {"port", "0.0"}, 0, {"enp3s0f0", "uplink-a1", "00:00:5e:00:53:00", "Enabled:", "Duplex:", "full", "9014"}, {}, false},
    {"port_json", {"-j", "port", "1.0"}, 0, {"\"current_mac\":\"02:00:5e:00:53:f0\"", "\"rate_control\":true"}, {}, true},
    {"port_disabled", {"port", "1.1"}, 0, {"Enabled:          off", "down"}, {}, false},
    {"port_by_mac", {"port", "00:00:5e:00:53:11"}, 0, {"enp4s0f1"}, {}, false},
    {"port_by_wwn", {"port", "10:00:00:00:5e:00:53:b2"}, 0, {"enp4s0f1"}, {}, false},
    {"port_by_interface", {"port", "enp3s0f1"}, 0, {"00:00:5e:00:53:01"}, {}, false},
    {"port_not_on_adapter", {"port", "0.2"}, 5, {}, {"The requested object was not found (status 5)"}, false},
    {"port_malformed", {"port", "0:0"}, kUsage, {}, {"ADAPTER.PORT"}, false},
    {"port_missing", {"port", "enable"}, kUsage, {}, {"which port"}, false},
    {"port_enable", {"port", "1.1", "enable"}, 0, {"Enabled: on"}, {}, false},
    {"port_disable", {"port", "0.0", "disable"}, 0, {"Enabled: off"}, {}, false},
    {"port_alias", {"port", "0.1", "alias"}, 0, {"uplink-a2"}, {}, false},
    {"port_alias_set", {"port", "0.1", "alias", "set", "db-replica"}, 0, {"db-replica"}, {}, false},
    {"port_alias_too_long", {"port", "0.1", "alias", "set", kTooLong}, kUsage, {}, {"at most 31"}, false},
    // settings
    {"settings", {"port", "0.0", "settings"}, 0, {"Checksum:", "Jumbo:", "TX queue:", "unavailable: Function is not supported"}, {}, false},
    {"settings_json", {"-j", "port", "0.0", "settings"}, 0, {"\"tx_queue\":1024", "\"status\":29"}, {}, true},
    {"get_jumbo", {"port", "1.0", "get", "jumbo"}, 0, {"RX max size (bytes): 1514"}, {}, false},
    {"set_rss", {"port", "0.0", "set", "rss", "off"}, 0, {"Value:   off"}, {}, false},
    {"set_jumbo_size", {"port", "0.0", "set", "jumbo", "1514"}, 0, {"RX:                  off", "RX max size (bytes): 1514"}, {}, false},
    {"set_jumbo_fields", {"-j", "port", "1.0", "set", "jumbo", "rx=on", "rx-size=9014"}, 0, {"\"rx\":true", "\"rx_max_size_bytes\":9014", "\"tx\":false"}, {}, true},
    {"set_jumbo_too_big", {"port", "0.0", "set", "jumbo", "9015"}, kUsage, {}, {"from 1514 to 9014"}, false},
    {"set_checksum_field", {"-j", "port", "0.0", "set", "checksum", "tcp-ipv4=rx", "udp-ipv6=off"}, 0, {"\"tcp_ipv4\":\"rx\"", "\"udp_ipv6\":\"off\"", "\"tcp_ipv6\":\"rxtx\""}, {}, true},
    {"set_checksum_bad_word", {"port", "0.0", "set", "checksum", "tcp-ipv4=fast"}, kUsage, {}, {"off, default, rx, tx, rxtx"}, false},
    {"set_checksum_bad_field", {"port", "0.0", "set", "checksum", "sctp=rx"}, kUsage, {}, {"general, ipv4, tcp-ipv4"}, false},
    {"set_mac", {"port", "0.1", "set", "mac", "02:00:5e:00:53:99"}, 0, {"02:00:5e:00:53:99"}, {}, false},
    {"set_mac_five_bytes", {"port", "0.1", "set", "mac", "02:00:5e:00:53"}, kUsage, {}, {"six bytes"}, false},
    {"set_unknown_setting", {"port", "0.0", "set", "turbo", "on"}, kUsage, {}, {"unknown setting 'turbo'", "jumbo"}, false},
    {"set_switch_malformed", {"port", "0.0", "set", "promiscuous", "2"}, kUsage, {}, {"expected on or off"}, false},
    {"set_promiscuous", {"port", "0.0", "set", "promiscuous", "on"}, 0, {"Value:   on"}, {}, false},
    {"set_tx_queue", {"port", "0.0", "set", "tx-queue", "4096"}, 0, {"4096"}, {}, false},
    {"set_wol_events", {"port", "0.1", "set", "wol", "enabled=on", "events=2"}, 0, {"Enabled:       on", "Wakeup events: 2"}, {}, false},
    {"set_wol_events_out_of_range", {"port", "0.1", "set", "wol", "events=4"}, kUsage, {}, {"from 0 to 3"}, false},
    {"set_large_send_off", {"port", "0.0", "set", "large-send", "off"}, 0, {"Value:   none"}, {}, false},
    {"set_large_send_bad_flag", {"port", "0.0", "set", "large-send", "tso-v3"}, kUsage, {}, {"lso, tso-v1-ipv4"}, false},
    {"set_pfc_off", {"port", "0.0", "set", "pfc", "off"}, 0, {"Configured: off"}, {}, false},
    {"set_dcbx_demo", {"port", "0.0", "set", "dcbx", "on"}, 29, {}, {"cnaSetDCBXEnabled", "status 29"}, false},
    {"set_bandwidth_percent", {"port", "0.0", "set", "bandwidth", "percent=101"}, kUsage, {}, {"from 0 to 100"}, false},
    {"set_fc_cos_range", {"port", "0.0", "set", "fc-cos", "8"}, kUsage, {}, {"from 0 to 7"}, false},
    {"set_without_value", {"port", "0.0", "set", "rss"}, kUsage, {}, {"values"}, false},
    // statistics and DCBX
    {"stats", {"port", "0.0", "stats"}, 0, {"rxPkts:", "txPkts1519toMaxOctets:", "driverCounter88:"}, {}, false},
    {"stats_json", {"-j", "port", "0.1", "stats"}, 0, {"\"rxFCSerrorPkts\":402"}, {}, true},
    {"dcbx_demo", {"port", "0.0", "dcbx"}, 29, {}, {"cnaGetOperDCBXEnabled", "status 29"}, false},
    {"fcoe_demo", {"-j", "port", "0.0", "fcoe"}, 0, {"[]"}, {}, true},
    // interfaces
    {"interfaces", {"interfaces"}, 0, {"enp3s0f0", "enp4s0f1", "port", "02:00:5e:00:53:f0"}, {}, false},
    {"interfaces_json", {"interfaces", "-j"}, 0, {"\"kind\":\"port\""}, {}, true},
    {"interface", {"interface", "enp3s0f0"}, 0, {"192.0.2.10", "255.255.255.0", "2001:db8:10::10", "192.0.2.53", "tvnic", "03:00.0", "ethernet"}, {}, false},
    {"interface_json", {"-j", "interface", "enp4s0f0"}, 0, {"\"ipv4_address\":\"203.0.113.20\"", "\"irq\":42"}, {}, true},
    {"interface_unknown", {"interface", "eth9"}, 5, {}, {"cnaGetInterface(eth9)"}, false},
    {"interface_malformed", {"interface", "../etc"}, kUsage, {}, {"without '/'"}, false},
    // teams and VLANs: the demo machine has none, and changes go to the teaming tool
    {"teams", {"teams"}, 0, {"Teams: none"}, {}, false},
    {"teams_json", {"-j", "teams"}, 0, {"[]"}, {}, true},
    {"team_of_a_port", {"team", "enp3s0f0"}, 8, {}, {"cnaGetTeamProperties(enp3s0f0)", "status 8"}, false},
    {"team_missing_name", {"team"}, kUsage, {}, {"which team"}, false},
    {"team_create_bad_mode", {"team", "create", "round-robin", "enp3s0f0"}, kUsage, {}, {"active-backup (failover) or balance-tlb"}, false},
    {"team_create_twice_the_same", {"team", "create", "tlb", "enp3s0f0", "enp3s0f0"}, kUsage, {}, {"given twice"}, false},
    {"team_create_too_many", {"team", "create", "tlb", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9"}, kUsage, {}, {"1 to 8 members"}, false},
    {"vlans", {"vlans", "enp3s0f0"}, 0, {"VLANs:     none"}, {}, false},
    {"vlans_json", {"-j", "vlans", "enp4s0f1"}, 0, {"\"vlans\":[]"}, {}, true},
    {"vlans_id_too_big", {"vlans", "enp3s0f0", "set", "10", "5000"}, kUsage, {}, {"invalid VLAN ID '5000'", "from 1 to 4095"}, false},
    {"vlans_id_zero", {"vlans", "enp3s0f0", "set", "0"}, kUsage, {}, {"from 1 to 4095"}, false},
    {"vlans_duplicate", {"vlans", "enp3s0f0", "set", "10", "10"}, kUsage, {}, {"given twice"}, false},
    {"vlans_too_many", {"vlans", "enp3s0f0", "set", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, kUsage, {}, {"at most 8"}, false},
    // beacon and port tests
    {"beacon", {"port", "1.0", "beacon"}, 0, {"Beacon: off"}, {}, false},
    {"beacon_set_demo", {"port", "1.0", "beacon", "on"}, 29, {}, {"cnaSetPortBeaconStatus", "status 29"}, false},
    {"beacon_malformed", {"port", "1.0", "beacon", "blink"}, kUsage, {}, {"expected on or off"}, false},
    {"ping_demo", {"port", "0.0", "test", "ping", "192.0.2.1", "-c", "2"}, 29, {}, {"cnaStartPortTest", "status 29"}, false},
    {"ping_bad_target", {"port", "0.0", "test", "ping", "192.0.2"}, kUsage, {}, {"IPv4 address"}, false},
    {"ping_bad_count", {"port", "0.0", "test", "ping", "192.0.2.1", "-c", "0"}, kUsage, {}, {"count"}, false},
    {"loopback_demo", {"port", "0.0", "test", "loopback", "-c", "3"}, 29, {}, {"status 29"}, false},
    {"test_without_kind", {"port", "0.0", "test"}, kUsage, {}, {"subcommand"}, false},
    {"flash_missing_image", {"adapter", "0", "flash", "/nonexistent/image.bin"}, kUsage, {}, {"cannot read the flash image"}, false},
};
// clang-format on

// Test names show the row's name rather than its bytes.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

std::string describe(const RunResult& result) {
    return "exit " + std::to_string(result.exitCode) + "\n--- stdout:\n" + result.out + "--- stderr:\n" + result.err;
}

class CnactlRow : public ::testing::TestWithParam<Row> {};

TEST_P(CnactlRow, GivesItsExitStatusAndOutput) {
    const Row& row = GetParam();
    Sandbox sandbox;
    const std::string machine = sandbox.dir() + "/machine.properties";
    const std::string original = testenv::readFile(cnactltest::shippedDemoFile());
    testenv::writeFile(machine, original);

    Args args{"--demo-file", machine};
    args.insert(args.end(), row.args.begin(), row.args.end());
    RunResult result = sandbox.run(args);

    EXPECT_EQ(result.exitCode, row.exitCode) << describe(result);
    for (const auto& text : row.out) EXPECT_NE(result.out.find(text), std::string::npos) << text << "\n" << describe(result);
    for (const auto& text : row.err) EXPECT_NE(result.err.find(text), std::string::npos) << text << "\n" << describe(result);
    if (row.json && row.exitCode == 0) {
        EXPECT_TRUE(nlohmann::json::accept(result.out)) << describe(result);
    }
    if (row.json && row.exitCode != 0) {
        EXPECT_EQ(result.out, "") << "a failed JSON run prints nothing on stdout";
    }
    // cnactl worked on a copy of its own and cleaned it up.
    EXPECT_EQ(testenv::readFile(machine), original);
    EXPECT_TRUE(sandbox.leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(Demo, CnactlRow, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// Failed JSON runs keep stdout empty even for rows that do not ask for
// JSON above: every failure goes to stderr.
TEST(Cnactl, FailureInJsonModeLeavesStdoutEmpty) {
    Sandbox sandbox;
    RunResult result = sandbox.run({"--demo", "-j", "port", "0.7"});
    EXPECT_EQ(result.exitCode, 5) << describe(result);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("status 5"), std::string::npos);
}

TEST(Cnactl, SetterOnTheShippedDemoLeavesItUnchanged) {
    const std::string before = testenv::readFile(cnactltest::shippedDemoFile());
    Sandbox sandbox;
    RunResult result = sandbox.run({"--demo", "port", "0.0", "alias", "set", "changed-here"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_NE(result.out.find("changed-here"), std::string::npos);
    EXPECT_EQ(testenv::readFile(cnactltest::shippedDemoFile()), before);
    EXPECT_EQ(before, testenv::readFile(cnactltest::sourceDemoFile())) << "the build ships the source tree's file";
    EXPECT_TRUE(sandbox.leftovers().empty());

    // A fresh run starts again from the shipped data.
    RunResult again = sandbox.run({"--demo", "port", "0.0", "alias"});
    EXPECT_NE(again.out.find("uplink-a1"), std::string::npos) << describe(again);
}

TEST(Cnactl, FlashOnTheDemoMachineChangesNothing) {
    Sandbox sandbox;
    const std::string image = sandbox.dir() + "/image.bin";
    std::vector<uint8_t> bytes = sim::buildMultiBootImage(sim::multiBootSpecFor(sim::Adapter{})).bytes;
    testenv::writeFile(image, std::string(bytes.begin(), bytes.end()));
    RunResult result = sandbox.run({"--demo", "adapter", "1", "flash", "image.bin"});
    EXPECT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_NE(result.out.find("nothing written"), std::string::npos) << describe(result);
    EXPECT_NE(result.out.find(image), std::string::npos) << "a relative image path names the user's file";
}

TEST(Cnactl, MissingDemoFileExitsWithNoInput) {
    Sandbox sandbox;
    RunResult result = sandbox.run({"--demo-file", sandbox.dir() + "/absent.properties", "adapters"});
    EXPECT_EQ(result.exitCode, 66) << describe(result);
    EXPECT_NE(result.err.find("absent.properties"), std::string::npos);
}

TEST(Cnactl, RelativeLogFileIsWrittenWhereTheUserIs) {
    Sandbox sandbox;
    RunResult result = sandbox.run({"--demo", "--log-level", "debug", "--log-file", "cnactl.log", "adapters"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    std::string log = testenv::readFile(sandbox.dir() + "/cnactl.log");
    EXPECT_EQ(log.rfind("netZELAPI log file set to ", 0), 0u) << log;
    EXPECT_NE(log.find("cnaGetNumberOfAdapters()"), std::string::npos) << log;
}

TEST(Cnactl, NormalModeLoadsTheLibraryWithoutDemoData) {
    Sandbox sandbox;
    RunResult result = sandbox.run({"-j", "version"});
    EXPECT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_TRUE(nlohmann::json::accept(result.out)) << describe(result);
}

// Outside demo mode cnactl works on the host; without a machine there is
// no adapter, and it says so instead of printing an empty table.
TEST(Cnactl, AHostWithoutAdaptersIsReported) {
    Sandbox sandbox;
    for (const char* command : {"adapters", "ports"}) {
        SCOPED_TRACE(command);
        RunResult result = sandbox.run({command}, {"NETZELAPI_HOST="});
        EXPECT_EQ(result.exitCode, 69) << describe(result);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("no adapter found"), std::string::npos) << describe(result);
        EXPECT_NE(result.err.find("--host"), std::string::npos) << describe(result);
    }
    RunResult missing = sandbox.run({"--host", sandbox.dir() + "/nowhere", "adapters"});
    EXPECT_EQ(missing.exitCode, 66) << describe(missing);
    EXPECT_NE(missing.err.find("no simulated machine in"), std::string::npos) << describe(missing);
    RunResult both = sandbox.run({"--demo", "--host", sandbox.dir(), "adapters"});
    EXPECT_EQ(both.exitCode, 64) << describe(both);
}

// The subcommand names listed under "Subcommands:" in a help text.
std::vector<std::string> subcommandsIn(const std::string& help) {
    std::vector<std::string> names;
    std::istringstream lines(help);
    std::string line;
    bool inSection = false;
    while (std::getline(lines, line)) {
        if (line == "Subcommands:") {
            inSection = true;
        } else if (inSection && line.rfind("  ", 0) == 0) {
            std::istringstream words(line);
            std::string name;
            words >> name;
            names.push_back(name);
        } else if (inSection) {
            inSection = false;
        }
    }
    return names;
}

TEST(Cnactl, HelpWorksOnEveryLevel) {
    Sandbox sandbox;
    std::set<std::string> visited;
    std::function<void(const Args&)> visit = [&](const Args& path) {
        Args args = path;
        args.push_back("--help");
        RunResult result = sandbox.run(args);
        std::string joined;
        for (const auto& word : path) joined += word + " ";
        ASSERT_EQ(result.exitCode, 0) << joined << describe(result);
        ASSERT_NE(result.out.find("Usage: cnactl"), std::string::npos) << joined << describe(result);
        visited.insert(joined);
        for (const auto& name : subcommandsIn(result.out)) {
            Args deeper = path;
            deeper.push_back(name);
            visit(deeper);
        }
    };
    visit({});
    // The tree has at least the commands this test was written against.
    for (const char* expected : {"adapters ", "adapter alias set ", "adapter mac-alias set ", "adapter flash ", "port set ",
                                 "port alias set ", "port stats ", "port beacon ", "port test ping ", "port test loopback ",
                                 "interface ", "team create ", "team delete ", "vlans set ", "status-codes "})
        EXPECT_TRUE(visited.count(expected)) << expected;
}

}  // namespace
