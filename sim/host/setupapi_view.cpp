/*
 * Turns each non-loopback interface that has a device instance id into a device entry, in the
 * model's order. An entry is first filled from the interface and the host's driver defaults, then
 * changed by the faults that match it, so a fault always wins over the model. A failure of the
 * device list as a whole is recorded beside the entries, which are built regardless.
 */
#include "host/setupapi_view.h"

#include "host/text_format.h"

namespace sim {
namespace {

constexpr uint32_t kGenFailure = 31;  // ERROR_GEN_FAILURE

uint64_t packVersion(const std::string& version) {
    uint64_t packed = 0;
    size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        size_t dot = version.find('.', at);
        uint32_t value = 0;
        if (at <= version.size())
            text::parseU32(version.substr(at, dot == std::string::npos ? std::string::npos : dot - at), &value);
        packed = (packed << 16) | (value & 0xFFFF);
        // After the last part this moves past the end, so the remaining rounds skip the parse and
        // shift in zeros.
        at = dot == std::string::npos ? version.size() + 1 : dot + 1;
    }
    return packed;
}

DeviceDriverInfo driverInfo(const Derivation& d, const Interface& iface) {
    const Host& host = d.host();
    std::string description = iface.driver.description, provider = iface.driver.provider;
    std::string date = iface.driver.date, version = iface.driver.version;
    // Fills only the fields the interface left empty, so its own driver data takes precedence
    // field by field.
    auto fill = [&](const std::string& desc, const std::string& prov, const std::string& dt, const std::string& ver) {
        if (description.empty()) description = desc;
        if (provider.empty()) provider = prov;
        if (date.empty()) date = dt;
        if (version.empty()) version = ver;
    };
    if (iface.kind == InterfaceKind::Port)
        fill(host.nicDriver.description, host.nicDriver.provider, host.nicDriver.date, host.nicDriver.version);
    if (iface.kind == InterfaceKind::Team || iface.kind == InterfaceKind::Vlan)
        fill(host.teamDriver.description, host.teamDriver.provider, host.teamDriver.date, host.teamDriver.version);
    DeviceDriverInfo info;
    info.description = description;
    info.provider = provider;
    // A date of another length leaves year, month and day at 0.
    if (date.size() == 10) {
        text::parseU32(date.substr(0, 4), &info.year);
        text::parseU32(date.substr(5, 2), &info.month);
        text::parseU32(date.substr(8, 2), &info.day);
    }
    info.version = packVersion(version);
    return info;
}

DeviceEntry deviceEntry(const Derivation& d, const Interface& iface) {
    const Faults& faults = d.host().faults;
    const std::vector<std::vector<std::string>> at{d.refs(iface)};
    DeviceEntry entry;
    entry.ref = iface.id;
    entry.instanceId = iface.pnpInstanceId;
    bool pci = text::istartsWith(iface.pnpInstanceId, "PCI\\");
    if (pci) {
        entry.busNumber = iface.pci.bus;
        // Device 3, function 1 gives 0x30001.
        entry.address = (iface.pci.device << 16) | (iface.pci.function & 0xFFFF);
    }
    // The fault's presence is enough; its value is not looked at.
    if (faults.find("setupapi.bus", at) != nullptr) entry.busNumber.reset();
    // Applied outside the PCI test, so a fault can give an address to a device that would have
    // none.
    uint32_t address = 0;
    if (const std::string* f = faults.find("setupapi.address", at); f != nullptr && text::parseU32(*f, &address))
        entry.address = address;
    entry.config = iface.pci.config;
    // An irq of 0, like a memory end of 0 below, means the device has no such resource.
    if (pci && iface.pci.irq != 0) entry.irq = iface.pci.irq;
    if (pci && iface.pci.memEnd != 0) entry.memory = std::make_pair(iface.pci.memBase, iface.pci.memEnd);
    // Resource faults are matched by two arguments: one of the interface's references, then the
    // resource's name.
    const std::vector<std::vector<std::string>> interrupt{d.refs(iface), {"interrupt"}};
    const std::vector<std::vector<std::string>> memory{d.refs(iface), {"memory"}};
    if (const std::string* f = faults.find("setupapi.resource", interrupt)) {
        if (*f == "missing") entry.irq.reset();
        entry.irqDataFails = *f == "data-fail";
    }
    if (const std::string* f = faults.find("setupapi.resource", memory)) {
        if (*f == "missing") entry.memory.reset();
        entry.memoryDataFails = *f == "data-fail";
    }
    entry.driver = driverInfo(d, iface);
    if (const std::string* f = faults.find("setupapi.driver-info", at)) {
        // "none" drops the driver altogether; another value keeps the driver information and
        // records the fault's text next to it.
        if (*f == "none")
            entry.driver.reset();
        else
            entry.driverFault = *f;
    }
    return entry;
}

}  // namespace

std::unique_ptr<DeviceView> DeviceView::build(const Derivation& derivation) {
    auto view = std::make_unique<DeviceView>();
    const Host& host = derivation.host();
    if (const std::string* f = host.faults.findExact("setupapi.class-devs"))
        view->classDevsFailure = failCode(*f, kGenFailure).value_or(0);
    for (const auto& iface : host.interfaces)
        if (iface.kind != InterfaceKind::Loopback && !iface.pnpInstanceId.empty())
            view->devices.push_back(deviceEntry(derivation, iface));
    return view;
}

}  // namespace sim
