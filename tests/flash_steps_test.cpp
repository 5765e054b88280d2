// The steps of a flash update on a simulated adapter: region writes that
// fail, wait out a management-processor reset or read back different; the
// progress events; the VPD copies checked, rewritten and restored; and the
// functions an update is refused for.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "netzelapi.h"
#include "support/demo_test.h"
#include "support/flash_test.h"

namespace {

using testenv::LogCapture;

// Overlapping matches count as well, since each search resumes one character after the start of
// the last match: "aa" in "aaa" gives 2.
size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The using declarations make the inherited helpers public here, because the free functions and
// the lambdas of the VPD table below call them from outside the class.
class FlashSteps : public testenv::FlashTest {
public:
    using FlashTest::editRegion;
    using FlashTest::region;
    using FlashTest::vpdField;

protected:
    // The string returned by writeImage lives until the whole expression ends, so the pointer from
    // c_str() stays valid while the image is loaded.
    uint32_t update() { return cnaLoadFlashImage(adapter_, writeImage(plan()).c_str(), CNA_FLASH_REGION_ALL); }

    // The regions whose bytes differ between two flashes.
    static std::vector<uint8_t> changed(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
        // The region table is taken from the flash before the update, and its offsets are applied
        // to both sides. The second flash must be at least as long as the first, because
        // std::equal gets no end for it.
        std::vector<uint8_t> codes;
        for (const sim::FlashRegion& r : sim::flashRegions(before))
            if (!std::equal(before.begin() + r.offset, before.begin() + r.offset + r.length, after.begin() + r.offset))
                codes.push_back(r.code);
        // Sorting puts the codes in numeric order, not in the order they were written. Expected
        // lists must be ascending too: 0x07 comes first although it is written after 0x45.
        std::sort(codes.begin(), codes.end());
        return codes;
    }

public:
    // A VPD's "RV" checksum made right again after an edit.
    static void sealVpd(uint8_t* vpd, size_t size) {
        // Walks the large resource tags of the VPD, which have bit 7 set and a length in the next
        // two bytes, low byte first. A tag at 0 with length bytes 0x10 0x00 puts the next one at 3
        // + 16 = 19. A small tag such as the end tag 0x78 has bit 7 clear and ends the walk.
        for (size_t at = 0; at + 3 <= size && (vpd[at] & 0x80) != 0; at += 3 + (vpd[at + 1] | vpd[at + 2] << 8)) {
            // 0x90 is the read-only resource, the one that holds the "RV" field, so other large
            // tags are stepped over.
            if (vpd[at] != 0x90) continue;
            // A field is a two-letter name, a length byte and its data, hence the step of 3 plus
            // the length.
            for (size_t k = at + 3; k + 3 <= size; k += 3 + vpd[k + 2]) {
                if (vpd[k] != 'R' || vpd[k + 1] != 'V') continue;
                // The sum runs from the first byte of the VPD through the length byte of "RV". The
                // checksum byte after it brings the total to 0 modulo 256: a sum of 0x30 gives
                // 0xD0, and a sum of 0 gives 0x100, which the cast turns into 0.
                uint8_t sum = 0;
                for (size_t i = 0; i < k + 3; ++i) sum = static_cast<uint8_t>(sum + vpd[i]);
                vpd[k + 3] = static_cast<uint8_t>(0x100 - sum);
                return;
            }
        }
    }
    // Renames the first matching byte pair from offset 0x11 on. It compares raw bytes and does not
    // parse the fields, so letters near the start are left out of the search. The new name has the
    // same length, so nothing after it moves.
    static void renameField(uint8_t* vpd, size_t size, const char* from, const char* to) {
        for (size_t i = 0; i + 1 < size; ++i)
            if (vpd[i] == from[0] && vpd[i + 1] == from[1] && i > 0x10) {
                vpd[i] = to[0];
                vpd[i + 1] = to[1];
                break;
            }
        // Sealing again leaves the missing name as the one thing changed about the copy; otherwise
        // its checksum would be wrong as well.
        sealVpd(vpd, size);
    }
};

// A region write that fails stops the update there: the regions before it
// stay written (and are named in the log), none after it and no VPD is
// touched, and the answer is a failure.
TEST_F(FlashSteps, AFailedRegionWriteStopsTheUpdate) {
    // The rows fail the first, the second and the last region in write order, which is 0x2E, 0x40,
    // 0x45, 0x07, 0x01. The written list is in numeric order because changed() sorts it, while the
    // logged text keeps the write order.
    struct Case {
        const char* region;
        std::vector<uint8_t> written;
        const char* logged;
    } cases[] = {
        {"0x2E", {}, "No flash region was written before the failure."},
        {"0x40", {0x2E}, "Flash regions written before the failure: 0x2E"},
        {"0x01", {0x07, 0x2E, 0x40, 0x45}, "Flash regions written before the failure: 0x2E, 0x40, 0x45, 0x07"},
    };
    for (const Case& c : cases) {
        // A new Host drops the fault of the previous row, and the row's own fault is set before
        // the start.
        host = testenv::Host();
        host.fault(std::string("zel.write-fail SN1 ") + c.region, "fail");
        startWith();
        // Taken after the start and just before the update, so that the difference shows what the
        // update wrote.
        const std::vector<uint8_t> before = flash();
        LogCapture log(1);
        testenv::FlashEvents events;
        EXPECT_EQ(update(), CNA_STATUS_SYSTEM_CALL_FAILED) << c.region;
        EXPECT_EQ(changed(before, flash()), c.written) << c.region;
        EXPECT_TRUE(log.has(c.logged)) << log.text();
        EXPECT_TRUE(log.has("Flash update failed on this HBA (Instance 0) with error (0x20000008)")) << log.text();
        std::vector<CNA_FLASH_PROGRESS_EVENT> raised = events.events();
        // Calling back() on an empty vector is undefined, so the row must stop here if no event
        // was raised.
        ASSERT_FALSE(raised.empty());
        EXPECT_EQ(raised.back().step, CNA_FLASH_STEP_FAILED);
        // With base 16, stoul accepts the 0x prefix, so one string serves as fault key and as
        // number: "0x2E" gives 46.
        EXPECT_EQ(raised.back().regionCode, std::stoul(c.region, nullptr, 16));
        cnaFreeLibrary();
    }
}

// Together with the next test this fixes the limit: nine resetting answers are waited out and the
// update succeeds, while a tenth fails the write.
TEST_F(FlashSteps, AResettingManagementProcessorIsWaitedOut) {
    host.fault("zel.write-fail SN1 0x40", "mpi-reset:9");
    startWith();
    LogCapture log;
    EXPECT_EQ(update(), CNA_STATUS_OK);
    EXPECT_EQ(occurrences(log.text(), "AppUpdateOptionRomEx2: Waiting for mpi reset (0x20000067"), 9u);
}

TEST_F(FlashSteps, TenResettingAnswersFailTheWrite) {
    host.fault("zel.write-fail SN1 0x07", "mpi-reset:10");
    startWith();
    const std::vector<uint8_t> before = flash();
    LogCapture log;
    EXPECT_EQ(update(), CNA_STATUS_SYSTEM_CALL_FAILED);
    // The tenth answer is logged as a wait like the nine before it, although the write then fails.
    EXPECT_EQ(occurrences(log.text(), "Waiting for mpi reset"), 10u);
    // Region 0x07 is the fourth to be written, so the three before it stay changed, and 0x01,
    // which would follow, is untouched.
    EXPECT_EQ(changed(before, flash()), (std::vector<uint8_t>{0x2E, 0x40, 0x45}));
}

TEST_F(FlashSteps, ARegionThatReadsBackDifferentIsAFailedWrite) {
    host.fault("zel.write-fail SN1 0x45", "lost");
    startWith();
    LogCapture log(1);
    EXPECT_EQ(update(), CNA_STATUS_SYSTEM_CALL_FAILED);
    // The message tells this failure apart from one answered by the write itself: it was found by
    // comparing the region after the write.
    EXPECT_TRUE(log.has("Region 0x45 reads back other than written")) << log.text();
    EXPECT_TRUE(log.has("Flash regions written before the failure: 0x2E, 0x40")) << log.text();
}

TEST_F(FlashSteps, ProgressEventsFollowTheWrites) {
    startWith();
    testenv::FlashEvents events;
    ASSERT_EQ(update(), CNA_STATUS_OK);
    struct Step {
        uint32_t step;
        uint32_t region;
    };
    // Fourteen events: one for the validated image, a writing and written pair for each of five
    // regions, one for each VPD and one for the end. The VPD events carry the code of copy 0, 0x14
    // or 0x2C; the second copies 0x16 and 0x2D raise none of their own.
    const Step expected[] = {
        {CNA_FLASH_STEP_VALIDATED, 0},  {CNA_FLASH_STEP_WRITING, 0x2E}, {CNA_FLASH_STEP_WRITTEN, 0x2E},
        {CNA_FLASH_STEP_WRITING, 0x40}, {CNA_FLASH_STEP_WRITTEN, 0x40}, {CNA_FLASH_STEP_WRITING, 0x45},
        {CNA_FLASH_STEP_WRITTEN, 0x45}, {CNA_FLASH_STEP_WRITING, 0x07}, {CNA_FLASH_STEP_WRITTEN, 0x07},
        {CNA_FLASH_STEP_WRITING, 0x01}, {CNA_FLASH_STEP_WRITTEN, 0x01}, {CNA_FLASH_STEP_VPD, 0x14},
        {CNA_FLASH_STEP_VPD, 0x2C},     {CNA_FLASH_STEP_COMPLETE, 0}};
    std::vector<CNA_FLASH_PROGRESS_EVENT> raised = events.events();
    // The loop below indexes the expected array by the events raised, so a longer list must end
    // the test here.
    ASSERT_EQ(raised.size(), std::size(expected));
    uint32_t percent = 0;
    for (size_t i = 0; i < raised.size(); ++i) {
        EXPECT_EQ(raised[i].kind, CNA_EVENT_FLASH_PROGRESS);
        EXPECT_EQ(raised[i].adapterHandle, adapter_);
        EXPECT_EQ(raised[i].step, expected[i].step) << i;
        EXPECT_EQ(raised[i].regionCode, expected[i].region) << i;
        // The percentage may stay the same from one event to the next but must not fall.
        EXPECT_GE(raised[i].percent, percent) << i;
        percent = raised[i].percent;
    }
    EXPECT_EQ(raised.front().percent, 0u);
    // Event 2 reports the first region as written, so progress must show by then.
    EXPECT_GT(raised[2].percent, 0u);
    // The last but one is the second VPD event; 100 is kept for the completion.
    EXPECT_LT(raised[raised.size() - 2].percent, 100u);
    EXPECT_EQ(raised.back().percent, 100u);
}

// ---- the VPD copies -----------------------------------------------------

using Flash = std::vector<uint8_t>;

// One row of the VPD table. The damage is done after the start and before the first snapshot, so
// the "before" flash given to expect already contains it. An empty damage function leaves the
// flash as it started.
struct VpdCase {
    const char* name;
    std::function<void(FlashSteps&)> damage;  // of the flash, before the update
    uint32_t status;
    std::function<void(const Flash& before, const Flash& after)> expect;
};

// Looks at one copy. Cases pair it with sameRegion, which carries the result over to the other
// copy.
bool newFcVersions(const Flash& flash, uint8_t code) {
    std::vector<uint8_t> vpd = FlashSteps::region(flash, code);
    return FlashSteps::vpdField(vpd, "V3") == "05.03.10" && FlashSteps::vpdField(vpd, "RM") == "020100";
}
// Taking two flashes and two codes lets it compare the two copies within one flash, or one region
// before and after the update.
bool sameRegion(const Flash& a, uint8_t codeA, const Flash& b, uint8_t codeB) {
    return FlashSteps::region(a, codeA) == FlashSteps::region(b, codeB);
}
// Blank means filled with 0xFF here. Zeroed regions fail this check, which is why the zeroed case
// below compares with the flash before the update instead.
bool blank(const Flash& flash, uint8_t code) {
    std::vector<uint8_t> r = FlashSteps::region(flash, code);
    return std::all_of(r.begin(), r.end(), [](uint8_t b) { return b == 0xFF; });
}
void fill(FlashSteps& t, uint8_t code, uint8_t value) {
    t.editRegion(code, [&](uint8_t* r, size_t n) { std::fill(r, r + n, value); });
}

// The codes go in pairs: 0x14 and 0x16 are copies 0 and 1 of the FC VPD, 0x2C and 0x2D those of
// the second VPD. One good copy is enough to restore the other; with both blank the update fails.
const VpdCase kVpdCases[] = {
    {"both copies rewritten",
     {},
     CNA_STATUS_OK,
     [](const Flash&, const Flash& after) {
         EXPECT_TRUE(newFcVersions(after, 0x14));
         EXPECT_TRUE(sameRegion(after, 0x14, after, 0x16));
         EXPECT_TRUE(sameRegion(after, 0x2C, after, 0x2D));
     }},
    {"copy 1 without an end tag is restored from copy 0",
     [](FlashSteps& t) { t.editRegion(0x16, [](uint8_t* r, size_t n) { std::replace(r, r + n, 0x78, 0x77); }); },
     CNA_STATUS_OK, [](const Flash&, const Flash& after) { EXPECT_TRUE(sameRegion(after, 0x14, after, 0x16)); }},
    {"a blank copy 0 is restored from copy 1", [](FlashSteps& t) { fill(t, 0x14, 0xFF); }, CNA_STATUS_OK,
     [](const Flash&, const Flash& after) {
         // A copy filled with 0xFF has no fields of its own, so finding the new versions in it
         // means that it was restored and also updated.
         EXPECT_TRUE(newFcVersions(after, 0x14));
         EXPECT_TRUE(sameRegion(after, 0x14, after, 0x16));
     }},
    {"copy 0 with a wrong checksum is restored, not sealed",
     [](FlashSteps& t) { t.editRegion(0x2C, [](uint8_t* r, size_t) { r[10] ^= 0x01; }); }, CNA_STATUS_OK,
     [](const Flash& before, const Flash& after) {
         EXPECT_TRUE(sameRegion(after, 0x2C, after, 0x2D));
         // Equal copies alone would not prove the restore, as the damaged copy could have been
         // written over the good one. Byte 10 must therefore match the undamaged copy from before
         // the update.
         EXPECT_EQ(FlashSteps::region(after, 0x2C)[10], FlashSteps::region(before, 0x2D)[10]);
     }},
    {"both copies blank", [](FlashSteps& t) { fill(t, 0x14, 0xFF), fill(t, 0x16, 0xFF); },
     CNA_STATUS_FLASH_DATA_INVALID,
     [](const Flash&, const Flash& after) { EXPECT_TRUE(blank(after, 0x14) && blank(after, 0x16)); }},
    {"zeroed copies are blank too", [](FlashSteps& t) { fill(t, 0x2C, 0), fill(t, 0x2D, 0); },
     CNA_STATUS_FLASH_DATA_INVALID,
     [](const Flash& before, const Flash& after) { EXPECT_TRUE(sameRegion(after, 0x2C, before, 0x2C)); }},
    {"a missing version field is passed over",
     [](FlashSteps& t) {
         // Both copies are renamed, so neither can supply the missing field. Their checksums stay
         // right, because renameField seals them again.
         for (uint8_t code : {0x14, 0x16})
             t.editRegion(code, [](uint8_t* r, size_t n) { FlashSteps::renameField(r, n, "V5", "Y5"); });
     },
     CNA_STATUS_OK,
     [](const Flash&, const Flash& after) {
         EXPECT_TRUE(newFcVersions(after, 0x14));
         EXPECT_EQ(FlashSteps::vpdField(FlashSteps::region(after, 0x14), "Y5"), "");
     }},
    {"a missing release field fails",
     [](FlashSteps& t) {
         // The same edit as in the case above, but on "RM", whose absence is an error where that
         // of "V5" is not.
         for (uint8_t code : {0x14, 0x16})
             t.editRegion(code, [](uint8_t* r, size_t n) { FlashSteps::renameField(r, n, "RM", "YM"); });
     },
     CNA_STATUS_FLASH_DATA_INVALID,
     [](const Flash& before, const Flash& after) {
         // The flash before the update already holds the renamed field, so equality means that
         // neither copy was written.
         EXPECT_TRUE(sameRegion(after, 0x14, before, 0x14));
         EXPECT_TRUE(sameRegion(after, 0x16, before, 0x16));
     }},
};

// GoogleTest finds this overload through the namespace of VpdCase. Without it a failing parameter
// would be printed as raw bytes.
void PrintTo(const VpdCase& c, std::ostream* out) { *out << c.name; }

// FlashSteps is a plain fixture, so the parameter interface is added beside it to reuse its
// helpers in TEST_P.
class FlashVpd : public FlashSteps, public ::testing::WithParamInterface<VpdCase> {};

TEST_P(FlashVpd, CopiesAfterTheUpdate) {
    startWith();
    // Calling an empty std::function throws, hence the test for rows without damage.
    if (GetParam().damage) GetParam().damage(*this);
    const Flash before = flash();
    LogCapture log;
    EXPECT_EQ(update(), GetParam().status) << log.text();
    GetParam().expect(before, flash());
}

// GoogleTest accepts letters, digits and underscores in these names, so other characters become
// '_': "restored, not" turns into "restored__not". Row names must stay distinct after that. The
// cast is needed because isalnum is undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(Vpd, FlashVpd, ::testing::ValuesIn(kVpdCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

TEST_F(FlashSteps, ASinglePortAdapterKeepsItsBlankSecondCopies) {
    startWith(1);
    // Checks the premise first: if the second copies were not blank from the start, finding them
    // blank after the update would say nothing about their being left alone.
    ASSERT_TRUE(blank(flash(), 0x16) && blank(flash(), 0x2D));
    LogCapture log;
    EXPECT_EQ(update(), CNA_STATUS_OK);
    EXPECT_TRUE(blank(flash(), 0x16) && blank(flash(), 0x2D));
    // The blank second copy does not hold up the first, which still gets the new versions.
    EXPECT_TRUE(newFcVersions(flash(), 0x14));
    EXPECT_TRUE(log.has("FC VPD 1 is blank and will not be updated.  This is a single port CNA!"));
    EXPECT_TRUE(log.has("Flash update complete. Changes have been saved to HBA instance 0."));
}

// The adapter reports the region larger than the table that sized the
// buffer: nothing beyond the buffer is read, and the VPD is not written.
TEST_F(FlashSteps, AVpdRegionLargerThanItsBufferIsNotRead) {
    host.fault("zel.region SN1 0x14", "long:0x400");
    startWith();
    const Flash before = flash();
    LogCapture log;
    EXPECT_EQ(update(), CNA_STATUS_FLASH_DATA_INVALID);
    EXPECT_TRUE(log.has("is larger than its buffer")) << log.text();
    EXPECT_TRUE(sameRegion(flash(), 0x14, before, 0x14));
    // The fault concerns region 0x14 alone, yet copy 1 must stay as it was too.
    EXPECT_TRUE(sameRegion(flash(), 0x16, before, 0x16));
}

// What the adapter's flash must offer before anything is written: a
// region list, a layout table found through the NIC boot code, and a
// region of that table for every component.
TEST_F(FlashSteps, AnAdapterWhoseFlashCannotTakeTheImageKeepsItsFlash) {
    // A row sets a fault by name and value, or leaves both null and has the layout table edited
    // instead. The status and message differ by the step that refuses the image.
    struct Case {
        const char* name;
        const char* fault;
        const char* value;
        bool dropPhyRegion;
        uint32_t status;
        const char* message;
    } cases[] = {
        {"no region list", "zel.layout SN1", "empty", false, CNA_STATUS_FLASH_DATA_INVALID,
         "Specified flash update region is invalid!"},
        {"region list unreadable", "zel.layout SN1", "fail-second", false, CNA_STATUS_FLASH_DATA_INVALID,
         "Unable to get flash update layout of this HBA (Instance 0)"},
        {"NIC boot code unreadable", "zel.offset-read-fail SN1 0x200000", "fail", false, CNA_STATUS_SYSTEM_CALL_FAILED,
         "Unable to validate flash layout tables of specify HBA 0 - T7320!"},
        {"layout table unreadable", "zel.offset-read-fail SN1 0x3f0000", "fail", false, CNA_STATUS_SYSTEM_CALL_FAILED,
         "Unable to validate flash layout tables of specify HBA 0 - T7320!"},
        {"no region for the PHY firmware", nullptr, nullptr, true, CNA_STATUS_FLASH_DATA_INVALID,
         "(Region not found 0X45)!"},
    };
    for (const Case& c : cases) {
        host = testenv::Host();
        if (c.fault != nullptr) host.fault(c.fault, c.value);
        startWith();
        if (c.dropPhyRegion)
            editFlash([](std::vector<uint8_t>& f) {
                // Entries are 16 bytes each and start at byte 8 with their region code, so entry 2
                // has its code at 8 + 32 = 40. Changing 0x45 to 0x55 removes the PHY firmware
                // region without changing the table's length.
                uint8_t* flt = f.data() + sim::kFltOffset;
                for (size_t i = 0; i < 16; ++i)
                    if (flt[8 + 16 * i] == 0x45) flt[8 + 16 * i] = 0x55;
                // The checksum word is cleared first so that it does not count in its own sum.
                flt[4] = flt[5] = 0;
                // The new word brings the 16-bit sum back to 0: a sum of 0x1234 gives 0xEDCC,
                // stored low byte first as CC ED. The missing region is then the one thing wrong
                // with the table.
                uint16_t seal = static_cast<uint16_t>(0x10000 - sim::sum16(flt, (flt[2] + 8) / 2));
                flt[4] = static_cast<uint8_t>(seal), flt[5] = static_cast<uint8_t>(seal >> 8);
            });
        // Taken after the table was edited, so the comparison below expects the edit to remain and
        // nothing else to change.
        const Flash before = flash();
        LogCapture log(1);
        EXPECT_EQ(update(), c.status) << c.name;
        EXPECT_TRUE(log.has(c.message)) << c.name << "\n" << log.text();
        EXPECT_TRUE(flash() == before) << c.name;
        cnaFreeLibrary();
    }
}

// A device library without the optional write entry: the FC regions go
// through the other one.
TEST_F(FlashSteps, FcRegionsWithoutTheOptionalEntry) {
    startWith(2, [](const std::string& dir) {
        // Without overwrite_existing, copy_file would throw if the directory already holds a
        // library of that name.
        std::filesystem::copy_file(TVZEL_WITHOUT_APP_UPDATE_DIR "/libtvzel.so", dir + "/system/libtvzel.so",
                                   std::filesystem::copy_options::overwrite_existing);
    });
    const Flash before = flash();
    LogCapture log;
    EXPECT_EQ(update(), CNA_STATUS_OK);
    // Shows that the other entry was really used; the region checks below would pass with the
    // usual library as well.
    EXPECT_TRUE(log.has("FCUpdateOptionRom: No ZEAppUpdateOptionRomEx")) << log.text();
    std::vector<uint8_t> regions = changed(before, flash());
    EXPECT_TRUE(std::count(regions.begin(), regions.end(), 0x07) == 1 &&
                std::count(regions.begin(), regions.end(), 0x01) == 1);
}

// ---- functions an update is refused for -----------------------------------

TEST_F(FlashSteps, OnlyThePhysicalFirstOrThirdFunction) {
    // Each row changes a fresh Host before the start, and both the update and the check of the
    // image must then refuse the adapter.
    struct Case {
        const char* name;
        std::function<void(testenv::Host&)> make;
        uint32_t status;
        const char* message;
    } cases[] = {
        {"virtual port", [](testenv::Host& h) { h.fault("zel.node-kind SN1", "3"); }, CNA_STATUS_SYSTEM_CALL_FAILED,
         "Option is not available with virtual port HBA"},
        {"node kind 4", [](testenv::Host& h) { h.fault("zel.node-kind SN1", "4"); }, CNA_STATUS_NOT_SUPPORTED,
         "Please specify HBA instance/WWPN of physical port 1/3"},
        // Port 1's NIC function comes first in the device numbering, so the
        // adapter's first FCoE function is the second of its run.
        {"second function",
         [](testenv::Host& h) {
             h.adapter("SN1").ports(2);
             // Port 1's NIC function gets number 0 and the FCoE functions of ports 0 and 1 get 1
             // and 2, so the lowest FCoE number is 1.
             h.model().findPort("SN1/1")->nicDeviceNumber = 0;
             h.model().findPort("SN1/0")->deviceNumber = 1;
             h.model().findPort("SN1/1")->deviceNumber = 2;
         },
         CNA_STATUS_NOT_SUPPORTED, "Please specify HBA instance/WWPN of physical port 1/3"},
    };
    for (const Case& c : cases) {
        host = testenv::Host();
        c.make(host);
        startWith();
        const Flash before = flash();
        LogCapture log(1);
        EXPECT_EQ(update(), c.status) << c.name;
        EXPECT_TRUE(log.has(c.message)) << c.name << "\n" << log.text();
        CNA_FLASH_IMAGE_INFO info;
        // The check must answer with the same status as the update, so a caller who checks first
        // learns of the refusal without starting one.
        EXPECT_EQ(cnaCheckFlashImage(adapter_, writeImage(plan()).c_str(), &info), c.status) << c.name;
        EXPECT_TRUE(flash() == before) << c.name;
        cnaFreeLibrary();
    }
}

}  // namespace
