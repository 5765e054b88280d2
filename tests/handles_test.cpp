// The handle registry and the event callbacks.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "cnaHandles.h"
#include "netzelapi.h"

using namespace cna;

namespace {

// A payload for the registry, zeroed by its initializer, so that a byte set by a test stands out.
struct Record {
    std::array<uint8_t, 40> bytes{};
};

// EXPECT is used because the fatal ASSERT macros need a function that returns void.
uint32_t add(HandleKind kind) {
    uint32_t handle = 0;
    EXPECT_EQ(cnaAddHandleRecord(kind, Record{}, &handle), CNA_STATUS_OK);
    return handle;
}

}  // namespace

TEST(Handles, NumbersRestartWhenAllAreClosed) {
    // Counts on no handle being open when the test begins.
    EXPECT_EQ(add(HANDLE_KIND_ADAPTER), 1u);
    EXPECT_EQ(add(HANDLE_KIND_PORT), 2u);
    ASSERT_EQ(cnaRemoveHandle(1), CNA_STATUS_OK);
    // Handle 2 is still open, so the numbering goes on to 3 and does not reuse the closed 1. It
    // restarts at 1 once 2 and 3 are closed too.
    EXPECT_EQ(add(HANDLE_KIND_TEST), 3u);
    ASSERT_EQ(cnaRemoveHandle(2), CNA_STATUS_OK);
    ASSERT_EQ(cnaRemoveHandle(3), CNA_STATUS_OK);
    EXPECT_EQ(add(HANDLE_KIND_PORT), 1u);
    EXPECT_EQ(cnaRemoveHandle(9), CNA_STATUS_INVALID_HANDLE);
}

TEST(Handles, NumbersInUseAreSkipped) {
    for (int i = 0; i < 5; ++i) add(HANDLE_KIND_PORT);  // 1..5
    for (uint32_t h : {1u, 2u, 3u, 4u}) ASSERT_EQ(cnaRemoveHandle(h), CNA_STATUS_OK);
    // Handle 5 alone was left open, which keeps the numbering from restarting. The closed 1 to 4
    // are not given out again, and 5 and 6 make the count of 2.
    EXPECT_EQ(add(HANDLE_KIND_PORT), 6u);  // the counter goes on from 5
    EXPECT_EQ(cnaHandleCount(), 2u);
}

TEST(Handles, LookupIsByKindAndGivesTheStoredRecord) {
    Record original;
    original.bytes[0] = 42;
    uint32_t handle = 0;
    ASSERT_EQ(cnaAddHandleRecord(HANDLE_KIND_PORT, original, &handle), CNA_STATUS_OK);
    std::shared_ptr<Record> found;
    ASSERT_EQ(cnaGetHandleRecord(HANDLE_KIND_PORT, handle, &found), CNA_STATUS_OK);
    EXPECT_EQ(found->bytes[0], 42);
    found->bytes[0] = 7;  // the stored record, not a copy
    std::shared_ptr<Record> again;
    ASSERT_EQ(cnaGetHandleRecord(HANDLE_KIND_PORT, handle, &again), CNA_STATUS_OK);
    EXPECT_EQ(again->bytes[0], 7);
    // The handle is open but of another kind, so it is refused. The type is spelled out because it
    // cannot be deduced from nullptr.
    EXPECT_EQ(cnaGetHandleRecord<Record>(HANDLE_KIND_ADAPTER, handle, nullptr), CNA_STATUS_INVALID_HANDLE);
    EXPECT_EQ(cnaFindHandle(HANDLE_KIND_PORT, handle, nullptr), CNA_STATUS_OK);
}

TEST(Handles, RecordOutlivesCloseWhileInUse) {
    uint32_t handle = add(HANDLE_KIND_PORT);
    // This pointer shares ownership of the record, so removing the handle takes it out of the
    // registry without destroying it.
    std::shared_ptr<Record> inUse;
    ASSERT_EQ(cnaGetHandleRecord(HANDLE_KIND_PORT, handle, &inUse), CNA_STATUS_OK);
    ASSERT_EQ(cnaRemoveHandle(handle), CNA_STATUS_OK);
    inUse->bytes[1] = 1;  // still valid memory (ASan would tell otherwise)
    EXPECT_EQ(cnaFindHandle(HANDLE_KIND_PORT, handle, nullptr), CNA_STATUS_INVALID_HANDLE);
}

TEST(Handles, CloseAdapterChecksTheKindInOneStep) {
    ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
    uint32_t port = add(HANDLE_KIND_PORT);
    uint32_t adapter = add(HANDLE_KIND_ADAPTER);
    EXPECT_EQ(cnaCloseAdapter(port), CNA_STATUS_INVALID_HANDLE);
    // A refused close must not remove the handle first and find out its kind afterwards.
    EXPECT_EQ(cnaFindHandle(HANDLE_KIND_PORT, port, nullptr), CNA_STATUS_OK);  // left open
    EXPECT_EQ(cnaCloseAdapter(adapter), CNA_STATUS_OK);
    EXPECT_EQ(cnaCloseAdapter(adapter), CNA_STATUS_INVALID_HANDLE);
}

// ------------------------------------------------------------ callbacks

namespace {

// Callbacks are plain functions and cannot capture anything, so they report through this shared
// list. Tests that post more than once clear it in between.
std::vector<int> calls;

// cnaPostEvent is given nothing but a pointer, so the kind that selects the callbacks has to be in
// the record itself.
struct Event {
    uint32_t kind;
    uint32_t value;
};

void post(uint32_t kind, uint32_t value = 0) {
    // The record is handed to cnaPostEvent and neither used nor freed here afterwards.
    auto* event = static_cast<Event*>(std::malloc(sizeof(Event)));
    *event = Event{kind, value};
    ASSERT_EQ(cnaPostEvent(event), CNA_STATUS_OK);
}

uint32_t firstOfKind3(void*) {
    calls.push_back(1);
    return 0;
}
uint32_t secondOfKind3(void*) {
    calls.push_back(2);
    return 0;
}
uint32_t ofKind1(void*) {
    calls.push_back(3);
    return 0;
}
// Unregisters itself from within its own call. This must return at once: waiting for the call in
// progress, as another thread does, would never end.
uint32_t leavesDuringDispatch(void*) {
    calls.push_back(4);
    EXPECT_EQ(cnaUnRegisterForEvent(3, leavesDuringDispatch), CNA_STATUS_OK);
    return 0;
}
uint32_t removesTheNext(void*) {
    calls.push_back(5);
    // Limits the list changes to the first call, as a second removal of the same callback would
    // answer NOT_FOUND.
    static bool once = false;
    if (once) return 0;
    once = true;
    EXPECT_EQ(cnaUnRegisterForEvent(3, secondOfKind3), CNA_STATUS_OK);
    EXPECT_EQ(cnaRegisterForEvent(3, ofKind1), CNA_STATUS_OK);  // joins from the next event on
    return 0;
}
uint32_t readsTheRecord(void* record) {
    calls.push_back(static_cast<int>(static_cast<Event*>(record)->value));
    return 0;
}

}  // namespace

TEST(Callbacks, OnlyMatchingKindInRegistrationOrder) {
    ASSERT_EQ(cnaRegisterForEvent(3, firstOfKind3), CNA_STATUS_OK);
    ASSERT_EQ(cnaRegisterForEvent(1, ofKind1), CNA_STATUS_OK);
    ASSERT_EQ(cnaRegisterForEvent(3, secondOfKind3), CNA_STATUS_OK);
    post(3);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    calls.clear();
    // No callback is registered for kind 2, and the post still succeeds, as post() asserts.
    post(2);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(cnaPostEvent(nullptr), CNA_STATUS_INVALID_PARAMETER);
}

TEST(Callbacks, RegisteringTwiceKeepsOneEntry) {
    ASSERT_EQ(cnaRegisterForEvent(3, firstOfKind3), CNA_STATUS_OK);
    ASSERT_EQ(cnaRegisterForEvent(3, firstOfKind3), CNA_STATUS_OK);
    post(3);
    EXPECT_EQ(calls.size(), 1u);
    // One removal undoes both registrations, so the next finds nothing.
    EXPECT_EQ(cnaUnRegisterForEvent(3, firstOfKind3), CNA_STATUS_OK);
    EXPECT_EQ(cnaUnRegisterForEvent(3, firstOfKind3), CNA_STATUS_NOT_FOUND);
    calls.clear();
    post(3);
    EXPECT_TRUE(calls.empty());
}

TEST(Callbacks, ListChangesDuringDispatch) {
    ASSERT_EQ(cnaRegisterForEvent(3, leavesDuringDispatch), CNA_STATUS_OK);
    ASSERT_EQ(cnaRegisterForEvent(3, removesTheNext), CNA_STATUS_OK);
    ASSERT_EQ(cnaRegisterForEvent(3, secondOfKind3), CNA_STATUS_OK);
    // In this round 4 leaves, then 5 removes secondOfKind3 and adds ofKind1, and neither of those
    // two is called. The next round finds 5 and ofKind1, giving {5, 3}.
    post(3);
    EXPECT_EQ(calls, (std::vector<int>{4, 5}));  // the removed one is not called
    calls.clear();
    post(3);
    EXPECT_EQ(calls, (std::vector<int>{5, 3}));
}

TEST(Callbacks, CallbackSeesTheRecord) {
    ASSERT_EQ(cnaRegisterForEvent(1, readsTheRecord), CNA_STATUS_OK);
    post(1, 77);
    EXPECT_EQ(calls, (std::vector<int>{77}));
}

namespace {

// These flags let the test hold the callback at a known point: the first tells that it is running,
// the second lets it go. They are atomic because several threads use them.
std::atomic<bool> gInsideSlow{false};
std::atomic<bool> gReleaseSlow{false};
std::atomic<int> gSlowCalls{0};

uint32_t slow(void*) {
    ++gSlowCalls;
    gInsideSlow = true;
    while (!gReleaseSlow.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 0;
}

}  // namespace

// An unregistration on another thread waits for the call in progress, so
// that once it returns the callback is never running nor called again.
TEST(Callbacks, UnregistrationWaitsForACallInProgressElsewhere) {
    ASSERT_EQ(cnaRegisterForEvent(5, slow), CNA_STATUS_OK);
    // Posted from a thread of its own, so that this one stays free to watch the callback and
    // release it.
    std::thread poster([] { post(5); });
    while (!gInsideSlow.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::atomic<bool> returned{false};
    std::thread leaver([&] {
        EXPECT_EQ(cnaUnRegisterForEvent(5, slow), CNA_STATUS_OK);
        returned = true;
    });
    // Gives the unregistration time to return too early. If that thread starts late the check
    // still passes, so a slow machine causes no false failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(returned.load());
    // Must come before the joins, as both threads wait for the callback to end.
    gReleaseSlow = true;
    leaver.join();
    poster.join();
    EXPECT_TRUE(returned.load());
    // The release flag is still set, so a wrongly repeated call would return and be counted
    // instead of hanging the test.
    post(5);
    EXPECT_EQ(gSlowCalls.load(), 1);
}
