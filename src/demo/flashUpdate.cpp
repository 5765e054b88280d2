// Demo branches of the flash update exports.
#include "demo/flashUpdate.h"

#include <vector>

#include "cnaFlashUpdate.h"

namespace cna::demo {

// A demo adapter has no flash: the call succeeds without looking at the
// handle, the file or the properties.
uint32_t loadFlashImage(CNA_HANDLE, const char*, uint32_t) { return CNA_STATUS_OK; }

// Without a device there is no card type to match: the file is checked
// for every card type it names.
uint32_t checkFlashImage(CNA_HANDLE, const char* imageFileName, CNA_FLASH_IMAGE_INFO* info) {
    std::vector<uint8_t> file;
    uint32_t result = readMultiBootFile(imageFileName, &file);
    if (result == kFlashOk) result = checkImageStructure(file, info);
    return flashResultStatus(result);
}

}  // namespace cna::demo
