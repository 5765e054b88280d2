// Port settings that only demo mode stores (queue sizes, interrupt
// moderation, promiscuous mode, rate control), and the port alias, which
// the library keeps in the properties file in every mode.
#include <cstring>
#include <string>

#include "cnaDemo.h"
#include "cnaPortSettings.h"
#include "cnaPorts.h"
#include "globals.h"

namespace cna {

namespace {

constexpr char kRxCompletionQueueSize[] = "rxCompletionQueueSize";
constexpr char kTxWorkQueueSize[] = "txWorkQueueSize";
constexpr char kInterruptModeration[] = "interruptModerationEnabled";
constexpr char kPromiscuousMode[] = "promiscuousModeEnabled";
constexpr char kRateControl[] = "rateControlEnabled";
constexpr char kPortAlias[] = "port.alias";

// ---------------------------------------------------------------- demo-only settings

// Outside demo mode these settings do not exist; the handle is not even
// looked at. In demo mode `access` gets the setting's key of the port.
template <class Access>
uint32_t demoOnlySetting(uint32_t portHandle, const char* suffix, Access access) {
    if (!demoMode()) return CNA_STATUS_NOT_SUPPORTED;
    PropertiesCallScope scope;
    DemoPort port;
    uint32_t status = resolveDemoPort(portHandle, &port);
    if (status != CNA_STATUS_OK) return status;
    return access(port.key(suffix));
}

uint32_t getDemoOnlyU32(uint32_t portHandle, const char* suffix, uint32_t* value) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (value == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    return demoOnlySetting(portHandle, suffix, [value](const std::string& key) {
        return cnaDemoGetU32(nullptr, key, value);
    });
}

uint32_t setDemoOnlyU32(uint32_t portHandle, const char* suffix, uint32_t value) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    return demoOnlySetting(portHandle, suffix, [value](const std::string& key) {
        return cnaDemoSetU32(nullptr, key, value, 0);
    });
}

uint32_t getDemoOnlyFlag(uint32_t portHandle, const char* suffix, uint8_t* enabled) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (enabled == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    return demoOnlySetting(portHandle, suffix, [enabled](const std::string& key) {
        return cnaDemoGetBool(nullptr, key, enabled);
    });
}

// The byte is stored as given; reading it back folds it to 0 or 1.
uint32_t setDemoOnlyFlag(uint32_t portHandle, const char* suffix, uint8_t enable) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    return demoOnlySetting(portHandle, suffix, [enable](const std::string& key) {
        return cnaDemoSetBool(nullptr, key, enable);
    });
}

// ---------------------------------------------------------------- alias

// An alias must fit the 32-byte alias fields and stay one value on one
// line of the file.
uint32_t checkAliasText(const char* alias) {
    size_t length = strnlen(alias, CNA_PORT_ALIAS_MAX_LENGTH + 1);
    if (length > CNA_PORT_ALIAS_MAX_LENGTH) {
        LOG_ERROR("cnaSetPortAlias: alias of %zu or more characters is longer than %u", length,
                  CNA_PORT_ALIAS_MAX_LENGTH);
        return CNA_STATUS_OUT_OF_RANGE;
    }
    if (std::strpbrk(alias, "\r\n=") != nullptr) {
        LOG_ERROR("cnaSetPortAlias: alias holds CR, LF or \"=\"");
        return CNA_STATUS_OUT_OF_RANGE;
    }
    return CNA_STATUS_OK;
}

// Outside demo mode the alias lives in the management agent's file: the
// port is confirmed on its adapter first, then found (or entered) there.
// A port that cannot be found there gets no alias rather than another
// port's.
uint32_t resolveAliasPort(uint32_t portHandle, DemoPort* port) {
    if (!demoMode()) {
        uint32_t status = checkPortPlace(portHandle);
        if (status != CNA_STATUS_OK) return status;
    }
    return resolveDemoPort(portHandle, port);
}

// A demo alias key must exist already; the check and the write hold the
// file's write lock together so the key cannot vanish in between.
uint32_t writeDemoAlias(const std::string& key, const char* alias) {
    AgentPropertiesLock lock;
    if (!cnaDemoFindProperty(nullptr, key)) {
        LOG_DEBUG("Property %s was not found", key.c_str());
        return CNA_STATUS_DEMO_PROPERTY_NOT_FOUND;
    }
    return cnaDemoSetString(nullptr, key, alias, 0);
}

// Demo mode reports a missing key; elsewhere a port without an alias has an
// empty one. A buffer of 0 bytes cannot hold even the empty text.
uint32_t readAlias(const std::string& key, char* buffer, int32_t bufferSize, bool missingIsEmpty) {
    if (bufferSize == 0) {
        if (!missingIsEmpty && !cnaDemoFindProperty(nullptr, key)) {
            LOG_DEBUG("Property %s was not found", key.c_str());
            return CNA_STATUS_DEMO_PROPERTY_NOT_FOUND;
        }
        return CNA_STATUS_BUFFER_TOO_SMALL;
    }
    std::memset(buffer, 0, static_cast<size_t>(bufferSize));
    uint32_t status = cnaDemoGetString(nullptr, key, buffer, static_cast<uint32_t>(bufferSize));
    if (status == CNA_STATUS_DEMO_PROPERTY_NOT_FOUND && missingIsEmpty) {
        buffer[0] = '\0';
        return CNA_STATUS_OK;
    }
    return status;
}

}  // namespace

extern "C" {

CNA_EXPORT uint32_t cnaGetRxCompletionQueueSize(CNA_HANDLE portHandle, uint32_t* size) {
    return getDemoOnlyU32(portHandle, kRxCompletionQueueSize, size);
}

CNA_EXPORT uint32_t cnaSetRxCompletionQueueSize(CNA_HANDLE portHandle, uint32_t size) {
    return setDemoOnlyU32(portHandle, kRxCompletionQueueSize, size);
}

CNA_EXPORT uint32_t cnaGetTxWorkQueueSize(CNA_HANDLE portHandle, uint32_t* size) {
    return getDemoOnlyU32(portHandle, kTxWorkQueueSize, size);
}

CNA_EXPORT uint32_t cnaSetTxWorkQueueSize(CNA_HANDLE portHandle, uint32_t size) {
    return setDemoOnlyU32(portHandle, kTxWorkQueueSize, size);
}

CNA_EXPORT uint32_t cnaGetInterruptModerationEnabled(CNA_HANDLE portHandle, uint8_t* enabled) {
    return getDemoOnlyFlag(portHandle, kInterruptModeration, enabled);
}

CNA_EXPORT uint32_t cnaSetInterruptModerationEnabled(CNA_HANDLE portHandle, uint8_t enable) {
    return setDemoOnlyFlag(portHandle, kInterruptModeration, enable);
}

CNA_EXPORT uint32_t cnaGetPromiscuousModeEnabled(CNA_HANDLE portHandle, uint8_t* enabled) {
    return getDemoOnlyFlag(portHandle, kPromiscuousMode, enabled);
}

CNA_EXPORT uint32_t cnaSetPromiscuousModeEnabled(CNA_HANDLE portHandle, uint8_t enable) {
    return setDemoOnlyFlag(portHandle, kPromiscuousMode, enable);
}

CNA_EXPORT uint32_t cnaGetRateControlEnabled(CNA_HANDLE portHandle, uint8_t* enabled) {
    return getDemoOnlyFlag(portHandle, kRateControl, enabled);
}

CNA_EXPORT uint32_t cnaSetRateControlEnabled(CNA_HANDLE portHandle, uint8_t enable) {
    return setDemoOnlyFlag(portHandle, kRateControl, enable);
}

CNA_EXPORT uint32_t cnaSetPortAlias(CNA_HANDLE portHandle, const char* alias) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (alias == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    uint32_t status = checkAliasText(alias);
    if (status != CNA_STATUS_OK) return status;
    PropertiesCallScope scope;
    DemoPort port;
    status = resolveAliasPort(portHandle, &port);
    if (status != CNA_STATUS_OK) return status;
    if (demoMode()) return writeDemoAlias(port.key(kPortAlias), alias);
    return cnaDemoSetString(nullptr, port.key(kPortAlias), alias, 1);
}

// A negative size describes no buffer at all.
CNA_EXPORT uint32_t cnaGetPortAlias(CNA_HANDLE portHandle, char* buffer, int32_t bufferSize) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (buffer == nullptr || bufferSize < 0) return CNA_STATUS_INVALID_PARAMETER;
    PropertiesCallScope scope;
    DemoPort port;
    uint32_t status = resolveAliasPort(portHandle, &port);
    if (status != CNA_STATUS_OK) return status;
    return readAlias(port.key(kPortAlias), buffer, bufferSize, !demoMode());
}

}  // extern "C"

}  // namespace cna
