// cnasim as a newcomer would try it: create a machine, look at its views,
// break it, point a shell at it; and clear errors for everything wrong.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/test_env.h"

namespace {

// A status of -1 stands for a command that could not be started or was ended by a signal; no exit
// code has that value.
struct ToolRun {
    int status = -1;
    std::string output;  // stdout and stderr together
};

// Quotes a word for sh so that backslashes, blanks and braces reach the tool unchanged. Inside
// single quotes a quote cannot be escaped, so it closes the string, adds \' and opens it again:
// it's becomes 'it'\''s'. An empty word becomes '', which still counts as an argument.
std::string shellWord(const std::string& word) {
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs the tool through sh and waits for it. stderr is folded into the output for tests of
// messages, or thrown away where the output is to be parsed.
ToolRun cnasim(const std::vector<std::string>& args, bool withStderr = true) {
    std::string command = shellWord(CNASIM_PATH);
    for (const auto& arg : args) command += " " + shellWord(arg);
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

// Runs without stderr, so that a warning cannot spoil the JSON. A failed run is recorded first;
// output that is not JSON then throws, which gtest reports as a failure of the test.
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
    // Four ports and one other interface, with the first port at index 1. By the same count, three
    // adapters with one port give 3 * 1 + 1 = 4 interfaces below.
    ASSERT_EQ(interfaces.size(), 5u);
    EXPECT_EQ(interfaces[1]["permanentMac"], "00:00:5e:00:53:00");
    EXPECT_EQ(interfaces[1]["friendlyName"], "uplink-a1");
    EXPECT_EQ(interfaces[3]["currentMac"], "02:00:5e:00:53:f0");
    EXPECT_EQ(interfaces[4]["operStatus"], "down");
    EXPECT_TRUE(has(cnasim({"show", dir, "machine"}), "[adapter TVK7320A2310078]"));
    EXPECT_EQ(cnasim({"check", dir}).status, 0);
    // A second new must refuse with 73 rather than overwrite; --force is what permits the
    // replacement that follows.
    ToolRun again = cnasim({"new", dir});
    EXPECT_EQ(again.status, 73);
    EXPECT_TRUE(has(again, "already holds a machine")) << again.output;
    EXPECT_EQ(cnasim({"new", dir, "--force", "--adapters", "3", "--ports", "1"}).status, 0);
    EXPECT_EQ(json({"show", dir, "interfaces", "-j"})["interfaces"].size(), 4u);
}

TEST_F(Cnasim, ShowsTheViews) {
    // Key paths are taken with either slash and with or without the HKLM root, so the two registry
    // calls here use different spellings.
    ToolRun key = cnasim({"show", dir, "registry", "HKLM/SYSTEM/CurrentControlSet/Services/TVGENet"});
    EXPECT_EQ(key.status, 0);
    EXPECT_TRUE(has(key, "DisplayName")) << key.output;
    auto classKey = json({"show", dir, "registry", "SYSTEM\\CurrentControlSet\\Control\\Class", "-r", "-j"});
    EXPECT_EQ(classKey["subkeys"][0]["subkeys"].size(), 5u) << "four ports and the Properties key";

    auto adapters = json({"show", dir, "wmi", "root/wmi", "MSNdis_EnumerateAdapter", "-j"});
    ASSERT_EQ(adapters["instances"].size(), 4u);
    // The last twelve digits of the GUID are the MAC address 00:00:5e:00:53:00, which ties this
    // instance to interface 1 of the test above.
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
    EXPECT_EQ(
        cnasim({"fault", dir, "set", "wmi.property", "MSNdis_VlanIdentifier", "eth0", "NdisVlanId", "missing"}).status,
        0);
    // The area and its target may be given as one word, as here, or as separate words, as in the
    // clear below.
    EXPECT_EQ(cnasim({"fault", dir, "set", "iphelper.oper-status eth1", "3"}).status, 0);
    auto list = json({"fault", dir, "list", "-j"})["faults"];
    ASSERT_EQ(list.size(), 2u);
    auto instances = json({"show", dir, "wmi", "root\\wmi", "MSNdis_VlanIdentifier", "-j"})["instances"];
    // The knob named eth0, so the first instance loses the property while the second keeps it.
    EXPECT_FALSE(instances[0]["properties"].contains("NdisVlanId"));
    EXPECT_TRUE(instances[1]["properties"].contains("NdisVlanId"));
    EXPECT_EQ(cnasim({"fault", dir, "clear", "iphelper.oper-status", "eth1"}).status, 0);
    ToolRun again = cnasim({"fault", dir, "clear", "iphelper.oper-status", "eth1"});
    EXPECT_EQ(again.status, 0) << "a knob that is not set is clear already";
    EXPECT_TRUE(has(again, "nothing to clear")) << again.output;
    EXPECT_EQ(cnasim({"fault", dir, "clear", "--all"}).status, 0);
    EXPECT_TRUE(json({"fault", dir, "list", "-j"})["faults"].empty());
    EXPECT_TRUE(has(cnasim({"fault", dir, "areas"}), "setupapi.driver-info"));
}

TEST_F(Cnasim, EnvPointsAShellAtTheMachine) {
    ToolRun env = cnasim({"env", dir});
    EXPECT_EQ(env.status, 0);
    // The whole output is compared, stderr included, because a shell is meant to evaluate it and
    // an extra line would be run as a command.
    EXPECT_EQ(env.output, "export NETZELAPI_HOST='" + dir + "'\n");
}

TEST_F(Cnasim, ErrorsAreClearAndNeverCorruptTheMachine) {
    // Kept to prove, byte for byte, that none of the refused commands below changed the machine.
    std::string before = testenv::readFile(dir + "/machine.txt");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // The exit code sorts the error: 64 for a command line that cannot be taken, 65 for a fault
    // whose area is known but whose arguments do not hold, 66 for a missing machine directory, 73
    // for a place where no machine can be made, and 1 for a well-formed question about something
    // the machine lacks. So "0x4G" gives 65 under fault and 64 under flash, while 0x99 is a valid
    // code without a region and gives 1.
    const Case cases[] = {
        {{"show", dir + "/nowhere", "interfaces"}, 66, "does not exist"},
        {{"show", dir, "registry", "SYSTEM\\\\double"}, 64, "is not a key path"},
        {{"show", dir, "registry", "SYSTEM\\Nothing"}, 1, "no key"},
        {{"show", dir, "wmi", "root\\nothing"}, 64, "no namespace"},
        {{"show", dir, "wmi", "root\\wmi", "NoSuchClass"}, 1, "no class NoSuchClass"},
        {{"fault", dir, "set", "wmi.nonsense", "x"}, 64, "unknown fault area"},
        {{"fault", dir, "set", "wmi.query", "X", "sometimes"}, 65, "is not a value of wmi.query"},
        {{"fault", dir, "set", "zel.region", "TVK7320A2310045", "0x4G", "missing"}, 65, "'0x4G' is not a region code"},
        {{"fault", dir, "set", "zel.region", "NOPE", "0x46", "missing"}, 65, "no adapter 'NOPE' in the machine"},
        {{"fault", dir, "set", "zel.fail", "node", "99", "fail"}, 65, "no device number '99'"},
        {{"fault", dir, "set", "zel.write-fail", "*", "0x46", "mpi-reset:100000"}, 65, "count of writes"},
        {{"fault", dir, "set", "win32.padding", "100000"}, 65, "not a padding count"},
        {{"fault", dir, "set", "iphelper.oper-status", "eth0", "9"}, 65, "not a operational status"},
        {{"fault", dir, "set", "tool.error", "tvnic", "frob", "57"}, 65, "'frob' is no command of tvnic"},
        {{"fault", dir, "set", "tool.error", "tvvt", "write:JumboPacket", "57"}, 65, "only tvnic's read and write"},
        {{"new", dir + "/other", "--empty", "--adapters", "3"}, 64, "excludes"},
        {{"show", dir, "registry", "SYSTEM\\Nothing", "-j"}, 1, "no key"},
        {{"flash", dir, "NOPE"}, 1, "no adapter 'NOPE' in the machine (adapters: TVK7320A2310045, TVK7320A2310078)"},
        {{"flash", dir, "TVK7320A2310045", "read", "0x99"}, 1, "has no region 0x99"},
        {{"flash", dir, "TVK7320A2310045", "read", "0x4G"}, 64, "is not a region code"},
        {{"flash", dir, "TVK7320A2310045", "patch", "0x46", "60", "01020304050607"}, 64, "do not fit region 0x46"},
        {{"fault", dir, "clear"}, 64, "--all"},
        {{"show", dir}, 64, "cnasim: show: which command?"},
        {{"frobnicate"}, 64, "cnasim: unknown command 'frobnicate'"},
        {{"new", dir + "/machine.txt"}, 73, "is a file, not a directory"},
    };
    for (const auto& c : cases) {
        ToolRun run = cnasim(c.args);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_TRUE(has(run, c.message)) << run.output;
        // Every message of cnasim says who speaks.
        if (run.status != 0 && !run.output.empty() && run.output.find("Usage:") == std::string::npos) {
            EXPECT_EQ(run.output.rfind("cnasim: ", 0), 0u) << run.output;
        }
        // "Success" is the system's text for error number 0; finding it would mean that a message
        // was built from errno when no system call had failed.
        EXPECT_FALSE(has(run, "Success")) << run.output;
    }
    EXPECT_EQ(testenv::readFile(dir + "/machine.txt"), before);

    testenv::writeFile(dir + "/machine.txt", "format = 1\n[adapter A]\nmodel\n");
    ToolRun broken = cnasim({"show", dir, "interfaces"});
    EXPECT_EQ(broken.status, 65);
    EXPECT_TRUE(has(broken, "line 3: expected 'key = value'")) << broken.output;
    // A set on a machine that cannot be parsed must refuse and leave the text alone; writing back
    // what was understood so far would lose the user's lines.
    EXPECT_EQ(cnasim({"fault", dir, "set", "win32.padding", "3"}).status, 65);
    EXPECT_EQ(testenv::readFile(dir + "/machine.txt"), "format = 1\n[adapter A]\nmodel\n");
    testenv::writeFile(dir + "/machine.txt", "format = 7\n");
    EXPECT_TRUE(has(cnasim({"check", dir}), "newer version"));
}

TEST_F(Cnasim, HelpEverywhere) {
    // Help has to win over missing arguments: show with a directory and no view ends with 64 in
    // the test above, but with --help it must end with 0.
    const std::vector<std::vector<std::string>> commands = {
        {"--help"},
        {"new", "--help"},
        {"env", "--help"},
        {"check", "--help"},
        {"show", dir, "--help"},
        {"show", dir, "registry", "--help"},
        {"show", dir, "wmi", "--help"},
        {"show", dir, "interfaces", "--help"},
        {"show", dir, "devices", "--help"},
        {"fault", dir, "--help"},
        {"fault", dir, "set", "--help"},
    };
    for (const auto& args : commands) {
        ToolRun run = cnasim(args);
        EXPECT_EQ(run.status, 0) << args[0];
        EXPECT_TRUE(has(run, "Usage:")) << run.output;
    }
}

// The views a tester needs beside the library's own: what the device
// library answers, the IP Helper's lists, the driver's WMI methods' answers.
TEST_F(Cnasim, ShowsTheDeviceLibraryTheIpHelperAndTheMethods) {
    struct View {
        std::vector<std::string> args;
        std::vector<std::string> texts;
    };
    // Each text must appear exactly as printed, column blanks included, so a change of layout
    // shows up here. The last two rows put -j before the command and in the middle, where it must
    // work as it does at the end.
    const View views[] = {
        {{"show", dir, "zel"},
         {"device 0  fcoe function of port TVK7320A2310045/0", "deviceId 0x7321", "wwpn 10:00:00:00:5e:00:53:a1",
          "MAC region 0x46  00:00:5e:00:53:00", "0x2e:524288"}},
        {{"show", dir, "iphelper"},
         {"Adapter addresses:", "192.0.2.10/24", "2001:db8:10::10/64", "gateways  192.0.2.1", "dns       192.0.2.53",
          "server 192.0.2.2", "Adapter information:"}},
        {{"show", dir, "wmi", "root/wmi", "TV_FibrePortNPIVMethods"},
         {"TVGetDCBXParameters() answers", "DCBXDataLength  VT_I4             64", "TVGetXGMACStatistics() answers",
          "XGMACDataLength  VT_I4             712"}},
        {{"-j", "show", dir, "interfaces"}, {"\"interfaces\":["}},
        {{"show", dir, "-j", "devices"}, {"\"devices\":["}},
    };
    for (const auto& view : views) {
        ToolRun run = cnasim(view.args);
        EXPECT_EQ(run.status, 0) << run.output;
        for (const auto& text : view.texts) EXPECT_TRUE(has(run, text)) << text << "\n" << run.output;
    }
    auto zel = json({"show", dir, "zel", "-j"});
    EXPECT_EQ(zel["devices"].size(), 4u);
    EXPECT_EQ(zel["adapters"][1]["macRegions"][1]["mac"], "00:00:5e:00:53:11");
    auto methods = json({"show", dir, "wmi", "root\\wmi", "TV_FibrePortNPIVMethods", "-j"});
    EXPECT_EQ(methods["instances"][0]["methods"]["TVGetXGMACStatistics"]["out"]["XGMACDataLength"]["value"], 712);
}

// A fault keeps what it does not touch in view.
TEST_F(Cnasim, DevicesShowWhatAFaultLeaves) {
    // The bus is made unreadable; device, function and interrupt must still be shown beside it.
    ASSERT_EQ(cnasim({"fault", dir, "set", "setupapi.bus", "eth0", "missing"}).status, 0);
    ToolRun devices = cnasim({"show", dir, "devices"});
    EXPECT_TRUE(has(devices, "bus: does not read, device 0, function 0")) << devices.output;
    EXPECT_TRUE(has(devices, "interrupt 40")) << devices.output;
}

TEST_F(Cnasim, OneNamespaceSpellingForAConnectKnob) {
    // Slash and case do not matter in a namespace: both spellings are stored as root\wmi, so the
    // second set replaces the first and the list holds one entry. Kept apart, they would be two
    // knobs for one connection, and a clear with a third spelling would miss them.
    ASSERT_EQ(cnasim({"fault", dir, "set", "wmi.connect", "root/wmi", "fail"}).status, 0);
    ASSERT_EQ(cnasim({"fault", dir, "set", "wmi.connect", "ROOT\\WMI", "fail:0x80041003"}).status, 0);
    auto list = json({"fault", dir, "list", "-j"})["faults"];
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["args"][0], "root\\wmi");
    EXPECT_EQ(cnasim({"fault", dir, "clear", "wmi.connect", "root/WMI"}).status, 0);
    EXPECT_TRUE(json({"fault", dir, "list", "-j"})["faults"].empty());
}

// A tool knob may name one driver parameter of a read or a write.
TEST_F(Cnasim, AToolKnobForOneParameter) {
    ASSERT_EQ(cnasim({"fault", dir, "set", "tool.error", "tvnic", "write:JumboPacket", "57"}).status, 0);
    // Runs the machine's own copy of the tool, with the variable that cnasim env prints set for
    // this one command. The parameter and value go in unquoted, so they must be plain words.
    auto tool = [&](const std::string& parameter, const std::string& value) {
        std::string command = "NETZELAPI_HOST=" + shellWord(dir) + " NETZELAPI_TIME_SCALE=0 " +
                              shellWord(dir + "/system/tvnic.exe") + " eth0 -wparam --write " + parameter + " " +
                              value + " 2>&1";
        ToolRun run;
        FILE* pipe = ::popen(command.c_str(), "r");
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
        int status = ::pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    };
    // The knob's 57 appears in the tool's text, while the exit code is 1. The write of
    // HeaderdataSplit has to succeed, which shows that the fault is tied to JumboPacket and not to
    // writes in general.
    ToolRun jumbo = tool("JumboPacket", "9014");
    EXPECT_EQ(jumbo.status, 1) << jumbo.output;
    EXPECT_TRUE(has(jumbo, "Error 57")) << jumbo.output;
    ToolRun split = tool("HeaderdataSplit", "1");
    EXPECT_EQ(split.status, 0) << split.output;
    EXPECT_TRUE(has(split, "HeaderdataSplit set to [1]")) << split.output;
}

// A hand-written machine gets the identities cnasim new would give it, and
// check names every problem with its line.
TEST_F(Cnasim, HandWrittenMachines) {
    std::string hand = testenv::makeTempDir("cnasim") + "/hand";
    ASSERT_EQ(::mkdir(hand.c_str(), 0755), 0);
    const std::string text =
        "format = 1\n[adapter SN1]\n[port SN1/0]\nmac = 00:00:5e:00:53:00\n[port SN1/1]\nmac = 00:00:5e:00:53:00\n"
        "[interface eth0]\nkind = port\nguid = {5EA70001-0000-0000-0000-00005E005300}\nport = SN1/0\n"
        "[interface eth1]\nkind = port\nguid = {5EA70001-0000-0000-0000-00005E005301}\nport = SN1/1\n";
    testenv::writeFile(hand + "/machine.txt", text);
    auto machine = cnasim({"show", hand, "machine"});
    EXPECT_TRUE(has(machine, "[port SN1/1]\ndevice-number = 1")) << machine.output;
    EXPECT_TRUE(has(machine, "eth-name = eth1")) << machine.output;
    auto interfaces = json({"show", hand, "interfaces", "-j"})["interfaces"];
    // Indexes that the file does not give are handed out from 2 in the order of the interfaces.
    EXPECT_EQ(interfaces[0]["ifIndex"], 2);
    EXPECT_EQ(interfaces[1]["ifIndex"], 3);
    ToolRun duplicate = cnasim({"check", hand});
    EXPECT_EQ(duplicate.status, 65) << duplicate.output;
    EXPECT_TRUE(has(duplicate, "line 6: port SN1/1: MAC address 00:00:5e:00:53:00 is already that of port SN1/0"))
        << duplicate.output;

    testenv::writeFile(
        hand + "/machine.txt",
        text +
            "if-index = 2\n[interface team1]\nkind = team\nguid = {5EA70000-0001-0000-0000-000000000000}\n"
            "members = SN1/0 SN1/7\n[interface v1]\nkind = vlan\n"
            "guid = {5EA70000-0001-000A-0000-000000000000}\ncarrier = nothing\n");
    ToolRun broken = cnasim({"check", hand});
    EXPECT_EQ(broken.status, 65) << broken.output;
    for (const char* problem : {"line 19: interface team1: member 'SN1/7' is no port",
                                "line 23: interface v1: the carrier 'nothing' is no team or port interface",
                                "line 6: port SN1/1: MAC address", "3 problem(s)"})
        EXPECT_TRUE(has(broken, problem)) << problem << "\n" << broken.output;
    // Unlike the duplicate address, a bad reference is reported by show as well, in the words that
    // check uses.
    EXPECT_TRUE(has(cnasim({"show", hand, "interfaces"}), "line 19: interface team1: member 'SN1/7' is no port"));
}

// A region of the flash can be read and patched, the checksums resealed.
TEST_F(Cnasim, FlashRegionsCanBePatched) {
    ToolRun layout = cnasim({"flash", dir, "TVK7320A2310045"});
    EXPECT_EQ(layout.status, 0) << layout.output;
    EXPECT_TRUE(has(layout, "0x41  at 0x0c6000  4096 bytes")) << layout.output;
    // The six bytes from offset 22 are the MAC address in this region. The offset is decimal here
    // and hexadecimal with 0x below, and blanks between the bytes are allowed.
    ToolRun patched = cnasim({"flash", dir, "TVK7320A2310045", "patch", "0x46", "22", "02 00 5e 00 53 aa"});
    EXPECT_EQ(patched.status, 0) << patched.output;
    EXPECT_TRUE(has(cnasim({"show", dir, "zel"}), "MAC region 0x46  02:00:5e:00:53:aa"));
    // Adds the region as little-endian 32-bit words and lets the sum wrap at 2^32. A sealed region
    // holds a checksum that brings this sum to 0.
    auto sum = [&]() {
        auto region = json({"flash", dir, "TVK7320A2310045", "read", "0x41", "-j"});
        std::vector<uint8_t> bytes;
        std::istringstream hex(region["bytes"].get<std::string>());
        unsigned value = 0;
        while (hex >> std::hex >> value) bytes.push_back(static_cast<uint8_t>(value));
        uint32_t total = 0;
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
            total += bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | static_cast<uint32_t>(bytes[i + 3]) << 24;
        return total;
    };
    EXPECT_EQ(sum(), 0u);
    ASSERT_EQ(cnasim({"flash", dir, "TVK7320A2310045", "patch", "0x41", "0x520", "7f"}).status, 0);
    EXPECT_EQ(sum(), 0u) << "resealed";
    // With --raw the byte is written and the checksum left alone. Offset 0x520 is the low byte of
    // a word, so going from 7f to 11 moves the sum from 0 to 0x11 - 0x7f = -110, which wraps to
    // 0xffffff92.
    ASSERT_EQ(cnasim({"flash", dir, "TVK7320A2310045", "patch", "0x41", "0x520", "11", "--raw"}).status, 0);
    EXPECT_NE(sum(), 0u) << "left as it was";
}

// The tools and the device library a machine gets are stripped copies.
TEST_F(Cnasim, AMachineCostsWhatItHolds) {
    const std::pair<const char*, const char*> files[] = {
        {"tvnic.exe", CNASIM_BUILT_TVNIC}, {"tvvt.exe", CNASIM_BUILT_TVVT}, {"libtvzel.so", CNASIM_BUILT_TVZEL}};
    for (const auto& [name, built] : files) {
        struct stat copy {
        }, original{};
        ASSERT_EQ(::stat((dir + "/system/" + name).c_str(), &copy), 0) << name;
        ASSERT_EQ(::stat(built, &original), 0) << built;
#ifdef NDEBUG
        // Builds with debug information (RelWithDebInfo) lose most of their
        // size; a sanitizer build's code is what is left of it.
        EXPECT_LT(copy.st_size, original.st_size / 2) << name << ": no debug information";
#endif
        // The mask drops the file type bits. The mode must be exactly 0755, so that users other
        // than the owner can run the tools.
        EXPECT_EQ(copy.st_mode & 0777, 0755u) << name;
    }
}
