// Multi-boot image files as the adapter maker ships them: an image layout
// table ("TFIM": region entries, a trailer, card-type lists) followed by the
// component images (FCoE, MPI and PHY firmware with their headers, NIC and
// FC boot code as chains of PCI expansion ROM images with the flash layout
// table's locator behind). Generated from a description, so tests can make
// any image, sound or broken, and cnasim can hand one to an operator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/model.h"

namespace sim {

// Component region codes.
constexpr uint16_t kImageFcoeFirmware = 0x01;
constexpr uint16_t kImageFcBootCode = 0x07;
constexpr uint16_t kImageNicBootCode = 0x2E;
constexpr uint16_t kImageMpiFirmware = 0x40;
constexpr uint16_t kImagePhyFirmware = 0x45;

struct BootImagePlan {
    uint8_t codeType = 0;  // 0 x86, 1 FCode, 3 EFI
    uint8_t major = 0;
    uint8_t minor = 0;
    uint16_t deviceId = 0x7320;
    uint32_t length = 0x1000;  // bytes, a multiple of 512
};

struct ComponentPlan {
    uint16_t regionCode = 0;
    uint8_t version[3] = {};
    uint16_t cardTypeMask = 0;
    uint32_t size = 0x2000;             // firmware: its bytes (header included)
    std::vector<BootImagePlan> images;  // boot code: the chain (its size follows from it)
};

struct CardEntryPlan {
    uint16_t vendorId = 0x1D6A;
    uint16_t deviceId = 0x7321;
    uint16_t subsystemVendorId = 0x1D6A;
    uint16_t subsystemDeviceId = 0xFFFF;  // any adapter of that vendor
};

struct CardListPlan {
    uint16_t cardType = 0;  // 0 a default list
    std::vector<CardEntryPlan> entries;
};

struct MultiBootPlan {
    uint8_t imageVersion[3] = {2, 1, 0};
    std::vector<CardListPlan> cardLists;
    std::vector<ComponentPlan> components;
    uint32_t fltOffset = 0x3F0000;  // what the boot code's locators name
    uint32_t alignment = 0x100;     // of the component offsets
};

// Where everything landed.
struct MultiBootImage {
    std::vector<uint8_t> bytes;
    size_t tableLength = 0;
    struct Placed {
        size_t entry = 0;   // offset of its table entry
        size_t offset = 0;  // of the component
        size_t size = 0;
        size_t locator = 0;  // boot code: offset of the locator behind the chain
    };
    std::vector<Placed> components;  // in the order of the description
};

// An image for `adapter` (its subsystem IDs in a card-type list of card
// type 1, a default list for its vendor) with all five components.
MultiBootPlan multiBootPlanFor(const Adapter& adapter);

MultiBootImage buildMultiBootImage(const MultiBootPlan& plan);

// After an edit: the table's 16-bit sum made 0 again (checksum word at 8),
// and a boot code locator's.
void sealMultiBootTable(std::vector<uint8_t>* bytes);
void sealLocator(uint8_t* locator);

}  // namespace sim
