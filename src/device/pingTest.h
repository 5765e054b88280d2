// The IPv4 ping port test: ICMP echo requests from the port's address to a
// target, one per step of the test's worker.
#pragma once

#include <cstdint>

namespace cna::device {

// Starts the ping of the registered test `testHandle` from `sourceAddress`
// (IPv4, network byte order). CNA_STATUS_OK with the worker running;
// otherwise nothing of the test runs and nothing stays open.
uint32_t startIPv4PingTest(uint32_t testHandle, uint32_t sourceAddress);

}  // namespace cna::device
