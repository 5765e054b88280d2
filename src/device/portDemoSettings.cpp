// Normal branches of the port alias. Outside demo mode the alias lives in
// the management agent's file: the port is confirmed on its adapter first,
// then found (or entered) there. A port that cannot be confirmed gets no
// alias rather than another port's.
#include "device/portDemoSettings.h"

#include <cstring>
#include <string>

#include "cnaDemo.h"
#include "cnaPortSettings.h"

namespace cna::device {

namespace {

template <class Access>
uint32_t onConfirmedPort(uint32_t portHandle, Access access) {
    uint32_t status = checkPortPlace(portHandle);
    if (status != CNA_STATUS_OK) return status;
    DemoPort port;
    status = resolveDemoPort(portHandle, &port);
    if (status != CNA_STATUS_OK) return status;
    return access(port);
}

}  // namespace

uint32_t setPortAlias(CNA_HANDLE portHandle, const char* alias) {
    return onConfirmedPort(
        portHandle, [&](const DemoPort& port) { return cnaDemoSetString(nullptr, port.key(kPortAlias), alias, 1); });
}

// A port without an alias has an empty one; a buffer of 0 bytes cannot
// hold even that.
uint32_t getPortAlias(CNA_HANDLE portHandle, char* buffer, int32_t bufferSize) {
    return onConfirmedPort(portHandle, [&](const DemoPort& port) -> uint32_t {
        if (bufferSize == 0) return CNA_STATUS_BUFFER_TOO_SMALL;
        std::memset(buffer, 0, static_cast<size_t>(bufferSize));
        uint32_t status = cnaDemoGetString(nullptr, port.key(kPortAlias), buffer, static_cast<uint32_t>(bufferSize));
        if (status == CNA_STATUS_DEMO_PROPERTY_NOT_FOUND) {
            buffer[0] = '\0';
            return CNA_STATUS_OK;
        }
        return status;
    });
}

}  // namespace cna::device
