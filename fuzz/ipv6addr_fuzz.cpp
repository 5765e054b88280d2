// Feeds arbitrary texts to the address parser. Beyond memory safety it
// checks the parser's promises: the result and the kind agree, a refused
// text leaves a zero field, nothing is written outside the 16 bytes, and an
// accepted IPv6 address reads back the same from its own text form.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ipv6addr.h"
#include "netzelapi.h"

using namespace cna;

namespace {

struct GuardedField {
    uint8_t before[16];
    uint8_t field[16];
    uint8_t after[16];
};

void check(bool condition) {
    if (!condition) std::abort();
}

bool guardsIntact(const GuardedField& guarded) {
    for (int i = 0; i < 16; ++i)
        if (guarded.before[i] != 0xAA || guarded.after[i] != 0xAA) return false;
    return true;
}

bool allZero(const uint8_t* bytes) {
    for (int i = 0; i < 16; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

void parseWithHint(const char* text, int hint) {
    GuardedField guarded;
    std::memset(&guarded, 0xAA, sizeof guarded);
    uint8_t kind = 0xEE;
    int result = parseIPAddrText(text, guarded.field, hint, &kind);
    check(guardsIntact(guarded));
    check(result == 0 || result == 1);
    check((result == 0) == (kind != 0));
    check(kind <= 2);
    if (result != 0) check(allZero(guarded.field));
    if (hint == kAddrFamilyIPv4) check(kind != 2);
    if (hint == kAddrFamilyIPv6) check(kind != 1);
}

void ipv6RoundTrip(const char* text) {
    GuardedField guarded;
    std::memset(&guarded, 0xAA, sizeof guarded);
    int code = parseIPv6AddrText(text, guarded.field);
    check(guardsIntact(guarded));
    check(std::strlen(lastIPv6ParseError()) < 256);
    if (code != 0) return;
    check(lastIPv6ParseError()[0] == '\0');
    CNA_IPADDR ip{};
    std::memcpy(ip.address, guarded.field, 16);
    ip.kind = CNA_IPADDR_KIND_IPV6;
    std::string shown = cnaIPAddrToStr(ip);
    uint8_t again[16];
    check(parseIPv6AddrText(shown.c_str(), again) == 0);
    check(std::memcmp(again, guarded.field, 16) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    const char* cText = text.c_str();  // cut at the first NUL, as a C caller would
    parseWithHint(cText, kAddrFamilyAny);
    parseWithHint(cText, kAddrFamilyIPv4);
    parseWithHint(cText, kAddrFamilyIPv6);
    ipv6RoundTrip(cText);
    return 0;
}
