// Lock objects, worker threads and the clock.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/named_lock.h"
#include "tvThreads.h"

using namespace cna;

TEST(Locks, NamesAndNullObjects) {
    EXPECT_EQ(tvLockName(0), "");
    std::string name = tvLockName(122);
    EXPECT_EQ(name, "Global\\tvthreads_mutex0122");
    // Closing acquires a lock and opening releases it. Without an object the acquire reports 0,
    // while release and destroy report 1.
    EXPECT_EQ(tvCloseLock(nullptr), 0u);
    EXPECT_EQ(tvOpenLock(nullptr), 1u);
    EXPECT_EQ(tvDestroyLock(nullptr), 1u);
    EXPECT_EQ(tvCreateLock(nullptr, 0), 0u);
}

TEST(Locks, ProcessLockIsReentrant) {
    ASSERT_NE(gProcessLock, nullptr);
    // One thread acquires twice without blocking, so it must release twice: after the first
    // release below the lock is still held once and the other thread has to wait.
    ASSERT_EQ(tvCloseLock(gProcessLock), 1u);
    ASSERT_EQ(tvCloseLock(gProcessLock), 1u);
    tvOpenLock(gProcessLock);
    std::atomic<bool> otherGotIt{false};
    std::thread other([&] {
        ProcessLockGuard guard;
        otherGotIt = guard.owns();
    });
    ::usleep(20 * 1000);
    EXPECT_FALSE(otherGotIt.load());  // still held once
    tvOpenLock(gProcessLock);
    other.join();
    EXPECT_TRUE(otherGotIt.load());
}

TEST(Locks, PresenceLockIsHeldMachineWide) {
    ASSERT_NE(gPresenceMutex, nullptr);
    EXPECT_TRUE(platform::NamedLock::heldByAnyProcess("tvthreads_mutex0122"));
    // Another process sees it too.
    pid_t child = ::fork();
    // The child answers through its exit status, 0 for held, and leaves by _exit so that it runs
    // no exit handlers inherited from the test process.
    if (child == 0) _exit(platform::NamedLock::heldByAnyProcess("tvthreads_mutex0122") ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The directory that holds it is not writable by others.
    struct stat info {};
    ASSERT_EQ(::stat(platform::NamedLock::lockDirectory().c_str(), &info), 0);
    // Octal 022 is the group and other write bits: mode 0755 passes, 0775 leaves 020 and fails.
    EXPECT_EQ(info.st_mode & 022, 0u);
}

namespace {

// Shared by a test and its worker. It lives on the test's stack, so the worker must have ended
// before the test returns.
struct Counter {
    std::atomic<int> calls{0};
    int stopAfter = 0;
    std::atomic<bool> inCall{false};
    std::atomic<bool> release{false};
};

// The worker repeats this call until done is set to 1 or a stop is asked for; a stopAfter of 0
// leaves the ending to the stop.
void countCalls(tvThread*, void* argument, uint32_t* done) {
    auto* counter = static_cast<Counter*>(argument);
    int n = ++counter->calls;
    if (counter->stopAfter != 0 && n >= counter->stopAfter) *done = 1;
}

void blockUntilReleased(tvThread*, void* argument, uint32_t*) {
    auto* counter = static_cast<Counter*>(argument);
    ++counter->calls;
    counter->inCall = true;
    while (!counter->release) ::usleep(1000);
    counter->inCall = false;
}

std::atomic<int> childPid{0};

// Keeps the worker inside one call until the child ends. release becomes true only if a signal
// ended the child; a normal exit leaves it false.
void waitOnChild(tvThread*, void* argument, uint32_t*) {
    auto* counter = static_cast<Counter*>(argument);
    ++counter->calls;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::pause();
        _exit(0);
    }
    childPid = pid;
    int status = 0;
    ::waitpid(pid, &status, 0);
    counter->release = WIFSIGNALED(status);
}

}  // namespace

TEST(Workers, DoneOnFirstCallMeansOneCall) {
    Counter counter;
    counter.stopAfter = 1;
    tvThread* worker = nullptr;
    ASSERT_EQ(tvCreateThread(&worker, countCalls, &counter), 1u);
    ::usleep(20 * 1000);
    EXPECT_EQ(tvStopThread(worker, nullptr, 0), 1u);  // returns at once on a finished thread
    EXPECT_EQ(counter.calls.load(), 1);
}

TEST(Workers, StopIsSeenBetweenCalls) {
    Counter counter;
    tvThread* worker = nullptr;
    ASSERT_EQ(tvCreateThread(&worker, blockUntilReleased, &counter), 1u);
    while (!counter.inCall) ::usleep(1000);
    // The stop waits for the running call, which ends only once release is set below, so it needs
    // a thread of its own.
    std::thread stopper([&] { EXPECT_EQ(tvStopThread(worker, nullptr, 0), 1u); });
    ::usleep(20 * 1000);
    EXPECT_TRUE(counter.inCall.load());  // never interrupted mid-call
    counter.release = true;
    stopper.join();
    EXPECT_EQ(counter.calls.load(), 1);  // and not called again
}

TEST(Workers, BoundedStopEndsTheChild) {
    Counter counter;
    tvThread* worker = nullptr;
    ASSERT_EQ(tvCreateThread(&worker, waitOnChild, &counter), 1u);
    while (childPid.load() == 0) ::usleep(1000);
    // The paused child does not exit by itself, so the worker leaves waitpid only because the stop
    // is given the child's process id.
    EXPECT_EQ(tvStopThread(worker, &childPid, 5000), 1u);
    EXPECT_TRUE(counter.release.load());  // the child was ended by a signal
    EXPECT_EQ(counter.calls.load(), 1);
}

TEST(Workers, BadArguments) {
    tvThread* worker = nullptr;
    EXPECT_EQ(tvCreateThread(nullptr, countCalls, nullptr), 0u);
    EXPECT_EQ(tvCreateThread(&worker, nullptr, nullptr), 0u);
    EXPECT_EQ(tvStopThread(nullptr, nullptr, 0), 0u);
}

TEST(Clock, DifferencesAndDeadlines) {
    uint32_t start = 0;
    tvReadClock(&start);
    uint32_t deadline = start;
    tvAddToClock(&deadline, 1000);
    EXPECT_EQ(tvClockDifference(deadline, start), 1000u);
    EXPECT_EQ(tvClockDifferenceSigned(start, deadline), -1000);
    // Across the 32-bit wrap.
    EXPECT_EQ(tvClockDifference(5u, 0xFFFFFFFBu), 10u);
    // 0xFFFFFFFB lies 5 below the wrap, so the distance to 5 is 5 + 5 = 10, negative when the
    // earlier time comes first.
    EXPECT_EQ(tvClockDifferenceSigned(0xFFFFFFFBu, 5u), -10);
    tvSleep(60000);  // NETZELAPI_TIME_SCALE=0 in tests: no wait
    uint32_t now = 0;
    tvReadClock(&now);
    EXPECT_LT(tvClockDifference(now, start), 1000u);
}
