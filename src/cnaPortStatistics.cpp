// The counters of a port's 10-gigabit Ethernet MAC. Demo mode keeps the
// named counters in the properties file, one key per counter.
#include <cstring>
#include <memory>
#include <string>

#include "cnaDemo.h"
#include "cnaPortSettings.h"
#include "globals.h"

namespace cna {

namespace {

struct NamedCounter {
    const char* name;  // the key suffix after "stats.gmac."
    uint64_t XgmacStatistics::*counter;
};

#define COUNTER(name) {#name, &XgmacStatistics::name}
// In record order: a file that lacks a key stops the reading there.
constexpr NamedCounter kNamedCounters[] = {
    COUNTER(txPkts),
    COUNTER(txOctets),
    COUNTER(txMulticastPkts),
    COUNTER(txBroadcastPkts),
    COUNTER(txUnicastPkts),
    COUNTER(txControlPkts),
    COUNTER(txPausePkts),
    COUNTER(txPkts64Octets),
    COUNTER(txPkts65to127Octets),
    COUNTER(txPkts128to255Octets),
    COUNTER(txPkts256to511Octets),
    COUNTER(txPkts512to1023Octets),
    COUNTER(txPkts1024to1518Octets),
    COUNTER(txPkts1519toMaxOctets),
    COUNTER(txUndersizePkts),
    COUNTER(txOversizePkts),
    COUNTER(rxOctets),
    COUNTER(rxOctetsOK),
    COUNTER(rxPkts),
    COUNTER(rxPktsOK),
    COUNTER(rxBroadcastPkts),
    COUNTER(rxMulticastPkts),
    COUNTER(rxUnicastPkts),
    COUNTER(rxUndersizePkts),
    COUNTER(rxOversizePkts),
    COUNTER(rxJabberPkts),
    COUNTER(rxUndersizeFCSerrorPkts),
    COUNTER(rxDropEvents),
    COUNTER(rxFCSerrorPkts),
    COUNTER(rxAlignError),
    COUNTER(rxLengthError),
    COUNTER(rxSymbolError),
    COUNTER(rxInternalMACError),
    COUNTER(rxPkts64Octets),
    COUNTER(rxPkts65to127Octets),
    COUNTER(rxPkts128to255Octets),
    COUNTER(rxPkts256to511Octets),
    COUNTER(rxPkts512to1023Octets),
    COUNTER(rxPkts1024to1518Octets),
    COUNTER(rxPkts1519toMaxOctets),
    COUNTER(rxControlPkts),
    COUNTER(rxPausePkts),
};
#undef COUNTER
static_assert(sizeof kNamedCounters / sizeof kNamedCounters[0] == 42, "42 named counters");

constexpr char kCounterKeyPrefix[] = "stats.gmac.";

// Counters read before a missing key keep their values.
uint32_t readDemoCounters(uint32_t portHandle, XgmacStatistics* statistics) {
    PropertiesCallScope scope;
    DemoPort port;
    uint32_t status = resolveDemoPort(portHandle, &port);
    if (status != CNA_STATUS_OK) return status;
    std::unique_ptr<AgentProperties, AgentPropertiesCloser> properties(cnaDemoOpenProperties());
    if (!properties) return CNA_STATUS_ACCESS_DENIED;
    for (const NamedCounter& named : kNamedCounters) {
        status = cnaDemoGetU64(properties.get(), port.key(std::string(kCounterKeyPrefix) + named.name),
                               &(statistics->*named.counter));
        if (status != CNA_STATUS_OK) return status;
    }
    return CNA_STATUS_OK;
}

}  // namespace

extern "C" {

CNA_EXPORT uint32_t cnaGetXGMACStatistics(CNA_HANDLE portHandle, XgmacStatistics* statistics) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (statistics == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    std::memset(statistics, 0, sizeof *statistics);
    if (demoMode()) return readDemoCounters(portHandle, statistics);
    uint32_t status = checkPortPlace(portHandle);
    if (status != CNA_STATUS_OK) return status;
    return REAL_PORT_BACK_END_MISSING("cnaGetXGMACStatistics");
}

}  // extern "C"

}  // namespace cna
