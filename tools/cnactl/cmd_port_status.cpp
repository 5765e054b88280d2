// cnactl port P stats [-a] | dcbx | fcoe: what the port reports about its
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
    "tx_pkts",
    "tx_octets",
    "tx_multicast_pkts",
    "tx_broadcast_pkts",
    "tx_unicast_pkts",
    "tx_control_pkts",
    "tx_pause_pkts",
    "tx_pkts_64_octets",
    "tx_pkts_65_to_127_octets",
    "tx_pkts_128_to_255_octets",
    "tx_pkts_256_to_511_octets",
    "tx_pkts_512_to_1023_octets",
    "tx_pkts_1024_to_1518_octets",
    "tx_pkts_1519_to_max_octets",
    "tx_undersize_pkts",
    "tx_oversize_pkts",
    "rx_octets",
    "rx_octets_ok",
    "rx_pkts",
    "rx_pkts_ok",
    "rx_broadcast_pkts",
    "rx_multicast_pkts",
    "rx_unicast_pkts",
    "rx_undersize_pkts",
    "rx_oversize_pkts",
    "rx_jabber_pkts",
    "rx_undersize_fcs_error_pkts",
    "rx_drop_events",
    "rx_fcs_error_pkts",
    "rx_align_error",
    "rx_length_error",
    "rx_symbol_error",
    "rx_internal_mac_error",
    "rx_pkts_64_octets",
    "rx_pkts_65_to_127_octets",
    "rx_pkts_128_to_255_octets",
    "rx_pkts_256_to_511_octets",
    "rx_pkts_512_to_1023_octets",
    "rx_pkts_1024_to_1518_octets",
    "rx_pkts_1519_to_max_octets",
    "rx_control_pkts",
    "rx_pause_pkts",
};
constexpr size_t kNamedCounters = std::size(kCounterNames);
// Index one past the last counter that is output. Record entries 42 to 88 become driver_counter_42
// to driver_counter_88; entries from 89 on are read but not shown.
constexpr size_t kDriverCountersEnd = 89;
// Names are matched to counters purely by position, so a name added or dropped in the middle would
// relabel every counter after it. The assertion stops the build until this count is changed as
// well.
static_assert(kNamedCounters == 42, "counters 0 to 41 have names");

// Builds two forms of the same reading: `json` holds each counter below kDriverCountersEnd
// whatever its value, while `text` may leave out driver counters that are 0.
View statsView(const PortSpec& selector, bool all) {
    PortHandle port(selector);
    XgmacStatistics statistics{};
    check(cnaGetXGMACStatistics(port.get(), &statistics), "cnaGetXGMACStatistics(" + port.name() + ")",
          port.label() + ": statistics");
    // The record is 105 consecutive counters.
    std::array<uint64_t, sizeof(XgmacStatistics) / sizeof(uint64_t)> counters{};
    // The array's length is derived from the record's size, so the copy fills it exactly as long
    // as the record holds nothing but 64-bit values. Copying the bytes also avoids reading
    // separate fields through one pointer.
    std::memcpy(counters.data(), &statistics, sizeof statistics);
    Json json;
    for (size_t i = 0; i < kNamedCounters; ++i) json[kCounterNames[i]] = counters[i];
    // Copied once the named counters are in, so those appear in text even at 0. The filter below
    // applies to the driver's counters alone.
    Json text = json;
    for (size_t i = kNamedCounters; i < kDriverCountersEnd; ++i) {
        // The number is the index in the whole record, not a count from the first unnamed one: the
        // first key is driver_counter_42.
        std::string key = "driver_counter_" + std::to_string(i);
        json[key] = counters[i];
        // The driver's counters that stay 0 are only noise in text.
        if (all || counters[i] != 0) text[key] = counters[i];
    }
    return {json, "Statistics of port " + port.name(), text};
}

View dcbxView(const PortSpec& selector) {
    PortHandle port(selector);
    uint8_t enabled = 0;
    check(cnaGetOperDCBXEnabled(port.get(), &enabled), "cnaGetOperDCBXEnabled(" + port.name() + ")",
          port.label() + ": DCBX state");
    // Two separate library calls make up this view. Failure of either ends the command, so no
    // half-filled state is shown.
    CNA_BANDWIDTH_CONFIG bandwidth{};
    check(cnaGetOperBandwidthConfig(port.get(), &bandwidth), "cnaGetOperBandwidthConfig(" + port.name() + ")",
          port.label() + ": bandwidth in force");
    Json json;
    json["port"] = port.name();
    json["dcbx_operational"] = enabled != 0;
    json["bandwidth"] = bandwidthJson(bandwidth, true);
    Json text = json;
    // The title already names the port, so only the JSON form keeps the key.
    text.erase("port");
    return {json, "DCBX state of port " + port.name(), text};
}

Json linkageJson(const CNA_FCOE_LINKAGE& linkage) {
    CNA_MACADDR mac{};
    // The linkage stores the address as plain bytes, while macText takes a CNA_MACADDR, so the six
    // bytes are moved into one first.
    std::copy(linkage.fcoeMacAddress, linkage.fcoeMacAddress + 6, mac.bytes);
    Json json;
    json["wwn"] = wwnText(linkage.wwn);
    json["fcoe_mac"] = macText(mac);
    json["alias"] = textOrNull(linkage.alias);
    json["vlan"] = linkage.vlanId;
    json["cos_bitmap"] = linkage.classOfServiceBitmap;
    return json;
}

View fcoeView(const PortSpec& selector) {
    PortHandle port(selector);
    CNA_FCOE_LINKAGE* linkages = nullptr;
    uint32_t count = 0;
    uint32_t status = cnaGetFCoELinkage(port.get(), &linkages, &count);
    // Takes ownership before the status is checked, because check leaves by an exception on
    // failure and the library's buffer would then leak. With a null pointer the deleter is not
    // called.
    std::unique_ptr<CNA_FCOE_LINKAGE, decltype(&cnaFreeMem)> owned(linkages, &cnaFreeMem);
    check(status, "cnaGetFCoELinkage(" + port.name() + ")", port.label() + ": FCoE linkage");
    Json rows = Json::array();
    // A null list is treated as empty even if the count is not 0. No linkage gives an empty array,
    // not an error.
    for (uint32_t i = 0; i < count && linkages != nullptr; ++i) rows.push_back(linkageJson(linkages[i]));
    return {rows, "FCoE linkage of port " + port.name()};
}

}  // namespace

void addPortStatusCommands(CLI::App* port, Commands& commands, const SharedPortArguments& args) {
    // The flag is on the heap and shared with the bound callback, because parsing writes it and
    // the callback reads it after this function has returned. A local variable would be gone by
    // then.
    auto all = std::make_shared<bool>(false);
    CLI::App* stats = port->add_subcommand("stats", "Show the MAC statistics counters of the port");
    stats->add_flag("-a,--all", *all, "Show the driver's counters that are 0 too (JSON always has every counter)");
    commands.bind(stats, [args, all] { return statsView(args->requireSpec(), *all); });
    CLI::App* dcbx = port->add_subcommand("dcbx", "Show the DCBX state in force and the FCoE bandwidth it gives");
    commands.bind(dcbx, [args] { return dcbxView(args->requireSpec()); });
    CLI::App* fcoe = port->add_subcommand("fcoe", "Show what joins the port to its FCoE function");
    commands.bind(fcoe, [args] { return fcoeView(args->requireSpec()); });
}

}  // namespace cnactl
