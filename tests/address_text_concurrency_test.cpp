// The conversion buffers and the parser's error text belong to the calling
// thread: two threads converting different values at once each read back
// their own texts.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>

#include "addressText.h"
#include "ipv6addr.h"
#include "netzelapi.h"

using namespace cna;

namespace {

// One thread's inputs and the texts they must give. The rows in the test fill the members by
// position, so a change of member order must be repeated there.
struct Work {
    CNA_MACADDR mac;
    CNA_WWN wwn;
    CNA_FCADDR fc;
    CNA_IPADDR ip;
    // Must be a text the parser refuses, because the comparison is about the error text and a
    // valid address would leave it empty.
    const char* badIPv6;
    // Expected texts.
    const char* macText;
    const char* wwnText;
    const char* fcText;
    const char* ipText;
    const char* plainHex;
    const char* parseError;
};

// The fourteen bytes between the two stay zero, so 0xfe and 0x01 give "fe00::1".
CNA_IPADDR ipv6Record(uint8_t first, uint8_t last) {
    CNA_IPADDR ip{};
    ip.address[0] = first;
    ip.address[15] = last;
    ip.kind = CNA_IPADDR_KIND_IPV6;
    return ip;
}

// Returns a count and leaves the assertions to the main thread. Each comparison adds 0 or 1, so
// one round can add up to six.
int runConversions(const Work& work, int rounds) {
    int mismatches = 0;
    for (int i = 0; i < rounds; ++i) {
        // Only the pointers are kept until after the yield, since copying the texts at once would
        // hide a later overwrite. Five results are held together, so two functions sharing one
        // buffer within a single thread would show up as well.
        const char* macText = cnaMACAddrToStr(work.mac);
        const char* wwnText = cnaWWNToStr(work.wwn);
        const char* fcText = cnaFCADDRToStr(work.fc);
        const char* ipText = cnaIPAddrToStr(work.ip);
        const char* plainHex = macAddrToPlainHex(work.mac, nullptr, 0);
        uint8_t address[16];
        parseIPv6AddrText(work.badIPv6, address);
        std::this_thread::yield();
        // Read every text only now, after the other thread had its chance
        // to overwrite a shared buffer.
        mismatches += std::string(macText) != work.macText;
        mismatches += std::string(wwnText) != work.wwnText;
        mismatches += std::string(fcText) != work.fcText;
        mismatches += std::string(ipText) != work.ipText;
        mismatches += std::string(plainHex) != work.plainHex;
        mismatches += std::string(lastIPv6ParseError()) != work.parseError;
    }
    return mismatches;
}

}  // namespace

TEST(AddressTextConcurrency, EachThreadKeepsItsOwnTexts) {
    // The two rows differ in every input and every expected text, so a text taken from the other
    // thread cannot match by chance.
    const Work works[2] = {
        {{{0x00, 0x0e, 0x1e, 0x01, 0x02, 0x03}},
         {{0x20, 0, 0, 0x0e, 0x1e, 0x01, 0x02, 0x03}},
         0x00010203u,
         ipv6Record(0xfe, 0x01),
         "fe80:::1",
         "00:0e:1e:01:02:03",
         "20:00:00:0e:1e:01:02:03",
         "030201",
         "fe00::1",
         "000e1e010203",
         "Suspected IPv6 address string; Unexpected pattern of tokenizing characters"},
        {{{0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff}},
         {{0x10, 0, 0, 0xaa, 0xbb, 0xcc, 0xdd, 0xee}},
         0x00ABCDEFu,
         ipv6Record(0x20, 0xff),
         "1:2:3:4:5:6:7",
         "aa:bb:cc:dd:ee:ff",
         "10:00:00:aa:bb:cc:dd:ee",
         "EFCDAB",
         "2000::ff",
         "aabbccddeeff",
         "Suspected number of tokens 7 for IPv6 address string; Expecting 8"},
    };
    // An overwrite depends on timing, and many rounds make it likely that the threads overlap.
    constexpr int kRounds = 20000;
    // Holds both threads until the second has arrived. Otherwise the first could finish its rounds
    // before the other had started.
    std::latch start(2);
    std::atomic<int> mismatches[2] = {0, 0};
    std::thread threads[2];
    for (int t = 0; t < 2; ++t) {
        // The index is captured by value because the loop changes it while the thread runs. The
        // rest can be captured by reference, as the threads are joined before those objects go out
        // of scope.
        threads[t] = std::thread([&, t] {
            start.arrive_and_wait();
            mismatches[t] = runConversions(works[t], kRounds);
        });
    }
    // The counts are final only after both joins.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches[0].load(), 0);
    EXPECT_EQ(mismatches[1].load(), 0);
}
