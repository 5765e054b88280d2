/*
 * Reports the system's version, its system directory and expanded environment strings, taken from
 * the simulated machine when there is a snapshot and otherwise from fixed values or the real
 * environment.
 */
#include "platform/os_facts.h"

#include "platform/simulated_host.h"
#include "platform/system.h"

namespace cna {

namespace platform::os {
namespace {

constexpr const char* kDefaultSystemDirectory = "/usr/sbin";

// The machine's variables win, and names it lacks fall through to the process environment.
std::optional<std::string> lookupVariable(const std::string& name, const simhost::HostAccess& host) {
    if (host.snapshot) {
        const auto& environment = host.snapshot->host().os.environment;
        auto it = environment.find(name);
        if (it != environment.end()) return it->second;
    }
    return environmentVariable(name);
}

}  // namespace

Version version() {
    simhost::HostAccess host = simhost::currentHost();
    if (!host.snapshot) return {6, 1, 7601};
    const auto& os = host.snapshot->host().os;
    return {os.major, os.minor, os.build};
}

std::string systemDirectory() {
    simhost::HostAccess host = simhost::currentHost();
    if (!host.snapshot) return kDefaultSystemDirectory;
    std::string dir = host.snapshot->host().os.systemDir;
    if (dir.empty()) dir = "system";
    // A relative directory lies under the machine's own: "bin" with the machine in /m gives
    // /m/bin.
    if (dir.front() != '/') dir = host.store->directory() + "/" + dir;
    return dir;
}

// Replaces %name% in one pass, without expanding the inserted values again. With only B known, as
// x, "%A%B%" keeps "%A", reuses the middle % to open B and yields "%Ax".
std::optional<std::string> expandEnvironmentStrings(std::string_view text, size_t maxChars) {
    simhost::HostAccess host = simhost::currentHost();
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t open = text.find('%', at);
        size_t close = open == std::string_view::npos ? open : text.find('%', open + 1);
        // No complete pair is left, so the rest is copied as it stands.
        if (close == std::string_view::npos) {
            out.append(text.substr(at));
            break;
        }
        out.append(text.substr(at, open - at));
        std::string name(text.substr(open + 1, close - open - 1));
        std::optional<std::string> value = name.empty() ? std::nullopt : lookupVariable(name, host);
        if (value) {
            out.append(*value);
            at = close + 1;
        } else {
            // An unknown name is kept; its closing % may open the next one.
            out.append(text.substr(open, close - open));
            at = close;
        }
    }
    // One place is kept for a terminator: four characters need maxChars of at least 5.
    if (out.size() + 1 > maxChars) return std::nullopt;
    return out;
}

}  // namespace platform::os

}  // namespace cna
