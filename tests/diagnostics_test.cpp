// Port tests, the beacon and the diagnostic loopback: prologues and demo
// answers through the C interface; the test handle's record, status, stop
// and destroy with records made here.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "cnaDiagnostics.h"
#include "cnaHandles.h"
#include "cnaPorts.h"
#include "netzelapi.h"
#include "support/demo_test.h"
#include "support/test_env.h"
#include "tvThreads.h"

using namespace cna;

namespace {

using testenv::allBytes;
using testenv::LogCapture;
using testenv::portKey;

// A ping configuration that passes each of the range checks, so a test can spoil one field and
// know that this field caused the refusal.
CNA_TEST_CONFIG pingConfig() {
    CNA_TEST_CONFIG config = {};
    config.TestID = CNA_TEST_ID_IPV4_PING;
    config.Ping.PingCount = 3;
    config.Ping.PacketSize = 64;
    config.Ping.Timeout = 1000;
    config.Ping.TargetAddress.kind = CNA_IPADDR_KIND_IPV4;
    config.Ping.TargetAddress.address[0] = 192;
    config.Ping.TargetAddress.address[1] = 0;
    config.Ping.TargetAddress.address[2] = 2;
    config.Ping.TargetAddress.address[3] = 1;
    config.Ping.TTL = 64;
    return config;
}

// Both arguments matter to validation: a count of 0 is accepted only when continuous is set.
CNA_TEST_CONFIG loopbackConfig(uint32_t count, uint8_t continuous) {
    CNA_TEST_CONFIG config = {};
    config.TestID = CNA_TEST_ID_INTERNAL_LOOPBACK;
    config.Loopback.Count = count;
    config.Loopback.Continuous = continuous;
    return config;
}

class DemoDiagnostics : public testenv::DemoTest {};

// The library loaded without demo mode.
class NormalDiagnostics : public testenv::NormalModeTest {
protected:
    // A port record as an open would leave it; the host has no such port.
    CNA_HANDLE addPort() {
        // The zeroed record is enough for the handle lookup to succeed, so calls get past the
        // handle check and fail later, where they need the real port.
        PortData record = {};
        uint32_t handle = 0;
        EXPECT_EQ(cnaAddHandleRecord(HANDLE_KIND_PORT, record, &handle), CNA_STATUS_OK);
        return handle;
    }
};

// Puts a hand-made record in the handle table without cnaStartPortTest, which lets a test choose
// the counters, worker and context. From here on the record's worker and context are ended and
// released through the returned handle.
CNA_HANDLE addTest(const TestRecord& record) {
    uint32_t handle = 0;
    EXPECT_EQ(cnaAddTestHandle(record, &handle), CNA_STATUS_OK);
    return handle;
}

}  // namespace

// ------------------------------------------------------------ prologues

TEST(DiagnosticsPrologue, EveryExportAnswersNotLoadedFirst) {
    // The 5 is a marker: an export that cleared its output before checking for the load would
    // leave 0 here.
    CNA_HANDLE test = 5;
    CNA_TEST_STATUS status;
    uint32_t state = 0;
    unsigned char result[64];
    EXPECT_EQ(cnaStartPortTest(1, pingConfig(), &test), CNA_STATUS_NOT_LOADED);
    EXPECT_EQ(test, 5u);  // not even cleared
    // Null places and bad values get the same answer as good ones, which shows that the load check
    // comes before the argument checks. Once loaded, the null place here would give
    // CNA_STATUS_INVALID_PARAMETER.
    EXPECT_EQ(cnaStartPortTest(1, pingConfig(), nullptr), CNA_STATUS_NOT_LOADED);
    EXPECT_EQ(cnaGetPortTestStatus(1, &status), CNA_STATUS_NOT_LOADED);
    EXPECT_EQ(cnaGetPortTestStatus(1, nullptr), CNA_STATUS_NOT_LOADED);
    EXPECT_EQ(cnaStopPortTest(1), CNA_STATUS_NOT_LOADED);
    EXPECT_EQ(cnaDestroyPortTest(1), CNA_STATUS_NOT_LOADED);
    EXPECT_EQ(cnaGetPortBeaconStatus(1, &state), CNA_STATUS_NOT_LOADED);
    EXPECT_EQ(cnaGetPortBeaconStatus(1, nullptr), CNA_STATUS_NOT_LOADED);
    EXPECT_EQ(cnaSetPortBeaconStatus(1, CNA_BEACON_ON), CNA_STATUS_NOT_LOADED);
    EXPECT_EQ(cnaSetPortBeaconStatus(1, 0), CNA_STATUS_NOT_LOADED);
    EXPECT_EQ(cnaRunDiagLoopback(1, 0, 0, 0, 0, 0, 0, result), CNA_STATUS_NOT_LOADED);
    EXPECT_EQ(cnaRunDiagLoopback(1, 0, 0, 0, 0, 0, 0, nullptr), CNA_STATUS_NOT_LOADED);
}

// ------------------------------------------------------------ port tests

TEST_F(DemoDiagnostics, DemoModeOffersNoPortTests) {
    load();
    CNA_HANDLE portHandle = openPortByAdapter(0, 0);
    struct Case {
        const char* what;
        CNA_HANDLE port;
        CNA_TEST_CONFIG config;
    } cases[] = {
        {"a ping", portHandle, pingConfig()},
        {"a loopback", portHandle, loopbackConfig(2, 0)},
        {"an unknown test", portHandle, loopbackConfig(2, 0)},
        {"a bad ping on no port", 0, pingConfig()},
    };
    // The row was built as a loopback; only its id is replaced, by one that is not supported
    // outside demo mode either.
    cases[2].config.TestID = 5;
    // Below the minimum of 12, and on handle 0. Outside demo mode this would be out of range, so
    // the demo answer must come before both the settings and the port are checked.
    cases[3].config.Ping.PacketSize = 1;
    // The demo data is compared as a whole afterwards, so a refused start that wrote anything to
    // it would show.
    std::string before = content();
    for (const auto& c : cases) {
        CNA_HANDLE test = 1234;
        EXPECT_EQ(cnaStartPortTest(c.port, c.config, &test), CNA_STATUS_NOT_SUPPORTED) << c.what;
        // The marker 1234 must be gone: the output handle is cleared even though the start is
        // refused.
        EXPECT_EQ(test, 0u) << c.what;
    }
    // A missing place for the handle is the one thing refused ahead of the demo answer.
    EXPECT_EQ(cnaStartPortTest(portHandle, pingConfig(), nullptr), CNA_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(content(), before);
}

TEST_F(NormalDiagnostics, PingSettingsAreCheckedBeforeThePort) {
    // Most rows come in pairs around a limit, one value just inside and one just outside: size 12
    // to 2048, count 1 to 1000, timeout from 1, TTL up to 255. The last two rows show that a
    // target of another kind, or a zeroed one, is refused as well.
    struct Case {
        const char* what;
        // Lambdas without captures convert to this plain function pointer, so a row can carry its
        // own edit.
        void (*change)(CNA_TEST_CONFIG&);
        uint32_t status;  // 10: accepted, then refused for the unknown port
    } cases[] = {
        {"size 11", [](CNA_TEST_CONFIG& c) { c.Ping.PacketSize = 11; }, CNA_STATUS_OUT_OF_RANGE},
        {"size 12", [](CNA_TEST_CONFIG& c) { c.Ping.PacketSize = 12; }, CNA_STATUS_INVALID_HANDLE},
        {"size 2048", [](CNA_TEST_CONFIG& c) { c.Ping.PacketSize = 2048; }, CNA_STATUS_INVALID_HANDLE},
        {"size 2049", [](CNA_TEST_CONFIG& c) { c.Ping.PacketSize = 2049; }, CNA_STATUS_OUT_OF_RANGE},
        {"count 0", [](CNA_TEST_CONFIG& c) { c.Ping.PingCount = 0; }, CNA_STATUS_OUT_OF_RANGE},
        {"count 1", [](CNA_TEST_CONFIG& c) { c.Ping.PingCount = 1; }, CNA_STATUS_INVALID_HANDLE},
        {"count 1000", [](CNA_TEST_CONFIG& c) { c.Ping.PingCount = 1000; }, CNA_STATUS_INVALID_HANDLE},
        {"count 1001", [](CNA_TEST_CONFIG& c) { c.Ping.PingCount = 1001; }, CNA_STATUS_OUT_OF_RANGE},
        {"timeout 0", [](CNA_TEST_CONFIG& c) { c.Ping.Timeout = 0; }, CNA_STATUS_OUT_OF_RANGE},
        {"timeout 1", [](CNA_TEST_CONFIG& c) { c.Ping.Timeout = 1; }, CNA_STATUS_INVALID_HANDLE},
        {"TTL 255", [](CNA_TEST_CONFIG& c) { c.Ping.TTL = 255; }, CNA_STATUS_INVALID_HANDLE},
        {"TTL 256", [](CNA_TEST_CONFIG& c) { c.Ping.TTL = 256; }, CNA_STATUS_OUT_OF_RANGE},
        {"IPv6 target", [](CNA_TEST_CONFIG& c) { c.Ping.TargetAddress.kind = CNA_IPADDR_KIND_IPV6; },
         CNA_STATUS_OUT_OF_RANGE},
        {"no target", [](CNA_TEST_CONFIG& c) { c.Ping.TargetAddress = CNA_IPADDR{}; }, CNA_STATUS_OUT_OF_RANGE},
    };
    for (const auto& c : cases) {
        // Rebuilt for each row, so one row's edit cannot leak into the next.
        CNA_TEST_CONFIG config = pingConfig();
        c.change(config);
        CNA_HANDLE test = 1234;
        // The handle 4242 belongs to no port. For size 12 the settings pass and the lookup fails
        // with CNA_STATUS_INVALID_HANDLE; for size 11 the range error comes first and the port is
        // never looked up.
        EXPECT_EQ(cnaStartPortTest(4242, config, &test), c.status) << c.what;
        EXPECT_EQ(test, 0u) << c.what;
    }
}

TEST_F(NormalDiagnostics, PingRefusalsAreLoggedInTheirOrder) {
    LogCapture log;
    CNA_HANDLE test = 0;
    CNA_TEST_CONFIG config = pingConfig();
    config.Ping.PacketSize = 11;
    config.Ping.PingCount = 0;  // a later check: not reached
    EXPECT_EQ(cnaStartPortTest(1, config, &test), CNA_STATUS_OUT_OF_RANGE);
    EXPECT_TRUE(log.has("cnaValidateIPv4PingTestConfig: testCfg.Ping.PacketSize is too small 11 < 12"));
    // The log has no word about the count although it is also wrong, so checking ends at the first
    // bad setting.
    EXPECT_FALSE(log.has("PingCount"));
    EXPECT_TRUE(log.has("cnaStartPortTest: validateIPv4PingTestConfig() returned error 9"));

    // Start again from valid settings; the size of 11 would otherwise be refused before the target
    // is reached.
    config = pingConfig();
    config.Ping.TargetAddress.kind = CNA_IPADDR_KIND_IPV6;
    EXPECT_EQ(cnaStartPortTest(1, config, &test), CNA_STATUS_OUT_OF_RANGE);
    EXPECT_TRUE(log.has("cnaValidateIPv4PingTestConfig: testCfg.Ping.TargetAddress must be ipv4 ["));
    config = pingConfig();
    config.Ping.TTL = 256;
    EXPECT_EQ(cnaStartPortTest(1, config, &test), CNA_STATUS_OUT_OF_RANGE);
    EXPECT_TRUE(log.has("cnaValidateIPv4PingTestConfig: testCfg.Ping.TTL is too large 256 < 255"));
}

TEST_F(NormalDiagnostics, TestIdsOtherThanPingAndLoopbackAreNotSupported) {
    LogCapture log;
    // The ping id is 16, so 15 and 17 are its direct neighbours. Handle 1 is no port here either,
    // yet the answer is about the id, which is therefore checked before the port.
    for (uint32_t id : {0u, 1u, 5u, 15u, 17u}) {
        CNA_TEST_CONFIG config = pingConfig();
        config.TestID = id;
        CNA_HANDLE test = 1234;
        EXPECT_EQ(cnaStartPortTest(1, config, &test), CNA_STATUS_NOT_SUPPORTED) << id;
        EXPECT_EQ(test, 0u);
    }
    EXPECT_TRUE(log.has("cnaStartPortTest: testCfg.TestID not supported 5"));
}

TEST_F(NormalDiagnostics, LoopbackNeedsACountOrContinuous) {
    CNA_HANDLE test = 0;
    // Neither a count nor continuous would leave the test with nothing to run. The next two calls
    // satisfy one condition each and get as far as the unknown port.
    EXPECT_EQ(cnaStartPortTest(4242, loopbackConfig(0, 0), &test), CNA_STATUS_OUT_OF_RANGE);
    EXPECT_EQ(cnaStartPortTest(4242, loopbackConfig(0, 1), &test), CNA_STATUS_INVALID_HANDLE);
    EXPECT_EQ(cnaStartPortTest(4242, loopbackConfig(1, 0), &test), CNA_STATUS_INVALID_HANDLE);
}

TEST_F(NormalDiagnostics, AcceptedTestsOnAPortTheHostLacksLeaveNoHandle) {
    LogCapture log;
    // This handle is valid, so both starts pass the settings and the handle check and fail only
    // when they look for the port on the host.
    CNA_HANDLE portHandle = addPort();
    // The host has no NIC utility to name the port.
    CNA_HANDLE test = 1234;
    EXPECT_EQ(cnaStartPortTest(portHandle, loopbackConfig(2, 0), &test), 5u);
    EXPECT_EQ(test, 0u);
    EXPECT_TRUE(log.has("cnaStartPortTest: getPortTVNICInstanceName() returned error 5"));
    // Set the marker again, because the first start has already cleared it to 0.
    test = 1234;
    // Nor an interface to ping from.
    EXPECT_NE(cnaStartPortTest(portHandle, pingConfig(), &test), CNA_STATUS_OK);
    EXPECT_EQ(test, 0u);
    EXPECT_TRUE(log.has("cnaStartPortTest: getPortInterface() failed with error"));
    // The one handle left is the port's own from addPort().
    EXPECT_EQ(cnaHandleCount(), 1u);  // no test handle is left behind
}

TEST_F(DemoDiagnostics, UnknownTestHandles) {
    load();
    CNA_HANDLE portHandle = openPortByAdapter(0, 0);
    // Zero, a number never handed out, and a live handle of another kind must all be treated alike
    // by the three calls.
    for (CNA_HANDLE handle : {0u, 4242u, portHandle}) {
        CNA_TEST_STATUS status;
        // The fill shows that a refused call leaves the caller's record untouched, where a cleared
        // one would hold zeros.
        std::memset(&status, 0xAB, sizeof status);
        EXPECT_EQ(cnaGetPortTestStatus(handle, &status), CNA_STATUS_INVALID_HANDLE) << handle;
        EXPECT_TRUE(allBytes(&status, sizeof status, 0xAB));
        EXPECT_EQ(cnaStopPortTest(handle), CNA_STATUS_INVALID_HANDLE) << handle;
        EXPECT_EQ(cnaDestroyPortTest(handle), CNA_STATUS_INVALID_HANDLE) << handle;
    }
    // With a port handle both arguments are wrong; the answer shows that the null place is checked
    // before the handle.
    EXPECT_EQ(cnaGetPortTestStatus(portHandle, nullptr), CNA_STATUS_INVALID_PARAMETER);
    CNA_HANDLE again = 0;
    EXPECT_EQ(cnaOpenPortByAdapter(1, 0, &again), CNA_STATUS_OK);  // the port survived the destroy attempt
}

TEST_F(DemoDiagnostics, TestStatusIsTheRecordsCountersInOrder) {
    load();
    TestRecord record = {};
    record.testType = CNA_TEST_ID_IPV4_PING;
    // The three counters differ from each other, so a mix-up in the copy to the status record
    // would be noticed.
    record.passCount = 7;
    record.failCount = 2;
    record.timeoutCount = 1;
    record.state = CNA_TEST_STATE_FAILED;
    CNA_HANDLE test = addTest(record);
    CNA_TEST_STATUS status = {};
    ASSERT_EQ(cnaGetPortTestStatus(test, &status), CNA_STATUS_OK);
    // Plain numbers instead of the constants pin the values that callers see: 16 for an IPv4 ping,
    // and 3 for a failed test further down.
    EXPECT_EQ(status.testType, 16u);
    EXPECT_EQ(status.passCount, 7u);
    EXPECT_EQ(status.failCount, 2u);
    EXPECT_EQ(status.timeoutCount, 1u);
    EXPECT_EQ(status.state, 3u);
}

TEST_F(DemoDiagnostics, StopKeepsTheStatusReadableUntilDestroy) {
    load();
    // The record has no worker and no context, so stop and destroy must cope with null in both
    // places.
    TestRecord record = {};
    record.testType = CNA_TEST_ID_INTERNAL_LOOPBACK;
    record.passCount = 4;
    record.state = CNA_TEST_STATE_RUNNING;
    CNA_HANDLE test = addTest(record);
    ASSERT_EQ(cnaStopPortTest(test), CNA_STATUS_OK);
    CNA_TEST_STATUS status = {};
    // Stop changes only the state: the handle stays valid and the pass count of 4 can still be
    // read. That is why the order for a caller is stop, read, destroy.
    ASSERT_EQ(cnaGetPortTestStatus(test, &status), CNA_STATUS_OK);
    EXPECT_EQ(status.state, CNA_TEST_STATE_STOPPED);
    EXPECT_EQ(status.passCount, 4u);
    EXPECT_EQ(cnaStopPortTest(test), CNA_STATUS_OK);  // a second stop is harmless
    ASSERT_EQ(cnaDestroyPortTest(test), CNA_STATUS_OK);
    // After destroy the handle is unknown to all three calls, so a second destroy is refused
    // instead of releasing the record twice.
    EXPECT_EQ(cnaGetPortTestStatus(test, &status), CNA_STATUS_INVALID_HANDLE);
    EXPECT_EQ(cnaStopPortTest(test), CNA_STATUS_INVALID_HANDLE);
    EXPECT_EQ(cnaDestroyPortTest(test), CNA_STATUS_INVALID_HANDLE);
}

namespace {

// Written by worker threads while the test thread reads it, hence atomic. The tests never reset
// this or the count below, so their exact expectations count from a fresh process.
std::atomic<int> gSteps{0};
std::atomic<int> gContextsReleased{0};

// The thread calls this again and again until it is stopped, so a growing count means a living
// worker. The short sleep keeps it from spinning.
void countingStep(tvThread*, void*, uint32_t*) {
    ++gSteps;
    tvSleep(1);
}

class CountedContext : public TestContext {
public:
    // Counts how often a context is destroyed, which tells a leak (0) from a proper release (1)
    // and from a double one (2).
    ~CountedContext() override { ++gContextsReleased; }
};

}  // namespace

TEST_F(DemoDiagnostics, StopEndsTheWorkerAndDestroyReleasesTheContext) {
    load();
    TestRecord record = {};
    record.testType = CNA_TEST_ID_IPV4_PING;
    record.state = CNA_TEST_STATE_RUNNING;
    // Allocated here but released by cnaDestroyPortTest; the test must not delete it.
    record.context = new CountedContext;
    // The thread has to exist before the record is added, because the handle table is given the
    // worker pointer as part of the record. At least two steps are then awaited, so that the stop
    // meets a worker that is really looping.
    ASSERT_EQ(tvCreateThread(&record.worker, countingStep, nullptr), 1u);
    CNA_HANDLE test = addTest(record);
    while (gSteps.load() < 2) tvSleep(1);

    ASSERT_EQ(cnaStopPortTest(test), CNA_STATUS_OK);
    // Read after the stop has returned. If stop did not wait for the worker to end, a late step
    // could still raise the count.
    int stepsAtStop = gSteps.load();
    // Long enough for a surviving worker, which sleeps 1 between steps, to add several more.
    tvSleep(20);
    EXPECT_EQ(gSteps.load(), stepsAtStop);  // the worker is gone
    TestRecord copy;
    // Reads the stored record, since the local one still holds the old worker pointer.
    ASSERT_EQ(cnaParseTestHandle(test, &copy), CNA_STATUS_OK);
    // Stop clears the pointer once the thread is ended, so destroy has no worker left to end a
    // second time.
    EXPECT_EQ(copy.worker, nullptr);
    EXPECT_EQ(gContextsReleased.load(), 0);  // the context stays until destroy

    ASSERT_EQ(cnaDestroyPortTest(test), CNA_STATUS_OK);
    EXPECT_EQ(gContextsReleased.load(), 1);
    // No port was opened in this test, so the table must be empty again.
    EXPECT_EQ(cnaHandleCount(), 0u);
}

TEST_F(DemoDiagnostics, DestroyStopsARunningWorker) {
    load();
    TestRecord record = {};
    record.testType = CNA_TEST_ID_INTERNAL_LOOPBACK;
    record.state = CNA_TEST_STATE_RUNNING;
    record.context = new CountedContext;
    ASSERT_EQ(tvCreateThread(&record.worker, countingStep, nullptr), 1u);
    CNA_HANDLE test = addTest(record);
    // No stop comes first: destroy must end the worker itself before it releases the context that
    // a worker may be using.
    ASSERT_EQ(cnaDestroyPortTest(test), CNA_STATUS_OK);
    // Taken only after destroy returns; an equal count later means that no step ran beyond that
    // point.
    int stepsAtDestroy = gSteps.load();
    tvSleep(20);
    EXPECT_EQ(gSteps.load(), stepsAtDestroy);
    EXPECT_EQ(gContextsReleased.load(), 1);
    EXPECT_EQ(cnaDestroyPortTest(test), CNA_STATUS_INVALID_HANDLE);
}

namespace {

// Zero until the test publishes the handle. The worker is already running before the handle
// exists, so its step has to wait for this.
std::atomic<uint32_t> gOwnHandle{0};
// The value 0xFFFF means that no stop has been tried yet. It makes the worker try just once and
// tells the test thread when the answer is there.
std::atomic<uint32_t> gOwnStopStatus{0xFFFF};

// As a callback of its own test would: stop the test from its worker.
void selfStoppingStep(tvThread*, void*, uint32_t*) {
    uint32_t handle = gOwnHandle.load();
    // Runs on the very thread that the stop would have to wait for, and a thread cannot wait for
    // its own end.
    if (handle != 0 && gOwnStopStatus.load() == 0xFFFF) gOwnStopStatus = cnaStopPortTest(handle);
    tvSleep(1);
}

}  // namespace

TEST_F(DemoDiagnostics, AStopFromTheTestsOwnWorkerLeavesTheWorkerToDestroy) {
    load();
    TestRecord record = {};
    record.testType = CNA_TEST_ID_IPV4_PING;
    record.state = CNA_TEST_STATE_RUNNING;
    record.context = new CountedContext;
    ASSERT_EQ(tvCreateThread(&record.worker, selfStoppingStep, nullptr), 1u);
    // Order matters: the worker must be in the record when it is added, and only then can the
    // handle be given to the worker through gOwnHandle.
    CNA_HANDLE test = addTest(record);
    gOwnHandle = test;
    while (gOwnStopStatus.load() == 0xFFFF) tvSleep(1);
    // The error reports that the worker was not ended, although the test is already marked as
    // stopped, as the record below shows.
    EXPECT_EQ(gOwnStopStatus.load(), CNA_STATUS_MUTEX_ERROR);
    TestRecord copy;
    ASSERT_EQ(cnaParseTestHandle(test, &copy), CNA_STATUS_OK);
    EXPECT_NE(copy.worker, nullptr);  // still there, so destroy can end it
    EXPECT_EQ(copy.state, CNA_TEST_STATE_STOPPED);
    // The worker is still running at this point, so the context has to stay alive.
    EXPECT_EQ(gContextsReleased.load(), 0);
    // Called from the test's thread, which can wait for the worker; after that the context is
    // released, once.
    ASSERT_EQ(cnaDestroyPortTest(test), CNA_STATUS_OK);
    EXPECT_EQ(gContextsReleased.load(), 1);
}

// Callers share these structures in binary form, so a moved field or a changed size would break
// them without a compile error.
TEST(TestRecordLayout, ConfigurationAndStatusRecords) {
    EXPECT_EQ(offsetof(CNA_TEST_CONFIG, Ping.PingCount), 4u);
    // Ping and Loopback share the same storage behind the 4-byte TestID, so both begin at offset 4
    // and only the TestID tells which one is meant.
    EXPECT_EQ(offsetof(CNA_TEST_CONFIG, Loopback.Count), 4u);
    EXPECT_EQ(offsetof(CNA_TEST_CONFIG, Ping.PacketSize), 8u);
    EXPECT_EQ(offsetof(CNA_TEST_CONFIG, Ping.Timeout), 12u);
    EXPECT_EQ(offsetof(CNA_TEST_CONFIG, Ping.TargetAddress), 16u);
    // The target address starts at 16 and takes 24 bytes, which puts TTL at 40.
    EXPECT_EQ(offsetof(CNA_TEST_CONFIG, Ping.TTL), 40u);
    EXPECT_EQ(offsetof(CNA_TEST_CONFIG, Loopback.StopOnError), 40u);  // the first byte of TTL's place
    EXPECT_EQ(offsetof(CNA_TEST_CONFIG, Loopback.Continuous), 41u);
    EXPECT_EQ(sizeof(CNA_TEST_CONFIG), 96u);
    // Five 32-bit fields: the type, three counters and the state.
    EXPECT_EQ(sizeof(CNA_TEST_STATUS), 20u);
    EXPECT_EQ(sizeof(CNA_PING_RESULT_EVENT), 24u);
    EXPECT_EQ(sizeof(CNA_LOOPBACK_PROGRESS_EVENT), 28u);
    // The record keeps its fields in their order, the configuration last.
    EXPECT_LT(offsetof(TestRecord, worker), offsetof(TestRecord, context));
    EXPECT_LT(offsetof(TestRecord, context), offsetof(TestRecord, testType));
    EXPECT_EQ(offsetof(TestRecord, passCount), offsetof(TestRecord, testType) + 4);
    // The type and three counters of 4 bytes each come before the state, 16 bytes in all; the
    // configuration follows at 20. This part therefore has the same layout as CNA_TEST_STATUS.
    EXPECT_EQ(offsetof(TestRecord, state), offsetof(TestRecord, testType) + 16);
    EXPECT_EQ(offsetof(TestRecord, config), offsetof(TestRecord, testType) + 20);
    // Not an equality, because padding for the pointers' alignment may follow the configuration.
    EXPECT_LE(offsetof(TestRecord, config) + sizeof(CNA_TEST_CONFIG), sizeof(TestRecord));
}

TEST(TestHandles, AddNeedsAPlaceForTheHandle) {
    TestRecord record = {};
    // Without a place for the handle the caller could never destroy the record, so it must not be
    // stored; the count of 0 confirms that.
    EXPECT_EQ(cnaAddTestHandle(record, nullptr), CNA_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(cnaHandleCount(), 0u);
    TestRecord copy;
    EXPECT_EQ(cnaParseTestHandle(1, &copy), CNA_STATUS_INVALID_HANDLE);
}

// ------------------------------------------------------------ beacon

TEST_F(DemoDiagnostics, BeaconStateIsKeptOncePerAdapterUnderPort0) {
    // The key for port 0 serves the whole adapter. Reading port 1 of adapter 0 with port 0's key
    // at 5 gives on, while a key under port 1 alone is reported as not found.
    struct Case {
        const char* what;
        std::string keys;
        uint32_t adapter, port;
        // A state of 77 is the marker set before the call: on an error the caller's variable must
        // keep its value.
        uint32_t status, state;
    } cases[] = {
        {"5 is on, port 0", portKey(0, 0, "beacon") + "=5\n", 0, 0, CNA_STATUS_OK, CNA_BEACON_ON},
        {"5 is on, port 1", portKey(0, 0, "beacon") + "=5\n", 0, 1, CNA_STATUS_OK, CNA_BEACON_ON},
        {"0 is off, port 1", portKey(0, 0, "beacon") + "=0\n", 0, 1, CNA_STATUS_OK, CNA_BEACON_OFF},
        {"port 1's own key is not read", portKey(0, 0, "beacon") + "=0\n" + portKey(0, 1, "beacon") + "=1\n", 0, 1,
         CNA_STATUS_OK, CNA_BEACON_OFF},
        {"one adapter's beacon is not another's", portKey(0, 0, "beacon") + "=1\n", 1, 0,
         CNA_STATUS_DEMO_PROPERTY_NOT_FOUND, 77},
        {"only port 1 has a key", portKey(1, 1, "beacon") + "=1\n", 1, 1, CNA_STATUS_DEMO_PROPERTY_NOT_FOUND, 77},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        load(c.keys);
        CNA_HANDLE portHandle = openPortByAdapter(c.adapter, c.port);
        uint32_t state = 77;
        EXPECT_EQ(cnaGetPortBeaconStatus(portHandle, &state), c.status);
        EXPECT_EQ(state, c.state);
        // Each row needs its own demo data, so the library is unloaded before the machine it works
        // on is dropped and the next load() builds a new one.
        cnaFreeLibrary();
        machine_.reset();
    }
}

TEST_F(DemoDiagnostics, BeaconGetRefusesBadHandlesAndPlaces) {
    load(portKey(0, 0, "beacon") + "=1\n");
    CNA_HANDLE portHandle = openPortByAdapter(0, 0);
    uint32_t state = 77;
    // The handle and the stored beacon are both good here, so only the missing place can be the
    // cause.
    EXPECT_EQ(cnaGetPortBeaconStatus(portHandle, nullptr), CNA_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(cnaGetPortBeaconStatus(4242, &state), CNA_STATUS_INVALID_HANDLE);
    EXPECT_EQ(cnaGetPortBeaconStatus(1, &state), CNA_STATUS_INVALID_HANDLE);  // the adapter handle
    EXPECT_EQ(state, 77u);
}

TEST_F(DemoDiagnostics, SettingTheBeaconIsNotSupportedAndChangesNothing) {
    load(portKey(0, 0, "beacon") + "=0\n");
    // Port 1 is used on purpose: its state comes from port 0's key, so a write under either port
    // would show in the comparison below.
    CNA_HANDLE portHandle = openPortByAdapter(0, 1);
    std::string before = content();
    struct Case {
        CNA_HANDLE handle;
        uint32_t state, status;
    } cases[] = {
        {portHandle, CNA_BEACON_ON, CNA_STATUS_NOT_SUPPORTED},
        {portHandle, CNA_BEACON_OFF, CNA_STATUS_NOT_SUPPORTED},
        {4242, CNA_BEACON_ON, CNA_STATUS_INVALID_HANDLE},
        // A state other than on or off is refused before the handle is looked at.
        {portHandle, 0, CNA_STATUS_INVALID_PARAMETER},
        {portHandle, 3, CNA_STATUS_INVALID_PARAMETER},
        {4242, 0, CNA_STATUS_INVALID_PARAMETER},
        {4242, 0xFFFFFFFF, CNA_STATUS_INVALID_PARAMETER},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cnaSetPortBeaconStatus(c.handle, c.state), c.status) << c.handle << " " << c.state;
    // Covers the accepted-looking requests too: switching on a beacon stored as 0 must leave the
    // data as it was.
    EXPECT_EQ(content(), before);
    uint32_t state = 0;
    EXPECT_EQ(cnaGetPortBeaconStatus(portHandle, &state), CNA_STATUS_OK);
    EXPECT_EQ(state, CNA_BEACON_OFF);
}

TEST_F(NormalDiagnostics, BeaconOutsideDemoMode) {
    LogCapture log;
    // The handle is known but the host has no matching port, which separates a failure on the host
    // from a bad handle.
    CNA_HANDLE portHandle = addPort();
    uint32_t state = 77;
    // The state is never known from an adapter.
    EXPECT_EQ(cnaGetPortBeaconStatus(portHandle, &state), CNA_STATUS_NOT_SUPPORTED);
    EXPECT_EQ(cnaGetPortBeaconStatus(4242, &state), CNA_STATUS_INVALID_HANDLE);
    EXPECT_EQ(cnaGetPortBeaconStatus(portHandle, nullptr), CNA_STATUS_INVALID_PARAMETER);
    // All three refusals above must leave the marker alone.
    EXPECT_EQ(state, 77u);
    // A host without the NIC utility has no name for the port in it.
    EXPECT_EQ(cnaSetPortBeaconStatus(portHandle, CNA_BEACON_ON), 5u);
    // With a valid state the handle is judged; with state 3 on the same handle, the state is
    // refused first.
    EXPECT_EQ(cnaSetPortBeaconStatus(4242, CNA_BEACON_ON), CNA_STATUS_INVALID_HANDLE);
    EXPECT_EQ(cnaSetPortBeaconStatus(4242, 3), CNA_STATUS_INVALID_PARAMETER);
    EXPECT_TRUE(log.has("getPortTVNICInstanceName() returned error 5"));
}

// ------------------------------------------------------------ diagnostic loopback

TEST_F(DemoDiagnostics, DiagLoopbackIsNotSupportedInDemoMode) {
    load();
    LogCapture log;
    // A real demo port, so the refusal comes from demo mode and not from the handle.
    CNA_HANDLE portHandle = openPortByAdapter(1, 1);
    unsigned char result[256];
    std::memset(result, 0xAB, sizeof result);
    EXPECT_EQ(cnaRunDiagLoopback(portHandle, 1, 2, 3, 4, 5, 6, result), CNA_STATUS_NOT_SUPPORTED);
    // An unknown handle is still told apart from a good one, so the handle is checked before the
    // demo answer is given.
    EXPECT_EQ(cnaRunDiagLoopback(4242, 1, 2, 3, 4, 5, 6, result), CNA_STATUS_INVALID_HANDLE);
    EXPECT_TRUE(allBytes(result, sizeof result, 0xAB));
    // A missing result record is refused first, even in demo mode.
    EXPECT_EQ(cnaRunDiagLoopback(portHandle, 1, 2, 3, 4, 5, 6, nullptr), CNA_STATUS_INVALID_PARAMETER);
    // Both the handle and the place are bad, and the place wins.
    EXPECT_EQ(cnaRunDiagLoopback(4242, 1, 2, 3, 4, 5, 6, nullptr), CNA_STATUS_INVALID_PARAMETER);
    EXPECT_TRUE(log.has("status ptr may not be null"));
}

TEST_F(NormalDiagnostics, DiagLoopbackOutsideDemoMode) {
    CNA_HANDLE portHandle = addPort();
    unsigned char result[32];
    // The host has no device to open.
    EXPECT_EQ(cnaRunDiagLoopback(portHandle, 1, 2, 3, 4, 5, 6, result), CNA_STATUS_SYSTEM_CALL_FAILED);
    // The handle is resolved before a device is opened, so this does not end as a failed system
    // call like the one above.
    EXPECT_EQ(cnaRunDiagLoopback(4242, 1, 2, 3, 4, 5, 6, result), CNA_STATUS_INVALID_HANDLE);
    EXPECT_EQ(cnaRunDiagLoopback(portHandle, 1, 2, 3, 4, 5, 6, nullptr), CNA_STATUS_INVALID_PARAMETER);
}
