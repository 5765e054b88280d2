/*
 * Turns a View into output, either as JSON or as aligned text, and remembers the first write
 * error. emit picks the format; for text, renderText chooses by the shape of the data: an array of
 * objects becomes a table, an object becomes labelled lines, and anything else a single line.
 * Blocks nest by recursion and share one value column, which labelColumn has to work out before
 * renderObject prints. scalarText and compactText call each other for nested values, and both the
 * table and the block renderer rely on scalarText for their cells and values.
 */
#include "render.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ostream>
#include <sstream>
#include <vector>

#include "words.h"

namespace cnactl {
namespace {

// Words that print in their usual capitals.
constexpr std::pair<std::string_view, std::string_view> kWordForms[] = {
    {"mac", "MAC"},   {"wwn", "WWN"},       {"wwnn", "WWNN"}, {"wwpn", "WWPN"},     {"ip", "IP"},   {"ipv4", "IPv4"},
    {"ipv6", "IPv6"}, {"dhcp", "DHCP"},     {"dns", "DNS"},   {"rss", "RSS"},       {"lso", "LSO"}, {"id", "ID"},
    {"cos", "CoS"},   {"pfc", "PFC"},       {"dcbx", "DCBX"}, {"irq", "IRQ"},       {"pci", "PCI"}, {"wol", "WOL"},
    {"rx", "RX"},     {"tx", "TX"},         {"fc", "FC"},     {"fcoe", "FCoE"},     {"pxe", "PXE"}, {"efi", "EFI"},
    {"tcp", "TCP"},   {"udp", "UDP"},       {"vlan", "VLAN"}, {"vlans", "VLANs"},   {"rom", "ROM"}, {"mbps", "(Mb/s)"},
    {"os", "OS"},     {"ttl", "TTL"},       {"laa", "LAA"},   {"fcode", "FCode"},   {"tso", "TSO"}, {"icmp", "ICMP"},
    {"ms", "(ms)"},   {"bytes", "(bytes)"}, {"lan", "LAN"},   {"cnactl", "cnactl"}, {"gso", "GSO"}, {"lacp", "LACP"},
    {"mtu", "MTU"},   {"fcs", "FCS"},       {"ok", "OK"},
};

// An exact match in lower case; a word without an entry is returned as it is.
std::string_view wordForm(std::string_view word) {
    for (const auto& [plain, form] : kWordForms)
        if (plain == word) return form;
    return word;
}

// An empty array is no table, because it has no keys to build columns from; it is printed as
// "none".
bool isTable(const Json& value) {
    return value.is_array() && !value.empty() &&
           std::all_of(value.begin(), value.end(), [](const Json& row) { return row.is_object(); });
}

// An error object is kept out so that it prints as one "unavailable" line and not as three
// labelled ones.
bool isBlock(const Json& value) { return value.is_object() && !value.empty() && !isErrorObject(value); }

// Whether a block line shows anything: null is a field the host does not
// have, and a block of such fields is left out as a whole.
bool shown(const Json& value) {
    if (value.is_null()) return false;
    if (!isBlock(value)) return true;
    return std::any_of(value.begin(), value.end(), [](const Json& element) { return shown(element); });
}

// Gives a value as one piece of text. Null, an empty string and an empty object all become "-",
// while an empty array becomes "none".
std::string scalarText(const Json& value) {
    if (value.is_null()) return "-";
    if (value.is_boolean()) return value.get<bool>() ? "on" : "off";
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        return text.empty() ? "-" : escapeText(text);
    }
    if (value.is_array()) {
        if (value.empty()) return "none";
        std::string joined;
        for (const auto& element : value) {
            if (!joined.empty()) joined += ", ";
            joined += scalarText(element);
        }
        return joined;
    }
    if (isErrorObject(value)) return "unavailable: " + scalarText(value["message"]);
    // This can't loop forever: compactText hands back only values that are no objects, or error
    // objects, and those are dealt with above.
    if (value.is_object()) return value.empty() ? "-" : compactText(value);
    return dumpJson(value, false);
}

void renderTable(std::ostream& out, const Json& rows, const std::string& indent) {
    std::vector<std::string> keys;
    // Rows may have different keys, so the columns are the union of them in the order they first
    // appear.
    for (const auto& row : rows)
        for (const auto& [key, cell] : row.items())
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    std::vector<std::vector<std::string>> cells;
    cells.emplace_back();
    for (const auto& key : keys) cells.back().push_back(headerOf(key));
    for (const auto& row : rows) {
        cells.emplace_back();
        // A key the row lacks leaves the cell blank, while a key with null shows "-", so the two
        // cases can be told apart.
        for (const auto& key : keys) cells.back().push_back(row.contains(key) ? scalarText(row[key]) : "");
    }
    std::vector<size_t> widths(keys.size(), 0);
    // Widths count characters, not bytes, or a cell with non-ASCII text would shift the columns
    // after it. The header is the first line in `cells` and takes part too.
    for (const auto& line : cells)
        for (size_t i = 0; i < line.size(); ++i) widths[i] = std::max(widths[i], characterCount(line[i]));
    for (const auto& line : cells) {
        std::string text = indent;
        for (size_t i = 0; i < line.size(); ++i) {
            text += line[i];
            // Pads to the column width plus a gap of two: "0.1" under a header "PORT" gets 4 - 3 +
            // 2 = 3 spaces. The last cell needs no padding.
            if (i + 1 < line.size()) text += std::string(widths[i] - characterCount(line[i]) + 2, ' ');
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        out << text << '\n';
    }
}

// The widest "indent + label" of the value lines of a block, nested blocks
// included: every value of the block starts in the column after it.
size_t labelColumn(const Json& object, size_t indent) {
    size_t width = 0;
    for (const auto& [key, value] : object.items()) {
        if (!shown(value)) continue;
        if (isBlock(value))
            width = std::max(width, labelColumn(value, indent + 2));
        else if (!isTable(value))
            width = std::max(width, indent + labelOf(key).size() + 1);
    }
    return width;
}

void renderObject(std::ostream& out, const Json& object, size_t indent, size_t column) {
    const std::string pad(indent, ' ');
    for (const auto& [key, value] : object.items()) {
        if (!shown(value)) continue;
        std::string label = labelOf(key);
        if (isBlock(value)) {
            out << pad << label << ":\n";
            // The column is passed on unchanged, so values in nested blocks line up with those of
            // the outer one.
            renderObject(out, value, indent + 2, column);
        } else if (isTable(value)) {
            out << pad << label << ":\n";
            renderTable(out, value, pad + "  ");
        } else {
            // With the labels "Speed (Mb/s)" and "Status" the column is 12 + 1 = 13. "Status:"
            // uses 7 and gets 13 - 7 + 1 = 7 spaces, "Speed (Mb/s):" gets 1, and both values start
            // after 14 characters.
            size_t used = indent + label.size() + 1;
            out << pad << label << ":" << std::string(column > used ? column - used + 1 : 1, ' ') << scalarText(value)
                << '\n';
        }
    }
}

}  // namespace

// Recognised by shape alone: exactly these three keys. Adding a fourth key to error objects would
// make them print as ordinary blocks.
bool isErrorObject(const Json& value) {
    return value.is_object() && value.size() == 3 && value.contains("status") && value.contains("name") &&
           value.contains("message");
}

std::string dumpJson(const Json& value, bool pretty) {
    // Texts from the library or the user need not be UTF-8; JSON must be.
    return value.dump(pretty ? 2 : -1, ' ', false, Json::error_handler_t::replace);
}

// Flattens an object to key=value pairs with dotted paths: {"rx": {"on": true, "size": 9000},
// "tx": false} becomes "rx.on=on rx.size=9000 tx=off".
std::string compactText(const Json& value) {
    if (!value.is_object() || isErrorObject(value)) return scalarText(value);
    std::string text;
    for (const auto& [key, element] : value.items()) {
        std::string part;
        if (element.is_object() && !isErrorObject(element)) {
            // The inner text is split at blanks and each pair gets the outer key in front. This
            // works because blanks inside values have already been turned into underscores below.
            std::istringstream inner(compactText(element));
            std::string item;
            while (inner >> item) part += (part.empty() ? "" : " ") + key + "." + item;
        } else {
            std::string shown = scalarText(element);
            std::replace(shown.begin(), shown.end(), ' ', '_');
            part = key + "=" + shown;
        }
        if (part.empty()) continue;
        text += (text.empty() ? "" : " ") + part;
    }
    return text.empty() ? "-" : text;
}

std::string labelOf(std::string_view key) {
    std::string label;
    size_t start = 0;
    // "<=" lets a key that ends in '_' yield a last empty word, which is skipped. After the final
    // word `start` is size + 1, which ends the loop.
    while (start <= key.size()) {
        size_t end = key.find('_', start);
        if (end == std::string_view::npos) end = key.size();
        std::string_view word = key.substr(start, end - start);
        if (!word.empty()) {
            if (!label.empty()) label += ' ';
            // "rx_max_size_bytes" becomes "RX max size (bytes)".
            label += wordForm(word);
        }
        start = end + 1;
    }
    if (!label.empty()) label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
    return label;
}

std::string headerOf(std::string_view key) {
    std::string header(key);
    // Headers don't use the word forms: "speed_mbps" becomes "SPEED-MBPS", a single word without
    // blanks.
    for (char& c : header) c = c == '_' ? '-' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return header;
}

std::string renderText(const View& view) {
    std::ostringstream out;
    // A view may carry a separate form for text output, which takes the place of its data here.
    // JSON output ignores it.
    const Json& data = view.text ? *view.text : view.data;
    if (isTable(data)) {
        if (!view.title.empty()) out << view.title << ":\n";
        renderTable(out, data, "");
    } else if (data.is_object()) {
        size_t indent = view.title.empty() ? 0 : 2;
        if (!view.title.empty()) out << view.title << ":\n";
        renderObject(out, data, indent, labelColumn(data, indent));
    } else if (data.is_array() && data.empty()) {
        if (!view.title.empty()) out << view.title << ": none\n";
    } else if (!data.is_null()) {
        if (!view.title.empty()) out << view.title << ": ";
        out << scalarText(data) << '\n';
    }
    return out.str();
}

namespace {
// Holds the errno of the first failed write, or 0; later failures don't replace it.
int gOutputError = 0;
}  // namespace

int outputError() { return gOutputError; }

void emit(std::ostream& out, const View& view, const OutputOptions& options) {
    // Cleared first so that an error left by an earlier call isn't blamed on this write.
    errno = 0;
    if (options.json) {
        out << dumpJson(view.data, options.pretty) << '\n';
    } else {
        out << renderText(view);
    }
    // Buffered output may fail only when it is really written, so the flush has to come before the
    // test.
    out.flush();
    if (out.fail() && gOutputError == 0) gOutputError = errno;
}

}  // namespace cnactl
