// Demo-only port settings and the port alias in demo mode.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "port_settings_support.h"

namespace {

using settingstest::DemoPortTest;
using settingstest::kBogusHandle;

// One demo-only setting: its key, and its setter and getter as numbers.
struct DemoOnly {
    // The part of the key below the port's own prefix; portValue and dropKeys take it in this
    // short form.
    const char* suffix;
    // Takes the full 32 bits for flags too. The flag lambdas narrow the value to a byte, so 255
    // arrives whole while 256 would arrive as 0.
    std::function<uint32_t(CNA_HANDLE, uint32_t)> set;
    std::function<uint32_t(CNA_HANDLE, uint32_t*)> get;
    // Selects both the values tried and the reading expected: a flag reads back as 0 or 1, a
    // number as it was set.
    bool isFlag;
};

// The getter is a template argument, so getFlag<...> is an ordinary function with the signature
// DemoOnly::get needs, and the byte-sized getters fit the same table as the 32-bit ones.
template <uint32_t (*Get)(CNA_HANDLE, uint8_t*)>
uint32_t getFlag(CNA_HANDLE port, uint32_t* value) {
    // Neither 0 nor 1, so a getter that reports success without writing its result fails the
    // comparison in RoundTrips.
    uint8_t flag = 0xEE;
    // The status is held back until the byte has been widened. *value is therefore overwritten on
    // failure as well and means something only when the status is CNA_STATUS_OK.
    uint32_t status = Get(port, &flag);
    *value = flag;
    return status;
}

// Built on the first call and shared by the tests. The order of the rows matters:
// FileValuesAreConverted picks rows 0, 2 and 4 by index.
const std::vector<DemoOnly>& demoOnlySettings() {
    static const std::vector<DemoOnly> settings = {
        {"rxCompletionQueueSize", [](CNA_HANDLE p, uint32_t v) { return cnaSetRxCompletionQueueSize(p, v); },
         [](CNA_HANDLE p, uint32_t* v) { return cnaGetRxCompletionQueueSize(p, v); }, false},
        {"txWorkQueueSize", [](CNA_HANDLE p, uint32_t v) { return cnaSetTxWorkQueueSize(p, v); },
         [](CNA_HANDLE p, uint32_t* v) { return cnaGetTxWorkQueueSize(p, v); }, false},
        {"interruptModerationEnabled",
         [](CNA_HANDLE p, uint32_t v) { return cnaSetInterruptModerationEnabled(p, static_cast<uint8_t>(v)); },
         getFlag<cnaGetInterruptModerationEnabled>, true},
        {"promiscuousModeEnabled",
         [](CNA_HANDLE p, uint32_t v) { return cnaSetPromiscuousModeEnabled(p, static_cast<uint8_t>(v)); },
         getFlag<cnaGetPromiscuousModeEnabled>, true},
        {"rateControlEnabled",
         [](CNA_HANDLE p, uint32_t v) { return cnaSetRateControlEnabled(p, static_cast<uint8_t>(v)); },
         getFlag<cnaGetRateControlEnabled>, true},
    };
    return settings;
}

class DemoOnlySettingsTest : public DemoPortTest {};

// Numbers are stored as given; flags too, but they read back as 0 or 1
// (promiscuous mode set to 2 stores 2 and reads 1).
TEST_F(DemoOnlySettingsTest, RoundTrips) {
    for (const DemoOnly& s : demoOnlySettings()) {
        // 255 is the largest flag value that survives the cast to a byte, and 4294967295 is the
        // largest 32-bit number, so a store through a signed or narrower type would show.
        const std::vector<uint32_t> values =
            s.isFlag ? std::vector<uint32_t>{0, 1, 2, 255} : std::vector<uint32_t>{0, 4096, 4294967295u};
        for (uint32_t v : values) {
            SCOPED_TRACE(std::string(s.suffix) + " " + std::to_string(v));
            ASSERT_EQ(s.set(port_, v), CNA_STATUS_OK);
            // Looks at the stored text apart from the getter: a flag set to 255 must be "255" in
            // the file although the getter gives 1.
            EXPECT_EQ(portValue(s.suffix), std::to_string(v));
            uint32_t read = 0xDEAD;
            EXPECT_EQ(s.get(port_, &read), CNA_STATUS_OK);
            EXPECT_EQ(read, s.isFlag ? (v != 0 ? 1u : 0u) : v);
        }
    }
}

TEST_F(DemoOnlySettingsTest, FileValuesAreConverted) {
    uint32_t read = 0;
    // Nothing is set beforehand, so these readings come from the fixture's own file. Rows 2 and 4
    // show that the words TRUE and false are taken in either case, besides digits.
    EXPECT_EQ(demoOnlySettings()[0].get(port_, &read), CNA_STATUS_OK);
    EXPECT_EQ(read, 1024u);
    EXPECT_EQ(demoOnlySettings()[2].get(port_, &read), CNA_STATUS_OK);
    EXPECT_EQ(read, 1u) << "TRUE";
    EXPECT_EQ(demoOnlySettings()[4].get(port_, &read), CNA_STATUS_OK);
    EXPECT_EQ(read, 0u) << "false";
}

TEST_F(DemoOnlySettingsTest, MissingKeysGive25AndAreNotCreated) {
    for (const DemoOnly& s : demoOnlySettings()) {
        SCOPED_TRACE(s.suffix);
        // Puts the full text back first, so that just one key is missing in each round.
        machine_->rewrite(text_);
        dropKeys({s.suffix});
        // Taken after the key is dropped: the comparison then shows that the refused setter
        // neither added the key nor changed another line.
        std::string before = machine_->content();
        EXPECT_EQ(s.set(port_, 1), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
        EXPECT_EQ(machine_->content(), before);
        uint32_t read = 0xDEAD;
        EXPECT_EQ(s.get(port_, &read), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
    }
}

TEST_F(DemoOnlySettingsTest, UnresolvedHandlesAndNullPointers) {
    for (const DemoOnly& s : demoOnlySettings()) {
        SCOPED_TRACE(s.suffix);
        uint32_t read = 0;
        EXPECT_EQ(s.set(kBogusHandle, 1), CNA_STATUS_INVALID_HANDLE);
        EXPECT_EQ(s.get(kBogusHandle, &read), CNA_STATUS_INVALID_HANDLE);
    }
    // The null cases call the API directly, because getFlag passes the address of its own byte and
    // writes through value itself, so a null given to the table would not reach the getter.
    EXPECT_EQ(cnaGetRxCompletionQueueSize(port_, nullptr), CNA_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(cnaGetTxWorkQueueSize(port_, nullptr), CNA_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(cnaGetInterruptModerationEnabled(port_, nullptr), CNA_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(cnaGetPromiscuousModeEnabled(port_, nullptr), CNA_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(cnaGetRateControlEnabled(port_, nullptr), CNA_STATUS_INVALID_PARAMETER);
}

// ---------------------------------------------------------------- alias

class PortAliasTest : public DemoPortTest {};

TEST_F(PortAliasTest, SetAndGet) {
    // 31 characters and the terminator fill the 32-byte buffer below exactly.
    const std::string longest(31, 'a');
    for (const std::string& alias : {std::string("uplink A"), longest, std::string("x")}) {
        SCOPED_TRACE(alias);
        ASSERT_EQ(cnaSetPortAlias(port_, alias.c_str()), CNA_STATUS_OK);
        EXPECT_EQ(portValue("port.alias"), alias);
        char buffer[32];
        // With no zero byte in the buffer beforehand, the string can end in the right place only
        // if the getter writes the terminator.
        std::memset(buffer, 'z', sizeof buffer);
        EXPECT_EQ(cnaGetPortAlias(port_, buffer, sizeof buffer), CNA_STATUS_OK);
        EXPECT_EQ(std::string(buffer), alias);
    }
}

TEST_F(PortAliasTest, RefusedTextsWriteNothing) {
    // One character more than the longest alias that SetAndGet stores.
    const std::string tooLong(32, 'a');
    // The file holds one key=value pair per line, so an equals sign or a line break inside an
    // alias could be taken for file structure.
    for (const char* alias : {tooLong.c_str(), "a=b", "two\nlines", "cr\r", "=", "host.demomode=1"}) {
        SCOPED_TRACE(alias);
        EXPECT_EQ(cnaSetPortAlias(port_, alias), CNA_STATUS_OUT_OF_RANGE);
        EXPECT_EQ(cnaSetPortAlias(kBogusHandle, alias), CNA_STATUS_OUT_OF_RANGE) << "checked before the handle";
        EXPECT_EQ(machine_->content(), text_);
    }
    EXPECT_EQ(cnaSetPortAlias(port_, nullptr), CNA_STATUS_INVALID_PARAMETER);
}

TEST_F(PortAliasTest, TheAliasKeyMustExistInDemoMode) {
    dropKeys({"port.alias"});
    std::string before = machine_->content();
    EXPECT_EQ(cnaSetPortAlias(port_, "new"), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
    EXPECT_EQ(machine_->content(), before);
    // Starts with text in it, so the empty string found below shows that a failed read clears the
    // buffer.
    char buffer[32] = "old";
    EXPECT_EQ(cnaGetPortAlias(port_, buffer, sizeof buffer), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
    EXPECT_STREQ(buffer, "");
    // The missing key is reported ahead of the size: with the key present, size 0 gives
    // CNA_STATUS_BUFFER_TOO_SMALL, as ShortBuffersGetACutAlias shows.
    EXPECT_EQ(cnaGetPortAlias(port_, buffer, 0), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
}

// An alias stored empty leaves the key in the file without a value; it
// must still take the next alias.
TEST_F(PortAliasTest, AnEmptyAliasCanBeReplaced) {
    ASSERT_EQ(cnaSetPortAlias(port_, ""), CNA_STATUS_OK);
    EXPECT_NE(machine_->content().find(settingstest::portKey(0, 0, "port.alias") + "=\n"), std::string::npos);
    ASSERT_EQ(cnaSetPortAlias(port_, "again"), CNA_STATUS_OK);
    EXPECT_EQ(portValue("port.alias"), "again");
}

TEST_F(PortAliasTest, ShortBuffersGetACutAlias) {
    ASSERT_EQ(cnaSetPortAlias(port_, "abcdef"), CNA_STATUS_OK);
    char buffer[8];
    std::memset(buffer, 'z', sizeof buffer);
    // Size 4 leaves room for three characters and the terminator, so "abcdef" becomes "abc" and
    // byte 4 stays as it was.
    EXPECT_EQ(cnaGetPortAlias(port_, buffer, 4), CNA_STATUS_BUFFER_TOO_SMALL);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(buffer[4], 'z') << "nothing written past the size";
    std::memset(buffer, 'z', sizeof buffer);
    // Six characters and the terminator need exactly 7 bytes, the smallest size that succeeds.
    EXPECT_EQ(cnaGetPortAlias(port_, buffer, 7), CNA_STATUS_OK);
    EXPECT_STREQ(buffer, "abcdef");
    std::memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(cnaGetPortAlias(port_, buffer, 0), CNA_STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(buffer[0], 'z') << "a zero-size buffer is not touched";
    // A negative size is a bad argument, not a short buffer, and nothing is written for it either.
    EXPECT_EQ(cnaGetPortAlias(port_, buffer, -1), CNA_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(buffer[0], 'z');
    EXPECT_EQ(cnaGetPortAlias(port_, nullptr, 8), CNA_STATUS_INVALID_PARAMETER);
}

TEST_F(PortAliasTest, AnAliasLongerThanTheFieldInTheFileIsCut) {
    // The old line goes first, so that the line appended next is the only one for this key. It is
    // written straight into the file because the setter refuses more than 31 characters.
    dropKeys({"port.alias"});
    machine_->rewrite(machine_->content() + settingstest::portKey(0, 0, "port.alias") + "=" + std::string(40, 'q') +
                      "\n");
    char buffer[32];
    EXPECT_EQ(cnaGetPortAlias(port_, buffer, sizeof buffer), CNA_STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(std::string(buffer), std::string(31, 'q'));
}

TEST_F(PortAliasTest, EachPortHasItsOwnAlias) {
    CNA_HANDLE other = 0;
    ASSERT_EQ(cnaOpenPortByAdapter(adapter_, 1, &other), CNA_STATUS_OK);
    ASSERT_EQ(cnaSetPortAlias(other, "second"), CNA_STATUS_OK);
    // Port 0 must still have the alias from the fixture's file after the write to port 1.
    EXPECT_EQ(portValue("port.alias"), "alias0");
    EXPECT_EQ(machine_->value(settingstest::portKey(0, 1, "port.alias")), "second");
    char buffer[32];
    EXPECT_EQ(cnaGetPortAlias(kBogusHandle, buffer, sizeof buffer), CNA_STATUS_INVALID_HANDLE);
    // With acceptable text the handle decides the status; with refused text the text does, as in
    // RefusedTextsWriteNothing.
    EXPECT_EQ(cnaSetPortAlias(kBogusHandle, "x"), CNA_STATUS_INVALID_HANDLE);
}

}  // namespace
