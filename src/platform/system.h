// Facts about the running process and the operating system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cna {

namespace platform {

struct OsVersion {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
};

uint32_t processId();

// The process's environment variable `name`; nothing when it is unset.
std::optional<std::string> environmentVariable(const std::string& name);

// Full path of the running executable (not of this library); empty if unknown.
std::string executablePath();

// The directory where the driver's tools are installed by the system.
std::string systemDirectory();

// Kernel release, as major.minor.build.
OsVersion osVersion();

// Ends a child process that a worker is waiting on: SIGTERM, then SIGKILL.
void terminateProcess(int processId);

}  // namespace platform

}  // namespace cna
