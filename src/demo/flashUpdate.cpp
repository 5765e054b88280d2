// Demo branch of the flash update export.
#include "demo/flashUpdate.h"

namespace cna::demo {

// A demo adapter has no flash: the call succeeds without looking at the
// handle, the file or the properties.
uint32_t loadFlashImage(CNA_HANDLE, const char*, uint32_t) { return CNA_STATUS_OK; }

}  // namespace cna::demo
