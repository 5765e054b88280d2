/*
 * Turns the words after a setting name into the numbers and fields its setter works with.
 * singleValue and forEachField check how many values came and how they are shaped; the parse
 * functions then turn one text into a code or a set of flag bits, looking words up with codeOf in
 * the tables of words.h. A wrong value leaves as a UsageError that names the accepted words, and
 * user text that has not been matched yet goes through escapeText first.
 */
#include "settings_values.h"

#include <algorithm>

#include "errors.h"
#include "netzelapi.h"
#include "parse.h"

namespace cnactl {
namespace {

std::string joined(std::span<const std::string_view> words) {
    std::string text;
    for (auto word : words) {
        if (!text.empty()) text += ", ";
        text += word;
    }
    return text;
}

}  // namespace

// Returns a reference into `values`, so the caller's vector has to outlive the result.
const std::string& singleValue(std::string_view setting, const std::vector<std::string>& values,
                               std::string_view forms) {
    if (values.size() != 1)
        throw UsageError("'" + std::string(setting) + "' takes one value (" + std::to_string(values.size()) +
                         " given): " + std::string(forms));
    return values.front();
}

// Works in two passes: the first checks every item, the second calls apply. A bad third pair
// therefore throws before the first pair has been applied.
void forEachField(std::string_view setting, const std::vector<std::string>& values,
                  std::span<const std::string_view> keys,
                  const std::function<void(std::string_view key, std::string_view value)>& apply) {
    if (values.empty())
        throw UsageError("'" + std::string(setting) + "' needs KEY=VALUE pairs with KEY one of " + joined(keys));
    std::vector<std::string_view> seen;
    for (const auto& item : values) {
        size_t equals = item.find('=');
        // Without "=", `equals` is npos and substr yields the whole item; the npos test on the
        // next line refuses it even if it spells a known key.
        std::string_view key = std::string_view(item).substr(0, equals);
        if (equals == std::string::npos || std::find(keys.begin(), keys.end(), key) == keys.end())
            throw UsageError("invalid '" + std::string(setting) + "' field '" + escapeText(item) +
                             "': expected KEY=VALUE with KEY one of " + joined(keys));
        if (std::find(seen.begin(), seen.end(), key) != seen.end())
            throw UsageError("'" + std::string(setting) + "' field '" + std::string(key) +
                             "' is given twice: give each field once");
        seen.push_back(key);
    }
    for (const auto& item : values) {
        size_t equals = item.find('=');
        // The split is at the first "=", so a value may be empty or hold further "=" signs.
        apply(std::string_view(item).substr(0, equals), std::string_view(item).substr(equals + 1));
    }
}

uint32_t parseOffloadOption(std::string_view text, std::string_view what) {
    // "on" is not a word of kOffloadWords, so it has to be matched before the lookup.
    if (text == "on") return CNA_OFFLOAD_OPTION_RX_TX;
    if (auto code = codeOf(kOffloadWords, text)) return *code;
    throw UsageError("invalid value '" + escapeText(text) + "' for " + std::string(what) + ": expected " +
                     wordList(kOffloadWords) + " (on is rxtx)");
}

uint32_t parsePauseOption(std::string_view text, std::string_view what) {
    if (text == "rxtx") return CNA_OFFLOAD_OPTION_RX_TX;
    return parseSwitch(text, what) ? CNA_OFFLOAD_OPTION_RX_TX : CNA_OFFLOAD_OPTION_OFF;
}

uint32_t parseFlagList(std::string_view text, std::span<const CodeWord> allowed, std::string_view what) {
    // These words stand only for the whole value; inside a comma list they are looked up in
    // `allowed` like others.
    if (text == "off" || text == "none") return 0;
    if (text.empty())
        throw UsageError("empty value for " + std::string(what) + ": expected off, or a comma list of " +
                         wordList(allowed));
    uint32_t flags = 0;
    size_t start = 0;
    // With `<=`, the empty piece after a trailing comma is still looked up and refused. The last
    // piece sets `start` to size + 1, which ends the loop. With kWakeupEventWords,
    // "magic-packet,pattern-match" gives 1 | 2 = 3.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        auto code = codeOf(allowed, text.substr(start, comma - start));
        if (!code)
            throw UsageError("invalid value '" + escapeText(text) + "' for " + std::string(what) +
                             ": expected off, or a comma list of " + wordList(allowed));
        flags |= *code;
        start = comma + 1;
    }
    return flags;
}

}  // namespace cnactl
