// What one run of cnactl knows about where it works, for the messages that
// explain a failure: the mode, the demo data in use, a stray demo switch in
// the current directory, and the library's event log kept for reasons.
#pragma once

#include <string>

namespace cnactl {

struct RunContext {
    bool demo = false;     // the library answers from demo data
    bool verbose = false;  // -v: every failure names the library call and its status
    std::string demoData;  // the demo data file the library reads
    // The library's event log, written at debug level into the session's
    // private directory, so that a failure can name the key it missed.
    std::string capturedLog;
    // agent.properties in the current directory that switches the library
    // into demo mode without --demo, and the data file it then reads.
    std::string strayDemoSwitch;
    std::string strayDemoData;
};

RunContext& context();

}  // namespace cnactl
