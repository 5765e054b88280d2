// Normal branches of the flash update exports: the adapter's device record
// loaded, one update of the adapter at a time, the plan of the update
// (device/flashPrepare.h) and its writes, each region read back, then the
// versions into both VPDs.
#include "device/flashUpdate.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cnaAdapters.h"
#include "cnaFlashUpdate.h"
#include "cnaHandles.h"
#include "cnaUtil.h"
#include "device/adapters.h"
#include "device/flashLock.h"
#include "device/flashPrepare.h"
#include "device/flashRegions.h"
#include "device/flashVpd.h"
#include "device/portFlashRegion.h"
#include "eventLog.h"
#include "platform/clock.h"

namespace cna {

namespace {

// Eight seconds, spent inside writeComponent after the MPI region's write, so the next region or
// VPD write starts only once the wait is over.
constexpr uint32_t kMpiSettleMs = 8000;

// How one flash region is written: which writer takes it, what goes into its buffer and which
// result stands for its failure. A new region kind needs a row here before a plan may contain it.
struct RegionWriter {
    uint8_t code;
    const char* announcement;
    bool ethernet;   // EthernetUpdateOptionRom, else FCUpdateOptionRom
    bool withTable;  // the image layout table goes right behind the component
    // Returned by writeComponent for any failed write of this region; the library's own code only
    // reaches the log.
    uint32_t failure;
};
// A lookup table only: the order of the rows has no effect on the update, since the order of
// plan.writes decides which region goes first.
constexpr RegionWriter kWriters[] = {
    {kFlashRegionNicBootCode, "Updating Adapter flash NIC Boot Code...", true, true, kFlashWriteNicBootFailed},
    {kFlashRegionMpiFirmware, "Updating Adapter flash NIC MPI FW...", true, false, kFlashWriteMpiFailed},
    {kFlashRegionEdcFirmware, "Updating Adapter flash NIC EDC FW...", true, false, kFlashWriteEdcFailed},
    {kFlashRegionFcBootCode, "Updating Adapter flash FC Boot Code/FW...", false, true, kFlashWriteFcBootFailed},
    {kFlashRegionFcoeFirmware, "Updating Adapter flash uncompressed FW...", false, false,
     kFlashWriteFcoeFirmwareFailed},
};

// Compares the full 16-bit code with the 8-bit one of the row, so 0x0146 does not match a row for
// 0x46. The result is null for a code without a row, and writeComponent dereferences it unchecked:
// a plan may hold only components listed in kWriters.
const RegionWriter* writerFor(uint16_t code) {
    for (const RegionWriter& writer : kWriters)
        if (writer.code == code) return &writer;
    return nullptr;
}

// The progress events of one update, weighted by the bytes each step
// writes.
class Progress {
public:
    // Adds up the work ahead. Both VPDs count twice because each has two copies, and the 2ull
    // keeps that product in 64 bits. With regions of 600 and 200 bytes and VPDs of 50 bytes each,
    // the total is 800 + 100 + 100 = 1000.
    Progress(CNA_HANDLE adapter, const FlashPlan& plan) : adapter_(adapter) {
        for (const PlannedWrite& write : plan.writes) total_ += write.region.length;
        total_ += 2ull * plan.fcVpd.length + 2ull * plan.nicVpd.length;
    }
    void post(uint32_t step, uint32_t regionCode) const {
        // Rounded down from the bytes finished so far: with 600 of 1000 bytes done the event says
        // 60. Completion is forced to 100, and an empty plan gives 0 instead of a division by
        // zero. A failure event carries the percentage reached before the failing step.
        uint32_t percent = step == CNA_FLASH_STEP_COMPLETE ? 100
                           : total_ == 0                   ? 0
                                                           : static_cast<uint32_t>(done_ * 100 / total_);
        postFlashProgress(adapter_, step, regionCode, percent);
    }
    // Call this only after a step has succeeded. The cap at the total keeps the percentage from
    // passing 100.
    void advance(uint64_t bytes) { done_ = std::min(total_, done_ + bytes); }

    // Static, so that a failure can be reported before a plan, and with it a Progress object,
    // exists.
    static void postFlashProgress(CNA_HANDLE adapter, uint32_t step, uint32_t regionCode, uint32_t percent) {
        auto* event = static_cast<CNA_FLASH_PROGRESS_EVENT*>(CoreMalloc(sizeof(CNA_FLASH_PROGRESS_EVENT)));
        // An event that cannot be allocated is dropped silently; progress reporting must not stop
        // a flash write.
        if (event == nullptr) return;
        *event = {CNA_EVENT_FLASH_PROGRESS, adapter, regionCode, step, percent};
        // The event is not freed here after posting, so it must not be touched past this call.
        cnaPostEvent(event);
    }

private:
    CNA_HANDLE adapter_;
    uint64_t total_ = 0;
    uint64_t done_ = 0;
};

// Builds the full content of one region in the shared buffer and hands it to the NIC or FC writer.
// The component's code selects the row of kWriters, while the region's code says where in flash
// the data goes. The component, plus the layout table when the row asks for it, has to fit into
// the region's length, and the buffer must be at least that long.
uint32_t writeComponent(const ZelDevice& device, const FlashPlan& plan, const PlannedWrite& write,
                        std::vector<uint8_t>& buffer, uint32_t requestedRegion) {
    const RegionWriter& writer = *writerFor(write.component.regionCode);
    LOG_INFO("%s", writer.announcement);
    std::span<uint8_t> data(buffer.data(), write.region.length);
    // The buffer is reused for each region, so the fill removes what the previous one left. For a
    // region of 1000 bytes and a component of 900 without a table, the last 100 bytes are written
    // as 0xFF.
    std::fill(data.begin(), data.end(), 0xFF);
    std::span<const uint8_t> update = plan.update();
    std::memcpy(data.data(), update.data() + write.component.offset, write.component.size);
    // The table is taken from the very start of the update data and lands on the first byte after
    // the component, over the 0xFF fill.
    if (writer.withTable) std::memcpy(data.data() + write.component.size, update.data(), plan.table.tableLength());
    const uint32_t status =
        writer.ethernet
            ? ethernetUpdateOptionRom(device, data, write.region.regionCode, requestedRegion, plan.modelText.c_str())
            : fcUpdateOptionRom(device, data, write.region.regionCode, requestedRegion, plan.modelText.c_str());
    // The management processor restarts with its new firmware, written or not.
    if (writer.code == kFlashRegionMpiFirmware) platform::sleepMilliseconds(kMpiSettleMs);
    // Tested only after the wait above, so that a failed MPI write also leaves the processor its
    // time before the caller goes on.
    if (status == 0) return kFlashOk;
    LOG_INFO("Flash update failed on this HBA (Instance %d) with error (0x%x) (%s)!",
             static_cast<int>(device.deviceNumber), status, zelErrorText(status));
    return writer.failure;
}

// Lists only the regions that were finished, which tells support what the adapter now holds: new
// content in these, while the failing region may be partly changed.
void logWrittenBefore(const std::vector<uint8_t>& written) {
    if (written.empty()) {
        LOG_INFO("No flash region was written before the failure.");
        return;
    }
    std::string list;
    for (uint8_t code : written) {
        // Room for the longest piece, a separator and two hex digits such as ", 0x46": six
        // characters and the terminator.
        char text[8];
        std::snprintf(text, sizeof text, "%s0x%02X", list.empty() ? "" : ", ", code);
        list += text;
    }
    LOG_INFO("Flash regions written before the failure: %s", list.c_str());
}

// Writes the planned regions in order, then the FC VPD, then the NIC VPD, and stops at the first
// failure without undoing earlier writes. The VPDs come last so that they name the new versions
// only once every region has been written. On a write failure failedRegion gets the region's code;
// it is left alone when memory runs out.
uint32_t writeRegionsAndVpd(const ZelDevice& device, const FlashPlan& plan, uint32_t region, Progress& progress,
                            uint32_t* failedRegion) {
    const int instance = static_cast<int>(device.deviceNumber);
    size_t largest = std::max<size_t>(plan.fcVpd.length, plan.nicVpd.length);
    for (const PlannedWrite& write : plan.writes) largest = std::max<size_t>(largest, write.region.length);
    std::vector<uint8_t> buffer;
    try {
        // Allocated once, at the largest size needed, before the first write: running out of
        // memory then leaves the flash unchanged rather than half updated.
        buffer.resize(largest);
    } catch (const std::bad_alloc&) {
        LOG_INFO("Unable to allocate memory for read buffer!");
        return kFlashNoMemory;
    }
    if (device.functionCount > 1)
        LOG_INFO("Updating Flash on HBA port(s) - %8s. Please wait...", plan.modelText.c_str());
    else
        LOG_INFO("Updating Flash on HBA instance %d - %8s. Please wait...", instance, plan.modelText.c_str());

    std::vector<uint8_t> written;
    for (size_t i = 0; i < plan.writes.size(); ++i) {
        const PlannedWrite& write = plan.writes[i];
        LOG_DEBUG("CNAOptionROMRegionUpdate: Flashing Region %d of %d", static_cast<int>(i + 1),
                  static_cast<int>(plan.writes.size()));
        progress.post(CNA_FLASH_STEP_WRITING, write.region.regionCode);
        uint32_t result = writeComponent(device, plan, write, buffer, region);
        if (result != kFlashOk) {
            *failedRegion = write.region.regionCode;
            logWrittenBefore(written);
            return result;
        }
        // Recorded only after success, so a failing region is never in the list; the caller learns
        // of it through failedRegion.
        written.push_back(write.region.regionCode);
        progress.advance(write.region.length);
        progress.post(CNA_FLASH_STEP_WRITTEN, write.region.regionCode);
    }

    LOG_INFO("Updating Adapter flash FC VPD...");
    progress.post(CNA_FLASH_STEP_VPD, kFlashRegionFcVpd0);
    // The VPD code behind a failure is reduced to kFlashVpdFailed. The NIC VPD is then not
    // attempted.
    if (updateAndRestoreFcVpds(&device, plan.versions, plan.fcVpd.length) != 0) {
        LOG_INFO("Unable to update versions in VPD of specify HBA %d - %s!", instance, plan.modelText.c_str());
        *failedRegion = kFlashRegionFcVpd0;
        return kFlashVpdFailed;
    }
    progress.advance(2ull * plan.fcVpd.length);
    LOG_INFO("Updating Adapter flash NIC VPD...");
    progress.post(CNA_FLASH_STEP_VPD, kFlashRegionNicVpd0);
    // Passes the update from its beginning, because the NIC VPD's release text is read out of the
    // layout table's header there.
    if (updateAndRestoreNicVpds(&device, plan.update(), plan.nicVpd.length) != 0) {
        LOG_INFO("Unable to update versions in VPD of specify HBA %d - %s!", instance, plan.modelText.c_str());
        *failedRegion = kFlashRegionNicVpd0;
        return kFlashVpdFailed;
    }
    progress.advance(2ull * plan.nicVpd.length);
    if (device.functionCount > 1)
        LOG_INFO("Flash update complete. Changes have been saved to both ports of this HBA.");
    else
        LOG_INFO("Flash update complete. Changes have been saved to HBA instance %d.", instance);
    return kFlashOk;
}

// CNAOptionROMRegionUpdate
uint32_t regionUpdate(const ZelDevice& device, const char* fileName, uint32_t region, CNA_HANDLE adapter) {
    FlashPlan plan;
    uint32_t result = prepareFlashUpdate(&device, fileName, region, &plan, nullptr);
    // Stays 0 unless a particular region fails, so the completion event and a failure for lack of
    // memory both carry region 0.
    uint32_t failedRegion = 0;
    if (result == kFlashOk) {
        Progress progress(adapter, plan);
        progress.post(CNA_FLASH_STEP_VALIDATED, 0);
        result = writeRegionsAndVpd(device, plan, region, progress, &failedRegion);
        progress.post(result == kFlashOk ? CNA_FLASH_STEP_COMPLETE : CNA_FLASH_STEP_FAILED, failedRegion);
    } else {
        Progress::postFlashProgress(adapter, CNA_FLASH_STEP_FAILED, 0, 0);
    }
    LOG_DEBUG("CNAOptionROMRegionUpdate: exit with status %d.", static_cast<int>(result));
    return result;
}

// UpdateHBADeviceNodeProperty: the version fields of the record after an
// update.
void refreshNodeVersions(ZelDevice& device) {
    ZE_NODE_PROPERTY node{};
    if (zelLibrary().getNodeProperty(device.deviceHandle, &node) != ZE_OK) {
        LOG_DEBUG("Failed retrieving device node property of HBA (%d)", static_cast<int>(device.deviceNumber));
        return;
    }
    std::memcpy(device.node.firmwareVersion, node.firmwareVersion, sizeof node.firmwareVersion);
    std::memcpy(device.node.optionRomVersion, node.optionRomVersion, sizeof node.optionRomVersion);
    device.node.versionValid = node.versionValid;
    device.node.firmwareMajor = node.firmwareMajor;
    device.node.firmwareMinor = node.firmwareMinor;
    device.node.firmwareSub = node.firmwareSub;
    device.node.efiMajor = node.efiMajor;
    device.node.efiMinor = node.efiMinor;
    device.node.fcodeMajor = node.fcodeMajor;
    device.node.fcodeMinor = node.fcodeMinor;
}

uint32_t updateOptionRomSingleHba(ZelDevice& device, const char* fileName, uint16_t* updated, uint32_t region,
                                  CNA_HANDLE adapter) {
    const std::string model = flashModelText(device);
    uint32_t result = checkFunctionUpdatable(device, model);
    if (result != kFlashOk) {
        // Needed here because regionUpdate, which posts its own failure event, is not reached.
        // Posting in both cases would report one failure twice.
        Progress::postFlashProgress(adapter, CNA_FLASH_STEP_FAILED, 0, 0);
    } else if ((result = regionUpdate(device, fileName, region, adapter)) == kFlashOk) {
        refreshNodeVersions(device);
        ++*updated;
    }
    LOG_DEBUG("updateOptionROMSingleHBA: NoHBAUpdated=%d ", *updated);
    return result;
}

uint32_t loadDevice(CNA_HANDLE adapterHandle, ZelDevice* device) {
    uint32_t deviceNumber = 0;
    // Only the status matters here: a handle that fails this lookup is turned away before the
    // device is loaded.
    uint32_t status = getAdapterIndex(adapterHandle, &deviceNumber);
    if (status != CNA_STATUS_OK) return status;
    status = loadZELDevice(adapterHandle, device);
    if (status != CNA_STATUS_OK) LOG_ERROR("loadZELDevice() failed with error %d", static_cast<int>(status));
    return status;
}

}  // namespace

}  // namespace cna

namespace cna::device {

// The device is loaded before any lock is taken because both locks are keyed by the serial number
// in its record. The update lock comes first and is only tested, so a second update is refused at
// once instead of queueing behind the flash lock.
uint32_t loadFlashImage(CNA_HANDLE adapterHandle, const char* imageFileName, uint32_t region) {
    ZelDevice device;
    uint32_t status = loadDevice(adapterHandle, &device);
    if (status != CNA_STATUS_OK) return status;
    char serial[32];
    getSerialNumber(device.node, serial);
    FlashUpdateLock lock(serial);
    if (!lock.held()) {
        LOG_INFO("Another flash update of adapter %s is in progress; this one is refused.", serial);
        return CNA_STATUS_BUSY;
    }
    // The port settings kept in flash change the same flash: they wait for
    // the update, and it for a change of theirs already under way.
    AdapterFlashLock regionChanges(serial);
    uint16_t updated = 0;
    uint32_t result = updateOptionRomSingleHba(device, imageFileName, &updated, region, adapterHandle);
    if (result != kFlashOk) LOG_ERROR("Flash update failed with error %u (%s)", result, zelErrorText(result));
    // Closed while both locks are still in scope; they end with the return, after the device is no
    // longer in use.
    device.close();
    return flashResultStatus(result);
}

// Runs the same function check and planning as a real update, for all regions, but discards the
// plan instead of passing it to the writers. The planning fills in info, and is skipped when the
// function check fails.
uint32_t checkFlashImage(CNA_HANDLE adapterHandle, const char* imageFileName, CNA_FLASH_IMAGE_INFO* info) {
    ZelDevice device;
    uint32_t status = loadDevice(adapterHandle, &device);
    if (status != CNA_STATUS_OK) return status;
    uint32_t result = checkFunctionUpdatable(device, flashModelText(device));
    FlashPlan plan;
    if (result == kFlashOk) result = prepareFlashUpdate(&device, imageFileName, CNA_FLASH_REGION_ALL, &plan, info);
    return flashResultStatus(result);
}

}  // namespace cna::device
