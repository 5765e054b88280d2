// The machine file: it reads back what it writes, refuses bad input with a
// clear reason, and the store shares it safely. Also the two texts the
// simulated WMI evaluates (WQL and object paths) and the driver buffers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "host/driver_buffers.h"
#include "host/machine_edit.h"
#include "host/model_io.h"
#include "host/store.h"
#include "host/wbem.h"
#include "host/wql.h"
#include "support/host_builder.h"
#include "support/test_env.h"

namespace {

// Writes the host, reads that text into a fresh Host and writes it again, so callers can compare
// two texts without needing an equality operator for Host. A field the writer left out would be
// absent from both texts and go unnoticed, which is why some tests also check fields directly.
// EXPECT is used because gtest's ASSERT macros work only in functions returning void; after a
// failed read the result is whatever back holds.
std::string roundTrip(const sim::Host& host) {
    std::string text = sim::writeModel(host);
    sim::Host back;
    std::string error;
    EXPECT_TRUE(sim::readModel(text, &back, &error)) << error;
    return sim::writeModel(back);
}

// Expects the read to fail and hands back its reason. If the text is accepted after all, the
// failure message prints it and the caller goes on with whatever error holds.
std::string readError(const std::string& text) {
    sim::Host host;
    std::string error;
    EXPECT_FALSE(sim::readModel(text, &host, &error)) << text;
    return error;
}

}  // namespace

TEST(SimModel, DefaultMachineReadsBackAsWritten) {
    sim::Host host = sim::defaultMachine();
    EXPECT_EQ(roundTrip(host), sim::writeModel(host));
}

TEST(SimModel, EveryKindOfObjectAndOddTextsReadBack) {
    testenv::Host h;
    h.adapter("SN1").ports(2);
    h.port("SN1/0").laa("02005E0053F0").counter("txPkts", 7).counter("counter88", 9).xgmacWidth(356);
    // Blanks at both ends, a quote and a backslash are the characters a plain "key = value" line
    // could lose or misread, so they force the writer to quote and escape.
    h.port("SN1/1").link(false).ndisName("  blank at both ends  ").description("quote \" and \\ backslash");
    h.team(1, 2, {"SN1/0", "SN1/1"}).vlan(10);
    h.foreign("lom", "Other Vendor NIC", "00:11:22:33:44:55").ipv4("10.0.0.2/8", "10.0.0.1").dns("10.0.0.53");
    // The length of 4 covers the three letters and the control byte 0x01, which must come back as
    // a byte and not as printable text.
    h.adapter("SN1").serial(std::string("TVK\x01", 4));
    h.agentService("C:\\Program Files\\Tavlek\\tvremote.exe");
    // The WMI instance name holds blanks and a comma, so it is quoted inside the fault's words to
    // stay one argument.
    h.fault("wmi.property MSNdis_VlanIdentifier \"Tavlek T7320 10GbE CNA, port 0\" NdisVlanId", "missing");
    // Here the quotes are in the fault's value: the list has two texts, a and "b c", and its own
    // quotes have to survive the quoting of the file.
    h.fault("registry.value SYSTEM\\CurrentControlSet\\Services\\TVGENet Start", "multi-sz:a \"b c\"");
    sim::Host& model = h.model();
    model.os.environment["ProgramFiles"] = "/opt";
    EXPECT_EQ(roundTrip(model), sim::writeModel(model));

    // The comparison above proves only that both texts agree. This second read looks at the fields
    // themselves, so a value dropped or altered on the way out is caught too.
    sim::Host back;
    std::string error;
    ASSERT_TRUE(sim::readModel(sim::writeModel(model), &back, &error)) << error;
    EXPECT_EQ(back.adapters[0].serial, std::string("TVK\x01", 4));
    EXPECT_EQ(back.findInterface("eth1")->ndisName, "  blank at both ends  ");
    EXPECT_EQ(back.findInterface("eth1")->description, "quote \" and \\ backslash");
    // The builder's name counter88 reaches the array slot with index 88, the same slot the xgmac
    // buffer test further down fills directly.
    EXPECT_EQ(back.findPort("SN1/0")->xgmac[88], 9u);
    EXPECT_EQ(back.faults.entries().size(), 2u);
}

TEST(SimModel, BadInputIsRefusedWithItsReason) {
    const std::string f = "format = 1\n";
    struct Case {
        std::string text;
        std::string reason;
    };
    // Each text breaks one rule, and the reason is only a part of the full message. The last row
    // needs its explicit length of 22: 5 bytes for "[os]\n", 13 for "system-dir = ", then a, NUL,
    // b and the newline. Built from a bare literal, the string would end at the NUL and the case
    // would test nothing.
    const Case cases[] = {
        {"", "no 'format = 1' line"},
        {"[os]\nmajor = 6\n", "must begin with 'format = 1'"},
        {"format = 2\n", "written by a newer version"},
        {f + "[bogus]\n", "line 2: unknown section 'bogus'"},
        {f + "[adapter]\n", "line 2: [adapter] needs one name"},
        {f + "[os extra]\n", "takes no name"},
        {f + "[os]\nmajor = six\n", "line 3: bad value 'six' for 'major'"},
        {f + "[os]\nshoe-size = 9\n", "line 3: unknown key 'shoe-size'"},
        {f + "[os]\nmajor = 5\nmajor = 6\n", "line 4: 'major' given twice"},
        {f + "[os]\n[os]\n", "section [os] given twice"},
        {f + "[os]\njust words\n", "line 3: expected 'key = value'"},
        {f + "[os]\nsystem-dir = \"unterminated\n", "line 3: unterminated quoted text"},
        {f + "[os]\nsystem-dir = \"bad \\q escape\"\n", "unknown escape"},
        {f + "[port A/0]\n", "port A/0 names no adapter 'A'"},
        {f + "[adapter A]\n[port A/x]\n", "a port is named <adapter>/<index>"},
        {f + "[interface i]\nkind = port\nguid = {1}\nport = A/0\n", "names no port 'A/0'"},
        {f + "[interface i]\nkind = port\n", "interface i: no guid"},
        {f + "[interface i]\nkind = wormhole\n", "bad value 'wormhole' for 'kind'"},
        {f + "[interface a]\nguid = {X}\nkind = foreign\n[interface b]\nguid = {x}\nkind = foreign\n",
         "guid {x} is used twice"},
        {f + "[interface t]\nguid = {T}\nkind = team\nmembers = A/0\n", "member 'A/0' is no port"},
        {f + "[interface v]\nguid = {V}\nkind = vlan\ncarrier = nowhere\n", "the carrier 'nowhere' is no team or port"},
        {f + "[faults]\nwmi.bogus X = 1\n", "unknown fault area 'wmi.bogus'"},
        {f + "[faults]\nwmi.query = empty\n", "wmi.query takes 1 argument(s)"},
        {f + "[faults]\nwmi.query Win32_NetworkAdapter = sometimes\n", "is not a value of wmi.query"},
        {f + "[faults]\nwmi.property C * P = dword:1\n", "'dword' is not a WMI value type"},
        {f + "[faults]\nregistry.value K V = i4:1\n", "'i4' is not a registry value type"},
        {f + std::string("[os]\nsystem-dir = a\0b\n", 22), "NUL byte"},
    };
    // The message after << is evaluated only when the check fails, so the second parse costs
    // nothing in a passing run.
    for (const auto& c : cases) EXPECT_NE(readError(c.text).find(c.reason), std::string::npos) << readError(c.text);
    // The filler alone is as long as the limit, and the 11 bytes of the format line push the text
    // over it. A line of '#' is a comment, so size is the only thing left to object to.
    EXPECT_NE(readError(f + std::string(sim::kMaxModelBytes, '#')).find("larger than 16 MiB"), std::string::npos);
}

TEST(SimModel, HandWrittenMachineWithDefaults) {
    // The ports are listed in the order 1, 0 and their addresses use two spellings, with dashes
    // and as bare digits. No parameters and no driver section are given, so the checks on those
    // see the reader's defaults.
    const std::string text =
        "format = 1\n"
        "# a comment\n"
        "[adapter SN9]\n"
        "[port SN9/1]\n"
        "mac = 00-00-5E-00-53-99\n"
        "[port SN9/0]\n"
        "mac = 00005e005398\n"
        "[interface p0]\n"
        "kind = port\n"
        "guid = {P0}\n"
        "port = SN9/0\n";
    sim::Host host;
    std::string error;
    ASSERT_TRUE(sim::readModel(text, &host, &error)) << error;
    ASSERT_EQ(host.ports.size(), 2u);
    EXPECT_EQ(host.ports[0].index, 0u);  // sorted by index, whatever the file's order
    // After sorting, entry 1 is the port that came first in the text, and its last address byte is
    // the 99 of 00-00-5E-00-53-99.
    EXPECT_EQ(host.ports[1].mac[5], 0x99);
    EXPECT_EQ(host.ports[0].params.at("JumboPacket"), "1514");
    EXPECT_TRUE(host.nicDriver.installed);
}

// ------------------------------------------------------------ store

TEST(SimStore, MissingDirectoryAndMachineAreTold) {
    std::string dir = testenv::makeTempDir("store");
    std::shared_ptr<const sim::Snapshot> snapshot;
    // Only the parent directory exists. The two stores here separate a missing directory from an
    // existing one without a machine file, which have different statuses.
    sim::HostStore missingDir(dir + "/nowhere");
    auto result = missingDir.current(&snapshot);
    EXPECT_EQ(result.status, sim::StoreStatus::NoDirectory);
    EXPECT_NE(result.message.find("does not exist"), std::string::npos);
    sim::HostStore empty(dir);
    EXPECT_EQ(empty.current(&snapshot).status, sim::StoreStatus::NoMachine);
    // The callback would agree to a change, yet update has nothing to change and must not invent a
    // machine; making one is left to create.
    EXPECT_EQ(empty.update([](sim::Host&, std::string*) { return true; }).status, sim::StoreStatus::NoMachine);
}

TEST(SimStore, CreateKeepsAnExistingMachineUnlessReplacing) {
    // Neither "new" nor "deeper" exists yet, so create has to make the whole chain of directories.
    std::string dir = testenv::makeTempDir("store") + "/new/deeper";
    ASSERT_TRUE(sim::HostStore::create(dir, sim::defaultMachine(), false).ok());
    // With the last argument false an existing machine wins and the empty Host is turned away.
    // With true the same call replaces it, which the empty adapter list read back confirms.
    EXPECT_EQ(sim::HostStore::create(dir, sim::Host{}, false).status, sim::StoreStatus::Exists);
    EXPECT_TRUE(sim::HostStore::create(dir, sim::Host{}, true).ok());
    EXPECT_TRUE(testenv::loadHost(dir).adapters.empty());
}

TEST(SimStore, ChangesCommitWholeAndAreSeenAtTheNextCall) {
    std::string dir = testenv::Host::defaults().save();
    sim::HostStore store(dir);
    std::shared_ptr<const sim::Snapshot> first, again, after;
    ASSERT_TRUE(store.current(&first).ok());
    ASSERT_TRUE(store.current(&again).ok());
    EXPECT_EQ(first.get(), again.get()) << "an unchanged file is not parsed again";

    ASSERT_TRUE(store
                    .update([](sim::Host& h, std::string*) {
                        h.findInterface("eth0")->enabled = false;
                        return true;
                    })
                    .ok());
    ASSERT_TRUE(store.current(&after).ok());
    // first is still held, so its memory cannot be reused for the new snapshot, and different
    // addresses really mean different snapshots.
    EXPECT_NE(first.get(), after.get());
    EXPECT_FALSE(after->host().findInterface("eth0")->enabled);
    // The old snapshot keeps its old content after the commit: first still shows the generation
    // from before, and one commit raises it by exactly one.
    EXPECT_EQ(after->host().generation, first->host().generation + 1);

    // A second store of the same directory (another process) sees it too.
    sim::HostStore other(dir);
    std::shared_ptr<const sim::Snapshot> seen;
    ASSERT_TRUE(other.current(&seen).ok());
    EXPECT_FALSE(seen->host().findInterface("eth0")->enabled);
}

TEST(SimStore, RefusedOrIncoherentChangesLeaveTheFileAlone) {
    std::string dir = testenv::Host::defaults().save();
    std::string before = testenv::readFile(dir + "/machine.txt");
    sim::HostStore store(dir);
    // Returning false stops the commit, and the text put in reason comes back unchanged as the
    // result's message.
    auto refused = store.update([](sim::Host&, std::string* reason) {
        *reason = "not today";
        return false;
    });
    EXPECT_EQ(refused.status, sim::StoreStatus::Refused);
    EXPECT_EQ(refused.message, "not today");
    // This callback agrees to its change, but two interfaces now share a guid. The refusal must
    // therefore come from the store's own check of the edited machine, the same rule the reader
    // applies to a file.
    auto incoherent = store.update([](sim::Host& h, std::string*) {
        h.findInterface("eth1")->guid = h.findInterface("eth0")->guid;
        return true;
    });
    EXPECT_EQ(incoherent.status, sim::StoreStatus::Refused);
    EXPECT_EQ(testenv::readFile(dir + "/machine.txt"), before);
}

TEST(SimStore, MalformedFileIsReportedAndNeverOverwritten) {
    std::string dir = testenv::makeTempDir("store");
    testenv::writeFile(dir + "/machine.txt", "format = 1\n[os]\nmajor = ?\n");
    sim::HostStore store(dir);
    std::shared_ptr<const sim::Snapshot> snapshot;
    auto result = store.current(&snapshot);
    EXPECT_EQ(result.status, sim::StoreStatus::Malformed);
    EXPECT_NE(result.message.find("line 3"), std::string::npos) << result.message;
    // An update starts from the machine on disk, so a file that cannot be read stops it before
    // anything is written. The comparison below holds the file to its exact old bytes, leaving the
    // text for someone to repair.
    EXPECT_EQ(store.update([](sim::Host&, std::string*) { return true; }).status, sim::StoreStatus::Malformed);
    EXPECT_EQ(testenv::readFile(dir + "/machine.txt"), "format = 1\n[os]\nmajor = ?\n");
}

TEST(SimStore, EveryCommitGivesTheFileANewIdentity) {
    std::string dir = testenv::Host().save();
    sim::HostStore store(dir);
    struct stat last {};
    ASSERT_EQ(::stat((dir + "/machine.txt").c_str(), &last), 0);
    for (int i = 0; i < 20; ++i) {
        // The same content size every time: only the identity tells.
        ASSERT_TRUE(store.update([](sim::Host&, std::string*) { return true; }).ok());
        struct stat now {};
        ASSERT_EQ(::stat((dir + "/machine.txt").c_str(), &now), 0);
        // Seconds are compared first and nanoseconds only when they are equal: 6 s 100 ns is later
        // than 5 s 900 ns. The time must move strictly forward even when commits follow each other
        // faster than the file system's clock ticks.
        bool later = now.st_mtim.tv_sec > last.st_mtim.tv_sec ||
                     (now.st_mtim.tv_sec == last.st_mtim.tv_sec && now.st_mtim.tv_nsec > last.st_mtim.tv_nsec);
        EXPECT_TRUE(later);
        last = now;
    }
}

// ------------------------------------------------------------ WQL and paths

TEST(SimWql, AcceptsTheFormsTheLibraryUses) {
    // keyed is needed beside name because a WHERE clause with an empty text and no WHERE clause at
    // all both leave the name empty.
    struct Case {
        std::string text;
        std::string className;
        bool keyed;
        std::string name;
    };
    // The rows vary the case of keywords and of the property name, and the spacing, including a
    // tab. Backslashes are escaped twice: the literal 'PCI\\\\VEN\\\\1' is PCI\\VEN\\1 in the
    // query and PCI\VEN\1 once parsed.
    const Case cases[] = {
        {"SELECT * FROM MSNdis_EnumerateAdapter", "MSNdis_EnumerateAdapter", false, ""},
        {"select * from Win32_NetworkAdapter  ", "Win32_NetworkAdapter", false, ""},
        {"SELECT * FROM  MSNdis_HardwareStatus WHERE InstanceName = 'a b'", "MSNdis_HardwareStatus", true, "a b"},
        {"SELECT *  FROM X\tWHERE instancename='PCI\\\\VEN\\\\1'", "X", true, "PCI\\VEN\\1"},
        {"SELECT * FROM X WHERE InstanceName = 'it\\'s'", "X", true, "it's"},
        {"SELECT * FROM X WHERE InstanceName = ''", "X", true, ""},
    };
    for (const auto& c : cases) {
        sim::WqlQuery query;
        std::string reason;
        // ASSERT ends the test at the first refusal, since the query's fields would mean nothing
        // after it.
        ASSERT_EQ(sim::parseWql("WQL", c.text, &query, &reason), sim::kWbemOk) << c.text << ": " << reason;
        EXPECT_EQ(query.className, c.className);
        EXPECT_EQ(query.keyed, c.keyed);
        EXPECT_EQ(query.instanceName, c.name);
    }
}

TEST(SimWql, RefusesEverythingElse) {
    // Most rows are a small step away from an accepted form, such as a missing blank, another
    // property, another operator or double quotes, so a parser that is too lenient shows up.
    const char* cases[] = {
        "",
        "SELECT Name FROM X",
        "SELECT * FROMX",
        "SELECT * FROM",
        "SELECT * FROM X WHERE DeviceID = '1'",
        "SELECT * FROM X WHERE InstanceName = 'a' AND Active = TRUE",
        "SELECT * FROM X WHERE InstanceName <> 'a'",
        "SELECT * FROM X WHERE InstanceName = \"a\"",
        "SELECT * FROM X WHERE InstanceName = 'unterminated",
        "SELECT * FROM X WHERE InstanceName = 'PCI\\VEN'",  // a backslash not escaped
        "SELECT * FROM X WHERE InstanceName = 'a' extra",
        "SELECT * FROM X; DROP",
        "ASSOCIATORS OF {X}",
    };
    for (const char* text : cases) {
        sim::WqlQuery query;
        std::string reason;
        EXPECT_EQ(sim::parseWql("WQL", text, &query, &reason), sim::kWbemInvalidQuery) << text;
        EXPECT_FALSE(reason.empty());
    }
    sim::WqlQuery query;
    std::string reason;
    // The query text is valid here, so only the language name can be the cause, and it has an
    // error code of its own.
    EXPECT_EQ(sim::parseWql("SQL", "SELECT * FROM X", &query, &reason), sim::kWbemInvalidQueryType);
}

TEST(SimWql, ObjectPaths) {
    sim::ObjectPath path;
    std::string reason;
    ASSERT_EQ(sim::parseObjectPath("Win32_NetworkAdapter.CreationClassName=\"Win32_NetworkAdapter\",DeviceID=\"7\"",
                                   &path, &reason),
              sim::kWbemOk);
    ASSERT_EQ(path.keys.size(), 2u);
    EXPECT_EQ(path.keys[1].second, "7");
    // The value holds both characters that need escaping inside a quoted path value. Parsing must
    // return the text exactly as it was before escapePathValue.
    std::string escaped = "TV_FibrePortNPIVMethods.InstanceName=\"" + sim::escapePathValue("PCI\\A\"B") + "\"";
    ASSERT_EQ(sim::parseObjectPath(escaped, &path, &reason), sim::kWbemOk);
    EXPECT_EQ(path.keys[0].second, "PCI\\A\"B");
    ASSERT_EQ(sim::parseObjectPath("TV_FibrePortNPIVMethods", &path, &reason), sim::kWbemOk);
    // path still held a key from the call before, so this also shows that parsing clears old keys.
    EXPECT_TRUE(path.keys.empty());
    for (const char* bad : {"", ".X=1", "C.", "C.K", "C.K=\"open", "C.K=1 junk", "C.K=\"a\\q\""})
        EXPECT_EQ(sim::parseObjectPath(bad, &path, &reason), sim::kWbemInvalidObjectPath) << bad;
}

// ------------------------------------------------------------ driver buffers

TEST(SimDriverBuffers, DcbxLayoutAndNibbleOrder) {
    sim::DcbxState state = sim::defaultDcbx();
    // The groups are all different, so that each nibble of the four group bytes can be traced to
    // one array entry.
    state.pg[0].groups = {1, 2, 3, 4, 6, 5, 8, 7};
    state.pg[0].type = 2;
    state.pg[0].pad = true;
    state.pfc[2].enabled = 0x09;
    state.pfc[2].trafficClasses = 4;
    auto buffer = sim::encodeDcbx(state);
    ASSERT_EQ(buffer.size(), 64u);
    // The nibble order changes halfway. Groups 0 to 3 put the earlier one in the low nibble: 1 and
    // 2 give 0x21. Groups 4 to 7 put it in the high nibble: 6 and 5 give 0x65. A loop with a
    // single order would pass two of these checks and fail the other two.
    EXPECT_EQ(buffer[4], 0x21);
    EXPECT_EQ(buffer[5], 0x43);
    EXPECT_EQ(buffer[6], 0x65);
    EXPECT_EQ(buffer[7], 0x87);
    EXPECT_EQ(buffer[2], 0x2 | 0x4 | 0x8);  // type 2, pad, valid
    // The first two bytes form one number, low byte first: 46 + 1024 = 1070 = 0x042E, so buffer[0]
    // is 0x2E and buffer[1] is 0x04.
    EXPECT_EQ(buffer[0] | (buffer[1] << 8), 46 | (2 << 9));
    EXPECT_EQ(buffer[62], 0x09);
    EXPECT_EQ(buffer[63], 4);
}

TEST(SimDriverBuffers, XgmacWidths) {
    sim::Port port;
    // This value needs 33 bits, so the wide layout has to carry it into a fifth byte.
    port.xgmac[0] = 0x1FFFFFFFFULL;
    port.xgmac[88] = 3;
    auto wide = sim::encodeXgmac(port);
    // 712 is 89 counters of 8 bytes each, lowest byte first. Counter 88, the last, starts at 88 *
    // 8 = 704.
    ASSERT_EQ(wide.size(), 712u);
    EXPECT_EQ(wide[4], 0x01);
    EXPECT_EQ(wide[704], 3);
    port.xgmacWidth = 356;
    auto narrow = sim::encodeXgmac(port);
    // With 4 bytes each the same 89 counters take 356 bytes, and counter 88 starts at 88 * 4 =
    // 352. The first four bytes read FF whether the large value is cut or clamped, so the test
    // leaves that choice open.
    ASSERT_EQ(narrow.size(), 356u);
    EXPECT_EQ(narrow[0], 0xFF);
    EXPECT_EQ(narrow[3], 0xFF);
    EXPECT_EQ(narrow[352], 3);
}
