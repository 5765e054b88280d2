// Several threads running the same tool at once each get their own answer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "cnaSubProc.h"
#include "globals.h"
#include "netzelapi.h"
#include "support/test_env.h"

using namespace cna;

namespace {

// Eight threads run one shared script 15 times each, and every run compares its output with the 50
// lines its own tag must give. A line leaked, lost or reordered makes the strings differ and
// raises the atomic count, which is checked only after all threads are joined.
TEST(ToolRunsConcurrently, EachRunSeesOnlyItsOwnOutput) {
    std::string dir = testenv::makeTempDir("conc");
    ::chmod(dir.c_str(), 0755);
    std::string tool = dir + "/tvnic.exe";
    testenv::writeFile(tool, "#!/bin/sh\ni=0; while [ $i -lt 50 ]; do echo \"$1 $i\"; i=$((i+1)); done\n");
    ::chmod(tool.c_str(), 0755);
    // Set before the first thread starts, so the test never changes the search directory while
    // runs are using it.
    std::snprintf(gExecutableDirectory, sizeof gExecutableDirectory, "%s", dir.c_str());
    constexpr int kThreads = 8, kRuns = 15;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRuns; ++r) {
                // Unique per run because r stays below 100: thread 3, run 7 gives eth307.
                std::string tag = "eth" + std::to_string(t * 100 + r);
                std::string expected;
                for (int i = 0; i < 50; ++i) expected += tag + " " + std::to_string(i) + "\n";
                std::string out;
                // Even runs are Read and odd ones Change, so both kinds overlap.
                ToolCommandKind kind = r % 2 == 0 ? ToolCommandKind::Read : ToolCommandKind::Change;
                if (runDriverTool("tvnic.exe", {tag}, kind, &out) != CNA_STATUS_OK || out != expected) ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// A port test being destroyed ends the tool its worker is waiting on; the
// runner does the signalling, so only its own, unreaped child is hit.
TEST(ToolRunsConcurrently, StopFromAnotherThreadEndsTheRun) {
    std::string dir = testenv::makeTempDir("stop");
    std::string tool = dir + "/hang.exe";
    // exec puts the sleep in the shell's place under the same pid, so a signal to the child
    // reaches the sleep itself.
    testenv::writeFile(tool, "#!/bin/sh\necho started\nexec sleep 600\n");
    ::chmod(tool.c_str(), 0755);
    ToolRunControl control;
    uint32_t status = 0;
    std::string out;
    std::thread worker([&] { status = executeCommand({tool}, &out, nullptr, &control); });
    while (control.runningPid.load() == 0) std::this_thread::yield();
    auto start = std::chrono::steady_clock::now();
    control.stop = true;
    worker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(status, CNA_STATUS_SYSTEM_CALL_FAILED);
    EXPECT_EQ(control.runningPid.load(), 0);
}

}  // namespace
