// Shared by the WMI tests: a simulated machine pointed at for the test, and
// the event log captured in a file at every level.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "netzelapi.h"
#include "support/host_builder.h"
#include "support/test_env.h"

namespace wmitest {

class WmiTest : public ::testing::Test {
protected:
    void SetUp() override {
        logPath_ = testenv::makeTempDir("wmilog") + "/cna.log";
        ASSERT_EQ(cnaSetEventLogFile(logPath_.c_str()), CNA_STATUS_OK);
        ASSERT_EQ(cnaSetEventLogFilter(0), CNA_STATUS_OK);
    }

    // Saves `host` and points NETZELAPI_HOST at it.
    void use(const testenv::Host& host) {
        dir_ = host.save();
        scope_.reset();
        scope_ = std::make_unique<testenv::ScopedHost>(dir_);
    }
    void useNone() {
        scope_.reset();
        scope_ = std::make_unique<testenv::ScopedHost>("");
    }

    std::string log() const { return testenv::readFile(logPath_); }
    void clearLog() const { testenv::writeFile(logPath_, ""); }
    bool logged(const std::string& text) const { return log().find(text) != std::string::npos; }
    // The level `text` is logged at by `action` (run once per level tried,
    // highest first); -1 when it is not logged at all.
    template <typename Action>
    int levelOf(const std::string& text, Action action) {
        int found = -1;
        for (int level = 3; level >= 0 && found < 0; --level) {
            cnaSetEventLogFilter(level);
            clearLog();
            action();
            if (logged(text)) found = level;
        }
        cnaSetEventLogFilter(0);
        return found;
    }
    const std::string& dir() const { return dir_; }

private:
    std::string logPath_;
    std::string dir_;
    std::unique_ptr<testenv::ScopedHost> scope_;
};

}  // namespace wmitest
