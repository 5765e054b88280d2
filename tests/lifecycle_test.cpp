/*
 * Checks the calls around the library's loaded state: loading, unloading, the version text, status
 * texts, freeing memory and closing adapters. The loaded state is shared by the whole process, and
 * some tests leave the library loaded while others begin by expecting NOT_LOADED, so those must
 * start with the library unloaded. Status texts and freeing null work without a load.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "netzelapi.h"

TEST(Version, BufferSizes) {
    char buffer[16];
    EXPECT_EQ(cnaGetVersion(buffer, sizeof buffer), CNA_STATUS_NOT_LOADED);
    ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);

    std::memset(buffer, 'x', sizeof buffer);
    // The text has 8 characters, so 9 bytes are the smallest size that fits it with its
    // terminator. One byte less still gives a terminated text, cut to 7 characters, along with the
    // error status.
    EXPECT_EQ(cnaGetVersion(buffer, 9), CNA_STATUS_OK);
    EXPECT_STREQ(buffer, "00.00.61");

    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(cnaGetVersion(buffer, 8), CNA_STATUS_BUFFER_TOO_SMALL);
    EXPECT_STREQ(buffer, "00.00.6");

    EXPECT_EQ(cnaGetVersion(buffer, 1), CNA_STATUS_BUFFER_TOO_SMALL);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(cnaGetVersion(nullptr, 9), CNA_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(cnaGetVersion(buffer, 0), CNA_STATUS_INVALID_PARAMETER);
}

TEST(Lifecycle, LoadDoesNotNestAndFreeUnloads) {
    char buffer[16];
    EXPECT_EQ(cnaFreeLibrary(), CNA_STATUS_OK);  // before any load
    EXPECT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
    EXPECT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
    // Two loads are undone by this one free: loads are not counted, as the NOT_LOADED answer that
    // follows shows.
    EXPECT_EQ(cnaFreeLibrary(), CNA_STATUS_OK);
    EXPECT_EQ(cnaGetVersion(buffer, sizeof buffer), CNA_STATUS_NOT_LOADED);
    EXPECT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
    EXPECT_EQ(cnaGetVersion(buffer, sizeof buffer), CNA_STATUS_OK);
}

TEST(StatusDescription, EveryCodeHasItsText) {
    struct Case {
        uint32_t code;
        const char* text;
    };
    const Case cases[] = {
        {0, "No Error"},
        {1, "Function parameter check failed, ie: null target pointer"},
        {2, "Data is too large to fit into supplied buffer."},
        {4, "Function not available for a non-tavlek port"},
        {11, "Library must be Loaded before any other functions are called"},
        {25, "DEMO Mode: property not found in DEMO file"},
        {29, "Function is not supported by this hardware/driver/api stack"},
        {35, "Unable to find and execute file tvnic.exe"},
        {36, "Unable to read a tvnic -wparam value"},
        {37, "Undefined error"},
        {38, "Undefined error"},
        {4294967295u, "Undefined error"},
    };
    for (const auto& c : cases) EXPECT_STREQ(cnaGetStatusDescription(c.code), c.text) << c.code;
    // Codes 0 to 36 each need a text other than the undefined one, which starts at 37.
    for (uint32_t code = 0; code < 37; ++code) {
        ASSERT_NE(cnaGetStatusDescription(code), nullptr);
        EXPECT_STRNE(cnaGetStatusDescription(code), "Undefined error") << code;
    }
}

TEST(FreeMem, NullIsAcceptedWithoutLoad) { EXPECT_EQ(cnaFreeMem(nullptr), CNA_STATUS_OK); }

TEST(CloseAdapter, NotLoadedAndUnknownHandle) {
    EXPECT_EQ(cnaCloseAdapter(1), CNA_STATUS_NOT_LOADED);
    ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
    EXPECT_EQ(cnaCloseAdapter(1), CNA_STATUS_INVALID_HANDLE);
}
