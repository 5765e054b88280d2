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

class FlashUpdateLock {
public:
    // Takes the adapter's lock; held() is false when another update of the
    // adapter has it.
    explicit FlashUpdateLock(const char* serial);
    ~FlashUpdateLock();
    FlashUpdateLock(const FlashUpdateLock&) = delete;
    FlashUpdateLock& operator=(const FlashUpdateLock&) = delete;

    bool held() const { return held_; }

private:
    std::string key_;
    bool held_ = false;
    std::unique_ptr<platform::TryNamedLock> file_;
};

}  // namespace cna
