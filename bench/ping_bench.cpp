// 1000 pings of 127.0.0.1 through a port test (cnaStartPortTest, followed
// through its events to the last one) against 1000 echo round trips done
// directly on a datagram ICMP socket, in the same run. "ratio" is the
// test's time over the direct one; the target is at most 1.5.
//
// Where the system grants datagram ICMP sockets to no group and the
// benchmark runs as root, it moves into a network namespace of its own
// and grants them there, leaving the host as it was.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "host/machine_edit.h"
#include "host/model.h"
#include "host/store.h"
#include "netzelapi.h"

namespace {

// Also the sequence number by which onPing knows the last event. The direct loop puts sequence
// numbers in 16 bits, so this must stay at or below 65535.
constexpr uint32_t kPings = 1000;
// In the direct loop this is the whole ICMP message: an 8-byte header and 56 zero bytes.
constexpr uint32_t kPacketSize = 64;

int openDatagramSocket() { return ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP); }

bool setLoopbackUp() {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request = {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // The current flags are read first so that IFF_UP is added to them; if the read fails, nothing
    // is written back.
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return up;
}

// True when this process may open a datagram ICMP socket, if need be in a
// network namespace of its own.
bool datagramSocketsAllowed() {
    int fd = openDatagramSocket();
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // The order matters: only root gets as far as unshare, and the loopback is raised only inside
    // the new namespace. unshare moves just the calling thread, and threads created later inherit
    // the namespace, so this must run before the library can start threads of its own.
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNET) != 0 || !setLoopbackUp()) return false;
    {
        // The setting belongs to the network namespace. The enclosing block closes the stream,
        // which flushes the write before the socket is tried again.
        std::ofstream range("/proc/sys/net/ipv4/ping_group_range");
        // Lowest and highest group id allowed to open such sockets.
        range << "0 2147483647\n";
    }
    fd = openDatagramSocket();
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// The Internet checksum, summed over words in host byte order. The caller stores the result in the
// same order, so no swapping is needed. On a little-endian host the request with sequence 1 has
// the words 0x0008 and 0x0001, sum 0x0009, checksum 0xFFF6.
uint16_t checksum(const uint8_t* data, size_t size) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2) {
        uint16_t word;
        std::memcpy(&word, data + i, 2);
        sum += word;
    }
    if (size % 2 != 0) sum += data[size - 1];
    // Two folds are needed because the first can carry again: 0x1FFFF folds to 0x10000, and the
    // second fold brings that carry back in, leaving 1 in the low 16 bits.
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum += sum >> 16;
    return static_cast<uint16_t>(~sum);
}

// The round trips without the library: build, send, poll, receive.
double directSeconds() {
    int fd = openDatagramSocket();
    if (fd < 0) return -1;
    sockaddr_in target = {};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    uint8_t request[kPacketSize] = {};
    uint8_t reply[2068];
    auto start = std::chrono::steady_clock::now();
    for (uint32_t sequence = 1; sequence <= kPings; ++sequence) {
        // Clears the previous round's checksum, which has to be zero while the new one is
        // computed.
        std::memset(request, 0, sizeof request);
        // Type 8 is an echo request.
        request[0] = 8;
        uint16_t sequence16 = static_cast<uint16_t>(sequence);
        std::memcpy(request + 6, &sequence16, 2);
        uint16_t sum = checksum(request, sizeof request);
        std::memcpy(request + 2, &sum, 2);
        if (::sendto(fd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&target), sizeof target) < 0) break;
        for (;;) {
            pollfd wait = {fd, POLLIN, 0};
            // After a second without a packet this ping is given up and the next one is sent.
            if (::poll(&wait, 1, 1000) <= 0) break;
            // poll can report a packet that the kernel then discards; without MSG_DONTWAIT the
            // call could block there. A failed receive goes round to poll again.
            ssize_t got = ::recv(fd, reply, sizeof reply, MSG_DONTWAIT);
            uint16_t echoed = 0;
            if (got >= 8) std::memcpy(&echoed, reply + 6, 2);
            // Type 0 is an echo reply. The sequence is compared in the byte order it was sent in.
            // Anything else, such as a late reply to an earlier ping, is dropped and the wait goes
            // on.
            if (got >= 8 && reply[0] == 0 && echoed == sequence16) break;
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(fd);
    return seconds;
}

// Guards gReplies and gDone, which onPing writes and portTestSeconds resets and reads.
std::mutex gMutex;
std::condition_variable gLastPing;
uint32_t gReplies = 0;
bool gDone = false;

// The end is recognised by sequence number whatever the result, so a last ping without an answer
// still finishes the test; only real replies are counted.
uint32_t onPing(void* record) {
    auto* event = static_cast<CNA_PING_RESULT_EVENT*>(record);
    std::lock_guard<std::mutex> lock(gMutex);
    if (event->result == CNA_PING_RESULT_REPLY) ++gReplies;
    if (event->sequenceNumber == kPings) {
        gDone = true;
        gLastPing.notify_all();
    }
    return 0;
}

// A machine whose one port has an address on this host's loopback.
struct Machine {
    std::string dir;
    CNA_MACADDR mac = {};
};

Machine makeMachine() {
    Machine out;
    sim::Host host;
    sim::addLoopback(host);
    sim::addAdapter(host, "SNA", 1);
    host.interfaceOfPort("SNA/0")->ip.v4.push_back("127.0.0.2/8");
    std::memcpy(out.mac.bytes, host.findPort("SNA/0")->mac.data(), 6);
    char pattern[] = "/tmp/netzelapi-ping-bench-XXXXXX";
    out.dir = ::mkdtemp(pattern);
    // The exit handler is a lambda without captures and can reach only static data. The string is
    // constructed before the handler is registered, so at exit the handler runs before the string
    // is destroyed.
    static std::string removeAtExit;
    removeAtExit = out.dir;
    std::atexit([] { std::filesystem::remove_all(removeAtExit); });
    sim::HostStore::create(out.dir, host, true);
    std::filesystem::create_directories(out.dir + "/system");
    std::filesystem::copy_file(PING_BENCH_TVZEL, out.dir + "/system/libtvzel.so",
                               std::filesystem::copy_options::overwrite_existing);
    return out;
}

// One port test of kPings pings, to its last event. Negative when it
// could not start.
double portTestSeconds(CNA_HANDLE port, uint32_t* replies) {
    // Zeroed first, so the two middle address bytes stay 0 and the target reads 127.0.0.1.
    CNA_TEST_CONFIG config = {};
    config.TestID = CNA_TEST_ID_IPV4_PING;
    config.Ping.PingCount = kPings;
    config.Ping.PacketSize = kPacketSize;
    config.Ping.Timeout = 1000;
    config.Ping.TargetAddress.kind = CNA_IPADDR_KIND_IPV4;
    config.Ping.TargetAddress.address[0] = 127;
    config.Ping.TargetAddress.address[3] = 1;
    config.Ping.TTL = 64;
    {
        // Reset before the start, because events may arrive before cnaStartPortTest returns.
        std::lock_guard<std::mutex> lock(gMutex);
        gReplies = 0;
        gDone = false;
    }
    auto start = std::chrono::steady_clock::now();
    CNA_HANDLE test = 0;
    if (cnaStartPortTest(port, config, &test) != CNA_STATUS_OK) return -1;
    {
        std::unique_lock<std::mutex> lock(gMutex);
        // The predicate covers a last event that came before the wait began. The limit keeps a
        // missing one from hanging the benchmark.
        gLastPing.wait_for(lock, std::chrono::seconds(60), [] { return gDone; });
        *replies = gReplies;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Outside the measured time, and after gMutex is released, so a callback still running cannot
    // be blocked by this thread.
    cnaDestroyPortTest(test);
    return seconds;
}

void BM_PingsThroughAPortTest(benchmark::State& state) {
    if (!datagramSocketsAllowed()) {
        state.SkipWithError("this host grants this process no datagram ICMP socket");
        return;
    }
    static const Machine machine = makeMachine();
    ::setenv("NETZELAPI_HOST", machine.dir.c_str(), 1);
    ::setenv("NETZELAPI_TIME_SCALE", "0", 1);
    cnaLoadLibrary();
    cnaRegisterForEvent(CNA_EVENT_PING_RESULT, onPing);
    CNA_HANDLE port = 0;
    if (cnaOpenPortByPhysMACAddr(machine.mac, &port) != CNA_STATUS_OK) {
        state.SkipWithError("the port does not open");
        cnaFreeLibrary();
        return;
    }
    double direct = 0;
    double library = 0;
    uint32_t replies = 0;
    for (auto _ : state) {
        // Both ways run back to back in each iteration, so a change in the host's load falls on
        // both.
        double once = directSeconds();
        double test = portTestSeconds(port, &replies);
        if (once < 0 || test < 0) {
            state.SkipWithError("this process may open no ICMP socket");
            break;
        }
        direct += once;
        library += test;
        // Only the port test counts as the benchmark's time; the direct time appears in the
        // counters.
        state.SetIterationTime(test);
    }
    double runs = static_cast<double>(state.iterations());
    if (runs > 0 && direct > 0) {
        // With 10 runs, totals of 0.20 s direct and 0.25 s through the test give 20 ms, 25 ms and
        // a ratio of 1.25.
        state.counters["direct_ms"] = direct / runs * 1e3;
        state.counters["test_ms"] = library / runs * 1e3;
        state.counters["ratio"] = library / direct;
        // From the last iteration only; 1000 when every ping was answered.
        state.counters["replies"] = replies;
    }
    cnaClosePort(port);
    cnaUnRegisterForEvent(CNA_EVENT_PING_RESULT, onPing);
    cnaFreeLibrary();
}

}  // namespace

// Manual time makes the library use the value from SetIterationTime. The fixed count means 10,000
// pings each way.
BENCHMARK(BM_PingsThroughAPortTest)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
