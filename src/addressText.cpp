// Text forms of addresses and team modes, and the MAC address text parser.
#include "addressText.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace cna {

namespace {

// Each conversion owns a buffer per thread: valid until the next call of
// the same function on the same thread.
thread_local char macText[18];
// Eight pairs of digits, seven colons and the terminator: 16 + 7 + 1 = 24.
thread_local char wwnText[24];
thread_local char fcText[7];
thread_local char ipText[64];
thread_local char plainHexText[13];

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads both characters, so the caller must have checked the length. *byte is left alone when
// either is not a hex digit.
bool hexPair(const char* text, uint8_t* byte) {
    int high = hexValue(text[0]);
    int low = hexValue(text[1]);
    if (high < 0 || low < 0) return false;
    *byte = static_cast<uint8_t>(high * 16 + low);
    return true;
}

// Writes 3 * count bytes including the terminator, 18 for a MAC address and 24 for a world wide
// name. No size is passed, so out must have that room.
void colonHex(const uint8_t* bytes, int count, char* out) {
    for (int i = 0; i < count; ++i) out += std::sprintf(out, i + 1 < count ? "%2.2x:" : "%2.2x", bytes[i]);
}

// Eight 16-bit groups; the first run of zero groups becomes "::".
void ipv6Text(const CNA_IPADDR& ip, char* out) {
    // Every written group ends in a colon, so a run needs just one more when it ends:
    // fe80:0:0:0:0:0:0:1 grows as "fe80:", "fe80::", "fe80::1:" and loses the last colon to give
    // "fe80::1". The first run is taken, not the longest, and a single zero group is a run too.
    enum { BeforeRun, InRun, AfterRun } state = BeforeRun;
    std::string text;
    bool allZero = true;
    for (int group = 0; group < 8; ++group) {
        unsigned value = (ip.address[2 * group] << 8) | ip.address[2 * group + 1];
        char piece[8];
        if (value == 0) {
            if (state == BeforeRun) {
                state = InRun;
                // No group before the run has left a colon, so it is added here; ::1 would
                // otherwise come out as ":1".
                if (group == 0) text += ":";
            } else if (state == AfterRun) {
                // A second "::" would make the address ambiguous, so later zero groups are written
                // out.
                text += "0:";
            }
            continue;
        }
        allZero = false;
        if (state == InRun) {
            text += ":";
            state = AfterRun;
        }
        std::snprintf(piece, sizeof piece, "%x:", value);
        text += piece;
    }
    if (allZero) {
        text = "::0";
    } else if (state == InRun) {
        // The address ends inside the run: the text already ends in ":"
        // after the last group, and one more completes the "::".
        text += ":";
    } else if (!text.empty()) {
        text.pop_back();
    }
    if (ip.prefixLength != 0) text += "/" + std::to_string(ip.prefixLength);
    // The size is that of ipText, so out must be that buffer or one at least as large.
    std::snprintf(out, sizeof ipText, "%s", text.c_str());
}

// ---- the exported text forms ----------------------------------------------

const char* macAddrToText(const CNA_MACADDR& mac) {
    colonHex(mac.bytes, 6, macText);
    return macText;
}

const char* wwnToText(const CNA_WWN& wwn) {
    colonHex(wwn.bytes, 8, wwnText);
    return wwnText;
}

const char* fcAddressToText(CNA_FCADDR fcAddress) {
    uint8_t bytes[4];
    std::memcpy(bytes, &fcAddress, sizeof bytes);
    // Shows the first three bytes in the order they lie in memory; the fourth is copied but not
    // shown.
    std::snprintf(fcText, sizeof fcText, "%2.2X%2.2X%2.2X", bytes[0], bytes[1], bytes[2]);
    return fcText;
}

const char* ipAddressToText(const CNA_IPADDR& ipAddress) {
    switch (ipAddress.kind) {
    case CNA_IPADDR_KIND_IPV4:
        std::snprintf(ipText, sizeof ipText, "%d.%d.%d.%d", ipAddress.address[0], ipAddress.address[1],
                      ipAddress.address[2], ipAddress.address[3]);
        break;
    case CNA_IPADDR_KIND_IPV6:
        ipv6Text(ipAddress, ipText);
        break;
    default:
        // An unknown kind gives an empty text, not a null pointer.
        ipText[0] = '\0';
        break;
    }
    return ipText;
}

const char* teamModeToText(uint32_t teamMode) {
    static const char* const names[] = {"BALANCE_RR", "ACTIVE_BACKUP (FailOver)", "BALANCE_XOR",
                                        "BROADCAST",  "LINKAGGREGATION",          "BALANCE_TLB",
                                        "BALANCE_ALB"};
    // Modes 0 to 6 index the table, so the order of the names is the numbering; 7 and above give
    // "ERROR".
    if (teamMode < sizeof names / sizeof names[0]) return names[teamMode];
    return "ERROR";
}

}  // namespace

const char* macAddrToPlainHex(CNA_MACADDR mac, char* buffer, size_t bufferSize) {
    char* out = (buffer == nullptr || bufferSize < 13) ? plainHexText : buffer;
    std::snprintf(out, 13, "%2.2x%2.2x%2.2x%2.2x%2.2x%2.2x", mac.bytes[0], mac.bytes[1], mac.bytes[2], mac.bytes[3],
                  mac.bytes[4], mac.bytes[5]);
    return out;
}

int strToMACAddr(const char* text, CNA_MACADDR* mac) {
    if (mac == nullptr) return 0;
    std::memset(mac, 0, sizeof *mac);
    if (text == nullptr) return 0;
    size_t length = std::strlen(text);
    // Parsing into a copy keeps a bad pair in the middle from leaving half an address: on failure
    // *mac stays all zero.
    CNA_MACADDR parsed{};
    if (length == 12) {
        for (int i = 0; i < 6; ++i)
            if (!hexPair(text + 2 * i, &parsed.bytes[i])) return 0;
    } else if (length == 17) {
        for (int i = 0; i < 6; ++i) {
            // Blanks stand at 2, 5, 8, 11 and 14. The sixth pair is followed by the terminator, so
            // i = 5 is left out.
            if (i < 5 && text[3 * i + 2] != ' ') return 0;
            if (!hexPair(text + 3 * i, &parsed.bytes[i])) return 0;
        }
    } else {
        return 0;
    }
    *mac = parsed;
    return 1;
}

bool sameMac(const uint8_t* first, const uint8_t* second) { return std::memcmp(first, second, 6) == 0; }

bool sameWwn(const CNA_WWN& first, const CNA_WWN& second) {
    return std::memcmp(first.bytes, second.bytes, sizeof first.bytes) == 0;
}

}  // namespace cna

// ---- exports ---------------------------------------------------------------

extern "C" {

// No loaded check in the text forms: they read nothing but their argument.
CNA_EXPORT const char* cnaMACAddrToStr(CNA_MACADDR mac) { return cna::macAddrToText(mac); }

// Two calls within one printf return the same thread buffer, so the first text must be copied
// before the next call.
CNA_EXPORT const char* cnaWWNToStr(CNA_WWN wwn) { return cna::wwnToText(wwn); }

CNA_EXPORT const char* cnaFCADDRToStr(CNA_FCADDR fcAddress) { return cna::fcAddressToText(fcAddress); }

CNA_EXPORT const char* cnaIPAddrToStr(CNA_IPADDR ipAddress) { return cna::ipAddressToText(ipAddress); }

CNA_EXPORT const char* cnaTeamModeToStr(uint32_t teamMode) { return cna::teamModeToText(teamMode); }

}  // extern "C"
