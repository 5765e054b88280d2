// image: a multi-boot image file made for one adapter of a machine.
#include <fstream>
#include <iostream>

#include "cnasim.h"
#include "host/multiboot_image.h"

namespace cnasim {

void runImage(const ImageOptions& options) {
    auto snapshot = loadMachine(options.dir);
    // `host` and `adapter` point into the snapshot, so it has to stay alive to the end of the
    // function.
    const sim::Host& host = snapshot->host();
    const sim::Adapter* adapter = host.findAdapter(options.adapter);
    if (adapter == nullptr)
        for (const sim::Adapter& candidate : host.adapters)
            if (candidate.serial == options.adapter) adapter = &candidate;
    if (adapter == nullptr) throw Failure(kExitUsage, "no adapter '" + options.adapter + "' in " + options.dir);
    sim::MultiBootPlan plan = sim::multiBootPlanFor(*adapter);
    // Without a version the plan keeps the one multiBootPlanFor gave it.
    if (!options.version.empty()) {
        unsigned a = 0, b = 0, c = 0;
        // All three numbers must be read, and each must fit the single byte it is stored in:
        // "2.1.0" gives 2, 1 and 0, while "2.256.0" is refused.
        if (std::sscanf(options.version.c_str(), "%u.%u.%u", &a, &b, &c) != 3 || a > 255 || b > 255 || c > 255)
            throw Failure(kExitUsage, "invalid version '" + options.version + "': expected three numbers as 2.1.0");
        plan.imageVersion[0] = static_cast<uint8_t>(a);
        plan.imageVersion[1] = static_cast<uint8_t>(b);
        plan.imageVersion[2] = static_cast<uint8_t>(c);
    }
    std::vector<uint8_t> bytes = sim::buildMultiBootImage(plan).bytes;
    std::ofstream out(options.file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open sets the stream's fail state and the write leaves it set, so this one test
    // covers both.
    if (!out) throw Failure(kExitCantCreate, "cannot write " + options.file);
    std::cout << "Wrote a multi-boot image for adapter " << adapter->serial << " (" << bytes.size() << " bytes) to "
              << options.file << "\n";
}

}  // namespace cnasim
