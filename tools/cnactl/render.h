// One print path for both output forms: every command builds a JSON value,
// which is either dumped (-j) or rendered as text here.
//
// Text rendering rules:
//   - an array of objects is a table, one row per element, with a header
//     made of the upper-cased keys of the first element;
//   - an object is a block of "Label: value" lines, nested objects and
//     tables indented below their label;
//   - true/false print as on/off, null and empty texts as "-", an empty
//     list as "none";
//   - {"status": N, "error": TEXT}, a part that could not be read, prints
//     as "unavailable: TEXT".
// Keys are snake_case words ("permanent_mac" prints as "Permanent MAC");
// keys with capitals (counter names such as "rxPkts") print unchanged.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace cnactl {

using Json = nlohmann::ordered_json;

// What a command hands back for printing.
struct View {
    Json data;
    std::string title;  // text form only: a heading above an object block
};

struct OutputOptions {
    bool json = false;
    bool pretty = false;
};

void emit(std::ostream& out, const View& view, const OutputOptions& options);

// Exposed for tests of the text form.
std::string renderText(const View& view);
std::string labelOf(std::string_view key);
std::string headerOf(std::string_view key);

}  // namespace cnactl
