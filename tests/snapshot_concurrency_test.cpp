// One answer, one version of the file: while another process replaces the
// properties file over and over, switching between two consistent versions,
// every port list and every interface list is wholly of one version, from
// the first key read to the last.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "netzelapi.h"
#include "snapshot_support.h"
#include "support/demo_fixture.h"

namespace {

using namespace snapshottest;
using Clock = std::chrono::steady_clock;

// Replaces the file with version A, B, A, ... until it is killed.
class SwitchingWriter {
public:
    SwitchingWriter(const std::string& path, const Shape& shape)
        : path_(path), temporary_(path + ".editor"), versions_{machineText(shape, 0), machineText(shape, 1)} {
        pid_ = ::fork();
        if (pid_ == 0) {
            for (unsigned long i = 1;; ++i) {
                if (!replaceFile(path_.c_str(), temporary_.c_str(), versions_[i % 2])) ::_exit(1);
            }
        }
    }
    ~SwitchingWriter() { stop(); }
    bool started() const { return pid_ > 0; }

    // Kills the writer and leaves version A in place; false when the
    // writer had failed on its own.
    bool stop() {
        if (pid_ <= 0) return true;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        ::unlink(temporary_.c_str());
        bool killed = WIFSIGNALED(status);
        return replaceFile(path_.c_str(), temporary_.c_str(), versions_[0]) && killed;
    }

private:
    std::string path_;
    std::string temporary_;
    std::string versions_[2];
    pid_t pid_ = -1;
};

struct Tally {
    std::atomic<int> answers{0};
    std::atomic<int> mixed{0};
    std::atomic<int> seen[2] = {0, 0};

    void add(int version) {
        ++answers;
        if (version < 0) {
            ++mixed;
        } else {
            ++seen[version];
        }
    }
    // Enough answers, and both versions among them, so the writer really
    // switched under the readers.
    bool enough() const { return answers >= 200 && seen[0] > 0 && seen[1] > 0; }
};

class OneVersionPerAnswer : public ::testing::Test {
protected:
    void SetUp() override {
        machine_ = std::make_unique<testenv::DemoMachine>(machineText(shape_, 0));
        ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
    }
    void TearDown() override { cnaFreeLibrary(); }

    // The port list of every adapter, each time on a fresh adapter handle.
    void readPortLists(Tally* tally) const {
        for (int a = 0; a < shape_.adapters; ++a) {
            CNA_HANDLE adapter = 0;
            if (cnaOpenAdapter(static_cast<uint32_t>(a), &adapter) != CNA_STATUS_OK) {
                tally->add(-1);
                continue;
            }
            uint32_t count = 0;
            PortProperties* ports = nullptr;
            uint32_t status = cnaGetAdapterPorts(adapter, &count, &ports);
            tally->add(status == CNA_STATUS_OK ? versionOfPortList(shape_, a, ports, count) : -1);
            cnaFreeMem(ports);
            cnaCloseAdapter(adapter);
        }
    }

    void readInterfaceLists(Tally* tally) const {
        CNA_INTERFACE* list = nullptr;
        uint32_t count = 0;
        uint32_t status = cnaGetInterfaces(&list, &count);
        tally->add(status == CNA_STATUS_OK ? versionOfInterfaceList(shape_, list, count) : -1);
        cnaFreeMem(list);
    }

    // Every port's identity switches too: the port lists open their own
    // port handles, inside the call, on the version that call reads.
    const Shape shape_{16, 2, true};
    std::unique_ptr<testenv::DemoMachine> machine_;
};

TEST_F(OneVersionPerAnswer, WhileAnotherProcessSwitchesTheFile) {
    Tally ports;
    Tally interfaces;
    SwitchingWriter writer(machine_->path(), shape_);
    ASSERT_TRUE(writer.started());
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // Two readers at once: threads keep snapshots of their own.
    std::thread interfaceReader([&] {
        while (!(interfaces.enough() && ports.enough()) && Clock::now() < deadline) readInterfaceLists(&interfaces);
    });
    while (!(interfaces.enough() && ports.enough()) && Clock::now() < deadline) readPortLists(&ports);
    interfaceReader.join();
    EXPECT_TRUE(writer.stop()) << "the writer failed";

    EXPECT_EQ(ports.mixed.load(), 0) << "of " << ports.answers.load() << " port lists";
    EXPECT_EQ(interfaces.mixed.load(), 0) << "of " << interfaces.answers.load() << " interface lists";
    EXPECT_TRUE(ports.enough()) << "port lists: " << ports.seen[0].load() << " A, " << ports.seen[1].load() << " B";
    EXPECT_TRUE(interfaces.enough()) << "interface lists: " << interfaces.seen[0].load() << " A, "
                                     << interfaces.seen[1].load() << " B";
}

}  // namespace
