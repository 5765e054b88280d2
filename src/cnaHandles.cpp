#include "cnaHandles.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "eventLog.h"
#include "exportCall.h"
#include "globals.h"
#include "netzelapi.h"
#include "tvThreads.h"

namespace cna {

namespace {

struct HandleEntry {
    HandleKind kind;
    std::shared_ptr<void> record;
};

// Guarded by gProcessLock.
std::unordered_map<uint32_t, HandleEntry> gHandleList;
uint32_t gHandleCounter = 0;

struct CallbackEntry {
    CallbackEntry(int32_t kind, CNA_EVENT_CALLBACK function) : eventKind(kind), callback(function) {}
    int32_t eventKind;
    CNA_EVENT_CALLBACK callback;
    // Both guarded by gDeliveryMutex: a delivery starts only while the
    // entry is registered, and an unregistration waits until `calls` is 0.
    bool registered = true;
    uint32_t calls = 0;
};

// One dispatch at a time, so callbacks never run at once. The turn is not
// a lock a callback's own calls could need: a worker that waits for it
// gives up when it is stopped, so a callback may stop or destroy another
// test and wait for its worker.
TvTurn gDispatchTurn;

std::mutex gDeliveryMutex;
std::condition_variable gDeliveryEnded;

// Callbacks being called on this thread, nested ones included.
thread_local uint32_t tDeliveryDepth = 0;

// Guarded by gProcessLock; in registration order.
std::vector<std::shared_ptr<CallbackEntry>> gEventCallbackList;

// The next number after the counter that names no entry; 0 is never
// issued. Numbers start again at 1 whenever the list is empty.
bool issueNumber(uint32_t* number) {
    if (gHandleList.empty()) {
        gHandleCounter = 1;
        *number = 1;
        return true;
    }
    uint32_t candidate = gHandleCounter;
    for (uint64_t tries = 0; tries <= UINT32_MAX; ++tries) {
        ++candidate;
        if (candidate == 0) candidate = 1;
        if (gHandleList.find(candidate) == gHandleList.end()) {
            gHandleCounter = candidate;
            *number = candidate;
            return true;
        }
    }
    return false;
}

uint32_t findLocked(HandleKind kind, uint32_t handle, std::shared_ptr<void>* record) {
    auto found = gHandleList.find(handle);
    if (found == gHandleList.end() || found->second.kind != kind) return CNA_STATUS_INVALID_HANDLE;
    if (record) *record = found->second.record;
    return CNA_STATUS_OK;
}

}  // namespace

uint32_t cnaAddHandle(HandleKind kind, std::shared_ptr<void> record, uint32_t* handle) {
    ProcessLockGuard lock(true);
    if (!lock.owns()) return CNA_STATUS_MUTEX_ERROR;
    uint32_t number = 0;
    if (!issueNumber(&number)) return CNA_STATUS_OUT_OF_RESOURCES;
    try {
        gHandleList.emplace(number, HandleEntry{kind, std::move(record)});
    } catch (...) {
        return CNA_STATUS_NO_MEMORY;
    }
    if (handle) *handle = number;
    return CNA_STATUS_OK;
}

uint32_t cnaFindHandle(HandleKind kind, uint32_t handle, std::shared_ptr<void>* record) {
    ProcessLockGuard lock(true);
    if (!lock.owns()) return CNA_STATUS_MUTEX_ERROR;
    return findLocked(kind, handle, record);
}

uint32_t cnaFindHandleLocked(HandleKind kind, uint32_t handle, std::shared_ptr<void>* record) {
    return findLocked(kind, handle, record);
}

uint32_t cnaRemoveHandle(uint32_t handle) {
    std::shared_ptr<void> released;  // freed after the lock is given back
    ProcessLockGuard lock(true);
    if (!lock.owns()) return CNA_STATUS_MUTEX_ERROR;
    auto found = gHandleList.find(handle);
    if (found == gHandleList.end()) return CNA_STATUS_INVALID_HANDLE;
    released = std::move(found->second.record);
    gHandleList.erase(found);
    return CNA_STATUS_OK;
}

uint32_t cnaRemoveHandleOfKind(HandleKind kind, uint32_t handle) {
    std::shared_ptr<void> released;
    ProcessLockGuard lock(true);
    if (!lock.owns()) return CNA_STATUS_MUTEX_ERROR;
    auto found = gHandleList.find(handle);
    if (found == gHandleList.end() || found->second.kind != kind) return CNA_STATUS_INVALID_HANDLE;
    released = std::move(found->second.record);
    gHandleList.erase(found);
    return CNA_STATUS_OK;
}

uint32_t cnaHandleCount() {
    ProcessLockGuard lock;
    return static_cast<uint32_t>(gHandleList.size());
}

namespace {

// The callbacks registered for `kind` now, in registration order; the
// entries stay alive through the references even if they are unregistered.
bool matchingCallbacks(uint32_t kind, std::vector<std::shared_ptr<CallbackEntry>>* matching) {
    ProcessLockGuard lock;
    if (!lock.owns()) return false;
    for (const auto& entry : gEventCallbackList)
        if (static_cast<uint32_t>(entry->eventKind) == kind) matching->push_back(entry);
    return true;
}

// Calls one callback unless it was unregistered before its turn; the call
// is counted so that an unregistration on another thread can wait for it.
void deliver(CallbackEntry& entry, void* eventRecord) {
    {
        std::lock_guard<std::mutex> guard(gDeliveryMutex);
        if (!entry.registered) return;
        ++entry.calls;
    }
    struct Ended {
        CallbackEntry& entry;
        ~Ended() {
            --tDeliveryDepth;
            {
                std::lock_guard<std::mutex> guard(gDeliveryMutex);
                --entry.calls;
            }
            gDeliveryEnded.notify_all();
        }
    } ended{entry};
    ++tDeliveryDepth;
    entry.callback(eventRecord);
}

class DispatchTurn {
public:
    DispatchTurn() : held_(gDispatchTurn.enter()) {}
    ~DispatchTurn() {
        if (held_) gDispatchTurn.leave();
    }
    DispatchTurn(const DispatchTurn&) = delete;
    DispatchTurn& operator=(const DispatchTurn&) = delete;
    bool held() const { return held_; }

private:
    bool held_;
};

}  // namespace

// An event of a worker that was stopped while another thread's callbacks
// ran is dropped: its stopper may be one of those callbacks, waiting for
// the worker to end.
uint32_t cnaPostEvent(void* eventRecord) {
    if (eventRecord == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    std::unique_ptr<void, decltype(&std::free)> owned(eventRecord, &std::free);
    uint32_t kind = 0;
    std::memcpy(&kind, eventRecord, sizeof kind);
    DispatchTurn turn;
    if (!turn.held()) return CNA_STATUS_OK;
    std::vector<std::shared_ptr<CallbackEntry>> matching;
    try {
        if (!matchingCallbacks(kind, &matching)) return CNA_STATUS_OK;
    } catch (...) {
        return CNA_STATUS_OK;
    }
    // A callback may register or unregister (itself included) meanwhile;
    // one unregistered before its turn is not called.
    for (const auto& entry : matching) deliver(*entry, eventRecord);
    return CNA_STATUS_OK;
}

namespace {

uint32_t registerForEvent(int32_t eventKind, CNA_EVENT_CALLBACK callback) {
    ProcessLockGuard lock;
    if (!lock.owns()) return CNA_STATUS_MUTEX_ERROR;
    for (const auto& entry : gEventCallbackList)
        if (entry->eventKind == eventKind && entry->callback == callback) return CNA_STATUS_OK;
    try {
        gEventCallbackList.push_back(std::make_shared<CallbackEntry>(eventKind, callback));
    } catch (...) {
        return CNA_STATUS_NO_MEMORY;
    }
    return CNA_STATUS_OK;
}

// Once this returns the callback is never called again for that kind. A
// call in progress on another thread is waited for; one in progress on
// this thread (the callback unregistering itself or another from inside a
// delivery) cannot be, and is not.
uint32_t unregisterForEvent(int32_t eventKind, CNA_EVENT_CALLBACK callback) {
    std::shared_ptr<CallbackEntry> removed;
    {
        ProcessLockGuard lock;
        if (!lock.owns()) return CNA_STATUS_MUTEX_ERROR;
        for (auto it = gEventCallbackList.begin(); it != gEventCallbackList.end(); ++it) {
            if ((*it)->eventKind == eventKind && (*it)->callback == callback) {
                removed = std::move(*it);
                gEventCallbackList.erase(it);
                break;
            }
        }
    }
    if (!removed) return CNA_STATUS_NOT_FOUND;
    std::unique_lock<std::mutex> guard(gDeliveryMutex);
    removed->registered = false;
    if (tDeliveryDepth == 0) gDeliveryEnded.wait(guard, [&] { return removed->calls == 0; });
    return CNA_STATUS_OK;
}

}  // namespace

}  // namespace cna

extern "C" {

// No loaded check: callbacks may be registered before the load and outlive an unload.
CNA_EXPORT uint32_t cnaRegisterForEvent(int32_t eventKind, CNA_EVENT_CALLBACK callback) {
    return cna::Export("cnaRegisterForEvent").withoutLoadedCheck().run(cna::registerForEvent, eventKind, callback);
}

// No loaded check, like the registration it undoes.
CNA_EXPORT uint32_t cnaUnRegisterForEvent(int32_t eventKind, CNA_EVENT_CALLBACK callback) {
    return cna::Export("cnaUnRegisterForEvent").withoutLoadedCheck().run(cna::unregisterForEvent, eventKind, callback);
}

}  // extern "C"
