// Reading addresses back from text: the MAC forms of tool output and the
// properties file, and the IP address parser with its IPv6 check codes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "addressText.h"
#include "ipv6addr.h"
#include "netzelapi.h"
#include "support/test_env.h"

using namespace cna;

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the bytes into a vector so that EXPECT_EQ compares contents and prints both sides on a
// mismatch. Raw arrays would be compared by address.
Bytes bytesOf(const uint8_t* data, size_t size) { return Bytes(data, data + size); }

// 16 bytes from eight 16-bit groups.
Bytes groups(std::initializer_list<uint16_t> values) {
    // Starting from zeros lets a short list leave the remaining groups zero: groups({0xfe80}) is
    // fe 80 and fourteen zero bytes, and groups({}) is the all-zero address. The list may hold at
    // most eight values, because the loop indexes without a bounds check.
    Bytes out(16, 0);
    size_t i = 0;
    for (uint16_t value : values) {
        // The high byte goes first whatever the host byte order is, so 0x0102 becomes 01 followed
        // by 02.
        out[2 * i] = static_cast<uint8_t>(value >> 8);
        out[2 * i + 1] = static_cast<uint8_t>(value);
        ++i;
    }
    return out;
}

// An IPv4 address sits in the first four bytes of the field and the rest stays zero, so
// dotted({10, 0, 0, 1}) is 0a 00 00 01 and twelve zeros. At most sixteen values fit.
Bytes dotted(std::initializer_list<uint8_t> values) {
    Bytes out(16, 0);
    std::copy(values.begin(), values.end(), out.begin());
    return out;
}

// A 16-byte field between two guard areas, to see any write outside it.
struct GuardedField {
    // Byte arrays need no padding between them, so a write up to sixteen bytes beyond either end
    // of the middle field lands in a guard and can be detected.
    uint8_t before[16];
    uint8_t field[16];
    uint8_t after[16];

    // Sets the middle field to the pattern as well, so a field found to be zero later must have
    // been cleared by the parser.
    GuardedField() { std::memset(this, 0xAA, sizeof *this); }
    // Looks only at the two guards, since the field may legitimately change. A stray write of the
    // value 0xAA itself would go unnoticed.
    bool guardsIntact() const {
        for (size_t i = 0; i < 16; ++i)
            if (before[i] != 0xAA || after[i] != 0xAA) return false;
        return true;
    }
};

}  // namespace

// ---------------------------------------------------------------- MAC texts

TEST(MacText, AcceptedAndRefusedForms) {
    struct Case {
        const char* text;
        bool accepted;
    };
    // Accepted texts are twelve hex digits in either case, or six pairs with one blank between
    // them. The row ending in "bb  c" has the same 17 characters as the valid spaced form but a
    // blank where a digit belongs, so length alone cannot decide. The row after it has twelve
    // digits with the blanks in the wrong places.
    const Case cases[] = {
        {"000e1eaabbcc", true},
        {"000E1EAABBCC", true},
        {"00 0e 1e aa bb cc", true},
        {"00:0e:1e:aa:bb:cc", false},
        {"00-0e-1e-aa-bb-cc", false},
        {"000e1eaabbc", false},
        {"000e1eaabbccd", false},
        {"000e1eaabbcg", false},
        {"00 0e 1e aa bb  c", false},
        {"000 e1e aab bcc ", false},
        {"", false},
    };
    // The record holds eight bytes while the text supplies six, so the last two are expected to be
    // zero.
    const Bytes expected = {0x00, 0x0e, 0x1e, 0xaa, 0xbb, 0xcc, 0x00, 0x00};
    for (const auto& c : cases) {
        CNA_MACADDR mac;
        // A filler other than zero makes any byte the conversion leaves alone show up as 5a in the
        // comparison.
        std::memset(&mac, 0x5A, sizeof mac);
        EXPECT_EQ(strToMACAddr(c.text, &mac), c.accepted ? 1 : 0) << c.text;
        // The field is cleared first, so a refusal leaves zeros.
        EXPECT_EQ(bytesOf(mac.bytes, 8), c.accepted ? expected : Bytes(8, 0)) << c.text;
    }
    CNA_MACADDR mac;
    std::memset(&mac, 0x5A, sizeof mac);
    // A null text counts as a refusal and still clears the record.
    EXPECT_EQ(strToMACAddr(nullptr, &mac), 0);
    EXPECT_EQ(bytesOf(mac.bytes, 8), Bytes(8, 0));
}

TEST(MacText, PlainHexUsesTheCallersBufferOnlyWhenLargeEnough) {
    // The two trailing bytes are nonzero, so they would appear in the text if more than six bytes
    // were converted.
    CNA_MACADDR mac{{0x00, 0x0E, 0x1E, 0xAA, 0xBB, 0xCC, 0x12, 0x34}};
    // Twelve digits and the terminator need exactly 13 characters, so this is the smallest buffer
    // that is used.
    char big[13];
    EXPECT_EQ(macAddrToPlainHex(mac, big, sizeof big), big);
    EXPECT_STREQ(big, "000e1eaabbcc");

    // One character short: the digits would fit but the terminator would not. The text then comes
    // from other storage and the caller's buffer is left as it was, so callers must read the
    // returned pointer and not their own buffer.
    char small[12] = "untouched";
    const char* used = macAddrToPlainHex(mac, small, sizeof small);
    EXPECT_NE(used, small);
    EXPECT_STREQ(used, "000e1eaabbcc");
    EXPECT_STREQ(small, "untouched");
    // With a null buffer the stated size does not matter, and the text again comes from other
    // storage.
    EXPECT_STREQ(macAddrToPlainHex(mac, nullptr, 100), "000e1eaabbcc");
}

// ---------------------------------------------------------------- parser

TEST(AddressParser, AcceptedTexts) {
    struct Case {
        const char* text;
        int hint;
        uint8_t kind;
        Bytes bytes;
    };
    const Case cases[] = {
        {"10.0.0.1", kAddrFamilyAny, 1, dotted({10, 0, 0, 1})},
        {"10.0.0.1", kAddrFamilyIPv4, 1, dotted({10, 0, 0, 1})},
        {"010.255.0.1", kAddrFamilyIPv4, 1, dotted({10, 255, 0, 1})},
        {"1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16", kAddrFamilyAny, 1,
         dotted({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})},
        {"fe80::1", kAddrFamilyAny, 2, groups({0xfe80, 0, 0, 0, 0, 0, 0, 1})},
        {"fe80::1", kAddrFamilyIPv6, 2, groups({0xfe80, 0, 0, 0, 0, 0, 0, 1})},
        {"::", kAddrFamilyAny, 2, groups({})},
        {"::0", kAddrFamilyAny, 2, groups({})},
        {"2001:db8::1/64", kAddrFamilyAny, 2, groups({0x2001, 0xdb8, 0, 0, 0, 0, 0, 1})},
        {"1:2:3:4:5:6:7:8", kAddrFamilyAny, 2, groups({1, 2, 3, 4, 5, 6, 7, 8})},
        {"1:2:3:4:5:6:7:8/128", kAddrFamilyAny, 2, groups({1, 2, 3, 4, 5, 6, 7, 8})},
        {"FE80:0:0:0:ABCD:ef01:0:1", kAddrFamilyAny, 2, groups({0xfe80, 0, 0, 0, 0xabcd, 0xef01, 0, 1})},
        {"fe80::", kAddrFamilyAny, 2, groups({0xfe80})},
        {"1:2:3:4:5:6::7", kAddrFamilyAny, 2, groups({1, 2, 3, 4, 5, 6, 0, 7})},
        {"::ffff:1.2.3.4", kAddrFamilyAny, 2, groups({0, 0, 0, 0, 0, 0xffff, 0x0102, 0x0304})},
        {"::1.2.3.4", kAddrFamilyAny, 2, groups({0, 0, 0, 0, 0, 0, 0x0102, 0x0304})},
        {"1:2:3:4:5::1.2.3.4", kAddrFamilyAny, 2, groups({1, 2, 3, 4, 5, 0, 0x0102, 0x0304})},
    };
    for (const auto& c : cases) {
        uint8_t address[16];
        std::memset(address, 0xAA, sizeof address);
        // 9 is not a kind the parser reports in these tables, so a kind that was never written
        // fails the comparison.
        uint8_t kind = 9;
        EXPECT_EQ(parseIPAddrText(c.text, address, c.hint, &kind), 0) << c.text;
        EXPECT_EQ(kind, c.kind) << c.text;
        EXPECT_EQ(bytesOf(address, 16), c.bytes) << c.text;
    }
}

TEST(AddressParser, RefusedTextsGiveKindZeroAndAZeroField) {
    struct Case {
        const char* text;
        int hint;
    };
    // 4294967297 is 2^32 + 1 and would become 1 in 32-bit arithmetic, turning the first row into a
    // valid 1.0.0.1. "0010" is refused for its four digits although its value fits, while "010" is
    // accepted in the table above. Dotted texts need four or sixteen numbers, so 3, 5 and 17 fail.
    // Two rows are valid addresses refused only because the hint names the other family.
    const Case cases[] = {
        {"4294967297.0.0.1", kAddrFamilyIPv4},  // a long digit run never wraps
        {"4294967297", kAddrFamilyAny},
        {"0010.0.0.1", kAddrFamilyIPv4},
        {"256.0.0.1", kAddrFamilyIPv4},
        {"1.2.3", kAddrFamilyAny},
        {"1.2.3.4.5", kAddrFamilyAny},
        {"1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17", kAddrFamilyAny},
        {"1..2.3", kAddrFamilyAny},
        {"1.2.3.4.", kAddrFamilyAny},
        {"1.2.3.-4", kAddrFamilyAny},
        {"", kAddrFamilyAny},
        {nullptr, kAddrFamilyAny},
        {"fe80::1", kAddrFamilyIPv4},
        {"10.0.0.1", kAddrFamilyIPv6},
        {"fe80:::1", kAddrFamilyAny},
        {"1:2:3:4:5:6:7", kAddrFamilyAny},
        {"10.0.0.1", 5},  // not a family hint
    };
    for (const auto& c : cases) {
        uint8_t address[16];
        std::memset(address, 0xAA, sizeof address);
        uint8_t kind = 9;
        // Gives the null row a readable label, because a null character pointer must not be
        // streamed as text.
        const char* shown = c.text ? c.text : "(null)";
        EXPECT_EQ(parseIPAddrText(c.text, address, c.hint, &kind), 1) << shown;
        EXPECT_EQ(kind, 0) << shown;
        EXPECT_EQ(bytesOf(address, 16), Bytes(16, 0)) << shown;
    }
}

TEST(AddressParser, IPv6CheckCodesAndTexts) {
    // One character more than the parser takes, hence the "128>127" in its error text. The longest
    // accepted text below is 16 characters of address and slash plus 111 digits, which makes 127.
    const std::string tooLong(128, '1');
    // A prefix text may be long: 127 characters still pass the length check.
    const std::string longest = "1:2:3:4:5:6:7:8/" + std::string(111, '1');
    // The text is a std::string because two of the rows are built at run time.
    struct Case {
        std::string text;
        int code;
        const char* error;
    };
    // Codes 6, 15 and 101 cover several rows, so the error text is checked too. It is compared
    // character for character, spelling included, and a wording change in the parser has to be
    // repeated here. The prefix counts as a token: "1:2:3:4:5:6:7/64" has eight tokens where nine
    // are expected. Both ":" and "::" have no tokens, but only the second is an address.
    const Case cases[] = {
        {"", 1, "String NULL of IPv6 address string"},
        {tooLong, 1, "String of IPv6 address string is too long (128>127"},
        {longest, 0, ""},
        {"fe80::1g", 2, "Unexpected char g (0x67) as part of IPv6 address string"},
        {"fe80:: 1", 2, "Unexpected char   (0x20) as part of IPv6 address string"},
        {"1:2:3:4:5:6:7:8:9:a", 4, "Suspected number 10 of tokens of IPv6 address string; expecting 0-9"},
        {":", 5, "Suspected number 0 of tokens of IPv6 address string; expecting 1-9"},
        {"::", 0, ""},
        {"12345", 15, "Unable to find : in IPv6 address string"},
        {"fe80:::1", 6, "Suspected IPv6 address string; Unexpected pattern of tokenizing characters"},
        {"1::2::3", 6, "Suspected IPv6 address string; Unexpected pattern of tokenizing characters"},
        {"1::2/3/4", 6, "Suspected IPv6 address string; Unexpected pattern of tokenizing characters"},
        {"::1.2..3", 6, "Suspected IPv6 address string; Unexpected pattern of tokenizing characters"},
        {"::1:.2.3.4", 6, "Suspected IPv6 address string; Unexpected pattern of tokenizing characters"},
        {"1:2:3:4:5:6:7", 15, "Suspected number of tokens 7 for IPv6 address string; Expecting 8"},
        {"1:2:3:4:5:6:7/64", 15, "Suspected number of tokens 8 for IPv6 address string; Expecting 9"},
        {"::1.2", 7, "Suspected number of dots 1 IPv6 address string; Expecting 0 or 3"},
        {"12345::1", 101, "Suspected token \"12345\" for IPv6 address string; Maybe problem with mixed notation"},
        {"1::12345", 101, "Suspected token \"12345\" for IPv6 address string"},
        {"::ffff:1.2.3.256", 101, "Unexpected valule 256 of IPv4 address. Expecting 0-255"},
        {"::ffff:1.2.3.a", 101, "Unexpected char a 0x61 in decima string of IPv6 address"},
        {"1.2.3.4::", 8, "Suspected location of dots for IPv6 address string"},
        {"::1.2.3.4/96", 8, "Suspected location of dots for IPv6 address string"},
    };
    for (const auto& c : cases) {
        uint8_t address[16];
        EXPECT_EQ(parseIPv6AddrText(c.text.c_str(), address), c.code) << c.text;
        // Accepted rows follow refused ones, such as "::" after ":", so an error text left over
        // from the row before would fail here.
        EXPECT_STREQ(lastIPv6ParseError(), c.error) << c.text;
    }
    uint8_t address[16];
    // Null gives the same code and text as the empty string.
    EXPECT_EQ(parseIPv6AddrText(nullptr, address), 1);
    EXPECT_STREQ(lastIPv6ParseError(), "String NULL of IPv6 address string");
}

TEST(AddressParser, GroupsBeyondTheFieldAreRefusedWithoutWritingOutside) {
    const char* const texts[] = {
        "1:2:3:4:5:6:7:8:9::",  // nine groups before the gap
        "1:2:3:4:5::6:7:8:9",   // nine groups around the gap
        "::1:2:3:4:5:6:7:8:9",  // nine groups after the gap
        "1:2:3:4::5:6:7:8",     // a gap must stand for at least one group
        "1:2:3:4:1.2.3.4",      // an embedded IPv4 part without a gap is two groups
        "1:2/3::4",             // the gap is only in the prefix part
    };
    for (const char* text : texts) {
        GuardedField guarded;
        EXPECT_EQ(parseIPv6AddrText(text, guarded.field), 15) << text;
        EXPECT_TRUE(guarded.guardsIntact()) << text;

        // The same text through the general parser: the detailed code 15 becomes the plain failure
        // 1, and here the field must also be zero. The direct call above makes no promise about
        // the field's content.
        GuardedField viaParser;
        uint8_t kind = 9;
        EXPECT_EQ(parseIPAddrText(text, viaParser.field, kAddrFamilyAny, &kind), 1) << text;
        EXPECT_EQ(kind, 0) << text;
        EXPECT_TRUE(viaParser.guardsIntact()) << text;
        EXPECT_EQ(bytesOf(viaParser.field, 16), Bytes(16, 0)) << text;
    }
}

TEST(AddressParser, ErrorTextIsClearedAtEachParse) {
    uint8_t address[16];
    uint8_t kind = 0;
    // The two ASSERT lines make sure an error text exists first. Without one, finding it empty
    // after the next parse would prove nothing.
    ASSERT_EQ(parseIPAddrText("fe80:::1", address, kAddrFamilyAny, &kind), 1);
    ASSERT_STRNE(lastIPv6ParseError(), "");
    EXPECT_EQ(parseIPAddrText("10.0.0.1", address, kAddrFamilyAny, &kind), 0);
    EXPECT_STREQ(lastIPv6ParseError(), "");
    // The same check within the IPv6 parser alone, without the general parser in between.
    ASSERT_EQ(parseIPv6AddrText("1::2::3", address), 6);
    EXPECT_EQ(parseIPv6AddrText("fe80::1", address), 0);
    EXPECT_STREQ(lastIPv6ParseError(), "");
}

TEST(AddressParser, FailedIPv6AttemptIsLoggedAtErrorLevel) {
    std::string path = testenv::makeTempDir("addr") + "/cna.log";
    ASSERT_EQ(cnaSetEventLogFile(path.c_str()), CNA_STATUS_OK);
    // With filter 3 the error-level records reach the file, and with filter 4, set further down,
    // they do not.
    ASSERT_EQ(cnaSetEventLogFilter(3), CNA_STATUS_OK);
    uint8_t address[16];
    uint8_t kind = 0;
    // Two successes and one refused dotted text must log nothing. The return values are ignored
    // because only the log matters here.
    parseIPAddrText("fe80::1", address, kAddrFamilyAny, &kind);
    parseIPAddrText("10.0.0.1", address, kAddrFamilyAny, &kind);
    parseIPAddrText("1.2.3", address, kAddrFamilyIPv4, &kind);  // the dotted form records nothing
    // "):" closes the source position in front of a logged message, so searching for it finds a
    // record without requiring the file to be empty.
    EXPECT_EQ(testenv::readFile(path).find("):"), std::string::npos);

    parseIPAddrText("fe80:::1", address, kAddrFamilyAny, &kind);
    // Kept as a snapshot for the comparison after the filter is raised.
    std::string log = testenv::readFile(path);
    EXPECT_NE(log.find("ipv6addr.cpp("), std::string::npos) << log;
    EXPECT_NE(log.find("):Suspected IPv6 address string; Unexpected pattern of tokenizing characters\n"),
              std::string::npos)
        << log;

    ASSERT_EQ(cnaSetEventLogFilter(4), CNA_STATUS_OK);  // above the error level: silent
    // This text fails as IPv6 too, so only the raised filter can keep the file unchanged.
    parseIPAddrText("1:2:3", address, kAddrFamilyAny, &kind);
    EXPECT_EQ(testenv::readFile(path), log);
}
