// new, env, check and show machine: the machine directory as a whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>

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

std::string ownDirectory() {
    char path[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    std::string self(path, static_cast<size_t>(n));
    return self.substr(0, self.rfind('/'));
}

std::string toolSource(const std::string& name) {
    std::vector<std::string> dirs;
#ifdef CNASIM_TOOL_DIR
    dirs.emplace_back(CNASIM_TOOL_DIR);
#endif
    dirs.push_back(ownDirectory());
    for (const auto& dir : dirs) {
        std::string path = dir + "/" + name;
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

// The directory the machine's system directory names.
std::string systemDirectoryOf(const sim::Host& host, const std::string& dir) {
    std::string system = host.os.systemDir.empty() ? "system" : host.os.systemDir;
    return system.front() == '/' ? system : dir + "/" + system;
}

// The driver's tools, mode 0755 and writable by their owner only, so that
// the library's check of a tool's file and directory accepts them.
void installTools(const sim::Host& host, const std::string& dir) {
    std::string target = systemDirectoryOf(host, dir);
    ::mkdir(target.c_str(), 0755);
    ::chmod(target.c_str(), 0755);
    for (const char* name : {"tvnic.exe", "tvvt.exe"}) {
        std::string source = toolSource(name);
        if (source.empty()) {
            std::cerr << "cnasim: " << name << " not found; the machine has no " << name << "\n";
            continue;
        }
        std::ifstream in(source, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string path = target + "/" + name;
        std::string temp = path + ".new";
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0755);
        bool ok = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                  ::fchmod(fd, 0755) == 0;
        if (fd >= 0) ::close(fd);
        if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
            ::unlink(temp.c_str());
            throw Failure(kExitCantCreate, "cannot install " + path);
        }
    }
}

bool isFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The built device library: beside cnasim when installed together, else
// where the build put it.
std::string deviceLibrarySource() {
    std::string beside = ownDirectory() + "/libtvzel.so";
    if (isFile(beside)) return beside;
#ifdef CNASIM_TVZEL_LIBRARY
    if (isFile(CNASIM_TVZEL_LIBRARY)) return CNASIM_TVZEL_LIBRARY;
#endif
    return {};
}

// Copies the device library into the machine's system directory in one
// step (a process loading it sees the old file or the new one).
void installDeviceLibrary(const sim::Host& host, const std::string& dir) {
    std::string source = deviceLibrarySource();
    if (source.empty()) {
        std::cerr << "cnasim: libtvzel.so not found; the machine has no device library\n";
        return;
    }
    std::string target = systemDirectoryOf(host, dir);
    ::mkdir(target.c_str(), 0755);
    std::ifstream in(source, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string path = target + "/libtvzel.so";
    sim::StoreResult result = in ? sim::replaceFileAtomically(path, bytes) : sim::StoreResult{sim::StoreStatus::WriteFailed, "cannot read " + source};
    if (!result.ok()) throw Failure(kExitCantCreate, "cannot install the device library: " + result.message);
    ::chmod(path.c_str(), 0755);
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
    installDeviceLibrary(host, dir);
    installTools(host, dir);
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
