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

// realpath also resolves symbolic links and fails when the directory does not exist, in which case
// the path comes back as it was given. runNew therefore calls this after HostStore::create.
std::string absolute(const std::string& dir) {
    char buffer[PATH_MAX];
    return ::realpath(dir.c_str(), buffer) != nullptr ? std::string(buffer) : dir;
}

// A single-quoted shell word.
std::string shellQuoted(const std::string& text) {
    // A single quote cannot be escaped inside single quotes, so each one closes the word, adds an
    // escaped quote and opens the word again: it's becomes 'it'\''s'. Empty text still gives '', a
    // valid empty word.
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Two adapters with two ports each select the ready-made default machine. Any other shape is built
// here from the loopback up, and empty wins over both counts.
sim::Host machineFor(const NewOptions& options) {
    if (!options.empty && options.adapters == 2 && options.ports == 2) return sim::defaultMachine();
    sim::Host host;
    sim::addLoopback(host);
    if (options.empty) return host;
    for (unsigned k = 0; k < options.adapters; ++k) {
        char serial[32];
        // The number is padded to two digits, so the first two serials end in 00 and 01. Even a
        // ten-digit number needs only 24 bytes with the terminator, so the buffer holds every
        // unsigned value.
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
    // Whatever is already at this path stays untouched, so aliases kept there are not overwritten
    // by the two header lines.
    if (::stat(properties.c_str(), &info) == 0) return;
    std::ofstream out(properties);
    out << "# The management agent's properties file on this simulated machine.\n"
           "# netzelapi keeps adapter and port aliases here in normal mode.\n";
}

std::string ownDirectory() {
    char path[PATH_MAX];
    // readlink writes no terminator, so the string below is built from the returned length. A
    // failed or empty read falls back to the current directory.
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    std::string self(path, static_cast<size_t>(n));
    return self.substr(0, self.rfind('/'));
}

// stat follows symbolic links, so a link to a regular file counts, while a directory of the same
// name does not.
bool isFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A file a machine gets in its system directory: the stripped copy the
// build makes of each, else one installed beside cnasim.
std::string machineFileSource(const std::string& name) {
    // The order decides which copy wins: the build's directory if compiled in, then the program's
    // own, then the installed subdirectory. An empty result means that none of them has the file.
    std::vector<std::string> dirs;
#ifdef CNASIM_MACHINE_FILES
    dirs.emplace_back(CNASIM_MACHINE_FILES);
#endif
    dirs.push_back(ownDirectory());
#ifdef CNASIM_INSTALLED_FILES
    dirs.push_back(ownDirectory() + "/" + CNASIM_INSTALLED_FILES);
#endif
    for (const auto& dir : dirs) {
        std::string path = dir + "/" + name;
        if (isFile(path)) return path;
    }
    return {};
}

// The driver's tools and the device library, mode 0755 and writable by
// their owner only, in a 0755 directory, so that the library's check of a
// tool's file and directory accepts them. Each is written in one step (a
// process loading it sees the old file or the new one).
void installMachineFiles(const sim::Host& host, const std::string& dir) {
    // mkdir's mode is reduced by the umask and does nothing for a directory that already exists,
    // so the chmod after it sets 0755 in both cases.
    std::string target = systemDirectoryOf(host, dir);
    ::mkdir(target.c_str(), 0755);
    ::chmod(target.c_str(), 0755);
    for (const char* name : {"libtvzel.so", "tvnic.exe", "tvvt.exe"}) {
        std::string source = machineFileSource(name);
        // A missing source only gives a warning and the loop goes on, so a machine can be created
        // without it. A file that is found but cannot be installed ends the command instead.
        if (source.empty()) {
            std::cerr << "cnasim: " << name << " not found; the machine has no " << name << "\n";
            continue;
        }
        std::ifstream in(source, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string path = target + "/" + name;
        // The buffer iterators bypass the stream's own state, so reaching the end of the file does
        // not make this test false; a failed open does.
        sim::StoreResult result = in ? sim::replaceFileAtomically(path, bytes)
                                     : sim::StoreResult{sim::StoreStatus::WriteFailed, "cannot read " + source};
        if (!result.ok() || ::chmod(path.c_str(), 0755) != 0)
            throw Failure(kExitCantCreate, "cannot install " + path + (result.ok() ? "" : ": " + result.message));
    }
}

}  // namespace

// An absolute systemDir is used as it stands, while a relative one is placed under the machine.
// With dir /m, an empty setting gives /m/system and tools gives /m/tools. The empty case is
// replaced first, which keeps front() valid.
std::string systemDirectoryOf(const sim::Host& host, const std::string& dir) {
    std::string system = host.os.systemDir.empty() ? "system" : host.os.systemDir;
    return system.front() == '/' ? system : dir + "/" + system;
}

// The match is exact, on id or serial, and the first adapter wins. The result refers into host, so
// host must outlive it. The ids passed on the way are collected for the error message.
const sim::Adapter& adapterNamed(const sim::Host& host, const std::string& name) {
    std::string list;
    for (const sim::Adapter& adapter : host.adapters) {
        if (adapter.id == name || adapter.serial == name) return adapter;
        list += (list.empty() ? "" : ", ") + adapter.id;
    }
    throw Failure(kExitNotFound, "no adapter '" + name + "' in the machine (" +
                                     (list.empty() ? std::string("it has none") : "adapters: " + list) + ")");
}

// Statuses not listed here, Exists among them, fall to the default and count as a failure to
// create.
int exitFor(sim::StoreStatus status) {
    switch (status) {
    case sim::StoreStatus::Ok:
        return kExitOk;
    case sim::StoreStatus::NoDirectory:
    case sim::StoreStatus::NoMachine:
        return kExitNoInput;
    case sim::StoreStatus::Malformed:
    case sim::StoreStatus::Refused:
        return kExitData;
    default:
        return kExitCantCreate;
    }
}

// The snapshot is shared and outlives the local store. Callers must hold the returned pointer for
// as long as they use references taken from it, such as host() or registry().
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

// The model is created first because the later steps need its directory. Nothing is rolled back,
// so a failure while installing leaves the model and side files in place.
void runNew(const NewOptions& options) {
    sim::Host host = machineFor(options);
    sim::StoreResult result = sim::HostStore::create(options.dir, host, options.force);
    if (result.status == sim::StoreStatus::Exists)
        throw Failure(kExitCantCreate, result.message + " (--force replaces it)");
    if (!result.ok()) throw Failure(exitFor(result.status), result.message);
    std::string dir = absolute(options.dir);
    createSideFiles(dir);
    installMachineFiles(host, dir);
    std::cout << "Created a machine in " << dir << ": " << host.adapters.size() << " adapter(s), " << host.ports.size()
              << " port(s), " << host.interfaces.size() << " interface(s).\n"
              << "Point netzelapi at it with:\n"
              << "  export NETZELAPI_HOST=" << shellQuoted(dir) << "\n"
              << "Look at it with 'cnasim show " << dir << " interfaces' (or registry, wmi, devices, iphelper, zel).\n";
}

// Loading serves only as a test: a directory without a usable machine throws before anything is
// printed, so the shell never gets an export line for it.
void runEnv(const std::string& dir) {
    loadMachine(dir);
    std::cout << "export NETZELAPI_HOST=" << shellQuoted(absolute(dir)) << "\n";
}

void runCheck(const std::string& dir, const Output& output) {
    sim::HostStore store(dir);
    std::string text;
    {
        // The raw text is read here so that lintModel can report its whole list of problems. If
        // the file does not open, the store is asked to load it, since its status gives a more
        // exact reason and exit code.
        std::ifstream in(store.modelPath(), std::ios::binary);
        if (!in) {
            std::shared_ptr<const sim::Snapshot> none;
            sim::StoreResult result = store.current(&none);
            throw Failure(result.ok() ? kExitNoInput : exitFor(result.status),
                          result.ok() ? "cannot read " + store.modelPath() : result.message);
        }
        text.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> problems = sim::lintModel(text);
    if (!problems.empty()) {
        // The JSON result goes to standard output even though the command then fails; the same
        // problems also go to standard error as plain lines.
        if (output.json) printJson({{"valid", false}, {"problems", problems}}, output);
        for (const auto& problem : problems) std::cerr << "cnasim: " << store.modelPath() << ": " << problem << "\n";
        throw Failure(kExitData, std::to_string(problems.size()) + " problem(s) in " + store.modelPath());
    }
    // Passing the lint is not taken as proof that the store accepts the model. This load can still
    // throw with the store's own message.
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

// The text is generated from the loaded host, not copied from the file, so its layout is that of
// writeModel.
void showMachine(const std::string& dir) {
    auto snapshot = loadMachine(dir);
    std::cout << sim::writeModel(snapshot->host());
}

}  // namespace cnasim
