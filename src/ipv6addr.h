// The address text parser: dotted IPv4 (4 or 16 bytes) and IPv6 texts.
#pragma once

#include <cstdint>

namespace cna {

// Family hints.
constexpr int kAddrFamilyAny = 0;
constexpr int kAddrFamilyIPv4 = 4;
constexpr int kAddrFamilyIPv6 = 6;

// Parses `text` into the 16-byte `address` and sets *kind to 1 (IPv4),
// 2 (IPv6) or 0. Returns 0 for success, 1 for failure; the detail of an
// IPv6 failure goes to the log at level 3.
int parseIPAddrText(const char* text, uint8_t address[16], int familyHint, uint8_t* kind);

// The IPv6 form alone: 0 for success, else the error code of its check
// table; the error text of the calling thread's last parse is in
// lastIPv6ParseError().
int parseIPv6AddrText(const char* text, uint8_t address[16]);
const char* lastIPv6ParseError();

}  // namespace cna
