// The counters of a port's 10-gigabit Ethernet MAC. Demo mode keeps the
// named counters in the properties file, one key per counter.
#include "demo/portStatistics.h"
#include "exportCall.h"

// ---- exports ---------------------------------------------------------------

extern "C" {

CNA_EXPORT uint32_t cnaGetXGMACStatistics(CNA_HANDLE portHandle, XgmacStatistics* statistics) {
    return cna::Export("cnaGetXGMACStatistics")
        .require(statistics)
        .clear(statistics)
        .port(portHandle)
        .dispatch(cna::demo::getXGMACStatistics, cna::normalBranchMissing, portHandle, statistics);
}

}  // extern "C"
