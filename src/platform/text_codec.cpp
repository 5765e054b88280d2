/*
 * Converts text between UTF-8 and UTF-16 one code point at a time and refuses malformed input
 * instead of replacing it. Both directions first scan for pure ASCII, where each unit keeps its
 * value and can be copied across. Otherwise they build the result in a local string and move it to
 * the caller only at the end, which is what leaves the output untouched on failure.
 */
#include "platform/text_codec.h"

#include <cstdint>

namespace cna {

namespace platform {
namespace {

// Decodes one UTF-8 sequence at text[*at]; false for a malformed,
// overlong or surrogate one.
bool decodeOne(std::string_view text, size_t* at, char32_t* code) {
    // Plain char may be signed, so bytes from 0x80 up go through uint8_t before they are compared
    // or masked.
    auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    uint8_t lead = byte(*at);
    size_t length = lead < 0x80             ? 1
                    : (lead & 0xE0) == 0xC0 ? 2
                    : (lead & 0xF0) == 0xE0 ? 3
                    : (lead & 0xF8) == 0xF0 ? 4
                                            : 0;
    // A stray continuation byte has length 0, and a sequence cut off by the end of the text is
    // caught here, before the loop below could read past it. The caller must pass *at inside the
    // text.
    if (length == 0 || *at + length > text.size()) return false;
    char32_t value = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (size_t i = 1; i < length; ++i) {
        uint8_t next = byte(*at + i);
        if ((next & 0xC0) != 0x80) return false;
        value = (value << 6) | (next & 0x3F);
    }
    // Smallest code point each length may carry, indexed by length. The bytes C0 80 decode to 0
    // with length 2, which is below 0x80 and so refused as overlong.
    static const char32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kMinimum[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    *code = value;
    *at += length;
    return true;
}

bool isAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool isAscii(std::u16string_view text) {
    for (char16_t c : text)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

bool narrowToWide(std::string_view text, std::u16string* out) {
    // Nearly every text the library converts is ASCII: widen it in one go.
    if (isAscii(text)) {
        out->assign(text.begin(), text.end());
        return true;
    }
    std::u16string result;
    result.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        char32_t code = 0;
        if (!decodeOne(text, &at, &code)) return false;
        // Above the 16-bit range a surrogate pair is needed. U+1F600 becomes 0xF600 after the
        // subtraction, then 0xD83D from the upper ten bits and 0xDE00 from the lower ten.
        if (code >= 0x10000) {
            code -= 0x10000;
            result.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            result.push_back(static_cast<char16_t>(code));
        }
    }
    *out = std::move(result);
    return true;
}

bool wideToNarrow(std::u16string_view text, std::string* out) {
    if (isAscii(text)) {
        out->assign(text.begin(), text.end());
        return true;
    }
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            // The pre-increment consumes the low surrogate, so the loop does not meet it again and
            // reject it as unpaired.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return false;
        }
        if (code < 0x80) {
            result.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            result.push_back(static_cast<char>(0xC0 | (code >> 6)));
            result.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
            result.push_back(static_cast<char>(0xE0 | (code >> 12)));
            result.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            result.push_back(static_cast<char>(0xF0 | (code >> 18)));
            result.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    *out = std::move(result);
    return true;
}

}  // namespace platform

}  // namespace cna
