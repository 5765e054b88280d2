// Tool search, the command runner and the scan of a tool's output.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cnaSubProc.h"
#include "globals.h"
#include "netzelapi.h"
#include "platform/process.h"
#include "support/test_env.h"

using namespace cna;

namespace {

// Fills the two process-wide directories the tool search reads; snprintf cuts a path that is too
// long instead of writing past the array. Call it before the search it is meant to affect.
void setDirectories(const std::string& exeDir, const std::string& sysDir) {
    std::snprintf(gExecutableDirectory, sizeof gExecutableDirectory, "%s", exeDir.c_str());
    std::snprintf(gSystemDirectory, sizeof gSystemDirectory, "%s", sysDir.c_str());
}

// A small program the tests run: a shell script, mode 0755 by default.
std::string writeTool(const std::string& dir, const std::string& name, const std::string& body, mode_t mode = 0755) {
    std::string path = dir + "/" + name;
    // The mode is set by chmod once the file exists, because the umask does not apply there; the
    // group and world write bits some cases need would otherwise be at its mercy.
    testenv::writeFile(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), mode);
    return path;
}

// Gives each test two fresh search directories and a log in a third. The returned path shows which
// candidate won, and the log shows which ones were probed and in what order.
class ToolSearch : public ::testing::Test {
protected:
    void SetUp() override {
        exeDir = testenv::makeTempDir("exe");
        sysDir = testenv::makeTempDir("sys");
        ::chmod(exeDir.c_str(), 0755);
        ::chmod(sysDir.c_str(), 0755);
        setDirectories(exeDir, sysDir);
        logPath = testenv::makeTempDir("log") + "/cna.log";
        ASSERT_EQ(cnaSetEventLogFile(logPath.c_str()), CNA_STATUS_OK);
        ASSERT_EQ(cnaSetEventLogFilter(0), CNA_STATUS_OK);
    }
    std::string log() const { return testenv::readFile(logPath); }

    std::string exeDir, sysDir, logPath;
};

// The tool exists in both directories, so the result alone would not show whether the second was
// looked at; the absence of its path from the log does.
TEST_F(ToolSearch, ExecutableDirectoryWinsAndSystemIsNotProbed) {
    std::string inExe = writeTool(exeDir, "tvnic.exe", "exit 0");
    writeTool(sysDir, "tvnic.exe", "exit 0");
    char path[1024];
    ASSERT_EQ(cnaGetDriverUtilPath("tvnic.exe", path, sizeof path), CNA_STATUS_OK);
    EXPECT_EQ(std::string(path), inExe);
    EXPECT_EQ(log().find(sysDir), std::string::npos);
    EXPECT_EQ(log().find("1st attempt"), std::string::npos);
}

// Only the system directory holds the tool. Offsets in the log text stand for time: the probe of
// the executable directory has to come before the message about the first attempt.
TEST_F(ToolSearch, SystemDirectoryAfterTheFirstAttempt) {
    std::string inSys = writeTool(sysDir, "tvvt.exe", "exit 0");
    char path[1024];
    ASSERT_EQ(cnaGetDriverUtilPath("tvvt.exe", path, sizeof path), CNA_STATUS_OK);
    EXPECT_EQ(std::string(path), inSys);
    std::string text = log();
    size_t first = text.find("getDriverUtilPath: 1st attempt - unable to open driver I/F app:");
    ASSERT_NE(first, std::string::npos);
    // If the probe line were missing, find would return npos, the largest size_t, and this check
    // would fail too.
    EXPECT_LT(text.find("testPath: " + exeDir + "/tvvt.exe"), first);
    EXPECT_GT(text.find("testPath: " + inSys), first);
}

// A failed search must leave the caller's buffer alone, hence the recognisable text in it
// beforehand.
TEST_F(ToolSearch, AbsentFromBothIsNotFound) {
    char path[1024] = "untouched";
    EXPECT_EQ(cnaGetDriverUtilPath("tvnic.exe", path, sizeof path), CNA_STATUS_NOT_FOUND);
    EXPECT_STREQ(path, "untouched");
    EXPECT_NE(log().find("getDriverUtilPath: 2nd attempt - unable to open driver I/F app:"), std::string::npos);
}

// The size passed must cover the terminating null as well: a path of 20 characters is refused with
// size 20 and accepted with 21. A buffer that is too small ends the call, although the other
// directory also holds the tool.
TEST_F(ToolSearch, BufferOfExactlyThePathLengthIsTooSmall) {
    std::string inExe = writeTool(exeDir, "tvnic.exe", "exit 0");
    writeTool(sysDir, "tvnic.exe", "exit 0");
    // One byte longer than the size first passed, so a terminator written just past the stated end
    // would show up as a changed 'x'.
    std::string buffer(inExe.size() + 1, 'x');
    EXPECT_EQ(cnaGetDriverUtilPath("tvnic.exe", buffer.data(), static_cast<uint32_t>(inExe.size())),
              CNA_STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(buffer, std::string(inExe.size() + 1, 'x'));  // untouched
    EXPECT_NE(log().find("getDriverUtilPath: utilPath buffer too small, " + std::to_string(inExe.size())),
              std::string::npos);
    EXPECT_EQ(log().find("1st attempt"), std::string::npos);  // the system directory is not tried
    ASSERT_EQ(cnaGetDriverUtilPath("tvnic.exe", buffer.data(), static_cast<uint32_t>(inExe.size() + 1)), CNA_STATUS_OK);
    EXPECT_STREQ(buffer.c_str(), inExe.c_str());
}

// Each call has exactly one bad argument, so each of the three checks is exercised by itself.
TEST_F(ToolSearch, NullArgumentsAndZeroSize) {
    char path[16];
    EXPECT_EQ(cnaGetDriverUtilPath(nullptr, path, sizeof path), CNA_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(cnaGetDriverUtilPath("tvnic.exe", nullptr, sizeof path), CNA_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(cnaGetDriverUtilPath("tvnic.exe", path, 0), CNA_STATUS_INVALID_PARAMETER);
}

// A file someone else could have changed is passed over for the next
// directory, with the refusal in the log.
TEST_F(ToolSearch, UnsafeCandidatesAreRefused) {
    struct Case {
        const char* what;
        mode_t fileMode;
        mode_t dirMode;
    };
    // Each row spoils either the file or its directory and leaves the other at 0755, so a refusal
    // can be traced to that one mode.
    const Case cases[] = {
        {"group-writable file", 0775, 0755},      {"world-writable file", 0757, 0755},
        {"not executable", 0644, 0755},           {"group-writable directory", 0755, 0775},
        {"world-writable directory", 0755, 0777},
    };
    // The acceptable copy to fall back on: each call still succeeds, and getting this path back
    // shows that the first candidate was passed over.
    std::string inSys = writeTool(sysDir, "tvnic.exe", "exit 0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log keeps growing over the loop; a new directory per case means the refusal looked
        // for below cannot be one left by an earlier case.
        std::string dir = testenv::makeTempDir("lax");
        writeTool(dir, "tvnic.exe", "exit 0", c.fileMode);
        ::chmod(dir.c_str(), c.dirMode);
        setDirectories(dir, sysDir);
        char path[1024];
        ASSERT_EQ(cnaGetDriverUtilPath("tvnic.exe", path, sizeof path), CNA_STATUS_OK);
        EXPECT_EQ(std::string(path), inSys);
        EXPECT_NE(log().find("getDriverUtilPath: refusing " + dir + "/tvnic.exe"), std::string::npos);
        ::chmod(dir.c_str(), 0700);
    }
}

// A plain TEST, since the ToolSearch fixture would fill in both directories. It also relies on
// running in a process where no earlier test has set them.
TEST(ToolSearchBeforeLoad, ProbesTheRootTwice) {
    // Nothing has been loaded: both directories are empty.
    std::string logPath = testenv::makeTempDir("log") + "/cna.log";
    ASSERT_EQ(cnaSetEventLogFile(logPath.c_str()), CNA_STATUS_OK);
    ASSERT_EQ(cnaSetEventLogFilter(0), CNA_STATUS_OK);
    char path[1024];
    EXPECT_EQ(cnaGetDriverUtilPath("no-such-tool.exe", path, sizeof path), CNA_STATUS_NOT_FOUND);
    std::string log = testenv::readFile(logPath);
    size_t first = log.find("testPath: /no-such-tool.exe");
    ASSERT_NE(first, std::string::npos);
    // Searching from first + 1 skips the hit already found, so this needs a second probe line of
    // the same path.
    EXPECT_NE(log.find("testPath: /no-such-tool.exe", first + 1), std::string::npos);
}

// Gives each test one directory for its scripts and the log. The search directories are not set
// here, as executeCommand is handed full paths; a test that goes through the search sets them
// itself.
class Runner : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testenv::makeTempDir("run");
        ::chmod(dir.c_str(), 0755);
        logPath = dir + "/cna.log";
        ASSERT_EQ(cnaSetEventLogFile(logPath.c_str()), CNA_STATUS_OK);
        ASSERT_EQ(cnaSetEventLogFilter(0), CNA_STATUS_OK);
    }
    std::string log() const { return testenv::readFile(logPath); }

    std::string dir, logPath;
};

TEST_F(Runner, CapturesOutputAndPassesArgumentsUnparsed) {
    // Prints each argument in brackets on a line of its own, so "a b" split at the space would
    // appear as two lines.
    std::string tool = writeTool(dir, "echo.exe", "for a in \"$@\"; do echo \"[$a]\"; done");
    std::string cwd = testenv::makeTempDir("cwd");
    // Moves into an empty directory, so a file made there by the run, such as x from the touch,
    // can only be new.
    testenv::ScopedCwd inside(cwd);
    std::string out;
    ASSERT_EQ(executeCommand({tool, "eth0", "a b", "$(touch x);", "--write"}, &out), CNA_STATUS_OK);
    struct stat st {};
    EXPECT_NE(::stat((cwd + "/x").c_str(), &st), 0);         // no shell ran the text
    EXPECT_NE(::stat((cwd + "/echo.out").c_str(), &st), 0);  // nothing in the current directory
    EXPECT_EQ(out, "[eth0]\n[a b]\n[$(touch x);]\n[--write]\n");
    EXPECT_NE(log().find("executeCommand: " + tool + " eth0 a b"), std::string::npos);
}

// The output string starts as "stale" before each run: a run that prints nothing must clear it,
// not leave it. Text on standard error is not part of the captured output.
TEST_F(Runner, EmptyOutputAndStandardErrorOnly) {
    std::string silent = writeTool(dir, "silent.exe", "exit 0");
    std::string noisy = writeTool(dir, "stderr.exe", "echo 'only here' >&2; exit 0");
    std::string out = "stale";
    EXPECT_EQ(executeCommand({silent}, &out), CNA_STATUS_OK);
    EXPECT_EQ(out, "");
    out = "stale";
    EXPECT_EQ(executeCommand({noisy}, &out), CNA_STATUS_OK);
    EXPECT_EQ(out, "");
}

// The 2000 lines come to 18,890 bytes, and comparing the whole text catches a lost, repeated or
// swapped piece anywhere in it.
TEST_F(Runner, LongOutputIsCopiedInFullAndInOrder) {
    std::string tool = writeTool(dir, "long.exe", "i=0; while [ $i -lt 2000 ]; do echo \"line $i\"; i=$((i+1)); done");
    std::string out;
    ASSERT_EQ(executeCommand({tool}, &out), CNA_STATUS_OK);
    std::string expected;
    for (int i = 0; i < 2000; ++i) expected += "line " + std::to_string(i) + "\n";
    EXPECT_EQ(out, expected);
}

// An exit code other than zero does not make the call fail: the status only says that the tool ran
// to its end. A caller that cares about the tool's own verdict has to read info.exitCode.
TEST_F(Runner, NonZeroExitIsLoggedAndTheOutputKept) {
    std::string tool = writeTool(dir, "fail.exe", "echo partial; exit 3");
    std::string out;
    ToolProcessInfo info;
    EXPECT_EQ(executeCommand({tool}, &out, &info), CNA_STATUS_OK);
    EXPECT_EQ(out, "partial\n");
    EXPECT_EQ(info.exitCode, 3);
    EXPECT_GT(info.processId, 0);
    EXPECT_NE(log().find("exited with code 3"), std::string::npos);
}

// A file without execute permission and a file that does not exist give the same status; the log
// line is where the failed start is described.
TEST_F(Runner, FoundButNotStartable) {
    // Found by the search (it opens for reading) but cannot be executed.
    std::string tool = writeTool(dir, "broken.exe", "exit 0", 0644);
    std::string out;
    EXPECT_EQ(executeCommand({tool}, &out), CNA_STATUS_SYSTEM_CALL_FAILED);
    EXPECT_NE(log().find("executeCommand: CreateProcess(" + tool + ") failed with error"), std::string::npos);
    EXPECT_EQ(executeCommand({dir + "/missing.exe"}, &out), CNA_STATUS_SYSTEM_CALL_FAILED);
}

// In the script $$ is the shell's own pid, so the child kills itself. Unlike a non-zero exit, this
// is reported as a failed call.
TEST_F(Runner, DeathBySignalFails) {
    std::string tool = writeTool(dir, "crash.exe", "echo before; kill -9 $$");
    std::string out;
    EXPECT_EQ(executeCommand({tool}, &out), CNA_STATUS_SYSTEM_CALL_FAILED);
    EXPECT_NE(log().find("ended by signal 9"), std::string::npos);
}

// Calls the platform layer directly because its options allow a limit of 200 ms, with 100 ms of
// grace. What the tool printed before the limit is still returned.
TEST_F(Runner, HungToolIsEndedAfterTheTimeOut) {
    std::string tool = writeTool(dir, "hang.exe", "echo started; exec sleep 600");
    platform::ProcessOptions options;
    options.timeoutMs = 200;
    options.graceMs = 100;
    auto start = std::chrono::steady_clock::now();
    platform::ProcessResult run = platform::runProcess({tool}, options);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(run.outcome, platform::ProcessOutcome::TimedOut);
    EXPECT_EQ(run.output, "started\n");
    EXPECT_LT(took, std::chrono::seconds(10));
}

TEST_F(Runner, TimeOutFollowsTheTimeScale) {
    // Read once per process, and each test runs in its own.
    ::setenv("NETZELAPI_TIME_SCALE", "0.001", 1);
    // The full bound of 300000 ms times 0.001 gives 300. The variable has to be set before this
    // first call, as later changes would not be seen.
    EXPECT_EQ(toolRunTimeoutMs(), 300u);
    std::string tool = writeTool(dir, "hang.exe", "exec sleep 600");
    std::string out;
    auto start = std::chrono::steady_clock::now();
    // No limit is passed here, so the run ending early, and the 300 ms in the log, show that
    // executeCommand applies the scaled bound by itself.
    EXPECT_EQ(executeCommand({tool}, &out), CNA_STATUS_SYSTEM_CALL_FAILED);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_NE(log().find("did not end within 300 ms"), std::string::npos);
}

// A scale of zero is not multiplied in, which would leave tools no time at all; the bound stays at
// 300000 ms, five minutes.
TEST(RunnerTimeOut, ScaleZeroKeepsTheFullBound) {
    ::setenv("NETZELAPI_TIME_SCALE", "0", 1);
    EXPECT_EQ(toolRunTimeoutMs(), 300000u);
}

// The stop flag is set before the run begins, so no second thread is needed. The call reports
// failure and leaves runningPid at 0, so no stale pid remains for anyone to signal.
TEST_F(Runner, StopEndsTheRunnersOwnChild) {
    std::string tool = writeTool(dir, "hang.exe", "exec sleep 600");
    ToolRunControl control;
    control.stop = true;  // already asked to stop: ends at once
    std::string out;
    ToolProcessInfo info;
    EXPECT_EQ(executeCommand({tool}, &out, &info, &control), CNA_STATUS_SYSTEM_CALL_FAILED);
    EXPECT_EQ(control.runningPid.load(), 0);
}

// Collects every line the scan hands out. Returning false keeps the scan going to the end, and the
// lines are copied into strings because a string_view owns nothing.
std::vector<std::string> scanned(std::string_view text) {
    std::vector<std::string> lines;
    scanToolOutput(text, [&](std::string_view line) {
        lines.emplace_back(line);
        return false;
    });
    return lines;
}

// A newline ends a line and takes at most one carriage return before it along, so "a\r\r\n" yields
// "a\r". Empty lines are reported, a last line without a newline counts, and a final newline adds
// no empty line.
TEST(ToolOutputScan, LineRules) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(scanned(""), Lines{});
    EXPECT_EQ(scanned("a\r\nb\n"), (Lines{"a", "b"}));
    EXPECT_EQ(scanned("a\r\r\nlast"), (Lines{"a\r", "last"}));
    EXPECT_EQ(scanned("\n\nx"), (Lines{"", "", "x"}));
    std::string longLine(3000, 'y');
    longLine.replace(0, 5, "Error");
    Lines lines = scanned(longLine + "\nafter\n");
    ASSERT_EQ(lines.size(), 2u);
    // The 3000 characters are cut to kToolLineMax, and the scan then drops the remainder up to the
    // newline.
    EXPECT_EQ(lines[0].size(), kToolLineMax);
    EXPECT_EQ(lines[1], "after");  // the rest of the long line is not a line of its own
}

// The callback returning true ends the scan and becomes its result: of three lines only two are
// seen. If no line is accepted, the result is false.
TEST(ToolOutputScan, StopsWhenTheRuleIsMet) {
    int seen = 0;
    EXPECT_TRUE(scanToolOutput("one\nPassed loopback test.\nthree\n", [&](std::string_view line) {
        ++seen;
        // rfind with position 0 can match only at the start, so this is a prefix test that ignores
        // whatever follows on the line.
        return line.rfind("Passed loopback test.", 0) == 0;
    }));
    EXPECT_EQ(seen, 2);
    EXPECT_FALSE(scanToolOutput("one\n", [](std::string_view) { return false; }));
}

// The script prints its fourth argument: after eth0, -t and -c that is 1, which shows the list
// arrives in order with nothing put in front. tvnic.exe was never written, so the search fails and
// its status is returned.
TEST_F(Runner, RunDriverToolSearchesThenRuns) {
    setDirectories(dir, dir);
    writeTool(dir, "tvvt.exe", "echo \"Team Id: $4\"");
    std::string out;
    EXPECT_EQ(runDriverTool("tvvt.exe", {"eth0", "-t", "-c", "1", "2"}, ToolCommandKind::Change, &out), CNA_STATUS_OK);
    EXPECT_EQ(out, "Team Id: 1\n");
    EXPECT_EQ(runDriverTool("tvnic.exe", {"-list"}, ToolCommandKind::Read, &out), CNA_STATUS_NOT_FOUND);
}

}  // namespace
