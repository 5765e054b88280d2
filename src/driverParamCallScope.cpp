/*
 * Counts nested scopes per thread, so that the outermost one creates the cache, nested exports
 * share it, and the end of the outermost one drops it.
 */
#include "driverParamCallScope.h"

#include <optional>

namespace cna {

namespace {

struct CallState {
    unsigned depth = 0;
    std::optional<DriverParamCallCache> cache;
};
thread_local CallState tCall;

}  // namespace

DriverParamCallScope::DriverParamCallScope() {
    if (tCall.depth++ == 0) tCall.cache.emplace();
}

DriverParamCallScope::~DriverParamCallScope() {
    if (--tCall.depth == 0) tCall.cache.reset();
}

DriverParamCallCache* driverParamCallCache() { return tCall.cache ? &*tCall.cache : nullptr; }

void DriverParamCallCache::forgetParameters(std::string_view ethName) {
    for (auto it = reads.begin(); it != reads.end();) {
        // A read belongs to a port when its first argument is the interface name; the emptiness
        // test keeps front() defined.
        if (!it->first.empty() && it->first.front() == ethName)
            it = reads.erase(it);
        else
            ++it;
    }
}

void DriverParamCallCache::forgetPortList() {
    reads.clear();
    toolNames.clear();
}

}  // namespace cna
