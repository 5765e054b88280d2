// Where the library finds its properties file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "cnaDemo.h"
#include "globals.h"
#include "platform/registry.h"
#include "support/demo_fixture.h"

using namespace cna;

namespace {

// The path depends on the process-wide executable directory and an environment variable. TearDown
// resets both, along with the demo switch, so that no test leaves settings to the next.
class Location : public ::testing::Test {
protected:
    void SetUp() override { std::snprintf(gExecutableDirectory, sizeof gExecutableDirectory, "/opt/agent/bin"); }
    void TearDown() override {
        ::unsetenv("NETZELAPI_PROPERTIES_FILE");
        gExecutableDirectory[0] = '\0';
        gDemoMode.store(0);
    }
};

TEST_F(Location, ExecutableDirectoryByDefault) {
    ::unsetenv("NETZELAPI_PROPERTIES_FILE");
    EXPECT_EQ(agentPropertiesPath(), "/opt/agent/bin/agent.properties");
    ::setenv("NETZELAPI_PROPERTIES_FILE", "", 1);
    // An empty variable counts as one that is not set.
    EXPECT_EQ(agentPropertiesPath(), "/opt/agent/bin/agent.properties");
    gDemoMode.store(1);
    // The demo switch has no influence on the path.
    EXPECT_EQ(agentPropertiesPath(), "/opt/agent/bin/agent.properties");
}

TEST_F(Location, EnvironmentNamesTheFile) {
    ::setenv("NETZELAPI_PROPERTIES_FILE", "/srv/demo/my.properties", 1);
    EXPECT_EQ(agentPropertiesPath(), "/srv/demo/my.properties");
}

TEST_F(Location, DataFileAndSwitchFileAreDistinct) {
    // The data comes from the named file; the switch from the current
    // directory only.
    testenv::DemoMachine data("host.demomode=0\nk=data\n");
    // The two files disagree in both keys, so each check below shows which of them was read.
    testenv::DemoMachine cwd("host.demomode=1\nk=cwd\n");
    ::setenv("NETZELAPI_PROPERTIES_FILE", data.path().c_str(), 1);
    cnaDemoLoad();
    EXPECT_TRUE(demoMode());
    char buffer[16];
    ASSERT_EQ(cnaDemoGetString(nullptr, "k", buffer, sizeof buffer), CNA_STATUS_OK);
    EXPECT_STREQ(buffer, "data");
}

TEST(Registry, LinuxHasNoServiceEntries) {
    EXPECT_EQ(platform::registry::openLocalMachineKey("SYSTEM\\CurrentControlSet\\Services\\TVManagementAgentJava"),
              nullptr);
}

TEST(Registry, ExpandEnvironment) {
    ::setenv("NZ_TEST_ROOT", "C:\\Agent", 1);
    using platform::registry::expandEnvironment;
    EXPECT_EQ(expandEnvironment("%NZ_TEST_ROOT%\\tvremote.exe", 1024), std::string("C:\\Agent\\tvremote.exe"));
    // An unknown name stays in the text together with its percent signs.
    EXPECT_EQ(expandEnvironment("%NZ_UNKNOWN%\\x", 1024), std::string("%NZ_UNKNOWN%\\x"));
    EXPECT_EQ(expandEnvironment("100%", 1024), std::string("100%"));
    // The first percent sign stays as text and the second one opens the name.
    EXPECT_EQ(expandEnvironment("%%NZ_TEST_ROOT%", 1024), std::string("%C:\\Agent"));
    EXPECT_EQ(expandEnvironment(std::string(1023, 'a'), 1024), std::string(1023, 'a'));
    // The limit includes room for a terminating zero, so 1023 characters fit and 1024 do not.
    EXPECT_EQ(expandEnvironment(std::string(1024, 'a'), 1024), std::nullopt);
    // The limit applies to the expanded text: 1020 characters plus the 8 of C:\Agent make 1028,
    // and the result is nothing rather than a cut string.
    EXPECT_EQ(expandEnvironment(std::string(1020, 'a') + "%NZ_TEST_ROOT%", 1024), std::nullopt);
}

}  // namespace
