// One port's properties read from a file of 32 adapters with 2 ports each:
// through one handle (one parse, indexed lookups) against the same reads
// done by rescanning the file from its start for every key, line by line,
// as a plain stream reader does. Then the parse of a 50 MB file that is one
// single line against a 50 MB file of ordinary lines: the 1023-character
// chunks of a long line must cost no more than lines do. Prints both ratios
// at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cnaDemo.h"
#include "propertiesFile.h"
#include "propertiesKeys.h"
#include "support/ratio_reporter.h"

using namespace cna;

namespace {

constexpr uint32_t kAdapters = 32;
constexpr uint32_t kPorts = 2;

// The keys a port's properties are made of.
const char* const kPortKeys[] = {
    "serial",
    "name",
    "Name",
    "Description",
    "Status",
    "IfType",
    "ifindex",
    "mac.address",
    "assigned.mac.address",
    "port.alias",
    "DriverName",
    "DriverProvider",
    "Date",
    "link.status",
    "link.speed",
    "link.duplex",
    "link.flowControlEnabled",
    "flowControl",
    "flowControlEnabled",
    "priorityFlowControl",
    "giantSendOffload",
    "headerDataSplit",
    "headerDataSplitEnabled",
    "interruptModerationEnabled",
    "ipv4.lsoEnabled",
    "ipv4.v2.lsoEnabled",
    "ipv6.v2.lsoEnabled",
    "jumbo.rxEnabled",
    "jumbo.rxMaxSize",
    "jumbo.txEnabled",
    "jumbo.txMaxSize",
    "promiscuousModeEnabled",
    "rateControlEnabled",
    "rssEnabled",
    "rxCompletionQueueSize",
    "txWorkQueueSize",
    "tcp.ipv4.checksumOptions",
    "tcp.ipv6.checksumOptions",
    "udp.ipv4.checksumOptions",
    "udp.ipv6.checksumOptions",
    "wol.enabled",
    "wol.wakeupEvents",
};

// The rest of a port's lines, which every scan has to walk past.
const char* const kOtherPortKeys[] = {
    "IsTeam",
    "IsVLAN",
    "IsSlave",
    "BusNo",
    "DeviceNo",
    "FunctionNo",
    "IRQ",
    "MemoryAddrBase",
    "MemoryAddrEnd",
    "if.ipv4.address",
    "if.ipv4.mask",
    "if.ipv4.gateway",
    "if.ipv6.IPv6AddressCount",
    "if.ipv6.gateway",
    "if.DHCPServerCount",
    "if.DNSServerCount",
    "stats.gmac.rxPkts",
    "stats.gmac.txPkts",
    "stats.gmac.rxOctets",
    "stats.gmac.txOctets",
    "stats.gmac.rxDropEvents",
    "stats.gmac.rxFCSerrorPkts",
};

std::string valueFor(const std::string& suffix, uint32_t a, uint32_t p) {
    if (suffix.find("mac.address") != std::string::npos) {
        char mac[16];
        std::snprintf(mac, sizeof mac, "000e1e%02x%02x%02x", a, p, a * 2 + p);
        return mac;
    }
    if (suffix == "Name" || suffix == "name") return "eth" + std::to_string(a * kPorts + p);
    if (suffix == "Description") return "Converged network adapter port " + std::to_string(p);
    return std::to_string((a * 7 + p * 3 + suffix.size()) % 10000);
}

std::string generateFile() {
    std::string text = "host.demomode=1\nhost.cna.ethernet.hba.count=" + std::to_string(kAdapters) + "\n";
    for (uint32_t a = 0; a < kAdapters; ++a) {
        text += keys::adapter(a, "port.count") + "=" + std::to_string(kPorts) + "\n";
        text += keys::adapter(a, "hba.alias") + "=adapter" + std::to_string(a) + "\n";
        for (uint32_t p = 0; p < kPorts; ++p) {
            for (const char* key : kPortKeys) text += keys::port(a, p, key) + "=" + valueFor(key, a, p) + "\n";
            for (const char* key : kOtherPortKeys) text += keys::port(a, p, key) + "=" + valueFor(key, a, p) + "\n";
        }
    }
    return text;
}

// The port read: the last port of the file, so a rescan walks the most.
std::vector<std::string> portKeys() {
    std::vector<std::string> keys;
    for (const char* key : kPortKeys) keys.push_back(keys::port(kAdapters - 1, kPorts - 1, key));
    return keys;
}

struct BenchFile {
    BenchFile() {
        char pattern[] = "/tmp/netzelapi-bench-XXXXXX";
        dir = ::mkdtemp(pattern);
        path = dir + "/agent.properties";
        std::FILE* file = std::fopen(path.c_str(), "w");
        std::string text = generateFile();
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
        ::setenv("NETZELAPI_PROPERTIES_FILE", path.c_str(), 1);
    }
    ~BenchFile() {
        ::unlink(path.c_str());
        ::rmdir(dir.c_str());
    }
    std::string dir;
    std::string path;
};

BenchFile& benchFile() {
    static BenchFile file;
    return file;
}

// The lookup of a plain stream reader: back to the start, then line by
// line (1023-character chunks), the pieces between runs of "=" and line
// feeds, the first piece equal to the key gives the next one.
bool rescanLookup(std::FILE* file, const char* key, char* value, size_t valueSize) {
    std::rewind(file);
    char line[1024];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        char* save = nullptr;
        for (char* piece = strtok_r(line, "=\n", &save); piece != nullptr; piece = strtok_r(nullptr, "=\n", &save)) {
            if (std::strcmp(piece, key) != 0) continue;
            char* next = strtok_r(nullptr, "=\n", &save);
            if (next == nullptr) return false;
            size_t length = std::strlen(next);
            if (length > 0 && next[length - 1] == '\r') next[--length] = '\0';
            std::snprintf(value, valueSize, "%s", next);
            return true;
        }
    }
    return false;
}

void BM_PortKeysThroughOneHandle(benchmark::State& state) {
    benchFile();
    const std::vector<std::string> keys = portKeys();
    char value[256];
    for (auto _ : state) {
        std::unique_ptr<AgentProperties, AgentPropertiesCloser> handle(cnaDemoOpenProperties());
        for (const auto& key : keys) {
            uint32_t status = cnaDemoGetString(handle.get(), key, value, sizeof value);
            if (status != CNA_STATUS_OK) state.SkipWithError("key missing");
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}
BENCHMARK(BM_PortKeysThroughOneHandle)->Unit(benchmark::kMicrosecond);

void BM_PortKeysRescanPerKey(benchmark::State& state) {
    const std::string& path = benchFile().path;
    const std::vector<std::string> keys = portKeys();
    char value[256];
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "r+");
        for (const auto& key : keys) {
            if (!rescanLookup(file, key.c_str(), value, sizeof value)) state.SkipWithError("key missing");
            benchmark::DoNotOptimize(value);
        }
        std::fclose(file);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}
BENCHMARK(BM_PortKeysRescanPerKey)->Unit(benchmark::kMicrosecond);

// The rescan over content already in memory: what is left of the baseline
// without the reads.
void BM_PortKeysRescanInMemory(benchmark::State& state) {
    std::string content;
    props::readPropertiesFile(benchFile().path, &content);
    const std::vector<std::string> keys = portKeys();
    for (auto _ : state) {
        for (const auto& key : keys) benchmark::DoNotOptimize(props::findByRescan(content, key));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}
BENCHMARK(BM_PortKeysRescanInMemory)->Unit(benchmark::kMicrosecond);

// ---- a very long line against ordinary lines --------------------------------

constexpr size_t kBigFileBytes = 50u * 1000u * 1000u;

// The demo switch, then one line of 50 MB: a key whose value runs on.
const std::string& singleLineFile() {
    static const std::string text = [] {
        std::string out = "host.demomode=1\nhost.note=";
        out.append(kBigFileBytes - out.size() - 1, 'x');
        out += '\n';
        return out;
    }();
    return text;
}

// The demo switch, then 50 MB of key=value lines as a demo file has them.
const std::string& ordinaryLinesFile() {
    static const std::string text = [] {
        std::string out = "host.demomode=1\n";
        out.reserve(kBigFileBytes + 128);
        char line[128];
        for (uint32_t i = 0; out.size() < kBigFileBytes; ++i) {
            int n = std::snprintf(line, sizeof line, "host.cna.ethernet.hba.%u.port.%u.stats.gmac.counter%u=%u\n",
                                  i % 32, i % 2, i, i * 7 % 100000);
            out.append(line, static_cast<size_t>(n));
        }
        return out;
    }();
    return text;
}

void parseAndLookUp(benchmark::State& state, const std::string& content) {
    for (auto _ : state) {
        props::ParsedProperties parsed(content);
        benchmark::DoNotOptimize(parsed.find("host.demomode"));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(content.size()));
}

void BM_Parse50MbSingleLine(benchmark::State& state) { parseAndLookUp(state, singleLineFile()); }
BENCHMARK(BM_Parse50MbSingleLine)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Parse50MbOrdinaryLines(benchmark::State& state) { parseAndLookUp(state, ordinaryLinesFile()); }
BENCHMARK(BM_Parse50MbOrdinaryLines)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto handle = reporter.times.find("BM_PortKeysThroughOneHandle");
    auto rescan = reporter.times.find("BM_PortKeysRescanPerKey");
    if (handle != reporter.times.end() && rescan != reporter.times.end() && handle->second > 0)
        std::printf("rescan per key / one handle: %.1fx (target >= 10x)\n", rescan->second / handle->second);
    auto single = reporter.times.find("BM_Parse50MbSingleLine");
    auto lines = reporter.times.find("BM_Parse50MbOrdinaryLines");
    if (single != reporter.times.end() && lines != reporter.times.end() && lines->second > 0)
        std::printf("50 MB single line / 50 MB of lines: %.2fx (target <= 2x)\n", single->second / lines->second);
    return 0;
}
