// cnactl's interface commands against a simulated host: the list with
// what teams and VLANs sit on, and one interface with its IP
// configuration, PCI resources and driver.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "cnactl_runner.h"
#include "support/host_builder.h"

namespace {

using cnactltest::RunResult;

// Three ports on two adapters: the two of SN1 form a team that carries VLAN 10, and SN2/0 stays
// outside it with its own IPv4 and IPv6 configuration, so a test finds a teamed port, a lone port,
// a team and a VLAN side by side.
class CnactlInterfaces : public cnactltest::HostCnactlTest {
protected:
    void SetUp() override {
        machine.adapter("SN1").ports(2);
        machine.adapter("SN2").ports(1);
        testenv::InterfaceRef team = machine.team(1, 2, {"SN1/0", "SN1/1"});
        teamGuid = team.guid();
        vlanGuid = team.vlan(10).guid();
        machine.port("SN2/0").ipv4("192.0.2.7/24", "192.0.2.1").ipv6("2001:db8::7/64").dns("192.0.2.53");
        // Has to come last: save() sets the directory that run() hands to cnactl with --host, and
        // the child sees what was saved there, not this object.
        save();
    }

    std::string teamGuid, vlanGuid;
};

TEST_F(CnactlInterfaces, TheListShowsKindsAndWhatTeamsAndVlansSitOn) {
    RunResult text = run({"interfaces"});
    ASSERT_EQ(text.exitCode, 0) << describe(text);
    for (const char* header : {"NAME", "INDEX", "STATUS", "KIND", "SLAVE", "MAC", "PERMANENT-MAC", "ON"})
        EXPECT_NE(text.out.find(header), std::string::npos) << header;

    RunResult json = run({"-j", "interfaces"});
    ASSERT_EQ(json.exitCode, 0) << describe(json);
    nlohmann::json rows = nlohmann::json::parse(json.out);
    ASSERT_EQ(rows.size(), 5u);  // three ports, the team, its VLAN; no loopback
    // Looked up by name, since the order of the rows is not part of the check. A name that is
    // missing gives a null value here, and the comparison of its kind then fails.
    std::map<std::string, nlohmann::json> byName;
    for (const auto& row : rows) byName[row["name"].get<std::string>()] = row;
    EXPECT_EQ(byName[vlanGuid]["kind"], "vlan");
    EXPECT_EQ(byName[vlanGuid]["on"], nlohmann::json::array({teamGuid}));
    EXPECT_EQ(byName[teamGuid]["kind"], "team");
    EXPECT_EQ(byName[teamGuid]["slave"], true);  // under its VLAN
    EXPECT_EQ(byName[teamGuid]["on"],
              nlohmann::json::array({machine.port("SN1/0").guid(), machine.port("SN1/1").guid()}));
    EXPECT_EQ(byName[machine.port("SN1/1").guid()]["kind"], "port");
    EXPECT_EQ(byName[machine.port("SN1/1").guid()]["slave"], true);
    // A port that sits on nothing has null here, not an empty array.
    EXPECT_TRUE(byName[machine.port("SN2/0").guid()]["on"].is_null());
    EXPECT_EQ(byName[machine.port("SN2/0").guid()]["kind"], "port");
    EXPECT_EQ(byName[machine.port("SN2/0").guid()]["status"], "up");
}

TEST_F(CnactlInterfaces, OneInterfaceWithItsIpConfigurationResourcesAndDriver) {
    const std::string port = machine.port("SN2/0").guid();
    RunResult text = run({"interface", port});
    ASSERT_EQ(text.exitCode, 0) << describe(text);
    for (const char* fragment : {"192.0.2.7/24", "2001:db8::7", "192.0.2.53", "tvge.sys"})
        EXPECT_NE(text.out.find(fragment), std::string::npos) << fragment << "\n" << text.out;

    RunResult json = run({"-j", "interface", port});
    ASSERT_EQ(json.exitCode, 0) << describe(json);
    nlohmann::json view = nlohmann::json::parse(json.out);
    EXPECT_EQ(view["ip"]["ipv4_gateway"], "192.0.2.1");
    // Bus and IRQ are compared with the builder's model rather than with literals, so the test
    // holds whatever numbers the port was given.
    EXPECT_EQ(view["resources"]["bus"], machine.port("SN2/0").model().pci.bus);
    EXPECT_EQ(view["resources"]["irq"], machine.port("SN2/0").model().pci.irq);
    EXPECT_EQ(view["driver"]["name"], "tvge.sys");
    EXPECT_EQ(view["port_index"], 0);

    // A slave out of the IP stack has no resources to show, the rest still comes.
    RunResult slave = run({"-j", "interface", machine.port("SN1/1").guid()});
    ASSERT_EQ(slave.exitCode, 0) << describe(slave);
    view = nlohmann::json::parse(slave.out);
    // The status sits inside the resources block while the run itself exits with 0: one part that
    // cannot be read does not fail the whole view.
    EXPECT_EQ(view["resources"]["status"], 5);
    EXPECT_EQ(view["port_index"], 1);
    EXPECT_EQ(view["slave"], true);
}

TEST_F(CnactlInterfaces, UnknownAndImpossibleNames) {
    // A well-formed GUID that belongs to no interface is a failed lookup (5), while the same GUID
    // with a path behind it is refused as a usage error (64).
    RunResult unknown = run({"interface", "{5EA70001-0000-0000-0000-0000000000FF}"});
    EXPECT_EQ(unknown.exitCode, 5) << describe(unknown);
    RunResult malformed = run({"interface", "{5EA70001-0000-0000-0000-0000000000FF}/.."});
    EXPECT_EQ(malformed.exitCode, 64) << describe(malformed);
    EXPECT_NE(malformed.err.find("without '/'"), std::string::npos) << describe(malformed);
}

}  // namespace
