// fault list | areas | set | clear: the machine's fault overlay.
#include <algorithm>
#include <iomanip>
#include <iostream>
#include <string>

#include "cnasim.h"
#include "host/text_format.h"

namespace cnasim {
namespace {

using nlohmann::json;

// The words of the command line as one address. A first word with blanks
// in it is the whole address as written in the machine file ("wmi.query
// X"); otherwise a word with blanks (an instance name) is one argument.
sim::FaultKey keyOf(const std::vector<std::string>& words) {
    sim::FaultKey key;
    std::string error;
    std::string address = sim::text::joinTokens(words);
    if (!words.empty() && words[0].find(' ') != std::string::npos) {
        std::vector<std::string> rest(words.begin() + 1, words.end());
        address = words[0] + (rest.empty() ? "" : " " + sim::text::joinTokens(rest));
    }
    if (!sim::Faults::parseKey(address, &key, &error))
        throw Failure(kExitUsage, error + " ('cnasim fault DIR areas' lists them)");
    return key;
}

// `badValue` set by the edit: the change was refused for its value.
void change(const std::string& dir, const sim::HostStore::Change& edit, const bool* badValue = nullptr) {
    sim::HostStore store(dir);
    sim::StoreResult result = store.update(edit);
    if (result.ok()) return;
    if (result.status == sim::StoreStatus::Refused && badValue != nullptr && *badValue)
        throw Failure(kExitData, result.message);
    throw Failure(exitFor(result.status), result.message);
}

}  // namespace

void faultList(const std::string& dir, const Output& output) {
    auto snapshot = loadMachine(dir);
    const auto& entries = snapshot->host().faults.entries();
    if (output.json) {
        json list = json::array();
        for (const auto& [key, value] : entries)
            list.push_back({{"area", key.area}, {"args", key.args}, {"value", value}});
        return printJson({{"faults", list}}, output);
    }
    if (entries.empty()) std::cout << "no faults set\n";
    for (const auto& [key, value] : entries) std::cout << key.text() << " = " << value << "\n";
}

void faultAreas(const Output& output) {
    if (output.json) {
        json list = json::array();
        for (const auto& area : sim::faultCatalogue())
            list.push_back({{"area", area.area}, {"arguments", area.arguments}, {"values", area.values}});
        return printJson({{"areas", list}}, output);
    }
    std::cout
        << "<ref> names an interface (its id, GUID or NDIS name), a port (ADAPTER/INDEX), an instance name, or *.\n\n";
    // An argument text longer than its column still keeps two blanks
    // before the values.
    for (const auto& area : sim::faultCatalogue()) {
        std::string arguments = area.arguments;
        arguments.resize(std::max<size_t>(40, arguments.size() + 2), ' ');
        std::cout << std::left << std::setw(22) << area.area << arguments << area.values << "\n";
    }
}

void faultSet(const std::string& dir, const std::vector<std::string>& words) {
    std::vector<std::string> address(words.begin(), words.end() - 1);
    const std::string& value = words.back();
    sim::FaultKey key = keyOf(address);
    std::string error;
    if (!sim::Faults::checkValue(key, value, &error)) throw Failure(kExitData, error);
    // Whether the arguments name things the machine has is decided on the
    // machine the change is made to.
    bool badValue = false;
    change(
        dir,
        [&](sim::Host& host, std::string* reason) {
            if (!sim::Faults::checkByHand(host, key, value, reason)) {
                badValue = true;
                return false;
            }
            return host.faults.set(key, value, reason);
        },
        &badValue);
    std::cout << "set " << key.text() << " = " << value << "\n";
}

void faultClear(const std::string& dir, const std::vector<std::string>& words, bool all) {
    if (all) {
        change(dir, [](sim::Host& host, std::string*) {
            host.faults.clearAll();
            return true;
        });
        std::cout << "cleared every fault\n";
        return;
    }
    sim::FaultKey key = keyOf(words);
    // Clearing what is not set leaves the machine as it is and is no error:
    // the knob is clear either way.
    if (loadMachine(dir)->host().faults.entries().count(key) == 0) {
        std::cout << "no fault " << key.text() << " was set; nothing to clear\n";
        return;
    }
    change(dir, [&](sim::Host& host, std::string*) {
        host.faults.clear(key);
        return true;
    });
    std::cout << "cleared " << key.text() << "\n";
}

}  // namespace cnasim
