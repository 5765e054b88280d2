// The internal pieces of adapter discovery on a simulated machine: the NIC
// driver test through the registry, and the device record of the flash
// update.
#include <gtest/gtest.h>

#include "device/adapters.h"
#include "netzelapi.h"
#include "support/host_test.h"

using namespace cna;

namespace {

// Each test describes the simulated machine in `host` and only then calls start().
class AdapterDevices : public testenv::HostTest {
protected:
    // EXPECT is used because gtest's ASSERT macros need a function that returns void.
    CNA_HANDLE open(uint32_t position) {
        CNA_HANDLE handle = 0;
        EXPECT_EQ(cnaOpenAdapter(position, &handle), CNA_STATUS_OK);
        return handle;
    }
};

TEST_F(AdapterDevices, TheNicDriverNeedsItsServiceKeyAndABoundFunction) {
    struct Case {
        bool installed, bound, expected;
    };
    // One case with both conditions met and one with each of them missing, so neither alone can
    // pass.
    for (const Case& c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.installed << c.bound);
        // A new host for each case keeps the adapters and driver settings of the last one out.
        host = testenv::Host();
        host.adapter("SNA").ports(2);
        host.nicDriver(c.installed, c.bound);
        start();
        EXPECT_EQ(isNicDriverInstalled(), c.expected);
        cnaFreeLibrary();
    }
}

TEST_F(AdapterDevices, TheFlashUpdateRecordFindsTheFunctionRun) {
    host.adapter("SNA").ports(1);
    host.adapter("SNB").ports(2);
    start();
    ZelDevice device;
    // SNA has a single port, so position 1 is expected to land on SNB.
    ASSERT_EQ(loadZELDevice(open(1), &device), CNA_STATUS_OK);
    EXPECT_TRUE(device.open);
    EXPECT_EQ(device.deviceNumber, 1u);
    EXPECT_EQ(device.functionCount, 2u);
    EXPECT_EQ(device.functionPosition, 1u);
    EXPECT_EQ(device.chip.deviceId, 0x7321);
    EXPECT_STREQ(device.node.serialNumber, "SNB");

    // The record is still open from the load above, so this also shows that a failed load clears
    // `open`.
    EXPECT_EQ(loadZELDevice(0x7fff0001u, &device), CNA_STATUS_INVALID_HANDLE);
    EXPECT_FALSE(device.open);
}

TEST_F(AdapterDevices, AFailedNvramReadFailsTheRecord) {
    host.adapter("SNA").ports(1);
    host.fault("zel.fail nvram 0", "fail");
    start();
    ZelDevice device;
    // Opening the adapter is still expected to succeed; the fault must show up in the record's
    // load.
    EXPECT_EQ(loadZELDevice(open(0), &device), CNA_STATUS_SYSTEM_CALL_FAILED);
    EXPECT_FALSE(device.open);
}

}  // namespace
