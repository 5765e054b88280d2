// Demo branches of the settings only demo mode stores (queue sizes,
// interrupt moderation, promiscuous mode, rate control) and of the port
// alias: keys of the port in the properties file.
#include "demo/portDemoSettings.h"

#include <cstring>
#include <string>

#include "cnaDemo.h"
#include "cnaPortSettings.h"
#include "demo/portSettings.h"
#include "eventLog.h"

namespace cna::demo {

namespace {

constexpr char kRxCompletionQueueSize[] = "rxCompletionQueueSize";
constexpr char kTxWorkQueueSize[] = "txWorkQueueSize";
constexpr char kInterruptModeration[] = "interruptModerationEnabled";
constexpr char kPromiscuousMode[] = "promiscuousModeEnabled";
constexpr char kRateControl[] = "rateControlEnabled";

uint32_t getU32(CNA_HANDLE portHandle, const char* suffix, uint32_t* value) {
    return onDemoPort(portHandle,
                      [&](const DemoPort& port) { return cnaDemoGetU32(nullptr, port.key(suffix), value); });
}

uint32_t setU32(CNA_HANDLE portHandle, const char* suffix, uint32_t value) {
    return onDemoPort(portHandle,
                      [&](const DemoPort& port) { return cnaDemoSetU32(nullptr, port.key(suffix), value, 0); });
}

uint32_t getFlag(CNA_HANDLE portHandle, const char* suffix, uint8_t* enabled) {
    return onDemoPort(portHandle,
                      [&](const DemoPort& port) { return cnaDemoGetBool(nullptr, port.key(suffix), enabled); });
}

// The byte is stored as given; reading it back folds it to 0 or 1.
uint32_t setFlag(CNA_HANDLE portHandle, const char* suffix, uint8_t enable) {
    return onDemoPort(portHandle,
                      [&](const DemoPort& port) { return cnaDemoSetBool(nullptr, port.key(suffix), enable); });
}

}  // namespace

uint32_t getRxCompletionQueueSize(CNA_HANDLE portHandle, uint32_t* size) {
    return getU32(portHandle, kRxCompletionQueueSize, size);
}

uint32_t setRxCompletionQueueSize(CNA_HANDLE portHandle, uint32_t size) {
    return setU32(portHandle, kRxCompletionQueueSize, size);
}

uint32_t getTxWorkQueueSize(CNA_HANDLE portHandle, uint32_t* size) {
    return getU32(portHandle, kTxWorkQueueSize, size);
}

uint32_t setTxWorkQueueSize(CNA_HANDLE portHandle, uint32_t size) { return setU32(portHandle, kTxWorkQueueSize, size); }

uint32_t getInterruptModerationEnabled(CNA_HANDLE portHandle, uint8_t* enabled) {
    return getFlag(portHandle, kInterruptModeration, enabled);
}

uint32_t setInterruptModerationEnabled(CNA_HANDLE portHandle, uint8_t enable) {
    return setFlag(portHandle, kInterruptModeration, enable);
}

uint32_t getPromiscuousModeEnabled(CNA_HANDLE portHandle, uint8_t* enabled) {
    return getFlag(portHandle, kPromiscuousMode, enabled);
}

uint32_t setPromiscuousModeEnabled(CNA_HANDLE portHandle, uint8_t enable) {
    return setFlag(portHandle, kPromiscuousMode, enable);
}

uint32_t getRateControlEnabled(CNA_HANDLE portHandle, uint8_t* enabled) {
    return getFlag(portHandle, kRateControl, enabled);
}

uint32_t setRateControlEnabled(CNA_HANDLE portHandle, uint8_t enable) {
    return setFlag(portHandle, kRateControl, enable);
}

// The alias key must exist already (stored empty counts); the check and the
// write happen under the file's write lock, so the key cannot vanish in
// between.
uint32_t setPortAlias(CNA_HANDLE portHandle, const char* alias) {
    return onDemoPort(portHandle, [&](const DemoPort& port) -> uint32_t {
        return cnaDemoSetExistingString(nullptr, port.key(kPortAlias), alias);
    });
}

// A missing key is reported, even to a buffer of 0 bytes, which cannot
// hold even the empty text.
uint32_t getPortAlias(CNA_HANDLE portHandle, char* buffer, int32_t bufferSize) {
    return onDemoPort(portHandle, [&](const DemoPort& port) -> uint32_t {
        std::string key = port.key(kPortAlias);
        if (bufferSize == 0) {
            if (!cnaDemoFindProperty(nullptr, key)) {
                LOG_DEBUG("Property %s was not found", key.c_str());
                return CNA_STATUS_DEMO_PROPERTY_NOT_FOUND;
            }
            return CNA_STATUS_BUFFER_TOO_SMALL;
        }
        std::memset(buffer, 0, static_cast<size_t>(bufferSize));
        return cnaDemoGetString(nullptr, key, buffer, static_cast<uint32_t>(bufferSize));
    });
}

}  // namespace cna::demo
