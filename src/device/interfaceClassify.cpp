// The classification of network components and the bounded name lists.
#include "device/interfaceClassify.h"

#include <cctype>

namespace cna::device {

namespace {

bool startsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix != '\0'; ++text, ++prefix) {
        if (*text == '\0') return false;
        if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix))) {
            return false;
        }
    }
    return true;
}

}  // namespace

ComponentClass classifyComponentId(const char* componentId) {
    if (componentId == nullptr) return {1, 0};
    // The broad "pci" test comes first, so a PCI function of another maker gives {0, 0}, while
    // "PCI\VEN_1D6A&DEV_0001" gives {0, 1}.
    if (startsWithNoCase(componentId, "pci")) return {0, startsWithNoCase(componentId, "pci\\ven_1d6a") ? 1u : 0u};
    if (startsWithNoCase(componentId, "TVVTIDP") || startsWithNoCase(componentId, "tv_vtidmp")) return {1, 1};
    return {1, 0};
}

uint32_t maxFrameSizeFromMtu(uint32_t mtu) {
    // The first test keeps the unsigned subtraction from wrapping for larger MTUs. 1500 is 14
    // short and becomes 1514; 1464 is exactly 50 short and stays 1464.
    if (mtu < 1514 && 1514 - mtu < 50) return 1514;
    if (mtu < 9014 && 9014 - mtu < 50) return 9014;
    return mtu;
}

bool BoundedNameList::add(const std::string& name) {
    if (contains(name)) return false;
    if (names_.size() < limit_) {
        names_.push_back(name);
        kept_.insert(name);
        return true;
    }
    // The set counts a name dropped twice only once. Names are never removed, so a full list stays
    // full.
    dropped_.insert(name);
    return false;
}

bool BoundedNameList::contains(const std::string& name) const { return kept_.count(name) != 0; }

}  // namespace cna::device
