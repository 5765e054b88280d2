// The keys of the properties file. Every key is built here, so its
// spelling lives in one place:
//   host.cna.ethernet.hba.count
//   host.cna.ethernet.hba.<a>.<suffix>
//   host.cna.ethernet.hba.<a>.port.<p>.<suffix>
//   host.cna.fc.hba.<a>.port.<p>.<suffix>
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cna::keys {

inline const std::string kAdapterCount = "host.cna.ethernet.hba.count";

std::string adapter(uint32_t adapter, std::string_view suffix);
std::string port(uint32_t adapter, uint32_t port, std::string_view suffix);
std::string fcPort(uint32_t adapter, uint32_t port, std::string_view suffix);

}  // namespace cna::keys
