// The handle registry and the event callbacks.
//
// Records live behind shared pointers: a lookup hands out a reference, so
// a record stays valid for an export that still uses it while another
// thread closes its handle.
#pragma once

#include <cstdint>
#include <memory>

#include "netzelapi.h"

namespace cna {

enum HandleKind : uint32_t {
    HANDLE_KIND_ADAPTER = 1,
    HANDLE_KIND_PORT = 2,
    HANDLE_KIND_TEST = 3,
};

// Adds a record; the new number goes to *handle when it is given.
// 0, CNA_STATUS_MUTEX_ERROR, CNA_STATUS_NO_MEMORY or CNA_STATUS_OUT_OF_RESOURCES.
uint32_t cnaAddHandle(HandleKind kind, std::shared_ptr<void> record, uint32_t* handle);

// Finds the record of a handle of the given kind: 0, CNA_STATUS_INVALID_HANDLE
// or CNA_STATUS_MUTEX_ERROR. `record` may be null.
uint32_t cnaFindHandle(HandleKind kind, uint32_t handle, std::shared_ptr<void>* record);

// As cnaFindHandle, for callers that already hold gProcessLock.
uint32_t cnaFindHandleLocked(HandleKind kind, uint32_t handle, std::shared_ptr<void>* record);

// Removes the entry with that number, whatever its kind.
uint32_t cnaRemoveHandle(uint32_t handle);

// Removes the entry only when it is of `kind`, in one locked step, so a
// number closed and issued again in between is never taken by mistake.
uint32_t cnaRemoveHandleOfKind(HandleKind kind, uint32_t handle);

// Number of open handles (for tests and diagnostics).
uint32_t cnaHandleCount();

template <class Record>
uint32_t cnaAddHandleRecord(HandleKind kind, const Record& record, uint32_t* handle) {
    std::shared_ptr<Record> copy;
    try {
        copy = std::make_shared<Record>(record);
    } catch (...) {
        return CNA_STATUS_NO_MEMORY;
    }
    return cnaAddHandle(kind, std::move(copy), handle);
}

template <class Record>
uint32_t cnaGetHandleRecord(HandleKind kind, uint32_t handle, std::shared_ptr<Record>* record) {
    std::shared_ptr<void> found;
    uint32_t status = cnaFindHandle(kind, handle, record ? &found : nullptr);
    if (status == CNA_STATUS_OK && record) *record = std::static_pointer_cast<Record>(found);
    return status;
}

// Raises an event: calls every callback registered for the record's first
// field (a u32 kind), in registration order, on the calling thread. The
// callbacks are picked under gProcessLock and called after it is released,
// one dispatch at a time; a callback unregistered before its call is
// skipped. A worker asked to stop while another thread's dispatch runs
// drops its event instead of waiting. Takes ownership of a block from
// CoreMalloc and frees it.
uint32_t cnaPostEvent(void* eventRecord);

}  // namespace cna
