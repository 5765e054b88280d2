/*
 * Ties each key of a machine file to a member of the model through two functions, one that parses
 * the text and one that prints it back. The small readers at the top return false for text they
 * refuse; the small writers return nothing when the key is to stay out of the file. The tables
 * further down pair them up, one table per section, and fields::assign and fields::write walk
 * those tables. Keys with an open set of names go through families, which get the name after the
 * prefix. Some readers change the target before they refuse a value, so a false result means the
 * target is no longer reliable.
 */
#include "host/model_fields.h"

#include <cstdio>

#include "host/driver_buffers.h"
#include "host/text_format.h"

namespace sim {
namespace {

using fields::Lines;
using std::optional;
using std::string;

// Writes the key even when the text is empty, unlike nonEmpty below, so the choice between the two
// decides whether an empty member shows up in the file.
optional<string> asText(const string& value) { return value; }
optional<string> asNumber(uint64_t value) { return std::to_string(value); }
optional<string> asBool(bool value) { return text::formatBool(value); }
optional<string> asHex(uint64_t value, int digits) { return text::formatHex(value, digits); }
// Leaves the key out for an empty text. A file read back then keeps the member's initial value, so
// this fits members that start out empty.
optional<string> nonEmpty(const string& value) { return value.empty() ? optional<string>() : value; }

// Accepts any text, the empty one included. It returns a bool only to fit the shape that the
// tables ask of a reader.
bool readText(string& target, const string& value) {
    target = value;
    return true;
}
// These one-line readers turn the pointer style of the text:: parsers into the reference style of
// the tables. The parser's false goes straight up to fields::assign, which words the "bad value"
// message from the key and the text.
bool readU32(uint32_t& target, const string& value) { return text::parseU32(value, &target); }
bool readBool(bool& target, const string& value) { return text::parseBool(value, &target); }
bool readMac(MacAddress& target, const string& value) { return text::parseMac(value, &target); }
bool readWwn(Wwn& target, const string& value) { return text::parseWwn(value, &target); }

// Takes exactly "up" or "down", in lower case, and leaves the target alone otherwise. asLink
// prints the same two words, so the pair has to change together.
bool readLink(bool& target, const string& value) {
    if (value == "up" || value == "down") {
        target = value == "up";
        return true;
    }
    return false;
}
optional<string> asLink(bool up) { return string(up ? "up" : "down"); }

// The reason that splitTokens gives is dropped, because a table reader can only answer yes or no
// and fields::assign builds its own message.
bool readTokens(std::vector<string>& target, const string& value) {
    string ignored;
    return text::splitTokens(value, &target, &ignored);
}

// Checks each token as an IP address but keeps the text as it was written. The list is stored
// before the check, so after a false result the target already holds the refused tokens. The
// family is not compared: an IPv6 address under ip.v4 passes if parseIp takes it.
bool readAddresses(std::vector<string>& target, const string& value) {
    if (!readTokens(target, value)) return false;
    text::IpText ip;
    for (const auto& address : target)
        if (!text::parseIp(address, &ip)) return false;
    return true;
}

// An empty text is allowed and clears the address. Unlike readAddresses, this one stores only
// after the check, so a refused value leaves the old address in place.
bool readAddress(string& target, const string& value) {
    text::IpText ip;
    if (!value.empty() && !text::parseIp(value, &ip)) return false;
    target = value;
    return true;
}

// An empty list gives no key at all. Where an empty list must be told apart from a missing one, as
// for ip.info-dhcp, joinTokens is used directly instead.
optional<string> asTokens(const std::vector<string>& tokens) {
    return tokens.empty() ? optional<string>() : text::joinTokens(tokens);
}

// "type 2 valid yes pad no tcs 8 groups 0 0 0 1 0 0 0 0 bandwidth 60 40 0 0 0 0 0 0"
bool readPgSet(DcbxPgSet& set, const string& value) {
    // The words may come in any order and some may be missing; a member whose word is missing
    // keeps its earlier value, and a word given twice takes the later value. Parts already read
    // stay in the set when a later part is refused.
    std::vector<string> tokens;
    if (!readTokens(tokens, value)) return false;
    for (size_t i = 0; i < tokens.size();) {
        const string& word = tokens[i];
        bool isList = word == "groups" || word == "bandwidth";
        // A list word is followed by eight numbers, each other word by one value.
        size_t needed = isList ? 8 : 1;
        // The last value of this word sits at i + needed and must exist. In the example above
        // there are 26 tokens and "bandwidth" is token 17, so its last value is token 25 and just
        // fits; with one number fewer the line is refused. Without this test the reads below would
        // run past the end.
        if (i + needed >= tokens.size()) return false;
        if (isList) {
            auto& target = word == "groups" ? set.groups : set.bandwidth;
            for (size_t k = 0; k < 8; ++k) {
                uint32_t number = 0;
                // The range is tested before the cast, since a cast to uint8_t would quietly turn
                // 256 into 0.
                if (!text::parseU32(tokens[i + 1 + k], &number) || number > 255) return false;
                target[k] = static_cast<uint8_t>(number);
            }
        } else if (word == "type" || word == "tcs") {
            if (!readU32(word == "type" ? set.type : set.trafficClasses, tokens[i + 1])) return false;
        } else if (word == "valid" || word == "pad") {
            if (!readBool(word == "valid" ? set.valid : set.pad, tokens[i + 1])) return false;
        } else {
            // An unknown word refuses the whole value, so a misspelt word is not passed over.
            return false;
        }
        // Steps over the word and its values: "groups" at token 8 moves on by 9 to "bandwidth" at
        // token 17.
        i += needed + 1;
    }
    return true;
}

// Here each word has exactly one value, so the text is read in pairs and an odd number of tokens
// is refused at once. As in readPgSet, missing words leave their members unchanged.
bool readPfcSet(DcbxPfcSet& set, const string& value) {
    std::vector<string> tokens;
    if (!readTokens(tokens, value) || tokens.size() % 2 != 0) return false;
    for (size_t i = 0; i < tokens.size(); i += 2) {
        const string& word = tokens[i];
        const string& item = tokens[i + 1];
        uint32_t number = 0;
        if (word == "type" || word == "tcs") {
            if (!readU32(word == "type" ? set.type : set.trafficClasses, item)) return false;
        } else if (word == "valid" || word == "pad") {
            if (!readBool(word == "valid" ? set.valid : set.pad, item)) return false;
        } else if (word == "enabled") {
            // The eight flags of the set fit one byte, so a larger number is refused before it is
            // narrowed. pfcText prints this byte with formatHex, so parseU32 has to accept that
            // form for the value to be read back.
            if (!text::parseU32(item, &number) || number > 255) return false;
            set.enabled = static_cast<uint8_t>(number);
        } else {
            return false;
        }
    }
    return true;
}

// Each number brings its own leading space, so the caller puts the result right after the word:
// "groups" followed by " 0 0 0 1 0 0 0 0".
string listText(const std::array<uint8_t, 8>& values) {
    string out;
    for (uint8_t v : values) out += " " + std::to_string(v);
    return out;
}

// Prints the words that readPgSet knows, with all eight numbers in each list. A word added here
// needs a branch there, or the written file will be refused when it is read.
string pgText(const DcbxPgSet& set) {
    return "type " + std::to_string(set.type) + " valid " + text::formatBool(set.valid) + " pad " +
           text::formatBool(set.pad) + " tcs " + std::to_string(set.trafficClasses) + " groups" + listText(set.groups) +
           " bandwidth" + listText(set.bandwidth);
}

string pfcText(const DcbxPfcSet& set) {
    return "type " + std::to_string(set.type) + " valid " + text::formatBool(set.valid) + " pad " +
           text::formatBool(set.pad) + " tcs " + std::to_string(set.trafficClasses) + " enabled " +
           text::formatHex(set.enabled, 2);
}

// Takes only the exact form "length N type M", in that order, as writeDcbx prints it. The count is
// tested first, which keeps the token indexes in range.
bool readHeader(uint32_t& length, uint32_t& type, const string& value) {
    std::vector<string> tokens;
    if (!readTokens(tokens, value) || tokens.size() != 4 || tokens[0] != "length" || tokens[2] != "type") return false;
    return readU32(length, tokens[1]) && readU32(type, tokens[3]);
}

// Gets the name with "dcbx." already cut off: "dcbx.pg.1" arrives here as "pg.1" and goes to the
// second group set. False covers both an unknown name and a bad value, so the family message in
// fields::assign speaks of "key or value".
bool readDcbx(Port& port, const string& name, const string& value) {
    DcbxState& dcbx = port.dcbx;
    if (name == "pg-header") return readHeader(dcbx.pgLength, dcbx.pgType, value);
    if (name == "pfc-header") return readHeader(dcbx.pfcLength, dcbx.pfcType, value);
    // Only the indexes 0 to 2 are compared, so "pg.3" matches nothing and is refused without an
    // index ever being parsed from the text.
    for (size_t i = 0; i < 3; ++i) {
        if (name == "pg." + std::to_string(i)) return readPgSet(dcbx.pg[i], value);
        if (name == "pfc." + std::to_string(i)) return readPfcSet(dcbx.pfc[i], value);
    }
    return false;
}

// Writes all eight lines whatever their values, so a set full of zeros is still in the file. The
// names are given without "dcbx.", which fields::write puts in front.
Lines writeDcbx(const Port& port) {
    const DcbxState& dcbx = port.dcbx;
    Lines lines;
    lines.emplace_back("pg-header", "length " + std::to_string(dcbx.pgLength) + " type " + std::to_string(dcbx.pgType));
    for (size_t i = 0; i < 3; ++i) lines.emplace_back("pg." + std::to_string(i), pgText(dcbx.pg[i]));
    lines.emplace_back("pfc-header",
                       "length " + std::to_string(dcbx.pfcLength) + " type " + std::to_string(dcbx.pfcType));
    for (size_t j = 0; j < 3; ++j) lines.emplace_back("pfc." + std::to_string(j), pfcText(dcbx.pfc[j]));
    return lines;
}

// The name is looked up first; the test of index before the && keeps an unknown counter from being
// used as an array position.
bool readCounter(Port& port, const string& name, const string& value) {
    auto index = xgmacCounterIndex(name);
    return index && text::parseU64(value, &port.xgmac[*index]);
}

Lines writeCounters(const Port& port) {
    Lines lines;
    for (size_t i = 0; i < kXgmacCounters; ++i) {
        // Counters at zero are left out to keep the file short. That loses nothing as long as a
        // new Port starts with its counters at zero.
        if (port.xgmac[i] == 0) continue;
        // A position without a name is written by its number, such as "counter7". Reading it back
        // depends on xgmacCounterIndex knowing that form.
        const char* name = xgmacCounterName(i);
        lines.emplace_back(name != nullptr ? string(name) : "counter" + std::to_string(i),
                           std::to_string(port.xgmac[i]));
    }
    return lines;
}

// Takes exactly two signed numbers and stores them as one pair, so a refused value leaves the old
// pair whole.
bool readMpi(Adapter& adapter, const string& value) {
    std::vector<string> tokens;
    int64_t a0 = 0, a1 = 0;
    if (!readTokens(tokens, value) || tokens.size() != 2) return false;
    if (!text::parseI64(tokens[0], &a0) || !text::parseI64(tokens[1], &a1)) return false;
    // The numbers are parsed as 64 bits so that an overflow can be seen here: 2147483648 is
    // refused, where a direct cast to int32_t would change its value.
    if (a0 < INT32_MIN || a0 > INT32_MAX || a1 < INT32_MIN || a1 > INT32_MAX) return false;
    adapter.mpiFirmware = {static_cast<int32_t>(a0), static_cast<int32_t>(a1)};
    return true;
}

// An unknown name is refused and the kind stays as it was. The other interface readers do not look
// at the kind, since "kind" may come after them in the section.
bool readKind(Interface& iface, const string& value) {
    auto kind = kindFromName(value);
    if (!kind) return false;
    iface.kind = *kind;
    return true;
}

// Three states share one key: yes, no, and "auto", which empties the optional. The writer leaves
// the key out for an empty optional, so "auto" is accepted but not printed.
bool readInIpStack(Interface& iface, const string& value) {
    if (value == "auto") {
        iface.inIpStack.reset();
        return true;
    }
    // Parsed into a local because parseBool needs a plain bool and the member is an optional; a
    // refused text leaves the member untouched.
    bool flag = false;
    if (!text::parseBool(value, &flag)) return false;
    iface.inIpStack = flag;
    return true;
}

bool readConfig(Interface& iface, const string& value) {
    auto kind = configFromName(value);
    if (!kind) return false;
    iface.pci.config = *kind;
    return true;
}

// The member is an optional list. Assigning it here marks it as given even when the list is empty,
// which is a different state from the key being absent.
bool readInfoDhcp(Interface& iface, const string& value) {
    std::vector<string> texts;
    if (!readTokens(texts, value)) return false;
    iface.ip.infoDhcp = texts;
    return true;
}

bool isKind(const Interface& iface, InterfaceKind kind) { return iface.kind == kind; }
// Bus, device, interrupt and memory are written for PCI devices only.
bool onPci(const Interface& iface) { return iface.kind == InterfaceKind::Port || iface.kind == InterfaceKind::Foreign; }
// These kinds have mac, mtu and link written from the interface itself. For the other kinds the
// three keys are still read, but they do not come back when the model is written.
bool hasOwnMac(const Interface& iface) {
    return iface.kind == InterfaceKind::Foreign || iface.kind == InterfaceKind::Loopback;
}

}  // namespace

// Shorthands for the common field shapes.
#define TEXT(T, key, member)                                                                                          \
    {                                                                                                                 \
        key, [](T& t, const string& v) { return readText(t.member, v); }, [](const T& t) { return asText(t.member); } \
    }
// The lambdas capture nothing, so they convert to the plain function pointers that Field holds.
// The member may be a path such as ip.dhcp, since it is pasted after "t.".
#define U32(T, key, member)                                                                                            \
    {                                                                                                                  \
        key, [](T& t, const string& v) { return readU32(t.member, v); }, [](const T& t) { return asNumber(t.member); } \
    }
// Differs from U32 only when writing. Reading goes through readU32 as well, so parseU32 has to
// take the hexadecimal form that formatHex prints.
#define HEX(T, key, member, digits)                                      \
    {                                                                    \
        key, [](T& t, const string& v) { return readU32(t.member, v); }, \
            [](const T& t) { return asHex(t.member, digits); }           \
    }
// Prints the key for both values. Members that should appear only when they differ from the usual
// state have hand-written entries instead.
#define BOOL(T, key, member)                                                                                          \
    {                                                                                                                 \
        key, [](T& t, const string& v) { return readBool(t.member, v); }, [](const T& t) { return asBool(t.member); } \
    }

// The table is a local static, built at the first call and the same object from then on. That
// matters because keyIndex caches the positions of the first table it sees for a type and does not
// notice a second one.
const fields::Table<OsInfo>& osFields() {
    static const fields::Table<OsInfo> table{
        {U32(OsInfo, "major", major),
         U32(OsInfo, "minor", minor),
         U32(OsInfo, "build", build),
         {"system-dir", [](OsInfo& o, const string& v) { return readText(o.systemDir, v); },
          [](const OsInfo& o) { return nonEmpty(o.systemDir); }}},
        {{"env.",
          [](OsInfo& os, const string& name, const string& value) {
              // Any name and any text are taken. The name is not empty here, because
              // fields::assign passes over a key that is nothing but the prefix. An existing name
              // is overwritten.
              os.environment[name] = value;
              return true;
          },
          [](const OsInfo& os) { return Lines(os.environment.begin(), os.environment.end()); }}}};
    return table;
}

const fields::Table<AgentService>& agentFields() {
    static const fields::Table<AgentService> table{
        {TEXT(AgentService, "image-path", imagePath),
         {"type",
          [](AgentService& agent, const string& value) {
              // Only these two registry types are known, in this exact spelling. Both reduce to
              // the one bool below, from which the writer recovers the word.
              if (value != "REG_SZ" && value != "REG_EXPAND_SZ") return false;
              agent.expandable = value == "REG_EXPAND_SZ";
              return true;
          },
          [](const AgentService& agent) { return asText(agent.expandable ? "REG_EXPAND_SZ" : "REG_SZ"); }}},
        {}};
    return table;
}

// All keys are written each time, empty texts and a false "installed" included, so a written file
// shows the full state of the driver.
const fields::Table<NicDriver>& nicDriverFields() {
    static const fields::Table<NicDriver> table{
        {BOOL(NicDriver, "installed", installed), BOOL(NicDriver, "bound", bound),
         HEX(NicDriver, "ndis-version", ndisVersion, 6), TEXT(NicDriver, "description", description),
         TEXT(NicDriver, "provider", provider), TEXT(NicDriver, "date", date), TEXT(NicDriver, "version", version)},
        {}};
    return table;
}

const fields::Table<FcoeDriver>& fcoeDriverFields() {
    static const fields::Table<FcoeDriver> table{{BOOL(FcoeDriver, "loaded", loaded)}, {}};
    return table;
}

const fields::Table<TeamDriver>& teamDriverFields() {
    static const fields::Table<TeamDriver> table{
        {BOOL(TeamDriver, "installed", installed), TEXT(TeamDriver, "description", description),
         TEXT(TeamDriver, "provider", provider), TEXT(TeamDriver, "date", date), TEXT(TeamDriver, "version", version)},
        {}};
    return table;
}

// "serial" starts as the name in the section header, so a file needs the key only when the two
// differ. The image paths are left out when empty, whereas the other texts are written even then.
const fields::Table<Adapter>& adapterFields() {
    static const fields::Table<Adapter> table{
        {TEXT(Adapter, "serial", serial),
         TEXT(Adapter, "manufacturer", manufacturer),
         TEXT(Adapter, "model", model),
         {"node-wwn", [](Adapter& a, const string& v) { return readWwn(a.nodeWwn, v); },
          [](const Adapter& a) { return asText(text::formatWwn(a.nodeWwn)); }},
         TEXT(Adapter, "node-version1", nodeVersion1),
         TEXT(Adapter, "node-version2", nodeVersion2),
         TEXT(Adapter, "option-rom-version", optionRomVersion),
         TEXT(Adapter, "firmware-version", firmwareVersion),
         U32(Adapter, "chip-revision", chipRevision),
         HEX(Adapter, "ssvid", ssvid, 4),
         HEX(Adapter, "ssdid", ssdid, 4),
         {"mpi-firmware", readMpi,
          [](const Adapter& a) {
              // The first number is printed in decimal and the second in hexadecimal. The cast
              // gives formatHex the unsigned value it expects.
              return asText(std::to_string(a.mpiFirmware[0]) + " " +
                            text::formatHex(static_cast<uint32_t>(a.mpiFirmware[1]), 4));
          }},
         U32(Adapter, "pci-bus", pciBus),
         {"nvram-image", [](Adapter& a, const string& v) { return readText(a.nvramImage, v); },
          [](const Adapter& a) { return nonEmpty(a.nvramImage); }},
         {"flash-image", [](Adapter& a, const string& v) { return readText(a.flashImage, v); },
          [](const Adapter& a) { return nonEmpty(a.flashImage); }}},
        {}};
    return table;
}

// Some keys are written only in the less usual state: node-readable when false, beacon when true,
// ready-at and loopback-runs when not zero. Leaving them out is right only while the initial
// values in Port are the opposite, so change both together. The names device-number,
// nic-device-number, eth-name and mac are also used as literals in model_io.cpp; renaming one here
// alone would make a given value look missing there.
const fields::Table<Port>& portFields() {
    static const fields::Table<Port> table{
        {U32(Port, "device-number", deviceNumber),
         {"nic-device-number",
          [](Port& p, const string& v) {
              // The member is an optional, so the number is parsed into a local first. A refused
              // text then leaves it empty instead of holding 0, which is a valid device number.
              uint32_t number = 0;
              if (!readU32(number, v)) return false;
              p.nicDeviceNumber = number;
              return true;
          },
          [](const Port& p) { return p.nicDeviceNumber ? asNumber(*p.nicDeviceNumber) : optional<string>(); }},
         {"node-readable", [](Port& p, const string& v) { return readBool(p.nodeReadable, v); },
          [](const Port& p) { return p.nodeReadable ? optional<string>() : asBool(false); }},
         {"mac", [](Port& p, const string& v) { return readMac(p.mac, v); },
          [](const Port& p) { return asText(text::formatMac(p.mac)); }},
         {"wwpn", [](Port& p, const string& v) { return readWwn(p.wwpn, v); },
          [](const Port& p) { return asText(text::formatWwn(p.wwpn)); }},
         {"fcoe-mac", [](Port& p, const string& v) { return readMac(p.fcoeMac, v); },
          [](const Port& p) { return asText(text::formatMac(p.fcoeMac)); }},
         U32(Port, "fcoe-vlan", fcoeVlan),
         TEXT(Port, "npiv-instance", npivInstance),
         TEXT(Port, "eth-name", ethName),
         {"link", [](Port& p, const string& v) { return readLink(p.linkUp, v); },
          [](const Port& p) { return asLink(p.linkUp); }},
         {"ready-at", [](Port& p, const string& v) { return text::parseI64(v, &p.readyAtMs); },
          [](const Port& p) { return p.readyAtMs == 0 ? optional<string>() : std::to_string(p.readyAtMs); }},
         U32(Port, "rx-errors", rxErrors),
         U32(Port, "tx-errors", txErrors),
         {"beacon", [](Port& p, const string& v) { return readBool(p.beacon, v); },
          [](const Port& p) { return p.beacon ? asBool(true) : optional<string>(); }},
         {"loopback-runs", [](Port& p, const string& v) { return readU32(p.loopbackRuns, v); },
          [](const Port& p) { return p.loopbackRuns == 0 ? optional<string>() : asNumber(p.loopbackRuns); }},
         {"xgmac-width",
          [](Port& p, const string& v) {
              // Only 712 and 356 are accepted. The && makes the test run on the number just
              // stored, so a refused width is already in the port at that point.
              return readU32(p.xgmacWidth, v) && (p.xgmacWidth == 712 || p.xgmacWidth == 356);
          },
          [](const Port& p) { return asNumber(p.xgmacWidth); }}},
        {{"param.",
          [](Port& p, const string& name, const string& value) {
              // Neither name nor value is checked here, so a misspelt parameter is kept and
              // written back like the others.
              p.params[name] = value;
              return true;
          },
          [](const Port& p) { return Lines(p.params.begin(), p.params.end()); }},
         {"dcbx.", readDcbx, writeDcbx},
         {"xgmac.", readCounter, writeCounters}}};
    return table;
}

// Many writers look at the kind first, so a key that does not fit it is accepted on reading and
// dropped on writing. Changing the kind of an interface in memory therefore changes which keys the
// file gets. pci.config is written for every kind, unlike the other pci keys. The names guid,
// port, members, active, carrier, mac, if-index and ipv6-if-index are repeated in model_io.cpp and
// must stay the same in both places.
const fields::Table<Interface>& interfaceFields() {
    using I = Interface;
    // The order of the entries is the order of the keys in a written file; a file being read may
    // use any order.
    static const fields::Table<Interface> table{
        {{"kind", readKind, [](const I& i) { return asText(kindName(i.kind)); }},
         TEXT(I, "guid", guid),
         {"port", [](I& i, const string& v) { return readText(i.port, v); },
          [](const I& i) { return isKind(i, InterfaceKind::Port) ? asText(i.port) : optional<string>(); }},
         {"team-id", [](I& i, const string& v) { return readU32(i.teamId, v); },
          [](const I& i) { return isKind(i, InterfaceKind::Team) ? asNumber(i.teamId) : optional<string>(); }},
         {"team-type", [](I& i, const string& v) { return readU32(i.teamType, v); },
          [](const I& i) { return isKind(i, InterfaceKind::Team) ? asNumber(i.teamType) : optional<string>(); }},
         {"members", [](I& i, const string& v) { return readTokens(i.members, v); },
          [](const I& i) { return isKind(i, InterfaceKind::Team) ? asTokens(i.members) : optional<string>(); }},
         {"active", [](I& i, const string& v) { return readText(i.active, v); },
          [](const I& i) { return isKind(i, InterfaceKind::Team) ? nonEmpty(i.active) : optional<string>(); }},
         {"vlan-id", [](I& i, const string& v) { return readU32(i.vlanId, v); },
          [](const I& i) { return isKind(i, InterfaceKind::Vlan) ? asNumber(i.vlanId) : optional<string>(); }},
         {"carrier", [](I& i, const string& v) { return readText(i.carrier, v); },
          [](const I& i) { return isKind(i, InterfaceKind::Vlan) ? asText(i.carrier) : optional<string>(); }},
         {"mac", [](I& i, const string& v) { return readMac(i.mac, v); },
          [](const I& i) { return hasOwnMac(i) ? asText(text::formatMac(i.mac)) : optional<string>(); }},
         {"mtu", [](I& i, const string& v) { return readU32(i.mtu, v); },
          [](const I& i) { return hasOwnMac(i) ? asNumber(i.mtu) : optional<string>(); }},
         {"link", [](I& i, const string& v) { return readLink(i.linkUp, v); },
          [](const I& i) { return hasOwnMac(i) ? asLink(i.linkUp) : optional<string>(); }},
         {"ndis-name", [](I& i, const string& v) { return readText(i.ndisName, v); },
          [](const I& i) { return nonEmpty(i.ndisName); }},
         TEXT(I, "description", description),
         TEXT(I, "friendly-name", friendlyName),
         U32(I, "if-index", ifIndex),
         U32(I, "ipv6-if-index", ipv6IfIndex),
         BOOL(I, "ipv4", ipv4),
         BOOL(I, "ipv6", ipv6),
         U32(I, "if-type", ifType),
         BOOL(I, "enabled", enabled),
         {"in-ip-stack", readInIpStack,
          [](const I& i) { return i.inIpStack ? asBool(*i.inIpStack) : optional<string>(); }},
         {"class-subkey", [](I& i, const string& v) { return readText(i.classSubkey, v); },
          [](const I& i) { return nonEmpty(i.classSubkey); }},
         {"component-id", [](I& i, const string& v) { return readText(i.componentId, v); },
          [](const I& i) { return nonEmpty(i.componentId); }},
         {"pnp-instance-id", [](I& i, const string& v) { return readText(i.pnpInstanceId, v); },
          [](const I& i) { return nonEmpty(i.pnpInstanceId); }},
         {"win32-device-id", [](I& i, const string& v) { return readText(i.win32DeviceId, v); },
          [](const I& i) { return nonEmpty(i.win32DeviceId); }},
         U32(I, "phys-addr-len", physAddrLen),
         {"pci.bus", [](I& i, const string& v) { return readU32(i.pci.bus, v); },
          [](const I& i) { return onPci(i) ? asNumber(i.pci.bus) : optional<string>(); }},
         {"pci.device", [](I& i, const string& v) { return readU32(i.pci.device, v); },
          [](const I& i) { return onPci(i) ? asNumber(i.pci.device) : optional<string>(); }},
         {"pci.function", [](I& i, const string& v) { return readU32(i.pci.function, v); },
          [](const I& i) { return onPci(i) ? asNumber(i.pci.function) : optional<string>(); }},
         {"pci.irq", [](I& i, const string& v) { return readU32(i.pci.irq, v); },
          [](const I& i) { return onPci(i) ? asNumber(i.pci.irq) : optional<string>(); }},
         {"pci.mem-base", [](I& i, const string& v) { return text::parseU64(v, &i.pci.memBase); },
          [](const I& i) { return onPci(i) ? asHex(i.pci.memBase, 8) : optional<string>(); }},
         {"pci.mem-end", [](I& i, const string& v) { return text::parseU64(v, &i.pci.memEnd); },
          [](const I& i) { return onPci(i) ? asHex(i.pci.memEnd, 8) : optional<string>(); }},
         {"pci.config", readConfig, [](const I& i) { return asText(configName(i.pci.config)); }},
         {"driver.description", [](I& i, const string& v) { return readText(i.driver.description, v); },
          [](const I& i) { return nonEmpty(i.driver.description); }},
         {"driver.provider", [](I& i, const string& v) { return readText(i.driver.provider, v); },
          [](const I& i) { return nonEmpty(i.driver.provider); }},
         {"driver.date", [](I& i, const string& v) { return readText(i.driver.date, v); },
          [](const I& i) { return nonEmpty(i.driver.date); }},
         {"driver.version", [](I& i, const string& v) { return readText(i.driver.version, v); },
          [](const I& i) { return nonEmpty(i.driver.version); }},
         {"ip.v4", [](I& i, const string& v) { return readAddresses(i.ip.v4, v); },
          [](const I& i) { return asTokens(i.ip.v4); }},
         {"ip.gateways4", [](I& i, const string& v) { return readAddresses(i.ip.gateways4, v); },
          [](const I& i) { return asTokens(i.ip.gateways4); }},
         {"ip.v6", [](I& i, const string& v) { return readAddresses(i.ip.v6, v); },
          [](const I& i) { return asTokens(i.ip.v6); }},
         {"ip.gateways6", [](I& i, const string& v) { return readAddresses(i.ip.gateways6, v); },
          [](const I& i) { return asTokens(i.ip.gateways6); }},
         {"ip.dns", [](I& i, const string& v) { return readAddresses(i.ip.dns, v); },
          [](const I& i) { return asTokens(i.ip.dns); }},
         BOOL(I, "ip.dhcp", ip.dhcp),
         {"ip.dhcp4", [](I& i, const string& v) { return readAddress(i.ip.dhcp4, v); },
          [](const I& i) { return nonEmpty(i.ip.dhcp4); }},
         {"ip.dhcp6", [](I& i, const string& v) { return readAddress(i.ip.dhcp6, v); },
          [](const I& i) { return nonEmpty(i.ip.dhcp6); }},
         {"ip.info-dhcp", readInfoDhcp,
          [](const I& i) { return i.ip.infoDhcp ? asText(text::joinTokens(*i.ip.infoDhcp)) : optional<string>(); }}},
        {}};
    return table;
}

#undef TEXT
#undef U32
#undef HEX
#undef BOOL

}  // namespace sim
