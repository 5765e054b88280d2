// The port number table, the MAC address entry of the flash regions and
// the port index of a handle.
#include <cstring>
#include <string>
#include <vector>

#include "cnaHandles.h"
#include "cnaPorts.h"
#include "ports_support.h"

using namespace cna;

namespace {

using namespace portstest;

CNA_MACADDR mac(uint8_t last) { return CNA_MACADDR{{0x00, 0x0e, 0x1e, 0, 0, last, 0, 0}}; }
uint32_t number(const char* serial, CNA_MACADDR address) { return getPortNumber(serial, &address); }

TEST(PortNumbers, EachAdapterCountsFromZero) {
    EXPECT_EQ(number("A", mac(1)), 0u);
    EXPECT_EQ(number("A", mac(2)), 1u);
    EXPECT_EQ(number("B", mac(1)), 0u) << "same MAC, other adapter";
    EXPECT_EQ(number("B", mac(3)), 1u);
    EXPECT_EQ(number("A", mac(1)), 0u);
    CNA_MACADDR tail = mac(2);
    tail.bytes[7] = 9;
    EXPECT_EQ(number("A", tail), 1u) << "six bytes are compared";
}

// With 128 entries a newcomer still gets the smallest number its adapter
// does not use, but is not stored.
TEST(PortNumbers, AFullTableStoresNothing) {
    for (uint8_t i = 0; i < 127; ++i) ASSERT_EQ(number("FILL", mac(i)), i);
    ASSERT_EQ(number("A", mac(1)), 0u);  // entry 128
    EXPECT_EQ(number("A", mac(2)), 1u);
    EXPECT_EQ(number("A", mac(3)), 1u) << "the one before was not stored";
    EXPECT_EQ(number("C", mac(3)), 0u);
}

// ---- MAC address entry of a flash region -------------------------------------

std::vector<uint8_t> region(uint16_t entries, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> bytes(14, 0xAA);
    bytes.push_back(static_cast<uint8_t>(entries & 0xFF));
    bytes.push_back(static_cast<uint8_t>(entries >> 8));
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

uint32_t find(const std::vector<uint8_t>& bytes, CNA_MACADDR* out) {
    // A copy of exactly the region's size, so that a read past its end
    // shows under the address sanitizer.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
    std::memcpy(exact.get(), bytes.data(), bytes.size());
    return findPhysMacInFlashRegion(exact.get(), bytes.size(), out);
}

TEST(FlashMacEntry, Cases) {
    const std::vector<uint8_t> macEntry = {1, 6, 0x00, 0x0e, 0x1e, 0x12, 0x34, 0x56};
    std::vector<uint8_t> typeThreeThenOne = {3, 2, 0xde, 0xad};
    typeThreeThenOne.insert(typeThreeThenOne.end(), macEntry.begin(), macEntry.end());
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t status;
    } cases[] = {
        {"18 bytes", std::vector<uint8_t>(18, 1), CNA_STATUS_NOT_FOUND},
        {"no entries", region(0, macEntry), CNA_STATUS_NOT_FOUND},
        {"one entry", region(1, macEntry), CNA_STATUS_OK},
        {"type 3 stepped over", region(2, typeThreeThenOne), CNA_STATUS_OK},
        {"count stops before the MAC", region(1, typeThreeThenOne), CNA_STATUS_NOT_FOUND},
        {"first entry reaches the end", region(1, {1, 6, 0x00}), CNA_STATUS_NOT_FOUND},
        {"address cut by the end", region(1, {1, 6, 0x00, 0x0e, 0x1e, 0x12}), CNA_STATUS_NOT_FOUND},
        {"entry too short for an address", region(1, {1, 2, 0x00, 0x0e, 0, 0, 0, 0}), CNA_STATUS_NOT_FOUND},
        {"a step past the end", region(2, {3, 200, 0, 0, 0, 0}), CNA_STATUS_NOT_FOUND},
        {"count larger than the entries", region(0xFFFF, macEntry), CNA_STATUS_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CNA_MACADDR out{{9, 9, 9, 9, 9, 9, 9, 9}};
        EXPECT_EQ(find(c.bytes, &out), c.status);
        if (c.status == CNA_STATUS_OK) {
            const uint8_t expected[8] = {0x00, 0x0e, 0x1e, 0x12, 0x34, 0x56, 0, 0};
            EXPECT_EQ(std::memcmp(out.bytes, expected, 8), 0);
        }
    }
}

// ---- handle lookups --------------------------------------------------------------

class PortLookup : public DemoTest {};

// The one-time pass numbers the ports of the file in order.
TEST_F(PortLookup, NumberingFollowsTheFile) {
    load();
    ASSERT_EQ(initPortNumbers(), CNA_STATUS_OK);
    EXPECT_EQ(number("SN1000", macOf(0, 1)), 1u);
    EXPECT_EQ(number("SN1001", macOf(1, 0)), 0u);
    EXPECT_EQ(number("SN1001", macOf(1, 1)), 1u);
    EXPECT_EQ(number("SN1001", macOf(2, 2)), 2u);
}

TEST_F(PortLookup, PortIndexOfHandleIsTheDemoPortNumber) {
    load();
    CNA_HANDLE port = openPort(1, 1);
    uint32_t index = 0xEE;
    ASSERT_EQ(getPortIndexOfHandle(port, &index), CNA_STATUS_OK);
    EXPECT_EQ(index, 1u);
    index = 0xEE;
    EXPECT_EQ(getPortIndexOfHandle(kBogusHandle, &index), CNA_STATUS_INVALID_HANDLE);
    EXPECT_EQ(index, 0xEEu) << "left alone on failure";
}

// A record opened on real hardware and resolved in demo mode is entered at
// its true port index.
TEST_F(PortLookup, ARecordUnknownToTheFileIsEnteredAtItsPortIndex) {
    load();
    PortData record{};
    std::snprintf(record.serialNumber, sizeof record.serialNumber, "%s", "SN1000");
    record.portPhysAddr = CNA_MACADDR{{0x02, 1, 2, 3, 4, 5, 0, 0}};
    record.portIndex = 3;
    CNA_HANDLE handle = 0;
    ASSERT_EQ(cnaAddHandleRecord(HANDLE_KIND_PORT, record, &handle), CNA_STATUS_OK);
    uint32_t a = 0xEE, p = 0xEE;
    ASSERT_EQ(getDemoPortIndex(handle, &a, &p), CNA_STATUS_OK);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(p, 3u);
    EXPECT_EQ(value(hbaKey(0, "port.count")), "4") << "raised to cover the port";
    EXPECT_EQ(value(portKey(0, 3, "mac.address")), "020102030405");
    EXPECT_EQ(value(portKey(0, 3, "serial")), "SN1000");
    std::shared_ptr<PortData> stored;
    ASSERT_EQ(cnaGetPortRecord(handle, &stored), CNA_STATUS_OK);
    EXPECT_EQ(stored->demoAdapterNumber, 0u);
    EXPECT_EQ(stored->demoPortNumber, 3u);
}

// A remembered device that cannot be opened is not searched for: the
// stored numbers are the answer.
TEST(PortLookupNormal, ADeviceThatDoesNotOpenKeepsTheStoredPlace) {
    PortData record{};
    record.deviceNumber = 7;
    record.portIndex = 1;
    CNA_HANDLE handle = 0;
    ASSERT_EQ(cnaAddHandleRecord(HANDLE_KIND_PORT, record, &handle), CNA_STATUS_OK);
    uint32_t device = 0, index = 0;
    EXPECT_EQ(getPortIndex(kBogusHandle, &device, &index), CNA_STATUS_INVALID_HANDLE);
    ASSERT_EQ(getPortIndex(handle, &device, &index), CNA_STATUS_OK);
    EXPECT_EQ(device, 7u);
    EXPECT_EQ(index, 1u);
}

}  // namespace
