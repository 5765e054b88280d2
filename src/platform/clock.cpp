/*
 * Takes intervals from the steady clock, which a change of the system time does not move, and
 * dates from the system clock. Pauses pass from sleepMilliseconds through scaledMilliseconds to
 * the factor that timeScale keeps from its first call.
 */
#include "platform/clock.h"

#include <sys/time.h>

#include <chrono>
#include <cmath>
#include <ctime>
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
    // The cast keeps the low 32 bits, so unsigned differences survive the wrap: 5 - 4294967290
    // gives 11.
    return static_cast<uint32_t>(elapsed.count());
}

TimeOfDay localTimeOfDay() {
    struct timeval now {};
    ::gettimeofday(&now, nullptr);
    struct tm local {};
    time_t seconds = now.tv_sec;
    ::localtime_r(&seconds, &local);
    return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_usec / 1000)};
}

CalendarTime localCalendarTime() {
    time_t seconds = ::time(nullptr);
    struct tm local {};
    ::localtime_r(&seconds, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

double timeScale() {
    static const double scale = hostio::timeScaleFromEnvironment();
    return scale;
}

uint32_t scaledMilliseconds(uint32_t milliseconds) {
    // Rounding up keeps short pauses from vanishing: 1 ms at scale 0.1 stays 1 ms, not 0.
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
