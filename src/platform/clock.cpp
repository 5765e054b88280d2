#include "platform/clock.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace cna {

namespace platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

const SteadyClock::time_point processStart = SteadyClock::now();

double readTimeScale() {
    const char* text = std::getenv("NETZELAPI_TIME_SCALE");
    if (text == nullptr || *text == '\0') return 1.0;
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(value) || value < 0.0) return 1.0;
    return value;
}

}  // namespace

uint32_t tickMilliseconds() {
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - processStart);
    return static_cast<uint32_t>(elapsed.count());
}

double timeScale() {
    static const double scale = readTimeScale();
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
