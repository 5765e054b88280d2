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

struct Line {
    size_t number = 0;
    std::string_view text;
};

enum class SectionType { Top, Os, Agent, NicDriver, FcoeDriver, TeamDriver, Adapter, Port, Interface, Faults };

struct SectionName {
    const char* word;
    SectionType type;
    bool named;
};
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
};

// Splits "key = value" at the first '=' outside a quoted text.
bool splitAssignment(std::string_view line, std::string_view* key, std::string_view* value) {
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted && c == '\\') {
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == '=' && !quoted) {
            *key = text::trim(line.substr(0, i));
            *value = line.substr(i + 1);
            return !key->empty();
        }
    }
    return false;
}

class Reader {
public:
    explicit Reader(Host* host) : host_(host) {}

    bool run(std::string_view input, std::string* error) {
        if (input.size() > kMaxModelBytes) return fail(0, "the machine file is larger than 16 MiB", error);
        if (input.find('\0') != std::string_view::npos) return fail(0, "the machine file holds a NUL byte", error);
        size_t number = 0;
        size_t at = 0;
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
    SectionType section_ = SectionType::Top;
    std::string sectionLabel_ = "top";
    std::unordered_set<std::string> seenKeys_;
    std::set<std::string> seenSections_;
    bool sawFormat_ = false;

    static bool fail(size_t line, const std::string& reason, std::string* error) {
        *error = line == 0 ? reason : "line " + std::to_string(line) + ": " + reason;
        return false;
    }

    bool line(const Line& line, std::string* error) {
        std::string_view body = text::trim(line.text);
        if (body.empty() || body.front() == '#') return true;
        if (body.front() == '[') return header(line.number, body, error);
        std::string_view key, rawValue;
        if (!splitAssignment(body, &key, &rawValue))
            return fail(line.number, "expected 'key = value' or '[section]'", error);
        std::string value, reason;
        if (!text::parseValue(rawValue, &value, &reason)) return fail(line.number, reason, error);
        std::string keyText(key);
        if (section_ != SectionType::Faults && !seenKeys_.insert(keyText).second)
            return fail(line.number, "'" + keyText + "' given twice in [" + sectionLabel_ + "]", error);
        if (!assign(keyText, value, &reason)) return fail(line.number, reason, error);
        return true;
    }

    bool header(size_t number, std::string_view body, std::string* error) {
        if (body.back() != ']') return fail(number, "a section header must end with ']'", error);
        if (!sawFormat_) return fail(number, "the file must begin with 'format = 1'", error);
        std::vector<std::string> tokens;
        std::string reason;
        if (!text::splitTokens(body.substr(1, body.size() - 2), &tokens, &reason)) return fail(number, reason, error);
        if (tokens.empty()) return fail(number, "empty section header", error);
        const SectionName* found = nullptr;
        for (const auto& entry : kSections)
            if (tokens[0] == entry.word) found = &entry;
        if (found == nullptr) return fail(number, "unknown section '" + tokens[0] + "'", error);
        if (tokens.size() != (found->named ? 2u : 1u))
            return fail(number, found->named ? "[" + tokens[0] + "] needs one name" : "[" + tokens[0] + "] takes no name",
                        error);
        std::string label = text::joinTokens(tokens);
        if (!seenSections_.insert(label).second) return fail(number, "section [" + label + "] given twice", error);
        section_ = found->type;
        sectionLabel_ = label;
        seenKeys_.clear();
        if (!open(found->type, found->named ? tokens[1] : std::string(), &reason)) return fail(number, reason, error);
        return true;
    }

    bool open(SectionType type, const std::string& name, std::string* reason) {
        switch (type) {
        case SectionType::Agent:
            host_->agent.present = true;
            break;
        case SectionType::Adapter: {
            Adapter adapter;
            adapter.id = name;
            adapter.serial = name;
            host_->adapters.push_back(adapter);
            break;
        }
        case SectionType::Port: {
            size_t slash = name.rfind('/');
            uint32_t index = 0;
            if (slash == std::string::npos || slash == 0 || !text::parseU32(name.substr(slash + 1), &index)) {
                *reason = "a port is named <adapter>/<index>, not '" + name + "'";
                return false;
            }
            Port port;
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

    bool assign(const std::string& key, const std::string& value, std::string* reason) {
        switch (section_) {
        case SectionType::Top: return top(key, value, reason);
        case SectionType::Os: return fields::assign(osFields(), host_->os, key, value, reason);
        case SectionType::Agent: return fields::assign(agentFields(), host_->agent, key, value, reason);
        case SectionType::NicDriver: return fields::assign(nicDriverFields(), host_->nicDriver, key, value, reason);
        case SectionType::FcoeDriver: return fields::assign(fcoeDriverFields(), host_->fcoeDriver, key, value, reason);
        case SectionType::TeamDriver: return fields::assign(teamDriverFields(), host_->teamDriver, key, value, reason);
        case SectionType::Adapter: return fields::assign(adapterFields(), host_->adapters.back(), key, value, reason);
        case SectionType::Port: return fields::assign(portFields(), host_->ports.back(), key, value, reason);
        case SectionType::Interface:
            return fields::assign(interfaceFields(), host_->interfaces.back(), key, value, reason);
        case SectionType::Faults: {
            FaultKey faultKey;
            if (!Faults::parseKey(key, &faultKey, reason)) return false;
            if (host_->faults.entries().count(faultKey) != 0) {
                *reason = "fault '" + faultKey.text() + "' given twice";
                return false;
            }
            return host_->faults.set(faultKey, value, reason);
        }
        }
        return false;
    }

    bool top(const std::string& key, const std::string& value, std::string* reason) {
        if (key == "format") {
            uint32_t version = 0;
            if (!text::parseU32(value, &version) || version == 0) {
                *reason = "bad format number '" + value + "'";
                return false;
            }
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

    bool finish(std::string* error) {
        // Ports in adapter order, then by index, whatever order the file used.
        std::map<std::string, size_t> position;
        for (size_t i = 0; i < host_->adapters.size(); ++i) position.emplace(host_->adapters[i].id, i);
        auto rank = [&](const Port& port) {
            auto it = position.find(port.adapterId);
            return std::make_pair(it == position.end() ? position.size() : it->second, port.index);
        };
        std::stable_sort(host_->ports.begin(), host_->ports.end(),
                         [&](const Port& a, const Port& b) { return rank(a) < rank(b); });
        return validateModel(*host_, error);
    }

};

void writeSection(std::string* out, const std::string& header, const std::vector<std::pair<std::string, std::string>>& lines) {
    *out += "\n[" + header + "]\n";
    for (const auto& [key, value] : lines) *out += key + " = " + formatValue(value) + "\n";
}

bool checkReferences(const Host& host, std::string* error) {
    std::set<std::string> seen;
    for (const auto& adapter : host.adapters)
        if (!seen.insert(adapter.id).second) {
            *error = "adapter '" + adapter.id + "' given twice";
            return false;
        }
    std::set<std::string> portIds;
    for (const auto& port : host.ports) {
        if (host.findAdapter(port.adapterId) == nullptr) {
            *error = "port " + port.id() + " names no adapter '" + port.adapterId + "'";
            return false;
        }
        portIds.insert(port.id());
    }
    std::set<std::string> ids, guids, portsWithInterface;
    for (const auto& iface : host.interfaces) {
        const std::string where = "interface " + iface.id + ": ";
        if (!ids.insert(iface.id).second) {
            *error = "interface '" + iface.id + "' given twice";
            return false;
        }
        if (iface.guid.empty()) {
            *error = where + "no guid";
            return false;
        }
        if (!guids.insert(text::lower(iface.guid)).second) {
            *error = where + "guid " + iface.guid + " is used twice";
            return false;
        }
        if (iface.kind == InterfaceKind::Port) {
            if (portIds.count(iface.port) == 0) {
                *error = where + "names no port '" + iface.port + "'";
                return false;
            }
            if (!portsWithInterface.insert(iface.port).second) {
                *error = where + "port " + iface.port + " has two interfaces";
                return false;
            }
        }
        if (iface.kind == InterfaceKind::Team) {
            for (const auto& member : iface.members)
                if (portIds.count(member) == 0) {
                    *error = where + "member '" + member + "' is no port";
                    return false;
                }
            if (!iface.active.empty() &&
                std::find(iface.members.begin(), iface.members.end(), iface.active) == iface.members.end()) {
                *error = where + "the active member '" + iface.active + "' is not a member";
                return false;
            }
        }
    }
    for (const auto& iface : host.interfaces) {
        if (iface.kind != InterfaceKind::Vlan) continue;
        const Interface* carrier = host.findInterface(iface.carrier);
        if (carrier == nullptr || (carrier->kind != InterfaceKind::Team && carrier->kind != InterfaceKind::Port)) {
            *error = "interface " + iface.id + ": the carrier '" + iface.carrier + "' is no team or port interface";
            return false;
        }
    }
    return true;
}

}  // namespace

bool readModel(std::string_view text, Host* host, std::string* error) {
    *host = Host{};
    Reader reader(host);
    return reader.run(text, error);
}

bool validateModel(const Host& host, std::string* error) {
    std::set<std::pair<std::string, uint32_t>> positions;
    for (const auto& port : host.ports)
        if (!positions.insert({port.adapterId, port.index}).second) {
            *error = "port " + port.id() + " given twice";
            return false;
        }
    return checkReferences(host, error);
}

std::string writeModel(const Host& host) {
    std::string out =
        "# A simulated machine for netzelapi (see docs/simulated-machine.md).\n"
        "format = " + std::to_string(kFormatVersion) + "\n"
        "generation = " + std::to_string(host.generation) + "\n";
    writeSection(&out, "os", fields::write(osFields(), host.os));
    if (host.agent.present) writeSection(&out, "agent-service", fields::write(agentFields(), host.agent));
    writeSection(&out, "nic-driver", fields::write(nicDriverFields(), host.nicDriver));
    writeSection(&out, "fcoe-driver", fields::write(fcoeDriverFields(), host.fcoeDriver));
    writeSection(&out, "team-driver", fields::write(teamDriverFields(), host.teamDriver));
    for (const auto& adapter : host.adapters) {
        writeSection(&out, "adapter " + text::quoteToken(adapter.id), fields::write(adapterFields(), adapter));
        for (const Port* port : host.portsOf(adapter.id))
            writeSection(&out, "port " + text::quoteToken(port->id()), fields::write(portFields(), *port));
    }
    for (const auto& iface : host.interfaces)
        writeSection(&out, "interface " + text::quoteToken(iface.id), fields::write(interfaceFields(), iface));
    if (!host.faults.empty()) {
        out += "\n[faults]\n";
        for (const auto& [key, value] : host.faults.entries()) out += key.text() + " = " + formatValue(value) + "\n";
    }
    return out;
}

}  // namespace sim
