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

constexpr CodeWord kTestStates[] = {{CNA_TEST_STATE_RUNNING, "running"}, {CNA_TEST_STATE_PASSED, "passed"},
                                    {CNA_TEST_STATE_FAILED, "failed"},   {CNA_TEST_STATE_ERROR, "error"},
                                    {CNA_TEST_STATE_STOPPED, "stopped"}};
constexpr CodeWord kPingResults[] = {{CNA_PING_RESULT_REPLY, "reply"},
                                     {CNA_PING_RESULT_TIMEOUT, "timeout"},
                                     {CNA_PING_RESULT_TTL_EXPIRED, "ttl-expired"},
                                     {CNA_PING_RESULT_UNREACHABLE, "unreachable"},
                                     {CNA_PING_RESULT_OTHER, "other"}};

// ------------------------------------------------------------ beacon

uint32_t readBeacon(const PortHandle& port) {
    uint32_t state = 0;
    check(cnaGetPortBeaconStatus(port.get(), &state), "cnaGetPortBeaconStatus(" + port.name() + ")");
    return state;
}

View beaconView(const PortSpec& selector, const std::string& wanted) {
    std::optional<uint32_t> state;
    if (!wanted.empty()) state = parseSwitch(wanted, "beacon") ? CNA_BEACON_ON : CNA_BEACON_OFF;
    PortHandle port(selector);
    if (state) check(cnaSetPortBeaconStatus(port.get(), *state), "cnaSetPortBeaconStatus(" + port.name() + ")");
    Json json;
    json["port"] = port.name();
    json["beacon"] = wordOf(kBeaconWords, readBeacon(port));
    return {json, ""};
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
        check(cnaStartPortTest(port.get(), config, &handle_), "cnaStartPortTest(" + port.name() + ")");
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
        check(cnaRegisterForEvent(CNA_EVENT_PING_RESULT, onPingResult), "cnaRegisterForEvent");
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
        check(cnaGetPortTestStatus(test.get(), &status), "cnaGetPortTestStatus");
        if (status.state != CNA_TEST_STATE_RUNNING) return status;
        bool timeUp = durationSeconds != 0 && Clock::now() >= deadline;
        if ((gStopRequested || timeUp) && !stopSent) {
            check(cnaStopPortTest(test.get()), "cnaStopPortTest");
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
    uint32_t count = 4;
    uint32_t size = 64;
    uint32_t timeoutMs = 1000;
    uint32_t ttl = 64;
};

struct LoopbackArguments {
    uint32_t count = 1;
    bool continuous = false;
    bool stopOnError = false;
    uint32_t durationSeconds = 0;
};

CNA_IPADDR parseIpv4(const std::string& text) {
    CNA_IPADDR address{};
    if (!parseIpv4Address(text, address.address))
        throw UsageError("invalid ping target '" + text + "': expected an IPv4 address such as 192.0.2.1");
    address.kind = CNA_IPADDR_KIND_IPV4;
    return address;
}

View pingView(const PortSpec& selector, const PingArguments& args, Commands& commands) {
    CNA_TEST_CONFIG config{};
    config.TestID = CNA_TEST_ID_IPV4_PING;
    config.Ping.TargetAddress = parseIpv4(args.target);
    config.Ping.PingCount = args.count;
    config.Ping.PacketSize = args.size;
    config.Ping.Timeout = args.timeoutMs;
    config.Ping.TTL = args.ttl;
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
    return {json, "Ping test on port " + port.name()};
}

View loopbackView(const PortSpec& selector, const LoopbackArguments& args, Commands& commands) {
    if (args.continuous && args.durationSeconds == 0 && ::isatty(STDIN_FILENO) == 0)
        throw UsageError("a continuous loopback test needs --duration SECONDS when not run from a terminal");
    CNA_TEST_CONFIG config{};
    config.TestID = CNA_TEST_ID_INTERNAL_LOOPBACK;
    config.Loopback.Count = args.count;
    config.Loopback.Continuous = args.continuous ? 1 : 0;
    config.Loopback.StopOnError = args.stopOnError ? 1 : 0;
    PortHandle port(selector);
    StopOnInterrupt interrupt;
    TestHandle test(port, config);
    CNA_TEST_STATUS status = waitForEnd(test, args.durationSeconds);
    Json json;
    json["port"] = port.name();
    json["test"] = "loopback";
    json.update(statusJson(status));
    noteTestFailure(status, commands);
    return {json, "Loopback test on port " + port.name()};
}

void addTestCommands(CLI::App* port, Commands& commands, const SharedPortArguments& args) {
    CLI::App* test = port->add_subcommand("test", "Run a port test in the background and wait for its result");
    test->require_subcommand(1);

    auto ping = std::make_shared<PingArguments>();
    CLI::App* pingCommand = test->add_subcommand("ping", "ICMP echo test from the port");
    pingCommand->add_option("target", ping->target, "IPv4 address to ping")->required();
    pingCommand->add_option("-c,--count", ping->count, "Echo requests to send")->check(CLI::Range(1, 1000))->capture_default_str();
    pingCommand->add_option("-s,--size", ping->size, "ICMP message bytes, header included")->check(CLI::Range(12, 2048))->capture_default_str();
    pingCommand->add_option("-W,--timeout", ping->timeoutMs, "Milliseconds to wait for each reply")
        ->check(CLI::Range(1, 60000))
        ->capture_default_str();
    pingCommand->add_option("-t,--ttl", ping->ttl, "Time to live")->check(CLI::Range(1, 255))->capture_default_str();
    commands.bind(pingCommand, [args, ping, &commands] { return pingView(args->requireSpec(), *ping, commands); });

    auto loopback = std::make_shared<LoopbackArguments>();
    CLI::App* loopbackCommand = test->add_subcommand("loopback", "Internal loopback test of the port");
    loopbackCommand->add_option("-c,--count", loopback->count, "Runs")->check(CLI::Range(1, 1000000))->capture_default_str();
    loopbackCommand->add_flag("--continuous", loopback->continuous, "Run until stopped (Ctrl-C or --duration)");
    loopbackCommand->add_flag("--stop-on-error", loopback->stopOnError, "Stop at the first failed run");
    loopbackCommand->add_option("--duration", loopback->durationSeconds, "Stop the test after this many seconds")
        ->check(CLI::Range(1, 86400));
    commands.bind(loopbackCommand,
                  [args, loopback, &commands] { return loopbackView(args->requireSpec(), *loopback, commands); });
}

}  // namespace

void addPortDiagnosticCommands(CLI::App* port, Commands& commands, const SharedPortArguments& args) {
    auto wanted = std::make_shared<std::string>();
    CLI::App* beacon = port->add_subcommand("beacon", "Show the port beacon, or switch it on or off");
    beacon->add_option("state", *wanted, "on or off");
    commands.bind(beacon, [args, wanted] { return beaconView(args->requireSpec(), *wanted); });
    addTestCommands(port, commands, args);
}

}  // namespace cnactl
