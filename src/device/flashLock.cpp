/*
 * Lets one flash update at a time run on an adapter, identified by its serial. The constructor
 * enters the serial in a set shared by the process, then tries a machine-wide named lock; held_ is
 * set once the update may go ahead. The destructor undoes both steps.
 */
#include "device/flashLock.h"

#include <cctype>
#include <cstdio>
#include <mutex>
#include <set>

#include "eventLog.h"
#include "platform/try_lock.h"

namespace cna {

namespace {

std::mutex gBusyMutex;
std::set<std::string> gBusyAdapters;

// The lock file's name: the serial's safe characters as they are, the
// others as %XX.
std::string lockFileName(const std::string& serial) {
    std::string name = "flash-update-";
    for (unsigned char c : serial) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            name += static_cast<char>(c);
        } else {
            // Room for the percent sign, two hex digits and the terminator: a space (0x20) becomes
            // %20.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            name += escaped;
        }
    }
    return name + ".lock";
}

}  // namespace

FlashUpdateLock::FlashUpdateLock(const char* serial) : key_(serial) {
    {
        std::lock_guard<std::mutex> guard(gBusyMutex);
        // Returns without setting held_, so this object's destructor leaves the first holder's
        // entry in the set.
        if (!gBusyAdapters.insert(key_).second) return;
    }
    file_ = std::make_unique<platform::TryNamedLock>(lockFileName(key_));
    switch (file_->state()) {
    case platform::TryNamedLock::State::Held:
        held_ = true;
        return;
    case platform::TryNamedLock::State::Unavailable:
        // Without the machine-wide lock, updates are still one at a time
        // within this process.
        LOG_WARNING("The flash update lock of adapter %s is not available: %s", key_.c_str(), file_->error().c_str());
        held_ = true;
        return;
    case platform::TryNamedLock::State::Busy:
        break;
    }
    file_.reset();
    std::lock_guard<std::mutex> guard(gBusyMutex);
    gBusyAdapters.erase(key_);
}

FlashUpdateLock::~FlashUpdateLock() {
    if (!held_) return;
    // Released before the serial is erased; otherwise another thread could pass the set and still
    // find the named lock busy.
    file_.reset();
    std::lock_guard<std::mutex> guard(gBusyMutex);
    gBusyAdapters.erase(key_);
}

}  // namespace cna
