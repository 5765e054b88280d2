// Threads listing the interfaces of a simulated machine and reading their
// IP properties while another process changes the machine: every answer
// is one version of it, whole.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "netzelapi.h"
#include "support/host_test.h"

namespace {

// Six reader threads repeatedly fetch the interface list and one port's IP properties while a
// writer keeps switching that port's address. Readers only count what went wrong, and the main
// thread checks the total after joining them all.
class InterfacesConcurrency : public testenv::HostTest {};

TEST_F(InterfacesConcurrency, ListsAndIpPropertiesWhileTheMachineChanges) {
    host.adapter("SN1").ports(2);
    host.team(1, 2, {"SN1/0", "SN1/1"}).vlan(10);
    host.adapter("SN2").ports(2);
    host.port("SN2/0").ipv4("192.0.2.7/24", "192.0.2.1");
    start();
    const std::string name = host.port("SN2/0").guid();
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 6; ++t) {
        readers.emplace_back([&] {
            for (int i = 0; i < 30; ++i) {
                CNA_INTERFACE* list = nullptr;
                uint32_t count = 0;
                // The writer touches nothing but an address, so the number of interfaces is the
                // same in each version.
                if (cnaGetInterfaces(&list, &count) != CNA_STATUS_OK || count != 6) ++failures;
                // The list belongs to the caller and is given back with cnaFreeMem(), even when
                // the count was wrong.
                if (list != nullptr) cnaFreeMem(list);
                CNA_IP_PROPERTIES* block = nullptr;
                if (cnaGetIPProperties(name.c_str(), &block) != CNA_STATUS_OK || block == nullptr) {
                    ++failures;
                    continue;
                }
                // Either address, never a mix of two versions.
                uint8_t last = block->ipv4Address.address[3];
                if (block->ipv4Address.kind != CNA_IPADDR_KIND_IPV4 || (last != 7 && last != 8)) ++failures;
                cnaFreeMem(block);
            }
        });
    }
    std::thread writer([&] {
        for (int i = 0; !stop.load(); ++i) {
            change([&](sim::Host& m) {
                // Even rounds write .7, the address set up at the start, and odd rounds .8.
                m.findInterface(host.port("SN2/0").id())->ip.v4 = {i % 2 ? "192.0.2.8/24" : "192.0.2.7/24"};
            });
        }
    });
    // Readers finish first so that the machine changes throughout their run; the writer ends only
    // once stop is set.
    for (auto& reader : readers) reader.join();
    stop = true;
    writer.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
