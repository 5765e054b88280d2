// Normal branch of the flash update export: the adapter is resolved, then
// the shared answer of a branch this build does not have yet.
#include "device/flashUpdate.h"

#include "cnaAdapters.h"
#include "exportCall.h"

namespace cna::device {

// The handle is checked here and not in the prologue, because the demo
// branch looks at no handle.
uint32_t loadFlashImage(CNA_HANDLE adapterHandle, const char*, uint32_t) {
    uint32_t deviceNumber = 0;
    uint32_t status = getAdapterIndex(adapterHandle, &deviceNumber);
    if (status != CNA_STATUS_OK) return status;
    return normalBranchMissingAnswer("cnaLoadFlashImage");
}

}  // namespace cna::device
