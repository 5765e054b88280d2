// A machine of 128 adapters with 2 ports each (256 interfaces) behind the
// WMI layer. getNDisInstanceNameFromDeviceGUID walks every
// MSNdis_EnumerateAdapter instance, so looking up all 256 costs 256
// connections and 256 x 256 / 2 object reads on average; the keyed reads
// cost one query and one property each. Each benchmark reports its time
// as a multiple of one parse of the machine file ("x_parse"): the cache
// must keep a whole enumeration within a small multiple of a reload.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "cnaWMI.h"
#include "host/machine_edit.h"
#include "host/model_io.h"
#include "host/snapshot.h"
#include "host/store.h"

using namespace cna;

namespace {

constexpr unsigned kAdapters = 128;

// guids and names are filled in the same pass, so equal indexes describe the same interface; text
// holds the serialized model for parsing from memory.
struct Machine {
    std::string dir;
    std::string text;
    std::vector<std::string> guids;
    std::vector<std::string> names;
};

// The machine is built on the first call and shared by every benchmark after that, so the
// directory and the environment variable are set up once per process.
const Machine& machine() {
    static const Machine m = [] {
        Machine out;
        sim::Host host;
        sim::addLoopback(host);
        for (unsigned k = 0; k < kAdapters; ++k) sim::addAdapter(host, "SNB" + std::to_string(k), 2);
        // Interfaces of other kinds, such as the loopback, are skipped, so only adapter ports are
        // looked up.
        for (const auto& iface : host.interfaces)
            if (iface.kind == sim::InterfaceKind::Port) {
                out.guids.push_back(iface.guid);
                out.names.push_back(iface.ndisName);
            }
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/netzelapi-bench-XXXXXX";
        out.dir = ::mkdtemp(pattern);
        sim::HostStore::create(out.dir, host, true);
        out.text = sim::writeModel(host);
        ::setenv("NETZELAPI_HOST", out.dir.c_str(), 1);
        return out;
    }();
    return m;
}

// Seconds one parse of the machine file takes (the best of a few).
double parseSeconds() {
    // Google Benchmark may call a benchmark function several times while it settles the iteration
    // count; the static keeps one baseline for all of those calls.
    static const double seconds = [] {
        double best = 1e9;
        // If machine() has not run yet, the first pass also pays for building it inside the timed
        // span; taking the minimum drops that outlier.
        for (int i = 0; i < 20; ++i) {
            auto start = std::chrono::steady_clock::now();
            sim::Host host;
            std::string error;
            sim::readModel(machine().text, &host, &error);
            benchmark::DoNotOptimize(host);
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return best;
    }();
    return seconds;
}

// Runs body once per iteration and reports the mean wall time divided by the parse baseline: a 6
// ms body against a 2 ms parse gives x_parse = 3.
template <typename Body>
void timed(benchmark::State& state, Body body) {
    // Called for its side effect: the machine and the baseline are ready before the clock starts.
    parseSeconds();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) body();
    double perIteration = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                          static_cast<double>(state.iterations());
    state.counters["x_parse"] = perIteration / parseSeconds();
}

void BM_ParseMachineFile(benchmark::State& state) {
    // The host is also destroyed inside the body, while parseSeconds stops its clock before that,
    // and a mean is set against a minimum, so x_parse can come out somewhat above 1.
    timed(state, [] {
        sim::Host host;
        std::string error;
        sim::readModel(machine().text, &host, &error);
        benchmark::DoNotOptimize(host);
    });
}

void BM_ParseAndDeriveWmi(benchmark::State& state) {
    timed(state, [] {
        sim::Host host;
        std::string error;
        sim::readModel(machine().text, &host, &error);
        // Moving the host keeps a copy of the model out of the measured time.
        sim::Snapshot snapshot(std::move(host));
        benchmark::DoNotOptimize(snapshot.wmi().namespaces().size());
    });
}

void BM_InstanceNameOfEvery256Guids(benchmark::State& state) {
    timed(state, [] {
        char name[256];
        for (const auto& guid : machine().guids)
            benchmark::DoNotOptimize(getNDisInstanceNameFromDeviceGUID(guid.c_str(), name, sizeof name));
    });
}

void BM_KeyedPropertyReadOf256Interfaces(benchmark::State& state) {
    timed(state, [] {
        // One connection per iteration serves all the queries, so its cost is spread over the 256
        // interfaces.
        WmiConnection connection;
        connection.connect(kWmiNamespace);
        char escaped[512];
        for (const auto& name : machine().names) {
            // The name sits inside a quoted WQL literal, so it is escaped first; the buffer can be
            // reused because the query string holds its own copy.
            std::string wql = std::string("SELECT * FROM MSNdis_MediaConnectStatus WHERE InstanceName = '") +
                              escapeWqlString(name.c_str(), escaped, sizeof escaped) + "'";
            WmiObject object = queryFirstObjectQuiet(connection.get(), wql.c_str());
            int32_t status = 0;
            benchmark::DoNotOptimize(GetPropInt32(object, "NdisMediaConnectStatus", &status));
        }
    });
}

void BM_256PropertyReads(benchmark::State& state) {
    // Connection and query stay outside timed, which leaves only the property reads in the
    // measurement.
    WmiConnection connection;
    connection.connect(kWmiNamespace);
    WmiObject object = queryFirstObjectQuiet(connection.get(), "SELECT * FROM MSNdis_EnumerateAdapter");
    timed(state, [&] {
        char text[256];
        // The list size serves only as a repeat count: the same property of the same object is
        // read each time, and x_parse covers the whole batch.
        for (size_t i = 0; i < machine().names.size(); ++i)
            benchmark::DoNotOptimize(GetPropString(object, "DeviceName", text, sizeof text));
    });
}

}  // namespace

BENCHMARK(BM_ParseMachineFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndDeriveWmi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InstanceNameOfEvery256Guids)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyedPropertyReadOf256Interfaces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_256PropertyReads)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
