// The formats of a flash update: the multi-boot image file (its image
// layout table, card-type lists and component images), the adapter's flash
// layout table (FLT) and the locator that finds it, and the 16-bit rule
// that seals them. Nothing here touches the adapter: the routines work on
// buffers their callers own, and every offset, length and count taken from
// a buffer is bounded by that buffer before it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "imageVersions.h"

namespace cna {

// Internal results of the flash routines. Only the update turns them into
// statuses.
enum FlashResult : uint32_t {
    kFlashOk = 0,
    kFlashCannotOpen = 1,
    kFlashNoDevice = 8,
    kFlashWrongPort = 16,
    kFlashNotCapable = 20,
    kFlashFileCorrupt = 33,
    kFlashRegionNotFound = 36,
    kFlashLayoutUnreadable = 37,
    kFlashVpdFailed = 39,
    kFlashNoMemory = 115,
    kFlashVirtualPort = 286,
    kFlashSignatureWrong = 450,
    kFlashNoCardType = 451,
    kFlashNotAllValidated = 452,
    kFlashNotAllCombined = 453,
    kFlashNoLayoutTable = 454,
    kFlashWriteNicBootFailed = 455,
    kFlashWriteMpiFailed = 456,
    kFlashWriteEdcFailed = 457,
    kFlashWriteFcBootFailed = 458,
    kFlashWriteFcoeFirmwareFailed = 459,
};

// Region codes, of the components and of the FLT.
constexpr uint8_t kFlashRegionFcoeFirmware = 0x01;
constexpr uint8_t kFlashRegionFcBootCode = 0x07;
constexpr uint8_t kFlashRegionFcVpd0 = 0x14;
constexpr uint8_t kFlashRegionFcVpd1 = 0x16;
constexpr uint8_t kFlashRegionNicVpd0 = 0x2C;
constexpr uint8_t kFlashRegionNicVpd1 = 0x2D;
constexpr uint8_t kFlashRegionNicBootCode = 0x2E;
constexpr uint8_t kFlashRegionMpiFirmware = 0x40;
constexpr uint8_t kFlashRegionEdcFirmware = 0x45;

// ---- the multi-boot image file ------------------------------------------

constexpr size_t kIltHeaderSize = 32;
constexpr size_t kIltEntrySize = 32;

struct IltEntry {
    uint16_t regionCode = 0;
    uint8_t version[3] = {};
    uint32_t offset = 0;  // in the file
    uint32_t size = 0;
    uint16_t cardTypeMask = 0;
};

struct CardTypeEntry {
    uint16_t vendorId = 0;
    uint16_t deviceId = 0;
    uint16_t subsystemVendorId = 0;
    uint16_t subsystemDeviceId = 0;
};

// The image layout table at the start of a file. open() checks that the
// header, every entry, the card-type area and every card-type list lie
// inside the table, and the table inside the file; the readers below rely
// on that.
class Ilt {
public:
    // 0; kFlashNoCardType for a buffer shorter than the header;
    // kFlashSignatureWrong; kFlashFileCorrupt for a table that does not fit.
    static uint32_t open(std::span<const uint8_t> file, Ilt* ilt);

    std::span<const uint8_t> file() const { return file_; }
    uint16_t tableVersion() const;
    uint16_t tableLength() const;
    uint16_t checksum() const;
    uint16_t entryCount() const;  // region entries plus the trailer
    uint16_t regionCount() const { return static_cast<uint16_t>(entryCount() - 1); }
    const uint8_t* imageVersion() const { return file_.data() + 13; }

    // ILT_Region_GetRegionByIndex: none past the last region entry.
    std::optional<IltEntry> region(uint32_t index) const;

    // The card-type lists in order: visit(cardType, entries) with the
    // list's entries; a visitor returning false ends the walk.
    template <class Visit>
    void forEachCardList(Visit&& visit) const;

    uint16_t cardListCount() const;

private:
    std::span<const uint8_t> file_;
};

// Whether a component of `mask` is meant for `cardType`: both reduced to
// their low 15 bits; a mask of 0 is meant for every card type.
bool cardTypeCompare(uint16_t mask, uint16_t cardType);

// The components an operation works on: those of one card type, or (a
// check of the file alone) all of them.
struct CardTypeSelection {
    bool all = false;
    uint16_t cardType = 0;
    bool applies(uint16_t mask) const { return all || cardTypeCompare(mask, cardType); }
    static CardTypeSelection of(uint16_t cardType) { return {false, cardType}; }
    static CardTypeSelection everyComponent() { return {true, 0}; }
};

bool iltCardTypeListMatchSignature(const CardTypeEntry& entry, uint16_t subsystemDeviceId, uint16_t subsystemVendorId);
bool searchSignatureInDefaultCardList(const Ilt& ilt, uint16_t subsystemDeviceId, uint16_t subsystemVendorId);
// The card type of the last non-default list that holds the adapter.
std::optional<uint16_t> getMyCardTypeFromCardList(const Ilt& ilt, uint16_t subsystemDeviceId,
                                                  uint16_t subsystemVendorId);
// Whether any non-default list exists (some adapter could match the file).
bool hasCardTypes(const Ilt& ilt);

// ValidateILTImageHeader: opens the table and traces it; for an adapter
// found in a default list, also its card type. 0, kFlashNoCardType,
// kFlashSignatureWrong or kFlashFileCorrupt.
uint32_t validateIltImageHeader(uint16_t subsystemDeviceId, uint16_t subsystemVendorId, std::span<const uint8_t> file,
                                Ilt* ilt);

int howManyImagesForCardType(const Ilt& ilt, CardTypeSelection selection);

// Validates every selected component: the count, or the negative code of
// the first that fails: -2 an unknown region code, -3 a component outside
// the file, -4 one that overlaps the table or another selected component,
// -5 NIC boot code, -6 MPI, -7 EDC, -8 FC boot code, -9 FCoE firmware.
int validateImageComponents(const Ilt& ilt, CardTypeSelection selection, ImageVersions* versions);
int validateImages(const Ilt& ilt, const IltEntry& entry, ImageVersions* versions);

// The adapter facts the combining patches into the FC boot code.
struct HbaUpdateInfo {
    uint32_t subsystemVendorId = 0;
    uint32_t subsystemDeviceId = 0;
    uint32_t deviceNumber = 0;
    uint32_t requestedRegion = 0;
    uint32_t reserved = 0;
    char model[32] = {};
};

struct LocalDateTime {
    int year = 0;
    int month = 0;  // 1-12
    int day = 0;
    int hour = 0;
    int minute = 0;
};

struct CombineResult {
    int combined = 0;
    uint32_t failure = 0;  // 0; 237 FCoE firmware, 238 FC boot code, 241 NIC boot code, 254 unknown code
};

// Builds the update buffer (the file's size): every selected component at
// its file offset, the FC boot code patched for the adapter, the table
// restamped at the start, zeros elsewhere. Every byte of `update` is
// written once, so it may come uninitialised. The components must have
// passed validateImageComponents.
CombineResult combineImageComponentsInBuffer(std::span<uint8_t> update, const Ilt& ilt, CardTypeSelection selection,
                                             const HbaUpdateInfo& info, const LocalDateTime& now);

// UdpateTimeStamp: the file's table copied to the update buffer's start,
// its trailer stamped with `now`, the table sealed.
void updateTimeStamp(std::span<uint8_t> update, const Ilt& ilt, const LocalDateTime& now);

// ---- the flash layout table ----------------------------------------------

constexpr size_t kFltLocatorSize = 16;
constexpr size_t kFltReadSize = 4096;
constexpr uint32_t kFltRefusedOffset = 0x360000;

struct FltEntry {
    uint8_t regionCode = 0;
    uint8_t attribute = 0;
    uint32_t length = 0;
    uint32_t offset = 0;
};

// The 16-bit sum of `words` little-endian words (the buffer must hold them).
uint16_t hlprSum16(const uint8_t* data, size_t words);

// The locator at `position` of a buffer: "TFLT" (any case) with a 0 at
// byte 4, a zero 16-bit sum, and an FLT offset other than 0x360000. False
// also when the 16 bytes do not lie inside the buffer.
bool validateFltLocator(std::span<const uint8_t> buffer, size_t position);
uint32_t fltLocatorOffset(std::span<const uint8_t> buffer, size_t position);

// The table's checksum over the header and its entries, or the longer
// range of 16 more bytes; both bounded by the buffer.
bool validateFlashLayout(std::span<const uint8_t> flt);
std::optional<FltEntry> getFlashLayoutEntryByRegionCode(std::span<const uint8_t> flt, uint8_t regionCode);

// ---- inline -----------------------------------------------------------------

template <class Visit>
void Ilt::forEachCardList(Visit&& visit) const {
    const size_t tableEnd = tableLength();
    size_t at = kIltHeaderSize + kIltEntrySize * entryCount() + 8;
    for (uint32_t list = 0, lists = cardListCount(); list < lists; ++list) {
        if (at > tableEnd || tableEnd - at < 8) return;
        const uint8_t* head = file_.data() + at;
        const uint16_t cardType = static_cast<uint16_t>(head[0] | head[1] << 8);
        const size_t count = static_cast<size_t>(head[2] | head[3] << 8);
        if ((tableEnd - at - 8) / 8 < count) return;
        if (!visit(cardType, file_.subspan(at + 8, 8 * count))) return;
        at += 8 + 8 * count;
    }
}

}  // namespace cna
