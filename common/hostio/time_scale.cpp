/*
 * Parses the environment variable afresh at each call; text such as "0.5x", "nan" or "-1" gives 1.
 */
#include "hostio/time_scale.h"

#include <cmath>
#include <cstdlib>

namespace hostio {

double timeScaleFromEnvironment() {
    const char* text = std::getenv("NETZELAPI_TIME_SCALE");
    if (text == nullptr || *text == '\0') return 1.0;
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(value) || value < 0.0) return 1.0;
    return value;
}

}  // namespace hostio
