// Text forms of addresses and team modes, through the exported functions.
// None of them needs the library to be loaded.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "netzelapi.h"

namespace {

// Bytes that are not given stay zero, so mac({}) is the all-zero address. The list may hold at
// most the record's eight bytes.
CNA_MACADDR mac(std::initializer_list<uint8_t> bytes) {
    CNA_MACADDR value{};
    std::copy(bytes.begin(), bytes.end(), value.bytes);
    return value;
}

CNA_IPADDR ipv4(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t prefix = 0) {
    CNA_IPADDR ip{};
    ip.address[0] = a;
    ip.address[1] = b;
    ip.address[2] = c;
    ip.address[3] = d;
    ip.kind = CNA_IPADDR_KIND_IPV4;
    ip.prefixLength = prefix;
    return ip;
}

// Each group is stored high byte first and groups that are not given stay zero, so {0x2001, 0xdb8}
// is 2001:db8 followed by six zero groups. More than eight would run past the field.
CNA_IPADDR ipv6(std::initializer_list<uint16_t> groups, uint8_t prefix = 0) {
    CNA_IPADDR ip{};
    int i = 0;
    for (uint16_t group : groups) {
        ip.address[2 * i] = static_cast<uint8_t>(group >> 8);
        ip.address[2 * i + 1] = static_cast<uint8_t>(group);
        ++i;
    }
    ip.kind = CNA_IPADDR_KIND_IPV6;
    ip.prefixLength = prefix;
    return ip;
}

}  // namespace

TEST(AddressText, MacIsLowercaseColonHexOfSixBytes) {
    // The two trailing bytes are never shown.
    EXPECT_STREQ(cnaMACAddrToStr(mac({0x00, 0x0E, 0x1E, 0xAA, 0xBB, 0xCC, 0x12, 0x34})), "00:0e:1e:aa:bb:cc");
    EXPECT_STREQ(cnaMACAddrToStr(mac({})), "00:00:00:00:00:00");
}

TEST(AddressText, WwnIsEightBytesIn23Characters) {
    CNA_WWN wwn{{0x20, 0x00, 0x00, 0x0E, 0x1E, 0xAA, 0xBB, 0xCC}};
    std::string text = cnaWWNToStr(wwn);
    EXPECT_EQ(text, "20:00:00:0e:1e:aa:bb:cc");
    EXPECT_EQ(text.size(), 23u);
}

TEST(AddressText, FcAddressIsThreeLowBytesInMemoryOrder) {
    // The value is taken as it lies in memory: on a little-endian machine 0x00ABCDEF is stored as
    // EF CD AB 00, and the first three bytes are shown. The row below has FF in the top byte to
    // show that it is dropped.
    EXPECT_STREQ(cnaFCADDRToStr(0x00ABCDEFu), "EFCDAB");
    EXPECT_STREQ(cnaFCADDRToStr(0xFF010203u), "030201");
}

TEST(AddressText, IpAddressTexts) {
    struct Case {
        CNA_IPADDR ip;
        const char* text;
    };
    // The address bytes are filled in, so the empty text can only come from the kind. The record
    // with no kind below works the same way.
    CNA_IPADDR unknownKind = ipv4(1, 2, 3, 4);
    unknownKind.kind = 3;
    CNA_IPADDR noKind = ipv6({0x2001, 0xdb8}, 64);
    noKind.kind = CNA_IPADDR_KIND_NONE;
    // The first run of zero groups is compressed, not the longest: {1, 0, 2, 0, 0, 3, 4, 5}
    // shortens the single zero and writes out the later pair. The all-zero address is "::0", with
    // a final digit. An IPv6 prefix is shown when it is not zero and is not limited to 128, as the
    // 255 row shows.
    const Case cases[] = {
        {ipv4(10, 1, 2, 3, 24), "10.1.2.3"},  // no prefix for IPv4
        {ipv4(255, 255, 255, 255), "255.255.255.255"},
        {ipv6({}), "::0"},
        {ipv6({}, 64), "::0/64"},
        {ipv6({0xfe80, 0, 0, 0, 1, 0, 0, 0}), "fe80::1:0:0:0"},
        {ipv6({0x2001, 0xdb8, 0, 0, 0, 0, 0, 1}), "2001:db8::1"},
        {ipv6({0, 0, 0, 0, 0, 0, 0, 1}), "::1"},
        {ipv6({0xfe80, 0, 0, 0, 0, 0, 0, 0}), "fe80::"},
        {ipv6({1, 0, 2, 0, 0, 3, 4, 5}), "1::2:0:0:3:4:5"},  // a run of one group is compressed
        {ipv6({0, 1, 0, 0, 0, 0, 0, 0}), "::1:0:0:0:0:0:0"},
        {ipv6({1, 2, 3, 4, 5, 6, 7, 8}), "1:2:3:4:5:6:7:8"},
        {ipv6({0x2001, 0xdb8, 0, 0, 0, 0, 0, 1}, 64), "2001:db8::1/64"},
        {ipv6({0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff}, 255),
         "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff/255"},
        {unknownKind, ""},
        {noKind, ""},
    };
    for (const auto& c : cases) EXPECT_STREQ(cnaIPAddrToStr(c.ip), c.text) << c.text;
}

TEST(AddressText, TeamModeNames) {
    // The position in the array is the mode number, so the order matters.
    const char* const names[] = {"BALANCE_RR", "ACTIVE_BACKUP (FailOver)", "BALANCE_XOR",
                                 "BROADCAST",  "LINKAGGREGATION",          "BALANCE_TLB",
                                 "BALANCE_ALB"};
    for (uint32_t mode = 0; mode < 7; ++mode) EXPECT_STREQ(cnaTeamModeToStr(mode), names[mode]) << mode;
    // 7 is the first number past the names. The largest 32-bit value would become -1 if it were
    // treated as signed, and must give the same answer.
    EXPECT_STREQ(cnaTeamModeToStr(7), "ERROR");
    EXPECT_STREQ(cnaTeamModeToStr(0xFFFFFFFFu), "ERROR");
}
