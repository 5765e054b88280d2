// The NIC utility (tvnic.exe) as the port settings and diagnostics use it:
// the port's name in the utility (ethX), reading and writing one driver
// parameter, and the lock that keeps two setters of one port apart.
//
// Inside an export call each read command runs at most once (see
// driverParamCallScope.h). Every write makes the driver restart the port,
// so it is followed by the wait for the port and a pause, whether the
// driver took the value or not.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

namespace cna {

inline constexpr char kNicTool[] = "tvnic.exe";

// The utility's name of the port, matched by the port's physical address,
// else by its current one, in the utility's port list. 0; 1 for no buffer;
// 9 for a buffer below 6 bytes; 10 for a handle that is no open port's; 2
// when the name does not fit (nothing is copied: a cut name would be
// another port's); 5 when no line matches or the utility is missing; 12
// when the utility cannot be started; 14 when its run failed; or the
// status of the port's address reads.
uint32_t getPortTVNICInstanceName(uint32_t portHandle, char* name, int32_t size);

// One driver parameter of the port `instanceName` as text. 0; 35 when the
// utility is missing; 12 when it cannot be started; 14 when its run failed;
// 36 when its answer has no line for the parameter; 2 when the value does
// not fit `size` bytes with its terminator.
uint32_t tvnicReadWParamVal(const char* instanceName, const char* paramName, char* value, uint32_t size);

// Writes one driver parameter of the port and waits for the port to come
// back. 0; the status of the instance-name lookups; 35 when the utility is
// missing; 12 when it cannot be started or gave no answer; 14 when its run
// failed; CNA_STATUS_NIC_TOOL_WRITE_ERROR when it answered with an error.
uint32_t tvnicWriteWParamVal(uint32_t portHandle, const char* paramName, const char* value);

// One of the per-protocol checksum parameters as an option code; the code
// is left as it was when the read fails.
uint32_t readTxRXParamValue(const char* instanceName, const char* paramName, uint32_t* code);

// Held by a setter for its whole sequence of writes of one port: every
// handle of that port in this process shares it.
class PortWriteLock {
public:
    explicit PortWriteLock(uint32_t portHandle);

private:
    std::shared_ptr<std::recursive_mutex> mutex_;
    std::unique_lock<std::recursive_mutex> lock_;
};

}  // namespace cna
