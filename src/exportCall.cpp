// The shared answers of the export shape.
#include "exportCall.h"

#include "eventLog.h"

namespace cna {

uint32_t normalBranchMissingAnswer(const char* exportName) {
    LOG_ERROR("%s: not supported outside demo mode on this build", exportName);
    return CNA_STATUS_NOT_SUPPORTED;
}

}  // namespace cna
