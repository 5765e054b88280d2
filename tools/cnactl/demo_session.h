// A private demo machine for one run of cnactl.
//
// The library reads its demo switch from "agent.properties" in the current
// directory and its data from NETZELAPI_PROPERTIES_FILE. A session makes a
// fresh directory of its own (mkdtemp, mode 0700), moves the process into
// it and points the library at the data there:
//   - by default the demo data is copied into that directory, so setters
//     change only the copy and every run starts from the same data;
//   - in place, the directory holds only the switch and the library reads
//     and changes the given file itself, so changes stay for the next run.
// The library's event log is kept there too, for the messages that name a
// key the demo data lacks. The directory is removed when the session ends,
// and on SIGINT/SIGTERM/SIGHUP.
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

// Why `path` is not a demo data file ("is empty, not demo data"), or empty
// when it is one: a readable regular text file with a host.demomode=1 line.
std::string notDemoData(const std::string& path);

// The file agent.properties in the current directory when it would switch
// the library into demo mode (a private regular file with host.demomode=1);
// empty otherwise.
std::string strayDemoSwitch();
// The demo data the library reads when no session points it elsewhere:
// NETZELAPI_PROPERTIES_FILE, else agent.properties beside cnactl.
std::string defaultDemoDataFile();

class DemoSession {
public:
    // Throws DemoSetupError when the source is no demo data or cannot be
    // copied. `inPlace`: the library works on the source itself.
    DemoSession(const std::string& sourceFile, bool inPlace, bool captureLog);
    ~DemoSession();
    DemoSession(const DemoSession&) = delete;
    DemoSession& operator=(const DemoSession&) = delete;

    const std::string& directory() const { return directory_; }
    const std::string& dataFile() const { return dataFile_; }
    // The event log file of the library, or empty when not captured.
    const std::string& logFile() const { return logFile_; }

private:
    std::string directory_;
    std::string dataFile_;
    std::string logFile_;
    std::string previousDirectory_;
};

class DemoSetupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace cnactl
