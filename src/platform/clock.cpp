#include "platform/clock.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "hostio/time_scale.h"

namespace cna {

namespace platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

const SteadyClock::time_point processStart = SteadyClock::now();

}  // namespace

uint32_t tickMilliseconds() {
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - processStart);
    return static_cast<uint32_t>(elapsed.count());
}

double timeScale() {
    static const double scale = hostio::timeScaleFromEnvironment();
    return scale;
}

uint32_t scaledMilliseconds(uint32_t milliseconds) {
    double scaled = std::ceil(static_cast<double>(milliseconds) * timeScale());
    if (scaled >= 4294967295.0) return UINT32_MAX;
    return static_cast<uint32_t>(scaled);
}

void sleepMilliseconds(uint32_t milliseconds) {
    uint32_t scaled = scaledMilliseconds(milliseconds);
    if (scaled != 0) std::this_thread::sleep_for(std::chrono::milliseconds(scaled));
}

}  // namespace platform

}  // namespace cna
