#include "settings_table.h"

#include <array>
#include <limits>

#include "errors.h"
#include "netzelapi.h"
#include "parse.h"
#include "port_json.h"
#include "settings_values.h"
#include "words.h"

namespace cnactl {
namespace {

std::string callOf(const char* function, const PortHandle& port) {
    return std::string(function) + "(" + port.name() + ")";
}

// ------------------------------------------------------------ switches

// Settings that are one on/off byte behind a getter and a setter.
template <uint32_t (*Get)(CNA_HANDLE, uint8_t*)>
Json getSwitch(const PortHandle& port, const char* name) {
    uint8_t enabled = 0;
    check(Get(port.get(), &enabled), callOf(name, port));
    return enabled != 0;
}

#define CNACTL_SWITCH(getter, setter, label)                                                       \
    [](const PortHandle& port) -> Json { return getSwitch<getter>(port, #getter); },              \
        [](const PortHandle& port, const std::vector<std::string>& values) {                       \
            bool on = parseSwitch(singleValue(label, values, "on or off"), label);                 \
            check(setter(port.get(), on ? 1 : 0), callOf(#setter, port));                          \
        }

// ------------------------------------------------------------ queue sizes

template <uint32_t (*Get)(CNA_HANDLE, uint32_t*)>
Json getSize(const PortHandle& port, const char* name) {
    uint32_t size = 0;
    check(Get(port.get(), &size), callOf(name, port));
    return size;
}

#define CNACTL_SIZE(getter, setter, label)                                                          \
    [](const PortHandle& port) -> Json { return getSize<getter>(port, #getter); },                 \
        [](const PortHandle& port, const std::vector<std::string>& values) {                        \
            uint64_t size = parseNumber(singleValue(label, values, "a number of entries"), 1,        \
                                        std::numeric_limits<uint32_t>::max(), label);               \
            check(setter(port.get(), static_cast<uint32_t>(size)), callOf(#setter, port));          \
        }

// ------------------------------------------------------------ checksum offload

constexpr std::string_view kChecksumFields[] = {"general", "ipv4", "tcp-ipv4", "tcp-ipv6", "udp-ipv4", "udp-ipv6"};

uint32_t* checksumField(CNA_CHECKSUM_OFFLOAD_CONFIG& config, std::string_view key) {
    uint32_t* fields[] = {&config.general, &config.ipv4, &config.tcpIpv4, &config.tcpIpv6, &config.udpIpv4,
                          &config.udpIpv6};
    for (size_t i = 0; i < std::size(kChecksumFields); ++i)
        if (kChecksumFields[i] == key) return fields[i];
    return nullptr;
}

Json acceptedJson(const CNA_CHECKSUM_OFFLOAD_VALUES& values) {
    Json words = Json::array();
    for (uint32_t i = 0; i < values.count && i < std::size(values.values); ++i)
        words.push_back(wordOf(kOffloadWords, values.values[i]));
    return words;
}

Json getChecksum(const PortHandle& port) {
    CNA_CHECKSUM_OFFLOAD_CONFIG config{};
    CNA_CHECKSUM_OFFLOAD_CONFIG effective{};
    check(cnaGetChecksumOffloadConfig(port.get(), &config, &effective), callOf("cnaGetChecksumOffloadConfig", port));
    // An entry the library leaves as it was takes effect as configured.
    uint32_t* configured[] = {&config.general, &config.ipv4, &config.tcpIpv4, &config.tcpIpv6, &config.udpIpv4,
                              &config.udpIpv6};
    uint32_t* effect[] = {&effective.general, &effective.ipv4, &effective.tcpIpv4, &effective.tcpIpv6,
                          &effective.udpIpv4, &effective.udpIpv6};
    for (size_t i = 0; i < std::size(effect); ++i)
        if (*effect[i] == 0)
            *effect[i] = *configured[i] == CNA_OFFLOAD_OPTION_DEFAULT ? CNA_OFFLOAD_OPTION_RX_TX : *configured[i];
    CNA_CHECKSUM_OFFLOAD_CAPS caps{};
    check(cnaGetChecksumOffloadCapabilities(port.get(), &caps), callOf("cnaGetChecksumOffloadCapabilities", port));
    Json json;
    json["configured"] = checksumJson(config);
    json["effective"] = checksumJson(effective);
    Json accepted;
    accepted["general"] = acceptedJson(caps.overall);
    accepted["ipv4"] = acceptedJson(caps.ipv4Checksum);
    accepted["tcp_ipv4"] = acceptedJson(caps.tcpIpv4);
    accepted["tcp_ipv6"] = acceptedJson(caps.tcpIpv6);
    accepted["udp_ipv4"] = acceptedJson(caps.udpIpv4);
    accepted["udp_ipv6"] = acceptedJson(caps.udpIpv6);
    json["accepted"] = accepted;
    return json;
}

void setChecksum(const PortHandle& port, const std::vector<std::string>& values) {
    CNA_CHECKSUM_OFFLOAD_CONFIG config{};
    if (values.size() == 1 && values.front().find('=') == std::string::npos) {
        uint32_t code = parseOffloadOption(values.front(), "checksum");
        config = {code, code, code, code, code, code};
    } else {
        // Fields not named keep their current codes.
        check(cnaGetChecksumOffloadConfig(port.get(), &config, nullptr), callOf("cnaGetChecksumOffloadConfig", port));
        forEachField("checksum", values, kChecksumFields, [&config](std::string_view key, std::string_view value) {
            *checksumField(config, key) = parseOffloadOption(value, "checksum " + std::string(key));
        });
    }
    check(cnaSetChecksumOffloadConfig(port.get(), config), callOf("cnaSetChecksumOffloadConfig", port));
}

// ------------------------------------------------------------ large and giant send

constexpr CodeWord kGiantSendFlags[] = {{CNA_OFFLOAD_FLAG_TSO_V2_IPV4, "tso-v2-ipv4"},
                                        {CNA_OFFLOAD_FLAG_TSO_V2_IPV6, "tso-v2-ipv6"}};

Json getLargeSend(const PortHandle& port) {
    uint32_t flags = 0;
    check(cnaGetLargeSendOffloadEnabled(port.get(), &flags), callOf("cnaGetLargeSendOffloadEnabled", port));
    return offloadFlagsJson(flags);
}

void setLargeSend(const PortHandle& port, const std::vector<std::string>& values) {
    uint32_t flags = parseFlagList(singleValue("large-send", values, "off or a list of flags"), kOffloadFlagWords,
                                   "large-send");
    check(cnaSetLargeSendOffloadEnabled(port.get(), flags), callOf("cnaSetLargeSendOffloadEnabled", port));
}

Json getGiantSend(const PortHandle& port) {
    uint32_t flags = 0;
    check(cnaGetGiantSendOffloadEnabled(port.get(), &flags), callOf("cnaGetGiantSendOffloadEnabled", port));
    return offloadFlagsJson(flags);
}

void setGiantSend(const PortHandle& port, const std::vector<std::string>& values) {
    uint32_t flags = parseFlagList(singleValue("giant-send", values, "off or a list of flags"), kGiantSendFlags,
                                   "giant-send");
    check(cnaSetGiantSendOffloadEnabled(port.get(), flags), callOf("cnaSetGiantSendOffloadEnabled", port));
}

// ------------------------------------------------------------ jumbo frames

constexpr uint64_t kStandardFrame = 1514;
constexpr uint64_t kJumboFrame = 9014;
constexpr std::string_view kJumboFields[] = {"rx", "tx", "rx-size", "tx-size"};

Json getJumbo(const PortHandle& port) {
    CNA_JUMBO_FRAMES_CONFIG config{};
    check(cnaGetJumboFramesConfig(port.get(), &config), callOf("cnaGetJumboFramesConfig", port));
    return jumboJson(config);
}

void setJumbo(const PortHandle& port, const std::vector<std::string>& values) {
    CNA_JUMBO_FRAMES_CONFIG config{};
    if (values.size() == 1 && values.front().find('=') == std::string::npos) {
        // on, off, or one frame size for both directions.
        const std::string& value = values.front();
        uint64_t size = 0;
        if (value == "on" || value == "off") {
            size = value == "on" ? kJumboFrame : kStandardFrame;
        } else {
            size = parseNumber(value, kStandardFrame, kJumboFrame, "jumbo frame size");
        }
        uint8_t enabled = size > kStandardFrame ? 1 : 0;
        config = {static_cast<uint32_t>(size), static_cast<uint32_t>(size), enabled, enabled, {}};
    } else {
        check(cnaGetJumboFramesConfig(port.get(), &config), callOf("cnaGetJumboFramesConfig", port));
        forEachField("jumbo", values, kJumboFields, [&config](std::string_view key, std::string_view value) {
            if (key == "rx") config.rxEnabled = parseSwitch(value, "jumbo rx") ? 1 : 0;
            if (key == "tx") config.txEnabled = parseSwitch(value, "jumbo tx") ? 1 : 0;
            if (key == "rx-size")
                config.rxMaxSize = static_cast<uint32_t>(parseNumber(value, kStandardFrame, kJumboFrame, "jumbo rx-size"));
            if (key == "tx-size")
                config.txMaxSize = static_cast<uint32_t>(parseNumber(value, kStandardFrame, kJumboFrame, "jumbo tx-size"));
        });
    }
    check(cnaSetJumboFramesConfig(port.get(), config), callOf("cnaSetJumboFramesConfig", port));
}

// ------------------------------------------------------------ wake-on-LAN

constexpr std::string_view kWolFields[] = {"enabled", "events"};

Json getWol(const PortHandle& port) {
    CNA_WOL_CONFIG config{};
    check(cnaGetWOLConfig(port.get(), &config), callOf("cnaGetWOLConfig", port));
    return wolJson(config);
}

void setWol(const PortHandle& port, const std::vector<std::string>& values) {
    CNA_WOL_CONFIG config{};
    check(cnaGetWOLConfig(port.get(), &config), callOf("cnaGetWOLConfig", port));
    if (values.size() == 1 && values.front().find('=') == std::string::npos) {
        config.enabled = parseSwitch(values.front(), "wol") ? 1 : 0;
    } else {
        forEachField("wol", values, kWolFields, [&config](std::string_view key, std::string_view value) {
            if (key == "enabled") config.enabled = parseSwitch(value, "wol enabled") ? 1 : 0;
            if (key == "events") config.wakeupEvents = parseNumber(value, 0, 3, "wol events");
        });
    }
    check(cnaSetWOLConfig(port.get(), config), callOf("cnaSetWOLConfig", port));
}

// ------------------------------------------------------------ MAC address

Json getMac(const PortHandle& port) {
    CNA_MACADDR mac{};
    check(cnaGetLocalAdminAddress(port.get(), &mac), callOf("cnaGetLocalAdminAddress", port));
    return macText(mac);
}

void setMac(const PortHandle& port, const std::vector<std::string>& values) {
    CNA_MACADDR mac = parseMac(singleValue("mac", values, "a MAC address"));
    check(cnaSetLocalAdminAddress(port.get(), mac), callOf("cnaSetLocalAdminAddress", port));
}

// ------------------------------------------------------------ flow control

template <uint32_t (*Get)(CNA_HANDLE, uint32_t*, uint32_t*)>
Json getPause(const PortHandle& port, const char* name) {
    uint32_t option = 0;
    uint32_t effective = 0;
    check(Get(port.get(), &option, &effective), callOf(name, port));
    Json json;
    json["configured"] = pauseOptionJson(option);
    json["effective"] = pauseOptionJson(effective);
    return json;
}

#define CNACTL_PAUSE(getter, setter, label)                                                          \
    [](const PortHandle& port) -> Json { return getPause<getter>(port, #getter); },                 \
        [](const PortHandle& port, const std::vector<std::string>& values) {                         \
            uint32_t option = parsePauseOption(singleValue(label, values, "on or off"), label);      \
            check(setter(port.get(), option), callOf(#setter, port));                                \
        }

// ------------------------------------------------------------ FCoE class of service, bandwidth

Json getCos(const PortHandle& port) {
    uint8_t cos = 0;
    check(cnaGetFCTrafficCOS(port.get(), &cos), callOf("cnaGetFCTrafficCOS", port));
    return cos;
}

void setCos(const PortHandle& port, const std::vector<std::string>& values) {
    auto cos = static_cast<uint8_t>(parseNumber(singleValue("fc-cos", values, "0 to 7"), 0, 7, "FC class of service"));
    check(cnaSetFCTrafficCOS(port.get(), cos), callOf("cnaSetFCTrafficCOS", port));
}

constexpr std::string_view kBandwidthFields[] = {"strict", "cos", "percent", "flag1", "flag2"};

Json getBandwidth(const PortHandle& port) {
    CNA_BANDWIDTH_CONFIG config{};
    check(cnaGetBandwidthConfig(port.get(), &config), callOf("cnaGetBandwidthConfig", port));
    return bandwidthJson(config, false);
}

void setBandwidth(const PortHandle& port, const std::vector<std::string>& values) {
    // Every field is checked before the flash is read; fields not named keep
    // their stored values.
    std::vector<std::pair<std::string, std::string>> fields;
    forEachField("bandwidth", values, kBandwidthFields, [&fields](std::string_view key, std::string_view value) {
        fields.emplace_back(key, value);
    });
    auto byteOf = [](std::string_view value, uint64_t max, const char* what) {
        return static_cast<uint8_t>(parseNumber(value, 0, max, what));
    };
    auto flagOf = [](std::string_view value, const char* what) -> uint8_t { return parseSwitch(value, what) ? 1 : 0; };
    for (const auto& [key, value] : fields) {
        if (key == "cos") byteOf(value, 7, "bandwidth cos");
        if (key == "percent") byteOf(value, 100, "bandwidth percent");
        if (key == "strict" || key == "flag1" || key == "flag2") flagOf(value, "bandwidth flag");
    }
    CNA_BANDWIDTH_CONFIG config{};
    check(cnaGetBandwidthConfig(port.get(), &config), callOf("cnaGetBandwidthConfig", port));
    for (const auto& [key, value] : fields) {
        if (key == "strict") config.strictPriority = flagOf(value, "bandwidth strict");
        if (key == "cos") config.fcoeClassOfService = byteOf(value, 7, "bandwidth cos");
        if (key == "percent") config.fcoeBandwidthPercent = byteOf(value, 100, "bandwidth percent");
        if (key == "flag1") config.bandwidthFlag1 = flagOf(value, "bandwidth flag1");
        if (key == "flag2") config.bandwidthFlag2 = flagOf(value, "bandwidth flag2");
    }
    check(cnaSetBandwidthConfig(port.get(), config), callOf("cnaSetBandwidthConfig", port));
}

// ------------------------------------------------------------ the table

const SettingRow kSettings[] = {
    {"checksum", "Checksum offload", "WORD for all, or FIELD=WORD with FIELD general, ipv4, tcp-ipv4, tcp-ipv6, "
     "udp-ipv4, udp-ipv6 and WORD off, default, rx, tx, rxtx", getChecksum, setChecksum},
    {"large-send", "Large send offload", "off, or a comma list of lso, tso-v1-ipv4, tso-v2-ipv4, tso-v2-ipv6",
     getLargeSend, setLargeSend},
    {"giant-send", "Giant send offload", "off, or a comma list of tso-v2-ipv4, tso-v2-ipv6", getGiantSend, setGiantSend},
    {"rss", "Receive-side scaling", "on or off", CNACTL_SWITCH(cnaGetRSSModeEnabled, cnaSetRSSModeEnabled, "rss")},
    {"header-data-split", "Header-data split", "on or off",
     CNACTL_SWITCH(cnaGetHeaderDataSplitEnabled, cnaSetHeaderDataSplitEnabled, "header-data-split")},
    {"jumbo", "Jumbo frames", "on, off, a frame size 1514-9014, or FIELD=VALUE with rx, tx (on/off), rx-size, tx-size",
     getJumbo, setJumbo},
    {"wol", "Wake-on-LAN", "on, off, or enabled=on|off events=0-3", getWol, setWol},
    {"mac", "Locally administered MAC address (the current address)", "a MAC address such as 02:00:5e:00:53:01",
     getMac, setMac},
    {"flow-control", "Link-level flow control", "on or off",
     CNACTL_PAUSE(cnaGetFlowControl, cnaSetFlowControl, "flow-control")},
    {"pfc", "Priority flow control", "on or off",
     CNACTL_PAUSE(cnaGetPriorityFlowControl, cnaSetPriorityFlowControl, "pfc")},
    {"dcbx", "DCBX (configured in flash)", "on or off", CNACTL_SWITCH(cnaGetDCBXEnabled, cnaSetDCBXEnabled, "dcbx")},
    {"fc-cos", "FCoE class of service", "0 to 7", getCos, setCos},
    {"bandwidth", "FCoE bandwidth group", "FIELD=VALUE with strict (on/off), cos (0-7), percent (0-100), "
     "flag1 (on/off), flag2 (on/off)", getBandwidth, setBandwidth},
    {"tx-queue", "Transmit work queue size", "a number of entries",
     CNACTL_SIZE(cnaGetTxWorkQueueSize, cnaSetTxWorkQueueSize, "tx-queue")},
    {"rx-queue", "Receive completion queue size", "a number of entries",
     CNACTL_SIZE(cnaGetRxCompletionQueueSize, cnaSetRxCompletionQueueSize, "rx-queue")},
    {"interrupt-moderation", "Interrupt moderation", "on or off",
     CNACTL_SWITCH(cnaGetInterruptModerationEnabled, cnaSetInterruptModerationEnabled, "interrupt-moderation")},
    {"promiscuous", "Promiscuous mode", "on or off",
     CNACTL_SWITCH(cnaGetPromiscuousModeEnabled, cnaSetPromiscuousModeEnabled, "promiscuous")},
    {"rate-control", "Rate control", "on or off",
     CNACTL_SWITCH(cnaGetRateControlEnabled, cnaSetRateControlEnabled, "rate-control")},
};

}  // namespace

std::span<const SettingRow> settingRows() { return kSettings; }

std::string settingNames() {
    std::string names;
    for (const auto& row : kSettings) {
        if (!names.empty()) names += ", ";
        names += row.name;
    }
    return names;
}

const SettingRow& findSetting(std::string_view name) {
    for (const auto& row : kSettings)
        if (row.name == name) return row;
    throw UsageError("unknown setting '" + std::string(name) + "': expected one of " + settingNames());
}

}  // namespace cnactl
