// The host's network interfaces outside demo mode. One enumeration reads
// each of its sources once: the adapter-address list, the network class key
// and the teaming driver's keys (device/networkRegistry.h), the NDIS
// classes (device/ndisAdapters.h) and, for the port indexes, the adapter
// functions of the device library.
#include "device/interfaces.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cnaPorts.h"
#include "cnaUtil.h"
#include "device/interfaceClassify.h"
#include "device/interfaceSources.h"
#include "device/ndisAdapters.h"
#include "device/networkRegistry.h"
#include "device/portOpen.h"
#include "eventLog.h"
#include "platform/text_codec.h"

namespace cna::device {

namespace {

namespace iphelper = platform::iphelper;

constexpr size_t kMaxSlaveNames = 256;
constexpr size_t kMaxTeamAdapters = 64;
// This size includes the closing NUL, so the longest name a record can hold is one byte shorter.
constexpr size_t kNameBytes = sizeof(CNA_INTERFACE::name);

// A text that cannot be converted comes back empty, never as a partial result.
std::string narrow(const std::u16string& text) {
    std::string out;
    if (!platform::wideToNarrow(text, &out)) out.clear();
    return out;
}

// Packs the six bytes into the low 48 bits, first byte highest, so 02:00:00:00:00:05 becomes
// 0x020000000005. Different addresses cannot share a key, which lets the maps below use it in
// place of the record.
uint64_t macKey(const CNA_MACADDR& mac) {
    uint64_t key = 0;
    for (int i = 0; i < 6; ++i) key = (key << 8) | mac.bytes[i];
    return key;
}

bool isZeroMac(const CNA_MACADDR& mac) { return macKey(mac) == 0; }

// Every state other than up and testing is reported as down.
uint32_t interfaceStatusOf(uint32_t operStatus) {
    if (operStatus == iphelper::kOperUp) return CNA_INTERFACE_STATUS_UP;
    if (operStatus == iphelper::kOperTesting) return CNA_INTERFACE_STATUS_TESTING;
    return CNA_INTERFACE_STATUS_DOWN;
}

const char* nameOf(const CNA_INTERFACE& record) { return record.name; }

// The kind flags an interface's attributes give it.
void applyAttributes(const CNA_DEVICE_ATTR& attributes, CNA_INTERFACE* record) {
    record->isVendorPort = attributes.isVendor != 0 ? 1 : 0;
    // A nonzero VLAN id decides between the two kinds, so a record is never both here: team 3 with
    // VLAN 20 is a VLAN, team 3 with VLAN 0 is a team. A device that is not virtual is neither,
    // whatever ids it carries.
    record->isVLAN = attributes.isVirtual != 0 && attributes.vlanId != 0 ? 1 : 0;
    record->isTeam = attributes.isVirtual != 0 && attributes.teamId != 0 && attributes.vlanId == 0 ? 1 : 0;
    record->vlanId = static_cast<uint16_t>(attributes.vlanId);
}

#define MAC_FORMAT "%2.2x:%2.2x:%2.2x:%2.2x:%2.2x:%2.2x"
// The argument is evaluated six times, so it must be an expression without side effects.
#define MAC_BYTES(m) (m).bytes[0], (m).bytes[1], (m).bytes[2], (m).bytes[3], (m).bytes[4], (m).bytes[5]

// Holds the state of one enumeration. The passes fill records_ first from the IP stack and then
// from the registry, and later passes correct the records in place. An object serves for one run,
// because run() moves the records out but leaves the collected names behind.
class Enumeration {
public:
    // Writes to `out` only on success; a failure of the address list or of the component list ends
    // the run with its status.
    uint32_t run(std::vector<CNA_INTERFACE>* out) {
        AdapterAddressList list;
        uint32_t status = getEnetAdapterAddresses(&list);
        if (status != CNA_STATUS_OK) {
            LOG_ERROR("getEnetAdapterAddresses() failed with status %d", static_cast<int>(status));
            return status;
        }
        for (const auto& entry : list)
            if (entry.ifType != iphelper::kTypeSoftwareLoopback) addListed(entry);
        list.clear();
        if (slaves_.dropped() != 0)
            LOG_WARNING("cnaGetInterfaces: %zu member interfaces beyond the first %zu not kept as slaves",
                        slaves_.dropped(), kMaxSlaveNames);
        status = appendRegistryOnly();
        if (status != CNA_STATUS_OK) return status;
        // The order of these three matters. Slaves can be marked only when both sources have been
        // added, the address carry looks for marked slaves, and the numbering searches by the
        // permanent address the records then hold.
        markSlaves();
        carryPermanentAddresses();
        numberVendorPorts();
        for (const auto& r : records_)
            LOG_INFO("PhyMac=" MAC_FORMAT ", CurrentLAAMAC=" MAC_FORMAT ", Desc=%s", MAC_BYTES(r.permanentMacAddress),
                     MAC_BYTES(r.currentMacAddress), r.description);
        // Records taken from the registry alone have interface index 0 and so come before those
        // with a real index; the stable sort keeps them in the order they were found.
        std::stable_sort(records_.begin(), records_.end(), [](const CNA_INTERFACE& a, const CNA_INTERFACE& b) {
            return a.interfaceIndex < b.interfaceIndex;
        });
        *out = std::move(records_);
        return CNA_STATUS_OK;
    }

private:
    // Compares in lower case, so a GUID spelled differently by the IP stack and the registry still
    // counts as one interface.
    bool listed(std::string_view name) const { return names_.count(lowerCase(name)) != 0; }

    // Records must enter through here, since names_ has to match records_ for listed() to work.
    void add(const CNA_INTERFACE& record) {
        names_.insert(lowerCase(nameOf(record)));
        records_.push_back(record);
    }

    // An interface of the IP stack.
    void addListed(const iphelper::AdapterAddresses& entry) {
        const std::string& name = entry.adapterName;
        // A name that does not fit the record, or one already listed, would
        // show a cut name or the same interface twice.
        if (name.empty() || name.size() >= kNameBytes || listed(name)) {
            LOG_WARNING("cnaGetInterfaces: adapter name \"%.*s\" passed over", static_cast<int>(kNameBytes - 1),
                        name.c_str());
            // Leaving here also means that the members of a team passed over are not collected as
            // slaves.
            return;
        }
        CNA_INTERFACE r = {};
        copyTextField(r.description, sizeof r.description, narrow(entry.description));
        r.interfaceIndex = entry.ifIndex;
        // With IPv4 off, the IPv6 index is the one to report. An interface with neither protocol
        // enabled keeps ifIndex.
        if ((entry.flags & iphelper::kIpv4Enabled) == 0 && (entry.flags & iphelper::kIpv6Enabled) != 0) {
            LOG_INFO("IPv4Disabled, ignoring ifindex %d, using v6ifindex %d", static_cast<int>(entry.ifIndex),
                     static_cast<int>(entry.ipv6IfIndex));
            r.interfaceIndex = entry.ipv6IfIndex;
        }
        r.interfaceType = entry.ifType;
        copyTextField(r.name, sizeof r.name, name);
        // A shorter address fills the leading bytes and leaves the rest zero. One longer than six
        // bytes would overrun the field, so the current address is then asked of NDIS instead.
        if (entry.physicalAddress.size() <= 6)
            std::memcpy(r.currentMacAddress.bytes, entry.physicalAddress.data(), entry.physicalAddress.size());
        else
            ndis_.currentAddress(name, r.currentMacAddress.bytes);
        ndis_.permanentAddress(name, r.permanentMacAddress.bytes);
        copyTextField(r.friendlyName, sizeof r.friendlyName, narrow(entry.friendlyName));
        r.maxFrameSize = maxFrameSizeFromMtu(entry.mtu);
        r.status = interfaceStatusOf(entry.operStatus);

        CNA_DEVICE_ATTR attributes;
        // An interface without attributes is still listed: its kind flags stay zero, and the NDIS
        // query below can still mark it as a VLAN.
        if (registry_.attributesOf(name, &attributes) != CNA_STATUS_OK) {
            LOG_WARNING("cnaGetInterfaces: getDeviceAttrFromGUID(%s) failed", name.c_str());
        } else {
            applyAttributes(attributes, &r);
            // Members are only collected here, because a team may be listed before or after them;
            // markSlaves() applies the names later. They are stored in lower case since the list
            // itself compares exactly.
            for (uint32_t i = 0; i < attributes.memberCount; ++i)
                slaves_.add(lowerCase(fieldText(attributes.members[i], sizeof attributes.members[i])));
        }
        // A vendor interface has its VLAN id from the registry attributes, so NDIS is asked only
        // for the others. Id 0 counts as no VLAN.
        if (!r.isVendorPort) {
            uint16_t vlanId = 0;
            if (ndis_.vlanId(name, &vlanId) == CNA_STATUS_OK && vlanId != 0) {
                r.isVLAN = 1;
                r.vlanId = vlanId;
            }
        }
        add(r);
    }

    // The vendor's interfaces the IP stack does not show: members under a
    // team or VLAN, teams under a VLAN, disabled ones.
    uint32_t appendRegistryOnly() {
        const std::vector<NetComponent>* components = nullptr;
        uint32_t status = registry_.components(&components);
        // A host without network components has nothing to append.
        if (status == CNA_STATUS_NOT_FOUND) return CNA_STATUS_OK;
        if (status != CNA_STATUS_OK) {
            LOG_ERROR("appendRegistrySlaveInterfaces: RegOpenKeyEx(%s) failed", kNetClassKey);
            return CNA_STATUS_SYSTEM_CALL_FAILED;
        }
        for (const NetComponent& component : *components) {
            // Without a GUID the record would have no name, and without a component id the
            // component cannot be classified.
            if (component.guid.empty() || component.componentId.state != ValueState::Present) continue;
            CNA_DEVICE_ATTR attributes;
            if (registry_.attributes(component, &attributes) != CNA_STATUS_OK) continue;
            // Names added earlier in this loop count as listed too, so a GUID that appears twice
            // in the class key gives one record.
            if (!attributes.isVendor || listed(component.guid)) continue;
            appendOne(component, attributes);
        }
        return CNA_STATUS_OK;
    }

    // The caller has made sure that the component is the vendor's and not yet listed.
    void appendOne(const NetComponent& component, const CNA_DEVICE_ATTR& attributes) {
        CNA_INTERFACE r = {};
        copyTextField(r.name, sizeof r.name, component.guid);
        applyAttributes(attributes, &r);
        r.isVendorPort = 1;
        // There is no IP stack entry to read a state from, so the interface counts as down; its
        // index, type and frame size stay zero.
        r.status = CNA_INTERFACE_STATUS_DOWN;
        if (r.isTeam) {
            copyTextField(r.description, sizeof r.description, registry_.teamDescription(component));
            // A team out of the IP stack shows the addresses of its first VLAN.
            std::string vlan = registry_.firstVlanOfTeam(attributes.teamId);
            // A team without a VLAN keeps zero addresses and is still listed as a team, since the
            // check for disabled interfaces is made only in the other branch.
            if (!vlan.empty()) {
                ndis_.permanentAddress(vlan, r.permanentMacAddress.bytes);
                ndis_.currentAddress(vlan, r.currentMacAddress.bytes);
            }
        } else {
            std::string instanceName;
            if (ndis_.instanceName(component.guid, &instanceName) == CNA_STATUS_OK)
                copyTextField(r.description, sizeof r.description, instanceName);
            ndis_.permanentAddress(component.guid, r.permanentMacAddress.bytes);
            ndis_.currentAddress(component.guid, r.currentMacAddress.bytes);
            // Both addresses must be zero; a single one that could be read is enough to keep the
            // interface as a vendor port.
            if (isZeroMac(r.permanentMacAddress) && isZeroMac(r.currentMacAddress)) {
                // Disabled: marked so that every later step passes it over.
                r.isVendorPort = 0;
                // The address carry and the port numbering both require isVendorPort, so clearing
                // it keeps the record out of them. The record stays in the list, and
                // applyAttributes() never sets team and VLAN together as here.
                r.isTeam = r.isVLAN = r.isSlave = 1;
                LOG_INFO(
                    "appendRegistrySlaveInterfaces(): ***Set to NON-TAVLEK, I/F is DISABLED (NULL MACs) guid=%s; "
                    "Desc: %s; ",
                    r.name, r.description);
            }
        }
        LOG_INFO(
            "appendRegistrySlaveInterfaces(): isTeam=%d; isVLAN=%d; isSlave=%d; LinkStatus=%d; Desc: %s; "
            "PhyMAC=" MAC_FORMAT ", CurrentMAC=" MAC_FORMAT,
            r.isTeam, r.isVLAN, r.isSlave, static_cast<int>(r.status), r.description, MAC_BYTES(r.permanentMacAddress),
            MAC_BYTES(r.currentMacAddress));
        add(r);
    }

    // A slave is known from either of two sources: the member names collected from the listed
    // interfaces, or the teaming driver's own adapter list. The second also catches members whose
    // team was not among the listed interfaces.
    void markSlaves() {
        std::unordered_set<std::string> teamAdapters;
        for (const TeamAdapter& adapter : registry_.teamAdapterList(kMaxTeamAdapters))
            teamAdapters.insert(lowerCase(adapter.guid));
        for (auto& r : records_) {
            std::string name = lowerCase(r.name);
            bool member = slaves_.contains(name);
            bool teamAdapter = !member && teamAdapters.count(name) != 0;
            if (!member && !teamAdapter) continue;
            // Only the log message depends on this; a record that was already a slave is not
            // reported as converted.
            if (!r.isSlave) {
                if (member)
                    LOG_DEBUG("***Converting to slave Port I/F=%s; Desc=%s", r.name, r.description);
                else
                    LOG_DEBUG("***Converting to slave(regAdapterList) Port I/F=%s; Desc=%s", r.name, r.description);
            }
            r.isSlave = 1;
        }
    }

    // A team or VLAN interface shows the burnt-in address of the port under
    // it: the vendor slave with its current address (the last one listed).
    void carryPermanentAddresses() {
        // Keyed by current address, as that is what a team and its port have in common. If a slave
        // has current address A and permanent address B, a team with current address A ends up
        // with permanent address B.
        std::unordered_map<uint64_t, CNA_MACADDR> burntIn;
        for (const auto& r : records_)
            if (r.isVendorPort && r.isSlave) burntIn[macKey(r.currentMacAddress)] = r.permanentMacAddress;
        if (burntIn.empty()) return;
        for (auto& r : records_) {
            // Slaves keep the permanent address read for them, and interfaces of other makers are
            // not touched.
            if (!r.isVendorPort || r.isSlave) continue;
            auto it = burntIn.find(macKey(r.currentMacAddress));
            if (it != burntIn.end()) r.permanentMacAddress = it->second;
        }
    }

    // The index of each vendor port on its adapter, where the open by its
    // permanent (else its current) address would find it.
    void numberVendorPorts() {
        // The adapters are scanned when the first port needs an index, so a host without such a
        // port never starts the device library here. The flag is set before the attempt, so a
        // failed start is not repeated for each port.
        bool scanned = false;
        uint32_t openStatus = CNA_STATUS_OK;
        std::unordered_map<uint64_t, uint32_t> indexOf;
        for (auto& r : records_) {
            r.portIndex = 0;
            // Teams and VLANs have no place on an adapter and keep index 0.
            if (!r.isVendorPort || r.isTeam || r.isVLAN) continue;
            if (!scanned) {
                scanned = true;
                openStatus = initPortNumbers();
                // When two places report the same address, emplace keeps the first.
                if (openStatus == CNA_STATUS_OK)
                    for (const PortPlace& place : listPortPlaces()) indexOf.emplace(macKey(place.mac), place.portIndex);
            }
            // The permanent address goes first because teamed ports can share a current address,
            // which would not tell them apart.
            auto it = indexOf.find(macKey(r.permanentMacAddress));
            if (it == indexOf.end()) it = indexOf.find(macKey(r.currentMacAddress));
            if (it != indexOf.end()) {
                r.portIndex = it->second;
                continue;
            }
            // This status serves the log message only. A port that is not found keeps index 0 and
            // the enumeration goes on: the start's own error is shown if it failed, otherwise "not
            // found".
            uint32_t status = openStatus != CNA_STATUS_OK ? openStatus : CNA_STATUS_NOT_FOUND;
            LOG_INFO(
                "Unable to cnaOpenPortByPhysMACAddr() IsTavlek=%d; IsVLAN=%d; IsTeam=%d; status=%d; "
                "ErrorMessage=%s; Description: %s",
                r.isVendorPort, r.isVLAN, r.isTeam, static_cast<int>(status), cnaGetStatusDescription(status),
                r.description);
        }
    }

    NetworkRegistry registry_;
    NdisAdapters ndis_;
    std::vector<CNA_INTERFACE> records_;
    std::unordered_set<std::string> names_;  // lower case
    BoundedNameList slaves_{kMaxSlaveNames};
};

}  // namespace

// The caller owns the returned block.
uint32_t getInterfaces(CNA_INTERFACE** interfaces, uint32_t* count) {
    std::vector<CNA_INTERFACE> records;
    Enumeration enumeration;
    uint32_t status = enumeration.run(&records);
    // An empty host returns success without touching either output, so the caller must set both
    // beforehand.
    if (status != CNA_STATUS_OK || records.empty()) return status;
    CallerBlock<CNA_INTERFACE> block = allocateCallerRecords<CNA_INTERFACE>(records.size());
    if (!block) return CNA_STATUS_NO_MEMORY;
    // The block is filled completely before it is released to the caller, and a failed allocation
    // leaves the outputs untouched.
    std::memcpy(block.get(), records.data(), records.size() * sizeof(CNA_INTERFACE));
    *interfaces = block.release();
    *count = static_cast<uint32_t>(records.size());
    return CNA_STATUS_OK;
}

// Runs the whole enumeration for one name, because slave marks and carried addresses depend on the
// other interfaces.
uint32_t getInterface(const char* interfaceName, CNA_INTERFACE* interfaceRecord) {
    std::vector<CNA_INTERFACE> records;
    Enumeration enumeration;
    uint32_t status = enumeration.run(&records);
    if (status != CNA_STATUS_OK) return status;
    for (const auto& r : records) {
        // The match is exact, case included, unlike the lower-case comparison used inside the
        // enumeration.
        if (std::strcmp(r.name, interfaceName) == 0) {
            *interfaceRecord = r;
            return CNA_STATUS_OK;
        }
    }
    return CNA_STATUS_NOT_FOUND;
}

}  // namespace cna::device
