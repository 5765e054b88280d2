// Helpers of the adapter and port tests: the addresses of the standard demo
// machine, key names, file edits and a captured event log.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "netzelapi.h"
#include "support/demo_fixture.h"
#include "support/test_env.h"

namespace portstest {

// The addresses testenv::demoMachineText gives adapter a, port p.
inline CNA_MACADDR macOf(int a, int p) {
    return CNA_MACADDR{{0x00, 0x0e, 0x1e, static_cast<uint8_t>(a), static_cast<uint8_t>(p),
                        static_cast<uint8_t>(0x10 + a * 16 + p), 0, 0}};
}
inline CNA_WWN wwpnOf(int a, int p) {
    return CNA_WWN{{0x20, 0x00, 0x00, 0x0e, 0x1e, static_cast<uint8_t>(a), static_cast<uint8_t>(p),
                    static_cast<uint8_t>(0x10 + a * 16 + p)}};
}
inline CNA_WWN wwnnOf(int a) { return CNA_WWN{{0x10, 0x00, 0x00, 0x0e, 0x1e, static_cast<uint8_t>(a), 0, 0}}; }
inline std::string serialOf(int a) { return "SN" + std::to_string(1000 + a); }
// The current (assigned) addresses that assignedMacLines adds.
inline CNA_MACADDR assignedMacOf(int a, int p) {
    return CNA_MACADDR{{0x02, 0, 0, 0, static_cast<uint8_t>(a), static_cast<uint8_t>(p), 0, 0}};
}

inline std::string hbaKey(int a, const std::string& suffix) {
    return "host.cna.ethernet.hba." + std::to_string(a) + "." + suffix;
}
inline std::string portKey(int a, int p, const std::string& suffix) {
    return hbaKey(a, "port." + std::to_string(p) + "." + suffix);
}
inline std::string fcKey(int a, int p, const std::string& suffix) {
    return "host.cna.fc.hba." + std::to_string(a) + ".port." + std::to_string(p) + "." + suffix;
}
inline const std::string kCountKey = "host.cna.ethernet.hba.count";

// Current addresses for every port of the standard machine, which the
// port properties record needs.
inline std::string assignedMacLines(int adapters = 2, int ports = 2) {
    std::string text;
    for (int a = 0; a < adapters; ++a)
        for (int p = 0; p < ports; ++p)
            text += portKey(a, p, "assigned.mac.address") + "=02000000" + (a < 10 ? "0" : "") + std::to_string(a) +
                    "0" + std::to_string(p) + "\n";
    return text;
}

inline bool sameMac(const CNA_MACADDR& x, const CNA_MACADDR& y) {
    return std::equal(x.bytes, x.bytes + 6, y.bytes);
}

// All lines of `text` but those whose key is one of `keys` or, for keys
// ending in "*", starts with it.
inline std::string withoutKeys(const std::string& text, const std::vector<std::string>& keys) {
    std::istringstream in(text);
    std::string result;
    std::string line;
    while (std::getline(in, line)) {
        bool drop = false;
        for (const std::string& key : keys) {
            if (!key.empty() && key.back() == '*')
                drop = drop || line.rfind(key.substr(0, key.size() - 1), 0) == 0;
            else
                drop = drop || line.rfind(key + "=", 0) == 0;
        }
        if (!drop) result += line + "\n";
    }
    return result;
}

// `text` with the value of `key` replaced (the line stays where it was).
inline std::string withValue(const std::string& text, const std::string& key, const std::string& value) {
    std::istringstream in(text);
    std::string result;
    std::string line;
    bool replaced = false;
    while (std::getline(in, line)) {
        if (!replaced && line.rfind(key + "=", 0) == 0) {
            line = key + "=" + value;
            replaced = true;
        }
        result += line + "\n";
    }
    if (!replaced) result += key + "=" + value + "\n";
    return result;
}

// The event log in a file of its own, at every level.
class LogCapture {
public:
    LogCapture() : path_(testenv::makeTempDir("log") + "/cna.log") {
        cnaSetEventLogFile(path_.c_str());
        cnaSetEventLogFilter(0);
    }
    std::string text() const { return testenv::readFile(path_); }
    bool has(const std::string& text) const { return this->text().find(text) != std::string::npos; }

private:
    std::string path_;
};

// A loaded demo library on a file of two adapters with two ports each,
// plus `extra` lines.
class DemoTest : public ::testing::Test {
protected:
    void load(const std::string& extra = "") { load(testenv::demoMachineText(2, 2), extra); }
    void load(const std::string& base, const std::string& extra) {
        machine_ = std::make_unique<testenv::DemoMachine>(base + extra);
        ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
    }
    void TearDown() override { cnaFreeLibrary(); }

    std::string value(const std::string& key, bool* found = nullptr) const { return machine_->value(key, found); }
    bool has(const std::string& key) const {
        bool found = false;
        machine_->value(key, &found);
        return found;
    }
    void rewrite(const std::string& text) const { machine_->rewrite(text); }
    std::string content() const { return machine_->content(); }

    CNA_HANDLE openAdapter(uint32_t position) {
        CNA_HANDLE handle = 0;
        EXPECT_EQ(cnaOpenAdapter(position, &handle), CNA_STATUS_OK);
        return handle;
    }
    CNA_HANDLE openPort(uint32_t adapter, uint32_t port) {
        CNA_HANDLE handle = 0;
        EXPECT_EQ(cnaOpenPortByPhysMACAddr(macOf(adapter, port), &handle), CNA_STATUS_OK);
        return handle;
    }

    std::unique_ptr<testenv::DemoMachine> machine_;
};

// A loaded library outside demo mode: no demo switch in the current
// directory, and a data file that the library must leave alone.
class NormalModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine_ = std::make_unique<testenv::DemoMachine>(testenv::demoMachineText(2, 2));
        testenv::writeFile(machine_->path(), testenv::demoMachineText(2, 2).substr(sizeof "host.demomode=1\n" - 1));
        original_ = machine_->content();
        ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
    }
    void TearDown() override {
        EXPECT_EQ(machine_->content(), original_) << "the file was changed";
        cnaFreeLibrary();
    }
    std::unique_ptr<testenv::DemoMachine> machine_;
    std::string original_;
};

constexpr CNA_HANDLE kBogusHandle = 0x7fff0001u;

}  // namespace portstest
