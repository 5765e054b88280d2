// The simulated device library (libtvzel.so) through the loader of the
// platform layer, over machines made by the test builder.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cnaPorts.h"
#include "host/flash_image.h"
#include "platform/device_library.h"
#include "support/host_builder.h"
#include "support/test_env.h"

using namespace cna;

namespace {

using platform::DeviceHandle;
using platform::DeviceLibrary;

const DeviceLibrary& lib() { return platform::deviceLibrary(TVZEL_LIBRARY_DIR, ""); }

// Flash values are little-endian and are put together byte by byte, so any offset works whatever
// its alignment: bytes 34 12 give 0x1234.
uint32_t get16(const uint8_t* p) { return p[0] | p[1] << 8; }
uint32_t get32(const uint8_t* p) { return get16(p) | get16(p + 2) << 16; }

// Adds 32-bit words modulo 2^32, the way a region's checksum is balanced to 0. One to three bytes
// left over at the end are not counted, and an empty range passes.
bool u32SumIsZero(const uint8_t* p, size_t bytes) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 4 <= bytes; i += 4) sum += get32(p + i);
    return sum == 0;
}

// Reads the region list of a device. A failed call and an empty list both come back as an empty
// vector, so a caller that must tell them apart passes status.
std::vector<ZE_OPTION_ROM_ENTRY> layout(ZE_HANDLE h, uint32_t* status = nullptr) {
    std::vector<uint8_t> buffer(2048, 0);
    auto* list = reinterpret_cast<ZE_OPTION_ROM_LAYOUT*>(buffer.data());
    // count goes in as the number of entries there is room for and comes back as the number filled
    // in, which the copy below relies on.
    list->count = 255;
    uint32_t s = lib().getOptionRomLayout(h, 0, list);
    if (status != nullptr) *status = s;
    if (s != ZE_OK) return {};
    return std::vector<ZE_OPTION_ROM_ENTRY>(list->entries, list->entries + list->count);
}

// Returns 0 both for a code the layout does not list and for a layout call that failed.
uint32_t regionSize(ZE_HANDLE h, uint32_t code) {
    for (const auto& entry : layout(h))
        if (entry.regionCode == code) return entry.regionSize;
    return 0;
}

// Takes the size from the layout and then reads the whole region. Each call therefore also makes
// one layout call, which matters where a fault counts those calls.
std::vector<uint8_t> region(ZE_HANDLE h, uint32_t code, uint32_t* status = nullptr) {
    uint32_t size = regionSize(h, code);
    // A region that is not listed is still read, with one byte of room, so that the caller gets
    // the library's own status for it; the byte is dropped again below.
    std::vector<uint8_t> bytes(size == 0 ? 1 : size);
    uint32_t s = lib().getOptionRomEx(h, 0, bytes.data(), static_cast<uint32_t>(bytes.size()), code);
    if (status != nullptr) *status = s;
    if (size == 0 || s != ZE_OK) bytes.clear();
    return bytes;
}

// Each test gets a saved machine of its own. A test that changes host_ afterwards must call
// makeMachine again, because the library reads the saved directory and not the object in memory.
class TvzelTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_ = testenv::Host::defaults();
        makeMachine();
    }
    void makeMachine() {
        dir_ = host_.save();
        // Assigning the new scope directly would construct it before the old one is destroyed, and
        // the old destructor would then put the earlier value back over the new one.
        scope_.reset();  // the old scope restores its variable when it goes
        scope_ = std::make_unique<testenv::ScopedHost>(dir_);
    }
    // A failed ASSERT leaves only this helper: the test is marked as failed but goes on with a
    // device that is not open.
    void openDevice(DeviceHandle* device, uint32_t number) { ASSERT_EQ(device->open(number), ZE_OK); }

    testenv::Host host_;
    std::string dir_;
    std::unique_ptr<testenv::ScopedHost> scope_;
};

TEST_F(TvzelTest, EveryFunctionIsADeviceWithItsRecords) {
    ASSERT_TRUE(lib().present());
    const sim::Host& model = host_.model();
    ASSERT_EQ(model.ports.size(), 4u);
    for (const sim::Port& port : model.ports) {
        DeviceHandle device(lib());
        openDevice(&device, port.deviceNumber);
        const sim::Adapter& adapter = *model.findAdapter(port.adapterId);
        ZE_NODE_PROPERTY node{};
        ASSERT_EQ(lib().getNodeProperty(device.get(), &node), ZE_OK);
        // strnlen stops after 32 bytes, so a serial that fills the field is read correctly without
        // a terminator.
        EXPECT_EQ(std::string(node.serialNumber, strnlen(node.serialNumber, 32)), adapter.serial);
        EXPECT_EQ(0, std::memcmp(node.nodeWwn, adapter.nodeWwn.data(), 8));
        EXPECT_STREQ(node.model, adapter.model.c_str());
        EXPECT_EQ(node.portCount, 2u);
        EXPECT_EQ(node.nodeKind, ZE_NODE_KIND_PHYSICAL);
        EXPECT_TRUE(node.versionValid & ZE_VERSION_EFI);
        ZE_CHIP_PROPERTY chip{};
        ASSERT_EQ(lib().getChipProperty(device.get(), &chip), ZE_OK);
        EXPECT_EQ(chip.deviceId, 0x7321);
        EXPECT_EQ(chip.chipRevision, ZE_CHIP_REVISION_A1);
        ZE_PORT_PROPERTY record{};
        ASSERT_EQ(lib().getPortProperty(device.get(), 0, &record), ZE_OK);
        EXPECT_EQ(0, std::memcmp(record.portWwn, port.wwpn.data(), 8));
        // Every function shows exactly one port, at index 0, although the node's portCount of 2
        // covers the whole adapter.
        EXPECT_EQ(lib().getPortProperty(device.get(), 1, &record), ZE_STATUS_NO_PORT);
        ZE_DRIVER_PROPERTY driver{};
        EXPECT_EQ(lib().getDriverProperty(device.get(), &driver), ZE_OK);
        EXPECT_STREQ(driver.version, model.nicDriver.version.c_str());
        ZE_STATISTICS statistics{};
        EXPECT_EQ(lib().getStatistics(device.get(), &statistics), ZE_OK);
        ZE_BEACON_CONTROL beacon{};
        EXPECT_EQ(lib().getBeaconControl(device.get(), &beacon), ZE_OK);
        EXPECT_EQ(beacon.state, port.beacon ? 1u : 0u);
        ZE_DIAG_LOOPBACK_RESULT result{};
        EXPECT_EQ(lib().runDiagLoopback(device.get(), 0, 0x5A5A, 100, 512, 1000, 0, 0, &result), ZE_OK);
        // Of the 100 frames asked for, all come back with the link up and none with it down; the
        // call itself succeeds either way.
        EXPECT_EQ(result.framesReceived, port.linkUp ? 100u : 0u);
    }
    ZE_HANDLE handle = 0;
    // The four functions are numbered from 0, so 4 is the first number without a device.
    EXPECT_EQ(lib().openDevice(4, &handle), ZE_STATUS_NO_DEVICE);
    EXPECT_STRNE(lib().getErrorString(ZE_STATUS_MPI_RESETTING), "");
}

TEST_F(TvzelTest, HandlesAreValidFromOpenToClose) {
    ZE_HANDLE handle = 0;
    ASSERT_EQ(lib().openDevice(0, &handle), ZE_OK);
    EXPECT_EQ(lib().closeDevice(handle), ZE_OK);
    ZE_NODE_PROPERTY node{};
    // A closed handle is refused by reads and by a second close alike, so closing twice reports an
    // error and does not pass silently.
    EXPECT_EQ(lib().getNodeProperty(handle, &node), ZE_STATUS_INVALID_HANDLE);
    EXPECT_EQ(lib().closeDevice(handle), ZE_STATUS_INVALID_HANDLE);
}

TEST_F(TvzelTest, AHandleStaysWithItsFunctionWhenDevicesAreRenumbered) {
    DeviceHandle device(lib());
    openDevice(&device, 2);
    ZE_PORT_PROPERTY before{};
    ASSERT_EQ(lib().getPortProperty(device.get(), 0, &before), ZE_OK);
    testenv::updateHost(dir_, [](sim::Host& m) {
        // Every number moves up by 2, so number 2 now belongs to the function that was 0. A handle
        // that remembered only its number would return that function's WWN in the comparison
        // below.
        for (sim::Port& port : m.ports) port.deviceNumber += 2;  // device 2 becomes 4
    });
    ZE_PORT_PROPERTY after{};
    ASSERT_EQ(lib().getPortProperty(device.get(), 0, &after), ZE_OK);
    EXPECT_EQ(0, std::memcmp(before.portWwn, after.portWwn, 8));
    DeviceHandle renumbered(lib());
    openDevice(&renumbered, 4);
    ASSERT_EQ(lib().getPortProperty(renumbered.get(), 0, &after), ZE_OK);
    EXPECT_EQ(0, std::memcmp(before.portWwn, after.portWwn, 8));
    // Removing the last two ports takes away the function behind the open handle. The handle is
    // still known, so the answer is a missing device and not an invalid handle.
    testenv::updateHost(dir_, [](sim::Host& m) {
        m.ports.pop_back();
        m.ports.pop_back();
        m.interfaces.clear();
    });
    EXPECT_EQ(lib().getPortProperty(device.get(), 0, &after), ZE_STATUS_NO_DEVICE);
}

TEST_F(TvzelTest, NvramGivesTheSubsystemIds) {
    DeviceHandle device(lib());
    openDevice(&device, 0);
    uint8_t region1[ZE_NVRAM_SIZE], region2[ZE_NVRAM_SIZE];
    ASSERT_EQ(lib().getNVRam(device.get(), 0, 2, region2, ZE_NVRAM_SIZE), ZE_OK);
    // Only region 1 is decoded for the ids; region 2 merely has to be readable.
    ASSERT_EQ(lib().getNVRam(device.get(), 0, 1, region1, ZE_NVRAM_SIZE), ZE_OK);
    uint32_t ssvid = 0, ssdid = 0;
    ASSERT_EQ(lib().getVariableValue(device.get(), region1, ZE_VARIABLE_SUBSYSTEM_VENDOR_ID, &ssvid), ZE_OK);
    ASSERT_EQ(lib().getVariableValue(device.get(), region1, ZE_VARIABLE_SUBSYSTEM_DEVICE_ID, &ssdid), ZE_OK);
    // The ids are 16 bits wide, so the upper half of the returned 32-bit value is masked off
    // before comparing.
    EXPECT_EQ(ssvid & 0xFFFF, 0x1D6Au);
    EXPECT_EQ(ssdid & 0xFFFF, 0x0C31u);
}

TEST_F(TvzelTest, LayoutCountsWithoutRoomAndListsEveryRegion) {
    DeviceHandle device(lib());
    openDevice(&device, 0);
    // With a count of 0 there is no room for entries; the call still succeeds and sets count to
    // the number a full listing would return.
    ZE_OPTION_ROM_LAYOUT head{};
    ASSERT_EQ(lib().getOptionRomLayout(device.get(), 0, &head), ZE_OK);
    std::vector<ZE_OPTION_ROM_ENTRY> entries = layout(device.get());
    EXPECT_EQ(head.count, entries.size());
    for (uint32_t code : {0x01, 0x07, 0x14, 0x15, 0x16, 0x17, 0x2C, 0x2D, 0x2E, 0x40, 0x41, 0x45, 0x46, 0x47})
        EXPECT_GT(regionSize(device.get(), code), 0u) << std::hex << code;
}

TEST_F(TvzelTest, MacRegionsGiveEachPortsMac) {
    for (const sim::Port& port : host_.model().ports) {
        DeviceHandle device(lib());
        openDevice(&device, port.deviceNumber);
        // Each port's address has a region of its own, 0x46 for index 0 and 0x47 for index 1, and
        // both can be read through either function's handle only by code, not by port.
        std::vector<uint8_t> bytes = region(device.get(), port.index == 0 ? 0x46 : 0x47);
        CNA_MACADDR mac{};
        ASSERT_EQ(findPhysMacInFlashRegion(bytes.data(), bytes.size(), &mac), CNA_STATUS_OK);
        EXPECT_EQ(0, std::memcmp(mac.bytes, port.mac.data(), 6)) << port.id();
    }
}

TEST_F(TvzelTest, PortConfigurationChecksumsHold) {
    DeviceHandle device(lib());
    openDevice(&device, 0);
    std::vector<uint8_t> r = region(device.get(), 0x41);
    // Guards the fixed offsets used below. The sum is 2816 + 32 + 720 + 52 = 3620 bytes, which
    // reaches well into the second section.
    ASSERT_GE(r.size(), 0xB00u + 0x20 + 0x2D0 + 52);
    // The header words at 8 and 12 add up to the region size. The second also gives, in units of
    // two bytes, the span from the start whose 32-bit sum must be 0.
    uint32_t a = get32(&r[8]), b = get32(&r[12]);
    EXPECT_EQ(a + b, r.size());
    EXPECT_TRUE(u32SumIsZero(r.data(), 2 * b));
    // One section for each port. The word at +12 is the section's length in units of two bytes,
    // and each section balances to 0 by itself. The DCBX bit is 0x10 in the word at +0x24, so port
    // 0 has it at 0x524.
    for (size_t section : {0x500, 0xB00}) {
        uint32_t words = get32(&r[section + 12]);
        ASSERT_LE(section + 2 * words, r.size());
        EXPECT_TRUE(u32SumIsZero(&r[section], 2 * words)) << section;
        EXPECT_TRUE(get32(&r[section + 0x20 + 4]) & 0x10) << "DCBX on";
    }
}

TEST_F(TvzelTest, BootCodeChainLeadsToAValidLayoutTable) {
    DeviceHandle device(lib());
    openDevice(&device, 0);
    std::vector<uint8_t> boot(524288);
    ASSERT_EQ(lib().getOptionRomOffset(device.get(), 0, boot.data(), 524288, 0x200000), ZE_OK);
    size_t at = 0;
    std::vector<uint32_t> types;
    // Walks the chain of PCI expansion ROM images. Each starts with 55 AA and holds at 0x18 the
    // offset of its PCIR structure, which gives the image's code type, its length and whether it
    // is the last.
    for (;;) {
        ASSERT_EQ(boot[at], 0x55);
        ASSERT_EQ(boot[at + 1], 0xAA);
        size_t pcir = at + get16(&boot[at + 0x18]);
        ASSERT_EQ(0, std::memcmp(&boot[pcir], "PCIR", 4));
        EXPECT_EQ(get16(&boot[pcir + 6]), 0x7320u);
        types.push_back(boot[pcir + 0x14]);
        // The length counts blocks of 512 bytes: a value of 0x80 moves on by 65536. The step comes
        // before the check for the last image, so at the end of the loop it points just past the
        // chain.
        at += 512u * get16(&boot[pcir + 0x10]);
        if (boot[pcir + 0x15] & 0x80) break;
    }
    // Code type 0 is the PC BIOS image and 3 the EFI image, and they must come in this order.
    EXPECT_EQ(types, (std::vector<uint32_t>{0, 3}));
    // The locator of the layout table directly follows the last image, so it is found only by
    // walking the whole chain.
    const uint8_t* locator = &boot[at];
    EXPECT_EQ(0, std::memcmp(locator, "TFLT", 4));
    EXPECT_EQ(locator[4], 0);
    // sum16 takes a number of 16-bit words, so 8 covers the 16 bytes of the locator.
    EXPECT_EQ(sim::sum16(locator, 8), 0);
    // The offset is stored as two 16-bit halves, low half first: halves 0x0000 and 0x0012 would
    // mean 0x120000.
    uint32_t fltOffset = get16(locator + 4) + 65536 * get16(locator + 6);
    EXPECT_NE(fltOffset, 0x360000u);
    std::vector<uint8_t> flt(4096);
    ASSERT_EQ(lib().getOptionRomOffset(device.get(), 0, flt.data(), 4096, fltOffset), ZE_OK);
    // The length leaves out the table's 8-byte header. With a length of 0x100 the sum runs over
    // (256 + 8) / 2 = 132 words.
    uint32_t length = get16(&flt[2]);
    EXPECT_EQ(sim::sum16(flt.data(), (length + 8) / 2), 0);
    // The table already sums to 0, so a zero sum including the next 16 bytes means that those
    // balance to 0 by themselves.
    EXPECT_EQ(sim::sum16(flt.data(), (length + 8 + 16) / 2), 0);
    bool nicBoot = false;
    // Entries of 16 bytes start after the 8-byte header, with the region code in the first byte
    // and the start offset at +8. The boot code entry must name the offset the chain was read
    // from.
    for (uint32_t i = 0; i < length / 16; ++i)
        if (flt[8 + 16 * i] == 0x2E) nicBoot = get32(&flt[8 + 16 * i + 8]) == 0x200000;
    EXPECT_TRUE(nicBoot);
}

// The read-only part's RV checksum: the byte sum from the start through it is 0.
void expectValidVpd(const std::vector<uint8_t>& v) {
    // An ASSERT here returns from this helper only, which keeps it from indexing a region that
    // came back empty or does not start with the expected tag.
    ASSERT_GT(v.size(), 3u);
    ASSERT_EQ(v[0], 0x82);
    // A large resource is a tag byte, a 16-bit length and the data, so the next tag lies 3 bytes
    // plus the length further on. 0x82 is the identifier string and 0x90 the read-only part.
    size_t at = 3 + get16(&v[1]);
    ASSERT_EQ(v[at], 0x90);
    size_t end = at + 3 + get16(&v[at + 1]);
    size_t k = at + 3;
    bool rv = false;
    while (k + 3 <= end) {
        std::string key(reinterpret_cast<const char*>(&v[k]), 2);
        if (key == "RV") {
            uint8_t sum = 0;
            // k + 3 is the first data byte of RV, the checksum itself, and is included in the sum,
            // which wraps at 8 bits.
            for (size_t i = 0; i <= k + 3; ++i) sum = static_cast<uint8_t>(sum + v[i]);
            EXPECT_EQ(sum, 0);
            rv = true;
        }
        // A keyword is two letters, a length byte and its data: one with 10 bytes of data moves k
        // by 13.
        k += 3 + v[k + 2];
    }
    EXPECT_TRUE(rv);
    // The end tag must follow the read-only part at once, with no writable part in between.
    EXPECT_EQ(v[end], 0x78);
}

TEST_F(TvzelTest, VpdCopiesAreValidAndBlankOnASinglePortAdapter) {
    DeviceHandle device(lib());
    openDevice(&device, 0);
    for (uint32_t code : {0x14, 0x16, 0x2C, 0x2D}) expectValidVpd(region(device.get(), code));
    EXPECT_EQ(region(device.get(), 0x14), region(device.get(), 0x16));

    // A single-port adapter still lists the second copy at 0x2D, but erased to 0xFF, while the
    // second port's MAC region is not listed.
    host_ = testenv::Host();
    host_.adapter("SN1").ports(1);
    makeMachine();
    DeviceHandle single(lib());
    openDevice(&single, 0);
    expectValidVpd(region(single.get(), 0x2C));
    std::vector<uint8_t> copy1 = region(single.get(), 0x2D);
    EXPECT_TRUE(std::all_of(copy1.begin(), copy1.end(), [](uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(regionSize(single.get(), 0x47), 0u);
}

TEST_F(TvzelTest, WritesChangeTheFlashForOtherProcesses) {
    DeviceHandle device(lib());
    openDevice(&device, 0);
    std::vector<uint8_t> r = region(device.get(), 0x41);
    // 0x524 is the section at 0x500 plus 0x20 plus 4. The section's checksum is not renewed, since
    // the test only asks for the same bytes back.
    r[0x524] ^= 0x10;  // DCBX off on port 0
    ASSERT_EQ(lib().updateOptionRomEx2(device.get(), 0, r.data(), static_cast<uint32_t>(r.size()), 0x41), ZE_OK);
    // Closed before the fork so that the child starts without an open handle and has to reach the
    // flash through its own.
    device.close();
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DeviceHandle other(lib());
        // Device 1 shares its adapter's flash with device 0, so the comparison shows both that the
        // write is visible to another process and that it is kept for the adapter, not for the
        // function.
        bool same = other.open(1) == ZE_OK && region(other.get(), 0x41) == r;  // a sibling function of the adapter
        ::_exit(same ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // One byte more than the region holds must be refused.
    std::vector<uint8_t> tooBig(r.size() + 1);
    openDevice(&device, 0);
    EXPECT_EQ(lib().updateOptionRomEx2(device.get(), 0, tooBig.data(), static_cast<uint32_t>(tooBig.size()), 0x41),
              ZE_STATUS_BUFFER_TOO_SMALL);
}

// Two functions of one adapter write different regions of the same flash at the same time. If a
// write put back an old copy of the other region, the final contents would fall short of the last
// round.
TEST_F(TvzelTest, WritesOfTwoFunctionsToOneFlashAreBothKept) {
    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    for (uint32_t number : {0u, 1u}) {
        writers.emplace_back([&, number] {
            DeviceHandle device(lib());
            // The threads count their failures and the test checks the total after the joins; the
            // cast to void lets the lambda count and return in one statement.
            if (device.open(number) != ZE_OK) return void(++failures);
            uint32_t code = number == 0 ? 0x15 : 0x17;
            for (uint8_t round = 1; round <= 20; ++round) {
                // Each round fills the region with its own number, so a region full of 20 shows
                // that the last write survived.
                std::vector<uint8_t> bytes(0x100, round);
                if (lib().updateOptionRomEx2(device.get(), 0, bytes.data(), 0x100, code) != ZE_OK) ++failures;
            }
        });
    }
    for (auto& writer : writers) writer.join();
    EXPECT_EQ(failures.load(), 0);
    DeviceHandle device(lib());
    openDevice(&device, 0);
    EXPECT_EQ(region(device.get(), 0x15), std::vector<uint8_t>(0x100, 20));
    EXPECT_EQ(region(device.get(), 0x17), std::vector<uint8_t>(0x100, 20));
}

TEST_F(TvzelTest, RegionFaultsShowInLayoutAndReads) {
    const std::string serial = host_.model().adapters[0].serial;
    // A fault names its kind, the adapter's serial or * for any, and the region code; the second
    // argument says how it shows.
    host_.fault("zel.region " + serial + " 0x46", "missing")
        .fault("zel.region " + serial + " 0x47", "short:18")
        .fault("zel.region " + serial + " 0x41", "corrupt")
        .fault("zel.read-fail * 0x2c", "fail:0x20000042");
    makeMachine();
    DeviceHandle device(lib());
    openDevice(&device, 0);
    uint32_t status = 0;
    EXPECT_EQ(regionSize(device.get(), 0x46), 0u);
    region(device.get(), 0x46, &status);
    EXPECT_EQ(status, ZE_STATUS_NO_REGION);
    std::vector<uint8_t> mac = region(device.get(), 0x47);
    EXPECT_EQ(mac.size(), 18u);
    CNA_MACADDR address{};
    // The shortened region is listed and read with its 18 bytes and without an error, so it is the
    // MAC search that has to notice that there is no address in it.
    EXPECT_EQ(findPhysMacInFlashRegion(mac.data(), mac.size(), &address), CNA_STATUS_NOT_FOUND);
    std::vector<uint8_t> config = region(device.get(), 0x41);
    // A corrupt region also reads with success; only its checksum gives it away.
    EXPECT_FALSE(u32SumIsZero(config.data(), config.size()));
    region(device.get(), 0x2C, &status);
    // The number after fail: is handed back unchanged as the status of the read.
    EXPECT_EQ(status, 0x20000042u);
}

TEST_F(TvzelTest, WriteFaultsAndTheResetAnswer) {
    const std::string serial = host_.model().adapters[0].serial;
    host_.fault("zel.write-fail * 0x41", "mpi-reset:2").fault("zel.write-fail * 0x14", "fail");
    makeMachine();
    DeviceHandle device(lib());
    openDevice(&device, 0);
    std::vector<uint8_t> r = region(device.get(), 0x41);
    auto size = static_cast<uint32_t>(r.size());
    // The fault is set to 2, so two writes are answered with the reset status and the third goes
    // through: a caller that repeats its write gets there.
    EXPECT_EQ(lib().updateOptionRomEx2(device.get(), 0, r.data(), size, 0x41), ZE_STATUS_MPI_RESETTING);
    EXPECT_EQ(lib().updateOptionRomEx2(device.get(), 0, r.data(), size, 0x41), ZE_STATUS_MPI_RESETTING);
    EXPECT_EQ(lib().updateOptionRomEx2(device.get(), 0, r.data(), size, 0x41), ZE_OK);
    // The write fault on 0x14 leaves reads alone, so the region can still be fetched to supply
    // bytes of the right size.
    std::vector<uint8_t> vpd = region(device.get(), 0x14);
    EXPECT_EQ(lib().updateOptionRomEx2(device.get(), 0, vpd.data(), static_cast<uint32_t>(vpd.size()), 0x14),
              ZE_STATUS_WRITE_FAILED);
}

TEST_F(TvzelTest, LayoutFaultsFailOneCallOrEmptyTheList) {
    const std::string serial = host_.model().adapters[0].serial;
    const std::string other = host_.model().adapters[1].serial;
    host_.fault("zel.layout " + serial, "fail-second").fault("zel.layout " + other, "empty");
    makeMachine();
    DeviceHandle device(lib());
    openDevice(&device, 0);
    uint32_t status = 0;
    // fail-second counts layout calls, so this test calls layout directly and nothing that uses
    // it, such as region; an extra call would move the failure.
    EXPECT_FALSE(layout(device.get(), &status).empty());
    layout(device.get(), &status);
    EXPECT_EQ(status, ZE_STATUS_DEVICE_FAILED);
    EXPECT_FALSE(layout(device.get(), &status).empty());
    DeviceHandle second(lib());
    openDevice(&second, 2);
    // The list is empty while the status is ZE_OK, so callers cannot take a successful call as
    // proof that there are regions.
    EXPECT_TRUE(layout(second.get(), &status).empty());
    EXPECT_EQ(status, ZE_OK);
}

TEST_F(TvzelTest, CallFaultsFailTheirOperation) {
    // open-fail is bound to device number 1, and the other fault to the chip operation of device
    // 0, so the node record of device 0 still reads.
    host_.fault("zel.open-fail 1", "fail").fault("zel.fail chip 0", "fail:0x20000077");
    makeMachine();
    ZE_HANDLE handle = 0;
    EXPECT_EQ(lib().openDevice(1, &handle), ZE_STATUS_DEVICE_FAILED);
    DeviceHandle device(lib());
    openDevice(&device, 0);
    ZE_CHIP_PROPERTY chip{};
    EXPECT_EQ(lib().getChipProperty(device.get(), &chip), 0x20000077u);
    ZE_NODE_PROPERTY node{};
    EXPECT_EQ(lib().getNodeProperty(device.get(), &node), ZE_OK);
}

// Functions the library shows that discovery must pass over: a NIC
// function, a function whose node record does not read, and an adapter
// whose serial holds a non-printable character.
TEST_F(TvzelTest, FunctionsThatAreNotOfInterestAreNumberedAmongTheOthers) {
    host_ = testenv::Host();
    host_.adapter("SN1").ports(2).nicFunctions();  // FCoE 0 and 1, NIC 2 and 3
    // The literal is split because \x would take the 2 as one more hex digit. The four characters
    // are S, N, the byte 0x01 and 2.
    host_.adapter("AD2")
        .serial(std::string("SN\x01"
                            "2",
                            4))
        .ports(1);  // FCoE 4
    host_.port("SN1/1").nodeReadable(false);
    makeMachine();
    // The saved machine keeps the options.
    sim::Host saved = testenv::loadHost(dir_);
    ASSERT_EQ(saved.findPort("SN1/0")->nicDeviceNumber, std::optional<uint32_t>(2));
    EXPECT_FALSE(saved.findPort("SN1/1")->nodeReadable);
    EXPECT_EQ(saved.findAdapter("AD2")->serial, std::string("SN\x01"
                                                            "2",
                                                            4));
    EXPECT_EQ(saved.findPort("AD2/0")->deviceNumber, 4u);

    struct Expected {
        uint32_t number;
        uint16_t deviceId;
        uint32_t nodeStatus;
        std::string serial;
    };
    // The chip id tells the kinds apart, 0x7321 for FCoE and 0x7320 for NIC. Device 3 is the NIC
    // function of port SN1/1 and reads well, so the unreadable node record affects only that
    // port's FCoE function, device 1.
    const Expected table[] = {{0, 0x7321, ZE_OK, "SN1"},
                              {1, 0x7321, ZE_STATUS_DEVICE_FAILED, ""},
                              {2, 0x7320, ZE_OK, "SN1"},
                              {3, 0x7320, ZE_OK, "SN1"},
                              {4, 0x7321, ZE_OK,
                               std::string("SN\x01"
                                           "2",
                                           4)}};
    for (const Expected& e : table) {
        SCOPED_TRACE(e.number);
        DeviceHandle device(lib());
        openDevice(&device, e.number);
        ZE_CHIP_PROPERTY chip{};
        ASSERT_EQ(lib().getChipProperty(device.get(), &chip), ZE_OK);
        EXPECT_EQ(chip.deviceId, e.deviceId);
        ZE_NODE_PROPERTY node{};
        // Opening and the chip record succeed for device 1 too; the failure first appears at the
        // node record.
        ASSERT_EQ(lib().getNodeProperty(device.get(), &node), e.nodeStatus);
        if (e.nodeStatus == ZE_OK) {
            EXPECT_EQ(std::string(node.serialNumber, strnlen(node.serialNumber, 32)), e.serial);
        }
    }
    ZE_HANDLE handle = 0;
    EXPECT_EQ(lib().openDevice(5, &handle), ZE_STATUS_NO_DEVICE);
}

TEST_F(TvzelTest, TheNextPortIsNumberedAfterTheNicFunctions) {
    host_ = testenv::Host();
    host_.adapter("SN1").ports(1).nicFunctions();
    host_.adapter("SN2").ports(1);
    // The first adapter's only port takes 0 for FCoE and 1 for its NIC function, which leaves 2
    // for the next adapter.
    EXPECT_EQ(host_.model().findPort("SN1/0")->nicDeviceNumber, std::optional<uint32_t>(1));
    EXPECT_EQ(host_.model().findPort("SN2/0")->deviceNumber, 2u);
}

// A boot code or firmware region written with a new image: the node record
// reports the image's version, not the one the machine was made with.
TEST_F(TvzelTest, NodeVersionsFollowTheWrittenImages) {
    DeviceHandle device(lib());
    openDevice(&device, 0);
    const sim::Adapter& adapter = *host_.model().findAdapter(host_.model().ports[0].adapterId);
    ZE_NODE_PROPERTY node{};
    ASSERT_EQ(lib().getNodeProperty(device.get(), &node), ZE_OK);
    EXPECT_STREQ(node.optionRomVersion, adapter.optionRomVersion.c_str());
    EXPECT_STREQ(node.firmwareVersion, adapter.firmwareVersion.c_str());
    EXPECT_STREQ(node.version1, adapter.nodeVersion1.c_str());
    EXPECT_STREQ(node.version2, adapter.nodeVersion2.c_str());

    std::vector<uint8_t> boot = region(device.get(), 0x2E);
    ASSERT_GT(boot.size(), 0x60u);
    // The 32 bytes are cleared first so that nothing of a longer old text remains behind the 14
    // characters and the new one ends in zeros.
    std::memset(boot.data() + 0x40, 0, 0x20);
    std::memcpy(boot.data() + 0x40, "TVBOOT 3.20.01", 14);
    ASSERT_EQ(lib().updateOptionRomEx2(device.get(), 0, boot.data(), static_cast<uint32_t>(boot.size()), 0x2E), ZE_OK);
    std::vector<uint8_t> firmware = region(device.get(), 0x01);
    ASSERT_GT(firmware.size(), 64u);
    // The firmware carries its version text at the very start of the region, unlike the boot code,
    // which has it at 0x40.
    std::memset(firmware.data(), 0, 64);
    std::memcpy(firmware.data(), "TVFCOEFW T7320 6.01.02", 22);
    ASSERT_EQ(lib().updateOptionRomEx2(device.get(), 0, firmware.data(), static_cast<uint32_t>(firmware.size()), 0x01),
              ZE_OK);

    ASSERT_EQ(lib().getNodeProperty(device.get(), &node), ZE_OK);
    EXPECT_STREQ(node.optionRomVersion, "3.20.01");
    // version2 follows the boot code and version1 the firmware. The firmware's version is also
    // split into numbers, so 6.01.02 gives 6, 1 and 2.
    EXPECT_STREQ(node.version2, "3.20.01");
    EXPECT_STREQ(node.firmwareVersion, "6.01.02");
    EXPECT_STREQ(node.version1, "6.01.02");
    EXPECT_EQ(node.firmwareMajor, 6);
    EXPECT_EQ(node.firmwareMinor, 1);
    EXPECT_EQ(node.firmwareSub, 2);

    // An image without the version mark gives its PCI data structure's revision.
    std::memset(boot.data() + 0x40, 0, 0x20);
    ASSERT_EQ(lib().updateOptionRomEx2(device.get(), 0, boot.data(), static_cast<uint32_t>(boot.size()), 0x2E), ZE_OK);
    ASSERT_EQ(lib().getNodeProperty(device.get(), &node), ZE_OK);
    EXPECT_STREQ(node.optionRomVersion, "3.12");
}

TEST(TvzelLoader, TheOptionalEntryIsLookedUpSeparately) {
    EXPECT_NE(platform::appUpdateOptionRomEx(platform::deviceLibrary(TVZEL_LIBRARY_DIR, "")), nullptr);
    // This build lacks the optional entry. The library must still count as present, and only the
    // lookup of that entry gives null.
    const DeviceLibrary& without = platform::deviceLibrary(TVZEL_WITHOUT_APP_UPDATE_DIR, "");
    ASSERT_TRUE(without.present());
    EXPECT_EQ(platform::appUpdateOptionRomEx(without), nullptr);
}

TEST(TvzelLoader, TheSystemDirectoryIsSearchedAfterTheExecutables) {
    testenv::Host host;
    host.adapter("SN1").ports(1);
    std::string dir = host.save();
    std::string system = dir + "/system";
    ASSERT_EQ(
        std::system(("mkdir -p '" + system + "' && cp '" TVZEL_WITHOUT_APP_UPDATE_DIR "/libtvzel.so' '" + system + "/'")
                        .c_str()),
        0);
    // The first directory has no library, so the search goes on to the second; in the check after
    // it both have one and the first wins.
    const DeviceLibrary& found = platform::deviceLibrary("/nonexistent", system);
    EXPECT_EQ(found.path, system + "/libtvzel.so");
    EXPECT_EQ(platform::deviceLibrary(TVZEL_LIBRARY_DIR, system).path, std::string(TVZEL_LIBRARY_DIR) + "/libtvzel.so");
}

TEST(TvzelLoader, WithoutTheLibraryThereAreNoDevices) {
    testenv::Host host;
    host.adapter("SN1").ports(2);
    // A machine with two ports is in place, so the missing library is the only reason for finding
    // no device.
    testenv::ScopedHost scope(host.save());
    const DeviceLibrary& none = platform::deviceLibrary("/nonexistent", "");
    EXPECT_FALSE(none.present());
    ZE_HANDLE handle = 0;
    // The functions can be called even when no library was loaded and then report that there is no
    // device, so callers need no check of their own before opening.
    EXPECT_EQ(none.openDevice(0, &handle), ZE_STATUS_NO_DEVICE);
    EXPECT_EQ(platform::appUpdateOptionRomEx(none), nullptr);
}

#ifdef CNASIM_PATH
TEST(TvzelLoader, CnasimInstallsTheLibraryBesideTheMachinesFlash) {
    std::string dir = testenv::makeTempDir("tvzel") + "/machine";
    // The single quotes keep a path with spaces in one piece for the shell.
    ASSERT_EQ(std::system(("'" CNASIM_PATH "' new '" + dir + "' >/dev/null").c_str()), 0);
    testenv::ScopedHost scope(dir);
    const DeviceLibrary& installed = platform::deviceLibrary("/nonexistent", dir + "/system");
    ASSERT_EQ(installed.path, dir + "/system/libtvzel.so");
    DeviceHandle device(installed);
    ASSERT_EQ(device.open(0), ZE_OK);
    std::vector<uint8_t> bytes(0x40);
    // Reads through the installed library directly, because the region helper would go through
    // lib() and so test the other copy.
    ASSERT_EQ(installed.getOptionRomEx(device.get(), 0, bytes.data(), 0x40, 0x46), ZE_OK);
    CNA_MACADDR mac{};
    ASSERT_EQ(findPhysMacInFlashRegion(bytes.data(), bytes.size(), &mac), CNA_STATUS_OK);
    const uint8_t expected[6] = {0x00, 0x00, 0x5e, 0x00, 0x53, 0x00};
    EXPECT_EQ(0, std::memcmp(mac.bytes, expected, 6));
}
#endif

TEST(TvzelLoader, WithoutAMachineThereAreNoDevices) {
    testenv::ScopedHost scope("");
    ZE_HANDLE handle = 0;
    // Unlike the test with no library, this one goes through the loaded library's own openDevice,
    // which must give the same answer.
    EXPECT_EQ(lib().openDevice(0, &handle), ZE_STATUS_NO_DEVICE);
}

}  // namespace
