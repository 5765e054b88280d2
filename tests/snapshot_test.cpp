// Demo answers follow the properties file from one call to the next: an
// edit by another program between two calls is what the second call sees,
// whatever the first one read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "netzelapi.h"
#include "snapshot_support.h"
#include "support/demo_fixture.h"

namespace {

using namespace snapshottest;

// The same content written into the same file, as an editor that saves in
// place does (same inode; both versions have the same size, and the edit
// comes within the same second).
bool overwriteInOtherProcess(const std::string& path, const std::string& content) {
    pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
        bool ok = fd >= 0 && ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
        if (fd >= 0) ::close(fd);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class NextCall : public ::testing::Test {
protected:
    void SetUp() override {
        machine_ = std::make_unique<testenv::DemoMachine>(machineText(shape_, 0));
        ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
        ASSERT_EQ(cnaOpenAdapter(1, &adapter_), CNA_STATUS_OK);
        ASSERT_EQ(cnaOpenPortByPhysMACAddr(portValues(shape_, 2, 1, 0).permanent, &port_), CNA_STATUS_OK);
    }
    void TearDown() override {
        cnaClosePort(port_);
        cnaCloseAdapter(adapter_);
        cnaFreeLibrary();
    }

    // The version each export's answer belongs to, -1 for a mixed or failed
    // answer.
    std::vector<std::pair<std::string, int>> versionsNow() const {
        std::vector<std::pair<std::string, int>> seen;
        uint32_t count = 0;
        PortProperties* ports = nullptr;
        uint32_t status = cnaGetAdapterPorts(adapter_, &count, &ports);
        seen.emplace_back("cnaGetAdapterPorts",
                          status == CNA_STATUS_OK ? versionOfPortList(shape_, 1, ports, count) : -1);
        cnaFreeMem(ports);

        CNA_INTERFACE* list = nullptr;
        status = cnaGetInterfaces(&list, &count);
        seen.emplace_back("cnaGetInterfaces",
                          status == CNA_STATUS_OK ? versionOfInterfaceList(shape_, list, count) : -1);
        cnaFreeMem(list);

        PortProperties record;
        status = cnaGetPortProperties(port_, &record);
        seen.emplace_back("cnaGetPortProperties", status == CNA_STATUS_OK ? versionOfPort(shape_, 2, 1, record) : -1);

        CNA_MACADDR current;
        status = cnaGetLocalAdminAddress(port_, &current);
        int version = -1;
        for (int v = 0; v < 2; ++v)
            if (status == CNA_STATUS_OK && sameMac(current, portValues(shape_, 2, 1, v).current)) version = v;
        seen.emplace_back("cnaGetLocalAdminAddress", version);

        char alias[64] = {};
        status = cnaGetAdapterAlias(adapter_, alias, sizeof alias);
        version = -1;
        for (int v = 0; v < 2; ++v)
            if (status == CNA_STATUS_OK && std::string(alias) == std::string("adapter") + versionLetter(v) + "1")
                version = v;
        seen.emplace_back("cnaGetAdapterAlias", version);
        return seen;
    }

    void expectAll(int version, const char* when) const {
        for (const auto& [name, seen] : versionsNow()) EXPECT_EQ(seen, version) << name << " " << when;
    }

    const Shape shape_{4, 2, false};
    std::unique_ptr<testenv::DemoMachine> machine_;
    CNA_HANDLE adapter_ = 0;
    CNA_HANDLE port_ = 0;
};

TEST_F(NextCall, SeesAFileReplacedByAnotherProcess) {
    expectAll(0, "before the edit");
    ASSERT_TRUE(replaceInOtherProcess(machine_->path(), machineText(shape_, 1)));
    expectAll(1, "after the edit");
    ASSERT_TRUE(replaceInOtherProcess(machine_->path(), machineText(shape_, 0)));
    expectAll(0, "after the edit back");
}

TEST_F(NextCall, SeesAFileOverwrittenInPlaceByAnotherProcess) {
    expectAll(0, "before the edit");
    ASSERT_TRUE(overwriteInOtherProcess(machine_->path(), machineText(shape_, 1)));
    expectAll(1, "after the edit");
    ASSERT_TRUE(overwriteInOtherProcess(machine_->path(), machineText(shape_, 0)));
    expectAll(0, "after the edit back");
}

// The reads wrote nothing into the file (a snapshot is never written back).
TEST_F(NextCall, ReadsLeaveTheEditedFileAsItWas) {
    expectAll(0, "before the edit");
    const std::string edited = machineText(shape_, 1);
    ASSERT_TRUE(replaceInOtherProcess(machine_->path(), edited));
    expectAll(1, "after the edit");
    EXPECT_EQ(machine_->content(), edited);
}

}  // namespace
