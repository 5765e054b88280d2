// The MAC address entry of the flash regions, read for real adapters.
#include "device/portMac.h"

#include <cstring>

namespace cna {

uint32_t findPhysMacInFlashRegion(const uint8_t* region, size_t regionLength, CNA_MACADDR* macAddress) {
    if (region == nullptr || macAddress == nullptr || regionLength < 19) return CNA_STATUS_NOT_FOUND;
    uint32_t entries = static_cast<uint32_t>(region[14]) | static_cast<uint32_t>(region[15]) << 8;
    size_t offset = 16;
    for (uint32_t i = 0; i < entries; ++i) {
        if (offset + 3 >= regionLength) break;
        uint8_t type = region[offset];
        size_t length = region[offset + 1];
        // An entry has to lie wholly inside the region, and the address
        // needs six data bytes; a shorter type-1 entry is stepped over.
        if (offset + 2 + length > regionLength) break;
        if (type == 1 && length >= 6) {
            std::memset(macAddress->bytes, 0, sizeof macAddress->bytes);
            std::memcpy(macAddress->bytes, region + offset + 2, 6);
            return CNA_STATUS_OK;
        }
        offset += length + 2;
    }
    return CNA_STATUS_NOT_FOUND;
}

}  // namespace cna
