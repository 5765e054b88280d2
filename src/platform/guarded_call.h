// The services' calls answer with status codes, so no exception may leave
// the platform layer through one of them.
#pragma once

namespace cna {

namespace platform {

// Runs a call's body; what escapes it is answered with `failure` (the
// service's own code for running out of memory).
template <typename Result, typename Body>
Result guardedCall(Result failure, Body body) noexcept {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

}  // namespace platform

}  // namespace cna
