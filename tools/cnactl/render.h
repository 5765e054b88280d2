// One print path for both output forms: every command builds a JSON value,
// which is either dumped (-j) or rendered as text here.
//
// Text rendering rules:
//   - an array of objects is a table, one row per element, with a header
//     made of the upper-cased keys of the rows (in the order they first
//     appear);
//   - an object is a block of "Label: value" lines, nested objects and
//     tables indented below their label, every value of the block in one
//     column;
//   - in a block, null is a field the host does not have and is left out;
//     in a table it prints as "-", and so does an empty text;
//   - true/false print as on/off, an empty list as "none";
//   - {"status": N, "name": NAME, "message": TEXT}, a part that could not
//     be read, prints as "unavailable: TEXT";
//   - texts are printed with control characters escaped.
// Keys are snake_case words ("permanent_mac" prints as "Permanent MAC").
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace cnactl {

using Json = nlohmann::ordered_json;

// What a command hands back for printing.
struct View {
    Json data;
    std::string title;  // text form only: a heading above an object block
    // Text form only: what is printed instead of `data` when set (a field
    // the title already names left out, two fields joined into one).
    std::optional<Json> text = std::nullopt;
};

struct OutputOptions {
    bool json = false;
    bool pretty = false;
};

void emit(std::ostream& out, const View& view, const OutputOptions& options);
// The errno of the first output that could not be written, or 0.
int outputError();
std::string dumpJson(const Json& value, bool pretty);

// Exposed for tests of the text form.
std::string renderText(const View& view);
std::string labelOf(std::string_view key);
std::string headerOf(std::string_view key);
// A value as one short text: "on", "rx, tx", "tcp_ipv4=rx udp_ipv6=off".
std::string compactText(const Json& value);
// {"status", "name", "message"}: a part of a view that could not be read.
bool isErrorObject(const Json& value);

}  // namespace cnactl
