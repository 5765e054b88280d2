// The adapter's port configuration region (flash region 0x41): its layout,
// the bounds it must keep before anything in it is read or changed, its
// checksums, writing it back, and the lock that keeps two changes of one
// adapter's region apart.
//
// Layout (little-endian, a word is 32 bits): the region header with the
// region checksum at 0x04, length A at 0x08 and length B at 0x0C (the
// region checksum covers B 16-bit words from the start; A + B bytes are
// written back); the sections of port index 0 at 0x500 and of any other
// index at 0xB00, each a 32-byte header (section checksum at +4, section
// length in 16-bit words at +12) followed by the port's settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/device_library.h"
#include "platform/exclusive_lock.h"

namespace cna {

constexpr uint32_t kFlashRegionPortConfig = 0x41;

// Offsets within a port's settings.
constexpr size_t kPortSettingsFlags = 0x04;      // bit 4 DCBX, bits 5-6 pause mode
constexpr size_t kPortSettingsCosBitmap = 0x1C;  // low byte
constexpr size_t kPortSettingsBandwidth = 0x24;
constexpr size_t kPortSettingsDcbxBlock = 0x2D0;
constexpr size_t kPortDcbxBlockBytes = 52;

// Where the settings of the port with this index on its device start.
size_t portSettingsOffset(uint32_t portIndex);

// Why the region cannot be decoded for the port with this index, or null
// when it can: it must hold the port's settings up to the end of the DCBX
// parameter block and the port's section as its header describes it, the
// region checksum's cover (2 B bytes) must lie inside it, and the region's
// and the section's words must sum to 0. Sizes are added in 64 bits, so no
// field read from the flash can wrap them.
const char* portConfigUnreadable(const std::vector<uint8_t>& region, uint32_t portIndex);

// The same for a change to be written back: both sections must fit and
// verify, and so must the write length (A + B bytes). A region that does
// not verify is never sealed again.
const char* portConfigUnwritable(const std::vector<uint8_t>& region, uint32_t portIndex);

uint32_t readWord(const std::vector<uint8_t>& region, size_t offset);
void writeWord(std::vector<uint8_t>& region, size_t offset, uint32_t value);

// Seals both section checksums, then the region checksum, and checks the
// result: 0, CNA_STATUS_FLASH_READ_ERROR for a region too short for its
// header's lengths, CNA_STATUS_FLASH_WRITE_ERROR when the sums do not
// come out.
uint32_t sealPortConfigChecksums(std::vector<uint8_t>& region);

// Writes the region back in one update (A + B bytes; the whole region when
// it is 32 bytes or less), trying again while the management processor is
// resetting: up to 10 attempts a second apart. The device library's code.
uint32_t writePortConfigRegion(const platform::DeviceLibrary& library, ZE_HANDLE device,
                               const std::vector<uint8_t>& region);

// Held across one read-modify-write of an adapter's flash: threads of this
// process wait on a mutex per adapter serial number, other processes on a
// lock file named after it.
class AdapterFlashLock {
public:
    explicit AdapterFlashLock(const char* serialNumber);

private:
    std::shared_ptr<std::mutex> mutex_;
    std::unique_lock<std::mutex> threads_;
    std::unique_ptr<platform::ExclusiveLock> processes_;
};

}  // namespace cna
