// The directories recorded by the first load.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "globals.h"
#include "netzelapi.h"

using namespace cna;

namespace cna {
// Declared here so that the test can call it directly; namespace and parameter type must match the
// definition, or the link fails.
void cnaCutFileName(char* path);
}

TEST(Directories, FileNameIsCutAtTheLastSeparator) {
    struct Case {
        const char* path;
        const char* directory;
    };
    // A slash or backslash is cut off along with the name, but a drive colon is kept. A path
    // without any of them is emptied.
    const Case cases[] = {
        {"/opt/mgmt/bin/agent", "/opt/mgmt/bin"},
        {"C:\\a\\b.exe", "C:\\a"},
        {"C:\\Mgmt\\bin\\agent.exe", "C:\\Mgmt\\bin"},
        {"C:b.exe", "C:"},  // a drive colon stops the scan
        {"/agent", ""},
        {"agent", ""},
    };
    for (const auto& c : cases) {
        char buffer[256];
        std::snprintf(buffer, sizeof buffer, "%s", c.path);
        cnaCutFileName(buffer);
        EXPECT_STREQ(buffer, c.directory) << c.path;
    }
}

TEST(Directories, ExecutableDirectoryIsTheRunningProgramsOwn) {
    ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
    char self[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    // readlink adds no terminating zero, so the string is built from the returned length.
    std::string path(self, static_cast<size_t>(length));
    EXPECT_EQ(std::string(gExecutableDirectory), path.substr(0, path.rfind('/')));
    EXPECT_NE(gSystemDirectory[0], '\0');
}
