// The flash update of a simulated adapter from a multi-boot image: the
// regions it changes and how, the VPD copies and the node versions after
// it, and every image it refuses with the flash left byte for byte as it
// was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "netzelapi.h"
#include "support/demo_test.h"
#include "support/flash_test.h"
#include "support/test_env.h"

namespace {

using testenv::LogCapture;

// Drives whole flash updates through cnaLoadFlashImage and cnaCheckFlashImage on a simulated
// adapter, and compares the flash before and after. A test calls startWith, copies the flash,
// builds an image from a plan, writes it to a file and loads it. The refusal table damages either
// the plan before building or the bytes after it. Both rely on the plan's component order: 0 is
// the NIC boot code, 1 the MPI firmware, 2 the PHY (EDC) firmware, 3 the FC boot code and 4 the
// FCoE firmware.
constexpr uint8_t kWrittenRegions[] = {0x01, 0x07, 0x14, 0x16, 0x2C, 0x2D, 0x2E, 0x40, 0x45};

// Reads little-endian, so the bytes 21 73 give 0x7321.
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Stores the low 16 bits only; a 32-bit table field takes two calls, low word first.
void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

class FlashOnHost : public testenv::FlashTest {
protected:
    uint32_t load(const std::string& path) { return cnaLoadFlashImage(adapter_, path.c_str(), CNA_FLASH_REGION_ALL); }

    // Every byte that changed lies in one of `regions`; the regions that
    // changed, in code order.
    std::vector<uint8_t> changedRegions(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
        std::vector<uint8_t> changed;
        size_t outside = 0;
        // Both copies must have the same size, since the index runs over the first and is used on
        // the second.
        for (size_t i = 0; i < before.size(); ++i) {
            if (before[i] == after[i]) continue;
            bool inside = false;
            // The region bounds come from the flash before the update, so a change to the layout
            // table could not move them.
            for (const sim::FlashRegion& r : sim::flashRegions(before)) {
                if (i < r.offset || i >= r.offset + r.length) continue;
                inside = true;
                // The search goes on after a hit, so a byte shared by two regions would report
                // both.
                if (std::find(changed.begin(), changed.end(), r.code) == changed.end()) changed.push_back(r.code);
            }
            outside += inside ? 0 : 1;
        }
        EXPECT_EQ(outside, 0u) << "bytes changed outside every region";
        // Changes are found in address order; sorting by code lets the result be compared with
        // kWrittenRegions.
        std::sort(changed.begin(), changed.end());
        return changed;
    }
};

TEST_F(FlashOnHost, AValidImageWritesItsRegionsAndTheVersions) {
    startWith();
    const std::vector<uint8_t> before = flash();
    const sim::MultiBootImage image = sim::buildMultiBootImage(plan());
    ASSERT_EQ(load(writeImage(image.bytes)), CNA_STATUS_OK);
    const std::vector<uint8_t> after = flash();
    EXPECT_EQ(changedRegions(before, after),
              std::vector<uint8_t>(std::begin(kWrittenRegions), std::end(kWrittenRegions)));

    // The NIC boot code: the component, the restamped table, then 0xFF.
    const auto& nic = image.components[0];
    std::vector<uint8_t> boot = region(after, 0x2E);
    EXPECT_TRUE(
        std::equal(image.bytes.begin() + nic.offset, image.bytes.begin() + nic.offset + nic.size, boot.begin()));
    // The table from the image file is placed directly behind the boot code, in the same region.
    const uint8_t* table = boot.data() + nic.size;
    // Restamping changes the date and the checksum, so the table is compared with the file only in
    // its first 8 bytes and by its sum.
    EXPECT_EQ(0, std::memcmp(table, image.bytes.data(), 8)) << "the table starts as in the file";
    EXPECT_EQ(sim::sum16(table, image.tableLength / 2), 0) << "resealed";
    const uint8_t* trailer = table + 32 + 32 * 5;
    // The date comes from the time of the run, so only a lower bound can be tested.
    EXPECT_GE(get16(trailer + 6), 2024) << "stamped with the year";
    EXPECT_EQ(trailer[13], 4);
    EXPECT_TRUE(
        std::all_of(boot.begin() + nic.size + image.tableLength, boot.end(), [](uint8_t b) { return b == 0xFF; }));

    // The FC boot code, fitted to the adapter.
    std::vector<uint8_t> fc = region(after, 0x07);
    for (size_t image_ = 0, at = 0; image_ < 3; ++image_, at += 0x1000) {
        // The word at 0x18 is relative to its own image, and the three images lie 0x1000 apart.
        size_t pcir = at + get16(&fc[at + 0x18]);
        EXPECT_EQ(get16(&fc[pcir + 6]), 0x7321) << image_;
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&fc[68]), 6), "T7320 ");
    // The model text and its space fill bytes 68 to 73; zeros follow from 74.
    EXPECT_EQ(fc[74], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&fc[9]), 4), "7321");
    EXPECT_EQ(fc[20], 0x32);
    // Byte 42 is 0x24 + 6, the device id in the PCI data structure of the first image.
    EXPECT_EQ(get16(&fc[42]), 0x7321);
    EXPECT_EQ(get16(&fc[32]), 0x1D6A);

    // Both copies of both VPDs name the new versions; identifiers stay.
    for (uint8_t code : {0x14, 0x16}) {
        std::vector<uint8_t> vpd = region(after, code);
        // V1, V4 and V5 hold the FC EFI, BIOS and FCode versions, and V3 the FCoE firmware
        // version. RM is the image version 02.01.00 without its dots.
        EXPECT_EQ(vpdField(vpd, "V1"), "04.08");
        EXPECT_EQ(vpdField(vpd, "V3"), "05.03.10");
        EXPECT_EQ(vpdField(vpd, "V4"), "04.05");
        EXPECT_EQ(vpdField(vpd, "V5"), "04.02");
        EXPECT_EQ(vpdField(vpd, "RM"), "020100");
        EXPECT_EQ(vpdField(vpd, "SN"), vpdField(region(before, code), "SN"));
        EXPECT_EQ(vpdField(vpd, "PN"), vpdField(region(before, code), "PN"));
    }
    for (uint8_t code : {0x2C, 0x2D}) {
        std::vector<uint8_t> vpd = region(after, code);
        EXPECT_EQ(vpdField(vpd, "RM"), "020100");
        EXPECT_EQ(vpdField(vpd, "V1"), vpdField(region(before, code), "V1")) << "only the release of the NIC VPD";
    }

    // The node record reports what the flash now holds (the driver's
    // details may still be missing on this machine).
    CNA_ADAPTER_PROPERTIES properties;
    // The status is not compared, because a machine without the driver's details may answer
    // something other than OK while the version fields are still filled.
    cnaGetAdapterProperties(adapter_, &properties);
    // The node record drops the leading zero that the VPD keeps in 05.03.10.
    EXPECT_STREQ(properties.nodeVersion1, "5.03.10");
    EXPECT_STREQ(properties.optionRomVersion, "3.20");
    EXPECT_STREQ(properties.nodeVersion2, "3.20");
    EXPECT_STREQ(properties.pxeVersion, "03.20");
    EXPECT_STREQ(properties.efiVersion, "02.10");
}

TEST_F(FlashOnHost, TheCheckReportsTheImageAndWritesNothing) {
    startWith();
    const std::vector<uint8_t> before = flash();
    sim::MultiBootPlan s = plan();
    // The adapter has card type 1 and the mask is 2, so they share no bit. The region code repeats
    // that of component 1, to show that a foreign component does not replace the right one.
    s.components.push_back({0x40, {9, 9, 9}, 2, 0x1000, {}});  // for another card type
    CNA_FLASH_IMAGE_INFO info;
    ASSERT_EQ(cnaCheckFlashImage(adapter_, writeImage(s).c_str(), &info), CNA_STATUS_OK);
    EXPECT_EQ(flash(), before);
    EXPECT_STREQ(info.imageVersion, "02.01.00");
    EXPECT_EQ(info.matched, 1u);
    EXPECT_EQ(info.cardType, 1u);
    EXPECT_EQ(info.componentCount, 6u);
    // The added component is counted among the six but not validated.
    EXPECT_EQ(info.validatedCount, 5u);
    // Components are reported in the order of the image's table.
    const uint32_t codes[] = {0x2E, 0x40, 0x45, 0x07, 0x01, 0x40};
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(info.components[i].regionCode, codes[i]);
        EXPECT_EQ(info.components[i].forAdapter, i < 5 ? 1 : 0) << i;
        EXPECT_EQ(info.components[i].written, i < 5 ? 1 : 0) << i;
    }
    EXPECT_STREQ(info.components[1].version, "01.02.03");
    EXPECT_STREQ(info.fcoeFirmwareVersion, "05.03.10");
    // Still the version of component 1 and not 09.09.09 from the foreign one.
    EXPECT_STREQ(info.mpiFirmwareVersion, "01.02.03");
    EXPECT_STREQ(info.phyFirmwareVersion, "02.00.01");
    EXPECT_STREQ(info.nicPxeVersion, "03.20");
    // The NIC boot code of this plan holds an x86 and an EFI image but no FCode, which shows as
    // empty text.
    EXPECT_STREQ(info.nicFcodeVersion, "");
    EXPECT_STREQ(info.nicEfiVersion, "02.10");
    EXPECT_STREQ(info.fcBiosVersion, "04.05");
    EXPECT_STREQ(info.fcFcodeVersion, "04.02");
    EXPECT_STREQ(info.fcEfiVersion, "04.08");
    // The null result pointer and, below, the unknown handle are reported although no file named x
    // was written, so these checks win over opening the file.
    EXPECT_EQ(cnaCheckFlashImage(adapter_, "x", nullptr), CNA_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(cnaCheckFlashImage(4242, "x", &info), CNA_STATUS_INVALID_HANDLE);
}

// An adapter without a PHY of its own gets every other region.
TEST_F(FlashOnHost, ThePhyFirmwareOnlyWhereTheAdapterTakesIt) {
    // Set before startWith, so that the adapter already has this subsystem id when the test opens
    // it.
    host.adapter("SN1").ports(2).adapter().ssdid = 0x0C40;
    startWith();
    const std::vector<uint8_t> before = flash();
    CNA_FLASH_IMAGE_INFO info;
    std::string path = writeImage(plan());
    ASSERT_EQ(cnaCheckFlashImage(adapter_, path.c_str(), &info), CNA_STATUS_OK);
    // The component fits the card type yet is not written: forAdapter and written answer two
    // separate questions.
    EXPECT_EQ(info.components[2].forAdapter, 1);
    EXPECT_EQ(info.components[2].written, 0);
    ASSERT_EQ(load(path), CNA_STATUS_OK);
    std::vector<uint8_t> changed = changedRegions(before, flash());
    EXPECT_EQ(std::count(changed.begin(), changed.end(), 0x45), 0);
    EXPECT_EQ(changed.size(), std::size(kWrittenRegions) - 1);
}

TEST_F(FlashOnHost, AFirmwareMajorOfThreeDigitsIsWrittenWithThree) {
    startWith();
    sim::MultiBootPlan s = plan();
    // Component 4 is the FCoE firmware. A major of 100 widens the other parts to three digits as
    // well, where the usual form has two.
    s.components[4] = {0x01, {100, 2, 3}, 1, 0x4000, {}};
    ASSERT_EQ(load(writeImage(s)), CNA_STATUS_OK);
    EXPECT_EQ(vpdField(region(flash(), 0x14), "V3"), "100.002.003");
}

// ---- refusals -----------------------------------------------------------

struct Refusal {
    const char* name;
    // Runs before the image is built, so the builder's checksums already cover the change. Either
    // function may be left empty.
    std::function<void(sim::MultiBootPlan&)> changePlan;
    // Runs on the finished bytes, so a checksum over the changed part no longer holds unless the
    // function seals it again.
    std::function<void(sim::MultiBootImage&)> changeBytes;
    uint32_t status;
    // Many rows share a status; this text tells whether the intended check refused the image.
    const char* trace;  // why, in the log
};

// A position in the component's own data, whereas entry gives the component's row in the table.
uint8_t* at(sim::MultiBootImage& i, size_t component, size_t offset = 0) {
    return i.bytes.data() + i.components[component].offset + offset;
}
uint8_t* entry(sim::MultiBootImage& i, size_t component) { return i.bytes.data() + i.components[component].entry; }
// The PCI data structure of an image of a boot code component.
uint8_t* pcir(sim::MultiBootImage& i, size_t component, size_t image) {
    // Holds for the plan's images, which lie 0x1000 apart; a plan with larger images would need
    // another step.
    uint8_t* start = at(i, component, 0x1000 * image);
    return start + get16(start + 0x18);
}
// The card lists follow the 32-byte header, the component entries and the trailer: with five
// components at 32 + 32 * 6 = 224.
uint8_t* cardArea(sim::MultiBootImage& i) { return i.bytes.data() + 32 + 32 * (i.components.size() + 1); }

// clang-format off
const Refusal kRefusals[] = {
    {"lower-case signature", {}, [](auto& i) { i.bytes[0] = 't'; }, CNA_STATUS_IMAGE_MISMATCH, "ILT signature not match!"},
    {"shorter than a header", {}, [](auto& i) { i.bytes.resize(31); }, CNA_STATUS_IMAGE_MISMATCH, "Image buffer too small"},
    {"empty", {}, [](auto& i) { i.bytes.clear(); }, CNA_STATUS_IMAGE_MISMATCH, "Image buffer too small"},
    {"other subsystem device", [](auto& s) { s.cardLists[1].entries[0].subsystemDeviceId = 0x0C99; }, {},
     CNA_STATUS_IMAGE_MISMATCH, "Unable to find card type that matches current adapter"},
    {"other subsystem vendor", [](auto& s) { for (auto& l : s.cardLists) l.entries[0].subsystemVendorId = 0x1234; }, {},
     CNA_STATUS_IMAGE_MISMATCH, "Unable to find card type that matches current adapter"},
    {"entry for no known function", [](auto& s) { s.cardLists[1].entries[0].deviceId = 0x7322; }, {},
     CNA_STATUS_IMAGE_MISMATCH, "Unable to find card type that matches current adapter"},
    {"components of another card type only", [](auto& s) { for (auto& c : s.components) c.cardTypeMask = 2; }, {},
     CNA_STATUS_IMAGE_MISMATCH, "holds no component for this adapter"},
    {"no entry but the trailer", [](auto& s) { s.components.clear(); }, {}, CNA_STATUS_IMAGE_MISMATCH, "holds no component for this adapter"},
    {"entry count 0", {}, [](auto& i) { put16(i.bytes.data() + 10, 0); }, CNA_STATUS_IMAGE_CORRUPT, "does not fit the file"},
    {"table longer than the file", {}, [](auto& i) { put16(i.bytes.data() + 6, 0xFFFF); }, CNA_STATUS_IMAGE_CORRUPT, "does not fit the file"},
    {"table too short for its entries", {}, [](auto& i) { put16(i.bytes.data() + 6, 64); }, CNA_STATUS_IMAGE_CORRUPT, "does not fit the file"},
    {"card list past the table", {}, [](auto& i) { put16(cardArea(i) + 8 + 16 + 2, 200); }, CNA_STATUS_IMAGE_CORRUPT, "does not fit the file"},
    {"list count past the table", {}, [](auto& i) { put16(cardArea(i), 500); }, CNA_STATUS_IMAGE_CORRUPT, "does not fit the file"},
    {"offset past the end", {}, [](auto& i) { put16(entry(i, 1) + 8, 0x0100); }, CNA_STATUS_FLASH_DATA_INVALID, "lies outside the file"},
    {"size past the end", {}, [](auto& i) { put16(entry(i, 4) + 12, 0x0010); }, CNA_STATUS_FLASH_DATA_INVALID, "lies outside the file"},
    {"offset and size wrapping",
     {},
     [](auto& i) {
         // Gives offset 0xFFFFFF00 and size 0x200. Their 32-bit sum wraps to 0x100, which would
         // look like a valid end if the two were simply added.
         put16(entry(i, 1) + 6, 0xFF00), put16(entry(i, 1) + 8, 0xFFFF);
         put16(entry(i, 1) + 10, 0x0200), put16(entry(i, 1) + 12, 0);
     },
     CNA_STATUS_FLASH_DATA_INVALID, "lies outside the file"},
    {"two components sharing bytes", {}, [](auto& i) { std::memcpy(entry(i, 2), entry(i, 1), 16); },
     CNA_STATUS_FLASH_DATA_INVALID, "overlaps the table or another image"},
    {"a table over a component",
     {},
     [](auto& i) { put16(i.bytes.data() + 6, static_cast<uint32_t>(i.components[1].offset + 0x10)); },
     CNA_STATUS_FLASH_DATA_INVALID, "overlaps the table or another image"},
    {"unknown region code", {}, [](auto& i) { put16(entry(i, 2), 0x33); }, CNA_STATUS_FLASH_DATA_INVALID, "Unrecognized Image Type"},
    {"truncated file", {}, [](auto& i) { i.bytes.resize(i.components[4].offset + 0x100); }, CNA_STATUS_FLASH_DATA_INVALID, "lies outside the file"},
    {"MPI supported word", {}, [](auto& i) { at(i, 1)[35] = 9; }, CNA_STATUS_FLASH_DATA_INVALID, "Unable to validate Mpi Firmware image."},
    {"MPI version other than its entry's", {}, [](auto& i) { entry(i, 1)[5] = 4; }, CNA_STATUS_FLASH_DATA_INVALID, "Unable to validate Mpi Firmware image."},
    {"EDC cookie", {}, [](auto& i) { at(i, 2)[0] = 0; }, CNA_STATUS_FLASH_DATA_INVALID, "Unable to validate EDC Firmware."},
    {"EDC supported word", {}, [](auto& i) { at(i, 2)[32] = 0x10; }, CNA_STATUS_FLASH_DATA_INVALID, "Unable to validate EDC Firmware."},
    {"FCoE firmware attribute", {}, [](auto& i) { at(i, 4)[35] = 9; }, CNA_STATUS_FLASH_DATA_INVALID, "Unable to validate FC Firmware."},
    {"FCoE firmware version", {}, [](auto& i) { at(i, 4)[23] = 4; }, CNA_STATUS_FLASH_DATA_INVALID, "Unable to validate FC Firmware."},
    {"NIC x86 image for the FCoE function", {}, [](auto& i) { put16(pcir(i, 0, 0) + 6, 0x7321); },
     CNA_STATUS_FLASH_DATA_INVALID, "ERROR_INVALID_SSID"},
    {"NIC EFI image of another chip", {}, [](auto& i) { pcir(i, 0, 1)[7] = 0x74; }, CNA_STATUS_FLASH_DATA_INVALID, "ERROR_MISMATCH_SSID"},
    {"NIC FCode image of another chip",
     [](auto& s) { s.components[0].images.insert(s.components[0].images.begin() + 1, {1, 1, 1, 0x7321}); }, {},
     CNA_STATUS_FLASH_DATA_INVALID, "ERROR_INVALID_SSID"},
    {"boot image of length 0 (a loop)", {}, [](auto& i) { put16(pcir(i, 0, 0) + 0x10, 0); }, CNA_STATUS_FLASH_DATA_INVALID, "Last Image not found"},
    {"boot image leaving its component", {}, [](auto& i) { put16(pcir(i, 0, 0) + 0x10, 0x40); },
     CNA_STATUS_FLASH_DATA_INVALID, "Last Image not found"},
    {"PCI data structure outside its image", {}, [](auto& i) { put16(at(i, 3, 0x18), 0x0FF0); },
     CNA_STATUS_FLASH_DATA_INVALID, "Last Image not found"},
    {"boot image of code type 2", {}, [](auto& i) { pcir(i, 3, 1)[0x14] = 2; }, CNA_STATUS_FLASH_DATA_INVALID, "Last Image not found"},
    {"chain without a last image", {}, [](auto& i) { pcir(i, 0, 1)[0x15] = 0; }, CNA_STATUS_FLASH_DATA_INVALID, "Last Image not found"},
    {"locator checksum", {}, [](auto& i) { i.bytes[i.components[0].locator + 9] ^= 1; }, CNA_STATUS_FLASH_DATA_INVALID, "ValidateFLTLocator: Checksum Failed!"},
    {"locator byte 4",
     {},
     [](auto& i) {
         uint8_t* l = i.bytes.data() + i.components[0].locator;
         l[4] = 1;
         // Sealed again so that the refusal comes from byte 4 and not from the checksum.
         sim::sealLocator(l);
     },
     CNA_STATUS_FLASH_DATA_INVALID, "ValidateFLTLocator: Signature Match Failed!"},
    {"locator naming 0x360000",
     {},
     [](auto& i) {
         uint8_t* l = i.bytes.data() + i.components[3].locator;
         // Bytes 6 and 7 are the high word of the offset, which makes it 0x360000.
         put16(l + 6, 0x36);
         sim::sealLocator(l);
     },
     CNA_STATUS_FLASH_DATA_INVALID, "ValidateFLTLocator: Invalid FLT offset!"},
    {"FC x86 image whose patch would break its chain",
     {},
     [](auto& i) {
         uint8_t* image = at(i, 3);
         // Moves the 24-byte PCI data structure to bytes 64 to 87. The image is still valid there,
         // but the model text is written to bytes 68 to 86 and overwrites the structure, so the
         // chain fails only once the patch is applied.
         std::memmove(image + 0x40, image + 0x24, 0x18);
         put16(image + 0x18, 0x40);
     },
     CNA_STATUS_FLASH_DATA_INVALID, "Failed to modify multiboot image file"},
    {"component larger than its region", [](auto& s) { s.components[1].size = 0x90000; }, {},
     CNA_STATUS_FLASH_DATA_INVALID, "(Region 0X40 holds"},
    {"boot code and table larger than the region",
     [](auto& s) { s.components[0].images = {{0, 3, 20, 0x7320, 0x40000}, {3, 2, 10, 0x7320, 0x40000}}; }, {},
     CNA_STATUS_FLASH_DATA_INVALID, "(Region 0X2E holds"},
};
// clang-format on

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class FlashRefusal : public FlashOnHost, public ::testing::WithParamInterface<Refusal> {};

// The check and the load must refuse with the same status.
TEST_P(FlashRefusal, LeavesTheFlashAsItWas) {
    startWith();
    const Refusal& refusal = GetParam();
    sim::MultiBootPlan s = plan();
    // Calling an empty std::function throws, so both functions are tested first.
    if (refusal.changePlan) refusal.changePlan(s);
    sim::MultiBootImage image = sim::buildMultiBootImage(s);
    if (refusal.changeBytes) refusal.changeBytes(image);
    const std::string path = writeImage(image.bytes);
    const std::vector<uint8_t> before = flash();
    CNA_FLASH_IMAGE_INFO info;
    EXPECT_EQ(cnaCheckFlashImage(adapter_, path.c_str(), &info), refusal.status);
    // Created after the check, so the messages it holds come from the load.
    LogCapture log;
    EXPECT_EQ(load(path), refusal.status) << log.text();
    // Compared inside EXPECT_TRUE so that a failure does not print two whole flash images.
    EXPECT_TRUE(flash() == before);
    EXPECT_TRUE(log.has(refusal.trace)) << log.text();
    // Equal bytes alone could also come from writing the same data again; the missing message
    // shows that the update was refused before it got that far.
    EXPECT_FALSE(log.has("Updating Adapter flash")) << log.text();
}

INSTANTIATE_TEST_SUITE_P(Images, FlashRefusal, ::testing::ValuesIn(kRefusals), [](const auto& info) {
    std::string name = info.param.name;
    // GoogleTest accepts only letters, digits and underscores in these names, so "entry count 0"
    // becomes entry_count_0. Names must still differ after this step. The cast matters because
    // isalnum is undefined for negative values.
    for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

TEST_F(FlashOnHost, FilesThatAreNoImage) {
    startWith();
    const std::vector<uint8_t> before = flash();
    const std::string big = imageDir_ + "/big.bin";
    testenv::writeFile(big, "TFIM");
    // One byte more than 64 MiB, 67108865 in all. The file starts with the right signature, so it
    // is the size that gets refused.
    std::filesystem::resize_file(big, (64u << 20) + 1);
    struct Case {
        // A directory is refused in the same way as a missing file.
        std::string path;
        uint32_t status;
        const char* message;
    } cases[] = {
        {imageDir_ + "/missing.bin", CNA_STATUS_ACCESS_DENIED, "Unable to open boot/multi-boot image file"},
        {imageDir_, CNA_STATUS_ACCESS_DENIED, "Unable to open boot/multi-boot image file"},
        {big, CNA_STATUS_IMAGE_CORRUPT, "appears to be corrupted"},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps a message of an earlier case from satisfying this one.
        LogCapture log(1);
        EXPECT_EQ(load(c.path), c.status) << c.path;
        EXPECT_TRUE(log.has(c.message)) << log.text();
        CNA_FLASH_IMAGE_INFO info;
        EXPECT_EQ(cnaCheckFlashImage(adapter_, c.path.c_str(), &info), c.status);
    }
    EXPECT_TRUE(flash() == before);
}

}  // namespace
