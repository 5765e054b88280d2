// Port settings kept as NIC driver parameters: wake-on-LAN, large and giant
// send offload, header-data split, receive-side scaling, checksum offload,
// jumbo frames and the locally administered address. Demo mode keeps them
// in the properties file.
#include "cnaPortSettings.h"

#include "cnaHandles.h"
#include "cnaPorts.h"
#include "demo/portSettings.h"
#include "device/portSettings.h"
#include "eventLog.h"
#include "exportCall.h"
#include "propertiesKeys.h"

namespace cna {

// ---------------------------------------------------------------- shared helpers

uint32_t checkPortHandleOpen(uint32_t portHandle) {
    return cnaGetHandleRecord<PortData>(HANDLE_KIND_PORT, portHandle, nullptr);
}

uint32_t checkPortPlace(uint32_t portHandle) {
    uint32_t deviceNumber = 0;
    uint32_t portIndex = 0;
    return getPortIndex(portHandle, &deviceNumber, &portIndex);
}

namespace {

bool accepts(const CNA_CHECKSUM_OFFLOAD_VALUES& list, uint32_t code) {
    uint32_t count = list.count < 31 ? list.count : 31;
    for (uint32_t i = 0; i < count; ++i)
        if (list.values[i] == code) return true;
    return false;
}

}  // namespace

// Every TCP and UDP code must be one the port takes; the general and IPv4
// entries are not tested.
uint32_t checkChecksumCodes(uint32_t portHandle, const CNA_CHECKSUM_OFFLOAD_CONFIG& config) {
    CNA_CHECKSUM_OFFLOAD_CAPS caps{};
    uint32_t status = ::cnaGetChecksumOffloadCapabilities(portHandle, &caps);
    if (status != CNA_STATUS_OK) return status;
    for (const ChecksumEntry& entry : kChecksumEntries) {
        uint32_t code = config.*entry.code;
        if (!accepts(caps.*entry.accepted, code)) {
            LOG_ERROR("cnaSetChecksumOffloadConfig: option %u for %s is not among the port's capabilities", code,
                      entry.suffix);
            return CNA_STATUS_OUT_OF_RANGE;
        }
    }
    return CNA_STATUS_OK;
}

}  // namespace cna

// ---- exports ---------------------------------------------------------------

extern "C" {

// ---------------------------------------------------------------- wake-on-LAN

CNA_EXPORT uint32_t cnaGetWOLConfig(CNA_HANDLE portHandle, CNA_WOL_CONFIG* config) {
    return cna::Export("cnaGetWOLConfig")
        .require(config)
        .clear(config)
        .port(portHandle)
        .dispatch(cna::demo::getWOLConfig, cna::device::getWOLConfig, portHandle, config);
}

CNA_EXPORT uint32_t cnaSetWOLConfig(CNA_HANDLE portHandle, CNA_WOL_CONFIG config) {
    return cna::Export("cnaSetWOLConfig")
        .port(portHandle)
        .dispatch(cna::demo::setWOLConfig, cna::device::setWOLConfig, portHandle, config);
}

// ---------------------------------------------------------------- giant send offload

CNA_EXPORT uint32_t cnaGetGiantSendOffloadEnabled(CNA_HANDLE portHandle, uint32_t* flags) {
    return cna::Export("cnaGetGiantSendOffloadEnabled")
        .require(flags)
        .clear(flags)
        .port(portHandle)
        .dispatch(cna::demo::getGiantSendOffloadEnabled, cna::device::getGiantSendOffloadEnabled, portHandle, flags);
}

CNA_EXPORT uint32_t cnaSetGiantSendOffloadEnabled(CNA_HANDLE portHandle, uint32_t flags) {
    return cna::Export("cnaSetGiantSendOffloadEnabled")
        .port(portHandle)
        .dispatch(cna::demo::setGiantSendOffloadEnabled, cna::device::setGiantSendOffloadEnabled, portHandle, flags);
}

// ---------------------------------------------------------------- header-data split

CNA_EXPORT uint32_t cnaGetHeaderDataSplitEnabled(CNA_HANDLE portHandle, uint8_t* enabled) {
    return cna::Export("cnaGetHeaderDataSplitEnabled")
        .require(enabled)
        .clear(enabled)
        .port(portHandle)
        .dispatch(cna::demo::getHeaderDataSplitEnabled, cna::device::getHeaderDataSplitEnabled, portHandle, enabled);
}

CNA_EXPORT uint32_t cnaSetHeaderDataSplitEnabled(CNA_HANDLE portHandle, uint8_t enable) {
    return cna::Export("cnaSetHeaderDataSplitEnabled")
        .port(portHandle)
        .dispatch(cna::demo::setHeaderDataSplitEnabled, cna::device::setHeaderDataSplitEnabled, portHandle, enable);
}

// ---------------------------------------------------------------- receive-side scaling

// The output is not cleared: a handle that does not resolve leaves it as
// the caller had it.
CNA_EXPORT uint32_t cnaGetRSSModeEnabled(CNA_HANDLE portHandle, uint8_t* enabled) {
    return cna::Export("cnaGetRSSModeEnabled")
        .require(enabled)
        .port(portHandle)
        .dispatch(cna::demo::getRSSModeEnabled, cna::device::getRSSModeEnabled, portHandle, enabled);
}

CNA_EXPORT uint32_t cnaSetRSSModeEnabled(CNA_HANDLE portHandle, uint8_t enable) {
    return cna::Export("cnaSetRSSModeEnabled")
        .port(portHandle)
        .dispatch(cna::demo::setRSSModeEnabled, cna::device::setRSSModeEnabled, portHandle, enable);
}

// ---------------------------------------------------------------- checksum offload

// Neither record is cleared: demo mode keeps only the TCP and UDP entries,
// and the general and IPv4 entries stay as the caller had them.
CNA_EXPORT uint32_t cnaGetChecksumOffloadConfig(CNA_HANDLE portHandle, CNA_CHECKSUM_OFFLOAD_CONFIG* config,
                                                CNA_CHECKSUM_OFFLOAD_CONFIG* effective) {
    return cna::Export("cnaGetChecksumOffloadConfig")
        .require(config)
        .port(portHandle)
        .dispatch(cna::demo::getChecksumOffloadConfig, cna::device::getChecksumOffloadConfig, portHandle, config,
                  effective);
}

// No handle option: outside demo mode the codes are checked against the
// host's capabilities before the handle, so each branch checks it itself.
CNA_EXPORT uint32_t cnaSetChecksumOffloadConfig(CNA_HANDLE portHandle, CNA_CHECKSUM_OFFLOAD_CONFIG config) {
    return cna::Export("cnaSetChecksumOffloadConfig")
        .dispatch(cna::demo::setChecksumOffloadConfig, cna::device::setChecksumOffloadConfig, portHandle, config);
}

// ---------------------------------------------------------------- large send offload

CNA_EXPORT uint32_t cnaGetLargeSendOffloadEnabled(CNA_HANDLE portHandle, uint32_t* flags) {
    return cna::Export("cnaGetLargeSendOffloadEnabled")
        .require(flags)
        .clear(flags)
        .port(portHandle)
        .dispatch(cna::demo::getLargeSendOffloadEnabled, cna::device::getLargeSendOffloadEnabled, portHandle, flags);
}

CNA_EXPORT uint32_t cnaSetLargeSendOffloadEnabled(CNA_HANDLE portHandle, uint32_t flags) {
    return cna::Export("cnaSetLargeSendOffloadEnabled")
        .port(portHandle)
        .dispatch(cna::demo::setLargeSendOffloadEnabled, cna::device::setLargeSendOffloadEnabled, portHandle, flags);
}

// ---------------------------------------------------------------- jumbo frames

CNA_EXPORT uint32_t cnaGetJumboFramesConfig(CNA_HANDLE portHandle, CNA_JUMBO_FRAMES_CONFIG* config) {
    return cna::Export("cnaGetJumboFramesConfig")
        .require(config)
        .clear(config)
        .port(portHandle)
        .dispatch(cna::demo::getJumboFramesConfig, cna::device::getJumboFramesConfig, portHandle, config);
}

CNA_EXPORT uint32_t cnaSetJumboFramesConfig(CNA_HANDLE portHandle, CNA_JUMBO_FRAMES_CONFIG config) {
    return cna::Export("cnaSetJumboFramesConfig")
        .port(portHandle)
        .dispatch(cna::demo::setJumboFramesConfig, cna::device::setJumboFramesConfig, portHandle, config);
}

// ---------------------------------------------------------------- locally administered address

CNA_EXPORT uint32_t cnaSetLocalAdminAddress(CNA_HANDLE portHandle, CNA_MACADDR address) {
    return cna::Export("cnaSetLocalAdminAddress")
        .port(portHandle)
        .dispatch(cna::demo::setLocalAdminAddress, cna::device::setLocalAdminAddress, portHandle, address);
}

}  // extern "C"
