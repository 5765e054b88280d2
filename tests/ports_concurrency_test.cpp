// Threads opening ports, reading their properties and closing handles at
// once, some of them closing handles that other threads are still using.
#include <atomic>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ports_support.h"

namespace {

using namespace portstest;

class PortsConcurrency : public DemoTest {};

// Each thread works on handles of its own: every answer is right.
TEST_F(PortsConcurrency, OwnHandlesOnManyThreads) {
    load(assignedMacLines());
    const std::string before = content();
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 40; ++i) {
                const int a = (t + i) % 2;
                const int p = i % 2;
                CNA_HANDLE adapter = 0;
                CNA_HANDLE port = 0;
                if (cnaOpenAdapter(a, &adapter) != CNA_STATUS_OK) {
                    ++failures;
                    continue;
                }
                if (cnaOpenPortByAdapter(adapter, p, &port) != CNA_STATUS_OK) {
                    ++failures;
                    continue;
                }
                PortProperties properties;
                if (cnaGetPortProperties(port, &properties) != CNA_STATUS_OK) ++failures;
                if (!sameMac(properties.permanentMacAddr, macOf(a, p))) ++failures;
                if (!sameMac(properties.currentMacAddr, assignedMacOf(a, p))) ++failures;
                if (properties.portNumber != static_cast<uint32_t>(p)) ++failures;
                CNA_HANDLE byMac = 0;
                if (cnaOpenPortByPhysMACAddr(macOf(1 - a, p), &byMac) != CNA_STATUS_OK) ++failures;
                if (cnaClosePort(byMac) != CNA_STATUS_OK) ++failures;
                if (cnaClosePort(port) != CNA_STATUS_OK) ++failures;
                if (cnaCloseAdapter(adapter) != CNA_STATUS_OK) ++failures;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(content(), before) << "reads write nothing";
}

// Readers use handles from a shared pool while a closer closes them: an
// answer is either right or CNA_STATUS_INVALID_HANDLE, never a crash or a
// wrong address.
TEST_F(PortsConcurrency, HandlesClosedWhileInUse) {
    load(assignedMacLines());
    // An open handle throughout keeps the registry from numbering from 1
    // again, so a closed number never names another port here.
    CNA_HANDLE keeper = openAdapter(0);
    std::mutex poolLock;
    std::vector<std::pair<CNA_HANDLE, int>> pool;  // handle, port 0..3
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<int> answered{0};

    std::thread opener([&] {
        // Goes on until the readers got answers, whatever the scheduling.
        for (int i = 0; i < 300 || (answered < 50 && i < 100000); ++i) {
            const int which = i % 4;
            CNA_HANDLE handle = 0;
            if (cnaOpenPortByPhysMACAddr(macOf(which / 2, which % 2), &handle) != CNA_STATUS_OK) {
                ++wrong;
                continue;
            }
            std::lock_guard<std::mutex> lock(poolLock);
            pool.emplace_back(handle, which);
        }
        stop = true;
    });
    std::thread closer([&] {
        std::mt19937 random(7);
        for (;;) {
            std::pair<CNA_HANDLE, int> victim{0, 0};
            {
                std::lock_guard<std::mutex> lock(poolLock);
                if (pool.empty() && stop) break;
                if (pool.size() <= (stop ? 0u : 4u)) continue;  // leave the readers some
                size_t index = random() % pool.size();
                victim = pool[index];
                pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(index));
            }
            if (cnaClosePort(victim.first) != CNA_STATUS_OK) ++wrong;
        }
    });
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t));
            while (!stop) {
                std::pair<CNA_HANDLE, int> entry{0, 0};
                {
                    std::lock_guard<std::mutex> lock(poolLock);
                    if (pool.empty()) continue;
                    entry = pool[random() % pool.size()];
                }
                PortProperties properties;
                uint32_t status = cnaGetPortProperties(entry.first, &properties);
                if (status == CNA_STATUS_INVALID_HANDLE) continue;
                ++answered;
                const int a = entry.second / 2;
                const int p = entry.second % 2;
                if (status != CNA_STATUS_OK || !sameMac(properties.permanentMacAddr, macOf(a, p))) ++wrong;
            }
        });
    }
    opener.join();
    for (std::thread& reader : readers) reader.join();
    closer.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(answered.load(), 0);
    EXPECT_EQ(cnaCloseAdapter(keeper), CNA_STATUS_OK);
}

}  // namespace
