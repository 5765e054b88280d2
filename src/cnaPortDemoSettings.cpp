// Port settings that only demo mode stores (queue sizes, interrupt
// moderation, promiscuous mode, rate control), and the port alias, which
// the library keeps in the properties file in every mode.
#include <cstring>

#include "demo/portDemoSettings.h"
#include "device/portDemoSettings.h"
#include "eventLog.h"
#include "exportCall.h"

namespace cna {

namespace {

// An alias must fit the 32-byte alias fields and stay one value on one
// line of the file. A null alias is the null check's to refuse.
bool aliasTextFits(const char* alias) {
    if (alias == nullptr) return true;
    size_t length = strnlen(alias, CNA_PORT_ALIAS_MAX_LENGTH + 1);
    if (length > CNA_PORT_ALIAS_MAX_LENGTH) {
        LOG_ERROR("cnaSetPortAlias: alias of %zu or more characters is longer than %u", length,
                  CNA_PORT_ALIAS_MAX_LENGTH);
        return false;
    }
    if (std::strpbrk(alias, "\r\n=") != nullptr) {
        LOG_ERROR("cnaSetPortAlias: alias holds CR, LF or \"=\"");
        return false;
    }
    return true;
}

}  // namespace

}  // namespace cna

// ---- exports ---------------------------------------------------------------

// The demo-only settings have no handle option: outside demo mode the
// handle is not even looked at.
extern "C" {

CNA_EXPORT uint32_t cnaGetRxCompletionQueueSize(CNA_HANDLE portHandle, uint32_t* size) {
    return cna::Export("cnaGetRxCompletionQueueSize")
        .require(size)
        .dispatch(cna::demo::getRxCompletionQueueSize, cna::device::demoOnlySetting, portHandle, size);
}

CNA_EXPORT uint32_t cnaSetRxCompletionQueueSize(CNA_HANDLE portHandle, uint32_t size) {
    return cna::Export("cnaSetRxCompletionQueueSize")
        .dispatch(cna::demo::setRxCompletionQueueSize, cna::device::demoOnlySetting, portHandle, size);
}

CNA_EXPORT uint32_t cnaGetTxWorkQueueSize(CNA_HANDLE portHandle, uint32_t* size) {
    return cna::Export("cnaGetTxWorkQueueSize")
        .require(size)
        .dispatch(cna::demo::getTxWorkQueueSize, cna::device::demoOnlySetting, portHandle, size);
}

CNA_EXPORT uint32_t cnaSetTxWorkQueueSize(CNA_HANDLE portHandle, uint32_t size) {
    return cna::Export("cnaSetTxWorkQueueSize")
        .dispatch(cna::demo::setTxWorkQueueSize, cna::device::demoOnlySetting, portHandle, size);
}

CNA_EXPORT uint32_t cnaGetInterruptModerationEnabled(CNA_HANDLE portHandle, uint8_t* enabled) {
    return cna::Export("cnaGetInterruptModerationEnabled")
        .require(enabled)
        .dispatch(cna::demo::getInterruptModerationEnabled, cna::device::demoOnlySetting, portHandle, enabled);
}

CNA_EXPORT uint32_t cnaSetInterruptModerationEnabled(CNA_HANDLE portHandle, uint8_t enable) {
    return cna::Export("cnaSetInterruptModerationEnabled")
        .dispatch(cna::demo::setInterruptModerationEnabled, cna::device::demoOnlySetting, portHandle, enable);
}

CNA_EXPORT uint32_t cnaGetPromiscuousModeEnabled(CNA_HANDLE portHandle, uint8_t* enabled) {
    return cna::Export("cnaGetPromiscuousModeEnabled")
        .require(enabled)
        .dispatch(cna::demo::getPromiscuousModeEnabled, cna::device::demoOnlySetting, portHandle, enabled);
}

CNA_EXPORT uint32_t cnaSetPromiscuousModeEnabled(CNA_HANDLE portHandle, uint8_t enable) {
    return cna::Export("cnaSetPromiscuousModeEnabled")
        .dispatch(cna::demo::setPromiscuousModeEnabled, cna::device::demoOnlySetting, portHandle, enable);
}

CNA_EXPORT uint32_t cnaGetRateControlEnabled(CNA_HANDLE portHandle, uint8_t* enabled) {
    return cna::Export("cnaGetRateControlEnabled")
        .require(enabled)
        .dispatch(cna::demo::getRateControlEnabled, cna::device::demoOnlySetting, portHandle, enabled);
}

CNA_EXPORT uint32_t cnaSetRateControlEnabled(CNA_HANDLE portHandle, uint8_t enable) {
    return cna::Export("cnaSetRateControlEnabled")
        .dispatch(cna::demo::setRateControlEnabled, cna::device::demoOnlySetting, portHandle, enable);
}

CNA_EXPORT uint32_t cnaSetPortAlias(CNA_HANDLE portHandle, const char* alias) {
    return cna::Export("cnaSetPortAlias")
        .require(alias)
        .inRange(cna::aliasTextFits(alias))
        .port(portHandle)
        .dispatch(cna::demo::setPortAlias, cna::device::setPortAlias, portHandle, alias);
}

// A negative size describes no buffer at all.
CNA_EXPORT uint32_t cnaGetPortAlias(CNA_HANDLE portHandle, char* buffer, int32_t bufferSize) {
    return cna::Export("cnaGetPortAlias")
        .require(buffer)
        .requireThat(bufferSize >= 0)
        .port(portHandle)
        .dispatch(cna::demo::getPortAlias, cna::device::getPortAlias, portHandle, buffer, bufferSize);
}

}  // extern "C"
