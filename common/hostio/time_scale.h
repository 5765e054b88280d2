// The multiplier that the library and the simulated machine's tools apply
// to every fixed pause, poll interval and wait bound, so that tests and
// demonstrations need not wait in real time.
#pragma once

namespace hostio {

// NETZELAPI_TIME_SCALE: a non-negative decimal number, 0 meaning no waiting.
// Unset, empty or not such a number, the scale is 1.
double timeScaleFromEnvironment();

}  // namespace hostio
