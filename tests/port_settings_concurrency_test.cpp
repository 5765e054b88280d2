// Port settings changed at the same time: two setters of one port keep
// their sequences of driver-parameter writes apart, and two changes of one
// adapter's port configuration region, from two threads or two processes,
// both land.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/flash_image.h"
#include "netzelapi.h"
#include "support/demo_test.h"
#include "support/host_test.h"

namespace {

using testenv::LogCapture;

class SettingsTogether : public testenv::HostTest {
protected:
    void SetUp() override { host.adapter("SNA").ports(2); }

    std::string param(const std::string& portId, const std::string& name) const {
        return testenv::loadHost(dir_).findPort(portId)->params.at(name);
    }
};

// Each of the two changes a field of its own port many times and reads it
// back at once: a change that undid the other's would show there.
uint32_t lostBandwidthChanges(CNA_HANDLE port, int rounds) {
    uint32_t lost = 0;
    for (int i = 1; i <= rounds; ++i) {
        CNA_BANDWIDTH_CONFIG config{};
        config.fcoeBandwidthPercent = static_cast<uint8_t>(i);
        if (cnaSetBandwidthConfig(port, config) != CNA_STATUS_OK) return 1000;
        CNA_BANDWIDTH_CONFIG back{};
        if (cnaGetBandwidthConfig(port, &back) != CNA_STATUS_OK) return 1000;
        if (back.fcoeBandwidthPercent != i) ++lost;
    }
    return lost;
}

constexpr int kRounds = 25;

TEST_F(SettingsTogether, TwoThreadsChangingOneRegionBothLand) {
    start();
    CNA_HANDLE port0 = openPort("SNA/0");
    CNA_HANDLE port1 = openPort("SNA/1");
    uint32_t lost0 = 0, lost1 = 0;
    std::thread first([&] { lost0 = lostBandwidthChanges(port0, kRounds); });
    std::thread second([&] { lost1 = lostBandwidthChanges(port1, kRounds); });
    first.join();
    second.join();
    EXPECT_EQ(lost0, 0u);
    EXPECT_EQ(lost1, 0u);
    for (CNA_HANDLE port : {port0, port1}) {
        CNA_BANDWIDTH_CONFIG config{};
        ASSERT_EQ(cnaGetBandwidthConfig(port, &config), CNA_STATUS_OK);
        EXPECT_EQ(config.fcoeBandwidthPercent, kRounds);
    }
}

TEST_F(SettingsTogether, TwoProcessesChangingOneRegionBothLand) {
    start();
    cnaFreeLibrary();
    std::vector<pid_t> children;
    for (const char* portId : {"SNA/0", "SNA/1"}) {
        CNA_MACADDR mac = macOf(portId);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            CNA_HANDLE port = 0;
            if (cnaLoadLibrary() != CNA_STATUS_OK || cnaOpenPortByPhysMACAddr(mac, &port) != CNA_STATUS_OK) _exit(100);
            _exit(static_cast<int>(std::min<uint32_t>(lostBandwidthChanges(port, kRounds), 99)));
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "changes lost in process " << child;
    }
    ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
    for (const char* portId : {"SNA/0", "SNA/1"}) {
        CNA_BANDWIDTH_CONFIG config{};
        ASSERT_EQ(cnaGetBandwidthConfig(openPort(portId), &config), CNA_STATUS_OK);
        EXPECT_EQ(config.fcoeBandwidthPercent, kRounds) << portId;
    }
}

// ---- two setters of one port ------------------------------------------------------

// Each setter's sequence of writes stays whole: the tool runs of two
// setters of one port do not interleave.
TEST_F(SettingsTogether, SettersOfOnePortDoNotInterleave) {
    ::setenv("NETZELAPI_TIME_SCALE", "0.002", 1);
    start();
    CNA_HANDLE port = openPort("SNA/0");
    CNA_HANDLE again = openPort("SNA/0");  // another handle of the same port
    LogCapture log(1);
    std::thread checksums([&] { EXPECT_EQ(cnaSetChecksumOffloadConfig(port, {5, 3, 3, 3, 3, 3}), CNA_STATUS_OK); });
    std::thread largeSend([&] { EXPECT_EQ(cnaSetLargeSendOffloadEnabled(again, 0), CNA_STATUS_OK); });
    checksums.join();
    largeSend.join();
    std::string text = log.text();
    std::vector<char> order;  // 'l' for a large send write, 'c' for a checksum one
    for (size_t at = text.find("--write "); at != std::string::npos; at = text.find("--write ", at + 1)) {
        std::string_view name = std::string_view(text).substr(at + 8, 20);
        bool largeSend = name.find("Segment") != std::string_view::npos || name.find("LargeSend") == 0;
        order.push_back(largeSend ? 'l' : 'c');
    }
    ASSERT_EQ(order.size(), 10u) << text;
    size_t changes = 0;
    for (size_t i = 1; i < order.size(); ++i) changes += order[i] != order[i - 1];
    EXPECT_EQ(changes, 1u) << std::string(order.begin(), order.end());
    EXPECT_EQ(param("SNA/0", "UDPChecksumOffloadIPv6"), "2");
    EXPECT_EQ(param("SNA/0", "TCPSegmentOffloadV1IPv4"), "0");
}

}  // namespace
