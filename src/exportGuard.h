// Interim: modules not yet on the export shape of exportCall.h.
#pragma once

#include "cnaDemo.h"
#include "exportCall.h"

namespace cna {

template <class Body>
uint32_t guardedWithSnapshot(Body body) {
    return guarded([&] {
        PropertiesCallScope scope;
        return body();
    });
}

}  // namespace cna
