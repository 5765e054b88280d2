// Several processes (and threads) sharing one simulated machine: no change
// is lost, and no reader ever sees half of one.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "cnaWMI.h"
#include "host/machine_edit.h"
#include "host/store.h"
#include "netzelapi.h"
#include "platform/registry.h"
#include "support/host_builder.h"

using namespace cna;

namespace {

// Checks that updates made at the same time to one saved machine directory all survive, and that
// readers meet a whole state. Writers are forked children or threads that change the machine
// inside a store update or through a WMI method call, while readers poll the same directory.
// Children can report back just through their exit status, threads through atomics and captured
// locals. When the writers are done, a test reloads the machine and compares its counters,
// generation or interfaces with the number of updates made.
constexpr int kWriters = 4;
// Four writers with fifty changes give 200; an update built on a stale copy would leave the final
// counter below that.
constexpr int kChangesEach = 50;

// Runs `body` in a child process; the child's exit status is 0 when it held.
pid_t spawn(const std::function<bool()>& body) {
    pid_t pid = ::fork();
    // _exit ends the child here, so it does not return into the parent's test run or flush stdio
    // buffers copied by fork.
    if (pid == 0) _exit(body() ? 0 : 1);
    return pid;
}

bool waitAll(const std::vector<pid_t>& children) {
    bool ok = true;
    for (pid_t pid : children) {
        int status = 0;
        // `ok` stands last in the chain so that waitpid still runs for the remaining children
        // after one has failed. A child killed by a signal fails WIFEXITED.
        ok = ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
    }
    return ok;
}

// Opens a new store for this single change. The callback increments the value it is handed, so a
// write based on old data would show up as a missing count.
bool addOne(const std::string& dir) {
    sim::HostStore store(dir);
    return store
        .update([](sim::Host& h, std::string*) {
            h.ports[0].rxErrors += 1;
            return true;
        })
        .ok();
}

}  // namespace

TEST(SimConcurrency, ProcessesChangingAtOnceLoseNoChange) {
    testenv::Host h;
    h.adapter("SN1").ports(1);
    std::string dir = h.save();
    // Taken before the fork as the baseline: one step per update must bring it to exactly this
    // value plus 200.
    uint64_t generation = testenv::loadHost(dir).generation;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w)
        children.push_back(spawn([&] {
            for (int i = 0; i < kChangesEach; ++i)
                if (!addOne(dir)) return false;
            return true;
        }));
    ASSERT_TRUE(waitAll(children));
    sim::Host after = testenv::loadHost(dir);
    EXPECT_EQ(after.ports[0].rxErrors, static_cast<uint32_t>(kWriters * kChangesEach));
    EXPECT_EQ(after.generation, generation + kWriters * kChangesEach);
}

TEST(SimConcurrency, ThreadsOfOneProcessLoseNoChangeEither) {
    testenv::Host h;
    h.adapter("SN1").ports(1);
    std::string dir = h.save();
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([&] {
            // Fetched inside the thread and kept for all fifty updates, unlike addOne, which opens
            // a store per change.
            auto store = sim::storeFor(dir);
            for (int i = 0; i < kChangesEach; ++i)
                if (!store
                         ->update([](sim::Host& host, std::string*) {
                             host.ports[0].txErrors += 1;
                             return true;
                         })
                         .ok())
                    ++failures;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(testenv::loadHost(dir).ports[0].txErrors, static_cast<uint32_t>(kWriters * kChangesEach));
}

TEST(SimConcurrency, ReadersNeverSeeHalfAChange) {
    testenv::Host h;
    h.adapter("SN1").ports(2);
    std::string dir = h.save();
    // Registry calls below take no directory, so the platform layer has to be pointed at this
    // machine first.
    testenv::ScopedHost scope(dir);
    const std::string member = h.model().findInterface("eth0")->guid;
    const std::string teams = "SYSTEM\\CurrentControlSet\\Services\\TVVTIDP\\Parameters\\Teams";
    const std::string adapters = "SYSTEM\\CurrentControlSet\\Services\\TVVTIDP\\Parameters\\Adapters\\" + member;

    // The writer makes and removes a team over and over: the team's key and
    // its member's key must come and go together.
    pid_t writer = spawn([&] {
        sim::HostStore store(dir);
        // Even turns add the team and odd turns remove it. The last turn is 59, so the machine
        // ends without a team.
        for (int i = 0; i < 60; ++i) {
            bool ok = store
                          .update([i](sim::Host& host, std::string*) {
                              if (i % 2 == 0) {
                                  sim::addTeam(host, 1, 2, {"SN1/0"});
                              } else {
                                  // Removes the last interface, which relies on the team added one
                                  // turn earlier being at the end of the list.
                                  host.interfaces.erase(host.interfaces.begin() +
                                                        static_cast<long>(host.interfaces.size()) - 1);
                              }
                              // Both counters get the same number in one update, so a reader that
                              // finds them different has seen half a change.
                              host.ports[1].rxErrors = static_cast<uint32_t>(i);
                              host.ports[1].txErrors = static_cast<uint32_t>(i);
                              return true;
                          })
                          .ok();
            if (!ok) return false;
        }
        return true;
    });

    int torn = 0, reads = 0, broken = 0, status = 0;
    pid_t done = 0;
    // WNOHANG yields 0 while the writer runs, so reading goes on until it exits. Counting in the
    // loop header includes passes cut short by `continue`.
    for (; (done = ::waitpid(writer, &status, WNOHANG)) == 0; ++reads) {
        // Through the platform layer, as the library reads it.
        std::unique_ptr<platform::registry::Key> teamKey;
        if (platform::registry::openLocalMachineKey(teams, &teamKey) != platform::registry::kSuccess) {
            ++broken;
            continue;
        }
        // And one snapshot compared with itself: model and derived view.
        sim::HostStore reader(dir);
        std::shared_ptr<const sim::Snapshot> snapshot;
        if (!reader.current(&snapshot).ok()) {
            ++broken;
            continue;
        }
        const sim::Host& seen = snapshot->host();
        if (seen.ports[1].rxErrors != seen.ports[1].txErrors) ++torn;
        const sim::RegKey* key = nullptr;
        bool registryMember = snapshot->registry().open(adapters, &key) == sim::kRegOk;
        // Team and member key both present, or both absent, is coherent; one without the other
        // counts as torn.
        if ((seen.findInterface("team1") != nullptr) != registryMember) ++torn;
    }
    ASSERT_EQ(done, writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Without at least one read, the zero counts below would prove nothing.
    EXPECT_GT(reads, 0);
    EXPECT_EQ(broken, 0);
    EXPECT_EQ(torn, 0);
    EXPECT_TRUE(testenv::loadHost(dir).findInterface("team1") == nullptr);
}

TEST(SimConcurrency, ThreadsQueryWhileAnotherDisablesAndEnables) {
    testenv::Host h;
    h.adapter("SN1").ports(2);
    std::string dir = h.save();
    testenv::ScopedHost scope(dir);
    const std::string guid = h.model().findInterface("eth1")->guid;
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            while (!stop.load()) {
                char name[256];
                // Enabled or not, the port keeps its NDIS instances.
                if (getNDisInstanceNameFromDeviceGUID(guid.c_str(), name, sizeof name) != CNA_STATUS_OK) ++wrong;
            }
        });
    int failures = 0;
    for (int i = 0; i < 20; ++i) {
        WmiConnection connection;
        if (connection.connect(kCimv2Namespace) != CNA_STATUS_OK) {
            // Counted, not asserted: leaving the test early would destroy joinable threads and
            // terminate the process.
            ++failures;
            continue;
        }
        WmiObject out;
        // Turn 19 is odd, so the last call enables the port again.
        const char16_t* method = i % 2 == 0 ? u"Disable" : u"Enable";
        if (connection.get()->execMethod(u"Win32_NetworkAdapter.DeviceID=\"2\"", method, nullptr, &out) !=
            platform::wmi::kOk)
            ++failures;
    }
    // Must come before the joins, as the readers loop until they see it.
    stop = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(testenv::loadHost(dir).findInterface("eth1")->enabled);
    // The calls change the saved machine, not the builder's model, which still gives the starting
    // generation; twenty calls add twenty.
    EXPECT_EQ(testenv::loadHost(dir).generation, h.model().generation + 20);
}
