// The demo switch read by cnaLoadLibrary from "agent.properties" in the
// current directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "globals.h"
#include "netzelapi.h"
#include "properties_support.h"
#include "support/demo_fixture.h"
#include "support/test_env.h"

using namespace cna;

namespace {

using testenv::DemoMachine;

struct SwitchCase {
    const char* name;
    std::string content;
    bool on;
};

void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

// The switch is on when the value is exactly "1" after one CR is cut. "host.demomode = 1" misses
// twice: the key in the file is "host.demomode " and its value is " 1". Of two lines with the key
// the first decides, so 0 followed by 1 stays off.
const SwitchCase kSwitchCases[] = {
    {"one", "host.demomode=1\n", true},
    {"one_crlf", "a=b\r\nhost.demomode=1\r\n", true},
    {"one_no_line_feed", "x=y\nhost.demomode=1", true},
    {"true_is_off", "host.demomode=true\n", false},
    {"zero_is_off", "host.demomode=0\n", false},
    {"blanks_are_off", "host.demomode = 1\n", false},
    {"no_value_is_off", "host.demomode=\n", false},
    {"absent_is_off", "host.cna.ethernet.hba.count=1\n", false},
    {"first_line_wins", "host.demomode=0\nhost.demomode=1\n", false},
    {"one_with_tail_is_off", "host.demomode=1 \n", false},
};

class DemoSwitch : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(DemoSwitch, OnlyExactlyOneTurnsItOn) {
    // Made before the load so that the message written during it is captured.
    propstest::LogCapture log;
    DemoMachine machine(GetParam().content);
    ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
    EXPECT_EQ(demoMode(), GetParam().on);
    EXPECT_EQ(log.has("demo mode on"), GetParam().on);
    cnaFreeLibrary();
}

INSTANTIATE_TEST_SUITE_P(Properties, DemoSwitch, ::testing::ValuesIn(kSwitchCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A switch file that someone else could have written is not honoured.
struct UnsafeCase {
    const char* name;
    mode_t mode;
    uid_t owner;
};

TEST(DemoSwitchSafety, FileOthersCanWriteIsIgnored) {
    // Each row breaks one condition and keeps the others: 0664 lets the group write, 0646 lets
    // others write, and 0644 is an accepted mode under a foreign owner.
    const UnsafeCase cases[] = {
        {"group_writable", 0664, ::geteuid()},
        {"other_writable", 0646, ::geteuid()},
        {"owned_by_other_user", 0644, propstest::runningAsRoot() ? propstest::kNobody : 0},
    };
    for (const auto& c : cases) {
        if (c.owner != ::geteuid() && !propstest::runningAsRoot()) continue;  // chown needs root
        DemoMachine machine("host.demomode=1\n");
        ASSERT_EQ(::chmod(machine.path().c_str(), c.mode), 0);
        // A group of -1 leaves the group as it is. Without root the owner here is the caller, so
        // the call changes nothing and succeeds.
        ASSERT_EQ(::chown(machine.path().c_str(), c.owner, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
        EXPECT_FALSE(demoMode()) << c.name;
        // A load while the library is loaded reads nothing, so without this the next round would
        // keep the mode of the first.
        cnaFreeLibrary();
    }
}

TEST(DemoSwitchSafety, SymbolicLinkIsNotFollowed) {
    DemoMachine machine("x=1\n");
    // The target has the wanted line, mode 0644 and the test's own user as owner, so the link is
    // the one reason left to ignore it.
    std::string target = testenv::makeTempDir("target") + "/real.properties";
    testenv::writeFile(target, "host.demomode=1\n");
    ::chmod(target.c_str(), 0644);
    ASSERT_EQ(::unlink("agent.properties"), 0);
    ASSERT_EQ(::symlink(target.c_str(), "agent.properties"), 0);
    ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
    EXPECT_FALSE(demoMode());
}

TEST(DemoSwitchSafety, MissingFileLeavesDemoOffAndLogs) {
    propstest::LogCapture log;
    testenv::ScopedCwd cwd(testenv::makeTempDir("empty"));
    ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
    EXPECT_FALSE(demoMode());
    EXPECT_TRUE(log.has("Failed to open preference file agent.properties"));
}

TEST(DemoSwitchSafety, SettledAtLoad) {
    DemoMachine machine("host.demomode=1\n");
    ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
    ASSERT_TRUE(demoMode());
    // The file now says off. The second load still returns OK, but demo mode stays as the first
    // load set it.
    machine.rewrite("host.demomode=0\n");
    ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);  // already loaded: nothing read
    EXPECT_TRUE(demoMode());
}

}  // namespace
