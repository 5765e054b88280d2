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
    // Checks the values, makes the change, and returns what it asked for,
    // in the getter's form (only the parts it set), for the comparison
    // with the value read back.
    Json (*set)(const PortHandle& port, const std::vector<std::string>& values);
    // Why demo mode may read back another value, when that is known.
    std::string_view demoReason = {};
};

std::span<const SettingRow> settingRows();
// The row of a setting name; throws UsageError listing the known names.
const SettingRow& findSetting(std::string_view name);
std::string settingNames();
// The JSON key of a setting name: "header-data-split" -> "header_data_split".
std::string settingKey(std::string_view name);

// The transmit and receive queue sizes the driver takes, in entries.
constexpr uint64_t kSmallestQueue = 64;
constexpr uint64_t kLargestQueue = 16384;

}  // namespace cnactl
