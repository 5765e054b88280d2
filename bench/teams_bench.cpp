// A team's life as a management program drives it, on a simulated machine
// of two adapters of two ports with NETZELAPI_TIME_SCALE=0: a team of the
// four ports made, eight VLANs set on it one after the other (a team takes
// one at a time, so each but the first replaces the one before), and the
// team deleted. Reported per life: the teaming tool runs ("tool_runs"), the
// time, the time of the same runs made bare (the simulated tvvt.exe started
// by the command runner with the very argument vectors the library used,
// recorded by the machine's run record), and their ratio ("x_bare_runs",
// target at most 1.3). "parses" counts the library's readings of the
// machine file per life: each change of the machine is read afresh once,
// which is what the library pays beyond the runs themselves.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cnaSubProc.h"
#include "host/machine_edit.h"
#include "host/store.h"
#include "netzelapi.h"

using namespace cna;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kVlanSets = 8;

std::string makeMachine() {
    sim::Host host;
    sim::addLoopback(host);
    for (const char* serial : {"SNT0", "SNT1"}) sim::addAdapter(host, serial, 2);
    char pattern[] = "/tmp/netzelapi-teams-bench-XXXXXX";
    std::string dir = ::mkdtemp(pattern);
    static std::string removeAtExit;
    removeAtExit = dir;
    std::atexit([] { std::filesystem::remove_all(removeAtExit); });
    sim::HostStore::create(dir, host, true);
    std::filesystem::create_directories(dir + "/system");
    for (const auto& [from, name] :
         {std::pair<const char*, const char*>{TEAMS_BENCH_TVZEL, "libtvzel.so"}, {TEAMS_BENCH_TVVT, "tvvt.exe"}})
        std::filesystem::copy_file(from, dir + "/system/" + name, std::filesystem::copy_options::overwrite_existing);
    return dir;
}

std::vector<std::string> freePorts() {
    CNA_INTERFACE* list = nullptr;
    uint32_t count = 0;
    std::vector<std::string> names;
    if (cnaGetInterfaces(&list, &count) != CNA_STATUS_OK) return names;
    for (uint32_t i = 0; i < count; ++i)
        if (list[i].isVendorPort && !list[i].isTeam && !list[i].isVLAN && !list[i].isSlave)
            names.emplace_back(list[i].name);
    cnaFreeMem(list);
    return names;
}

// One life of a team; false when a call failed.
bool teamLife(const std::vector<std::string>& members) {
    CNA_TEAM_CONFIG config = {};
    config.teamMode = CNA_TEAM_MODE_ACTIVE_BACKUP;
    config.memberCount = static_cast<uint32_t>(members.size());
    for (size_t i = 0; i < members.size(); ++i)
        std::snprintf(config.members[i], sizeof config.members[i], "%s", members[i].c_str());
    char team[CNA_TEAM_NAME_SIZE] = {};
    if (cnaCreateTeam(&config, team, sizeof team) != CNA_STATUS_OK) return false;
    for (int i = 0; i < kVlanSets; ++i) {
        CNA_VLAN_ENTRY wanted = {};
        wanted.vlanId = static_cast<uint16_t>(100 + i);
        uint32_t detail = 0;
        if (cnaSetVLANIDList(team, &wanted, 1, &detail) != CNA_STATUS_OK) return false;
    }
    return cnaDeleteTeam(team) == CNA_STATUS_OK;
}

// The argument vectors of one life, from the machine's record of tool runs.
std::vector<std::vector<std::string>> recordedRuns(const std::string& dir, const std::vector<std::string>& members) {
    std::string record = dir + "/tool-runs.log";
    std::ofstream(record).close();
    bool ok = teamLife(members);
    std::vector<std::vector<std::string>> runs;
    std::ifstream in(record);
    for (std::string line; ok && std::getline(in, line);) {
        std::istringstream words(line);
        std::string parent, pid, what, tool;
        words >> parent >> pid >> what >> tool;
        if (what != "begin") continue;
        std::vector<std::string> argv{dir + "/system/tvvt.exe"};
        for (std::string word; words >> word;) argv.push_back(word);
        runs.push_back(argv);
    }
    std::filesystem::remove(record);
    return runs;
}

void BM_TeamLife(benchmark::State& state) {
    static const std::string dir = makeMachine();
    ::setenv("NETZELAPI_HOST", dir.c_str(), 1);
    ::setenv("NETZELAPI_TIME_SCALE", "0", 1);
    ::setenv("NETZELAPI_RUN_DIR", (dir + "/run").c_str(), 1);
    std::filesystem::create_directories(dir + "/run");
    std::filesystem::permissions(dir + "/run", std::filesystem::perms::owner_all);
    cnaLoadLibrary();
    std::vector<std::string> members = freePorts();
    std::vector<std::vector<std::string>> runs = recordedRuns(dir, members);
    if (members.size() != 4 || runs.empty()) {
        state.SkipWithError("the machine or the first life failed");
        cnaFreeLibrary();
        return;
    }
    // Each life is followed by the same runs made bare, so that both see
    // the same load of the machine: the machine is back as it was after a
    // life, so the replay makes and deletes the same team.
    uint64_t toolRuns = 0;
    uint64_t parses = 0;
    double lifeSeconds = 0;
    double bareSeconds = 0;
    uint64_t lives = 0;
    std::string out;
    for (auto _ : state) {
        uint64_t runsBefore = toolRunCount();
        uint64_t parsesBefore = sim::HostStore::snapshotParseCount();
        auto start = Clock::now();
        if (!teamLife(members)) {
            state.SkipWithError("a call failed");
            break;
        }
        lifeSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        toolRuns += toolRunCount() - runsBefore;
        parses += sim::HostStore::snapshotParseCount() - parsesBefore;
        ++lives;
        start = Clock::now();
        bool replayed = true;
        for (const auto& argv : runs)
            replayed =
                executeCommand(argv, &out) == CNA_STATUS_OK && out.find("Error") == std::string::npos && replayed;
        bareSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        if (!replayed) {
            state.SkipWithError("a bare run was refused");
            break;
        }
    }
    double count = static_cast<double>(lives);
    if (lives == 0) {
        cnaFreeLibrary();
        return;
    }
    state.counters["tool_runs"] = static_cast<double>(toolRuns) / count;
    state.counters["parses"] = static_cast<double>(parses) / count;
    state.counters["recorded_runs"] = static_cast<double>(runs.size());
    state.counters["life_ms"] = lifeSeconds / count * 1e3;
    state.counters["bare_runs_ms"] = bareSeconds / count * 1e3;
    state.counters["x_bare_runs"] = lifeSeconds / bareSeconds;
    cnaFreeLibrary();
}

}  // namespace

BENCHMARK(BM_TeamLife)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
