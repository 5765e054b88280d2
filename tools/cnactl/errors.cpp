#include "errors.h"

#include <algorithm>

#include "netzelapi.h"

namespace cnactl {

StatusError::StatusError(uint32_t status, std::string call)
    : std::runtime_error(call + " failed: " + describeStatus(status)), status_(status), call_(std::move(call)) {}

void check(uint32_t status, const std::string& call) {
    if (status != CNA_STATUS_OK) throw StatusError(status, call);
}

std::string describeStatus(uint32_t status) {
    return std::string(cnaGetStatusDescription(status)) + " (status " + std::to_string(status) + ")";
}

int exitCodeForStatus(uint32_t status) { return static_cast<int>(std::min<uint32_t>(status, 125)); }

}  // namespace cnactl
