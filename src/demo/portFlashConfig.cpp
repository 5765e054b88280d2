// Demo branches of the flash-kept port settings. Demo files keep link-level
// and priority flow control; DCBX enable, the FCoE class of service and
// bandwidth exist only in an adapter's flash, and demo ports have no FCoE
// functions.
#include "demo/portFlashConfig.h"

#include <memory>

#include "cnaDemo.h"
#include "cnaPortSettings.h"
#include "demo/portSettings.h"

namespace cna::demo {

namespace {

// Demo mode reads "flowControl" but stores into "flowControlEnabled", as
// the management agent's demo files do.
constexpr char kFlowControlRead[] = "flowControl";
constexpr char kFlowControlWritten[] = "flowControlEnabled";
constexpr char kPriorityFlowControl[] = "priorityFlowControl";

// Both outputs stay as they were until the value has been read.
uint32_t getFlowOption(CNA_HANDLE portHandle, const char* suffix, uint32_t* option, uint32_t* effective) {
    return onDemoPort(portHandle, [&](const DemoPort& port) -> uint32_t {
        uint32_t value = 0;
        uint32_t status = cnaDemoGetU32(nullptr, port.key(suffix), &value);
        if (status != CNA_STATUS_OK) return status;
        *option = value;
        if (effective != nullptr) *effective = effectiveOptionCode(value);
        return CNA_STATUS_OK;
    });
}

uint32_t setFlowOption(CNA_HANDLE portHandle, const char* suffix, uint32_t option) {
    return onDemoPort(portHandle,
                      [&](const DemoPort& port) { return cnaDemoSetU32(nullptr, port.key(suffix), option, 0); });
}

}  // namespace

uint32_t getFlowControl(CNA_HANDLE portHandle, uint32_t* option, uint32_t* effective) {
    return getFlowOption(portHandle, kFlowControlRead, option, effective);
}

uint32_t setFlowControl(CNA_HANDLE portHandle, uint32_t option) {
    return setFlowOption(portHandle, kFlowControlWritten, option);
}

uint32_t getPriorityFlowControl(CNA_HANDLE portHandle, uint32_t* option, uint32_t* effective) {
    return getFlowOption(portHandle, kPriorityFlowControl, option, effective);
}

uint32_t setPriorityFlowControl(CNA_HANDLE portHandle, uint32_t option) {
    return setFlowOption(portHandle, kPriorityFlowControl, option);
}

uint32_t getDCBXEnabled(CNA_HANDLE portHandle, uint8_t*) { return withoutDemoForm(portHandle); }
uint32_t setDCBXEnabled(CNA_HANDLE portHandle, uint8_t) { return withoutDemoForm(portHandle); }
uint32_t getFCTrafficCOS(CNA_HANDLE portHandle, uint8_t*) { return withoutDemoForm(portHandle); }
uint32_t setFCTrafficCOS(CNA_HANDLE portHandle, uint8_t) { return withoutDemoForm(portHandle); }
uint32_t getBandwidthConfig(CNA_HANDLE portHandle, CNA_BANDWIDTH_CONFIG*) { return withoutDemoForm(portHandle); }
uint32_t setBandwidthConfig(CNA_HANDLE portHandle, CNA_BANDWIDTH_CONFIG) { return withoutDemoForm(portHandle); }

// The answer is an empty list once the handle resolves and the properties
// file opens.
uint32_t getFCoELinkage(CNA_HANDLE portHandle, CNA_FCOE_LINKAGE**, uint32_t*) {
    return onDemoPort(portHandle, [](const DemoPort&) -> uint32_t {
        std::unique_ptr<AgentProperties, AgentPropertiesCloser> properties(cnaDemoOpenProperties());
        if (!properties) return CNA_STATUS_ACCESS_DENIED;
        return CNA_STATUS_OK;
    });
}

}  // namespace cna::demo
