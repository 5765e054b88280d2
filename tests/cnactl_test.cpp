// cnactl as a user runs it: each row is a command line on a private copy of
// the shipped demo machine, the exit status it must give, and what must
// appear on stdout and stderr.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cnactl_runner.h"
#include "host/multiboot_image.h"
#include "support/test_env.h"

namespace {

using cnactltest::RunResult;
using cnactltest::Sandbox;
using Args = std::vector<std::string>;
using Texts = std::vector<std::string>;

// The library's own statuses run from 0 to 37 (see the status-codes rows), and a row that expects
// 5 or 29 sees such a status passed through as the exit status. The three named here lie above
// that range and are cnactl's own. This one means that the command line was refused.
constexpr int kUsage = 64;

// The demo data cannot be used: the file is missing, empty, binary or has no line that switches
// demo mode on.
constexpr int kNoInput = 66;
// The setter ran, but the value in force afterwards is not the one asked for. Asking for the value
// that is in force already is a success, as set_flow_control_unchanged shows.
constexpr int kNotApplied = 75;

// How a row changes the demo data before the run.
using Edit = std::string (*)(const std::string& data);

// Rows are filled in by position, so the order of the fields is part of the table. `edit` and
// `absent` may be left out, but a row that wants `absent` without an edit has to write nullptr in
// between, as the row "adapter" does.
struct Row {
    // Becomes the last part of the gtest name, so it must be unique and made of letters, digits
    // and underscores.
    const char* name;
    // What follows --demo-file and its path. A row may put an option before or after its command,
    // as adapters_json does with -j.
    Args args;
    int exitCode;
    // Each fragment is searched for on its own, anywhere in the stream: neither their order nor
    // the text between them is checked, and an empty list checks nothing.
    Texts out;  // fragments expected on stdout
    Texts err;  // fragments expected on stderr
    bool json;  // stdout must be one JSON value (an error object on failure)
    // A plain function pointer, called on the whole text of the demo file. Null leaves the data as
    // shipped.
    Edit edit = nullptr;
    Texts absent = {};  // fragments that must appear on neither stream
};

// One character over the limit of 31 for an alias. The parentheses matter, as braces would make a
// string of the two characters 32 and 'x'. It stands before the table because kRows copies it
// during initialization, which follows the order of definition.
const std::string kTooLong(32, 'x');

// The value of one key of the demo data replaced (or the key dropped).
std::string withValue(const std::string& data, const std::string& key, const char* value) {
    // Copies the data line by line and rewrites the lines of `key`. With the data "a=1\nb=2\n",
    // key "b" and value "9", the first line ends at 3 and is copied, the second starts at 4 and
    // becomes "b=9", and `at` reaches 8, the size, which ends the loop. A key that does not occur
    // is not added.
    std::string out;
    size_t at = 0;
    while (at < data.size()) {
        size_t end = data.find('\n', at);
        // The last line may lack its newline. It then runs to the end of the data, and `at` moves
        // one past the size, which ends the loop as well.
        if (end == std::string::npos) end = data.size();
        std::string line = data.substr(at, end - at);
        // The '=' makes this a match of the whole key: without it a key would also match longer
        // keys that begin with it.
        if (line.rfind(key + "=", 0) == 0) {
            // Null drops the line, while an empty string keeps the key with nothing after the '='.
            // noLinkSpeed and emptyAlias rely on this difference.
            if (value != nullptr) out += key + "=" + value + "\n";
        } else {
            // A newline is put behind every copied line, so the result ends in one even when the
            // data did not.
            out += line + "\n";
        }
        at = end + 1;
    }
    return out;
}

// The keys of port 0.0 start with this; the edits below add the rest of the key, so the trailing
// dot is needed.
const char kPort00[] = "host.cna.ethernet.hba.0.port.0.";
// The port has a MAC address that cannot be read. Asking for that port fails with 25, the tables
// still show the other ports and end with 30, and port 0.1 by itself is not affected.
std::string unreadableMac(const std::string& d) { return withValue(d, std::string(kPort00) + "mac.address", "zzzz"); }
// A single missing field costs less than an unreadable port: the table shows "-" for it, a note
// goes to stderr and the exit status stays 0.
std::string noLinkSpeed(const std::string& d) { return withValue(d, std::string(kPort00) + "link.speed", nullptr); }
// The alias holds a raw escape byte that would start a colour sequence on a terminal. The row
// ports_escape_data expects it written out as \x1b and lists the byte itself under `absent`.
std::string controlAlias(const std::string& d) {
    return withValue(d, std::string(kPort00) + "port.alias", "rack\x1b[31m");
}
// The key is there but has no value, which is not the same as no key. The row that uses it checks
// that a new alias can be set over it.
std::string emptyAlias(const std::string& d) { return withValue(d, std::string(kPort00) + "port.alias", ""); }
std::string emptyFile(const std::string&) { return ""; }
std::string binaryFile(const std::string&) {
    const char bytes[] = {0x7f, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, '\xff', '\xfe'};
    // The length is given because the array holds zero bytes and has no terminator. Built from the
    // pointer alone, the string would stop at the first zero.
    return std::string(bytes, sizeof bytes);
}
// Takes away the line that marks the file as demo data and leaves the rest, so a file that is
// otherwise good has to be refused.
std::string withoutSwitch(const std::string& d) { return withValue(d, "host.demomode", nullptr); }

// clang-format off
const Row kRows[] = {
    // general
    {"version", {"version"}, 0, {"00.00.61"}, {}, false},
    {"version_json", {"-j", "version"}, 0, {"\"library\":\"00.00.61\""}, {}, true},
    {"version_option", {"--version"}, 0, {"cnactl 1.", "00.00.61"}, {}, false},
    {"help_command", {"help", "port", "set"}, 0, {"Usage: cnactl [OPTIONS] port PORT set SETTING VALUE...", "jumbo"}, {}, false},
    {"help_unknown_command", {"help", "frob"}, kUsage, {}, {"no command 'frob'"}, false},
    {"usage_shows_every_argument", {"adapter", "0", "mac-alias", "--help"}, 0, {"Usage: cnactl [OPTIONS] adapter ADAPTER mac-alias MAC"}, {}, false},
    {"usage_of_team_create_names_no_team", {"team", "create", "--help"}, 0, {"Usage: cnactl [OPTIONS] team create MODE MEMBER..."}, {}, false},
    {"hint_of_team_delete_names_no_team", {"team", "delete"}, kUsage, {}, {"try 'cnactl team delete --help'"}, false},
    {"status_codes", {"status-codes"}, 0, {"NOT_SUPPORTED", "Function parameter is out of specified range"}, {}, false},
    {"status_code_one", {"status-codes", "29"}, 0, {"NOT_SUPPORTED"}, {}, false},
    {"status_code_unknown", {"status-codes", "38"}, kUsage, {}, {"from 0 to 37"}, false},
    {"no_command", {}, kUsage, {}, {"Usage"}, false},
    {"unknown_command", {"frobnicate"}, kUsage, {}, {"unknown command 'frobnicate'"}, false},
    {"unknown_command_json", {"-j", "frobnicate"}, kUsage, {"\"name\":\"USAGE\""}, {"frobnicate"}, true},
    {"bad_log_level", {"--log-level", "loud", "adapters"}, kUsage, {}, {"debug, info, warning, error, off"}, false},
    {"pretty_needs_json", {"-p", "adapters"}, kUsage, {}, {"give it with -j"}, false},
    {"pretty_json", {"-j", "-p", "version"}, 0, {"\n  \"library\""}, {}, true},
    {"log_to_stderr", {"--log-level", "debug", "adapters"}, 0, {"TVK7320A2310045"}, {"cnaGetNumberOfAdapters()"}, false},
    {"log_keeps_json_clean", {"-j", "--log-level", "debug", "port", "0.0", "settings"}, 0, {"\"rss\":true"}, {"cnaLoadLibrary()"}, true},
    // demo data that is none
    {"demo_file_empty", {"adapters"}, kNoInput, {}, {"machine.properties is empty, not demo data"}, false, emptyFile},
    {"demo_file_binary", {"-j", "adapters"}, kNoInput, {"\"name\":\"NO_INPUT\""}, {"holds binary bytes, not demo data"}, true, binaryFile},
    {"demo_file_without_switch", {"adapters"}, kNoInput, {}, {"is not demo data: it has no line host.demomode=1"}, false, withoutSwitch},
    // adapters
    {"adapters", {"adapters"}, 0, {"TVK7320A2310045", "TVK7320A2310078", "storage-fabric-b", "20:00:00:00:5e:00:53:a0"}, {}, false},
    {"adapters_json", {"adapters", "-j"}, 0, {"\"serial\":\"TVK7320A2310078\""}, {}, true},
    {"adapter", {"adapter", "0"}, 0, {"Adapter 0:\n  Alias:", "Tavlek", "5.02.09", "3.11.04", "uplink-a2", "storage-fabric-a-p1"}, {}, false, nullptr, {"PXE:", "Adapter number", "Adapter:"}},
    {"adapter_json", {"-j", "adapter", "1"}, 0, {"\"port_count\":2", "enp4s0f1", "\"pxe\":null"}, {}, true},
    {"adapter_out_of_range", {"adapter", "2"}, 5, {}, {"no adapter 2 (adapters: 0-1)"}, false, nullptr, {"cnaOpenAdapter", "status"}},
    {"adapter_out_of_range_json", {"-j", "adapter", "2"}, 5, {"\"name\":\"NOT_FOUND\"", "no adapter 2"}, {"no adapter 2"}, true},
    {"adapter_out_of_range_verbose", {"-v", "adapter", "2"}, 5, {}, {"no adapter 2", "[cnaOpenAdapter(2): status 5 NOT_FOUND]"}, false},
    {"adapter_missing_number", {"adapter"}, kUsage, {}, {"which adapter"}, false},
    {"adapter_by_port_mac", {"adapter", "00:00:5e:00:53:11"}, 0, {"Adapter 1:", "TVK7320A2310078"}, {}, false},
    {"adapter_by_node_wwn", {"adapter", "20:00:00:00:5e:00:53:a0", "alias"}, 0, {"storage-fabric-a"}, {}, false},
    {"adapter_by_unknown_mac", {"adapter", "00:00:5e:00:53:77"}, 5, {}, {"no adapter has a port with MAC address 00:00:5e:00:53:77"}, false},
    {"adapter_malformed", {"adapter", "0:0"}, kUsage, {}, {"its node WWN"}, false},
    {"adapter_alias", {"adapter", "0", "alias"}, 0, {"storage-fabric-a"}, {}, false},
    {"adapter_alias_set", {"adapter", "0", "alias", "set", "rack7-a"}, 0, {"rack7-a"}, {}, false},
    {"adapter_alias_empty", {"adapter", "0", "alias", "set", ""}, kUsage, {}, {"alias clear"}, false},
    {"adapter_alias_clear", {"adapter", "0", "alias", "clear"}, 0, {"Alias:   none"}, {}, false},
    {"adapter_alias_too_long", {"adapter", "0", "alias", "set", kTooLong}, kUsage, {}, {"at most 31"}, false},
    {"adapter_alias_with_equals", {"adapter", "0", "alias", "set", "a=b"}, kUsage, {}, {"without '='"}, false},
    {"mac_alias", {"adapter", "1", "mac-alias", "00:00:5e:00:53:10"}, 0, {"storage-fabric-b-p0"}, {}, false},
    {"mac_alias_set", {"adapter", "1", "mac-alias", "00-00-5e-00-53-11", "set", "fabric-b-2"}, 0, {"fabric-b-2"}, {}, false},
    {"mac_alias_other_adapter", {"adapter", "1", "mac-alias", "00:00:5e:00:53:00"}, 5, {}, {"adapter 1: alias of 00:00:5e:00:53:00: not found"}, false},
    {"mac_alias_five_bytes", {"adapter", "0", "mac-alias", "00:00:5e:00:53"}, kUsage, {}, {"six bytes as 00:00:5e:00:53:01"}, false},
    // ports
    {"ports", {"ports"}, 0, {"0.0", "1.1", "enp3s0f1", "02:00:5e:00:53:f0", "down", "ENABLED"}, {}, false},
    {"ports_json", {"ports", "--json"}, 0, {"\"interface\":\"enp4s0f0\"", "\"enabled\":false"}, {}, true},
    {"ports_unreadable_port", {"ports"}, 30, {"0.0   ", "zzzz", "0.1   enp3s0f1", "1.1   enp4s0f1"}, {"partial results (status 30)", "0.0 (the demo data's key host.cna.ethernet.hba.0.port.0.mac.address holds \"zzzz\""}, false, unreadableMac},
    {"ports_unreadable_port_json", {"-j", "ports"}, 30, {"{\"port\":\"0.1\",\"interface\":\"enp3s0f1\"", "\"name\":\"DEMO_PROPERTY_NOT_FOUND\""}, {"partial results"}, true, unreadableMac},
    {"adapter_unreadable_port", {"adapter", "0"}, 30, {"0.1   enp3s0f1", "storage-fabric-a-p1"}, {"partial results"}, false, unreadableMac},
    {"port_next_to_unreadable", {"port", "0.1"}, 0, {"Port 0.1:", "enp3s0f1"}, {}, false, unreadableMac, {"Port number"}},
    {"port_unreadable", {"port", "0.0"}, 25, {}, {"port 0.0: the demo data's key host.cna.ethernet.hba.0.port.0.mac.address holds \"zzzz\", not the 12 hex digits of a MAC address"}, false, unreadableMac},
    {"ports_field_unreadable", {"ports"}, 0, {"0.0   enp3s0f0", "-"}, {"note: link state of 0.0 not shown: the demo data has no key host.cna.ethernet.hba.0.port.0.link.speed"}, false, noLinkSpeed},
    {"ports_escape_data", {"ports"}, 0, {"rack\\x1b[31m"}, {}, false, controlAlias, {"\x1b"}},
    {"port", {"port", "0.0"}, 0, {"Port 0.0:\n", "enp3s0f0", "uplink-a1", "00:00:5e:00:53:00", "Enabled:", "Duplex:", "full", "9014", "magic-packet"}, {}, false, nullptr, {"Port:", "Port number"}},
    {"port_json", {"-j", "port", "1.0"}, 0, {"\"current_mac\":\"02:00:5e:00:53:f0\"", "\"rate_control\":true", "\"flow_control\":{\"configured\":\"on\"}", "\"adapter\":1,\"index\":0"}, {}, true},
    {"port_disabled", {"port", "1.1"}, 0, {"Enabled:                 off", "down"}, {}, false},
    {"port_by_mac", {"port", "00:00:5e:00:53:11"}, 0, {"Port 1.1:", "enp4s0f1"}, {}, false},
    {"port_by_bare_mac", {"port", "00005e005301"}, 0, {"Port 0.1:", "enp3s0f1"}, {}, false},
    {"port_by_current_mac", {"port", "02:00:5e:00:53:f0"}, 0, {"Port 1.0:", "enp4s0f0"}, {}, false},
    {"port_by_wwn", {"port", "10:00:00:00:5e:00:53:b2"}, 0, {"Port 1.1:", "enp4s0f1"}, {}, false},
    {"port_by_interface", {"port", "enp3s0f1"}, 0, {"Port 0.1:", "00:00:5e:00:53:01"}, {}, false},
    {"port_not_on_adapter", {"port", "0.2"}, 5, {}, {"no port 0.2 (adapter 0 has ports 0.0-0.1)"}, false},
    {"port_on_no_adapter", {"port", "2.0"}, 5, {}, {"no adapter 2 (adapters: 0-1)"}, false},
    {"port_unknown_interface", {"port", "eth9"}, 5, {}, {"no interface eth9"}, false},
    {"port_malformed", {"port", "0:0"}, kUsage, {}, {"ADAPTER.PORT"}, false},
    {"port_missing", {"port", "enable"}, kUsage, {}, {"which port"}, false},
    {"port_enable", {"port", "1.1", "enable"}, 0, {"Enabled: on"}, {}, false},
    {"port_disable", {"port", "0.0", "disable"}, 0, {"Enabled: off"}, {}, false},
    {"port_alias", {"port", "0.1", "alias"}, 0, {"uplink-a2"}, {}, false},
    {"port_alias_set", {"port", "0.1", "alias", "set", "db-replica"}, 0, {"db-replica"}, {}, false},
    {"port_alias_missing_text", {"port", "0.1", "alias", "set"}, kUsage, {}, {"missing TEXT", "alias clear"}, false},
    {"port_alias_empty", {"port", "0.1", "alias", "set", ""}, kUsage, {}, {"an empty alias is not stored", "alias clear"}, false},
    {"port_alias_clear", {"-j", "port", "0.1", "alias", "clear"}, 0, {"\"alias\":null"}, {}, true},
    {"port_alias_after_empty", {"port", "0.0", "alias", "set", "again"}, 0, {"again"}, {}, false, emptyAlias},
    {"port_alias_too_long", {"port", "0.1", "alias", "set", kTooLong}, kUsage, {}, {"alias too long (32 characters): at most 31"}, false},
    {"port_alias_too_long_utf8", {"port", "0.1", "alias", "set", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"}, kUsage, {}, {"16 characters, 32 bytes in UTF-8"}, false},
    {"port_alias_control", {"port", "0.1", "alias", "set", "a\x01" "b"}, kUsage, {}, {"'a\\x01b'"}, false},
    // settings
    {"settings", {"port", "0.0", "settings"}, 0, {"Checksum:", "Jumbo:", "TX queue:", "DCBX:                  unavailable: not available in demo mode"}, {}, false, nullptr, {"not supported by this hardware", "reading driver settings"}},
    {"settings_json", {"-j", "port", "0.0", "settings"}, 0, {"\"tx_queue\":1024", "\"status\":29", "\"flow_control\":{\"configured\":\"off\""}, {}, true},
    {"get_jumbo", {"port", "1.0", "get", "jumbo"}, 0, {"RX max size (bytes): 1514"}, {}, false},
    {"get_without_name", {"port", "1.0", "get"}, kUsage, {}, {"which setting?"}, false},
    {"set_rss", {"port", "0.0", "set", "rss", "off"}, 0, {"Value:   off"}, {}, false},
    {"set_jumbo_size", {"port", "0.0", "set", "jumbo", "1514"}, 0, {"RX:                  off", "RX max size (bytes): 1514"}, {}, false},
    {"set_jumbo_fields", {"-j", "port", "1.0", "set", "jumbo", "rx=on", "rx-size=9014"}, 0, {"\"rx\":true", "\"rx_max_size_bytes\":9014", "\"tx\":false"}, {}, true},
    {"set_jumbo_too_big", {"port", "0.0", "set", "jumbo", "9015"}, kUsage, {}, {"from 1514 to 9014"}, false},
    {"set_checksum_field", {"-j", "port", "0.0", "set", "checksum", "tcp-ipv4=rx", "udp-ipv6=off"}, 0, {"\"tcp_ipv4\":\"rx\"", "\"udp_ipv6\":\"off\"", "\"tcp_ipv6\":\"rxtx\""}, {}, true},
    {"set_checksum_word", {"-j", "port", "0.0", "set", "checksum", "rx"}, 0, {"\"tcp_ipv4\":\"rx\"", "\"udp_ipv6\":\"rx\""}, {}, true},
    {"set_checksum_bad_word", {"port", "0.0", "set", "checksum", "tcp-ipv4=fast"}, kUsage, {}, {"off, default, rx, tx, rxtx"}, false},
    {"set_checksum_bad_field", {"port", "0.0", "set", "checksum", "sctp=rx"}, kUsage, {}, {"general, ipv4, tcp-ipv4"}, false},
    {"set_checksum_never_taken", {"port", "0.0", "set", "checksum", "general=rx"}, kUsage, {}, {"port 0.0 takes off, rxtx for general"}, false},
    {"set_checksum_twice", {"port", "0.0", "set", "checksum", "tcp-ipv4=rx", "tcp-ipv4=off"}, kUsage, {}, {"'tcp-ipv4' is given twice"}, false},
    {"set_mac", {"port", "0.1", "set", "mac", "02:00:5e:00:53:99"}, 0, {"02:00:5e:00:53:99"}, {}, false},
    {"set_mac_five_bytes", {"port", "0.1", "set", "mac", "02:00:5e:00:53"}, kUsage, {}, {"six bytes"}, false},
    {"set_mac_multicast", {"port", "0.1", "set", "mac", "01:00:5e:00:00:01"}, kUsage, {}, {"multicast"}, false},
    {"set_mac_broadcast", {"port", "0.1", "set", "mac", "ff:ff:ff:ff:ff:ff"}, kUsage, {}, {"broadcast"}, false},
    {"set_mac_zero", {"port", "0.1", "set", "mac", "000000000000"}, kUsage, {}, {"all zeros"}, false},
    {"set_unknown_setting", {"port", "0.0", "set", "turbo", "on"}, kUsage, {}, {"unknown setting 'turbo'", "jumbo"}, false},
    {"set_switch_malformed", {"port", "0.0", "set", "promiscuous", "2"}, kUsage, {}, {"expected on or off"}, false},
    {"set_promiscuous", {"port", "0.0", "set", "promiscuous", "on"}, 0, {"Value:   on"}, {}, false},
    {"set_tx_queue", {"port", "0.0", "set", "tx-queue", "4096"}, 0, {"4096"}, {}, false},
    {"set_tx_queue_too_small", {"port", "0.0", "set", "tx-queue", "10"}, kUsage, {}, {"from 64 to 16384"}, false},
    {"set_rx_queue_too_big", {"port", "0.0", "set", "rx-queue", "65536"}, kUsage, {}, {"from 64 to 16384"}, false},
    {"set_wol_events", {"port", "0.1", "set", "wol", "enabled=on", "events=2"}, 0, {"Enabled:       on", "Wakeup events: pattern-match"}, {}, false},
    {"set_wol_event_words", {"-j", "port", "0.1", "set", "wol", "events=magic-packet,pattern-match"}, 0, {"\"wakeup_events\":[\"magic-packet\",\"pattern-match\"]"}, {}, true},
    {"set_wol_events_out_of_range", {"port", "0.1", "set", "wol", "events=4"}, kUsage, {}, {"from 0 to 3"}, false},
    {"set_wol_field_twice", {"port", "0.1", "set", "wol", "enabled=on", "enabled=off"}, kUsage, {}, {"'enabled' is given twice"}, false},
    {"set_large_send_off", {"port", "0.0", "set", "large-send", "off"}, 0, {"Value:   none"}, {}, false},
    {"set_large_send_bad_flag", {"port", "0.0", "set", "large-send", "tso-v3"}, kUsage, {}, {"lso, tso-v1-ipv4"}, false},
    {"set_pfc_off", {"port", "0.0", "set", "pfc", "off"}, 0, {"Configured: off"}, {}, false},
    {"set_dcbx_demo", {"port", "0.0", "set", "dcbx", "on"}, 29, {}, {"port 0.0: dcbx: not available in demo mode"}, false},
    {"set_bandwidth_percent", {"port", "0.0", "set", "bandwidth", "percent=101"}, kUsage, {}, {"from 0 to 100"}, false},
    {"set_fc_cos_range", {"port", "0.0", "set", "fc-cos", "8"}, kUsage, {}, {"from 0 to 7"}, false},
    {"set_without_value", {"port", "0.0", "set", "jumbo"}, kUsage, {}, {"set: missing VALUE for jumbo", "try 'cnactl port 0.0 set --help'"}, false},
    {"set_without_setting", {"port", "0.0", "set"}, kUsage, {}, {"set: missing SETTING"}, false},
    // a change that does not take effect is an error
    {"set_flow_control_not_applied", {"port", "0.0", "set", "flow-control", "on"}, kNotApplied, {"Configured: off"}, {"flow-control did not take effect: asked for configured=on, in force configured=off", "another key"}, false},
    {"set_flow_control_not_applied_json", {"-j", "port", "0.0", "set", "flow-control", "on"}, kNotApplied, {"\"name\":\"NOT_APPLIED\"", "\"asked\":{\"configured\":\"on\"}", "\"in_force\":{\"configured\":\"off\""}, {"did not take effect"}, true},
    {"set_header_data_split_not_applied", {"port", "0.0", "set", "header-data-split", "on"}, kNotApplied, {}, {"header-data-split did not take effect: asked for on, in force off"}, false},
    {"set_large_send_not_applied", {"port", "0.0", "set", "large-send", "lso,tso-v2-ipv4"}, kNotApplied, {"none"}, {"asked for lso, tso-v2-ipv4, in force none", "keeps only tso-v1-ipv4 and tso-v2-ipv6"}, false},
    {"set_checksum_general_not_applied", {"port", "0.0", "set", "checksum", "general=rxtx"}, kNotApplied, {}, {"asked for configured.general=rxtx, in force configured.general=-", "only the TCP and UDP entries"}, false},
    {"set_checksum_ipv4_not_applied", {"port", "0.0", "set", "checksum", "ipv4=default"}, kNotApplied, {}, {"asked for configured.ipv4=default"}, false},
    {"set_flow_control_unchanged", {"port", "0.0", "set", "flow-control", "off"}, 0, {"Configured: off"}, {}, false},
    // statistics and DCBX
    {"stats", {"port", "0.0", "stats"}, 0, {"Statistics of port 0.0:", "RX pkts:", "TX pkts 1519 to max octets:"}, {}, false, nullptr, {"Driver counter 88:"}},
    {"stats_all", {"port", "0.0", "stats", "-a"}, 0, {"Driver counter 88:"}, {}, false},
    {"stats_json", {"-j", "port", "0.1", "stats"}, 0, {"\"rx_fcs_error_pkts\":402", "\"driver_counter_88\":0"}, {}, true},
    {"dcbx_demo", {"port", "0.0", "dcbx"}, 29, {}, {"port 0.0: DCBX state: not available in demo mode"}, false, nullptr, {"cnaGetOperDCBXEnabled", "hardware"}},
    {"dcbx_demo_verbose", {"-v", "port", "0.0", "dcbx"}, 29, {}, {"cnaGetOperDCBXEnabled(0.0): status 29 NOT_SUPPORTED"}, false},
    {"fcoe_demo", {"-j", "port", "0.0", "fcoe"}, 0, {"[]"}, {}, true},
    // interfaces
    {"interfaces", {"interfaces"}, 0, {"enp3s0f0", "enp4s0f1", "port", "02:00:5e:00:53:f0"}, {}, false},
    {"interfaces_json", {"interfaces", "-j"}, 0, {"\"kind\":\"port\""}, {}, true},
    {"interface", {"interface", "enp3s0f0"}, 0, {"Interface enp3s0f0:", "192.0.2.10/24", "2001:db8:10::10", "192.0.2.53", "tvnic", "03:00.0", "ethernet"}, {}, false, nullptr, {"Name:", "255.255.255.0", "Max frame"}},
    {"interface_json", {"-j", "interface", "enp4s0f0"}, 0, {"\"ipv4_address\":\"203.0.113.20\"", "\"ipv4_prefix_length\":25", "\"irq\":42", "\"mtu\":null"}, {}, true},
    {"interface_unknown", {"interface", "eth9"}, 5, {}, {"no interface eth9"}, false},
    {"interface_malformed", {"interface", "../etc"}, kUsage, {}, {"without '/'"}, false},
    {"interface_escaped", {"interface", "e\tx"}, kUsage, {}, {"'e\\tx'"}, false},
    // teams and VLANs: the demo machine has none, and changes go to the teaming tool
    {"teams", {"teams"}, 0, {"Teams: none"}, {}, false},
    {"teams_json", {"-j", "teams"}, 0, {"[]"}, {}, true},
    {"team_of_a_port", {"team", "enp3s0f0"}, 8, {}, {"enp3s0f0 is a port, not a team"}, false},
    {"team_missing_name", {"team"}, kUsage, {}, {"which team"}, false},
    {"team_create_bad_mode", {"team", "create", "round-robin", "enp3s0f0"}, kUsage, {}, {"active-backup (failover) or balance-tlb"}, false},
    {"team_create_twice_the_same", {"team", "create", "tlb", "enp3s0f0", "enp3s0f0"}, kUsage, {}, {"given twice"}, false},
    {"team_create_too_many", {"team", "create", "tlb", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9"}, kUsage, {}, {"1 to 8 members"}, false},
    {"team_create_without_members", {"team", "create"}, kUsage, {}, {"missing MODE"}, false},
    {"vlans", {"vlans", "enp3s0f0"}, 0, {"VLANs:     none"}, {}, false},
    {"vlans_json", {"-j", "vlans", "enp4s0f1"}, 0, {"\"vlans\":[]"}, {}, true},
    {"vlans_id_too_big", {"vlans", "enp3s0f0", "set", "10", "5000"}, kUsage, {}, {"invalid VLAN ID '5000'", "from 1 to 4095"}, false},
    {"vlans_id_too_big_in_list", {"vlans", "enp3s0f0", "set", "10,5000"}, kUsage, {}, {"invalid VLAN ID '5000'"}, false},
    {"vlans_id_zero", {"vlans", "enp3s0f0", "set", "0"}, kUsage, {}, {"from 1 to 4095"}, false},
    {"vlans_duplicate", {"vlans", "enp3s0f0", "set", "10", "10"}, kUsage, {}, {"given twice"}, false},
    {"vlans_duplicate_in_list", {"vlans", "enp3s0f0", "set", "10,20,10"}, kUsage, {}, {"given twice"}, false},
    {"vlans_too_many", {"vlans", "enp3s0f0", "set", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, kUsage, {}, {"at most 8"}, false},
    {"vlans_set_without_ids", {"vlans", "enp3s0f0", "set"}, kUsage, {}, {"missing ID"}, false},
    // beacon and port tests
    {"beacon", {"port", "1.0", "beacon"}, 0, {"Beacon: off"}, {}, false},
    {"beacon_json", {"-j", "port", "1.0", "beacon"}, 0, {"\"beacon\":false"}, {}, true},
    {"beacon_set_demo", {"port", "1.0", "beacon", "on"}, 29, {}, {"port 1.0: switching the beacon on: not available in demo mode"}, false},
    {"beacon_malformed", {"port", "1.0", "beacon", "blink"}, kUsage, {}, {"expected on or off"}, false},
    {"ping_demo", {"port", "0.0", "test", "ping", "192.0.2.1", "-c", "2"}, 29, {}, {"port 0.0: starting the test: not available in demo mode"}, false},
    {"ping_bad_target", {"port", "0.0", "test", "ping", "192.0.2"}, kUsage, {}, {"IPv4 address"}, false},
    {"ping_bad_count", {"port", "0.0", "test", "ping", "192.0.2.1", "-c", "0"}, kUsage, {}, {"invalid ping count (-c) '0'", "from 1 to 1000"}, false},
    {"ping_count_not_a_number", {"port", "0.0", "test", "ping", "192.0.2.1", "-c", "many"}, kUsage, {}, {"invalid ping count (-c) 'many'"}, false},
    {"loopback_demo", {"port", "0.0", "test", "loopback", "-c", "3"}, 29, {}, {"not available in demo mode"}, false},
    {"test_without_kind", {"port", "0.0", "test"}, kUsage, {}, {"which test?", "ping", "loopback"}, false},
    {"unexpected_argument", {"port", "0.0", "stats", "extra"}, kUsage, {}, {"stats: unexpected argument(s): extra", "try 'cnactl port 0.0 stats --help'"}, false},
    {"flash_missing_image", {"adapter", "0", "flash", "/nonexistent/image.bin"}, kUsage, {}, {"cannot read the flash image"}, false},
};
// clang-format on
// Test names show the row's name rather than its bytes.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// The fixture's describe() is a protected member of HostCnactlTest, out of reach for the plain
// tests here, so this file has its own.
std::string describe(const RunResult& result) {
    return "exit " + std::to_string(result.exitCode) + "\n--- stdout:\n" + result.out + "--- stderr:\n" + result.err;
}

// Holds no state of its own: what a row needs is made in the test body, so rows can run in any
// order or alone.
class CnactlRow : public ::testing::TestWithParam<Row> {};

// Writes the demo data, edited if the row says so, into a new sandbox, runs the row's command line
// on it and compares exit status and output. Whatever the command was, setters included, the data
// file must be the same afterwards and the temporary directory empty.
TEST_P(CnactlRow, GivesItsExitStatusAndOutput) {
    const Row& row = GetParam();
    Sandbox sandbox;
    const std::string machine = sandbox.dir() + "/machine.properties";
    std::string original = testenv::readFile(cnactltest::shippedDemoFile());
    // The edited text replaces `original`, because the comparison at the end is with what was
    // written for this run, not with the shipped file.
    if (row.edit != nullptr) original = row.edit(original);
    testenv::writeFile(machine, original);

    Args args{"--demo-file", machine};
    args.insert(args.end(), row.args.begin(), row.args.end());
    RunResult result = sandbox.run(args);

    // EXPECT rather than ASSERT, so a wrong exit status does not hide which fragments are missing.
    EXPECT_EQ(result.exitCode, row.exitCode) << describe(result);
    for (const auto& text : row.out)
        EXPECT_NE(result.out.find(text), std::string::npos) << text << "\n" << describe(result);
    for (const auto& text : row.err)
        EXPECT_NE(result.err.find(text), std::string::npos) << text << "\n" << describe(result);
    // Both streams are searched, since text that must not be shown would be as wrong in an error
    // message as in the output.
    for (const auto& text : row.absent) {
        EXPECT_EQ(result.out.find(text), std::string::npos) << text << "\n" << describe(result);
        EXPECT_EQ(result.err.find(text), std::string::npos) << text << "\n" << describe(result);
    }
    if (row.json) {
        // accept() reports bad JSON without throwing, and the ASSERT stops the test before
        // parse(), which would throw on it.
        ASSERT_TRUE(nlohmann::json::accept(result.out)) << describe(result);
        auto value = nlohmann::json::parse(result.out);
        // A failure is one error object with the exit status; partial
        // results still print the data.
        if (row.exitCode != 0 && row.exitCode != 30) {
            // Stops here when there is no error object, or when the value is an array: reading the
            // message as a string would throw.
            ASSERT_TRUE(value.contains("error")) << describe(result);
            // A script may rely on either number: for the row adapter_out_of_range_json both the
            // exit status and this field are 5.
            EXPECT_EQ(value["error"]["status"], row.exitCode);
            EXPECT_FALSE(value["error"]["message"].get<std::string>().empty());
        }
    }
    // cnactl worked on a copy of its own and cleaned it up.
    EXPECT_EQ(testenv::readFile(machine), original);
    // The child had its TMPDIR there, so a working copy that was not removed would be listed.
    EXPECT_TRUE(sandbox.leftovers().empty());
}

// Names a test after its row, as in Demo/CnactlRow.GivesItsExitStatusAndOutput/version. Without
// the generator gtest would use the row's index, which shifts when a row is added above it.
INSTANTIATE_TEST_SUITE_P(Demo, CnactlRow, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// A failed JSON run prints one error object on stdout, so a script always
// gets JSON; the message goes to stderr as well.
TEST(Cnactl, FailureInJsonModePrintsAnErrorObject) {
    Sandbox sandbox;
    // Adapter 0 exists but ends at port 0.1, so the failure is the lookup of the port, not of the
    // adapter.
    RunResult result = sandbox.run({"--demo", "-j", "port", "0.7"});
    EXPECT_EQ(result.exitCode, 5) << describe(result);
    auto value = nlohmann::json::parse(result.out);
    EXPECT_EQ(value["error"]["status"], 5);
    EXPECT_EQ(value["error"]["name"], "NOT_FOUND");
    EXPECT_NE(result.err.find("no port 0.7"), std::string::npos);
}

TEST(Cnactl, SetterOnTheShippedDemoLeavesItUnchanged) {
    // Read before the run, or a change made by cnactl would be in both sides of the comparison.
    const std::string before = testenv::readFile(cnactltest::shippedDemoFile());
    Sandbox sandbox;
    RunResult result = sandbox.run({"--demo", "port", "0.0", "alias", "set", "changed-here"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_NE(result.out.find("changed-here"), std::string::npos);
    EXPECT_EQ(testenv::readFile(cnactltest::shippedDemoFile()), before);
    EXPECT_EQ(before, testenv::readFile(cnactltest::sourceDemoFile())) << "the build ships the source tree's file";
    EXPECT_TRUE(sandbox.leftovers().empty());

    // A fresh run starts again from the shipped data.
    RunResult again = sandbox.run({"--demo", "port", "0.0", "alias"});
    EXPECT_NE(again.out.find("uplink-a1"), std::string::npos) << describe(again);
}

TEST(Cnactl, FlashOnTheDemoMachineChangesNothing) {
    Sandbox sandbox;
    // The sandbox directory is the child's current directory. That is why the run can name the
    // file as image.bin, while the test knows it by its full path.
    const std::string image = sandbox.dir() + "/image.bin";
    // An image that fits a default adapter, built by the simulator's own code, so that the run
    // gets past reading the file and reaches the answer that nothing is written.
    std::vector<uint8_t> bytes = sim::buildMultiBootImage(sim::multiBootPlanFor(sim::Adapter{})).bytes;
    testenv::writeFile(image, std::string(bytes.begin(), bytes.end()));
    RunResult result = sandbox.run({"--demo", "adapter", "1", "flash", "image.bin"});
    EXPECT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_NE(result.out.find("nothing written"), std::string::npos) << describe(result);
    // The output must hold the full path although the argument was relative, which shows that the
    // name was resolved against the user's directory.
    EXPECT_NE(result.out.find(image), std::string::npos) << "a relative image path names the user's file";
}

TEST(Cnactl, MissingDemoFileExitsWithNoInput) {
    Sandbox sandbox;
    RunResult result = sandbox.run({"--demo-file", sandbox.dir() + "/absent.properties", "adapters"});
    EXPECT_EQ(result.exitCode, 66) << describe(result);
    EXPECT_NE(result.err.find("absent.properties"), std::string::npos);
}

TEST(Cnactl, WhatIsNoDemoDataFileIsSaid) {
    Sandbox sandbox;
    // Three reasons why a path gives no data, all with the same exit status. The message has to
    // tell them apart, so it is the message that differs from case to case.
    const std::pair<std::string, std::string> cases[] = {
        {sandbox.dir(), "is a directory, not a demo data file"},
        {"/dev/null", "is not a regular file"},
        {sandbox.dir() + "/absent.properties", "No such file or directory"},
    };
    for (const auto& [path, message] : cases) {
        RunResult result = sandbox.run({"--demo-file", path, "adapters"});
        EXPECT_EQ(result.exitCode, kNoInput) << describe(result);
        EXPECT_NE(result.err.find(message), std::string::npos) << describe(result);
    }
}

// Changes stay between two runs when the demo data is used in place.
TEST(Cnactl, InPlaceDemoDataKeepsChanges) {
    Sandbox sandbox;
    // The test uses the full path, the child the bare name: both mean the same file, as the child
    // runs in the sandbox directory.
    const std::string machine = sandbox.dir() + "/mine.properties";
    testenv::writeFile(machine, testenv::readFile(cnactltest::shippedDemoFile()));
    // The alias is cleared first so that the next run has to store one where none is left, not
    // merely overwrite the shipped one.
    RunResult cleared = sandbox.run({"--demo-file", "mine.properties", "--in-place", "port", "0.0", "alias", "clear"});
    ASSERT_EQ(cleared.exitCode, 0) << describe(cleared);
    RunResult set =
        sandbox.run({"--demo-file", "mine.properties", "--in-place", "port", "0.0", "alias", "set", "kept"});
    ASSERT_EQ(set.exitCode, 0) << describe(set);
    // Without --in-place this run reads the changed file as its starting point, and so shows that
    // the second run's alias is in the file and not just in that run's output.
    RunResult shown = sandbox.run({"--demo-file", "mine.properties", "-j", "port", "0.0", "alias"});
    EXPECT_NE(shown.out.find("\"alias\":\"kept\""), std::string::npos) << describe(shown);
    // Looks at the file itself. The newline in the fragment makes sure that the value is "kept"
    // and nothing longer.
    EXPECT_NE(testenv::readFile(machine).find("port.0.port.alias=kept\n"), std::string::npos);
    EXPECT_TRUE(sandbox.leftovers().empty());
    // The option needs a file named by the user: without --demo-file it is a usage error.
    RunResult alone = sandbox.run({"--in-place", "adapters"});
    EXPECT_EQ(alone.exitCode, kUsage) << describe(alone);
}

TEST(Cnactl, AnOutputThatCannotBeWrittenFails) {
    Sandbox sandbox;
    // One command that prints a table and one that prints help, since losing either output must
    // not look like success.
    for (const Args& args : {Args{"--demo", "ports"}, Args{"--help"}}) {
        // Each write to /dev/full fails with "No space left on device". run() does not read such a
        // path back, so the exit status and stderr are what can be checked.
        RunResult result = sandbox.run(args, {}, "/dev/full");
        EXPECT_EQ(result.exitCode, 74) << describe(result);
        EXPECT_NE(result.err.find("write error: No space left on device"), std::string::npos) << describe(result);
    }
}

// A file agent.properties in the current directory that switches demo
// mode on is named, with the data file the library then looks for.
TEST(Cnactl, AStrayDemoSwitchIsNamed) {
    Sandbox sandbox;
    const std::string stray = sandbox.dir() + "/agent.properties";
    // The sandbox directory is the child's current directory, so cnactl meets this file there
    // without being told of it on the command line.
    testenv::writeFile(stray, "host.demomode=1\n");
    // Sets the mode whatever the umask of the test run is.
    ASSERT_EQ(::chmod(stray.c_str(), 0600), 0);
    RunResult result =
        sandbox.run({"adapters"}, {"NETZELAPI_PROPERTIES_FILE=" + sandbox.dir() + "/nowhere.properties"});
    EXPECT_EQ(result.exitCode, 12) << describe(result);
    EXPECT_NE(result.err.find(stray + " switches the library into demo mode"), std::string::npos) << describe(result);
    EXPECT_NE(result.err.find(sandbox.dir() + "/nowhere.properties cannot be opened"), std::string::npos)
        << describe(result);
    // The explanation takes the place of the bare status number: 12 is the exit status but must
    // not be the message.
    EXPECT_EQ(result.err.find("status 12"), std::string::npos) << describe(result);
}

// Reading a port's driver settings may take a while on a real host: on a
// terminal, and only there, cnactl says what it waits for.
TEST(Cnactl, AWaitIsNamedOnATerminal) {
    // The tool that provides the terminal may not be installed. That says nothing about cnactl, so
    // the test is skipped, not failed.
    if (::access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "no script(1) to give cnactl a terminal";
    Sandbox sandbox;
    // The settings go to a file, so that what arrives on the terminal is cnactl's stderr alone and
    // the two streams can be checked apart.
    const std::string out = sandbox.dir() + "/settings.txt";
    // Two layers of quotes: the double ones keep the command for -c in one piece, the single ones
    // protect the paths inside it, so neither path may hold a quote. -q leaves out the tool's own
    // start and end messages, and its record of the session goes to /dev/null.
    std::string command = "/usr/bin/script -qc \"'" + cnactltest::cnactlBinary() + "' --demo port 0.0 settings > '" +
                          out + "'\" /dev/null";
    // Not run through the sandbox, which sends the child's stderr to a file. What the terminal
    // shows comes back through this pipe.
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string terminal;
    char buffer[4096];
    // The pipe is read to its end before pclose(), so the command is not stopped by a full or
    // closed pipe.
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) terminal.append(buffer, n);
    ::pclose(pipe);
    EXPECT_NE(terminal.find("cnactl: reading driver settings of 0.0 ..."), std::string::npos) << terminal;
    EXPECT_EQ(testenv::readFile(out).find("reading"), std::string::npos) << "never on stdout";
}

// Every value of a block starts in one column, nested blocks included.
TEST(Cnactl, ABlockHasOneValueColumn) {
    Sandbox sandbox;
    // A port, an adapter, an interface and the settings, so that blocks with nested parts and, for
    // the adapter, a table within the block are covered.
    for (const Args& args : {Args{"--demo", "port", "0.0"}, Args{"--demo", "adapter", "0"},
                             Args{"--demo", "interface", "enp3s0f0"}, Args{"--demo", "port", "0.0", "settings"}}) {
        RunResult result = sandbox.run(args);
        ASSERT_EQ(result.exitCode, 0) << describe(result);
        std::istringstream lines(result.out);
        std::string line;
        // Collects the column at which each value starts. "Alias:   none" has its colon at 5 and
        // its value at 9, "Enabled: on" its colon at 7 and its value also at 9: one entry for
        // both, which is what an aligned block gives.
        std::set<size_t> columns;
        while (std::getline(lines, line)) {
            size_t colon = line.find(": ");
            // No ": " means a heading such as "Port 0.0:", which has no value and is passed over.
            // No double blank after the colon means a label without padding, whose value starts
            // right after ": ".
            if (colon == std::string::npos || line.find("  ", colon) == std::string::npos) {
                // Two past the colon, over the colon itself and one blank. The head of the port
                // table is left out, as its columns follow their own widths.
                if (colon != std::string::npos && line.find("PORT") == std::string::npos) columns.insert(colon + 2);
                continue;
            }
            // Skips the padding. The search starts behind the colon, so the blanks of the line's
            // indentation do not count.
            size_t value = line.find_first_not_of(' ', colon + 1);
            // Rows of the table inside the adapter block can hold a ": " followed by wide gaps
            // without being label and value.
            if (line.rfind("    PORT", 0) == 0 || line.rfind("    0.", 0) == 0) continue;  // the port table
            columns.insert(value);
        }
        // Exactly one column: more would be a misaligned line, and an empty set would mean that no
        // value was found at all.
        EXPECT_EQ(columns.size(), 1u) << describe(result);
    }
}

TEST(Cnactl, RelativeLogFileIsWrittenWhereTheUserIs) {
    Sandbox sandbox;
    RunResult result = sandbox.run({"--demo", "--log-level", "debug", "--log-file", "cnactl.log", "adapters"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    // A bare file name has to end up in the child's current directory, which is the sandbox, and
    // not beside cnactl's temporary files.
    std::string log = testenv::readFile(sandbox.dir() + "/cnactl.log");
    // The log must begin with this line, so rfind() has to find it at position 0.
    EXPECT_EQ(log.rfind("netZELAPI log file set to ", 0), 0u) << log;
    EXPECT_NE(log.find("cnaGetNumberOfAdapters()"), std::string::npos) << log;
}

TEST(Cnactl, NormalModeLoadsTheLibraryWithoutDemoData) {
    Sandbox sandbox;
    // Neither --demo nor --host is given: printing the version must work with no machine to talk
    // to.
    RunResult result = sandbox.run({"-j", "version"});
    EXPECT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_TRUE(nlohmann::json::accept(result.out)) << describe(result);
}

// Outside demo mode cnactl works on the host; without a machine there is
// no adapter, and it says so instead of printing an empty table.
TEST(Cnactl, AHostWithoutAdaptersIsReported) {
    Sandbox sandbox;
    for (const char* command : {"adapters", "ports"}) {
        SCOPED_TRACE(command);
        // The entry takes the place of a NETZELAPI_HOST from the developer's shell, which spawn()
        // would otherwise pass on and which could change the outcome.
        RunResult result = sandbox.run({command}, {"NETZELAPI_HOST="});
        EXPECT_EQ(result.exitCode, 69) << describe(result);
        // Not even a table head may be on stdout. The reason and the hint at --host belong to
        // stderr.
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("no adapter found"), std::string::npos) << describe(result);
        EXPECT_NE(result.err.find("--host"), std::string::npos) << describe(result);
    }
    // A directory that holds no machine is missing input (66), unlike a host that was looked at
    // and has no adapter (69).
    RunResult missing = sandbox.run({"--host", sandbox.dir() + "/nowhere", "adapters"});
    EXPECT_EQ(missing.exitCode, 66) << describe(missing);
    EXPECT_NE(missing.err.find("no simulated machine in"), std::string::npos) << describe(missing);
    // Both options choose the machine, so giving them together is a usage error, whatever the
    // directory holds.
    RunResult both = sandbox.run({"--demo", "--host", sandbox.dir(), "adapters"});
    EXPECT_EQ(both.exitCode, 64) << describe(both);
}

#ifdef CNASIM_PATH
// On a real host every driver parameter costs a run of the NIC utility and
// its pauses: the port table reads none. The machine's NIC utility is
// wrapped so that each run leaves a line behind.
TEST(Cnactl, ThePortTableRunsNoDriverTool) {
    Sandbox sandbox;
    const std::string machine = sandbox.dir() + "/machine";
    ASSERT_EQ(std::system(("'" + std::string(CNASIM_PATH) + "' new '" + machine + "' >/dev/null").c_str()), 0);
    const std::string tool = machine + "/system/tvnic.exe";
    // The real tool is moved away before the wrapper is written under its name; the other way
    // round the wrapper would overwrite it.
    ASSERT_EQ(::rename(tool.c_str(), (tool + ".real").c_str()), 0);
    // The script adds its arguments as a line to tool-runs and then becomes the real tool. "$0" is
    // the path it was called by, so "$0.real" is the file just renamed, and cnactl gets the tool's
    // own output and exit status.
    testenv::writeFile(tool, "#!/bin/sh\necho \"$@\" >> '" + sandbox.dir() + "/tool-runs'\nexec \"$0.real\" \"$@\"\n");
    // The wrapper is run as a program, so it needs the execute bits.
    ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
    for (const char* command : {"ports", "adapters", "adapter"}) {
        Args args{"--host", machine, command};
        // The command "adapter" needs a number; the two tables take none.
        if (std::string(command) == "adapter") args.push_back("0");
        RunResult result = sandbox.run(args, {"NETZELAPI_TIME_SCALE=0"});
        // Partial or unsupported results are accepted here, because the test is about which tools
        // run and not about what the tables can show.
        EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 30 || result.exitCode == 29) << describe(result);
        // Nothing clears the file between the commands, so a line left by "ports" would also fail
        // the ones after it. The first failure names the culprit.
        EXPECT_EQ(testenv::readFile(sandbox.dir() + "/tool-runs"), "") << command << "\n" << describe(result);
    }
    // Each row keeps its place and says why it shows nothing.
    RunResult table = sandbox.run({"--host", machine, "-j", "ports"}, {"NETZELAPI_TIME_SCALE=0"});
    ASSERT_TRUE(nlohmann::json::accept(table.out)) << describe(table);
    for (const auto& row : nlohmann::json::parse(table.out)) EXPECT_TRUE(row.contains("port")) << describe(table);
}
#endif

// The subcommand names listed under "Subcommands:" in a help text.
std::vector<std::string> subcommandsIn(const std::string& help) {
    std::vector<std::string> names;
    std::istringstream lines(help);
    std::string line;
    bool inSection = false;
    while (std::getline(lines, line)) {
        // The whole line is compared, so the word in a usage or description text does not open a
        // section.
        if (line == "Subcommands:") {
            inSection = true;
        } else if (inSection && line.rfind("  ", 0) == 0) {
            // Splitting at blanks skips the indentation and leaves out the description: a line "
            // set   Change a setting" gives "set".
            std::istringstream words(line);
            std::string name;
            words >> name;
            names.push_back(name);
        } else if (inSection) {
            inSection = false;
        }
    }
    return names;
}

TEST(Cnactl, HelpWorksOnEveryLevel) {
    Sandbox sandbox;
    std::set<std::string> visited;
    // A std::function, because the lambda calls itself and needs a name to do so. It walks the
    // command tree depth first, and a branch ends where the help text lists no subcommands.
    std::function<void(const Args&)> visit = [&](const Args& path) {
        Args args = path;
        args.push_back("--help");
        RunResult result = sandbox.run(args);
        std::string joined;
        // Each word is followed by a blank, the last one as well, so the path port, set is "port
        // set ". The names expected at the end are written the same way.
        for (const auto& word : path) joined += word + " ";
        // A failed ASSERT leaves this one call: the commands below are not visited, but the walk
        // goes on with the next ones beside it.
        ASSERT_EQ(result.exitCode, 0) << joined << describe(result);
        ASSERT_NE(result.out.find("Usage: cnactl"), std::string::npos) << joined << describe(result);
        visited.insert(joined);
        for (const auto& name : subcommandsIn(result.out)) {
            // A copy for each subcommand, so that siblings do not see each other's name in their
            // path.
            Args deeper = path;
            deeper.push_back(name);
            visit(deeper);
        }
    };
    // The empty path is cnactl --help itself, recorded as an empty string.
    visit({});
    // The tree has at least the commands this test was written against.
    for (const char* expected :
         {"adapters ", "adapter alias set ", "adapter mac-alias set ", "adapter flash ", "port set ", "port alias set ",
          "port stats ", "port beacon ", "port test ping ", "port test loopback ", "interface ", "team create ",
          "team delete ", "vlans set ", "status-codes ", "help ", "port alias clear ", "adapter alias clear ",
          "adapter mac-alias clear "})
        EXPECT_TRUE(visited.count(expected)) << expected;
}

}  // namespace
