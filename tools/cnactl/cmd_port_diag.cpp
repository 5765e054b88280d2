// cnactl port P beacon [on|off]; cnactl port P test ping|loopback.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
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

Json beaconJson(uint32_t state) {
    return state == CNA_BEACON_ON    ? Json(true)
           : state == CNA_BEACON_OFF ? Json(false)
                                     : Json(wordOf(kBeaconWords, state));
}

// Outside demo mode the adapter does not report its beacon: there is
// nothing to show, and a switch cannot be read back.
View showBeacon(const PortHandle& port, Commands& commands) {
    uint32_t state = 0;
    uint32_t status = cnaGetPortBeaconStatus(port.get(), &state);
    const std::string call = "cnaGetPortBeaconStatus(" + port.name() + ")";
    if (status == CNA_STATUS_NOT_SUPPORTED && !commands.demo())
        throw StatusError(status, call, port.label() + ": beacon",
                          port.label() +
                              ": the beacon state cannot be read on this host (the adapter does not report it); "
                              "switch it with 'cnactl port " +
                              port.name() + " beacon on' or 'off'");
    check(status, call, port.label() + ": beacon");
    Json json;
    json["port"] = port.name();
    json["beacon"] = beaconJson(state);
    return {json, ""};
}

View beaconView(const PortSpec& selector, const std::string& wanted, Commands& commands) {
    if (wanted.empty()) {
        PortHandle port(selector);
        return showBeacon(port, commands);
    }
    const uint32_t asked = parseSwitch(wanted, "beacon") ? CNA_BEACON_ON : CNA_BEACON_OFF;
    const std::string word = asked == CNA_BEACON_ON ? "on" : "off";
    PortHandle port(selector);
    check(cnaSetPortBeaconStatus(port.get(), asked), "cnaSetPortBeaconStatus(" + port.name() + ")",
          port.label() + ": switching the beacon " + word);
    Json json;
    json["port"] = port.name();
    uint32_t now = 0;
    uint32_t status = cnaGetPortBeaconStatus(port.get(), &now);
    if (status == CNA_STATUS_NOT_SUPPORTED) {
        json["beacon"] = asked == CNA_BEACON_ON;
        json["read_back"] = false;
        Json text;
        text["port"] = port.name();
        text["beacon"] = word + " (switched; not read back: the adapter does not report its beacon)";
        return {json, "", text};
    }
    check(status, "cnaGetPortBeaconStatus(" + port.name() + ")", port.label() + ": beacon");
    json["beacon"] = beaconJson(now);
    json["read_back"] = true;
    Json text = json;
    text.erase("port");
    text.erase("read_back");
    View shown{json, "", text};
    requireApplied(port.label(), "beacon", asked == CNA_BEACON_ON, json["beacon"], {}, shown);
    return shown;
}

// ------------------------------------------------------------ interrupts

volatile std::sig_atomic_t gInterruptSignal = 0;

// Only records the signal (a store to a sig_atomic_t is all a handler may
// safely do); the thread that follows the test stops it.
void recordInterrupt(int signal) { gInterruptSignal = signal; }

constexpr int kInterruptSignals[] = {SIGINT, SIGTERM};

// While it lives, Ctrl-C (SIGINT) and SIGTERM ask the test to stop instead
// of ending cnactl, so that the test and its tool run are ended and the
// summary printed. A signal the caller ignored (a background job) stays
// ignored. SA_RESTART keeps the signal from failing a write to stdout.
class StopOnInterrupt {
public:
    StopOnInterrupt() {
        gInterruptSignal = 0;
        for (size_t i = 0; i < std::size(kInterruptSignals); ++i) {
            struct sigaction action {};
            action.sa_handler = recordInterrupt;
            action.sa_flags = SA_RESTART;
            sigemptyset(&action.sa_mask);
            installed_[i] = ::sigaction(kInterruptSignals[i], nullptr, &previous_[i]) == 0 &&
                            previous_[i].sa_handler != SIG_IGN &&
                            ::sigaction(kInterruptSignals[i], &action, nullptr) == 0;
        }
    }
    ~StopOnInterrupt() { release(); }
    StopOnInterrupt(const StopOnInterrupt&) = delete;
    StopOnInterrupt& operator=(const StopOnInterrupt&) = delete;

    bool requested() const { return gInterruptSignal != 0; }
    // Gives the signals back their previous meaning: a second Ctrl-C while
    // the test is being stopped ends cnactl as it would elsewhere.
    void release() {
        for (size_t i = 0; i < std::size(kInterruptSignals); ++i)
            if (std::exchange(installed_[i], false)) ::sigaction(kInterruptSignals[i], &previous_[i], nullptr);
    }

private:
    struct sigaction previous_[std::size(kInterruptSignals)] {};
    bool installed_[std::size(kInterruptSignals)] = {};
};

// A thread started while it lives, and every process that thread starts,
// begins with SIGINT blocked. A Ctrl-C at the terminal goes to the whole
// foreground process group: the test's worker and its NIC utility run
// must leave it to cnactl's own thread, which stops the test, instead of
// being ended by it (a run ended so reads as a run that failed).
class InterruptBlocked {
public:
    InterruptBlocked() {
        sigset_t interrupt;
        sigemptyset(&interrupt);
        sigaddset(&interrupt, SIGINT);
        blocked_ = ::pthread_sigmask(SIG_BLOCK, &interrupt, &previous_) == 0;
    }
    ~InterruptBlocked() {
        if (blocked_) ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    InterruptBlocked(const InterruptBlocked&) = delete;
    InterruptBlocked& operator=(const InterruptBlocked&) = delete;

private:
    sigset_t previous_{};
    bool blocked_ = false;
};

// ------------------------------------------------------------ following a test

class TestHandle {
public:
    TestHandle(const PortHandle& port, const CNA_TEST_CONFIG& config) {
        InterruptBlocked forTheWorker;
        check(cnaStartPortTest(port.get(), config, &handle_), "cnaStartPortTest(" + port.name() + ")",
              port.label() + ": starting the test");
    }
    ~TestHandle() { destroy(); }
    TestHandle(const TestHandle&) = delete;
    TestHandle& operator=(const TestHandle&) = delete;
    CNA_HANDLE get() const { return handle_; }
    // Waits for the test's worker, so every event it raised has arrived.
    void destroy() {
        if (handle_ != 0) cnaDestroyPortTest(std::exchange(handle_, 0));
    }

private:
    CNA_HANDLE handle_ = 0;
};

// The steps of a test arrive as events on the test's own thread; the
// callback has no context argument, so they are queued here, one queue
// for each kind of event, for the thread that follows the test.
template <typename Event>
class StepEvents {
public:
    explicit StepEvents(uint32_t kind) : kind_(kind) {
        {
            std::lock_guard<std::mutex> lock(gLock);
            gQueue.clear();
        }
        check(cnaRegisterForEvent(static_cast<int32_t>(kind_), onEvent), "cnaRegisterForEvent",
              "following the test's steps");
    }
    ~StepEvents() { cnaUnRegisterForEvent(static_cast<int32_t>(kind_), onEvent); }
    StepEvents(const StepEvents&) = delete;
    StepEvents& operator=(const StepEvents&) = delete;

    // The steps of `test` that arrived, waiting up to `wait` for the first.
    std::vector<Event> take(CNA_HANDLE test, std::chrono::milliseconds wait) {
        std::unique_lock<std::mutex> lock(gLock);
        gArrived.wait_for(lock, wait, [] { return !gQueue.empty(); });
        std::vector<Event> taken;
        for (const Event& event : gQueue)
            if (event.testHandle == test) taken.push_back(event);
        gQueue.clear();
        return taken;
    }

private:
    static uint32_t onEvent(void* record) {
        {
            std::lock_guard<std::mutex> lock(gLock);
            gQueue.push_back(*static_cast<const Event*>(record));
        }
        gArrived.notify_one();
        return CNA_STATUS_OK;
    }

    static inline std::mutex gLock;
    static inline std::condition_variable gArrived;
    static inline std::vector<Event> gQueue;
    uint32_t kind_;
};

// How often the following thread looks at an interrupt or the clock when
// no step arrives.
constexpr std::chrono::milliseconds kPollInterval{20};

struct Outcome {
    CNA_TEST_STATUS status{};
    bool stopped = false;      // by cnactl: an interrupt or --duration
    bool interrupted = false;  // by a signal
};

void printLine(const std::string& line) { std::cout << line << '\n' << std::flush; }

// Starts the test, prints `header` (when not empty) once it runs, and
// hands every step to `onStep` as it arrives, until the test ends, an
// interrupt comes, or `durationSeconds` (0 for none) pass. The test is
// destroyed before this returns, whatever happens.
template <typename Event, typename OnStep>
Outcome follow(const PortHandle& port, const CNA_TEST_CONFIG& config, uint32_t eventKind, uint64_t durationSeconds,
               const std::string& header, OnStep&& onStep) {
    using Clock = std::chrono::steady_clock;
    StepEvents<Event> events(eventKind);
    StopOnInterrupt interrupt;
    TestHandle test(port, config);
    const CNA_HANDLE id = test.get();
    if (!header.empty()) printLine(header);
    const auto deadline = Clock::now() + std::chrono::seconds(durationSeconds);
    Outcome outcome;
    for (;;) {
        for (const Event& event : events.take(id, kPollInterval)) onStep(event);
        check(cnaGetPortTestStatus(id, &outcome.status), "cnaGetPortTestStatus", "the test's progress");
        if (outcome.status.state != CNA_TEST_STATE_RUNNING) break;
        outcome.interrupted = interrupt.requested();
        if (outcome.interrupted || (durationSeconds != 0 && Clock::now() >= deadline)) {
            interrupt.release();
            // Waits for the step in progress, whose tool run or wait the stop ends.
            check(cnaStopPortTest(id), "cnaStopPortTest", "stopping the test");
            check(cnaGetPortTestStatus(id, &outcome.status), "cnaGetPortTestStatus", "the test's progress");
            outcome.stopped = true;
            break;
        }
    }
    test.destroy();
    for (const Event& event : events.take(id, std::chrono::milliseconds(0))) onStep(event);
    return outcome;
}

// `steps` names the steps ("requests", "runs") that ran.
Json summaryJson(const Outcome& outcome, const char* steps) {
    Json json;
    json["state"] = wordOf(kTestStates, outcome.status.state);
    json[steps] = outcome.status.passCount + outcome.status.failCount;
    json["passed"] = outcome.status.passCount;
    json["failed"] = outcome.status.failCount;
    return json;
}

// A test cnactl stopped is judged like ping judges an interrupted run:
// it succeeded when steps ran and none of them failed.
void noteStoppedTest(const Outcome& outcome, const std::string& test, Commands& commands) {
    const CNA_TEST_STATUS& status = outcome.status;
    std::string how = outcome.interrupted ? "interrupted" : "stopped";
    if (status.failCount != 0)
        commands.warnExit(kExitTestFailed, "the " + test + " was " + how + " after " +
                                               std::to_string(status.failCount) + " failed step(s)");
    else if (status.passCount == 0)
        commands.warnExit(kExitTestFailed, "the " + test + " was " + how + " before any step passed");
}

// The summary as the text form shows it.
Json summaryText(const Json& summary, const Outcome& outcome) {
    Json text = summary;
    text.erase("interrupted");
    if (outcome.interrupted) text["state"] = "stopped (interrupted)";
    return text;
}

uint32_t optionNumber(const std::string& text, uint64_t min, uint64_t max, const char* what) {
    return static_cast<uint32_t>(parseNumber(text, min, max, what));
}

// ------------------------------------------------------------ ping

struct PingArguments {
    std::string target;
    std::string count = "4";
    std::string size = "64";
    std::string timeoutMs = "1000";
    std::string ttl = "64";
};

CNA_IPADDR parseIpv4(const std::string& text) {
    CNA_IPADDR address{};
    if (!parseIpv4Address(text, address.address))
        throw UsageError("invalid ping target '" + escapeText(text) +
                         "': expected an IPv4 address such as 192.0.2.1");
    address.kind = CNA_IPADDR_KIND_IPV4;
    return address;
}

// The replies of a ping test as they come, and what they add up to. A
// request that could not be sent raises no event: it shows as a gap in
// the sequence numbers.
class PingSteps {
public:
    PingSteps(std::string target, bool print) : target_(std::move(target)), print_(print) {}

    void add(const CNA_PING_RESULT_EVENT& event) {
        while (next_ < event.sequenceNumber) notSent(next_++);
        next_ = event.sequenceNumber + 1;
        Json step;
        step["sequence"] = event.sequenceNumber;
        step["result"] = wordOf(kPingResults, event.result);
        std::string line = "seq=" + std::to_string(event.sequenceNumber) + " " + wordOf(kPingResults, event.result);
        if (event.result != CNA_PING_RESULT_TIMEOUT) {
            step["time_ms"] = event.responseTime;
            step["hops"] = event.hopCount;
            if (event.result == CNA_PING_RESULT_REPLY) {
                line += " from " + target_;
                times_.push_back(event.responseTime);
            }
            line += " time=" + std::to_string(event.responseTime) + " ms hops=" + std::to_string(event.hopCount);
        }
        steps_.push_back(step);
        if (print_) printLine(line);
    }
    // Requests after the last reply that never left.
    void finish(const CNA_TEST_STATUS& status) {
        while (next_ <= status.passCount + status.failCount) notSent(next_++);
    }
    const Json& steps() const { return steps_; }
    // Round trips of the replies: min, avg, max; null without a reply.
    Json times() const {
        if (times_.empty()) return nullptr;
        double sum = 0;
        for (uint32_t t : times_) sum += t;
        Json json;
        json["min"] = *std::min_element(times_.begin(), times_.end());
        json["avg"] = std::round(sum / static_cast<double>(times_.size()) * 10.0) / 10.0;
        json["max"] = *std::max_element(times_.begin(), times_.end());
        return json;
    }

private:
    void notSent(uint32_t sequence) {
        Json step;
        step["sequence"] = sequence;
        step["result"] = "not-sent";
        steps_.push_back(step);
        if (print_) printLine("seq=" + std::to_string(sequence) + " not-sent");
    }

    std::string target_;
    bool print_;
    uint32_t next_ = 1;
    Json steps_ = Json::array();
    std::vector<uint32_t> times_;
};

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
    const bool print = !commands.json();
    const std::string header = !print ? std::string()
                                      : "PING " + args.target + " from port " + port.name() + ": " +
                                            std::to_string(config.Ping.PingCount) + " request(s) of " +
                                            std::to_string(config.Ping.PacketSize) + " bytes, TTL " +
                                            std::to_string(config.Ping.TTL) + ", " +
                                            std::to_string(config.Ping.Timeout) + " ms for each reply";
    PingSteps steps(args.target, print);
    Outcome outcome = follow<CNA_PING_RESULT_EVENT>(port, config, CNA_EVENT_PING_RESULT, 0, header,
                                                    [&](const CNA_PING_RESULT_EVENT& event) { steps.add(event); });
    steps.finish(outcome.status);
    const CNA_TEST_STATUS& status = outcome.status;

    Json summary = summaryJson(outcome, "requests");
    summary["timeouts"] = status.timeoutCount;
    summary["time_ms"] = steps.times();
    summary["interrupted"] = outcome.interrupted;
    Json json;
    json["port"] = port.name();
    json["test"] = "ping";
    json["target"] = args.target;
    json["count"] = config.Ping.PingCount;
    json["size"] = config.Ping.PacketSize;
    json["timeout_ms"] = config.Ping.Timeout;
    json["ttl"] = config.Ping.TTL;
    json["steps"] = steps.steps();
    json["summary"] = summary;

    if (outcome.stopped)
        noteStoppedTest(outcome, "ping test", commands);
    else if (status.state == CNA_TEST_STATE_FAILED)
        commands.warnExit(kExitTestFailed, "the ping test failed: " + std::to_string(status.failCount) + " of " +
                                               std::to_string(status.passCount + status.failCount) +
                                               " request(s) got no echo reply");
    else if (status.state != CNA_TEST_STATE_PASSED)
        commands.warnExit(kExitTestFailed, "the ping test ended in error");
    if (print) std::cout << '\n';
    Json text = summaryText(summary, outcome);
    if (Json times = steps.times(); !times.is_null())
        text["time_ms"] = "min " + times["min"].dump() + ", avg " + times["avg"].dump() + ", max " +
                          times["max"].dump();
    return {json, "Ping test on port " + port.name() + " to " + args.target, text};
}

// ------------------------------------------------------------ loopback

struct LoopbackArguments {
    std::string count = "1";
    bool continuous = false;
    bool stopOnError = false;
    std::string durationSeconds;
};

// Each loopback event carries the counters after one run: a run that
// passed or failed moves one of them, a run of the NIC utility that did
// not complete moves neither and ends the test in error.
class LoopbackSteps {
public:
    explicit LoopbackSteps(bool print) : print_(print) {}

    void add(const CNA_LOOPBACK_PROGRESS_EVENT& event) {
        const CNA_TEST_STATUS& now = event.status;
        std::string result = now.passCount > passed_   ? "passed"
                             : now.failCount > failed_ ? "failed"
                                                       : "error";
        passed_ = now.passCount;
        failed_ = now.failCount;
        Json step;
        step["run"] = ++runs_;
        step["result"] = result;
        steps_.push_back(step);
        if (print_)
            printLine("run " + std::to_string(runs_) + ": " + result +
                      (result == "error" ? " (the NIC utility's loopback run did not complete)" : ""));
    }
    const Json& steps() const { return steps_; }

private:
    bool print_;
    uint32_t runs_ = 0;
    uint32_t passed_ = 0;
    uint32_t failed_ = 0;
    Json steps_ = Json::array();
};

View loopbackView(const PortSpec& selector, const LoopbackArguments& args, Commands& commands) {
    uint32_t count = optionNumber(args.count, 1, 1000000, "loopback count (-c)");
    uint32_t duration =
        args.durationSeconds.empty() ? 0 : optionNumber(args.durationSeconds, 1, 86400, "loopback duration (seconds)");
    CNA_TEST_CONFIG config{};
    config.TestID = CNA_TEST_ID_INTERNAL_LOOPBACK;
    config.Loopback.Count = count;
    config.Loopback.Continuous = args.continuous ? 1 : 0;
    config.Loopback.StopOnError = args.stopOnError ? 1 : 0;
    PortHandle port(selector);
    const bool print = !commands.json();
    std::string header;
    if (print) {
        std::string runs = args.continuous ? std::string("runs until stopped (Ctrl-C)")
                                           : std::to_string(count) + " run(s)";
        if (duration != 0) runs += ", for at most " + std::to_string(duration) + " s";
        header = "LOOPBACK on port " + port.name() + ": " + runs + (args.stopOnError ? ", stop on error" : "");
    }
    LoopbackSteps steps(print);
    Outcome outcome =
        follow<CNA_LOOPBACK_PROGRESS_EVENT>(port, config, CNA_EVENT_LOOPBACK_PROGRESS, duration, header,
                                            [&](const CNA_LOOPBACK_PROGRESS_EVENT& event) { steps.add(event); });
    const CNA_TEST_STATUS& status = outcome.status;

    Json summary = summaryJson(outcome, "runs");
    summary["interrupted"] = outcome.interrupted;
    Json json;
    json["port"] = port.name();
    json["test"] = "loopback";
    json["count"] = args.continuous ? Json(nullptr) : Json(count);
    json["continuous"] = args.continuous;
    json["stop_on_error"] = args.stopOnError;
    json["duration_seconds"] = duration != 0 ? Json(duration) : Json(nullptr);
    json["steps"] = steps.steps();
    json["summary"] = summary;

    if (outcome.stopped) {
        noteStoppedTest(outcome, "loopback test", commands);
    } else if (status.state == CNA_TEST_STATE_FAILED) {
        commands.warnExit(kExitTestFailed, "the loopback test failed: " + std::to_string(status.failCount) + " of " +
                                               std::to_string(status.passCount + status.failCount) +
                                               " run(s) failed");
    } else if (status.state == CNA_TEST_STATE_ERROR) {
        commands.warnExit(kExitTestFailed, args.stopOnError && status.failCount != 0
                                               ? "the loopback test stopped at its first failed run"
                                               : "the loopback test ended in error: a run of the NIC utility "
                                                 "did not complete (--log-level debug tells more)");
    }
    if (print) std::cout << '\n';
    return {json, "Loopback test on port " + port.name(), summaryText(summary, outcome)};
}

constexpr char kTestFooter[] =
    "Ctrl-C (SIGINT) or SIGTERM stops and destroys the test and prints the summary; the exit\n"
    "status is then 0 when steps ran and none failed, 65 when one failed or none ran. With -j,\n"
    "stdout holds one JSON object with the steps and the summary, printed at the end.";

void addTestCommands(CLI::App* port, Commands& commands, const SharedPortArguments& args) {
    CLI::App* test = port->add_subcommand("test", "Run a port test: a line for each step as it happens, then a summary");
    test->footer(kTestFooter);
    commands.bind(test, []() -> View { throw UsageError("test: which test? give ping TARGET or loopback"); });

    auto ping = std::make_shared<PingArguments>();
    CLI::App* pingCommand =
        test->add_subcommand("ping", "Ping from the port's first IPv4 address: a line for each request");
    pingCommand->footer(std::string("A request without an echo reply fails the test (exit 65).\n") + kTestFooter);
    pingCommand->add_option("TARGET", ping->target, "IPv4 address to ping");
    pingCommand->add_option("-c,--count", ping->count, "Echo requests to send, 1 to 1000")->capture_default_str();
    pingCommand->add_option("-s,--size", ping->size, "ICMP message bytes, header included, 12 to 2048")
        ->capture_default_str();
    pingCommand->add_option("-W,--timeout", ping->timeoutMs, "Milliseconds to wait for each reply, 1 to 60000")
        ->capture_default_str();
    pingCommand->add_option("-t,--ttl", ping->ttl, "Time to live, 1 to 255")->capture_default_str();
    commands.bind(pingCommand, [args, ping, &commands] { return pingView(args->requireSpec(), *ping, commands); });

    auto loopback = std::make_shared<LoopbackArguments>();
    CLI::App* loopbackCommand =
        test->add_subcommand("loopback", "The NIC utility's internal loopback: a line for each run");
    loopbackCommand->footer(
        std::string("A failed run, or a run of the utility that did not complete, fails the test (exit 65).\n") +
        kTestFooter);
    CLI::Option* count =
        loopbackCommand->add_option("-c,--count", loopback->count, "Runs, 1 to 1000000")->capture_default_str();
    loopbackCommand->add_flag("--continuous", loopback->continuous, "Run until stopped (Ctrl-C or --duration)")
        ->excludes(count);
    loopbackCommand->add_flag("--stop-on-error", loopback->stopOnError, "Stop at the first failed run");
    loopbackCommand->add_option("--duration", loopback->durationSeconds,
                                "Stop the test after this many seconds, 1 to 86400");
    commands.bind(loopbackCommand,
                  [args, loopback, &commands] { return loopbackView(args->requireSpec(), *loopback, commands); });
}

}  // namespace

void addPortDiagnosticCommands(CLI::App* port, Commands& commands, const SharedPortArguments& args) {
    auto wanted = std::make_shared<std::string>();
    CLI::App* beacon = port->add_subcommand("beacon", "Switch the port beacon on or off, or show it");
    beacon->footer(
        "An adapter does not report its beacon: on a host a switch is not read back, and the state\n"
        "is shown on the demo machine only (a host answers 29, not supported).");
    beacon->add_option("STATE", *wanted, "on or off");
    commands.bind(beacon, [args, wanted, &commands] { return beaconView(args->requireSpec(), *wanted, commands); });
    addTestCommands(port, commands, args);
}

}  // namespace cnactl
