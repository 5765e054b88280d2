// The network interfaces of a generated simulated machine with 256 of them
// (16 adapters of 2 ports, 8 teams over 16 of the ports, VLANs on the teams
// and on most of the other ports, other makers' adapters to fill up), read
// as a management program reads them: the interface list, and the IP
// properties of every interface. Each benchmark reports its time as a
// multiple of one parse of the machine file ("x_parse"), and per read the
// parses of the machine file, the WMI connections and the device opens.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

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

// Counting one interface for each port, team and VLAN gives 32 + 8 + 8 * 6 + 12 * 10 = 208, and
// other makers' adapters fill the remaining 48. Changed figures must keep 2 * kTeams +
// kPortsWithVlans within the 32 ports, since makeMachine indexes the port list with them.
constexpr unsigned kInterfaces = 256;
constexpr unsigned kAdapters = 16;
constexpr unsigned kTeams = 8;
constexpr unsigned kVlansPerTeam = 6;
constexpr unsigned kVlansPerPort = 10;
constexpr unsigned kPortsWithVlans = 12;

struct Machine {
    std::string dir;
    std::string text;
    // The number the library is expected to list, loopback left out.
    size_t interfaces = 0;
};

void addAddresses(sim::Interface& iface, unsigned n) {
    iface.ip.v4 = {"10." + std::to_string(n / 250) + "." + std::to_string(n % 250) + ".1/24"};
    iface.ip.gateways4 = {"10." + std::to_string(n / 250) + "." + std::to_string(n % 250) + ".254"};
    iface.ip.v6 = {"2001:db8:" + std::to_string(n) + "::1/64"};
    iface.ip.dns = {"192.0.2.53", "2001:db8::53"};
}

Machine makeMachine() {
    Machine out;
    sim::Host host;
    sim::addLoopback(host);
    for (unsigned k = 0; k < kAdapters; ++k) sim::addAdapter(host, "SNI" + std::to_string(k), 2);
    std::vector<std::string> ports;
    for (const auto& port : host.ports) ports.push_back(port.id());
    for (unsigned t = 0; t < kTeams; ++t) {
        // Team t takes ports 2t and 2t + 1, so the last team has ports 14 and 15. The id is held
        // as a copy, which stays good however addVlan changes the host.
        std::string team = sim::addTeam(host, t + 1, 2, {ports[2 * t], ports[2 * t + 1]}).id;
        for (unsigned v = 0; v < kVlansPerTeam; ++v) sim::addVlan(host, team, 100 + v);
    }
    // Starts behind the teamed ports, at index 16, and ends at 27; ports 28 to 31 carry no VLANs.
    for (unsigned p = 0; p < kPortsWithVlans; ++p) {
        std::string carrier = host.interfaceOfPort(ports[2 * kTeams + p])->id;
        for (unsigned v = 0; v < kVlansPerPort; ++v) sim::addVlan(host, carrier, 200 + v);
    }
    // The extra one is the loopback, which is in the list but not among the 256. The low 16 bits
    // of f go into the last two MAC bytes, so each filler adapter gets a different address.
    for (unsigned f = 0; host.interfaces.size() < kInterfaces + 1; ++f) {
        sim::MacAddress mac{0x00, 0x1b, 0x21, 0x00, static_cast<uint8_t>(f >> 8), static_cast<uint8_t>(f)};
        sim::addForeign(host, "f" + std::to_string(f), "Other Vendor NIC", mac);
    }
    // Runs once every interface exists, so VLANs and filler adapters get addresses as well. Only
    // interfaces that are given an address advance n.
    unsigned n = 0;
    for (auto& iface : host.interfaces)
        if (iface.kind != sim::InterfaceKind::Loopback) addAddresses(iface, n++);
    out.interfaces = host.interfaces.size() - 1;
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
    char pattern[] = "/tmp/netzelapi-interfaces-bench-XXXXXX";
    out.dir = ::mkdtemp(pattern);
    sim::HostStore::create(out.dir, host, true);
    out.text = sim::writeModel(host);
    // copy_file does not create missing directories, so this comes first.
    std::filesystem::create_directories(out.dir + "/system");
    std::filesystem::copy_file(INTERFACES_BENCH_TVZEL, out.dir + "/system/libtvzel.so",
                               std::filesystem::copy_options::overwrite_existing);
    return out;
}

// Whichever benchmark runs first builds the machine; the other reuses it.
const Machine& machine() {
    static const Machine m = makeMachine();
    return m;
}

// The names are copied out before the records are freed. A failed call gives an empty list, which
// measure reports as a wrong count.
std::vector<std::string> interfaceNames() {
    CNA_INTERFACE* records = nullptr;
    uint32_t count = 0;
    std::vector<std::string> names;
    if (cnaGetInterfaces(&records, &count) != CNA_STATUS_OK) return names;
    for (uint32_t i = 0; i < count; ++i) names.emplace_back(records[i].name);
    cnaFreeMem(records);
    return names;
}

// Freeing the list is part of the timed read, as it is for a real caller.
void listInterfaces() {
    CNA_INTERFACE* records = nullptr;
    uint32_t count = 0;
    benchmark::DoNotOptimize(cnaGetInterfaces(&records, &count));
    if (records != nullptr) cnaFreeMem(records);
}

void readAllIPProperties(const std::vector<std::string>& names) {
    for (const auto& name : names) {
        CNA_IP_PROPERTIES* block = nullptr;
        benchmark::DoNotOptimize(cnaGetIPProperties(name.c_str(), &block));
        if (block != nullptr) cnaFreeMem(block);
    }
}

// The benchmark library may call this several times with growing iteration counts, so the load,
// the warm-up and the parse timing are repeated on each call and kept outside the measured span.
template <class Read>
void measure(benchmark::State& state, Read read) {
    const Machine& m = machine();
    ::setenv("NETZELAPI_HOST", m.dir.c_str(), 1);
    ::setenv("NETZELAPI_TIME_SCALE", "0", 1);
    // Comes after the environment is set, so that the library starts out with this machine.
    cnaLoadLibrary();
    std::vector<std::string> names = interfaceNames();  // also loads the device library and numbers the ports
    if (names.size() != m.interfaces) state.SkipWithError("not every interface is listed");
    double parse = bench::machineParseSeconds(m.text);
    // Taken after the warm-up and the parse timing, so that nothing they count is charged to the
    // reads.
    bench::MachineCounters before = bench::machineCountersNow();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) read(names);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bench::MachineCounters after = bench::machineCountersNow();
    double reads = static_cast<double>(state.iterations());
    // Time per read divided by the time of one parse: 20 reads in 1 s against a 10 ms parse give 1
    // / 20 / 0.01 = 5.
    state.counters["x_parse"] = seconds / reads / parse;
    state.counters["interfaces"] = static_cast<double>(names.size());
    // An average, so work done only now and then shows as a fraction: 5 parses over 10 reads give
    // 0.5.
    state.counters["parses"] = static_cast<double>(after.parses - before.parses) / reads;
    state.counters["device_opens"] = static_cast<double>(after.deviceOpens - before.deviceOpens) / reads;
    state.counters["wmi_connections"] = static_cast<double>(after.wmiConnections - before.wmiConnections) / reads;
    state.counters["parse_ms"] = parse * 1e3;
    cnaFreeLibrary();
}

void BM_GetInterfaces(benchmark::State& state) {
    // The listing needs no names; the parameter is there because measure passes them to every
    // read.
    measure(state, [](const std::vector<std::string>&) { listInterfaces(); });
}

void BM_GetIPPropertiesOfEveryInterface(benchmark::State& state) {
    measure(state, [](const std::vector<std::string>& names) { readAllIPProperties(names); });
}

}  // namespace

BENCHMARK(BM_GetInterfaces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetIPPropertiesOfEveryInterface)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
