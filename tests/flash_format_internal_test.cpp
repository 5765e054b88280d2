// The flash formats on their own: card-type matching, the image layout
// table, the FLT and its locator, boot code chains and their patches, the
// VPD walk and rewrite, and the statuses of the internal results.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bootCode.h"
#include "cnaFlashUpdate.h"
#include "flashImage.h"
#include "host/multiboot_image.h"
#include "vpd.h"

namespace {

using namespace cna;

// Runs the flash format parsers and patchers directly on byte buffers, with no adapter opened.
// Complete images come from the sim builder, while locator, flt, chain and vpd make small valid
// structures with correct checksums. A typical test accepts the valid buffer, then damages one
// byte or length and expects a particular result. Checksums are sealed last, so a byte changed
// afterwards breaks the sum, and a wrong value put in before sealing tests the rule behind it.
// Multi-byte fields are little-endian: put16 stores 0x1234 as 34 12.
void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// The plan that fits a default simulated adapter; tests change their own copy of it.
sim::MultiBootPlan basePlan() {
    sim::Adapter adapter;  // subsystem 0x1D6A / 0x0C31
    return sim::multiBootPlanFor(adapter);
}

// The cases expect bit 0x8000 of the mask to be ignored, and a mask with no other bit to fit any
// type. Otherwise one shared bit decides: 6 & 2 is 2 and fits, 4 & 2 is 0 and does not.
TEST(FlashFormat, CardTypeMasks) {
    struct Case {
        uint16_t mask, cardType;
        bool applies;
    } cases[] = {{0, 5, true}, {0x8002, 2, true}, {0x8000, 4, true}, {4, 2, false}, {6, 2, true}, {1, 0x8001, true}};
    for (const Case& c : cases)
        EXPECT_EQ(cardTypeCompare(c.mask, c.cardType), c.applies) << c.mask << " " << c.cardType;
}

// A list is a card type followed by its entries, and an entry written {} keeps default values that
// match this adapter. Type 0 marks a default list, which yields no card type even on a match.
TEST(FlashFormat, TheAdaptersCardType) {
    struct Case {
        const char* name;
        std::vector<sim::CardListPlan> lists;
        std::optional<uint16_t> cardType;
    } cases[] = {
        {"the later of two matching lists", {{1, {{}}}, {4, {{0x1D6A, 0x7320, 0x1D6A, 0x0C31}}}}, 4},
        {"a default list gives none", {{0, {{}}}}, std::nullopt},
        {"a vendor of 0xFFFF is no wildcard", {{2, {{0x1D6A, 0x7321, 0xFFFF, 0x0C31}}}}, std::nullopt},
        {"another function never matches", {{2, {{0x1D6A, 0x7322, 0x1D6A, 0xFFFF}}}}, std::nullopt},
        {"another subsystem device", {{2, {{0x1D6A, 0x7321, 0x1D6A, 0x0C32}}}}, std::nullopt},
        {"a device of 0xFFFF is", {{3, {{0x1D6A, 0x7321, 0x1D6A, 0xFFFF}}}}, 3},
    };
    for (const Case& c : cases) {
        sim::MultiBootPlan plan = basePlan();
        plan.cardLists = c.lists;
        sim::MultiBootImage image = sim::buildMultiBootImage(plan);
        Ilt ilt;
        ASSERT_EQ(Ilt::open(image.bytes, &ilt), kFlashOk) << c.name;
        // The subsystem device is passed before the subsystem vendor, the reverse of their order
        // in the entries above.
        EXPECT_EQ(getMyCardTypeFromCardList(ilt, 0x0C31, 0x1D6A), c.cardType) << c.name;
    }
}

TEST(FlashFormat, TheTableHeader) {
    std::vector<uint8_t> image = sim::buildMultiBootImage(basePlan()).bytes;
    Ilt ilt;
    // One byte less than the 32-byte header.
    EXPECT_EQ(validateIltImageHeader(0x0C31, 0x1D6A, std::span(image).first(31), &ilt), kFlashNoCardType);
    std::vector<uint8_t> lower = image;
    // The image signature is compared with its letter case, unlike the locator's signature tested
    // further down.
    std::memcpy(lower.data(), "tfim", 4);
    EXPECT_EQ(validateIltImageHeader(0x0C31, 0x1D6A, lower, &ilt), kFlashSignatureWrong);
    // Found in a default list but in no card-type list.
    sim::MultiBootPlan plan = basePlan();
    // Only list 1 would give the card type. List 0 stays untouched and still matches 0x0C31, so
    // the adapter is known but has no type.
    plan.cardLists[1].entries[0].subsystemDeviceId = 0x0C99;
    std::vector<uint8_t> other = sim::buildMultiBootImage(plan).bytes;
    EXPECT_EQ(validateIltImageHeader(0x0C31, 0x1D6A, other, &ilt), kFlashNoCardType);
    // Not found in a default list: the header passes, the card type is looked for later.
    EXPECT_EQ(validateIltImageHeader(0x0C31, 0x1234, other, &ilt), kFlashOk);
}

TEST(FlashFormat, AnEntryCountOfOneHasNoComponents) {
    sim::MultiBootPlan plan = basePlan();
    // The trailer counts as an entry, so a plan with no components still gives an entry count of
    // 1.
    plan.components.clear();
    sim::MultiBootImage image = sim::buildMultiBootImage(plan);
    Ilt ilt;
    ASSERT_EQ(Ilt::open(image.bytes, &ilt), kFlashOk);
    EXPECT_EQ(ilt.regionCount(), 0u);
    EXPECT_FALSE(ilt.region(0));
    ImageVersions versions;
    // Having nothing to validate is no error at this level; the refusal of such an image is made
    // by the caller of these functions.
    EXPECT_EQ(validateImageComponents(ilt, CardTypeSelection::of(1), &versions), 0);
}

TEST(FlashFormat, TheRestampedTableSumsToZero) {
    sim::MultiBootImage image = sim::buildMultiBootImage(basePlan());
    Ilt ilt;
    ASSERT_EQ(Ilt::open(image.bytes, &ilt), kFlashOk);
    // The 0xEE filling makes a write past the end of the table visible.
    std::vector<uint8_t> update(image.bytes.size(), 0xEE);
    updateTimeStamp(update, ilt, {2031, 7, 14, 9, 58});
    EXPECT_EQ(hlprSum16(update.data(), image.tableLength / 2), 0);
    // The trailer follows the 32-byte header and five component entries of 32 bytes, at offset
    // 192. Its bytes 6 and 7 hold the year, low byte first: 2031 is EF 07.
    const uint8_t* trailer = update.data() + 32 + 32 * 5;
    EXPECT_EQ(trailer[6] | trailer[7] << 8, 2031);
    EXPECT_EQ(std::vector<uint8_t>(trailer + 8, trailer + 14), (std::vector<uint8_t>{7, 14, 9, 58, 0, 4}));
    EXPECT_EQ(update[image.tableLength], 0xEE) << "nothing behind the table";
}

// The offset is stored as two words, low word first, so 0x3F0000 becomes 00 00 3F 00 in bytes 4 to
// 7. Sealing comes last because the checksum has to cover the final bytes.
std::vector<uint8_t> locator(const char* signature, uint32_t offset) {
    std::vector<uint8_t> l(16, 0);
    std::memcpy(l.data(), signature, 4);
    put16(l.data() + 4, offset & 0xFFFF);
    put16(l.data() + 6, offset >> 16);
    sim::sealLocator(l.data());
    return l;
}

TEST(FlashFormat, TheLocator) {
    EXPECT_TRUE(validateFltLocator(locator("TFLT", 0x3F0000), 0));
    EXPECT_TRUE(validateFltLocator(locator("tFlT", 0x3F0000), 0)) << "letter case is ignored";
    // This locator and the next are sealed correctly, so what fails is the offset and not the
    // checksum.
    EXPECT_FALSE(validateFltLocator(locator("TFLT", 0x3F0001), 0)) << "byte 4 must be 0";
    EXPECT_FALSE(validateFltLocator(locator("TFLT", 0x360000), 0));
    std::vector<uint8_t> broken = locator("TFLT", 0x3F0000);
    // Changed after sealing, so only the checksum is wrong.
    broken[12] ^= 1;
    EXPECT_FALSE(validateFltLocator(broken, 0));
    EXPECT_FALSE(validateFltLocator(locator("TFLT", 0x3F0000), 1)) << "beyond the buffer";
    EXPECT_EQ(fltLocatorOffset(locator("TFLT", 0x3F0000), 0), 0x3F0000u);
}

// An FLT of `entries` regions whose checksum covers `extra` bytes behind them.
std::vector<uint8_t> flt(size_t entries, size_t extra) {
    std::vector<uint8_t> table(4096, 0xFF);
    // The 8-byte header, the entries and the extra range are cleared; the rest of the 4096 bytes
    // stays 0xFF.
    std::fill(table.begin(), table.begin() + 8 + 16 * entries + extra, 0);
    put16(table.data() + 2, static_cast<uint32_t>(16 * entries));
    for (size_t i = 0; i < entries; ++i) {
        // Entry i gets region code 0x10 + i and length 0x100 * (i + 1), so the third one is region
        // 0x12 with 0x300 bytes.
        table[8 + 16 * i] = static_cast<uint8_t>(0x10 + i);
        put16(table.data() + 8 + 16 * i + 4, static_cast<uint32_t>(0x100 * (i + 1)));
    }
    if (extra) table[8 + 16 * entries + 2] = 0x33;  // a byte only the longer range covers
    // The checksum field is still 0 while the sum is taken, so storing the complement brings the
    // total to 0: a sum of 0x1234 stores 0xEDCC. The mask turns 0x10000 into 0 when the sum is 0.
    put16(table.data() + 4, (0x10000 - hlprSum16(table.data(), (16 * entries + 8 + extra) / 2)) & 0xFFFF);
    return table;
}

TEST(FlashFormat, TheLayoutTableAndItsEntries) {
    EXPECT_TRUE(validateFlashLayout(flt(3, 0)));
    EXPECT_TRUE(validateFlashLayout(flt(3, 16))) << "the longer range";
    std::vector<uint8_t> broken = flt(3, 0);
    broken[9] ^= 1;
    EXPECT_FALSE(validateFlashLayout(broken));
    // Four bytes cannot hold the 8-byte header.
    EXPECT_FALSE(validateFlashLayout(std::vector<uint8_t>(4, 0)));
    std::optional<FltEntry> entry = getFlashLayoutEntryByRegionCode(flt(3, 0), 0x12);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->length, 0x300u);
    EXPECT_FALSE(getFlashLayoutEntryByRegionCode(flt(3, 0), 0x13));
    EXPECT_FALSE(getFlashLayoutEntryByRegionCode({}, 0x10));
    // A length beyond the 4096 bytes read is refused, not walked.
    std::vector<uint8_t> huge = flt(3, 0);
    // Region 0x10 is the first entry and would be found by a plain walk, so the lookup must check
    // the length, 65520 bytes here, before it searches.
    put16(huge.data() + 2, 0xFFF0);
    EXPECT_FALSE(getFlashLayoutEntryByRegionCode(huge, 0x10));
}

// ---- boot code ---------------------------------------------------------------

std::vector<uint8_t> chain(std::vector<sim::BootImagePlan> images) {
    // Builds a whole image with a single component and cuts that component out, so the boot images
    // come linked as the simulator lays them out. A boot image is given as code type, major
    // version, minor version and device id.
    sim::MultiBootPlan plan;
    plan.cardLists = {{1, {{}}}};
    plan.components = {{0x2E, {1, 0, 0}, 1, 0, std::move(images)}};
    sim::MultiBootImage image = sim::buildMultiBootImage(plan);
    return std::vector<uint8_t>(image.bytes.begin() + image.components[0].offset,
                                image.bytes.begin() + image.components[0].offset + image.components[0].size);
}

// Works for chains whose images lie 0x1000 apart. The word at 0x18 is relative to its own image,
// so 0x24 in image 1 gives 0x1024.
size_t pcirOf(const std::vector<uint8_t>& c, size_t image) {
    return 0x1000 * image + (c[0x1000 * image + 0x18] | c[0x1000 * image + 0x19] << 8);
}

// Code type 0 fills the PXE version, 1 the FCode version and 3 the EFI version. For the NIC device
// the FC versions stay 0.
TEST(FlashBootCode, VersionsOfTheNicBootCode) {
    std::vector<uint8_t> c = chain({{0, 3, 5, 0x7320}, {1, 2, 7, 0x7320}, {3, 1, 9, 0x7320}});
    ImageVersions v;
    ASSERT_EQ(getImageVersions(c, &v, 0x7320), 0u);
    EXPECT_EQ(std::vector<uint8_t>(v.nicPxe, v.nicPxe + 2), (std::vector<uint8_t>{3, 5}));
    EXPECT_EQ(std::vector<uint8_t>(v.nicFcode, v.nicFcode + 2), (std::vector<uint8_t>{2, 7}));
    EXPECT_EQ(std::vector<uint8_t>(v.nicEfi, v.nicEfi + 2), (std::vector<uint8_t>{1, 9}));
    EXPECT_EQ(v.fcBios[0] | v.fcFcode[0] | v.fcEfi[0], 0);
    EXPECT_EQ(getImageVersions(c, &v, 0x7322), 4u);
    EXPECT_TRUE(getImageChainEnd(c));
    // The end is the offset behind the last image: three images of 0x1000 bytes.
    EXPECT_EQ(*getImageChainEnd(c), 0x3000u);
}

// For 0x7320 an x86 or FCode image must name that very device, while an EFI image is judged by its
// high byte, so 0x7599 passes and 0x7420 does not.
TEST(FlashBootCode, TheNicDeviceChecks) {
    struct Case {
        const char* name;
        uint8_t codeType;
        uint16_t deviceId;
        bool accepted;
    } cases[] = {
        {"x86 of the NIC", 0, 0x7320, true},     {"x86 of the FCoE function", 0, 0x7321, false},
        {"EFI of the NIC", 3, 0x7320, true},     {"EFI high byte 0x75", 3, 0x7599, true},
        {"EFI high byte 0x63", 3, 0x6300, true}, {"EFI high byte 0x74", 3, 0x7420, false},
        {"FCode of the NIC", 1, 0x7320, true},   {"FCode of another low byte", 1, 0x7321, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = chain({{c.codeType, 1, 0, c.deviceId}});
        EXPECT_EQ(validateAllPciHeaders(bytes, 0x7320), c.accepted) << c.name;
        EXPECT_TRUE(validateAllPciHeaders(bytes, 0x7321)) << c.name << ": the FC boot code takes any device";
    }
    std::vector<uint8_t> bytes = chain({{0, 1, 0, 0x7320}, {3, 1, 0, 0x7320}});
    // Byte 0x14 of the PCI data structure is the code type. Device 0x7321 accepts any device id,
    // so the refusal here comes from the chain alone.
    bytes[pcirOf(bytes, 1) + 0x14] = 2;
    EXPECT_FALSE(validateAllPciHeaders(bytes, 0x7321)) << "code type 2 ends the chain as broken";
}

// The model area is 19 bytes: at most 18 characters of the model, one space, then zeros. The
// 25-letter name is cut after R, and T7320 leaves 13 zeros.
TEST(FlashBootCode, TheFcPatches) {
    struct Case {
        const char* model;
        std::string area;  // bytes 68 to 86
    } cases[] = {
        {"ABCDEFGHIJKLMNOPQRSTUVWXY", std::string("ABCDEFGHIJKLMNOPQR") + " "},
        {"T7320", std::string("T7320 ") + std::string(13, '\0')},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = chain({{0, 4, 5, 0x7320}, {1, 4, 2, 0x1234}, {3, 4, 8, 0x7320}});
        ASSERT_EQ(updateAllPciHeaders(bytes, 0x1D6A, 0x0C31, 0x7321, c.model), 0u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[68]), 19), c.area) << c.model;
        // The device id appears both as four ASCII digits at byte 9 and as a binary word in the
        // PCI data structures.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[9]), 4), "7321");
        EXPECT_EQ(bytes[20], 0x32);
        EXPECT_EQ(bytes[32] | bytes[33] << 8, 0x1D6A);
        // All three images get the new device id, including the one that started with 0x1234.
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(bytes[pcirOf(bytes, i) + 6] | bytes[pcirOf(bytes, i) + 7] << 8, 0x7321) << i;
    }
    std::vector<uint8_t> bytes = chain({{3, 4, 8, 0x7320}});
    EXPECT_EQ(updateAllPciHeaders(bytes, 0x1D6A, 0x0C31, 0x7320, "T7320"), 9u) << "only the FCoE chip";
    std::vector<uint8_t> broken(64, 0);
    // Zeros hold no boot image, so there is no chain to patch.
    EXPECT_EQ(updateAllPciHeaders(broken, 0x1D6A, 0x0C31, 0x7321, "T7320"), 22u);
}

// ---- VPD ---------------------------------------------------------------------

// A VPD: identifier `id`, then the read-only fields and RV, then the end tag.
std::vector<uint8_t> vpd(const std::string& id, const std::vector<std::pair<std::string, std::string>>& fields) {
    // The resource length is two bytes, low byte first. The high byte is fixed at 0, so the
    // identifier must stay below 256 characters.
    std::vector<uint8_t> v = {0x82, static_cast<uint8_t>(id.size()), 0};
    v.insert(v.end(), id.begin(), id.end());
    std::vector<uint8_t> ro;
    for (const auto& [key, value] : fields) {
        ro.insert(ro.end(), key.begin(), key.end());
        ro.push_back(static_cast<uint8_t>(value.size()));
        ro.insert(ro.end(), value.begin(), value.end());
    }
    v.push_back(0x90);
    // The 4 bytes added are the RV field: two letters, its length and the checksum byte.
    v.push_back(static_cast<uint8_t>(ro.size() + 4));
    v.push_back(0);
    v.insert(v.end(), ro.begin(), ro.end());
    v.insert(v.end(), {'R', 'V', 1});
    uint8_t sum = 0;
    for (uint8_t b : v) sum = static_cast<uint8_t>(sum + b);
    // Makes the bytes from the first tag through this one sum to 0 modulo 256; a sum of 0x30
    // stores 0xD0. The end tag and the padding are not covered.
    v.push_back(static_cast<uint8_t>(0x100 - sum));
    v.push_back(0x78);
    // The fields have to fit in 128 bytes, or this call would cut them off.
    v.resize(128, 0xFF);
    return v;
}

TEST(FlashVpdFormat, BlankVpds) {
    struct Case {
        std::vector<uint8_t> bytes;
        bool blank;
    } cases[] = {{std::vector<uint8_t>(64, 0xFF), true},
                 {std::vector<uint8_t>(64, 0), true},
                 {[] {
                      std::vector<uint8_t> v(64, 0xFF);
                      // One odd byte at the start, and below one at the very end, catch a check
                      // that looks at only part of the buffer.
                      v[0] = 0;
                      return v;
                  }(),
                  false},
                 {[] {
                      std::vector<uint8_t> v(64, 0xFF);
                      v[63] = 0xFE;
                      return v;
                  }(),
                  false},
                 {vpd("x", {}), false}};
    for (const Case& c : cases) EXPECT_EQ(isBlankVpd(c.bytes), c.blank);
    std::vector<uint8_t> zeroThenFf(64, 0xFF);
    // Not blank, yet without a resource tag at the start, so the walk has nothing to follow.
    zeroThenFf[0] = 0;
    EXPECT_EQ(verifyVpdChecksum(zeroThenFf), kVpdCorrupt);
}

TEST(FlashVpdFormat, AFieldRewrite) {
    // An identifier holding "V1" and "RV" does not disturb the walk.
    std::vector<uint8_t> v = vpd("Card V1 RV", {{"PN", "P1"}, {"V1", "00000000"}, {"V3", "abc"}});
    ASSERT_EQ(verifyVpdChecksum(v), kVpdOk);
    EXPECT_EQ(updateVpdField(v, "V1", "04.08"), kVpdOk);
    // The offset adds 3 for the identifier header, 10 for its text, 3 for the next header, 5 for
    // the PN field and 3 for V1's key and length: 24. The five characters of 04.08 leave three
    // zeros in the 8-byte area.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&v[3 + 10 + 3 + 5 + 3]), 8), std::string("04.08\0\0\0", 8));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&v[3]), 10), "Card V1 RV");
    EXPECT_EQ(verifyVpdChecksum(v), kVpdOk);
    // A shorter area gets the start of the text, and its length stays.
    EXPECT_EQ(updateVpdField(v, "V3", "05.03.10"), kVpdOk);
    // V1 takes 3 + 8 = 11 bytes, so V3 starts at 32.
    const size_t v3 = 3 + 10 + 3 + 5 + 11;
    // The literal is split because the digits after \x03 would otherwise be read as part of the
    // escape.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&v[v3]), 6), std::string("V3\x03"
                                                                                 "05.",
                                                                                 6));
    EXPECT_EQ(verifyVpdChecksum(v), kVpdOk);
    EXPECT_EQ(updateVpdField(v, "V5", "1"), kVpdNoField);
    std::vector<uint8_t> noEnd = v;
    // Removes the end tag. The rewrite and the checksum check report this damage with different
    // results.
    std::replace(noEnd.begin(), noEnd.end(), uint8_t{0x78}, uint8_t{0x77});
    EXPECT_EQ(updateVpdField(noEnd, "V1", "1"), kVpdNoTags);
    EXPECT_EQ(verifyVpdChecksum(noEnd), kVpdCorrupt);
    std::vector<uint8_t> wrong = v;
    // Changes a letter of the identifier, which leaves the structure walkable and only the sum
    // wrong.
    wrong[4] ^= 1;
    EXPECT_EQ(verifyVpdChecksum(wrong), kVpdChecksumWrong);
}

TEST(FlashVpdFormat, LengthsThatLeaveTheBufferAreDamage) {
    std::vector<uint8_t> v = vpd("id", {{"V1", "0000"}});
    std::vector<uint8_t> longResource = v;
    // Byte 2 is the high half of the length, so the identifier now claims 0x4002 bytes in a buffer
    // of 128.
    longResource[2] = 0x40;  // the identifier claims 16 KiB
    EXPECT_EQ(updateVpdField(longResource, "V1", "1"), kVpdCorrupt);
    std::vector<uint8_t> longField = v;
    // Index 10 is 5 bytes of identifier, 3 of header and 2 of key. A length of 240 cannot fit a
    // resource of 11 bytes.
    longField[5 + 3 + 2] = 0xF0;  // V1's length runs past its resource
    EXPECT_EQ(updateVpdField(longField, "V1", "1"), kVpdCorrupt);
    // Leaves 5 bytes, which is just the identifier resource.
    EXPECT_EQ(verifyVpdChecksum(std::span(v).first(v.size() - 123)), kVpdCorrupt) << "cut before RV";
}

// Several internal results share one status, so a status alone does not identify its cause. Result
// 28 counts as success, like 0.
TEST(FlashStatuses, InternalResultsMapToStatuses) {
    struct Case {
        uint32_t result, status;
    } cases[] = {{0, CNA_STATUS_OK},
                 {28, CNA_STATUS_OK},
                 {1, CNA_STATUS_ACCESS_DENIED},
                 {33, CNA_STATUS_IMAGE_CORRUPT},
                 {9, CNA_STATUS_NOT_FOR_PORT_TYPE},
                 {451, CNA_STATUS_IMAGE_MISMATCH},
                 {16, CNA_STATUS_NOT_SUPPORTED},
                 {21, CNA_STATUS_NOT_SUPPORTED_BY_OS},
                 {34, CNA_STATUS_FLASH_WRITE_ERROR},
                 {166, CNA_STATUS_FLASH_DATA_INVALID},
                 {453, CNA_STATUS_FLASH_DATA_INVALID},
                 {454, CNA_STATUS_SYSTEM_CALL_FAILED},
                 {286, CNA_STATUS_SYSTEM_CALL_FAILED},
                 {115, CNA_STATUS_SYSTEM_CALL_FAILED}};
    for (const Case& c : cases) EXPECT_EQ(flashResultStatus(c.result), c.status) << c.result;
}

}  // namespace
