// An IPv4 ICMP socket for the ping test: a raw socket where the process may
// open one, else the unprivileged datagram ("ping") socket, so that a user
// who is not root can ping too. Replies come back parsed alike from both
// kinds, and a wait for one wakes at once when another thread asks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cna {

namespace platform {

enum class IcmpSocketKind { None, Raw, Datagram };

// One ICMP message that arrived. For an error message (destination
// unreachable, time exceeded) the identifier and sequence number are those
// of the request it reports, taken from the datagram it carries.
struct IcmpArrival {
    uint32_t source = 0;  // IPv4 address of the sender, network byte order
    uint8_t type = 0;
    uint8_t code = 0;
    uint16_t identifier = 0;  // as the request carried it, host byte order
    uint16_t sequence = 0;
    uint8_t ttl = 0;              // time to live of the arriving datagram; 0 when not known
    bool carriesRequest = false;  // identifier and sequence were found
    size_t length = 0;            // bytes received, the IP header included where there was one
};

enum class IcmpReceive { Arrived, TooShort, Failed };
enum class IcmpWait { Readable, TimedOut, Woken, Failed };

class IcmpSocket {
public:
    IcmpSocket() = default;
    ~IcmpSocket() { close(); }
    IcmpSocket(const IcmpSocket&) = delete;
    IcmpSocket& operator=(const IcmpSocket&) = delete;

    // Opens a raw socket, or a datagram socket when raw ones are refused
    // for lack of privilege. 0, or the errno of the refusal (both refused:
    // that of the datagram socket). `rawError` gets the raw socket's errno
    // when it was refused, `datagramTried` whether the datagram socket was
    // then tried.
    int open(int* rawError = nullptr, bool* datagramTried = nullptr);
    void close();
    IcmpSocketKind kind() const { return kind_; }

    int setTimeToLive(uint32_t ttl);         // 0 or errno
    int bindSource(uint32_t sourceAddress);  // network byte order; 0 or errno
    // The identifier the requests leave with: the kernel's for a datagram
    // socket (known after bindSource), else `wanted`.
    uint16_t requestIdentifier(uint16_t wanted) const;

    int sendTo(const void* message, size_t size, uint32_t targetAddress);  // 0 or errno

    // Waits up to `timeoutMs` for something to receive. Woken when wake()
    // was called, now or before.
    IcmpWait wait(uint32_t timeoutMs, int* error);
    IcmpReceive receive(IcmpArrival* arrival, int* error);

    // Makes the current and every later wait return Woken. Any thread.
    void wake();

private:
    IcmpReceive receiveError(IcmpArrival* arrival, int* error);

    int fd_ = -1;
    int wakeFd_ = -1;
    IcmpSocketKind kind_ = IcmpSocketKind::None;
    uint16_t kernelIdentifier_ = 0;
};

}  // namespace platform

}  // namespace cna
