/*
 * Builds a Host from constant tables: an agent entry, a loopback interface and two adapters with
 * two ports each. kSerials, kDemoPorts and kDemoCounters run in parallel, with the adapter as
 * first index and, in the latter two, the port as second, so a row must keep its place in all of
 * them. defaultMachine() adds an adapter, looks up its ports and their interfaces, then overwrites
 * their settings from the matching rows.
 */
#include "host/machine_edit.h"

// The machine `cnasim new` creates. Its identities and settings follow the
// shipped demo data (demo/agent.properties): the same serial numbers, MAC
// and world wide names, interface indexes, aliases as connection names,
// IP configuration, link states, jumbo frames and counters, so that a user
// sees the same adapters in demo mode and in normal mode.

namespace sim {
namespace {

// The demo data's MAC counters, by the driver's counter index 0-41.
const uint64_t kDemoCounters[2][2][42] = {
    {
        {183442107ULL,
         540651581798ULL,
         917210ULL,
         203824ULL,
         182321073ULL,
         1405ULL,
         1402ULL,
         40357266ULL,
         33019579ULL,
         12840947ULL,
         9172105ULL,
         11006526ULL,
         22013052ULL,
         55032632ULL,
         0ULL,
         0ULL,
         268851433224ULL,
         268850999924ULL,
         91220816ULL,
         91220189ULL,
         130314ULL,
         608134ULL,
         90481741ULL,
         7ULL,
         0ULL,
         0ULL,
         1ULL,
         37ULL,
         611ULL,
         2ULL,
         1ULL,
         0ULL,
         1404ULL,
         1402ULL,
         20068581ULL,
         16419745ULL,
         6385456ULL,
         4561040ULL,
         5473248ULL,
         10946496ULL,
         27366242ULL,
         5ULL},
        {77310552ULL,
         227854291500ULL,
         386552ULL,
         85900ULL,
         76838100ULL,
         391ULL,
         388ULL,
         17008324ULL,
         13915899ULL,
         5411738ULL,
         3865527ULL,
         4638633ULL,
         9277266ULL,
         23193165ULL,
         0ULL,
         0ULL,
         188678348858ULL,
         188678061858ULL,
         64018233ULL,
         64017815ULL,
         91454ULL,
         426785ULL,
         63499576ULL,
         7ULL,
         0ULL,
         0ULL,
         1ULL,
         12ULL,
         402ULL,
         2ULL,
         1ULL,
         0ULL,
         390ULL,
         388ULL,
         14084012ULL,
         11523280ULL,
         4481275ULL,
         3200911ULL,
         3841093ULL,
         7682187ULL,
         19205467ULL,
         5ULL},
    },
    {
        {12904771ULL, 8997979030ULL, 64523ULL,  14338ULL,   12825910ULL, 3ULL, 0ULL, 2839053ULL,    2322858ULL,
         903333ULL,   645238ULL,     774286ULL, 5420003ULL, 0ULL,        0ULL, 0ULL, 6545245248ULL, 6543855748ULL,
         9387104ULL,  9385111ULL,    13407ULL,  62567ULL,   9309137ULL,  7ULL, 0ULL, 0ULL,          1ULL,
         95ULL,       1977ULL,       2ULL,      1ULL,       0ULL,        2ULL, 0ULL, 2065164ULL,    1689677ULL,
         657096ULL,   469354ULL,     563225ULL, 3942580ULL, 0ULL,        5ULL},
        {0ULL, 0ULL, 0ULL, 0ULL, 0ULL, 0ULL, 0ULL, 0ULL, 0ULL, 0ULL, 0ULL, 0ULL, 0ULL, 0ULL,
         0ULL, 0ULL, 0ULL, 0ULL, 0ULL, 0ULL, 0ULL, 0ULL, 0ULL, 0ULL, 0ULL, 0ULL, 0ULL, 0ULL,
         0ULL, 0ULL, 0ULL, 0ULL, 0ULL, 0ULL, 0ULL, 0ULL, 0ULL, 0ULL, 0ULL, 0ULL, 0ULL, 0ULL},
    },
};

// Rows are filled by position, so swapping two neighbouring const char* fields still compiles and
// puts values under the wrong parameter. The driver settings stay text because port.params stores
// text.
struct DemoPort {
    const char* friendlyName;
    std::vector<std::string> v4, gateways4, v6, gateways6, dns;
    const char* dhcp4;
    // Frame size with the 14-byte Ethernet header included: Derivation::mtu() turns 9014 into 9000
    // and 1514 into 1500.
    const char* jumbo;
    // Exactly 12 hex digits without separators. locallyAdministered() ignores text of other
    // lengths, and the port then keeps its own address.
    const char* laa;
    bool linkUp;
    const char* wol;
    const char* rss;
    const char* headerDataSplit;
};

// The vectors make this table run-time initialised, so defaultMachine() must not be called from
// another source file's static initialiser, where the rows might not be built yet.
const DemoPort kDemoPorts[2][2] = {
    {{"uplink-a1",
      {"192.0.2.10/24"},
      {"192.0.2.1"},
      {"fe80::200:5eff:fe00:5300/64", "2001:db8:10::10/64"},
      {"fe80::1"},
      {"192.0.2.53", "2001:db8:10::53"},
      "192.0.2.2",
      "9014",
      "",
      true,
      "1",
      "1",
      "0"},
     {"uplink-a2",
      {"198.51.100.10/24"},
      {"198.51.100.1"},
      {"fe80::200:5eff:fe00:5301/64"},
      {"fe80::1"},
      {"198.51.100.53"},
      "198.51.100.2",
      "9014",
      "",
      true,
      "0",
      "1",
      "0"}},
    {{"backup-net",
      {"203.0.113.20/25"},
      {"203.0.113.1"},
      {"fe80::5eff:fe00:53f0/64", "2001:db8:20::20/64", "2001:db8:20::21/64"},
      {"2001:db8:20::1"},
      {"203.0.113.53", "203.0.113.54"},
      "203.0.113.2",
      "1514",
      "02005E0053F0",
      true,
      "3",
      "0",
      "1"},
     {"spare",
      {"203.0.113.150/25"},
      {"203.0.113.129"},
      {"fe80::200:5eff:fe00:5311/64"},
      {"fe80::1"},
      {"203.0.113.53"},
      "203.0.113.130",
      "1514",
      "",
      false,
      "0",
      "1",
      "0"}},
};

// Each serial also starts its ports' ids: the port of kDemoPorts[1][1], "spare", has the id
// "TVK7320A2310078/1".
const char* const kSerials[2] = {"TVK7320A2310045", "TVK7320A2310078"};

}  // namespace

Host defaultMachine() {
    Host host;
    host.agent.present = true;
    host.agent.expandable = true;
    // Expanded against the environment, so the agent's files sit in the
    // machine directory wherever it is.
    host.agent.imagePath = "%NETZELAPI_HOST%/agent/tvremote.exe";
    addLoopback(host);
    for (uint32_t k = 0; k < 2; ++k) {
        // Must come before the lookups below, which dereference their results directly and so need
        // both ports and their interfaces to exist.
        addAdapter(host, kSerials[k], 2);
        for (uint32_t p = 0; p < 2; ++p) {
            const DemoPort& demo = kDemoPorts[k][p];
            // The references serve this pass only and are fetched anew after each addAdapter(),
            // which may grow the host's lists.
            Port& port = *host.findPort(std::string(kSerials[k]) + "/" + std::to_string(p));
            Interface& iface = *host.interfaceOfPort(port.id());
            iface.friendlyName = demo.friendlyName;
            // The demo data's texts; the NDIS names stay unique (" #2").
            iface.description = "Tavlek T7320 10GbE CNA, port " + std::to_string(p);
            iface.ip.v4 = demo.v4;
            iface.ip.gateways4 = demo.gateways4;
            iface.ip.v6 = demo.v6;
            iface.ip.gateways6 = demo.gateways6;
            iface.ip.dns = demo.dns;
            iface.ip.dhcp = true;
            iface.ip.dhcp4 = demo.dhcp4;
            port.params["JumboPacket"] = demo.jumbo;
            // Only "backup-net" has an override: currentMac() reports 02:00:5E:00:53:F0 for it,
            // while permanentMac() still gives the port's own address.
            port.params["LocallyAdministeredAddress"] = demo.laa;
            port.params["WOLOPTION"] = demo.wol;
            port.params["ReceiveSideScaling"] = demo.rss;
            port.params["HeaderdataSplit"] = demo.headerDataSplit;
            port.linkUp = demo.linkUp;
            // The bound equals the last dimension of kDemoCounters; change both together.
            for (size_t i = 0; i < 42; ++i) port.xgmac[i] = kDemoCounters[k][p][i];
            // Reads the copy, so it must follow the loop. The values at index 28 are 611, 402,
            // 1977 and 0, well within 32 bits.
            port.rxErrors = static_cast<uint32_t>(port.xgmac[28]);  // FCS errors
        }
    }
    return host;
}

}  // namespace sim
