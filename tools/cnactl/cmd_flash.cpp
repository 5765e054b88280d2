// cnactl adapter N flash IMAGE [--dry-run] [-y].
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "demo_session.h"
#include "errors.h"
#include "flash_command.h"
#include "handles.h"
#include "netzelapi.h"
#include "words.h"

namespace cnactl {
namespace {

// Region codes without a case here read "unknown"; imageJson() prints the code in hexadecimal
// beside the name, so such a component can still be told apart.
const char* componentName(uint32_t code) {
    switch (code) {
    case CNA_FLASH_COMPONENT_FCOE_FIRMWARE:
        return "FCoE firmware";
    case CNA_FLASH_COMPONENT_FC_BOOT_CODE:
        return "FC boot code";
    case CNA_FLASH_COMPONENT_NIC_BOOT_CODE:
        return "NIC boot code";
    case CNA_FLASH_COMPONENT_MPI_FIRMWARE:
        return "MPI firmware";
    case CNA_FLASH_COMPONENT_PHY_FIRMWARE:
        return "PHY firmware";
    case 0x14:
        return "FC VPD";
    case 0x2C:
        return "NIC VPD";
    default:
        return "unknown";
    }
}

// `digits` is a minimum width, not a limit: hex(5, 4) gives "0x0005", and a longer value is
// printed in full. The longest 32-bit value takes 11 bytes with its terminator, well within the
// buffer.
std::string hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// The versions a component carries inside it.
std::string versionsInside(const CNA_FLASH_IMAGE_INFO& info, uint32_t code) {
    // Leaves out parts without a version and puts commas only between those kept: PXE 1.2, no
    // FCode and EFI 3.4 give "PXE 1.2, EFI 3.4".
    auto joined = [](std::initializer_list<std::pair<const char*, std::string>> parts) {
        std::string text;
        for (const auto& [name, version] : parts)
            if (!version.empty()) text += (text.empty() ? "" : ", ") + std::string(name) + " " + version;
        return text;
    };
    switch (code) {
    case CNA_FLASH_COMPONENT_FCOE_FIRMWARE:
        return fieldText(info.fcoeFirmwareVersion);
    case CNA_FLASH_COMPONENT_MPI_FIRMWARE:
        return fieldText(info.mpiFirmwareVersion);
    case CNA_FLASH_COMPONENT_PHY_FIRMWARE:
        return fieldText(info.phyFirmwareVersion);
    case CNA_FLASH_COMPONENT_NIC_BOOT_CODE:
        return joined({{"PXE", fieldText(info.nicPxeVersion)},
                       {"FCode", fieldText(info.nicFcodeVersion)},
                       {"EFI", fieldText(info.nicEfiVersion)}});
    case CNA_FLASH_COMPONENT_FC_BOOT_CODE:
        return joined({{"BIOS", fieldText(info.fcBiosVersion)},
                       {"FCode", fieldText(info.fcFcodeVersion)},
                       {"EFI", fieldText(info.fcEfiVersion)}});
    default:
        return "";
    }
}

// flashView() calls this before it tests the status of the check, so the record may describe a
// rejected image or be still zeroed; a zeroed one gives an empty component list.
Json imageJson(const CNA_FLASH_IMAGE_INFO& info) {
    Json image;
    image["version"] = fieldText(info.imageVersion);
    // `matched` also decides "written" below. Without a match both are null, so that "not
    // determined" is not mistaken for card type 0 or for "no".
    image["card_type"] = info.matched ? Json(hex(info.cardType, 4)) : Json(nullptr);
    Json components = Json::array();
    // The count comes from the record, so it is also held to the size of the array it indexes.
    for (uint32_t i = 0; i < info.componentCount && i < CNA_FLASH_IMAGE_MAX_COMPONENTS; ++i) {
        const CNA_FLASH_IMAGE_COMPONENT& c = info.components[i];
        Json row;
        row["region"] = hex(c.regionCode, 2);
        row["component"] = componentName(c.regionCode);
        row["version"] = fieldText(c.version);
        row["inside"] = versionsInside(info, c.regionCode);
        row["size"] = c.size;
        row["card_types"] = hex(c.cardTypeMask, 4);
        row["written"] = info.matched ? Json(c.written != 0 ? "yes" : "no") : Json(nullptr);
        components.push_back(row);
    }
    image["components"] = components;
    return image;
}

Json currentVersions(const AdapterHandle& adapter) {
    // The version fields are filled even when a later part of the record
    // (the driver's details) cannot be read.
    CNA_ADAPTER_PROPERTIES p{};
    // The status is not tested on purpose: the record starts zeroed, so a field the library does
    // not fill reads as an empty text, and the versions that were filled are still shown.
    cnaGetAdapterProperties(adapter.get(), &p);
    Json versions;
    versions["firmware"] = fieldText(p.firmwareVersion);
    versions["fcoe_firmware"] = fieldText(p.nodeVersion1);
    versions["option_rom"] = fieldText(p.optionRomVersion);
    versions["pxe"] = fieldText(p.pxeVersion);
    versions["fcode"] = fieldText(p.fcodeVersion);
    versions["efi"] = fieldText(p.efiVersion);
    return versions;
}

// The progress display: a bar on a terminal, plain lines otherwise.
bool gProgressBar = false;
// The last step shown, 0 while no event has arrived. The callback receives nothing but the event
// record, so the display's state is kept in these two globals.
uint32_t gLastStep = 0;

// Any step without a case of its own reads "failed", so a new step constant needs a case here.
const char* stepText(uint32_t step) {
    switch (step) {
    case CNA_FLASH_STEP_VALIDATED:
        return "validated";
    case CNA_FLASH_STEP_WRITING:
        return "writing";
    case CNA_FLASH_STEP_WRITTEN:
        return "written";
    case CNA_FLASH_STEP_VPD:
        return "updating";
    case CNA_FLASH_STEP_COMPLETE:
        return "complete";
    default:
        return "failed";
    }
}

// The record is cast without a check, so this function may be registered only for flash progress
// events.
uint32_t showProgress(void* record) {
    const auto* event = static_cast<const CNA_FLASH_PROGRESS_EVENT*>(record);
    std::string what = stepText(event->step);
    // Region code 0 means that the event names no component. Otherwise the name follows the step,
    // as in "writing FC VPD (region 0x14)".
    if (event->regionCode != 0)
        what += std::string(" ") + componentName(event->regionCode) + " (region " + hex(event->regionCode, 2) + ")";
    if (gProgressBar) {
        constexpr int kWidth = 30;
        // Integer division rounds down: 50 percent fills 15 of the 30 places, 99 percent 29, and
        // only 100 fills them all. The percentage has to lie between 0 and 100, so that neither
        // string length below is negative.
        const int filled = static_cast<int>(event->percent) * kWidth / 100;
        // The carriage return redraws the same line, and the padding to 48 places wipes the rest
        // of a longer previous text.
        std::fprintf(stderr, "\r[%s%s] %3u%% %-48s", std::string(filled, '#').c_str(),
                     std::string(kWidth - filled, '.').c_str(), event->percent, what.c_str());
        // The line is ended only at a final step; until then the next event has to overwrite it.
        if (event->step == CNA_FLASH_STEP_COMPLETE || event->step == CNA_FLASH_STEP_FAILED) std::fputc('\n', stderr);
    } else {
        std::fprintf(stderr, "flash: %3u%% %s\n", event->percent, what.c_str());
    }
    std::fflush(stderr);
    gLastStep = event->step;
    return 0;
}

// Keeps the callback registered for exactly as long as the object lives, so it is placed in a
// scope around the load call.
class ProgressDisplay {
public:
    ProgressDisplay() {
        // Both globals are set before the callback is registered, since it uses them from the
        // first event on. The test is on stderr because the progress is written there.
        gProgressBar = ::isatty(STDERR_FILENO) == 1;
        gLastStep = 0;
        cnaRegisterForEvent(CNA_EVENT_FLASH_PROGRESS, showProgress);
    }
    ~ProgressDisplay() {
        cnaUnRegisterForEvent(CNA_EVENT_FLASH_PROGRESS, showProgress);
        // A load that stops without a final event leaves the cursor on the bar's line; the newline
        // keeps the next message off it. With no event at all there is no bar to end.
        if (gProgressBar && gLastStep != 0 && gLastStep != CNA_FLASH_STEP_COMPLETE &&
            gLastStep != CNA_FLASH_STEP_FAILED)
            std::fputc('\n', stderr);
    }
    // A copy would unregister the callback in its destructor while the original still needs it.
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;
};

// The question goes to stderr, apart from the results on stdout. Only the listed spellings agree;
// an empty line, other text, or end of input means no.
bool confirmed(const std::string& path, uint32_t adapter) {
    std::cerr << "Write " << path << " to the flash of adapter " << adapter << "? [y/N] " << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES" || answer == "Yes";
}

}  // namespace

// Works in a fixed order: file test, library check, summary, dry-run exit, question, write,
// versions again. Everything that can stop the command without touching the flash comes before the
// load call.
View flashView(const AdapterSpec& selector, const FlashRequest& request, Commands& commands) {
    // A readable file is checked here, so that a typo gives a clear
    // message rather than a library status.
    std::string path = absolutePath(request.image);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || ::access(path.c_str(), R_OK) != 0)
        throw UsageError("cannot read the flash image '" + request.image +
                         "': expected a readable multi-boot image file");
    // The adapter is opened only after the file has passed, so a mistyped path is reported first.
    AdapterHandle adapter(selector);
    CNA_FLASH_IMAGE_INFO image{};
    // The status is kept and not tested yet, so that the summary can show the reason and the
    // image's contents even for a rejected image.
    uint32_t status = cnaCheckFlashImage(adapter.get(), path.c_str(), &image);
    Json summary;
    summary["adapter"] = adapter.position();
    summary["image"] = path;
    summary["check"] = status == CNA_STATUS_OK ? "passed" : describeStatus(status);
    summary["image_content"] = imageJson(image);
    // Has to be read before the load, as it becomes the "before" half of the final comparison.
    Json before = currentVersions(adapter);
    summary["current_versions"] = before;
    // In text mode the summary is printed and flushed now, so the user sees it before the
    // question. In JSON mode it is held back and merged into the single object returned at the
    // end.
    if (!commands.json()) {
        emit(std::cout, {summary, "Flash image"}, {});
        std::cout << std::flush;
    }
    // The kept status is tested here, after the summary is out and ahead of the question and the
    // write.
    check(status, "cnaCheckFlashImage(" + request.image + ")");

    // Text mode starts from an empty object because its summary is already on the screen; adapter
    // and image are then set for both modes.
    Json json = commands.json() ? summary : Json::object();
    json["adapter"] = adapter.position();
    json["image"] = path;
    if (request.dryRun) {
        json["result"] = "checked, nothing written (dry run)";
        return {json, ""};
    }
    // The question needs a terminal on stdin. When input comes from a pipe or a script, nothing is
    // asked and the write goes ahead, with or without -y.
    if (!request.yes && ::isatty(STDIN_FILENO) == 1 && !confirmed(path, adapter.position())) {
        json["result"] = "not written (not confirmed)";
        return {json, ""};
    }
    {
        // The inner scope ends the display before the status is tested, so the bar's line is
        // finished before an error message can appear.
        ProgressDisplay progress;
        status = cnaLoadFlashImage(adapter.get(), path.c_str(), CNA_FLASH_REGION_ALL);
    }
    check(status, "cnaLoadFlashImage(" + request.image + ")");
    // The demo machine has no flash: the library accepts the image and
    // changes nothing.
    json["result"] = commands.demo() ? "accepted, nothing written (demo machine)" : "written";
    Json versions;
    versions["before"] = before;
    versions["after"] = currentVersions(adapter);
    json["versions"] = versions;
    return {json, ""};
}

}  // namespace cnactl
