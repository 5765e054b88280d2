// cnactl port P beacon [on|off]; cnactl port P test ping|loopback.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "errors.h"
#include "handles.h"
#include "netzelapi.h"
#include "parse.h"
#include "port_commands.h"
#include "words.h"

namespace cnactl {
namespace {

constexpr CodeWord kTestStates[] = {{CNA_TEST_STATE_RUNNING, "running"},
                                    {CNA_TEST_STATE_PASSED, "passed"},
                                    {CNA_TEST_STATE_FAILED, "failed"},
                                    {CNA_TEST_STATE_ERROR, "error"},
                                    {CNA_TEST_STATE_STOPPED, "stopped"}};
constexpr CodeWord kPingResults[] = {{CNA_PING_RESULT_REPLY, "reply"},
                                     {CNA_PING_RESULT_TIMEOUT, "timeout"},
                                     {CNA_PING_RESULT_TTL_EXPIRED, "ttl-expired"},
                                     {CNA_PING_RESULT_UNREACHABLE, "unreachable"},
                                     {CNA_PING_RESULT_OTHER, "other"}};

// ------------------------------------------------------------ beacon

uint32_t readBeacon(const PortHandle& port) {
    uint32_t state = 0;
    check(cnaGetPortBeaconStatus(port.get(), &state), "cnaGetPortBeaconStatus(" + port.name() + ")",
          port.label() + ": beacon");
    return state;
}

View beaconView(const PortSpec& selector, const std::string& wanted) {
    std::optional<uint32_t> state;
    if (!wanted.empty()) state = parseSwitch(wanted, "beacon") ? CNA_BEACON_ON : CNA_BEACON_OFF;
    PortHandle port(selector);
    if (state)
        check(cnaSetPortBeaconStatus(port.get(), *state), "cnaSetPortBeaconStatus(" + port.name() + ")",
              port.label() + ": switching the beacon " + (*state == CNA_BEACON_ON ? "on" : "off"));
    Json json;
    json["port"] = port.name();
    uint32_t now = readBeacon(port);
    json["beacon"] = now == CNA_BEACON_ON    ? Json(true)
                     : now == CNA_BEACON_OFF ? Json(false)
                                             : Json(wordOf(kBeaconWords, now));
    View shown{json, ""};
    if (state) requireApplied(port.label(), "beacon", *state == CNA_BEACON_ON, json["beacon"], {}, shown);
    return shown;
}

// ------------------------------------------------------------ tests

// Ping replies arrive as events on the test's thread; the callback has no
// context argument, so they are gathered here.
std::mutex gRepliesLock;
std::vector<CNA_PING_RESULT_EVENT> gReplies;

uint32_t onPingResult(void* record) {
    std::lock_guard<std::mutex> lock(gRepliesLock);
    gReplies.push_back(*static_cast<const CNA_PING_RESULT_EVENT*>(record));
    return CNA_STATUS_OK;
}

volatile std::sig_atomic_t gStopRequested = 0;
void requestStop(int) { gStopRequested = 1; }

// Ctrl-C during a test stops the test, not cnactl.
class StopOnInterrupt {
public:
    StopOnInterrupt() {
        gStopRequested = 0;
        struct sigaction action {};
        action.sa_handler = requestStop;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, &previous_);
    }
    ~StopOnInterrupt() { ::sigaction(SIGINT, &previous_, nullptr); }
    StopOnInterrupt(const StopOnInterrupt&) = delete;
    StopOnInterrupt& operator=(const StopOnInterrupt&) = delete;

private:
    struct sigaction previous_ {};
};

class TestHandle {
public:
    TestHandle(const PortHandle& port, const CNA_TEST_CONFIG& config) {
        check(cnaStartPortTest(port.get(), config, &handle_), "cnaStartPortTest(" + port.name() + ")",
              port.label() + ": starting the test");
    }
    ~TestHandle() { cnaDestroyPortTest(handle_); }
    TestHandle(const TestHandle&) = delete;
    TestHandle& operator=(const TestHandle&) = delete;
    CNA_HANDLE get() const { return handle_; }

private:
    CNA_HANDLE handle_ = 0;
};

class PingEvents {
public:
    PingEvents() {
        std::lock_guard<std::mutex> lock(gRepliesLock);
        gReplies.clear();
        check(cnaRegisterForEvent(CNA_EVENT_PING_RESULT, onPingResult), "cnaRegisterForEvent",
              "registering for ping results");
    }
    ~PingEvents() { cnaUnRegisterForEvent(CNA_EVENT_PING_RESULT, onPingResult); }
    PingEvents(const PingEvents&) = delete;
    PingEvents& operator=(const PingEvents&) = delete;

    Json replies(CNA_HANDLE test) const {
        std::lock_guard<std::mutex> lock(gRepliesLock);
        Json rows = Json::array();
        for (const auto& event : gReplies) {
            if (event.testHandle != test) continue;
            Json row;
            row["sequence"] = event.sequenceNumber;
            row["result"] = wordOf(kPingResults, event.result);
            row["time_ms"] = event.responseTime;
            row["hops"] = event.hopCount;
            rows.push_back(row);
        }
        return rows;
    }
};

// Polls until the test is over; the duration (seconds, 0 for none) stops
// a test that would run on.
CNA_TEST_STATUS waitForEnd(const TestHandle& test, uint64_t durationSeconds) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(durationSeconds);
    bool stopSent = false;
    for (;;) {
        CNA_TEST_STATUS status{};
        check(cnaGetPortTestStatus(test.get(), &status), "cnaGetPortTestStatus", "the test's progress");
        if (status.state != CNA_TEST_STATE_RUNNING) return status;
        bool timeUp = durationSeconds != 0 && Clock::now() >= deadline;
        if ((gStopRequested || timeUp) && !stopSent) {
            check(cnaStopPortTest(test.get()), "cnaStopPortTest", "stopping the test");
            stopSent = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

Json statusJson(const CNA_TEST_STATUS& status) {
    Json json;
    json["state"] = wordOf(kTestStates, status.state);
    json["passed"] = status.passCount;
    json["failed"] = status.failCount;
    json["timeouts"] = status.timeoutCount;
    return json;
}

void noteTestFailure(const CNA_TEST_STATUS& status, Commands& commands) {
    if (status.state == CNA_TEST_STATE_FAILED || status.state == CNA_TEST_STATE_ERROR)
        commands.warnExit(kExitTestFailed, "the test ended " + wordOf(kTestStates, status.state));
}

struct PingArguments {
    std::string target;
    std::string count = "4";
    std::string size = "64";
    std::string timeoutMs = "1000";
    std::string ttl = "64";
};

struct LoopbackArguments {
    std::string count = "1";
    bool continuous = false;
    bool stopOnError = false;
    std::string durationSeconds;
};

uint32_t optionNumber(const std::string& text, uint64_t min, uint64_t max, const char* what) {
    return static_cast<uint32_t>(parseNumber(text, min, max, what));
}

CNA_IPADDR parseIpv4(const std::string& text) {
    CNA_IPADDR address{};
    if (!parseIpv4Address(text, address.address))
        throw UsageError("invalid ping target '" + text + "': expected an IPv4 address such as 192.0.2.1");
    address.kind = CNA_IPADDR_KIND_IPV4;
    return address;
}

View pingView(const PortSpec& selector, const PingArguments& args, Commands& commands) {
    if (args.target.empty()) throw UsageError("test ping: missing TARGET (an IPv4 address such as 192.0.2.1)");
    CNA_TEST_CONFIG config{};
    config.TestID = CNA_TEST_ID_IPV4_PING;
    config.Ping.TargetAddress = parseIpv4(args.target);
    config.Ping.PingCount = optionNumber(args.count, 1, 1000, "ping count (-c)");
    config.Ping.PacketSize = optionNumber(args.size, 12, 2048, "ping size (-s)");
    config.Ping.Timeout = optionNumber(args.timeoutMs, 1, 60000, "ping timeout (-W, milliseconds)");
    config.Ping.TTL = optionNumber(args.ttl, 1, 255, "ping TTL (-t)");
    PortHandle port(selector);
    PingEvents events;
    StopOnInterrupt interrupt;
    TestHandle test(port, config);
    CNA_TEST_STATUS status = waitForEnd(test, 0);
    Json json;
    json["port"] = port.name();
    json["test"] = "ping";
    json["target"] = args.target;
    json.update(statusJson(status));
    json["replies"] = events.replies(test.get());
    noteTestFailure(status, commands);
    Json text = json;
    text.erase("port");
    text.erase("test");
    return {json, "Ping test on port " + port.name(), text};
}

View loopbackView(const PortSpec& selector, const LoopbackArguments& args, Commands& commands) {
    uint32_t count = optionNumber(args.count, 1, 1000000, "loopback count (-c)");
    uint32_t duration =
        args.durationSeconds.empty() ? 0 : optionNumber(args.durationSeconds, 1, 86400, "loopback duration (seconds)");
    if (args.continuous && duration == 0 && ::isatty(STDIN_FILENO) == 0)
        throw UsageError("a continuous loopback test needs --duration SECONDS when not run from a terminal");
    CNA_TEST_CONFIG config{};
    config.TestID = CNA_TEST_ID_INTERNAL_LOOPBACK;
    config.Loopback.Count = count;
    config.Loopback.Continuous = args.continuous ? 1 : 0;
    config.Loopback.StopOnError = args.stopOnError ? 1 : 0;
    PortHandle port(selector);
    StopOnInterrupt interrupt;
    TestHandle test(port, config);
    CNA_TEST_STATUS status = waitForEnd(test, duration);
    Json json;
    json["port"] = port.name();
    json["test"] = "loopback";
    json.update(statusJson(status));
    noteTestFailure(status, commands);
    Json text = json;
    text.erase("port");
    text.erase("test");
    return {json, "Loopback test on port " + port.name(), text};
}

void addTestCommands(CLI::App* port, Commands& commands, const SharedPortArguments& args) {
    CLI::App* test = port->add_subcommand("test", "Run a port test in the background and wait for its result");
    commands.bind(test, []() -> View { throw UsageError("test: which test? give ping TARGET or loopback"); });

    auto ping = std::make_shared<PingArguments>();
    CLI::App* pingCommand = test->add_subcommand("ping", "ICMP echo test from the port");
    pingCommand->add_option("TARGET", ping->target, "IPv4 address to ping");
    pingCommand->add_option("-c,--count", ping->count, "Echo requests to send, 1 to 1000")->capture_default_str();
    pingCommand->add_option("-s,--size", ping->size, "ICMP message bytes, header included, 12 to 2048")
        ->capture_default_str();
    pingCommand->add_option("-W,--timeout", ping->timeoutMs, "Milliseconds to wait for each reply, 1 to 60000")
        ->capture_default_str();
    pingCommand->add_option("-t,--ttl", ping->ttl, "Time to live, 1 to 255")->capture_default_str();
    commands.bind(pingCommand, [args, ping, &commands] { return pingView(args->requireSpec(), *ping, commands); });

    auto loopback = std::make_shared<LoopbackArguments>();
    CLI::App* loopbackCommand = test->add_subcommand("loopback", "Internal loopback test of the port");
    loopbackCommand->add_option("-c,--count", loopback->count, "Runs, 1 to 1000000")->capture_default_str();
    loopbackCommand->add_flag("--continuous", loopback->continuous, "Run until stopped (Ctrl-C or --duration)");
    loopbackCommand->add_flag("--stop-on-error", loopback->stopOnError, "Stop at the first failed run");
    loopbackCommand->add_option("--duration", loopback->durationSeconds,
                                "Stop the test after this many seconds, 1 to 86400");
    commands.bind(loopbackCommand,
                  [args, loopback, &commands] { return loopbackView(args->requireSpec(), *loopback, commands); });
}

}  // namespace

void addPortDiagnosticCommands(CLI::App* port, Commands& commands, const SharedPortArguments& args) {
    auto wanted = std::make_shared<std::string>();
    CLI::App* beacon = port->add_subcommand("beacon", "Show the port beacon, or switch it on or off");
    beacon->add_option("STATE", *wanted, "on or off");
    commands.bind(beacon, [args, wanted] { return beaconView(args->requireSpec(), *wanted); });
    addTestCommands(port, commands, args);
}

}  // namespace cnactl
