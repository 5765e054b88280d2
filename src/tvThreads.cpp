/*
 * Implements re-entrant locks, worker threads, nested turns and arithmetic on a wrapping
 * millisecond clock. A worker is started by tvCreateThread, runs workerLoop, and leaves its record
 * behind until tvStopThread has set the stop flag, waited for hasFinished, joined the thread and
 * deleted the record. Stop requests and turns share gTurnMutex and gTurnChanged, which lets a stop
 * wake a worker that is blocked in TvTurn::enter.
 */
#include "tvThreads.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "eventLog.h"
#include "platform/clock.h"
#include "platform/named_lock.h"
#include "platform/system.h"

namespace cna {

struct TvLock {
    int32_t number = 0;
    std::recursive_mutex mutex;
    std::unique_ptr<platform::NamedLock> named;  // machine-wide presence
};

TvLock* gProcessLock = nullptr;
TvLock* gPresenceMutex = nullptr;

// The number is padded to at least four digits: 7 gives "Global\tvthreads_mutex0007", of which
// tvCreateLock uses the part after the backslash as file name.
std::string tvLockName(int32_t number) {
    if (number == 0) return {};
    char name[80];
    std::snprintf(name, sizeof name, "Global\\tvthreads_mutex%4.4d", static_cast<int>(number));
    return name;
}

uint32_t tvCreateLock(TvLock** place, int32_t number) {
    if (place == nullptr) return 0;
    *place = nullptr;
    auto lock = std::unique_ptr<TvLock>(new (std::nothrow) TvLock);
    if (!lock) return 0;
    lock->number = number;
    if (number != 0) {
        std::string name = tvLockName(number);
        std::string fileName = name.substr(name.find('\\') + 1);
        lock->named = std::make_unique<platform::NamedLock>(fileName);
        // On this return the unique_ptr frees the half-built lock and *place stays null.
        if (!lock->named->valid()) return 0;
    }
    *place = lock.release();
    return 1;
}

// Takes the in-process mutex only, for numbered locks too; `named` is set up once in tvCreateLock
// and not touched here.
uint32_t tvCloseLock(TvLock* lock) {
    if (lock == nullptr) return 0;
    lock->mutex.lock();
    return 1;
}

// The calling thread must hold the lock, once for each call, as unlocking a mutex it does not own
// is undefined.
uint32_t tvOpenLock(TvLock* lock) {
    if (lock != nullptr) lock->mutex.unlock();
    return 1;
}

uint32_t tvDestroyLock(TvLock* lock) {
    delete lock;
    return 1;
}

// owns_ is false just when gProcessLock is null. The destructor reads the global again, so the
// pointer must not change while a guard lives.
ProcessLockGuard::ProcessLockGuard(bool logFailure) : owns_(tvCloseLock(gProcessLock) == 1) {
    if (!owns_ && logFailure) LOG_ERROR("error locking gProcessLock");
}

ProcessLockGuard::~ProcessLockGuard() {
    if (owns_) tvOpenLock(gProcessLock);
}

struct tvThread {
    void* argument = nullptr;
    TvWorkFunction work = nullptr;
    std::thread thread;
    std::atomic<bool> stopRequested{false};
    std::mutex finishMutex;
    std::condition_variable finished;
    // Guarded by finishMutex and tested by both waits, so a worker that ended before the wait
    // began is noticed too.
    bool hasFinished = false;
    std::atomic<uint32_t> threadId{0};
};

namespace {

// The worker running on this thread, if it is one.
thread_local tvThread* tCurrentWorker = nullptr;

// Guards every TvTurn; stop requests signal it, so that a worker waiting
// for a turn sees its stop at once.
std::mutex gTurnMutex;
std::condition_variable gTurnChanged;

void requestStop(tvThread* record) {
    {
        // Setting the flag under the mutex keeps it from slipping in between a waiter's test and
        // its sleep, where the notification would be lost.
        std::lock_guard<std::mutex> guard(gTurnMutex);
        record->stopRequested.store(true);
    }
    gTurnChanged.notify_all();
}

void workerLoop(tvThread* record) {
    tCurrentWorker = record;
    record->threadId.store(static_cast<uint32_t>(::syscall(SYS_gettid)));
    uint32_t done = 0;
    // The flag is read after the call, so the work function runs at least once even when the stop
    // came first.
    while (done == 0) {
        record->work(record, record->argument, &done);
        if (record->stopRequested.load()) break;
    }
    std::lock_guard<std::mutex> guard(record->finishMutex);
    record->hasFinished = true;
    record->finished.notify_all();
}

bool waitFinished(tvThread* record, uint32_t timeoutMilliseconds) {
    std::unique_lock<std::mutex> guard(record->finishMutex);
    return record->finished.wait_for(guard, std::chrono::milliseconds(timeoutMilliseconds),
                                     [record] { return record->hasFinished; });
}

void waitFinished(tvThread* record) {
    std::unique_lock<std::mutex> guard(record->finishMutex);
    record->finished.wait(guard, [record] { return record->hasFinished; });
}

}  // namespace

uint32_t tvCreateThread(tvThread** place, TvWorkFunction work, void* argument) {
    if (place == nullptr || work == nullptr) return 0;
    *place = nullptr;
    auto record = std::unique_ptr<tvThread>(new (std::nothrow) tvThread);
    if (!record) return 0;
    record->argument = argument;
    record->work = work;
    try {
        // argument and work must be set before this, as the worker may run at once, even before
        // *place is filled in.
        record->thread = std::thread(workerLoop, record.get());
    } catch (...) {
        return 0;
    }
    *place = record.release();
    return 1;
}

uint32_t tvStopThread(tvThread* record, const std::atomic<int>* childProcess, uint32_t timeoutMilliseconds) {
    if (record == nullptr) return 0;
    if (tvIsWorkerThread(record)) {
        // A worker cannot join itself: it stops after its current call and
        // the record is released by a later stop from another thread.
        tvRequestStop(record);
        return 0;
    }
    requestStop(record);
    if (childProcess != nullptr) {
        // Only a timeout ends the child. Its pid is read after the wait, so it is the one current
        // at that moment, and the second wait has no limit.
        if (!waitFinished(record, platform::scaledMilliseconds(timeoutMilliseconds))) {
            platform::terminateProcess(childProcess->load());
            waitFinished(record);
        }
    } else {
        waitFinished(record);
    }
    // hasFinished is set while the worker still holds finishMutex inside the record, so the record
    // may go only after the join. Deleting a joinable std::thread would also terminate the
    // process.
    record->thread.join();
    delete record;
    return 1;
}

void tvRequestStop(tvThread* record) {
    if (record) requestStop(record);
}

bool tvIsWorkerThread(const tvThread* record) {
    return record != nullptr && record->thread.get_id() == std::this_thread::get_id();
}

uint32_t tvThreadId(const tvThread* record) { return record ? record->threadId.load() : 0; }

bool TvTurn::enter() {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> guard(gTurnMutex);
    tvThread* worker = tCurrentWorker;
    gTurnChanged.wait(
        guard, [&] { return depth_ == 0 || owner_ == self || (worker != nullptr && worker->stopRequested.load()); });
    // The turn itself is tested again because the wait may have ended for a stop. A worker asked
    // to stop still gets a turn that is free.
    if (depth_ != 0 && owner_ != self) return false;
    owner_ = self;
    ++depth_;
    return true;
}

void TvTurn::leave() {
    {
        std::lock_guard<std::mutex> guard(gTurnMutex);
        // After two enters the first leave only lowers the depth to 1; the second frees the turn
        // and wakes the waiters.
        if (depth_ == 0 || --depth_ != 0) return;
        owner_ = std::thread::id();
    }
    // The condition is shared by all turns, so waking a single thread might pick one waiting for
    // another turn.
    gTurnChanged.notify_all();
}

void tvReadClock(uint32_t* clock) {
    if (clock) *clock = platform::tickMilliseconds();
}

void tvAddToClock(uint32_t* clock, uint32_t milliseconds) {
    if (clock) *clock += milliseconds;
}

// Unsigned subtraction stays right across a wrap: 5 minus 0xFFFFFFFB gives 10.
uint32_t tvClockDifference(uint32_t first, uint32_t second) { return first - second; }

// Tells earlier from later while the values are less than 2^31 ms apart: 100 and 130 give -30.
int32_t tvClockDifferenceSigned(uint32_t first, uint32_t second) { return static_cast<int32_t>(first - second); }

void tvSleep(uint32_t milliseconds) { platform::sleepMilliseconds(milliseconds); }

}  // namespace cna
