// One flash update of an adapter at a time, across the threads of this
// process and across processes: a lock per adapter (by serial number),
// taken without waiting.
#pragma once

#include <memory>
#include <string>

namespace cna {

namespace platform {
class TryNamedLock;
}

class AdapterFlashLock {
public:
    // Takes the adapter's lock; held() is false when another update of the
    // adapter has it.
    explicit AdapterFlashLock(const char* serial);
    ~AdapterFlashLock();
    AdapterFlashLock(const AdapterFlashLock&) = delete;
    AdapterFlashLock& operator=(const AdapterFlashLock&) = delete;

    bool held() const { return held_; }

private:
    std::string key_;
    bool held_ = false;
    std::unique_ptr<platform::TryNamedLock> file_;
};

}  // namespace cna
