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

// Exit statuses (as sysexits.h names them).
constexpr int kExitOk = 0;
constexpr int kExitUsage = 64;     // a malformed command line
constexpr int kExitData = 65;      // a malformed machine or fault
constexpr int kExitNoInput = 66;   // no machine where one was named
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

}  // namespace cnasim
