/*
 * Runs an IPv4 ping test on a worker thread, with one echo request for each call of the thread
 * function. The start function copies the configuration into a context, prepares the ICMP socket,
 * marks the test record as running and hands the context to the worker. A step sends its request
 * and waits for the matching answer without holding the process lock, then takes the lock to count
 * the result in the record and posts an event once the lock is released. The test ends after its
 * last request, after a stop, or when the lock or the record is not to be had.
 */
#include "device/pingTest.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "cnaDiagnostics.h"
#include "cnaHandles.h"
#include "cnaUtil.h"
#include "eventLog.h"
#include "netzelapi.h"
#include "platform/icmp_socket.h"
#include "platform/system.h"
#include "tvThreads.h"

namespace cna::device {

namespace {

// The capacity of the request buffer, and so the upper limit for packetSize.
constexpr size_t kRequestBytes = 2048;
constexpr uint8_t kEchoRequest = 8;
constexpr uint8_t kEchoReply = 0;
constexpr uint8_t kDestinationUnreachable = 3;
constexpr uint8_t kTimeExceeded = 11;
constexpr uint8_t kFiller[4] = {0xEF, 0xBE, 0xAD, 0xDE};

// What a ping test keeps while it runs.
class PingContext : public TestContext {
public:
    // A stop wakes the step's wait for a reply at once.
    void cancel() override {
        // Set before the wake, and atomic because the stop comes from another thread. A step
        // already waiting is woken; one that is not waiting finds the flag before its next wait or
        // at the start of the next step.
        cancelled.store(true);
        socket.wake();
    }

    uint32_t testHandle = 0;
    platform::IcmpSocket socket;
    uint32_t packetSize = 0;
    uint32_t pingCount = 0;
    uint32_t timeout = 0;
    uint32_t targetAddress = 0;  // network byte order
    uint32_t sourceAddress = 0;
    // Counts the requests begun, so the first one carries 1. The message holds only the low 16
    // bits.
    uint32_t sequenceNumber = 0;
    uint16_t identifier = 0;  // as the requests carry it
    uint32_t sendTime = 0;    // of the current request, the step's own clock
    std::atomic<bool> cancelled{false};
    uint8_t request[kRequestBytes] = {};
};

// RFC 1071, over the message as it lies in memory; a trailing odd byte
// counts as a plain byte value.
uint16_t internetChecksum(const uint8_t* data, size_t size) {
    // 32 bits are enough to hold all carries: 2048 bytes are 1024 words of at most 0xFFFF each.
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 1 < size; i += 2) {
        uint16_t word;
        std::memcpy(&word, data + i, sizeof word);
        sum += word;
    }
    if (i < size) sum += data[i];
    // Folds the carries back twice, since the first fold can carry again: 0x2FFFE becomes 0x10000,
    // then 0x10001, whose low half 0x0001 is inverted to 0xFFFE.
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum += sum >> 16;
    return static_cast<uint16_t>(~sum);
}

// Lays out type, code, checksum, identifier and sequence in bytes 0 to 7, the send time in 8 to 11
// and the filler from 12 on. packetSize may not exceed the request buffer.
void buildRequest(PingContext& context) {
    uint8_t* p = context.request;
    size_t size = context.packetSize;
    std::memset(p, 0, size);
    p[0] = kEchoRequest;
    p[1] = 0;
    uint16_t sequence = static_cast<uint16_t>(context.sequenceNumber);
    std::memcpy(p + 4, &context.identifier, 2);
    std::memcpy(p + 6, &sequence, 2);
    std::memcpy(p + 8, &context.sendTime, 4);
    // The pattern starts anew at byte 12: byte 12 takes element 0 and byte 17 element 1. A packet
    // of 12 bytes or less gets no filler.
    for (size_t i = 12; i < size; ++i) p[i] = kFiller[(i - 12) % 4];
    // Must come last, with bytes 2 and 3 still zero from the memset: the sum covers the whole
    // message, and any later change would make it wrong.
    uint16_t checksum = internetChecksum(p, size);
    std::memcpy(p + 2, &checksum, 2);
}

uint32_t hopCountOf(uint8_t ttl) {
    if (ttl == 0) return 0;  // not known
    uint32_t hops = 256u - ttl;
    if (hops == 192) return 1;
    if (hops == 128) return 0;
    return hops;
}

struct PingOutcome {
    uint32_t result = CNA_PING_RESULT_TIMEOUT;
    uint32_t responseTime = 0;
    uint32_t hopCount = 0;
};

// Waits for the reply to the current request until its time-out. False
// when the test was stopped meanwhile.
bool awaitReply(PingContext& context, PingOutcome* outcome) {
    uint32_t deadline = 0;
    tvReadClock(&deadline);
    // Fixed once for the request, so messages that are passed over do not extend the wait: with a
    // time-out of 1000 and a stray message after 300, the next wait gets 700.
    tvAddToClock(&deadline, context.timeout);
    outcome->result = CNA_PING_RESULT_TIMEOUT;
    for (;;) {
        if (context.cancelled.load()) return false;
        uint32_t now = 0;
        tvReadClock(&now);
        int32_t left = tvClockDifferenceSigned(deadline, now);
        // Checked before the cast below, where a negative remainder would become an enormous
        // waiting time.
        if (left < 1) {
            outcome->result = CNA_PING_RESULT_TIMEOUT;
            return true;
        }
        int error = 0;
        platform::IcmpWait waited = context.socket.wait(static_cast<uint32_t>(left), &error);
        // The caller ends the step without counting this ping.
        if (waited == platform::IcmpWait::Woken) return false;
        if (waited == platform::IcmpWait::Failed) {
            LOG_DEBUG("IPv4PingThreadFunction: select() failed with socket error");
            // Sleeping half of what is left keeps a lasting failure from spinning, yet leaves time
            // for another attempt: 1000 left gives a sleep of 500, then about 250.
            tvSleep(static_cast<uint32_t>(left) / 2);
            continue;
        }
        if (waited == platform::IcmpWait::TimedOut) {
            LOG_DEBUG("IPv4PingThreadFunction: select() failed with error %d", 0);
            outcome->result = CNA_PING_RESULT_TIMEOUT;
            return true;
        }
        platform::IcmpArrival arrival;
        platform::IcmpReceive received = context.socket.receive(&arrival, &error);
        if (received == platform::IcmpReceive::Failed) {
            if (error != EAGAIN && error != EINTR) {
                LOG_DEBUG("IPv4PingThreadFunction: recvfrom() failed with error %d", error);
                outcome->result = CNA_PING_RESULT_OTHER;
            }
            continue;
        }
        if (received == platform::IcmpReceive::TooShort) {
            LOG_INFO("IPv4PingThreadFunction: response too small (%u bytes)", static_cast<unsigned>(arrival.length));
            continue;
        }
        // A raw socket also sees the requests that leave through the
        // loopback, and messages that answer no echo request.
        if (arrival.type == kEchoRequest || !arrival.carriesRequest) continue;
        // Cut to 16 bits as in the request, so that the comparison still holds once the counter
        // passes 65535. An answer that comes late for an earlier request differs here and is
        // dropped; that request has already been counted.
        uint16_t sequence = static_cast<uint16_t>(context.sequenceNumber);
        if (arrival.sequence != sequence) {
            LOG_INFO("IPv4PingThreadFunction: bad sequence number (%u instead of %u) in response", arrival.sequence,
                     sequence);
            continue;
        }
        if (arrival.identifier != context.identifier) {
            LOG_DEBUG("Received ICMP response meant for another process");
            continue;
        }
        // An echo reply is the target's own; errors come from whichever
        // router or host met the request.
        if (arrival.type == kEchoReply && arrival.source != context.targetAddress) {
            LOG_INFO("IPv4PingThreadFunction: echo reply from another address than the target");
            continue;
        }
        outcome->hopCount = hopCountOf(arrival.ttl);
        tvReadClock(&now);
        // Measured from the context's own send time, not from the copy in the message. That time
        // is taken before the request is built, so building and sending are included.
        outcome->responseTime = tvClockDifference(now, context.sendTime);
        LOG_DEBUG("IPv4PingThreadFunction: response time was %u ms with %d hops where timestamp was %u",
                  outcome->responseTime, static_cast<int>(outcome->hopCount), context.sendTime);
        switch (arrival.type) {
        case kEchoReply:
            outcome->result = CNA_PING_RESULT_REPLY;
            break;
        case kTimeExceeded:
            LOG_INFO("IPv4PingThreadFunction: TTL Expired in response");
            outcome->result = CNA_PING_RESULT_TTL_EXPIRED;
            break;
        case kDestinationUnreachable:
            LOG_INFO("IPv4PingThreadFunction: Destination Unreachable in response");
            outcome->result = CNA_PING_RESULT_UNREACHABLE;
            break;
        default:
            LOG_INFO("IPv4PingThreadFunction: Unknown ICMP packet type %u", static_cast<unsigned>(arrival.type));
            outcome->result = CNA_PING_RESULT_OTHER;
            break;
        }
        return true;
    }
}

// The end of a ping test, once its last request went out. A test stopped
// by its caller keeps that state.
void finishIfLast(const PingContext& context, TestRecord& record, uint32_t* done) {
    // The counter was raised before the request went out: with a pingCount of 3, the third step is
    // the first to get past this line.
    if (context.sequenceNumber < context.pingCount) return;
    *done = 1;
    if (record.state != CNA_TEST_STATE_RUNNING) return;
    // Every request must have been answered by an echo reply: three replies and one time-out out
    // of four make the test fail.
    record.state =
        record.failCount == 0 && record.passCount == context.pingCount ? CNA_TEST_STATE_PASSED : CNA_TEST_STATE_FAILED;
}

void postPingResult(const PingContext& context, const PingOutcome& outcome) {
    auto* event = static_cast<CNA_PING_RESULT_EVENT*>(CoreMallocZeroed(sizeof(CNA_PING_RESULT_EVENT)));
    // Without memory the event is lost, but the counters in the record already include this ping.
    if (event == nullptr) return;
    event->kind = CNA_EVENT_PING_RESULT;
    event->testHandle = context.testHandle;
    event->sequenceNumber = context.sequenceNumber;
    bool timedOut = outcome.result == CNA_PING_RESULT_TIMEOUT;
    // A time-out has no answer to measure, so time and hops are reported as 0; the other results
    // keep the values taken from the message that arrived.
    event->responseTime = timedOut ? 0 : outcome.responseTime;
    event->hopCount = timedOut ? 0 : outcome.hopCount;
    event->result = outcome.result;
    cnaPostEvent(event);
}

void ipv4PingThreadFunction(tvThread*, void* argument, uint32_t* done) {
    PingContext& context = *static_cast<PingContext*>(argument);
    // Catches a stop that came between two steps, before another request is sent.
    if (context.cancelled.load()) {
        *done = 1;
        return;
    }
    ++context.sequenceNumber;
    tvReadClock(&context.sendTime);
    buildRequest(context);
    int error = context.socket.sendTo(context.request, context.packetSize, context.targetAddress);
    if (error != 0) {
        LOG_ERROR("IPv4PingThreadFunction: sendto() failed with error %d", error);
        // A request that could not be sent counts as a failure and posts no event. The test goes
        // on with the next request unless this was the last.
        ProcessLockGuard lock;
        TestRecord* record = nullptr;
        if (!lock.owns() || cnaGetTestHandleData(context.testHandle, &record) != CNA_STATUS_OK) {
            *done = 1;
            return;
        }
        ++record->failCount;
        finishIfLast(context, *record, done);
        return;
    }
    PingOutcome outcome;
    // A stop ends the step without counting the ping.
    if (!awaitReply(context, &outcome)) {
        *done = 1;
        return;
    }
    {
        // Taken only after the wait, which can last the whole time-out and would otherwise hold up
        // all other users of the lock.
        ProcessLockGuard lock;
        if (!lock.owns()) {
            LOG_DEBUG("IPv4PingThreadFunction: tvCloseLock() failed");
            *done = 1;
            return;
        }
        TestRecord* record = nullptr;
        // Looked up anew in each step, because the handle may have been closed while the lock was
        // free. The test then ends without touching a record.
        if (cnaGetTestHandleData(context.testHandle, &record) != CNA_STATUS_OK) {
            LOG_DEBUG("IPv4PingThreadFunction: cnaGetTestHandleData() failed");
            *done = 1;
            return;
        }
        if (outcome.result == CNA_PING_RESULT_REPLY)
            ++record->passCount;
        else
            ++record->failCount;
        if (outcome.result == CNA_PING_RESULT_TIMEOUT) ++record->timeoutCount;
        finishIfLast(context, *record, done);
    }
    // Outside the block above, so the event is posted without the process lock held.
    postPingResult(context, outcome);
}

}  // namespace

// Returns as soon as the worker exists; the outcome of the pings shows later in the record and in
// the posted events.
uint32_t startIPv4PingTest(uint32_t testHandle, uint32_t sourceAddress) {
    TestRecord copy;
    uint32_t status = cnaParseTestHandle(testHandle, &copy);
    if (status != CNA_STATUS_OK) {
        LOG_DEBUG("startIPV4PingTest: cnaParseTestHandle() failed with error %u", status);
        return status;
    }
    // Owned here until the very end, so an early return also destroys the context together with
    // its socket.
    std::unique_ptr<PingContext> context(new (std::nothrow) PingContext);
    if (!context) return CNA_STATUS_NO_MEMORY;
    const CNA_PING_TEST_CONFIG& ping = copy.config.Ping;
    context->testHandle = testHandle;
    context->packetSize = ping.PacketSize;
    context->pingCount = ping.PingCount;
    context->timeout = ping.Timeout;
    // Copied byte by byte in network order, the form in which awaitReply compares it with the
    // sender of a reply.
    std::memcpy(&context->targetAddress, ping.TargetAddress.address, 4);
    context->sourceAddress = sourceAddress;

    int rawError = 0;
    bool datagramTried = false;
    int error = context->socket.open(&rawError, &datagramTried);
    if (error != 0) {
        LOG_ERROR("cnaStartIPV4PingTest: Failed to create raw socket: %d", rawError != 0 ? rawError : error);
        if (datagramTried)
            LOG_ERROR(
                "cnaStartIPV4PingTest: the unprivileged ICMP socket was refused too: %d; the system grants "
                "it only to the groups in net.ipv4.ping_group_range",
                error);
        return CNA_STATUS_SYSTEM_CALL_FAILED;
    }
    if (context->socket.kind() == platform::IcmpSocketKind::Datagram)
        LOG_INFO("cnaStartIPV4PingTest: raw sockets are refused (%d): pinging through the unprivileged ICMP socket",
                 rawError);
    // A time to live of 0 leaves the system's default.
    if (ping.TTL != 0 && (error = context->socket.setTimeToLive(ping.TTL)) != 0) {
        LOG_ERROR("cnaStartIPV4PingTest: TTL (%d) setsockopt failed: %d", static_cast<int>(ping.TTL), error);
        return CNA_STATUS_SYSTEM_CALL_FAILED;
    }
    if (context->socket.bindSource(sourceAddress) != 0) {
        LOG_ERROR("cnaStartIPV4PingTest: bind() failed.");
        return CNA_STATUS_SYSTEM_CALL_FAILED;
    }
    // The process id alone would let two tests of this process take each
    // other's replies.
    uint16_t wanted = static_cast<uint16_t>((platform::processId() ^ (testHandle * 0x9E37u)) & 0xFFFF);
    // Mixing in the handle separates tests of one process: with process id 0x1234, handle 1 asks
    // for 0x8C03 and handle 2 for 0x2E5A. The socket has the last word, as Linux puts an
    // identifier of its own into requests on an unprivileged ICMP socket; replies are matched
    // against the value returned here.
    context->identifier = context->socket.requestIdentifier(wanted);

    // Held across the creation of the thread: a worker that finishes its first ping at once has to
    // wait for this lock, and so finds the record completely filled in.
    ProcessLockGuard lock;
    if (!lock.owns()) {
        LOG_DEBUG("cnaStartIPV4PingTest: tvCloseLock( gProcessLock ) failed");
        return CNA_STATUS_MUTEX_ERROR;
    }
    TestRecord* record = nullptr;
    // The configuration was read from a copy without this lock, so the handle may have been closed
    // since and is checked again.
    if (cnaGetTestHandleData(testHandle, &record) != CNA_STATUS_OK) return CNA_STATUS_INVALID_HANDLE;
    record->passCount = record->failCount = record->timeoutCount = 0;
    // Set before the worker can count anything, because finishIfLast gives a verdict only to a
    // test that is still running.
    record->state = CNA_TEST_STATE_RUNNING;
    record->testType = CNA_TEST_ID_IPV4_PING;
    if (tvCreateThread(&record->worker, ipv4PingThreadFunction, context.get()) != 1) {
        LOG_DEBUG("cnaStartIPV4PingTest: createThread failed");
        record->worker = nullptr;
        record->state = CNA_TEST_STATE_ERROR;
        return CNA_STATUS_MUTEX_ERROR;
    }
    // From here on the record holds the context. The worker uses the same object through a plain
    // pointer, so it must not be freed before the worker has ended.
    record->context = context.release();
    return CNA_STATUS_OK;
}

}  // namespace cna::device
