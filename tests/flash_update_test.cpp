// The flash update export: its argument checks, the demo answer that
// touches neither the image nor the properties, and the handle check
// outside demo mode.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "host/multiboot_image.h"
#include "netzelapi.h"
#include "support/demo_test.h"
#include "support/test_env.h"

namespace {

class DemoFlash : public testenv::DemoTest {
protected:
    void SetUp() override {
        // A fatal failure inside load() returns from load() alone. The wrapper makes SetUp stop
        // too, before it opens an adapter on a library that is not loaded.
        ASSERT_NO_FATAL_FAILURE(load());
        ASSERT_EQ(cnaOpenAdapter(0, &adapter_), CNA_STATUS_OK);
    }

    // An open handle, so that a refusal in these tests comes from the other arguments.
    CNA_HANDLE adapter_ = 0;
};

}  // namespace

TEST(FlashUpdatePrologue, NotLoadedComesFirst) {
    EXPECT_EQ(cnaLoadFlashImage(1, "image.bin", CNA_FLASH_REGION_ALL), CNA_STATUS_NOT_LOADED);
    // Both arguments are changed for the worse here, and the answer stays the same: whether the
    // library is loaded is checked before them.
    EXPECT_EQ(cnaLoadFlashImage(1, nullptr, 0), CNA_STATUS_NOT_LOADED);
}

TEST_F(DemoFlash, OnlyAllRegionsAndAFileNameAreTaken) {
    // Each row has a single fault: five pair a usable name with a wrong region, and the last pairs
    // the right region with a null name.
    struct Case {
        const char* name;
        uint32_t region;
    } cases[] = {
        {"image.bin", 0},   {"image.bin", 1},          {"image.bin", 254},
        {"image.bin", 256}, {"image.bin", 0xFFFFFFFF}, {nullptr, CNA_FLASH_REGION_ALL},
    };
    for (const auto& c : cases) EXPECT_EQ(cnaLoadFlashImage(adapter_, c.name, c.region), CNA_STATUS_INVALID_PARAMETER);
}

TEST_F(DemoFlash, DemoModeSucceedsWithoutOpeningTheFile) {
    std::string before = machine_->content();
    // The directory was just made and nothing is put in it, so success means that the file was not
    // needed.
    const std::string missing = testenv::makeTempDir("flash") + "/no-such-image.bin";
    EXPECT_EQ(cnaLoadFlashImage(adapter_, missing.c_str(), CNA_FLASH_REGION_ALL), CNA_STATUS_OK);
    EXPECT_EQ(cnaLoadFlashImage(adapter_, "", CNA_FLASH_REGION_ALL), CNA_STATUS_OK);
    EXPECT_EQ(machine_->content(), before);
}

// The demo answer reads no property, so it needs neither a known handle
// nor the properties file.
TEST_F(DemoFlash, DemoModeLooksAtNoHandleAndNoProperty) {
    // Removed after SetUp, which has already opened the adapter. From here on nothing can be read
    // from the file.
    ASSERT_EQ(::unlink(machine_->path().c_str()), 0);
    for (CNA_HANDLE handle : {adapter_, 0u, 4242u})
        EXPECT_EQ(cnaLoadFlashImage(handle, "image.bin", CNA_FLASH_REGION_ALL), CNA_STATUS_OK) << handle;
}

// Without a device the check looks at the file alone: its table and every
// component of every card type it names.
TEST_F(DemoFlash, TheCheckLooksAtTheFileAlone) {
    const std::string dir = testenv::makeTempDir("flash");
    sim::Adapter adapter;
    sim::MultiBootPlan plan = sim::multiBootPlanFor(adapter);
    // Added last, so that it becomes component 5 behind the five of the plan, and its version
    // 7.0.0 is the last one found for code 0x40.
    plan.components.push_back({0x40, {7, 0, 0}, 2, 0x1000, {}});
    sim::MultiBootImage image = sim::buildMultiBootImage(plan);
    struct Case {
        const char* name;
        std::string bytes;
        uint32_t status;
    } cases[] = {
        {"valid", std::string(image.bytes.begin(), image.bytes.end()), CNA_STATUS_OK},
        {"random", std::string(4096, '\x5a'), CNA_STATUS_IMAGE_MISMATCH},
        {"bad component of another card type",
         [&] {
             // Damages one byte of the added component in a copy of the image. The whole file must
             // fail for it, although it belongs to another card type.
             std::string bytes(image.bytes.begin(), image.bytes.end());
             bytes[image.components[5].offset + 35] = 1;
             return bytes;
         }(),
         CNA_STATUS_FLASH_DATA_INVALID},
    };
    for (const Case& c : cases) {
        testenv::writeFile(dir + "/image.bin", c.bytes);
        CNA_FLASH_IMAGE_INFO info;
        EXPECT_EQ(cnaCheckFlashImage(adapter_, (dir + "/image.bin").c_str(), &info), c.status) << c.name;
        // The fields of info are looked at for the valid image alone.
        if (c.status != CNA_STATUS_OK) continue;
        // Without a device no component is matched to an adapter, yet all six are validated.
        EXPECT_EQ(info.matched, 0u);
        EXPECT_EQ(info.componentCount, 6u);
        EXPECT_EQ(info.validatedCount, 6u);
        EXPECT_EQ(info.components[0].forAdapter, 0);
        EXPECT_STREQ(info.mpiFirmwareVersion, "07.00.00") << "the last MPI firmware of the file";
        EXPECT_STREQ(info.nicEfiVersion, "02.10");
    }
    CNA_FLASH_IMAGE_INFO info;
    EXPECT_EQ(cnaCheckFlashImage(adapter_, (dir + "/missing.bin").c_str(), &info), CNA_STATUS_ACCESS_DENIED);
    // Unlike the update in demo mode, the check refuses an unknown handle. The file still holds
    // the damaged image of the last row, so this status also shows that the handle is checked
    // before the content.
    EXPECT_EQ(cnaCheckFlashImage(4242, (dir + "/image.bin").c_str(), &info), CNA_STATUS_INVALID_HANDLE);
    EXPECT_EQ(cnaCheckFlashImage(adapter_, nullptr, &info), CNA_STATUS_INVALID_PARAMETER);
}

TEST(FlashUpdateOutsideDemo, AnUnknownAdapterHandleIsRefused) {
    // The change to an empty directory must come before the load, since the test relies on the
    // library not starting in demo mode there.
    testenv::ScopedCwd cwd(testenv::makeTempDir("normal"));
    ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
    EXPECT_EQ(cnaLoadFlashImage(4242, "image.bin", CNA_FLASH_REGION_ALL), CNA_STATUS_INVALID_HANDLE);
    // With both the handle and the region wrong, the region is reported, so the arguments are
    // checked before the handle.
    EXPECT_EQ(cnaLoadFlashImage(4242, "image.bin", 0), CNA_STATUS_INVALID_PARAMETER);
    cnaFreeLibrary();
}
