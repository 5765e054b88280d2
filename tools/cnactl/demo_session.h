// A private demo machine for one run of cnactl.
//
// The shipped demo data is copied into a fresh directory of our own
// (mkdtemp, mode 0700), so setters change only the copy; the library is
// pointed at the copy (NETZELAPI_PROPERTIES_FILE) and the process moves
// into that directory, where the library looks for its demo switch. The
// directory is removed when the session ends, and on SIGINT/SIGTERM/SIGHUP.
#pragma once

#include <stdexcept>
#include <string>

namespace cnactl {

// The shipped demo data: <dir of cnactl>/demo/agent.properties, or, for an
// installed cnactl, <prefix>/share/netzelapi/demo/agent.properties.
// Empty when neither exists.
std::string findShippedDemoFile();

// Records the directory cnactl was started in; call it before anything
// changes directory.
void rememberStartDirectory();
// Makes a relative path absolute against the start directory, so that a
// path the user typed names the same file after a demo session moved into
// its own directory.
std::string absolutePath(const std::string& path);

class DemoSession {
public:
    // Throws DemoSetupError when the source cannot be copied.
    explicit DemoSession(const std::string& sourceFile);
    ~DemoSession();
    DemoSession(const DemoSession&) = delete;
    DemoSession& operator=(const DemoSession&) = delete;

    const std::string& directory() const { return directory_; }
    const std::string& dataFile() const { return dataFile_; }

private:
    std::string directory_;
    std::string dataFile_;
    std::string previousDirectory_;
};

class DemoSetupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace cnactl
