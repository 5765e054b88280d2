/*
 * Gives tests the keys and addresses that demoMachineText() writes, edits such text, and loads the
 * library on the result. A test can change the text with withValue() or withoutKeys(), pass it to
 * loadText(), and compare the library's answers with macOf(), wwpnOf() and the others. These
 * repeat the generator's sums, so both sides must change together. NormalModeTest instead keeps
 * the file's first state and compares it at the end.
 */
#include "support/demo_test.h"

#include <sstream>

#include "support/test_env.h"

namespace testenv {

std::string hbaKey(int adapter, const std::string& suffix) {
    return "host.cna.ethernet.hba." + std::to_string(adapter) + "." + suffix;
}

std::string portKey(int adapter, int port, const std::string& suffix) {
    return hbaKey(adapter, "port." + std::to_string(port) + "." + suffix);
}

std::string fcKey(int adapter, int port, const std::string& suffix) {
    return "host.cna.fc.hba." + std::to_string(adapter) + ".port." + std::to_string(port) + "." + suffix;
}

// The casts keep one byte, while the generator's %02x prints more digits for larger numbers, so
// the two agree only while 0x10 + a * 16 + p is at most 255, for example up to a = 14, p = 15.
CNA_MACADDR macOf(int a, int p) {
    return CNA_MACADDR{{0x00, 0x0e, 0x1e, static_cast<uint8_t>(a), static_cast<uint8_t>(p),
                        static_cast<uint8_t>(0x10 + a * 16 + p), 0, 0}};
}

CNA_WWN wwpnOf(int a, int p) {
    return CNA_WWN{{0x20, 0x00, 0x00, 0x0e, 0x1e, static_cast<uint8_t>(a), static_cast<uint8_t>(p),
                    static_cast<uint8_t>(0x10 + a * 16 + p)}};
}

CNA_WWN wwnnOf(int a) { return CNA_WWN{{0x10, 0x00, 0x00, 0x0e, 0x1e, static_cast<uint8_t>(a), 0, 0}}; }

std::string serialOf(int a) { return "SN" + std::to_string(1000 + a); }

std::string withValue(const std::string& text, const std::string& key, const std::string& value) {
    std::istringstream in(text);
    std::string result;
    std::string line;
    bool replaced = false;
    while (std::getline(in, line)) {
        if (!replaced && line.rfind(key + "=", 0) == 0) {
            line = key + "=" + value;
            replaced = true;
        }
        // getline drops the line end and each line gets one back, so the appended key starts on a
        // line of its own even when the text had no final newline.
        result += line + "\n";
    }
    if (!replaced) result += key + "=" + value + "\n";
    return result;
}

std::string withoutKeys(const std::string& text, const std::vector<std::string>& keys) {
    std::istringstream in(text);
    std::string result;
    std::string line;
    while (std::getline(in, line)) {
        bool drop = false;
        for (const std::string& key : keys) {
            // "host.cna.ethernet.hba.1.*" drops each line that begins with the part before the
            // star; a lone "*" drops every line. A key without a star must match up to the "=".
            if (!key.empty() && key.back() == '*')
                drop = drop || line.rfind(key.substr(0, key.size() - 1), 0) == 0;
            else
                drop = drop || line.rfind(key + "=", 0) == 0;
        }
        if (!drop) result += line + "\n";
    }
    return result;
}

bool allBytes(const void* data, size_t size, unsigned char value) {
    auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != value) return false;
    return true;
}

LogCapture::LogCapture(uint32_t filter) : path_(makeTempDir("log") + "/cna.log") {
    cnaSetEventLogFile(path_.c_str());
    cnaSetEventLogFilter(filter);
}

std::string LogCapture::text() const { return readFile(path_); }

void LogCapture::clear() const { writeFile(path_, ""); }

void DemoTest::loadText(const std::string& text) {
    // The old machine restores the directory and the file setting as it
    // goes, so it must go before the new one takes them.
    machine_.reset();
    machine_ = std::make_unique<DemoMachine>(text);
    // A failed ASSERT leaves only this function; the calling test goes on unless it checks for a
    // fatal failure.
    ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
}

bool DemoTest::has(const std::string& key) const {
    bool found = false;
    machine_->value(key, &found);
    return found;
}

CNA_HANDLE DemoTest::openAdapter(uint32_t position) {
    // EXPECT is used because ASSERT needs a function that returns void.
    CNA_HANDLE handle = 0;
    EXPECT_EQ(cnaOpenAdapter(position, &handle), CNA_STATUS_OK);
    return handle;
}

CNA_HANDLE DemoTest::openPort(uint32_t a, uint32_t p) {
    CNA_HANDLE handle = 0;
    EXPECT_EQ(cnaOpenPortByPhysMACAddr(macOf(static_cast<int>(a), static_cast<int>(p)), &handle), CNA_STATUS_OK);
    return handle;
}

CNA_HANDLE DemoTest::openPortByAdapter(uint32_t a, uint32_t p) {
    CNA_HANDLE adapterHandle = 0;
    CNA_HANDLE portHandle = 0;
    EXPECT_EQ(cnaOpenAdapter(a, &adapterHandle), CNA_STATUS_OK);
    EXPECT_EQ(cnaOpenPortByAdapter(adapterHandle, p, &portHandle), CNA_STATUS_OK);
    return portHandle;
}

NormalModeTest::NormalModeTest() {
    const std::string demoSwitch = "host.demomode=1\n";
    // Cuts by length alone, so the switch must stay the very first line that demoMachineText()
    // writes.
    text_ = demoMachineText(2, 2).substr(demoSwitch.size());
}

void NormalModeTest::SetUp() {
    machine_ = std::make_unique<DemoMachine>(text_);
    // Taken before the library is loaded, so that a write during loading shows up in TearDown()
    // too.
    original_ = machine_->content();
    ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
}

void NormalModeTest::TearDown() {
    EXPECT_EQ(machine_->content(), original_) << "the file was changed";
    cnaFreeLibrary();
}

}  // namespace testenv
