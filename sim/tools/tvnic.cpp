// The NIC utility of a simulated machine: port list, driver parameters,
// beacon and the diagnostic loopback.
//   tvnic.exe -list
//   tvnic.exe ethX -wparam --read P
//   tvnic.exe ethX -wparam --write P V
//   tvnic.exe ethX -diag --blinkOn | --blinkOff | --loopback
#include <set>

#include "tool_common.h"
#include "tool_journal.h"

namespace {

using simtool::ToolRun;

const char* const kBanner = "Tavlek Nic Utility v2.4.17 (simulated driver tool)";

// Tests the argument count together with the fixed words, so a non-empty name tells main which
// indexes exist: "write" means five arguments, with the parameter in a[3] and the value in a[4].
// The port name in a[0] is not checked here; the handlers look it up later. An empty result sends
// main to the usage text.
std::string commandName(const std::vector<std::string>& a) {
    if (a.size() == 1 && a[0] == "-list") return "list";
    if (a.size() == 4 && a[1] == "-wparam" && a[2] == "--read") return "read";
    if (a.size() == 5 && a[1] == "-wparam" && a[2] == "--write") return "write";
    if (a.size() == 3 && a[1] == "-diag" && a[2] == "--blinkOn") return "blinkOn";
    if (a.size() == 3 && a[1] == "-diag" && a[2] == "--blinkOff") return "blinkOff";
    if (a.size() == 3 && a[1] == "-diag" && a[2] == "--loopback") return "loopback";
    return {};
}

bool oneOf(const std::string& v, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (v == w) return true;
    return false;
}

// The values the driver takes for each parameter.
bool validValue(const std::string& name, const std::string& value) {
    static const std::set<std::string> zeroToThree{"IPv4ChecksumOffload",    "TCPChecksumOffloadIPv4",
                                                   "TCPChecksumOffloadIPv6", "UDPChecksumOffloadIPv4",
                                                   "UDPChecksumOffloadIPv6", "WOLOPTION"};
    static const std::set<std::string> onOff{"LargeSendOffloadSupport", "CheckSumOffloadSupport"};
    static const std::set<std::string> zeroOne{"TCPSegmentOffloadV1IPv4", "TCPSegmentOffloadV2IPv4",
                                               "TCPSegmentOffloadV2IPv6", "HeaderdataSplit", "ReceiveSideScaling"};
    if (name == "JumboPacket") return oneOf(value, {"1514", "9014"});
    if (zeroToThree.count(name) != 0) return oneOf(value, {"0", "1", "2", "3"});
    // The comparison is exact, so "ENABLE" passes while "enable" and "1" are refused.
    if (onOff.count(name) != 0) return oneOf(value, {"ENABLE", "DISABLE"});
    if (zeroOne.count(name) != 0) return oneOf(value, {"0", "1"});
    // Twelve hex digits without separators: "0200000000ab" passes, "02:00:00:00:00:ab" has 17
    // characters and fails.
    if (name == "LocallyAdministeredAddress")
        return value.size() == 12 && value.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    // A parameter outside these groups can be read if the port has it, but each write to it is
    // refused.
    return false;
}

int listPorts(ToolRun& run) {
    sim::Derivation d(run.host());
    for (const auto& port : run.host().ports)
        run.line(port.ethName + " mac addr: " + simtool::hexMac(d.currentMac(port), ""));
    return run.finish(0);
}

// Works on the snapshot that main opened and takes no transaction. The stored text is printed as
// it is, without a check against validValue.
int readParam(ToolRun& run, const std::string& eth, const std::string& name) {
    const sim::Port* port = simtool::portByEthName(run.host(), eth);
    if (port == nullptr) {
        run.line("Error 2: no adapter " + eth);
        return run.finish(1);
    }
    auto it = port->params.find(name);
    if (it == port->params.end()) {
        run.line("Error 3: unknown parameter");
        return run.finish(1);
    }
    run.line(name + " [" + it->second + "]");
    return run.finish(0);
}

// The checks run inside the transaction, on the host it hands over, not on the snapshot from
// open(). Returning false there declines the change, so a refusal happens before the parameter or
// the restart time is touched.
int writeParam(ToolRun& run, const std::string& eth, const std::string& name, const std::string& value) {
    std::string reason;
    bool ok = run.change(
        [&](sim::Host& host, std::string* why) {
            sim::Port* port = simtool::portByEthName(host, eth);
            // The parameter must already exist on the port, so the assignment below replaces a
            // value and never adds a key. An unknown port, an unknown parameter and a bad value
            // share one answer.
            if (port == nullptr || port->params.count(name) == 0 || !validValue(name, value)) {
                *why = "Error 57: invalid parameter or value";
                return false;
            }
            port->params[name] = value;
            // Set even when the new value equals the old one, so a repeated write restarts the
            // port again.
            port->readyAtMs = sim::nowMs() + simtool::scaledMs(simtool::kRestartMs);
            return true;
        },
        &reason);
    if (!ok) {
        // The callback's own refusal already begins with "Error" and is printed unchanged. A
        // reason that comes from the transaction itself lacks that prefix and gets code 1F.
        run.line(reason.rfind("Error", 0) == 0 ? reason : "Error 1F: " + reason);
        return run.finish(1);
    }
    run.line(name + " set to [" + value + "]; " + eth + " restarts");
    return run.finish(0);
}

int portAction(ToolRun& run, const std::string& eth, const std::string& command) {
    std::string reason;
    bool ok = run.change(
        [&](sim::Host& host, std::string* why) {
            sim::Port* port = simtool::portByEthName(host, eth);
            if (port == nullptr) {
                *why = "no adapter " + eth;
                return false;
            }
            // Loopback counts its runs on the port, while the two blink commands set a state, so a
            // second blinkOn changes nothing. Neither branch touches readyAtMs.
            if (command == "loopback")
                ++port->loopbackRuns;
            else
                port->beacon = command == "blinkOn";
            return true;
        },
        &reason);
    if (!ok) {
        run.line("Error 2: " + reason);
        return run.finish(1);
    }
    if (command == "loopback")
        run.line("Passed loopback test.");
    else
        run.line(std::string("Beacon ") + (command == "blinkOn" ? "on" : "off") + " for " + eth);
    return run.finish(0);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Declared before the run, so it is destroyed after it on each return path and the end line
    // follows the written answer.
    simtool::ToolJournal journal("tvnic", args);
    std::string command = commandName(args);
    // A knob names the parameter of a read or a write, the port of a
    // diagnostic.
    std::string argument = command == "read" || command == "write" ? args[3]
                           : command.empty() || command == "list"  ? std::string()
                                                                   : args[0];
    ToolRun run("tvnic", command, argument);
    run.line(kBanner);
    std::string reason;
    // Answered before open(), so the usage text needs no machine and takes no knobs.
    if (command.empty()) {
        run.line(
            "Usage: tvnic.exe -list | ethX -wparam --read P | ethX -wparam --write P V | "
            "ethX -diag --blinkOn|--blinkOff|--loopback");
        return run.finish(2);
    }
    if (!run.open(&reason)) {
        run.line("Error 1F: " + reason);
        return run.finish(1);
    }
    int code = 0;
    // Needs the opened machine, so it follows open(). When it returns false the run is over, and
    // main leaves without calling finish().
    if (!run.preflight(&code)) return code;
    if (command == "list") return listPorts(run);
    if (command == "read") return readParam(run, args[0], args[3]);
    if (command == "write") return writeParam(run, args[0], args[3], args[4]);
    return portAction(run, args[0], command);
}
