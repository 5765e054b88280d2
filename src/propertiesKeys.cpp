/*
 * Joins prefix, decimal adapter and port numbers and suffix into dotted property keys, taking the
 * suffix as given.
 */
#include "propertiesKeys.h"

namespace cna::keys {

namespace {

// The prefix must end with its own dot: "host.cna.fc.hba.", 0, 1 and "x" give
// "host.cna.fc.hba.0.port.1.x".
std::string portOf(std::string_view prefix, uint32_t adapter, uint32_t port, std::string_view suffix) {
    std::string key(prefix);
    key.append(std::to_string(adapter)).append(".port.").append(std::to_string(port)).append(".").append(suffix);
    return key;
}

}  // namespace

std::string adapter(uint32_t adapter, std::string_view suffix) {
    std::string key = "host.cna.ethernet.hba.";
    key.append(std::to_string(adapter)).append(".").append(suffix);
    return key;
}

std::string port(uint32_t adapter, uint32_t port, std::string_view suffix) {
    return portOf("host.cna.ethernet.hba.", adapter, port, suffix);
}

std::string fcPort(uint32_t adapter, uint32_t port, std::string_view suffix) {
    return portOf("host.cna.fc.hba.", adapter, port, suffix);
}

}  // namespace cna::keys
