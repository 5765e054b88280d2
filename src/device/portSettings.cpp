// Normal branches of the driver-parameter port settings.
#include "device/portSettings.h"

#include "cnaPortSettings.h"
#include "exportCall.h"

namespace cna::device {

// The codes are checked against the host's capabilities before the handle
// is looked at; the driver parameters themselves are not reached yet.
uint32_t setChecksumOffloadConfig(CNA_HANDLE portHandle, CNA_CHECKSUM_OFFLOAD_CONFIG config) {
    uint32_t status = checkChecksumCodes(portHandle, config);
    if (status != CNA_STATUS_OK) return status;
    status = checkPortHandleOpen(portHandle);
    if (status != CNA_STATUS_OK) return status;
    return normalBranchMissingAnswer("cnaSetChecksumOffloadConfig");
}

}  // namespace cna::device
