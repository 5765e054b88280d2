// The update buffer of a 16 MiB multi-boot image (generated): the table
// read and matched, every component validated, the buffer built (the
// components copied, the FC boot code patched, the table restamped), against
// a memcpy of the same bytes into a buffer of the same size. Prints the
// ratio at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "flashImage.h"
#include "host/multiboot_image.h"
#include "support/ratio_reporter.h"

using namespace cna;

namespace {

// The size the finished image is brought to, 16,777,216 bytes; the plan's last component is
// stretched to reach it.
constexpr size_t kImageSize = 16u << 20;

// Built on the first call and kept until exit, so both benchmarks read the same bytes and
// generation is paid for once. Later calls only return the reference.
const std::vector<uint8_t>& image() {
    static const std::vector<uint8_t> bytes = [] {
        sim::MultiBootPlan plan = sim::multiBootPlanFor(sim::Adapter{});
        for (auto& image : plan.components[0].images) image.length = 0x40000;  // NIC boot code
        for (auto& image : plan.components[3].images) image.length = 0x40000;  // FC boot code
        plan.components[1].size = 4u << 20;                                    // MPI firmware
        plan.components[2].size = 3u << 20;                                    // PHY firmware
        // The FCoE firmware takes what is left of the 16 MiB.
        plan.components[4].size = 0x4000;
        // The first build measures what everything else takes. If it came to 10 MiB, component 4
        // would grow by 6 MiB, from 0x4000 to 0x604000. The subtraction is unsigned, so the sizes
        // set above must leave the first build no larger than kImageSize.
        std::vector<uint8_t> bytes = sim::buildMultiBootImage(plan).bytes;
        plan.components[4].size += static_cast<uint32_t>(kImageSize - bytes.size());
        bytes = sim::buildMultiBootImage(plan).bytes;
        std::printf("image: %zu bytes\n", bytes.size());
        return bytes;
    }();
    return bytes;
}

// make_unique zeroes the array, so its pages are already touched before either timed loop starts
// and neither side pays for page faults the other avoids.
struct Target {
    explicit Target(size_t size) : bytes(std::make_unique<uint8_t[]>(size)), size(size) {}
    std::unique_ptr<uint8_t[]> bytes;
    size_t size;
};

void BM_ValidateAndBuildUpdateBuffer(benchmark::State& state) {
    const std::vector<uint8_t>& file = image();
    Target update(file.size());
    HbaUpdateInfo info;
    info.subsystemVendorId = 0x1D6A;
    info.subsystemDeviceId = 0x0C31;
    // Six bytes: the five characters and the terminating zero.
    std::memcpy(info.model, "T7320", 6);
    for (auto _ : state) {
        Ilt ilt;
        if (validateIltImageHeader(0x0C31, 0x1D6A, file, &ilt) != kFlashOk) state.SkipWithError("table refused");
        std::optional<uint16_t> cardType = getMyCardTypeFromCardList(ilt, 0x0C31, 0x1D6A);
        if (!cardType) state.SkipWithError("no card type");
        CardTypeSelection selection = CardTypeSelection::of(*cardType);
        ImageVersions versions;
        // The count is the yardstick for both later steps: validation must return it, and
        // combining must report it with no failure.
        int count = howManyImagesForCardType(ilt, selection);
        if (validateImageComponents(ilt, selection, &versions) != count) state.SkipWithError("not validated");
        // The span is exactly as long as the file, so the rebuilt image has to fit in the size it
        // came from.
        CombineResult result = combineImageComponentsInBuffer(std::span<uint8_t>(update.bytes.get(), update.size), ilt,
                                                              selection, info, {2030, 1, 1, 0, 0});
        if (result.failure != 0 || result.combined != count) state.SkipWithError("not combined");
        // Makes the compiler treat the buffer as read, so the writes into it cannot be dropped as
        // unused. The memcpy loop does the same.
        benchmark::DoNotOptimize(update.bytes.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_ValidateAndBuildUpdateBuffer)->Unit(benchmark::kMillisecond);

void BM_MemcpyOfTheImage(benchmark::State& state) {
    const std::vector<uint8_t>& file = image();
    Target copy(file.size());
    for (auto _ : state) {
        std::memcpy(copy.bytes.get(), file.data(), file.size());
        benchmark::DoNotOptimize(copy.bytes.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_MemcpyOfTheImage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Generates the image before any benchmark runs, which keeps that work out of the first timing
    // and its printed line out of the report.
    image();
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Results are found by benchmark name, so a renamed benchmark must be renamed here too.
    auto build = reporter.times.find("BM_ValidateAndBuildUpdateBuffer");
    auto copy = reporter.times.find("BM_MemcpyOfTheImage");
    // A command-line filter can leave either benchmark out; the ratio is then not printed.
    if (build != reporter.times.end() && copy != reporter.times.end() && copy->second > 0)
        std::printf("validate and build / memcpy: %.2fx (target <= 4x)\n", build->second / copy->second);
    return 0;
}
