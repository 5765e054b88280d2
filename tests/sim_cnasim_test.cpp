// cnasim as a newcomer would try it: create a machine, look at its views,
// break it, point a shell at it; and clear errors for everything wrong.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "support/test_env.h"

namespace {

struct ToolRun {
    int status = -1;
    std::string output;  // stdout and stderr together
};

std::string quoted(const std::string& word) {
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

ToolRun cnasim(const std::vector<std::string>& args, bool withStderr = true) {
    std::string command = quoted(CNASIM_PATH);
    for (const auto& arg : args) command += " " + quoted(arg);
    command += withStderr ? " 2>&1" : " 2>/dev/null";
    ToolRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

nlohmann::json json(const std::vector<std::string>& args) {
    ToolRun run = cnasim(args, false);
    EXPECT_EQ(run.status, 0) << run.output;
    return nlohmann::json::parse(run.output);
}

bool has(const ToolRun& run, const std::string& text) { return run.output.find(text) != std::string::npos; }

class Cnasim : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testenv::makeTempDir("cnasim") + "/machine";
        ToolRun made = cnasim({"new", dir});
        ASSERT_EQ(made.status, 0) << made.output;
        ASSERT_TRUE(has(made, "export NETZELAPI_HOST=")) << made.output;
    }
    std::string dir;
};

}  // namespace

TEST_F(Cnasim, NewMakesTheDemoMachine) {
    auto interfaces = json({"show", dir, "interfaces", "-j"})["interfaces"];
    ASSERT_EQ(interfaces.size(), 5u);
    EXPECT_EQ(interfaces[1]["permanentMac"], "00:00:5e:00:53:00");
    EXPECT_EQ(interfaces[1]["friendlyName"], "uplink-a1");
    EXPECT_EQ(interfaces[3]["currentMac"], "02:00:5e:00:53:f0");
    EXPECT_EQ(interfaces[4]["operStatus"], "down");
    EXPECT_TRUE(has(cnasim({"show", dir, "machine"}), "[adapter TVK7320A2310078]"));
    EXPECT_EQ(cnasim({"check", dir}).status, 0);
    ToolRun again = cnasim({"new", dir});
    EXPECT_EQ(again.status, 73);
    EXPECT_TRUE(has(again, "already holds a machine")) << again.output;
    EXPECT_EQ(cnasim({"new", dir, "--force", "--adapters", "3", "--ports", "1"}).status, 0);
    EXPECT_EQ(json({"show", dir, "interfaces", "-j"})["interfaces"].size(), 4u);
}

TEST_F(Cnasim, ShowsTheViews) {
    ToolRun key = cnasim({"show", dir, "registry", "HKLM/SYSTEM/CurrentControlSet/Services/TVGENet"});
    EXPECT_EQ(key.status, 0);
    EXPECT_TRUE(has(key, "DisplayName")) << key.output;
    auto classKey = json({"show", dir, "registry", "SYSTEM\\CurrentControlSet\\Control\\Class", "-r", "-j"});
    EXPECT_EQ(classKey["subkeys"][0]["subkeys"].size(), 5u) << "four ports and the Properties key";

    auto adapters = json({"show", dir, "wmi", "root/wmi", "MSNdis_EnumerateAdapter", "-j"});
    ASSERT_EQ(adapters["instances"].size(), 4u);
    EXPECT_EQ(adapters["instances"][0]["properties"]["DeviceName"]["value"],
              "\\DEVICE\\{5EA70001-0000-0000-0000-00005E005300}");
    auto classes = json({"show", dir, "wmi", "root\\cimv2", "-j"});
    EXPECT_EQ(classes["classes"][0]["class"], "Win32_NetworkAdapter");
    EXPECT_TRUE(has(cnasim({"show", dir, "wmi", "root\\wmi"}), "TVGetXGMACStatistics()"));
    auto devices = json({"show", dir, "devices", "-j"})["devices"];
    ASSERT_EQ(devices.size(), 4u);
    EXPECT_EQ(devices[3]["irq"], 43);
    EXPECT_TRUE(has(cnasim({"show", dir, "devices"}), "interrupt 40"));
}

TEST_F(Cnasim, FaultsSetListAndClear) {
    EXPECT_EQ(cnasim({"fault", dir, "set", "wmi.property", "MSNdis_VlanIdentifier", "eth0", "NdisVlanId", "missing"}).status, 0);
    EXPECT_EQ(cnasim({"fault", dir, "set", "iphelper.oper-status eth1", "3"}).status, 0);
    auto list = json({"fault", dir, "list", "-j"})["faults"];
    ASSERT_EQ(list.size(), 2u);
    auto instances = json({"show", dir, "wmi", "root\\wmi", "MSNdis_VlanIdentifier", "-j"})["instances"];
    EXPECT_FALSE(instances[0]["properties"].contains("NdisVlanId"));
    EXPECT_TRUE(instances[1]["properties"].contains("NdisVlanId"));
    EXPECT_EQ(cnasim({"fault", dir, "clear", "iphelper.oper-status", "eth1"}).status, 0);
    EXPECT_EQ(cnasim({"fault", dir, "clear", "iphelper.oper-status", "eth1"}).status, 65);
    EXPECT_EQ(cnasim({"fault", dir, "clear", "--all"}).status, 0);
    EXPECT_TRUE(json({"fault", dir, "list", "-j"})["faults"].empty());
    EXPECT_TRUE(has(cnasim({"fault", dir, "areas"}), "setupapi.driver-info"));
}

TEST_F(Cnasim, EnvPointsAShellAtTheMachine) {
    ToolRun env = cnasim({"env", dir});
    EXPECT_EQ(env.status, 0);
    EXPECT_EQ(env.output, "export NETZELAPI_HOST='" + dir + "'\n");
}

TEST_F(Cnasim, ErrorsAreClearAndNeverCorruptTheMachine) {
    std::string before = testenv::readFile(dir + "/machine.txt");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {{"show", dir + "/nowhere", "interfaces"}, 66, "does not exist"},
        {{"show", dir, "registry", "SYSTEM\\\\double"}, 64, "is not a key path"},
        {{"show", dir, "registry", "SYSTEM\\Nothing"}, 66, "no key"},
        {{"show", dir, "wmi", "root\\nothing"}, 64, "no namespace"},
        {{"show", dir, "wmi", "root\\wmi", "NoSuchClass"}, 66, "no class NoSuchClass"},
        {{"fault", dir, "set", "wmi.nonsense", "x"}, 64, "unknown fault area"},
        {{"fault", dir, "set", "wmi.query", "X", "sometimes"}, 64, "is not a value of wmi.query"},
        {{"fault", dir, "clear"}, 64, "--all"},
        {{"show", dir}, 64, ""},
        {{"frobnicate"}, 64, ""},
    };
    for (const auto& c : cases) {
        ToolRun run = cnasim(c.args);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_TRUE(has(run, c.message)) << run.output;
    }
    EXPECT_EQ(testenv::readFile(dir + "/machine.txt"), before);

    testenv::writeFile(dir + "/machine.txt", "format = 1\n[adapter A]\nmodel\n");
    ToolRun broken = cnasim({"show", dir, "interfaces"});
    EXPECT_EQ(broken.status, 65);
    EXPECT_TRUE(has(broken, "line 3: expected 'key = value'")) << broken.output;
    EXPECT_EQ(cnasim({"fault", dir, "set", "win32.padding", "3"}).status, 65);
    EXPECT_EQ(testenv::readFile(dir + "/machine.txt"), "format = 1\n[adapter A]\nmodel\n");
    testenv::writeFile(dir + "/machine.txt", "format = 7\n");
    EXPECT_TRUE(has(cnasim({"check", dir}), "newer version"));
}

TEST_F(Cnasim, HelpEverywhere) {
    const std::vector<std::vector<std::string>> commands = {
        {"--help"}, {"new", "--help"}, {"env", "--help"}, {"check", "--help"}, {"show", dir, "--help"},
        {"show", dir, "registry", "--help"}, {"show", dir, "wmi", "--help"}, {"show", dir, "interfaces", "--help"},
        {"show", dir, "devices", "--help"}, {"fault", dir, "--help"}, {"fault", dir, "set", "--help"},
    };
    for (const auto& args : commands) {
        ToolRun run = cnasim(args);
        EXPECT_EQ(run.status, 0) << args[0];
        EXPECT_TRUE(has(run, "Usage:")) << run.output;
    }
}
