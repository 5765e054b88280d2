// A simulated adapter and its flash for the flash update tests: the flash
// file read and edited as the device library keeps it, multi-boot images
// made for the adapter and written to files, and VPD fields read back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/flash_image.h"
#include "host/multiboot_image.h"
#include "support/host_test.h"

namespace testenv {

class FlashTest : public HostTest {
protected:
    // Adapter "SN1" with `ports` ports, saved (then `beforeLoad` given the
    // machine directory) and loaded; opens it.
    void startWith(uint32_t ports = 2, const std::function<void(const std::string&)>& beforeLoad = {});

    // The adapter's flash now, and one region of it.
    std::vector<uint8_t> flash(const std::string& adapter = "SN1") const;
    static std::vector<uint8_t> region(const std::vector<uint8_t>& flash, uint8_t code);
    // Changes the flash file in one step, as the device library writes it.
    void editFlash(const std::function<void(std::vector<uint8_t>&)>& edit, const std::string& adapter = "SN1") const;
    void editRegion(uint8_t code, const std::function<void(uint8_t*, size_t)>& edit) const;

    // The image description for the adapter, and the file made from it.
    sim::MultiBootPlan plan() const;
    std::string writeImage(const std::vector<uint8_t>& bytes, const std::string& name = "image.bin") const;
    std::string writeImage(const sim::MultiBootPlan& plan) const {
        return writeImage(sim::buildMultiBootImage(plan).bytes);
    }

    // The data of a keyword field of a VPD (up to its first zero byte); ""
    // when it has none.
    static std::string vpdField(const std::vector<uint8_t>& vpd, const char* keyword);

    CNA_HANDLE adapter_ = 0;
    std::string imageDir_;
};

// The progress events raised while alive.
class FlashEvents {
public:
    FlashEvents();
    ~FlashEvents();
    std::vector<CNA_FLASH_PROGRESS_EVENT> events() const;
};

}  // namespace testenv
