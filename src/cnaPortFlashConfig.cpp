// Port settings kept in the adapter's flash (the port configuration
// region): link-level and priority flow control, DCBX enable, the FCoE
// class of service and bandwidth, the configured DCBX parameter block, and
// the FCoE linkage of a port. Demo mode keeps only the two flow-control
// settings; the others exist only on real adapters.
#include <cstring>
#include <memory>

#include "cnaDemo.h"
#include "cnaPortSettings.h"
#include "globals.h"

namespace cna {

namespace {

constexpr char kFlowControlRead[] = "flowControl";
constexpr char kFlowControlWritten[] = "flowControlEnabled";
constexpr char kPriorityFlowControl[] = "priorityFlowControl";

constexpr uint8_t kMaxBandwidthPercent = 100;
constexpr uint8_t kMaxClassOfService = 7;

// Normal operation up to the flash access: the place check of the handle,
// then the answer that real adapters cannot be reached yet.
uint32_t realPortFlash(uint32_t portHandle, const char* sourceFile, int32_t line, const char* function) {
    uint32_t status = checkPortPlace(portHandle);
    if (status != CNA_STATUS_OK) return status;
    return realPortBackEndMissing(sourceFile, line, function);
}
#define REAL_PORT_FLASH(portHandle, function) realPortFlash(portHandle, __FILE__, __LINE__, function)

// The flash-kept settings other than flow control have no demo form: the
// handle is still resolved, and its failure wins.
uint32_t demoHasNoFlashSetting(uint32_t portHandle) {
    PropertiesCallScope scope;
    DemoPort port;
    uint32_t status = resolveDemoPort(portHandle, &port);
    return status != CNA_STATUS_OK ? status : CNA_STATUS_NOT_SUPPORTED;
}

// Both outputs stay as they were until the value has been read.
uint32_t getDemoFlowOption(uint32_t portHandle, const char* suffix, uint32_t* option, uint32_t* effective) {
    PropertiesCallScope scope;
    DemoPort port;
    uint32_t status = resolveDemoPort(portHandle, &port);
    if (status != CNA_STATUS_OK) return status;
    uint32_t value = 0;
    status = cnaDemoGetU32(nullptr, port.key(suffix), &value);
    if (status != CNA_STATUS_OK) return status;
    *option = value;
    if (effective != nullptr) *effective = effectiveOptionCode(value);
    return CNA_STATUS_OK;
}

uint32_t setDemoFlowOption(uint32_t portHandle, const char* suffix, uint32_t option) {
    PropertiesCallScope scope;
    DemoPort port;
    uint32_t status = resolveDemoPort(portHandle, &port);
    if (status != CNA_STATUS_OK) return status;
    return cnaDemoSetU32(nullptr, port.key(suffix), option, 0);
}

// The bandwidth values that the flash word can hold; refused before
// anything else is looked at.
uint32_t checkBandwidthRanges(const CNA_BANDWIDTH_CONFIG& config) {
    if (config.fcoeBandwidthPercent > kMaxBandwidthPercent) {
        LOG_ERROR("FCoEBandwidthPercent (%d) is out of range (0..100)", config.fcoeBandwidthPercent);
        return CNA_STATUS_OUT_OF_RANGE;
    }
    if (config.fcoeClassOfService > kMaxClassOfService) {
        LOG_ERROR("FCoECOS (%d) is out of range (0..7)", config.fcoeClassOfService);
        return CNA_STATUS_OUT_OF_RANGE;
    }
    return CNA_STATUS_OK;
}

}  // namespace

uint32_t readPortDcbxParamBlock(uint32_t portHandle, uint8_t (&block)[kDcbxParamBlockSize]) {
    std::memset(block, 0, sizeof block);
    if (demoMode()) return demoHasNoFlashSetting(portHandle);
    return REAL_PORT_FLASH(portHandle, "readPortDcbxParamBlock");
}

extern "C" {

// ---------------------------------------------------------------- flow control

// Demo mode reads "flowControl" but stores into "flowControlEnabled", as
// the management agent's demo files do.
CNA_EXPORT uint32_t cnaGetFlowControl(CNA_HANDLE portHandle, uint32_t* option, uint32_t* effective) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (option == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    if (!demoMode()) return REAL_PORT_FLASH(portHandle, "cnaGetFlowControl");
    return getDemoFlowOption(portHandle, kFlowControlRead, option, effective);
}

CNA_EXPORT uint32_t cnaSetFlowControl(CNA_HANDLE portHandle, uint32_t option) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (!demoMode()) return REAL_PORT_FLASH(portHandle, "cnaSetFlowControl");
    return setDemoFlowOption(portHandle, kFlowControlWritten, option);
}

CNA_EXPORT uint32_t cnaGetPriorityFlowControl(CNA_HANDLE portHandle, uint32_t* option, uint32_t* effective) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (option == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    if (!demoMode()) return REAL_PORT_FLASH(portHandle, "cnaGetPriorityFlowControl");
    return getDemoFlowOption(portHandle, kPriorityFlowControl, option, effective);
}

CNA_EXPORT uint32_t cnaSetPriorityFlowControl(CNA_HANDLE portHandle, uint32_t option) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (!demoMode()) return REAL_PORT_FLASH(portHandle, "cnaSetPriorityFlowControl");
    return setDemoFlowOption(portHandle, kPriorityFlowControl, option);
}

// ---------------------------------------------------------------- DCBX enable

CNA_EXPORT uint32_t cnaGetDCBXEnabled(CNA_HANDLE portHandle, uint8_t* enabled) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (enabled == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    *enabled = 0;
    if (demoMode()) return demoHasNoFlashSetting(portHandle);
    return REAL_PORT_FLASH(portHandle, "cnaGetDCBXEnabled");
}

CNA_EXPORT uint32_t cnaSetDCBXEnabled(CNA_HANDLE portHandle, uint8_t enable) {
    (void)enable;
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (demoMode()) return demoHasNoFlashSetting(portHandle);
    return REAL_PORT_FLASH(portHandle, "cnaSetDCBXEnabled");
}

// ---------------------------------------------------------------- FCoE class of service

CNA_EXPORT uint32_t cnaGetFCTrafficCOS(CNA_HANDLE portHandle, uint8_t* classOfService) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (classOfService == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    *classOfService = 0;
    if (demoMode()) return demoHasNoFlashSetting(portHandle);
    return REAL_PORT_FLASH(portHandle, "cnaGetFCTrafficCOS");
}

CNA_EXPORT uint32_t cnaSetFCTrafficCOS(CNA_HANDLE portHandle, uint8_t classOfService) {
    (void)classOfService;
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (demoMode()) return demoHasNoFlashSetting(portHandle);
    return REAL_PORT_FLASH(portHandle, "cnaSetFCTrafficCOS");
}

// ---------------------------------------------------------------- FCoE bandwidth

CNA_EXPORT uint32_t cnaGetBandwidthConfig(CNA_HANDLE portHandle, CNA_BANDWIDTH_CONFIG* config) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (config == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    std::memset(config, 0, sizeof *config);
    if (demoMode()) return demoHasNoFlashSetting(portHandle);
    return REAL_PORT_FLASH(portHandle, "cnaGetBandwidthConfig");
}

CNA_EXPORT uint32_t cnaSetBandwidthConfig(CNA_HANDLE portHandle, CNA_BANDWIDTH_CONFIG config) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    uint32_t status = checkBandwidthRanges(config);
    if (status != CNA_STATUS_OK) return status;
    if (demoMode()) return demoHasNoFlashSetting(portHandle);
    return REAL_PORT_FLASH(portHandle, "cnaSetBandwidthConfig");
}

// ---------------------------------------------------------------- FCoE linkage

// Demo mode has no FCoE functions: the answer is an empty list once the
// handle resolves and the properties file opens.
CNA_EXPORT uint32_t cnaGetFCoELinkage(CNA_HANDLE portHandle, CNA_FCOE_LINKAGE** linkages, uint32_t* count) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (linkages == nullptr || count == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    *linkages = nullptr;
    *count = 0;
    if (!demoMode()) return REAL_PORT_FLASH(portHandle, "cnaGetFCoELinkage");
    PropertiesCallScope scope;
    DemoPort port;
    uint32_t status = resolveDemoPort(portHandle, &port);
    if (status != CNA_STATUS_OK) return status;
    std::unique_ptr<AgentProperties, AgentPropertiesCloser> properties(cnaDemoOpenProperties());
    if (!properties) return CNA_STATUS_ACCESS_DENIED;
    return CNA_STATUS_OK;
}

}  // extern "C"

}  // namespace cna
