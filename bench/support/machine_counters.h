// What a read of a simulated machine costs beside its time: machine-file
// parses (the library's and the device library's), device opens, WMI
// connections and tool runs; and the time of one parse of the machine file,
// the unit the machine benchmarks are measured in.
#pragma once

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include "cnaSubProc.h"
#include "cnaWMI.h"
#include "globals.h"
#include "host/model_io.h"
#include "host/store.h"
#include "platform/device_library.h"

namespace bench {

struct MachineCounters {
    uint64_t parses = 0;
    uint64_t deviceOpens = 0;
    uint64_t wmiConnections = 0;
    uint64_t toolRuns = 0;
};

inline MachineCounters machineCountersNow() {
    MachineCounters counters;
    counters.parses = sim::HostStore::snapshotParseCount();
    counters.wmiConnections = cna::wmiConnectionCount();
    counters.toolRuns = cna::toolRunCount();
    const cna::platform::DeviceLibrary& library =
        cna::platform::deviceLibrary(cna::gExecutableDirectory, cna::gSystemDirectory);
    using SimCounters = void (*)(uint64_t*, uint64_t*);
    if (library.module != nullptr) {
        if (auto read = reinterpret_cast<SimCounters>(::dlsym(library.module, "tvzelSimCounters"))) {
            uint64_t libraryParses = 0;
            read(&counters.deviceOpens, &libraryParses);
            counters.parses += libraryParses;
        }
    }
    return counters;
}

// The best of 20 parses of a machine file, in seconds.
inline double machineParseSeconds(const std::string& text) {
    double best = 1e9;
    for (int i = 0; i < 20; ++i) {
        auto start = std::chrono::steady_clock::now();
        sim::Host host;
        std::string error;
        sim::readModel(text, &host, &error);
        benchmark::DoNotOptimize(host);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

}  // namespace bench
