// Arbitrary bytes as a multi-boot image, a boot code chain, a VPD or a
// flash layout table. The first byte picks what the rest is:
//   0  an image file, as read;
//   1  an image file with its signature and its boot code locators fixed
//      up, so that the walk gets past the seals into the components;
//   2  edits of a sound image (offset, value pairs), which reach deep into
//      the components without a corpus;
//   3  a boot code chain: walk, versions, device checks and patches;
//   4  a VPD: walk, checks and rewrite, once with its checksum fixed up;
//   5  a flash layout table (checksum fixed up when the next byte is odd)
//      and locators inside it.
// Every buffer is a heap block of exactly its size, so a read or write
// beyond it is a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "bootCode.h"
#include "cnaFlashUpdate.h"
#include "flashImage.h"
#include "host/multiboot_image.h"
#include "vpd.h"

using namespace cna;

namespace {

const LocalDateTime kNow{2030, 1, 2, 3, 4};

void combine(const Ilt& ilt, CardTypeSelection selection, int validated) {
    auto update = std::make_unique<uint8_t[]>(ilt.file().size() + 1);
    std::span<uint8_t> target(update.get(), ilt.file().size());
    HbaUpdateInfo info;
    std::memcpy(info.model, "FUZZ-MODEL-TEXT-LONGER-THAN-18", 31);
    CombineResult result = combineImageComponentsInBuffer(target, ilt, selection, info, kNow);
    if (result.failure == 0 && result.combined != validated) __builtin_trap();
    if (result.failure == 0) {
        Ilt restamped;
        if (Ilt::open(target, &restamped) != kFlashOk) __builtin_trap();
        if (hlprSum16(target.data(), ilt.tableLength() / 2) != 0) __builtin_trap();
    }
}

void image(std::span<const uint8_t> bytes) {
    std::vector<uint8_t> file(bytes.begin(), bytes.end());
    CNA_FLASH_IMAGE_INFO info;
    std::memset(&info, 0, sizeof info);
    checkImageStructure(file, &info);
    Ilt ilt;
    if (validateIltImageHeader(0x0C31, 0x1D6A, file, &ilt) != kFlashOk) return;
    std::optional<uint16_t> cardType = getMyCardTypeFromCardList(ilt, 0x0C31, 0x1D6A);
    CardTypeSelection selection = CardTypeSelection::of(cardType.value_or(1));
    ImageVersions versions;
    int count = howManyImagesForCardType(ilt, selection);
    int validated = validateImageComponents(ilt, selection, &versions);
    if (validated > count) __builtin_trap();
    if (validated == count) combine(ilt, selection, validated);
    describeImageTable(ilt, selection, &info);
    describeImageVersions(ilt, selection, &info);
}

// The signature and every boot code locator made right, so the checks
// behind them are reached.
void fixUp(std::vector<uint8_t>& file) {
    if (file.size() < kIltHeaderSize) return;
    std::memcpy(file.data(), "TFIM", 4);
    Ilt ilt;
    if (Ilt::open(file, &ilt) != kFlashOk) return;
    for (uint32_t i = 0; i < ilt.regionCount(); ++i) {
        IltEntry entry = *ilt.region(i);
        if (static_cast<uint64_t>(entry.offset) + entry.size > file.size()) continue;
        std::span<const uint8_t> component(file.data() + entry.offset, entry.size);
        std::optional<size_t> end = getImageChainEnd(component);
        if (!end || *end + kFltLocatorSize > component.size()) continue;
        uint8_t* locator = file.data() + entry.offset + *end;
        std::memcpy(locator, "TFLT", 4);
        locator[4] = 0;
        sim::sealLocator(locator);
    }
}

void editedImage(std::span<const uint8_t> edits) {
    static const std::vector<uint8_t> sound = sim::buildMultiBootImage(sim::multiBootPlanFor(sim::Adapter{})).bytes;
    std::vector<uint8_t> file = sound;
    for (size_t i = 0; i + 3 <= edits.size(); i += 3) {
        size_t at = (static_cast<size_t>(edits[i]) << 8 | edits[i + 1]) % (file.size() + 1);
        if (at == file.size()) {
            file.resize(edits[i + 2] * file.size() / 256);  // a cut
            if (file.empty()) break;
        } else {
            file[at] = edits[i + 2];
        }
    }
    image(file);
    fixUp(file);
    image(file);
}

void bootChain(std::span<const uint8_t> bytes) {
    std::vector<uint8_t> chain(bytes.begin(), bytes.end());
    ImageVersions versions;
    getImageChainEnd(chain);
    getImageVersions(chain, &versions, kNicFunctionDeviceId);
    getImageVersions(chain, &versions, kFcoeFunctionDeviceId);
    validateAllPciHeaders(chain, kNicFunctionDeviceId);
    validateAllPciHeaders(chain, kFcoeFunctionDeviceId);
    updateAllPciHeaders(chain, 0x1D6A, 0x0C31, kFcoeFunctionDeviceId, "A-MODEL-TEXT-OF-MORE-THAN-18");
    walkRomChain(chain, [](const RomImage& image) { return image.length >= 512; });
    if (std::optional<size_t> end = getImageChainEnd(chain)) validateFltLocator(chain, *end);
}

void vpd(std::span<const uint8_t> bytes) {
    std::vector<uint8_t> v(bytes.begin(), bytes.end());
    isBlankVpd(v);
    verifyVpdChecksum(v);
    for (const char* keyword : {"V1", "V3", "RM", "RV", "PN"}) {
        std::vector<uint8_t> copy = v;
        uint32_t result = updateVpdField(copy, keyword, "12.34.56");
        if (result == kVpdOk && verifyVpdChecksum(copy) != kVpdOk) __builtin_trap();
    }
    // With its checksum made right, a VPD whose walk is sound verifies.
    VpdLayout layout = walkVpd(v, nullptr);
    if (!layout.sound || !layout.checksum || !hasVpdEndTag(v)) return;
    uint32_t sum = 0;
    for (size_t i = 0; i < layout.checksum->data; ++i) sum += v[i];
    v[layout.checksum->data] = static_cast<uint8_t>(0x100 - (sum & 0xFF));
    if (hasVpdEndTag(v) && verifyVpdChecksum(v) != kVpdOk) __builtin_trap();
}

void layoutTable(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return;
    const bool fix = (bytes[0] & 1) != 0;
    std::vector<uint8_t> table(bytes.begin() + 1, bytes.end());
    if (fix && table.size() >= 8) {
        const size_t length = static_cast<size_t>(table[2] | table[3] << 8);
        const size_t words = (length + 8) / 2;
        if (length + 8 <= table.size()) {
            table[4] = table[5] = 0;
            uint16_t sum = hlprSum16(table.data(), words);
            uint16_t seal = static_cast<uint16_t>(0x10000 - sum);
            table[4] = static_cast<uint8_t>(seal);
            table[5] = static_cast<uint8_t>(seal >> 8);
            if (!validateFlashLayout(table)) __builtin_trap();
        }
    }
    validateFlashLayout(table);
    for (uint32_t code = 0; code < 256; code += 7) getFlashLayoutEntryByRegionCode(table, static_cast<uint8_t>(code));
    for (size_t at = 0; at <= table.size() + 1; at += 13) validateFltLocator(table, at);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::span<const uint8_t> rest(data + 1, size - 1);
    switch (data[0] % 6) {
    case 0:
        image(rest);
        break;
    case 1: {
        std::vector<uint8_t> file(rest.begin(), rest.end());
        fixUp(file);
        image(file);
        break;
    }
    case 2:
        editedImage(rest);
        break;
    case 3:
        bootChain(rest);
        break;
    case 4:
        vpd(rest);
        break;
    default:
        layoutTable(rest);
        break;
    }
    return 0;
}
