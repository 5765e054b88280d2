#include "ipv6addr.h"

#include <cstring>

int parseIPAddrText(const char* text, uint8_t address[16], int familyHint, uint8_t* kind) {
    (void)text;
    (void)familyHint;
    std::memset(address, 0, 16);
    if (kind) *kind = 0;
    return 1;
}

int parseIPv6AddrText(const char*, uint8_t address[16]) {
    std::memset(address, 0, 16);
    return 1;
}

const char* lastIPv6ParseError() { return ""; }
