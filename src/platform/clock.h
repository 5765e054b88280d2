// Monotonic millisecond clock and the one sleep every pause of the library
// goes through.
#pragma once

#include <cstdint>

namespace cna {

namespace platform {

// Milliseconds of wall-clock time since the process started (wraps at 2^32).
uint32_t tickMilliseconds();

// The local time of day now, to the millisecond.
struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};
TimeOfDay localTimeOfDay();

// The local date and time now, to the minute.
struct CalendarTime {
    int year = 0;
    int month = 0;  // 1-12
    int day = 0;
    int hour = 0;
    int minute = 0;
};
CalendarTime localCalendarTime();

// Multiplier applied to every fixed pause, poll interval and wait bound:
// NETZELAPI_TIME_SCALE (default 1; 0 means no waiting). Read once.
double timeScale();

// A duration in milliseconds after the time scale, saturated to u32.
uint32_t scaledMilliseconds(uint32_t milliseconds);

// Suspends the calling thread for the scaled duration.
void sleepMilliseconds(uint32_t milliseconds);

}  // namespace platform

}  // namespace cna
