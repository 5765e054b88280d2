// No exception crosses the C interface: an export's body runs inside this
// guard, which turns what it throws into a status.
#pragma once

#include <cstdint>
#include <new>

#include "cnaDemo.h"
#include "netzelapi.h"

// CNA_STATUS_NO_MEMORY when the body runs out of memory,
// CNA_STATUS_SYSTEM_CALL_FAILED for anything else it throws.
template <class Body>
uint32_t guarded(Body body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return CNA_STATUS_NO_MEMORY;
    } catch (...) {
        return CNA_STATUS_SYSTEM_CALL_FAILED;
    }
}

// The same with one snapshot of the properties file for all the reads of
// the call.
template <class Body>
uint32_t guardedWithSnapshot(Body body) {
    return guarded([&] {
        DemoCallScope scope;
        return body();
    });
}
