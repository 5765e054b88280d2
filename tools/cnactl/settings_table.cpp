/*
 * Holds the table of port settings that can be read and changed by name, one row per setting with
 * its help text, a get function and a set function. A lookup by name yields a row. Its get
 * function asks the library through the port handle and turns the answer into JSON; its set
 * function parses the words before it writes to the port, and returns what it asked for rather
 * than a value read back. Where single fields of a larger record are named, the record is read
 * first, so that the other fields keep their values.
 */
#include "settings_table.h"

#include <algorithm>
#include <array>

#include "errors.h"
#include "netzelapi.h"
#include "parse.h"
#include "port_json.h"
#include "settings_values.h"
#include "words.h"

namespace cnactl {
namespace {

// Error text for check, naming the library function with the port's name in brackets, as in
// cnaGetWOLConfig(NAME). It makes no call itself.
std::string callOf(const char* function, const PortHandle& port) {
    return std::string(function) + "(" + port.name() + ")";
}

// The other half of the error text: the port's label and what was being read or set, as in "LABEL:
// wake-on-LAN".
std::string subjectOf(const PortHandle& port, std::string_view what) { return port.label() + ": " + std::string(what); }

// ------------------------------------------------------------ switches

// Settings that are one on/off byte behind a getter and a setter.
template <uint32_t (*Get)(CNA_HANDLE, uint8_t*)>
Json getSwitch(const PortHandle& port, const char* name, const char* label) {
    // Starts at 0, so a getter that reports success without writing the byte reads as off.
    uint8_t enabled = 0;
    check(Get(port.get(), &enabled), callOf(name, port), subjectOf(port, label));
    // The comparison makes this a JSON boolean, which the text form prints as on or off; the bare
    // byte would become a number.
    return enabled != 0;
}

// Expands to two lambdas with a comma between them, the get and the set function of a row, so it
// fits only inside an initializer list. #getter and #setter turn the function names into the text
// that callOf puts into errors, which keeps the name in step with the function really called. The
// value is parsed before the setter runs.
#define CNACTL_SWITCH(getter, setter, label)                                                      \
    [](const PortHandle& port) -> Json { return getSwitch<getter>(port, #getter, label); },       \
        [](const PortHandle& port, const std::vector<std::string>& values) -> Json {              \
            bool on = parseSwitch(singleValue(label, values, "on or off"), label);                \
            check(setter(port.get(), on ? 1 : 0), callOf(#setter, port), subjectOf(port, label)); \
            return on;                                                                            \
        }

// ------------------------------------------------------------ queue sizes

template <uint32_t (*Get)(CNA_HANDLE, uint32_t*)>
Json getSize(const PortHandle& port, const char* name, const char* label) {
    // Unlike the on/off settings, the library uses a 32-bit count here, and it is returned as a
    // JSON number without any range check: limits apply to what is set, not to what the port
    // reports.
    uint32_t size = 0;
    check(Get(port.get(), &size), callOf(name, port), subjectOf(port, label));
    return size;
}

// Same two-lambda shape as CNACTL_SWITCH. parseNumber gets kSmallestQueue and kLargestQueue as
// limits and yields 64 bits; the cast to the setter's 32 bits relies on that upper limit. The JSON
// answer is the number asked for.
#define CNACTL_SIZE(getter, setter, label)                                                                            \
    [](const PortHandle& port) -> Json { return getSize<getter>(port, #getter, label); },                             \
        [](const PortHandle& port, const std::vector<std::string>& values) -> Json {                                  \
            uint64_t size =                                                                                           \
                parseNumber(singleValue(label, values, "a number of entries"), kSmallestQueue, kLargestQueue, label); \
            check(setter(port.get(), static_cast<uint32_t>(size)), callOf(#setter, port), subjectOf(port, label));    \
            return size;                                                                                              \
        }

// ------------------------------------------------------------ checksum offload

constexpr std::string_view kChecksumFields[] = {"general", "ipv4", "tcp-ipv4", "tcp-ipv6", "udp-ipv4", "udp-ipv6"};

// Finds the entry by position: the pointers must stand in the same order as kChecksumFields, or a
// word would land in the wrong entry. "tcp-ipv6" is index 3 in both. The result points into
// config, so writing through it changes the caller's copy.
uint32_t* checksumField(CNA_CHECKSUM_OFFLOAD_CONFIG& config, std::string_view key) {
    uint32_t* fields[] = {&config.general, &config.ipv4,    &config.tcpIpv4,
                          &config.tcpIpv6, &config.udpIpv4, &config.udpIpv6};
    for (size_t i = 0; i < std::size(kChecksumFields); ++i)
        if (kChecksumFields[i] == key) return fields[i];
    // Callers dereference the result without a test, so they must pass only names from
    // kChecksumFields.
    return nullptr;
}

// The same lookup for the port's capabilities, again by position in kChecksumFields: a new field
// needs a new entry at the same index here, in checksumField, and in the two pointer lists of
// getChecksum.
const CNA_CHECKSUM_OFFLOAD_VALUES* acceptedList(const CNA_CHECKSUM_OFFLOAD_CAPS& caps, std::string_view key) {
    const CNA_CHECKSUM_OFFLOAD_VALUES* lists[] = {&caps.overall, &caps.ipv4Checksum, &caps.tcpIpv4,
                                                  &caps.tcpIpv6, &caps.udpIpv4,      &caps.udpIpv6};
    for (size_t i = 0; i < std::size(kChecksumFields); ++i)
        if (kChecksumFields[i] == key) return lists[i];
    return nullptr;
}

// The count comes from the library, so the loop also stops at the array's size; a larger count
// would otherwise read past the end. A count of 0 gives an empty array, printed as "none".
Json acceptedJson(const CNA_CHECKSUM_OFFLOAD_VALUES& values) {
    Json words = Json::array();
    for (uint32_t i = 0; i < values.count && i < std::size(values.values); ++i)
        words.push_back(wordOf(kOffloadWords, values.values[i]));
    return words;
}

// Compares raw codes, with the same double bound as acceptedJson. An empty list accepts nothing,
// which is why setChecksum tests the count before it asks.
bool accepts(const CNA_CHECKSUM_OFFLOAD_VALUES& values, uint32_t code) {
    for (uint32_t i = 0; i < values.count && i < std::size(values.values); ++i)
        if (values.values[i] == code) return true;
    return false;
}

Json getChecksum(const PortHandle& port) {
    CNA_CHECKSUM_OFFLOAD_CONFIG config{};
    // Must start zeroed: an entry that is still 0 after the call is taken below as one the library
    // did not fill in.
    CNA_CHECKSUM_OFFLOAD_CONFIG effective{};
    check(cnaGetChecksumOffloadConfig(port.get(), &config, &effective), callOf("cnaGetChecksumOffloadConfig", port),
          subjectOf(port, "checksum offload"));
    // An entry the library leaves as it was takes effect as configured.
    uint32_t* configured[] = {&config.general, &config.ipv4,    &config.tcpIpv4,
                              &config.tcpIpv6, &config.udpIpv4, &config.udpIpv6};
    // Both pointer lists name the entries in the same order, so index i is the same entry in each.
    uint32_t* effect[] = {&effective.general, &effective.ipv4,    &effective.tcpIpv4,
                          &effective.tcpIpv6, &effective.udpIpv4, &effective.udpIpv6};
    // Fills the gaps in the effective values. A configured default counts as rx and tx, any other
    // configured code is taken as it is. With general configured as default and its effective
    // entry 0, the result is CNA_OFFLOAD_OPTION_RX_TX; if the configured entry is 0 too, the
    // effective one stays 0.
    for (size_t i = 0; i < std::size(effect); ++i)
        if (*effect[i] == 0)
            *effect[i] = *configured[i] == CNA_OFFLOAD_OPTION_DEFAULT ? CNA_OFFLOAD_OPTION_RX_TX : *configured[i];
    // For reading, a failure here fails the whole get, whereas setChecksum carries on without the
    // capabilities.
    CNA_CHECKSUM_OFFLOAD_CAPS caps{};
    check(cnaGetChecksumOffloadCapabilities(port.get(), &caps), callOf("cnaGetChecksumOffloadCapabilities", port),
          subjectOf(port, "checksum offload capabilities"));
    Json json;
    json["configured"] = checksumJson(config);
    json["effective"] = checksumJson(effective);
    // Keyed with underscores through settingKey, so "tcp-ipv4" becomes "tcp_ipv4", the form the
    // renderer expects of keys.
    Json accepted;
    for (std::string_view field : kChecksumFields)
        accepted[settingKey(field)] = acceptedJson(*acceptedList(caps, field));
    json["accepted"] = accepted;
    return json;
}

// One word sets every entry the port reports; fields name entries one by
// one. A code the port does not take for an entry is refused here, with
// the codes it takes.
Json setChecksum(const PortHandle& port, const std::vector<std::string>& values) {
    // The setter takes the whole record, so the current one is read first and only the named
    // entries are changed in it. The effective values are not needed, hence the nullptr.
    CNA_CHECKSUM_OFFLOAD_CONFIG config{};
    check(cnaGetChecksumOffloadConfig(port.get(), &config, nullptr), callOf("cnaGetChecksumOffloadConfig", port),
          subjectOf(port, "checksum offload"));
    // The entries this call changes, in the order they were named. Both the check against the
    // capabilities and the answer are limited to these.
    std::vector<std::string_view> named;
    // A lone value without "=" is the one-word form. "rx" sets all reported entries, while
    // "ipv4=rx" goes to the other branch and sets one.
    if (values.size() == 1 && values.front().find('=') == std::string::npos) {
        uint32_t code = parseOffloadOption(values.front(), "checksum");
        for (std::string_view field : kChecksumFields) {
            uint32_t* entry = checksumField(config, field);
            // Writing a code into an entry that reads 0 would ask for an offload the port did not
            // report. The entry also stays out of the answer.
            if (*entry == 0) continue;  // not reported by this port
            *entry = code;
            named.push_back(field);
        }
    } else {
        // Here the user picks the entries, so one that reads 0 is set as well; only the capability
        // check below can still refuse it.
        forEachField("checksum", values, kChecksumFields, [&](std::string_view key, std::string_view value) {
            *checksumField(config, key) = parseOffloadOption(value, "checksum " + std::string(key));
            named.push_back(key);
        });
    }
    CNA_CHECKSUM_OFFLOAD_CAPS caps{};
    // The status is compared directly instead of going through check: if the capabilities cannot
    // be read, the test is skipped and the library decides when the record is set.
    if (cnaGetChecksumOffloadCapabilities(port.get(), &caps) == CNA_STATUS_OK) {
        for (std::string_view field : named) {
            const CNA_CHECKSUM_OFFLOAD_VALUES& list = *acceptedList(caps, field);
            uint32_t code = *checksumField(config, field);
            // A count of 0 means the port gave no list for this entry, so nothing is refused. With
            // a list of off and rx, for example, "ipv4=tx" stops here, before anything has been
            // written.
            if (list.count != 0 && !accepts(list, code))
                throw UsageError("checksum " + std::string(field) + "=" + wordOf(kOffloadWords, code) + ": " +
                                 port.label() + " takes " + compactText(acceptedJson(list)) + " for " +
                                 std::string(field));
        }
    }
    check(cnaSetChecksumOffloadConfig(port.get(), config), callOf("cnaSetChecksumOffloadConfig", port),
          subjectOf(port, "checksum offload"));
    Json asked;
    // Rendered in full and then cut down to the named entries. The keys of checksumJson must equal
    // settingKey of the field names, since operator[] would insert a null for a key it does not
    // find.
    Json full = checksumJson(config);
    for (std::string_view field : named) asked[settingKey(field)] = full[settingKey(field)];
    Json json;
    json["configured"] = asked;
    return json;
}

// ------------------------------------------------------------ large and giant send

constexpr CodeWord kGiantSendFlags[] = {{CNA_OFFLOAD_FLAG_TSO_V2_IPV4, "tso-v2-ipv4"},
                                        {CNA_OFFLOAD_FLAG_TSO_V2_IPV6, "tso-v2-ipv6"}};

// The setting is a bit mask, not a switch: several kinds of large send can be on at once.
Json getLargeSend(const PortHandle& port) {
    uint32_t flags = 0;
    check(cnaGetLargeSendOffloadEnabled(port.get(), &flags), callOf("cnaGetLargeSendOffloadEnabled", port),
          subjectOf(port, "large send offload"));
    return offloadFlagsJson(flags);
}

// The parsed mask replaces the old one as a whole; nothing is read first, so a flag missing from
// the list is not carried over. To add one flag, the user has to list those already on as well.
Json setLargeSend(const PortHandle& port, const std::vector<std::string>& values) {
    uint32_t flags =
        parseFlagList(singleValue("large-send", values, "off or a list of flags"), kOffloadFlagWords, "large-send");
    check(cnaSetLargeSendOffloadEnabled(port.get(), flags), callOf("cnaSetLargeSendOffloadEnabled", port),
          subjectOf(port, "large send offload"));
    return offloadFlagsJson(flags);
}

// Uses the same JSON form as large send, though fewer flags can be set here.
Json getGiantSend(const PortHandle& port) {
    uint32_t flags = 0;
    check(cnaGetGiantSendOffloadEnabled(port.get(), &flags), callOf("cnaGetGiantSendOffloadEnabled", port),
          subjectOf(port, "giant send offload"));
    return offloadFlagsJson(flags);
}

// Parsed against kGiantSendFlags, which holds just the two v2 words, so "lso" and "tso-v1-ipv4"
// are not among the words offered. As with large send, the list replaces the whole mask.
Json setGiantSend(const PortHandle& port, const std::vector<std::string>& values) {
    uint32_t flags =
        parseFlagList(singleValue("giant-send", values, "off or a list of flags"), kGiantSendFlags, "giant-send");
    check(cnaSetGiantSendOffloadEnabled(port.get(), flags), callOf("cnaSetGiantSendOffloadEnabled", port),
          subjectOf(port, "giant send offload"));
    return offloadFlagsJson(flags);
}

// ------------------------------------------------------------ jumbo frames

constexpr uint64_t kStandardFrame = 1514;
// Besides being the values behind "on" and "off", the two sizes are the limits for a size given as
// a number.
constexpr uint64_t kJumboFrame = 9014;
// The dashed names the user types. The comparisons in setJumbo repeat these texts, so a field
// added here also needs a branch in both of its passes.
constexpr std::string_view kJumboFields[] = {"rx", "tx", "rx-size", "tx-size"};

// Reports the four stored fields, a switch and a size for each direction, through the same
// jumboJson that setJumbo answers with.
Json getJumbo(const PortHandle& port) {
    CNA_JUMBO_FRAMES_CONFIG config{};
    check(cnaGetJumboFramesConfig(port.get(), &config), callOf("cnaGetJumboFramesConfig", port),
          subjectOf(port, "jumbo frames"));
    return jumboJson(config);
}

// The one-word form builds a complete record and needs no read; the field form changes a record
// read from the port. Both end in the same set call.
Json setJumbo(const PortHandle& port, const std::vector<std::string>& values) {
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
        // The switch follows from the size: "9000" gives 9000 and enabled for both directions,
        // while "1514" gives the same record as "off".
        uint8_t enabled = size > kStandardFrame ? 1 : 0;
        config = {static_cast<uint32_t>(size), static_cast<uint32_t>(size), enabled, enabled, {}};
    } else {
        // Every field is checked before the port is asked anything.
        forEachField("jumbo", values, kJumboFields, [](std::string_view key, std::string_view value) {
            // The parsed values are dropped; this pass is there to let bad input fail before the
            // first library call.
            if (key == "rx" || key == "tx")
                parseSwitch(value, "jumbo " + std::string(key));
            else
                parseNumber(value, kStandardFrame, kJumboFrame, "jumbo " + std::string(key));
        });
        check(cnaGetJumboFramesConfig(port.get(), &config), callOf("cnaGetJumboFramesConfig", port),
              subjectOf(port, "jumbo frames"));
        // Second pass over the same values, now storing them. A switch and its size are
        // independent here: "rx-size=9000" changes rxMaxSize and leaves rxEnabled as the port
        // reported it.
        forEachField("jumbo", values, kJumboFields, [&config](std::string_view key, std::string_view value) {
            if (key == "rx") config.rxEnabled = parseSwitch(value, "jumbo rx") ? 1 : 0;
            if (key == "tx") config.txEnabled = parseSwitch(value, "jumbo tx") ? 1 : 0;
            if (key == "rx-size")
                config.rxMaxSize =
                    static_cast<uint32_t>(parseNumber(value, kStandardFrame, kJumboFrame, "jumbo rx-size"));
            if (key == "tx-size")
                config.txMaxSize =
                    static_cast<uint32_t>(parseNumber(value, kStandardFrame, kJumboFrame, "jumbo tx-size"));
        });
    }
    check(cnaSetJumboFramesConfig(port.get(), config), callOf("cnaSetJumboFramesConfig", port),
          subjectOf(port, "jumbo frames"));
    return jumboJson(config);
}

// ------------------------------------------------------------ wake-on-LAN

constexpr std::string_view kWolFields[] = {"enabled", "events"};

// A number 0-3, "none", or a comma list of event words.
uint64_t parseWakeupEvents(std::string_view text) {
    // "none" clears all the bits; it is tested first because it stands alone and is not an event
    // word to combine with others.
    if (text == "none") return 0;
    // Text made only of digits and "x" is treated as a number, so "3" and "0x3" both go to
    // parseNumber and never to the word lookup. The limit of 3 leaves room for two bits.
    if (!text.empty() && text.find_first_not_of("0123456789x") == std::string_view::npos)
        return parseNumber(text, 0, 3, "wol events");
    uint64_t bits = 0;
    size_t start = 0;
    // The <= lets the loop run once for an empty text and once more after a trailing comma, so the
    // empty word is looked up too instead of being skipped. For "magic-packet,pattern-match" (26
    // characters) the words start at 0 and 13; the next start, 27, ends the loop.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        auto code = codeOf(kWakeupEventWords, text.substr(start, comma - start));
        // One unknown word rejects the whole list, and the message quotes the full text, escaped
        // because it comes from the user.
        if (!code)
            throw UsageError("invalid wol events '" + escapeText(text) + "': expected none, 0-3, or a comma list of " +
                             wordList(kWakeupEventWords));
        // Combined with OR, so the order of the words does not matter and a repeated word changes
        // nothing.
        bits |= *code;
        start = comma + 1;
    }
    return bits;
}

// Returns the switch and the event bits together, since setWol can change either without the
// other.
Json getWol(const PortHandle& port) {
    CNA_WOL_CONFIG config{};
    check(cnaGetWOLConfig(port.get(), &config), callOf("cnaGetWOLConfig", port), subjectOf(port, "wake-on-LAN"));
    return wolJson(config);
}

Json setWol(const PortHandle& port, const std::vector<std::string>& values) {
    // Decided once and used by both passes, so that the check and the change read the input in the
    // same form.
    bool single = values.size() == 1 && values.front().find('=') == std::string::npos;
    if (single) {
        // Checked before the port is read, with the result dropped; the word is parsed again once
        // the record is there.
        parseSwitch(values.front(), "wol");
    } else {
        forEachField("wol", values, kWolFields, [](std::string_view key, std::string_view value) {
            if (key == "enabled") parseSwitch(value, "wol enabled");
            if (key == "events") parseWakeupEvents(value);
        });
    }
    // Supplies what the user did not name. A plain "on" changes only enabled and keeps the wakeup
    // events; "events=none" changes only the events and keeps enabled.
    CNA_WOL_CONFIG config{};
    check(cnaGetWOLConfig(port.get(), &config), callOf("cnaGetWOLConfig", port), subjectOf(port, "wake-on-LAN"));
    if (single) {
        config.enabled = parseSwitch(values.front(), "wol") ? 1 : 0;
    } else {
        forEachField("wol", values, kWolFields, [&config](std::string_view key, std::string_view value) {
            if (key == "enabled") config.enabled = parseSwitch(value, "wol enabled") ? 1 : 0;
            if (key == "events") config.wakeupEvents = parseWakeupEvents(value);
        });
    }
    check(cnaSetWOLConfig(port.get(), config), callOf("cnaSetWOLConfig", port), subjectOf(port, "wake-on-LAN"));
    return wolJson(config);
}

// ------------------------------------------------------------ MAC address

Json getMac(const PortHandle& port) {
    // The locally administered address is what the messages call the current MAC address; both
    // functions of this setting use that wording.
    CNA_MACADDR mac{};
    check(cnaGetLocalAdminAddress(port.get(), &mac), callOf("cnaGetLocalAdminAddress", port),
          subjectOf(port, "current MAC address"));
    return macText(mac);
}

// The answer is formatted from the parsed address rather than from the user's text, so it has the
// same form as what getMac prints.
Json setMac(const PortHandle& port, const std::vector<std::string>& values) {
    CNA_MACADDR mac = parseStationMac(singleValue("mac", values, "a MAC address"));
    check(cnaSetLocalAdminAddress(port.get(), mac), callOf("cnaSetLocalAdminAddress", port),
          subjectOf(port, "current MAC address"));
    return macText(mac);
}

// ------------------------------------------------------------ flow control

template <uint32_t (*Get)(CNA_HANDLE, uint32_t*, uint32_t*)>
Json getPause(const PortHandle& port, const char* name, const char* label) {
    // The library reports two codes: what is configured and what is in effect. They are kept apart
    // in the answer because the two can differ.
    uint32_t option = 0;
    uint32_t effective = 0;
    check(Get(port.get(), &option, &effective), callOf(name, port), subjectOf(port, label));
    Json json;
    json["configured"] = pauseOptionJson(option);
    json["effective"] = pauseOptionJson(effective);
    return json;
}

// Same two-lambda shape as CNACTL_SWITCH. The answer to a set holds only "configured": the setter
// takes just the option and returns no effective value, so getPause is needed to see that one.
#define CNACTL_PAUSE(getter, setter, label)                                                     \
    [](const PortHandle& port) -> Json { return getPause<getter>(port, #getter, label); },      \
        [](const PortHandle& port, const std::vector<std::string>& values) -> Json {            \
            uint32_t option = parsePauseOption(singleValue(label, values, "on or off"), label); \
            check(setter(port.get(), option), callOf(#setter, port), subjectOf(port, label));   \
            Json asked;                                                                         \
            asked["configured"] = pauseOptionJson(option);                                      \
            return asked;                                                                       \
        }

// ------------------------------------------------------------ FCoE class of service, bandwidth

Json getCos(const PortHandle& port) {
    // A uint8_t becomes a JSON number in nlohmann::json, not a character.
    uint8_t cos = 0;
    check(cnaGetFCTrafficCOS(port.get(), &cos), callOf("cnaGetFCTrafficCOS", port),
          subjectOf(port, "FCoE class of service"));
    return cos;
}

Json setCos(const PortHandle& port, const std::vector<std::string>& values) {
    // The range 0 to 7 is applied to the wide number before the cast; casting first would let 256
    // wrap to 0 and pass.
    auto cos = static_cast<uint8_t>(parseNumber(singleValue("fc-cos", values, "0 to 7"), 0, 7, "FC class of service"));
    check(cnaSetFCTrafficCOS(port.get(), cos), callOf("cnaSetFCTrafficCOS", port),
          subjectOf(port, "FCoE class of service"));
    return cos;
}

// The names are matched again as plain text in both loops of setBandwidth, so a new field must be
// added in all three places.
constexpr std::string_view kBandwidthFields[] = {"strict", "cos", "percent", "flag1", "flag2"};

Json getBandwidth(const PortHandle& port) {
    CNA_BANDWIDTH_CONFIG config{};
    check(cnaGetBandwidthConfig(port.get(), &config), callOf("cnaGetBandwidthConfig", port),
          subjectOf(port, "FCoE bandwidth"));
    return bandwidthJson(config, false);
}

Json setBandwidth(const PortHandle& port, const std::vector<std::string>& values) {
    // Every field is checked before the flash is read; fields not named keep
    // their stored values.
    std::vector<std::pair<std::string, std::string>> fields;
    // Collected as owned strings because the fields are walked twice, once to check them and once
    // to store them.
    forEachField("bandwidth", values, kBandwidthFields,
                 [&fields](std::string_view key, std::string_view value) { fields.emplace_back(key, value); });
    // Each caller's max must fit a byte, as 7 and 100 do, for the cast to keep the value.
    auto byteOf = [](std::string_view value, uint64_t max, const char* what) {
        return static_cast<uint8_t>(parseNumber(value, 0, max, what));
    };
    auto flagOf = [](std::string_view value, const char* what) -> uint8_t { return parseSwitch(value, what) ? 1 : 0; };
    // Only the checking matters here, the results are dropped. A bad last field therefore stops
    // the command before the record is read, and nothing is half applied.
    for (const auto& [key, value] : fields) {
        if (key == "cos") byteOf(value, 7, "bandwidth cos");
        if (key == "percent") byteOf(value, 100, "bandwidth percent");
        if (key == "strict" || key == "flag1" || key == "flag2") flagOf(value, "bandwidth flag");
    }
    CNA_BANDWIDTH_CONFIG config{};
    check(cnaGetBandwidthConfig(port.get(), &config), callOf("cnaGetBandwidthConfig", port),
          subjectOf(port, "FCoE bandwidth"));
    // Repeats the limits of the checking loop, so a changed limit has to be changed in both.
    // "percent=40" alters fcoeBandwidthPercent alone and leaves strict priority, class and both
    // flags as stored.
    for (const auto& [key, value] : fields) {
        if (key == "strict") config.strictPriority = flagOf(value, "bandwidth strict");
        if (key == "cos") config.fcoeClassOfService = byteOf(value, 7, "bandwidth cos");
        if (key == "percent") config.fcoeBandwidthPercent = byteOf(value, 100, "bandwidth percent");
        if (key == "flag1") config.bandwidthFlag1 = flagOf(value, "bandwidth flag1");
        if (key == "flag2") config.bandwidthFlag2 = flagOf(value, "bandwidth flag2");
    }
    check(cnaSetBandwidthConfig(port.get(), config), callOf("cnaSetBandwidthConfig", port),
          subjectOf(port, "FCoE bandwidth"));
    return bandwidthJson(config, false);
}

// ------------------------------------------------------------ the table

constexpr char kOtherKey[] =
    "demo mode stores this setting under another key than it reads it from, as the management agent's demo "
    "files do";

// Each row gives the name typed by the user, a title, the help on accepted values, the get and the
// set function and, for some, a note on demo mode. The three macros supply both functions at once.
// Ranges in the help are plain text, so they must be kept in step with the limits used by the
// parsers. The row order is also the order of settingNames.
const SettingRow kSettings[] = {
    {"checksum", "Checksum offload",
     "WORD for every entry the port reports, or FIELD=WORD with FIELD general, ipv4, "
     "tcp-ipv4, tcp-ipv6, udp-ipv4, udp-ipv6 and WORD off, default, rx, tx, rxtx (on is rxtx)",
     getChecksum, setChecksum, "demo mode keeps only the TCP and UDP entries"},
    {"large-send", "Large send offload", "off, or a comma list of lso, tso-v1-ipv4, tso-v2-ipv4, tso-v2-ipv6",
     getLargeSend, setLargeSend, "demo mode keeps only tso-v1-ipv4 and tso-v2-ipv6"},
    {"giant-send", "Giant send offload", "off, or a comma list of tso-v2-ipv4, tso-v2-ipv6", getGiantSend,
     setGiantSend},
    {"rss", "Receive-side scaling", "on or off", CNACTL_SWITCH(cnaGetRSSModeEnabled, cnaSetRSSModeEnabled, "rss")},
    {"header-data-split", "Header-data split", "on or off",
     CNACTL_SWITCH(cnaGetHeaderDataSplitEnabled, cnaSetHeaderDataSplitEnabled, "header-data-split"), kOtherKey},
    {"jumbo", "Jumbo frames", "on, off, a frame size 1514-9014, or FIELD=VALUE with rx, tx (on/off), rx-size, tx-size",
     getJumbo, setJumbo},
    {"wol", "Wake-on-LAN", "on, off, or enabled=on|off events=none|magic-packet,pattern-match|0-3", getWol, setWol},
    {"mac", "Locally administered MAC address (the current address)",
     "a unicast MAC address such as 02:00:5e:00:53:01 (not all zeros, not multicast or broadcast)", getMac, setMac},
    {"flow-control", "Link-level flow control", "on or off",
     CNACTL_PAUSE(cnaGetFlowControl, cnaSetFlowControl, "flow-control"), kOtherKey},
    {"pfc", "Priority flow control", "on or off",
     CNACTL_PAUSE(cnaGetPriorityFlowControl, cnaSetPriorityFlowControl, "pfc")},
    {"dcbx", "DCBX (configured in flash)", "on or off", CNACTL_SWITCH(cnaGetDCBXEnabled, cnaSetDCBXEnabled, "dcbx")},
    {"fc-cos", "FCoE class of service", "0 to 7", getCos, setCos},
    {"bandwidth", "FCoE bandwidth group",
     "FIELD=VALUE with strict (on/off), cos (0-7), percent (0-100), "
     "flag1 (on/off), flag2 (on/off)",
     getBandwidth, setBandwidth},
    {"tx-queue", "Transmit work queue size", "a number of entries, 64 to 16384",
     CNACTL_SIZE(cnaGetTxWorkQueueSize, cnaSetTxWorkQueueSize, "tx-queue")},
    {"rx-queue", "Receive completion queue size", "a number of entries, 64 to 16384",
     CNACTL_SIZE(cnaGetRxCompletionQueueSize, cnaSetRxCompletionQueueSize, "rx-queue")},
    {"interrupt-moderation", "Interrupt moderation", "on or off",
     CNACTL_SWITCH(cnaGetInterruptModerationEnabled, cnaSetInterruptModerationEnabled, "interrupt-moderation")},
    {"promiscuous", "Promiscuous mode", "on or off",
     CNACTL_SWITCH(cnaGetPromiscuousModeEnabled, cnaSetPromiscuousModeEnabled, "promiscuous")},
    {"rate-control", "Rate control", "on or off",
     CNACTL_SWITCH(cnaGetRateControlEnabled, cnaSetRateControlEnabled, "rate-control")},
};

}  // namespace

// A view of the static table, not a copy; it stays valid as long as the program runs.
std::span<const SettingRow> settingRows() { return kSettings; }

// Built from the table, so the list in the error of findSetting follows any new row by itself:
// "checksum, large-send, giant-send" and so on.
std::string settingNames() {
    std::string names;
    for (const auto& row : kSettings) {
        if (!names.empty()) names += ", ";
        names += row.name;
    }
    return names;
}

// Turns a typed name into a JSON key: "header-data-split" becomes "header_data_split". It is used
// for whole settings as well as for the checksum fields.
std::string settingKey(std::string_view name) {
    std::string key(name);
    std::replace(key.begin(), key.end(), '-', '_');
    return key;
}

// The match is exact, so "fc_cos" does not find "fc-cos". The reference points into the static
// table, and a name without a row throws, so callers need no test for a missing one.
const SettingRow& findSetting(std::string_view name) {
    for (const auto& row : kSettings)
        if (row.name == name) return row;
    throw UsageError("unknown setting '" + escapeText(name) + "': expected one of " + settingNames());
}

}  // namespace cnactl
