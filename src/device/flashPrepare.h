// A flash update up to its first write, shared by the update and its
// check: the adapter function's verdicts, the image file read, matched to
// the adapter and validated, the update buffer built, the flash layout
// table found, and every component and VPD region checked against it. Once
// a plan is ready, nothing the writes depend on can still refuse the image.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "flashImage.h"
#include "netzelapi.h"

namespace cna {

struct ZelDevice;

// One component write: the component (its bytes in the update buffer) and
// the FLT region that receives it.
struct PlannedWrite {
    IltEntry component;
    FltEntry region;
};

struct FlashPlan {
    std::string modelText;  // reduced, as messages show it
    uint16_t subsystemVendorId = 0;
    uint16_t subsystemDeviceId = 0;
    bool edcCapable = false;
    uint16_t cardType = 0;
    int componentCount = 0;
    ImageVersions versions;
    // The update buffer: the components of the card type at their file
    // offsets, the restamped table at its start.
    std::unique_ptr<uint8_t[]> updateBytes;
    size_t updateSize = 0;
    Ilt table;  // over the update buffer
    std::vector<uint8_t> flt;
    std::vector<PlannedWrite> writes;  // in table order
    FltEntry fcVpd;
    FltEntry nicVpd;

    std::span<uint8_t> update() const { return {updateBytes.get(), updateSize}; }
};

// The model text of messages: the node's model without blanks and control
// characters, with the suffixes of the maker's product lines.
std::string flashModelText(const ZelDevice& device);

// The function may be updated (the FCoE function; the first or third port
// of a multi-port adapter): 0, kFlashNotCapable or kFlashWrongPort, with
// the message.
uint32_t checkFunctionUpdatable(const ZelDevice& device, const std::string& modelText);

// Everything up to the first write, for the requested region. An internal
// result; `info` (may be null) receives what the file shows.
uint32_t prepareFlashUpdate(const ZelDevice* device, const char* fileName, uint32_t region, FlashPlan* plan,
                            CNA_FLASH_IMAGE_INFO* info);

}  // namespace cna
