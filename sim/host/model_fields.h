// The keys of each section of the machine file, with how each is read into
// the model and written back. One table per section keeps the reader and
// the writer in step.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/model.h"

namespace sim::fields {

using Lines = std::vector<std::pair<std::string, std::string>>;

template <typename T>
struct Field {
    const char* key;
    bool (*read)(T&, const std::string& value);
    std::optional<std::string> (*write)(const T&);  // nothing: the key is not written
};

// Keys that share a prefix ("param.JumboPacket"): the name after the prefix
// is passed on.
template <typename T>
struct Family {
    const char* prefix;
    bool (*read)(T&, const std::string& name, const std::string& value);
    Lines (*write)(const T&);
};

template <typename T>
struct Table {
    std::vector<Field<T>> fields;
    std::vector<Family<T>> families;
};

// The position of each key in the table (there is one table per section
// type, so one index per T).
template <typename T>
const std::unordered_map<std::string_view, size_t>& keyIndex(const Table<T>& table) {
    static const std::unordered_map<std::string_view, size_t> index = [&] {
        std::unordered_map<std::string_view, size_t> out;
        for (size_t i = 0; i < table.fields.size(); ++i) out.emplace(table.fields[i].key, i);
        return out;
    }();
    return index;
}

template <typename T>
bool assign(const Table<T>& table, T& target, const std::string& key, const std::string& value, std::string* reason) {
    const auto& index = keyIndex(table);
    if (auto it = index.find(key); it != index.end()) {
        if (table.fields[it->second].read(target, value)) return true;
        *reason = "bad value '" + value + "' for '" + key + "'";
        return false;
    }
    for (const auto& family : table.families) {
        std::string prefix = family.prefix;
        if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0) continue;
        if (family.read(target, key.substr(prefix.size()), value)) return true;
        *reason = "bad key or value '" + key + " = " + value + "'";
        return false;
    }
    *reason = "unknown key '" + key + "'";
    return false;
}

template <typename T>
Lines write(const Table<T>& table, const T& source) {
    Lines lines;
    for (const auto& field : table.fields)
        if (auto value = field.write(source)) lines.emplace_back(field.key, *value);
    for (const auto& family : table.families)
        for (auto& line : family.write(source)) lines.emplace_back(family.prefix + line.first, line.second);
    return lines;
}

}  // namespace sim::fields

namespace sim {

const fields::Table<OsInfo>& osFields();
const fields::Table<AgentService>& agentFields();
const fields::Table<NicDriver>& nicDriverFields();
const fields::Table<FcoeDriver>& fcoeDriverFields();
const fields::Table<TeamDriver>& teamDriverFields();
const fields::Table<Adapter>& adapterFields();
const fields::Table<Port>& portFields();
const fields::Table<Interface>& interfaceFields();

}  // namespace sim
