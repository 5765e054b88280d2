// Demo branches of the interface exports: the ports of the properties file
// as interfaces, and the port search by interface name that the IP
// properties and the interface resources share.
#pragma once

#include <cstdint>
#include <functional>

#include "netzelapi.h"

namespace cna {
struct AgentProperties;
struct DemoPort;
}  // namespace cna

namespace cna::demo {

uint32_t getInterfaces(CNA_INTERFACE** interfaces, uint32_t* count);
uint32_t getInterface(const char* interfaceName, CNA_INTERFACE* interfaceRecord);

// Opens the properties file (12 when it cannot be opened), finds the first
// port in file order whose "name" key equals interfaceName exactly (5 when
// none has it, or the status of the port walk) and hands both to `read`,
// whose status is the answer.
using InterfacePortReader = std::function<uint32_t(AgentProperties* file, const DemoPort& port)>;
uint32_t readInterfacePort(const char* interfaceName, const InterfacePortReader& read);

}  // namespace cna::demo
