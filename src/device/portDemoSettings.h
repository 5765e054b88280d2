// Normal branches of the demo-only settings and of the port alias.
#pragma once

#include <cstdint>

#include "netzelapi.h"

namespace cna::device {

// The settings only demo mode stores do not exist on real adapters: the
// answer is CNA_STATUS_NOT_SUPPORTED for good, nothing is logged and the
// handle is not looked at.
struct DemoOnlySetting {
    template <class... Args>
    uint32_t operator()(Args&&...) const {
        return CNA_STATUS_NOT_SUPPORTED;
    }
};
inline constexpr DemoOnlySetting demoOnlySetting{};

uint32_t setPortAlias(CNA_HANDLE portHandle, const char* alias);
uint32_t getPortAlias(CNA_HANDLE portHandle, char* buffer, int32_t bufferSize);

}  // namespace cna::device
