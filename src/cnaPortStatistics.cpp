// The counters of a port's 10-gigabit Ethernet MAC: the driver's counters
// through its WMI method, or, in demo mode, the named counters kept in the
// properties file, one key per counter.
#include "demo/portStatistics.h"
#include "device/portStatistics.h"
#include "exportCall.h"

// ---- exports ---------------------------------------------------------------

extern "C" {

CNA_EXPORT uint32_t cnaGetXGMACStatistics(CNA_HANDLE portHandle, XgmacStatistics* statistics) {
    return cna::Export("cnaGetXGMACStatistics")
        .require(statistics)
        .clear(statistics)
        .port(portHandle)
        .dispatch(cna::demo::getXGMACStatistics, cna::device::getXGMACStatistics, portHandle, statistics);
}

}  // extern "C"
