// The port settings that `cnactl port P get|set NAME` reaches, as one
// table: each row names a setting, the values it takes, and how to read
// and change it through the library.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "handles.h"
#include "render.h"

namespace cnactl {

struct SettingRow {
    std::string_view name;
    std::string_view help;
    std::string_view forms;  // the accepted values, for --help and messages
    Json (*get)(const PortHandle& port);
    void (*set)(const PortHandle& port, const std::vector<std::string>& values);
};

std::span<const SettingRow> settingRows();
// The row of a setting name; throws UsageError listing the known names.
const SettingRow& findSetting(std::string_view name);
std::string settingNames();

}  // namespace cnactl
