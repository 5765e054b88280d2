// cnactl's port tests and beacon on a simulated machine: a ping of the
// host's loopback from a port's address and the NIC utility's loopback,
// followed step by step; an interrupt stops a test cleanly; the beacon
// the NIC utility switches shows in the machine.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "cnactl_runner.h"
#include "host/model.h"
#include "netzelapi.h"
#include "support/host_builder.h"

namespace {

using cnactltest::RunResult;
using Args = std::vector<std::string>;

// Runs the cnactl command against a simulated machine kept in a directory and judges it by exit
// status, stdout, stderr and the machine's state afterwards. Before a test, the fixture saves one
// adapter with two ports; run() waits for the command to end, while start() hands back a running
// one that can be signalled. port() loads the machine anew from its directory, so run counters and
// the beacon show what the command left there, and they add up over the runs of one test. Many
// cases run twice, once as text and once with -j, to hold both outputs to the same result.
constexpr int kUsage = 64;
// Expected when a test started but did not pass, in contrast to 64, with which arguments are
// refused up front.
constexpr int kTestFailed = 65;

// Moves on by one character after a match, so overlapping matches count too: "aa" is found twice
// in "aaa". An empty part would match at each position, text.size() + 1 times.
size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Whether this process may open any ICMP socket: a raw one, or the
// datagram socket the host grants to some groups.
bool icmpAllowed() {
    // Either type is enough. A raw socket usually needs a privilege, while the datagram type
    // depends on the group settings of the host, so one may be refused where the other opens.
    for (int type : {SOCK_RAW, SOCK_DGRAM}) {
        int fd = ::socket(AF_INET, type, IPPROTO_ICMP);
        // Descriptor 0 is valid, hence >= 0 and not > 0.
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
    }
    return false;
}

// Port 0.0 on the command line is SNA/0 in the model, and 0.1 is SNA/1; the tests use both names
// for the same port.
class CnactlHostDiag : public cnactltest::HostCnactlTest {
protected:
    void SetUp() override {
        machine.adapter("SNA").ports(2);
        // An address on this host's loopback, so that the ping has a way out.
        machine.port("SNA/0").ipv4("127.0.0.2/8");
        // The command gets the machine by its directory, so what the builder holds must be saved
        // before the first run.
        save();
    }
    // Hides the base class's run, so the call inside must be qualified or it would not reach the
    // base's version with an environment.
    RunResult run(const Args& args, const std::string& timeScale = "0") const {
        return HostCnactlTest::run(args, {"NETZELAPI_TIME_SCALE=" + timeScale});
    }
    // Returns while cnactl is still going. The tests that later call signalGroup pass ownGroup as
    // true, so that the signal goes to a group apart from the test's own.
    cnactltest::RunningCnactl start(const Args& args, const std::string& timeScale = "0", bool ownGroup = false) const {
        return sandbox.start(withHost(args), {"NETZELAPI_TIME_SCALE=" + timeScale}, ownGroup);
    }
    // Stdout of a -j run: one JSON value and nothing else.
    static nlohmann::json parsed(const RunResult& r) {
        // With false as the third argument the parser throws nothing and returns a discarded
        // value, so bad output is reported together with the whole run.
        nlohmann::json json = nlohmann::json::parse(r.out, nullptr, false);
        EXPECT_FALSE(json.is_discarded()) << describe(r);
        return json;
    }
    // Returns a copy because the loaded host is a temporary and a pointer into it would dangle.
    // The id must exist: the result of the lookup is dereferenced at once.
    sim::Port port(const std::string& id) const { return *testenv::loadHost(dir).findPort(id); }
};

// ---- ping -------------------------------------------------------------------------

TEST_F(CnactlHostDiag, PingOfTheLoopbackShowsEveryReplyAndASummary) {
    if (!icmpAllowed()) GTEST_SKIP() << "this host allows no ICMP socket to this process";
    // Sizes 12 and 2048 are the two ends of the accepted range; 11 and 2049 are refused in the bad
    // arguments test.
    const struct {
        const char* size;
        const char* count;
    } cases[] = {{"64", "3"}, {"12", "1"}, {"2048", "2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const int count = std::stoi(c.count);
        RunResult text = run({"port", "0.0", "test", "ping", "127.0.0.1", "-c", c.count, "-s", c.size});
        ASSERT_EQ(text.exitCode, 0) << describe(text);
        // Position 0 means the heading is the very first thing on stdout.
        EXPECT_EQ(text.out.find("PING 127.0.0.1 from port 0.0: " + std::string(c.count) + " request(s) of " + c.size +
                                " bytes"),
                  0u)
            << describe(text);
        EXPECT_EQ(occurrences(text.out, " reply from 127.0.0.1 time="), static_cast<size_t>(count)) << describe(text);
        // Replies are numbered from 1, so with a count of 3 the last one is "seq=3 reply".
        size_t last = text.out.find("seq=" + std::string(c.count) + " reply");
        size_t summary = text.out.find("Ping test on port 0.0 to 127.0.0.1:");
        ASSERT_NE(last, std::string::npos) << describe(text);
        EXPECT_LT(last, summary) << "the steps come before the summary\n" << describe(text);
        // The search starts at the summary, so a "passed" further up does not count. It also
        // catches a missing summary: the comparison above would hold with npos, but a search from
        // npos finds nothing.
        EXPECT_NE(text.out.find("passed", summary), std::string::npos) << describe(text);

        RunResult json = run({"-j", "port", "0.0", "test", "ping", "127.0.0.1", "-c", c.count, "-s", c.size});
        ASSERT_EQ(json.exitCode, 0) << describe(json);
        nlohmann::json result = parsed(json);
        EXPECT_EQ(result["target"], "127.0.0.1");
        EXPECT_EQ(result["size"], std::stoi(c.size));
        // Asserted, not just expected, because the loop below indexes the steps up to count.
        ASSERT_EQ(result["steps"].size(), static_cast<size_t>(count)) << result.dump();
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(result["steps"][i]["sequence"], i + 1);
            EXPECT_EQ(result["steps"][i]["result"], "reply");
        }
        const nlohmann::json& totals = result["summary"];
        EXPECT_EQ(totals["state"], "passed");
        EXPECT_EQ(totals["requests"], count);
        EXPECT_EQ(totals["passed"], count);
        EXPECT_EQ(totals["failed"], 0);
        EXPECT_EQ(totals["timeouts"], 0);
        EXPECT_EQ(totals["interrupted"], false);
        EXPECT_TRUE(totals["time_ms"].contains("avg")) << totals.dump();
        // With all replies in, there is no warning, and the progress is not written to stderr
        // either.
        EXPECT_TRUE(json.err.empty()) << describe(json);
    }
}

// ---- internal loopback ------------------------------------------------------------

TEST_F(CnactlHostDiag, LoopbackRunsItsCountOneLinePerRun) {
    RunResult text = run({"port", "0.1", "test", "loopback", "-c", "3"});
    ASSERT_EQ(text.exitCode, 0) << describe(text);
    for (const char* line : {"LOOPBACK on port 0.1: 3 run(s)\n", "run 1: passed\n", "run 2: passed\n",
                             "run 3: passed\n", "Loopback test on port 0.1:"})
        EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << describe(text);
    // The blank after "run" matters: the heading's "3 run(s)" does not match, which leaves the
    // three step lines.
    EXPECT_EQ(occurrences(text.out, "run "), 3u) << describe(text);
    EXPECT_EQ(port("SNA/1").loopbackRuns, 3u);
    // The loopback went to the port named and left its neighbour alone.
    EXPECT_EQ(port("SNA/0").loopbackRuns, 0u);

    RunResult json = run({"-j", "port", "0.1", "test", "loopback", "--count", "2"});
    ASSERT_EQ(json.exitCode, 0) << describe(json);
    nlohmann::json result = parsed(json);
    EXPECT_EQ(result["test"], "loopback");
    EXPECT_EQ(result["count"], 2);
    // Compares the whole array, so an extra step, an extra field or another order would fail.
    EXPECT_EQ(result["steps"], nlohmann::json::parse(R"([{"run":1,"result":"passed"},{"run":2,"result":"passed"}])"));
    EXPECT_EQ(result["summary"]["state"], "passed");
    EXPECT_EQ(result["summary"]["runs"], 2);
    // The count is kept in the saved machine between commands: 3 runs from the text call and 2
    // from this one make 5.
    EXPECT_EQ(port("SNA/1").loopbackRuns, 5u);
}

TEST_F(CnactlHostDiag, FailingLoopbackRunsFailTheTest) {
    // Makes the NIC utility answer its loopback command with this text, so a run is made but does
    // not pass.
    fault("tool.answer tvnic loopback", "Failed loopback test.");
    // Without --stop-on-error both runs are made and the state is "failed". With it, 3 runs are
    // asked for but the first failure ends the test, so 1 run is expected and the state is
    // "error".
    const struct {
        Args extra;
        size_t runs;
        const char* state;
        const char* warning;
    } cases[] = {
        {{"-c", "2"}, 2, "failed", "the loopback test failed: 2 of 2 run(s) failed"},
        {{"-c", "3", "--stop-on-error"}, 1, "error", "the loopback test stopped at its first failed run"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        Args args{"port", "0.0", "test", "loopback"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        RunResult text = run(args);
        EXPECT_EQ(text.exitCode, kTestFailed) << describe(text);
        for (size_t run = 1; run <= c.runs; ++run)
            EXPECT_NE(text.out.find("run " + std::to_string(run) + ": failed\n"), std::string::npos) << describe(text);
        // One run beyond the expected number must not show up: "run 2" in the stop-on-error case,
        // although 3 were asked for.
        EXPECT_EQ(text.out.find("run " + std::to_string(c.runs + 1)), std::string::npos) << describe(text);
        EXPECT_NE(text.err.find(c.warning), std::string::npos) << describe(text);

        // -j belongs to cnactl as a whole and goes before the command words, hence the insertion
        // at the front.
        args.insert(args.begin(), "-j");
        RunResult json = run(args);
        EXPECT_EQ(json.exitCode, kTestFailed) << describe(json);
        nlohmann::json result = parsed(json);
        EXPECT_EQ(result["summary"]["state"], c.state) << result.dump();
        EXPECT_EQ(result["summary"]["failed"], c.runs) << result.dump();
        EXPECT_EQ(result["steps"].size(), c.runs) << result.dump();
        // The warning stays on stderr with -j too, so stdout remains a single JSON value.
        EXPECT_NE(json.err.find(c.warning), std::string::npos) << describe(json);
    }
}

// ---- interrupts -------------------------------------------------------------------

// An interrupt stops and destroys the test: the summary follows, and the
// exit status says whether the runs that were made passed, as ping's does.
TEST_F(CnactlHostDiag, AnInterruptStopsAContinuousLoopbackCleanly) {
    const struct {
        const char* name;
        int signalNumber;
        bool json;
        bool toGroup;  // Ctrl-C at a terminal reaches the NIC utility's run too
    } cases[] = {{"SIGINT", SIGINT, false, false},
                 {"SIGTERM", SIGTERM, true, false},
                 {"Ctrl-C", SIGINT, false, true},
                 {"Ctrl-C -j", SIGINT, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The four cases share one machine whose counter keeps growing, so each case measures from
        // its own starting value.
        const uint32_t runsBefore = port("SNA/0").loopbackRuns;
        Args args{"port", "0.0", "test", "loopback", "--continuous"};
        if (c.json) args.insert(args.begin(), "-j");
        cnactltest::RunningCnactl cnactl = start(args, "0", c.toGroup);
        // The JSON is one value that comes with the end of the test, so there are no step lines to
        // wait for. The machine's own counter tells instead when three runs have been made.
        if (c.json) {
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            // Running out of the 20 seconds just ends the loop; the check for at least 3 runs
            // below then reports it.
            while (port("SNA/0").loopbackRuns < runsBefore + 3 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } else {
            ASSERT_TRUE(cnactl.waitForOutput("run 3: passed\n", std::chrono::seconds(20)));
        }
        if (c.toGroup)
            cnactl.signalGroup(c.signalNumber);
        else
            cnactl.signal(c.signalNumber);
        RunResult r = cnactl.wait();
        EXPECT_EQ(r.exitCode, 0) << describe(r);
        // Read after cnactl has exited, so this is the final number of runs for the case and can
        // be compared again after the pause.
        const uint32_t runs = port("SNA/0").loopbackRuns - runsBefore;
        EXPECT_GE(runs, 3u);
        if (c.json) {
            nlohmann::json result = parsed(r);
            EXPECT_EQ(result["summary"]["state"], "stopped") << result.dump();
            EXPECT_EQ(result["summary"]["interrupted"], true) << result.dump();
            EXPECT_EQ(result["summary"]["failed"], 0) << result.dump();
            for (const auto& step : result["steps"]) EXPECT_EQ(step["result"], "passed") << result.dump();
            // A continuous test has no count to report, which JSON shows as null.
            EXPECT_EQ(result["count"], nullptr);
            // A run the stop ended is not counted, and raises no step.
            EXPECT_EQ(result["summary"]["runs"], result["steps"].size()) << result.dump();
            // The utility may have counted a run that the stop cut short before cnactl took its
            // result: 4 in the machine against 3 reported is fine, the reverse is not.
            EXPECT_LE(result["summary"]["runs"].get<uint32_t>(), runs) << result.dump();
        } else {
            EXPECT_NE(r.out.find("stopped (interrupted)"), std::string::npos) << describe(r);
            // The run cut short by the signal must not be printed as a failed one.
            EXPECT_EQ(r.out.find(": error"), std::string::npos) << describe(r);
            EXPECT_NE(r.out.find("Loopback test on port 0.0:"), std::string::npos) << describe(r);
        }
        EXPECT_TRUE(r.err.empty()) << describe(r);
        // Stopped: nothing runs on after cnactl has gone.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // If a utility run had outlived cnactl, the counter would have moved during the pause.
        EXPECT_EQ(port("SNA/0").loopbackRuns - runsBefore, runs);
    }
    // Checked once after the four cases, so it covers both signals, each sent to the process alone
    // or to the group.
    EXPECT_TRUE(sandbox.leftovers().empty());
}

// A run of the NIC utility that is still going is ended by the stop; with
// no run completed the interrupted test did not pass.
TEST_F(CnactlHostDiag, AnInterruptEndsTheToolRunInProgress) {
    // Keeps the NIC utility from finishing its loopback run, so the signal is bound to arrive in
    // the middle of the first one.
    fault("tool.hang tvnic loopback", "60000");
    cnactltest::RunningCnactl cnactl = start({"port", "0.0", "test", "loopback", "-c", "2"}, "1", true);
    ASSERT_TRUE(cnactl.waitForOutput("LOOPBACK on port 0.0", std::chrono::seconds(20)));
    // The heading comes out before the first run, so the utility gets a moment to start; otherwise
    // the signal could arrive with no run to end.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto begin = std::chrono::steady_clock::now();
    cnactl.signalGroup(SIGINT);
    RunResult r = cnactl.wait();
    // Shows that the stop ends the hanging run and does not wait for it to finish by itself.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
    // The difference from the continuous test is the number of passed runs: three or more gave
    // exit 0, none gives 65.
    EXPECT_EQ(r.exitCode, kTestFailed) << describe(r);
    EXPECT_NE(r.out.find("stopped (interrupted)"), std::string::npos) << describe(r);
    EXPECT_EQ(r.out.find("run 1"), std::string::npos) << describe(r);
    EXPECT_NE(r.err.find("the loopback test was interrupted before any step passed"), std::string::npos) << describe(r);
    EXPECT_EQ(port("SNA/0").loopbackRuns, 0u);
}

TEST_F(CnactlHostDiag, ADurationStopsAContinuousLoopback) {
    RunResult r = run({"-j", "port", "0.0", "test", "loopback", "--continuous", "--duration", "1"});
    EXPECT_EQ(r.exitCode, 0) << describe(r);
    nlohmann::json result = parsed(r);
    EXPECT_EQ(result["continuous"], true);
    EXPECT_EQ(result["duration_seconds"], 1);
    EXPECT_EQ(result["summary"]["state"], "stopped") << result.dump();
    // A duration that runs out and a signal both end in the state "stopped"; this flag tells them
    // apart.
    EXPECT_EQ(result["summary"]["interrupted"], false) << result.dump();
    EXPECT_GE(result["summary"]["runs"].get<uint32_t>(), 1u) << result.dump();
}

// ---- bad arguments ----------------------------------------------------------------

TEST_F(CnactlHostDiag, BadArgumentsAreRefusedBeforeAnythingStarts) {
    // The numbers lie just outside the ranges: 0 and 1001 for a count of 1 to 1000, 11 and 2049
    // for a size of 12 to 2048. Some messages are given just in part, since they are searched for,
    // not compared.
    const struct {
        Args args;
        const char* message;
    } cases[] = {
        {{"ping", "127.0.0.1", "-c", "0"}, "invalid ping count (-c) '0': expected a number from 1 to 1000"},
        {{"ping", "127.0.0.1", "-c", "1001"}, "invalid ping count (-c) '1001'"},
        {{"ping", "127.0.0.1", "-s", "11"}, "invalid ping size (-s) '11': expected a number from 12 to 2048"},
        {{"ping", "127.0.0.1", "-s", "2049"}, "invalid ping size (-s) '2049'"},
        {{"ping", "127.0.0.1", "--timeout", "0"}, "invalid ping timeout (-W, milliseconds) '0'"},
        {{"ping", "127.0.0.1", "-t", "256"}, "invalid ping TTL (-t) '256'"},
        {{"ping", "::1"}, "invalid ping target '::1': expected an IPv4 address"},
        {{"ping"}, "missing TARGET"},
        {{"loopback", "-c", "0"}, "invalid loopback count (-c) '0'"},
        {{"loopback", "-c", "2", "--continuous"}, "--count excludes --continuous"},
        {{"loopback", "--continuous", "--duration", "0"}, "invalid loopback duration (seconds) '0'"},
    };
    for (const auto& c : cases) {
        Args args{"port", "0.0", "test"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.message);
        RunResult text = run(args);
        EXPECT_EQ(text.exitCode, kUsage) << describe(text);
        // As text, a usage error leaves stdout empty; with -j the same refusal puts an error
        // object there.
        EXPECT_TRUE(text.out.empty()) << describe(text);
        EXPECT_NE(text.err.find(c.message), std::string::npos) << describe(text);

        args.insert(args.begin(), "-j");
        RunResult json = run(args);
        EXPECT_EQ(json.exitCode, kUsage) << describe(json);
        EXPECT_EQ(parsed(json)["error"]["status"], kUsage) << describe(json);
    }
    // Checked after the whole table: not one of the refused loopback commands reached the utility.
    EXPECT_EQ(port("SNA/0").loopbackRuns, 0u);
}

// ---- beacon -----------------------------------------------------------------------

TEST_F(CnactlHostDiag, BeaconSwitchesWithoutReadBackAndTheMachineShowsIt) {
    // The last "on" shows that the beacon can be lit again after it was put out.
    const struct {
        const char* state;
        bool on;
    } cases[] = {{"on", true}, {"off", false}, {"on", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        RunResult text = run({"port", "0.1", "beacon", c.state});
        ASSERT_EQ(text.exitCode, 0) << describe(text);
        EXPECT_NE(text.out.find("Beacon: " + std::string(c.state) + " (switched; not read back"), std::string::npos)
            << describe(text);
        EXPECT_EQ(port("SNA/1").beacon, c.on);
        EXPECT_FALSE(port("SNA/0").beacon) << "the other port";
    }
    // The table ended with the beacon on, so this "off" is a real change in the machine.
    RunResult json = run({"-j", "port", "0.1", "beacon", "off"});
    ASSERT_EQ(json.exitCode, 0) << describe(json);
    // The port's answer says that the state was not read back, so "beacon" is the value asked for.
    // The machine itself is checked next.
    EXPECT_EQ(parsed(json), nlohmann::json::parse(R"({"port":"0.1","beacon":false,"read_back":false})"));
    EXPECT_FALSE(port("SNA/1").beacon);
}

// The adapter does not report its beacon: asked for it, cnactl says so.
TEST_F(CnactlHostDiag, TheBeaconStateCannotBeReadOnAHost) {
    const char* message = "port 0.0: the beacon state cannot be read on this host";
    RunResult text = run({"port", "0.0", "beacon"});
    EXPECT_EQ(text.exitCode, CNA_STATUS_NOT_SUPPORTED) << describe(text);
    EXPECT_TRUE(text.out.empty()) << describe(text);
    EXPECT_NE(text.err.find(message), std::string::npos) << describe(text);
    RunResult json = run({"-j", "port", "0.0", "beacon"});
    EXPECT_EQ(json.exitCode, CNA_STATUS_NOT_SUPPORTED) << describe(json);
    nlohmann::json error = parsed(json)["error"];
    EXPECT_EQ(error["name"], "NOT_SUPPORTED");
    // The JSON message must contain the sentence that the text form prints on stderr, so both
    // forms explain the refusal alike.
    EXPECT_NE(error["message"].get<std::string>().find(message), std::string::npos) << error.dump();
}

}  // namespace
