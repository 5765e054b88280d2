// The whole demo machine read through the C interface, with one snapshot of
// the properties file per export call against the same calls with the
// snapshot switched off (every lookup reads the file again and scans it from
// its start, as a plain stream reader does), on a generated machine of 32
// adapters with 2 ports each.
//
// The machine is made from the shipped demo/agent.properties: its adapter
// and port key sets are repeated for every adapter and port, with the
// identities (serials, addresses, names, interface indexes, world wide
// names, aliases) made unique. The port statistics counters are left out:
// neither measured export reads them, and the file stays near the size of
// a demo file without them.
//
// Each is repeated; the summary at the end gives the ratios of the shortest
// repetitions.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cnaDemo.h"
#include "netzelapi.h"

using namespace cna;

namespace {

constexpr uint32_t kAdapters = 32;
constexpr uint32_t kPorts = 2;

// ---------------------------------------------------------------- the machine

std::string hex2(uint32_t value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02x", value & 0xff);
    return text;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string macOf(uint32_t a, uint32_t p, uint32_t kind) { return "00005e" + hex2(kind) + hex2(a) + hex2(p); }

// Key sets of the template's adapter 0, in file order: the adapter's own
// lines, and the lines of each of its ports.
struct Template {
    std::vector<std::pair<std::string, std::string>> adapter;
    std::vector<std::pair<std::string, std::string>> port[kPorts];
    std::vector<std::pair<std::string, std::string>> fcPort[kPorts];
};

Template readTemplate(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "cannot read the template %s\n", path.c_str());
        std::exit(1);
    }
    const std::string hba = "host.cna.ethernet.hba.0.";
    const std::string fc = "host.cna.fc.hba.0.port.";
    Template t;
    std::string line;
    while (std::getline(in, line)) {
        size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string key = line.substr(0, equals);
        std::string value = line.substr(equals + 1);
        if (startsWith(key, hba + "port.") && key != hba + "port.count") {
            std::string rest = key.substr(hba.size() + 5);  // "<p>.<suffix>"
            uint32_t p = static_cast<uint32_t>(std::stoul(rest));
            std::string suffix = rest.substr(rest.find('.') + 1);
            if (p < kPorts && !startsWith(suffix, "stats.")) t.port[p].emplace_back(suffix, value);
        } else if (startsWith(key, hba)) {
            t.adapter.emplace_back(key.substr(hba.size()), value);
        } else if (startsWith(key, fc)) {
            std::string rest = key.substr(fc.size());
            uint32_t p = static_cast<uint32_t>(std::stoul(rest));
            if (p < kPorts) t.fcPort[p].emplace_back(rest.substr(rest.find('.') + 1), value);
        }
    }
    return t;
}

// The template value of a port key, or the unique one this port needs.
std::string portValue(const std::string& suffix, const std::string& value, uint32_t a, uint32_t p) {
    const uint32_t n = a * kPorts + p;
    if (suffix == "serial") return "TVK7320A23" + std::to_string(10000 + a);
    if (suffix == "mac.address" || suffix == "assigned.mac.address") return macOf(a, p, 0x53);
    if (suffix == "name" || suffix == "Name") return "enp" + std::to_string(a + 3) + "s0f" + std::to_string(p);
    if (suffix == "ifindex") return std::to_string(2 + n);
    if (suffix == "port.alias") return "uplink-" + std::to_string(a) + "-" + std::to_string(p);
    if (suffix == "Description") return "Tavlek T7320 10GbE CNA " + std::to_string(a) + ", port " + std::to_string(p);
    if (suffix == "BusNo") return std::to_string(3 + a);
    return value;
}

std::string generateMachine(const Template& t, size_t* lines) {
    std::ostringstream out;
    out << "host.demomode=1\nhost.cna.ethernet.hba.count=" << kAdapters << "\n";
    for (uint32_t a = 0; a < kAdapters; ++a) {
        const std::string hba = "host.cna.ethernet.hba." + std::to_string(a) + ".";
        out << hba << "port.count=" << kPorts << "\n";
        uint32_t macAlias = 0;
        for (const auto& [suffix, value] : t.adapter) {
            if (startsWith(suffix, "mac.address.")) {
                uint32_t p = macAlias++ % kPorts;
                out << hba << "mac.address." << macOf(a, p, 0x53) << ".alias=adapter" << a << "-p" << p << "\n";
            } else if (suffix == "hba.alias") {
                out << hba << suffix << "=adapter" << a << "\n";
            } else {
                out << hba << suffix << "=" << value << "\n";
            }
        }
        for (uint32_t p = 0; p < kPorts; ++p)
            for (const auto& [suffix, value] : t.port[p])
                out << hba << "port." << p << "." << suffix << "=" << portValue(suffix, value, a, p) << "\n";
    }
    for (uint32_t a = 0; a < kAdapters; ++a) {
        for (uint32_t p = 0; p < kPorts; ++p) {
            for (const auto& [suffix, value] : t.fcPort[p]) {
                std::string wwn = suffix == "wwnn" ? "2000005e" + hex2(a) + "0000" + hex2(0xa0)
                                                   : "1000005e" + hex2(a) + hex2(p) + "00" + hex2(0xa1);
                out << "host.cna.fc.hba." << a << ".port." << p << "." << suffix << "="
                    << (suffix == "wwnn" || suffix == "wwpn" ? wwn : value) << "\n";
            }
        }
    }
    // Counted up in place by the runs whose file changes before every call.
    out << "bench.generation=00000000\n";
    std::string text = out.str();
    *lines = 0;
    for (char c : text) *lines += c == '\n';
    return text;
}

// The machine as the library's data file and demo switch: a private
// directory that is also the current one.
struct Machine {
    Machine() {
        size_t lineCount = 0;
        std::string text = generateMachine(readTemplate(NETZELAPI_DEMO_TEMPLATE), &lineCount);
        lines = lineCount;
        bytes = text.size();
        char pattern[] = "/tmp/netzelapi-snapshot-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) std::exit(1);
        dir = pattern;
        path = dir + "/agent.properties";
        std::ofstream(path) << text;
        ::chmod(path.c_str(), 0644);
        ::setenv("NETZELAPI_PROPERTIES_FILE", path.c_str(), 1);
        if (::chdir(dir.c_str()) != 0 || cnaLoadLibrary() != CNA_STATUS_OK) std::exit(1);
        if (cnaMachineAdapters() != kAdapters) {
            std::fprintf(stderr, "the generated machine is not in demo mode or lacks adapters\n");
            std::exit(1);
        }
    }
    ~Machine() {
        cnaFreeLibrary();
        ::unlink(path.c_str());
        ::unlink((path + ".lock").c_str());
        ::rmdir(dir.c_str());
    }
    static uint32_t cnaMachineAdapters() {
        uint32_t count = 0;
        return cnaGetNumberOfAdapters(&count) == CNA_STATUS_OK ? count : 0;
    }
    std::string dir;
    std::string path;
    size_t lines = 0;
    size_t bytes = 0;
};

Machine& machine() {
    static Machine m;
    return m;
}

// ---------------------------------------------------------------- the reads

// Changes the file before every export call when set: the last line's value
// is counted up in place (same length), so each call finds bytes it has not
// parsed before. Done with the timer paused.
benchmark::State* gChangeEveryCall = nullptr;

void changeFile() {
    if (gChangeEveryCall == nullptr) return;
    gChangeEveryCall->PauseTiming();
    static uint32_t generation = 0;
    Machine& m = machine();
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08u\n", ++generation % 100000000u);
    int fd = ::open(m.path.c_str(), O_WRONLY);
    if (fd < 0 || ::pwrite(fd, digits, 9, static_cast<off_t>(m.bytes - 9)) != 9) std::exit(1);
    ::close(fd);
    gChangeEveryCall->ResumeTiming();
}

// The port list of every adapter, as a management agent refreshes it.
bool readAllPorts() {
    for (uint32_t a = 0; a < kAdapters; ++a) {
        CNA_HANDLE adapter = 0;
        changeFile();
        if (cnaOpenAdapter(a, &adapter) != CNA_STATUS_OK) return false;
        uint32_t count = 0;
        PortProperties* ports = nullptr;
        changeFile();
        uint32_t status = cnaGetAdapterPorts(adapter, &count, &ports);
        benchmark::DoNotOptimize(ports);
        cnaFreeMem(ports);
        cnaCloseAdapter(adapter);
        if (status != CNA_STATUS_OK || count != kPorts) return false;
    }
    return true;
}

bool readInterfaces() {
    CNA_INTERFACE* list = nullptr;
    uint32_t count = 0;
    changeFile();
    uint32_t status = cnaGetInterfaces(&list, &count);
    benchmark::DoNotOptimize(list);
    cnaFreeMem(list);
    return status == CNA_STATUS_OK && count == kAdapters * kPorts;
}

enum class Mode { Snapshot, SnapshotFileChanging, Rescan };

template <bool (*Read)()>
void measure(benchmark::State& state, Mode mode) {
    Machine& m = machine();
    cnaDemoSetSnapshotEnabled(mode != Mode::Rescan);
    gChangeEveryCall = mode == Mode::SnapshotFileChanging ? &state : nullptr;
    uint64_t readsBefore = cnaDemoFileReadCount();
    for (auto _ : state) {
        if (!Read()) {
            state.SkipWithError("a read failed");
            break;
        }
    }
    uint64_t reads = cnaDemoFileReadCount() - readsBefore;
    cnaDemoSetSnapshotEnabled(true);
    gChangeEveryCall = nullptr;
    state.counters["file_reads"] = benchmark::Counter(static_cast<double>(reads), benchmark::Counter::kAvgIterations);
    state.counters["file_lines"] = static_cast<double>(m.lines);
}

// The shortest of several repetitions: this machine is shared, and other
// work only ever adds time.
double shortest(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

// "snapshot": the file stays as it is, so each call's read finds the bytes
// the last call parsed. "snapshot_file_changing": the file changes before
// every call, so every call parses it anew. "rescan": the snapshot switched
// off; the rescans take seconds per whole-machine read, so one iteration per
// repetition is enough for the port lists.
void registerBenchmarks() {
    const struct {
        const char* name;
        void (*measure)(benchmark::State&, Mode);
        benchmark::TimeUnit unit;
    } reads[] = {
        {"BM_AllAdapterPorts", measure<readAllPorts>, benchmark::kMillisecond},
        {"BM_Interfaces", measure<readInterfaces>, benchmark::kMicrosecond},
    };
    const struct {
        const char* name;
        Mode mode;
        int repetitions;
    } modes[] = {
        {"snapshot", Mode::Snapshot, 5},
        {"snapshot_file_changing", Mode::SnapshotFileChanging, 5},
        {"rescan", Mode::Rescan, 3},
    };
    for (const auto& read : reads) {
        for (const auto& mode : modes) {
            auto* b = benchmark::RegisterBenchmark((std::string(read.name) + "/" + mode.name).c_str(), read.measure,
                                                   mode.mode);
            b->Unit(read.unit)->Repetitions(mode.repetitions)->ComputeStatistics("min", shortest);
            b->ReportAggregatesOnly(true);
            if (mode.mode == Mode::Rescan && read.measure == measure<readAllPorts>) b->Iterations(1);
        }
    }
}

// Remembers the shortest repetition of each benchmark, in seconds per
// iteration, for the summary.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "min" || run.error_occurred) continue;
            times[run.run_name.function_name] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

void printSummary(const RatioReporter& reporter) {
    auto time = [&](const std::string& name) {
        auto it = reporter.times.find(name);
        return it == reporter.times.end() ? 0.0 : it->second;
    };
    const Machine& m = machine();
    std::printf("\nmachine: %u adapters x %u ports, %zu lines, %zu bytes\n", kAdapters, kPorts, m.lines, m.bytes);
    const struct {
        const char* what;
        const char* name;
    } reads[] = {
        {"cnaGetAdapterPorts of every adapter", "BM_AllAdapterPorts"},
        {"cnaGetInterfaces", "BM_Interfaces"},
    };
    for (const auto& read : reads) {
        const std::string name = read.name;
        double steady = time(name + "/snapshot");
        double changing = time(name + "/snapshot_file_changing");
        double rescan = time(name + "/rescan");
        if (steady <= 0 || changing <= 0 || rescan <= 0) continue;
        std::printf(
            "%s: rescans %.3f ms; snapshot %.3f ms (%.0fx faster), file changing before every call %.3f ms "
            "(%.0fx faster); target >= 100x\n",
            read.what, rescan * 1e3, steady * 1e3, rescan / steady, changing * 1e3, rescan / changing);
    }
    double steady = time("BM_AllAdapterPorts/snapshot");
    double changing = time("BM_AllAdapterPorts/snapshot_file_changing");
    auto verdict = [](double seconds) { return seconds < 0.050 ? "met" : "not met"; };
    if (steady > 0 && changing > 0)
        std::printf(
            "whole-machine port read (target < 50 ms): %.3f ms, %s; with the file changing before every "
            "call %.3f ms, %s\n",
            steady * 1e3, verdict(steady), changing * 1e3, verdict(changing));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    machine();
    registerBenchmarks();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter);
    benchmark::Shutdown();
    return 0;
}
