// The views of the simulated machine through the platform layer: what a
// host without one looks like, what a broken one says, every value the
// library's Parts read, and one change showing in every view at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/machine_edit.h"
#include "platform/host_status.h"
#include "platform/iphelper.h"
#include "platform/os_facts.h"
#include "platform/registry.h"
#include "platform/setupapi.h"
#include "platform/text_codec.h"
#include "platform/wmi.h"
#include "support/host_builder.h"
#include "support/test_env.h"

using namespace cna;

namespace reg = platform::registry;
namespace wmi = platform::wmi;
namespace iph = platform::iphelper;
namespace setup = platform::setupapi;

namespace {

// The case is mixed as on a real Windows system. Lookups ignore case, so it matters only when
// texts are compared, as with the Driver value in the team test.
const std::string kNetClass = "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002bE10318}";
const std::string kTeams = "SYSTEM\\CurrentControlSet\\Services\\TVVTIDP\\Parameters\\Teams";
const std::string kAdapters = "SYSTEM\\CurrentControlSet\\Services\\TVVTIDP\\Parameters\\Adapters";

// The conversion's result is not looked at. Where one fails, it shows as a mismatch in the check
// that uses the text.
std::string narrow(const std::u16string& text) {
    std::string out;
    platform::wideToNarrow(text, &out);
    return out;
}

std::u16string wide(const std::string& text) {
    std::u16string out;
    platform::narrowToWide(text, &out);
    return out;
}

// Opens the key and reads one value, recording a failure for each step that does not succeed. It
// then returns a default Value, so the caller's own checks still run and fail with their context.
// The 0 asks for the value without a size limit.
reg::Value value(const std::string& key, const std::string& name) {
    std::unique_ptr<reg::Key> opened;
    EXPECT_EQ(reg::openLocalMachineKey(key, &opened), reg::kSuccess) << key;
    reg::Value out;
    if (opened) {
        EXPECT_EQ(opened->queryValue(name, 0, &out), reg::kSuccess) << key << " " << name;
    }
    return out;
}

// Collects names until the first answer other than success. A missing key gives an empty list just
// like a key without children, so an empty result does not prove that the key exists.
std::vector<std::string> subkeys(const std::string& key) {
    std::vector<std::string> names;
    std::unique_ptr<reg::Key> opened;
    if (reg::openLocalMachineKey(key, &opened) != reg::kSuccess) return names;
    std::string name;
    for (uint32_t i = 0; opened->enumSubKey(i, 255, &name) == reg::kSuccess; ++i) names.push_back(name);
    return names;
}

// Returns null when the namespace cannot be reached. Tests that expect this pass result to get the
// code; the others must check the pointer or use query, which does so for them.
std::unique_ptr<wmi::Services> connect(const std::u16string& ns, wmi::HResult* result = nullptr) {
    std::unique_ptr<wmi::Locator> locator;
    EXPECT_EQ(wmi::createLocator(wmi::kClsctxAll, &locator), wmi::kOk);
    std::unique_ptr<wmi::Services> services;
    wmi::HResult hr = locator->connectServer(ns, &services);
    if (result != nullptr) *result = hr;
    return services;
}

// Reads one object per call until the enumerator stops returning kOk. The list is empty both when
// nothing matches and when the connection failed, so callers check its size before they index it.
std::vector<std::shared_ptr<wmi::Object>> query(const std::u16string& ns, const std::string& wql) {
    auto services = connect(ns);
    std::vector<std::shared_ptr<wmi::Object>> all;
    if (!services) return all;
    std::unique_ptr<wmi::Enumerator> enumerator;
    EXPECT_EQ(services->execQuery(u"WQL", wide(wql), 0x30, &enumerator), wmi::kOk) << wql;
    if (!enumerator) return all;
    std::vector<std::shared_ptr<wmi::Object>> batch;
    while (enumerator->next(wmi::kInfinite, 1, &batch) == wmi::kOk) all.push_back(batch.front());
    return all;
}

// The object must not be null, as it is used without a check. A failed get records the property's
// name and returns a default Variant.
wmi::Variant prop(const std::shared_ptr<wmi::Object>& object, const std::u16string& name) {
    wmi::Variant v;
    EXPECT_EQ(object->get(name, &v), wmi::kOk) << narrow(name);
    return v;
}

// Reads the string member whatever type the property has, so it is meant only for text properties.
std::string text(const std::shared_ptr<wmi::Object>& object, const std::u16string& name) {
    return narrow(prop(object, name).bstrVal);
}

// Offers 1 MiB of room so that one call is enough; the usual second call with the size reported by
// the first has its own test below.
std::vector<iph::AdapterAddresses> addresses() {
    uint32_t size = 1 << 20;
    std::vector<iph::AdapterAddresses> list;
    EXPECT_EQ(iph::getAdaptersAddresses(0, 0, &size, &list), iph::kSuccess);
    return list;
}

// The pointer leads into the given list and lives no longer than it. Where tests pass addresses()
// directly, the list is gone at the end of the statement, so they only compare with null or use
// the entry within that same statement.
const iph::AdapterAddresses* entryNamed(const std::vector<iph::AdapterAddresses>& list, const std::string& name) {
    for (const auto& entry : list)
        if (entry.adapterName == name) return &entry;
    return nullptr;
}

}  // namespace

TEST(SimViews, WithoutAMachineTheHostIsEmpty) {
    // An empty name stands for no simulated machine at all, which is a normal state and not an
    // error: lookups find nothing and the lists are empty.
    testenv::ScopedHost none("");
    std::unique_ptr<reg::Key> key;
    EXPECT_EQ(reg::openLocalMachineKey("SYSTEM\\CurrentControlSet\\Services\\TVGENet", &key), reg::kFileNotFound);
    wmi::HResult hr = 0;
    EXPECT_EQ(connect(u"root\\wmi", &hr), nullptr);
    // WMI is the exception among the views: it cannot offer an empty namespace and answers that no
    // server is there.
    EXPECT_EQ(hr, wmi::kServerUnavailable);
    EXPECT_TRUE(addresses().empty());
    uint32_t size = 648;
    std::vector<iph::AdapterInfo> info;
    EXPECT_EQ(iph::getAdaptersInfo(&size, &info), iph::kSuccess);
    EXPECT_TRUE(info.empty());
    std::unique_ptr<setup::DeviceList> devices;
    ASSERT_EQ(setup::getClassDevs(setup::kDigcfPresent, &devices), setup::kSuccess);
    EXPECT_EQ(devices->enumDevice(0), setup::kNoMoreItems);
    EXPECT_EQ(platform::os::version().major, 6u);
    // No problem is reported here, unlike in the next test, where the machine is named but
    // unusable.
    EXPECT_EQ(platform::simulatedHostProblem(), "");
}

TEST(SimViews, ABrokenMachineFailsLoudlyWithItsReason) {
    std::string dir = testenv::makeTempDir("broken");
    testenv::writeFile(dir + "/machine.txt", "format = 9\n");
    // Two ways to be broken: a directory that does not exist, and one whose machine file has an
    // unknown format. Both must give the same codes.
    for (const std::string& named : {dir + "/missing", dir}) {
        testenv::ScopedHost scope(named);
        std::unique_ptr<reg::Key> key;
        // Each interface has its own code for a broken machine, and none of them is the answer
        // given without a machine. A mistyped directory can therefore not pass for an empty host.
        EXPECT_EQ(reg::openLocalMachineKey("SYSTEM", &key), reg::kBadDatabase);
        wmi::HResult hr = 0;
        EXPECT_EQ(connect(u"root\\wmi", &hr), nullptr);
        EXPECT_EQ(hr, wmi::kWbemInitializationFailure);
        uint32_t size = 368;
        std::vector<iph::AdapterAddresses> list;
        EXPECT_EQ(iph::getAdaptersAddresses(0, 0, &size, &list), iph::kInvalidData);
        std::unique_ptr<setup::DeviceList> devices;
        EXPECT_EQ(setup::getClassDevs(setup::kDigcfPresent, &devices), setup::kInvalidData);
    }
    // The scopes inside the loop have ended, so the directory is named again before asking for the
    // reason.
    testenv::ScopedHost scope(dir);
    EXPECT_NE(platform::simulatedHostProblem().find("newer version"), std::string::npos);
}

TEST(SimViews, RegistryHoldsWhatTheLibraryReads) {
    testenv::Host h = testenv::Host::defaults();
    testenv::ScopedHost scope(h.save());

    reg::Value image = value("SYSTEM\\CurrentControlSet\\Services\\TVManagementAgentJava", "ImagePath");
    EXPECT_EQ(image.type, reg::ValueType::ExpandString);
    // The text comes back unexpanded. The type ExpandString tells the caller that putting in the
    // variables is its own task.
    EXPECT_EQ(image.text, "%NETZELAPI_HOST%/agent/tvremote.exe");
    EXPECT_NE(reg::openLocalMachineKey("system\\currentcontrolset\\services\\tvgenet"), nullptr) << "names ignore case";

    auto types = subkeys("SYSTEM\\CurrentControlSet\\Enum\\PCI");
    // The four ports share one hardware id, so there is a single device key with one instance
    // below it for each port.
    ASSERT_EQ(types.size(), 1u);
    EXPECT_EQ(types[0].rfind("VEN_1D6A&DEV_7320", 0), 0u);
    auto instances = subkeys("SYSTEM\\CurrentControlSet\\Enum\\PCI\\" + types[0]);
    ASSERT_EQ(instances.size(), 4u);
    EXPECT_EQ(value("SYSTEM\\CurrentControlSet\\Enum\\PCI\\" + types[0] + "\\" + instances[0], "Class").text, "Net");

    // Refers into h's model, so h has to stay alive and unchanged while eth0 is in use.
    const sim::Interface& eth0 = *h.model().findInterface("eth0");
    bool found = false;
    // The class subkeys are numbered, not named after the interface, so the right one is found by
    // comparing NetCfgInstanceId with the guid. found guards against a loop that passes because no
    // key matched.
    for (const auto& sub : subkeys(kNetClass)) {
        std::unique_ptr<reg::Key> key = reg::openLocalMachineKey(kNetClass + "\\" + sub);
        reg::Value id;
        // The limit counts the closing NUL: 127 characters and one more.
        if (key->queryValue("NetCfgInstanceId", 127 + 1, &id) != reg::kSuccess) continue;  // e.g. "Properties"
        if (id.text != eth0.guid) continue;
        found = true;
        EXPECT_EQ(value(kNetClass + "\\" + sub, "ComponentID").text, "pci\\ven_1d6a&dev_7320&subsys_0c311d6a");
        EXPECT_EQ(value(kNetClass + "\\" + sub, "DriverDesc").text, "Tavlek 10GbE CNA NIC driver");
        EXPECT_EQ(value(kNetClass + "\\" + sub, "ProviderName").text, "Tavlek");
        EXPECT_EQ(value(kNetClass + "\\" + sub, "DriverDate").text, "11-4-2025");
        EXPECT_EQ(value(kNetClass + "\\" + sub, "DriverVersion").text, "2.4.17.0");
    }
    EXPECT_TRUE(found);
    std::string connection = "SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002bE10318}\\" +
                             eth0.guid + "\\Connection";
    // Follows the chain from guid to connection to PCI instance, which ties the network view to
    // the device view.
    EXPECT_EQ(value(connection, "PnpInstanceID").text, eth0.pnpInstanceId);
    EXPECT_TRUE(subkeys(kTeams).empty());
    EXPECT_TRUE(subkeys(kAdapters).empty());
}

TEST(SimViews, RegistryCallsFollowTheWin32Rules) {
    testenv::Host h;
    h.adapter("SN1").ports(1);
    testenv::ScopedHost scope(h.save());
    std::unique_ptr<reg::Key> key;
    // Empty names and leading, trailing or doubled separators are invalid arguments. They are told
    // apart from a well-formed path that leads nowhere, which is reported as not found.
    for (const char* odd : {"", "SYSTEM\\\\CurrentControlSet", "\\SYSTEM", "SYSTEM\\"})
        EXPECT_EQ(reg::openLocalMachineKey(odd, &key), reg::kInvalidParameter) << odd;
    EXPECT_EQ(reg::openLocalMachineKey("SYSTEM\\Nope", &key), reg::kFileNotFound);
    ASSERT_EQ(reg::openLocalMachineKey(kNetClass, &key), reg::kSuccess);
    std::string name;
    EXPECT_EQ(key->enumSubKey(0, 255, &name), reg::kSuccess);
    // Room for 2 is too little for the first subkey's name. This must not look like the end of the
    // list, which has its own code at index 99.
    EXPECT_EQ(key->enumSubKey(0, 2, &name), reg::kMoreData);
    EXPECT_EQ(key->enumSubKey(99, 255, &name), reg::kNoMoreItems);
    std::unique_ptr<reg::Key> sub;
    ASSERT_EQ(key->openSubKey("0001", &sub), reg::kSuccess);
    reg::Value v;
    // A limit of 0 means no limit, and value names ignore case just as key names do.
    EXPECT_EQ(sub->queryValue("netcfginstanceid", 0, &v), reg::kSuccess);
    // The size includes the closing NUL: a text of 38 characters fits into 39 and is refused at
    // 38.
    size_t size = v.text.size() + 1;
    EXPECT_EQ(sub->queryValue("NetCfgInstanceId", size, &v), reg::kSuccess);
    EXPECT_EQ(sub->queryValue("NetCfgInstanceId", size - 1, &v), reg::kMoreData);
    EXPECT_EQ(sub->queryValue("NoSuchValue", 0, &v), reg::kFileNotFound);
    EXPECT_FALSE(sub->readText("NoSuchValue", 100));
}

TEST(SimViews, WmiHoldsWhatTheLibraryReads) {
    testenv::Host h = testenv::Host::defaults();
    testenv::ScopedHost scope(h.save());
    const sim::Interface& eth2 = *h.model().findInterface("eth2");  // the port with a local address

    auto adapters = query(u"root\\wmi", "SELECT * FROM MSNdis_EnumerateAdapter");
    // The size is asserted before the entries are used, because index 2 would otherwise read past
    // the end. The order follows the ports, so eth2 is entry 2.
    ASSERT_EQ(adapters.size(), 4u);
    EXPECT_EQ(text(adapters[2], u"DeviceName"), "\\DEVICE\\" + eth2.guid);
    EXPECT_EQ(text(adapters[2], u"InstanceName"), eth2.ndisName);

    // Fetches the one instance of a class that belongs to eth2. The name goes into the query
    // unescaped, so it must hold no quote or backslash. Without a match the result is null, which
    // prop does not check.
    auto keyed = [&](const std::string& cls) {
        auto found = query(u"root\\wmi", "SELECT * FROM " + cls + " WHERE InstanceName = '" + eth2.ndisName + "'");
        EXPECT_EQ(found.size(), 1u) << cls;
        return found.empty() ? nullptr : found.front();
    };
    auto current = prop(keyed("MSNdis_EthernetCurrentAddress"), u"NdisCurrentAddress");
    // The address is nested: the property holds an embedded object, and that object's Address
    // property holds the bytes as an array.
    ASSERT_EQ(current.vt, wmi::VT_UNKNOWN);
    auto address = prop(current.punkVal, u"Address");
    ASSERT_EQ(address.vt, wmi::VT_ARRAY | wmi::VT_UI1);
    EXPECT_EQ(address.parray->bytes, (std::vector<uint8_t>{0x02, 0x00, 0x5e, 0x00, 0x53, 0xf0}));
    auto permanent = prop(prop(keyed("MSNdis_EthernetPermanentAddress"), u"NdisPermanentAddress").punkVal, u"Address");
    // The permanent address keeps the one built into the port, ending in 53:10, while the current
    // one above shows the local address ending in 53:f0.
    EXPECT_EQ(permanent.parray->bytes, (std::vector<uint8_t>{0x00, 0x00, 0x5e, 0x00, 0x53, 0x10}));
    EXPECT_EQ(prop(keyed("MSNdis_MediaConnectStatus"), u"NdisMediaConnectStatus").vt, wmi::VT_I4);
    EXPECT_EQ(prop(keyed("MSNdis_MediaConnectStatus"), u"Active").vt, wmi::VT_BOOL);
    EXPECT_EQ(prop(keyed("MSNdis_HardwareStatus"), u"NdisHardwareStatus").lVal, 0);
    EXPECT_EQ(prop(keyed("MSNdis_VlanIdentifier"), u"NdisVlanId").lVal, 0);
    EXPECT_EQ(prop(keyed("MSNdis_ReceiveError"), u"NdisReceiveError").lVal, 1977);
    EXPECT_EQ(prop(keyed("MSNdis_TransmitsError"), u"NdisTransmitsError").vt, wmi::VT_I4);
    // The version has one byte for each part: 02, 04 and 0x11 = 17, the same 2.4.17 that the
    // registry shows as 2.4.17.0.
    EXPECT_EQ(prop(keyed("MSNdis_VendorDriverVersion"), u"NdisVendorDriverVersion").lVal, 0x020411);
    EXPECT_EQ(narrow(prop(keyed("MSNdis_VendorDescription"), u"NdisVendorDescription").bstrVal),
              "Tavlek 10GbE CNA NIC driver");

    const sim::Port& port = *h.model().findPort("TVK7320A2310078/0");
    auto npiv = query(u"root\\wmi", "SELECT * FROM TV_FibrePortNPIVAttributes");
    ASSERT_EQ(npiv.size(), 4u);
    EXPECT_EQ(text(npiv[2], u"InstanceName"), port.npivInstance);
    EXPECT_EQ(prop(npiv[2], u"WWPN").parray->bytes, std::vector<uint8_t>(port.wwpn.begin(), port.wwpn.end()));
    EXPECT_EQ(prop(npiv[2], u"MPIFirmwareVersion").parray->ints, (std::vector<int32_t>{5, 0x0209}));
    std::string escaped;
    // Doubles each backslash, so PCI\A becomes PCI\\A. The query text and the object path use the
    // same escaping, so the result serves in the WHERE clauses and in the expected __Relpath.
    for (char c : port.npivInstance) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    auto v2 = query(u"root\\wmi", "SELECT * FROM TV_FibrePortNPIVAttributesV2 WHERE InstanceName = '" + escaped + "'");
    ASSERT_EQ(v2.size(), 1u);
    // The type is checked first because it decides which member of the Variant holds the number:
    // uiVal for a 16-bit value, lVal for VT_I4.
    EXPECT_EQ(prop(v2[0], u"VLANID").vt, wmi::VT_UI2);
    EXPECT_EQ(prop(v2[0], u"VLANID").uiVal, 1002);
    auto methods = query(u"root\\wmi", "SELECT * FROM TV_FibrePortNPIVMethods WHERE InstanceName = '" + escaped + "'");
    ASSERT_EQ(methods.size(), 1u);
    EXPECT_EQ(text(methods[0], u"__Relpath"), "TV_FibrePortNPIVMethods.InstanceName=\"" + escaped + "\"");

    auto win32 = query(u"root\\cimv2", "SELECT * FROM Win32_NetworkAdapter");
    ASSERT_EQ(win32.size(), 4u);
    // This view writes the local address as upper-case text with colons, whereas the NDIS class
    // gives the same address as raw bytes.
    EXPECT_EQ(text(win32[2], u"MACAddress"), "02:00:5E:00:53:F0");
    EXPECT_TRUE(prop(win32[2], u"NetEnabled").boolVal);
    EXPECT_EQ(prop(win32[2], u"StatusInfo").uiVal, 3);
    EXPECT_EQ(text(win32[2], u"DeviceID"), eth2.win32DeviceId);
}

TEST(SimViews, DriverMethodsProduceTheirBuffers) {
    testenv::Host h;
    h.adapter("SN1").ports(1);
    h.port("SN1/0").counter("txPkts", 42).dcbx([](sim::DcbxState& d) { d.pfc[2].enabled = 0x10; });
    testenv::ScopedHost scope(h.save());
    auto services = connect(u"root\\wmi");
    ASSERT_NE(services, nullptr);
    std::string escaped;
    for (char c : h.model().ports[0].npivInstance) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    std::u16string path = wide("TV_FibrePortNPIVMethods.InstanceName=\"" + escaped + "\"");

    std::shared_ptr<wmi::Object> out;
    // This method takes no input, so null is passed for the parameters. The path names one port's
    // instance.
    ASSERT_EQ(services->execMethod(path, u"TVGetDCBXParameters", nullptr, &out), wmi::kOk);
    EXPECT_EQ(prop(out, u"Status").lVal, 0);
    EXPECT_EQ(prop(out, u"DCBXDataLength").lVal, 64);
    // Byte 62 is where the encoder puts the enabled mask of pfc[2], so the value set in the
    // builder arrives through the whole chain.
    EXPECT_EQ(prop(out, u"DCBXDataBuffer").parray->bytes.at(62), 0x10);

    std::shared_ptr<wmi::Object> cls, in;
    ASSERT_EQ(services->getObject(u"TV_FibrePortNPIVMethods", &cls), wmi::kOk);
    // Input parameters are not built by hand: the class object supplies an instance with the
    // method's parameters, which is then filled in and passed to execMethod.
    ASSERT_EQ(cls->getMethod(u"TVGetXGMACStatistics", &in), wmi::kOk);
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(services->execMethod(path, u"TVGetXGMACStatistics", in.get(), &out), wmi::kOk);
    // Two results must be kept apart. The call itself succeeds with kOk, and the driver's refusal
    // is in the Status property, because DataLength was not filled in yet.
    EXPECT_NE(prop(out, u"Status").lVal, 0) << "no room given";
    wmi::Variant room;
    room.vt = wmi::VT_I4;
    // 1024 is more than the 712 bytes needed. The answer reports the length really used, not the
    // room offered.
    room.lVal = 1024;
    ASSERT_EQ(in->put(u"DataLength", room), wmi::kOk);
    // The parameter object takes only names the method declares, so a misspelled parameter fails
    // here and not silently in the call.
    EXPECT_EQ(in->put(u"NoSuchParameter", room), wmi::kWbemNotFound);
    ASSERT_EQ(services->execMethod(path, u"TVGetXGMACStatistics", in.get(), &out), wmi::kOk);
    EXPECT_EQ(prop(out, u"Status").lVal, 0);
    EXPECT_EQ(prop(out, u"XGMACDataLength").lVal, 712);
    EXPECT_EQ(prop(out, u"XGMACDataBuffer").parray->bytes.at(0), 42);
    EXPECT_EQ(
        services->execMethod(u"TV_FibrePortNPIVMethods.InstanceName=\"nope\"", u"TVGetDCBXParameters", nullptr, &out),
        wmi::kWbemNotFound);
}

TEST(SimViews, IpHelperAndSetupApiHoldWhatTheLibraryReads) {
    testenv::Host h = testenv::Host::defaults();
    testenv::ScopedHost scope(h.save());
    auto list = addresses();
    // The four ports and the software loopback, which comes first. The guid lookup below spares
    // the test from relying on positions.
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].ifType, iph::kTypeSoftwareLoopback);
    const iph::AdapterAddresses* eth0 = entryNamed(list, h.model().findInterface("eth0")->guid);
    ASSERT_NE(eth0, nullptr);
    EXPECT_EQ(eth0->ifIndex, 2u);
    EXPECT_EQ(eth0->mtu, 9000u);
    EXPECT_EQ(narrow(eth0->friendlyName), "uplink-a1");
    EXPECT_EQ(eth0->operStatus, iph::kOperUp);
    EXPECT_EQ(eth0->unicast.size(), 3u);
    EXPECT_EQ(eth0->unicast[0].prefixLength, 24);
    EXPECT_EQ(eth0->dnsServers.size(), 2u);
    EXPECT_EQ(eth0->gateways.size(), 2u);
    EXPECT_EQ(eth0->dhcpv4Server.family, 2);
    EXPECT_EQ(eth0->flags & (iph::kIpv4Enabled | iph::kIpv6Enabled), iph::kIpv4Enabled | iph::kIpv6Enabled);
    const iph::AdapterAddresses* spare = entryNamed(list, h.model().findInterface("eth3")->guid);
    EXPECT_EQ(spare->operStatus, iph::kOperDown);

    uint32_t size = 648;
    std::vector<iph::AdapterInfo> info;
    // The first call fails but writes the needed size into size, so the second call with the same
    // variable succeeds. Swapping in a fresh variable would break this.
    ASSERT_EQ(iph::getAdaptersInfo(&size, &info), iph::kBufferOverflow) << "648 bytes hold less than four entries";
    ASSERT_EQ(iph::getAdaptersInfo(&size, &info), iph::kSuccess);
    ASSERT_EQ(info.size(), 4u);
    EXPECT_EQ(info[0].ipAddressList[0].ipMask, "255.255.255.0");
    EXPECT_EQ(info[0].gatewayList[0].ipAddress, "192.0.2.1");
    EXPECT_EQ(info[0].dhcpServer[0].ipAddress, "192.0.2.2");

    std::unique_ptr<setup::DeviceList> devices;
    ASSERT_EQ(setup::getClassDevs(setup::kDigcfPresent | setup::kDigcfProfile, &devices), setup::kSuccess);
    std::string id;
    // Devices are addressed by position, and position 1 is eth1. The properties, resources and
    // driver below are all read from that same device.
    ASSERT_EQ(devices->instanceId(1, 512, &id), setup::kSuccess);
    EXPECT_EQ(id, h.model().findInterface("eth1")->pnpInstanceId);
    uint32_t bus = 0, address = 0;
    EXPECT_EQ(devices->registryProperty(1, setup::Property::BusNumber, &bus), setup::kSuccess);
    EXPECT_EQ(bus, 3u);
    EXPECT_EQ(devices->registryProperty(1, setup::Property::Address, &address), setup::kSuccess);
    EXPECT_EQ(address, 1u);
    std::unique_ptr<setup::LogConf> conf;
    // Resources are reached in steps: the device's allocated configuration, the first resource of
    // a type in it, then the data. data is reused, so only the members belonging to the resource
    // just read are looked at.
    ASSERT_EQ(devices->firstLogConf(1, setup::LogConfType::Allocated, &conf), setup::kCrSuccess);
    std::unique_ptr<setup::ResourceDescriptor> irq, memory;
    ASSERT_EQ(conf->firstResource(setup::ResourceType::Interrupt, &irq), setup::kCrSuccess);
    ASSERT_EQ(conf->firstResource(setup::ResourceType::Memory, &memory), setup::kCrSuccess);
    setup::ResourceData data;
    ASSERT_EQ(irq->data(&data), setup::kCrSuccess);
    EXPECT_EQ(data.interrupt, 41u);
    ASSERT_EQ(memory->data(&data), setup::kCrSuccess);
    EXPECT_EQ(data.memoryStart, 0xf7c80000u);
    // The end address is the last byte and not the one after it: from 0xf7c80000 to 0xf7cfffff is
    // 0x80000 bytes, or 512 KiB.
    EXPECT_EQ(data.memoryEnd, 0xf7cfffffu);
    EXPECT_EQ(devices->setInstalledDriverOnly(1), setup::kSuccess);
    setup::DriverInfo driver;
    // The order matters: enumeration finds nothing until buildDriverInfoList has run, and the same
    // call succeeds right after it.
    EXPECT_EQ(devices->enumDriverInfo(1, 0, &driver), setup::kNoMoreItems) << "no list built yet";
    ASSERT_EQ(devices->buildDriverInfoList(1), setup::kSuccess);
    ASSERT_EQ(devices->enumDriverInfo(1, 0, &driver), setup::kSuccess);
    EXPECT_EQ(driver.month, 11);
    EXPECT_EQ(driver.version, (2ULL << 48) | (4ULL << 32) | (17ULL << 16));
    // The list was limited to the installed driver, so it ends after one entry.
    EXPECT_EQ(devices->enumDriverInfo(1, 1, &driver), setup::kNoMoreItems);
}

TEST(SimViews, ATeamShowsInEveryViewAtOnce) {
    testenv::Host h;
    h.adapter("SN1").ports(2);
    std::string dir = h.save();
    testenv::ScopedHost scope(dir);
    const std::string port0 = h.model().findInterface("eth0")->guid;
    // The port must be in the list before the team exists; otherwise its absence later would prove
    // nothing.
    ASSERT_NE(entryNamed(addresses(), port0), nullptr);

    // The change is made in the machine's directory while the scope is active, and the views must
    // pick it up without being opened anew.
    testenv::updateHost(dir, [](sim::Host& host) {
        sim::addVlan(host, sim::addTeam(host, 1, 2, {"SN1/0", "SN1/1"}).id, 5);
    });
    // h still holds the machine as it was before the update, so the team and its VLAN are looked
    // up in a fresh copy, which must outlive the two references.
    sim::Host now = testenv::loadHost(dir);
    const sim::Interface& team = *now.findInterface("team1");
    const sim::Interface& vlan = *now.findInterface("team1.5");

    EXPECT_EQ(value(kTeams + "\\" + team.guid, "TeamId").number, 1u);
    EXPECT_EQ(value(kTeams + "\\" + team.guid, "TeamType").number, 2u);
    EXPECT_EQ(value(kTeams + "\\" + vlan.guid, "VlanId").number, 5u);
    EXPECT_EQ(value(kTeams + "\\" + vlan.guid, "TeamId").number, 1u);
    // The membership is recorded on the port's side too: its bindings name the team's guid, and
    // TeamId repeats the number.
    reg::Value bindings = value(kAdapters + "\\" + port0, "MiniportBindingList");
    EXPECT_EQ(bindings.type, reg::ValueType::MultiString);
    EXPECT_EQ(bindings.texts, std::vector<std::string>{team.guid});
    EXPECT_EQ(value(kAdapters + "\\" + port0, "TeamId").number, 1u);
    EXPECT_EQ(value("SYSTEM\\CurrentControlSet\\Enum\\Root\\TV_VTIDMP\\0000", "FriendlyName").text, "Tavlek Team 1");
    // The device entry leads to the team's own class subkey, which joins the device and network
    // class branches of the registry.
    EXPECT_EQ(value("SYSTEM\\CurrentControlSet\\Enum\\Root\\TV_VTIDMP\\0000", "Driver").text,
              "{4D36E972-E325-11CE-BFC1-08002bE10318}\\" + team.classSubkey);

    auto list = addresses();
    EXPECT_EQ(entryNamed(list, port0), nullptr) << "a member leaves the IP stack";
    EXPECT_EQ(entryNamed(list, team.guid), nullptr) << "a team carrying VLANs is in the registry only";
    // With a VLAN on the team, traffic uses the VLAN's interface, so that one is in the address
    // list in place of the port and the team.
    ASSERT_NE(entryNamed(list, vlan.guid), nullptr);
    EXPECT_EQ(query(u"root\\wmi", "SELECT * FROM MSNdis_EnumerateAdapter").size(), 4u);
    auto vlanIds =
        query(u"root\\wmi", "SELECT * FROM MSNdis_VlanIdentifier WHERE InstanceName = '" + vlan.ndisName + "'");
    ASSERT_EQ(vlanIds.size(), 1u);
    EXPECT_EQ(prop(vlanIds[0], u"NdisVlanId").lVal, 5);
    EXPECT_EQ(query(u"root\\cimv2", "SELECT * FROM Win32_NetworkAdapter").size(), 4u);
    std::unique_ptr<setup::DeviceList> devices;
    ASSERT_EQ(setup::getClassDevs(setup::kDigcfPresent, &devices), setup::kSuccess);
    std::string id;
    ASSERT_EQ(devices->instanceId(2, 512, &id), setup::kSuccess);
    EXPECT_EQ(id, "ROOT\\TV_VTIDMP\\0000");
    uint32_t bus = 0;
    // The team's device is made by software and sits on no bus, so asking for the bus number must
    // fail and not return 0.
    EXPECT_NE(devices->registryProperty(2, setup::Property::BusNumber, &bus), setup::kSuccess);
}

TEST(SimViews, ALocalAddressShowsInEveryView) {
    testenv::Host h;
    h.adapter("SN1").ports(1);
    std::string dir = h.save();
    testenv::ScopedHost scope(dir);
    testenv::updateHost(dir,
                        [](sim::Host& host) { host.ports[0].params["LocallyAdministeredAddress"] = "020000ABCDEF"; });
    const std::vector<uint8_t> laa{0x02, 0x00, 0x00, 0xab, 0xcd, 0xef};
    const sim::Interface& eth0 = *h.model().findInterface("eth0");
    // The guid is taken from h as saved before the update, which still fits because only a port
    // parameter was changed. The same six bytes are expected from all three views.
    EXPECT_EQ(entryNamed(addresses(), eth0.guid)->physicalAddress, laa);
    auto ndis = query(u"root\\wmi", "SELECT * FROM MSNdis_EthernetCurrentAddress");
    EXPECT_EQ(prop(prop(ndis[0], u"NdisCurrentAddress").punkVal, u"Address").parray->bytes, laa);
    EXPECT_EQ(text(query(u"root\\cimv2", "SELECT * FROM Win32_NetworkAdapter")[0], u"MACAddress"), "02:00:00:AB:CD:EF");
}

TEST(SimViews, DisableThroughWmiChangesTheMachine) {
    testenv::Host h;
    h.adapter("SN1").ports(2);
    std::string dir = h.save();
    testenv::ScopedHost scope(dir);
    auto services = connect(u"root\\cimv2");
    ASSERT_NE(services, nullptr);
    std::shared_ptr<wmi::Object> out;
    // DeviceID 2 is the adapter that the machine calls eth1, as the check after the call confirms.
    std::u16string path = u"Win32_NetworkAdapter.CreationClassName=\"Win32_NetworkAdapter\",DeviceID=\"2\"";
    ASSERT_EQ(services->execMethod(path, u"Disable", nullptr, &out), wmi::kOk);
    // The method's own result is an unsigned 32-bit property, separate from the code returned by
    // execMethod.
    EXPECT_EQ(prop(out, u"ReturnValue").vt, wmi::VT_UI4);
    EXPECT_EQ(prop(out, u"ReturnValue").ulVal, 0u);

    // Read from the directory and not from h, to show that the WMI call was committed to the
    // machine.
    EXPECT_FALSE(testenv::loadHost(dir).findInterface("eth1")->enabled);
    auto win32 = query(u"root\\cimv2", "SELECT * FROM Win32_NetworkAdapter");
    EXPECT_FALSE(prop(win32[1], u"NetEnabled").boolVal);
    EXPECT_EQ(prop(win32[1], u"StatusInfo").uiVal, 4);
    // A disabled port leaves the address list but keeps its entry in Win32_NetworkAdapter, where
    // NetEnabled is false and StatusInfo changes from 3 to 4.
    EXPECT_EQ(entryNamed(addresses(), h.model().findInterface("eth1")->guid), nullptr);
    auto current = query(u"root\\wmi", "SELECT * FROM MSNdis_EthernetCurrentAddress");
    ASSERT_EQ(current.size(), 2u) << "a disabled port keeps its NDIS instances, with a zero current address";
    EXPECT_EQ(prop(prop(current[1], u"NdisCurrentAddress").punkVal, u"Address").parray->bytes,
              std::vector<uint8_t>(6, 0));

    ASSERT_EQ(services->execMethod(path, u"Enable", nullptr, &out), wmi::kOk);
    EXPECT_TRUE(testenv::loadHost(dir).findInterface("eth1")->enabled);
    // The object exists and only the method name is unknown, so the code differs from the one for
    // a missing instance.
    EXPECT_EQ(services->execMethod(path, u"Reboot", nullptr, &out), 0x8004102Eu);
}

TEST(SimViews, AdapterListsTellTheRoomTheyNeed) {
    testenv::Host h;
    h.adapter("SN1").ports(2);
    h.os(5, 2);
    testenv::ScopedHost scope(h.save());
    uint32_t size = 368;
    std::vector<iph::AdapterAddresses> list;
    // The size is both input and output: 368 bytes are too few, so the call raises size to what is
    // needed and leaves the list empty. The second call relies on that new value.
    ASSERT_EQ(iph::getAdaptersAddresses(0, 0, &size, &list), iph::kBufferOverflow);
    EXPECT_GT(size, 368u);
    EXPECT_TRUE(list.empty());
    ASSERT_EQ(iph::getAdaptersAddresses(0, 0, &size, &list), iph::kSuccess);
    ASSERT_EQ(list.size(), 3u);
    // Entry 0 is the loopback, so entry 1 is a port. Its short length tells a caller that later
    // fields such as the gateways are not there, and they must be checked against it before use.
    EXPECT_LT(list[1].length, iph::kShortFormLimit) << "an older system gives the short form";
    EXPECT_TRUE(list[1].gateways.empty());
    EXPECT_EQ(platform::os::version().major, 5u);
}

TEST(SimViews, OsFactsComeFromTheMachine) {
    testenv::Host h;
    h.model().os.environment["TVHOME"] = "/opt/tv";
    std::string dir = h.save();
    testenv::ScopedHost scope(dir);
    // With no system directory set in the machine, it lies inside the machine's own directory.
    EXPECT_EQ(platform::os::systemDirectory(), dir + "/system");
    // Only the variable is replaced; the backslash after it stays, as this step does not translate
    // paths.
    EXPECT_EQ(platform::os::expandEnvironmentStrings("%TVHOME%\\bin", 1024).value_or("?"), "/opt/tv\\bin");
    // This name was not put into the machine's environment, yet it expands to the directory of the
    // machine in use.
    EXPECT_EQ(reg::expandEnvironment("%NETZELAPI_HOST%/x", 1024).value_or("?"), dir + "/x");
    // Unknown names stay in the text with their percent signs, as Windows does it, and do not
    // count as an error.
    EXPECT_EQ(reg::expandEnvironment("%NO_SUCH_NAME%", 1024).value_or("?"), "%NO_SUCH_NAME%");
    // The result /opt/tv has 7 characters and needs 8 with the closing NUL, so a limit of 7 gives
    // no value at all instead of a shortened text.
    EXPECT_FALSE(reg::expandEnvironment("%TVHOME%", 7));
    testenv::updateHost(dir, [](sim::Host& host) { host.os.systemDir = "/usr/lib/tavlek"; });
    // An explicit directory replaces the default and is seen at the next call, within the same
    // scope.
    EXPECT_EQ(platform::os::systemDirectory(), "/usr/lib/tavlek");
}
