/*
 * Checks a flash image file and builds from it the update buffer for a card type. Ilt::open proves
 * that the table at the start of the file lies inside it, and the code that takes an Ilt builds on
 * that. validateIltImageHeader opens the table and looks up the card, validateImageComponents
 * checks the selected regions and their placement, and combineImageComponentsInBuffer copies and
 * patches them, with updateTimeStamp writing the table last. The functions at the end handle the
 * separate flash layout table and the locator that holds its offset.
 */
#include "flashImage.h"

#include <strings.h>
#include <algorithm>
#include <cstring>
#include <vector>

#include "bootCode.h"
#include "byteOrder.h"
#include "eventLog.h"

namespace cna {

namespace {

constexpr size_t kCardAreaHead = 8;
constexpr size_t kCardListHead = 8;
constexpr size_t kCardEntrySize = 8;
// These are the shortest components the validators accept. The last field read from an MPI or EDC
// header is the four-byte word at 32, which gives 36; the FCoE check reads no further either but
// still asks for 120 bytes.
constexpr size_t kMpiHeaderSize = 36;
constexpr size_t kEdcHeaderSize = 36;
constexpr size_t kFirmwareHeaderSize = 120;
// Bit 15 is dropped from masks and card types before they are compared, so a mask of 0x8000 counts
// as zero and applies to every card type.
constexpr uint16_t kCardTypeBits = 0x7FFF;

constexpr uint32_t kMpiSupported = 0x10000008;
constexpr uint32_t kEdcSupported = 0x20000008;
constexpr uint32_t kEdcCookie = 0x5555BBBB;
constexpr uint32_t kFirmwareAttribute = 8;

// The index is not checked here: it must stay below entries.size() / kCardEntrySize, as the loop
// in listHolds keeps it.
CardTypeEntry cardEntryAt(std::span<const uint8_t> entries, size_t index) {
    const uint8_t* e = entries.data() + kCardEntrySize * index;
    return {le16(e), le16(e + 2), le16(e + 4), le16(e + 6)};
}

// The offset of the card-type area: behind the header and every entry.
size_t cardAreaOffset(uint16_t entryCount) { return kIltHeaderSize + kIltEntrySize * entryCount; }

// Whether two components could both be written for one card type.
bool sameCardType(CardTypeSelection selection, uint16_t maskA, uint16_t maskB) {
    // Without `all`, the regions compared were already selected for one card, so they do meet in
    // the same update. With `all`, two masks conflict when they share a bit or when either is
    // zero: 0x0001 and 0x0002 may use the same bytes, 0x0001 and 0x0003 may not.
    if (!selection.all) return true;
    maskA &= kCardTypeBits;
    maskB &= kCardTypeBits;
    return maskA == 0 || maskB == 0 || (maskA & maskB) != 0;
}

// Ranges are half open, so neighbours that touch do not overlap: 0x100 bytes at 0x100 end where a
// region at 0x200 begins. The 64-bit parameters keep start + size from wrapping for 32-bit table
// values.
bool overlaps(uint64_t startA, uint64_t sizeA, uint64_t startB, uint64_t sizeB) {
    return startA < startB + sizeB && startB < startA + sizeA;
}

// The component's bytes; none when it does not lie inside the file.
std::optional<std::span<const uint8_t>> componentBytes(std::span<const uint8_t> file, const IltEntry& entry) {
    // The sum is made in 64 bits because offset and size come from the file: 0xFFFFFFF0 + 0x20
    // would wrap to 0x10 in 32 bits and pass as inside.
    if (static_cast<uint64_t>(entry.offset) + entry.size > file.size()) return std::nullopt;
    return file.subspan(entry.offset, entry.size);
}

bool versionMatches(const uint8_t* found, const IltEntry& entry) { return std::memcmp(found, entry.version, 3) == 0; }

// The steps run from PCI headers to versions to locator, and the first failure ends them.
// `versions` is passed on before the locator is looked at, so it may hold values from a component
// that is then refused.
bool validateBootCode(std::span<const uint8_t> component, uint16_t bootCodeType, ImageVersions* versions,
                      const char* name) {
    if (!validateAllPciHeaders(component, bootCodeType)) {
        LOG_DEBUG("%s: ValidateAllPciHeaders Failed!", name);
        return false;
    }
    if (getImageVersions(component, versions, bootCodeType) != 0) {
        LOG_DEBUG("%s: GetImageVersions Failed!", name);
        return false;
    }
    // A chain for which no end is found has no place to look for a locator, and passes without
    // that check.
    std::optional<size_t> end = getImageChainEnd(component);
    if (end && !validateFltLocator(component, *end)) {
        LOG_DEBUG("%s: Unable to validate FLTDS.", name);
        return false;
    }
    return true;
}

bool validateMpiFirmwareImage(std::span<const uint8_t> c, const IltEntry& entry, ImageVersions* versions) {
    if (c.size() >= kMpiHeaderSize) {
        // The found version is stored before it is compared, so after a mismatch the caller's
        // record still shows what the component holds. Acceptance needs both the three version
        // bytes of the table entry and the supported word.
        std::memcpy(versions->mpiFirmware, c.data() + 17, 3);
        LOG_DEBUG("PrintMpiFirmwareHeader: MPI Version : %d.%d.%d", c[17], c[18], c[19]);
        LOG_DEBUG("PrintMpiFirmwareHeader: Supported   : %lX", static_cast<unsigned long>(be32(c.data() + 32)));
        if (versionMatches(c.data() + 17, entry) && be32(c.data() + 32) == kMpiSupported) return true;
    }
    LOG_DEBUG("ValidateMpiFirmwareImage: Unable to validate Mpi Firmware image.");
    return false;
}

bool validateEdcFirmwareImage(std::span<const uint8_t> c, const IltEntry& entry, ImageVersions* versions) {
    if (c.size() >= kEdcHeaderSize) {
        std::memcpy(versions->edcFirmware, c.data() + 17, 3);
        LOG_DEBUG("PrintEdcFirmwareHeader: Cookie  : %lX", static_cast<unsigned long>(le32(c.data())));
        LOG_DEBUG("PrintEdcFirmwareHeader: EDC Version : %d.%d.%d", c[17], c[18], c[19]);
        // Byte order differs within this header: the cookie is read little-endian, the supported
        // word at 32 big-endian.
        if (le32(c.data()) == kEdcCookie && versionMatches(c.data() + 17, entry) &&
            be32(c.data() + 32) == kEdcSupported)
            return true;
    }
    LOG_DEBUG("ValidateEdcFirmwareImage: Unable to validate EDC Firmware.");
    return false;
}

bool validateFcoeFirmware(std::span<const uint8_t> c, const IltEntry& entry, ImageVersions* versions) {
    if (c.size() >= kFirmwareHeaderSize) {
        const uint32_t words[3] = {be32(c.data() + 16), be32(c.data() + 20), be32(c.data() + 24)};
        for (int i = 0; i < 3; ++i) versions->fcoeFirmware[i] = static_cast<uint8_t>(words[i]);
        LOG_DEBUG("PrintFirmwareHeader: Fw Version : %d.%d.%d", versions->fcoeFirmware[0], versions->fcoeFirmware[1],
                  versions->fcoeFirmware[2]);
        // The comparison takes the whole 32-bit words, while the stored version keeps just their
        // low bytes. A word of 0x00000105 is recorded as 5 but does not match a table version of
        // 5.
        if (words[0] == entry.version[0] && words[1] == entry.version[1] && words[2] == entry.version[2] &&
            be32(c.data() + 32) == kFirmwareAttribute)
            return true;
    }
    LOG_DEBUG("ValidateImages:  Unable to validate FC Firmware.");
    return false;
}

// The locator behind a copied boot code chain, when the chain has an end.
bool locatorHolds(std::span<const uint8_t> chain) {
    std::optional<size_t> end = getImageChainEnd(chain);
    return !end || validateFltLocator(chain, *end);
}

uint32_t combineImage(std::span<uint8_t> update, const IltEntry& entry, std::span<const uint8_t> file,
                      const HbaUpdateInfo& info) {
    // The failure code is picked from the region before any work, so a component outside the file,
    // a failed header update and a failed locator check all answer with the code of their region.
    // Unknown regions answer 254, and success is 0.
    uint32_t failure = 0;
    switch (entry.regionCode) {
    case kFlashRegionNicBootCode:
        failure = 241;
        break;
    case kFlashRegionFcBootCode:
        failure = 238;
        break;
    case kFlashRegionMpiFirmware:
        failure = 240;
        break;
    case kFlashRegionEdcFirmware:
        failure = 239;
        break;
    case kFlashRegionFcoeFirmware:
        failure = 237;
        break;
    default:
        LOG_DEBUG("CombineImage: [ERROR] Unrecognized Image Type...\n");
        return 254;
    }
    std::optional<std::span<const uint8_t>> source = componentBytes(file, entry);
    if (!source) return failure;
    // The source was checked against the file, not against `update`. The subspan stays in bounds
    // because combineImageComponentsInBuffer refuses an update buffer whose size differs from the
    // file's.
    std::span<uint8_t> target = update.subspan(entry.offset, entry.size);
    std::memcpy(target.data(), source->data(), source->size());
    if (entry.regionCode == kFlashRegionNicBootCode) {
        if (locatorHolds(target)) return 0;
        LOG_DEBUG("UpdateNICBootCode: Unable to validate FLTDS.");
        return failure;
    }
    if (entry.regionCode == kFlashRegionFcBootCode) {
        // The FC boot code gets the subsystem ids of the card written into its PCI headers, in the
        // copy and not in the file. The locator is therefore checked on the patched bytes
        // afterwards.
        if (updateAllPciHeaders(target, static_cast<uint16_t>(info.subsystemVendorId),
                                static_cast<uint16_t>(info.subsystemDeviceId), kFcoeFunctionDeviceId,
                                info.model) != 0) {
            LOG_DEBUG("UpdateFCoEBootCode: Failed!");
            return failure;
        }
        if (locatorHolds(target)) return 0;
        LOG_DEBUG("UpdateFCoEBootCode: Unable to validate FLTDS.");
        return failure;
    }
    LOG_DEBUG("UpdateFirmware: Finished!");
    return 0;
}

// Zeros every byte of the update buffer that no selected component covers.
void zeroUncovered(std::span<uint8_t> update, const Ilt& ilt, CardTypeSelection selection) {
    std::vector<std::pair<size_t, size_t>> covered;
    covered.reserve(ilt.regionCount());
    for (uint32_t i = 0; i < ilt.regionCount(); ++i) {
        std::optional<IltEntry> entry = ilt.region(i);
        if (!entry || !selection.applies(entry->cardTypeMask)) continue;
        size_t start = std::min<size_t>(entry->offset, update.size());
        // The end is computed in 64 bits and both ends are clamped to the buffer, so an entry that
        // points past it cannot push the memset calls below out of range.
        size_t end = std::min<uint64_t>(static_cast<uint64_t>(entry->offset) + entry->size, update.size());
        covered.emplace_back(start, end);
    }
    std::sort(covered.begin(), covered.end());
    size_t cursor = 0;
    for (const auto& [start, end] : covered) {
        if (start > cursor) std::memset(update.data() + cursor, 0, start - cursor);
        // The maximum matters when a range lies inside an earlier one: after 10 to 60, the range
        // 20 to 30 must not pull the cursor back, or bytes 30 to 60 would be zeroed. For a buffer
        // of 100 with 10 to 60 and 70 to 80 covered, the zeroed parts are 0 to 10, 60 to 70 and 80
        // to 100.
        cursor = std::max(cursor, end);
    }
    if (cursor < update.size()) std::memset(update.data() + cursor, 0, update.size() - cursor);
}

}  // namespace

// ---- the image layout table -----------------------------------------------

uint16_t Ilt::tableVersion() const { return le16(file_.data() + 4); }
uint16_t Ilt::tableLength() const { return le16(file_.data() + 6); }
uint16_t Ilt::checksum() const { return le16(file_.data() + 8); }
uint16_t Ilt::entryCount() const { return le16(file_.data() + 10); }
// The count sits behind all entries, so its position depends on entryCount(). It may be read once
// open() has shown that the card area's head lies inside the table.
uint16_t Ilt::cardListCount() const { return le16(file_.data() + cardAreaOffset(entryCount())); }

// Checks run from the outside in, since each one makes the next read possible: header size,
// signature, table length, then the card lists. A file shorter than the header answers
// kFlashNoCardType. After kFlashFileCorrupt `ilt` already refers to the file, because the
// accessors need it, but its table must not be used.
uint32_t Ilt::open(std::span<const uint8_t> file, Ilt* ilt) {
    if (file.size() < kIltHeaderSize) return kFlashNoCardType;
    if (std::memcmp(file.data(), "TFIM", 4) != 0) return kFlashSignatureWrong;
    ilt->file_ = file;
    const uint64_t length = ilt->tableLength();
    const uint64_t count = ilt->entryCount();
    // At least one entry is required because updateTimeStamp addresses the last one as
    // entryCount() - 1, which would wrap for zero. The two length tests bound the entries and the
    // card area's head by the table, and the table by the file.
    if (count < 1 || length > file.size() || cardAreaOffset(ilt->entryCount()) + kCardAreaHead > length)
        return kFlashFileCorrupt;
    // Every list, head and entries, must lie inside the table.
    uint64_t at = cardAreaOffset(ilt->entryCount()) + kCardAreaHead;
    for (uint32_t list = 0, lists = ilt->cardListCount(); list < lists; ++list) {
        // The head must fit before its entry count at byte 2 is read. A list of 3 entries then
        // moves `at` by 8 + 3 * 8 = 32 bytes, and the second test catches entries that run past
        // the table.
        if (at + kCardListHead > length) return kFlashFileCorrupt;
        at += kCardListHead + kCardEntrySize * static_cast<uint64_t>(le16(file.data() + at + 2));
        if (at > length) return kFlashFileCorrupt;
    }
    return kFlashOk;
}

std::optional<IltEntry> Ilt::region(uint32_t index) const {
    if (index >= regionCount()) {
        LOG_DEBUG("ILT_Region_GetRegionByIndex: invalid index %d", static_cast<int>(index));
        return std::nullopt;
    }
    const uint8_t* e = file_.data() + kIltHeaderSize + kIltEntrySize * index;
    IltEntry entry;
    entry.regionCode = le16(e);
    std::memcpy(entry.version, e + 3, 3);
    // Offset and size are stored as two little-endian 16-bit halves, the low one first: 0x1234
    // followed by 0x0002 gives 0x21234.
    entry.offset = le16(e + 6) + 65536u * le16(e + 8);
    entry.size = le16(e + 10) + 65536u * le16(e + 12);
    entry.cardTypeMask = le16(e + 14);
    return entry;
}

// A zero mask applies to every card type; otherwise one common bit is enough. Mask 0x0005 matches
// card type 0x0004 but not 0x0002, and card type 0 matches zero masks alone.
bool cardTypeCompare(uint16_t mask, uint16_t cardType) {
    mask &= kCardTypeBits;
    cardType &= kCardTypeBits;
    return mask == 0 || (mask & cardType) != 0;
}

// The vendor must be equal, while 0xFFFF in the entry accepts any subsystem device. The device id
// comes before the vendor id in the parameters, and both are uint16_t, so the compiler does not
// notice a swap.
bool iltCardTypeListMatchSignature(const CardTypeEntry& entry, uint16_t subsystemDeviceId, uint16_t subsystemVendorId) {
    if (entry.deviceId != kNicFunctionDeviceId && entry.deviceId != kFcoeFunctionDeviceId) return false;
    if (entry.subsystemVendorId != subsystemVendorId) return false;
    if (entry.subsystemDeviceId != 0xFFFF && entry.subsystemDeviceId != subsystemDeviceId) return false;
    LOG_DEBUG("ILT_CardTypeList_MatchSignature: Matched card type");
    return true;
}

namespace {

bool listHolds(std::span<const uint8_t> entries, uint16_t subsystemDeviceId, uint16_t subsystemVendorId) {
    for (size_t i = 0; i < entries.size() / kCardEntrySize; ++i)
        if (iltCardTypeListMatchSignature(cardEntryAt(entries, i), subsystemDeviceId, subsystemVendorId)) return true;
    return false;
}

}  // namespace

bool searchSignatureInDefaultCardList(const Ilt& ilt, uint16_t subsystemDeviceId, uint16_t subsystemVendorId) {
    bool found = false;
    ilt.forEachCardList([&](uint16_t cardType, std::span<const uint8_t> entries) {
        // `found` is assigned anew for each list, so the walk has to stop at the first match,
        // which the false return asks for; going on would let a later list reset it.
        found = cardType == 0 && listHolds(entries, subsystemDeviceId, subsystemVendorId);
        return !found;
    });
    return found;
}

std::optional<uint16_t> getMyCardTypeFromCardList(const Ilt& ilt, uint16_t subsystemDeviceId,
                                                  uint16_t subsystemVendorId) {
    std::optional<uint16_t> result;
    ilt.forEachCardList([&](uint16_t cardType, std::span<const uint8_t> entries) {
        // Card type 0 marks the default list and is no answer here. The walk is not cut short, so
        // when several lists hold the ids the last one decides.
        if (cardType != 0 && listHolds(entries, subsystemDeviceId, subsystemVendorId)) result = cardType;
        return true;
    });
    return result;
}

bool hasCardTypes(const Ilt& ilt) {
    bool found = false;
    ilt.forEachCardList([&](uint16_t cardType, std::span<const uint8_t>) {
        found = cardType != 0;
        return !found;
    });
    return found;
}

uint32_t validateIltImageHeader(uint16_t subsystemDeviceId, uint16_t subsystemVendorId, std::span<const uint8_t> file,
                                Ilt* ilt) {
    uint32_t result = Ilt::open(file, ilt);
    // kFlashNoCardType has two sources in this function: here it comes from open() and means a
    // file too small for the header, further down it means that no card list matched.
    if (result == kFlashNoCardType) {
        LOG_DEBUG("ValidateILTImageHeader: Image buffer too small");
        return result;
    }
    if (result == kFlashSignatureWrong) {
        LOG_DEBUG("ValidateILTImageHeader: ILT signature not match!");
        return result;
    }
    LOG_DEBUG("ValidateILTImageHeader: ILT signature OK");
    if (result != kFlashOk) {
        LOG_DEBUG(
            "ValidateILTImageHeader: The image layout table does not fit the file (length=%u entries=%u size=%zu)",
            le16(file.data() + 6), le16(file.data() + 10), file.size());
        return result;
    }
    // The test spares the walk over regions and lists when debug messages are filtered out.
    // region(i) can be dereferenced because i stays below regionCount().
    if (logLevelEnabled(0)) {
        LOG_DEBUG("ValidateILTImageHeader: Header size=%u, version=%u, length=%u, checksum=0x%04X",
                  static_cast<unsigned>(kIltHeaderSize), ilt->tableVersion(), ilt->tableLength(), ilt->checksum());
        for (uint32_t i = 0; i < ilt->regionCount(); ++i)
            LOG_DEBUG("ValidateILTImageHeader: Region[%u] code=0x%02X", i, ilt->region(i)->regionCode);
        uint32_t list = 0;
        ilt->forEachCardList([&](uint16_t, std::span<const uint8_t> entries) {
            LOG_DEBUG("ValidateILTImageHeader: Card list[%u] entries=%zu", list++, entries.size() / kCardEntrySize);
            return true;
        });
    }
    // The card type is looked up for ids that the default list holds, and its absence turns the
    // result into kFlashNoCardType. For other ids the result stays kFlashOk, so kFlashOk alone
    // does not prove that a card type was found.
    if (searchSignatureInDefaultCardList(*ilt, subsystemDeviceId, subsystemVendorId)) {
        LOG_DEBUG("ValidateILTImageHeader: Signature OK");
        std::optional<uint16_t> cardType = getMyCardTypeFromCardList(*ilt, subsystemDeviceId, subsystemVendorId);
        if (!cardType) {
            LOG_DEBUG("ValidateILTImageHeader: No matching card type!");
            result = kFlashNoCardType;
        } else {
            LOG_DEBUG("ValidateILTImageHeader: Current card type=0x%x", *cardType);
        }
    }
    const uint8_t* v = ilt->imageVersion();
    LOG_DEBUG("Image version=%02d.%02d.%02d", v[0], v[1], v[2]);
    LOG_DEBUG("ValidateILTImageHeader: return %d", static_cast<int>(result));
    return result;
}

int howManyImagesForCardType(const Ilt& ilt, CardTypeSelection selection) {
    int count = 0;
    for (uint32_t i = 0; i < ilt.regionCount(); ++i)
        if (selection.applies(ilt.region(i)->cardTypeMask)) ++count;
    return count;
}

// Answers 0 for a good component and otherwise a negative code that names the failure: -2 unknown
// region, -3 outside the file, -5 NIC boot code, -6 MPI, -7 EDC, -8 FC boot code, -9 FCoE
// firmware. -4 is left to validateImageComponents for shared bytes.
int validateImages(const Ilt& ilt, const IltEntry& entry, ImageVersions* versions) {
    const uint16_t code = entry.regionCode;
    if (code != kFlashRegionNicBootCode && code != kFlashRegionFcBootCode && code != kFlashRegionMpiFirmware &&
        code != kFlashRegionEdcFirmware && code != kFlashRegionFcoeFirmware) {
        LOG_DEBUG("ValidateImages: Unrecognized Image Type...");
        return -2;
    }
    std::optional<std::span<const uint8_t>> component = componentBytes(ilt.file(), entry);
    if (!component) {
        LOG_DEBUG("ValidateImages: Image of region 0x%02X lies outside the file (offset=0x%x size=0x%x file=0x%zx)",
                  code, entry.offset, entry.size, ilt.file().size());
        return -3;
    }
    switch (code) {
    case kFlashRegionNicBootCode:
        return validateBootCode(*component, kNicFunctionDeviceId, versions, "ValidateNICBootCode") ? 0 : -5;
    case kFlashRegionFcBootCode:
        return validateBootCode(*component, kFcoeFunctionDeviceId, versions, "ValidateBootCode") ? 0 : -8;
    case kFlashRegionMpiFirmware:
        return validateMpiFirmwareImage(*component, entry, versions) ? 0 : -6;
    case kFlashRegionEdcFirmware:
        return validateEdcFirmwareImage(*component, entry, versions) ? 0 : -7;
    default:
        // The region code was limited to five values above, so the default case can be reached by
        // the FCoE firmware alone.
        return validateFcoeFirmware(*component, entry, versions) ? 0 : -9;
    }
}

// Returns the number of validated components, which is 0 when the selection applies to none, or
// the negative code of the first failure. `versions` may be partly filled by then.
int validateImageComponents(const Ilt& ilt, CardTypeSelection selection, ImageVersions* versions) {
    std::memcpy(versions->image, ilt.imageVersion(), 3);
    std::vector<IltEntry> validated;
    validated.reserve(ilt.regionCount());
    for (uint32_t i = 0; i < ilt.regionCount(); ++i) {
        IltEntry entry = *ilt.region(i);
        if (!selection.applies(entry.cardTypeMask)) continue;
        int result = validateImages(ilt, entry, versions);
        if (result == 0) {
            // Each component lands at its own offset in the update buffer,
            // where the FC boot code is patched: no sharing of bytes.
            bool shared = entry.offset < ilt.tableLength();
            for (const IltEntry& other : validated)
                shared = shared || (sameCardType(selection, entry.cardTypeMask, other.cardTypeMask) &&
                                    overlaps(entry.offset, entry.size, other.offset, other.size));
            // With a table of 0x200 bytes, a region at 0x1F0 is refused with -4, as
            // updateTimeStamp would overwrite its start. Each region is compared with those
            // accepted before it, which covers every pair once.
            if (shared) {
                LOG_DEBUG("ValidateImageComponents: Image of region 0x%02X overlaps the table or another image",
                          entry.regionCode);
                result = -4;
            }
        }
        if (result != 0) {
            LOG_DEBUG("ValidateImageComponents: Validated failed!");
            return result;
        }
        validated.push_back(entry);
    }
    LOG_DEBUG("ValidateImageComponents: Validated %d images for cardtype %d", static_cast<int>(validated.size()),
              selection.cardType);
    return static_cast<int>(validated.size());
}

CombineResult combineImageComponentsInBuffer(std::span<uint8_t> update, const Ilt& ilt, CardTypeSelection selection,
                                             const HbaUpdateInfo& info, const LocalDateTime& now) {
    // Overlaps and firmware headers are not checked here, so validateImageComponents has to accept
    // the same selection first. On a failure the function returns before the table is written and
    // leaves `update` partly filled.
    CombineResult result;
    if (update.size() != ilt.file().size()) {
        result.failure = 254;
        return result;
    }
    zeroUncovered(update, ilt, selection);
    for (uint32_t i = 0; i < ilt.regionCount(); ++i) {
        IltEntry entry = *ilt.region(i);
        if (!selection.applies(entry.cardTypeMask)) continue;
        result.failure = combineImage(update, entry, ilt.file(), info);
        if (result.failure != 0) {
            LOG_DEBUG("ValidateImageComponents: Update failed!");
            return result;
        }
        ++result.combined;
    }
    // The table comes last because zeroUncovered has cleared its place, which no validated
    // component covers.
    updateTimeStamp(update, ilt, now);
    LOG_DEBUG("CombineImageComponentsInBuffer: combined/updated %d images for cardtype %d", result.combined,
              selection.cardType);
    return result;
}

void updateTimeStamp(std::span<uint8_t> update, const Ilt& ilt, const LocalDateTime& now) {
    const size_t length = ilt.tableLength();
    std::memcpy(update.data(), ilt.file().data(), length);
    // The stamp goes into the last entry of the table, at index entryCount() - 1. open()
    // guarantees that this entry exists and lies within the copied length.
    uint8_t* trailer = update.data() + kIltHeaderSize + kIltEntrySize * (ilt.entryCount() - 1u);
    putLe16(trailer + 6, static_cast<uint32_t>(now.year));
    trailer[8] = static_cast<uint8_t>(now.month);
    trailer[9] = static_cast<uint8_t>(now.day);
    trailer[10] = static_cast<uint8_t>(now.hour);
    trailer[11] = static_cast<uint8_t>(now.minute);
    trailer[12] = 0;
    trailer[13] = 4;
    // The checksum field must be zero while the sum is taken, or the old value would count. The
    // new value is the two's complement of the sum, so that all words add up to zero: a sum of
    // 0x1234 stores 0xEDCC. The final mask turns 0x10000 into 0 when the sum is already zero.
    putLe16(update.data() + 8, 0);
    putLe16(update.data() + 8, (0x10000u - hlprSum16(update.data(), length / 2)) & 0xFFFF);
    LOG_DEBUG("UdpateTimeStamp: %02d/%02d/%04d %02d:%02d", now.month, now.day, now.year, now.hour, now.minute);
}

// ---- the flash layout table -----------------------------------------------

uint16_t hlprSum16(const uint8_t* data, size_t words) {
    uint32_t sum = 0;
    for (size_t i = 0; i < words; ++i) sum += le16(data + 2 * i);
    return static_cast<uint16_t>(sum);
}

bool validateFltLocator(std::span<const uint8_t> buffer, size_t position) {
    // The position is compared first because the unsigned subtraction would wrap for a position
    // behind the end. Written this way, no sum of position and size can overflow.
    if (position > buffer.size() || buffer.size() - position < kFltLocatorSize) {
        LOG_DEBUG("ValidateFLTLocator: The locator lies outside the buffer!");
        return false;
    }
    const uint8_t* locator = buffer.data() + position;
    // The four letters match in either case. Byte 4 is also the low byte of the offset that
    // fltLocatorOffset reads, so an accepted locator holds a multiple of 256.
    if (strncasecmp(reinterpret_cast<const char*>(locator), "TFLT", 4) != 0 || locator[4] != 0) {
        LOG_DEBUG("ValidateFLTLocator: Signature Match Failed!");
        return false;
    }
    if (hlprSum16(locator, kFltLocatorSize / 2) != 0) {
        LOG_DEBUG("ValidateFLTLocator: Checksum Failed!");
        return false;
    }
    if (fltLocatorOffset(buffer, position) == kFltRefusedOffset) {
        LOG_DEBUG("ValidateFLTLocator: Invalid FLT offset!");
        return false;
    }
    LOG_DEBUG("ValidateFLTLocator: FLTDS OK!");
    return true;
}

uint32_t fltLocatorOffset(std::span<const uint8_t> buffer, size_t position) {
    // A locator outside the buffer answers 0, which a caller cannot tell from a stored offset of
    // 0; validateFltLocator checks the bounds before it asks.
    if (position > buffer.size() || buffer.size() - position < kFltLocatorSize) return 0;
    return le16(buffer.data() + position + 4) + 65536u * le16(buffer.data() + position + 6);
}

bool validateFlashLayout(std::span<const uint8_t> flt) {
    if (flt.size() < 8) return false;
    const size_t length = le16(flt.data() + 2);
    LOG_DEBUG("ValidateFlashLayout: Flash Layout Table Version  : %X", le16(flt.data()));
    LOG_DEBUG("ValidateFlashLayout: Flash Layout Table Length   : %X", static_cast<unsigned>(length));
    LOG_DEBUG("ValidateFlashLayout: Flash Layout Table Checksum : %X", le16(flt.data() + 4));
    // The length at byte 2 leaves out the 8-byte header. For a length of 0x40 the sum is tried
    // over 72 bytes and, if that is not zero, over 88; either one is accepted, provided the buffer
    // holds that many bytes.
    if (length + 8 <= flt.size() && hlprSum16(flt.data(), (length + 8) / 2) == 0) {
        LOG_DEBUG("ValidateFlashLayout: Checksum holds over the header and entries");
    } else if (length + 24 <= flt.size() && hlprSum16(flt.data(), (length + 24) / 2) == 0) {
        LOG_DEBUG("ValidateFlashLayout: Checksum holds over the header, entries and 16 bytes behind them");
    } else {
        LOG_DEBUG("ValidateFlashLayout: Checksum Failed!");
        return false;
    }
    LOG_DEBUG("ValidateFlashLayout: FLT OK!");
    return true;
}

std::optional<FltEntry> getFlashLayoutEntryByRegionCode(std::span<const uint8_t> flt, uint8_t regionCode) {
    if (flt.empty() || !validateFlashLayout(flt)) return std::nullopt;
    // Entries take 16 bytes behind the 8-byte header, so a length of 0x40 gives 4 entries, at 8,
    // 24, 40 and 56. The mask keeps the low eight bits of the count, which limits the search to
    // 255 entries. When a region code occurs twice, the first entry is returned.
    const size_t count = (le16(flt.data() + 2) / 16) & 0xFF;
    for (size_t i = 0; i < count && 8 + 16 * (i + 1) <= flt.size(); ++i) {
        const uint8_t* e = flt.data() + 8 + 16 * i;
        if (e[0] != regionCode) continue;
        LOG_DEBUG("GetFlashLayoutEntryByRegionCode: Region Code (%x) match at [%d] ", regionCode, static_cast<int>(i));
        return FltEntry{e[0], e[2], le32(e + 4), le32(e + 8)};
    }
    return std::nullopt;
}

}  // namespace cna
