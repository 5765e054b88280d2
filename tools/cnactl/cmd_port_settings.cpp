// cnactl port P settings | get NAME | set NAME VALUE...
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "errors.h"
#include "handles.h"
#include "log_tap.h"
#include "port_commands.h"
#include "settings_table.h"
#include "words.h"

namespace cnactl {
namespace {

// Opening the port happens outside the per-setting handling, so a port that cannot be opened fails
// the whole command, while a failed setting only fills its own entry.
View settingsView(const PortSpec& selector) {
    PortHandle port(selector);
    Json json;
    {
        // The inner block ends the note before the view is returned, so the waiting line is wiped
        // before the caller gets the result.
        WaitNote note("reading driver settings of " + port.name());
        for (const auto& row : settingRows()) {
            try {
                json[settingKey(row.name)] = row.get(port);
            } catch (const StatusError& error) {
                // A setting the port cannot report shows why, and the
                // other settings are still shown.
                json[settingKey(row.name)] = partError(error);
            }
        }
    }
    return {json, "Settings of port " + port.name()};
}

// Shared by get and set, so both report a setting in the same shape.
View settingView(const PortHandle& port, const SettingRow& row, const Json& value) {
    Json json;
    json["port"] = port.name();
    json["setting"] = row.name;
    json["value"] = value;
    return {json, ""};
}

// The name is checked and looked up before the port is opened, so a missing name is reported
// without touching the adapter.
View getView(const PortSpec& selector, const std::string& name) {
    if (name.empty()) throw UsageError("get: which setting? one of " + settingNames());
    const SettingRow& row = findSetting(name);
    PortHandle port(selector);
    WaitNote note("reading " + std::string(row.name) + " of " + port.name());
    return settingView(port, row, row.get(port));
}

// What the driver answered to a refused write reaches only the library's
// event log, at error level: read back while the setting changes, so that
// a refusal shows the driver's answer beside the status.
std::vector<std::string> driverAnswers(LogTap& tap) {
    std::vector<std::string> found;
    for (const std::string& line : tap.newLines()) {
        // Both phrases are searched from the function name onward, so one standing before it does
        // not count. The kept text starts at the name: "x tvnicWriteWParamVal(a) answered 5"
        // yields "tvnicWriteWParamVal(a) answered 5".
        size_t at = line.find("tvnicWriteWParamVal");
        if (at != std::string::npos && (line.find(" answered ", at) != std::string::npos ||
                                        line.find(" gave no answer ", at) != std::string::npos))
            found.push_back(line.substr(at));
    }
    return found;
}

// The setting is read back after the change, so what is shown is what the
// port now reports; a value that did not take is an error.
View setView(const PortSpec& selector, const std::string& name, const std::vector<std::string>& values, bool demo) {
    if (name.empty()) throw UsageError("set: missing SETTING (one of " + settingNames() + ")");
    const SettingRow& row = findSetting(name);
    if (values.empty())
        throw UsageError("set: missing VALUE for " + std::string(row.name) + " (" + std::string(row.forms) + ")");
    PortHandle port(selector);
    Json asked;
    {
        // Must exist before the write, since the answers are read from the lines that arrive
        // through it.
        LogTap tap(kLogErrorLevel);
        try {
            asked = row.set(port, values);
        } catch (const StatusError&) {
            // The lines are collected before the tap is restored. The bare throw then passes on
            // the same error, so the answers only add to it.
            std::vector<std::string> answers = driverAnswers(tap);
            tap.restore();
            for (const std::string& answer : answers) std::cerr << "cnactl: " << answer << '\n';
            throw;
        }
    }
    // Outside the try block: a failed read-back raises its own error, without driver answers.
    Json inForce = row.get(port);
    View shown = settingView(port, row, inForce);
    // The view is passed by value, so the error can carry a copy and this one can still be
    // returned.
    requireApplied(port.label(), std::string(row.name), asked, inForce, demo ? row.demoReason : std::string_view(),
                   shown);
    return shown;
}

std::string settingsFooter() {
    std::string text = "Settings and their values:\n";
    for (const auto& row : settingRows())
        text += "  " + std::string(row.name) + ": " + std::string(row.help) + "; " + std::string(row.forms) + "\n";
    text += "A setting that reads back other than asked exits with 75 and says what is in force.";
    return text;
}

struct SettingArguments {
    std::string name;
    std::vector<std::string> values;
};

// The parts of `asked` the value read back does not match, and what is
// there instead; false when it matches.
bool differences(const Json& asked, const Json& actual, Json* wanted, Json* found) {
    // Objects are compared key by key, and only differing keys are kept: asked {"rx":512,"tx":256}
    // against {"rx":512,"tx":128} gives wanted {"tx":256} and found {"tx":128}. Keys present only
    // in the actual value are ignored, and a missing one compares as null.
    if (asked.is_object() && actual.is_object()) {
        bool any = false;
        for (const auto& [key, value] : asked.items()) {
            Json w, f;
            if (!differences(value, actual.contains(key) ? actual.at(key) : Json(), &w, &f)) continue;
            (*wanted)[key] = w;
            (*found)[key] = f;
            any = true;
        }
        return any;
    }
    if (asked == actual) return false;
    *wanted = asked;
    *found = actual;
    return true;
}

}  // namespace

WaitNote::WaitNote(const std::string& text) {
    // Without a terminal on stderr nothing is printed and length_ is not set, which the destructor
    // takes as nothing to erase.
    if (::isatty(STDERR_FILENO) == 0) return;
    std::string line = "cnactl: " + text + " ...";
    length_ = line.size();
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

WaitNote::~WaitNote() {
    if (length_ == 0) return;
    // Overwrites the note with as many spaces as it had bytes, 13 for "cnactl: x ...", and returns
    // to column one.
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(length_), "");
    std::fflush(stderr);
}

// Returns quietly when everything asked for is in force. Otherwise the message names only the
// differing parts, while the error carries both full values and the view.
void requireApplied(const std::string& subject, const std::string& what, const Json& asked, const Json& inForce,
                    std::string_view reason, View shown) {
    Json wanted, found;
    if (!differences(asked, inForce, &wanted, &found)) return;
    std::string message = subject + ": " + what + " did not take effect: asked for " + compactText(wanted) +
                          ", in force " + compactText(found);
    message += reason.empty() ? std::string("; the port reads back another value") : "; " + std::string(reason);
    throw NotAppliedError(message, asked, inForce, std::move(shown));
}

void addPortSettingCommands(CLI::App* port, Commands& commands, const SharedPortArguments& args) {
    CLI::App* settings = port->add_subcommand("settings", "Show every setting of the port");
    commands.bind(settings, [args] { return settingsView(args->requireSpec()); });

    // Parsing fills this after the function has returned, so the callbacks share ownership to keep
    // it alive.
    auto setting = std::make_shared<SettingArguments>();
    CLI::App* get = port->add_subcommand("get", "Show one setting of the port");
    get->add_option("SETTING", setting->name, "Setting name: " + settingNames());
    get->footer(settingsFooter());
    commands.bind(get, [args, setting] { return getView(args->requireSpec(), setting->name); });

    CLI::App* set = port->add_subcommand("set", "Change one setting of the port and show it as read back");
    set->add_option("SETTING", setting->name, "Setting name: " + settingNames());
    set->add_option("VALUE", setting->values, "The new value, or FIELD=VALUE pairs");
    set->footer(settingsFooter());
    // Commands is held by reference and must outlive the callback; demo mode is read when the
    // command runs, not at registration.
    commands.bind(set, [args, setting, &commands] {
        return setView(args->requireSpec(), setting->name, setting->values, commands.demo());
    });
}

}  // namespace cnactl
