// cnactl port P settings | get NAME | set NAME VALUE...
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>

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

// What the driver answered to a refused write reaches only the library's
// event log. While a setting changes, the log's error lines go to a
// private file when the user does not log errors, or are read back from
// the user's own log file when he does (on standard error he sees them
// anyway), so that a refusal shows the driver's answer beside the status.
class DriverAnswers {
public:
    DriverAnswers() {
        int32_t filter = 5;
        char file[1024] = {};
        if (cnaGetEventLogFilter(&filter) != CNA_STATUS_OK ||
            cnaGetEventLogFileName(file, static_cast<int32_t>(sizeof file)) != CNA_STATUS_OK)
            return;
        savedFilter_ = filter;
        savedFile_ = file;
        if (filter > kErrorLevel) {
            const char* tmp = std::getenv("TMPDIR");
            std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/cnactl-log-XXXXXX";
            int fd = ::mkstemp(pattern.data());
            if (fd < 0) return;
            ::close(fd);
            path_ = pattern;
            if (cnaSetEventLogFile(path_.c_str()) != CNA_STATUS_OK) {
                ::unlink(path_.c_str());
                path_.clear();
                return;
            }
            tapped_ = true;
            cnaSetEventLogFilter(kErrorLevel);
        } else if (savedFile_ != "stderr") {
            path_ = savedFile_;
            std::ifstream in(path_, std::ios::ate);
            if (in) start_ = in.tellg();
        }
    }
    ~DriverAnswers() { restore(); }
    DriverAnswers(const DriverAnswers&) = delete;
    DriverAnswers& operator=(const DriverAnswers&) = delete;

    // The driver's answers logged since the tap began.
    std::vector<std::string> answers() {
        std::vector<std::string> found;
        if (path_.empty()) return found;
        std::ifstream in(path_);
        in.seekg(start_);
        for (std::string line; std::getline(in, line);) {
            size_t at = line.find("tvnicWriteWParamVal");
            if (at != std::string::npos && (line.find(" answered ", at) != std::string::npos ||
                                            line.find(" gave no answer ", at) != std::string::npos))
                found.push_back(line.substr(at));
        }
        return found;
    }

    void restore() {
        if (!tapped_) return;
        tapped_ = false;
        cnaSetEventLogFilter(savedFilter_);
        cnaSetEventLogFile(savedFile_.c_str());
        ::unlink(path_.c_str());
        path_.clear();
    }

private:
    static constexpr int32_t kErrorLevel = 3;
    int32_t savedFilter_ = 5;
    std::string savedFile_;
    std::string path_;
    std::streamoff start_ = 0;
    bool tapped_ = false;
};

// The setting is read back after the change, so what is shown is what the
// port now reports.
View setView(const PortSpec& selector, const std::string& name, const std::vector<std::string>& values) {
    const SettingRow& row = findSetting(name);
    PortHandle port(selector);
    {
        DriverAnswers driver;
        try {
            row.set(port, values);
        } catch (const StatusError&) {
            std::vector<std::string> answers = driver.answers();
            driver.restore();
            for (const std::string& answer : answers) std::cerr << "cnactl: " << answer << '\n';
            throw;
        }
    }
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
