/*
 * Builds a 4 MiB flash image in memory from the host model and keeps it in one file per adapter.
 * generateFlash starts from 0xFF bytes, lets the small builders fill the regions of kPlacements in
 * place, and writes the layout table from the regions it placed. Readers go the other way:
 * flashRegions checks that table and findRegion picks from it, so they follow the image's own
 * table and not kPlacements. Code that edits a region's bytes must call resealRegion before
 * writing the image back, or its checksums no longer hold. The functions share constants but no
 * mutable state.
 */
#include "host/flash_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace sim {
namespace {

// The builders write straight to these offsets, so regions must overlap neither each other nor the
// layout table at 0x3F0000. The three fields are also copied into the region's table entry.
struct Placement {
    uint8_t code;
    uint32_t offset;
    uint32_t length;
};

// Where each region lies. The NIC boot code must sit at 0x200000, and the
// FLT away from 0x360000 with a low byte of 0 (the locator's byte 4).
constexpr Placement kPlacements[] = {
    {0x01, 0x000000, 0x80000},        // FCoE firmware
    {0x07, 0x080000, 0x40000},        // FC boot code
    {0x14, 0x0C0000, 0x200},          // FC VPD, copy 0
    {0x16, 0x0C1000, 0x200},          // FC VPD, copy 1
    {0x15, 0x0C2000, 0x100},          // FCoE data, port index 0
    {0x17, 0x0C3000, 0x100},          // FCoE data, other index
    {0x2C, 0x0C4000, 0x200},          // NIC VPD, copy 0
    {0x2D, 0x0C5000, 0x200},          // NIC VPD, copy 1
    {0x41, 0x0C6000, 0x1000},         // port configuration
    {0x46, 0x0C8000, 0x40},           // MAC, port index 0
    {0x47, 0x0C9000, 0x40},           // MAC, port index 1
    {0x40, 0x100000, 0x80000},        // MPI firmware
    {0x45, 0x180000, 0x40000},        // EDC PHY firmware
    {0x2E, kNicBootOffset, 0x80000},  // NIC boot code
};

// Stores the low 16 bits little-endian and drops the rest. Writing byte by byte makes the result
// independent of the host's byte order and of the alignment of p.
void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}
// The widening to 32 bits comes before the shift, so get32 can move the upper half by 16 without
// touching a sign bit. Bytes 34 12 read as 0x1234.
uint32_t get16(const uint8_t* p) { return p[0] | static_cast<uint32_t>(p[1]) << 8; }
uint32_t get32(const uint8_t* p) { return get16(p) | get16(p + 2) << 16; }

const Port* portAt(const Host& host, const Adapter& adapter, uint32_t index) {
    for (const Port* port : host.portsOf(adapter.id))
        if (port->index == index) return port;
    // Null is an ordinary answer: generateFlash uses it to recognise a single-port adapter, and
    // the region builders accept it.
    return nullptr;
}

// After a 14-byte signature comes an entry count, then entries of type, length and value. Bytes
// past the last entry keep the 0xFF that generateFlash put there.
void macRegion(uint8_t* r, const Port* port) {
    std::memcpy(r, "TVMAC-REGION\0\0", 14);
    if (port == nullptr) {
        // Without a port the region is still recognisable but announces 0 entries.
        put16(r + 14, 0);
        return;
    }
    // The count must match the entries written below: type 3 with 2 bytes at 16, and type 1 with 6
    // bytes at 20.
    put16(r + 14, 2);
    r[16] = 3;  // the port's serial-port pairing, not an address
    r[17] = 2;
    r[18] = static_cast<uint8_t>(port->index);
    r[19] = 0;
    r[20] = 1;  // the permanent address
    r[21] = 6;
    std::memcpy(r + 22, port->mac.data(), 6);
}

void fcoeRegion(uint8_t* r, const Port* port) {
    // The caller has already zeroed the region, so without a port it stays all zero and carries no
    // signature.
    if (port == nullptr) return;
    std::memcpy(r, "TVFCOE", 6);
    std::memcpy(r + 8, port->wwpn.data(), 8);
    std::memcpy(r + 64, port->fcoeMac.data(), 6);
}

void vpdKeyword(std::vector<uint8_t>& out, const char* key, const std::string& value) {
    out.push_back(static_cast<uint8_t>(key[0]));
    out.push_back(static_cast<uint8_t>(key[1]));
    // The length field is a single byte, so the value is cut to 255 bytes here and in the copy
    // below; the two limits must stay equal or a parser would lose its place.
    out.push_back(static_cast<uint8_t>(std::min<size_t>(value.size(), 255)));
    out.insert(out.end(), value.begin(), value.begin() + std::min<size_t>(value.size(), 255));
}

// A keyword whose data area has room for the longest version text the
// flash update writes there, the text zero-padded behind it.
std::string padded(const std::string& text, size_t width) {
    // Cutting first and then padding gives exactly `width` bytes: "02.05" with width 8 becomes
    // five characters and three zeros.
    std::string out = text.substr(0, width);
    out.resize(width, '\0');
    return out;
}

// Builds one VPD copy: an identifier (0x82), a read-only part (0x90) and the end tag (0x78).
// resealRegion walks the same structure, so tags and length fields must change in both places.
std::vector<uint8_t> vpd(const Adapter& adapter, const std::string& function) {
    std::vector<uint8_t> out;
    std::string identifier = adapter.manufacturer + " " + adapter.model + " 10GbE CNA " + function;
    out.push_back(0x82);
    out.push_back(static_cast<uint8_t>(identifier.size()));
    // High byte of the 16-bit length; with 0 here the identifier may be at most 255 bytes long.
    out.push_back(0);
    out.insert(out.end(), identifier.begin(), identifier.end());
    std::vector<uint8_t> ro;
    vpdKeyword(ro, "PN", adapter.model);
    vpdKeyword(ro, "SN", adapter.serial);
    vpdKeyword(ro, "V1", padded("02.05", 8));
    vpdKeyword(ro, "V3", padded(adapter.firmwareVersion.empty() ? "5.2.9" : adapter.firmwareVersion, 12));
    vpdKeyword(ro, "V4", padded("03.12", 8));
    vpdKeyword(ro, "V5", padded("", 8));
    vpdKeyword(ro, "RM", padded("010000", 8));
    out.push_back(0x90);
    // The length is written before RV is appended, so RV's 3 header bytes and 4 data bytes are
    // added in advance.
    size_t roLength = ro.size() + 3 + 4;  // the keywords, then RV with its checksum and 3 reserved bytes
    out.push_back(static_cast<uint8_t>(roLength));
    out.push_back(static_cast<uint8_t>(roLength >> 8));
    out.insert(out.end(), ro.begin(), ro.end());
    out.push_back('R');
    out.push_back('V');
    out.push_back(4);
    uint8_t sum = 0;
    // The sum runs from the 0x82 tag through RV's length byte, so everything it covers must
    // already be in `out`. The next byte brings the total to 0 modulo 256: a sum of 0x37 gives
    // 0xC9.
    for (uint8_t byte : out) sum = static_cast<uint8_t>(sum + byte);
    out.push_back(static_cast<uint8_t>(0x100 - sum));
    out.insert(out.end(), 3, 0);
    out.push_back(0x78);
    return out;
}

constexpr uint32_t kBootMarkOffset = 0x40;  // behind the PCI data structure of the first image
// Limits the mark to 7 + 31 = 38 bytes, from 0x40 to 0x65 in the first image. The version readers
// use the same limit.
constexpr size_t kVersionTextMax = 31;

// A chain of PCI expansion ROM images (x86 then EFI) with the FLT locator
// right behind the last one; `version` (when given) is marked in the first.
void bootChain(uint8_t* r, uint32_t length, uint16_t deviceId, const std::string& version) {
    constexpr uint32_t kImage = 0x8000;
    const uint8_t types[] = {0, 3};
    const uint8_t versions[][2] = {{3, 12}, {2, 5}};
    for (uint32_t i = 0; i < 2; ++i) {
        uint8_t* image = r + i * kImage;
        std::memset(image, 0, kImage);
        image[0] = 0x55;
        image[1] = 0xAA;
        // The word at 0x18 points to the PCI data structure, which bootHeaderVersion follows when
        // there is no mark.
        put16(image + 0x18, 0x1C);
        uint8_t* pcir = image + 0x1C;
        std::memcpy(pcir, "PCIR", 4);
        put16(pcir + 4, 0x1D6A);
        put16(pcir + 6, deviceId);
        put16(pcir + 0x0A, 0x18);
        // The image length is counted in units of 512 bytes: 0x8000 / 512 = 64.
        put16(pcir + 0x10, kImage / 512);
        // The revision is stored minor byte first, so {3, 12} reads back as "3.12".
        pcir[0x12] = versions[i][1];
        pcir[0x13] = versions[i][0];
        pcir[0x14] = types[i];
        // Bit 7 marks the last image of the chain; a reader that walks the images stops there.
        pcir[0x15] = i == 1 ? 0x80 : 0x00;
    }
    if (!version.empty()) {
        // The image was zeroed above, so the mark ends with a 0 byte without one being copied.
        std::string mark = "TVBOOT " + version.substr(0, kVersionTextMax);
        std::memcpy(r + kBootMarkOffset, mark.data(), mark.size());
    }
    uint8_t* locator = r + 2 * kImage;
    if (2 * kImage + 16 > length) return;
    std::memset(locator, 0, 16);
    std::memcpy(locator, "TFLT", 4);
    put16(locator + 4, kFltOffset & 0xFFFF);
    put16(locator + 6, kFltOffset >> 16);
    // Word 7 is still 0 while the sum is taken, and the value stored makes all 8 words add up to
    // 0. Here "TFLT" gives 0x4654 + 0x544C, the offset adds 0x003F, the sum is 0x9ADF and the
    // checksum 0x6521.
    put16(locator + 14, (0x10000 - sum16(locator, 8)) & 0xFFFF);
}

// Writes the "<name> <model> <version>" head that firmwareHeaderVersion parses, then a fixed byte
// pattern from 64 up to 0x1000. The rest of the region stays 0xFF, and so does the gap behind a
// short head, which ends the text for the reader.
void firmware(uint8_t* r, uint32_t length, const char* name, const Adapter& adapter) {
    std::string head = std::string(name) + " " + adapter.model + " " + adapter.firmwareVersion;
    std::memcpy(r, head.data(), std::min<size_t>(head.size(), length));
    for (uint32_t i = 64; i < std::min<uint32_t>(length, 0x1000); ++i) r[i] = static_cast<uint8_t>(i * 7 + 3);
}

// `words` counts 16-bit words from the section's start. It is stored at +12 because resealRegion
// takes the checksum range from there.
void portSection(uint8_t* region, uint32_t start, uint32_t words) {
    put32(region + start + 12, words);
    uint8_t* settings = region + start + 0x20;
    put32(settings + 0x04, 1u << 4 | 2u << 5);     // DCBX on, priority flow control
    // This field holds the class as a bit mask (bit 3 = 0x08), while the next one holds it as the
    // number 3 above the percentage: 50 | 3 << 8 = 0x0332.
    put32(settings + 0x1C, 0x08);                  // FCoE on class of service 3
    put32(settings + 0x24, 50u | 3u << 8);         // 50 %, class 3
    put32(settings + 0x2D0, 1u << 18 | 1u << 17);  // DCBX block: willing, advertise
    // Must come after all settings of the section, since the sum covers them.
    sealU32Checksum(region + start, 2 * words, 4);
}

void portConfiguration(uint8_t* r, uint32_t length) {
    std::memset(r, 0, length);
    const uint32_t halfWords = length / 2;
    put32(r + 0x008, length - halfWords);  // A: bytes written back beyond B
    put32(r + 0x00C, halfWords);           // B: 16-bit words under the region checksum
    // The first section covers 0x600 bytes, so 0x300 words; the second runs to the region's end,
    // 0x280 words for a length of 0x1000.
    portSection(r, 0x500, (0xB00 - 0x500) / 2);
    portSection(r, 0xB00, (length - 0xB00) / 2);
    // Sealed last because the range covers both sections, including their own checksums.
    sealU32Checksum(r, 2 * halfWords, 4);
}

// Writes an 8-byte header (version, length, checksum, 0) and one 16-byte entry per region. Two
// ports give 14 entries and a length of 224, so the checksum covers 232 bytes or 116 words.
void layoutTable(uint8_t* flt, const std::vector<Placement>& placements) {
    std::memset(flt, 0xFF, kFltReadSize);
    const uint32_t length = static_cast<uint32_t>(placements.size() * 16);
    std::memset(flt, 0, 8 + length + 16);  // the 16 bytes behind the entries are 0, so either checksum range holds
    put16(flt, 1);
    put16(flt + 2, length);
    for (size_t i = 0; i < placements.size(); ++i) {
        uint8_t* entry = flt + 8 + 16 * i;
        entry[0] = placements[i].code;
        entry[2] = placements[i].code == 0x2E ? 0x01 : 0x00;
        put32(entry + 4, placements[i].length);
        put32(entry + 8, placements[i].offset);
    }
    // The checksum word at 4 is still 0 from the memset, so it does not count in its own sum.
    put16(flt + 4, (0x10000 - sum16(flt, (length + 8) / 2)) & 0xFFFF);
}

}  // namespace

std::string firmwareHeaderVersion(const uint8_t* region, size_t length) {
    std::string head;
    // Stops at 0 or 0xFF, the two ways a generated or erased region ends its text, and never looks
    // past the first 64 bytes.
    for (size_t i = 0; i < std::min<size_t>(length, 64) && region[i] != 0 && region[i] != 0xFF; ++i)
        head += static_cast<char>(region[i]);
    size_t first = head.find(' ');
    size_t last = head.rfind(' ');
    // Two different spaces are required, so a name with only one more word is no match. Taking the
    // last space lets the model contain spaces; a head that ends in a space yields an empty
    // version.
    if (head.rfind("TV", 0) == 0 && first != std::string::npos && first != last)
        return head.substr(last + 1, kVersionTextMax);
    // The FCoE firmware header of a multi-boot image: big-endian version
    // words at 16, 20 and 24, the attribute word 8 at 32.
    auto be32 = [&](size_t at) {
        return static_cast<uint32_t>(region[at]) << 24 | static_cast<uint32_t>(region[at + 1]) << 16 |
               static_cast<uint32_t>(region[at + 2]) << 8 | region[at + 3];
    };
    // The length test comes first because the last word read ends at byte 35. Words 5, 2 and 9
    // give "5.02.09"; the limit of 256 rejects unrelated data and keeps the text within the
    // buffer.
    if (length >= 36 && be32(32) == 8 && be32(16) < 256 && be32(20) < 256 && be32(24) < 256) {
        char text[32];
        std::snprintf(text, sizeof text, "%u.%02u.%02u", be32(16), be32(20), be32(24));
        return text;
    }
    return {};
}

std::string bootHeaderVersion(const uint8_t* region, size_t length) {
    // The length is tested before any byte is read, and it also covers the 7 bytes compared for
    // the mark.
    if (length < kBootMarkOffset + 8 || region[0] != 0x55 || region[1] != 0xAA) return {};
    if (std::memcmp(region + kBootMarkOffset, "TVBOOT ", 7) == 0) {
        std::string text;
        for (size_t i = kBootMarkOffset + 7; i < length && text.size() < kVersionTextMax && region[i] != 0; ++i)
            text += static_cast<char>(region[i]);
        return text;
    }
    size_t pcir = get16(region + 0x18);
    // The pointer comes from the image, so the structure is checked to lie inside the region up to
    // the revision bytes. The FC boot code is generated without a mark and gets its "3.12" this
    // way.
    if (pcir + 0x16 > length || std::memcmp(region + pcir, "PCIR", 4) != 0) return {};
    return std::to_string(region[pcir + 0x13]) + "." + std::to_string(region[pcir + 0x12]);
}

uint16_t sum16(const uint8_t* data, size_t words) {
    // Reads 2 * words bytes. Wrapping of the 32-bit sum does no harm, because only its low 16 bits
    // are returned.
    uint32_t sum = 0;
    for (size_t i = 0; i < words; ++i) sum += get16(data + 2 * i);
    return static_cast<uint16_t>(sum);
}

// Makes the little-endian 32-bit words of the range add up to 0. The checksum field must be 4-byte
// aligned and inside the range; trailing bytes that do not fill a word are left out.
void sealU32Checksum(uint8_t* base, size_t lengthBytes, size_t checksumOffset) {
    // Cleared first, so that an old checksum does not enter the new sum.
    put32(base + checksumOffset, 0);
    uint32_t sum = 0;
    for (size_t i = 0; i + 4 <= lengthBytes; i += 4) sum += get32(base + i);
    put32(base + checksumOffset, 0u - sum);
}

void resealRegion(uint8_t code, uint8_t* region, size_t length) {
    switch (code) {
    case 0x41: {
        // Sections before the region, as in portConfiguration: the region's sum covers the section
        // checksums changed here.
        for (uint32_t start : {0x500u, 0xB00u}) {
            if (start + 16 > length) continue;
            size_t bytes = 2 * static_cast<size_t>(get32(region + start + 12));
            // The count is read from the region itself. A range too short to hold the checksum
            // field, or one that runs past the region, leaves the section as it is.
            if (bytes >= 8 && start + bytes <= length) sealU32Checksum(region + start, bytes, 4);
        }
        size_t bytes = length >= 16 ? 2 * static_cast<size_t>(get32(region + 0x00C)) : 0;
        if (bytes >= 8 && bytes <= length) sealU32Checksum(region, bytes, 4);
        break;
    }
    case 0x14:
    case 0x16:
    case 0x2C:
    case 0x2D: {
        // 0x82 identifier, then 0x90 read-only part: keywords up to RV, whose
        // first byte makes the byte sum from the start through it 0.
        size_t at = 0;
        // A blank copy starts with 0xFF, which is neither known tag, so it is left unchanged.
        while (at + 3 <= length && region[at] != 0x78) {
            uint8_t tag = region[at];
            size_t size = get16(region + at + 1);
            if (tag == 0x90) {
                size_t key = at + 3;
                // Bounded by both the region and the part's stated length, so a wrong length field
                // cannot lead the walk outside the region.
                while (key + 3 <= std::min(length, at + 3 + size)) {
                    if (region[key] == 'R' && region[key + 1] == 'V' && key + 3 < length) {
                        uint8_t sum = 0;
                        // Same range as in vpd: from the region's first byte through RV's length
                        // byte, the checksum byte itself excluded.
                        for (size_t i = 0; i < key + 3; ++i) sum = static_cast<uint8_t>(sum + region[i]);
                        region[key + 3] = static_cast<uint8_t>(0x100 - sum);
                        return;
                    }
                    key += 3 + region[key + 2];
                }
                return;
            }
            if (tag != 0x82) return;
            at += 3 + size;
        }
        break;
    }
    case 0x07:
    case 0x2E:
        // Looks at each 16-byte step rather than at a fixed offset, so a locator is also found
        // when the image chain in front of it has another length.
        for (size_t at = 0; at + 16 <= length; at += 16) {
            if (std::memcmp(region + at, "TFLT", 4) != 0) continue;
            put16(region + at + 14, 0);
            put16(region + at + 14, (0x10000 - sum16(region + at, 8)) & 0xFFFF);
        }
        break;
    default:
        break;
    }
}

std::vector<uint8_t> generateFlash(const Host& host, const Adapter& adapter) {
    std::vector<uint8_t> flash(kFlashSize, 0xFF);
    const Port* port0 = portAt(host, adapter, 0);
    const Port* port1 = portAt(host, adapter, 1);
    std::vector<Placement> placed;
    for (const Placement& p : kPlacements) {
        // A region skipped here is also absent from the layout table. The other regions for a
        // second port stay listed, zeroed or blank.
        if (p.code == 0x47 && port1 == nullptr) continue;  // a single-port adapter has one MAC region
        placed.push_back(p);
        uint8_t* r = flash.data() + p.offset;
        switch (p.code) {
        case 0x01:
            firmware(r, p.length, "TVFCOEFW", adapter);
            break;
        case 0x40:
            firmware(r, p.length, "TVMPIFW", adapter);
            break;
        case 0x45:
            firmware(r, p.length, "TVEDCFW", adapter);
            break;
        case 0x07:
            bootChain(r, p.length, 0x7321, "");
            break;
        case 0x2E:
            bootChain(r, p.length, 0x7320, adapter.optionRomVersion);
            break;
        case 0x46:
            macRegion(r, port0);
            break;
        case 0x47:
            macRegion(r, port1);
            break;
        case 0x15:
            std::memset(r, 0, p.length);
            fcoeRegion(r, port0);
            break;
        case 0x17:
            std::memset(r, 0, p.length);
            fcoeRegion(r, port1);
            break;
        case 0x41:
            portConfiguration(r, p.length);
            break;
        case 0x14:
        case 0x2C: {
            std::vector<uint8_t> bytes = vpd(adapter, p.code == 0x14 ? "FC" : "NIC");
            std::memcpy(r, bytes.data(), std::min<size_t>(bytes.size(), p.length));
            break;
        }
        case 0x16:
        case 0x2D:
            // The second copy is blank on a single-port adapter.
            if (port1 != nullptr) {
                std::vector<uint8_t> bytes = vpd(adapter, p.code == 0x16 ? "FC" : "NIC");
                std::memcpy(r, bytes.data(), std::min<size_t>(bytes.size(), p.length));
            }
            break;
        default:
            break;
        }
    }
    // Needs the complete list of placed regions, hence after the loop.
    layoutTable(flash.data() + kFltOffset, placed);
    return flash;
}

std::vector<FlashRegion> flashRegions(const std::vector<uint8_t>& flash) {
    std::vector<FlashRegion> regions;
    // Guarantees that the whole table can be read, so the checks below need only compare against
    // kFltReadSize.
    if (flash.size() < kFltOffset + kFltReadSize) return regions;
    const uint8_t* flt = flash.data() + kFltOffset;
    uint32_t length = get16(flt + 2);
    // An erased table reads as length 0xFFFF and fails the size test, which must come before the
    // sum so that no byte beyond the table is read.
    if (8 + length > kFltReadSize || sum16(flt, (length + 8) / 2) != 0) return regions;
    // The size test already limits the count to 4088 / 16 = 255, so the mask cuts nothing off.
    for (uint32_t i = 0; i < (length / 16 & 0xFF); ++i) {
        const uint8_t* entry = flt + 8 + 16 * i;
        FlashRegion region{entry[0], entry[2], get32(entry + 8), get32(entry + 4)};
        // Compared by subtraction, because offset + length could wrap in 32 bits. An entry that
        // does not fit is dropped and the others are kept.
        if (region.offset > flash.size() || region.length > flash.size() - region.offset) continue;
        regions.push_back(region);
    }
    return regions;
}

std::optional<FlashRegion> findRegion(const std::vector<uint8_t>& flash, uint8_t code) {
    // If a code is listed twice, the first entry that fits wins.
    for (const FlashRegion& region : flashRegions(flash))
        if (region.code == code) return region;
    return std::nullopt;
}

std::string flashFileName(const Adapter& adapter) {
    std::string name = "flash-";
    // The cast is needed because std::isalnum is undefined for negative char values. An id such as
    // "03:00.0" gives "flash-03_00_0.bin".
    for (char c : adapter.id) name += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    return name + ".bin";
}

std::string flashPath(const std::string& directory, const Adapter& adapter) {
    // A name set in the model takes precedence over the one derived from the id.
    return directory + "/" + (adapter.flashImage.empty() ? flashFileName(adapter) : adapter.flashImage);
}

bool readFlash(const std::string& directory, const Adapter& adapter, std::vector<uint8_t>* flash) {
    int fd = ::open(flashPath(directory, adapter).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    flash->assign(kFlashSize, 0);
    size_t done = 0;
    // read may return fewer bytes than asked for, so it is repeated until the image is full; end
    // of file or an error ends the loop early and the result is false.
    while (done < kFlashSize) {
        ssize_t n = ::read(fd, flash->data() + done, kFlashSize - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return done == kFlashSize;
}

StoreResult writeFlash(const std::string& directory, const Adapter& adapter, const std::vector<uint8_t>& flash) {
    return replaceFileAtomically(flashPath(directory, adapter), std::string(flash.begin(), flash.end()));
}

StoreResult generateMissingFlash(const std::string& directory, const Host& host, bool replace) {
    for (const Adapter& adapter : host.adapters) {
        std::vector<uint8_t> existing;
        // A file that is too short fails readFlash as well, so it is replaced like a missing one.
        if (!replace && readFlash(directory, adapter, &existing)) continue;
        StoreResult result = writeFlash(directory, adapter, generateFlash(host, adapter));
        // Stops at the first failure; files written for earlier adapters stay in place.
        if (!result.ok()) return result;
    }
    return {};
}

}  // namespace sim
