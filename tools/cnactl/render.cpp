#include "render.h"

#include <algorithm>
#include <cctype>
#include <ostream>
#include <sstream>
#include <vector>

namespace cnactl {
namespace {

// Words that print in their usual capitals.
constexpr std::pair<std::string_view, std::string_view> kWordForms[] = {
    {"mac", "MAC"},       {"wwn", "WWN"},   {"wwnn", "WWNN"},   {"wwpn", "WWPN"},   {"ip", "IP"},
    {"ipv4", "IPv4"},     {"ipv6", "IPv6"}, {"dhcp", "DHCP"},   {"dns", "DNS"},     {"rss", "RSS"},
    {"lso", "LSO"},       {"id", "ID"},     {"cos", "CoS"},     {"pfc", "PFC"},     {"dcbx", "DCBX"},
    {"irq", "IRQ"},       {"pci", "PCI"},   {"wol", "WOL"},     {"rx", "RX"},       {"tx", "TX"},
    {"fc", "FC"},         {"fcoe", "FCoE"}, {"pxe", "PXE"},     {"efi", "EFI"},     {"tcp", "TCP"},
    {"udp", "UDP"},       {"vlan", "VLAN"}, {"vlans", "VLANs"}, {"rom", "ROM"},     {"mbps", "(Mb/s)"},
    {"os", "OS"},         {"ttl", "TTL"},   {"laa", "LAA"},     {"fcode", "FCode"}, {"tso", "TSO"},
    {"icmp", "ICMP"},     {"ms", "(ms)"},   {"bytes", "(bytes)"}, {"lan", "LAN"},     {"cnactl", "cnactl"},
    {"gso", "GSO"},       {"lacp", "LACP"},
};

// Texts from the library or the user need not be UTF-8; JSON must be.
std::string dumpJson(const Json& value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

std::string_view wordForm(std::string_view word) {
    for (const auto& [plain, form] : kWordForms)
        if (plain == word) return form;
    return word;
}

bool hasCapitals(std::string_view key) {
    return std::any_of(key.begin(), key.end(), [](unsigned char c) { return std::isupper(c) != 0; });
}

// {"status": N, "error": "..."}: a part of a view that could not be read.
bool isErrorObject(const Json& value) { return value.is_object() && value.contains("error") && value.size() == 2; }

bool isTable(const Json& value) {
    return value.is_array() && !value.empty() &&
           std::all_of(value.begin(), value.end(), [](const Json& row) { return row.is_object(); });
}

std::string scalarText(const Json& value) {
    if (value.is_null()) return "-";
    if (value.is_boolean()) return value.get<bool>() ? "on" : "off";
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        return text.empty() ? "-" : text;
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
    if (isErrorObject(value)) return "unavailable: " + scalarText(value["error"]);
    if (value.is_object()) return value.empty() ? "-" : dumpJson(value, -1);
    return dumpJson(value, -1);
}

void renderTable(std::ostream& out, const Json& rows, const std::string& indent) {
    std::vector<std::string> keys;
    for (const auto& [key, cell] : rows.front().items()) keys.push_back(key);
    std::vector<std::vector<std::string>> cells;
    cells.emplace_back();
    for (const auto& key : keys) cells.back().push_back(headerOf(key));
    for (const auto& row : rows) {
        cells.emplace_back();
        for (const auto& key : keys) cells.back().push_back(row.contains(key) ? scalarText(row[key]) : "-");
    }
    std::vector<size_t> widths(keys.size(), 0);
    for (const auto& line : cells)
        for (size_t i = 0; i < line.size(); ++i) widths[i] = std::max(widths[i], line[i].size());
    for (const auto& line : cells) {
        std::string text = indent;
        for (size_t i = 0; i < line.size(); ++i) {
            text += line[i];
            if (i + 1 < line.size()) text += std::string(widths[i] - line[i].size() + 2, ' ');
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        out << text << '\n';
    }
}

void renderObject(std::ostream& out, const Json& object, const std::string& indent) {
    size_t width = 0;
    for (const auto& [key, value] : object.items())
        if ((!value.is_object() || isErrorObject(value)) && !isTable(value)) width = std::max(width, labelOf(key).size());
    for (const auto& [key, value] : object.items()) {
        std::string label = labelOf(key);
        if (value.is_object() && !value.empty() && !isErrorObject(value)) {
            out << indent << label << ":\n";
            renderObject(out, value, indent + "  ");
        } else if (isTable(value)) {
            out << indent << label << ":\n";
            renderTable(out, value, indent + "  ");
        } else {
            out << indent << label << ": " << std::string(width - label.size(), ' ') << scalarText(value) << '\n';
        }
    }
}

}  // namespace

std::string labelOf(std::string_view key) {
    if (hasCapitals(key)) return std::string(key);
    std::string label;
    size_t start = 0;
    while (start <= key.size()) {
        size_t end = key.find('_', start);
        if (end == std::string_view::npos) end = key.size();
        std::string_view word = key.substr(start, end - start);
        if (!word.empty()) {
            if (!label.empty()) label += ' ';
            label += wordForm(word);
        }
        start = end + 1;
    }
    if (!label.empty()) label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
    return label;
}

std::string headerOf(std::string_view key) {
    std::string header(key);
    for (char& c : header) c = c == '_' ? '-' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return header;
}

std::string renderText(const View& view) {
    std::ostringstream out;
    const Json& data = view.data;
    if (isTable(data)) {
        if (!view.title.empty()) out << view.title << ":\n";
        renderTable(out, data, "");
    } else if (data.is_object()) {
        if (!view.title.empty()) {
            out << view.title << ":\n";
            renderObject(out, data, "  ");
        } else {
            renderObject(out, data, "");
        }
    } else if (data.is_array() && data.empty()) {
        if (!view.title.empty()) out << view.title << ": none\n";
    } else if (!data.is_null()) {
        if (!view.title.empty()) out << view.title << ": ";
        out << scalarText(data) << '\n';
    }
    return out.str();
}

void emit(std::ostream& out, const View& view, const OutputOptions& options) {
    if (options.json) {
        out << dumpJson(view.data, options.pretty ? 2 : -1) << '\n';
    } else {
        out << renderText(view);
    }
    out.flush();
}

}  // namespace cnactl
