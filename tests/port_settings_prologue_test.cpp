// The common path of every port settings export in demo mode: the loaded
// check, the output pointers, and the handle lookup.
#include <string>

#include "port_settings_support.h"

namespace {

using settingstest::DemoPortTest;
using settingstest::kBogusHandle;
using settingstest::settingExports;
using settingstest::takesPointer;

// A plain TEST, because the fixture would load the library; the machine here only supplies the
// properties file. Passing true hands over null pointers, and the answer is still
// CNA_STATUS_NOT_LOADED, so the loaded check comes ahead of the pointer check.
TEST(PortSettingsPrologueTest, EveryExportNeedsTheLoadedLibrary) {
    testenv::DemoMachine machine(settingstest::fullDemoText());
    for (const auto& e : settingExports()) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.call(kBogusHandle, true), CNA_STATUS_NOT_LOADED);
        EXPECT_EQ(e.call(kBogusHandle, false), CNA_STATUS_NOT_LOADED);
    }
    EXPECT_EQ(machine.content(), settingstest::fullDemoText());
}

class PortSettingsDemoPrologueTest : public DemoPortTest {};

TEST_F(PortSettingsDemoPrologueTest, NullPointersAreRefusedBeforeTheHandle) {
    for (const auto& e : settingExports()) {
        if (!takesPointer(e.kind)) continue;
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.call(port_, true), CNA_STATUS_INVALID_PARAMETER);
        // With both arguments bad, the pointer error wins over the handle error.
        EXPECT_EQ(e.call(kBogusHandle, true), CNA_STATUS_INVALID_PARAMETER);
    }
    EXPECT_EQ(machine_->content(), text_);
}

TEST_F(PortSettingsDemoPrologueTest, HandlesThatAreNotOpenPortsAreRefused) {
    for (const auto& e : settingExports()) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.call(kBogusHandle, false), CNA_STATUS_INVALID_HANDLE);
        // This handle is valid but of another kind, so the lookup must check the kind as well as
        // the existence.
        EXPECT_EQ(e.call(adapter_, false), CNA_STATUS_INVALID_HANDLE) << "an adapter handle";
    }
    // Closed only after the first loop; from here on port_ is a stale handle that must no longer
    // resolve.
    ASSERT_EQ(cnaClosePort(port_), CNA_STATUS_OK);
    for (const auto& e : settingExports()) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.call(port_, false), CNA_STATUS_INVALID_HANDLE) << "a closed port";
    }
    EXPECT_EQ(machine_->content(), text_);
}

TEST_F(PortSettingsDemoPrologueTest, AfterUnloadEveryExportAnswersNotLoaded) {
    // The port is still open at this point, so the answer comes from the loaded check and not from
    // the handle.
    cnaFreeLibrary();
    for (const auto& e : settingExports()) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.call(port_, false), CNA_STATUS_NOT_LOADED);
    }
}

}  // namespace
