// Normal branches of the port property exports that need no device.
#include "device/portProperties.h"

#include "cnaPorts.h"

namespace cna::device {

// The answer depends on the operating system only, so the handle is not
// looked at.
uint32_t getChecksumOffloadCapabilities(CNA_HANDLE portHandle, CNA_CHECKSUM_OFFLOAD_CAPS* capabilities) {
    (void)portHandle;
    if (osSupportsExtendedOffloads()) {
        fillChecksumCapabilities(capabilities, {1, 3, 4, 5}, {1, 3, 4, 5});
    } else {
        fillChecksumCapabilities(capabilities, {1, 5}, {1, 5});
    }
    return CNA_STATUS_OK;
}

}  // namespace cna::device
