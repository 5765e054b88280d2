// The adapters of a generated 32 x 2 simulated machine, read as a
// management program reads them: count the adapters, open each, read its
// properties record and its ports (cnaGetAdapterPorts), close it. Each
// benchmark reports its time per whole read as a multiple of one parse of
// the machine file ("x_parse"), and per read the parses of the machine file
// (the library's reader and the device library's), the device opens and
// the WMI connections. "ToolRuns" is the same read with the teaming tool
// installed, so the cost of its runs shows apart.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "cnaSubProc.h"
#include "cnaWMI.h"
#include "globals.h"
#include "host/machine_edit.h"
#include "host/model_io.h"
#include "host/store.h"
#include "netzelapi.h"
#include "platform/device_library.h"
#include "support/machine_counters.h"

using namespace cna;

namespace {

constexpr unsigned kAdapters = 32;
constexpr unsigned kPortsPerAdapter = 2;

struct Machine {
    std::string dir;
    std::string text;
};

Machine makeMachine() {
    Machine out;
    sim::Host host;
    sim::addLoopback(host);
    for (unsigned k = 0; k < kAdapters; ++k) sim::addAdapter(host, "SNA" + std::to_string(k), kPortsPerAdapter);
    char pattern[] = "/tmp/netzelapi-adapters-bench-XXXXXX";
    out.dir = ::mkdtemp(pattern);
    // The machine (with its flash images) goes when the benchmark ends.
    static std::string removeAtExit;
    removeAtExit = out.dir;
    std::atexit([] { std::filesystem::remove_all(removeAtExit); });
    sim::HostStore::create(out.dir, host, true);
    out.text = sim::writeModel(host);
    std::filesystem::create_directories(out.dir + "/system");
    std::filesystem::copy_file(ADAPTERS_BENCH_TVZEL, out.dir + "/system/libtvzel.so",
                               std::filesystem::copy_options::overwrite_existing);
    return out;
}

// The teaming tool in the machine's system directory, or none.
void installTeamingTool(const Machine& machine, bool installed) {
    std::string path = machine.dir + "/system/tvvt.exe";
    std::filesystem::remove(path);
#ifdef ADAPTERS_BENCH_TVVT
    if (installed) std::filesystem::copy_file(ADAPTERS_BENCH_TVVT, path);
#else
    (void)installed;
#endif
}

// One whole read of the machine's adapters and ports.
void readEverything() {
    uint32_t count = 0;
    cnaGetNumberOfAdapters(&count);
    for (uint32_t position = 0; position < count; ++position) {
        CNA_HANDLE adapter = 0;
        if (cnaOpenAdapter(position, &adapter) != CNA_STATUS_OK) continue;
        CNA_ADAPTER_PROPERTIES properties;
        benchmark::DoNotOptimize(cnaGetAdapterProperties(adapter, &properties));
        uint32_t portCount = 0;
        PortProperties* ports = nullptr;
        benchmark::DoNotOptimize(cnaGetAdapterPorts(adapter, &portCount, &ports));
        if (ports != nullptr) cnaFreeMem(ports);
        cnaCloseAdapter(adapter);
    }
}

void readMachine(benchmark::State& state, bool withTeamingTool) {
    static const Machine machine = makeMachine();
    installTeamingTool(machine, withTeamingTool);
    ::setenv("NETZELAPI_HOST", machine.dir.c_str(), 1);
    ::setenv("NETZELAPI_TIME_SCALE", "0", 1);
    cnaLoadLibrary();
    readEverything();  // the first pass numbers the adapters and loads the device library
    double parse = bench::machineParseSeconds(machine.text);
    bench::MachineCounters before = bench::machineCountersNow();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) readEverything();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bench::MachineCounters after = bench::machineCountersNow();
    double reads = static_cast<double>(state.iterations());
    state.counters["x_parse"] = seconds / reads / parse;
    state.counters["parses"] = static_cast<double>(after.parses - before.parses) / reads;
    state.counters["device_opens"] = static_cast<double>(after.deviceOpens - before.deviceOpens) / reads;
    state.counters["wmi_connections"] = static_cast<double>(after.wmiConnections - before.wmiConnections) / reads;
    state.counters["tool_runs"] = static_cast<double>(after.toolRuns - before.toolRuns) / reads;
    state.counters["parse_ms"] = parse * 1e3;
    cnaFreeLibrary();
}

void BM_ReadAdaptersAndPorts(benchmark::State& state) { readMachine(state, false); }
void BM_ReadAdaptersAndPortsToolRuns(benchmark::State& state) { readMachine(state, true); }

}  // namespace

BENCHMARK(BM_ReadAdaptersAndPorts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAdaptersAndPortsToolRuns)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
