// cnactl port P settings | get NAME | set NAME VALUE...
#include <algorithm>

#include "errors.h"
#include "handles.h"
#include "port_commands.h"
#include "settings_table.h"

namespace cnactl {
namespace {

// A setting the port cannot report shows why, and the other settings are
// still shown.
Json errorJson(const StatusError& error) {
    Json json;
    json["status"] = error.status();
    json["error"] = describeStatus(error.status());
    return json;
}

std::string jsonKey(std::string_view name) {
    std::string key(name);
    std::replace(key.begin(), key.end(), '-', '_');
    return key;
}

View settingsView(const PortSpec& selector) {
    PortHandle port(selector);
    Json json;
    for (const auto& row : settingRows()) {
        try {
            json[jsonKey(row.name)] = row.get(port);
        } catch (const StatusError& error) {
            json[jsonKey(row.name)] = errorJson(error);
        }
    }
    return {json, "Settings of port " + port.name()};
}

View settingView(const PortHandle& port, const SettingRow& row) {
    Json json;
    json["port"] = port.name();
    json["setting"] = row.name;
    json["value"] = row.get(port);
    return {json, ""};
}

View getView(const PortSpec& selector, const std::string& name) {
    const SettingRow& row = findSetting(name);
    PortHandle port(selector);
    return settingView(port, row);
}

// The setting is read back after the change, so what is shown is what the
// port now reports.
View setView(const PortSpec& selector, const std::string& name, const std::vector<std::string>& values) {
    const SettingRow& row = findSetting(name);
    PortHandle port(selector);
    row.set(port, values);
    return settingView(port, row);
}

std::string settingsFooter() {
    std::string text = "Settings and their values:\n";
    for (const auto& row : settingRows())
        text += "  " + std::string(row.name) + ": " + std::string(row.help) + "; " + std::string(row.forms) + "\n";
    return text;
}

struct SettingArguments {
    std::string name;
    std::vector<std::string> values;
};

}  // namespace

void addPortSettingCommands(CLI::App* port, Commands& commands, const SharedPortArguments& args) {
    CLI::App* settings = port->add_subcommand("settings", "Show every setting of the port");
    commands.bind(settings, [args] { return settingsView(args->requireSpec()); });

    auto setting = std::make_shared<SettingArguments>();
    CLI::App* get = port->add_subcommand("get", "Show one setting of the port");
    get->add_option("setting", setting->name, "Setting name: " + settingNames())->required();
    get->footer(settingsFooter());
    commands.bind(get, [args, setting] { return getView(args->requireSpec(), setting->name); });

    CLI::App* set = port->add_subcommand("set", "Change one setting of the port and show it as read back");
    set->add_option("setting", setting->name, "Setting name: " + settingNames())->required();
    set->add_option("values", setting->values, "The new value, or FIELD=VALUE pairs")->required();
    set->footer(settingsFooter());
    commands.bind(set, [args, setting] { return setView(args->requireSpec(), setting->name, setting->values); });
}

}  // namespace cnactl
