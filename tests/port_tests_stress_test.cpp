// Many port tests started, stopped and destroyed at once from several
// threads, in every order and from inside callbacks, while callbacks
// register and unregister themselves. Every test that runs to its end
// raises its final event exactly once, no event comes twice, and no
// callback is called once its unregistration has returned.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "netzelapi.h"
#include "support/demo_test.h"
#include "support/host_test.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kThreads = 8;
constexpr int kTestsPerThread = 25;

// How a test ends.
enum class Ending {
    RunsOut,          // to its last step, then destroyed
    StopsThenGoes,    // stopped at once, then destroyed; both twice
    DestroyedAtOnce,  // destroyed while running
    StopsItself,      // stopped from inside its own callback
    DestroysItself,   // destroyed from inside its own callback, then from here
    RacedAway,        // a stop and a destroy from two threads at once
    Victim,           // runs on until a callback of another test stops it
    kCount,
};

// What the callbacks saw of one test; guarded by gMutex.
struct Seen {
    bool ping = false;
    uint32_t count = 0;  // steps to its end
    Ending ending = Ending::RunsOut;
    std::vector<uint32_t> sequences;  // ping
    uint32_t runs = 0;                // loopback events
    uint32_t finals = 0;              // events that tell its end
    uint32_t lastPassCount = 0;
    bool ownCallbackDone = false;
    uint32_t ownCallbackStatus = 0;
};

std::mutex gMutex;
std::condition_variable gChanged;
std::map<CNA_HANDLE, Seen> gSeen;
std::atomic<int> gProblems{0};
std::vector<std::string> gProblemTexts;

void problem(const std::string& text) {
    ++gProblems;
    std::lock_guard<std::mutex> lock(gMutex);
    if (gProblemTexts.size() < 20) gProblemTexts.push_back(text);
}

// Tests that any callback may stop; the owner takes its test out before it
// destroys it, so a stop never reaches a number that names another test.
std::mutex gVictimsMutex;
std::set<CNA_HANDLE> gVictims;

void stopAVictim() {
    std::lock_guard<std::mutex> lock(gVictimsMutex);
    if (gVictims.empty()) return;
    CNA_HANDLE victim = *gVictims.begin();
    uint32_t status = cnaStopPortTest(victim);
    // Its own callback cannot join it.
    if (status != CNA_STATUS_OK && status != CNA_STATUS_MUTEX_ERROR)
        problem("a stop from a callback gave " + std::to_string(status));
}

// Every event of a test, from registration before the first start to after
// the last destroy.
void record(CNA_HANDLE test, bool ping, uint32_t sequence, uint32_t state, uint32_t passCount) {
    Ending ending;
    bool callOwn = false;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        auto found = gSeen.find(test);
        if (found == gSeen.end()) {
            problem("an event of test " + std::to_string(test) + ", which is not running");
            return;
        }
        Seen& seen = found->second;
        ending = seen.ending;
        if (seen.ping != ping) problem("an event of the other kind for test " + std::to_string(test));
        if (ping) {
            if (!seen.sequences.empty() && sequence <= seen.sequences.back())
                problem("ping " + std::to_string(sequence) + " of test " + std::to_string(test) + " again");
            seen.sequences.push_back(sequence);
            if (sequence == seen.count) ++seen.finals;
        } else {
            ++seen.runs;
            if (passCount < seen.lastPassCount) problem("a loopback count went back");
            seen.lastPassCount = passCount;
            if (state != CNA_TEST_STATE_RUNNING) ++seen.finals;
        }
        callOwn =
            !seen.ownCallbackDone && (seen.ending == Ending::StopsItself || seen.ending == Ending::DestroysItself);
    }
    if (callOwn) {
        uint32_t status = ending == Ending::StopsItself ? cnaStopPortTest(test) : cnaDestroyPortTest(test);
        std::lock_guard<std::mutex> lock(gMutex);
        gSeen[test].ownCallbackDone = true;
        gSeen[test].ownCallbackStatus = status;
    }
    if (sequence % 3 == 0) stopAVictim();
    gChanged.notify_all();
}

uint32_t onPing(void* event) {
    auto* ping = static_cast<CNA_PING_RESULT_EVENT*>(event);
    record(ping->testHandle, true, ping->sequenceNumber, 0, 0);
    return 0;
}

uint32_t onLoopback(void* event) {
    auto* loopback = static_cast<CNA_LOOPBACK_PROGRESS_EVENT*>(event);
    record(loopback->testHandle, false, loopback->status.passCount, loopback->status.state, loopback->status.passCount);
    return 0;
}

// Callbacks that come and go. Each one's registration changes only under
// its own mutex, which a callback only ever tries, so a thread holding it
// while an unregistration waits for that callback never waits on a callback.
constexpr int kChurners = 6;
std::mutex gChurnMutex[kChurners];
std::atomic<bool> gChurnRegistered[kChurners];
std::atomic<int> gChurnCalls{0};

int32_t churnKind(int index) { return index % 2 == 0 ? CNA_EVENT_PING_RESULT : CNA_EVENT_LOOPBACK_PROGRESS; }

template <int I>
uint32_t churner(void*);

CNA_EVENT_CALLBACK churnFunction(int index) {
    static const CNA_EVENT_CALLBACK functions[kChurners] = {churner<0>, churner<1>, churner<2>,
                                                            churner<3>, churner<4>, churner<5>};
    return functions[index];
}

// With `fromCallback` the mutex is only tried.
void setChurner(int index, bool registered, bool fromCallback) {
    std::unique_lock<std::mutex> lock(gChurnMutex[index], std::defer_lock);
    if (fromCallback) {
        if (!lock.try_lock()) return;
    } else {
        lock.lock();
    }
    if (registered) {
        gChurnRegistered[index] = true;
        if (cnaRegisterForEvent(churnKind(index), churnFunction(index)) != CNA_STATUS_OK)
            problem("a registration failed");
    } else {
        uint32_t status = cnaUnRegisterForEvent(churnKind(index), churnFunction(index));
        if (status != CNA_STATUS_OK && status != CNA_STATUS_NOT_FOUND)
            problem("an unregistration gave " + std::to_string(status));
        gChurnRegistered[index] = false;
    }
}

template <int I>
uint32_t churner(void*) {
    if (!gChurnRegistered[I].load()) problem("callback " + std::to_string(I) + " called after its unregistration");
    int calls = ++gChurnCalls;
    if (calls % 5 == 0) setChurner(I, false, true);                                     // itself
    if (calls % 7 == 0) setChurner((I + 1 + calls) % kChurners, calls % 2 == 0, true);  // another
    return 0;
}

CNA_TEST_CONFIG loopbackConfig(uint32_t count, bool continuous) {
    CNA_TEST_CONFIG config = {};
    config.TestID = CNA_TEST_ID_INTERNAL_LOOPBACK;
    config.Loopback.Count = count;
    config.Loopback.Continuous = continuous ? 1 : 0;
    return config;
}

CNA_TEST_CONFIG pingConfig(uint32_t count) {
    CNA_TEST_CONFIG config = {};
    config.TestID = CNA_TEST_ID_IPV4_PING;
    config.Ping.PingCount = count;
    config.Ping.PacketSize = 64;
    config.Ping.Timeout = 2000;
    config.Ping.TargetAddress.kind = CNA_IPADDR_KIND_IPV4;
    config.Ping.TargetAddress.address[0] = 127;
    config.Ping.TargetAddress.address[3] = 1;
    config.Ping.TTL = 64;
    return config;
}

class PortTestsStress : public testenv::HostTest {
protected:
    void SetUp() override {
        host.adapter("SNA").ports(2);
        host.port("SNA/0").ipv4("127.0.0.2/8");
    }
    void TearDown() override {
        cnaUnRegisterForEvent(CNA_EVENT_PING_RESULT, onPing);
        cnaUnRegisterForEvent(CNA_EVENT_LOOPBACK_PROGRESS, onLoopback);
        for (int i = 0; i < kChurners; ++i) setChurner(i, false, false);
        HostTest::TearDown();
    }
    // False when this host lets the process open no ICMP socket.
    bool canPing(CNA_HANDLE port) {
        CNA_HANDLE probe = 0;
        testenv::LogCapture log;
        uint32_t status = cnaStartPortTest(port, pingConfig(1), &probe);
        if (status == CNA_STATUS_SYSTEM_CALL_FAILED && log.has("Failed to create raw socket")) return false;
        EXPECT_EQ(status, CNA_STATUS_OK);
        EXPECT_EQ(cnaDestroyPortTest(probe), CNA_STATUS_OK);
        return true;
    }

    // One test, from its start to its end; its events checked once it is gone.
    void runOne(std::mt19937& random, int serial) {
        const auto ending = static_cast<Ending>(serial % static_cast<int>(Ending::kCount));
        const bool ping = pinging_ && random() % 2 == 0;
        const bool forever = ending == Ending::Victim || ending == Ending::DestroyedAtOnce;
        const uint32_t count = ping ? (forever ? 1000 : 1 + random() % 5) : (forever ? 0 : 1 + random() % 3);
        CNA_HANDLE test = 0;
        {
            // The handle is known to the callbacks before the first event
            // can name it: the worker's first step waits for no one, so the
            // map entry is made under the lock the callbacks take.
            std::unique_lock<std::mutex> lock(gMutex);
            uint32_t status = cnaStartPortTest(ping ? pingPort_ : loopbackPort_,
                                               ping ? pingConfig(count) : loopbackConfig(count, forever), &test);
            if (status != CNA_STATUS_OK) {
                lock.unlock();
                problem("a start gave " + std::to_string(status));
                return;
            }
            Seen& seen = gSeen[test];
            seen = Seen{};
            seen.ping = ping;
            seen.count = count;
            seen.ending = ending;
        }
        if (ending == Ending::Victim) {
            std::lock_guard<std::mutex> lock(gVictimsMutex);
            gVictims.insert(test);
        }
        auto waitFor = [&](auto done) {
            std::unique_lock<std::mutex> lock(gMutex);
            return gChanged.wait_for(lock, std::chrono::seconds(20), [&] { return done(gSeen[test]); });
        };
        switch (ending) {
        case Ending::RunsOut: {
            if (!waitFor([](const Seen& seen) { return seen.finals > 0; })) problem("a final event never came");
            CNA_TEST_STATUS status = {};
            EXPECT_EQ(cnaGetPortTestStatus(test, &status), CNA_STATUS_OK);
            EXPECT_EQ(status.state, CNA_TEST_STATE_PASSED);
            EXPECT_EQ(status.passCount, count);
            if (serial % 2 == 0) {
                EXPECT_EQ(cnaStopPortTest(test), CNA_STATUS_OK);
            }
            EXPECT_EQ(cnaDestroyPortTest(test), CNA_STATUS_OK);
            break;
        }
        case Ending::StopsThenGoes: {
            EXPECT_EQ(cnaStopPortTest(test), CNA_STATUS_OK);
            EXPECT_EQ(cnaStopPortTest(test), CNA_STATUS_OK);
            CNA_TEST_STATUS status = {};
            EXPECT_EQ(cnaGetPortTestStatus(test, &status), CNA_STATUS_OK);
            EXPECT_EQ(status.state, CNA_TEST_STATE_STOPPED);
            EXPECT_EQ(cnaDestroyPortTest(test), CNA_STATUS_OK);
            break;
        }
        case Ending::DestroyedAtOnce:
            if (serial % 3 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(random() % 5));
            EXPECT_EQ(cnaDestroyPortTest(test), CNA_STATUS_OK);
            break;
        case Ending::StopsItself:
        case Ending::DestroysItself: {
            if (!waitFor([](const Seen& seen) { return seen.ownCallbackDone; })) problem("its own callback never came");
            std::lock_guard<std::mutex> lock(gMutex);
            // A worker cannot join itself: it ends after this step.
            if (gSeen[test].ownCallbackStatus != CNA_STATUS_MUTEX_ERROR)
                problem("a stop or destroy from its own callback gave " +
                        std::to_string(gSeen[test].ownCallbackStatus));
            break;
        }
        case Ending::RacedAway: {
            std::thread other([test] {
                uint32_t status = cnaStopPortTest(test);
                if (status != CNA_STATUS_OK && status != CNA_STATUS_INVALID_HANDLE)
                    problem("a racing stop gave " + std::to_string(status));
            });
            EXPECT_EQ(cnaDestroyPortTest(test), CNA_STATUS_OK);
            other.join();
            break;
        }
        case Ending::Victim: {
            auto until = Clock::now() + std::chrono::seconds(10);
            CNA_TEST_STATUS status = {};
            while (Clock::now() < until && cnaGetPortTestStatus(test, &status) == CNA_STATUS_OK &&
                   status.state == CNA_TEST_STATE_RUNNING)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::lock_guard<std::mutex> lock(gVictimsMutex);
            gVictims.erase(test);
            break;
        }
        default:
            break;
        }
        if (ending == Ending::StopsItself || ending == Ending::DestroysItself || ending == Ending::Victim) {
            EXPECT_EQ(cnaDestroyPortTest(test), CNA_STATUS_OK);
        }
        EXPECT_EQ(cnaDestroyPortTest(test), CNA_STATUS_INVALID_HANDLE);
        EXPECT_EQ(cnaStopPortTest(test), CNA_STATUS_INVALID_HANDLE);

        // Gone: no event of it can come any more, and its number may be
        // given to the next test.
        std::lock_guard<std::mutex> lock(gMutex);
        Seen seen = gSeen[test];
        gSeen.erase(test);
        std::string name = "test " + std::to_string(serial) + (ping ? " (ping)" : " (loopback)");
        if (seen.finals > 1) problem(name + " told its end twice");
        if (ending == Ending::RunsOut) {
            if (ping && seen.sequences.size() != count) problem(name + " lost a ping event");
            if (!ping && seen.runs != count) problem(name + " lost a loopback event");
        }
        if (ping)
            for (size_t i = 0; i < seen.sequences.size(); ++i)
                if (seen.sequences[i] != i + 1) problem(name + " skipped a ping event");
        ++finished_;
    }

    CNA_HANDLE pingPort_ = 0;
    CNA_HANDLE loopbackPort_ = 0;
    bool pinging_ = false;
    std::atomic<int> finished_{0};
};

}  // namespace

TEST_F(PortTestsStress, ManyTestsStartedAndEndedFromManyThreads) {
    start();
    pingPort_ = openPort("SNA/0");
    loopbackPort_ = openPort("SNA/1");
    pinging_ = canPing(pingPort_);
    if (!pinging_) std::cout << "this host allows no ICMP socket to this process: loopback tests only\n";
    ASSERT_EQ(cnaRegisterForEvent(CNA_EVENT_PING_RESULT, onPing), CNA_STATUS_OK);
    ASSERT_EQ(cnaRegisterForEvent(CNA_EVENT_LOOPBACK_PROGRESS, onLoopback), CNA_STATUS_OK);
    for (int i = 0; i < kChurners; ++i) setChurner(i, true, false);

    auto begin = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this, t] {
            std::mt19937 random(1234u + static_cast<unsigned>(t));
            for (int i = 0; i < kTestsPerThread; ++i) {
                runOne(random, t * kTestsPerThread + i);
                // The threads change the churning callbacks too.
                int index = static_cast<int>(random() % kChurners);
                setChurner(index, random() % 3 != 0, false);
            }
        });
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(finished_.load(), kThreads * kTestsPerThread);
    EXPECT_EQ(gProblems.load(), 0);
    for (const std::string& text : gProblemTexts) ADD_FAILURE() << text;
    EXPECT_TRUE(gSeen.empty());
    EXPECT_GT(gChurnCalls.load(), 0);
    std::cout << "200 tests in " << std::chrono::duration<double>(Clock::now() - begin).count() << " s, "
              << gChurnCalls.load() << " calls of the coming and going callbacks\n";
}
