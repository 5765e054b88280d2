// Normal branches of the port test, beacon and diagnostic loopback exports.
#include "device/diagnostics.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "cnaDiagnostics.h"
#include "cnaHandles.h"
#include "cnaInterfaces.h"
#include "cnaPorts.h"
#include "cnaSubProc.h"
#include "cnaUtil.h"
#include "device/adapters.h"
#include "device/ipProperties.h"
#include "device/nicTool.h"
#include "device/pingTest.h"
#include "eventLog.h"
#include "exportCall.h"
#include "platform/device_library.h"
#include "tvThreads.h"

namespace cna::device {

namespace {

constexpr size_t kToolPathBytes = 1024;
constexpr int32_t kInstanceNameBytes = 32;
// The utility prints its banner first: a run without it never reached it.
constexpr std::string_view kNicToolBanner = "Tavlek Nic Utility";

uint32_t resolvePort(CNA_HANDLE portHandle) {
    uint32_t deviceNumber = 0;
    uint32_t portIndex = 0;
    return getPortIndex(portHandle, &deviceNumber, &portIndex);
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool hasBanner(std::string_view output) {
    return scanToolOutput(output, [](std::string_view line) { return startsWith(line, kNicToolBanner); });
}

// ---- the internal loopback test ---------------------------------------------------

constexpr std::string_view kLoopbackPassed = "Passed loopback test.";

// What a loopback test keeps: its handle, the port's name in the NIC
// utility, and the control of its current tool run, through which a stop
// ends that run (the runner signals only its own, unreaped child).
class LoopbackContext : public TestContext {
public:
    LoopbackContext(uint32_t handle, const char* name) : testHandle(handle) {
        std::snprintf(instanceName, sizeof instanceName, "%s", name);
    }
    void cancel() override { control.stop.store(true); }

    uint32_t testHandle;
    char instanceName[kInstanceNameBytes] = {};
    ToolRunControl control;
};

// One run of the utility's loopback diagnostic: 0 with the run counted and
// whether it passed; 35 when the utility is missing; 12 when it could not
// be started; 14 when the run failed or was ended by a stop.
uint32_t tvnicRunInternalLoopback(LoopbackContext& context, uint32_t* runCount, uint32_t* passed) {
    char path[kToolPathBytes] = {};
    uint32_t status = getDriverUtilPath(kNicTool, path, sizeof path);
    if (status != CNA_STATUS_OK) {
        LOG_DEBUG("tvnicRunInternalLoopback: error finding file tvnic.exe %lu", static_cast<unsigned long>(status));
        return status == 5 ? CNA_STATUS_NIC_TOOL_NOT_FOUND : status;
    }
    const std::vector<std::string> argv{path, context.instanceName, "-diag", "--loopback"};
    std::string output;
    ToolProcessInfo info;
    status = executeCommand(argv, &output, &info, &context.control);
    if (status != CNA_STATUS_OK) {
        LOG_DEBUG("tvnicRunInternalLoopback: executeCommand(%s) failed with error %u", path, status);
        return status;
    }
    if (info.processId == 0) return CNA_STATUS_ACCESS_DENIED;
    *runCount = 1;
    *passed = scanToolOutput(output, [](std::string_view line) { return startsWith(line, kLoopbackPassed); }) ? 1 : 0;
    return CNA_STATUS_OK;
}

void postLoopbackProgress(uint32_t testHandle, const TestRecord& record) {
    auto* event = static_cast<CNA_LOOPBACK_PROGRESS_EVENT*>(CoreMallocZeroed(sizeof(CNA_LOOPBACK_PROGRESS_EVENT)));
    if (event == nullptr) return;
    event->kind = CNA_EVENT_LOOPBACK_PROGRESS;
    event->testHandle = testHandle;
    event->status = testStatusOf(record);
    cnaPostEvent(event);
}

void internalLoopBackThreadFunction(tvThread*, void* argument, uint32_t* done) {
    LoopbackContext& context = *static_cast<LoopbackContext*>(argument);
    uint32_t runCount = 0;
    uint32_t passed = 0;
    uint32_t status = tvnicRunInternalLoopback(context, &runCount, &passed);
    // A run ended by a stop says nothing about the port.
    if (context.control.stop.load()) {
        *done = 1;
        return;
    }
    TestRecord copy;
    {
        ProcessLockGuard lock;
        if (!lock.owns()) {
            LOG_DEBUG("InternalLoopBackThreadFunction: tvCloseLock() failed");
            *done = 1;
            return;
        }
        TestRecord* record = nullptr;
        if (cnaGetTestHandleData(context.testHandle, &record) != CNA_STATUS_OK) {
            LOG_DEBUG("InternalLoopBackThreadFunction: cnaGetTestHandleData() failed");
            *done = 1;
            return;
        }
        if (status != CNA_STATUS_OK) {
            record->state = CNA_TEST_STATE_ERROR;
            *done = 1;
        } else {
            record->passCount += passed;
            record->failCount += runCount - passed;
            record->timeoutCount = 0;
            const CNA_LOOPBACK_TEST_CONFIG& config = record->config.Loopback;
            if (record->state == CNA_TEST_STATE_RUNNING) {
                if (config.Continuous == 0 && record->passCount + record->failCount >= config.Count) {
                    LOG_DEBUG("InternalLoopBackThreadFunction: test complete passed=%u failed=%u", record->passCount,
                              record->failCount);
                    record->state = record->failCount != 0 ? CNA_TEST_STATE_FAILED : CNA_TEST_STATE_PASSED;
                    *done = 1;
                } else if (config.StopOnError != 0 && record->failCount != 0) {
                    LOG_DEBUG("InternalLoopBackThreadFunction: test stopped on error.  passed=%u failed=%u",
                              record->passCount, record->failCount);
                    record->state = CNA_TEST_STATE_ERROR;
                    *done = 1;
                }
            }
        }
        copy = *record;
    }
    postLoopbackProgress(context.testHandle, copy);
}

uint32_t startInternalLoopbackTest(uint32_t testHandle, const char* instanceName) {
    std::unique_ptr<LoopbackContext> context(new (std::nothrow) LoopbackContext(testHandle, instanceName));
    if (!context) return CNA_STATUS_NO_MEMORY;
    ProcessLockGuard lock;
    if (!lock.owns()) {
        LOG_DEBUG("startInternalLoopbackTest: tvCloseLock( gProcessLock ) failed");
        return CNA_STATUS_MUTEX_ERROR;
    }
    TestRecord* record = nullptr;
    if (cnaGetTestHandleData(testHandle, &record) != CNA_STATUS_OK) {
        LOG_DEBUG("startInternalLoopbackTest: cnaGetTestHandleData() failed");
        return CNA_STATUS_INVALID_HANDLE;
    }
    record->passCount = record->failCount = record->timeoutCount = 0;
    record->state = CNA_TEST_STATE_RUNNING;
    record->testType = CNA_TEST_ID_INTERNAL_LOOPBACK;
    // The worker's first step waits for the lock held here, so the record
    // is complete before it is read.
    if (tvCreateThread(&record->worker, internalLoopBackThreadFunction, context.get()) != 1) {
        LOG_DEBUG("startInternalLoopbackTest: createThread failed");
        record->worker = nullptr;
        record->state = CNA_TEST_STATE_ERROR;
        return CNA_STATUS_MUTEX_ERROR;
    }
    record->context = context.release();
    return CNA_STATUS_OK;
}

// ---- the ping test ----------------------------------------------------------------

// The ping leaves from the port interface's first IPv4 address; without
// one there is nothing to ping from, and the start ends with the lookup's
// status.
uint32_t startPing(CNA_HANDLE portHandle, const CNA_TEST_CONFIG& testCfg, uint32_t testHandle) {
    CNA_INTERFACE portInterface = {};
    uint32_t status = getPortInterface(portHandle, &portInterface);
    if (status != CNA_STATUS_OK) {
        LOG_DEBUG("cnaStartPortTest: getPortInterface() failed with error %u", status);
        return status;
    }
    CNA_IP_PROPERTIES* raw = nullptr;
    status = getIPProperties(portInterface.name, &raw);
    CallerBlock<CNA_IP_PROPERTIES> properties(raw);
    if (status != CNA_STATUS_OK || !properties) {
        LOG_DEBUG("cnaStartPortTest: cnaGetIPProperties() failed with error %u", status);
        return status != CNA_STATUS_OK ? status : CNA_STATUS_NOT_AVAILABLE;
    }
    if (properties->ipv4Address.kind != CNA_IPADDR_KIND_IPV4) {
        LOG_DEBUG("cnaStartPortTest: the port's interface has no IPv4 address");
        return CNA_STATUS_NOT_AVAILABLE;
    }
    LOG_DEBUG("cnaStartPortTest, source=ipProperties->IPv4Address %s", cnaIPAddrToStr(properties->ipv4Address));
    LOG_DEBUG("cnaStartPortTest,  dest=testCfg.Ping.TargetAddress %s", cnaIPAddrToStr(testCfg.Ping.TargetAddress));
    uint32_t source = 0;
    std::memcpy(&source, properties->ipv4Address.address, sizeof source);
    status = startIPv4PingTest(testHandle, source);
    if (status != CNA_STATUS_OK) LOG_DEBUG("cnaStartPortTest: cnaStartIPV4PingTest() failed with error %u", status);
    return status;
}

}  // namespace

// The settings are refused before the port is looked at. A start that
// fails leaves no handle behind.
uint32_t startPortTest(CNA_HANDLE portHandle, CNA_TEST_CONFIG testCfg, CNA_HANDLE* testHandle) {
    uint32_t status = checkPortTestConfig(testCfg);
    if (status != CNA_STATUS_OK) return status;
    status = resolvePort(portHandle);
    if (status != CNA_STATUS_OK) return status;
    char instanceName[kInstanceNameBytes] = {};
    if (testCfg.TestID == CNA_TEST_ID_INTERNAL_LOOPBACK) {
        status = getPortTVNICInstanceName(portHandle, instanceName, kInstanceNameBytes);
        if (status != CNA_STATUS_OK) {
            LOG_DEBUG("cnaStartPortTest: getPortTVNICInstanceName() returned error %u", status);
            return status;
        }
    }
    TestRecord record = {};
    record.config = testCfg;
    status = cnaAddTestHandle(record, testHandle);
    if (status != CNA_STATUS_OK) {
        LOG_ERROR("cnaStartPortTest: unable to create test object");
        *testHandle = 0;
        return status;
    }
    if (testCfg.TestID == CNA_TEST_ID_INTERNAL_LOOPBACK)
        status = startInternalLoopbackTest(*testHandle, instanceName);
    else
        status = startPing(portHandle, testCfg, *testHandle);
    if (status != CNA_STATUS_OK) {
        cnaRemoveHandleOfKind(HANDLE_KIND_TEST, *testHandle);
        *testHandle = 0;
    }
    return status;
}

// The adapter does not tell its beacon state.
uint32_t getPortBeaconStatus(CNA_HANDLE portHandle, uint32_t*) {
    uint32_t status = resolvePort(portHandle);
    return status != CNA_STATUS_OK ? status : CNA_STATUS_NOT_SUPPORTED;
}

// The NIC utility switches the port's identify light. Its answer says no
// more than that it ran: its banner is the only sign looked for.
uint32_t setPortBeaconStatus(CNA_HANDLE portHandle, uint32_t state) {
    uint32_t status = resolvePort(portHandle);
    if (status != CNA_STATUS_OK) return status;
    char instanceName[kInstanceNameBytes] = {};
    status = getPortTVNICInstanceName(portHandle, instanceName, kInstanceNameBytes);
    if (status != CNA_STATUS_OK) {
        LOG_DEBUG("getPortTVNICInstanceName() returned error %u", status);
        return status;
    }
    char path[kToolPathBytes] = {};
    status = getDriverUtilPath(kNicTool, path, sizeof path);
    if (status != CNA_STATUS_OK) {
        LOG_DEBUG("cnaSetPortBeaconStatus: error finding file tvnic.exe");
        return status;
    }
    const std::vector<std::string> argv{path, instanceName, "-diag",
                                        state == CNA_BEACON_ON ? "--blinkOn" : "--blinkOff"};
    std::string output;
    ToolProcessInfo info;
    status = executeCommand(argv, &output, &info);
    // A tool that never started left nothing to read; one that was killed
    // or hung is the runner's failure, whatever it printed before.
    if (info.processId == 0) {
        LOG_ERROR("cnaSetPortBeaconStatus: %s could not be started", kNicTool);
        return CNA_STATUS_ACCESS_DENIED;
    }
    if (status != CNA_STATUS_OK) return status;
    return hasBanner(output) ? CNA_STATUS_OK : CNA_STATUS_NIC_TOOL_NOT_FOUND;
}

// The parameters and the result record belong to the device library: they
// go through as they are, neither read nor checked here.
uint32_t runDiagLoopback(CNA_HANDLE portHandle, uint16_t parameter1, uint32_t parameter2, uint16_t parameter3,
                         uint32_t parameter4, uint16_t parameter5, uint16_t parameter6, void* result) {
    // Logged when refused, so not a prologue check; it comes before the handle.
    uint32_t status = checkLoopbackResult(result);
    if (status != CNA_STATUS_OK) return status;
    uint32_t deviceNumber = 0;
    uint32_t portIndex = 0;
    status = getPortIndex(portHandle, &deviceNumber, &portIndex);
    if (status != CNA_STATUS_OK) return status;
    const platform::DeviceLibrary& library = zelLibrary();
    platform::DeviceHandle device(library);
    if (device.open(deviceNumber) != ZE_OK) return CNA_STATUS_SYSTEM_CALL_FAILED;
    if (library.runDiagLoopback == nullptr) return CNA_STATUS_SYSTEM_CALL_FAILED;
    uint32_t zelStatus = library.runDiagLoopback(device.get(), 0, parameter1, parameter2, parameter3, parameter4,
                                                 parameter5, parameter6, static_cast<ZE_DIAG_LOOPBACK_RESULT*>(result));
    if (zelStatus != ZE_OK) {
        LOG_ERROR("ZERunDiagLoopback() returned error %u %s", zelStatus, zelErrorText(zelStatus));
        return CNA_STATUS_SYSTEM_CALL_FAILED;
    }
    return CNA_STATUS_OK;
}

}  // namespace cna::device
