// The typed accessors over a real file: conversions, statuses, log lines
// and what the setters leave in the file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "cnaDemo.h"
#include "propertiesKeys.h"
#include "properties_support.h"
#include "support/demo_fixture.h"
#include "support/test_env.h"

using namespace cna;

namespace {

using testenv::DemoMachine;
using HandlePtr = std::unique_ptr<AgentProperties, AgentPropertiesCloser>;
using propstest::giveToUnprivileged;

// One text as it stands after "k=" in the file, and the number cnaDemoGetU32 must make of it.
struct U32Case {
    const char* text;
    uint32_t expected;
};

TEST(PropertiesGetU32, AutomaticBaseAndCStyleConversion) {
    // The expected values are those of strtoul with base 0 and a 32-bit result. A leading 0x
    // selects hex and a leading 0 octal, so "010" is 8 and "09" stops before the 9 and gives 0.
    // Overflow saturates at 0xFFFFFFFF, while a minus sign wraps within 32 bits, so "-5" gives
    // 4294967291. Text without digits is 0 and still CNA_STATUS_OK.
    const U32Case cases[] = {
        {"5", 5},
        {"0x10", 16},
        {"010", 8},
        {"0X1f", 31},
        {"12abc", 12},
        {"abc", 0},
        {"09", 0},
        {" 7", 7},
        {"+3", 3},
        {"-1", 0xFFFFFFFFu},
        {"-5", 0xFFFFFFFBu},
        {"4294967295", 0xFFFFFFFFu},
        {"4294967296", 0xFFFFFFFFu},
        {"0x", 0},
        {"- 5", 0},
        {"+-5", 0},
    };
    for (const auto& c : cases) {
        DemoMachine machine(std::string("k=") + c.text + "\n");
        // No row expects 77, so a getter that returns OK without storing a value fails the test.
        uint32_t value = 77;
        EXPECT_EQ(cnaDemoGetU32(nullptr, "k", &value), CNA_STATUS_OK) << c.text;
        EXPECT_EQ(value, c.expected) << c.text;
    }
}

TEST(PropertiesGetU64, SixtyFourBitsWide) {
    // The value of a is 2^32, which a 32-bit conversion could not hold. The value of c is one
    // above UINT64_MAX and saturates, while -1 wraps round to the same number.
    DemoMachine machine("a=0x100000000\nb=18446744073709551615\nc=18446744073709551616\nd=-1\n");
    const std::pair<const char*, uint64_t> cases[] = {
        {"a", 0x100000000ull}, {"b", UINT64_MAX}, {"c", UINT64_MAX}, {"d", UINT64_MAX}};
    for (const auto& [key, expected] : cases) {
        uint64_t value = 1;
        EXPECT_EQ(cnaDemoGetU64(nullptr, key, &value), CNA_STATUS_OK);
        EXPECT_EQ(value, expected) << key;
    }
}

TEST(PropertiesGetBool, WordsAnyCaseThenDecimal) {
    // Only the whole words true and false count, in any case. Other text is read as decimal and a
    // nonzero number gives 1: "0x10" stops at the x with 0, and "truex" has no digits. The
    // carriage return in the last row stands for a line ending in CR LF and must not spoil the
    // word.
    const std::pair<const char*, uint8_t> cases[] = {{"TRUE", 1}, {"true", 1}, {"False", 0}, {"FALSE", 0},
                                                     {"2", 1},    {"abc", 0},  {"0", 0},     {"1", 1},
                                                     {"-1", 1},   {"0x10", 0}, {"truex", 0}, {"true\r", 1}};
    for (const auto& [text, expected] : cases) {
        DemoMachine machine(std::string("b=") + text + "\n");
        uint8_t value = 9;
        EXPECT_EQ(cnaDemoGetBool(nullptr, "b", &value), CNA_STATUS_OK) << text;
        EXPECT_EQ(value, expected) << text;
    }
}

TEST(PropertiesGetMAC, TwelveHexDigitsOnly) {
    propstest::LogCapture log;
    DemoMachine machine(
        "m=0011aabbccdd\nu=0011AABBCCDD\ncolons=00:11:aa:bb:cc:dd\nshort=0011aabbcc\nbad=0011aabbccdz\n");
    CNA_MACADDR mac;
    // The fill pattern shows which bytes the getter writes. A MAC has six bytes but the struct
    // holds eight, so the last two must come back as zero and not as 0x5a.
    std::memset(&mac, 0x5a, sizeof mac);
    ASSERT_EQ(cnaDemoGetMAC(nullptr, "m", &mac), CNA_STATUS_OK);
    const uint8_t expected[8] = {0x00, 0x11, 0xaa, 0xbb, 0xcc, 0xdd, 0, 0};
    EXPECT_EQ(std::memcmp(mac.bytes, expected, 8), 0);
    ASSERT_EQ(cnaDemoGetMAC(nullptr, "u", &mac), CNA_STATUS_OK);
    EXPECT_EQ(std::memcmp(mac.bytes, expected, 8), 0);

    const uint8_t zero[8] = {};
    // Three ways to miss the format: separators, ten digits instead of twelve, and twelve
    // characters ending in a non-hex z. The first digits of each are valid, so the zero check also
    // proves that no half-parsed address is left in the output.
    for (const char* key : {"colons", "short", "bad"}) {
        std::memset(&mac, 0x5a, sizeof mac);
        EXPECT_EQ(cnaDemoGetMAC(nullptr, key, &mac), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND) << key;
        EXPECT_EQ(std::memcmp(mac.bytes, zero, 8), 0) << key;
    }
    EXPECT_TRUE(log.has("Property colons value \"00:11:aa:bb:cc:dd\" does not match format: \"xxxxxxxxxxxx\""));
}

TEST(PropertiesGetWWN, SixteenHexDigitsOnly) {
    propstest::LogCapture log;
    // The second value has only 14 digits, one byte short of a WWN.
    DemoMachine machine("w=2000000e1e010203\nshort=2000000e1e0102\n");
    CNA_WWN wwn;
    ASSERT_EQ(cnaDemoGetWWN(nullptr, "w", &wwn), CNA_STATUS_OK);
    // Digit pairs go into the bytes in text order, so the leading "20" is byte 0.
    const uint8_t expected[8] = {0x20, 0x00, 0x00, 0x0e, 0x1e, 0x01, 0x02, 0x03};
    EXPECT_EQ(std::memcmp(wwn.bytes, expected, 8), 0);
    EXPECT_EQ(cnaDemoGetWWN(nullptr, "short", &wwn), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
    EXPECT_TRUE(log.has("Property short value \"2000000e1e0102\" does not match format: \"xxxxxxxxxxxxxxxx\""));
}

TEST(PropertiesGetIPAddr, KindsAndSilentMissingKey) {
    propstest::LogCapture log;
    // A value that is no address, such as hello, is not an error: the call returns OK and reports
    // it through the kind. Only a key that is absent gives a failure status.
    DemoMachine machine("v4=10.0.0.1\nv6=fe80::1\nnone=hello\n");
    CNA_IPADDR ip;
    ASSERT_EQ(cnaDemoGetIPAddr(nullptr, "v4", &ip), CNA_STATUS_OK);
    EXPECT_EQ(ip.kind, CNA_IPADDR_KIND_IPV4);
    const uint8_t v4[4] = {10, 0, 0, 1};
    EXPECT_EQ(std::memcmp(ip.address, v4, 4), 0);
    ASSERT_EQ(cnaDemoGetIPAddr(nullptr, "v6", &ip), CNA_STATUS_OK);
    EXPECT_EQ(ip.kind, CNA_IPADDR_KIND_IPV6);
    EXPECT_EQ(ip.address[0], 0xfe);
    EXPECT_EQ(ip.address[15], 0x01);
    ASSERT_EQ(cnaDemoGetIPAddr(nullptr, "none", &ip), CNA_STATUS_OK);
    EXPECT_EQ(ip.kind, CNA_IPADDR_KIND_NONE);
    // Clearing here limits the check below to what the lookup of the missing key logs. Unlike the
    // string getter, this one must stay silent about it.
    log.clear();
    EXPECT_EQ(cnaDemoGetIPAddr(nullptr, "missing", &ip), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
    EXPECT_FALSE(log.has("was not found"));
}

TEST(PropertiesGetString, CutCopyAndStatuses) {
    propstest::LogCapture log;
    DemoMachine machine("s=abcd\nempty=\ncrlf=x\r\n");
    char buffer[8];
    // The size counts the terminating zero. Four bytes therefore hold "abc" and the call reports
    // the cut, while five bytes are just enough for "abcd".
    EXPECT_EQ(cnaDemoGetString(nullptr, "s", buffer, 4), CNA_STATUS_BUFFER_TOO_SMALL);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_TRUE(log.has("Property s value too large for 4 char buffer"));
    EXPECT_EQ(cnaDemoGetString(nullptr, "s", buffer, 5), CNA_STATUS_OK);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(cnaDemoGetString(nullptr, "crlf", buffer, 8), CNA_STATUS_OK);
    EXPECT_STREQ(buffer, "x");

    // The old text makes it visible that the getter empties the buffer when it fails. A key with
    // nothing after its '=' is treated like a key that is absent, with the same status and log
    // line.
    std::strcpy(buffer, "junk");
    EXPECT_EQ(cnaDemoGetString(nullptr, "empty", buffer, 8), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
    EXPECT_STREQ(buffer, "");
    EXPECT_TRUE(log.has("Property empty was not found"));
    EXPECT_EQ(cnaDemoGetString(nullptr, "nothere", buffer, 8), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
    EXPECT_TRUE(log.has("Property nothere was not found"));
}

TEST(PropertiesSetters, ReplaceInPlaceKeepsOrder) {
    // The line of b ends in CR LF. Replacing a value rewrites the whole line, so the carriage
    // return goes away while the other lines and their order stay.
    DemoMachine machine("a=1\nb=2\r\nc=3\n");
    EXPECT_EQ(cnaDemoSetU32(nullptr, "b", 7, 0), CNA_STATUS_OK);
    EXPECT_EQ(machine.content(), "a=1\nb=7\nc=3\n");
    EXPECT_EQ(cnaDemoSetU64(nullptr, "c", 18446744073709551615ull), CNA_STATUS_OK);
    // SetBool stores the digit 1, not the word true, so the line of a reads as before.
    EXPECT_EQ(cnaDemoSetBool(nullptr, "a", 1), CNA_STATUS_OK);
    EXPECT_EQ(machine.content(), "a=1\nb=7\nc=18446744073709551615\n");
    EXPECT_EQ(cnaDemoSetString(nullptr, "b", "text with blanks", 0), CNA_STATUS_OK);
    EXPECT_EQ(machine.content(), "a=1\nb=text with blanks\nc=18446744073709551615\n");
}

TEST(PropertiesSetters, CreateAppendsWithLineFeedFix) {
    // The last line has no line feed. The append must add one first, or the new key would run into
    // the old value as "b=2z=5".
    DemoMachine machine("a=1\nb=2");
    EXPECT_EQ(cnaDemoSetU32(nullptr, "z", 5, 1), CNA_STATUS_OK);
    EXPECT_EQ(machine.content(), "a=1\nb=2\nz=5\n");
    // Only the first six bytes belong to the address. The two 0x99 bytes must not reach the file,
    // and the hex digits are written in lower case whatever the source looks like.
    CNA_MACADDR mac = {{0x00, 0x0e, 0x1e, 0xAB, 0xcd, 0xEF, 0x99, 0x99}};
    EXPECT_EQ(cnaDemoSetMAC(nullptr, "m", &mac, 1), CNA_STATUS_OK);
    EXPECT_EQ(cnaDemoSetString(nullptr, "s", "hello", 1), CNA_STATUS_OK);
    EXPECT_EQ(machine.content(), "a=1\nb=2\nz=5\nm=000e1eabcdef\ns=hello\n");
}

TEST(PropertiesSetters, MissingKeyWithoutCreate) {
    propstest::LogCapture log;
    const std::string original = "a=1\n";
    DemoMachine machine(original);
    // SetString differs from the other setters here: a missing key without the create flag is
    // reported as OK, with no log line, although nothing is written.
    EXPECT_EQ(cnaDemoSetString(nullptr, "x", "v", 0), CNA_STATUS_OK);
    EXPECT_FALSE(log.has("was not found"));
    CNA_MACADDR mac = {};
    struct Case {
        const char* name;
        uint32_t status;
    };
    // The setters run while this array is being filled, in the order of the rows. By the time the
    // loop compares the statuses, all four calls have already been made.
    const Case cases[] = {
        {"SetU32", cnaDemoSetU32(nullptr, "x", 1, 0)},
        {"SetU64", cnaDemoSetU64(nullptr, "x", 1)},
        {"SetBool", cnaDemoSetBool(nullptr, "x", 1)},
        {"SetMAC", cnaDemoSetMAC(nullptr, "x", &mac, 0)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.status, CNA_STATUS_DEMO_PROPERTY_NOT_FOUND) << c.name;
    EXPECT_TRUE(log.has("Property x was not found"));
    EXPECT_EQ(machine.content(), original);
}

TEST(PropertiesSetters, RefuseTextsThatWouldBreakTheFile) {
    const std::string original = "alias=old\n";
    DemoMachine machine(original);
    // Each text holds a line feed, a carriage return or an '='. Written as it is, the first one
    // would add a second line that sets host.demomode.
    for (const char* text : {"a\nhost.demomode=1", "a\rb", "a=b", "=", "\n"}) {
        EXPECT_EQ(cnaDemoSetString(nullptr, "alias", text, 1), CNA_STATUS_OUT_OF_RANGE) << text;
        // The create flag is set, so the refusal must come before the append as well as before a
        // replace.
        EXPECT_EQ(cnaDemoSetString(nullptr, "new", text, 1), CNA_STATUS_OUT_OF_RANGE) << text;
    }
    EXPECT_EQ(machine.content(), original);
    // Empty text is allowed and keeps the key in the file, though the string getter then reports
    // such a key as not found.
    EXPECT_EQ(cnaDemoSetString(nullptr, "alias", "", 1), CNA_STATUS_OK);
    EXPECT_EQ(machine.content(), "alias=\n");
}

TEST(PropertiesFile, MissingFileGives12AndIsNeverCreated) {
    propstest::LogCapture log;
    std::string dir = testenv::makeTempDir("props");
    // The directory exists but the file does not. The create flag of the setters below adds a
    // missing key, never a missing file.
    std::string path = dir + "/agent.properties";
    ::setenv("NETZELAPI_PROPERTIES_FILE", path.c_str(), 1);
    uint32_t value = 5;
    char buffer[4];
    EXPECT_EQ(cnaDemoGetU32(nullptr, "k", &value), CNA_STATUS_ACCESS_DENIED);
    // The getter resets the output to 0 when the file cannot be opened, so the earlier 5 must be
    // gone.
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(cnaDemoGetString(nullptr, "k", buffer, sizeof buffer), CNA_STATUS_ACCESS_DENIED);
    EXPECT_EQ(cnaDemoSetU32(nullptr, "k", 1, 1), CNA_STATUS_ACCESS_DENIED);
    EXPECT_EQ(cnaDemoSetString(nullptr, "k", "v", 1), CNA_STATUS_ACCESS_DENIED);
    EXPECT_EQ(cnaDemoOpenProperties(), nullptr);
    EXPECT_NE(::access(path.c_str(), F_OK), 0);
    EXPECT_TRUE(log.has("errno 2 opening file " + path));
    EXPECT_TRUE(log.has("Failed to open preference file (" + path + ")"));
    ::unsetenv("NETZELAPI_PROPERTIES_FILE");
}

TEST(PropertiesFile, ReadOnlyFileGives12) {
    DemoMachine machine("k=1\n");
    ::chmod(machine.dir().c_str(), 0755);
    giveToUnprivileged(machine.path());
    // Root passes permission checks regardless of the mode, so this has to run as an unprivileged
    // user. The return value tells which call was not denied: 1 for the getter, 2 for the setter,
    // 0 when both were.
    auto check = []() -> int {
        uint32_t value = 0;
        if (cnaDemoGetU32(nullptr, "k", &value) != CNA_STATUS_ACCESS_DENIED) return 1;
        if (cnaDemoSetU32(nullptr, "k", 2, 0) != CNA_STATUS_ACCESS_DENIED) return 2;
        return 0;
    };
    ::chmod(machine.path().c_str(), 0644);
    // Control run: with mode 0644 the getter succeeds and check returns 1. This ties the denials
    // in the next run to the mode and not to the location or the owner.
    ASSERT_NE(propstest::runUnprivileged(check), 0) << "a writable file must be readable";
    ::chmod(machine.path().c_str(), 0444);
    // Mode 0444 still permits reading, yet the getter is denied too: opening the properties
    // requires write access even for a lookup.
    EXPECT_EQ(propstest::runUnprivileged(check), 0);
    EXPECT_EQ(machine.content(), "k=1\n");
}

TEST(PropertiesFile, ReplaceKeepsOwnerGroupAndMode) {
    DemoMachine machine("k=1\n");
    giveToUnprivileged(machine.path());
    ASSERT_EQ(::chmod(machine.path().c_str(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(::stat(machine.path().c_str(), &before), 0);
    ASSERT_EQ(cnaDemoSetU32(nullptr, "k", 2, 0), CNA_STATUS_OK);
    struct stat after {};
    ASSERT_EQ(::stat(machine.path().c_str(), &after), 0);
    // A new inode shows that a new file took the place of the old one. Such a file starts with the
    // owner and mode of the process that creates it, so these have to be carried over explicitly.
    EXPECT_NE(after.st_ino, before.st_ino) << "expected a replace by rename";
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    // The mask drops the file type bits and keeps the permission, setuid, setgid and sticky bits.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(machine.content(), "k=2\n");
}

TEST(PropertiesFile, UnwritableDirectoryFallsBackToInPlaceOverwrite) {
    // Shrinking a value of 100 characters to "short" makes the file smaller. An overwrite in place
    // must therefore also cut the file, or the tail of the old contents would remain after the new
    // end.
    DemoMachine machine("a=1\nlong=" + std::string(100, 'x') + "\nb=2\n");
    giveToUnprivileged(machine.path());
    // Without write permission on the directory no temporary file can be created or renamed there,
    // while the file itself stays writable for its owner.
    ASSERT_EQ(::chmod(machine.dir().c_str(), 0555), 0);
    ino_t before = propstest::inodeOf(machine.path());
    int failed = propstest::runUnprivileged([&]() -> int {
        if (cnaDemoSetString(nullptr, "long", "short", 0) != CNA_STATUS_OK) return 1;
        if (cnaDemoSetU32(nullptr, "c", 3, 1) != CNA_STATUS_OK) return 2;
        return 0;
    });
    ::chmod(machine.dir().c_str(), 0755);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(machine.content(), "a=1\nlong=short\nb=2\nc=3\n");
    // The same inode proves that the existing file was overwritten and not replaced.
    EXPECT_EQ(propstest::inodeOf(machine.path()), before);
}

TEST(PropertiesFile, SymlinkedFileIsReplacedAtItsTarget) {
    DemoMachine machine("k=1\n");
    // The link lies in a directory of its own, apart from its target.
    std::string link = testenv::makeTempDir("link") + "/agent.properties";
    ASSERT_EQ(::symlink(machine.path().c_str(), link.c_str()), 0);
    ::setenv("NETZELAPI_PROPERTIES_FILE", link.c_str(), 1);
    ASSERT_EQ(cnaDemoSetU32(nullptr, "k", 2, 0), CNA_STATUS_OK);
    struct stat info {};
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    // lstat looks at the link itself. A rename onto the link's path would have turned it into a
    // regular file and left the target with k=1.
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(machine.content(), "k=2\n");
}

TEST(PropertiesHandle, SeesItsOwnWritesAfterTheFileWasReplaced) {
    DemoMachine machine("a=1\nb=2\n");
    HandlePtr handle(cnaDemoOpenProperties());
    ASSERT_NE(handle, nullptr);
    uint32_t value = 0;
    ASSERT_EQ(cnaDemoGetU32(handle.get(), "a", &value), CNA_STATUS_OK);
    EXPECT_EQ(value, 1u);
    ino_t before = propstest::inodeOf(machine.path());
    // The first write replaces the file while the handle is open. The second write and the lookups
    // below must work on the new file, since anything still tied to the old inode would miss them.
    ASSERT_EQ(cnaDemoSetU32(handle.get(), "a", 5, 0), CNA_STATUS_OK);
    ASSERT_EQ(cnaDemoSetU32(handle.get(), "c", 6, 1), CNA_STATUS_OK);
    EXPECT_NE(propstest::inodeOf(machine.path()), before);
    ASSERT_EQ(cnaDemoGetU32(handle.get(), "a", &value), CNA_STATUS_OK);
    EXPECT_EQ(value, 5u);
    ASSERT_EQ(cnaDemoGetU32(handle.get(), "c", &value), CNA_STATUS_OK);
    EXPECT_EQ(value, 6u);
    EXPECT_EQ(machine.content(), "a=5\nb=2\nc=6\n");
}

TEST(PropertiesHandle, ReadsOneParseOfTheFile) {
    DemoMachine machine("a=1\n");
    HandlePtr handle(cnaDemoOpenProperties());
    ASSERT_NE(handle, nullptr);
    uint32_t value = 0;
    ASSERT_EQ(cnaDemoGetU32(handle.get(), "a", &value), CNA_STATUS_OK);
    machine.rewrite("a=2\n");
    // The first lookup fixed what this handle sees, so it still answers 1 after the rewrite from
    // outside.
    ASSERT_EQ(cnaDemoGetU32(handle.get(), "a", &value), CNA_STATUS_OK);
    EXPECT_EQ(value, 1u);
    // Without a handle each access reads the file as it is now.
    ASSERT_EQ(cnaDemoGetU32(nullptr, "a", &value), CNA_STATUS_OK);
    EXPECT_EQ(value, 2u);
}

TEST(PropertiesHandle, WriteMergesWithTheFileAsItIsNow) {
    DemoMachine machine("a=1\n");
    HandlePtr handle(cnaDemoOpenProperties());
    uint32_t value = 0;
    ASSERT_EQ(cnaDemoGetU32(handle.get(), "a", &value), CNA_STATUS_OK);
    machine.rewrite("a=1\nother=9\n");  // another program's edit
    // The write starts from the file on disk and not from the handle's earlier parse, which lacks
    // other=9 and would erase it. Afterwards the handle knows the foreign key as well.
    ASSERT_EQ(cnaDemoSetU32(handle.get(), "a", 3, 0), CNA_STATUS_OK);
    EXPECT_EQ(machine.content(), "a=3\nother=9\n");
    ASSERT_EQ(cnaDemoGetU32(handle.get(), "other", &value), CNA_STATUS_OK);
    EXPECT_EQ(value, 9u);
}

TEST(PropertiesRaw, FindAndWrite) {
    DemoMachine machine("a=b=c\nk=\n");
    HandlePtr handle(cnaDemoOpenFile(machine.path().c_str()));
    ASSERT_NE(handle, nullptr);
    // The line a=b=c also answers to the key b, with the text after the second '='.
    EXPECT_EQ(cnaDemoFindProperty(handle.get(), "b"), std::optional<std::string>("c"));
    // An empty value is reported as no value, but the write below still finds the line and fills
    // it instead of adding a second one.
    EXPECT_EQ(cnaDemoFindProperty(handle.get(), "k"), std::nullopt);
    EXPECT_EQ(cnaDemoWriteProperty(handle.get(), "k", "v"), 0);
    EXPECT_EQ(cnaDemoFindProperty(handle.get(), "k"), std::optional<std::string>("v"));
    EXPECT_EQ(machine.content(), "a=b=c\nk=v\n");
}

TEST(PropertiesRaw, WriteFailureLeavesFileAndReports) {
    propstest::LogCapture log;
    DemoMachine machine("k=1\n");
    HandlePtr handle(cnaDemoOpenFile(machine.path().c_str()));
    ASSERT_NE(handle, nullptr);
    // The handle stays open while its path disappears. A write needs the file at that path, so it
    // fails and must not bring the file back.
    ASSERT_EQ(::unlink(machine.path().c_str()), 0);
    EXPECT_EQ(cnaDemoWriteProperty(handle.get(), "k", "2"), -1);
    // The typed setter turns the failed write into "property not found", even with the create flag
    // set.
    EXPECT_EQ(cnaDemoSetU32(handle.get(), "k", 2, 1), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
    EXPECT_TRUE(log.has("Failed to read preference file!"));
    EXPECT_NE(::access(machine.path().c_str(), F_OK), 0);
}

TEST(PropertiesKeys, Grammar) {
    EXPECT_EQ(keys::adapter(3, "port.count"), "host.cna.ethernet.hba.3.port.count");
    EXPECT_EQ(keys::port(0, 1, "mac.address"), "host.cna.ethernet.hba.0.port.1.mac.address");
    // The largest 32-bit index must be printed as unsigned; as a signed number it would read -1.
    EXPECT_EQ(keys::port(4294967295u, 12, "stats.gmac.rxPkts"),
              "host.cna.ethernet.hba.4294967295.port.12.stats.gmac.rxPkts");
    EXPECT_EQ(keys::fcPort(1, 0, "wwnn"), "host.cna.fc.hba.1.port.0.wwnn");
}

}  // namespace
