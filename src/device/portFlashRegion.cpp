/*
 * Checks, seals and writes back an adapter's port configuration region, held as a byte vector that
 * the word helpers read and change in place. A change has to pass portConfigUnwritable first,
 * because sealing computes new sums over whatever bytes are there and would make a damaged region
 * verify. Sealing then sets the section checksums before the region checksum, and the write takes
 * its length from the sealed header. AdapterFlashLock is meant to span the whole sequence, so that
 * no second change starts from bytes about to be replaced.
 */
#include "device/portFlashRegion.h"

#include <cstring>
#include <map>
#include <string>

#include "device/adapters.h"
#include "eventLog.h"
#include "netzelapi.h"
#include "platform/clock.h"

namespace cna {

namespace {

constexpr size_t kRegionChecksum = 0x04;
constexpr size_t kRegionLengthA = 0x08;
constexpr size_t kRegionLengthB = 0x0C;
constexpr size_t kSectionChecksum = 0x04;
constexpr size_t kSectionLength = 0x0C;
// Counted in bytes, as it is added to a byte offset: four words of 4 bytes, the last being the
// length word at 0x0C.
constexpr size_t kSectionHeaderWords = 16;  // the four words read from a section header
constexpr size_t kSectionSettings = 0x20;
constexpr size_t kSections[] = {0x500, 0xB00};
constexpr size_t kSmallRegion = 32;
constexpr uint32_t kWriteAttempts = 10;
constexpr uint32_t kResetWaitMs = 1000;

size_t sectionOffset(uint32_t portIndex) { return portIndex == 0 ? kSections[0] : kSections[1]; }

// The section's header and the words its length covers lie in the region.
bool sectionFits(const std::vector<uint8_t>& region, size_t section) {
    // The header must fit before its length word is read, since readWord does no bounds check. A
    // section at 0x500 with length 0x300 covers 0x600 bytes and ends at 0xB00, where the second
    // one starts.
    const uint64_t size = region.size();
    if (section + kSectionHeaderWords > size) return false;
    uint64_t length = readWord(region, section + kSectionLength);
    return section + 2 * length <= size;
}

// Sets the checksum word at `checksumOffset` so that the `halfWords`
// 16-bit words from `start` sum to 0 as 32-bit words.
void seal(std::vector<uint8_t>& region, size_t start, uint64_t halfWords, size_t checksumOffset) {
    // The old checksum must not count in the new sum. If the other words sum to 0xFFFFFFF0, 0x10
    // is stored and the total wraps to 0.
    writeWord(region, checksumOffset, 0);
    uint32_t sum = 0;
    for (size_t i = 0; i < (2 * halfWords) / 4; ++i) sum += readWord(region, start + 4 * i);
    writeWord(region, checksumOffset, 0u - sum);
}

// Does no bounds check, so callers prove the length fits first. The division rounds down as in
// seal: 5 half-words are 10 bytes, of which two whole words are summed.
uint32_t coveredSum(const std::vector<uint8_t>& region, size_t start, uint64_t halfWords) {
    uint32_t sum = 0;
    for (size_t i = 0; i < (2 * halfWords) / 4; ++i) sum += readWord(region, start + 4 * i);
    return sum;
}

// The lock file's name keeps to plain characters whatever the serial holds.
std::string lockFileName(const char* serialNumber) {
    static const char kHex[] = "0123456789abcdef";
    std::string name = "flash-";
    // Two hex digits per byte, so "A1" gives flash-4131.lock. Serials alike in their first 31
    // characters share one lock.
    for (size_t i = 0; i < 31 && serialNumber[i] != '\0'; ++i) {
        auto byte = static_cast<unsigned char>(serialNumber[i]);
        name += kHex[byte >> 4];
        name += kHex[byte & 0xF];
    }
    return name + ".lock";
}

// The table holds weak pointers, so a mutex lives only as long as some lock object uses it.
// tableMutex guards the lookup alone and is released before anyone waits for an adapter.
std::shared_ptr<std::mutex> adapterMutex(const std::string& key) {
    static std::mutex tableMutex;
    static std::map<std::string, std::weak_ptr<std::mutex>> table;
    std::lock_guard<std::mutex> lock(tableMutex);
    std::shared_ptr<std::mutex> mutex = table[key].lock();
    if (!mutex) {
        mutex = std::make_shared<std::mutex>();
        table[key] = mutex;
    }
    return mutex;
}

}  // namespace

size_t portSettingsOffset(uint32_t portIndex) { return sectionOffset(portIndex) + kSectionSettings; }

// Built from single bytes, so host byte order and alignment don't matter: 78 56 34 12 reads as
// 0x12345678. The caller guarantees four bytes at the offset.
uint32_t readWord(const std::vector<uint8_t>& region, size_t offset) {
    const uint8_t* b = region.data() + offset;
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

void writeWord(std::vector<uint8_t>& region, size_t offset, uint32_t value) {
    uint8_t* b = region.data() + offset;
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The size check comes first and makes the header reads below possible: the region needs 0x824
// bytes for index 0 and 0xE24 for any other.
const char* portConfigUnreadable(const std::vector<uint8_t>& region, uint32_t portIndex) {
    const uint64_t size = region.size();
    if (portSettingsOffset(portIndex) + kPortSettingsDcbxBlock + kPortDcbxBlockBytes > size)
        return "it is too short for the port's settings";
    size_t section = sectionOffset(portIndex);
    if (!sectionFits(region, section)) return "the port's section does not fit it";
    uint64_t lengthB = readWord(region, kRegionLengthB);
    if (2 * lengthB > size) return "its checksum length does not fit it";
    if (coveredSum(region, 0, lengthB) != 0) return "its checksum does not verify";
    if (coveredSum(region, section, readWord(region, section + kSectionLength)) != 0)
        return "the port's section checksum does not verify";
    return nullptr;
}

const char* portConfigUnwritable(const std::vector<uint8_t>& region, uint32_t portIndex) {
    if (const char* problem = portConfigUnreadable(region, portIndex)) return problem;
    // Both sections count, whichever port changes, because sealing rewrites both checksums.
    for (size_t section : kSections) {
        if (!sectionFits(region, section)) return "a section does not fit it";
        if (coveredSum(region, section, readWord(region, section + kSectionLength)) != 0)
            return "a section checksum does not verify";
    }
    uint64_t lengthA = readWord(region, kRegionLengthA);
    uint64_t lengthB = readWord(region, kRegionLengthB);
    if (lengthA + lengthB > region.size()) return "its write length does not fit it";
    return nullptr;
}

uint32_t sealPortConfigChecksums(std::vector<uint8_t>& region) {
    const uint64_t size = region.size();
    if (size < kSections[1]) return CNA_STATUS_FLASH_READ_ERROR;
    uint64_t lengthA = readWord(region, kRegionLengthA);
    uint64_t lengthB = readWord(region, kRegionLengthB);
    if (size < lengthA + lengthB || 2 * lengthB > size) return CNA_STATUS_FLASH_READ_ERROR;
    // Sections go first: their checksum words can lie under the region checksum, which would no
    // longer hold if they changed after it.
    for (size_t section : kSections) {
        if (!sectionFits(region, section)) return CNA_STATUS_FLASH_READ_ERROR;
        seal(region, section, readWord(region, section + kSectionLength), section + kSectionChecksum);
    }
    seal(region, 0, lengthB, kRegionChecksum);
    // Catches a cover that misses the checksum word: a length B of 2 covers only the word at 0, so
    // nothing stored at 0x04 can cancel it.
    uint32_t sum = coveredSum(region, 0, lengthB);
    if (sum != 0) {
        LOG_ERROR("Checksum Calculation Error, result was %u", sum);
        return CNA_STATUS_FLASH_WRITE_ERROR;
    }
    return CNA_STATUS_OK;
}

uint32_t writePortConfigRegion(const platform::DeviceLibrary& library, ZE_HANDLE device,
                               const std::vector<uint8_t>& region) {
    uint32_t length = static_cast<uint32_t>(region.size());
    // The header's lengths are taken as they stand; the checks before a write are what keep A + B
    // within the vector.
    if (region.size() > kSmallRegion) length = readWord(region, kRegionLengthA) + readWord(region, kRegionLengthB);
    uint32_t result = ZE_OK;
    for (uint32_t attempt = 1; attempt <= kWriteAttempts; ++attempt) {
        result = library.updateOptionRomEx2(device, 0, region.data(), length, kFlashRegionPortConfig);
        if (result != ZE_STATUS_MPI_RESETTING) break;
        LOG_DEBUG("AppUpdateOptionRomEx2: Waiting for mpi reset (0x%x - %s)\n", result, zelErrorText(result));
        // No wait after the last attempt, so at most nine seconds are slept. The resetting code is
        // then returned to the caller.
        if (attempt < kWriteAttempts) platform::sleepMilliseconds(kResetWaitMs);
    }
    if (result != ZE_OK && result != ZE_STATUS_MPI_RESETTING)
        LOG_DEBUG("AppUpdateOptionRomEx2: ZEUpdateOptionRomEx2 returns (0x%x - %s).\n", result, zelErrorText(result));
    return result;
}

AdapterFlashLock::AdapterFlashLock(const char* serialNumber) {
    std::string name = lockFileName(serialNumber);
    mutex_ = adapterMutex(name);
    // The thread mutex is taken before the lock file, so one thread per process at most competes
    // for the file. Members are destroyed in reverse order: the file lock goes first, and the
    // mutex outlives the lock on it.
    threads_ = std::unique_lock<std::mutex>(*mutex_);
    processes_ = std::make_unique<platform::ExclusiveLock>(name);
    // Without the lock file only this process's changes are kept apart.
    if (!processes_->held())
        LOG_WARNING("Flash changes of adapter %s are not locked against other processes: %s", serialNumber,
                    processes_->error().c_str());
}

}  // namespace cna
