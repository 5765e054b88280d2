// The driver's 89 counters, in either width, onto the statistics record.
// The driver orders a few receive counters differently from the record and
// has two the record does not carry (17 and 19: rxOctetsOK and rxPktsOK
// stay 0).
#include "device/portStatistics.h"

#include <array>
#include <cstring>

#include "cnaPortSettings.h"
#include "device/portDriverMethods.h"

namespace cna::device {

namespace {

constexpr size_t kRecordCounters = sizeof(XgmacStatistics) / sizeof(uint64_t);
static_assert(kRecordCounters == 105, "the record holds 105 counters");
constexpr int kUnused = -1;

// The record counter of each driver counter.
constexpr std::array<int, kXgmacCounterCount> recordIndexes() {
    std::array<int, kXgmacCounterCount> map{};
    for (int i = 0; i < static_cast<int>(kXgmacCounterCount); ++i) map[i] = i;
    map[17] = kUnused;
    map[19] = kUnused;
    map[30] = 31;                                   // rxSymbolError
    map[31] = 32;                                   // rxInternalMACError
    map[32] = 40;                                   // rxControlPkts
    map[33] = 41;                                   // rxPausePkts
    for (int i = 34; i <= 39; ++i) map[i] = i - 1;  // rxPkts64Octets .. rxPkts1024to1518Octets
    map[40] = 39;                                   // rxPkts1519toMaxOctets
    map[41] = 30;                                   // rxLengthError
    return map;
}
constexpr std::array<int, kXgmacCounterCount> kRecordIndex = recordIndexes();

// Little-endian, field by field, so the record is in host order anywhere.
uint64_t counterAt(const uint8_t* buffer, size_t index, size_t width) {
    uint64_t value = 0;
    for (size_t b = 0; b < width; ++b) value |= static_cast<uint64_t>(buffer[index * width + b]) << (8 * b);
    return value;
}

}  // namespace

uint32_t getXGMACStatistics(CNA_HANDLE portHandle, XgmacStatistics* statistics) {
    uint32_t status = checkPortPlace(portHandle);
    if (status != CNA_STATUS_OK) return status;
    uint8_t buffer[kXgmacBufferBytes];
    uint32_t length = 0;
    status = wmiGetXGMACStatistics(portHandle, buffer, &length);
    if (status != CNA_STATUS_OK) return status;
    const size_t width = length == kXgmacWideLength ? 8 : 4;
    std::array<uint64_t, kRecordCounters> counters{};
    for (size_t i = 0; i < kXgmacCounterCount; ++i)
        if (kRecordIndex[i] != kUnused) counters[static_cast<size_t>(kRecordIndex[i])] = counterAt(buffer, i, width);
    std::memcpy(statistics, counters.data(), sizeof *statistics);
    return CNA_STATUS_OK;
}

}  // namespace cna::device
