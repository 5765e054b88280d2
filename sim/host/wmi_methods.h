// The simulated WMI's class objects and methods: the adapter driver's two
// methods, whose output buffers are produced from the port in the model,
// and Win32_NetworkAdapter's Enable and Disable, which change the model.
#pragma once

#include <memory>
#include <string_view>

#include "host/store.h"
#include "host/wmi_view.h"

namespace sim {

// GetObject: a bare class name gives the class object, a full path the
// instance it names.
uint32_t wmiGetObject(const Snapshot& snapshot, const WmiNamespace& ns, std::string_view path, WmiObjectPtr* out);

// GetMethod on a class object: a fresh in-parameter object whose
// parameters are all null.
uint32_t wmiGetMethod(const Snapshot& snapshot, const WmiNamespace& ns, const WmiObject& classObject,
                      std::string_view method, std::shared_ptr<WmiObject>* inParams);

// ExecMethod on the instance at `path`. Enable and Disable commit their
// change to `store` before they answer.
uint32_t wmiExecMethod(HostStore& store, const Snapshot& snapshot, const WmiNamespace& ns, std::string_view path,
                       std::string_view method, const WmiObject* inParams, std::shared_ptr<WmiObject>* outParams);

// What the driver's statistics method reports when asked for less room
// than its buffer needs, or without saying how much room there is.
constexpr int32_t kDriverStatusBufferTooSmall = 234;
constexpr int32_t kDriverStatusInvalidParameter = 87;

}  // namespace sim
