/*
 * Turns a description of an adapter image into bytes in two passes. The first places each
 * component behind the table and fixes its offset and size; the second fills one zeroed buffer at
 * those places, so sizes computed early must match what the fillers write later. Boot code
 * components become ROM chains with a sealed locator, the rest firmware with a header over a
 * pattern. The table is sealed last, once its entries and card lists are in place, and the seal
 * functions can be run again after an edit.
 */
#include "host/multiboot_image.h"

#include <algorithm>
#include <cstring>

#include "host/flash_image.h"

namespace sim {
namespace {

constexpr size_t kHeader = 32;
constexpr size_t kEntry = 32;
constexpr size_t kLocator = 16;
// Where the images keep their PCI data structure: the x86 image's lies
// where the adapter patch writes the device ID into it (bytes 42-43).
constexpr size_t kX86Pcir = 0x24;
constexpr size_t kOtherPcir = 0x1C;

void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32le(uint8_t* p, uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}
void put32be(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// Works for any alignment, not just powers of two, and treats 0 like 1, which avoids a division by
// zero. 264 aligned to 256 gives 512.
size_t alignUp(size_t value, size_t alignment) {
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

bool isBootCode(uint16_t code) { return code == kImageNicBootCode || code == kImageFcBootCode; }

// Boot code ignores c.size: the chain's length plus the 16-byte locator counts, so two images of
// 0x1000 bytes give 0x2010. This must agree with what bootChain writes, or it would run into the
// next component.
size_t componentSize(const ComponentPlan& c) {
    if (!isBootCode(c.regionCode)) return c.size;
    size_t size = kLocator;
    for (const BootImagePlan& image : c.images) size += image.length;
    return size;
}

// Firmware bodies carry a pattern, so a region written short or not at all
// reads back different.
void body(uint8_t* out, size_t from, size_t size, uint32_t seed) {
    // Values stay within 1 to 251, so neither zeroed memory nor erased flash (0xFF) matches them.
    // The period of 251 bytes also makes neighbouring 256-byte blocks differ. The seed is the
    // region code, so swapped regions show up too.
    for (size_t i = from; i < size; ++i) out[i] = static_cast<uint8_t>((i * 131 + seed * 17 + 7) % 251 + 1);
}

void firmware(uint8_t* out, const ComponentPlan& c) {
    const size_t size = c.size;
    body(out, 0, size, c.regionCode);
    // Too small for a header: the region stays pure pattern.
    if (size < 36) return;
    std::memset(out, 0, 36);
    switch (c.regionCode) {
    case kImageMpiFirmware:
        std::memcpy(out, "MPIFW", 5);
        std::memcpy(out + 17, c.version, 3);
        put32be(out + 32, 0x10000008);
        break;
    case kImagePhyFirmware:
        put32le(out, 0x5555BBBB);
        std::memcpy(out + 4, "EDCFW", 5);
        std::memcpy(out + 17, c.version, 3);
        put32be(out + 32, 0x20000008);
        break;
    default:
        // This header needs 120 bytes. A body of 36 to 119 bytes keeps its first 36 bytes zero and
        // gets no signature.
        if (size < 120) return;
        std::memset(out, 0, 120);
        std::memcpy(out, "FCOEFW", 6);
        put32be(out + 16, c.version[0]);
        put32be(out + 20, c.version[1]);
        put32be(out + 24, c.version[2]);
        put32be(out + 32, 8);
        break;
    }
}

// Writes the images back to back, then the locator. *locatorAt is relative to the chain's start;
// the caller adds the component's offset.
void bootChain(uint8_t* out, const ComponentPlan& c, uint32_t fltOffset, size_t* locatorAt) {
    size_t at = 0;
    for (size_t i = 0; i < c.images.size(); ++i) {
        const BootImagePlan& plan = c.images[i];
        uint8_t* image = out + at;
        // The index in the seed gives the images of one chain different bodies.
        body(image, 0, plan.length, static_cast<uint32_t>(i) + c.regionCode);
        // Clears room for the ROM header and the PCI data structure; fields not set below
        // therefore read as 0 instead of pattern.
        std::memset(image, 0, std::min<size_t>(plan.length, 0x80));
        const size_t pcirAt = plan.codeType == 0 ? kX86Pcir : kOtherPcir;
        image[0] = 0x55;
        image[1] = 0xAA;
        image[2] = static_cast<uint8_t>(plan.length / 512);
        put16(image + 0x18, static_cast<uint32_t>(pcirAt));
        uint8_t* pcir = image + pcirAt;
        std::memcpy(pcir, "PCIR", 4);
        put16(pcir + 4, 0x1D6A);
        put16(pcir + 6, plan.deviceId);
        put16(pcir + 0x0A, 0x18);
        put16(pcir + 0x10, plan.length / 512);
        // Minor comes first, so version 3.20 reads as the little-endian word 0x0314.
        pcir[0x12] = plan.minor;
        pcir[0x13] = plan.major;
        pcir[0x14] = plan.codeType;
        // Bit 7 marks the last image; a reader walking the chain stops there.
        pcir[0x15] = i + 1 == c.images.size() ? 0x80 : 0x00;
        at += plan.length;
    }
    uint8_t* locator = out + at;
    std::memset(locator, 0, kLocator);
    std::memcpy(locator, "TFLT", 4);
    // The offset is stored as two 16-bit halves, low one first: 0x3F0000 becomes 0x0000 and
    // 0x003F.
    put16(locator + 4, fltOffset & 0xFFFF);
    put16(locator + 6, fltOffset >> 16);
    sealLocator(locator);
    *locatorAt = at;
}

}  // namespace

// The table takes 32 + 6 * 32 + 8 + 2 * 16 = 264 bytes, so with the default alignment the first
// component lands at 0x200. Its 0x2010 bytes end at 0x2210, which puts the next at 0x2300.
MultiBootPlan multiBootPlanFor(const Adapter& adapter) {
    MultiBootPlan plan;
    CardEntryPlan entry;
    entry.subsystemVendorId = static_cast<uint16_t>(adapter.ssvid);
    entry.subsystemDeviceId = static_cast<uint16_t>(adapter.ssdid);
    plan.cardLists.push_back({0, {CardEntryPlan{0x1D6A, 0x7321, static_cast<uint16_t>(adapter.ssvid), 0xFFFF}}});
    plan.cardLists.push_back({1, {entry}});
    // The 0 is the unused size of boot code. Each image lists code type, major, minor and device
    // ID, and keeps the default length of 0x1000.
    ComponentPlan nicBoot{kImageNicBootCode, {3, 20, 0}, 1, 0, {{0, 3, 20, 0x7320}, {3, 2, 10, 0x7320}}};
    ComponentPlan mpi{kImageMpiFirmware, {1, 2, 3}, 1, 0x3000, {}};
    ComponentPlan phy{kImagePhyFirmware, {2, 0, 1}, 1, 0x2000, {}};
    ComponentPlan fcBoot{kImageFcBootCode, {4, 5, 0}, 1, 0, {{0, 4, 5, 0x7320}, {1, 4, 2, 0x7320}, {3, 4, 8, 0x7320}}};
    ComponentPlan fcoe{kImageFcoeFirmware, {5, 3, 10}, 1, 0x4000, {}};
    plan.components = {nicBoot, mpi, phy, fcBoot, fcoe};
    return plan;
}

MultiBootImage buildMultiBootImage(const MultiBootPlan& plan) {
    MultiBootImage image;
    // One entry more than there are components: the trailer, which is never written and stays zero
    // from the assign below.
    const size_t count = plan.components.size() + 1;
    size_t table = kHeader + kEntry * count + 8;
    for (const CardListPlan& list : plan.cardLists) table += 8 + 8 * list.entries.size();
    image.tableLength = table;
    size_t at = alignUp(table, plan.alignment);
    for (const ComponentPlan& c : plan.components) {
        MultiBootImage::Placed placed;
        // Uses the number already placed as the index, so it must run before the push_back.
        placed.entry = kHeader + kEntry * image.components.size();
        placed.offset = at;
        placed.size = componentSize(c);
        image.components.push_back(placed);
        at = alignUp(at + placed.size, plan.alignment);
    }
    // The buffer gets its final size here, padding after the last component included; the pointers
    // taken below rely on it not growing again.
    image.bytes.assign(at, 0);
    uint8_t* out = image.bytes.data();
    std::memcpy(out, "TFIM", 4);
    put16(out + 4, 1);
    put16(out + 6, static_cast<uint32_t>(table));
    put16(out + 10, static_cast<uint32_t>(count));
    std::memcpy(out + 13, plan.imageVersion, 3);
    for (size_t i = 0; i < plan.components.size(); ++i) {
        const ComponentPlan& c = plan.components[i];
        MultiBootImage::Placed& placed = image.components[i];
        uint8_t* entry = out + placed.entry;
        put16(entry, c.regionCode);
        std::memcpy(entry + 3, c.version, 3);
        put16(entry + 6, placed.offset & 0xFFFF);
        put16(entry + 8, static_cast<uint32_t>(placed.offset >> 16));
        put16(entry + 10, placed.size & 0xFFFF);
        put16(entry + 12, static_cast<uint32_t>(placed.size >> 16));
        put16(entry + 14, c.cardTypeMask);
        if (isBootCode(c.regionCode)) {
            bootChain(out + placed.offset, c, plan.fltOffset, &placed.locator);
            // Turns the chain-relative position into an offset in the whole file. Firmware keeps
            // locator 0.
            placed.locator += placed.offset;
        } else {
            firmware(out + placed.offset, c);
        }
    }
    uint8_t* area = out + kHeader + kEntry * count;
    put16(area, static_cast<uint32_t>(plan.cardLists.size()));
    // Each list is an 8-byte header and 8 bytes per entry, the same stride the table length was
    // computed with.
    uint8_t* list = area + 8;
    for (const CardListPlan& cards : plan.cardLists) {
        put16(list, cards.cardType);
        put16(list + 2, static_cast<uint32_t>(cards.entries.size()));
        for (size_t i = 0; i < cards.entries.size(); ++i) {
            uint8_t* e = list + 8 + 8 * i;
            put16(e, cards.entries[i].vendorId);
            put16(e + 2, cards.entries[i].deviceId);
            put16(e + 4, cards.entries[i].subsystemVendorId);
            put16(e + 6, cards.entries[i].subsystemDeviceId);
        }
        list += 8 + 8 * cards.entries.size();
    }
    // Has to follow the last write to the table, as the checksum covers entries and lists.
    // Component bytes lie outside it.
    sealMultiBootTable(&image.bytes);
    return image;
}

void sealMultiBootTable(std::vector<uint8_t>* bytes) {
    if (bytes->size() < kHeader) return;
    uint8_t* out = bytes->data();
    // Takes the length from the table itself but caps it at the buffer, so a deliberately broken
    // length can't make the sum read past the end.
    size_t length = std::min<size_t>(out[6] | out[7] << 8, bytes->size());
    // The old checksum must be cleared first or it would count in the new sum. A sum of 0x1234
    // then stores 0xEDCC, and a sum of 0 stores 0 thanks to the mask.
    put16(out + 8, 0);
    put16(out + 8, (0x10000 - sum16(out, length / 2)) & 0xFFFF);
}

void sealLocator(uint8_t* locator) {
    put16(locator + 14, 0);
    // Same scheme over the locator's eight words; its checksum is the last of them.
    put16(locator + 14, (0x10000 - sum16(locator, 8)) & 0xFFFF);
}

}  // namespace sim
