// The one shape of an export. Every C entry point is its prologue and a
// dispatch, written as
//
//     CNA_EXPORT uint32_t cnaGetWOLConfig(CNA_HANDLE portHandle, CNA_WOL_CONFIG* config) {
//         return cna::Export("cnaGetWOLConfig")
//             .require(config)
//             .clear(config)
//             .port(portHandle)
//             .dispatch(cna::demo::getWOLConfig, cna::device::getWOLConfig, portHandle, config);
//     }
//
// dispatch() takes the steps in this order, and the first failing step's status
// is the export's answer:
//
//   1. the loaded check (CNA_STATUS_NOT_LOADED);
//   2. the argument checks given to require() and inRange(), in the order
//      they were given (CNA_STATUS_INVALID_PARAMETER, CNA_STATUS_OUT_OF_RANGE);
//   3. zero-filling of the outputs given to clear();
//   4. the handle check given to adapter(), port() or test(): the handle
//      must be open and of that kind (CNA_STATUS_INVALID_HANDLE);
//   5. the branch: the demo function in demo mode, the normal function
//      otherwise, both with the export's own arguments.
//
// Named variations of that order:
//   - argumentsBeforeLoaded(): steps 2 before 1, for the exports whose
//     argument errors are answered even before the library is loaded;
//   - withoutLoadedCheck(): no step 1, for the exports that answer before
//     the library is loaded too;
//   - inRangeAfterClear(): a range check taken after step 3, for the
//     exports that leave their outputs zero-filled when they refuse a value;
//   - the normal function cna::normalBranchMissing: the shared answer of an
//     export whose normal branch is not built yet (logged, 29);
//   - run(body, args...) in place of dispatch(): exports that behave the
//     same in both modes.
//
// Steps 3 to 5 run inside the exception guard (what escapes becomes
// CNA_STATUS_NO_MEMORY or CNA_STATUS_SYSTEM_CALL_FAILED), inside one
// properties call scope, so every read of the properties file in the call,
// nested exports included, sees one snapshot of it; inside one device call
// scope, so the call opens and reads each device of the device library
// once; and inside one driver-parameter call scope, so the call runs each
// read command of the NIC utility at most once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "cnaHandles.h"
#include "device/deviceCallCache.h"
#include "driverParamCallScope.h"
#include "globals.h"
#include "netzelapi.h"
#include "propertiesCallScope.h"

namespace cna {

// No exception crosses the C interface: CNA_STATUS_NO_MEMORY when the body
// runs out of memory, CNA_STATUS_SYSTEM_CALL_FAILED for anything else.
template <class Body>
uint32_t guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return CNA_STATUS_NO_MEMORY;
    } catch (...) {
        return CNA_STATUS_SYSTEM_CALL_FAILED;
    }
}

// The answer of an export whose normal branch this build does not have yet:
// "<export>: not supported outside demo mode on this build" at level 3,
// CNA_STATUS_NOT_SUPPORTED.
uint32_t normalBranchMissingAnswer(const char* exportName);

// Passed as the normal function of run() for that answer.
struct NormalBranchMissing {};
inline constexpr NormalBranchMissing normalBranchMissing{};

class Export {
public:
    explicit constexpr Export(const char* name) : name_(name) {}

    const char* name() const { return name_; }

    // A pointer argument that must not be null.
    template <class... Pointers>
    Export& require(const Pointers*... pointers) {
        (fail(pointers == nullptr, CNA_STATUS_INVALID_PARAMETER), ...);
        return *this;
    }
    // Any other argument condition that answers CNA_STATUS_INVALID_PARAMETER.
    Export& requireThat(bool condition) {
        fail(!condition, CNA_STATUS_INVALID_PARAMETER);
        return *this;
    }
    // A value that must lie in its range.
    Export& inRange(bool condition) {
        fail(!condition, CNA_STATUS_OUT_OF_RANGE);
        return *this;
    }
    // The same, answered only once the outputs were zero-filled.
    Export& inRangeAfterClear(bool condition) {
        if (!condition) outOfRangeAfterClear_ = true;
        return *this;
    }

    // Outputs zero-filled once the arguments passed: a record, or `count`
    // records from `first`. Null outputs are skipped.
    template <class Record>
    Export& clear(Record* record, size_t count = 1) {
        static_assert(std::is_trivially_copyable_v<Record>, "only plain records are zero-filled");
        if (clearCount_ < clears_.size()) clears_[clearCount_++] = {record, sizeof(Record) * count};
        return *this;
    }

    Export& adapter(uint32_t handle) { return expectHandle(HANDLE_KIND_ADAPTER, handle); }
    Export& port(uint32_t handle) { return expectHandle(HANDLE_KIND_PORT, handle); }
    Export& test(uint32_t handle) { return expectHandle(HANDLE_KIND_TEST, handle); }

    Export& argumentsBeforeLoaded() {
        argumentsFirst_ = true;
        return *this;
    }
    Export& withoutLoadedCheck() {
        loadedNeeded_ = false;
        return *this;
    }

    // Dispatch to the branch of the current mode.
    template <class Demo, class Normal, class... Args>
    uint32_t dispatch(Demo demo, Normal normal, Args&&... args) const noexcept {
        return call([&]() -> uint32_t {
            if (demoMode()) return demo(args...);
            if constexpr (std::is_same_v<Normal, NormalBranchMissing>) {
                return normalBranchMissingAnswer(name_);
            } else {
                return normal(args...);
            }
        });
    }

    // One body for both modes.
    template <class Body, class... Args>
    uint32_t run(Body body, Args&&... args) const noexcept {
        return call([&]() -> uint32_t { return body(args...); });
    }

private:
    struct Output {
        void* address;
        size_t size;
    };

    void fail(bool failed, uint32_t status) {
        if (failed && argumentStatus_ == CNA_STATUS_OK) argumentStatus_ = status;
    }

    Export& expectHandle(HandleKind kind, uint32_t handle) {
        handleKind_ = kind;
        handleNumber_ = handle;
        return *this;
    }

    // Steps 1 to 4, then `branch` inside the guard and the call's scopes.
    template <class Branch>
    uint32_t call(Branch&& branch) const noexcept {
        uint32_t status = prologue();
        if (status != CNA_STATUS_OK) return status;
        return guarded([&]() -> uint32_t {
            PropertiesCallScope scope;
            DeviceCallScope devices;
            DriverParamCallScope toolAnswers;
            if (uint32_t handleStatus = checkHandle(); handleStatus != CNA_STATUS_OK) return handleStatus;
            return branch();
        });
    }

    uint32_t prologue() const noexcept {
        bool loaded = !loadedNeeded_ || libraryLoaded();
        if (argumentsFirst_ && argumentStatus_ != CNA_STATUS_OK) return argumentStatus_;
        if (!loaded) return CNA_STATUS_NOT_LOADED;
        if (argumentStatus_ != CNA_STATUS_OK) return argumentStatus_;
        for (size_t i = 0; i < clearCount_; ++i)
            if (clears_[i].address != nullptr) std::memset(clears_[i].address, 0, clears_[i].size);
        if (outOfRangeAfterClear_) return CNA_STATUS_OUT_OF_RANGE;
        return CNA_STATUS_OK;
    }

    uint32_t checkHandle() const {
        if (handleKind_ == 0) return CNA_STATUS_OK;
        if (cnaFindHandle(static_cast<HandleKind>(handleKind_), handleNumber_, nullptr) != CNA_STATUS_OK)
            return CNA_STATUS_INVALID_HANDLE;
        return CNA_STATUS_OK;
    }

    const char* name_;
    uint32_t argumentStatus_ = CNA_STATUS_OK;
    std::array<Output, 4> clears_{};
    size_t clearCount_ = 0;
    uint32_t handleKind_ = 0;
    uint32_t handleNumber_ = 0;
    bool argumentsFirst_ = false;
    bool loadedNeeded_ = true;
    bool outOfRangeAfterClear_ = false;
};

}  // namespace cna
