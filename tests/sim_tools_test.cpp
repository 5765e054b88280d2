// The simulated driver tools of a machine made by `cnasim new`: every
// command line they take, the answers the library looks for, and changes
// that show at once in the registry, WMI and interface views.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "cnaSubProc.h"
#include "globals.h"
#include "netzelapi.h"
#include "platform/process.h"
#include "support/test_env.h"

using namespace cna;

namespace {

bool contains(const std::string& text, const std::string& word) { return text.find(word) != std::string::npos; }

// Gives each test a machine directory of its own. The tools and cnasim run as separate processes,
// so everything one command leaves for the next passes through that directory, and the show views
// read it back from there.
class SimTools : public ::testing::Test {
protected:
    void SetUp() override {
        machine = testenv::makeTempDir("machine") + "/host";
        // This must come first: it makes the machine directory, and the system directory set below
        // lies inside it.
        ASSERT_EQ(cnasim({"new", machine}).outcome, platform::ProcessOutcome::Exited);
        ::setenv("NETZELAPI_HOST", machine.c_str(), 1);
        // The executable directory leads nowhere, so the library's tool search can succeed only
        // through the machine's system directory.
        std::snprintf(gExecutableDirectory, sizeof gExecutableDirectory, "%s", "/nonexistent");
        std::snprintf(gSystemDirectory, sizeof gSystemDirectory, "%s", (machine + "/system").c_str());
    }

    static platform::ProcessResult cnasim(std::vector<std::string> args) {
        args.insert(args.begin(), CNASIM_PATH);
        platform::ProcessOptions options;
        options.timeoutMs = 60000;
        return platform::runProcess(args, options);
    }
    // Takes the words by value because it puts its own in front: {"interfaces"} becomes "show
    // <machine> interfaces".
    std::string show(std::vector<std::string> view) {
        view.insert(view.begin(), {"show", machine});
        return cnasim(view).output;
    }
    // ASSERT in a helper leaves only the helper. The calling test carries on, with a failure
    // recorded, even if the knob was not set.
    void fault(std::vector<std::string> words) {
        words.insert(words.begin(), {"fault", machine, "set"});
        ASSERT_EQ(cnasim(words).exitCode, 0);
    }
    std::string nic(const std::vector<std::string>& args, uint32_t expect = CNA_STATUS_OK) {
        return run("tvnic.exe", args, expect);
    }
    std::string vt(const std::vector<std::string>& args, uint32_t expect = CNA_STATUS_OK) {
        return run("tvvt.exe", args, expect);
    }
    // Goes through the library's own tool runner. The expected status tells only whether the tool
    // could be run; a command the tool refuses still returns CNA_STATUS_OK and says "Error" in its
    // text. Tests of refusals therefore look at the output.
    std::string run(const char* tool, const std::vector<std::string>& args, uint32_t expect) {
        std::string out;
        EXPECT_EQ(runDriverTool(tool, args, ToolCommandKind::Change, &out), expect);
        return out;
    }

    std::string machine;
};

TEST_F(SimTools, InstalledSoTheSearchAcceptsThem) {
    for (const char* tool : {"tvnic.exe", "tvvt.exe"}) {
        struct stat st {};
        ASSERT_EQ(::stat((machine + "/system/" + tool).c_str(), &st), 0);
        // The mask keeps the set-id and sticky bits too, so the mode must be exactly 0755 and not
        // just include it.
        EXPECT_EQ(st.st_mode & 07777, 0755u);
        char path[1024];
        EXPECT_EQ(cnaGetDriverUtilPath(tool, path, sizeof path), CNA_STATUS_OK);
    }
}

TEST_F(SimTools, NicUtilityPortListAndParameters) {
    std::string list = nic({"-list"});
    // rfind with position 0 can match only at the start, so this asks whether the list begins with
    // the title.
    EXPECT_EQ(list.rfind("Tavlek Nic Utility", 0), 0u);
    // The newlines on both sides tie the match to a whole line.
    EXPECT_TRUE(contains(list, "\neth0 mac addr: 00005e005300\n"));
    EXPECT_EQ(nic({"eth1", "-wparam", "--read", "ReceiveSideScaling"}).find("\nReceiveSideScaling [1]\n") !=
                  std::string::npos,
              true);
    std::string write = nic({"eth1", "-wparam", "--write", "ReceiveSideScaling", "0"});
    EXPECT_FALSE(contains(write, "\nError"));
    EXPECT_TRUE(contains(nic({"eth1", "-wparam", "--read", "ReceiveSideScaling"}), "\nReceiveSideScaling [0]\n"));
    EXPECT_TRUE(contains(show({"machine"}), "ready-at"));  // the port restarts after a write
    // 4000 is no accepted value for this parameter and eth9 is no port; both refusals arrive as a
    // line starting with "Error".
    EXPECT_TRUE(contains(nic({"eth1", "-wparam", "--write", "JumboPacket", "4000"}), "\nError"));
    EXPECT_TRUE(contains(nic({"eth9", "-wparam", "--read", "JumboPacket"}), "\nError"));
}

TEST_F(SimTools, NicUtilityLocallyAdministeredAddressShowsInTheList) {
    nic({"eth0", "-wparam", "--write", "LocallyAdministeredAddress", "02AABBCCDDEE"});
    // One written value is shown in each tool's own spelling: lower-case digits in a row here,
    // byte pairs with blanks in the teaming tool.
    EXPECT_TRUE(contains(nic({"-list"}), "eth0 mac addr: 02aabbccddee"));
    EXPECT_TRUE(contains(vt({"-l", "-n"}), "eth0 Mac Addr: 02 aa bb cc dd ee"));
}

TEST_F(SimTools, NicUtilityBeaconAndLoopback) {
    EXPECT_TRUE(contains(nic({"eth0", "-diag", "--blinkOn"}), "Tavlek Nic Utility"));
    EXPECT_TRUE(contains(show({"machine"}), "beacon"));
    EXPECT_TRUE(contains(nic({"eth0", "-diag", "--blinkOff"}), "Tavlek Nic Utility"));
    EXPECT_TRUE(contains(nic({"eth0", "-diag", "--loopback"}), "\nPassed loopback test.\n"));
    // The machine keeps a count of loopback runs, which proves that the tool did its work and did
    // not merely print the passing line.
    EXPECT_TRUE(contains(show({"machine"}), "loopback-runs = 1"));
}

TEST_F(SimTools, TeamingToolListsAndDriverDetails) {
    std::string adapters = vt({"-l", "-n"});
    EXPECT_EQ(adapters.rfind("eth0 Mac Addr: 00 00 5e 00 53 00\n", 0), 0u);
    std::string details = vt({"-v"});
    EXPECT_TRUE(contains(details, "Driver Name: "));
    EXPECT_TRUE(contains(details, "Driver Date: 2025-11-04"));
    EXPECT_TRUE(contains(details, "Driver Version: 1.6.3.0"));
}

TEST_F(SimTools, TeamCreatedByTheToolShowsInEveryViewAtOnce) {
    std::string teams = show({"registry", "SYSTEM\\CurrentControlSet\\Services\\TVVTIDP\\Parameters\\Teams"});
    // The state before the commands is checked as well, so the key found later must come from
    // them.
    EXPECT_FALSE(contains(teams, "{5EA70000-0007-0000-0000-000000000000}"));
    EXPECT_FALSE(contains(vt({"eth3", "-t", "-c", "7", "3"}), "Error"));
    EXPECT_FALSE(contains(vt({"eth0", "-t", "-a", "7", "3"}), "Error"));
    teams = show({"registry", "SYSTEM\\CurrentControlSet\\Services\\TVVTIDP\\Parameters\\Teams"});
    EXPECT_TRUE(contains(teams, "{5EA70000-0007-0000-0000-000000000000}"));
    EXPECT_TRUE(contains(show({"interfaces"}), "team7"));
    EXPECT_TRUE(contains(show({"wmi", "root\\wmi", "MSNdis_VlanIdentifier"}), "Tavlek Virtual Team Adapter"));
    std::string list = vt({"-l", "-t"});
    // Members are listed in the order they joined: eth3 created the team and eth0 was added to it.
    EXPECT_TRUE(contains(list, "Team Id: 7\tTeam Type: 3\tTeam Size: 2\nAdapter(s):  eth3  eth0\n"));

    EXPECT_FALSE(contains(vt({"-t", "-v", "7", "3", "30"}), "Error"));
    // The VLAN's key differs from its team's in the second group, where 30 appears in hex as 001E;
    // the team number stays 0007.
    EXPECT_TRUE(contains(show({"registry", "SYSTEM\\CurrentControlSet\\Services\\TVVTIDP\\Parameters\\Teams"}),
                         "{5EA70000-0007-001E-0000-000000000000}"));
    EXPECT_TRUE(contains(vt({"-t", "-v", "7", "3", "30"}), "Error "));  // a duplicate
    // Takes everything down in reverse order, the VLAN first and then its team.
    EXPECT_FALSE(contains(vt({"-t", "-k", "7", "3", "30"}), "Error"));
    EXPECT_FALSE(contains(vt({"-t", "-d", "7", "3"}), "Error"));
    EXPECT_FALSE(contains(show({"interfaces"}), "team7"));
    EXPECT_FALSE(contains(vt({"-l", "-t"}), "Team Id: 7"));
}

TEST_F(SimTools, RefusedTeamCommandsAnswerAnErrorCode) {
    EXPECT_TRUE(contains(vt({"eth3", "-t", "-c", "8", "4"}), "Error 57"));    // no such team type
    EXPECT_TRUE(contains(vt({"eth3", "-t", "-a", "99", "2"}), "Error 490"));  // no such team
    EXPECT_TRUE(contains(vt({"-t", "-d", "99", "2"}), "Error 490"));
    EXPECT_TRUE(contains(vt({"eth3", "-a", "-a", "5000"}), "Error 57"));  // VLAN id out of range
}

TEST_F(SimTools, PortVlanAddAndRemove) {
    EXPECT_FALSE(contains(vt({"eth3", "-a", "-a", "44"}), "Error"));
    // A VLAN directly on a port is named after the port and the id.
    EXPECT_TRUE(contains(show({"interfaces"}), "eth3.44"));
    EXPECT_FALSE(contains(vt({"eth3", "-a", "-r", "44"}), "Error"));
    EXPECT_FALSE(contains(show({"interfaces"}), "eth3.44"));
    EXPECT_TRUE(contains(vt({"eth3", "-a", "-r", "44"}), "Error "));
}

TEST_F(SimTools, FaultKnobs) {
    fault({"tool.error", "tvvt", "create", "1A"});
    // The code set with the knob comes back in the answer as it was given, and the command stops
    // before it touches the machine.
    EXPECT_TRUE(contains(vt({"eth3", "-t", "-c", "7", "2"}), "Error 1A\n"));
    EXPECT_FALSE(contains(show({"interfaces"}), "team7"));  // nothing changed

    fault({"tool.output", "tvnic", "list", "long"});
    std::string list = nic({"-list"});
    EXPECT_GT(list.size(), 1024u);
    // The adapter line lies beyond the first 1024 bytes, so a caller that kept only that much
    // would miss it.
    EXPECT_GT(list.find("eth0 mac addr: "), 1024u);

    fault({"tool.output", "tvnic", "read", "stderr-only"});
    // The runner returns standard output only, so text sent to stderr looks the same as none, with
    // the status still OK.
    EXPECT_EQ(nic({"eth0", "-wparam", "--read", "JumboPacket"}), "");
    fault({"tool.output", "tvvt", "*", "empty"});
    EXPECT_EQ(vt({"-v"}), "");
}

// A knob that names the command's argument or waits for a run count
// reaches one step; the count adds up over the tool processes.
TEST_F(SimTools, AToolKnobForOneStep) {
    // The knob names VLAN 30, so adding 10 passes and only adding 30 is refused.
    fault({"tool.error", "tvvt", "vlan-add", "30", "B7"});
    EXPECT_FALSE(contains(vt({"eth3", "-a", "-a", "10"}), "Error"));
    EXPECT_TRUE(contains(vt({"eth3", "-a", "-a", "30"}), "Error B7\n"));
    EXPECT_FALSE(contains(vt({"eth3", "-a", "-r", "10"}), "Error"));
    EXPECT_FALSE(contains(show({"interfaces"}), "eth3.30"));

    // The first add passes and later ones fail. Creating the team is a different command and does
    // not count: eth0 is run 1, eth1 is run 2 and eth2 is run 3. This gives the stored count of 3
    // and a team of two, eth3 and eth0.
    fault({"tool.error", "tvvt", "add", "after:1", "57"});
    EXPECT_FALSE(contains(vt({"eth3", "-t", "-c", "7", "2"}), "Error"));
    EXPECT_FALSE(contains(vt({"eth0", "-t", "-a", "7", "2"}), "Error"));
    EXPECT_TRUE(contains(vt({"eth1", "-t", "-a", "7", "2"}), "Error 57\n"));
    EXPECT_TRUE(contains(vt({"eth2", "-t", "-a", "7", "2"}), "Error 57\n"));
    EXPECT_TRUE(contains(show({"machine"}), "[fault-runs]\ntool.error tvvt add after:1 = 3\n"));
    EXPECT_TRUE(contains(vt({"-l", "-t"}), "Team Size: 2\n"));

    // Set again, the knob counts from the start.
    fault({"tool.error", "tvvt", "add", "after:1", "57"});
    EXPECT_FALSE(contains(vt({"eth1", "-t", "-a", "7", "2"}), "Error"));
}

// Runs at once are each counted once: of eight lists, four go through.
TEST_F(SimTools, RunsAtOnceAreCountedUnderTheMachinesLock) {
    // Four runs pass and the rest fail. If two processes read the same count before either wrote
    // it back, more than four would get through.
    fault({"tool.error", "tvvt", "list-adapters", "after:4", "1F"});
    std::vector<std::thread> threads;
    std::atomic<int> refused{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            std::string out;  // reads are not serialised by the runner
            EXPECT_EQ(runDriverTool("tvvt.exe", {"-l", "-n"}, ToolCommandKind::Read, &out), CNA_STATUS_OK);
            refused += contains(out, "Error 1F") ? 1 : 0;
        });
    // All threads must be done before the total is read, and before the variables they hold by
    // reference go away.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(refused.load(), 4);
}

TEST_F(SimTools, HungToolIsEndedByTheTimeOut) {
    ::setenv("NETZELAPI_TIME_SCALE", "0.001", 1);
    fault({"tool.hang", "tvnic", "loopback", "0"});
    // A tool that never finishes is reported through the status, unlike a refusal, which comes
    // back as text under CNA_STATUS_OK.
    nic({"eth0", "-diag", "--loopback"}, CNA_STATUS_SYSTEM_CALL_FAILED);
}

}  // namespace
