// The versions of the components of a multi-boot image, as its validation
// finds them; the VPD update writes them into the adapter's VPD.
#pragma once

#include <cstdint>

namespace cna {

// Every field stays 0 until the component that carries it is validated.
// Pairs are major, minor; triples major, minor, sub-minor.
struct ImageVersions {
    uint8_t nicPxe[2] = {};    // x86 image of the NIC boot code
    uint8_t nicFcode[2] = {};  // FCode image of the NIC boot code
    uint8_t nicEfi[2] = {};    // EFI image of the NIC boot code
    uint8_t fcBios[2] = {};    // x86 image of the FC boot code
    uint8_t fcFcode[2] = {};   // FCode image of the FC boot code
    uint8_t fcEfi[2] = {};     // EFI image of the FC boot code
    uint8_t fcoeFirmware[3] = {};
    uint8_t mpiFirmware[3] = {};
    uint8_t edcFirmware[3] = {};
    uint8_t image[3] = {};  // the multi-boot image as a whole
};

}  // namespace cna
