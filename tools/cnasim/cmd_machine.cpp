// new, env, check and show machine: the machine directory as a whole.
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "cnasim.h"
#include "host/machine_edit.h"
#include "host/model_io.h"

namespace cnasim {
namespace {

std::string absolute(const std::string& dir) {
    char buffer[PATH_MAX];
    return ::realpath(dir.c_str(), buffer) != nullptr ? std::string(buffer) : dir;
}

// A single-quoted shell word.
std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

sim::Host machineFor(const NewOptions& options) {
    if (!options.empty && options.adapters == 2 && options.ports == 2) return sim::defaultMachine();
    sim::Host host;
    sim::addLoopback(host);
    if (options.empty) return host;
    for (unsigned k = 0; k < options.adapters; ++k) {
        char serial[32];
        std::snprintf(serial, sizeof serial, "TVK7320A23101%02u", k);
        sim::addAdapter(host, serial, options.ports);
    }
    return host;
}

// The directories the machine's files go to: the system directory (where
// the driver's tools are installed) and the agent's, with the agent's
// properties file that normal mode keeps aliases in.
void createSideFiles(const std::string& dir) {
    ::mkdir((dir + "/system").c_str(), 0755);
    ::mkdir((dir + "/agent").c_str(), 0755);
    std::string properties = dir + "/agent/agent.properties";
    struct stat info {};
    if (::stat(properties.c_str(), &info) == 0) return;
    std::ofstream out(properties);
    out << "# The management agent's properties file on this simulated machine.\n"
           "# netzelapi keeps adapter and port aliases here in normal mode.\n";
}

}  // namespace

int exitFor(sim::StoreStatus status) {
    switch (status) {
    case sim::StoreStatus::Ok: return kExitOk;
    case sim::StoreStatus::NoDirectory:
    case sim::StoreStatus::NoMachine: return kExitNoInput;
    case sim::StoreStatus::Malformed:
    case sim::StoreStatus::Refused: return kExitData;
    default: return kExitCantCreate;
    }
}

std::shared_ptr<const sim::Snapshot> loadMachine(const std::string& dir) {
    sim::HostStore store(dir);
    std::shared_ptr<const sim::Snapshot> snapshot;
    sim::StoreResult result = store.current(&snapshot);
    if (!result.ok()) throw Failure(exitFor(result.status), result.message);
    return snapshot;
}

void printJson(const nlohmann::json& value, const Output& output) {
    std::cout << (output.pretty ? value.dump(2) : value.dump()) << "\n";
}

void runNew(const NewOptions& options) {
    sim::Host host = machineFor(options);
    sim::StoreResult result = sim::HostStore::create(options.dir, host, options.force);
    if (result.status == sim::StoreStatus::Exists)
        throw Failure(kExitCantCreate, result.message + " (--force replaces it)");
    if (!result.ok()) throw Failure(exitFor(result.status), result.message);
    std::string dir = absolute(options.dir);
    createSideFiles(dir);
    std::cout << "Created a machine in " << dir << ": " << host.adapters.size() << " adapter(s), "
              << host.ports.size() << " port(s), " << host.interfaces.size() << " interface(s).\n"
              << "Point netzelapi at it with:\n"
              << "  export NETZELAPI_HOST=" << shellQuoted(dir) << "\n"
              << "Look at it with 'cnasim show " << dir << " interfaces' (or registry, wmi, devices).\n";
}

void runEnv(const std::string& dir) {
    loadMachine(dir);
    std::cout << "export NETZELAPI_HOST=" << shellQuoted(absolute(dir)) << "\n";
}

void runCheck(const std::string& dir, const Output& output) {
    auto snapshot = loadMachine(dir);
    const sim::Host& host = snapshot->host();
    if (output.json) {
        printJson({{"valid", true},
                   {"generation", host.generation},
                   {"adapters", host.adapters.size()},
                   {"ports", host.ports.size()},
                   {"interfaces", host.interfaces.size()},
                   {"faults", host.faults.entries().size()}},
                  output);
        return;
    }
    std::cout << "valid: generation " << host.generation << ", " << host.adapters.size() << " adapter(s), "
              << host.ports.size() << " port(s), " << host.interfaces.size() << " interface(s), "
              << host.faults.entries().size() << " fault(s)\n";
}

void showMachine(const std::string& dir) {
    auto snapshot = loadMachine(dir);
    std::cout << sim::writeModel(snapshot->host());
}

}  // namespace cnasim
