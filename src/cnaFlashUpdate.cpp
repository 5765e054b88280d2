// The flash update of one adapter from a multi-boot image file.
#include "demo/flashUpdate.h"
#include "device/flashUpdate.h"
#include "exportCall.h"
#include "netzelapi.h"

extern "C" {

CNA_EXPORT uint32_t cnaLoadFlashImage(CNA_HANDLE adapterHandle, const char* imageFileName, uint32_t region) {
    return cna::Export("cnaLoadFlashImage")
        .require(imageFileName)
        .requireThat(region == CNA_FLASH_REGION_ALL)
        .dispatch(cna::demo::loadFlashImage, cna::device::loadFlashImage, adapterHandle, imageFileName, region);
}

}  // extern "C"
