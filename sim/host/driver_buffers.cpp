/*
 * Turns a port's DCBX sets and MAC counters into little-endian byte vectors, and maps counter
 * indexes to names and back. Both encoders allocate the full zeroed vector first and then write at
 * computed offsets, so a changed offset must stay inside the allocated size. One name table serves
 * both lookup directions, and its null slots can be reached only through the "counter<N>"
 * spelling.
 */
#include "host/driver_buffers.h"

#include <string>

namespace sim {
namespace {

// Keeps the low 16 bits of the value, low byte first: 0x1234 is stored as 34 12. The vector must
// already hold offset + 2 bytes, since indexing neither checks nor grows it.
void putU16(std::vector<uint8_t>* out, size_t offset, uint32_t value) {
    (*out)[offset] = static_cast<uint8_t>(value & 0xFF);
    (*out)[offset + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// Type takes bits 0-1, pad bit 2 and valid bit 3, so type 2 with both flags gives 0xE.
uint32_t subHeader(uint32_t type, bool pad, bool valid) {
    return (type & 0x3) | (pad ? 0x4u : 0u) | (valid ? 0x8u : 0u);
}

// The statistics names of the counters, by the driver's index; the driver
// orders its receive counters differently from the statistics record.
const char* const kDriverCounterNames[42] = {
    "txPkts",                   // 0
    "txOctets",                 // 1
    "txMulticastPkts",          // 2
    "txBroadcastPkts",          // 3
    "txUnicastPkts",            // 4
    "txControlPkts",            // 5
    "txPausePkts",              // 6
    "txPkts64Octets",           // 7
    "txPkts65to127Octets",      // 8
    "txPkts128to255Octets",     // 9
    "txPkts256to511Octets",     // 10
    "txPkts512to1023Octets",    // 11
    "txPkts1024to1518Octets",   // 12
    "txPkts1519toMaxOctets",    // 13
    "txUndersizePkts",          // 14
    "txOversizePkts",           // 15
    "rxOctets",                 // 16
    nullptr,                    // 17: not carried into the record
    "rxPkts",                   // 18
    nullptr,                    // 19: not carried into the record
    "rxBroadcastPkts",          // 20
    "rxMulticastPkts",          // 21
    "rxUnicastPkts",            // 22
    "rxUndersizePkts",          // 23
    "rxOversizePkts",           // 24
    "rxJabberPkts",             // 25
    "rxUndersizeFCSerrorPkts",  // 26
    "rxDropEvents",             // 27
    "rxFCSerrorPkts",           // 28
    "rxAlignError",             // 29
    "rxSymbolError",            // 30
    "rxInternalMACError",       // 31
    "rxControlPkts",            // 32
    "rxPausePkts",              // 33
    "rxPkts64Octets",           // 34
    "rxPkts65to127Octets",      // 35
    "rxPkts128to255Octets",     // 36
    "rxPkts256to511Octets",     // 37
    "rxPkts512to1023Octets",    // 38
    "rxPkts1024to1518Octets",   // 39
    "rxPkts1519toMaxOctets",    // 40
    "rxLengthError",            // 41
};

}  // namespace

std::vector<uint8_t> encodeDcbx(const DcbxState& state) {
    std::vector<uint8_t> out(kDcbxBufferBytes, 0);
    // Length fills bits 0-8 and type bits 9-15: length 0x2F with type 2 gives 0x042F.
    putU16(&out, 0, (state.pgLength & 0x1FF) | ((state.pgType & 0x7F) << 9));
    for (size_t i = 0; i < 3; ++i) {
        const DcbxPgSet& set = state.pg[i];
        // Sets start at 2, 18 and 34. Of the 16 bytes, offset 15 is not written and stays zero.
        size_t base = 2 + 16 * i;
        putU16(&out, base, subHeader(set.type, set.pad, set.valid));
        const auto& g = set.groups;
        // Priorities 0-3 put the lower priority in the low nibble, 4-7 in
        // the high nibble.
        out[base + 2] = static_cast<uint8_t>((g[0] & 0xF) | ((g[1] & 0xF) << 4));
        out[base + 3] = static_cast<uint8_t>((g[2] & 0xF) | ((g[3] & 0xF) << 4));
        // Groups 1 and 2 give 0x12 here, while the same pair in priorities 0 and 1 gives 0x21.
        out[base + 4] = static_cast<uint8_t>(((g[4] & 0xF) << 4) | (g[5] & 0xF));
        out[base + 5] = static_cast<uint8_t>(((g[6] & 0xF) << 4) | (g[7] & 0xF));
        for (size_t k = 0; k < 8; ++k) out[base + 6 + k] = set.bandwidth[k];
        out[base + 14] = static_cast<uint8_t>(set.trafficClasses);
    }
    putU16(&out, 50, (state.pfcLength & 0x1FF) | ((state.pfcType & 0x7F) << 9));
    for (size_t j = 0; j < 3; ++j) {
        const DcbxPfcSet& set = state.pfc[j];
        // Sets start at 52, 56 and 60, so the last one ends exactly at the buffer's 64th byte.
        size_t base = 52 + 4 * j;
        putU16(&out, base, subHeader(set.type, set.pad, set.valid));
        out[base + 2] = set.enabled;
        out[base + 3] = static_cast<uint8_t>(set.trafficClasses);
    }
    return out;
}

std::vector<uint8_t> encodeXgmac(const Port& port) {
    // Only a width of 356 selects 4-byte counters; any other value gets 8 bytes.
    const size_t width = port.xgmacWidth == 356 ? 4 : 8;
    std::vector<uint8_t> out(kXgmacCounters * width, 0);
    for (size_t i = 0; i < kXgmacCounters; ++i) {
        uint64_t value = port.xgmac[i];
        for (size_t b = 0; b < width; ++b) out[i * width + b] = static_cast<uint8_t>((value >> (8 * b)) & 0xFF);
    }
    return out;
}

const char* xgmacCounterName(size_t driverIndex) {
    return driverIndex < 42 ? kDriverCounterNames[driverIndex] : nullptr;
}

std::optional<size_t> xgmacCounterIndex(std::string_view name) {
    // Null slots are skipped before the comparison, because building a string_view from a null
    // pointer is undefined.
    for (size_t i = 0; i < 42; ++i)
        if (kDriverCounterNames[i] != nullptr && name == kDriverCounterNames[i]) return i;
    // The prefix has seven letters, so one or two digits may follow: "counter17" gives 17, while
    // "counter" and "counter017" give nothing. A counter with a name can be written this way too.
    if (name.rfind("counter", 0) == 0 && name.size() > 7 && name.size() <= 9) {
        size_t index = 0;
        for (char c : name.substr(7)) {
            if (c < '0' || c > '9') return std::nullopt;
            index = index * 10 + static_cast<size_t>(c - '0');
        }
        if (index < kXgmacCounters) return index;
    }
    return std::nullopt;
}

}  // namespace sim
