// The answers of the NIC utility kept for one export call.
//
// Reading a driver parameter costs a tool run and two pauses, and one export
// (the port properties record, the composite offload getters) reaches the
// same parameter and the same port list several times. Inside one export
// call each read command is therefore run at most once: the outermost
// export opens a DriverParamCallScope (the export shape does), the answers
// of read commands and the port's tool name are kept while it lives, and
// the next call asks the tool again. A write forgets what it may have
// changed. Outside any scope (worker threads) nothing is kept.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cna {

class DriverParamCallScope {
public:
    DriverParamCallScope();
    ~DriverParamCallScope();
    DriverParamCallScope(const DriverParamCallScope&) = delete;
    DriverParamCallScope& operator=(const DriverParamCallScope&) = delete;
};

// One run of a read command as the caller saw it.
struct ToolAnswer {
    uint32_t status = 0;   // the runner's status
    bool started = false;  // the tool was started at all
    std::string output;
};

struct DriverParamCallCache {
    // Read commands by their arguments (after the tool's path).
    std::map<std::vector<std::string>, ToolAnswer> reads;
    // The tool name of a port handle: the lookup's status and the name.
    std::map<uint32_t, std::pair<uint32_t, std::string>> toolNames;

    // After a write of `ethName`: its parameters are read again.
    void forgetParameters(std::string_view ethName);
    // After a change of a port's address: the port list and the names too.
    void forgetPortList();
};

// The cache of the export call running on this thread; null outside one.
DriverParamCallCache* driverParamCallCache();

}  // namespace cna
