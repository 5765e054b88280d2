// Demo branch of the MAC counters: the properties file keeps the named
// counters, one key per counter.
#include "demo/portStatistics.h"

#include <memory>
#include <string>

#include "cnaDemo.h"
#include "cnaPortSettings.h"
#include "demo/portSettings.h"

namespace cna::demo {

namespace {

// Ties a key suffix to the record member it fills, so one loop can read the whole table without a
// branch for each counter.
struct NamedCounter {
    const char* name;  // the key suffix after "stats.gmac."
    uint64_t XgmacStatistics::*counter;
};

// The member's own name becomes the key suffix, so renaming a member also changes the key that is
// looked up: COUNTER(txPkts) gives the suffix "txPkts", read under port.key("stats.gmac.txPkts").
#define COUNTER(name) \
    { #name, &XgmacStatistics::name }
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
// Fails the build when an entry is added or dropped; it does not notice a changed order, which
// matters because reading stops at the first failure.
static_assert(sizeof kNamedCounters / sizeof kNamedCounters[0] == 42, "42 named counters");

constexpr char kCounterKeyPrefix[] = "stats.gmac.";

}  // namespace

// Counters read before a missing key keep their values.
uint32_t getXGMACStatistics(CNA_HANDLE portHandle, XgmacStatistics* statistics) {
    return onDemoPort(portHandle, [&](const DemoPort& port) -> uint32_t {
        // Opened anew for each call; the closer releases it on each return path of the lambda.
        std::unique_ptr<AgentProperties, AgentPropertiesCloser> properties(cnaDemoOpenProperties());
        if (!properties) return CNA_STATUS_ACCESS_DENIED;
        for (const NamedCounter& named : kNamedCounters) {
            // The value goes straight into the caller's record through the member pointer, with no
            // copy in between.
            uint32_t status = cnaDemoGetU64(properties.get(), port.key(std::string(kCounterKeyPrefix) + named.name),
                                            &(statistics->*named.counter));
            // If rxOctets cannot be read, the sixteen tx counters before it are already stored and
            // the counters after it are not attempted.
            if (status != CNA_STATUS_OK) return status;
        }
        return CNA_STATUS_OK;
    });
}

}  // namespace cna::demo
