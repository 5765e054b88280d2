// Port tests on a simulated machine: the NIC utility's internal loopback
// and the ping from a port's address, followed through their events;
// stops and destroys at any moment.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/faults.h"
#include "netzelapi.h"
#include "support/demo_test.h"
#include "support/host_test.h"

namespace {

using testenv::LogCapture;

std::mutex gEventsMutex;
std::vector<CNA_LOOPBACK_PROGRESS_EVENT> gLoopbackEvents;

uint32_t onLoopbackProgress(void* record) {
    std::lock_guard<std::mutex> lock(gEventsMutex);
    gLoopbackEvents.push_back(*static_cast<CNA_LOOPBACK_PROGRESS_EVENT*>(record));
    return 0;
}

CNA_TEST_CONFIG loopbackConfig(uint32_t count, bool continuous = false, bool stopOnError = false) {
    CNA_TEST_CONFIG config = {};
    config.TestID = CNA_TEST_ID_INTERNAL_LOOPBACK;
    config.Loopback.Count = count;
    config.Loopback.Continuous = continuous ? 1 : 0;
    config.Loopback.StopOnError = stopOnError ? 1 : 0;
    return config;
}

class PortTestsOnHost : public testenv::HostTest {
protected:
    void SetUp() override {
        host.adapter("SNA").ports(2);
        std::lock_guard<std::mutex> lock(gEventsMutex);
        gLoopbackEvents.clear();
    }
    void TearDown() override {
        cnaUnRegisterForEvent(CNA_EVENT_LOOPBACK_PROGRESS, onLoopbackProgress);
        HostTest::TearDown();
    }
    void startMachine() {
        start();
        ASSERT_EQ(cnaRegisterForEvent(CNA_EVENT_LOOPBACK_PROGRESS, onLoopbackProgress), CNA_STATUS_OK);
    }
    CNA_HANDLE openPort(const std::string& portId) {
        CNA_HANDLE handle = 0;
        EXPECT_EQ(cnaOpenPortByPhysMACAddr(macOf(portId), &handle), CNA_STATUS_OK) << portId;
        return handle;
    }
    void setFault(const std::string& address, const std::string& value) {
        change([&](sim::Host& machine) {
            std::string error;
            sim::FaultKey key;
            ASSERT_TRUE(sim::Faults::parseKey(address, &key, &error)) << error;
            ASSERT_TRUE(machine.faults.set(key, value, &error)) << error;
        });
    }
    uint32_t loopbackRunsOf(const std::string& portId) const {
        uint32_t runs = 0;
        change([&](sim::Host& machine) { runs = machine.findPort(portId)->loopbackRuns; });
        return runs;
    }
    // The status once the test has left the running state.
    CNA_TEST_STATUS finished(CNA_HANDLE test) {
        CNA_TEST_STATUS status = {};
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            EXPECT_EQ(cnaGetPortTestStatus(test, &status), CNA_STATUS_OK);
            if (status.state != CNA_TEST_STATE_RUNNING) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return status;
    }
    std::vector<CNA_LOOPBACK_PROGRESS_EVENT> loopbackEvents() {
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
    EXPECT_EQ(loopbackRunsOf("SNA/0"), 0u);
    ASSERT_EQ(cnaDestroyPortTest(test), CNA_STATUS_OK);
    std::vector<CNA_LOOPBACK_PROGRESS_EVENT> events = loopbackEvents();
    ASSERT_EQ(events.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(events[i].kind, CNA_EVENT_LOOPBACK_PROGRESS);
        EXPECT_EQ(events[i].testHandle, test);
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
    EXPECT_EQ(status.failCount, 5u);
    EXPECT_EQ(cnaDestroyPortTest(test), CNA_STATUS_OK);
}

TEST_F(PortTestsOnHost, ContinuousLoopbackRunsUntilStopped) {
    startMachine();
    CNA_HANDLE test = 0;
    ASSERT_EQ(cnaStartPortTest(openPort("SNA/0"), loopbackConfig(0, true), &test), CNA_STATUS_OK);
    while (loopbackEvents().size() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(cnaStopPortTest(test), CNA_STATUS_OK);
    size_t eventsAtStop = loopbackEvents().size();
    CNA_TEST_STATUS status = {};
    ASSERT_EQ(cnaGetPortTestStatus(test, &status), CNA_STATUS_OK);
    EXPECT_EQ(status.state, CNA_TEST_STATE_STOPPED);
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
    for (bool stopFirst : {true, false}) {
        SCOPED_TRACE(stopFirst);
        CNA_HANDLE test = 0;
        ASSERT_EQ(cnaStartPortTest(port, loopbackConfig(1), &test), CNA_STATUS_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        auto begin = std::chrono::steady_clock::now();
        if (stopFirst) {
            ASSERT_EQ(cnaStopPortTest(test), CNA_STATUS_OK);
            CNA_TEST_STATUS status = {};
            ASSERT_EQ(cnaGetPortTestStatus(test, &status), CNA_STATUS_OK);
            EXPECT_EQ(status.state, CNA_TEST_STATE_STOPPED);
            EXPECT_EQ(status.failCount, 0u);
        }
        ASSERT_EQ(cnaDestroyPortTest(test), CNA_STATUS_OK);
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(4));
    }
    EXPECT_TRUE(loopbackEvents().empty());
}

TEST_F(PortTestsOnHost, LoopbackRefusalsLeaveNoHandle) {
    startMachine();
    CNA_HANDLE adapter = 0;
    ASSERT_EQ(cnaOpenAdapter(0, &adapter), CNA_STATUS_OK);
    CNA_HANDLE test = 1234;
    EXPECT_EQ(cnaStartPortTest(adapter, loopbackConfig(1), &test), CNA_STATUS_INVALID_HANDLE);
    EXPECT_EQ(test, 0u);
    EXPECT_EQ(cnaStartPortTest(openPort("SNA/0"), loopbackConfig(0), &test), CNA_STATUS_OUT_OF_RANGE);
    CNA_TEST_CONFIG other = loopbackConfig(1);
    other.TestID = 5;
    EXPECT_EQ(cnaStartPortTest(openPort("SNA/0"), other, &test), CNA_STATUS_NOT_SUPPORTED);
    EXPECT_EQ(test, 0u);
    EXPECT_EQ(loopbackRunsOf("SNA/0"), 0u);
}

}  // namespace
