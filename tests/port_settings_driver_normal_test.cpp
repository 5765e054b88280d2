// Driver-parameter port settings on a simulated machine: every value goes
// through the NIC utility's driver parameters, found by the port's name in
// the utility's port list, read once per export call, written with the
// wait for the port after each write.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cnaSubProc.h"
#include "device/nicTool.h"
#include "host/faults.h"
#include "netzelapi.h"
#include "support/demo_test.h"
#include "support/host_test.h"

namespace {

using testenv::LogCapture;

// One adapter with two ports, so that a test can change one port and check that the other is left
// alone.
class DriverParams : public testenv::HostTest {
protected:
    // Only describes the machine. Each test calls start() itself, which leaves room to alter the
    // description or the environment first, as ThePortsToolName and the time-scale tests do.
    void SetUp() override { host.adapter("SNA").ports(2); }

    // Loads the machine from its directory on each call, so it sees what the tool runs have
    // written since. A parameter name that is not there makes at() throw, which fails the test.
    std::string param(const std::string& portId, const std::string& name) const {
        sim::Host machine = testenv::loadHost(dir_);
        return machine.findPort(portId)->params.at(name);
    }
    // Edits the stored machine behind the library's back, as another program would; a parameter
    // that does not exist yet is added.
    void setParam(const std::string& portId, const std::string& name, const std::string& value) {
        change([&](sim::Host& machine) { machine.findPort(portId)->params[name] = value; });
    }

    // Comes from the model held in the test and not from a fresh load, so a name altered later
    // through change() need not show here.
    std::string toolName(const std::string& portId) const { return host.model().findPort(portId)->ethName; }
};

// ---- reading --------------------------------------------------------------------

TEST_F(DriverParams, GettersReadTheDriverParameters) {
    start();
    CNA_HANDLE port = openPort("SNA/0");
    struct Case {
        std::vector<std::pair<std::string, std::string>> params;
        // Returns nothing because the ASSERT macros need a void function. A failed one leaves only
        // its own check, and the loop goes on with the next case.
        std::function<void(CNA_HANDLE)> check;
    };
    // The cases run on one port and their parameters stay set for the later ones, so a case must
    // list each parameter its checks depend on. The lower-case "enable" case masks out the LSO bit
    // for that reason: the TCP segment flags of the case before it are still on.
    const Case cases[] = {
        {{{"WOLOPTION", "2"}},
         [](CNA_HANDLE h) {
             // Filled with 0xEE, so the zeros in enabled and reserved must have been written by
             // the getter.
             CNA_WOL_CONFIG wol;
             std::memset(&wol, 0xEE, sizeof wol);
             ASSERT_EQ(cnaGetWOLConfig(h, &wol), CNA_STATUS_OK);
             EXPECT_EQ(wol.wakeupEvents, 2u);
             EXPECT_EQ(wol.enabled, 0) << "the driver keeps no enabled flag";
             EXPECT_EQ(wol.reserved[255], 0);
         }},
        {{{"WOLOPTION", "7"}},
         [](CNA_HANDLE h) {
             CNA_WOL_CONFIG wol{};
             ASSERT_EQ(cnaGetWOLConfig(h, &wol), CNA_STATUS_OK);
             // A stored 7 reads as no events at all; it is not cut down to its low two bits, which
             // would give 3. The masking belongs to the setter.
             EXPECT_EQ(wol.wakeupEvents, 0u);
         }},
        {{{"LargeSendOffloadSupport", "ENABLE"},
          {"TCPSegmentOffloadV1IPv4", "1"},
          {"TCPSegmentOffloadV2IPv4", "0"},
          {"TCPSegmentOffloadV2IPv6", "2"}},
         [](CNA_HANDLE h) {
             uint32_t flags = 0xEE;
             ASSERT_EQ(cnaGetLargeSendOffloadEnabled(h, &flags), CNA_STATUS_OK);
             // "1" and "2" both switch their flag on and "0" leaves it off, so only the V2 IPv4
             // flag is absent.
             EXPECT_EQ(flags, CNA_OFFLOAD_FLAG_LSO | CNA_OFFLOAD_FLAG_TSO_V1_IPV4 | CNA_OFFLOAD_FLAG_TSO_V2_IPV6);
             // The same parameters seen through the narrower getter: it reports the V2 flags
             // alone, so LSO and V1 drop out.
             ASSERT_EQ(cnaGetGiantSendOffloadEnabled(h, &flags), CNA_STATUS_OK);
             EXPECT_EQ(flags, CNA_OFFLOAD_FLAG_TSO_V2_IPV6);
         }},
        {{{"LargeSendOffloadSupport", "enable"}},  // matched with its exact case
         [](CNA_HANDLE h) {
             uint32_t flags = 0;
             ASSERT_EQ(cnaGetLargeSendOffloadEnabled(h, &flags), CNA_STATUS_OK);
             EXPECT_EQ(flags & CNA_OFFLOAD_FLAG_LSO, 0u);
         }},
        {{{"HeaderdataSplit", "3"}, {"ReceiveSideScaling", "1"}},
         [](CNA_HANDLE h) {
             uint8_t on = 0;
             ASSERT_EQ(cnaGetHeaderDataSplitEnabled(h, &on), CNA_STATUS_OK);
             // A stored 3 comes back as 1: the caller gets a flag, not the driver's number.
             EXPECT_EQ(on, 1);
             ASSERT_EQ(cnaGetRSSModeEnabled(h, &on), CNA_STATUS_OK);
             EXPECT_EQ(on, 1);
         }},
        {{{"ReceiveSideScaling", "01"}},  // compared as text
         [](CNA_HANDLE h) {
             // Starts at 9, so the 0 expected below must come from the getter. "01" is not the
             // text "1" and counts as off.
             uint8_t on = 9;
             ASSERT_EQ(cnaGetRSSModeEnabled(h, &on), CNA_STATUS_OK);
             EXPECT_EQ(on, 0);
         }},
        {{{"CheckSumOffloadSupport", "enable"},
          {"IPv4ChecksumOffload", "2"},
          {"TCPChecksumOffloadIPv4", "1"},
          {"TCPChecksumOffloadIPv6", "3"},
          {"UDPChecksumOffloadIPv4", "0"},
          {"UDPChecksumOffloadIPv6", "9"}},
         [](CNA_HANDLE h) {
             // The driver numbers these settings differently from the API: 1 is transmit, 2 is
             // receive, 3 is both, and 0 or the unknown 9 is off. The general switch is a word,
             // and here lower-case "enable" does count, unlike for LargeSendOffloadSupport.
             CNA_CHECKSUM_OFFLOAD_CONFIG config{};
             // 77 marks the entries, so one that the getter leaves alone can be told from one it
             // set.
             CNA_CHECKSUM_OFFLOAD_CONFIG effective{77, 77, 77, 77, 77, 77};
             ASSERT_EQ(cnaGetChecksumOffloadConfig(h, &config, &effective), CNA_STATUS_OK);
             EXPECT_EQ(config.general, CNA_OFFLOAD_OPTION_RX_TX);
             EXPECT_EQ(config.ipv4, CNA_OFFLOAD_OPTION_RX);
             EXPECT_EQ(config.tcpIpv4, CNA_OFFLOAD_OPTION_TX);
             EXPECT_EQ(config.tcpIpv6, CNA_OFFLOAD_OPTION_RX_TX);
             EXPECT_EQ(config.udpIpv4, CNA_OFFLOAD_OPTION_OFF);
             EXPECT_EQ(config.udpIpv6, CNA_OFFLOAD_OPTION_OFF);
             EXPECT_EQ(effective.general, CNA_OFFLOAD_OPTION_RX_TX);
             EXPECT_EQ(effective.tcpIpv4, 77u) << "only the general entry is given";
         }},
        {{{"JumboPacket", "1514"}},
         [](CNA_HANDLE h) {
             CNA_JUMBO_FRAMES_CONFIG jumbo{};
             ASSERT_EQ(cnaGetJumboFramesConfig(h, &jumbo), CNA_STATUS_OK);
             EXPECT_EQ(jumbo.rxMaxSize, 1514u);
             EXPECT_EQ(jumbo.txMaxSize, 1514u);
             // The enabled flags are worked out from the one stored size: 1514 is off, and 1515 in
             // the next case is the first size that is on.
             EXPECT_EQ(jumbo.rxEnabled, 0);
             EXPECT_EQ(jumbo.txEnabled, 0);
         }},
        {{{"JumboPacket", "1515"}},
         [](CNA_HANDLE h) {
             CNA_JUMBO_FRAMES_CONFIG jumbo{};
             ASSERT_EQ(cnaGetJumboFramesConfig(h, &jumbo), CNA_STATUS_OK);
             EXPECT_EQ(jumbo.rxMaxSize, 1515u);
             EXPECT_EQ(jumbo.rxEnabled, 1);
             EXPECT_EQ(jumbo.txEnabled, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params.front().first + "=" + c.params.front().second);
        // The port is already open when the values change, so the getters pass only if they ask
        // the tool anew and keep nothing from the time of opening.
        for (const auto& [name, value] : c.params) setParam("SNA/0", name, value);
        c.check(port);
    }
}

// ---- writing --------------------------------------------------------------------

TEST_F(DriverParams, SettersWriteTheDriverParameters) {
    start();
    CNA_HANDLE port = openPort("SNA/1");
    struct Case {
        const char* what;
        std::function<uint32_t(CNA_HANDLE)> set;
        // What must be stored after the call. Parameters left out are not checked: the "general 7"
        // case names three of the six that it sets.
        std::vector<std::pair<std::string, std::string>> written;
    };
    // These cases also build on each other. "Jumbo off" follows "jumbo on", so its 1514 has to be
    // written and cannot be left over from the start.
    const Case cases[] = {
        {"wake-up events 6 keep their low two bits",
         [](CNA_HANDLE h) {
             CNA_WOL_CONFIG wol{};
             // 6 is binary 110; its low two bits are 10, so "2" is stored.
             wol.wakeupEvents = 6;
             return cnaSetWOLConfig(h, wol);
         },
         {{"WOLOPTION", "2"}}},
        {"large send",
         [](CNA_HANDLE h) { return cnaSetLargeSendOffloadEnabled(h, CNA_OFFLOAD_FLAG_TSO_V2_IPV4); },
         {{"LargeSendOffloadSupport", "DISABLE"},
          {"TCPSegmentOffloadV1IPv4", "0"},
          {"TCPSegmentOffloadV2IPv4", "1"},
          {"TCPSegmentOffloadV2IPv6", "0"}}},
        {"giant send",
         [](CNA_HANDLE h) { return cnaSetGiantSendOffloadEnabled(h, CNA_OFFLOAD_FLAG_TSO_V2_IPV6); },
         {{"TCPSegmentOffloadV2IPv4", "0"}, {"TCPSegmentOffloadV2IPv6", "1"}}},
        {"header-data split",
         [](CNA_HANDLE h) { return cnaSetHeaderDataSplitEnabled(h, 7); },
         {{"HeaderdataSplit", "1"}}},
        {"rss", [](CNA_HANDLE h) { return cnaSetRSSModeEnabled(h, 0); }, {{"ReceiveSideScaling", "0"}}},
        {"checksums",
         [](CNA_HANDLE h) {
             // The fields are general, IPv4, TCP over IPv4 and IPv6, then UDP over IPv4 and IPv6.
             // Code 1 becomes the driver's 0, 3 becomes 2, 4 becomes 1 and 5 becomes 3, while the
             // general code 1 becomes the word DISABLE.
             return cnaSetChecksumOffloadConfig(h, {1, 3, 4, 5, 1, 3});
         },
         {{"CheckSumOffloadSupport", "DISABLE"},
          {"IPv4ChecksumOffload", "2"},
          {"TCPChecksumOffloadIPv4", "1"},
          {"TCPChecksumOffloadIPv6", "3"},
          {"UDPChecksumOffloadIPv4", "0"},
          {"UDPChecksumOffloadIPv6", "2"}}},
        {"checksums, general 7 and IPv4 default",
         [](CNA_HANDLE h) {
             // A general code of 7 still stores ENABLE. Code 2 is accepted for IPv4, where it
             // becomes 3, but BadInputChangesNothing shows it refused for TCP over IPv4.
             return cnaSetChecksumOffloadConfig(h, {7, 2, 1, 1, 1, 1});
         },
         {{"CheckSumOffloadSupport", "ENABLE"}, {"IPv4ChecksumOffload", "3"}, {"TCPChecksumOffloadIPv4", "0"}}},
        {"jumbo on for transmit only, sizes unused",
         [](CNA_HANDLE h) {
             // One of the two enabled flags is enough for 9014. The driver has a single size for
             // both directions, and neither 4000 nor 1234 reaches it.
             CNA_JUMBO_FRAMES_CONFIG jumbo{4000, 1234, 0, 1, {}};
             return cnaSetJumboFramesConfig(h, jumbo);
         },
         {{"JumboPacket", "9014"}}},
        {"jumbo off",
         [](CNA_HANDLE h) {
             // The reverse case: sizes of 9014 do not switch jumbo frames on when both flags are
             // 0.
             CNA_JUMBO_FRAMES_CONFIG jumbo{9014, 9014, 0, 0, {}};
             return cnaSetJumboFramesConfig(h, jumbo);
         },
         {{"JumboPacket", "1514"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.set(port), CNA_STATUS_OK);
        for (const auto& [name, value] : c.written) EXPECT_EQ(param("SNA/1", name), value) << name;
    }
    EXPECT_EQ(param("SNA/0", "JumboPacket"), "1514") << "the other port is left alone";
}

// The port is listed under its current address once it has one, and is
// still found there.
TEST_F(DriverParams, ALocallyAdministeredAddressIsWrittenAndThePortFoundByIt) {
    start();
    CNA_HANDLE port = openPort("SNA/0");
    // Only the first six of the eight bytes are the address; they are stored as twelve lower-case
    // hex digits without separators.
    CNA_MACADDR laa{{0x02, 0xaa, 0xbb, 0xcc, 0xdd, 0x10, 0, 0}};
    ASSERT_EQ(cnaSetLocalAdminAddress(port, laa), CNA_STATUS_OK);
    EXPECT_EQ(param("SNA/0", "LocallyAdministeredAddress"), "02aabbccdd10");
    CNA_MACADDR current{};
    ASSERT_EQ(cnaGetLocalAdminAddress(port, &current), CNA_STATUS_OK);
    EXPECT_EQ(std::memcmp(current.bytes, laa.bytes, 6), 0);
    // Opened after the address was set, so the line checked below comes from the port lookup of
    // the jumbo write. The handle dates from before the change, and the lookup still has to match
    // the port by its new address.
    LogCapture log;
    ASSERT_EQ(cnaSetJumboFramesConfig(port, {9014, 9014, 1, 1, {}}), CNA_STATUS_OK);
    EXPECT_EQ(param("SNA/0", "JumboPacket"), "9014");
    EXPECT_TRUE(log.has("Parsing macaddr in tvnic response, \"02aabbccdd10\""));
    // Any six bytes are taken, all zeros included: they clear the address.
    ASSERT_EQ(cnaSetLocalAdminAddress(port, CNA_MACADDR{}), CNA_STATUS_OK);
    EXPECT_EQ(param("SNA/0", "LocallyAdministeredAddress"), "000000000000");
    // The low bit of the first byte marks a group address, and the setter takes that as well.
    CNA_MACADDR multicast{{0x01, 0x00, 0x5e, 0x00, 0x00, 0x01, 0, 0}};
    ASSERT_EQ(cnaSetLocalAdminAddress(port, multicast), CNA_STATUS_OK);
    EXPECT_EQ(param("SNA/0", "LocallyAdministeredAddress"), "01005e000001");
}

// ---- the tool's answers -----------------------------------------------------------

TEST_F(DriverParams, ARefusedWriteIsTheWriteErrorWithTheToolsAnswerLogged) {
    start();
    CNA_HANDLE port = openPort("SNA/0");
    // From here on each write run of the tool answers "Error 57" until the fault is changed; the
    // port list still works, so the call gets as far as the write.
    setFault("tool.error tvnic write", "57");
    LogCapture log;
    EXPECT_EQ(cnaSetRSSModeEnabled(port, 0), CNA_STATUS_NIC_TOOL_WRITE_ERROR);
    // Two lines are logged: the write helper gives the tool's own words, and the exported function
    // then gives the status it was handed.
    EXPECT_TRUE(log.has("tvnicWriteWParamVal(ReceiveSideScaling): tvnic.exe answered \"Error 57\""));
    EXPECT_TRUE(log.has("cnaSetRSSModeEnabled: tvnicWriteWParamVal(ReceiveSideScaling) returned error 37"));
    EXPECT_EQ(param("SNA/0", "ReceiveSideScaling"), "1");
    EXPECT_STREQ(cnaGetStatusDescription(CNA_STATUS_NIC_TOOL_WRITE_ERROR), "Undefined error");
    // A multi-step write ends at its first refused step.
    log.clear();
    EXPECT_EQ(cnaSetChecksumOffloadConfig(port, {1, 1, 1, 1, 1, 1}), CNA_STATUS_NIC_TOOL_WRITE_ERROR);
    // The general switch is written first and IPv4 second, so no line about IPv4 means that the
    // sequence stopped at the first refusal.
    EXPECT_FALSE(log.has("tvnicWriteWParamVal(IPv4ChecksumOffload)"));
}

// What the driver's "Error" lines mean: a code of 0 is none; any other
// code, or text that is no code, is a refusal.
TEST_F(DriverParams, ErrorLinesOfAWrite) {
    start();
    CNA_HANDLE port = openPort("SNA/0");
    const struct {
        const char* answer;
        uint32_t status;
    } cases[] = {
        {"Error 0", CNA_STATUS_OK},
        {"Error 0: none", CNA_STATUS_OK},
        {"Error 1F: busy", CNA_STATUS_NIC_TOOL_WRITE_ERROR},
        {"Error cannot set parameter", CNA_STATUS_NIC_TOOL_WRITE_ERROR},
        {"Error", CNA_STATUS_NIC_TOOL_WRITE_ERROR},
        {"Errors were found", CNA_STATUS_NIC_TOOL_WRITE_ERROR},
        {"ReceiveSideScaling set to [0]", CNA_STATUS_OK},
    };
    // The value written is 0 in each round, so only the answer decides the status. "1F" counts as
    // a hex code other than zero, "Errors were found" is refused because it begins with Error, and
    // a line that does not begin so is taken as success.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        setFault("tool.answer tvnic write", c.answer);
        EXPECT_EQ(cnaSetRSSModeEnabled(port, 0), c.status);
    }
}

TEST_F(DriverParams, AnswersThatAreLongEmptyOrOnStandardError) {
    start();
    CNA_HANDLE port = openPort("SNA/0");
    const struct {
        // The tool command that misbehaves. A getter runs list and read, a setter runs list and
        // write, so a fault in read or write touches one of them and a fault in list touches both.
        const char* command;
        const char* shape;
        uint32_t readStatus;
        uint32_t writeStatus;
    } cases[] = {
        {"read", "long", CNA_STATUS_OK, CNA_STATUS_OK},
        {"read", "empty", CNA_STATUS_NIC_TOOL_PARAM_ERROR, CNA_STATUS_OK},
        {"read", "stderr-only", CNA_STATUS_NIC_TOOL_PARAM_ERROR, CNA_STATUS_OK},
        {"write", "long", CNA_STATUS_OK, CNA_STATUS_OK},
        {"write", "empty", CNA_STATUS_OK, CNA_STATUS_ACCESS_DENIED},
        {"write", "stderr-only", CNA_STATUS_OK, CNA_STATUS_ACCESS_DENIED},
        {"list", "long", CNA_STATUS_OK, CNA_STATUS_OK},
        {"list", "empty", CNA_STATUS_NOT_FOUND, CNA_STATUS_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.shape);
        // A fault stays until it is cleared, and the rows use different commands, so the one from
        // the last round would otherwise still be active.
        clearFaults();
        // The setter at the end of a round may have stored 9014, and the getter check below
        // expects 1514 again.
        setParam("SNA/0", "JumboPacket", "1514");
        setFault(std::string("tool.output tvnic ") + c.command, c.shape);
        CNA_JUMBO_FRAMES_CONFIG jumbo{};
        EXPECT_EQ(cnaGetJumboFramesConfig(port, &jumbo), c.readStatus);
        // A failed read must leave the zeroed structure without a size.
        EXPECT_EQ(jumbo.rxMaxSize, c.readStatus == CNA_STATUS_OK ? 1514u : 0u);
        LogCapture log;
        EXPECT_EQ(cnaSetJumboFramesConfig(port, {0, 0, 1, 1, {}}), c.writeStatus);
        // No answer at all to a write is reported as denied access, apart from the write error
        // that an "Error" line gives. For a read, an empty answer is a parameter error instead.
        if (c.writeStatus == CNA_STATUS_ACCESS_DENIED) {
            EXPECT_TRUE(log.has("tvnicWriteWParamVal: tvnic.exe gave no answer to the write of JumboPacket"));
        }
    }
}

TEST_F(DriverParams, AParameterTheAnswerDoesNotCarry) {
    start();
    CNA_HANDLE port = openPort("SNA/0");
    const struct {
        const char* answer;
        uint32_t status;
        const char* logged;
    } cases[] = {
        {"JumboPacket 9014", CNA_STATUS_NIC_TOOL_PARAM_ERROR, "Error parsing JumboPacket param in tvnic response"},
        {"JumboPacket [9014", CNA_STATUS_NIC_TOOL_PARAM_ERROR, "Error parsing JumboPacket param in tvnic response"},
        {"Error 3: unknown parameter", CNA_STATUS_NIC_TOOL_PARAM_ERROR, ""},
        {"Jumbo [9014]", CNA_STATUS_NIC_TOOL_PARAM_ERROR, ""},
        {"JumboPacket [9014] [1]", CNA_STATUS_OK, "****** tvnicReadWParamVal Value Returned: 9014"},
    };
    // The value is the text between the first pair of brackets after the parameter's name: "[9014]
    // [1]" gives 9014. Without an opening or closing bracket, or under another name, there is no
    // value.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        setFault("tool.answer tvnic read", c.answer);
        LogCapture log;
        CNA_JUMBO_FRAMES_CONFIG jumbo{};
        EXPECT_EQ(cnaGetJumboFramesConfig(port, &jumbo), c.status);
        EXPECT_TRUE(log.has(c.logged));
        // The exported function adds its own line with the helper's status, whatever the reason
        // for the failure was.
        if (c.status != CNA_STATUS_OK) {
            EXPECT_TRUE(log.has("cnaGetJumboFramesConfig: tvnicReadWParamVal(JumboPacket) returned error 36"));
        }
    }
}

// A tool that hangs is ended by the runner's time-out, and nothing is
// taken from it.
TEST_F(DriverParams, AHangingToolIsBoundedByTheTimeOut) {
    ::setenv("NETZELAPI_TIME_SCALE", "0.001", 1);  // read once per process: the time-out is 300 ms
    start();
    CNA_HANDLE port = openPort("SNA/0");
    // Only the read hangs. The port list still answers, so the status below belongs to the
    // parameter read and not to the lookup before it.
    setFault("tool.hang tvnic read", "0");
    auto begin = std::chrono::steady_clock::now();
    CNA_JUMBO_FRAMES_CONFIG jumbo{};
    EXPECT_EQ(cnaGetJumboFramesConfig(port, &jumbo), CNA_STATUS_SYSTEM_CALL_FAILED);
    // Ends the hanging read before the write is made to hang, so that the second call meets one
    // fault only.
    clearFaults();
    setFault("tool.hang tvnic write", "0");
    EXPECT_EQ(cnaSetRSSModeEnabled(port, 0), CNA_STATUS_SYSTEM_CALL_FAILED);
    // Two time-outs of 300 ms are expected; 20 seconds leaves ample room for a slow machine and
    // still catches a call that waits for the tool without limit.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(20));
    EXPECT_EQ(param("SNA/0", "ReceiveSideScaling"), "1");
}

// Every write that reached the tool waits for the port and pauses, also
// one the driver refused.
TEST_F(DriverParams, AWriteWaitsForThePortEvenWhenRefused) {
    ::setenv("NETZELAPI_TIME_SCALE", "0.01", 1);  // 3 s + 7 s become 100 ms
    start();
    CNA_HANDLE port = openPort("SNA/0");
    // The accepted write has to come first, because the fault set in the second round is not
    // cleared inside the loop.
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "taken");
        if (refused) setFault("tool.error tvnic write", "57");
        auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(cnaSetRSSModeEnabled(port, 0), refused ? CNA_STATUS_NIC_TOOL_WRITE_ERROR : CNA_STATUS_OK);
        // Only a lower bound: (3 s + 7 s) * 0.01 is 100 ms, and a busy machine can make it longer
        // but not shorter.
        EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(100));
    }
}

TEST_F(DriverParams, AMissingToolOrPortIsNotFound) {
    start();
    CNA_HANDLE port = openPort("SNA/0");
    std::filesystem::remove(dir_ + "/system/tvnic.exe");
    LogCapture log;
    CNA_JUMBO_FRAMES_CONFIG jumbo{};
    EXPECT_EQ(cnaGetJumboFramesConfig(port, &jumbo), CNA_STATUS_NOT_FOUND) << "the name lookup finds no tool";
    EXPECT_TRUE(log.has("getPortTVNICInstanceName: error finding file tvnic.exe 5"));
    EXPECT_EQ(cnaSetJumboFramesConfig(port, jumbo), CNA_STATUS_NOT_FOUND);
    char value[16];
    // Called directly, the read helper skips the name lookup and reports the missing tool with a
    // status of its own. The exported calls above fail earlier, in the lookup, and therefore give
    // CNA_STATUS_NOT_FOUND.
    EXPECT_EQ(cna::tvnicReadWParamVal("eth0", "JumboPacket", value, sizeof value), CNA_STATUS_NIC_TOOL_NOT_FOUND);
    EXPECT_TRUE(log.has("tvnicGetWParamVal: error finding file tvnic.exe 5"));
}

// The tool's port names are taken only as names it gives its ports, and
// only whole.
TEST_F(DriverParams, ThePortsToolName) {
    // Altered before start(), so the machine begins with this name. Its eight characters need a
    // buffer of nine bytes.
    host.port("SNA/1").port().ethName = "eth12345";
    start();
    CNA_HANDLE port0 = openPort("SNA/0");
    CNA_HANDLE port1 = openPort("SNA/1");
    char name[32];
    std::memset(name, 'x', sizeof name);
    ASSERT_EQ(cna::getPortTVNICInstanceName(port0, name, 6), CNA_STATUS_OK);
    EXPECT_STREQ(name, toolName("SNA/0").c_str());
    std::memset(name, 'x', sizeof name);
    // Eight bytes would hold the characters but not the terminator, and the name is not cut to
    // fit; a shortened name could belong to another port.
    EXPECT_EQ(cna::getPortTVNICInstanceName(port1, name, 8), CNA_STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(name[0], 'x') << "nothing is copied";
    ASSERT_EQ(cna::getPortTVNICInstanceName(port1, name, 9), CNA_STATUS_OK);
    EXPECT_STREQ(name, "eth12345");
    EXPECT_EQ(cna::getPortTVNICInstanceName(port0, nullptr, 32), CNA_STATUS_INVALID_PARAMETER);
    // A size of 5 is refused as an argument, while 6 was accepted above; this is a different
    // status from that of a name too long for its buffer.
    EXPECT_EQ(cna::getPortTVNICInstanceName(port0, name, 5), CNA_STATUS_OUT_OF_RANGE);
    EXPECT_EQ(cna::getPortTVNICInstanceName(testenv::kBogusHandle, name, 32), CNA_STATUS_INVALID_HANDLE);

    // The semicolon makes this a text the tool does not use for its ports. The entry is passed
    // over, and the port then counts as not listed, although its handle is still valid.
    change([](sim::Host& machine) { machine.findPort("SNA/1")->ethName = "eth1;x"; });
    LogCapture log;
    EXPECT_EQ(cna::getPortTVNICInstanceName(port1, name, 32), CNA_STATUS_NOT_FOUND);
    EXPECT_TRUE(log.has("Skipping tvnic port name that is not one"));

    // A value of exactly the buffer size minus one fits.
    EXPECT_EQ(cna::tvnicReadWParamVal(toolName("SNA/0").c_str(), "JumboPacket", name, 5), CNA_STATUS_OK);
    EXPECT_STREQ(name, "1514");
    // "1514" and its terminator need five bytes, so four are one short.
    EXPECT_EQ(cna::tvnicReadWParamVal(toolName("SNA/0").c_str(), "JumboPacket", name, 4), CNA_STATUS_BUFFER_TOO_SMALL);
}

// Handles and arguments come first; the checksum codes are checked against
// the port's capabilities before anything is written.
TEST_F(DriverParams, BadInputChangesNothing) {
    start();
    CNA_HANDLE port = openPort("SNA/0");
    // A valid handle of the wrong kind: the port functions must refuse it just as they refuse an
    // unknown one.
    CNA_HANDLE adapter = 0;
    ASSERT_EQ(cnaOpenAdapter(0, &adapter), CNA_STATUS_OK);
    uint32_t flags = 0;
    EXPECT_EQ(cnaGetLargeSendOffloadEnabled(adapter, &flags), CNA_STATUS_INVALID_HANDLE);
    EXPECT_EQ(cnaGetLargeSendOffloadEnabled(port, nullptr), CNA_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(cnaSetRSSModeEnabled(adapter, 0), CNA_STATUS_INVALID_HANDLE);
    // The bad code is in the third field here and in the last one below, so a check made field by
    // field while writing would already have stored the earlier ones.
    EXPECT_EQ(cnaSetChecksumOffloadConfig(port, {1, 1, 2, 1, 1, 1}), CNA_STATUS_OUT_OF_RANGE);
    EXPECT_EQ(cnaSetChecksumOffloadConfig(port, {1, 1, 1, 1, 1, 6}), CNA_STATUS_OUT_OF_RANGE);
    // The general code 1 in both refused calls would have stored DISABLE, so ENABLE shows that the
    // codes were checked before the first write.
    EXPECT_EQ(param("SNA/0", "CheckSumOffloadSupport"), "ENABLE");
    EXPECT_EQ(param("SNA/0", "ReceiveSideScaling"), "1");
}

// ---- one read per call ------------------------------------------------------------

TEST_F(DriverParams, AParameterIsReadOncePerCall) {
    start();
    CNA_HANDLE port = openPort("SNA/0");
    PortProperties properties;
    ASSERT_EQ(cnaGetPortProperties(port, &properties), CNA_STATUS_OK);
    // The port list and the 14 parameters the record shows, each once.
    uint64_t before = cna::toolRunCount();
    ASSERT_EQ(cnaGetPortProperties(port, &properties), CNA_STATUS_OK);
    EXPECT_EQ(cna::toolRunCount() - before, 15u);
    // All four large send flags are on at the start. The giant send field shows only the two V2
    // flags, taken from the same reads without running the tool again.
    EXPECT_EQ(properties.largeSendOffloadEnabled, 0xFu);
    EXPECT_EQ(properties.giantSendOffloadEnabled, CNA_OFFLOAD_FLAG_TSO_V2_IPV4 | CNA_OFFLOAD_FLAG_TSO_V2_IPV6);

    // The next call asks again, and sees a change made meanwhile.
    setParam("SNA/0", "TCPSegmentOffloadV2IPv6", "0");
    before = cna::toolRunCount();
    ASSERT_EQ(cnaGetPortProperties(port, &properties), CNA_STATUS_OK);
    EXPECT_EQ(cna::toolRunCount() - before, 15u);
    EXPECT_EQ(properties.giantSendOffloadEnabled, CNA_OFFLOAD_FLAG_TSO_V2_IPV4);

    // Two calls of one getter each run the lookup and the read.
    before = cna::toolRunCount();
    uint8_t rss = 0;
    ASSERT_EQ(cnaGetRSSModeEnabled(port, &rss), CNA_STATUS_OK);
    ASSERT_EQ(cnaGetRSSModeEnabled(port, &rss), CNA_STATUS_OK);
    // Each call runs the port list and one read: 2 * 2 = 4. Nothing found by the first call is
    // kept for the second.
    EXPECT_EQ(cna::toolRunCount() - before, 4u);

    // A composite setter looks the port up once.
    before = cna::toolRunCount();
    ASSERT_EQ(cnaSetChecksumOffloadConfig(port, {5, 5, 5, 5, 5, 5}), CNA_STATUS_OK);
    // One port list and six writes. Looking the port up before each write would make it 12.
    EXPECT_EQ(cna::toolRunCount() - before, 7u);
}

TEST_F(DriverParams, TheAdapterPortListReadsEachPortOnce) {
    start();
    CNA_HANDLE adapter = 0;
    ASSERT_EQ(cnaOpenAdapter(0, &adapter), CNA_STATUS_OK);
    uint32_t count = 0;
    PortProperties* ports = nullptr;
    // Only the NIC utility's runs are counted: the adapter's teaming driver
    // details come from the other tool.
    std::filesystem::remove(dir_ + "/system/tvvt.exe");
    uint64_t before = cna::toolRunCount();
    ASSERT_EQ(cnaGetAdapterPorts(adapter, &count, &ports), CNA_STATUS_OK);
    EXPECT_EQ(count, 2u);
    // 1 + 2 * 14 = 29 runs. Two separate calls for the ports' properties would take 2 * 15 = 30,
    // so the list is shared while the parameters are read for each port.
    EXPECT_EQ(cna::toolRunCount() - before, 1u + 2 * 14) << "one port list for the call";
    EXPECT_EQ(ports[1].jumboFrames.rxMaxSize, 1514u);
    // The array was allocated by the library and belongs to the caller, who gives it back with
    // cnaFreeMem.
    cnaFreeMem(ports);
}

}  // namespace
