// The fault overlay: each knob changes what its view answers, and clearing
// it gives the coherent answer back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/derived.h"
#include "host/model_io.h"
#include "host/store.h"
#include "platform/iphelper.h"
#include "platform/registry.h"
#include "platform/setupapi.h"
#include "platform/text_codec.h"
#include "platform/wmi.h"
#include "support/host_builder.h"

using namespace cna;

namespace reg = platform::registry;
namespace wmi = platform::wmi;
namespace iph = platform::iphelper;
namespace setup = platform::setupapi;

namespace {

// Sets faults on a simulated machine and checks what the registry, WMI, IP helper and SetupAPI
// layers then answer. A fault is a text address with a value, stored with the machine, so it takes
// effect through a save or an update of the directory the platform is pointed at. The fixture
// builds the machine, and its helpers save it, redirect the platform and run queries. The later
// tests need no platform layer: they cover the knobs for command-line tools, from parsing an
// address and checking it against a machine to choosing the knob for a run and keeping run counts
// in the machine text.
const std::string kNetClass = "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002bE10318}";

std::u16string wide(const std::string& text) {
    std::u16string out;
    platform::narrowToWide(text, &out);
    return out;
}

// Keeps the status, the presence of an enumerator and the objects apart, because a query can
// succeed without an enumerator, or with one that yields nothing.
struct Query {
    wmi::HResult execStatus = wmi::kOk;
    bool enumerator = false;
    std::vector<std::shared_ptr<wmi::Object>> objects;
};

// Goes the whole way from locator to connection to query, then drains the enumerator one object at
// a time. A failed connection is reported in execStatus too, with no query made.
Query run(const std::string& wql, const std::u16string& ns = u"root\\wmi") {
    Query q;
    std::unique_ptr<wmi::Locator> locator;
    wmi::createLocator(wmi::kClsctxAll, &locator);
    std::unique_ptr<wmi::Services> services;
    q.execStatus = locator->connectServer(ns, &services);
    if (q.execStatus != wmi::kOk) return q;
    std::unique_ptr<wmi::Enumerator> enumerator;
    q.execStatus = services->execQuery(u"WQL", wide(wql), 0x30, &enumerator);
    // Noted separately because the status can be kOk while the pointer is null; the loop below
    // tests the pointer for the same reason.
    q.enumerator = enumerator != nullptr;
    std::vector<std::shared_ptr<wmi::Object>> batch;
    while (enumerator && enumerator->next(wmi::kInfinite, 1, &batch) == wmi::kOk) q.objects.push_back(batch[0]);
    return q;
}

// The machine has two ports, eth0 and eth1, and the foreign adapter lom, so a per-interface WMI
// class lists three instances when no fault interferes.
class SimFaults : public ::testing::Test {
protected:
    SimFaults() {
        host.adapter("SN1").ports(2);
        host.foreign("lom", "Other Vendor NIC", "00:11:22:33:44:55");
    }
    // Saves the machine with `address = value` set and points the platform at it.
    void with(const std::string& address, const std::string& value) {
        // Adds to the faults already in the builder; nothing here removes earlier ones.
        host.fault(address, value);
        dir = host.save();
        // The old scope has to end before the new one begins. Assignment alone would construct the
        // new scope first and destroy the old one afterwards.
        scope.reset();
        scope = std::make_unique<testenv::ScopedHost>(dir);
    }
    // Changes the saved machine and not the builder's model, so a later host.save(dir) would write
    // the builder's faults back.
    void clearAll() {
        testenv::updateHost(dir, [](sim::Host& h) { h.faults.clearAll(); });
    }
    std::string ndis(const std::string& id) { return host.model().findInterface(id)->ndisName; }

    testenv::Host host;
    std::string dir;
    std::unique_ptr<testenv::ScopedHost> scope;
};

}  // namespace

TEST_F(SimFaults, RegistryKeyMissingOrUnopenable) {
    with("registry.key SYSTEM\\CurrentControlSet\\Services\\TVGENet", "missing");
    EXPECT_EQ(reg::openLocalMachineKey("SYSTEM\\CurrentControlSet\\Services\\TVGENet"), nullptr);
    clearAll();
    EXPECT_NE(reg::openLocalMachineKey("SYSTEM\\CurrentControlSet\\Services\\TVGENet"), nullptr);
    // Sets the fault straight on the saved machine, parsing the address and then setting the
    // value, without going through the builder.
    testenv::updateHost(dir, [](sim::Host& h) {
        std::string error;
        sim::FaultKey key;
        sim::Faults::parseKey("registry.key " + kNetClass, &key, &error);
        h.faults.set(key, "open-fail", &error);
    });
    std::unique_ptr<reg::Key> key;
    // This overload returns a status, which tells a refused key from an absent one; the pointer
    // overload above gives just null.
    EXPECT_EQ(reg::openLocalMachineKey(kNetClass, &key), reg::kAccessDenied);
    EXPECT_EQ(reg::openLocalMachineKey(kNetClass + "\\0001", &key), reg::kSuccess) << "only the key itself refuses";
}

TEST_F(SimFaults, RegistryValueMissingRetypedOrAdded) {
    // The prefix of the value picks the type: the text value ComponentID now reads as a Dword
    // holding 7.
    with("registry.value " + kNetClass + "\\0001 ComponentID", "dword:7");
    reg::Value v;
    auto key = reg::openLocalMachineKey(kNetClass + "\\0001");
    ASSERT_EQ(key->queryValue("ComponentID", 0, &v), reg::kSuccess);
    EXPECT_EQ(v.type, reg::ValueType::Dword);
    EXPECT_EQ(v.number, 7u);
    // Same address as before, so this replaces the retyping instead of adding a second fault.
    host.fault("registry.value " + kNetClass + "\\0001 ComponentID", "missing");
    host.fault("registry.value SYSTEM\\CurrentControlSet\\Services\\TVManagementAgentJava ImagePath",
               "expand-sz:%TEMP%\\tvremote.exe");
    host.save(dir);
    // Opened again after the save, so the check does not depend on an open key noticing the
    // change.
    key = reg::openLocalMachineKey(kNetClass + "\\0001");
    EXPECT_EQ(key->queryValue("ComponentID", 0, &v), reg::kFileNotFound);
    auto text = reg::openLocalMachineKey("SYSTEM\\CurrentControlSet\\Services\\TVManagementAgentJava")
                    ->readText("ImagePath", 1024);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->type, reg::ValueType::ExpandString);
}

TEST_F(SimFaults, RegistryEnumerationError) {
    // The trailing 0 is the index that fails and 1359 the status handed back unchanged. Index 1
    // must still answer, so one bad entry does not end the enumeration.
    with("registry.enum-error SYSTEM\\CurrentControlSet\\Enum\\PCI 0", "1359");
    std::string name;
    auto key = reg::openLocalMachineKey("SYSTEM\\CurrentControlSet\\Enum\\PCI");
    EXPECT_EQ(key->enumSubKey(0, 255, &name), 1359);
    EXPECT_EQ(key->enumSubKey(1, 255, &name), reg::kSuccess) << "the foreign adapter's device type";
}

TEST_F(SimFaults, ComSteps) {
    for (const char* step : {"init-fail", "security-fail", "locator-fail"}) {
        // with() adds to the builder's faults, so without this the step from the previous turn
        // would still fail.
        host.model().faults.clearAll();
        with("wmi.com", step);
        std::unique_ptr<wmi::Locator> locator;
        // True when initialisation failed, which is why the matching uninitialize runs in the
        // opposite case.
        bool init = wmi::comInitialize() == wmi::kUnexpected;
        if (!init) wmi::comUninitialize();
        EXPECT_EQ(init, std::string(step) == "init-fail");
        // Comparing two booleans checks both directions: the step fails when it is the one named,
        // and works when another is.
        EXPECT_EQ(wmi::comInitializeSecurity(-1, 0, 3, 0) == wmi::kNoGoodSecurityPackages,
                  std::string(step) == "security-fail");
        EXPECT_EQ(wmi::createLocator(wmi::kClsctxAll, &locator) == wmi::kClassNotRegistered,
                  std::string(step) == "locator-fail");
    }
}

TEST_F(SimFaults, ConnectAndQueryFaults) {
    // The fault names one namespace, so root\wmi still connects in the next query. The code after
    // `fail:` comes back as given.
    with("wmi.connect root\\cimv2", "fail:0x80041003");
    EXPECT_EQ(run("SELECT * FROM Win32_NetworkAdapter", u"root\\cimv2").execStatus, 0x80041003u);
    EXPECT_EQ(run("SELECT * FROM MSNdis_EnumerateAdapter").execStatus, wmi::kOk);
    // No fault is behind this one: an unknown namespace is refused by the simulation itself.
    EXPECT_EQ(run("SELECT * FROM MSNdis_EnumerateAdapter", u"root\\nowhere").execStatus, 0x8004100Eu);

    host.fault("wmi.query MSNdis_EnumerateAdapter", "fail");
    host.fault("wmi.query MSNdis_VlanIdentifier", "no-enumerator");
    host.fault("wmi.query MSNdis_HardwareStatus", "empty");
    host.save(dir);
    // A bare `fail` without a code falls back to the general WBEM failure.
    EXPECT_EQ(run("SELECT * FROM MSNdis_EnumerateAdapter").execStatus, wmi::kWbemFailed);
    Query none = run("SELECT * FROM MSNdis_VlanIdentifier");
    EXPECT_EQ(none.execStatus, wmi::kOk);
    EXPECT_FALSE(none.enumerator);
    Query empty = run("SELECT * FROM MSNdis_HardwareStatus");
    EXPECT_TRUE(empty.enumerator);
    EXPECT_TRUE(empty.objects.empty());
    // A class without a fault still lists eth0, eth1 and lom.
    EXPECT_EQ(run("SELECT * FROM MSNdis_MediaConnectStatus").objects.size(), 3u);
    EXPECT_EQ(run("SELECT * FROM NoSuchClass").execStatus, 0x80041010u);
    // The class exists, as the query above shows, so it is the unknown property in the select list
    // that is refused.
    EXPECT_EQ(run("SELECT Name FROM MSNdis_MediaConnectStatus").execStatus, 0x80041017u);
}

TEST_F(SimFaults, InstancesPropertiesAndOrder) {
    // Drops one of three instances: the filtered query finds none and the unfiltered one finds
    // two.
    with("wmi.instance MSNdis_VlanIdentifier eth1", "missing");
    host.fault("wmi.property MSNdis_MediaConnectStatus * Active", "missing");
    // Overlaps the wildcard entry above. For eth0 this one applies, so Active exists and is a
    // VT_I4, while eth1 falls under the wildcard and has no Active.
    host.fault("wmi.property MSNdis_MediaConnectStatus eth0 Active", "i4:1");
    // The dot reaches into an embedded object. Eight bytes are given where a MAC address has six,
    // and the reader must get all eight.
    host.fault("wmi.property MSNdis_EthernetPermanentAddress eth1 NdisPermanentAddress.Address",
               "u8[]:01 02 03 04 05 06 07 08");
    // Applies to this class alone: EnumerateAdapter starts with lom, while the MediaConnectStatus
    // results below still start with eth0.
    host.fault("wmi.order MSNdis_EnumerateAdapter", "reverse");
    host.save(dir);
    EXPECT_TRUE(run("SELECT * FROM MSNdis_VlanIdentifier WHERE InstanceName = '" + ndis("eth1") + "'").objects.empty());
    EXPECT_EQ(run("SELECT * FROM MSNdis_VlanIdentifier").objects.size(), 2u);

    auto media = run("SELECT * FROM MSNdis_MediaConnectStatus").objects;
    wmi::Variant v;
    EXPECT_EQ(media[0]->get(u"Active", &v), wmi::kOk) << "the more specific entry wins";
    EXPECT_EQ(v.vt, wmi::VT_I4);
    EXPECT_EQ(media[1]->get(u"Active", &v), wmi::kWbemNotFound);

    auto permanent = run("SELECT * FROM MSNdis_EthernetPermanentAddress").objects;
    ASSERT_EQ(permanent[1]->get(u"NdisPermanentAddress", &v), wmi::kOk);
    wmi::Variant address;
    // NdisPermanentAddress is itself an object, so the bytes take a second get on the embedded
    // one.
    ASSERT_EQ(v.punkVal->get(u"Address", &address), wmi::kOk);
    EXPECT_EQ(address.parray->bytes.size(), 8u);

    auto adapters = run("SELECT * FROM MSNdis_EnumerateAdapter").objects;
    ASSERT_EQ(adapters.size(), 3u);
    ASSERT_EQ(adapters[0]->get(u"InstanceName", &v), wmi::kOk);
    std::string first;
    platform::wideToNarrow(v.bstrVal, &first);
    EXPECT_EQ(first, ndis("lom"));
}

TEST_F(SimFaults, NdisViewOfDisabledInterfacesAndReadiness) {
    host.interface("eth1").enabled(false);
    with("ndis.disabled-view", "absent");
    // The disabled eth1 is left out, leaving eth0 and lom.
    EXPECT_EQ(run("SELECT * FROM MSNdis_EnumerateAdapter").objects.size(), 2u);

    // Replaces `absent`: eth1 is listed again, but with an address of six zero bytes and an
    // inactive link.
    host.fault("ndis.disabled-view", "zero-both");
    host.fault("ndis.never-ready eth0", "yes");
    host.save(dir);
    auto permanent = run("SELECT * FROM MSNdis_EthernetPermanentAddress WHERE InstanceName = '" + ndis("eth1") + "'");
    ASSERT_EQ(permanent.objects.size(), 1u);
    wmi::Variant v, address;
    ASSERT_EQ(permanent.objects[0]->get(u"NdisPermanentAddress", &v), wmi::kOk);
    ASSERT_EQ(v.punkVal->get(u"Address", &address), wmi::kOk);
    EXPECT_EQ(address.parray->bytes, std::vector<uint8_t>(6, 0));
    // Reads Active for one interface by its NDIS name. at(0) throws when no instance is found, so
    // a missing one cannot pass as inactive.
    auto active = [&](const std::string& id) {
        auto found = run("SELECT * FROM MSNdis_MediaConnectStatus WHERE InstanceName = '" + ndis(id) + "'");
        wmi::Variant flag;
        EXPECT_EQ(found.objects.at(0)->get(u"Active", &flag), wmi::kOk);
        return flag.boolVal;
    };
    // eth0 is enabled; it reads inactive because of the never-ready fault.
    EXPECT_FALSE(active("eth0"));
    EXPECT_FALSE(active("eth1")) << "disabled";
    EXPECT_TRUE(active("lom"));

    // A port that restarts reads inactive until its time has come.
    testenv::updateHost(dir, [](sim::Host& h) {
        // Clearing the faults first leaves the ready time as the one reason for eth0 to read
        // inactive.
        h.faults.clearAll();
        // Ten minutes ahead, far longer than the test runs, so the time cannot come before the
        // check.
        h.ports[0].readyAtMs = sim::nowMs() + 600000;
    });
    EXPECT_FALSE(active("eth0"));
    // One millisecond in the past is enough for the port to count as ready.
    testenv::updateHost(dir, [](sim::Host& h) { h.ports[0].readyAtMs = sim::nowMs() - 1; });
    EXPECT_TRUE(active("eth0"));
}

TEST_F(SimFaults, MethodsAndTheirOutputs) {
    const sim::Port& port = host.model().ports[0];
    // Overrides one output and leaves the call itself successful. Ports of this class are
    // addressed as adapter/port, whereas Win32_NetworkAdapter below uses interface names.
    with("wmi.out TV_FibrePortNPIVMethods SN1/0 TVGetDCBXParameters DCBXDataLength", "i4:63");
    host.fault("wmi.method TV_FibrePortNPIVMethods SN1/1 TVGetDCBXParameters", "fail:0x80041004");
    host.fault("wmi.relpath TV_FibrePortNPIVMethods SN1/1", "missing");
    host.fault("wmi.put TV_FibrePortNPIVMethods TVGetXGMACStatistics DataLength", "fail");
    host.fault("wmi.out Win32_NetworkAdapter eth0 Disable ReturnValue", "ui4:5");
    // Puts 33 other entries ahead of the machine's three adapters, so the query gives 36 objects
    // and eth0 is at index 33.
    host.fault("win32.padding", "33");
    host.fault("win32.mac-case", "lower");
    host.save(dir);

    std::unique_ptr<wmi::Locator> locator;
    wmi::createLocator(wmi::kClsctxAll, &locator);
    std::unique_ptr<wmi::Services> services;
    ASSERT_EQ(locator->connectServer(u"root\\wmi", &services), wmi::kOk);
    // Builds the object path of a port. A backslash is an escape character inside the quoted key,
    // so it is doubled: a name A\B goes into the path as A\\B.
    auto pathOf = [](const sim::Port& p) {
        std::string escaped;
        for (char c : p.npivInstance) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
        return wide("TV_FibrePortNPIVMethods.InstanceName=\"" + escaped + "\"");
    };
    std::shared_ptr<wmi::Object> out;
    ASSERT_EQ(services->execMethod(pathOf(port), u"TVGetDCBXParameters", nullptr, &out), wmi::kOk);
    wmi::Variant v;
    ASSERT_EQ(out->get(u"DCBXDataLength", &v), wmi::kOk);
    EXPECT_EQ(v.lVal, 63);
    // Same method on the other port: here the call fails with the given code, where port 0
    // succeeded with a changed output.
    EXPECT_EQ(services->execMethod(pathOf(host.model().ports[1]), u"TVGetDCBXParameters", nullptr, &out), 0x80041004u);
    auto methods = run("SELECT * FROM TV_FibrePortNPIVMethods").objects;
    EXPECT_EQ(methods[0]->get(u"__Relpath", &v), wmi::kOk);
    EXPECT_EQ(methods[1]->get(u"__Relpath", &v), wmi::kWbemNotFound);

    std::shared_ptr<wmi::Object> cls, in;
    ASSERT_EQ(services->getObject(u"TV_FibrePortNPIVMethods", &cls), wmi::kOk);
    // The method's input object comes from the class, not from an instance. The fault strikes when
    // DataLength is put into it, before any call is made.
    ASSERT_EQ(cls->getMethod(u"TVGetXGMACStatistics", &in), wmi::kOk);
    wmi::Variant room;
    room.vt = wmi::VT_I4;
    room.lVal = 1024;
    EXPECT_EQ(in->put(u"DataLength", room), wmi::kWbemFailed);

    auto adapters = run("SELECT * FROM Win32_NetworkAdapter", u"root\\cimv2").objects;
    ASSERT_EQ(adapters.size(), 33u + 3u);
    ASSERT_EQ(adapters[33]->get(u"MACAddress", &v), wmi::kOk);
    EXPECT_EQ(v.bstrVal, u"00:00:5e:00:53:00");
    std::unique_ptr<wmi::Services> cimv2;
    ASSERT_EQ(locator->connectServer(u"root\\cimv2", &cimv2), wmi::kOk);
    // Success of the call and success of the method are separate: execMethod returns kOk while
    // ReturnValue carries the 5.
    ASSERT_EQ(cimv2->execMethod(u"Win32_NetworkAdapter.DeviceID=\"1\"", u"Disable", nullptr, &out), wmi::kOk);
    ASSERT_EQ(out->get(u"ReturnValue", &v), wmi::kOk);
    EXPECT_EQ(v.ulVal, 5u);
    EXPECT_TRUE(testenv::loadHost(dir).findInterface("eth0")->enabled) << "a failing method changes nothing";
}

TEST_F(SimFaults, IpHelperAndSetupApi) {
    with("iphelper.addresses", "fail:50");
    host.fault("iphelper.info", "fail");
    host.fault("setupapi.class-devs", "fail:87");
    host.save(dir);
    // Room for a megabyte, so that a buffer too small cannot be the cause of a failure below.
    uint32_t size = 1 << 20;
    std::vector<iph::AdapterAddresses> list;
    std::vector<iph::AdapterInfo> info;
    std::unique_ptr<setup::DeviceList> devices;
    EXPECT_EQ(iph::getAdaptersAddresses(0, 0, &size, &list), 50u);
    // A bare `fail` gives 31 here, while the two faults with a number return that number.
    EXPECT_EQ(iph::getAdaptersInfo(&size, &info), 31u);
    EXPECT_EQ(setup::getClassDevs(setup::kDigcfPresent, &devices), 87u);

    // The next save writes the builder's model, so the failures of the first half have to leave it
    // first.
    host.model().faults.clearAll();
    host.fault("iphelper.entry lom", "missing");
    host.fault("iphelper.oper-status eth0", "3");
    host.fault("iphelper.short-form", "yes");
    host.fault("setupapi.bus eth0", "missing");
    host.fault("setupapi.address eth1", "0x30001");
    host.fault("setupapi.resource eth1 interrupt", "missing");
    host.fault("setupapi.resource eth1 memory", "data-fail");
    host.fault("setupapi.driver-info eth0", "build-fail");
    host.fault("setupapi.driver-info eth1", "none");
    // Moves the port's resources to the boot configuration, so the lookup of an allocated one
    // below ends with no more entries and the boot one succeeds.
    host.interface("eth1").model().pci.config = sim::ConfigKind::Boot;
    host.save(dir);
    ASSERT_EQ(iph::getAdaptersAddresses(0, 0, &size, &list), iph::kSuccess);
    // lom is left out, so the three entries are eth0, eth1 and one more that the fixture did not
    // name. eth0, set to testing, is found at index 1.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].operStatus, iph::kOperTesting);
    EXPECT_LT(list[1].length, iph::kShortFormLimit);

    ASSERT_EQ(setup::getClassDevs(setup::kDigcfPresent, &devices), setup::kSuccess);
    uint32_t value = 0;
    // Device 0 is eth0 and device 1 is eth1. A missing property gives a status of its own, not a
    // zero value.
    EXPECT_EQ(devices->registryProperty(0, setup::Property::BusNumber, &value), setup::kInvalidData);
    ASSERT_EQ(devices->registryProperty(1, setup::Property::Address, &value), setup::kSuccess);
    EXPECT_EQ(value, 0x30001u);
    std::unique_ptr<setup::LogConf> conf;
    EXPECT_EQ(devices->firstLogConf(1, setup::LogConfType::Allocated, &conf), setup::kCrNoMoreLogConf);
    ASSERT_EQ(devices->firstLogConf(1, setup::LogConfType::Boot, &conf), setup::kCrSuccess);
    std::unique_ptr<setup::ResourceDescriptor> descriptor;
    // Two different stages: the missing interrupt is not found at all, while the memory descriptor
    // is found and fails when its data is read.
    EXPECT_EQ(conf->firstResource(setup::ResourceType::Interrupt, &descriptor), setup::kCrNoMoreResDes);
    ASSERT_EQ(conf->firstResource(setup::ResourceType::Memory, &descriptor), setup::kCrSuccess);
    setup::ResourceData data;
    EXPECT_EQ(descriptor->data(&data), setup::kCrFailure);
    // `build-fail` stops at building the list; `none` lets it be built, and the enumeration is
    // then over at index 0.
    EXPECT_NE(devices->buildDriverInfoList(0), setup::kSuccess);
    ASSERT_EQ(devices->buildDriverInfoList(1), setup::kSuccess);
    setup::DriverInfo driver;
    EXPECT_EQ(devices->enumDriverInfo(1, 0, &driver), setup::kNoMoreItems);
}

// Four ways to be refused when the fault is set: an unknown knob, a query knob without its class,
// a resource kind that does not exist and a padding that is no number.
TEST_F(SimFaults, BadFaultsAreRefusedByTheBuilder) {
    EXPECT_THROW(host.fault("wmi.nonsense", "x"), std::invalid_argument);
    EXPECT_THROW(host.fault("wmi.query", "empty"), std::invalid_argument);
    EXPECT_THROW(host.fault("setupapi.resource eth0 dma", "missing"), std::invalid_argument);
    EXPECT_THROW(host.fault("win32.padding", "many"), std::invalid_argument);
}

// ------------------------------------------------------------ tool knobs for one step

namespace {

// Parses an address the test expects to be valid. A refusal marks the test as failed but does not
// stop it, and the key comes back as parseKey left it.
sim::FaultKey toolKey(const std::string& address) {
    sim::FaultKey key;
    std::string error;
    EXPECT_TRUE(sim::Faults::parseKey(address, &key, &error)) << address << ": " << error;
    return key;
}

}  // namespace

TEST(SimToolKnobs, AddressesAreReadOneWay) {
    // Different spellings must end in one canonical text: a `*` argument and `after:0` are
    // dropped, and read:X becomes two words for tvnic or for any tool. For tvvt the same form
    // stays one word.
    struct Case {
        const char* address;
        const char* canonical;  // null: refused with `error`
        const char* error;
    } cases[] = {
        {"tool.error tvvt add", "tool.error tvvt add", nullptr},
        {"tool.error tvvt vlan-add 30", "tool.error tvvt vlan-add 30", nullptr},
        {"tool.error tvvt add after:1", "tool.error tvvt add after:1", nullptr},
        {"tool.error tvvt vlan-add 30 after:2", "tool.error tvvt vlan-add 30 after:2", nullptr},
        {"tool.error tvvt vlan-add * after:2", "tool.error tvvt vlan-add after:2", nullptr},
        {"tool.error tvvt add after:0", "tool.error tvvt add", nullptr},
        {"tool.error tvnic read:JumboPacket", "tool.error tvnic read JumboPacket", nullptr},
        {"tool.hang * write:JumboPacket after:3", "tool.hang * write JumboPacket after:3", nullptr},
        {"tool.error tvvt write:JumboPacket", "tool.error tvvt write:JumboPacket", nullptr},
        {"tool.error tvvt", nullptr, "takes 2 to 4 argument(s)"},
        {"tool.error tvvt a b c d", nullptr, "takes 2 to 4 argument(s)"},
        {"tool.error tvvt vlan-add 30 40", nullptr, "at most one argument"},
        {"tool.error tvvt add after:x", nullptr, "'after:x' is not a run count"},
        {"tool.error tvvt add after:", nullptr, "is not a run count"},
        {"tool.error tvvt vlan-add after:1 30", nullptr, "after:N comes last"},
        {"tool.error tvnic read:JumboPacket Other", nullptr, "names its parameter already"},
    };
    for (const auto& c : cases) {
        sim::FaultKey key;
        std::string error;
        bool ok = sim::Faults::parseKey(c.address, &key, &error);
        if (c.canonical != nullptr) {
            ASSERT_TRUE(ok) << c.address << ": " << error;
            EXPECT_EQ(key.text(), c.canonical) << c.address;
        } else {
            EXPECT_FALSE(ok) << c.address;
            // Compares a part of the message, so the wording around it may change.
            EXPECT_NE(error.find(c.error), std::string::npos) << c.address << ": " << error;
        }
    }
    sim::ToolSelector selector;
    ASSERT_TRUE(sim::toolSelector(toolKey("tool.error tvvt vlan-add 30 after:2"), &selector));
    EXPECT_EQ(selector.tool, "tvvt");
    EXPECT_EQ(selector.command, "vlan-add");
    EXPECT_EQ(selector.argument, "30");
    EXPECT_EQ(selector.after, 2u);
    ASSERT_TRUE(sim::toolSelector(toolKey("tool.error tvvt add after:4"), &selector));
    // The selector still held "30" from the call above, so this also shows that the argument is
    // reset when an address has none.
    EXPECT_EQ(selector.argument, "");
    EXPECT_EQ(selector.after, 4u);
}

// Stricter than parsing: toolKey must accept these addresses first, and `tvvt write:JumboPacket`
// does parse, yet is refused here. The answer also depends on the machine, which has two ports and
// therefore no eth99.
TEST(SimToolKnobs, ByHandTheArgumentMustFitTheCommand) {
    testenv::Host host;
    host.adapter("SN1").ports(2);
    struct Case {
        const char* address;
        const char* error;  // null: accepted
    } cases[] = {
        {"tool.error tvvt vlan-add 30 after:1", nullptr},
        {"tool.error tvvt add eth1", nullptr},
        {"tool.error tvvt delete 3", nullptr},
        {"tool.error tvnic write JumboPacket", nullptr},
        {"tool.error * * after:5", nullptr},
        {"tool.error tvvt vlan-add 5000", "not a VLAN id"},
        {"tool.error tvvt delete 0x1", "decimal digits"},
        {"tool.error tvvt list-teams 3", "takes no argument"},
        {"tool.error tvvt add eth99", "no port 'eth99'"},
        {"tool.error tvvt add after:2000000", "at most 1000000"},
        {"tool.error tvvt write:JumboPacket", "only tvnic's read and write"},
    };
    for (const auto& c : cases) {
        std::string error;
        bool ok = sim::Faults::checkByHand(host.model(), toolKey(c.address), "57", &error);
        if (c.error == nullptr) {
            EXPECT_TRUE(ok) << c.address << ": " << error;
        } else {
            EXPECT_FALSE(ok) << c.address;
            EXPECT_NE(error.find(c.error), std::string::npos) << c.address << ": " << error;
        }
    }
}

// Which error knob each run of a sequence takes, the runs counted as the
// tools count them.
TEST(SimToolKnobs, TheKnobOfEachRun) {
    struct Run {
        const char* command;
        const char* argument;
        const char* error;  // "" for none
    };
    struct Case {
        const char* what;
        // Address and value of the knobs, set in this order before the first run.
        std::vector<std::pair<const char*, const char*>> knobs;
        std::vector<Run> runs;
    } cases[] = {
        {"from the second run on",
         {{"tool.error tvvt add after:1", "57"}},
         {{"add", "eth1", ""}, {"add", "eth2", "57"}, {"add", "eth3", "57"}}},
        {"one argument",
         {{"tool.error tvvt vlan-add 30", "B7"}},
         {{"vlan-add", "10", ""}, {"vlan-add", "30", "B7"}, {"vlan-remove", "30", ""}}},
        {"the argument before the whole command",
         {{"tool.error tvvt vlan-add", "1"}, {"tool.error tvvt vlan-add 30", "2"}},
         {{"vlan-add", "30", "2"}, {"vlan-add", "10", "1"}}},
        {"the later start at equal wildcards",
         {{"tool.error tvvt add", "1"}, {"tool.error tvvt add after:1", "2"}},
         {{"add", "eth1", "1"}, {"add", "eth2", "2"}}},
        {"only matching runs count",
         {{"tool.error tvvt team-vlan-remove 20 after:1", "5"}},
         {{"team-vlan-remove", "20", ""}, {"team-vlan-remove", "10", ""}, {"team-vlan-remove", "20", "5"}}},
        {"wildcards count every run",
         {{"tool.error * * after:2", "3"}},
         {{"list-adapters", "", ""}, {"create", "eth0", ""}, {"version", "", "3"}}},
    };
    // A new Faults per case, so run counts do not carry over from one case to the next.
    for (const auto& c : cases) {
        sim::Faults faults;
        std::string error;
        for (const auto& [address, value] : c.knobs) ASSERT_TRUE(faults.set(toolKey(address), value, &error)) << error;
        for (const auto& run : c.runs) {
            sim::ToolRunRef ref{"tvvt", run.command, run.argument};
            // Asked before the run is counted, so after:N skips N matching runs. With after:1 the
            // first `add` sees a count of 0 and gets no error, the second sees 1 and takes 57.
            auto knobs = faults.toolKnobs(ref);
            std::string taken = knobs.count("tool.error") ? knobs["tool.error"] : "";
            // When several knobs match, one with an argument beats one for the whole command, and
            // among equals the later start wins: `add` with after:1 takes over from plain `add` at
            // the second run.
            EXPECT_EQ(taken, run.error) << c.what << ": " << run.command << " " << run.argument;
            // A run that matches no counting knob must not move a count. For `team-vlan-remove 20
            // after:1`, the run with 10 leaves the count at 1, and the next run with 20 gets the
            // error.
            if (faults.countsToolRun(ref)) faults.countToolRun(ref);
        }
    }
}

// The count lives in the machine file; setting the knob again restarts it.
TEST(SimToolKnobs, TheRunCountIsKeptWithTheMachine) {
    testenv::Host host;
    host.adapter("SN1").ports(2);
    host.fault("tool.error tvvt add after:2", "57");
    sim::Host& model = host.model();
    // The knob names no argument, so a run on eth1 counts towards it.
    sim::ToolRunRef add{"tvvt", "add", "eth1"};
    model.faults.countToolRun(add);
    model.faults.countToolRun(add);
    std::string text = sim::writeModel(model);
    // The count is written under the knob's own address, not under the run that raised it.
    EXPECT_NE(text.find("[fault-runs]\ntool.error tvvt add after:2 = 2\n"), std::string::npos) << text;
    sim::Host read;
    std::string error;
    ASSERT_TRUE(sim::readModel(text, &read, &error)) << error;
    // Two runs are already counted, so the third gets the error straight after reading, with no
    // further run needed.
    EXPECT_EQ(read.faults.toolKnobs(add).at("tool.error"), "57");
    // Same address and same value, yet the count is dropped, so two more runs have to pass before
    // the knob applies again.
    ASSERT_TRUE(read.faults.set(toolKey("tool.error tvvt add after:2"), "57", &error));
    EXPECT_TRUE(read.faults.runCounts().empty());
    EXPECT_EQ(read.faults.toolKnobs(add).count("tool.error"), 0u);
    // A count for a knob that is not set is refused.
    EXPECT_FALSE(sim::readModel(
        text.substr(0, text.find("[faults]")) + "[fault-runs]\ntool.error tvvt add after:2 = 1\n", &read, &error));
}
