// Many threads opening, resolving and closing handles, posting events and
// changing the callback list at once. Meant to run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "cnaHandles.h"
#include "eventLog.h"
#include "netzelapi.h"
#include "support/test_env.h"
#include "tvThreads.h"

using namespace cna;

namespace {

// Payload stored behind a handle: owner holds the index of the creating thread, so a record
// reached through another thread's handle number shows up as a mismatch.
struct PortLike {
    uint32_t owner;
    uint32_t counter;
};

std::atomic<int> delivered{0};

uint32_t countEvent(void* record) {
    // Callbacks run under gProcessLock and may call exports that take it.
    int32_t filter = 0;
    // The value read is discarded; the call is here to enter the library from inside a callback
    // while another thread changes the filter.
    cnaGetEventLogFilter(&filter);
    if (*static_cast<uint32_t*>(record) == 1) ++delivered;
    return 0;
}

uint32_t transient(void*) { return 0; }

// A failed ASSERT returns from this function only, ending one thread's loop while the other
// threads run on.
void churnHandles(uint32_t owner, int rounds) {
    for (int i = 0; i < rounds; ++i) {
        uint32_t handle = 0;
        ASSERT_EQ(cnaAddHandleRecord(HANDLE_KIND_PORT, PortLike{owner, 0}, &handle), CNA_STATUS_OK);
        std::shared_ptr<PortLike> record;
        ASSERT_EQ(cnaGetHandleRecord(HANDLE_KIND_PORT, handle, &record), CNA_STATUS_OK);
        EXPECT_EQ(record->owner, owner);  // a number names one object at a time
        ASSERT_EQ(cnaRemoveHandleOfKind(HANDLE_KIND_PORT, handle), CNA_STATUS_OK);
        // The shared_ptr keeps the record alive once the table has dropped it, so this write needs
        // no handle.
        record->counter++;  // still ours after the close
    }
}

void postEvents(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        auto* event = static_cast<uint32_t*>(std::malloc(2 * sizeof(uint32_t)));
        event[0] = 1;
        event[1] = static_cast<uint32_t>(i);
        cnaPostEvent(event);
        // Runs at i = 0, 16, ..., 384, so 25 times per thread, changing the list for the same
        // event id that countEvent is registered on.
        if (i % 16 == 0) {
            cnaRegisterForEvent(1, transient);
            cnaUnRegisterForEvent(1, transient);
        }
    }
}

// A second thread closes handles a first one is still using.
void closeUnderUse(std::vector<uint32_t>& handles, std::atomic<size_t>& next) {
    // The atomic next++ gives each index to exactly one thread, so no handle is closed twice. Each
    // thread leaves after drawing one index past the end.
    for (size_t i = next++; i < handles.size(); i = next++) {
        std::shared_ptr<PortLike> record;
        if (cnaGetHandleRecord(HANDLE_KIND_PORT, handles[i], &record) == CNA_STATUS_OK) record->counter++;
        cnaRemoveHandle(handles[i]);
    }
}

}  // namespace

TEST(CoreConcurrency, HandlesEventsAndLogging) {
    std::string dir = testenv::makeTempDir("stress");
    ASSERT_EQ(cnaSetEventLogFile((dir + "/log").c_str()), CNA_STATUS_OK);
    ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
    // Registered before any thread starts, so that the first post is already counted.
    ASSERT_EQ(cnaRegisterForEvent(1, countEvent), CNA_STATUS_OK);

    constexpr int kThreads = 8;
    constexpr int kRounds = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(churnHandles, static_cast<uint32_t>(t), kRounds);
    for (int t = 0; t < 3; ++t) threads.emplace_back(postEvents, kRounds);
    threads.emplace_back([] {
        for (int i = 0; i < kRounds; ++i) {
            cnaSetEventLogFilter(i % 2 == 0 ? 0 : 5);
            LOG_DEBUG("stress %d", i);
            char version[16];
            cnaGetVersion(version, sizeof version);
        }
    });
    for (auto& thread : threads) thread.join();
    // Three posting threads of 400 rounds give 1200. Nothing waits after the joins, so each event
    // must have reached countEvent once by then.
    EXPECT_EQ(delivered.load(), 3 * kRounds);
    EXPECT_EQ(cnaHandleCount(), 0u);

    // Sized before the threads start and never resized, so both can read it without a lock.
    std::vector<uint32_t> handles(2000);
    for (auto& handle : handles) ASSERT_EQ(cnaAddHandleRecord(HANDLE_KIND_PORT, PortLike{}, &handle), CNA_STATUS_OK);
    std::atomic<size_t> next{0};
    std::thread a(closeUnderUse, std::ref(handles), std::ref(next));
    std::thread b(closeUnderUse, std::ref(handles), std::ref(next));
    a.join();
    b.join();
    EXPECT_EQ(cnaHandleCount(), 0u);
}
