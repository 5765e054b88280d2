// Flash-kept port settings on a simulated machine: the port's section of
// the adapter's port configuration region (0x41), read whole, changed in
// its own bits, sealed and written back whole; and the FCoE linkage.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/faults.h"
#include "host/flash_image.h"
#include "netzelapi.h"
#include "support/demo_test.h"
#include "support/host_test.h"

namespace {

using testenv::LogCapture;

// Indexed by the port's index on the adapter. The setting words of a port start 0x20 bytes into
// its section; the tests add offsets such as 0x04, 0x1C and 0x24 to these.
constexpr size_t kSettings[] = {0x520, 0xB20};
// Each section starts with a header of its own: the checksum word at +4 and the length, in
// half-words, at +12. The region has the same two words at 4 and 12.
constexpr size_t kSections[] = {0x500, 0xB00};

// Little-endian. The top byte is cast before the shift because a plain int would overflow for
// values of 0x80 and more. The caller must keep at + 3 inside the vector.
uint32_t word(const std::vector<uint8_t>& r, size_t at) {
    return r[at] | r[at + 1] << 8 | r[at + 2] << 16 | static_cast<uint32_t>(r[at + 3]) << 24;
}
void putWord(std::vector<uint8_t>& r, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) r[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
// The length counts 16-bit units, so 0x100 half-words are 512 bytes or 128 words; a half-word left
// over at the end is not added. The total wraps at 32 bits, which the checksum relies on.
uint32_t sum(const std::vector<uint8_t>& r, size_t start, size_t halfWords) {
    uint32_t total = 0;
    for (size_t i = 0; i < 2 * halfWords / 4; ++i) total += word(r, start + 4 * i);
    return total;
}
void seal(std::vector<uint8_t>& r, size_t start, size_t halfWords) {
    // The old checksum lies inside the summed range, so it must be zero while the new one is
    // worked out.
    putWord(r, start + 4, 0);
    // Stores the negated sum, which makes the whole range add up to 0: if the other words give
    // 0x10, the checksum becomes 0xFFFFFFF0 and the total wraps to zero.
    putWord(r, start + 4, 0u - sum(r, start, halfWords));
}
void sealAll(std::vector<uint8_t>& r) {
    // Sections come before the region header, because the header's range may take in their
    // checksum words. The lengths are taken from the region itself and must fit it.
    for (size_t section : kSections) seal(r, section, word(r, section + 12));
    seal(r, 0, word(r, 12));
}
// True when both sections and the region header each add up to zero, checksum words included; a
// sound header does not make up for a bad section.
bool checksumsHold(const std::vector<uint8_t>& r) {
    for (size_t section : kSections)
        if (sum(r, section, word(r, section + 12)) != 0) return false;
    return sum(r, 0, word(r, 12)) == 0;
}

class FlashSettings : public testenv::HostTest {
protected:
    // Two ports, so that one section can be changed while the other is watched. Tests add to the
    // host before they call start().
    void SetUp() override { host.adapter("SNA").ports(2); }

    // The region as the adapter's flash holds it now.
    std::vector<uint8_t> region() const {
        // The machine and its flash are loaded again on each call, so a test sees what the library
        // really stored and not a copy taken earlier.
        sim::Host machine = testenv::loadHost(dir_);
        std::vector<uint8_t> flash;
        EXPECT_TRUE(sim::readFlash(dir_, *machine.findAdapter("SNA"), &flash));
        auto placed = sim::findRegion(flash, 0x41);
        return std::vector<uint8_t>(flash.begin() + placed->offset, flash.begin() + placed->offset + placed->length);
    }
    // Changes the region in the flash; `sealed` seals its checksums again.
    void editRegion(const std::function<void(std::vector<uint8_t>&)>& edit, bool sealed = true) const {
        sim::Host machine = testenv::loadHost(dir_);
        std::vector<uint8_t> flash;
        ASSERT_TRUE(sim::readFlash(dir_, *machine.findAdapter("SNA"), &flash));
        auto placed = sim::findRegion(flash, 0x41);
        std::vector<uint8_t> r(flash.begin() + placed->offset, flash.begin() + placed->offset + placed->length);
        // The edit works on a copy and must not change its size: the copy back below writes
        // r.size() bytes at the region's place, and a longer one would run into what follows.
        edit(r);
        // Tests that need a damaged region pass false and seal what they want themselves; sealAll
        // would trust the very lengths they have broken.
        if (sealed) sealAll(r);
        std::memcpy(flash.data() + placed->offset, r.data(), r.size());
        ASSERT_TRUE(sim::writeFlash(dir_, *machine.findAdapter("SNA"), flash).ok());
    }
    uint32_t setting(uint32_t portIndex, size_t offset) const { return word(region(), kSettings[portIndex] + offset); }
    void setPauseMode(uint32_t portIndex, uint32_t mode) const {
        editRegion([&](std::vector<uint8_t>& r) {
            size_t at = kSettings[portIndex] + 0x04;
            // The mode is the two bits 5 and 6, so 2 becomes 0x40. It must be 0 to 3, since a
            // larger value would spill into the bits above. From the tests, 1 is link-level and 2
            // is priority flow control.
            putWord(r, at, (word(r, at) & ~0x60u) | mode << 5);
        });
    }
    uint32_t pauseMode(uint32_t portIndex) const { return (setting(portIndex, 0x04) >> 5) & 3; }
};

// What the machine's flash is made with: DCBX on, priority flow control,
// FCoE on class of service 3 at 50 %.
TEST_F(FlashSettings, GettersReadThePortsSection) {
    start();
    for (const char* id : {"SNA/0", "SNA/1"}) {
        SCOPED_TRACE(id);
        CNA_HANDLE port = openPort(id);
        uint32_t option = 0, effective = 0;
        ASSERT_EQ(cnaGetFlowControl(port, &option, &effective), CNA_STATUS_OK);
        EXPECT_EQ(option, CNA_OFFLOAD_OPTION_OFF);
        EXPECT_EQ(effective, CNA_OFFLOAD_OPTION_OFF);
        ASSERT_EQ(cnaGetPriorityFlowControl(port, &option, nullptr), CNA_STATUS_OK);
        EXPECT_EQ(option, CNA_OFFLOAD_OPTION_RX_TX);
        // 9 is no possible answer for either value, so the checks prove that the getter wrote
        // them.
        uint8_t dcbx = 9, cos = 9;
        ASSERT_EQ(cnaGetDCBXEnabled(port, &dcbx), CNA_STATUS_OK);
        EXPECT_EQ(dcbx, 1);
        ASSERT_EQ(cnaGetFCTrafficCOS(port, &cos), CNA_STATUS_OK);
        EXPECT_EQ(cos, 3);
        CNA_BANDWIDTH_CONFIG bandwidth;
        // Fills the record with a pattern so that the zeros below, the last reserved byte among
        // them, must come from the getter.
        std::memset(&bandwidth, 0xEE, sizeof bandwidth);
        ASSERT_EQ(cnaGetBandwidthConfig(port, &bandwidth), CNA_STATUS_OK);
        EXPECT_EQ(bandwidth.strictPriority, 0);
        EXPECT_EQ(bandwidth.fcoeClassOfService, 3);
        EXPECT_EQ(bandwidth.fcoeBandwidthPercent, 50);
        EXPECT_EQ(bandwidth.fcoePriorityGroupId, 0);
        EXPECT_EQ(bandwidth.bandwidthFlag1, 0);
        EXPECT_EQ(bandwidth.bandwidthFlag2, 0);
        EXPECT_EQ(bandwidth.reserved[31], 0);
    }
}

TEST_F(FlashSettings, PauseModes) {
    start();
    CNA_HANDLE port = openPort("SNA/0");
    // One field holds both kinds of flow control, so they exclude each other: switching one on
    // takes the place of the other, and switching one off leaves the mode alone if the other is
    // active. Example: mode 1 with priority flow control set to off stays 1.
    const struct {
        uint32_t mode;
        bool priority;  // the setter of priority flow control, else of link-level
        uint32_t option;
        uint32_t after;
    } cases[] = {
        {2, false, CNA_OFFLOAD_OPTION_RX_TX, 1},  // link-level flow control replaces priority flow control
        {1, true, CNA_OFFLOAD_OPTION_OFF, 1},     // nothing to switch off
        {2, false, 3, 2},                         // other codes change nothing
        {3, false, CNA_OFFLOAD_OPTION_OFF, 0},
        {3, true, CNA_OFFLOAD_OPTION_OFF, 0},
        {0, true, CNA_OFFLOAD_OPTION_RX_TX, 2},
        {1, false, CNA_OFFLOAD_OPTION_RX_TX, 1},
        {1, false, CNA_OFFLOAD_OPTION_OFF, 0},
        {2, true, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.priority ? " pfc " : " flow ") + std::to_string(c.option));
        // Changes the flash behind an open handle; the getters below see the new mode at once, so
        // the library must read the flash on each call and not keep the settings with the handle.
        setPauseMode(0, c.mode);
        uint32_t flow = 0, pfc = 0;
        ASSERT_EQ(cnaGetFlowControl(port, &flow, nullptr), CNA_STATUS_OK);
        ASSERT_EQ(cnaGetPriorityFlowControl(port, &pfc, nullptr), CNA_STATUS_OK);
        // Mode 3 reads as off for both getters, yet it is not left as it is by an "off" from
        // either setter: both turn it into 0.
        EXPECT_EQ(flow, c.mode == 1 ? CNA_OFFLOAD_OPTION_RX_TX : CNA_OFFLOAD_OPTION_OFF);
        EXPECT_EQ(pfc, c.mode == 2 ? CNA_OFFLOAD_OPTION_RX_TX : CNA_OFFLOAD_OPTION_OFF);
        // Taken after the mode was planted, so that the comparison below covers the setter's work
        // alone.
        std::vector<uint8_t> before = region();
        ASSERT_EQ(c.priority ? cnaSetPriorityFlowControl(port, c.option) : cnaSetFlowControl(port, c.option),
                  CNA_STATUS_OK);
        EXPECT_EQ(pauseMode(0), c.after);
        if (c.after == c.mode) {
            EXPECT_EQ(region(), before) << "no write";
        }
    }
}

// A change touches its own bits, then the checksums; the rest of the
// region, the other port's section included, is written back as read.
TEST_F(FlashSettings, SettersChangeOnlyTheirBits) {
    start();
    // Sets the top four bits of the three words the cases change. A setter that builds its word
    // from scratch instead of merging would lose them, and the expected values below all start
    // with 0xF.
    editRegion([](std::vector<uint8_t>& r) {
        for (size_t at : {kSettings[0] + 0x04, kSettings[0] + 0x1C, kSettings[0] + 0x24})
            putWord(r, at, word(r, at) | 0xF0000000u);  // bits no setting owns
    });
    CNA_HANDLE port = openPort("SNA/0");
    // offset counts from the port's setting words, and expected is the full word after the call,
    // so a bit changed by mistake fails too.
    struct Case {
        const char* what;
        std::function<uint32_t()> set;
        size_t offset;
        uint32_t expected;
    };
    // The cases run in order on the same flash and build on each other. DCBX is bit 4: 0x40, the
    // pause mode 2, stays when it goes off, and any non-zero value turns it on to give 0x50. A
    // class of service is stored as 1 << n, so 5 gives 0x20, while 9 is accepted but leaves no bit
    // set.
    const Case cases[] = {
        {"dcbx off", [&] { return cnaSetDCBXEnabled(port, 0); }, 0x04, 0xF0000040u},
        {"dcbx on", [&] { return cnaSetDCBXEnabled(port, 5); }, 0x04, 0xF0000050u},
        {"class of service 5", [&] { return cnaSetFCTrafficCOS(port, 5); }, 0x1C, 0xF0000020u},
        {"class of service 9", [&] { return cnaSetFCTrafficCOS(port, 9); }, 0x1C, 0xF0000000u},
        {"class of service 3", [&] { return cnaSetFCTrafficCOS(port, 3); }, 0x1C, 0xF0000008u},
        {"bandwidth",
         [&] {
             // The percentage fills bits 0 to 6 and the class bits 8 to 10; the other three values
             // shrink to one bit each, so 2 and 3 are stored as 1. The full word is 0xF0010DC6.
             // The class is a number here, apart from the bitmap at 0x1C, which keeps its class 3.
             CNA_BANDWIDTH_CONFIG config{};
             config.strictPriority = 2;
             config.fcoeClassOfService = 5;
             config.fcoeBandwidthPercent = 70;
             config.bandwidthFlag1 = 1;
             config.bandwidthFlag2 = 3;
             config.fcoePriorityGroupId = 7;  // not kept in flash
             return cnaSetBandwidthConfig(port, config);
         },
         0x24, 0xF0000000u | 70 | 1u << 7 | 5u << 8 | 1u << 11 | 1u << 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> before = region();
        ASSERT_EQ(c.set(), CNA_STATUS_OK);
        std::vector<uint8_t> after = region();
        EXPECT_EQ(word(after, kSettings[0] + c.offset), c.expected);
        EXPECT_TRUE(checksumsHold(after));
        for (size_t at = 0; at < after.size(); at += 4) {
            // Three words may differ: the changed setting, the region's checksum at 4 and the
            // checksum of port 0's section. Port 1's section gets no exception, its checksum
            // included.
            bool owned = at == kSettings[0] + c.offset || at == 4 || at == kSections[0] + 4;
            if (!owned) {
                EXPECT_EQ(word(after, at), word(before, at)) << "word at " << at;
            }
        }
    }
    CNA_BANDWIDTH_CONFIG bandwidth{};
    ASSERT_EQ(cnaGetBandwidthConfig(port, &bandwidth), CNA_STATUS_OK);
    // Reading back shows what is lost on the way: strictPriority went in as 2 and bandwidthFlag2
    // as 3, both return 1, and the priority group 7 returns as 0.
    EXPECT_EQ(bandwidth.strictPriority, 1);
    EXPECT_EQ(bandwidth.fcoeClassOfService, 5);
    EXPECT_EQ(bandwidth.fcoeBandwidthPercent, 70);
    EXPECT_EQ(bandwidth.bandwidthFlag1, 1);
    EXPECT_EQ(bandwidth.bandwidthFlag2, 1);
    EXPECT_EQ(bandwidth.fcoePriorityGroupId, 0);

    // A value equal to what is stored writes nothing.
    std::vector<uint8_t> before = region();
    EXPECT_EQ(cnaSetFCTrafficCOS(port, 3), CNA_STATUS_OK);
    EXPECT_EQ(cnaSetDCBXEnabled(port, 1), CNA_STATUS_OK);
    EXPECT_EQ(region(), before);
}

TEST_F(FlashSettings, ThePortIndexPicksTheSection) {
    start();
    CNA_HANDLE port1 = openPort("SNA/1");
    ASSERT_EQ(cnaSetFCTrafficCOS(port1, 6), CNA_STATUS_OK);
    // Class 6 is 1 << 6 = 0x40 in port 1's word, while port 0 keeps 0x08 for class 3. The mask
    // leaves out bits above the eight priorities.
    EXPECT_EQ(setting(1, 0x1C) & 0xFF, 0x40u);
    EXPECT_EQ(setting(0, 0x1C) & 0xFF, 0x08u);
    EXPECT_TRUE(checksumsHold(region()));
    uint8_t cos = 0;
    ASSERT_EQ(cnaGetFCTrafficCOS(port1, &cos), CNA_STATUS_OK);
    EXPECT_EQ(cos, 6);
    ASSERT_EQ(cnaGetFCTrafficCOS(openPort("SNA/0"), &cos), CNA_STATUS_OK);
    EXPECT_EQ(cos, 3);
}

// The lowest priority of the bitmap; none gives 0.
TEST_F(FlashSettings, TheClassOfServiceOfABitmap) {
    start();
    CNA_HANDLE port = openPort("SNA/0");
    // 0x0C has bits 2 and 3, so the answer is 2. Bit 8 lies beyond the eight priorities and does
    // not count: 0x100 gives 0 just like an empty bitmap. A result of 0 can therefore mean
    // priority 0 or none at all.
    const struct {
        uint32_t bitmap;
        uint8_t cos;
    } cases[] = {{0x0C, 2}, {0x00, 0}, {0x80, 7}, {0x101, 0}, {0x100, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bitmap);
        editRegion([&](std::vector<uint8_t>& r) { putWord(r, kSettings[0] + 0x1C, c.bitmap); });
        uint8_t cos = 9;
        ASSERT_EQ(cnaGetFCTrafficCOS(port, &cos), CNA_STATUS_OK);
        EXPECT_EQ(cos, c.cos);
    }
}

// Values the flash word cannot hold are refused before the flash is read.
TEST_F(FlashSettings, BandwidthOutOfRangeReadsNoFlash) {
    start();
    CNA_HANDLE port = openPort("SNA/0");
    // Makes a read of the region fail with an error of its own. The out-of-range status can then
    // come only from a check made before the read.
    setFault("zel.read-fail SNA 0x41", "fail");
    CNA_BANDWIDTH_CONFIG config{};
    config.fcoeBandwidthPercent = 101;
    LogCapture log;
    EXPECT_EQ(cnaSetBandwidthConfig(port, config), CNA_STATUS_OUT_OF_RANGE);
    EXPECT_TRUE(log.has("FCoEBandwidthPercent (101) is out of range (0..100)"));
    // 100 is the highest percentage allowed, so the refusal that follows is due to the class of
    // service 8 alone.
    config.fcoeBandwidthPercent = 100;
    config.fcoeClassOfService = 8;
    EXPECT_EQ(cnaSetBandwidthConfig(port, config), CNA_STATUS_OUT_OF_RANGE);
    // Both values now sit on their upper limit, and the planted read error proves that the call
    // got past the range checks.
    config.fcoeClassOfService = 7;
    EXPECT_EQ(cnaSetBandwidthConfig(port, config), CNA_STATUS_FLASH_READ_ERROR) << "in range: the flash is read";
}

// ---- regions that cannot be read or changed --------------------------------------

TEST_F(FlashSettings, RegionsThatDoNotRead) {
    start();
    CNA_HANDLE port = openPort("SNA/0");
    std::vector<uint8_t> original = region();
    const struct {
        const char* knob;
        const char* value;
        // Expected statuses of the flow control getter, the priority flow control getter and the
        // DCBX setter. They do not agree: a missing region is a read error for the first but "not
        // found" for the others, and a damaged one is "data invalid" for the getters but a read
        // error for the setter.
        uint32_t flowGet, pfcGet, set;
    } cases[] = {
        {"zel.region SNA 0x41", "missing", CNA_STATUS_FLASH_READ_ERROR, CNA_STATUS_NOT_FOUND, CNA_STATUS_NOT_FOUND},
        {"zel.read-fail SNA 0x41", "fail", CNA_STATUS_FLASH_READ_ERROR, CNA_STATUS_FLASH_READ_ERROR,
         CNA_STATUS_FLASH_READ_ERROR},
        {"zel.region SNA 0x41", "short:2900", CNA_STATUS_FLASH_DATA_INVALID, CNA_STATUS_FLASH_DATA_INVALID,
         CNA_STATUS_FLASH_READ_ERROR},
        {"zel.region SNA 0x41", "short:16", CNA_STATUS_FLASH_DATA_INVALID, CNA_STATUS_FLASH_DATA_INVALID,
         CNA_STATUS_FLASH_READ_ERROR},
        {"zel.region SNA 0x41", "corrupt", CNA_STATUS_FLASH_DATA_INVALID, CNA_STATUS_FLASH_DATA_INVALID,
         CNA_STATUS_FLASH_READ_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.knob) + " " + c.value);
        // Cases use the same knobs, and a fault left from the one before would mix with the new
        // one.
        clearFaults();
        setFault(c.knob, c.value);
        uint32_t option = 77;
        LogCapture log;
        EXPECT_EQ(cnaGetFlowControl(port, &option, nullptr), c.flowGet);
        // On failure the getter does not touch its output, so a caller must look at the status
        // before using the value.
        EXPECT_EQ(option, 77u) << "left alone";
        EXPECT_TRUE(log.has(c.flowGet == CNA_STATUS_FLASH_DATA_INVALID
                                ? "Port configuration region of"
                                : "Error reading Port Configuration Param data from Flash:"));
        EXPECT_EQ(cnaGetPriorityFlowControl(port, &option, nullptr), c.pfcGet);
        // The getters may have logged the same "Port configuration region of" line, which would
        // let the setter's check pass on their message.
        log.clear();
        EXPECT_EQ(cnaSetDCBXEnabled(port, 0), c.set);
        EXPECT_TRUE(log.has(c.flowGet == CNA_STATUS_FLASH_DATA_INVALID ? "Port configuration region of"
                                                                       : "Error reading PortConfig data from Flash:"));
        // region() reads the flash contents directly and is not affected by the fault, so it still
        // gives the full region even where the library sees a short or missing one.
        EXPECT_EQ(region(), original);
    }
}

// Lengths read from the flash are refused before any byte is changed,
// however they would add up.
TEST_F(FlashSettings, LengthsThatDoNotFitTheRegion) {
    start();
    CNA_HANDLE port0 = openPort("SNA/0");
    CNA_HANDLE port1 = openPort("SNA/1");
    // The values are picked for 32-bit arithmetic: 0x80000001 half-words doubled to bytes would
    // wrap to 2 and look small. A getter needs the region header and its own section to be sound,
    // so a bad section 1 does not stop port 0; a setter seals the whole region and is refused for
    // either port.
    const struct {
        const char* what;
        size_t offset;
        uint32_t value;
        uint32_t port0Get, port1Get;
    } cases[] = {
        {"A + B wraps", 0x08, 0xFFFFFFF0u, CNA_STATUS_OK, CNA_STATUS_OK},
        {"B beyond the region", 0x0C, 0x80000001u, CNA_STATUS_FLASH_DATA_INVALID, CNA_STATUS_FLASH_DATA_INVALID},
        {"section 1 beyond the region", 0xB0C, 0xFFFFFFFFu, CNA_STATUS_OK, CNA_STATUS_FLASH_DATA_INVALID},
        {"section 0 beyond the region", 0x50C, 0x7FFFFFFFu, CNA_STATUS_FLASH_DATA_INVALID, CNA_STATUS_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The generated region, then the one length changed and the region
        // checksum sealed again (a section whose length no longer fits
        // cannot be sealed, and need not be).
        sim::Host machine = testenv::loadHost(dir_);
        // Generated afresh from the machine's model, so the bad length of one case is not still
        // there in the next.
        std::vector<uint8_t> flash = sim::generateFlash(machine, *machine.findAdapter("SNA"));
        auto placed = sim::findRegion(flash, 0x41);
        std::vector<uint8_t> generated(flash.begin() + placed->offset, flash.begin() + placed->offset + placed->length);
        editRegion(
            [&](std::vector<uint8_t>& r) {
                // Replaces whatever the last case left, before the one word is changed.
                r = generated;
                putWord(r, c.offset, c.value);
                // Sealing again makes the length the sole fault, so a refusal is not just a failed
                // checksum. For 0x0C this must be skipped: the word is the range of the sum
                // itself, and sealing would read far past the buffer.
                if (c.offset == 0x08) seal(r, 0, word(r, 12));
                if (c.offset > 0x0C) seal(r, 0, word(r, 12));
            },
            false);
        // Read after the edit, so the comparison at the end is against the region with the bad
        // length in it.
        std::vector<uint8_t> before = region();
        uint8_t dcbx = 0;
        EXPECT_EQ(cnaGetDCBXEnabled(port0, &dcbx), c.port0Get);
        EXPECT_EQ(cnaGetDCBXEnabled(port1, &dcbx), c.port1Get);
        // Expected for both ports in all four rows, also where the getter for that port has just
        // succeeded.
        EXPECT_EQ(cnaSetDCBXEnabled(port0, 0), CNA_STATUS_FLASH_READ_ERROR);
        EXPECT_EQ(cnaSetDCBXEnabled(port1, 0), CNA_STATUS_FLASH_READ_ERROR);
        EXPECT_EQ(region(), before);
    }
}

TEST_F(FlashSettings, WritesThatFail) {
    start();
    CNA_HANDLE port = openPort("SNA/0");
    std::vector<uint8_t> original = region();
    setFault("zel.write-fail SNA 0x41", "fail");
    LogCapture log;
    EXPECT_EQ(cnaSetDCBXEnabled(port, 0), CNA_STATUS_FLASH_WRITE_ERROR);
    EXPECT_TRUE(log.has("Error writing PortConfig changes to Flash: 536870920:Flash write failed"));
    // The pause setter gives the same status as the DCBX one but logs a different text, so the two
    // checks cannot stand in for each other. The mode must really change here, from 2 to 1, or
    // nothing would be written.
    EXPECT_EQ(cnaSetFlowControl(port, CNA_OFFLOAD_OPTION_RX_TX), CNA_STATUS_FLASH_WRITE_ERROR);
    EXPECT_TRUE(log.has("Error writing Port Configuration Param changes to Flash:"));
    EXPECT_EQ(region(), original);

    // The management processor resetting: up to ten attempts.
    clearFaults();
    setFault("zel.write-fail SNA 0x41", "mpi-reset:10");
    log.clear();
    // Ten failing answers use up the ten attempts, so the call gives up and the flash stays as it
    // was.
    EXPECT_EQ(cnaSetDCBXEnabled(port, 0), CNA_STATUS_FLASH_WRITE_ERROR);
    EXPECT_TRUE(log.has("AppUpdateOptionRomEx2: Waiting for mpi reset (0x20000067"));
    EXPECT_EQ(region(), original);
    // The knob answers the first ten writes of this process: now two more.
    clearFaults();
    setFault("zel.write-fail SNA 0x41", "mpi-reset:12");
    // Ten of the twelve answers are already spent, as the count goes on across clearFaults. This
    // call meets two more failures and succeeds on its third attempt.
    EXPECT_EQ(cnaSetDCBXEnabled(port, 0), CNA_STATUS_OK);
    EXPECT_EQ(setting(0, 0x04) & 0x10, 0u);
    EXPECT_TRUE(checksumsHold(region()));
}

TEST_F(FlashSettings, ADeviceThatDoesNotOpen) {
    start();
    CNA_HANDLE port = openPort("SNA/0");
    // Planted after the port was opened: the handle stays valid, and the failure comes from
    // opening the device again inside the getter and the setter.
    setFault("zel.open-fail " + std::to_string(host.model().findPort("SNA/0")->deviceNumber), "fail");
    LogCapture log;
    uint8_t dcbx = 0;
    EXPECT_EQ(cnaGetDCBXEnabled(port, &dcbx), CNA_STATUS_SYSTEM_CALL_FAILED);
    EXPECT_TRUE(log.has("ZEOpenDevice() failed with error"));
    EXPECT_EQ(cnaSetDCBXEnabled(port, 0), CNA_STATUS_SYSTEM_CALL_FAILED);
}

// ---- FCoE linkage ---------------------------------------------------------------

std::string hexDigits(const uint8_t* bytes, size_t count) {
    std::string out;
    char pair[3];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        out += pair;
    }
    return out;
}

// The alias comes from the agent's file, under the FCoE MAC address.
TEST_F(FlashSettings, TheFCoELinkageJoinsThePortToItsFCoEFunction) {
    host.agentService("%NETZELAPI_HOST%/agent/tvremote.exe", true);
    start();
    const sim::Port& model = *host.model().findPort("SNA/1");
    // The folder must exist first, since an ofstream does not create it and would fail without a
    // word.
    std::filesystem::create_directories(dir_ + "/agent");
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before the library looks for it.
    std::ofstream(dir_ + "/agent/agent.properties")
        << "host.demomode=0\nhost.cna.ethernet.hba.0.mac.address." << hexDigits(model.fcoeMac.data(), 6)
        << ".alias=storage-b-with-a-name-of-forty-chars\n";
    CNA_FCOE_LINKAGE* linkages = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(cnaGetFCoELinkage(openPort("SNA/1"), &linkages, &count), CNA_STATUS_OK);
    ASSERT_EQ(count, 1u);
    ASSERT_NE(linkages, nullptr);
    // Both addresses are compared as raw bytes with the model: eight for the port name, six for
    // the MAC.
    EXPECT_EQ(std::memcmp(linkages->wwn.bytes, model.wwpn.data(), 8), 0);
    EXPECT_EQ(std::memcmp(linkages->fcoeMacAddress, model.fcoeMac.data(), 6), 0);
    // The alias in the file has 36 characters; the first 31 come back, followed by the terminator.
    EXPECT_STREQ(linkages->alias, "storage-b-with-a-name-of-forty-");
    EXPECT_EQ(linkages->vlanId, model.fcoeVlan);
    EXPECT_EQ(linkages->linked, 1);
    // The bitmap form of class of service 3, which the machine's flash is made with.
    EXPECT_EQ(linkages->classOfServiceBitmap, 0x08);
    EXPECT_EQ(linkages->spare, 0);
    // The library allocates the records, so they go back through cnaFreeMem and not through free
    // or delete.
    cnaFreeMem(linkages);
}

// Without the agent's file there is no alias, and the FCoE data is not read.
TEST_F(FlashSettings, TheFCoELinkageWithoutTheAgentsFile) {
    start();
    const sim::Port& model = *host.model().findPort("SNA/0");
    LogCapture log;
    CNA_FCOE_LINKAGE* linkages = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(cnaGetFCoELinkage(openPort("SNA/0"), &linkages, &count), CNA_STATUS_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_TRUE(log.has("Alias Data not found as properties file is missing"));
    EXPECT_EQ(std::memcmp(linkages->wwn.bytes, model.wwpn.data(), 8), 0);
    // The MAC address stays zero although the model has one: it is needed to look up the alias,
    // and that lookup is skipped. The port name, VLAN and class of service do not depend on the
    // file and are still filled in.
    static const uint8_t kZero[6] = {};
    EXPECT_EQ(std::memcmp(linkages->fcoeMacAddress, kZero, 6), 0);
    EXPECT_STREQ(linkages->alias, "");
    EXPECT_EQ(linkages->vlanId, model.fcoeVlan);
    EXPECT_EQ(linkages->classOfServiceBitmap, 0x08);
    cnaFreeMem(linkages);
}

TEST_F(FlashSettings, TheFCoELinkageKeepsWhatTheDeviceGave) {
    host.agentService("%NETZELAPI_HOST%/agent/tvremote.exe", true);
    start();
    std::filesystem::create_directories(dir_ + "/agent");
    // The file exists but names no alias. That is enough for the FCoE data to be read, which the
    // first case needs in order to fail there.
    std::ofstream(dir_ + "/agent/agent.properties") << "host.demomode=0\n";
    CNA_HANDLE port = openPort("SNA/0");
    const sim::Port& model = *host.model().findPort("SNA/0");
    struct Case {
        const char* knob;
        const char* value;
        // Whether each part is expected to be filled in, that is, not zero.
        bool wwn, mac, cos;
        const char* logged;
    };
    // Each source fails by itself: a short FCoE region costs the MAC address, an unreadable port
    // configuration the class of service as well. Without the device's port data all three stay
    // zero.
    const Case cases[] = {
        {"zel.region SNA 0x15", "short:60", true, false, true,
         "FCoE data region of 60 bytes holds no FCoE MAC address"},
        {"zel.read-fail SNA 0x41", "fail", true, false, false, "Error reading Port Config data from Flash:"},
        {"zel.fail port", "fail", false, false, false, "Error reading Device Port data:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.knob);
        clearFaults();
        std::string knob = c.knob;
        // The device number is known only once the machine is set up, so the table holds the knob
        // without it and it is added here.
        if (knob == "zel.fail port") knob += " " + std::to_string(model.deviceNumber);
        setFault(knob, c.value);
        LogCapture log;
        CNA_FCOE_LINKAGE* linkages = nullptr;
        uint32_t count = 0;
        // The call succeeds with one record in all three cases; what could not be read shows only
        // as zeros and in the log.
        ASSERT_EQ(cnaGetFCoELinkage(port, &linkages, &count), CNA_STATUS_OK);
        ASSERT_EQ(count, 1u);
        EXPECT_TRUE(log.has(c.logged));
        static const uint8_t kZero[8] = {};
        EXPECT_EQ(std::memcmp(linkages->wwn.bytes, kZero, 8) != 0, c.wwn);
        EXPECT_EQ(std::memcmp(linkages->fcoeMacAddress, kZero, 6) != 0, c.mac);
        EXPECT_EQ(linkages->classOfServiceBitmap != 0, c.cos);
        EXPECT_EQ(linkages->vlanId, model.fcoeVlan) << "from the NPIV attributes";
        cnaFreeMem(linkages);
    }
    // Without the NPIV instance there is no record at all.
    clearFaults();
    setFault("wmi.instance TV_FibrePortNPIVAttributes *", "missing");
    // A pointer that is not null and a count of 7 prove that the failing call resets both. The
    // pointer is never followed, and there is nothing to free afterwards.
    CNA_FCOE_LINKAGE* linkages = reinterpret_cast<CNA_FCOE_LINKAGE*>(1);
    uint32_t count = 7;
    EXPECT_NE(cnaGetFCoELinkage(port, &linkages, &count), CNA_STATUS_OK);
    EXPECT_EQ(linkages, nullptr);
    EXPECT_EQ(count, 0u);
}

}  // namespace
