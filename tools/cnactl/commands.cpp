/*
 * Looks up the action bound to a parsed command and gathers fields that could not be read, so that
 * objects sharing a field and a reason end up in one line.
 */
#include "commands.h"

namespace cnactl {

const Action* Commands::actionFor(const CLI::App* command) const {
    auto found = actions_.find(command);
    return found == actions_.end() ? nullptr : &found->second;
}

void Commands::noteUnavailable(const std::string& field, const std::string& reason, const std::string& object) {
    // notes() splits this key at its first ": ", so a field must not contain that pair itself,
    // while a reason may.
    std::string key = field + ": " + reason;
    for (auto& [text, objects] : notes_) {
        if (text != key) continue;
        objects.push_back(object);
        return;
    }
    notes_.push_back({key, {object}});
}

std::vector<std::string> Commands::notes() const {
    std::vector<std::string> lines;
    for (const auto& [text, objects] : notes_) {
        std::string list;
        for (const auto& object : objects) list += (list.empty() ? "" : ", ") + object;
        size_t colon = text.find(": ");
        lines.push_back(text.substr(0, colon) + " of " + list + " not shown: " + text.substr(colon + 2));
    }
    return lines;
}

}  // namespace cnactl
