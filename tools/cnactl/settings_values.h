// Parsing of setting values: single words, and KEY=VALUE lists for the
// settings made of several fields.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "words.h"

namespace cnactl {

// Exactly one value; UsageError otherwise.
const std::string& singleValue(std::string_view setting, const std::vector<std::string>& values,
                               std::string_view forms);

// Calls apply(key, value) for each KEY=VALUE; UsageError for a value
// without "=" or a key not in `keys`.
void forEachField(std::string_view setting, const std::vector<std::string>& values,
                  std::span<const std::string_view> keys,
                  const std::function<void(std::string_view key, std::string_view value)>& apply);

// An offload option word (off, default, rx, tx, rxtx; "on" is rxtx).
uint32_t parseOffloadOption(std::string_view text, std::string_view what);
// Flow control: on or off.
uint32_t parsePauseOption(std::string_view text, std::string_view what);
// "off"/"none", or a comma list of flag names from `allowed`.
uint32_t parseFlagList(std::string_view text, std::span<const CodeWord> allowed, std::string_view what);

}  // namespace cnactl
