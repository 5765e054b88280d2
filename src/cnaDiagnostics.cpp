// Port diagnostics: the background port tests and their handles, the port
// beacon and the adapter's diagnostic loopback.
#include "cnaDiagnostics.h"

#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "cnaHandles.h"
#include "demo/diagnostics.h"
#include "device/diagnostics.h"
#include "eventLog.h"
#include "exportCall.h"
#include "netzelapi.h"
#include "tvThreads.h"

namespace cna {

namespace {

constexpr uint32_t kPingMinPacketSize = 12;
constexpr uint32_t kPingMaxPacketSize = 2048;
constexpr uint32_t kPingMinCount = 1;
constexpr uint32_t kPingMaxCount = 1000;
constexpr uint32_t kPingMaxTtl = 255;

// A loopback that is neither continuous nor given a count would never
// reach its end.
uint32_t checkLoopbackConfig(const CNA_TEST_CONFIG& testCfg) {
    if (testCfg.Loopback.Continuous == 0 && testCfg.Loopback.Count == 0) {
        LOG_ERROR("cnaStartPortTest: testCfg.Loopback.Count is too small %u < %u", testCfg.Loopback.Count, 1u);
        return CNA_STATUS_OUT_OF_RANGE;
    }
    return CNA_STATUS_OK;
}

// ------------------------------------------------------------ the test handle exports

uint32_t readPortTestStatus(uint32_t testHandle, CNA_TEST_STATUS* status) {
    TestRecord copy;
    uint32_t result = cnaParseTestHandle(testHandle, &copy);
    if (result != CNA_STATUS_OK) return result;
    *status = testStatusOf(copy);
    return CNA_STATUS_OK;
}

// Stops and destroys in progress, by test handle. A destroy waits for the
// stops that are joining the worker before it releases the context the
// worker uses, and the handle stays taken until then, so its number names
// no other test while an event of this one may still come.
struct Ending {
    uint32_t stoppers = 0;
    bool destroying = false;
};
std::mutex gEndingsMutex;
std::condition_variable gStopEnded;
std::map<uint32_t, Ending> gEndings;  // an entry only while one of the two is set

bool beingDestroyed(uint32_t testHandle) {
    std::lock_guard<std::mutex> guard(gEndingsMutex);
    auto found = gEndings.find(testHandle);
    return found != gEndings.end() && found->second.destroying;
}

// The worker is taken out of the record under the lock, so that of two
// stops (or a stop and a destroy) only one ever stops it. A stop from the
// test's own worker (one of its callbacks) cannot wait for itself: the
// worker ends after its current step and a later destroy joins it.
uint32_t stopPortTest(uint32_t testHandle) {
    tvThread* worker = nullptr;
    {
        ProcessLockGuard lock;
        if (!lock.owns()) {
            LOG_DEBUG("cnaStopPortTest: tvCloseLock( gProcessLock ) failed");
            return CNA_STATUS_MUTEX_ERROR;
        }
        TestRecord* record = nullptr;
        if (cnaGetTestHandleData(testHandle, &record) != CNA_STATUS_OK || beingDestroyed(testHandle)) {
            LOG_DEBUG("cnaStopPortTest: cnaGetTestHandleData() failed");
            return CNA_STATUS_INVALID_HANDLE;
        }
        record->state = CNA_TEST_STATE_STOPPED;
        if (record->context != nullptr) record->context->cancel();
        if (tvIsWorkerThread(record->worker)) {
            tvRequestStop(record->worker);
            return CNA_STATUS_MUTEX_ERROR;
        }
        worker = std::exchange(record->worker, nullptr);
        if (worker == nullptr) return CNA_STATUS_OK;
        std::lock_guard<std::mutex> guard(gEndingsMutex);
        ++gEndings[testHandle].stoppers;
    }
    // Waits for the current step without a limit; the context stays, so the
    // status remains readable until the test is destroyed.
    tvStopThread(worker, nullptr, 0);
    {
        std::lock_guard<std::mutex> guard(gEndingsMutex);
        auto found = gEndings.find(testHandle);
        if (found != gEndings.end() && --found->second.stoppers == 0 && !found->second.destroying)
            gEndings.erase(found);
    }
    gStopEnded.notify_all();
    return CNA_STATUS_OK;
}

// A destroy from the test's own worker cannot join it: it asks the worker
// to end and leaves the handle for a destroy from another thread. A second
// destroy while one is in progress finds the test gone.
uint32_t destroyPortTest(uint32_t testHandle) {
    TestRecord copy;
    uint32_t status = cnaParseTestHandle(testHandle, &copy);
    if (status == CNA_STATUS_OK && beingDestroyed(testHandle)) status = CNA_STATUS_INVALID_HANDLE;
    if (status != CNA_STATUS_OK) {
        LOG_ERROR("cnaDestroyPortTest: cnaParseTestHandle() failed with error %u", status);
        return status;
    }
    tvThread* worker = nullptr;
    std::unique_ptr<TestContext> context;
    {
        ProcessLockGuard lock(true);
        if (!lock.owns()) return CNA_STATUS_MUTEX_ERROR;
        TestRecord* record = nullptr;
        if (cnaGetTestHandleData(testHandle, &record) != CNA_STATUS_OK) return CNA_STATUS_INVALID_HANDLE;
        std::lock_guard<std::mutex> guard(gEndingsMutex);
        Ending& ending = gEndings[testHandle];
        if (ending.destroying) return CNA_STATUS_INVALID_HANDLE;
        if (record->context != nullptr) record->context->cancel();
        if (tvIsWorkerThread(record->worker)) {
            tvRequestStop(record->worker);
            if (ending.stoppers == 0) gEndings.erase(testHandle);
            return CNA_STATUS_MUTEX_ERROR;
        }
        ending.destroying = true;
        worker = std::exchange(record->worker, nullptr);
        context.reset(std::exchange(record->context, nullptr));
    }
    // The step ends at once (its tool run or its wait was cancelled).
    if (worker != nullptr) tvStopThread(worker, nullptr, 0);
    {
        std::unique_lock<std::mutex> guard(gEndingsMutex);
        gStopEnded.wait(guard, [testHandle] { return gEndings[testHandle].stoppers == 0; });
    }
    {
        // Removed while the destroy is still marked, so no stop or destroy
        // in between finds the test half gone.
        ProcessLockGuard lock(true);
        status = lock.owns() ? cnaRemoveHandleOfKind(HANDLE_KIND_TEST, testHandle) : CNA_STATUS_MUTEX_ERROR;
        std::lock_guard<std::mutex> guard(gEndingsMutex);
        gEndings.erase(testHandle);
    }
    context.reset();
    return status;
}

}  // namespace

// ------------------------------------------------------------ test handles

uint32_t cnaAddTestHandle(const TestRecord& record, uint32_t* testHandle) {
    if (testHandle == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    return cnaAddHandleRecord(HANDLE_KIND_TEST, record, testHandle);
}

uint32_t cnaGetTestHandleData(uint32_t testHandle, TestRecord** record) {
    if (record == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    std::shared_ptr<void> found;
    uint32_t status = cnaFindHandleLocked(HANDLE_KIND_TEST, testHandle, &found);
    if (status != CNA_STATUS_OK) return status;
    // The registry keeps the record alive while the caller holds the lock.
    *record = static_cast<TestRecord*>(found.get());
    return CNA_STATUS_OK;
}

uint32_t cnaParseTestHandle(uint32_t testHandle, TestRecord* copy) {
    if (copy == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    ProcessLockGuard lock(true);
    if (!lock.owns()) return CNA_STATUS_MUTEX_ERROR;
    TestRecord* record = nullptr;
    uint32_t status = cnaGetTestHandleData(testHandle, &record);
    if (status != CNA_STATUS_OK) return status;
    *copy = *record;
    return CNA_STATUS_OK;
}

CNA_TEST_STATUS testStatusOf(const TestRecord& record) {
    CNA_TEST_STATUS status;
    status.testType = record.testType;
    status.passCount = record.passCount;
    status.failCount = record.failCount;
    status.timeoutCount = record.timeoutCount;
    status.state = record.state;
    return status;
}

uint32_t checkPortTestConfig(const CNA_TEST_CONFIG& testCfg) {
    switch (testCfg.TestID) {
    case CNA_TEST_ID_INTERNAL_LOOPBACK:
        return checkLoopbackConfig(testCfg);
    case CNA_TEST_ID_IPV4_PING: {
        uint32_t status = cnaValidateIPv4PingTestConfig(testCfg);
        if (status != CNA_STATUS_OK) {
            LOG_DEBUG("cnaStartPortTest: validateIPv4PingTestConfig() returned error %u", status);
            return CNA_STATUS_OUT_OF_RANGE;
        }
        return CNA_STATUS_OK;
    }
    default:
        LOG_ERROR("cnaStartPortTest: testCfg.TestID not supported %u", testCfg.TestID);
        return CNA_STATUS_NOT_SUPPORTED;
    }
}

uint32_t checkLoopbackResult(const void* result) {
    if (result != nullptr) return CNA_STATUS_OK;
    LOG_ERROR("status ptr may not be null");
    return CNA_STATUS_INVALID_PARAMETER;
}

uint32_t cnaValidateIPv4PingTestConfig(const CNA_TEST_CONFIG& testCfg) {
    const CNA_PING_TEST_CONFIG& ping = testCfg.Ping;
    if (ping.PacketSize < kPingMinPacketSize) {
        LOG_ERROR("cnaValidateIPv4PingTestConfig: testCfg.Ping.PacketSize is too small %u < %u", ping.PacketSize,
                  kPingMinPacketSize);
        return CNA_STATUS_OUT_OF_RANGE;
    }
    if (ping.PacketSize > kPingMaxPacketSize) {
        LOG_ERROR("cnaValidateIPv4PingTestConfig: testCfg.Ping.PacketSize is too large %u < %u", ping.PacketSize,
                  kPingMaxPacketSize);
        return CNA_STATUS_OUT_OF_RANGE;
    }
    if (ping.PingCount < kPingMinCount) {
        LOG_ERROR("cnaValidateIPv4PingTestConfig: testCfg.Ping.PingCount is too small %u < %u", ping.PingCount,
                  kPingMinCount);
        return CNA_STATUS_OUT_OF_RANGE;
    }
    if (ping.PingCount > kPingMaxCount) {
        LOG_ERROR("cnaValidateIPv4PingTestConfig: testCfg.Ping.PingCount is too large %u < %u", ping.PingCount,
                  kPingMaxCount);
        return CNA_STATUS_OUT_OF_RANGE;
    }
    // A reply could never come in time.
    if (ping.Timeout == 0) {
        LOG_ERROR("cnaValidateIPv4PingTestConfig: testCfg.Ping.Timeout is too small %u < %u", ping.Timeout, 1u);
        return CNA_STATUS_OUT_OF_RANGE;
    }
    if (ping.TargetAddress.kind != CNA_IPADDR_KIND_IPV4) {
        LOG_ERROR("cnaValidateIPv4PingTestConfig: testCfg.Ping.TargetAddress must be ipv4 [%s]",
                  cnaIPAddrToStr(ping.TargetAddress));
        return CNA_STATUS_OUT_OF_RANGE;
    }
    if (ping.TTL > kPingMaxTtl) {
        LOG_ERROR("cnaValidateIPv4PingTestConfig: testCfg.Ping.TTL is too large %u < %u", ping.TTL, kPingMaxTtl);
        return CNA_STATUS_OUT_OF_RANGE;
    }
    return CNA_STATUS_OK;
}

}  // namespace cna

// ------------------------------------------------------------ exports

extern "C" {

CNA_EXPORT uint32_t cnaStartPortTest(CNA_HANDLE portHandle, CNA_TEST_CONFIG testCfg, CNA_HANDLE* testHandle) {
    return cna::Export("cnaStartPortTest")
        .require(testHandle)
        .clear(testHandle)
        .dispatch(cna::demo::startPortTest, cna::device::startPortTest, portHandle, testCfg, testHandle);
}

CNA_EXPORT uint32_t cnaGetPortTestStatus(CNA_HANDLE testHandle, CNA_TEST_STATUS* status) {
    return cna::Export("cnaGetPortTestStatus")
        .require(status)
        .test(testHandle)
        .run(cna::readPortTestStatus, testHandle, status);
}

// Stop and destroy resolve the handle themselves, under the process lock
// they change the record in, and log what they cannot find.
CNA_EXPORT uint32_t cnaStopPortTest(CNA_HANDLE testHandle) {
    return cna::Export("cnaStopPortTest").run(cna::stopPortTest, testHandle);
}

CNA_EXPORT uint32_t cnaDestroyPortTest(CNA_HANDLE testHandle) {
    return cna::Export("cnaDestroyPortTest").run(cna::destroyPortTest, testHandle);
}

CNA_EXPORT uint32_t cnaGetPortBeaconStatus(CNA_HANDLE portHandle, uint32_t* state) {
    return cna::Export("cnaGetPortBeaconStatus")
        .require(state)
        .port(portHandle)
        .dispatch(cna::demo::getPortBeaconStatus, cna::device::getPortBeaconStatus, portHandle, state);
}

CNA_EXPORT uint32_t cnaSetPortBeaconStatus(CNA_HANDLE portHandle, uint32_t state) {
    return cna::Export("cnaSetPortBeaconStatus")
        .requireThat(state == CNA_BEACON_ON || state == CNA_BEACON_OFF)
        .port(portHandle)
        .dispatch(cna::demo::setPortBeaconStatus, cna::device::setPortBeaconStatus, portHandle, state);
}

CNA_EXPORT uint32_t cnaRunDiagLoopback(CNA_HANDLE portHandle, uint16_t parameter1, uint32_t parameter2,
                                       uint16_t parameter3, uint32_t parameter4, uint16_t parameter5,
                                       uint16_t parameter6, void* result) {
    return cna::Export("cnaRunDiagLoopback")
        .dispatch(cna::demo::runDiagLoopback, cna::device::runDiagLoopback, portHandle, parameter1, parameter2,
                  parameter3, parameter4, parameter5, parameter6, result);
}

}  // extern "C"
