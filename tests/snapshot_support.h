// Helpers of the snapshot tests: a demo machine in two consistent versions
// (A = 0, B = 1) that differ in every port's current address, alias,
// interface name, description and several settings, the check that an
// answer belongs wholly to one version, and a rewrite done by another
// process as an editor or the management agent would do it (a new file
// renamed over the old one).
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "netzelapi.h"

namespace snapshottest {

struct Shape {
    int adapters = 4;
    int ports = 2;
    // The permanent addresses (with the serials, what port handles are
    // bound to) differ between the versions too. A handle opened on one
    // version names a port the other version does not have, so only calls
    // that open their own port handles may see the versions switch.
    bool switchPermanentMacs = false;
};

inline std::string hex2(int value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02x", value & 0xff);
    return text;
}

inline char versionLetter(int version) { return version == 0 ? 'A' : 'B'; }

inline int portIndexOf(const Shape& shape, int a, int p) { return a * shape.ports + p; }

// The values a port carries in one version.
struct PortValues {
    CNA_MACADDR current;
    CNA_MACADDR permanent;
    std::string alias;
    std::string name;
    std::string description;
    uint64_t wakeupEvents;
    uint32_t rxQueue;
    uint32_t txQueue;
    uint64_t speed;
};

inline PortValues portValues(const Shape& shape, int a, int p, int version) {
    const int n = portIndexOf(shape, a, p);
    const int permanentVersion = shape.switchPermanentMacs ? version : 0;
    PortValues v{};
    v.current = CNA_MACADDR{{0x02, 0x00, static_cast<uint8_t>(0xa0 + version), 0x00, static_cast<uint8_t>(a),
                             static_cast<uint8_t>(p), 0, 0}};
    v.permanent = CNA_MACADDR{{0x00, 0x0e, 0x1e, static_cast<uint8_t>(0x50 + permanentVersion), static_cast<uint8_t>(a),
                               static_cast<uint8_t>(p), 0, 0}};
    v.alias = std::string("alias") + versionLetter(version) + "-" + std::to_string(n);
    v.name = std::string("eth") + versionLetter(version) + std::to_string(n);
    v.description = std::string("Converged port ") + std::to_string(n) + " of version " + versionLetter(version);
    v.wakeupEvents = 1000u * (version + 1) + n;
    v.rxQueue = 2000u * (version + 1) + n;
    v.txQueue = 3000u * (version + 1) + n;
    v.speed = version == 0 ? 10000 : 25000;
    return v;
}

inline std::string macText(const CNA_MACADDR& mac) {
    std::string text;
    for (int i = 0; i < 6; ++i) text += hex2(mac.bytes[i]);
    return text;
}

// The whole file of one version.
inline std::string machineText(const Shape& shape, int version) {
    std::string text = "host.demomode=1\nhost.cna.ethernet.hba.count=" + std::to_string(shape.adapters) + "\n";
    for (int a = 0; a < shape.adapters; ++a) {
        const std::string hba = "host.cna.ethernet.hba." + std::to_string(a) + ".";
        text += hba + "port.count=" + std::to_string(shape.ports) + "\n";
        text += hba + "hba.alias=adapter" + versionLetter(version) + std::to_string(a) + "\n";
        text += hba + "hba.FirmwareVersion=5.02." + std::to_string(a) + "\n";
        for (int p = 0; p < shape.ports; ++p) {
            const PortValues v = portValues(shape, a, p, version);
            const std::string port = hba + "port." + std::to_string(p) + ".";
            auto line = [&](const std::string& suffix, const std::string& value) {
                text += port + suffix + "=" + value + "\n";
            };
            line("serial", "SN" + std::to_string(7000 + a));
            line("mac.address", macText(v.permanent));
            line("assigned.mac.address", macText(v.current));
            line("port.alias", v.alias);
            line("name", v.name);
            line("Name", v.name);
            line("Description", v.description);
            line("ifindex", std::to_string(2 + portIndexOf(shape, a, p)));
            line("Status", "1");
            line("IfType", "6");
            line("IsTeam", "0");
            line("IsVLAN", "0");
            line("IsSlave", "0");
            line("DriverName", "tvnic");
            line("DriverProvider", "Tavlek");
            line("link.status", "1");
            line("link.speed", std::to_string(v.speed));
            line("link.duplex", "3");
            line("link.flowControlEnabled", "true");
            line("flowControl", "1");
            line("priorityFlowControl", "5");
            line("giantSendOffload", "12");
            line("headerDataSplitEnabled", "false");
            line("interruptModerationEnabled", "1");
            line("ipv4.lsoEnabled", "1");
            line("ipv4.v2.lsoEnabled", "1");
            line("ipv6.v2.lsoEnabled", "1");
            line("jumbo.rxEnabled", "1");
            line("jumbo.rxMaxSize", "9014");
            line("jumbo.txEnabled", "1");
            line("jumbo.txMaxSize", "9014");
            line("promiscuousModeEnabled", "0");
            line("rateControlEnabled", "0");
            line("rssEnabled", "1");
            line("rxCompletionQueueSize", std::to_string(v.rxQueue));
            line("txWorkQueueSize", std::to_string(v.txQueue));
            line("tcp.ipv4.checksumOptions", "5");
            line("tcp.ipv6.checksumOptions", "5");
            line("udp.ipv4.checksumOptions", "5");
            line("udp.ipv6.checksumOptions", "5");
            line("wol.enabled", "true");
            line("wol.wakeupEvents", std::to_string(v.wakeupEvents));
            const std::string fc = "host.cna.fc.hba." + std::to_string(a) + ".port." + std::to_string(p) + ".";
            text += fc + "wwpn=2000000e1e" + hex2(a) + hex2(p) + "00\n";
            text += fc + "wwnn=1000000e1e" + hex2(a) + "0000\n";
        }
    }
    return text;
}

inline bool sameMac(const CNA_MACADDR& x, const CNA_MACADDR& y) { return std::memcmp(x.bytes, y.bytes, 6) == 0; }

// The version a port record wholly belongs to, or -1 when its fields come
// from both (or neither).
inline int versionOfPort(const Shape& shape, int a, int p, const PortProperties& record) {
    for (int version = 0; version < 2; ++version) {
        const PortValues v = portValues(shape, a, p, version);
        if (sameMac(record.currentMacAddr, v.current) && sameMac(record.permanentMacAddr, v.permanent) &&
            v.alias == record.alias && v.name == record.interfaceName && record.link.speed == v.speed &&
            record.rxCompletionQueueSize == v.rxQueue && record.txWorkQueueSize == v.txQueue &&
            record.wol.wakeupEvents == v.wakeupEvents)
            return version;
    }
    return -1;
}

// The same for an interface record (of port index n = a * ports + p).
inline int versionOfInterface(const Shape& shape, int a, int p, const CNA_INTERFACE& record) {
    for (int version = 0; version < 2; ++version) {
        const PortValues v = portValues(shape, a, p, version);
        if (sameMac(record.currentMacAddress, v.current) && sameMac(record.permanentMacAddress, v.permanent) &&
            v.name == record.name && v.description == record.description && v.alias == record.friendlyName)
            return version;
    }
    return -1;
}

// The version of a whole port list: all ports in the adapter's order, all
// of one version; -1 otherwise.
inline int versionOfPortList(const Shape& shape, int a, const PortProperties* ports, uint32_t count) {
    if (ports == nullptr || count != static_cast<uint32_t>(shape.ports)) return -1;
    int version = versionOfPort(shape, a, 0, ports[0]);
    for (int p = 1; p < shape.ports; ++p)
        if (versionOfPort(shape, a, p, ports[p]) != version) return -1;
    return version;
}

inline int versionOfInterfaceList(const Shape& shape, const CNA_INTERFACE* list, uint32_t count) {
    if (list == nullptr || count != static_cast<uint32_t>(shape.adapters * shape.ports)) return -1;
    int version = versionOfInterface(shape, 0, 0, list[0]);
    for (int a = 0; a < shape.adapters; ++a)
        for (int p = 0; p < shape.ports; ++p)
            if (versionOfInterface(shape, a, p, list[portIndexOf(shape, a, p)]) != version) return -1;
    return version;
}

// A rewrite as a separate program does it: the new content in a file of
// its own next to the old one, renamed over it. Only system calls, so it
// is safe in a child forked from a process with threads.
inline bool replaceFile(const char* path, const char* temporaryPath, const std::string& content) {
    int fd = ::open(temporaryPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const char* at = content.data();
    size_t left = content.size();
    while (left > 0) {
        ssize_t written = ::write(fd, at, left);
        if (written <= 0) {
            ::close(fd);
            return false;
        }
        at += written;
        left -= static_cast<size_t>(written);
    }
    ::close(fd);
    return ::rename(temporaryPath, path) == 0;
}

// Runs the rewrite in a child process and waits for it.
inline bool replaceInOtherProcess(const std::string& path, const std::string& content) {
    const std::string temporary = path + ".editor";
    pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) ::_exit(replaceFile(path.c_str(), temporary.c_str(), content) ? 0 : 1);
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace snapshottest
