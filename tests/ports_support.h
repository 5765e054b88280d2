// Helpers of the adapter and port tests: the shared demo fixture under the
// names these tests use, and the current addresses of the standard machine.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "netzelapi.h"
#include "support/demo_fixture.h"
#include "support/demo_test.h"
#include "support/test_env.h"

namespace portstest {

using testenv::DemoTest;
using testenv::fcKey;
using testenv::hbaKey;
using testenv::kBogusHandle;
using testenv::LogCapture;
using testenv::macOf;
using testenv::NormalModeTest;
using testenv::portKey;
using testenv::serialOf;
using testenv::withoutKeys;
using testenv::withValue;
using testenv::wwnnOf;
using testenv::wwpnOf;

// The current (assigned) addresses that assignedMacLines adds.
inline CNA_MACADDR assignedMacOf(int a, int p) {
    return CNA_MACADDR{{0x02, 0, 0, 0, static_cast<uint8_t>(a), static_cast<uint8_t>(p), 0, 0}};
}

inline const std::string kCountKey = "host.cna.ethernet.hba.count";

// Current addresses for every port of the standard machine, which the
// port properties record needs.
inline std::string assignedMacLines(int adapters = 2, int ports = 2) {
    std::string text;
    for (int a = 0; a < adapters; ++a)
        for (int p = 0; p < ports; ++p)
            text += portKey(a, p, "assigned.mac.address") + "=02000000" + (a < 10 ? "0" : "") + std::to_string(a) +
                    "0" + std::to_string(p) + "\n";
    return text;
}

inline bool sameMac(const CNA_MACADDR& x, const CNA_MACADDR& y) { return std::equal(x.bytes, x.bytes + 6, y.bytes); }

}  // namespace portstest
