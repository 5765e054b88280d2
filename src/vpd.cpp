/*
 * Walks the tagged resources of a VPD image, checks its checksum and rewrites single keyword
 * fields in place. walkVpd steps over the resources and hands read-only ones to walkReadOnly,
 * which records the wanted field and "RV" as offsets into the buffer. verifyVpdChecksum and
 * updateVpdField both build on that layout, and must look at `sound` before using it, since a
 * field may have been recorded before damage was met. An update writes the data first, then seals
 * the checksum and verifies the result.
 */
#include "vpd.h"

#include <algorithm>
#include <cstring>

#include "byteOrder.h"
#include "eventLog.h"

namespace cna {

namespace {

constexpr uint8_t kStartTag = 0x82;
constexpr uint8_t kReadOnlyTag = 0x90;
constexpr uint8_t kEndTag = 0x78;
// Two keyword characters and one length byte.
constexpr size_t kFieldHead = 3;
constexpr size_t kMaxFieldWrite = 79;

uint8_t byteSum(std::span<const uint8_t> bytes) {
    uint32_t sum = 0;
    for (uint8_t b : bytes) sum += b;
    return static_cast<uint8_t>(sum);
}

// The keyword fields of one read-only resource [start, end), up to and
// including "RV". False when a field leaves the resource.
bool walkReadOnly(std::span<const uint8_t> vpd, size_t start, size_t end, const char* keyword, VpdLayout* layout) {
    for (size_t at = start; at < end;) {
        if (end - at < kFieldHead) return false;
        VpdField field{at, at + kFieldHead, vpd[at + 2]};
        // Comparing with what is left avoids adding the length to an offset first; the head check
        // above keeps field.data at or below end.
        if (field.length > end - field.data) return false;
        if (vpd[at] == 'R' && vpd[at + 1] == 'V') {
            // The checksum is the first data byte of "RV", so callers may index it without a
            // further test.
            if (field.length == 0) return false;
            layout->checksum = field;
            return true;
        }
        // The first match is kept. The keyword must be null or have at least two characters.
        if (!layout->field && keyword != nullptr && vpd[at] == keyword[0] && vpd[at + 1] == keyword[1])
            layout->field = field;
        at = field.data + field.length;
    }
    return true;
}

}  // namespace

VpdLayout walkVpd(std::span<const uint8_t> vpd, const char* keyword) {
    VpdLayout layout;
    for (size_t at = 0; at < vpd.size();) {
        const uint8_t tag = vpd[at];
        // Small resources: only the end tag belongs here; it, or anything
        // else small, ends the walk.
        if ((tag & 0x80) == 0) break;
        if (vpd.size() - at < 3) {
            layout.sound = false;
            break;
        }
        // Low byte first: the bytes 82 05 00 mean 5 bytes of data, so the next tag lies 8 bytes
        // after this one.
        const size_t length = le16(vpd.data() + at + 1);
        const size_t data = at + 3;
        if (length > vpd.size() - data) {
            layout.sound = false;
            break;
        }
        if (tag == kReadOnlyTag) {
            if (!walkReadOnly(vpd, data, data + length, keyword, &layout)) {
                layout.sound = false;
                break;
            }
            // The walk is over at the first "RV"; without one it goes on to the next resource and
            // `checksum` stays empty.
            if (layout.checksum) break;
        }
        at = data + length;
    }
    return layout;
}

bool isBlankVpd(std::span<const uint8_t> vpd) {
    // An empty buffer does not count as blank, and the test also keeps vpd[0] from being read
    // then.
    bool blank = !vpd.empty() && (vpd[0] == 0xFF || vpd[0] == 0) &&
                 std::all_of(vpd.begin(), vpd.end(), [&](uint8_t b) { return b == vpd[0]; });
    LOG_DEBUG("IsBlankVpd: Exit, bVpdIsBlank=%d", blank ? 1 : 0);
    return blank;
}

bool hasVpdStartTag(std::span<const uint8_t> vpd) { return std::find(vpd.begin(), vpd.end(), kStartTag) != vpd.end(); }
bool hasVpdEndTag(std::span<const uint8_t> vpd) { return std::find(vpd.begin(), vpd.end(), kEndTag) != vpd.end(); }

uint32_t verifyVpdChecksum(std::span<const uint8_t> vpd) {
    if (!hasVpdEndTag(vpd)) {
        LOG_DEBUG("TvUtilVerifyVpdChecksum: No end tag found");
        return kVpdCorrupt;
    }
    VpdLayout layout = walkVpd(vpd, nullptr);
    if (!layout.sound || !layout.checksum) {
        LOG_DEBUG("TvUtilVerifyVpdChecksum: no checksum tag found");
        return kVpdCorrupt;
    }
    // The + 1 takes the checksum byte into the sum, which it must bring to 0 modulo 256.
    uint8_t sum = byteSum(vpd.first(layout.checksum->data + 1));
    if (sum == 0) return kVpdOk;
    LOG_DEBUG("TvUtilVerifyVpdChecksum: checksum verification failed, chk_sum= %u", sum);
    return kVpdChecksumWrong;
}

// Both strings must be non-null, and the keyword is bound by the same two-character rule as in
// walkVpd.
uint32_t updateVpdField(std::span<uint8_t> vpd, const char* keyword, const char* text) {
    LOG_DEBUG("UpdateVpdField: Enter opcode=%s, Field data=%s", keyword, text);
    if (!hasVpdStartTag(vpd)) {
        LOG_DEBUG("UpdateVpdField: No start tag found");
        return kVpdNoTags;
    }
    if (!hasVpdEndTag(vpd)) {
        LOG_DEBUG("UpdateVpdField: No end tag found");
        return kVpdNoTags;
    }
    VpdLayout layout = walkVpd(vpd, keyword);
    if (!layout.sound) {
        LOG_DEBUG("UpdateVpdField: A resource or field does not fit the VPD!");
        return kVpdCorrupt;
    }
    if (!layout.field) {
        LOG_DEBUG("UpdateVpdField: Unable not find and update VPD field!");
        return kVpdNoField;
    }
    if (!layout.checksum) {
        LOG_DEBUG("UpdateVpdField: Unable to find and update checksum!");
        return kVpdCorrupt;
    }
    const VpdField& field = *layout.field;
    // With a 10-byte field "ABC" is followed by 7 zeros and a 12-character text is cut to 10. In a
    // 100-byte field the last 21 bytes keep their old content.
    const size_t area = std::min(field.length, kMaxFieldWrite);
    const size_t copied = std::min(std::strlen(text), area);
    // The returns above leave the buffer untouched; from here on it is changed, even if the result
    // is kVpdCorrupt.
    std::memcpy(vpd.data() + field.data, text, copied);
    std::memset(vpd.data() + field.data + copied, 0, area - copied);
    uint8_t& checksum = vpd[layout.checksum->data];
    LOG_DEBUG("UpdateVpdField: Checksum before compute=%x", checksum);
    // The field lies before "RV" and so inside this sum, which is why the text is written first. A
    // sum of 0x34 gives 0xCC, and a sum of 0 gives 0x100, which the cast turns into 0.
    checksum = static_cast<uint8_t>(0x100 - byteSum(vpd.first(layout.checksum->data)));
    LOG_DEBUG("UpdateVpdField: Checksum after compute=%x", checksum);
    if (verifyVpdChecksum(vpd) == kVpdOk) {
        LOG_DEBUG("UpdateVpdField: New checksum has been verified successfully!");
        return kVpdOk;
    }
    LOG_DEBUG("UpdateVpdField: Detected bad checksum!");
    return kVpdCorrupt;
}

}  // namespace cna
