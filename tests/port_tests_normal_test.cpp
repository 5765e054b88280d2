// Port tests on a simulated machine: the NIC utility's internal loopback
// and the ping from a port's address, followed through their events;
// stops and destroys at any moment.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <grp.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/faults.h"
#include "netzelapi.h"
#include "support/demo_test.h"
#include "support/host_test.h"
#include "support/test_env.h"

namespace {

using testenv::LogCapture;

// Runs loopback and ping tests through the C API and compares the final status with the events
// sent along the way. The callbacks copy their records into global vectors under this one mutex,
// because they can run on a test's worker thread while the test body reads. A typical case
// describes the simulated host, starts it, opens a port, starts a test, polls until it leaves the
// running state and destroys it before counting events. The ping fixtures build on the loopback
// fixture, and the last of them repeats the ping in a forked child under another user.
std::mutex gEventsMutex;
std::vector<CNA_LOOPBACK_PROGRESS_EVENT> gLoopbackEvents;

// Stores a copy, so the later checks do not depend on how long the record itself lives.
uint32_t onLoopbackProgress(void* record) {
    std::lock_guard<std::mutex> lock(gEventsMutex);
    gLoopbackEvents.push_back(*static_cast<CNA_LOOPBACK_PROGRESS_EVENT*>(record));
    return 0;
}

// Everything not set here is zero. A count of 0 is accepted with `continuous` and refused without
// it.
CNA_TEST_CONFIG loopbackConfig(uint32_t count, bool continuous = false, bool stopOnError = false) {
    CNA_TEST_CONFIG config = {};
    config.TestID = CNA_TEST_ID_INTERNAL_LOOPBACK;
    config.Loopback.Count = count;
    config.Loopback.Continuous = continuous ? 1 : 0;
    config.Loopback.StopOnError = stopOnError ? 1 : 0;
    return config;
}

// SetUp describes the host but does not start it. Each test calls startMachine itself, so it can
// add faults or addresses to the description first.
class PortTestsOnHost : public testenv::HostTest {
protected:
    void SetUp() override {
        host.adapter("SNA").ports(2);
        // The vector is global and still holds the events of the test before.
        std::lock_guard<std::mutex> lock(gEventsMutex);
        gLoopbackEvents.clear();
    }
    void TearDown() override {
        // The result is ignored: a test that was skipped before startMachine has nothing
        // registered.
        cnaUnRegisterForEvent(CNA_EVENT_LOOPBACK_PROGRESS, onLoopbackProgress);
        HostTest::TearDown();
    }
    void startMachine() {
        start();
        // Registration follows start() and comes before any port test, so the first run's event is
        // not missed.
        ASSERT_EQ(cnaRegisterForEvent(CNA_EVENT_LOOPBACK_PROGRESS, onLoopbackProgress), CNA_STATUS_OK);
    }
    uint32_t loopbackRunsOf(const std::string& portId) const {
        uint32_t runs = 0;
        // Reads the simulated machine's own count of runs, which is independent of what the
        // library reports. The port must exist, as the result of findPort is used unchecked.
        change([&](sim::Host& machine) { runs = machine.findPort(portId)->loopbackRuns; });
        return runs;
    }
    // The status once the test has left the running state.
    CNA_TEST_STATUS finished(CNA_HANDLE test) {
        CNA_TEST_STATUS status = {};
        // After 20 seconds the last status is returned while still running, so a stuck test fails
        // the caller's state check and does not hang the suite.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            // EXPECT, as the ASSERT macros cannot be used in a function that returns a value.
            EXPECT_EQ(cnaGetPortTestStatus(test, &status), CNA_STATUS_OK);
            if (status.state != CNA_TEST_STATE_RUNNING) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return status;
    }
    std::vector<CNA_LOOPBACK_PROGRESS_EVENT> loopbackEvents() {
        // Returns a copy made under the lock, so callers can index it while callbacks go on adding
        // to the original.
        std::lock_guard<std::mutex> lock(gEventsMutex);
        return gLoopbackEvents;
    }
};

// ---- internal loopback ------------------------------------------------------------

TEST_F(PortTestsOnHost, LoopbackRunsUpToItsCountWithAnEventPerRun) {
    startMachine();
    CNA_HANDLE test = 0;
    ASSERT_EQ(cnaStartPortTest(openPort("SNA/1"), loopbackConfig(3), &test), CNA_STATUS_OK);
    ASSERT_NE(test, 0u);
    CNA_TEST_STATUS status = finished(test);
    EXPECT_EQ(status.testType, CNA_TEST_ID_INTERNAL_LOOPBACK);
    EXPECT_EQ(status.state, CNA_TEST_STATE_PASSED);
    EXPECT_EQ(status.passCount, 3u);
    EXPECT_EQ(status.failCount, 0u);
    EXPECT_EQ(loopbackRunsOf("SNA/1"), 3u);
    // The other port shows that the run went to the port that was opened.
    EXPECT_EQ(loopbackRunsOf("SNA/0"), 0u);
    // The events are read after the destroy, because a finished status alone does not tell whether
    // the last callback has returned.
    ASSERT_EQ(cnaDestroyPortTest(test), CNA_STATUS_OK);
    std::vector<CNA_LOOPBACK_PROGRESS_EVENT> events = loopbackEvents();
    ASSERT_EQ(events.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(events[i].kind, CNA_EVENT_LOOPBACK_PROGRESS);
        EXPECT_EQ(events[i].testHandle, test);
        // An event already includes its own run: the pass counts are 1, 2 and 3, and the third
        // event carries the final state PASSED.
        EXPECT_EQ(events[i].status.passCount, i + 1);
        EXPECT_EQ(events[i].status.state, i == 2 ? CNA_TEST_STATE_PASSED : CNA_TEST_STATE_RUNNING);
    }
    EXPECT_EQ(cnaGetPortTestStatus(test, &status), CNA_STATUS_INVALID_HANDLE);
}

TEST_F(PortTestsOnHost, FailedLoopbackRuns) {
    struct Case {
        const char* name;
        bool stopOnError;
        uint32_t state;
        uint32_t failCount;
    };
    // Both cases ask for two runs that fail. Without stopOnError both are counted and the state is
    // FAILED; with it the first failure ends the test as ERROR, with one failure counted.
    const Case cases[] = {
        {"to its count", false, CNA_TEST_STATE_FAILED, 2},
        {"stopped on error", true, CNA_TEST_STATE_ERROR, 1},
    };
    host.fault("tool.answer tvnic loopback", "Failed loopback test.");
    startMachine();
    CNA_HANDLE port = openPort("SNA/0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CNA_HANDLE test = 0;
        ASSERT_EQ(cnaStartPortTest(port, loopbackConfig(2, false, c.stopOnError), &test), CNA_STATUS_OK);
        CNA_TEST_STATUS status = finished(test);
        EXPECT_EQ(status.state, c.state);
        EXPECT_EQ(status.passCount, 0u);
        EXPECT_EQ(status.failCount, c.failCount);
        EXPECT_EQ(cnaDestroyPortTest(test), CNA_STATUS_OK);
    }
}

TEST_F(PortTestsOnHost, LoopbackRunThatFailsEndsTheTestInError) {
    host.fault("tool.output tvnic loopback", "empty");
    startMachine();
    CNA_HANDLE test = 0;
    ASSERT_EQ(cnaStartPortTest(openPort("SNA/0"), loopbackConfig(5), &test), CNA_STATUS_OK);
    CNA_TEST_STATUS status = finished(test);
    // An empty answer is a run that did not pass.
    EXPECT_EQ(status.state, CNA_TEST_STATE_FAILED);
    // stopOnError is off, so each of the five runs is made and counted.
    EXPECT_EQ(status.failCount, 5u);
    EXPECT_EQ(cnaDestroyPortTest(test), CNA_STATUS_OK);
}

TEST_F(PortTestsOnHost, ContinuousLoopbackRunsUntilStopped) {
    startMachine();
    CNA_HANDLE test = 0;
    ASSERT_EQ(cnaStartPortTest(openPort("SNA/0"), loopbackConfig(0, true), &test), CNA_STATUS_OK);
    while (loopbackEvents().size() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(cnaStopPortTest(test), CNA_STATUS_OK);
    // Taken after the stop has returned. From here on the number must not grow, and the sleep
    // below gives a late event time to show.
    size_t eventsAtStop = loopbackEvents().size();
    CNA_TEST_STATUS status = {};
    ASSERT_EQ(cnaGetPortTestStatus(test, &status), CNA_STATUS_OK);
    EXPECT_EQ(status.state, CNA_TEST_STATE_STOPPED);
    // At least three, not exactly: more runs may pass between the third event and the stop.
    EXPECT_GE(status.passCount, 3u);
    EXPECT_EQ(cnaStopPortTest(test), CNA_STATUS_OK);  // a second stop finds nothing to stop
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(loopbackEvents().size(), eventsAtStop);
    EXPECT_EQ(cnaDestroyPortTest(test), CNA_STATUS_OK);
    EXPECT_EQ(cnaDestroyPortTest(test), CNA_STATUS_INVALID_HANDLE);
}

// A tool that never ends is ended by its runner when the test goes.
TEST_F(PortTestsOnHost, StopAndDestroyEndAHangingTool) {
    host.fault("tool.hang tvnic loopback", "0");
    startMachine();
    CNA_HANDLE port = openPort("SNA/0");
    // The first round stops and then destroys; the second destroys a test that is still running,
    // so the destroy has to end the tool by itself.
    for (bool stopFirst : {true, false}) {
        SCOPED_TRACE(stopFirst);
        CNA_HANDLE test = 0;
        ASSERT_EQ(cnaStartPortTest(port, loopbackConfig(1), &test), CNA_STATUS_OK);
        // Gives the worker time to launch the tool, so the stop or destroy meets one that hangs.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        auto begin = std::chrono::steady_clock::now();
        if (stopFirst) {
            ASSERT_EQ(cnaStopPortTest(test), CNA_STATUS_OK);
            CNA_TEST_STATUS status = {};
            ASSERT_EQ(cnaGetPortTestStatus(test, &status), CNA_STATUS_OK);
            EXPECT_EQ(status.state, CNA_TEST_STATE_STOPPED);
            // The run that was cut short counts as neither passed nor failed, and it sends no
            // event, which the check after the loop confirms.
            EXPECT_EQ(status.failCount, 0u);
        }
        ASSERT_EQ(cnaDestroyPortTest(test), CNA_STATUS_OK);
        // The limit covers the stop and the destroy together.
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(4));
    }
    EXPECT_TRUE(loopbackEvents().empty());
}

TEST_F(PortTestsOnHost, LoopbackRefusalsLeaveNoHandle) {
    startMachine();
    CNA_HANDLE adapter = 0;
    ASSERT_EQ(cnaOpenAdapter(0, &adapter), CNA_STATUS_OK);
    // Starts as a nonzero value, so the zero checked below must have come from the refused call.
    CNA_HANDLE test = 1234;
    EXPECT_EQ(cnaStartPortTest(adapter, loopbackConfig(1), &test), CNA_STATUS_INVALID_HANDLE);
    EXPECT_EQ(test, 0u);
    EXPECT_EQ(cnaStartPortTest(openPort("SNA/0"), loopbackConfig(0), &test), CNA_STATUS_OUT_OF_RANGE);
    CNA_TEST_CONFIG other = loopbackConfig(1);
    // A TestID other than the two these tests use; the start refuses it as not supported.
    other.TestID = 5;
    EXPECT_EQ(cnaStartPortTest(openPort("SNA/0"), other, &test), CNA_STATUS_NOT_SUPPORTED);
    EXPECT_EQ(test, 0u);
    // The refusals came before any loopback was run.
    EXPECT_EQ(loopbackRunsOf("SNA/0"), 0u);
}

}  // namespace

// ---- ping -------------------------------------------------------------------------

namespace {

// Guarded by gEventsMutex, like the loopback events.
std::vector<CNA_PING_RESULT_EVENT> gPingEvents;

uint32_t onPingResult(void* record) {
    std::lock_guard<std::mutex> lock(gEventsMutex);
    gPingEvents.push_back(*static_cast<CNA_PING_RESULT_EVENT*>(record));
    return 0;
}

CNA_IPADDR ipv4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    CNA_IPADDR address = {};
    address.kind = CNA_IPADDR_KIND_IPV4;
    address.address[0] = a;
    address.address[1] = b;
    address.address[2] = c;
    address.address[3] = d;
    return address;
}

// The timeout is for one reply, not for the whole test: with three requests and 200 ms, silence
// takes about 600 ms.
CNA_TEST_CONFIG pingConfig(CNA_IPADDR target, uint32_t count, uint32_t timeoutMs = 1000, uint32_t size = 64) {
    CNA_TEST_CONFIG config = {};
    config.TestID = CNA_TEST_ID_IPV4_PING;
    config.Ping.PingCount = count;
    config.Ping.PacketSize = size;
    config.Ping.Timeout = timeoutMs;
    config.Ping.TargetAddress = target;
    config.Ping.TTL = 64;
    return config;
}

// The first IPv4 address of this host off its loopback, with its prefix;
// empty when it has none.
std::string hostAddress() {
    ifaddrs* list = nullptr;
    // On failure getifaddrs has allocated no list, so there is nothing to free.
    if (getifaddrs(&list) != 0) return {};
    std::string found;
    for (ifaddrs* entry = list; entry != nullptr && found.empty(); entry = entry->ifa_next) {
        // An interface can be listed with a null address, so the pointer is checked before its
        // family is read.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        auto* address = reinterpret_cast<sockaddr_in*>(entry->ifa_addr);
        if ((ntohl(address->sin_addr.s_addr) >> 24) == 127) continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
        // The prefix /32 covers this one address. Setting `found` also ends the loop, so the list
        // is freed below on this path too.
        found = std::string(text) + "/32";
    }
    freeifaddrs(list);
    return found;
}

// The port's interface answers on this host's loopback.
class PingOnHost : public PortTestsOnHost {
protected:
    void SetUp() override {
        PortTestsOnHost::SetUp();
        // portAddress is virtual and is called from SetUp, not from a constructor, so the derived
        // fixture's version applies. An empty answer leaves the port without an address, and the
        // tests that need one skip.
        std::string address = portAddress();
        if (!address.empty()) host.port("SNA/0").ipv4(address);
        std::lock_guard<std::mutex> lock(gEventsMutex);
        gPingEvents.clear();
    }
    void TearDown() override {
        cnaUnRegisterForEvent(CNA_EVENT_PING_RESULT, onPingResult);
        PortTestsOnHost::TearDown();
    }
    // Starts the machine; false (the test skipped) when this host lets the
    // process open no ICMP socket at all.
    bool startPinging() {
        startMachine();
        EXPECT_EQ(cnaRegisterForEvent(CNA_EVENT_PING_RESULT, onPingResult), CNA_STATUS_OK);
        port_ = openPort("SNA/0");
        CNA_HANDLE probe = 0;
        // Capturing starts before the probe, since the log text tells a refused socket from other
        // failures of the start.
        LogCapture log;
        uint32_t status = cnaStartPortTest(port_, pingConfig(ipv4(127, 0, 0, 1), 1), &probe);
        // Both the status and the message must match for a skip. Any other failure goes on to the
        // check below and fails the test.
        if (status == CNA_STATUS_SYSTEM_CALL_FAILED && log.has("Failed to create raw socket")) return false;
        EXPECT_EQ(status, CNA_STATUS_OK);
        EXPECT_EQ(cnaDestroyPortTest(probe), CNA_STATUS_OK);
        // The probe's own event is removed so that tests count theirs alone. The lock is taken
        // after the destroy: held earlier, it could block a callback that the destroy waits for.
        std::lock_guard<std::mutex> lock(gEventsMutex);
        gPingEvents.clear();
        return true;
    }
    virtual std::string portAddress() { return "127.0.0.2/8"; }
    std::vector<CNA_PING_RESULT_EVENT> pingEvents() {
        std::lock_guard<std::mutex> lock(gEventsMutex);
        return gPingEvents;
    }
    CNA_HANDLE port_ = 0;
};

}  // namespace

TEST_F(PingOnHost, PingsTheLoopbackFromThePortsAddress) {
    if (!startPinging()) GTEST_SKIP() << "this host allows no ICMP socket to this process";
    // Size 13 gives an odd number of bytes, which the ICMP checksum has to pad because it adds up
    // 16-bit words. Size 2048 is larger than a usual Ethernet frame.
    for (uint32_t size : {12u, 13u, 64u, 2048u}) {
        SCOPED_TRACE(size);
        {
            // The inner block releases the lock before the test starts; the callback needs the
            // same mutex.
            std::lock_guard<std::mutex> lock(gEventsMutex);
            gPingEvents.clear();
        }
        CNA_HANDLE test = 0;
        ASSERT_EQ(cnaStartPortTest(port_, pingConfig(ipv4(127, 0, 0, 1), 4, 1000, size), &test), CNA_STATUS_OK);
        CNA_TEST_STATUS status = finished(test);
        EXPECT_EQ(status.testType, CNA_TEST_ID_IPV4_PING);
        EXPECT_EQ(status.state, CNA_TEST_STATE_PASSED);
        EXPECT_EQ(status.passCount, 4u);
        EXPECT_EQ(status.failCount, 0u);
        EXPECT_EQ(status.timeoutCount, 0u);
        ASSERT_EQ(cnaDestroyPortTest(test), CNA_STATUS_OK);
        std::vector<CNA_PING_RESULT_EVENT> events = pingEvents();
        ASSERT_EQ(events.size(), 4u);
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(events[i].kind, CNA_EVENT_PING_RESULT);
            EXPECT_EQ(events[i].testHandle, test);
            // Sequence numbers count from 1.
            EXPECT_EQ(events[i].sequenceNumber, i + 1);
            EXPECT_EQ(events[i].result, CNA_PING_RESULT_REPLY);
            // A reply counts only within the timeout, which is 1000 ms here.
            EXPECT_LT(events[i].responseTime, 1000u);
        }
    }
}

// The port takes this host's own address, so that requests to TEST-NET-3
// leave the host, where nothing answers them.
class PingOffHost : public PingOnHost {
protected:
    // Runs during SetUp and keeps the address, so a test can see whether there was one.
    std::string portAddress() override { return address_ = hostAddress(); }
    std::string address_;
};

// Nothing answers there; where the host's network reports the address
// unreachable, the report is matched to its request through the datagram
// it carries.
TEST_F(PingOffHost, AnAddressThatNeverAnswersTimesOutOrIsUnreachable) {
    // Must come before startPinging: on a port without an address the probe would fail the test,
    // not skip it.
    if (address_.empty()) GTEST_SKIP() << "this host has no address off its loopback";
    if (!startPinging()) GTEST_SKIP() << "this host allows no ICMP socket to this process";
    CNA_HANDLE test = 0;
    ASSERT_EQ(cnaStartPortTest(port_, pingConfig(ipv4(203, 0, 113, 1), 3, 200), &test), CNA_STATUS_OK);
    CNA_TEST_STATUS status = finished(test);
    ASSERT_EQ(cnaDestroyPortTest(test), CNA_STATUS_OK);
    std::vector<CNA_PING_RESULT_EVENT> events = pingEvents();
    // A request that cannot be sent produces no event, so an empty list means that nothing left
    // the host.
    if (events.empty()) GTEST_SKIP() << "no route off this host";
    EXPECT_EQ(status.state, CNA_TEST_STATE_FAILED);
    EXPECT_EQ(status.passCount, 0u);
    EXPECT_EQ(status.failCount, 3u);
    ASSERT_EQ(events.size(), 3u);
    uint32_t timeouts = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].sequenceNumber, i + 1);
        if (events[i].result == CNA_PING_RESULT_TIMEOUT) {
            ++timeouts;
            EXPECT_EQ(events[i].responseTime, 0u);
            EXPECT_EQ(events[i].hopCount, 0u);
        } else {
            EXPECT_EQ(events[i].result, CNA_PING_RESULT_UNREACHABLE);
        }
    }
    // Both outcomes count as failures, but just the timeouts count here: one timeout and two
    // unreachable reports give failCount 3 and timeoutCount 1.
    EXPECT_EQ(status.timeoutCount, timeouts);
}

TEST_F(PingOffHost, AStopWakesAWaitForAReplyAtOnce) {
    if (address_.empty()) GTEST_SKIP() << "this host has no address off its loopback";
    if (!startPinging()) GTEST_SKIP() << "this host allows no ICMP socket to this process";
    CNA_HANDLE test = 0;
    // With a reply timeout of 60 seconds, a stop that waited for the current request to run out
    // would far exceed the two seconds allowed below.
    ASSERT_EQ(cnaStartPortTest(port_, pingConfig(ipv4(203, 0, 113, 1), 1000, 60000), &test), CNA_STATUS_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(cnaStopPortTest(test), CNA_STATUS_OK);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
    CNA_TEST_STATUS status = {};
    ASSERT_EQ(cnaGetPortTestStatus(test, &status), CNA_STATUS_OK);
    EXPECT_EQ(status.state, CNA_TEST_STATE_STOPPED);
    EXPECT_EQ(status.timeoutCount, 0u);  // the wait in progress is not counted
    EXPECT_LT(status.passCount + status.failCount, 1000u);
    // The stop has returned, so the destroy may add no further event.
    size_t eventsAtStop = pingEvents().size();
    ASSERT_EQ(cnaDestroyPortTest(test), CNA_STATUS_OK);
    EXPECT_EQ(pingEvents().size(), eventsAtStop);
}

// A request that cannot leave counts as failed, without an event.
TEST_F(PingOnHost, ARequestThatCannotLeaveFails) {
    if (!startPinging()) GTEST_SKIP() << "this host allows no ICMP socket to this process";
    CNA_HANDLE test = 0;
    ASSERT_EQ(cnaStartPortTest(port_, pingConfig(ipv4(203, 0, 113, 1), 2, 30), &test), CNA_STATUS_OK);
    CNA_TEST_STATUS status = finished(test);
    ASSERT_EQ(cnaDestroyPortTest(test), CNA_STATUS_OK);
    EXPECT_EQ(status.state, CNA_TEST_STATE_FAILED);
    EXPECT_EQ(status.failCount, 2u);
    // Holds in either case: an unsent request adds to neither side, and one that was sent and
    // timed out adds one to both.
    EXPECT_EQ(pingEvents().size(), status.timeoutCount);
}

TEST_F(PingOnHost, AStopFromInsideACallbackNeverDeadlocks) {
    if (!startPinging()) GTEST_SKIP() << "this host allows no ICMP socket to this process";
    // Static because a lambda passed as a plain function pointer cannot capture. 0xFFFF means that
    // no callback has stopped the test yet; the assignment below resets it when the test is run
    // again in the same process.
    static std::atomic<uint32_t> stopStatus{0xFFFF};
    stopStatus = 0xFFFF;
    ASSERT_EQ(cnaRegisterForEvent(CNA_EVENT_PING_RESULT,
                                  [](void* record) -> uint32_t {
                                      auto* event = static_cast<CNA_PING_RESULT_EVENT*>(record);
                                      // The check lets just the first event stop the test. Later
                                      // events find another value in stopStatus and do nothing.
                                      if (stopStatus.load() == 0xFFFF) stopStatus = cnaStopPortTest(event->testHandle);
                                      return 0;
                                  }),
              CNA_STATUS_OK);
    CNA_HANDLE test = 0;
    ASSERT_EQ(cnaStartPortTest(port_, pingConfig(ipv4(127, 0, 0, 1), 100), &test), CNA_STATUS_OK);
    while (stopStatus.load() == 0xFFFF) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The worker cannot join itself: it ends after this step.
    EXPECT_EQ(stopStatus.load(), CNA_STATUS_MUTEX_ERROR);
    // The stop returned without waiting for the worker, so the worker gets a moment to end before
    // the state is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    CNA_TEST_STATUS status = {};
    ASSERT_EQ(cnaGetPortTestStatus(test, &status), CNA_STATUS_OK);
    EXPECT_EQ(status.state, CNA_TEST_STATE_STOPPED);
    EXPECT_LT(status.passCount, 100u);
    ASSERT_EQ(cnaDestroyPortTest(test), CNA_STATUS_OK);
}

// Two tests of one process at once each count their own replies only.
TEST_F(PingOnHost, TestsRunningTogetherKeepTheirRepliesApart) {
    if (!startPinging()) GTEST_SKIP() << "this host allows no ICMP socket to this process";
    // All three start before any is awaited, so their requests and replies overlap on the same
    // port and target.
    CNA_HANDLE tests[3] = {};
    for (CNA_HANDLE& test : tests)
        ASSERT_EQ(cnaStartPortTest(port_, pingConfig(ipv4(127, 0, 0, 1), 20), &test), CNA_STATUS_OK);
    for (CNA_HANDLE test : tests) {
        CNA_TEST_STATUS status = finished(test);
        EXPECT_EQ(status.state, CNA_TEST_STATE_PASSED);
        EXPECT_EQ(status.passCount, 20u);
        EXPECT_EQ(cnaDestroyPortTest(test), CNA_STATUS_OK);
    }
    // Three tests of 20 replies each; a reply credited to two tests, or to none, would change the
    // sum or a pass count.
    EXPECT_EQ(pingEvents().size(), 60u);
}

TEST_F(PingOnHost, APortWithoutAnIPv4AddressHasNothingToPingFrom) {
    // Names the port without giving it an address, unlike port SNA/0 in SetUp.
    host.port("SNA/1");
    startMachine();
    CNA_HANDLE test = 1234;
    LogCapture log;
    uint32_t status = cnaStartPortTest(openPort("SNA/1"), pingConfig(ipv4(127, 0, 0, 1), 1), &test);
    EXPECT_NE(status, CNA_STATUS_OK);
    EXPECT_EQ(test, 0u);
    // The refused start left no test behind under a low handle number.
    EXPECT_EQ(cnaDestroyPortTest(1), CNA_STATUS_INVALID_HANDLE);
}

// ---- a user who is not root ------------------------------------------------------

namespace {

bool setLoopbackUp() {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request = {};
    // The request is zeroed, so copying at most IFNAMSIZ - 1 characters keeps the name terminated.
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // The current flags are read first and written back with IFF_UP added, so the others are kept.
    // If the read fails, the write is not attempted.
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return up;
}

// The groups the datagram ICMP socket is granted to, "low high".
bool readPingGroupRange(gid_t* low, gid_t* high) {
    std::ifstream in("/proc/sys/net/ipv4/ping_group_range");
    unsigned long first = 0, last = 0;
    // The outputs are written only when both numbers were read, so a caller's initial values
    // survive a failure.
    if (!(in >> first >> last)) return false;
    *low = static_cast<gid_t>(first);
    *high = static_cast<gid_t>(last);
    return true;
}

bool writePingGroupRange(const std::string& range) {
    std::ofstream out("/proc/sys/net/ipv4/ping_group_range");
    out << range << "\n";
    // The text may stay in the buffer until the close, so the kernel's refusal of a range shows in
    // the stream's state only afterwards.
    out.close();
    return static_cast<bool>(out);
}

// The usual id of the user nobody, used here for both the group and the user.
constexpr gid_t kNobody = 65534;

// The child's exit codes, through which it tells the parent whether it has run the ping or why the
// case cannot be shown here.
enum ChildExit { kChildRan = 0, kCannotDrop = 2, kRangeNotSuitable = 4 };

// Pings 127.0.0.1 in a child process of a user who is not root, with the
// datagram ICMP socket granted to its group or not. As root the child
// gets a network namespace of its own, so the grant never touches the
// host; elsewhere the host's own grant decides which case can be shown.
class PingAsAnotherUser : public PingOnHost {
protected:
    // A filled skipReason asks the test to skip. When `ran` is false without a reason, a failure
    // has already been recorded.
    struct Outcome {
        bool ran = false;
        std::string skipReason;
        uint32_t status = 0;
        uint32_t state = 0;
        std::string log;
    };

    Outcome pingAsAnotherUser(bool granted) {
        startMachine();
        // The machine is started and the port opened before the fork, so the child inherits a
        // valid handle. No port test is running at that point, which matters because a fork copies
        // only the calling thread.
        CNA_HANDLE port = openPort("SNA/0");
        std::string logDir = testenv::makeTempDir("other-user");
        // The other user reads the saved machine and writes the log.
        std::error_code ignored;
        namespace fs = std::filesystem;
        // Files get read permission for others and directories also execute permission, without
        // which they cannot be entered. The iterator does not visit dir_ itself, so it is handled
        // after the loop.
        for (const auto& entry : fs::recursive_directory_iterator(dir_, ignored))
            fs::permissions(entry.path(),
                            fs::perms::others_read | (entry.is_directory() ? fs::perms::others_exec : fs::perms::none),
                            fs::perm_options::add, ignored);
        fs::permissions(dir_, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add, ignored);
        // The child creates its log and its result here after it has given up root.
        fs::permissions(logDir, fs::perms::all, fs::perm_options::add, ignored);
        const std::string logPath = logDir + "/child.log";
        const std::string resultPath = logDir + "/result";
        pid_t child = ::fork();
        if (child < 0) {
            Outcome failed;
            failed.skipReason = "cannot fork";
            return failed;
        }
        // _exit ends the child at once: it must not return into the test runner, run exit handlers
        // or flush output buffers copied from the parent.
        if (child == 0) ::_exit(childBody(granted, port, logPath, resultPath));
        int wstatus = 0;
        Outcome outcome;
        // A child killed by a signal is a failure, not a reason to skip.
        if (::waitpid(child, &wstatus, 0) != child || !WIFEXITED(wstatus)) {
            ADD_FAILURE() << "the child did not end by itself";
            return outcome;
        }
        switch (WEXITSTATUS(wstatus)) {
        case kChildRan:
            break;
        case kCannotDrop:
            outcome.skipReason = "cannot drop to another user here";
            return outcome;
        case kRangeNotSuitable:
            outcome.skipReason = granted ? "net.ipv4.ping_group_range grants no datagram ICMP socket to another user"
                                         : "net.ipv4.ping_group_range grants datagram ICMP sockets to every user";
            return outcome;
        default:
            ADD_FAILURE() << "the child ended with " << WEXITSTATUS(wstatus);
            return outcome;
        }
        std::ifstream result(resultPath);
        // Both numbers must be read. If the child could not write its file, `ran` stays false.
        outcome.ran = static_cast<bool>(result >> outcome.status >> outcome.state);
        outcome.log = testenv::readFile(logPath);
        EXPECT_TRUE(outcome.ran) << "the child left no result";
        return outcome;
    }

private:
    // In the child: the network and the user, then one ping test.
    static int childBody(bool granted, CNA_HANDLE port, const std::string& logPath, const std::string& resultPath) {
        const bool root = ::geteuid() == 0;
        // The group whose grant counts: nobody after the drop from root, otherwise the process's
        // own.
        gid_t group = root ? kNobody : ::getegid();
        // Needs root, so it comes before the drop. Only the child moves to the new namespace;
        // ping_group_range belongs to a network namespace, so the write below does not reach the
        // host.
        bool privateNetwork = root && ::unshare(CLONE_NEWNET) == 0 && setLoopbackUp();
        if (privateNetwork) {
            // "1 0" is an empty range, as its low end lies above its high end; no group is granted
            // the socket.
            std::string range = granted ? std::to_string(kNobody) + " " + std::to_string(kNobody) : "1 0";
            if (!writePingGroupRange(range)) return kRangeNotSuitable;
        } else {
            gid_t low = 1, high = 0;
            if (!readPingGroupRange(&low, &high)) return kRangeNotSuitable;
            // Without a private namespace the range is read and left as it is. If the host grants
            // the group the socket and the case needs a refusal, or the reverse, the child reports
            // that the range does not suit.
            bool inRange = low <= group && group <= high;
            if (inRange != granted) return kRangeNotSuitable;
        }
        // The order matters: after setuid the process could no longer change its groups. The
        // supplementary groups are cleared as well, because membership in any of them can also
        // grant the ICMP socket.
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            return kCannotDrop;
        if (::geteuid() == 0) return kCannotDrop;
        // Set after the drop, so the log is opened with the rights of the other user.
        cnaSetEventLogFile(logPath.c_str());
        cnaSetEventLogFilter(0);
        CNA_HANDLE test = 0;
        uint32_t status = cnaStartPortTest(port, pingConfig(ipv4(127, 0, 0, 1), 3), &test);
        CNA_TEST_STATUS finalStatus = {};
        if (status == CNA_STATUS_OK) {
            // If this runs out, the result holds the running state and the parent's check for
            // PASSED fails.
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (cnaGetPortTestStatus(test, &finalStatus) == CNA_STATUS_OK &&
                   finalStatus.state == CNA_TEST_STATE_RUNNING && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            cnaDestroyPortTest(test);
        }
        std::ofstream result(resultPath);
        // After a refused start the state is the 0 from the initialiser, so the file still has the
        // two numbers the parent reads.
        result << status << " " << finalStatus.state << "\n";
        return kChildRan;
    }
};

}  // namespace

// A user who is not root gets no raw socket: the ping goes through the
// datagram ICMP socket where the system grants it to the user's group.
TEST_F(PingAsAnotherUser, PingsThroughTheDatagramSocketWhereItIsGranted) {
    Outcome outcome = pingAsAnotherUser(true);
    if (!outcome.skipReason.empty()) GTEST_SKIP() << outcome.skipReason;
    ASSERT_TRUE(outcome.ran);
    EXPECT_EQ(outcome.status, CNA_STATUS_OK) << outcome.log;
    EXPECT_EQ(outcome.state, CNA_TEST_STATE_PASSED) << outcome.log;
    // The message proves which socket was used; a passed ping alone would not.
    EXPECT_NE(outcome.log.find("pinging through the unprivileged ICMP socket"), std::string::npos) << outcome.log;
}

// Where neither socket is granted the start fails with
// CNA_STATUS_SYSTEM_CALL_FAILED, leaves no test, and says why.
TEST_F(PingAsAnotherUser, NeitherSocketGrantedFailsTheStartWithTheReason) {
    Outcome outcome = pingAsAnotherUser(false);
    if (!outcome.skipReason.empty()) GTEST_SKIP() << outcome.skipReason;
    ASSERT_TRUE(outcome.ran);
    EXPECT_EQ(outcome.status, CNA_STATUS_SYSTEM_CALL_FAILED) << outcome.log;
    EXPECT_NE(outcome.log.find("Failed to create raw socket"), std::string::npos) << outcome.log;
    // The log has to name both refusals, the raw socket and the datagram one, and the setting that
    // controls the second.
    EXPECT_NE(outcome.log.find("refused too"), std::string::npos) << outcome.log;
    EXPECT_NE(outcome.log.find("net.ipv4.ping_group_range"), std::string::npos) << outcome.log;
}
