// Boot code: chains of PCI expansion ROM images (x86 BIOS, FCode, EFI), as
// the NIC and FC boot code components of a multi-boot image and the NIC
// boot code region of the flash hold them. One bounded walk serves every
// reader; the device checks of either boot code and the patches that fit
// the FC boot code to an adapter are built on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "imageVersions.h"

namespace cna {

// The PCI device IDs of the adapter's two functions; they also select the
// boot code kind of the routines below.
constexpr uint16_t kNicFunctionDeviceId = 0x7320;
constexpr uint16_t kFcoeFunctionDeviceId = 0x7321;

constexpr uint8_t kCodeTypeX86 = 0;
constexpr uint8_t kCodeTypeFCode = 1;
constexpr uint8_t kCodeTypeEfi = 3;

// A chain longer than this is refused as broken.
constexpr size_t kMaxRomImages = 64;

// One image of a chain, as its ROM header and PCI data structure give it.
struct RomImage {
    size_t start = 0;  // of the ROM header, in the walked buffer
    size_t pcir = 0;   // of the PCI data structure, in the walked buffer
    uint16_t deviceId = 0;
    uint8_t codeType = 0;
    uint8_t major = 0;  // code revision
    uint8_t minor = 0;
    bool last = false;  // the indicator's bit 7
    size_t length = 0;  // bytes to the next image, at least 512
};

// Reads the image at `start`. It is valid when its ROM signature is 55 AA,
// its PCI data structure starts with "PCIR" inside the image, its device
// ID is not 1, 2 or 3, its code type is 0, 1 or 3, and the whole image
// (at least 512 bytes) lies inside the buffer.
bool getHeaderAndData(std::span<const uint8_t> buffer, size_t start, RomImage* image);

enum class ChainWalk {
    Last,     // the image with the last-image indicator was visited
    Invalid,  // an invalid image came first, or the chain is too long
    Stopped,  // the visitor asked to stop
};

// Visits the images from the buffer's start, in chain order. `visit`
// returns false to stop. Every image moves the walk forward by its length
// and stays inside the buffer, and at most kMaxRomImages are visited, so
// the walk always ends.
template <class Visit>
ChainWalk walkRomChain(std::span<const uint8_t> buffer, Visit&& visit) {
    size_t start = 0;
    for (size_t count = 0; count < kMaxRomImages; ++count) {
        RomImage image;
        if (!getHeaderAndData(buffer, start, &image)) return ChainWalk::Invalid;
        if (!visit(image)) return ChainWalk::Stopped;
        if (image.last) return ChainWalk::Last;
        start += image.length;
    }
    return ChainWalk::Invalid;
}

// The position just behind the last image; none when the chain is broken.
std::optional<size_t> getImageChainEnd(std::span<const uint8_t> buffer);

// The code revisions of the chain's images into the NIC (0x7320) or FC
// (0x7321) fields of `versions`: 0; 2 an image of another code type; 3 a
// broken chain; 4 another boot code kind.
uint32_t getImageVersions(std::span<const uint8_t> buffer, ImageVersions* versions, uint16_t bootCodeType);

// The NIC boot code: a sound chain whose images all carry the NIC
// function's device ID (the EFI image by its second hexadecimal digit, or
// a 5 there). The FC boot code: a sound chain.
bool validateAllPciHeaders(std::span<const uint8_t> buffer, uint16_t bootCodeType);

// The device ID checks of one EFI or FCode image of the NIC boot code: 0,
// 11 on a mismatch, 23 (EFI) without a ROM signature.
uint32_t validateEfi(std::span<const uint8_t> buffer, const RomImage& image, const char* adapterDeviceIdText);
uint32_t validateNicFCode(std::span<const uint8_t> buffer, const RomImage& image, uint16_t deviceId);

// Fits a copied FC boot code to the adapter: every image gets the device
// ID, the x86 image also the model text, the hardware type and the
// subsystem vendor ID. 0; 9 for a chip other than the FCoE function's; 22
// for a broken chain, or a patch that would change the chain itself. The
// buffer may be partly patched after a failure.
uint32_t updateAllPciHeaders(std::span<uint8_t> buffer, uint16_t subsystemVendorId, uint16_t subsystemDeviceId,
                             uint16_t deviceId, const char* modelText);

// The patchers of one image (chip name "CHP%04X"): CNA_STATUS_OK or CNA_STATUS_OUT_OF_RANGE.
uint32_t updateImage(uint16_t subsystemDeviceId, uint16_t subsystemVendorId, std::span<uint8_t> image,
                     const char* modelText, const char* chipName);
uint32_t updateImageDeviceId(std::span<uint8_t> image, size_t pcir, const char* chipName, const char* caller);

}  // namespace cna
