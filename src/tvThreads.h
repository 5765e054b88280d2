// Lock objects, worker threads and the millisecond clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace cna {

// A lock object: the process-wide re-entrant lock (number 0) or a
// machine-wide named lock (any other number).
struct TvLock;

// The lock name for a number: "Global\tvthreads_mutex%4.4d"; empty for 0.
std::string tvLockName(int32_t number);

uint32_t tvCreateLock(TvLock** place, int32_t number);  // 1 success, 0 failure
uint32_t tvCloseLock(TvLock* lock);                     // acquire: 1 when owned
uint32_t tvOpenLock(TvLock* lock);                      // release: always 1
uint32_t tvDestroyLock(TvLock* lock);                   // always 1

// The locks created at process attach.
extern TvLock* gProcessLock;
extern TvLock* gPresenceMutex;

// Holds gProcessLock for one scope. owns() is false when it could not be
// taken; the failure is logged as "error locking gProcessLock" at level 3
// when `logFailure` is set.
class ProcessLockGuard {
public:
    explicit ProcessLockGuard(bool logFailure = false);
    ~ProcessLockGuard();
    ProcessLockGuard(const ProcessLockGuard&) = delete;
    ProcessLockGuard& operator=(const ProcessLockGuard&) = delete;
    bool owns() const { return owns_; }

private:
    bool owns_;
};

// Worker threads. The work function is called again and again until it
// sets *done; a stop request is seen between two calls.
struct tvThread;
using TvWorkFunction = void (*)(tvThread* thread, void* argument, uint32_t* done);

uint32_t tvCreateThread(tvThread** place, TvWorkFunction work, void* argument);  // 1 or 0

// Asks the thread to stop and waits for it. With `childProcess` (the pid of
// the tool the current work call waits on; 0 or null means none) the wait
// is bounded by `timeoutMilliseconds` (scaled like every other wait); past
// it the child is ended so that the work call returns. Frees the record.
uint32_t tvStopThread(tvThread* thread, const std::atomic<int>* childProcess, uint32_t timeoutMilliseconds);

// Asks the worker to end after its current call, without waiting. From the
// worker's own thread tvStopThread does only this and returns CNA_STATUS_OK.
void tvRequestStop(tvThread* thread);

// True on the worker's own thread.
bool tvIsWorkerThread(const tvThread* thread);

uint32_t tvThreadId(const tvThread* thread);

// A turn that one thread at a time holds, again and again on the same
// thread (nested). A worker waiting for it gives up as soon as it is asked
// to stop, so a holder that stops that worker and waits for it never waits
// for its own turn to be given back.
class TvTurn {
public:
    // True with the turn held; false when the calling worker was asked to
    // stop while the turn was another thread's.
    bool enter();
    void leave();

private:
    std::thread::id owner_;
    uint32_t depth_ = 0;
};

// Clock values: milliseconds since the process started.
void tvReadClock(uint32_t* clock);
void tvAddToClock(uint32_t* clock, uint32_t milliseconds);
uint32_t tvClockDifference(uint32_t first, uint32_t second);
int32_t tvClockDifferenceSigned(uint32_t first, uint32_t second);
void tvSleep(uint32_t milliseconds);

}  // namespace cna
