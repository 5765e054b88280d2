/*
 * Sends ICMP echo messages and turns what comes back into an IcmpArrival, over either a raw or a
 * datagram socket. open() picks the kind, and kind_ then steers how identifiers are chosen and how
 * replies are parsed. The working order is open, bindSource, requestIdentifier, sendTo, then wait
 * and receive in turn; a datagram socket has no identifier to report before bindSource. Raw
 * replies go through readRequest, IP header skipped, while errors on a datagram socket come from
 * its error queue through receiveError. A separate eventfd lets another thread end a wait.
 */
#include "platform/icmp_socket.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cna {

namespace platform {

namespace {

constexpr uint8_t kDestinationUnreachable = 3;
constexpr uint8_t kTimeExceeded = 11;
constexpr size_t kIcmpHeader = 8;
constexpr size_t kReceiveBytes = 2068;

// Only these two errors make open() try the datagram socket; another failure, such as running out
// of descriptors, would not be cured by it.
bool refusedForPrivilege(int error) { return error == EPERM || error == EACCES; }

// Copies the two bytes as they lie in the message, with no byte swap, and memcpy avoids an
// unaligned read. The result matches what a sender stored as a plain uint16_t, so both sides
// compare equal on any byte order.
uint16_t read16(const uint8_t* p) {
    uint16_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// Identifier and sequence of the echo request an ICMP message answers or
// reports, `icmp` pointing at its header and `size` bytes long.
void readRequest(const uint8_t* icmp, size_t size, IcmpArrival* arrival) {
    // Read before any size check here: both callers in receive() pass at least 12 bytes.
    arrival->type = icmp[0];
    arrival->code = icmp[1];
    if (arrival->type == kDestinationUnreachable || arrival->type == kTimeExceeded) {
        // The original datagram follows: its IP header, then at least the
        // first 8 bytes of the request.
        if (size < kIcmpHeader + 20) return;
        const uint8_t* inner = icmp + kIcmpHeader;
        // The low four bits count 32-bit words: a first byte of 0x45 gives 5 * 4 = 20 bytes. The
        // whole message must then hold 8 + 20 + 8 = 36 bytes for the request's header to be
        // readable.
        size_t innerHeader = static_cast<size_t>(inner[0] & 0x0F) * 4;
        if (innerHeader < 20 || size < kIcmpHeader + innerHeader + kIcmpHeader) return;
        // Byte 9 is the protocol field. An error about some other protocol's datagram keeps its
        // type and code, but carriesRequest stays false.
        if (inner[9] != IPPROTO_ICMP) return;
        const uint8_t* request = inner + innerHeader;
        arrival->identifier = read16(request + 4);
        arrival->sequence = read16(request + 6);
        arrival->carriesRequest = true;
        return;
    }
    // Other types are read as if laid out like an echo reply, with the identifier in bytes 4 and 5
    // and the sequence in 6 and 7. A raw socket also sees ICMP meant for other processes, so a
    // caller has to compare these with its own request.
    if (size < kIcmpHeader) return;
    arrival->identifier = read16(icmp + 4);
    arrival->sequence = read16(icmp + 6);
    arrival->carriesRequest = true;
}

}  // namespace

int IcmpSocket::open(int* rawError, bool* datagramTried) {
    // Opening again drops the earlier descriptors first, and with them a wake that was still
    // pending.
    close();
    int error = 0;
    if (rawError != nullptr) *rawError = 0;
    if (datagramTried != nullptr) *datagramTried = false;
    fd_ = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd_ >= 0) {
        kind_ = IcmpSocketKind::Raw;
    } else {
        error = errno;
        if (rawError != nullptr) *rawError = error;
        if (!refusedForPrivilege(error)) return error;
        if (datagramTried != nullptr) *datagramTried = true;
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd_ < 0) return errno;
        kind_ = IcmpSocketKind::Datagram;
        // The time to live of each reply, and the ICMP errors about the
        // requests, which a datagram socket gets only on its error queue.
        int on = 1;
        ::setsockopt(fd_, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
        ::setsockopt(fd_, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    }
    // Non-blocking, so that wake() cannot hang on a full counter.
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        // Saved before close(), whose system calls may overwrite errno.
        error = errno;
        close();
        return error;
    }
    return 0;
}

// The fields go back to their starting values, so a second close(), or the destructor after one,
// does nothing more.
void IcmpSocket::close() {
    if (fd_ >= 0) ::close(fd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
    fd_ = -1;
    wakeFd_ = -1;
    kind_ = IcmpSocketKind::None;
    kernelIdentifier_ = 0;
}

int IcmpSocket::setTimeToLive(uint32_t ttl) {
    int value = static_cast<int>(ttl);
    return ::setsockopt(fd_, IPPROTO_IP, IP_TTL, &value, sizeof value) == 0 ? 0 : errno;
}

// The port is left at 0, which asks the kernel to choose one. On a ping socket that port is the
// echo identifier, so it is read back here and kept in host order.
int IcmpSocket::bindSource(uint32_t sourceAddress) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = sourceAddress;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return errno;
    if (kind_ == IcmpSocketKind::Datagram) {
        // The kernel picked the identifier as the socket's port.
        socklen_t length = sizeof address;
        if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return errno;
        kernelIdentifier_ = ntohs(address.sin_port);
    }
    return 0;
}

// The kernel's number is turned to network order so that storing it as a plain uint16_t puts the
// right bytes in the message. For 0x1234 on a little-endian machine this returns 0x3412, stored as
// 12 34, and read16 gives the same 0x3412 for the reply.
uint16_t IcmpSocket::requestIdentifier(uint16_t wanted) const {
    return kind_ == IcmpSocketKind::Datagram ? static_cast<uint16_t>(htons(kernelIdentifier_)) : wanted;
}

int IcmpSocket::sendTo(const void* message, size_t size, uint32_t targetAddress) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = targetAddress;
    ssize_t sent = ::sendto(fd_, message, size, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (sent < 0) return errno;
    // A partly sent message counts as a failure, though errno is not set for it.
    return static_cast<size_t>(sent) == size ? 0 : EMSGSIZE;
}

IcmpWait IcmpSocket::wait(uint32_t timeoutMs, int* error) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    // poll takes a signed int and waits forever on a negative one, so larger timeouts are capped
    // at 0x7FFFFFFF.
    int ready = ::poll(fds, 2, static_cast<int>(timeoutMs > 0x7FFFFFFF ? 0x7FFFFFFF : timeoutMs));
    // A signal that interrupts the poll also ends here, with EINTR in `error`.
    if (ready < 0) {
        if (error != nullptr) *error = errno;
        return IcmpWait::Failed;
    }
    // Checked before the socket, so a wake wins over a reply that is ready at the same moment. The
    // eventfd is not read, so it stays readable until close().
    if (fds[1].revents != 0) return IcmpWait::Woken;
    if (ready == 0) return IcmpWait::TimedOut;
    // Also reached when poll reports an error condition on the socket; receive() then fetches the
    // error.
    return IcmpWait::Readable;
}

void IcmpSocket::wake() {
    if (wakeFd_ < 0) return;
    uint64_t one = 1;
    ssize_t written = ::write(wakeFd_, &one, sizeof one);
    (void)written;  // a full counter still wakes
}

IcmpReceive IcmpSocket::receive(IcmpArrival* arrival, int* error) {
    if (kind_ == IcmpSocketKind::Datagram) {
        int queueError = 0;
        IcmpReceive fromQueue = receiveError(arrival, &queueError);
        // Failed with EAGAIN means the error queue is empty, the one case that goes on to ordinary
        // replies. An entry found, or another failure, is the answer.
        if (fromQueue != IcmpReceive::Failed || queueError != EAGAIN) {
            if (error != nullptr) *error = queueError;
            return fromQueue;
        }
    }
    *arrival = IcmpArrival{};
    uint8_t buffer[kReceiveBytes];
    sockaddr_in from = {};
    char control[256];
    iovec io = {buffer, sizeof buffer};
    msghdr message = {};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // Does not block: with nothing to read the result is Failed with EAGAIN.
    ssize_t received = ::recvmsg(fd_, &message, MSG_DONTWAIT);
    if (received < 0) {
        // The socket's pending error stands for an entry of its error queue.
        if (kind_ == IcmpSocketKind::Datagram && errno != EAGAIN && errno != EINTR) return receiveError(arrival, error);
        if (error != nullptr) *error = errno;
        return IcmpReceive::Failed;
    }
    size_t size = static_cast<size_t>(received);
    arrival->length = size;
    arrival->source = from.sin_addr.s_addr;
    if (kind_ == IcmpSocketKind::Raw) {
        // The IP header comes first.
        if (size < 20) return IcmpReceive::TooShort;
        size_t header = static_cast<size_t>(buffer[0] & 0x0F) * 4;
        // With a 20-byte IP header, at least 32 bytes must have come. A TooShort arrival still has
        // its length and source filled in.
        if (size < header + 12) return IcmpReceive::TooShort;
        arrival->ttl = buffer[8];
        readRequest(buffer + header, size - header, arrival);
        return IcmpReceive::Arrived;
    }
    // A datagram socket delivers the ICMP message without its IP header, so the time to live has
    // to come from the control message that IP_RECVTTL asked for.
    if (size < 12) return IcmpReceive::TooShort;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL) {
            int ttl = 0;
            std::memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
            arrival->ttl = static_cast<uint8_t>(ttl);
        }
    readRequest(buffer, size, arrival);
    return IcmpReceive::Arrived;
}

// An ICMP error about one of our requests, from a datagram socket's error
// queue: the request comes back with the type and code of the error and
// the address of the router or host that sent it.
IcmpReceive IcmpSocket::receiveError(IcmpArrival* arrival, int* error) {
    *arrival = IcmpArrival{};
    uint8_t buffer[kReceiveBytes];
    sockaddr_in target = {};
    char control[512];
    iovec io = {buffer, sizeof buffer};
    msghdr message = {};
    message.msg_name = &target;
    message.msg_namelen = sizeof target;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // Takes one entry off the error queue; the data is the request that failed and `target` is
    // where it was sent.
    ssize_t received = ::recvmsg(fd_, &message, MSG_ERRQUEUE | MSG_DONTWAIT);
    if (received < 0) {
        if (error != nullptr) *error = errno;
        return IcmpReceive::Failed;
    }
    size_t size = static_cast<size_t>(received);
    arrival->length = size;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR) continue;
        sock_extended_err extended;
        std::memcpy(&extended, CMSG_DATA(c), sizeof extended);
        // Entries with another origin, such as errors raised locally, have no ICMP type or code to
        // report.
        if (extended.ee_origin != SO_EE_ORIGIN_ICMP) continue;
        // The address of the reporting router or host lies right behind the extended error in the
        // same control message.
        const sockaddr* offender = SO_EE_OFFENDER(reinterpret_cast<sock_extended_err*>(CMSG_DATA(c)));
        sockaddr_in sender;
        std::memcpy(&sender, offender, sizeof sender);
        arrival->source = sender.sin_addr.s_addr;
        arrival->type = extended.ee_type;
        arrival->code = extended.ee_code;
        // The buffer starts with the request's own ICMP header, not with an error message around
        // it, so the fields are read directly instead of through readRequest.
        if (size >= kIcmpHeader) {
            arrival->identifier = read16(buffer + 4);
            arrival->sequence = read16(buffer + 6);
            arrival->carriesRequest = true;
        }
        return IcmpReceive::Arrived;
    }
    // The entry is already consumed but told of no ICMP error. EPROTO keeps this apart from
    // EAGAIN, which receive() takes for an empty queue.
    if (error != nullptr) *error = EPROTO;
    return IcmpReceive::Failed;
}

}  // namespace platform

}  // namespace cna
