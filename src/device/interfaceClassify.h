// What the normal branches of the interface exports make of the host's
// network components: their kind, their frame size, and the bounded lists
// of names they collect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace cna::device {

// Classification of a network component by its component id (case is not
// significant): PCI functions of the vendor are vendor and physical, the
// teaming driver's devices vendor and virtual, other PCI functions physical,
// anything else virtual.
struct ComponentClass {
    uint32_t isVirtual;
    uint32_t isVendor;
};
ComponentClass classifyComponentId(const char* componentId);

// Frame size reported for an MTU: MTUs just below the two usual frame sizes
// (by less than 50) are rounded up to them.
uint32_t maxFrameSizeFromMtu(uint32_t mtu);

// A list of distinct names that keeps the first `limit` names and counts
// the distinct names it had to drop, so that the caller can log them.
class BoundedNameList {
public:
    explicit BoundedNameList(size_t limit) : limit_(limit) {}
    // False when the name was already there or had to be dropped.
    bool add(const std::string& name);
    bool contains(const std::string& name) const;
    const std::vector<std::string>& names() const { return names_; }
    size_t dropped() const { return dropped_.size(); }

private:
    size_t limit_;
    std::vector<std::string> names_;
    std::unordered_set<std::string> kept_;
    std::unordered_set<std::string> dropped_;
};

}  // namespace cna::device
