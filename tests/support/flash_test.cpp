/*
 * Saves a simulated adapter, loads the library on it, and lets tests read, change and check its
 * flash. startWith() must run first, since it sets the machine directory, the image directory and
 * the open adapter that the other methods use. Flash reads and edits go to the saved machine,
 * while plan() works from the builder's model. FlashEvents collects progress records through a
 * global list, because the callback receives nothing but the record.
 */
#include "support/flash_test.h"

#include <stdlib.h>

#include <mutex>

#include "support/test_env.h"

namespace testenv {

namespace {

std::mutex gEventsMutex;
std::vector<CNA_FLASH_PROGRESS_EVENT> gEvents;

uint32_t recordEvent(void* record) {
    std::lock_guard<std::mutex> guard(gEventsMutex);
    // Stores a copy, so the event can be read after the callback has returned.
    gEvents.push_back(*static_cast<const CNA_FLASH_PROGRESS_EVENT*>(record));
    return 0;
}

// The returned reference points into *holder, so the caller must keep that host alive as long as
// it uses the adapter.
const sim::Adapter& savedAdapter(const std::string& dir, const std::string& id, sim::Host* holder) {
    *holder = loadHost(dir);
    const sim::Adapter* adapter = holder->findAdapter(id);
    if (adapter == nullptr) throw std::runtime_error("no adapter " + id);
    return *adapter;
}

}  // namespace

void FlashTest::startWith(uint32_t ports, const std::function<void(const std::string&)>& beforeLoad) {
    // The update lock of an adapter is machine-wide and keyed by its serial:
    // tests running side by side on machines of their own keep theirs apart.
    ::setenv("NETZELAPI_RUN_DIR", makeTempDir("run").c_str(), 1);
    // An adapter "SN1" that the test has already built is kept as it is, and `ports` is then
    // ignored.
    if (host.model().findAdapter("SN1") == nullptr) host.adapter("SN1").ports(ports);
    dir_ = host.save();
    if (beforeLoad) beforeLoad(dir_);
    // The old scope must restore the environment before the new one saves and sets it. With a
    // plain assignment the new scope would be built first, and the old one's destructor would then
    // overwrite its setting.
    scope_.reset();
    scope_ = std::make_unique<ScopedHost>(dir_);
    ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
    imageDir_ = makeTempDir("image");
    ASSERT_EQ(cnaOpenAdapter(0, &adapter_), CNA_STATUS_OK);
}

std::vector<uint8_t> FlashTest::flash(const std::string& adapter) const {
    sim::Host saved;
    std::vector<uint8_t> bytes;
    if (!sim::readFlash(dir_, savedAdapter(dir_, adapter, &saved), &bytes)) throw std::runtime_error("no flash");
    return bytes;
}

std::vector<uint8_t> FlashTest::region(const std::vector<uint8_t>& flash, uint8_t code) {
    std::optional<sim::FlashRegion> found = sim::findRegion(flash, code);
    if (!found) return {};
    return std::vector<uint8_t>(flash.begin() + found->offset, flash.begin() + found->offset + found->length);
}

void FlashTest::editFlash(const std::function<void(std::vector<uint8_t>&)>& edit, const std::string& adapter) const {
    sim::Host saved;
    const sim::Adapter& a = savedAdapter(dir_, adapter, &saved);
    std::vector<uint8_t> bytes;
    if (!sim::readFlash(dir_, a, &bytes)) throw std::runtime_error("no flash");
    // An exception from `edit` leaves before the write, so the flash file keeps its old content.
    edit(bytes);
    if (!sim::writeFlash(dir_, a, bytes).ok()) throw std::runtime_error("flash not written");
}

void FlashTest::editRegion(uint8_t code, const std::function<void(uint8_t*, size_t)>& edit) const {
    editFlash([&](std::vector<uint8_t>& bytes) {
        std::optional<sim::FlashRegion> found = sim::findRegion(bytes, code);
        if (!found) throw std::runtime_error("no region");
        // The edit works in place on the whole flash buffer, so it can change the region's bytes
        // but not its length.
        edit(bytes.data() + found->offset, found->length);
    });
}

sim::MultiBootPlan FlashTest::plan() const { return sim::multiBootPlanFor(*host.model().findAdapter("SN1")); }

std::string FlashTest::writeImage(const std::vector<uint8_t>& bytes, const std::string& name) const {
    std::string path = imageDir_ + "/" + name;
    writeFile(path, std::string(bytes.begin(), bytes.end()));
    return path;
}

std::string FlashTest::vpdField(const std::vector<uint8_t>& vpd, const char* keyword) {
    size_t at = 0;
    while (at + 3 <= vpd.size() && (vpd[at] & 0x80) != 0) {
        const size_t length = vpd[at + 1] | vpd[at + 2] << 8;
        // For 90 07 00 "SN" 04 "1234" the length is 7: two keyword letters, one length byte and
        // four data bytes. Keyword "SN" gives "1234"; for another keyword k moves on by 3 + 4 and
        // the tag ends. A tag byte without the top bit ends the outer walk.
        if (vpd[at] == 0x90) {
            for (size_t k = at + 3; k + 3 <= at + 3 + length && k + 3 <= vpd.size();) {
                const size_t n = vpd[k + 2];
                if (vpd[k] == keyword[0] && vpd[k + 1] == keyword[1]) {
                    std::string text;
                    for (size_t i = k + 3; i < k + 3 + n && i < vpd.size() && vpd[i] != 0; ++i)
                        text += static_cast<char>(vpd[i]);
                    return text;
                }
                k += 3 + n;
            }
        }
        at += 3 + length;
    }
    return {};
}

FlashEvents::FlashEvents() {
    std::lock_guard<std::mutex> guard(gEventsMutex);
    // The list is shared by all FlashEvents objects, so a new one starts by dropping what an
    // earlier one recorded.
    gEvents.clear();
    cnaRegisterForEvent(CNA_EVENT_FLASH_PROGRESS, recordEvent);
}

FlashEvents::~FlashEvents() { cnaUnRegisterForEvent(CNA_EVENT_FLASH_PROGRESS, recordEvent); }

std::vector<CNA_FLASH_PROGRESS_EVENT> FlashEvents::events() const {
    std::lock_guard<std::mutex> guard(gEventsMutex);
    return gEvents;
}

}  // namespace testenv
