// The event log exports and what the level writers put in the file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "eventLog.h"
#include "netzelapi.h"
#include "support/test_env.h"

using namespace cna;

namespace {

// Each test gets its own directory and log file, already set as the destination, so the file holds
// the banner before the test writes anything. The filter is left for the test to choose.
class EventLog : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testenv::makeTempDir("log");
        path = dir + "/cna.log";
        ASSERT_EQ(cnaSetEventLogFile(path.c_str()), CNA_STATUS_OK);
    }
    // Reads the file afresh each time, so the text shows only what had been written by that
    // moment.
    std::string log() const { return testenv::readFile(path); }

    std::string dir;
    std::string path;
};

size_t countOf(const std::string& text, const std::string& word) {
    size_t count = 0;
    // The search resumes one character after each hit, so overlapping hits count too: "aa" occurs
    // twice in "aaa".
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
    return count;
}

// Each text carries its level's number, so a search for "level2" finds the warning and no other
// line.
void logAllLevels() {
    LOG_DEBUG("level0 %d", 0);
    LOG_INFO("level1 %d", 1);
    LOG_WARNING("level2 %d", 2);
    LOG_ERROR("level3 %d", 3);
}

}  // namespace

TEST_F(EventLog, ThresholdSelectsLevels) {
    struct Case {
        int32_t filter;
        int written;  // levels from 3 down that appear
    };
    // A message is written when its level is at least the filter: 3 lets only errors through, 0
    // everything. Values beyond both ends are accepted and read back unchanged, but select no more
    // than 0 or 4 do.
    const Case cases[] = {{5, 0}, {4, 0}, {3, 1}, {2, 2}, {1, 3}, {0, 4}, {-1, 4}};
    for (const auto& c : cases) {
        // Emptying the file keeps lines of the previous filter, and the banner, out of the counts.
        testenv::writeFile(path, "");
        ASSERT_EQ(cnaSetEventLogFilter(c.filter), CNA_STATUS_OK);
        int32_t readBack = 99;
        ASSERT_EQ(cnaGetEventLogFilter(&readBack), CNA_STATUS_OK);
        EXPECT_EQ(readBack, c.filter);
        logAllLevels();
        std::string text = log();
        for (int level = 0; level < 4; ++level) {
            // With 2 written, levels from 4 - 2 = 2 upwards are expected, so 2 and 3 appear once
            // and 0 and 1 not at all.
            bool expected = level >= 4 - c.written;
            EXPECT_EQ(countOf(text, "level" + std::to_string(level)), expected ? 1u : 0u)
                << "filter " << c.filter << " level " << level;
        }
    }
}

TEST_F(EventLog, BannerThenLinesInTheExactFormat) {
    ASSERT_EQ(cnaSetEventLogFilter(0), CNA_STATUS_OK);
    // Both the path and the value contain a percent sign. The line must show only the file's own
    // name, the number padded to four digits, and "100%" as given, so neither text may be used as
    // a format.
    logDebug("/some/dir/with%s/demo.cpp", 7, "value %s", "100%");
    std::string text = log();
    std::string banner = "netZELAPI log file set to " + path;
    ASSERT_EQ(text.compare(0, banner.size(), banner), 0);
    // The first message continues the banner line, which has no line end.
    std::regex line("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}:demo\\.cpp\\(0007\\):value 100%\n$");
    EXPECT_TRUE(std::regex_match(text.substr(banner.size()), line)) << text;
}

TEST_F(EventLog, NumericLevelEntries) {
    ASSERT_EQ(cnaSetEventLogFilter(0), CNA_STATUS_OK);
    CoreLogMessage(100, "debug %s", "%d");  // formatted once, never re-read
    // 5 is not one of the known levels; the line is still written, with a question mark after the
    // function's name.
    CoreLogMessage(5, "odd");
    UtilLogMessage(3, "bad");
    std::string text = log();
    EXPECT_NE(text.find(":CoreLogMessage(0100):debug %d\n"), std::string::npos) << text;
    EXPECT_NE(text.find(":CoreLogMessage ?(0005):odd\n"), std::string::npos) << text;
    EXPECT_NE(text.find(":UtilLogMessage(0003):bad\n"), std::string::npos) << text;

    testenv::writeFile(path, "");
    ASSERT_EQ(cnaSetEventLogFilter(1), CNA_STATUS_OK);
    CoreLogMessage(100, "hidden");
    // An unknown level is filtered like a debug message: at filter 1 it disappears along with
    // level 100, while level 1 stays.
    CoreLogMessage(7, "hidden too");
    CoreLogMessage(1, "shown");
    EXPECT_EQ(log().find("hidden"), std::string::npos);
    EXPECT_NE(log().find("shown"), std::string::npos);
}

TEST_F(EventLog, LongLinesAreCutAt1023) {
    ASSERT_EQ(cnaSetEventLogFilter(0), CNA_STATUS_OK);
    // Removes the banner, so that the size below is that of the single line.
    testenv::writeFile(path, "");
    // The limit covers the whole line: time, file name and line number use up part of the 1023
    // characters, and fewer than 1023 of the x's remain.
    LOG_ERROR("%s", std::string(3000, 'x').c_str());
    std::string text = log();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.size(), 1024u);  // 1023 characters and the line end
    EXPECT_EQ(text.back(), '\n');
}

TEST_F(EventLog, UnwritableDestinationLosesMessagesSilently) {
    ASSERT_EQ(cnaSetEventLogFilter(0), CNA_STATUS_OK);
    // The directory "sub" does not exist, so the file cannot be created.
    std::string gone = dir + "/sub/x.log";
    ASSERT_EQ(cnaSetEventLogFile(gone.c_str()), CNA_STATUS_ACCESS_DENIED);  // refused, old kept
    char name[256];
    ASSERT_EQ(cnaGetEventLogFileName(name, sizeof name), CNA_STATUS_OK);
    EXPECT_EQ(path, name);
    ASSERT_EQ(::chmod(dir.c_str(), 0500), 0);
    ASSERT_EQ(::unlink(path.c_str()), 0);
    LOG_ERROR("nobody sees this");  // must not crash or fall back elsewhere
    ::chmod(dir.c_str(), 0700);
    EXPECT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
}

TEST(EventLogFile, NameLimitsAndStderr) {
    std::string dir = testenv::makeTempDir("logname");
    // Fills the name up to exactly 127 characters: a directory of 20 gives 20 + 1 + 106. One more
    // is refused, and the name set before stays in force.
    std::string longest = dir + "/" + std::string(127 - dir.size() - 1, 'a');
    ASSERT_EQ(longest.size(), 127u);
    EXPECT_EQ(cnaSetEventLogFile(longest.c_str()), CNA_STATUS_OK);
    std::string tooLong = longest + "b";
    EXPECT_EQ(cnaSetEventLogFile(tooLong.c_str()), CNA_STATUS_BUFFER_TOO_SMALL);
    char name[256];
    ASSERT_EQ(cnaGetEventLogFileName(name, sizeof name), CNA_STATUS_OK);
    EXPECT_EQ(longest, name);

    EXPECT_EQ(cnaSetEventLogFile("stderr"), CNA_STATUS_OK);
    ASSERT_EQ(cnaGetEventLogFileName(name, sizeof name), CNA_STATUS_OK);
    EXPECT_STREQ(name, "stderr");
    // A buffer that is too small is no error when reading: 4 bytes receive three characters and
    // the terminator.
    char small[4];
    EXPECT_EQ(cnaGetEventLogFileName(small, sizeof small), CNA_STATUS_OK);
    EXPECT_STREQ(small, "std");

    EXPECT_EQ(cnaSetEventLogFile(nullptr), CNA_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(cnaGetEventLogFileName(nullptr, 4), CNA_STATUS_INVALID_PARAMETER);
    // A size of 0 leaves no room even for the terminator, so it is refused.
    EXPECT_EQ(cnaGetEventLogFileName(name, 0), CNA_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(cnaGetEventLogFilter(nullptr), CNA_STATUS_INVALID_PARAMETER);
}

TEST(EventLogFile, StartsEmptyAndFileIsPrivate) {
    // The old content shows that the call really writes an empty string. This and the filter of 5,
    // which lets no level through, are the state before anything is set, so the test needs a fresh
    // process.
    char name[16] = "junk";
    ASSERT_EQ(cnaGetEventLogFileName(name, sizeof name), CNA_STATUS_OK);
    EXPECT_STREQ(name, "");
    int32_t filter = 0;
    ASSERT_EQ(cnaGetEventLogFilter(&filter), CNA_STATUS_OK);
    EXPECT_EQ(filter, 5);

    std::string dir = testenv::makeTempDir("logmode");
    std::string path = dir + "/new.log";
    ::umask(0);
    ASSERT_EQ(cnaSetEventLogFile(path.c_str()), CNA_STATUS_OK);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // With the umask at 0 the mode is exactly what the library asks for: the owner reads and
    // writes, the group reads, others get nothing.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}
