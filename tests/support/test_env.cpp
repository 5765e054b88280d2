/*
 * Makes scratch directories, reads and writes whole files, and switches the working directory for
 * the length of a scope. makeTempDir() notes each directory in one process-wide list, which an
 * exit handler empties from disk; with NETZELAPI_KEEP_TEST_DIRS set, nothing is noted and the
 * directories stay.
 */
#include "support/test_env.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace testenv {
namespace {

std::vector<std::string>& dirsToRemove() {
    static std::vector<std::string> dirs;
    static bool registered = false;
    if (!registered) {
        registered = true;
        // Registered after `dirs` is constructed, so the handler runs before the vector is
        // destroyed.
        std::atexit([] {
            for (const auto& dir : dirsToRemove()) {
                std::error_code ignored;
                std::filesystem::remove_all(dir, ignored);
            }
        });
    }
    return dirs;
}

}  // namespace

std::string makeTempDir(const std::string& tag) {
    std::string pattern = (std::filesystem::temp_directory_path() / ("netzelapi-" + tag + "-XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp replaces the X characters in place and needs a writable, null-terminated buffer.
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    std::string dir(buffer.data());
    if (std::getenv("NETZELAPI_KEEP_TEST_DIRS") == nullptr) dirsToRemove().push_back(dir);
    return dir;
}

std::string readFile(const std::string& path) {
    // A file that can't be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

ScopedCwd::ScopedCwd(const std::string& dir) {
    char buffer[4096];
    if (::getcwd(buffer, sizeof buffer) != nullptr) old_ = buffer;
    if (::chdir(dir.c_str()) != 0) throw std::runtime_error("chdir failed: " + dir);
}

ScopedCwd::~ScopedCwd() {
    if (!old_.empty() && ::chdir(old_.c_str()) != 0) {
    }
}

}  // namespace testenv
