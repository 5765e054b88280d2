// Teams changed by several programs on one machine: two programs making,
// changing and deleting teams at once keep their teaming tool commands
// apart and leave every team whole; a program killed in the middle of a
// team creation leaves nothing held, so the next one lists, deletes and
// makes that team again, while readers never wait for a change.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "netzelapi.h"
#include "support/host_test.h"
#include "support/test_env.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A run of teams_process_helper in a process group of its own, so that a
// tool run it leaves behind when killed can be ended with it.
class Helper {
public:
    explicit Helper(const std::vector<std::string>& args) {
        std::vector<std::string> words{TEAMS_PROCESS_HELPER};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawnattr_t attributes;
        ::posix_spawnattr_init(&attributes);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        ::posix_spawnattr_setpgroup(&attributes, 0);
        if (::posix_spawn(&pid_, argv[0], nullptr, &attributes, argv.data(), environ) != 0) pid_ = 0;
        ::posix_spawnattr_destroy(&attributes);
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;
    ~Helper() {
        if (running()) kill();
    }

    bool started() const { return pid_ > 0; }
    bool running() const { return pid_ > 0 && !reaped_; }
    pid_t pid() const { return pid_; }

    // The exit code once the helper has ended by itself within `limit`;
    // -1 when a signal ended it; -2 when it was still running (it is then
    // killed).
    int wait(std::chrono::seconds limit) {
        auto deadline = Clock::now() + limit;
        while (running()) {
            int status = 0;
            pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                reaped_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (Clock::now() > deadline) {
                kill();
                return -2;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    // SIGKILL to the helper alone, as a crash or an operator would end it.
    void kill() {
        if (!running()) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
    }

    // SIGKILL to what is left of its group: only while a member is known to
    // live on (a tool run that hangs for ever), so the group id is still its.
    void killLeftovers() const {
        if (pid_ > 0) ::kill(-pid_, SIGKILL);
    }

private:
    pid_t pid_ = 0;
    bool reaped_ = false;
};

// One line of the machine's record of tool runs.
struct ToolRunLine {
    long parent = 0;
    long pid = 0;
    bool begin = false;
    std::vector<std::string> args;  // after the tool's name
};

// The teaming tool's command of a begin line, by the names of the tool's
// fault knobs.
std::string commandOf(const ToolRunLine& line) {
    const auto& a = line.args;
    if (a.size() == 2 && a[0] == "-l") return a[1] == "-n" ? "list-adapters" : "list-teams";
    if (a.size() == 5 && a[1] == "-t") return a[2] == "-c" ? "create" : "add";
    if (a.size() == 4 && a[0] == "-t" && a[1] == "-d") return "delete";
    if (a.size() == 5 && a[0] == "-t") return a[1] == "-v" ? "team-vlan-add" : "team-vlan-remove";
    return "other";
}

class TeamsInProcesses : public testenv::HostTest {
protected:
    void SetUp() override {
        // The teaming lock of this test alone: a lock left held would
        // otherwise stop the team changes of every other test.
        ::setenv("NETZELAPI_RUN_DIR", testenv::makeTempDir("run").c_str(), 1);
        host.adapter("SN1").ports(4);
    }

    void startWithRecord() {
        start();
        testenv::writeFile(dir_ + "/tool-runs.log", "");
    }

    std::string guidOf(const std::string& portId) { return host.port(portId).guid(); }

    std::vector<ToolRunLine> toolRuns() const {
        std::vector<ToolRunLine> lines;
        std::istringstream in(testenv::readFile(dir_ + "/tool-runs.log"));
        for (std::string text; std::getline(in, text);) {
            std::istringstream words(text);
            ToolRunLine line;
            std::string what;
            words >> line.parent >> line.pid >> what;
            line.begin = what == "begin";
            std::string tool;
            if (line.begin) words >> tool;
            for (std::string word; words >> word;) line.args.push_back(word);
            lines.push_back(line);
        }
        return lines;
    }

    // The machine's teams as saved, by team number.
    std::map<uint32_t, sim::Interface> teamsNow() const {
        std::map<uint32_t, sim::Interface> teams;
        for (const auto& iface : testenv::loadHost(dir_).interfaces)
            if (iface.kind == sim::InterfaceKind::Team) teams[iface.teamId] = iface;
        return teams;
    }

    std::vector<uint32_t> vlansOnNow(const std::string& carrier) const {
        std::vector<uint32_t> ids;
        for (const auto& iface : testenv::loadHost(dir_).interfaces)
            if (iface.kind == sim::InterfaceKind::Vlan && iface.carrier == carrier) ids.push_back(iface.vlanId);
        return ids;
    }

    static std::vector<std::string> teamNames() {
        CNA_INTERFACE* list = nullptr;
        uint32_t count = 0;
        EXPECT_EQ(cnaGetInterfaces(&list, &count), CNA_STATUS_OK);
        std::vector<std::string> names;
        for (uint32_t i = 0; i < count; ++i)
            if (list[i].isTeam) names.emplace_back(list[i].name);
        cnaFreeMem(list);
        return names;
    }

    static std::vector<std::string> membersOf(const std::string& team) {
        CNA_TEAM_PROPERTIES properties;
        EXPECT_EQ(cnaGetTeamProperties(team.c_str(), &properties), CNA_STATUS_OK) << team;
        std::vector<std::string> members;
        for (uint32_t i = 0; i < properties.memberCount; ++i) members.emplace_back(properties.members[i]);
        return members;
    }

    static std::vector<uint16_t> vlansOf(const std::string& name) {
        CNA_VLAN_ENTRY* entries = nullptr;
        uint32_t count = 0;
        EXPECT_EQ(cnaGetVLANIDList(name.c_str(), &entries, &count), CNA_STATUS_OK);
        std::vector<uint16_t> ids;
        for (uint32_t i = 0; i < count; ++i) ids.push_back(entries[i].vlanId);
        cnaFreeMem(entries);
        return ids;
    }
};

bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit) {
    for (auto deadline = Clock::now() + limit; Clock::now() < deadline;) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

constexpr int kRounds = 6;
constexpr std::chrono::seconds kLimit{120};

// The commands of one round of a churning helper, call by call: the team
// made, its first VLAN added, that VLAN replaced by the second, the team
// deleted (all but the last round).
const std::vector<std::vector<std::string>> kRoundCalls = {
    {"list-adapters", "list-teams", "create", "add"},
    {"team-vlan-add"},
    {"team-vlan-remove", "team-vlan-add"},
    {"delete"},
};

TEST_F(TeamsInProcesses, TwoProgramsChangingTeamsAtOnceKeepTheirCommandsApart) {
    startWithRecord();
    struct Side {
        std::vector<std::string> ports;
        int vlanBase;
    };
    const std::vector<Side> sides = {{{"SN1/0", "SN1/1"}, 100}, {{"SN1/2", "SN1/3"}, 200}};
    std::vector<std::unique_ptr<Helper>> helpers;
    for (const auto& side : sides) {
        std::vector<std::string> args{"churn", std::to_string(kRounds), std::to_string(side.vlanBase)};
        for (const auto& port : side.ports) args.push_back(guidOf(port));
        helpers.push_back(std::make_unique<Helper>(args));
        ASSERT_TRUE(helpers.back()->started());
    }
    for (auto& helper : helpers) EXPECT_EQ(helper->wait(kLimit), 0) << "helper " << helper->pid();

    // Every tool run ended before the next began, and one program's runs
    // gave way to the other's only between two of its calls.
    std::vector<std::vector<std::string>> expected;
    for (int round = 0; round < kRounds; ++round)
        for (size_t call = 0; call < kRoundCalls.size(); ++call)
            if (round + 1 < kRounds || call + 1 < kRoundCalls.size()) expected.push_back(kRoundCalls[call]);
    struct Place {
        size_t call = 0;
        size_t step = 0;
    };
    std::map<long, Place> places;
    std::vector<ToolRunLine> lines = toolRuns();
    long previous = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const ToolRunLine& line = lines[i];
        ASSERT_TRUE(line.begin) << "line " << i << " ends a run that did not begin";
        ASSERT_LT(i + 1, lines.size());
        ASSERT_FALSE(lines[i + 1].begin) << "run " << line.pid << " overlaps the next";
        ASSERT_EQ(lines[i + 1].pid, line.pid);
        ++i;
        if (previous != 0 && previous != line.parent) {
            EXPECT_EQ(places[previous].step, 0u) << "program " << previous << " gave way in the middle of call "
                                                 << places[previous].call << " (line " << i << ")";
        }
        Place& place = places[line.parent];
        ASSERT_LT(place.call, expected.size()) << "program " << line.parent << " ran more than expected";
        EXPECT_EQ(commandOf(line), expected[place.call][place.step])
            << "program " << line.parent << ", call " << place.call;
        if (++place.step == expected[place.call].size()) {
            place.step = 0;
            ++place.call;
        }
        previous = line.parent;
    }
    ASSERT_EQ(places.size(), 2u);
    for (const auto& [parent, place] : places) EXPECT_EQ(place.call, expected.size()) << "program " << parent;

    // Each program's last team stands whole with its last VLAN, and nothing else.
    std::map<uint32_t, sim::Interface> teams = teamsNow();
    ASSERT_EQ(teams.size(), 2u);
    std::set<std::vector<std::string>> memberSets;
    for (const auto& [number, team] : teams) {
        EXPECT_TRUE(number == 1 || number == 2) << number;
        memberSets.insert(team.members);
        int base = team.members.front() == "SN1/0" ? 100 : 200;
        EXPECT_EQ(vlansOnNow(team.id), (std::vector<uint32_t>{static_cast<uint32_t>(base + 2 * kRounds - 1)}));
    }
    EXPECT_EQ(memberSets, (std::set<std::vector<std::string>>{sides[0].ports, sides[1].ports}));
    for (const auto& port : {"SN1/0", "SN1/1", "SN1/2", "SN1/3"}) EXPECT_TRUE(vlansOf(guidOf(port)).empty()) << port;
    std::vector<std::string> names = teamNames();
    ASSERT_EQ(names.size(), 2u);
    for (const auto& name : names) {
        EXPECT_EQ(membersOf(name).size(), 2u) << name;
        EXPECT_EQ(vlansOf(name).size(), 1u) << name;
    }
}

TEST_F(TeamsInProcesses, AProgramKilledInATeamCreationLeavesTheTeamToTheNext) {
    host.fault("tool.hang tvvt add", "0");  // the second member's step never ends
    startWithRecord();
    const std::vector<std::string> members{guidOf("SN1/0"), guidOf("SN1/1")};
    auto creator = std::make_unique<Helper>(std::vector<std::string>{"create", members[0], members[1]});
    ASSERT_TRUE(creator->started());
    struct EndGroup {
        Helper* helper;
        ~EndGroup() { helper->killLeftovers(); }
    } endGroup{creator.get()};
    auto hungAdd = [&] {
        for (const auto& line : toolRuns())
            if (line.begin && line.parent == creator->pid() && commandOf(line) == "add") return true;
        return false;
    };
    ASSERT_TRUE(waitFor([&] { return teamsNow().size() == 1 && hungAdd(); }, kLimit));

    // While the change hangs, readers answer at once: they take no lock.
    std::future<std::vector<std::string>> read = std::async(std::launch::async, [] {
        std::vector<std::string> names = teamNames();
        return names.size() == 1 ? membersOf(names[0]) : std::vector<std::string>{};
    });
    if (read.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        creator->kill();  // lets the reader go before the test fails
        FAIL() << "a reader waited for the change";
    }
    EXPECT_EQ(read.get(), std::vector<std::string>{members[0]});

    creator->kill();
    change([](sim::Host& machine) { machine.faults.clearAll(); });
    // The hung run of the killed program lives on: what it inherited holds nothing.
    std::vector<ToolRunLine> lines = toolRuns();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().begin);
    EXPECT_EQ(commandOf(lines.back()), "add");

    std::vector<std::string> names = teamNames();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(membersOf(names[0]), std::vector<std::string>{members[0]});

    Helper remover({"delete", names[0]});
    ASSERT_TRUE(remover.started());
    ASSERT_EQ(remover.wait(kLimit), 0);
    EXPECT_TRUE(teamNames().empty());
    EXPECT_TRUE(teamsNow().empty());

    Helper maker({"create", members[0], members[1]});
    ASSERT_TRUE(maker.started());
    ASSERT_EQ(maker.wait(kLimit), 0);
    names = teamNames();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(membersOf(names[0]), members);
    std::map<uint32_t, sim::Interface> teams = teamsNow();
    ASSERT_EQ(teams.size(), 1u);
    EXPECT_EQ(teams.begin()->first, 1u);
}

}  // namespace
