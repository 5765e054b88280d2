// The settings of every port as a management program reads them: one
// cnaGetPortProperties per port of a generated 2 x 2 and 8 x 2 simulated
// machine, with NETZELAPI_TIME_SCALE=0. Reported per call: the NIC utility
// runs ("tool_runs"), the runs that repeated a command already run in that
// call ("repeated_runs", which must be 0), the call's time, the time of the
// same number of bare "tvnic.exe ethX -wparam --read" runs measured in the
// same run, and their ratio ("x_bare_runs", target at most 1.3).
//
// The second benchmark changes a flash-kept setting (region read, change,
// checksums, write) and compares it with one region read plus one region
// write through the device library ("x_read_write", target at most 2).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cnaSubProc.h"
#include "device/flashRegions.h"
#include "globals.h"
#include "host/machine_edit.h"
#include "host/store.h"
#include "netzelapi.h"
#include "platform/device_library.h"

using namespace cna;

namespace {

using Clock = std::chrono::steady_clock;

struct Machine {
    std::string dir;
};

Machine makeMachine(unsigned adapters) {
    sim::Host host;
    sim::addLoopback(host);
    for (unsigned k = 0; k < adapters; ++k) sim::addAdapter(host, "SNP" + std::to_string(k), 2);
    char pattern[] = "/tmp/netzelapi-port-settings-bench-XXXXXX";
    Machine out{::mkdtemp(pattern)};
    sim::HostStore::create(out.dir, host, true);
    std::filesystem::create_directories(out.dir + "/system");
    for (const auto& [from, name] : {std::pair<const char*, const char*>{PORT_SETTINGS_BENCH_TVZEL, "libtvzel.so"},
                                     {PORT_SETTINGS_BENCH_TVNIC, "tvnic.exe"}})
        std::filesystem::copy_file(from, out.dir + "/system/" + name,
                                   std::filesystem::copy_options::overwrite_existing);
    return out;
}

const Machine& machineOf(unsigned adapters) {
    static std::map<unsigned, Machine> machines;
    auto found = machines.find(adapters);
    if (found == machines.end()) found = machines.emplace(adapters, makeMachine(adapters)).first;
    return found->second;
}

void useMachine(const Machine& machine) {
    ::setenv("NETZELAPI_HOST", machine.dir.c_str(), 1);
    ::setenv("NETZELAPI_TIME_SCALE", "0", 1);
    cnaLoadLibrary();
}

std::vector<CNA_HANDLE> openEveryPort() {
    std::vector<CNA_HANDLE> ports;
    uint32_t count = 0;
    cnaGetNumberOfAdapters(&count);
    for (uint32_t a = 0; a < count; ++a) {
        CNA_HANDLE adapter = 0;
        if (cnaOpenAdapter(a, &adapter) != CNA_STATUS_OK) continue;
        for (uint32_t p = 0; p < 2; ++p) {
            CNA_HANDLE port = 0;
            if (cnaOpenPortByAdapter(adapter, p, &port) == CNA_STATUS_OK) ports.push_back(port);
        }
    }
    return ports;
}

// The commands of one call as the event log shows them; those met before.
uint64_t repeatedRuns(CNA_HANDLE port, const std::string& logPath) {
    std::filesystem::remove(logPath);
    cnaSetEventLogFile(logPath.c_str());
    cnaSetEventLogFilter(1);
    PortProperties properties;
    cnaGetPortProperties(port, &properties);
    cnaSetEventLogFilter(5);
    cnaSetEventLogFile("stderr");
    std::ifstream in(logPath);
    std::set<std::string> seen;
    uint64_t repeated = 0;
    for (std::string line; std::getline(in, line);) {
        size_t at = line.find("executeCommand: ");
        if (at == std::string::npos) continue;
        if (!seen.insert(line.substr(at)).second) ++repeated;
    }
    std::filesystem::remove(logPath);
    return repeated;
}

double bareReadSeconds(const Machine& machine, uint64_t runs) {
    std::vector<std::string> argv{machine.dir + "/system/tvnic.exe", "eth0", "-wparam", "--read", "JumboPacket"};
    std::string out;
    auto start = Clock::now();
    for (uint64_t i = 0; i < runs; ++i) executeCommand(argv, &out);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_PortProperties(benchmark::State& state) {
    const Machine& machine = machineOf(static_cast<unsigned>(state.range(0)));
    useMachine(machine);
    std::vector<CNA_HANDLE> ports = openEveryPort();
    if (ports.empty()) {
        state.SkipWithError("no ports");
        return;
    }
    PortProperties properties;
    for (CNA_HANDLE port : ports) cnaGetPortProperties(port, &properties);  // numbering, library load
    uint64_t repeated = repeatedRuns(ports.front(), machine.dir + "/bench.log");

    uint64_t runsBefore = toolRunCount();
    double callSeconds = 0;
    uint64_t calls = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (CNA_HANDLE port : ports) benchmark::DoNotOptimize(cnaGetPortProperties(port, &properties));
        callSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        calls += ports.size();
    }
    uint64_t runs = toolRunCount() - runsBefore;
    // As many bare runs as the calls made, in the same run.
    double bareSeconds = bareReadSeconds(machine, runs);
    state.counters["ports"] = static_cast<double>(ports.size());
    state.counters["tool_runs"] = static_cast<double>(runs) / static_cast<double>(calls);
    state.counters["repeated_runs"] = static_cast<double>(repeated);
    state.counters["call_ms"] = callSeconds / static_cast<double>(calls) * 1e3;
    state.counters["bare_runs_ms"] = bareSeconds / static_cast<double>(calls) * 1e3;
    state.counters["x_bare_runs"] = callSeconds / bareSeconds;
    cnaFreeLibrary();
}

void BM_FlashSetter(benchmark::State& state) {
    const Machine& machine = machineOf(2);
    useMachine(machine);
    std::vector<CNA_HANDLE> ports = openEveryPort();
    if (ports.empty()) {
        state.SkipWithError("no ports");
        return;
    }
    CNA_BANDWIDTH_CONFIG config{};
    config.fcoeClassOfService = 3;
    double setterSeconds = 0;
    uint64_t sets = 0;
    for (auto _ : state) {
        config.fcoeBandwidthPercent = static_cast<uint8_t>(40 + sets % 2);  // a change every time
        auto start = Clock::now();
        if (cnaSetBandwidthConfig(ports.front(), config) != CNA_STATUS_OK) {
            state.SkipWithError("the setter failed");
            break;
        }
        setterSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++sets;
    }
    // One region read and one region write through the device library.
    const platform::DeviceLibrary& library = platform::deviceLibrary(gExecutableDirectory, gSystemDirectory);
    platform::DeviceHandle device(library);
    double baseSeconds = 0;
    if (device.open(0) == ZE_OK) {
        std::vector<uint8_t> region;
        auto start = Clock::now();
        for (uint64_t i = 0; i < sets; ++i) {
            cnaReadFlashRegion(library, device.get(), 0x41, &region);
            library.updateOptionRomEx2(device.get(), 0, region.data(), static_cast<uint32_t>(region.size()), 0x41);
        }
        baseSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.counters["setter_ms"] = setterSeconds / static_cast<double>(sets) * 1e3;
    state.counters["read_write_ms"] = baseSeconds / static_cast<double>(sets) * 1e3;
    state.counters["x_read_write"] = baseSeconds > 0 ? setterSeconds / baseSeconds : 0;
    cnaFreeLibrary();
}

}  // namespace

BENCHMARK(BM_PortProperties)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlashSetter)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
