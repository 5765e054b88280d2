// The flash update of one adapter from a multi-boot image file.

#include "cnaAdapters.h"
#include "exportCall.h"
#include "cnaDemo.h"
#include "eventLog.h"
#include "exportGuard.h"
#include "globals.h"
#include "netzelapi.h"

namespace cna {

namespace {

uint32_t loadFlashImageChecked(uint32_t adapterHandle, const char* imageFileName, uint32_t region) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (imageFileName == nullptr || region != CNA_FLASH_REGION_ALL) return CNA_STATUS_INVALID_PARAMETER;
    // A demo adapter has no flash: the call succeeds without looking at the
    // file or at the properties.
    if (demoMode()) return CNA_STATUS_OK;

    PropertiesCallScope scope;
    uint32_t deviceNumber = 0;
    uint32_t status = getAdapterIndex(adapterHandle, &deviceNumber);
    if (status != CNA_STATUS_OK) return status;
    return notSupportedOutsideDemo("cnaLoadFlashImage");
}

}  // namespace

extern "C" {

CNA_EXPORT uint32_t cnaLoadFlashImage(CNA_HANDLE adapterHandle, const char* imageFileName, uint32_t region) {
    return guarded([&] { return loadFlashImageChecked(adapterHandle, imageFileName, region); });
}

}  // extern "C"

}  // namespace cna
