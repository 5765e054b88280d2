/*
 * Drives the NIC utility as a child process and turns its text output into port names, parameter
 * values and status codes. A read goes through readCommand, which answers from the cache of the
 * current export call when there is one; a write runs the utility afresh and then drops the cached
 * answers it may have made stale. Parameter commands address a port by its ethX name, so a write
 * first looks that name up in the utility's port list by MAC address. A write does not take
 * PortWriteLock itself: a setter constructs one around its whole sequence of writes.
 */
#include "device/nicTool.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "addressText.h"
#include "cnaPortSettings.h"
#include "cnaPorts.h"
#include "cnaSubProc.h"
#include "device/portInstanceNames.h"
#include "driverParamCallScope.h"
#include "eventLog.h"
#include "netzelapi.h"
#include "platform/clock.h"

namespace cna {

namespace {

constexpr size_t kToolPathBytes = 1024;
constexpr size_t kInstanceNameBytes = 256;
constexpr uint32_t kReadPauseMs = 1000;
constexpr uint32_t kWritePauseBeforeMs = 3000;
constexpr uint32_t kWritePauseAfterMs = 7000;
// Serves twice: shorter lines of the port list are passed over, and getPortTVNICInstanceName
// refuses name buffers smaller than this.
constexpr size_t kMinimumListLine = 6;
constexpr size_t kMacDigits = 12;
constexpr std::string_view kMacMarker = "mac addr: ";
constexpr char kLocallyAdministeredAddress[] = "LocallyAdministeredAddress";

// substr clamps at the end of the text, so a text shorter than the prefix compares unequal instead
// of reading past its end.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Only names the utility gives its ports go back into its command lines.
bool isToolPortName(std::string_view name) {
    // Admits eth0 up to eth99999: three letters and one to five digits. A bare "eth" is too short,
    // and "eth0:" fails the digit check.
    if (name.size() < 4 || name.size() > 8 || !startsWith(name, "eth")) return false;
    for (char c : name.substr(3))
        if (c < '0' || c > '9') return false;
    return true;
}

// Gives -1 for anything that is no hex digit. The MAC parser and the error code parser both rely
// on that negative value to notice the end of a number or bad text.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Takes exactly twelve hex digits without separators; "0a1B..." gives 0x0A, 0x1B and so on. On
// false the array may already hold the first bytes, so it may be used only after true.
bool parseMacDigits(std::string_view text, uint8_t (&mac)[6]) {
    if (text.size() != kMacDigits) return false;
    for (size_t i = 0; i < 6; ++i) {
        int high = hexDigit(text[2 * i]);
        int low = hexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        mac[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return true;
}

// An all-zero address counts as no locally administered address in lookUpToolName, so it cannot
// match a list line.
bool isZeroMac(const CNA_MACADDR& mac) {
    static const uint8_t kZero[6] = {};
    return std::memcmp(mac.bytes, kZero, 6) == 0;
}

// The search status of the utility, logged at level 0 when it is missing.
uint32_t findNicTool(char (&path)[kToolPathBytes], const char* caller) {
    uint32_t status = getDriverUtilPath(kNicTool, path, sizeof path);
    if (status != CNA_STATUS_OK)
        LOG_DEBUG("%s: error finding file %s %lu", caller, kNicTool, static_cast<unsigned long>(status));
    return status;
}

// One run of the utility with its output in memory. A change command is
// serialised with the other change commands of the utility.
ToolAnswer runNicTool(const char* path, const std::vector<std::string>& args, ToolCommandKind kind) {
    std::vector<std::string> argv;
    argv.reserve(args.size() + 1);
    argv.emplace_back(path);
    argv.insert(argv.end(), args.begin(), args.end());
    ToolAnswer answer;
    ToolProcessInfo info;
    if (kind == ToolCommandKind::Change) {
        // The lock lasts for the run alone and is taken by change commands only; a read neither
        // waits for a change nor holds one up.
        std::lock_guard<std::mutex> lock(toolChangeMutex(kNicTool));
        answer.status = executeCommand(argv, &answer.output, &info);
    } else {
        answer.status = executeCommand(argv, &answer.output, &info);
    }
    // The process id tells a utility that never started from one that ran and failed. The callers
    // pause, wait for the port or report access denied depending on it.
    answer.started = info.processId != 0;
    return answer;
}

// A read command's answer: the one this call already has, or a new run
// (with the pauses the driver needs around it), kept for the call.
std::optional<ToolAnswer> readCommand(const std::vector<std::string>& args, uint32_t* findStatus, const char* caller,
                                      bool pauses) {
    // Null outside an export call, and then each read runs the utility again. The key is the whole
    // argument list, so different ports or parameters do not share an entry.
    DriverParamCallCache* cache = driverParamCallCache();
    if (cache != nullptr) {
        auto found = cache->reads.find(args);
        if (found != cache->reads.end()) return found->second;
    }
    char path[kToolPathBytes];
    *findStatus = findNicTool(path, caller);
    // Only this path returns no answer, so callers look at findStatus just when the optional is
    // empty; a cache hit leaves it untouched.
    if (*findStatus != CNA_STATUS_OK) return std::nullopt;
    if (pauses) platform::sleepMilliseconds(kReadPauseMs);
    ToolAnswer answer = runNicTool(path, args, ToolCommandKind::Read);
    if (pauses && answer.started) platform::sleepMilliseconds(kReadPauseMs);
    // Failed runs are kept too: asking again within the same call returns the same failure without
    // another run or its pauses.
    if (cache != nullptr) cache->reads[args] = answer;
    return answer;
}

// A tool that could not be started leaves nothing to read; a run that was
// stopped or killed is the runner's failure.
uint32_t runFailure(const ToolAnswer& answer, const char* caller) {
    // Meant for answers already known to have failed. For a good answer it would return
    // CNA_STATUS_OK, which the caller would take for a result.
    if (!answer.started) {
        LOG_ERROR("%s: %s could not be started, no output to read", caller, kNicTool);
        return CNA_STATUS_ACCESS_DENIED;
    }
    return answer.status;
}

// ---- the port list ---------------------------------------------------------

struct ListMatch {
    // The two matches are kept apart because the physical address has precedence, even when its
    // line comes after one that matches the current address.
    std::optional<std::string> byPhysical;
    std::optional<std::string> byCurrent;
};

void matchListLine(std::string_view line, const CNA_MACADDR& physical, const CNA_MACADDR* current, ListMatch* match) {
    if (line.size() < kMinimumListLine || !startsWith(line, "eth")) return;
    size_t blank = line.find(' ');
    if (blank == std::string_view::npos) {
        LOG_DEBUG("Error parsing ethX in tvnic response");
        return;
    }
    std::string_view name = line.substr(0, blank);
    size_t marker = line.find(kMacMarker, blank);
    if (marker == std::string_view::npos) {
        LOG_DEBUG("Error finding mac addr: in tvnic response");
        return;
    }
    // For "eth0 mac addr: 0011223344AA" the blank is at 4 and the marker at 5; the marker has 10
    // characters, so the digits run from 15 up to 27, which is the length of the line and
    // therefore still fits.
    size_t macStart = marker + kMacMarker.size();
    size_t macEnd = macStart + kMacDigits;
    std::string text(line);
    if (macEnd > line.size()) {
        LOG_DEBUG("Error macaddr too short in tvnic response, \"%s\"  %d  %d", text.c_str(), static_cast<int>(macEnd),
                  static_cast<int>(line.size()));
        return;
    }
    std::string macText(line.substr(macStart, kMacDigits));
    LOG_DEBUG("Parsing macaddr in tvnic response, \"%s\"", macText.c_str());
    uint8_t mac[6];
    if (!parseMacDigits(macText, mac)) return;
    if (!isToolPortName(name)) {
        LOG_DEBUG("Skipping tvnic port name that is not one, \"%s\"", text.c_str());
        return;
    }
    // The first line with a given address wins; later lines with the same address change nothing.
    if (!match->byPhysical && sameMac(mac, physical.bytes)) match->byPhysical = std::string(name);
    if (!match->byCurrent && current != nullptr && sameMac(mac, current->bytes)) match->byCurrent = std::string(name);
}

uint32_t lookUpToolName(uint32_t portHandle, std::string* name) {
    CNA_MACADDR physical{};
    uint32_t status = ::cnaGetPhysicalMACAddress(portHandle, &physical);
    if (status != CNA_STATUS_OK) return status;
    CNA_MACADDR current{};
    // Failing to read this address is no error: the lookup goes on with the physical address
    // alone. Failing to read the physical one ends it.
    bool haveCurrent = ::cnaGetLocalAdminAddress(portHandle, &current) == CNA_STATUS_OK && !isZeroMac(current);

    uint32_t findStatus = CNA_STATUS_OK;
    std::optional<ToolAnswer> answer = readCommand({"-list"}, &findStatus, "getPortTVNICInstanceName", false);
    if (!answer) return findStatus;
    if (answer->status != CNA_STATUS_OK || !answer->started) return runFailure(*answer, "getPortTVNICInstanceName");
    ListMatch match;
    scanToolOutput(answer->output, [&](std::string_view line) {
        matchListLine(line, physical, haveCurrent ? &current : nullptr, &match);
        // False asks for the next line. The scan must see the whole list, since a match by
        // physical address may still follow one by current address.
        return false;
    });
    // A port that carries a locally administered address is listed under
    // that one.
    if (match.byPhysical) {
        *name = *match.byPhysical;
    } else if (match.byCurrent) {
        *name = *match.byCurrent;
    } else {
        return CNA_STATUS_NOT_FOUND;
    }
    return CNA_STATUS_OK;
}

// ---- parameter answers -----------------------------------------------------

uint32_t scanReadAnswer(const std::string& output, const char* paramName, char* value, uint32_t size) {
    // Stands unless some line yields a value or one that is too long. The caller's buffer is
    // written only on success.
    uint32_t status = CNA_STATUS_NIC_TOOL_PARAM_ERROR;
    scanToolOutput(output, [&](std::string_view line) {
        if (!startsWith(line, paramName)) return false;
        size_t open = line.find('[');
        // The closing bracket is sought behind the opening one, so a stray ']' before it does not
        // count. Without an opening bracket both positions are npos and the line is passed over; a
        // later line may still answer.
        size_t close = open == std::string_view::npos ? open : line.find(']', open + 1);
        if (close == std::string_view::npos) {
            LOG_DEBUG("Error parsing %s param in tvnic response", paramName);
            return false;
        }
        // For "X [12]" open is 2 and close is 5, so two characters are taken from position 3. An
        // empty pair of brackets gives an empty value and counts as success.
        std::string_view text = line.substr(open + 1, close - open - 1);
        // The terminator needs a byte as well: "12" fits a size of 3 but not of 2.
        if (text.size() >= size) {
            status = CNA_STATUS_BUFFER_TOO_SMALL;
            return true;
        }
        std::memcpy(value, text.data(), text.size());
        value[text.size()] = '\0';
        LOG_INFO("****** tvnicReadWParamVal Value Returned: %s", value);
        status = CNA_STATUS_OK;
        return true;
    });
    return status;
}

// An "Error" line is the driver's refusal: "Error <hex code>" with a code
// of 0 is none, and any other code, or text that is no code, is one.
enum class ErrorLine { None, Success, Refusal };

ErrorLine classifyErrorLine(std::string_view line) {
    if (!startsWith(line, "Error")) return ErrorLine::None;
    std::string_view rest = line.substr(5);
    if (rest.empty() || rest.front() != ' ') return ErrorLine::Refusal;
    rest.remove_prefix(1);
    size_t digits = 0;
    uint64_t code = 0;
    // At most eight digits are taken, so a ninth leaves the number unended and the line is a
    // refusal. "Error 0" is a success, "Error 1f: text" a refusal with code 0x1f, and "Error 0x5"
    // a refusal because the 'x' does not end the number.
    while (digits < rest.size() && hexDigit(rest[digits]) >= 0 && digits < 8)
        code = code << 4 | static_cast<uint64_t>(hexDigit(rest[digits++]));
    bool ended = digits == rest.size() || rest[digits] == ' ' || rest[digits] == ':' || rest[digits] == '\t';
    if (digits == 0 || !ended) return ErrorLine::Refusal;
    return code == 0 ? ErrorLine::Success : ErrorLine::Refusal;
}

bool blankText(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

uint32_t scanWriteAnswer(const std::string& output, const char* paramName) {
    // Silence is a failure here, whereas any other output without a refusing line is taken as
    // success.
    if (blankText(output)) {
        LOG_ERROR("tvnicWriteWParamVal: %s gave no answer to the write of %s", kNicTool, paramName);
        return CNA_STATUS_ACCESS_DENIED;
    }
    uint32_t status = CNA_STATUS_OK;
    scanToolOutput(output, [&](std::string_view line) {
        // A line with code 0 does not end the scan, because a refusal may still follow it.
        if (classifyErrorLine(line) != ErrorLine::Refusal) return false;
        std::string text(line);
        LOG_ERROR("tvnicWriteWParamVal(%s): %s answered \"%s\"", paramName, kNicTool, text.c_str());
        status = CNA_STATUS_NIC_TOOL_WRITE_ERROR;
        return true;
    });
    return status;
}

// The driver's 0, unknown numbers and text without a leading number, for which strtol gives 0, all
// come out as off.
uint32_t driverToOptionCode(long value) {
    switch (value) {
    case 1:
        return CNA_OFFLOAD_OPTION_TX;
    case 2:
        return CNA_OFFLOAD_OPTION_RX;
    case 3:
        return CNA_OFFLOAD_OPTION_RX_TX;
    default:
        return CNA_OFFLOAD_OPTION_OFF;
    }
}

// ---- the write lock --------------------------------------------------------

std::shared_ptr<std::recursive_mutex> portWriteMutex(uint32_t portHandle) {
    static std::mutex tableMutex;
    // Weak pointers let a mutex disappear with its last holder. The expired entry stays in the
    // table and is filled again at the next request for that port.
    static std::map<std::string, std::weak_ptr<std::recursive_mutex>> table;
    // Used when the port has no record: then only setters with the same handle share a mutex.
    // Otherwise serial number and physical address replace it, so different handles of one port
    // meet at the same entry.
    std::string key = "handle " + std::to_string(portHandle);
    std::shared_ptr<PortData> record;
    if (cnaGetPortRecord(portHandle, &record) == CNA_STATUS_OK) {
        // strnlen stops at the end of the array, so a serial number that fills it without a
        // terminator is still read correctly.
        key.assign(record->serialNumber, strnlen(record->serialNumber, sizeof record->serialNumber));
        key += '/';
        key += cnaMACAddrToStr(record->portPhysAddr);
    }
    // Lookup and replacement happen under one lock; otherwise two threads could each create a
    // mutex for the same port and both go ahead.
    std::lock_guard<std::mutex> lock(tableMutex);
    std::shared_ptr<std::recursive_mutex> mutex = table[key].lock();
    if (!mutex) {
        mutex = std::make_shared<std::recursive_mutex>();
        table[key] = mutex;
    }
    return mutex;
}

}  // namespace

uint32_t getPortTVNICInstanceName(uint32_t portHandle, char* name, int32_t size) {
    if (name == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    // The comparison is signed, so a negative size is refused here, before the later cast to
    // size_t would turn it into a huge one.
    if (size < static_cast<int32_t>(kMinimumListLine)) return CNA_STATUS_OUT_OF_RANGE;
    if (checkPortHandleOpen(portHandle) != CNA_STATUS_OK) return CNA_STATUS_INVALID_HANDLE;
    DriverParamCallCache* cache = driverParamCallCache();
    std::pair<uint32_t, std::string> found;
    bool known = false;
    if (cache != nullptr) {
        auto entry = cache->toolNames.find(portHandle);
        if (entry != cache->toolNames.end()) {
            found = entry->second;
            known = true;
        }
    }
    if (!known) {
        found.first = lookUpToolName(portHandle, &found.second);
        // The status is stored with the name, so a failed lookup is also not repeated within the
        // call.
        if (cache != nullptr) cache->toolNames[portHandle] = found;
    }
    if (found.first != CNA_STATUS_OK) return found.first;
    // Equal length is already too long, because the copy below includes the terminator: "eth1234"
    // needs 8 bytes.
    if (found.second.size() >= static_cast<size_t>(size)) {
        LOG_ERROR("getPortTVNICInstanceName: %s does not fit %d bytes", found.second.c_str(), static_cast<int>(size));
        return CNA_STATUS_BUFFER_TOO_SMALL;
    }
    std::memcpy(name, found.second.c_str(), found.second.size() + 1);
    return CNA_STATUS_OK;
}

uint32_t tvnicReadWParamVal(const char* instanceName, const char* paramName, char* value, uint32_t size) {
    if (instanceName == nullptr || paramName == nullptr || value == nullptr || size == 0)
        return CNA_STATUS_INVALID_PARAMETER;
    if (!isToolPortName(instanceName)) return CNA_STATUS_OUT_OF_RANGE;
    uint32_t findStatus = CNA_STATUS_OK;
    std::optional<ToolAnswer> answer =
        readCommand({instanceName, "-wparam", "--read", paramName}, &findStatus, "tvnicGetWParamVal", true);
    // Translated so that the caller can tell a missing utility from other things that were not
    // found.
    if (!answer) return findStatus == CNA_STATUS_NOT_FOUND ? CNA_STATUS_NIC_TOOL_NOT_FOUND : findStatus;
    if (answer->status != CNA_STATUS_OK || !answer->started) return runFailure(*answer, "tvnicReadWParamVal");
    return scanReadAnswer(answer->output, paramName, value, size);
}

uint32_t tvnicWriteWParamVal(uint32_t portHandle, const char* paramName, const char* value) {
    char ndisName[kInstanceNameBytes] = {};
    // Fetched before the write, because the wait afterwards needs this name while the port is
    // restarting.
    uint32_t status = getPortWmiNdisInstanceName(portHandle, ndisName, sizeof ndisName);
    if (status != CNA_STATUS_OK) return status;
    char ethName[kInstanceNameBytes] = {};
    status = getPortTVNICInstanceName(portHandle, ethName, sizeof ethName);
    if (status != CNA_STATUS_OK) return status;
    char path[kToolPathBytes];
    status = findNicTool(path, "tvnicWriteWParamVal");
    if (status != CNA_STATUS_OK) return status == CNA_STATUS_NOT_FOUND ? CNA_STATUS_NIC_TOOL_NOT_FOUND : status;

    platform::sleepMilliseconds(kWritePauseBeforeMs);
    ToolAnswer answer = runNicTool(path, {ethName, "-wparam", "--write", paramName, value}, ToolCommandKind::Change);
    // The cache is cleared whatever the run returned, since even a failed run may have changed the
    // driver. A new locally administered address can change the address a port is listed under, so
    // that parameter drops the port list; others drop only what was read from this port.
    if (DriverParamCallCache* cache = driverParamCallCache()) {
        if (std::strcmp(paramName, kLocallyAdministeredAddress) == 0)
            cache->forgetPortList();
        else
            cache->forgetParameters(ethName);
    }
    // Nothing reached the driver, so there is no restart to wait for.
    if (!answer.started) return runFailure(answer, "tvnicWriteWParamVal");
    // Kept across the wait below: the caller gets the result of the write, while a port that does
    // not come back in time is only logged. With both pauses a write that ran takes at least 10
    // seconds.
    status = answer.status != CNA_STATUS_OK ? answer.status : scanWriteAnswer(answer.output, paramName);

    // The driver restarts the port for any write that reached it.
    uint32_t ready = waitForPortReadyWithWmiIFInstance(ndisName);
    if (ready != CNA_STATUS_OK)
        LOG_INFO("Error Waiting for Port Ready: %lu:%s", static_cast<unsigned long>(ready),
                 cnaGetStatusDescription(ready));
    platform::sleepMilliseconds(kWritePauseAfterMs);
    return status;
}

uint32_t readTxRXParamValue(const char* instanceName, const char* paramName, uint32_t* code) {
    char value[kInstanceNameBytes] = {};
    uint32_t status = tvnicReadWParamVal(instanceName, paramName, value, sizeof value);
    if (status != CNA_STATUS_OK) {
        LOG_ERROR("cnaGetChecksumOffloadConfig.readTxRXParamValue: tvnicReadWParamVal(%s) returned error %u", paramName,
                  status);
        return status;
    }
    *code = driverToOptionCode(std::strtol(value, nullptr, 10));
    return CNA_STATUS_OK;
}

// mutex_ is declared before lock_, so it is set first and released last; the shared mutex thus
// outlives the unlock. The constructor blocks while another thread holds the port, but the same
// thread may lock it again, as the mutex is recursive.
PortWriteLock::PortWriteLock(uint32_t portHandle) : mutex_(portWriteMutex(portHandle)), lock_(*mutex_) {}

}  // namespace cna
