// cnactl version, cnactl status-codes.
#include <array>

#include "commands.h"
#include "errors.h"
#include "netzelapi.h"
#include "parse.h"
#include "words.h"

namespace cnactl {

// A const object at namespace scope is private to its file in C++; `extern` makes this one visible
// to others.
extern const char kCnactlVersion[] = "1.1";

namespace {

View versionView() {
    // The zeroed buffer reads as an empty string until it is filled, and its size goes along as
    // the limit for the library.
    std::array<char, 64> library{};
    check(cnaGetVersion(library.data(), static_cast<uint32_t>(library.size())), "cnaGetVersion");
    Json data;
    data["cnactl"] = kCnactlVersion;
    data["library"] = library.data();
    return {data, ""};
}

Json statusEntry(uint32_t code) {
    Json entry;
    entry["code"] = code;
    entry["name"] = std::string(statusName(code));
    entry["description"] = cnaGetStatusDescription(code);
    return entry;
}

View statusCodesView(const std::string& code) {
    if (!code.empty()) {
        // The range given to parseNumber() ends at the highest status, so the cast to 32 bits
        // loses nothing. An empty text, meaning that no CODE was typed, gives the whole table
        // instead.
        uint32_t value = static_cast<uint32_t>(parseNumber(code, 0, kHighestStatus, "status code"));
        return {statusEntry(value), ""};
    }
    Json table = Json::array();
    for (uint32_t value = 0; value <= kHighestStatus; ++value) table.push_back(statusEntry(value));
    return {table, ""};
}

}  // namespace

void addGeneralCommands(CLI::App& app, Commands& commands) {
    CLI::App* version = app.add_subcommand("version", "Show the versions of cnactl and of the library");
    commands.bind(version, versionView);

    // CLI11 fills this string after the function has returned; the handler's copy of the pointer
    // keeps it alive.
    auto code = std::make_shared<std::string>();
    CLI::App* statusCodes = app.add_subcommand(
        "status-codes", "List the library's status codes with their texts (cnactl exits with these codes)");
    statusCodes->add_option("CODE", *code, "Show only this code");
    commands.bind(statusCodes, [code] { return statusCodesView(*code); });
}

}  // namespace cnactl
