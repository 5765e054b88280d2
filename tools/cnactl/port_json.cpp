/*
 * Converts the library's port records into Json values whose keys are the setting names.
 * portSettingsJson builds the whole settings object from the smaller converters, which are also
 * exported so that a single setting gets the same form. Integer flags become booleans, option
 * codes become words, and bit masks become arrays of words. A code of 0 becomes null, which the
 * text renderer shows as a dash in a table and leaves out of a block.
 */
#include "port_json.h"

namespace cnactl {
namespace {

constexpr CodeWord kOffloadFlags[] = {
    {CNA_OFFLOAD_FLAG_LSO, "lso"},
    {CNA_OFFLOAD_FLAG_TSO_V1_IPV4, "tso-v1-ipv4"},
    {CNA_OFFLOAD_FLAG_TSO_V2_IPV4, "tso-v2-ipv4"},
    {CNA_OFFLOAD_FLAG_TSO_V2_IPV6, "tso-v2-ipv6"},
};

// 0 is no option code: the source did not report that entry.
Json offloadWord(uint32_t code) { return code == 0 ? Json() : Json(wordOf(kOffloadWords, code)); }

// Wraps a value as {"configured": value}. When the value is null, the text renderer finds nothing
// to show in the block and omits it whole.
Json configuredOnly(Json value) {
    Json json;
    json["configured"] = std::move(value);
    return json;
}

}  // namespace

Json offloadOptionJson(uint32_t code) { return offloadWord(code); }

// Pause options have their own word table, so their codes must not go through offloadOptionJson.
Json pauseOptionJson(uint32_t code) { return code == 0 ? Json() : Json(wordOf(kPauseWords, code)); }

// A const object at namespace scope is local to its source file unless declared extern first; the
// header's declaration gives this one external linkage. The span only refers to kOffloadFlags,
// which lives as long as the program.
const std::span<const CodeWord> kOffloadFlagWords{kOffloadFlags};

Json linkJson(const LinkProperties& link) {
    Json json;
    json["status"] = wordOf(kLinkStatusWords, link.status);
    json["speed_mbps"] = link.speed;
    json["duplex"] = wordOf(kDuplexWords, link.duplex);
    // Comparing with 0 makes this a JSON boolean, not a number; the text renderer then prints on
    // or off.
    json["flow_control"] = link.flowControlEnabled != 0;
    json["receive_errors"] = link.receiveErrors;
    json["transmit_errors"] = link.transmitErrors;
    return json;
}

Json jumboJson(const CNA_JUMBO_FRAMES_CONFIG& jumbo) {
    Json json;
    json["rx"] = jumbo.rxEnabled != 0;
    json["rx_max_size_bytes"] = jumbo.rxMaxSize;
    json["tx"] = jumbo.txEnabled != 0;
    json["tx_max_size_bytes"] = jumbo.txMaxSize;
    return json;
}

// Each of the six entries is null on its own when its code is 0, so one unreported entry doesn't
// hide the others.
Json checksumJson(const CNA_CHECKSUM_OFFLOAD_CONFIG& checksum) {
    Json json;
    json["general"] = offloadWord(checksum.general);
    json["ipv4"] = offloadWord(checksum.ipv4);
    json["tcp_ipv4"] = offloadWord(checksum.tcpIpv4);
    json["tcp_ipv6"] = offloadWord(checksum.tcpIpv6);
    json["udp_ipv4"] = offloadWord(checksum.udpIpv4);
    json["udp_ipv6"] = offloadWord(checksum.udpIpv6);
    return json;
}

Json wolJson(const CNA_WOL_CONFIG& wol) {
    Json json;
    json["enabled"] = wol.enabled != 0;
    json["wakeup_events"] = bitWords(kWakeupEventWords, wol.wakeupEvents);
    return json;
}

// With `operational` false the keys for the two priority groups and for FCoE PFC are absent, not
// null, so a JSON reader can't take them for fields that failed to be read.
Json bandwidthJson(const CNA_BANDWIDTH_CONFIG& bandwidth, bool operational) {
    Json json;
    json["strict_priority"] = bandwidth.strictPriority != 0;
    json["fcoe_cos"] = bandwidth.fcoeClassOfService;
    if (operational) json["fcoe_priority_group"] = bandwidth.fcoePriorityGroupId;
    json["fcoe_bandwidth_percent"] = bandwidth.fcoeBandwidthPercent;
    json["flag1"] = bandwidth.bandwidthFlag1 != 0;
    if (operational) {
        json["fcoe_pfc"] = bandwidth.fcoePfcEnabled != 0;
        json["lan_priority_group"] = bandwidth.lanPriorityGroupId;
    }
    json["flag2"] = bandwidth.bandwidthFlag2 != 0;
    return json;
}

Json offloadFlagsJson(uint32_t flags) {
    // Starts as an array so that a mask of 0 gives [] and not null; the text form of [] is "none".
    Json names = Json::array();
    // Names come out in table order whatever the mask, and a bit without an entry in the table
    // adds nothing. A mask with the LSO and TSO v2 IPv6 bits gives ["lso", "tso-v2-ipv6"].
    for (const auto& flag : kOffloadFlagWords)
        if ((flags & flag.code) != 0) names.push_back(std::string(flag.word));
    return names;
}

Json portSettingsJson(const PortProperties& properties) {
    Json json;
    // The checksum, flow_control and pfc values sit under "configured", while the other settings
    // stand directly under their key. Code that looks up a setting must allow for both shapes.
    json["checksum"] = configuredOnly(checksumJson(properties.checksumOffload));
    json["large_send"] = offloadFlagsJson(properties.largeSendOffloadEnabled);
    json["giant_send"] = offloadFlagsJson(properties.giantSendOffloadEnabled);
    json["rss"] = properties.rssEnabled != 0;
    json["header_data_split"] = properties.headerDataSplitEnabled != 0;
    json["jumbo"] = jumboJson(properties.jumboFrames);
    json["wol"] = wolJson(properties.wol);
    json["flow_control"] = configuredOnly(pauseOptionJson(properties.flowControl));
    json["pfc"] = configuredOnly(pauseOptionJson(properties.priorityFlowControl));
    json["tx_queue"] = properties.txWorkQueueSize;
    json["rx_queue"] = properties.rxCompletionQueueSize;
    json["interrupt_moderation"] = properties.interruptModerationEnabled != 0;
    json["promiscuous"] = properties.promiscuousModeEnabled != 0;
    json["rate_control"] = properties.rateControlEnabled != 0;
    return json;
}

}  // namespace cnactl
