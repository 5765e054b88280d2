// What the two simulated driver tools share: the machine they work on, the
// fault knobs of their commands, and how an answer reaches the caller.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/derived.h"
#include "host/snapshot.h"
#include "host/store.h"

namespace simtool {

// One run of a tool: `tool` is "tvnic" or "tvvt", `command` the name its
// fault knobs use (for example "read", "create").
class ToolRun {
public:
    // `argument`: what a knob may name besides the command (the driver
    // parameter of a read or write, the VLAN id of a VLAN change, ...); a
    // knob that names it is taken before the knob of the whole command.
    ToolRun(std::string tool, std::string command, std::string argument = {})
        : run_{std::move(tool), std::move(command), std::move(argument)} {}

    // Opens the machine in NETZELAPI_HOST; false when there is none.
    bool open(std::string* reason);
    const sim::Host& host() const { return snapshot_->host(); }
    // Applies a change as one transaction; false with the reason when the
    // change declined or could not be committed.
    bool change(const sim::HostStore::Change& change, std::string* reason);

    void line(const std::string& text) { output_ += text + "\n"; }
    // Settles which knobs this run takes (counting it, under the machine's
    // lock, for the knobs that wait for a run count), then applies those
    // that come before any work: a hang, an empty answer, an answer given
    // in place of the command's, or an error answer. False when the run
    // ends here (exit code in *code).
    bool preflight(int* code);
    // Writes the answer (after the output knobs); returns the exit code.
    int finish(int code);

private:
    const std::string* fault(const char* area) const;

    sim::ToolRunRef run_;
    std::map<std::string, std::string> knobs_;  // by area, settled by preflight
    std::shared_ptr<sim::HostStore> store_;
    std::shared_ptr<const sim::Snapshot> snapshot_;
    std::string output_;
};

// The port with the tool name `ethName`, or null.
const sim::Port* portByEthName(const sim::Host& host, const std::string& ethName);
sim::Port* portByEthName(sim::Host& host, const std::string& ethName);

bool parseNumber(const std::string& text, uint32_t* value);
std::string hexMac(const sim::MacAddress& mac, const char* separator);

// A port restarts for this long after a driver change (before the time scale).
constexpr int64_t kRestartMs = 3000;
int64_t scaledMs(int64_t ms);

}  // namespace simtool
