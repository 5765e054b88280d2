// Vital product data as the adapter keeps it in flash (the PCI VPD format):
// an identifier string (tag 0x82), a read-only resource (0x90) of keyword
// fields ending with the "RV" checksum field, optionally a read/write
// resource (0x91), and the end tag 0x78. The walk never leaves its buffer:
// a resource or field that would is taken as damage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace cna {

// Results of the VPD routines (internal numbers).
enum VpdResult : uint32_t {
    kVpdOk = 0,
    kVpdNoDevice = 8,
    kVpdBadNicRegion = 26,
    kVpdBadFcRegion = 36,
    kVpdReadFailed = 37,
    kVpdLayoutFailed = 38,
    kVpdNoMemory = 115,
    kVpdNoTags = 160,
    kVpdCorrupt = 161,
    kVpdChecksumWrong = 162,
    kVpdNoField = 164,
    kVpdBlank = 166,
};

// One keyword field of the read-only resource: where its data lies.
struct VpdField {
    size_t keyword = 0;  // offset of the two keyword characters
    size_t data = 0;     // offset of the data area
    size_t length = 0;   // of the data area
};

// The walk's findings: the field asked for (when met before "RV") and the
// "RV" field; `sound` is false when a resource or field left the buffer.
struct VpdLayout {
    bool sound = true;
    std::optional<VpdField> field;
    std::optional<VpdField> checksum;  // "RV"; its first data byte is the checksum
};
VpdLayout walkVpd(std::span<const uint8_t> vpd, const char* keyword);

// All 0xFF when it starts with 0xFF, all 0 when it starts with 0.
bool isBlankVpd(std::span<const uint8_t> vpd);

// Any byte 0x82, any byte 0x78.
bool hasVpdStartTag(std::span<const uint8_t> vpd);
bool hasVpdEndTag(std::span<const uint8_t> vpd);

// 0 when the byte sum from the start through the "RV" checksum byte is 0;
// kVpdCorrupt without an end tag or an "RV" field; kVpdChecksumWrong.
uint32_t verifyVpdChecksum(std::span<const uint8_t> vpd);

// Writes `text` into the keyword's data area (the rest of the area, up to
// 79 bytes, zeroed; the length byte kept) and seals the checksum. 0,
// kVpdNoTags, kVpdNoField or kVpdCorrupt.
uint32_t updateVpdField(std::span<uint8_t> vpd, const char* keyword, const char* text);

}  // namespace cna
