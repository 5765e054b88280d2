/*
 * Builds an in-memory registry tree from a derived host model and answers lookups in it. A build
 * runs a Builder once over the view's root: it writes the service keys, then the class, connection
 * and enumeration keys of each non-loopback interface, then the teaming parameters, and applies
 * the configured faults last. Keys are made on demand by walking a split path, and the same
 * splitter guards the read side, so a malformed path is rejected alike when writing and when
 * opening. Each key owns its children and keeps a lower-case index beside them, which must match
 * their positions after every change.
 */
#include "host/registry_view.h"

#include <algorithm>

#include "host/text_format.h"

namespace sim {
namespace {

const std::string kCcs = "SYSTEM\\CurrentControlSet";
// Built from the constant above it, so the order of these definitions matters: strings in one
// source file are initialised from top to bottom.
const std::string kServices = kCcs + "\\Services";
const std::string kTeamParameters = kServices + "\\TVVTIDP\\Parameters";

// Each of these helpers fills the one payload field that belongs to its type and leaves the others
// at their defaults; byteSize() later picks the field by type, so the two must agree.
RegValue textValue(const std::string& name, const std::string& text, RegType type = RegType::Sz) {
    RegValue value;
    value.name = name;
    value.type = type;
    value.text = text;
    return value;
}

RegValue dwordValue(const std::string& name, uint32_t number) {
    RegValue value;
    value.name = name;
    value.type = RegType::Dword;
    value.dword = number;
    return value;
}

RegValue multiValue(const std::string& name, std::vector<std::string> texts) {
    RegValue value;
    value.name = name;
    value.type = RegType::MultiSz;
    value.texts = std::move(texts);
    return value;
}

// "2025-11-04" → "11-4-2025", the form the class key stores.
std::string registryDate(const std::string& date) {
    uint32_t year = 0, month = 0, day = 0;
    // A date of another length, or with a part that does not parse, is returned unchanged, so an
    // empty date stays empty. Passing the parts through numbers is what drops the leading zeros.
    if (date.size() != 10 || !text::parseU32(date.substr(0, 4), &year) || !text::parseU32(date.substr(5, 2), &month) ||
        !text::parseU32(date.substr(8, 2), &day))
        return date;
    return std::to_string(month) + "-" + std::to_string(day) + "-" + std::to_string(year);
}

// Walks down from root and creates whatever is missing. The path is split in full before the first
// key is made, so a malformed one returns null and leaves the tree untouched. The pointer stays
// good while siblings are added, because keys are held by unique_ptr, but not after the key or one
// above it is removed.
RegKey* ensurePath(RegKey* root, const std::string& path) {
    std::vector<std::string_view> parts;
    if (!splitRegistryPath(path, &parts)) return nullptr;
    RegKey* key = root;
    for (auto part : parts) key = &key->ensureChild(std::string(part));
    return key;
}

// Looks a key up without creating it, so that removing something absent leaves no new keys behind.
// Null means a malformed path or a missing component.
RegKey* findPath(RegKey* root, const std::string& path) {
    std::vector<std::string_view> parts;
    if (!splitRegistryPath(path, &parts)) return nullptr;
    RegKey* key = root;
    for (auto part : parts) {
        // child() is only offered as a const lookup; the cast is sound because the walk starts
        // from a root that is not const.
        key = const_cast<RegKey*>(key->child(part));
        if (key == nullptr) return nullptr;
    }
    return key;
}

struct DriverTexts {
    std::string description, provider, date, version;
};

// Starts from the host-wide driver for the interface's kind and lets each non-empty field of the
// interface's own driver win separately. A port that sets only a version keeps the NIC driver's
// description, provider and date. Kinds other than port, team and VLAN start with empty texts.
DriverTexts driverOf(const Derivation& d, const Interface& iface) {
    const Host& host = d.host();
    DriverTexts texts;
    if (iface.kind == InterfaceKind::Port) {
        texts = {host.nicDriver.description, host.nicDriver.provider, host.nicDriver.date, host.nicDriver.version};
    } else if (iface.kind == InterfaceKind::Team || iface.kind == InterfaceKind::Vlan) {
        texts = {host.teamDriver.description, host.teamDriver.provider, host.teamDriver.date, host.teamDriver.version};
    }
    if (!iface.driver.description.empty()) texts.description = iface.driver.description;
    if (!iface.driver.provider.empty()) texts.provider = iface.driver.provider;
    if (!iface.driver.date.empty()) texts.date = iface.driver.date;
    if (!iface.driver.version.empty()) texts.version = iface.driver.version;
    return texts;
}

// Keeps references to the derivation and its host and a raw pointer to the root, so all of them
// must outlive it; build() uses it as a temporary within one statement.
class Builder {
public:
    Builder(const Derivation& d, RegKey* root) : d_(d), host_(d.host()), root_(root) {}

    void run() {
        services();
        for (const auto& iface : host_.interfaces) {
            if (iface.kind == InterfaceKind::Loopback) continue;
            classKey(iface);
            connection(iface);
            enumKey(iface);
        }
        // This key does not depend on a class subkey, and a host whose only interface is the
        // loopback gets it too.
        if (!host_.interfaces.empty()) ensurePath(root_, kCcs + "\\Control\\Class\\" + kNetClassGuid + "\\Properties");
        if (host_.teamDriver.installed) teamParameters();
        // Must stay last: a "missing" fault can only remove keys and values that already exist,
        // and a value fault has to overwrite the derived one.
        applyFaults();
    }

private:
    const Derivation& d_;
    const Host& host_;
    RegKey* root_;

    // The paths here are fixed and have no empty component, so ensurePath() cannot return null and
    // its result is used unchecked.
    void services() {
        if (host_.agent.present) {
            RegKey* key = ensurePath(root_, kServices + "\\TVManagementAgentJava");
            // The value type tells a reader whether the image path holds environment variables to
            // expand.
            key->setValue(textValue("ImagePath", host_.agent.imagePath,
                                    host_.agent.expandable ? RegType::ExpandSz : RegType::Sz));
            key->setValue(textValue("DisplayName", "Tavlek Management Agent"));
            key->setValue(dwordValue("Start", 2));
        }
        if (host_.nicDriver.installed) {
            RegKey* key = ensurePath(root_, kServices + "\\TVGENet");
            key->setValue(textValue("DisplayName", host_.nicDriver.description));
            key->setValue(textValue("ImagePath", "\\SystemRoot\\System32\\drivers\\tvgenet.sys", RegType::ExpandSz));
            key->setValue(dwordValue("Start", 3));
            key->setValue(dwordValue("Type", 1));
        }
        if (host_.teamDriver.installed) {
            RegKey* key = ensurePath(root_, kServices + "\\TVVTIDP");
            key->setValue(textValue("DisplayName", host_.teamDriver.description));
            key->setValue(dwordValue("Start", 3));
        }
    }

    // NetCfgInstanceId carries the guid that also names the interface's connection key, and the
    // Driver value written by enumKey() points back to this key, so the three must be built from
    // the same fields.
    void classKey(const Interface& iface) {
        if (iface.classSubkey.empty()) return;
        RegKey* key = ensurePath(root_, kCcs + "\\Control\\Class\\" + kNetClassGuid + "\\" + iface.classSubkey);
        // The subkey comes from the model, so unlike the fixed service paths this one can be
        // malformed; the interface then gets no class key.
        if (key == nullptr) return;
        DriverTexts driver = driverOf(d_, iface);
        key->setValue(textValue("NetCfgInstanceId", iface.guid));
        key->setValue(textValue("ComponentID", iface.componentId));
        key->setValue(textValue("DriverDesc", driver.description));
        key->setValue(textValue("ProviderName", driver.provider));
        key->setValue(textValue("DriverDate", registryDate(driver.date)));
        key->setValue(textValue("DriverVersion", driver.version));
        key->setValue(textValue("MatchingDeviceId", iface.componentId));
    }

    void connection(const Interface& iface) {
        if (iface.pnpInstanceId.empty()) return;
        RegKey* key =
            ensurePath(root_, kCcs + "\\Control\\Network\\" + kNetClassGuid + "\\" + iface.guid + "\\Connection");
        // An empty guid would leave two backslashes in a row, which the splitter rejects, so such
        // an interface ends here with nothing created.
        if (key == nullptr) return;
        key->setValue(textValue("PnpInstanceID", iface.pnpInstanceId));
        key->setValue(textValue("Name", iface.friendlyName));
    }

    void enumKey(const Interface& iface) {
        if (iface.pnpInstanceId.empty()) return;
        // The instance id may hold backslashes itself and then becomes several nested keys:
        // PCI\A\B gives PCI, A and B below Enum.
        RegKey* key = ensurePath(root_, kCcs + "\\Enum\\" + iface.pnpInstanceId);
        if (key == nullptr) return;
        // A port whose NIC driver is not bound lacks the Class value but still gets its ClassGUID;
        // the other kinds always carry both.
        bool netClass = iface.kind != InterfaceKind::Port || host_.nicDriver.bound;
        if (netClass) key->setValue(textValue("Class", "Net"));
        key->setValue(textValue("ClassGUID", kNetClassGuid));
        if (!iface.classSubkey.empty())
            key->setValue(textValue("Driver", std::string(kNetClassGuid) + "\\" + iface.classSubkey));
        key->setValue(textValue("DeviceDesc", driverOf(d_, iface).description));
        // A team is named after its team id, so team 2 ends in "Team 2"; the other kinds show
        // their description.
        std::string friendly =
            iface.kind == InterfaceKind::Team ? "Tavlek Team " + std::to_string(iface.teamId) : iface.description;
        key->setValue(textValue("FriendlyName", friendly));
        key->setValue(multiValue("HardwareID", {iface.componentId}));
        key->setValue(textValue("Mfg", driverOf(d_, iface).provider));
    }

    // Fills two lists keyed by interface guid: Teams for team and VLAN interfaces, Adapters for
    // the ports that are slaves. Both parent keys exist even when no interface qualifies.
    void teamParameters() {
        RegKey* teams = ensurePath(root_, kTeamParameters + "\\Teams");
        RegKey* adapters = ensurePath(root_, kTeamParameters + "\\Adapters");
        for (const auto& iface : host_.interfaces) {
            if (iface.kind == InterfaceKind::Team) {
                teamEntry(teams, iface.guid, iface.teamId, 0, iface.teamType);
            } else if (iface.kind == InterfaceKind::Vlan) {
                // A VLAN on a team takes the team's id and type and adds its own VLAN id: on team
                // 3 of type 1, VLAN 20 is stored as TeamId 3, VlanId 20, TeamType 1. On any other
                // carrier, or none, the team id and type are 0.
                const Interface* carrier = d_.carrier(iface);
                if (carrier != nullptr && carrier->kind == InterfaceKind::Team)
                    teamEntry(teams, iface.guid, carrier->teamId, iface.vlanId, carrier->teamType);
                else
                    teamEntry(teams, iface.guid, 0, iface.vlanId, 0);
            }
            if (iface.kind == InterfaceKind::Port && d_.isSlave(iface)) {
                RegKey& key = adapters->ensureChild(iface.guid);
                const Port* port = d_.port(iface);
                const Interface* team = port != nullptr ? d_.teamOf(*port) : nullptr;
                // TeamId 0 stands for a slave whose port or team cannot be found.
                key.setValue(dwordValue("TeamId", team != nullptr ? team->teamId : 0));
                std::vector<std::string> bindings;
                for (const Interface* upper : d_.uppers(iface)) bindings.push_back(upper->guid);
                // Written even when nothing is bound above the port, so a reader finds an empty
                // list rather than no value.
                key.setValue(multiValue("MiniportBindingList", bindings));
            }
        }
    }

    static void teamEntry(RegKey* teams, const std::string& guid, uint32_t teamId, uint32_t vlanId, uint32_t type) {
        // The guid is taken as a single key name and is not split at backslashes. A guid met twice
        // updates the same key.
        RegKey& key = teams->ensureChild(guid);
        key.setValue(dwordValue("TeamId", teamId));
        key.setValue(dwordValue("VlanId", vlanId));
        key.setValue(dwordValue("TeamType", type));
    }

    // Works through the faults in the order entries() gives them, each acting on the tree the
    // earlier ones left. An entry of another area is passed over.
    void applyFaults() {
        for (const auto& [key, value] : host_.faults.entries()) {
            if (key.area == "registry.key") keyFault(key.args[0], value);
            if (key.area == "registry.value") valueFault(key.args[0], key.args[1], value);
            if (key.area == "registry.enum-error") {
                // Looked up and not created: an enumeration fault on an absent key has no effect,
                // nor has one whose index or code does not parse.
                RegKey* target = findPath(root_, key.args[0]);
                uint32_t index = 0, code = 0;
                if (target != nullptr && text::parseU32(key.args[1], &index) && text::parseU32(value, &code))
                    target->setEnumError(index, code);
            }
        }
    }

    void keyFault(const std::string& path, const std::string& value) {
        if (value == "missing") {
            // Splits off the last component, since a key is removed through its parent: A\B\C
            // removes C from A\B, and a path without a backslash removes a child of the root. The
            // whole subtree goes with it.
            size_t cut = path.rfind('\\');
            RegKey* parent = cut == std::string::npos ? root_ : findPath(root_, path.substr(0, cut));
            if (parent != nullptr) parent->removeChild(cut == std::string::npos ? path : path.substr(cut + 1));
            return;
        }
        // The key is created if need be, so that opening it gives the fault's code and not "file
        // not found". Nothing changes when failCode() yields no code.
        if (auto code = failCode(value, kRegAccessDenied, "open-fail"))
            if (RegKey* target = ensurePath(root_, path)) target->setOpenError(*code);
    }

    void valueFault(const std::string& path, const std::string& name, const std::string& value) {
        if (value == "missing") {
            if (RegKey* target = findPath(root_, path)) target->removeValue(name);
            return;
        }
        TypedValue typed;
        std::string ignored;
        RegKey* target = ensurePath(root_, path);
        if (target == nullptr || !parseTypedValue(value, &typed, &ignored)) return;
        RegValue out;
        // Needed for the binary case, which fills only the type and bytes; the other cases replace
        // the whole value, name included.
        out.name = name;
        if (typed.type == "sz") out = textValue(name, typed.text);
        if (typed.type == "expand-sz") out = textValue(name, typed.text, RegType::ExpandSz);
        if (typed.type == "dword") out = dwordValue(name, static_cast<uint32_t>(typed.number));
        if (typed.type == "multi-sz") out = multiValue(name, typed.texts);
        if (typed.type == "binary") {
            out.type = RegType::Binary;
            out.bytes = typed.bytes;
        }
        // Takes the place of a derived value of the same name, whatever its type was.
        target->setValue(out);
    }
};

}  // namespace

// One byte is counted per terminator: "abc" takes 4. A multi-string adds one for the list's end,
// so {"ab", "c"} takes 1 + 3 + 2 = 6 and an empty list takes 1.
size_t RegValue::byteSize() const {
    switch (type) {
    case RegType::Sz:
    case RegType::ExpandSz:
        return text.size() + 1;
    case RegType::Dword:
        return 4;
    case RegType::MultiSz: {
        size_t total = 1;
        for (const auto& t : texts) total += t.size() + 1;
        return total;
    }
    default:
        return bytes.size();
    }
}

// The name is folded just as ensureChild() folds it when filling the index. The key returned still
// belongs to this one.
const RegKey* RegKey::child(std::string_view name) const {
    auto it = childIndex_.find(text::lower(name));
    return it == childIndex_.end() ? nullptr : children_[it->second].get();
}

// The pointer leads into the value vector, so adding or removing values can invalidate it.
const RegValue* RegKey::value(std::string_view name) const {
    for (const auto& value : values_)
        if (text::iequals(value.name, name)) return &value;
    return nullptr;
}

std::optional<uint32_t> RegKey::enumError(uint32_t index) const {
    auto it = enumErrors_.find(index);
    if (it == enumErrors_.end()) return std::nullopt;
    return it->second;
}

RegKey& RegKey::ensureChild(const std::string& name) {
    std::string folded = text::lower(name);
    auto it = childIndex_.find(folded);
    if (it != childIndex_.end()) return *children_[it->second];
    // The size before the push is the position the new child will get, so this must come before
    // push_back. An existing child keeps the spelling it was first created with.
    childIndex_[folded] = children_.size();
    children_.push_back(std::make_unique<RegKey>(name));
    return *children_.back();
}

void RegKey::removeChild(std::string_view name) {
    auto it = childIndex_.find(text::lower(name));
    if (it == childIndex_.end()) return;
    children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(it->second));
    // Erasing moves every later child down one place, so the index is rebuilt: with a, b and c,
    // removing b takes c from position 2 to 1.
    childIndex_.clear();
    for (size_t i = 0; i < children_.size(); ++i) childIndex_[text::lower(children_[i]->name())] = i;
}

void RegKey::setValue(RegValue value) {
    // A match is replaced in place, keeping its position in the enumeration order but taking the
    // new spelling, type and data.
    for (auto& existing : values_)
        if (text::iequals(existing.name, value.name)) {
            existing = std::move(value);
            return;
        }
    values_.push_back(std::move(value));
}

void RegKey::removeValue(std::string_view name) {
    values_.erase(std::remove_if(values_.begin(), values_.end(),
                                 [&](const RegValue& value) { return text::iequals(value.name, name); }),
                  values_.end());
}

// The parts are views into path, whose characters must outlive them. After a false return, parts
// may hold the components read so far.
bool splitRegistryPath(std::string_view path, std::vector<std::string_view>* parts) {
    parts->clear();
    if (path.empty() || path.find('\0') != std::string_view::npos) return false;
    size_t at = 0;
    // The bound includes path.size() so that a trailing backslash is caught: for "A\" the second
    // round starts at 2, finds an empty part and fails. For "A\B" the next start is 4, past the
    // size of 3, and the loop ends.
    while (at <= path.size()) {
        size_t end = path.find('\\', at);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(at, end - at);
        if (part.empty() || part.size() > 255) return false;
        parts->push_back(part);
        at = end + 1;
    }
    return true;
}

std::unique_ptr<RegistryView> RegistryView::build(const Derivation& derivation) {
    auto view = std::make_unique<RegistryView>();
    Builder(derivation, &view->root_).run();
    return view;
}

// Writes *key only when it returns kRegOk; on an error the caller's pointer is left as it was.
uint32_t RegistryView::open(std::string_view path, const RegKey** key) const {
    std::vector<std::string_view> parts;
    if (!splitRegistryPath(path, &parts)) return kRegInvalidParameter;
    const RegKey* at = &root_;
    for (auto part : parts) {
        at = at->child(part);
        if (at == nullptr) return kRegFileNotFound;
    }
    // Access is checked on the key opened, not on the keys above it.
    if (at->openError()) return *at->openError();
    *key = at;
    return kRegOk;
}

}  // namespace sim
