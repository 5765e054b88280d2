// The beacon and the diagnostic loopback on a simulated machine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/faults.h"
#include "netzelapi.h"
#include "support/demo_test.h"
#include "support/host_test.h"

namespace {

using testenv::LogCapture;

// The simulated device library's loopback result, which the library hands
// through unread.
struct LoopbackResult {
    // The device library writes through a plain pointer, so the fields' order and widths must
    // match what it writes: eight 32-bit words, 32 bytes in all.
    uint32_t status;
    uint32_t framesSent;
    uint32_t framesReceived;
    uint32_t errors;
    uint32_t firstErrorFrame;
    uint32_t reserved[3];
};

// The tests describe the machine first, call start(), and from then on reach it through change()
// or setFault(). SetUp leaves start() to the test so that it can still alter a port beforehand.
class PortDiagnosticsOnHost : public testenv::HostTest {
protected:
    void SetUp() override { host.adapter("SNA").ports(2); }
    // Looks at the simulated port itself, since the library refuses to report a beacon outside
    // demo mode. The lookup's result is used unchecked, so portId must name a port of the machine.
    bool beaconOf(const std::string& portId) const {
        bool on = false;
        change([&](sim::Host& machine) { on = machine.findPort(portId)->beacon; });
        return on;
    }
};

// ---- beacon -----------------------------------------------------------------------

TEST_F(PortDiagnosticsOnHost, BeaconSwitchesThePortsLightInTheMachine) {
    start();
    CNA_HANDLE port = openPort("SNA/1");
    ASSERT_EQ(cnaSetPortBeaconStatus(port, CNA_BEACON_ON), CNA_STATUS_OK);
    EXPECT_TRUE(beaconOf("SNA/1"));
    // The beacon belongs to one port: the neighbour on the same adapter stays dark.
    EXPECT_FALSE(beaconOf("SNA/0"));
    ASSERT_EQ(cnaSetPortBeaconStatus(port, CNA_BEACON_OFF), CNA_STATUS_OK);
    EXPECT_FALSE(beaconOf("SNA/1"));
}

TEST_F(PortDiagnosticsOnHost, BeaconStateCannotBeReadFromTheAdapter) {
    start();
    uint32_t state = 0;
    EXPECT_EQ(cnaGetPortBeaconStatus(openPort("SNA/0"), &state), CNA_STATUS_NOT_SUPPORTED);
    EXPECT_EQ(cnaGetPortBeaconStatus(4242, &state), CNA_STATUS_INVALID_HANDLE);
}

TEST_F(PortDiagnosticsOnHost, BeaconRefusals) {
    start();
    CNA_HANDLE port = openPort("SNA/0");
    for (uint32_t state : {0u, 3u}) EXPECT_EQ(cnaSetPortBeaconStatus(port, state), CNA_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(cnaSetPortBeaconStatus(4242, CNA_BEACON_ON), CNA_STATUS_INVALID_HANDLE);
    CNA_HANDLE adapter = 0;
    ASSERT_EQ(cnaOpenAdapter(0, &adapter), CNA_STATUS_OK);
    // The handle is a live one but of the wrong kind, and gets the same answer as an unknown one.
    EXPECT_EQ(cnaSetPortBeaconStatus(adapter, CNA_BEACON_ON), CNA_STATUS_INVALID_HANDLE);
    // A refusal must not reach the machine, so the light is still off after all of them.
    EXPECT_FALSE(beaconOf("SNA/0"));
}

// A run without the utility's banner did not reach the utility; a run that
// could not finish is the runner's failure.
TEST_F(PortDiagnosticsOnHost, BeaconAnswersOfTheUtility) {
    struct Case {
        const char* name;
        const char* fault;
        const char* value;
        uint32_t expected;
    };
    const Case cases[] = {
        {"no output", "tool.output tvnic blinkOn", "empty", CNA_STATUS_NIC_TOOL_NOT_FOUND},
        {"stderr only", "tool.output tvnic blinkOn", "stderr-only", CNA_STATUS_NIC_TOOL_NOT_FOUND},
        {"long preamble", "tool.output tvnic blinkOn", "long", CNA_STATUS_OK},
    };
    start();
    CNA_HANDLE port = openPort("SNA/0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Faults stay set until cleared; without this a row would also run under the one before
        // it.
        change([](sim::Host& machine) { machine.faults.clearAll(); });
        setFault(c.fault, c.value);
        EXPECT_EQ(cnaSetPortBeaconStatus(port, CNA_BEACON_ON), c.expected);
    }
}

// ---- diagnostic loopback ----------------------------------------------------------

TEST_F(PortDiagnosticsOnHost, DiagLoopbackHandsTheDeviceLibrarysRecordBack) {
    host.port("SNA/1").link(false);
    start();
    for (auto [portId, linkUp] : {std::pair{"SNA/0", true}, std::pair{"SNA/1", false}}) {
        SCOPED_TRACE(portId);
        LoopbackResult result;
        // A field the library left unwritten would show as 0xEEEEEEEE instead of a believable 0.
        std::memset(&result, 0xEE, sizeof result);
        // The call succeeds even when the loopback itself fails; that result stands only in the
        // record. With the link down, 100 frames are sent, 0 come back and status is 1.
        ASSERT_EQ(cnaRunDiagLoopback(openPort(portId), 0x5A5A, 100, 512, 1000, 0, 0, &result), CNA_STATUS_OK);
        EXPECT_EQ(result.framesSent, 100u);
        EXPECT_EQ(result.framesReceived, linkUp ? 100u : 0u);
        EXPECT_EQ(result.status, linkUp ? 0u : 1u);
    }
}

TEST_F(PortDiagnosticsOnHost, DiagLoopbackFailures) {
    start();
    CNA_HANDLE port = openPort("SNA/0");
    LogCapture log;
    LoopbackResult result = {};
    EXPECT_EQ(cnaRunDiagLoopback(port, 0, 0, 0, 0, 0, 0, nullptr), CNA_STATUS_INVALID_PARAMETER);
    EXPECT_TRUE(log.has("status ptr may not be null"));
    EXPECT_EQ(cnaRunDiagLoopback(4242, 0, 0, 0, 0, 0, 0, &result), CNA_STATUS_INVALID_HANDLE);
    // Set for both indexes, so the call fails whichever of the two it uses.
    setFault("zel.fail diag 0", "fail");
    setFault("zel.fail diag 1", "fail");
    EXPECT_EQ(cnaRunDiagLoopback(port, 0, 1, 0, 0, 0, 0, &result), CNA_STATUS_SYSTEM_CALL_FAILED);
    EXPECT_TRUE(log.has("ZERunDiagLoopback() returned error"));
    // The next failure has the same status, so the earlier faults must go first for the open
    // failure to be what causes it.
    change([](sim::Host& machine) { machine.faults.clearAll(); });
    setFault("zel.open-fail 0", "fail");
    setFault("zel.open-fail 1", "fail");
    EXPECT_EQ(cnaRunDiagLoopback(port, 0, 1, 0, 0, 0, 0, &result), CNA_STATUS_SYSTEM_CALL_FAILED);
}

}  // namespace
