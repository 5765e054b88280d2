/*
 * Puts the versions of a newly written flash image into the adapter's FC and NIC VPD, keeping two
 * copies of each usable. The public functions turn the versions into keyword texts and pick a
 * VpdKind; from there FC and NIC share the same code. One copy is read, checked, edited in memory
 * and only then flashed. The paired update runs this on copy 0 and then copy 1, and carries a good
 * copy over a damaged one in a save buffer. It has to run after the image's regions are written,
 * as the texts describe that image.
 */
#include "device/flashVpd.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "device/adapters.h"
#include "device/flashRegions.h"
#include "eventLog.h"
#include "vpd.h"

namespace cna {

namespace {

// What tells the two VPDs apart.
struct VpdKind {
    const char* routine;      // the routine of one copy, in traces
    const char* pairRoutine;  // the routine of both copies
    const char* name;
    uint8_t copy0;
    uint8_t copy1;
    // Result for a region code that is neither copy0 nor copy1.
    uint32_t badRegion;
};
constexpr VpdKind kFcVpd{"UpdateFCVpdRegion", "UpdateAndRestoreFCVpds", "FC",
                         kFlashRegionFcVpd0,  kFlashRegionFcVpd1,       kVpdBadFcRegion};
constexpr VpdKind kNicVpd{"UpdateNicVpdRegion", "UpdateAndRestoreNicVpds", "NIC",
                          kFlashRegionNicVpd0,  kFlashRegionNicVpd1,       kVpdBadNicRegion};

// One VPD field to rewrite, with its new text.
struct Keyword {
    const char* keyword;
    std::string text;
    bool tolerated;  // a VPD without the field is updated in its others
};

// Two digits each, zero padded: {2, 5} becomes "02.05".
std::string pairText(const uint8_t (&pair)[2]) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d", pair[0], pair[1]);
    return text;
}

// Reads exactly three bytes and joins them without separators: 1, 2, 3 becomes "010203".
std::string releaseText(const uint8_t* version) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d%02d%02d", version[0], version[1], version[2]);
    return text;
}

std::vector<Keyword> fcKeywords(const ImageVersions& v) {
    char firmware[32];
    // The first number alone sets the width of all three: 5, 1, 3 gives "05.01.03", but 100, 1, 3
    // gives "100.001.003".
    std::snprintf(firmware, sizeof firmware, v.fcoeFirmware[0] >= 100 ? "%03d.%03d.%03d" : "%02d.%02d.%02d",
                  v.fcoeFirmware[0], v.fcoeFirmware[1], v.fcoeFirmware[2]);
    // Only RM is mandatory; a VPD without it fails with kVpdNoField.
    return {{"V1", pairText(v.fcEfi), true},
            {"V3", firmware, true},
            {"V4", pairText(v.fcBios), true},
            {"V5", pairText(v.fcFcode), true},
            {"RM", releaseText(v.image), false}};
}

// The release is in bytes 13 to 15 of the header, hence the minimum of 16 bytes. A shorter header
// gives "000000" rather than a read past its end.
std::vector<Keyword> nicKeywords(std::span<const uint8_t> iltHeader) {
    const uint8_t none[3] = {};
    return {{"RM", releaseText(iltHeader.size() >= 16 ? iltHeader.data() + 13 : none), false}};
}

// Updates one copy. Every check and edit happens in memory, so any failure before the write leaves
// this copy as it was. Callers rely on kVpdBlank and kVpdCorrupt being distinct from other
// results, as only these two lead to a restore or to skipping the copy.
uint32_t updateCopy(const VpdKind& kind, const ZelDevice* device, const std::vector<Keyword>& keywords,
                    uint32_t regionCode, uint32_t size, std::span<uint8_t> save) {
    if (device == nullptr) {
        LOG_DEBUG("%s: pDevice is NULL", kind.routine);
        return kVpdNoDevice;
    }
    if (regionCode != kind.copy0 && regionCode != kind.copy1) {
        LOG_DEBUG("%s: Detected invalid region number, iRegionNo=0x%X", kind.routine, regionCode);
        return kind.badRegion;
    }
    std::vector<uint8_t> vpd;
    try {
        // The zeros matter: getHBAOptionROMInfos also answers 0 when the adapter has no such
        // region and then leaves the buffer untouched, so the checks below see zeros and not stray
        // memory.
        vpd.assign(size, 0);
    } catch (const std::bad_alloc&) {
        LOG_DEBUG("%s:: Unable to allocate memory for VPD!", kind.routine);
        return kVpdNoMemory;
    }
    if (uint32_t read = getHBAOptionROMInfos(device, vpd, regionCode); read != 0) {
        LOG_DEBUG("%s: getHBAOptionROMInfos failed, returns %d", kind.routine, static_cast<int>(read));
        return read;
    }
    // Tested before the tags, because a blank copy 1 is accepted as a single-port adapter while a
    // corrupt one gets restored.
    if (isBlankVpd(vpd)) {
        LOG_DEBUG("%s: Detected a blank VPD!", kind.routine);
        return kVpdBlank;
    }
    if (!hasVpdStartTag(vpd)) {
        LOG_DEBUG("%s: No start tag found", kind.routine);
        return kVpdCorrupt;
    }
    if (!hasVpdEndTag(vpd)) {
        LOG_DEBUG("%s: No end tag found", kind.routine);
        return kVpdCorrupt;
    }
    // A copy whose checksum is already wrong is damaged: it is restored
    // from the other copy rather than sealed with the damage.
    if (verifyVpdChecksum(vpd) != kVpdOk) {
        LOG_DEBUG("%s: The VPD checksum does not hold before the update!", kind.routine);
        return kVpdCorrupt;
    }
    for (const Keyword& keyword : keywords) {
        uint32_t result = updateVpdField(vpd, keyword.keyword, keyword.text.c_str());
        // A missing V1 is skipped and the remaining fields still go in; a missing RM ends the
        // update with nothing flashed for this copy.
        if (result == kVpdNoField && keyword.tolerated) {
            LOG_DEBUG("%s: VPD field %s is not present, skipped", kind.routine, keyword.keyword);
            continue;
        }
        if (result != kVpdOk) return result;
    }
    if (uint32_t written = appUpdateOptionRomEx2(*device, vpd, regionCode); written != 0) {
        LOG_DEBUG("%s: Unable to flash VPD (0x%X - %s).\n", kind.routine, written, zelErrorText(written));
        return written;
    }
    // Filled only after the write has succeeded, so a caller never restores from content that was
    // not itself flashed and read back.
    if (!save.empty()) {
        std::memcpy(save.data(), vpd.data(), std::min(save.size(), vpd.size()));
        LOG_DEBUG("%s: VPD data was saved for restore!", kind.routine);
    }
    return kVpdOk;
}

// The save buffer, the rewritten good copy, written over the damaged one.
uint32_t restoreCopy(const VpdKind& kind, const ZelDevice* device, std::span<const uint8_t> save, uint8_t regionCode,
                     int copy) {
    uint32_t written = appUpdateOptionRomEx2(*device, save, regionCode);
    if (written == 0) {
        LOG_DEBUG("%s: Restore %s VPD %d completes successfully!", kind.pairRoutine, kind.name, copy);
    } else {
        LOG_DEBUG("%s: Unable to flash %s VPD %d (0x%X - %s).\n", kind.pairRoutine, kind.name, copy, written,
                  zelErrorText(written));
    }
    return written;
}

// Copy 0 leads. If it is updated, copy 1 follows, and a corrupt copy 1 is overwritten from copy 0.
// If copy 0 is blank or corrupt, copy 1 is updated first and then written over it. Any other
// failure of copy 0, such as a read error, returns at once with copy 1 untouched.
uint32_t updateAndRestore(const VpdKind& kind, const ZelDevice* device, const std::vector<Keyword>& keywords,
                          uint32_t size) {
    std::vector<uint8_t> save;
    try {
        save.assign(size, 0);
    } catch (const std::bad_alloc&) {
        return kVpdNoMemory;
    }
    uint32_t result = updateCopy(kind, device, keywords, kind.copy0, size, save);
    if (result == kVpdOk) {
        // The empty span means nothing is saved: copy 0's content is already in save and must stay
        // there for a restore.
        uint32_t second = updateCopy(kind, device, keywords, kind.copy1, size, {});
        if (second == kVpdBlank) {
            LOG_DEBUG("%s: %s VPD 1 is blank and will not be updated.  This is a single port CNA!", kind.pairRoutine,
                      kind.name);
        } else if (second == kVpdCorrupt) {
            LOG_DEBUG("%s: %s VPD 1 appears to be corrupted. Now try to restore from %s VPD 0...", kind.pairRoutine,
                      kind.name, kind.name);
            // The library's code for the failed restore is only logged; the caller sees
            // kVpdCorrupt.
            if (restoreCopy(kind, device, save, kind.copy1, 1) != 0) result = kVpdCorrupt;
        } else {
            // Covers success and the failures that a restore would not cure; copy 0 keeps its new
            // versions in either case.
            result = second;
        }
    } else if (result == kVpdCorrupt || result == kVpdBlank) {
        LOG_DEBUG("%s: Detected corrupted or blank %s VPD 0. Now try to restore from %s VPD 1...", kind.pairRoutine,
                  kind.name, kind.name);
        std::fill(save.begin(), save.end(), 0);
        if (updateCopy(kind, device, keywords, kind.copy1, size, save) == kVpdOk) {
            LOG_DEBUG("%s: Successfully update and flash %s VPD 1.  Now trying to restore %s VPD 0...",
                      kind.pairRoutine, kind.name, kind.name);
            // When this restore fails, or copy 1 could not be updated, result keeps copy 0's
            // original kVpdBlank or kVpdCorrupt, even if copy 1 now holds the new versions.
            if (restoreCopy(kind, device, save, kind.copy0, 0) == 0) result = kVpdOk;
        } else {
            LOG_DEBUG("%s: Unable to restore %s VPD 0...", kind.pairRoutine, kind.name);
        }
    }
    LOG_DEBUG("%s: Exit, status=%d", kind.pairRoutine, static_cast<int>(result));
    return result;
}

}  // namespace

uint32_t updateFcVpdRegion(const ZelDevice* device, const ImageVersions& versions, uint32_t regionCode, uint32_t size,
                           std::span<uint8_t> save) {
    return updateCopy(kFcVpd, device, fcKeywords(versions), regionCode, size, save);
}

uint32_t updateNicVpdRegion(const ZelDevice* device, std::span<const uint8_t> iltHeader, uint32_t regionCode,
                            uint32_t size, std::span<uint8_t> save) {
    return updateCopy(kNicVpd, device, nicKeywords(iltHeader), regionCode, size, save);
}

// The keyword texts are built once, so both copies receive the same versions.
uint32_t updateAndRestoreFcVpds(const ZelDevice* device, const ImageVersions& versions, uint32_t size) {
    return updateAndRestore(kFcVpd, device, fcKeywords(versions), size);
}

uint32_t updateAndRestoreNicVpds(const ZelDevice* device, std::span<const uint8_t> iltHeader, uint32_t size) {
    return updateAndRestore(kNicVpd, device, nicKeywords(iltHeader), size);
}

}  // namespace cna
