// Writers in several threads and processes at once, and writers killed in
// the middle of a rewrite.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cnaDemo.h"
#include "propertiesFile.h"
#include "support/demo_fixture.h"
#include "support/test_env.h"

using namespace cna;

namespace {

using testenv::DemoMachine;

// Eight writers with 20 keys each give 160 keys, which expectAllKeys looks for one by one.
constexpr int kWriters = 8;
constexpr int kKeysPerWriter = 20;

std::string writerKey(int writer, int key) {
    return "host.writer." + std::to_string(writer) + ".key." + std::to_string(key);
}

// Each writer creates its own keys, then rewrites them once more.
int writeOwnKeys(int writer) {
    // The first round appends the keys and the second replaces them. Key 4 of writer 3 is first
    // 3004 and ends as 3005, the w * 1000 + k + 1 that expectAllKeys compares with.
    for (int round = 0; round < 2; ++round) {
        for (int k = 0; k < kKeysPerWriter; ++k) {
            PropertiesCallScope scope;
            if (cnaDemoSetU32(nullptr, writerKey(writer, k), writer * 1000 + k + round, 1) != CNA_STATUS_OK) return 1;
        }
    }
    return 0;
}

void expectAllKeys(const std::string& content, const std::string& base) {
    // Appends go to the end and replaces touch only their own line, so the base text must still
    // stand unchanged at the start.
    EXPECT_EQ(content.compare(0, base.size(), base), 0) << "lines before the writers' keys changed";
    props::ParsedProperties parsed(content);
    for (int w = 0; w < kWriters; ++w) {
        for (int k = 0; k < kKeysPerWriter; ++k) {
            auto value = parsed.find(writerKey(w, k));
            ASSERT_TRUE(value.has_value()) << writerKey(w, k);
            EXPECT_EQ(std::string(*value), std::to_string(w * 1000 + k + 1));
        }
    }
    size_t lines = 0;
    for (char c : content) lines += c == '\n';
    // A lookup by key would not notice a duplicate, but the line count does: two base lines and
    // 160 keys make 162. The base text must therefore have exactly two lines.
    EXPECT_EQ(lines, 2u + kWriters * kKeysPerWriter) << "a key was written twice";
}

TEST(PropertiesConcurrency, ProcessesSettingDifferentKeysLoseNone) {
    const std::string base = "host.demomode=1\nhost.cna.ethernet.hba.count=0\n";
    DemoMachine machine(base);
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        pid_t child = ::fork();
        // _exit ends the child without running destructors or the test framework's exit code,
        // which belong to the parent.
        if (child == 0) ::_exit(writeOwnKeys(w));
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    expectAllKeys(machine.content(), base);
}

TEST(PropertiesConcurrency, ThreadsSettingDifferentKeysLoseNone) {
    const std::string base = "host.demomode=1\nhost.cna.ethernet.hba.count=0\n";
    DemoMachine machine(base);
    std::vector<std::thread> threads;
    // The start value -1 marks a thread that never stored its result. Each thread writes only its
    // own element, and the elements are read after the joins, so they need no lock.
    std::vector<int> results(kWriters, -1);
    for (int w = 0; w < kWriters; ++w) threads.emplace_back([w, &results] { results[w] = writeOwnKeys(w); });
    for (auto& t : threads) t.join();
    for (int r : results) EXPECT_EQ(r, 0);
    expectAllKeys(machine.content(), base);
}

TEST(PropertiesConcurrency, ReadModifyWriteUnderTheLockCountsEveryIncrement) {
    DemoMachine machine("counter=0\n");
    constexpr int kProcesses = 4;
    constexpr int kIncrements = 25;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t child = ::fork();
        if (child == 0) {
            for (int i = 0; i < kIncrements; ++i) {
                PropertiesCallScope scope;
                // The lock spans the read and the write. Without it two processes could both read
                // 7 and both write 8, losing one increment. The setter runs while the lock is
                // held, so it must not wait for it.
                AgentPropertiesLock lock;
                uint32_t value = 0;
                if (cnaDemoGetU32(nullptr, "counter", &value) != CNA_STATUS_OK) ::_exit(1);
                if (cnaDemoSetU32(nullptr, "counter", value + 1, 0) != CNA_STATUS_OK) ::_exit(2);
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Four processes with 25 increments each must end at exactly 100.
    EXPECT_EQ(machine.content(), "counter=" + std::to_string(kProcesses * kIncrements) + "\n");
}

// A writer killed at any moment leaves the file as one of the contents it
// went through, whole: the base with the counter at some value.
TEST(PropertiesConcurrency, KilledWriterLeavesOldOrNewFileWhole) {
    // The base is kept without the counter line, because the expected text of each round is built
    // from it.
    std::string base = testenv::demoMachineText(4, 2);
    DemoMachine machine(base + "counter=0\n");
    // The fixed seed repeats the same delays in each run, though the exact point of the kill still
    // depends on scheduling.
    std::mt19937 random(4711);
    for (int round = 0; round < 150; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            uint32_t start = 0;
            cnaDemoGetU32(nullptr, "counter", &start);
            // The loop has no end, so a child that got this far normally stops only when the
            // parent kills it.
            for (uint32_t i = start + 1;; ++i) {
                cnaDemoSetU32(nullptr, "counter", i, 0);
                // Alternating between a short and a long alias makes the file shrink and grow, so
                // a torn write would show as leftover or missing text.
                cnaDemoSetString(nullptr, "host.cna.ethernet.hba.0.hba.alias", i % 2 ? "odd" : "even-longer-alias", 0);
                // The byte is sent once, after the first pair of writes. It tells the parent that
                // the counter has already risen in this round.
                if (i == start + 1 && ::write(ready[1], "x", 1) != 1) ::_exit(1);
            }
        }
        ::close(ready[1]);
        char byte;
        // The parent has closed its own write end, so this read returns 0 instead of blocking when
        // the child dies early.
        ssize_t got = ::read(ready[0], &byte, 1);
        ::close(ready[0]);
        // Kill it somewhere in the writes that follow.
        if (got == 1) ::usleep(static_cast<useconds_t>(random() % 4000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_EQ(got, 1) << "the writer died before its first write";

        std::string content = machine.content();
        props::ParsedProperties parsed(content);
        auto counter = parsed.find("counter");
        ASSERT_TRUE(counter.has_value()) << "round " << round;
        auto alias = parsed.find("host.cna.ethernet.hba.0.hba.alias");
        ASSERT_TRUE(alias.has_value()) << "round " << round;
        // Counter and alias are separate writes, so a kill may fall between them and no fixed pair
        // can be expected. The two values found are put into the base text, and the file must
        // equal the result byte for byte.
        std::string expected = props::applyRewrite(
            props::applyRewrite(base, "host.cna.ethernet.hba.0.hba.alias", std::string(*alias)) + "counter=0\n",
            "counter", std::string(*counter));
        ASSERT_EQ(content, expected) << "round " << round;
    }
    // Every writer got through at least one rewrite before its kill.
    uint32_t counter = 0;
    ASSERT_EQ(cnaDemoGetU32(nullptr, "counter", &counter), CNA_STATUS_OK);
    // Each of the 150 rounds raised the counter by at least one before its kill, and no later
    // round may fall behind it.
    EXPECT_GE(counter, 150u);
}

}  // namespace
