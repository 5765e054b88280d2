/*
 * Carries a simulated tool run from opening its machine to printing its answer. open has to
 * succeed first, because it sets the store that change and preflight work through. preflight then
 * loads the run's fault knobs and may end the run early, and finish prints the collected output in
 * the shape those knobs ask for. The free functions look up ports and convert numbers and
 * addresses.
 */
#include "tool_common.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "hostio/time_scale.h"

namespace simtool {
namespace {

// Enough filler to push the real answer past the first 1024 bytes.
std::string longPreamble() {
    // Each line is 65 characters with its newline, so 24 of them make 1560; the buffer of 80 has
    // room for one line.
    std::string out;
    for (int i = 0; i < 24; ++i) {
        char line[80];
        std::snprintf(line, sizeof line, "Note %02d: this simulated driver tool was asked for a long answer.\n", i);
        out += line;
    }
    return out;
}

}  // namespace

// Rounds up, so a short positive wait does not shrink to zero: 1 ms at a scale of 0.1 stays 1 ms.
int64_t scaledMs(int64_t ms) {
    return static_cast<int64_t>(std::ceil(static_cast<double>(ms) * hostio::timeScaleFromEnvironment()));
}

bool ToolRun::open(std::string* reason) {
    const char* dir = std::getenv("NETZELAPI_HOST");
    if (dir == nullptr || *dir == '\0') {
        *reason = "NETZELAPI_HOST names no machine";
        return false;
    }
    store_ = sim::storeFor(dir);
    sim::StoreResult result = store_->current(&snapshot_);
    if (!result.ok()) *reason = result.message;
    return result.ok();
}

// The callback's own reason is kept aside in declined and preferred over the store's message,
// which is used when the callback gave none or the store itself failed.
bool ToolRun::change(const sim::HostStore::Change& change, std::string* reason) {
    std::string declined;
    sim::StoreResult result = store_->update([&](sim::Host& host, std::string* why) {
        bool ok = change(host, why);
        if (!ok) declined = *why;
        return ok;
    });
    if (result.ok()) return true;
    *reason = declined.empty() ? result.message : declined;
    return false;
}

// Null means the knob is not set. The pointer leads into knobs_, so it must not be kept across a
// reload of the knobs.
const std::string* ToolRun::fault(const char* area) const {
    auto it = knobs_.find(area);
    return it == knobs_.end() ? nullptr : &it->second;
}

// False means the run is over and code holds its exit status; on true, code is left untouched. The
// order of the checks matters: a hang delays the other faults, empty output wins over an answer,
// and an answer wins over an error.
bool ToolRun::preflight(int* code) {
    if (!host().faults.countsToolRun(run_)) {
        knobs_ = host().faults.toolKnobs(run_);
    } else {
        // The count lives in the machine, so that the runs of separate
        // processes add up; which knobs apply is decided on the machine as
        // it is under the lock, before this run is counted.
        sim::StoreResult result = store_->update([&](sim::Host& host, std::string*) {
            knobs_ = host.faults.toolKnobs(run_);
            host.faults.countToolRun(run_);
            return true;
        });
        if (!result.ok()) {
            line("Error 1F the run cannot be counted: " + result.message);
            *code = finish(1);
            return false;
        }
    }
    if (const std::string* hang = fault("tool.hang")) {
        uint32_t ms = 0;
        parseNumber(*hang, &ms);
        // Zero, or text that parseNumber refuses, leaves ms at 0 and hangs for good. The loop is
        // needed because pause returns once a signal handler has run.
        if (ms == 0) {
            for (;;) ::pause();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(scaledMs(ms)));
    }
    // Returns without calling finish, so nothing at all is printed.
    const std::string* output = fault("tool.output");
    if (output != nullptr && *output == "empty") {
        *code = 0;
        return false;
    }
    if (const std::string* answer = fault("tool.answer")) {
        line(*answer);
        *code = finish(0);
        return false;
    }
    if (const std::string* error = fault("tool.error")) {
        line("Error " + *error);
        *code = finish(1);
        return false;
    }
    return true;
}

// Returns the code and does not exit. output_ is not cleared, so a second call would print the
// same text again.
int ToolRun::finish(int code) {
    const std::string* shape = fault("tool.output");
    std::string text = output_;
    if (shape != nullptr && *shape == "long") text = longPreamble() + text;
    bool toStderr = shape != nullptr && *shape == "stderr-only";
    (toStderr ? std::cerr : std::cout) << text << std::flush;
    return code;
}

const sim::Port* portByEthName(const sim::Host& host, const std::string& ethName) {
    for (const auto& port : host.ports)
        if (port.ethName == ethName) return &port;
    return nullptr;
}

sim::Port* portByEthName(sim::Host& host, const std::string& ethName) {
    for (auto& port : host.ports)
        if (port.ethName == ethName) return &port;
    return nullptr;
}

// Nine digits at most keep the value, up to 999999999, within 32 bits and stoul from throwing. On
// failure value is untouched, which preflight relies on.
bool parseNumber(const std::string& text, uint32_t* value) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    *value = static_cast<uint32_t>(std::stoul(text));
    return true;
}

std::string hexMac(const sim::MacAddress& mac, const char* separator) {
    std::string out;
    // Two hex digits and the terminating null.
    char byte[3];
    for (size_t i = 0; i < mac.size(); ++i) {
        std::snprintf(byte, sizeof byte, "%02x", mac[i]);
        if (i != 0) out += separator;
        out += byte;
    }
    return out;
}

}  // namespace simtool
