// cnasim's commands and the small pieces they share.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/snapshot.h"
#include "host/store.h"

namespace cnasim {

// Exit statuses (as sysexits.h names them, and 1 as grep has it).
constexpr int kExitOk = 0;
constexpr int kExitNotFound = 1;   // the machine has no such key, class, adapter or region
constexpr int kExitUsage = 64;     // a malformed command line
constexpr int kExitData = 65;      // a malformed machine or fault value
constexpr int kExitNoInput = 66;   // no machine where one was named
constexpr int kExitSoftware = 70;  // an internal error
constexpr int kExitCantCreate = 73;

// A failure with the exit status it maps to.
class Failure : public std::runtime_error {
public:
    Failure(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

struct Output {
    bool json = false;
    bool pretty = false;
};

// The machine in `dir`, or a Failure saying why there is none.
std::shared_ptr<const sim::Snapshot> loadMachine(const std::string& dir);
int exitFor(sim::StoreStatus status);
// The machine's system directory (its tools and device library).
std::string systemDirectoryOf(const sim::Host& host, const std::string& dir);
// The machine's adapter named by its id or serial; Failure otherwise.
const sim::Adapter& adapterNamed(const sim::Host& host, const std::string& name);

void printJson(const nlohmann::json& value, const Output& output);

// The commands. Each prints its result and throws Failure on error.
struct NewOptions {
    std::string dir;
    bool force = false;
    bool empty = false;
    unsigned adapters = 2;
    unsigned ports = 2;
};
void runNew(const NewOptions& options);
void runEnv(const std::string& dir);
void runCheck(const std::string& dir, const Output& output);

void showMachine(const std::string& dir);
void showRegistry(const std::string& dir, const std::string& keyPath, bool recursive, const Output& output);
void showWmi(const std::string& dir, const std::string& ns, const std::string& className, const Output& output);
void showInterfaces(const std::string& dir, const Output& output);
void showDevices(const std::string& dir, const Output& output);
void showIpHelper(const std::string& dir, const Output& output);
void showZel(const std::string& dir, const Output& output);

// A multi-boot image file for an adapter of the machine in `dir`.
struct ImageOptions {
    std::string dir;
    std::string adapter;  // its name or serial
    std::string file;
    std::string version;  // of the image, "2.1.0"; empty: the default
};
void runImage(const ImageOptions& options);

void faultList(const std::string& dir, const Output& output);
void faultAreas(const Output& output);
void faultSet(const std::string& dir, const std::vector<std::string>& words);
void faultClear(const std::string& dir, const std::vector<std::string>& words, bool all);

// cnasim flash DIR ADAPTER [read CODE | patch CODE OFFSET BYTES]
struct FlashOptions {
    std::string dir;
    std::string adapter;
    std::string code;
    std::string offset;
    std::string length;
    std::string bytes;
    bool raw = false;  // patch without resealing the checksums
};
void flashLayout(const FlashOptions& options, const Output& output);
void flashRead(const FlashOptions& options, const Output& output);
void flashPatch(const FlashOptions& options);

}  // namespace cnasim
