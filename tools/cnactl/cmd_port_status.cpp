// cnactl port P stats | dcbx | fcoe: what the port reports about its
// traffic and its data center bridging state.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "errors.h"
#include "handles.h"
#include "port_commands.h"
#include "port_json.h"
#include "words.h"

namespace cnactl {
namespace {

// The named counters in record order; the driver's further counters follow
// them in the record and are shown under their numbers.
constexpr const char* kCounterNames[] = {
    "txPkts", "txOctets", "txMulticastPkts", "txBroadcastPkts", "txUnicastPkts", "txControlPkts", "txPausePkts",
    "txPkts64Octets", "txPkts65to127Octets", "txPkts128to255Octets", "txPkts256to511Octets",
    "txPkts512to1023Octets", "txPkts1024to1518Octets", "txPkts1519toMaxOctets", "txUndersizePkts",
    "txOversizePkts", "rxOctets", "rxOctetsOK", "rxPkts", "rxPktsOK", "rxBroadcastPkts", "rxMulticastPkts",
    "rxUnicastPkts", "rxUndersizePkts", "rxOversizePkts", "rxJabberPkts", "rxUndersizeFCSerrorPkts",
    "rxDropEvents", "rxFCSerrorPkts", "rxAlignError", "rxLengthError", "rxSymbolError", "rxInternalMACError",
    "rxPkts64Octets", "rxPkts65to127Octets", "rxPkts128to255Octets", "rxPkts256to511Octets",
    "rxPkts512to1023Octets", "rxPkts1024to1518Octets", "rxPkts1519toMaxOctets", "rxControlPkts", "rxPausePkts",
};
constexpr size_t kNamedCounters = std::size(kCounterNames);
constexpr size_t kDriverCountersEnd = 89;
static_assert(kNamedCounters == 42, "counters 0 to 41 have names");

View statsView(const PortSpec& selector) {
    PortHandle port(selector);
    XgmacStatistics statistics{};
    check(cnaGetXGMACStatistics(port.get(), &statistics), "cnaGetXGMACStatistics(" + port.name() + ")");
    // The record is 105 consecutive counters.
    std::array<uint64_t, sizeof(XgmacStatistics) / sizeof(uint64_t)> counters{};
    std::memcpy(counters.data(), &statistics, sizeof statistics);
    Json json;
    for (size_t i = 0; i < kNamedCounters; ++i) json[kCounterNames[i]] = counters[i];
    for (size_t i = kNamedCounters; i < kDriverCountersEnd; ++i)
        json["driverCounter" + std::to_string(i)] = counters[i];
    return {json, "Statistics of port " + port.name()};
}

View dcbxView(const PortSpec& selector) {
    PortHandle port(selector);
    uint8_t enabled = 0;
    check(cnaGetOperDCBXEnabled(port.get(), &enabled), "cnaGetOperDCBXEnabled(" + port.name() + ")");
    CNA_BANDWIDTH_CONFIG bandwidth{};
    check(cnaGetOperBandwidthConfig(port.get(), &bandwidth), "cnaGetOperBandwidthConfig(" + port.name() + ")");
    Json json;
    json["port"] = port.name();
    json["dcbx_operational"] = enabled != 0;
    json["bandwidth"] = bandwidthJson(bandwidth, true);
    return {json, "DCBX state of port " + port.name()};
}

Json linkageJson(const CNA_FCOE_LINKAGE& linkage) {
    CNA_MACADDR mac{};
    std::copy(linkage.fcoeMacAddress, linkage.fcoeMacAddress + 6, mac.bytes);
    Json json;
    json["wwn"] = wwnText(linkage.wwn);
    json["fcoe_mac"] = macText(mac);
    json["alias"] = fieldText(linkage.alias);
    json["vlan"] = linkage.vlanId;
    json["cos_bitmap"] = linkage.classOfServiceBitmap;
    return json;
}

View fcoeView(const PortSpec& selector) {
    PortHandle port(selector);
    CNA_FCOE_LINKAGE* linkages = nullptr;
    uint32_t count = 0;
    uint32_t status = cnaGetFCoELinkage(port.get(), &linkages, &count);
    std::unique_ptr<CNA_FCOE_LINKAGE, decltype(&cnaFreeMem)> owned(linkages, &cnaFreeMem);
    check(status, "cnaGetFCoELinkage(" + port.name() + ")");
    Json rows = Json::array();
    for (uint32_t i = 0; i < count && linkages != nullptr; ++i) rows.push_back(linkageJson(linkages[i]));
    return {rows, "FCoE linkage of port " + port.name()};
}

}  // namespace

void addPortStatusCommands(CLI::App* port, Commands& commands, const SharedPortArguments& args) {
    CLI::App* stats = port->add_subcommand("stats", "Show the MAC statistics counters of the port");
    commands.bind(stats, [args] { return statsView(args->requireSpec()); });
    CLI::App* dcbx = port->add_subcommand("dcbx", "Show the DCBX state in force and the FCoE bandwidth it gives");
    commands.bind(dcbx, [args] { return dcbxView(args->requireSpec()); });
    CLI::App* fcoe = port->add_subcommand("fcoe", "Show what joins the port to its FCoE function");
    commands.bind(fcoe, [args] { return fcoeView(args->requireSpec()); });
}

}  // namespace cnactl
