// Text forms of MAC addresses used in the properties file and tool output.
#pragma once

#include <cstddef>

#include "netzelapi.h"

namespace cna {

// 12 lowercase hex digits of bytes 0 to 5. With a null buffer or one of
// fewer than 13 bytes, a buffer of the calling thread is used. Returns the
// buffer used.
const char* macAddrToPlainHex(CNA_MACADDR mac, char* buffer, size_t bufferSize);

// Accepts exactly 12 hex digits, or six pairs separated by single blanks.
// Clears the field first; 1 for success, 0 for failure.
int strToMACAddr(const char* text, CNA_MACADDR* mac);

// Address equality: the six address bytes of a MAC address (the two
// trailing bytes are not compared), all eight bytes of a world wide name.
bool sameMac(const uint8_t* first, const uint8_t* second);
inline bool sameMac(const CNA_MACADDR& first, const CNA_MACADDR& second) { return sameMac(first.bytes, second.bytes); }
bool sameWwn(const CNA_WWN& first, const CNA_WWN& second);

}  // namespace cna
