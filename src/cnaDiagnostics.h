// Port tests: the record behind a test handle and the registry operations
// of that kind of handle.
#pragma once

#include <cstdint>

#include "netzelapi.h"

namespace cna {

struct tvThread;

// What a running test keeps besides its record (the ping's socket and
// buffers, the loopback's instance name). Owned by the test record and
// released by cnaDestroyPortTest once the worker has stopped.
class TestContext {
public:
    virtual ~TestContext() = default;
    // Asks the current step to end at once: the tool run it waits on is
    // ended by its runner, a wait for a reply wakes. Called under
    // gProcessLock, from any thread; it must not block.
    virtual void cancel() {}
};

// Payload of a port test handle (HANDLE_KIND_TEST). Read and changed only
// under gProcessLock.
struct TestRecord {
    uint32_t reserved;
    tvThread* worker;      // the running worker, null once stopped
    TestContext* context;  // owned, see TestContext
    uint32_t testType;     // CNA_TEST_ID_*
    uint32_t passCount;
    uint32_t failCount;
    uint32_t timeoutCount;
    uint32_t state;  // CNA_TEST_STATE_*
    CNA_TEST_CONFIG config;
};
// 128 bytes with 32-bit pointers; 64-bit pointers move the counters and
// make it 144. Copies always go by sizeof, never by a fixed length.
static_assert(sizeof(TestRecord) == (sizeof(void*) == 8 ? 144 : 128), "test record layout");

// Registers a test record; the new handle goes to *testHandle (required).
// CNA_STATUS_OK, CNA_STATUS_INVALID_PARAMETER, CNA_STATUS_NO_MEMORY,
// CNA_STATUS_OUT_OF_RESOURCES or CNA_STATUS_MUTEX_ERROR.
uint32_t cnaAddTestHandle(const TestRecord& record, uint32_t* testHandle);

// The stored record of a test handle, for callers that hold gProcessLock
// and change it in place. CNA_STATUS_OK or CNA_STATUS_INVALID_HANDLE.
uint32_t cnaGetTestHandleData(uint32_t testHandle, TestRecord** record);

// A copy of the stored record, taken under gProcessLock. CNA_STATUS_OK,
// CNA_STATUS_INVALID_HANDLE or CNA_STATUS_MUTEX_ERROR.
uint32_t cnaParseTestHandle(uint32_t testHandle, TestRecord* copy);

// The 20-byte status the callers see.
CNA_TEST_STATUS testStatusOf(const TestRecord& record);

// The ping settings a test can run with; each refusal is logged at level 3.
// CNA_STATUS_OK or CNA_STATUS_OUT_OF_RANGE.
uint32_t cnaValidateIPv4PingTestConfig(const CNA_TEST_CONFIG& testCfg);

// The settings of a test to start: a loopback with a count or continuous,
// a ping cnaValidateIPv4PingTestConfig takes (CNA_STATUS_OUT_OF_RANGE, both
// logged); any other test CNA_STATUS_NOT_SUPPORTED, logged.
uint32_t checkPortTestConfig(const CNA_TEST_CONFIG& testCfg);

// cnaRunDiagLoopback's result record must be given; the refusal is logged,
// so both branches open with this check, before the handle is looked at.
// CNA_STATUS_OK or CNA_STATUS_INVALID_PARAMETER.
uint32_t checkLoopbackResult(const void* result);

}  // namespace cna
