// Demo branches of the negotiated DCBX state: only real adapters negotiate
// with a link partner, so a demo port resolves and has no answer.
#include "demo/portDcbx.h"

#include "demo/portSettings.h"

namespace cna::demo {

uint32_t getOperDCBXEnabled(CNA_HANDLE portHandle, uint8_t*) { return withoutDemoForm(portHandle); }

uint32_t getOperBandwidthConfig(CNA_HANDLE portHandle, CNA_BANDWIDTH_CONFIG*) { return withoutDemoForm(portHandle); }

}  // namespace cna::demo
