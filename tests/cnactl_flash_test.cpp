// cnactl adapter N flash: the image checked and shown first, refused when
// the check fails, --dry-run, and the update of a simulated adapter with
// its progress and the versions before and after.
#include <gtest/gtest.h>

#include <regex>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "cnactl_runner.h"
#include "host/multiboot_image.h"
#include "support/host_builder.h"
#include "support/test_env.h"

namespace {

using cnactltest::RunResult;
using cnactltest::Sandbox;

std::string describe(const RunResult& result) {
    return "exit " + std::to_string(result.exitCode) + "\n--- stdout:\n" + result.out + "--- stderr:\n" + result.err;
}

// Whether `part` is in `text`, any run of blanks in it matching any run of
// blanks there (the value column of a block moves with its longest label).
bool has(const std::string& text, const std::string& part) {
    std::string pattern;
    for (size_t i = 0; i < part.size();) {
        if (part[i] == ' ') {
            while (i < part.size() && part[i] == ' ') ++i;
            pattern += " +";
            continue;
        }
        if (std::string("\\^$.|?*+()[]{}").find(part[i]) != std::string::npos) pattern += '\\';
        pattern += part[i++];
    }
    return std::regex_search(text, std::regex(pattern));
}

std::string writeImage(const Sandbox& sandbox, const sim::Adapter& adapter) {
    std::vector<uint8_t> bytes = sim::buildMultiBootImage(sim::multiBootPlanFor(adapter)).bytes;
    const std::string path = sandbox.dir() + "/image.bin";
    testenv::writeFile(path, std::string(bytes.begin(), bytes.end()));
    return path;
}

// The machine-wide update lock of the test's adapter, apart from the
// other tests'.
std::vector<std::string> privateRunDir() { return {"NETZELAPI_RUN_DIR=" + testenv::makeTempDir("run")}; }

TEST(CnactlFlash, AnImageThatFailsTheCheckIsRefusedInEveryMode) {
    Sandbox sandbox;
    testenv::writeFile(sandbox.dir() + "/random.bin", std::string(4096, '\x5a'));
    RunResult demo = sandbox.run({"--demo", "adapter", "0", "flash", "random.bin"});
    EXPECT_EQ(demo.exitCode, 32) << describe(demo);
    EXPECT_TRUE(has(demo.err, "cnaCheckFlashImage(random.bin)")) << describe(demo);
    EXPECT_FALSE(has(demo.out, "Result:")) << describe(demo);

    testenv::Host host;
    host.adapter("SN1").ports(2);
    const std::string dir = host.save();
    RunResult normal = sandbox.run({"--host", dir, "-j", "adapter", "0", "flash", "random.bin", "-y"}, privateRunDir());
    EXPECT_EQ(normal.exitCode, 32) << describe(normal);
    // With -j a failure is one error object on stdout.
    nlohmann::json error = nlohmann::json::parse(normal.out);
    EXPECT_EQ(error["error"]["status"], 32) << normal.out;
}

TEST(CnactlFlash, DryRunStopsAfterTheCheck) {
    Sandbox sandbox;
    writeImage(sandbox, sim::Adapter{});
    RunResult result = sandbox.run({"--demo", "adapter", "0", "flash", "image.bin", "--dry-run"});
    EXPECT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_TRUE(has(result.out, "NIC boot code  03.20.00  PXE 03.20, EFI 02.10")) << describe(result);
    EXPECT_TRUE(has(result.out, "Current versions:")) << describe(result);
    EXPECT_TRUE(has(result.out, "checked, nothing written (dry run)")) << describe(result);
    EXPECT_FALSE(has(result.err, "flash:")) << describe(result);
}

TEST(CnactlFlash, UpdatesASimulatedAdapterWithProgress) {
    testenv::Host host;
    host.adapter("SN1").ports(2);
    const std::string dir = host.save();
    Sandbox sandbox;
    writeImage(sandbox, *host.model().findAdapter("SN1"));
    // stdin is no terminal: no question; stderr is none: plain lines.
    const std::vector<std::string> env = privateRunDir();
    RunResult result = sandbox.run({"--host", dir, "adapter", "0", "flash", "image.bin"}, env);
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_TRUE(has(result.out, "Check:   passed")) << describe(result);
    EXPECT_TRUE(has(result.out, "Result:  written")) << describe(result);
    for (const char* line :
         {"flash:   0% validated", "writing NIC boot code (region 0x2E)", "written FCoE firmware (region 0x01)",
          "updating FC VPD (region 0x14)", "flash: 100% complete"})
        EXPECT_TRUE(has(result.err, line)) << line << "\n" << describe(result);

    RunResult again = sandbox.run({"--host", dir, "-j", "adapter", "0", "flash", "image.bin"}, env);
    ASSERT_EQ(again.exitCode, 0) << describe(again);
    nlohmann::json json = nlohmann::json::parse(again.out);
    EXPECT_EQ(json["result"], "written");
    EXPECT_EQ(json["image_content"]["components"].size(), 5u);
    EXPECT_EQ(json["versions"]["before"]["option_rom"], "3.20") << "the first run's";
    EXPECT_EQ(json["versions"]["after"]["pxe"], "03.20");
}

}  // namespace
