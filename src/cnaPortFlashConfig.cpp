// Port settings kept in the adapter's flash (the port configuration
// region): link-level and priority flow control, DCBX enable, the FCoE
// class of service and bandwidth, the configured DCBX parameter block, and
// the FCoE linkage of a port. Demo mode keeps only the two flow-control
// settings; the others exist only on real adapters.
#include <cstring>

#include "cnaPortSettings.h"
#include "demo/portFlashConfig.h"
#include "demo/portSettings.h"
#include "device/portFlashConfig.h"
#include "eventLog.h"
#include "exportCall.h"
#include "globals.h"

namespace cna {

namespace {

constexpr uint8_t kMaxBandwidthPercent = 100;
constexpr uint8_t kMaxClassOfService = 7;

// The bandwidth values that the flash word can hold; refused before
// anything else is looked at.
bool bandwidthFits(const CNA_BANDWIDTH_CONFIG& config) {
    if (config.fcoeBandwidthPercent > kMaxBandwidthPercent) {
        LOG_ERROR("FCoEBandwidthPercent (%d) is out of range (0..100)", config.fcoeBandwidthPercent);
        return false;
    }
    if (config.fcoeClassOfService > kMaxClassOfService) {
        LOG_ERROR("FCoECOS (%d) is out of range (0..7)", config.fcoeClassOfService);
        return false;
    }
    return true;
}

}  // namespace

uint32_t readPortDcbxParamBlock(uint32_t portHandle, uint8_t (&block)[kDcbxParamBlockSize]) {
    std::memset(block, 0, sizeof block);
    if (demoMode()) return demo::withoutDemoForm(portHandle);
    return device::readPortDcbxParamBlock(portHandle, block, sizeof block);
}

}  // namespace cna

// ---- exports ---------------------------------------------------------------

extern "C" {

// ---------------------------------------------------------------- flow control

// Neither output is cleared: both stay as they were until the value has
// been read.
CNA_EXPORT uint32_t cnaGetFlowControl(CNA_HANDLE portHandle, uint32_t* option, uint32_t* effective) {
    return cna::Export("cnaGetFlowControl")
        .require(option)
        .port(portHandle)
        .dispatch(cna::demo::getFlowControl, cna::device::getFlowControl, portHandle, option, effective);
}

CNA_EXPORT uint32_t cnaSetFlowControl(CNA_HANDLE portHandle, uint32_t option) {
    return cna::Export("cnaSetFlowControl")
        .port(portHandle)
        .dispatch(cna::demo::setFlowControl, cna::device::setFlowControl, portHandle, option);
}

CNA_EXPORT uint32_t cnaGetPriorityFlowControl(CNA_HANDLE portHandle, uint32_t* option, uint32_t* effective) {
    return cna::Export("cnaGetPriorityFlowControl")
        .require(option)
        .port(portHandle)
        .dispatch(cna::demo::getPriorityFlowControl, cna::device::getPriorityFlowControl, portHandle, option,
                  effective);
}

CNA_EXPORT uint32_t cnaSetPriorityFlowControl(CNA_HANDLE portHandle, uint32_t option) {
    return cna::Export("cnaSetPriorityFlowControl")
        .port(portHandle)
        .dispatch(cna::demo::setPriorityFlowControl, cna::device::setPriorityFlowControl, portHandle, option);
}

// ---------------------------------------------------------------- DCBX enable

CNA_EXPORT uint32_t cnaGetDCBXEnabled(CNA_HANDLE portHandle, uint8_t* enabled) {
    return cna::Export("cnaGetDCBXEnabled")
        .require(enabled)
        .clear(enabled)
        .port(portHandle)
        .dispatch(cna::demo::getDCBXEnabled, cna::device::getDCBXEnabled, portHandle, enabled);
}

CNA_EXPORT uint32_t cnaSetDCBXEnabled(CNA_HANDLE portHandle, uint8_t enable) {
    return cna::Export("cnaSetDCBXEnabled")
        .port(portHandle)
        .dispatch(cna::demo::setDCBXEnabled, cna::device::setDCBXEnabled, portHandle, enable);
}

// ---------------------------------------------------------------- FCoE class of service

CNA_EXPORT uint32_t cnaGetFCTrafficCOS(CNA_HANDLE portHandle, uint8_t* classOfService) {
    return cna::Export("cnaGetFCTrafficCOS")
        .require(classOfService)
        .clear(classOfService)
        .port(portHandle)
        .dispatch(cna::demo::getFCTrafficCOS, cna::device::getFCTrafficCOS, portHandle, classOfService);
}

CNA_EXPORT uint32_t cnaSetFCTrafficCOS(CNA_HANDLE portHandle, uint8_t classOfService) {
    return cna::Export("cnaSetFCTrafficCOS")
        .port(portHandle)
        .dispatch(cna::demo::setFCTrafficCOS, cna::device::setFCTrafficCOS, portHandle, classOfService);
}

// ---------------------------------------------------------------- FCoE bandwidth

CNA_EXPORT uint32_t cnaGetBandwidthConfig(CNA_HANDLE portHandle, CNA_BANDWIDTH_CONFIG* config) {
    return cna::Export("cnaGetBandwidthConfig")
        .require(config)
        .clear(config)
        .port(portHandle)
        .dispatch(cna::demo::getBandwidthConfig, cna::device::getBandwidthConfig, portHandle, config);
}

CNA_EXPORT uint32_t cnaSetBandwidthConfig(CNA_HANDLE portHandle, CNA_BANDWIDTH_CONFIG config) {
    return cna::Export("cnaSetBandwidthConfig")
        .inRange(cna::bandwidthFits(config))
        .port(portHandle)
        .dispatch(cna::demo::setBandwidthConfig, cna::device::setBandwidthConfig, portHandle, config);
}

// ---------------------------------------------------------------- FCoE linkage

CNA_EXPORT uint32_t cnaGetFCoELinkage(CNA_HANDLE portHandle, CNA_FCOE_LINKAGE** linkages, uint32_t* count) {
    return cna::Export("cnaGetFCoELinkage")
        .require(linkages, count)
        .clear(linkages)
        .clear(count)
        .port(portHandle)
        .dispatch(cna::demo::getFCoELinkage, cna::device::getFCoELinkage, portHandle, linkages, count);
}

}  // extern "C"
