// One snapshot of the properties file per export call (PropertiesCallScope).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>

#include "cnaDemo.h"
#include "support/demo_fixture.h"
#include "support/test_env.h"

using namespace cna;

namespace {

using testenv::DemoMachine;
using HandlePtr = std::unique_ptr<AgentProperties, AgentPropertiesCloser>;

uint32_t u32(const char* key, AgentProperties* handle = nullptr) {
    uint32_t value = 0;
    EXPECT_EQ(cnaDemoGetU32(handle, key, &value), CNA_STATUS_OK) << key;
    return value;
}

// Another process rewrites the file in place, as an editor or the agent would.
void editInOtherProcess(const std::string& path, const std::string& content) {
    // The fork gives the edit a memory of its own, so the library in this process can learn of the
    // new content only from the file. Waiting for the child makes the edit complete before the
    // test goes on.
    pid_t child = ::fork();
    if (child == 0) {
        testenv::writeFile(path, content);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// An export of the library in miniature: a scope, then the accessors.
std::pair<uint32_t, uint32_t> readPairAsOneCall() {
    PropertiesCallScope scope;
    return {u32("a"), u32("b")};
}

TEST(PropertiesCallScope, NextCallSeesAnotherProcessEdit) {
    DemoMachine machine("a=1\nb=1\n");
    EXPECT_EQ(readPairAsOneCall(), std::make_pair(1u, 1u));
    editInOtherProcess(machine.path(), "a=2\nb=2\n");
    EXPECT_EQ(readPairAsOneCall(), std::make_pair(2u, 2u));
}

TEST(PropertiesCallScope, EditDuringOneCallDoesNotMixValues) {
    DemoMachine machine("a=1\nb=1\nc=1\n");
    PropertiesCallScope scope;
    // The first read takes the snapshot. The edit then changes b on disk to 2, so reading 1 for b
    // proves that it comes from the same state of the file as a.
    EXPECT_EQ(u32("a"), 1u);
    editInOtherProcess(machine.path(), "a=2\nb=2\nc=2\n");
    EXPECT_EQ(u32("b"), 1u);
    {
        PropertiesCallScope nested;  // a nested export shares the outer snapshot
        EXPECT_EQ(u32("c"), 1u);
        HandlePtr handle(cnaDemoOpenProperties());
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(u32("a", handle.get()), 1u);
    }
    EXPECT_EQ(u32("c"), 1u);
}

TEST(PropertiesCallScope, WriteUpdatesFileAndSnapshotTogether) {
    DemoMachine machine("a=1\nb=1\n");
    PropertiesCallScope scope;
    EXPECT_EQ(u32("a"), 1u);
    // z is added after the snapshot was taken. A write based on the stale snapshot would drop it
    // from the file, so z=7 in the result shows which text was merged.
    editInOtherProcess(machine.path(), "a=1\nb=1\nz=7\n");
    ASSERT_EQ(cnaDemoSetU32(nullptr, "a", 5, 0), CNA_STATUS_OK);
    // The write merged with the file as it was under the lock; the result
    // is what this call now sees.
    EXPECT_EQ(machine.content(), "a=5\nb=1\nz=7\n");
    EXPECT_EQ(u32("a"), 5u);
    EXPECT_EQ(u32("z"), 7u);
    HandlePtr handle(cnaDemoOpenProperties());
    ASSERT_EQ(cnaDemoSetU32(handle.get(), "b", 6, 0), CNA_STATUS_OK);
    EXPECT_EQ(u32("b"), 6u);  // written through a handle of the same call
}

TEST(PropertiesCallScope, WriteThroughAnOutsideHandleReachesTheSnapshot) {
    DemoMachine machine("a=1\n");
    // Opened before the scope and by path, so it is not a handle of this call; its write must
    // still replace the 1 already remembered.
    HandlePtr outside(cnaDemoOpenFile(machine.path().c_str()));
    PropertiesCallScope scope;
    EXPECT_EQ(u32("a"), 1u);
    ASSERT_EQ(cnaDemoSetU32(outside.get(), "a", 2, 0), CNA_STATUS_OK);
    EXPECT_EQ(u32("a"), 2u);
}

TEST(PropertiesCallScope, EndsWithTheOutermostScope) {
    DemoMachine machine("a=1\n");
    {
        PropertiesCallScope outer;
        {
            PropertiesCallScope inner;
            // The inner scope makes the first read, yet what it read has to outlive it, because
            // the outer call is still running when the file changes.
            EXPECT_EQ(u32("a"), 1u);
        }
        machine.rewrite("a=2\n");
        EXPECT_EQ(u32("a"), 1u);
    }
    EXPECT_EQ(u32("a"), 2u);
}

TEST(PropertiesCallScope, ThreadsDoNotShareASnapshot) {
    DemoMachine machine("a=1\n");
    PropertiesCallScope scope;
    EXPECT_EQ(u32("a"), 1u);
    machine.rewrite("a=2\n");
    // Starts at 0, so a read that fails in the thread cannot pass for the expected 2.
    uint32_t seenByOther = 0;
    std::thread other([&] {
        PropertiesCallScope own;
        cnaDemoGetU32(nullptr, "a", &seenByOther);
    });
    other.join();
    EXPECT_EQ(seenByOther, 2u);
    EXPECT_EQ(u32("a"), 1u);
}

TEST(PropertiesCallScope, SwitchedOffEveryAccessReadsTheFile) {
    DemoMachine machine("a=1\n");
    // The checks below are EXPECT, not ASSERT, so a failure still reaches the line that switches
    // snapshots back on.
    cnaDemoSetSnapshotEnabled(false);
    {
        PropertiesCallScope scope;
        EXPECT_EQ(u32("a"), 1u);
        machine.rewrite("a=2\n");
        EXPECT_EQ(u32("a"), 2u);
    }
    cnaDemoSetSnapshotEnabled(true);
}

TEST(PropertiesCallScope, LockRefreshesTheSnapshotForReadModifyWrite) {
    DemoMachine machine("count=1\n");
    PropertiesCallScope scope;
    EXPECT_EQ(u32("count"), 1u);
    editInOtherProcess(machine.path(), "count=4\n");
    // Taking the lock replaces the remembered count=1. Without that the sum would be 1 + 1 = 2 and
    // the other process's 4 would be lost; with it, 4 + 1 = 5. The lock is still held during the
    // write.
    AgentPropertiesLock lock;
    uint32_t count = u32("count");
    EXPECT_EQ(count, 4u);
    ASSERT_EQ(cnaDemoSetU32(nullptr, "count", count + 1, 0), CNA_STATUS_OK);
    EXPECT_EQ(machine.content(), "count=5\n");
}

TEST(PropertiesCallScope, MissingFileIsNotRemembered) {
    DemoMachine machine("a=1\n");
    std::string moved = machine.path() + ".away";
    ASSERT_EQ(::rename(machine.path().c_str(), moved.c_str()), 0);
    PropertiesCallScope scope;
    uint32_t value = 0;
    // The failure must not stick to the scope: once the file is moved back, the same scope has to
    // read it and find 1.
    EXPECT_EQ(cnaDemoGetU32(nullptr, "a", &value), CNA_STATUS_ACCESS_DENIED);
    ASSERT_EQ(::rename(moved.c_str(), machine.path().c_str()), 0);
    EXPECT_EQ(u32("a"), 1u);
}

}  // namespace
