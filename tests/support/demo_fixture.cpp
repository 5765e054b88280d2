/*
 * Sets up a private machine for one test as a properties file, and generates the text for such a
 * file. The constructor publishes the file through an environment variable and the current
 * directory; both belong to the whole process, so one machine must go before the next one comes.
 * Lookups read the file afresh through content(), so they see what has been written since.
 */
#include "support/demo_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "support/test_env.h"

namespace testenv {

DemoMachine::DemoMachine(const std::string& content) {
    dir_ = makeTempDir("demo");
    path_ = dir_ + "/agent.properties";
    writeFile(path_, content);
    // The library honours the demo switch only in a file that nobody else
    // may write; do not depend on the umask.
    ::chmod(path_.c_str(), 0644);
    ::setenv("NETZELAPI_PROPERTIES_FILE", path_.c_str(), 1);
    char buffer[4096];
    // If getcwd fails, oldCwd_ stays empty and the destructor leaves the current directory as it
    // is.
    if (::getcwd(buffer, sizeof buffer) != nullptr) oldCwd_ = buffer;
    if (::chdir(dir_.c_str()) != 0) std::perror("chdir");
}

DemoMachine::~DemoMachine() {
    ::unsetenv("NETZELAPI_PROPERTIES_FILE");
    if (!oldCwd_.empty() && ::chdir(oldCwd_.c_str()) != 0) std::perror("chdir");
}

std::string DemoMachine::content() const { return readFile(path_); }

void DemoMachine::rewrite(const std::string& content) const { writeFile(path_, content); }

std::string DemoMachine::value(const std::string& key, bool* found) const {
    std::istringstream lines(content());
    std::string line;
    while (std::getline(lines, line)) {
        // The "=" is part of the comparison, so key "name" does not match a line "name2=x".
        // Further "=" signs belong to the value.
        if (line.compare(0, key.size() + 1, key + "=") == 0) {
            if (found) *found = true;
            return line.substr(key.size() + 1);
        }
    }
    if (found) *found = false;
    return {};
}

std::string demoMachineText(int adapters, int ports) {
    std::ostringstream out;
    out << "host.demomode=1\n";
    out << "host.cna.ethernet.hba.count=" << adapters << "\n";
    for (int a = 0; a < adapters; ++a) {
        std::string hba = "host.cna.ethernet.hba." + std::to_string(a) + ".";
        out << hba << "port.count=" << ports << "\n";
        out << hba << "hba.alias=adapter" << a << "\n";
        out << hba << "hba.FirmwareVersion=2.1." << a << "\n";
        out << hba << "hba.OptionRomVersion=5.0." << a << "\n";
        for (int p = 0; p < ports; ++p) {
            std::string port = hba + "port." + std::to_string(p) + ".";
            char mac[32];
            // The last byte is 0x10 + a * 16 + p: adapter 1, port 1 gets 0x21 and so 000e1e010121.
            // macOf() repeats this sum and must change with it.
            std::snprintf(mac, sizeof mac, "000e1e%02x%02x%02x", a, p, 0x10 + a * 16 + p);
            out << port << "serial=SN" << 1000 + a << "\n";
            out << port << "mac.address=" << mac << "\n";
            // Ports are numbered through all adapters: with 2 ports each, adapter 1, port 0 is
            // eth2 with ifindex 4.
            out << port << "name=eth" << a * ports + p << "\n";
            out << port << "Name=eth" << a * ports + p << "\n";
            out << port << "ifindex=" << 2 + a * ports + p << "\n";
            out << port << "link.status=1\n";
            out << port << "link.speed=10000\n";
            out << port << "link.duplex=3\n";
            char wwn[40];
            std::snprintf(wwn, sizeof wwn, "2000000e1e%02x%02x%02x", a, p, 0x10 + a * 16 + p);
            out << "host.cna.fc.hba." << a << ".port." << p << ".wwpn=" << wwn << "\n";
            // The port is left out, so all ports of an adapter share one node name.
            std::snprintf(wwn, sizeof wwn, "1000000e1e%02x%02x00", a, 0);
            out << "host.cna.fc.hba." << a << ".port." << p << ".wwnn=" << wwn << "\n";
        }
    }
    return out.str();
}

}  // namespace testenv
