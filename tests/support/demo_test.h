// The library loaded on a demo machine for one test, with the keys and
// addresses of that machine, edits of its file and a captured event log;
// and the library loaded outside demo mode beside a file it must not touch.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "netzelapi.h"
#include "support/demo_fixture.h"

namespace testenv {

// Keys of the demo machine's file.
std::string hbaKey(int adapter, const std::string& suffix);
std::string portKey(int adapter, int port, const std::string& suffix);
std::string fcKey(int adapter, int port, const std::string& suffix);

// The addresses demoMachineText gives adapter a, port p.
CNA_MACADDR macOf(int a, int p);
CNA_WWN wwpnOf(int a, int p);
CNA_WWN wwnnOf(int a);
std::string serialOf(int a);

// `text` with the value of the first line of `key` replaced (the line stays
// where it was), or with "key=value" appended.
std::string withValue(const std::string& text, const std::string& key, const std::string& value);
// All lines of `text` but those whose key is one of `keys` or, for keys
// ending in "*", starts with it.
std::string withoutKeys(const std::string& text, const std::vector<std::string>& keys);

// Whether every byte of the block is `value`.
bool allBytes(const void* data, size_t size, unsigned char value);
inline bool allZero(const void* data, size_t size) { return allBytes(data, size, 0); }

// A handle number the library never hands out.
constexpr CNA_HANDLE kBogusHandle = 0x7fff0001u;

// The event log in a file of its own, from `filter` up (0: every level).
class LogCapture {
public:
    explicit LogCapture(uint32_t filter = 0);
    std::string text() const;
    bool has(const std::string& text) const { return this->text().find(text) != std::string::npos; }
    void clear() const;

private:
    std::string path_;
};

// A loaded demo library; the test loads it with the file it needs.
class DemoTest : public ::testing::Test {
protected:
    // Two adapters of two ports each, plus `extra` lines.
    void load(const std::string& extra = "") { loadText(demoMachineText(2, 2) + extra); }
    void load(const std::string& base, const std::string& extra) { loadText(base + extra); }
    // Exactly `text`; a machine loaded before is dropped first.
    void loadText(const std::string& text);
    void TearDown() override { cnaFreeLibrary(); }

    std::string value(const std::string& key, bool* found = nullptr) const { return machine_->value(key, found); }
    bool has(const std::string& key) const;
    void rewrite(const std::string& text) const { machine_->rewrite(text); }
    std::string content() const { return machine_->content(); }

    CNA_HANDLE openAdapter(uint32_t position);
    // Port p of adapter a, found by its permanent address.
    CNA_HANDLE openPort(uint32_t a, uint32_t p);
    // Port p of adapter a, opened through a handle of the adapter.
    CNA_HANDLE openPortByAdapter(uint32_t a, uint32_t p);

    std::unique_ptr<DemoMachine> machine_;
};

// A loaded library outside demo mode: no demo switch in the current
// directory, and a data file (`text`, by default the demo machine without
// its switch) that the library must leave alone.
class NormalModeTest : public ::testing::Test {
protected:
    NormalModeTest();
    explicit NormalModeTest(std::string text) : text_(std::move(text)) {}
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<DemoMachine> machine_;
    std::string text_;
    std::string original_;
};

}  // namespace testenv
