// cnactl managing teams and VLANs of a simulated machine: teams listed,
// made, shown and deleted, VLANs shown and set on a team and on a port,
// each teaming tool step said on stderr, and the refusals that name the
// object and the fix.
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "cnactl_runner.h"
#include "support/host_builder.h"
#include "support/test_env.h"

namespace {

using cnactltest::RunResult;

// Manages teams and VLANs of a simulated machine with the cnactl command and looks for expected
// pieces of text in its output. A test prepares the machine, saves it and then works through a
// table of steps, each being one command with its exit status and the parts that stdout and stderr
// must or must not contain. Later steps see the changes of earlier ones, so the order within a
// table matters. The lines on stderr tell which teaming tool steps were taken, and their absence
// shows that a refusal came before the tool was asked to change something.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One cnactl run and what it must show. With -j, stdout must be one JSON
// value alone, also for a failure.
struct Step {
    std::vector<std::string> args;
    int exitCode;
    // All the parts must be present, in whatever order; text beyond them is not an error.
    std::vector<std::string> out;  // parts of stdout
    std::vector<std::string> err;  // parts of stderr
    // Parts that must be absent from stderr. The default lets a row end after err when it has
    // nothing to rule out.
    std::vector<std::string> notErr = {};
};

// The order matches cnactl's numbering: indexes 0 to 3 are ports 0.0, 0.1, 1.0 and 1.1, so port[2]
// is the first port of the second adapter.
const char* const kPortIds[] = {"SN1/0", "SN1/1", "SN2/0", "SN2/1"};

// Setting up does not save the machine. A test first adds the teams, VLANs or faults it needs and
// then calls save() itself, before its first command.
class CnactlTeamsOnHost : public cnactltest::HostCnactlTest {
protected:
    void SetUp() override {
        // Ports 0.0, 0.1, 1.0 and 1.1.
        machine.adapter("SN1").ports(2);
        machine.adapter("SN2").ports(2);
        for (int i = 0; i < 4; ++i) port[i] = machine.port(kPortIds[i]).guid();
    }

    void check(const Step& step) const {
        // The command's words go into the trace, so a failure inside a table names the row it
        // belongs to.
        std::string shown;
        for (const auto& arg : step.args) shown += arg + " ";
        SCOPED_TRACE(shown);
        RunResult r = run(step.args);
        EXPECT_EQ(r.exitCode, step.exitCode) << describe(r);
        for (const auto& part : step.out) EXPECT_TRUE(has(r.out, part)) << part << "\n" << describe(r);
        for (const auto& part : step.err) EXPECT_TRUE(has(r.err, part)) << part << "\n" << describe(r);
        for (const auto& part : step.notErr) EXPECT_FALSE(has(r.err, part)) << part << "\n" << describe(r);
        // Looks at the first word, so a row has to begin with -j to get the JSON check.
        if (!step.args.empty() && step.args.front() == "-j") {
            nlohmann::json value = nlohmann::json::parse(r.out, nullptr, false);
            EXPECT_FALSE(value.is_discarded()) << "one JSON value alone on stdout\n" << describe(r);
            if (step.exitCode != 0) {
                // The status inside the error object must equal the exit status of the process.
                EXPECT_EQ(value["error"]["status"], step.exitCode) << describe(r);
            }
        }
    }
    // The one team of the machine.
    std::string onlyTeam() const {
        nlohmann::json teams = json({"teams"});
        EXPECT_EQ(teams.size(), 1u) << teams.dump();
        // With no team or several, an empty name is returned, so the first element is not touched
        // in an empty list. The caller asserts that the name is not empty.
        return teams.size() == 1 ? teams[0]["name"].get<std::string>() : std::string();
    }

    // Interface names of the ports, in the order of kPortIds. The commands accept them in place of
    // ADAPTER.PORT.
    std::string port[4];
};

TEST_F(CnactlTeamsOnHost, ATeamIsMadeShownGivenAVlanAndDeleted) {
    save();
    check({{"teams"}, 0, {"Teams: none"}, {}});
    check({{"-j", "teams"}, 0, {"[]"}, {}});
    // Members as ADAPTER.PORT and as an interface name.
    check({{"-j", "team", "create", "active-backup", "0.0", port[1]},
           0,
           {"\"mode\":\"ACTIVE_BACKUP (FailOver)\"", "\"members\":[\"" + port[0] + "\",\"" + port[1] + "\"]"},
           {"cnactl: tvvt: reading the tool's adapter list\n", "cnactl: tvvt: reading the tool's team list\n",
            "cnactl: tvvt: creating team 1 (active-backup) with eth", "cnactl: tvvt: adding eth"}});
    // The new team's name is known just after its creation, so the following table can be built no
    // earlier than here.
    std::string team = onlyTeam();
    ASSERT_FALSE(team.empty());
    // One team's life in order: shown without VLANs, given VLAN 10, given it again without a tool
    // step, cleared and deleted. A row moved elsewhere would meet another state.
    const std::vector<Step> steps = {
        {{"teams"}, 0, {team, port[0] + ", " + port[1]}, {}},
        {{"team", team}, 0, {"Team " + team, "Active member: " + port[0], "VLANs:         none"}, {}},
        {{"-j", "team", team}, 0, {"\"active_member\":\"" + port[0] + "\"", "\"vlans\":[]"}, {}},
        {{"vlans", team}, 0, {"VLANs:     none"}, {}},
        {{"-j", "vlans", team, "set", "10"},
         0,
         {"\"vlans\":[{\"vlan_id\":10,"},
         {"cnactl: tvvt: adding VLAN 10 to team 1\n"}},
        {{"vlans", team}, 0, {"VLAN-ID", "10 "}, {}},
        {{"-j", "team", team}, 0, {"\"vlans\":[{\"vlan_id\":10,"}, {}},
        // The same list again changes nothing.
        {{"vlans", team, "set", "10"}, 0, {"10 "}, {}, {"cnactl: tvvt: "}},
        {{"-j", "vlans", team, "set", "none"}, 0, {"\"vlans\":[]"}, {"cnactl: tvvt: removing VLAN 10 from team 1\n"}},
        {{"-j", "team", "delete", team}, 0, {"{\"deleted\":\"" + team + "\"}"}, {"cnactl: tvvt: deleting team 1\n"}},
        {{"teams"}, 0, {"Teams: none"}, {}},
    };
    for (const Step& step : steps) check(step);
    EXPECT_TRUE(sandbox.leftovers().empty()) << "the private log is gone";
}

TEST_F(CnactlTeamsOnHost, VlansOnAPortAreSetRemovedFirstAndCleared) {
    save();
    // The VLANs may come as a comma list, as separate words or mixed. The second row shows that
    // set replaces the list by its difference: from 5, 6, 7 to 6, 8 it removes 5 and 7, adds 8 and
    // leaves 6 alone.
    const std::vector<Step> steps = {
        {{"-j", "vlans", "1.0", "set", "5,6", "7"},
         0,
         {"\"interface\":\"" + port[2] + "\"", "\"vlan_id\":5", "\"vlan_id\":6", "\"vlan_id\":7"},
         {"cnactl: tvvt: adding VLAN 5 to eth", "cnactl: tvvt: adding VLAN 7 to eth"}},
        {{"vlans", port[2], "set", "6", "8"},
         0,
         {"6 ", "8 "},
         {"cnactl: tvvt: removing VLAN 5 from eth", "cnactl: tvvt: removing VLAN 7 from eth",
          "cnactl: tvvt: adding VLAN 8 to eth"}},
        {{"-j", "vlans", "1.0"}, 0, {"\"vlan_id\":6", "\"vlan_id\":8"}, {}},
        {{"-j", "vlans", "1.0", "set", "none"}, 0, {"\"vlans\":[]"}, {"cnactl: tvvt: removing VLAN 6 from eth"}},
    };
    for (const Step& step : steps) check(step);
    // Removals come before additions.
    RunResult r = run({"vlans", "1.0", "set", "1"});
    // The run before this one put VLAN 1 on the port; replacing it with 2 needs one removal and
    // one addition, whose order can be compared.
    r = run({"vlans", "1.0", "set", "2"});
    // A removal that is not reported gives npos, the largest position, and fails the comparison.
    EXPECT_LT(r.err.find("removing VLAN 1"), r.err.find("adding VLAN 2")) << describe(r);
}

TEST_F(CnactlTeamsOnHost, RefusalsNameTheObjectAndTheFix) {
    // Makes port 1.1 a team member, which bars it from a second team and from VLANs of its own.
    std::string inTeam = machine.team(1, 2, {"SN2/1"}).guid();
    // Puts a VLAN on port 1.0, so that the port cannot join a team; the VLAN's own interface name
    // serves for a row further down.
    std::string vlan = machine.port("SN2/0").vlan(7).guid();
    std::string foreign = machine.foreign("other", "Other maker NIC", "02:00:00:00:00:99").guid();
    save();
    // Written like an interface name, but no object of this machine carries it.
    const std::string missing = "{5EA70000-0009-0000-0000-000000000000}";
    // The beginning of the line that announces a creation. Rows that list it as absent show that
    // the members are checked before the tool is asked to create something.
    const std::string noStep = "cnactl: tvvt: creating team";
    // Unknown objects end with 5 and bad arguments with 64. A port given as a team ends with 8
    // when shown, but with 7 when deleted. VLAN 4096 is one above the highest ID accepted, and 0
    // one below the lowest. In the last row the tool is asked and answers 0xaa; cnactl ends with
    // 14 and adds which team stands in the way.
    const std::vector<Step> steps = {
        {{"-j", "team", missing}, 5, {}, {"no team " + missing + " (see 'cnactl teams')"}},
        {{"-j", "team", "delete", missing}, 5, {}, {"no team " + missing}, {"deleting team"}},
        {{"-j", "team", port[0]}, 8, {}, {port[0] + " is a port, not a team"}},
        {{"team", "delete", port[0]}, 7, {}, {port[0] + " is a port, not a team"}},
        {{"-j", "team", "create", "tlb", "0.0", "1.1"},
         7,
         {},
         {"member " + port[3] + " is in team " + inTeam + ": delete that team first ('cnactl team delete " + inTeam +
          "')"},
         {noStep}},
        {{"team", "create", "tlb", "1.0"},
         7,
         {},
         {"member " + port[2] + " carries VLANs: remove them first ('cnactl vlans " + port[2] + " set none')"},
         {noStep}},
        {{"team", "create", "tlb", foreign},
         7,
         {},
         {"member " + foreign + " is an interface of another maker"},
         {noStep}},
        {{"team", "create", "tlb", inTeam},
         7,
         {},
         {"member " + inTeam + " is a team: a team is made of ports"},
         {noStep}},
        {{"-j", "team", "create", "tlb", missing}, 5, {}, {"member " + missing + ": no such interface"}, {noStep}},
        {{"team", "create", "tlb", "0.7"}, 5, {}, {"no port 0.7"}, {noStep}},
        {{"team", "create", "tlb", "0.0", port[0]}, 64, {}, {"given twice (as " + port[0] + ")"}, {noStep}},
        {{"team", "create", "round-robin", "0.0"}, 64, {}, {"active-backup (failover) or balance-tlb"}},
        {{"-j", "vlans", "0.0", "set", "4096"}, 64, {}, {"invalid VLAN ID '4096'"}, {"cnactl: tvvt: "}},
        {{"vlans", "0.0", "set", "0"}, 64, {}, {"from 1 to 4095"}},
        {{"vlans", "0.0", "set", "3,3"}, 64, {}, {"given twice"}},
        {{"-j", "vlans", inTeam, "set", "10", "20"},
         9,
         {},
         {"a team carries one VLAN at most, 2 given"},
         {"cnactl: tvvt: "}},
        {{"vlans", vlan, "set", "3"}, 7, {}, {"it is a VLAN; set the VLANs of the port or team it is on"}},
        {{"-j", "vlans", foreign}, 7, {}, {"VLANs are kept on this maker's ports and teams"}},
        {{"vlans", foreign, "set", "3"}, 7, {}, {"it is an interface of another maker"}},
        {{"vlans", missing}, 5, {}, {"no interface " + missing}},
        {{"vlans", "1.1", "set", "3"},
         14,
         {},
         {"cnactl: tvvt: answered Error 0xaa\n",
          "the port is in team " + inTeam + "; set the VLANs of the team instead"}},
    };
    for (const Step& step : steps) check(step);
}

TEST_F(CnactlTeamsOnHost, AToolThatRefusesIsQuoted) {
    // Takes number 1, so the team that is created and undone below is team 2.
    std::string team = machine.team(1, 3, {"SN1/0"}).guid();
    machine.fault("tool.error tvvt team-vlan-add", "57");
    // Creating a team starts it with its first member and adds the others one by one. This fault
    // hits the adding, so the command below needs two members to reach it.
    machine.fault("tool.error tvvt add", "b7");
    save();
    check({{"-j", "vlans", team, "set", "10"},
           14,
           {},
           {"cnactl: tvvt: adding VLAN 10 to team 1\n", "cnactl: tvvt: answered Error 0x57\n",
            "setting the VLANs: the teaming tool refused: tvvt.exe answered Error 0x57"}});
    // The failed append is undone: the new team is deleted again.
    check({{"team", "create", "tlb", "0.1", "1.0"},
           14,
           {},
           {"cnactl: tvvt: creating team 2 (balance-tlb) with eth", "cnactl: tvvt: answered Error 0xb7\n",
            "cnactl: tvvt: deleting team 2\n",
            "creating the team: the teaming tool refused: tvvt.exe answered Error 0xb7"}});
    // The undone creation left nothing behind: the team from the start is again the one team of
    // the machine.
    EXPECT_EQ(onlyTeam(), team);
}

TEST_F(CnactlTeamsOnHost, WithoutTheTeamingToolAChangeSaysWhatIsMissing) {
    // The team has to be in the machine from the start, since it could not be created once the
    // tool is gone.
    std::string team = machine.team(1, 2, {"SN1/0"}).guid();
    save();
    // Has to follow save(), which writes the machine's directory. Asserted, because with the tool
    // still in place the changes below would go through.
    ASSERT_EQ(::unlink((dir + "/system/tvvt.exe").c_str()), 0);
    // The common end of the three messages; in the rows, each change puts its own words in front
    // of it.
    const std::string missing = "the teaming tool tvvt.exe cannot be run: it is not in the host's system directory";
    const std::vector<Step> steps = {
        {{"-j", "team", "create", "tlb", "0.1"}, 5, {}, {"creating the team: " + missing}},
        {{"team", "delete", team}, 5, {}, {"deleting team " + team + ": " + missing}},
        {{"-j", "vlans", "0.1", "set", "5"}, 5, {}, {"setting the VLANs: " + missing}},
        // Reading needs no tool.
        {{"-j", "teams"}, 0, {team}, {}},
        {{"vlans", "0.1"}, 0, {"VLANs:     none"}, {}},
    };
    for (const Step& step : steps) check(step);
}

// A user who logs at info level into a file keeps his log, and still sees
// the steps.
TEST_F(CnactlTeamsOnHost, StepsAreShownBesideTheUsersOwnLog) {
    save();
    // Both commands below log to this one file, first at info level and then at error level.
    const std::string log = sandbox.dir() + "/user.log";
    check({{"--log-level", "info", "--log-file", log, "vlans", "0.1", "set", "4"},
           0,
           {"4 "},
           {"cnactl: tvvt: adding VLAN 4 to eth"}});
    // The user's file must have received the tool calls as well, so showing the steps does not
    // divert them from his log.
    EXPECT_TRUE(has(testenv::readFile(log), "executeCommand: ")) << testenv::readFile(log);
    // Errors only: the user's log holds no steps, so none are shown, but
    // the tool's answer is.
    check({{"--log-level", "error", "--log-file", log, "team", "create", "tlb", "0.1"},
           7,
           {},
           {"carries VLANs"},
           {"cnactl: tvvt: "}});
    // The user's log is his own file; what must be gone is whatever cnactl made for itself.
    EXPECT_TRUE(sandbox.leftovers().empty());
}

TEST_F(CnactlTeamsOnHost, OnATerminalTheStepsShareOneLine) {
    // The test needs a real terminal on stderr, and script provides a pseudo-terminal; without it
    // the test is skipped, not failed.
    if (::access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "no script(1) to give cnactl a terminal";
    save();
    const std::string out = sandbox.dir() + "/out.json";
    // Stdout of cnactl goes to a file inside the inner command, so stderr alone stays on the
    // terminal. The single quotes keep paths with blanks whole. /dev/null takes the session record
    // that script would otherwise write to a file.
    std::string command = "/usr/bin/script -qc \"'" + cnactltest::cnactlBinary() + "' --host '" + dir +
                          "' -j team create tlb 0.0 > '" + out + "'\" /dev/null";
    // Reads what script passes on from the terminal, which here is cnactl's stderr.
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string terminal;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) terminal.append(buffer, n);
    ::pclose(pipe);
    // The carriage return in front takes the cursor back to the start of the line, so a step
    // overwrites the one before it.
    EXPECT_TRUE(has(terminal, "\rcnactl: ")) << terminal;
    // A terminal turns "\n" into "\r\n", so a step printed as a line of its own would show up with
    // this ending.
    EXPECT_FALSE(has(terminal, "cnactl: tvvt: reading the tool's adapter list\r\n")) << "no line of its own";
    // Although the steps were drawn on the terminal, the redirected stdout must still hold one
    // JSON value.
    nlohmann::json created = nlohmann::json::parse(testenv::readFile(out), nullptr, false);
    EXPECT_EQ(created["members"], nlohmann::json::array({port[0]})) << testenv::readFile(out);
}

}  // namespace
