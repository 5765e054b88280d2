/*
 * Turns the text of a machine file into a Host and a Host back into text. The reader goes line by
 * line: a header opens a section and adds the object it describes, and the assignments after it
 * are handed to that section's table until the next header. It also notes the line of each section
 * and key, so that checks made after the last line can still name a place. Once all lines are in,
 * ports are sorted, missing identities are filled in and references are checked, in that order.
 * Writing, linting and validating use the same tables and checks.
 */
#include "host/model_io.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

#include "host/driver_buffers.h"
#include "host/model_fields.h"
#include "host/text_format.h"

namespace sim {
namespace {

using text::formatValue;

// The text is a view into the caller's input, so it is valid only while that input lives. Numbers
// start at 1, which leaves 0 free to mean "no line" in Reader::fail.
struct Line {
    size_t number = 0;
    std::string_view text;
};

// Top is the state before the first header and has no entry in kSections, so a file cannot name
// it.
enum class SectionType {
    Top,
    Os,
    Agent,
    NicDriver,
    FcoeDriver,
    TeamDriver,
    Adapter,
    Port,
    Interface,
    Faults,
    FaultRuns
};

// When named is true, the header must carry exactly one name after the word; otherwise it must
// carry none.
struct SectionName {
    const char* word;
    SectionType type;
    bool named;
};
// A new section needs an entry here, a case in Reader::assign and a call in writeModel; if it adds
// an object, it also needs a case in Reader::open.
constexpr SectionName kSections[] = {
    {"os", SectionType::Os, false},
    {"agent-service", SectionType::Agent, false},
    {"nic-driver", SectionType::NicDriver, false},
    {"fcoe-driver", SectionType::FcoeDriver, false},
    {"team-driver", SectionType::TeamDriver, false},
    {"adapter", SectionType::Adapter, true},
    {"port", SectionType::Port, true},
    {"interface", SectionType::Interface, true},
    {"faults", SectionType::Faults, false},
    {"fault-runs", SectionType::FaultRuns, false},
};

// Splits "key = value" at the first '=' outside a quoted text.
bool splitAssignment(std::string_view line, std::string_view* key, std::string_view* value) {
    // Inside quotes an '=' belongs to the text. For `param.X = a=b` the key is "param.X" and the
    // value " a=b", since only the first '=' splits.
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted && c == '\\') {
            // Skips the character after a backslash, so an escaped quote does not end the quoted
            // text. Outside quotes a backslash is an ordinary character.
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == '=' && !quoted) {
            *key = text::trim(line.substr(0, i));
            *value = line.substr(i + 1);
            // A line such as "= 5" has no key and counts as malformed, like a line without any
            // '='.
            return !key->empty();
        }
    }
    return false;
}

}  // namespace

// Where each section and key of a machine file was written, for messages
// that name the line of a bad reference.
struct SourceMap {
    std::map<std::string, size_t> sections;                      // section label -> line
    std::map<std::pair<std::string, std::string>, size_t> keys;  // (section label, key) -> line

    // "line N: " of a key (or of its section when the key was left out).
    std::string at(const std::string& section, const std::string& key = {}) const {
        // The exact key is tried first, then the section, and an unknown section gives an empty
        // text. Callers can put the result in front of a message without checking it.
        auto found = keys.find({section, key});
        if (found != keys.end()) return "line " + std::to_string(found->second) + ": ";
        auto header = sections.find(section);
        return header != sections.end() ? "line " + std::to_string(header->second) + ": " : std::string();
    }
    // Tells a key that was written from one that merely holds its initial value. A device number
    // of 0 looks the same in the model either way.
    bool given(const std::string& section, const std::string& key) const { return keys.count({section, key}) != 0; }
};

namespace {

// These labels must equal the ones Reader::header builds with joinTokens, since they are the keys
// of SourceMap. If the two quoted a name differently, lookups would miss and given values would be
// taken for missing ones.
std::string adapterLabel(const Adapter& adapter) { return "adapter " + text::quoteToken(adapter.id); }
std::string portLabel(const Port& port) { return "port " + text::quoteToken(port.id()); }
std::string interfaceLabel(const Interface& iface) { return "interface " + text::quoteToken(iface.id); }

void collectProblems(const Host& host, const SourceMap* map, bool all, std::vector<std::string>* problems);

// Identities a hand-written machine leaves out are given as cnasim new
// gives them: device numbers in adapter order, the tools' port names from
// them, interface indexes from 2 (1 for the loopback).
void assignIdentities(Host* host, const SourceMap& map) {
    // All numbers in use are collected before any is handed out, so a port early in the list
    // cannot take one that a later port has been given. The second number of a port counts as
    // taken too.
    std::set<uint32_t> numbers;
    for (const Port& port : host->ports) {
        if (map.given(portLabel(port), "device-number")) numbers.insert(port.deviceNumber);
        if (port.nicDeviceNumber) numbers.insert(*port.nicDeviceNumber);
    }
    // The search only moves upwards. With three ports where the second is given 1, the first gets
    // 0 and the third gets 2.
    uint32_t next = 0;
    for (Port& port : host->ports) {
        if (!map.given(portLabel(port), "device-number")) {
            while (numbers.count(next) != 0) ++next;
            port.deviceNumber = next;
            numbers.insert(next);
        }
        // An eth-name given as an empty text stays empty; only a missing one is derived. This must
        // follow the numbering above, since the name is built from the final device number.
        if (!map.given(portLabel(port), "eth-name") && port.ethName.empty())
            port.ethName = "eth" + std::to_string(port.deviceNumber);
    }
    // The same two steps as for ports: first the given indexes, then the free ones.
    std::set<uint32_t> indexes;
    for (const Interface& iface : host->interfaces)
        if (map.given(interfaceLabel(iface), "if-index")) indexes.insert(iface.ifIndex);
    for (Interface& iface : host->interfaces) {
        if (map.given(interfaceLabel(iface), "if-index")) continue;
        // The first loopback takes 1 if nobody was given it, and every other interface starts
        // looking at 2. With a loopback, one interface given 2 and one without an index, the
        // results are 1, 2 and 3.
        uint32_t index = iface.kind == InterfaceKind::Loopback && indexes.count(1) == 0 ? 1 : 2;
        while (indexes.count(index) != 0) ++index;
        iface.ifIndex = index;
        indexes.insert(index);
    }
    // A separate pass, because the IPv6 index copies the IPv4 one and so needs it to be final.
    for (Interface& iface : host->interfaces)
        if (!map.given(interfaceLabel(iface), "ipv6-if-index")) iface.ipv6IfIndex = iface.ifIndex;
}

// Reads one file into one Host and is used once: its section state and its sets of seen names are
// not reset between runs. Host and map belong to the caller and must outlive it.
class Reader {
public:
    Reader(Host* host, SourceMap* map) : host_(host), map_(map) {}

    // Returns false at the first bad line, with what was read up to there left in the host. Size
    // and NUL bytes are checked before any line is looked at.
    bool run(std::string_view input, std::string* error) {
        if (input.size() > kMaxModelBytes) return fail(0, "the machine file is larger than 16 MiB", error);
        if (input.find('\0') != std::string_view::npos) return fail(0, "the machine file holds a NUL byte", error);
        size_t number = 0;
        size_t at = 0;
        // The last line counts with or without a newline. A text that ends in one gives a final
        // empty line, which is skipped, and an empty input gives one such line and then fails for
        // its missing format. The loop ends because at always moves past end.
        while (at <= input.size()) {
            size_t end = input.find('\n', at);
            if (end == std::string_view::npos) end = input.size();
            ++number;
            if (!line({number, input.substr(at, end - at)}, error)) return false;
            at = end + 1;
        }
        if (!sawFormat_) return fail(0, "no 'format = 1' line: not a machine file", error);
        return finish(error);
    }

private:
    Host* host_;
    SourceMap* map_;
    SectionType section_ = SectionType::Top;
    std::string sectionLabel_ = "top";
    // Holds the keys of the current section only and is cleared at each header, while
    // seenSections_ lasts for the whole file.
    std::unordered_set<std::string> seenKeys_;
    std::set<std::string> seenSections_;
    bool sawFormat_ = false;

    static bool fail(size_t line, const std::string& reason, std::string* error) {
        *error = line == 0 ? reason : "line " + std::to_string(line) + ": " + reason;
        return false;
    }

    bool line(const Line& line, std::string* error) {
        std::string_view body = text::trim(line.text);
        // Comment lines are dropped here and not kept in the model, so reading a file and writing
        // it again loses them.
        if (body.empty() || body.front() == '#') return true;
        if (body.front() == '[') return header(line.number, body, error);
        std::string_view key, rawValue;
        if (!splitAssignment(body, &key, &rawValue))
            return fail(line.number, "expected 'key = value' or '[section]'", error);
        std::string value, reason;
        if (!text::parseValue(rawValue, &value, &reason)) return fail(line.number, reason, error);
        std::string keyText(key);
        // Fault keys are left out of this test because they are compared after parsing, in assign,
        // where two spellings of the same fault count as one.
        if (section_ != SectionType::Faults && section_ != SectionType::FaultRuns && !seenKeys_.insert(keyText).second)
            return fail(line.number, "'" + keyText + "' given twice in [" + sectionLabel_ + "]", error);
        // Noted before the value is assigned. emplace keeps the first line if a key comes twice.
        map_->keys.emplace(std::make_pair(sectionLabel_, keyText), line.number);
        if (!assign(keyText, value, &reason)) return fail(line.number, reason, error);
        return true;
    }

    bool header(size_t number, std::string_view body, std::string* error) {
        // A lone "[" fails here too, so the body has at least two characters when the brackets are
        // cut off below.
        if (body.back() != ']') return fail(number, "a section header must end with ']'", error);
        if (!sawFormat_) return fail(number, "the file must begin with 'format = 1'", error);
        std::vector<std::string> tokens;
        std::string reason;
        // The header is split into tokens like a value, so a name that holds spaces can be quoted.
        if (!text::splitTokens(body.substr(1, body.size() - 2), &tokens, &reason)) return fail(number, reason, error);
        if (tokens.empty()) return fail(number, "empty section header", error);
        const SectionName* found = nullptr;
        for (const auto& entry : kSections)
            if (tokens[0] == entry.word) found = &entry;
        if (found == nullptr) return fail(number, "unknown section '" + tokens[0] + "'", error);
        if (tokens.size() != (found->named ? 2u : 1u))
            return fail(number,
                        found->named ? "[" + tokens[0] + "] needs one name" : "[" + tokens[0] + "] takes no name",
                        error);
        // The label is rebuilt from the tokens rather than copied from the line, so spacing inside
        // the brackets does not make two labels of one section.
        std::string label = text::joinTokens(tokens);
        if (!seenSections_.insert(label).second) return fail(number, "section [" + label + "] given twice", error);
        section_ = found->type;
        sectionLabel_ = label;
        map_->sections.emplace(label, number);
        seenKeys_.clear();
        // Comes after the label is stored and before any key of the section is read: assign works
        // on the last object of a list, and open is what puts it there.
        if (!open(found->type, found->named ? tokens[1] : std::string(), &reason)) return fail(number, reason, error);
        return true;
    }

    // Creates what the section describes, with its name filled in. The sections that fall to
    // default describe parts that a Host already has, so they need nothing.
    bool open(SectionType type, const std::string& name, std::string* reason) {
        switch (type) {
        case SectionType::Agent:
            // The header alone makes the service present, even if no key follows.
            host_->agent.present = true;
            break;
        case SectionType::Adapter: {
            Adapter adapter;
            adapter.id = name;
            // Only a starting value; a "serial" key in the section replaces it.
            adapter.serial = name;
            host_->adapters.push_back(adapter);
            break;
        }
        case SectionType::Port: {
            // The last slash separates the index, so an adapter id may hold slashes itself:
            // "a/b/1" is port 1 of adapter "a/b". A slash in front would leave the adapter id
            // empty and is refused.
            size_t slash = name.rfind('/');
            uint32_t index = 0;
            if (slash == std::string::npos || slash == 0 || !text::parseU32(name.substr(slash + 1), &index)) {
                *reason = "a port is named <adapter>/<index>, not '" + name + "'";
                return false;
            }
            Port port;
            // The adapter need not have been read yet. Whether it exists is checked at the end of
            // the file, which lets sections come in any order.
            port.adapterId = name.substr(0, slash);
            port.index = index;
            host_->ports.push_back(port);
            break;
        }
        case SectionType::Interface: {
            Interface iface;
            iface.id = name;
            host_->interfaces.push_back(iface);
            break;
        }
        default:
            break;
        }
        return true;
    }

    // Sends the key to the table of the current section. The back() calls are valid because a
    // header of these types has just added an object, and nothing else is added to that list
    // before the next header.
    bool assign(const std::string& key, const std::string& value, std::string* reason) {
        switch (section_) {
        case SectionType::Top:
            return top(key, value, reason);
        case SectionType::Os:
            return fields::assign(osFields(), host_->os, key, value, reason);
        case SectionType::Agent:
            return fields::assign(agentFields(), host_->agent, key, value, reason);
        case SectionType::NicDriver:
            return fields::assign(nicDriverFields(), host_->nicDriver, key, value, reason);
        case SectionType::FcoeDriver:
            return fields::assign(fcoeDriverFields(), host_->fcoeDriver, key, value, reason);
        case SectionType::TeamDriver:
            return fields::assign(teamDriverFields(), host_->teamDriver, key, value, reason);
        case SectionType::Adapter:
            return fields::assign(adapterFields(), host_->adapters.back(), key, value, reason);
        case SectionType::Port:
            return fields::assign(portFields(), host_->ports.back(), key, value, reason);
        case SectionType::Interface:
            return fields::assign(interfaceFields(), host_->interfaces.back(), key, value, reason);
        case SectionType::Faults: {
            FaultKey faultKey;
            if (!Faults::parseKey(key, &faultKey, reason)) return false;
            // Looks up the parsed key, not its text. This takes the place of the seenKeys_ test in
            // line().
            if (host_->faults.entries().count(faultKey) != 0) {
                *reason = "fault '" + faultKey.text() + "' given twice";
                return false;
            }
            return host_->faults.set(faultKey, value, reason);
        }
        case SectionType::FaultRuns: {
            // The matching runs a tool.* knob with after:N has seen; it
            // follows the knob's own entry in [faults].
            FaultKey faultKey;
            if (!Faults::parseKey(key, &faultKey, reason)) return false;
            uint32_t count = 0;
            if (!text::parseU32(text::trim(value), &count)) {
                *reason = "bad run count '" + value + "'";
                return false;
            }
            return host_->faults.setRunCount(faultKey, count, reason);
        }
        }
        return false;
    }

    // Handles the keys before the first header. "format" must come before everything else, so that
    // a file of a later format is refused before its contents are misread.
    bool top(const std::string& key, const std::string& value, std::string* reason) {
        if (key == "format") {
            uint32_t version = 0;
            if (!text::parseU32(value, &version) || version == 0) {
                *reason = "bad format number '" + value + "'";
                return false;
            }
            // Lower numbers pass, and only 0 and numbers above kFormatVersion are refused. Raising
            // the constant therefore keeps older files readable, and the code must still
            // understand them.
            if (version > kFormatVersion) {
                *reason = "the machine file has format " + value + ", written by a newer version (this one reads " +
                          std::to_string(kFormatVersion) + ")";
                return false;
            }
            sawFormat_ = true;
            return true;
        }
        if (!sawFormat_) {
            *reason = "the file must begin with 'format = 1'";
            return false;
        }
        if (key == "generation") {
            if (text::parseU64(value, &host_->generation)) return true;
            *reason = "bad generation '" + value + "'";
            return false;
        }
        *reason = "unknown key '" + key + "' before the first section";
        return false;
    }

    // The work that needs the whole file. Sorting comes first because device numbers are handed
    // out in port order, and the check comes last because its messages use the final model.
    bool finish(std::string* error) {
        // Ports in adapter order, then by index, whatever order the file used.
        std::map<std::string, size_t> position;
        for (size_t i = 0; i < host_->adapters.size(); ++i) position.emplace(host_->adapters[i].id, i);
        auto rank = [&](const Port& port) {
            auto it = position.find(port.adapterId);
            // A port of an unknown adapter gets a rank after all known ones and is reported
            // further down. With adapters A and B, ports written as B/0, A/1, A/0 end up as A/0,
            // A/1, B/0.
            return std::make_pair(it == position.end() ? position.size() : it->second, port.index);
        };
        std::stable_sort(host_->ports.begin(), host_->ports.end(),
                         [&](const Port& a, const Port& b) { return rank(a) < rank(b); });
        assignIdentities(host_, *map_);
        std::vector<std::string> problems;
        // Only the first problem is passed on. lintModel depends on this being the front of the
        // list.
        collectProblems(*host_, map_, false, &problems);
        if (problems.empty()) return true;
        *error = problems.front();
        return false;
    }
};

// The header must arrive quoted already, while the values are quoted here through formatValue, the
// counterpart of the parseValue used in reading.
void writeSection(std::string* out, const std::string& header,
                  const std::vector<std::pair<std::string, std::string>>& lines) {
    *out += "\n[" + header + "]\n";
    for (const auto& [key, value] : lines) *out += key + " = " + formatValue(value) + "\n";
}

// Every problem of the model's references and identities, each with the
// line it was written on when the source is known. `all` adds what a
// reader can live with but a tester wants to hear of: device numbers,
// interface indexes and MAC addresses used twice.
void collectProblems(const Host& host, const SourceMap* map, bool all, std::vector<std::string>* problems) {
    // Without a map the messages carry no line. This lets validateModel use the same checks on a
    // model that was not read from a file.
    auto at = [&](const std::string& section, const std::string& key = {}) {
        return map != nullptr ? map->at(section, key) : std::string();
    };
    auto add = [&](std::string text) { problems->push_back(std::move(text)); };
    std::set<std::pair<std::string, uint32_t>> positions;
    for (const auto& port : host.ports)
        if (!positions.insert({port.adapterId, port.index}).second)
            add(at(portLabel(port)) + "port " + port.id() + " given twice");
    std::set<std::string> seen;
    for (const auto& adapter : host.adapters)
        if (!seen.insert(adapter.id).second)
            add(at(adapterLabel(adapter)) + "adapter '" + adapter.id + "' given twice");
    std::set<std::string> portIds;
    for (const auto& port : host.ports) {
        if (host.findAdapter(port.adapterId) == nullptr)
            add(at(portLabel(port)) + "port " + port.id() + " names no adapter '" + port.adapterId + "'");
        // The id is recorded even if the adapter is missing, so one wrong adapter name does not
        // also produce complaints from the interfaces and teams that use the port.
        portIds.insert(port.id());
    }
    std::set<std::string> ids, guids, portsWithInterface;
    for (const auto& iface : host.interfaces) {
        const std::string label = interfaceLabel(iface);
        const std::string where = "interface " + iface.id + ": ";
        if (!ids.insert(iface.id).second) add(at(label) + "interface '" + iface.id + "' given twice");
        if (iface.guid.empty()) {
            // An empty guid is reported but not put in the set, so several interfaces without one
            // are not also called duplicates.
            add(at(label) + where + "no guid");
        } else if (!guids.insert(text::lower(iface.guid)).second) {
            add(at(label, "guid") + where + "guid " + iface.guid + " is used twice");
        }
        if (iface.kind == InterfaceKind::Port) {
            if (portIds.count(iface.port) == 0)
                add(at(label, "port") + where + "names no port '" + iface.port + "'");
            else if (!portsWithInterface.insert(iface.port).second)
                add(at(label, "port") + where + "port " + iface.port + " has two interfaces");
        }
        if (iface.kind == InterfaceKind::Team) {
            for (const auto& member : iface.members)
                if (portIds.count(member) == 0)
                    add(at(label, "members") + where + "member '" + member + "' is no port");
            // A team without an active member is fine; a named one must be in the team's own list.
            if (!iface.active.empty() &&
                std::find(iface.members.begin(), iface.members.end(), iface.active) == iface.members.end())
                add(at(label, "active") + where + "the active member '" + iface.active + "' is not a member");
        }
    }
    for (const auto& iface : host.interfaces) {
        if (iface.kind != InterfaceKind::Vlan) continue;
        // The carrier is looked up in the whole host, so it may stand after the VLAN in the file.
        // A VLAN on top of another VLAN is refused, as is one on a foreign or loopback interface.
        const Interface* carrier = host.findInterface(iface.carrier);
        if (carrier == nullptr || (carrier->kind != InterfaceKind::Team && carrier->kind != InterfaceKind::Port))
            add(at(interfaceLabel(iface), "carrier") + "interface " + iface.id + ": the carrier '" + iface.carrier +
                "' is no team or port interface");
    }
    if (!all) return;
    std::map<uint32_t, std::string> numbers;
    for (const auto& port : host.ports) {
        // Both device numbers of a port go into one map, so the first number of one port also
        // clashes with the second number of another. The first owner stays in the map and is named
        // in the message.
        auto note = [&](uint32_t number, const char* key) {
            auto [it, fresh] = numbers.emplace(number, port.id());
            if (!fresh)
                add(at(portLabel(port), key) + "port " + port.id() + ": device number " + std::to_string(number) +
                    " is already that of port " + it->second);
        };
        note(port.deviceNumber, "device-number");
        if (port.nicDeviceNumber) note(*port.nicDeviceNumber, "nic-device-number");
    }
    std::map<uint32_t, std::string> indexes;
    for (const auto& iface : host.interfaces) {
        auto [it, fresh] = indexes.emplace(iface.ifIndex, iface.id);
        if (!fresh)
            add(at(interfaceLabel(iface), "if-index") + "interface " + iface.id + ": interface index " +
                std::to_string(iface.ifIndex) + " is already that of interface " + it->second);
    }
    // Ports and foreign interfaces share one map, with ports entered first, so a clash between the
    // two is reported at the interface. Other kinds are not compared.
    std::map<MacAddress, std::string> macs;
    for (const auto& port : host.ports) {
        auto [it, fresh] = macs.emplace(port.mac, "port " + port.id());
        if (!fresh)
            add(at(portLabel(port), "mac") + "port " + port.id() + ": MAC address " + text::formatMac(port.mac) +
                " is already that of " + it->second);
    }
    for (const auto& iface : host.interfaces) {
        if (iface.kind != InterfaceKind::Foreign) continue;
        auto [it, fresh] = macs.emplace(iface.mac, "interface " + iface.id);
        if (!fresh)
            add(at(interfaceLabel(iface), "mac") + "interface " + iface.id + ": MAC address " +
                text::formatMac(iface.mac) + " is already that of " + it->second);
    }
}

}  // namespace

// Starts from a fresh Host, so nothing of the earlier contents remains. After a false result the
// host is partly filled and should not be used.
bool readModel(std::string_view text, Host* host, std::string* error) {
    *host = Host{};
    SourceMap map;
    Reader reader(host, &map);
    return reader.run(text, error);
}

// Returns all problems, and an empty list when there are none. A file that stops at a bad line
// gives just that one message.
std::vector<std::string> lintModel(std::string_view text) {
    Host host;
    SourceMap map;
    Reader reader(&host, &map);
    std::string error;
    if (!reader.run(text, &error)) {
        // A problem of the references is found once the whole file is read,
        // and the others are listed with it; a line that does not read ends
        // the reading there.
        std::vector<std::string> references;
        // Runs the same check as finish() on the same data, so its first message equals the error
        // if reading got that far. If it differs, a line was bad and the host is incomplete;
        // references to sections not yet read would then show up as false alarms.
        collectProblems(host, &map, false, &references);
        if (references.empty() || references.front() != error) return {error};
    }
    std::vector<std::string> problems;
    // Includes the reference problems again, now followed by the duplicate numbers, indexes and
    // MAC addresses.
    collectProblems(host, &map, true, &problems);
    return problems;
}

// Gives the first problem only and passes no map, so the message has no line number. Duplicate
// device numbers, interface indexes and MAC addresses do not fail it.
bool validateModel(const Host& host, std::string* error) {
    std::vector<std::string> problems;
    collectProblems(host, nullptr, false, &problems);
    if (problems.empty()) return true;
    *error = problems.front();
    return false;
}

std::string writeModel(const Host& host) {
    // The format line has to precede every section, as the reader refuses a header that comes
    // before it.
    std::string out =
        "# A simulated machine for netzelapi (see docs/simulated-machine.md).\n"
        "format = " +
        std::to_string(kFormatVersion) +
        "\n"
        "generation = " +
        std::to_string(host.generation) + "\n";
    writeSection(&out, "os", fields::write(osFields(), host.os));
    // Left out when absent, because the header by itself would make the service present on the
    // next read.
    if (host.agent.present) writeSection(&out, "agent-service", fields::write(agentFields(), host.agent));
    writeSection(&out, "nic-driver", fields::write(nicDriverFields(), host.nicDriver));
    writeSection(&out, "fcoe-driver", fields::write(fcoeDriverFields(), host.fcoeDriver));
    writeSection(&out, "team-driver", fields::write(teamDriverFields(), host.teamDriver));
    for (const auto& adapter : host.adapters) {
        writeSection(&out, "adapter " + text::quoteToken(adapter.id), fields::write(adapterFields(), adapter));
        // Each port follows its adapter, the same order that finish() sorts into, so reading and
        // writing again does not move sections around.
        for (const Port* port : host.portsOf(adapter.id))
            writeSection(&out, "port " + text::quoteToken(port->id()), fields::write(portFields(), *port));
    }
    for (const auto& iface : host.interfaces)
        writeSection(&out, "interface " + text::quoteToken(iface.id), fields::write(interfaceFields(), iface));
    // Faults come before their run counts, since a count belongs to an entry that must already be
    // set when the file is read.
    if (!host.faults.empty()) {
        out += "\n[faults]\n";
        for (const auto& [key, value] : host.faults.entries()) out += key.text() + " = " + formatValue(value) + "\n";
    }
    if (!host.faults.runCounts().empty()) {
        out += "\n[fault-runs]\n";
        for (const auto& [key, count] : host.faults.runCounts())
            out += key.text() + " = " + std::to_string(count) + "\n";
    }
    return out;
}

}  // namespace sim
