/*
 * Runs the command-line teaming tool and turns its text output into adapter, team and driver
 * records. Queries call runTeamTool and hand the output to a parser that works line by line,
 * skipping lines it cannot use. Changes go through runChange, which runs the tool under its change
 * mutex and then judges the printed answer, since a good run status alone does not show that the
 * change was made. The functions keep no results between calls. A port is tied to a tool adapter
 * by MAC address, the physical one first and then the locally administered one.
 */
#include "device/teamingTool.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "addressText.h"
#include "cnaSubProc.h"
#include "device/portProperties.h"
#include "eventLog.h"
#include "netzelapi.h"

namespace cna {

namespace {

// This name is used to locate the tool, to select its change mutex and to label log lines.
constexpr char kTeamingTool[] = "tvvt.exe";

// Copies as much text as fits and zeroes the rest, so the field is always terminated and holds
// nothing from an earlier value. A 32-byte field takes at most 31 characters, and longer text is
// cut without notice. Callers that must not cut a name check its length first.
template <size_t N>
void copyField(char (&field)[N], std::string_view text) {
    size_t length = std::min(text.size(), N - 1);
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), length);
}

// A text shorter than the prefix just compares unequal, because substr stops at the end of the
// text.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The joined line serves the log messages only. The command itself is run from the separate words,
// so a blank inside an argument does not split it there.
std::string joined(const std::vector<std::string>& argv) {
    std::string text;
    for (const auto& word : argv) {
        if (!text.empty()) text += ' ';
        text += word;
    }
    return text;
}

// Finds the tool and runs it with `args`. `operation` names the caller in
// the log lines; a change holds the tool's change mutex for its run.
uint32_t runTeamTool(const char* operation, const std::vector<std::string>& args, ToolCommandKind kind,
                     std::string* output) {
    char path[1024];
    uint32_t status = getDriverUtilPath(kTeamingTool, path, sizeof path);
    // When the tool cannot be found nothing is run, and the output string stays as the caller
    // passed it.
    if (status != CNA_STATUS_OK) {
        LOG_DEBUG("%s: error finding file %s", operation, kTeamingTool);
        return status;
    }
    std::vector<std::string> argv;
    argv.reserve(args.size() + 1);
    argv.emplace_back(path);
    argv.insert(argv.end(), args.begin(), args.end());
    std::string command = joined(argv);
    if (kind == ToolCommandKind::Change) {
        LOG_DEBUG("executing - %s", command.c_str());
        // The lock covers the run alone and is released before the answer is judged. Reads do not
        // take it, so a query may run while a change is under way.
        std::lock_guard<std::mutex> lock(toolChangeMutex(kTeamingTool));
        status = executeCommand(argv, output);
    } else {
        status = executeCommand(argv, output);
    }
    if (status != CNA_STATUS_OK) LOG_DEBUG("executeCommand \"%s\" failed with error %u", command.c_str(), status);
    return status;
}

uint32_t runChange(const char* operation, const std::vector<std::string>& args) {
    LOG_INFO("%s()", operation);
    std::string output;
    uint32_t status = runTeamTool(operation, args, ToolCommandKind::Change, &output);
    // A failed run returns its own status, and the output is then not examined.
    if (status != CNA_STATUS_OK) return status;
    return teamToolChangeAnswer(operation, output);
}

// A decimal number that ends at `end` (exclusive) within `text` from `at`.
bool decimalBetween(std::string_view text, size_t at, size_t end, uint32_t* value) {
    // Nine digits at most keep the sum within 32 bits, as 999999999 is below 4294967295. An empty
    // range is refused too. The output is written only on success, so "12" goes through 1 to 12,
    // while "1x" leaves the caller's value alone.
    if (end <= at || end - at > 9) return false;
    uint32_t result = 0;
    for (size_t i = at; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        result = result * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    *value = result;
    return true;
}

// The end of a team line's value: the first blank or tab after `at`. The
// tool ends its values with tabs, so a line without any tab has no end.
size_t valueEnd(std::string_view line, size_t at) {
    if (line.find('\t') == std::string_view::npos) return std::string_view::npos;
    // If a blank stands right at the start, the end equals the start, and decimalBetween then
    // refuses the empty range.
    return line.find_first_of(" \t", at);
}

void logTeam(const TeamToolTeam& team) {
    LOG_DEBUG("***Found Team#:%d  Team Type=%d Team Size=%d", static_cast<int>(team.teamNumber),
              static_cast<int>(team.teamKind), static_cast<int>(team.teamSize));
    for (uint32_t i = 0; i < team.memberCount; ++i)
        LOG_DEBUG(".....Team Member %d: %s", static_cast<int>(i + 1), team.members[i]);
}

// The member names after "Adapter(s):  ". A name runs to the next blank;
// the search goes on two characters after that blank.
void parseMembers(std::string_view line, size_t at, TeamToolTeam* team) {
    // Set after the first name that finds no room, so a long list gives one message and not one
    // for each extra name.
    bool overflowLogged = false;
    for (;;) {
        size_t start = line.find("eth", at);
        if (start == std::string_view::npos) return;
        size_t blank = line.find(' ', start);
        std::string_view name =
            line.substr(start, blank == std::string_view::npos ? line.size() - start : blank - start);
        // The limit is half the field less one, so an accepted name fits whole and copyField never
        // shortens it. A name that is too long is left out, and the search goes on with the next.
        if (name.size() > sizeof team->members[0] / 2 - 1) {
            // Names longer than the tool's 31 characters are never cut.
            std::string text(name);
            LOG_DEBUG("Team member name too long in tvvt response: \"%s\"", text.c_str());
        } else if (team->memberCount < kTeamToolMaxMembers) {
            copyField(team->members[team->memberCount++], name);
        } else if (!overflowLogged) {
            LOG_DEBUG("Team %u lists more than %zu members; the rest are left out", team->teamNumber,
                      kTeamToolMaxMembers);
            overflowLogged = true;
        }
        if (blank == std::string_view::npos) return;
        // The names are expected to stand at least two blanks apart. In "eth0  eth1" the first
        // blank is at 4, the search resumes at 6, and the second name begins there.
        at = blank + 2;
        if (at >= line.size()) return;
    }
}

}  // namespace

uint32_t teamToolChangeAnswer(const char* operation, std::string_view output) {
    if (output.empty()) {
        // A change the tool did not answer at all was not seen to be made.
        LOG_ERROR("%s: no answer from %s", operation, kTeamingTool);
        return CNA_STATUS_SYSTEM_CALL_FAILED;
    }
    // Kept apart from the code because a refusal in words has no number to record.
    bool failed = false;
    uint32_t response = 0;
    scanToolOutput(output, [&](std::string_view line) {
        if (!startsWith(line, "Error ")) return false;
        // The copy supplies the terminator that strtoul needs and that a string view does not
        // promise.
        std::string rest(line.substr(6));
        const char* text = rest.c_str();
        char* end = nullptr;
        // strtoul sets errno on overflow but does not clear it on success, so an old value would
        // look like a failure here.
        errno = 0;
        unsigned long code = std::strtoul(text, &end, 16);
        // The code is hexadecimal and must end at a separator. "Error 1f: x" gives 31 and fails;
        // "Error 0" is no failure. In "Error adapter" the letters "ada" parse as hex, but the "p"
        // after them shows it is a word, so it is taken as a refusal.
        if (end == text || errno != 0 || (*end != '\0' && *end != ' ' && *end != ':' && *end != '\t')) {
            // "Error" followed by words rather than a code is a refusal.
            LOG_ERROR("%s: Error Response was \"%s\"", operation, text);
            failed = true;
        } else if (code != 0) {
            response = static_cast<uint32_t>(code);
            LOG_ERROR("%s: Error Response was 0x%x", operation, response);
            failed = true;
        }
        return true;
    });
    // The tool's own code appears only in the log; callers see one failure status for every
    // refusal. Output without an "Error " line counts as success, whatever else it says.
    return failed ? CNA_STATUS_SYSTEM_CALL_FAILED : CNA_STATUS_OK;
}

// Appends to the list without clearing it, so callers pass an empty one. A line that cannot be
// parsed is logged or passed over, and the lines after it are still read.
void parseTeamToolAdapters(std::string_view output, std::vector<TeamToolAdapter>* adapters) {
    constexpr std::string_view kMacKey = "Mac Addr: ";
    scanToolOutput(output, [adapters, kMacKey](std::string_view line) {
        if (line.size() < 6 || !startsWith(line, "eth")) return false;
        size_t blank = line.find(' ');
        if (blank == std::string_view::npos) {
            LOG_DEBUG("Error parsing ethX in tvvt response");
            return false;
        }
        std::string_view name = line.substr(0, blank);
        size_t key = line.find(kMacKey, blank);
        if (key == std::string_view::npos) {
            LOG_DEBUG("Error finding mac addr: in tvvt response");
            return false;
        }
        size_t at = key + kMacKey.size();
        // The address takes 17 characters, six pairs of digits and five separators. The text is
        // cut out before the length check so that the message can show what was there; substr
        // accepts a short rest of line.
        std::string text(line.substr(at, 17));
        if (at + 17 > line.size()) {
            LOG_DEBUG("Error macaddr too short in tvvt response, \"%s\"  %d  %d", text.c_str(),
                      static_cast<int>(at + 17), static_cast<int>(line.size()));
            return false;
        }
        LOG_DEBUG("Parsing macaddr in tvvt response, \"%s\"", text.c_str());
        TeamToolAdapter adapter = {};
        if (!strToMACAddr(text.c_str(), &adapter.macAddress) || text.size() != 17) {
            LOG_DEBUG("Error parsing macaddr in tvvt response, \"%s\"", text.c_str());
            return false;
        }
        if (name.size() >= sizeof adapter.name) {
            // The record holds 31 characters; a longer name is never cut.
            std::string full(name);
            LOG_DEBUG("Error ethX name too long in tvvt response, \"%s\"", full.c_str());
            return false;
        }
        copyField(adapter.name, name);
        adapters->push_back(adapter);
        return false;
    });
}

void parseTeamToolTeams(std::string_view output, std::vector<TeamToolTeam>* teams) {
    constexpr std::string_view kIdKey = "Team Id: ";
    constexpr std::string_view kTypeKey = "Team Type: ";
    constexpr std::string_view kSizeKey = "Team Size: ";
    constexpr std::string_view kMembersKey = "Adapter(s):  ";
    // A team takes two lines, a header with id, type and size, and then the member line. This flag
    // and the team record carry the state from one callback to the next.
    bool memberLineNext = false;
    int lineNumber = 0;
    TeamToolTeam team = {};
    scanToolOutput(output, [&](std::string_view line) {
        ++lineNumber;
        std::string text(line);
        if (memberLineNext) {
            // The flag is cleared before the line is examined, so a bad member line costs that
            // team only. The line is used up and not tried again as a header.
            memberLineNext = false;
            size_t key = line.find(kMembersKey);
            if (key == std::string_view::npos) {
                LOG_DEBUG("Error finding \"%s\" in \"%s\"", std::string(kMembersKey).c_str(), text.c_str());
                return false;
            }
            parseMembers(line, key + kMembersKey.size(), &team);
            logTeam(team);
            // The size stated in the header and the number of names collected are stored side by
            // side and not compared.
            teams->push_back(team);
            return false;
        }
        // Starting from an empty record keeps the members and count of the previous team out of
        // the next one.
        team = {};
        size_t key = line.find(kIdKey);
        if (key == std::string_view::npos) {
            LOG_DEBUG("Did not find \"%s\" in \"%s\" on Line #%d", std::string(kIdKey).c_str(), text.c_str(),
                      lineNumber);
            return false;
        }
        size_t at = key + kIdKey.size();
        size_t end = valueEnd(line, at);
        // In "Team Id: 4" followed by a tab, the value starts at 9 and ends at 10, giving team 4.
        if (end == std::string_view::npos || !decimalBetween(line, at, end, &team.teamNumber)) {
            LOG_DEBUG("Error parsing teamid from \"%s\"", text.c_str());
            return false;
        }
        // Each search starts where the last value ended, so the keys must come in the order id,
        // type, size.
        key = line.find(kTypeKey, end);
        if (key == std::string_view::npos) {
            LOG_DEBUG("Error finding \"%s\" in \"%s\"", std::string(kTypeKey).c_str(), text.c_str());
            return false;
        }
        at = key + kTypeKey.size();
        end = valueEnd(line, at);
        uint32_t type = 0;
        if (end == std::string_view::npos || !decimalBetween(line, at, end, &type)) {
            LOG_DEBUG("Error finding teamtype in \"%s\"", text.c_str());
            return false;
        }
        if (type == 2) {
            team.teamKind = kTeamKindActiveBackup;
        } else if (type == 3) {
            team.teamKind = kTeamKindTransmitLoadBalancing;
        } else {
            // A team of any other type is left out. Its member line is then read as a header,
            // where the id key is not found, and is passed over.
            LOG_DEBUG("Error parsing teamtype %u from \"%s\"", type, text.c_str());
            return false;
        }
        key = line.find(kSizeKey, end);
        if (key == std::string_view::npos) {
            LOG_DEBUG("Error finding \"%s\" in \"%s\"", std::string(kSizeKey).c_str(), text.c_str());
            return false;
        }
        at = key + kSizeKey.size();
        size_t sizeEnd = line.find_first_not_of("0123456789", at);
        uint32_t size = 0;
        // The result is ignored on purpose of the flow: an absent or overlong size leaves 0, and
        // the team is still kept. Unlike the id and type, the size needs no tab or blank after it.
        decimalBetween(line, at, sizeEnd == std::string_view::npos ? line.size() : sizeEnd, &size);
        // The field has 16 bits, so a larger size is held at the maximum and does not wrap: 70000
        // becomes 65535.
        team.teamSize = static_cast<uint16_t>(std::min<uint32_t>(size, UINT16_MAX));
        memberLineNext = true;
        return false;
    });
}

uint32_t tvvtGetDriverInfo(TeamDriverInfo* info) {
    LOG_INFO("tvvtGetDriverInfo()");
    if (info == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    // Cleared before the run, so a failed run or an absent line leaves empty texts. If a line is
    // repeated, the last one wins.
    std::memset(info, 0, sizeof *info);
    std::string output;
    uint32_t status = runTeamTool("tvvtGetDriverInfo", {"-v"}, ToolCommandKind::Read, &output);
    if (status != CNA_STATUS_OK) return status;
    scanToolOutput(output, [info](std::string_view line) {
        constexpr std::string_view kName = "Driver Name: ";
        constexpr std::string_view kDate = "Driver Date: ";
        constexpr std::string_view kVersion = "Driver Version: ";
        if (startsWith(line, kName)) {
            copyField(info->name, line.substr(kName.size()));
        } else if (startsWith(line, kDate)) {
            copyField(info->date, line.substr(kDate.size()));
            std::replace(std::begin(info->date), std::end(info->date), '-', '/');
        } else if (startsWith(line, kVersion)) {
            copyField(info->version, line.substr(kVersion.size()));
        }
        return false;
    });
    return CNA_STATUS_OK;
}

uint32_t getAllAdapters(std::vector<TeamToolAdapter>* adapters) {
    LOG_INFO("getAllAdapters()");
    if (adapters == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    // Emptied before the run, so a failure does not leave the adapters of an earlier call in the
    // list.
    adapters->clear();
    std::string output;
    uint32_t status = runTeamTool("getAllAdapters", {"-l", "-n"}, ToolCommandKind::Read, &output);
    if (status != CNA_STATUS_OK) return status;
    parseTeamToolAdapters(output, adapters);
    return CNA_STATUS_OK;
}

uint32_t getAllTeams(std::vector<TeamToolTeam>* teams) {
    LOG_INFO("getAllTeams()");
    if (teams == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    teams->clear();
    std::string output;
    uint32_t status = runTeamTool("tvvtGetAllTeams", {"-l", "-t"}, ToolCommandKind::Read, &output);
    if (status != CNA_STATUS_OK) return status;
    parseTeamToolTeams(output, teams);
    return CNA_STATUS_OK;
}

uint32_t getPortTVVTInstanceName(uint32_t portHandle, char* name, int32_t size) {
    if (name == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    // Six bytes hold a five-character name such as "eth10" and its terminator. This is checked
    // before the port or the tool is asked for anything.
    if (size < 6) return CNA_STATUS_OUT_OF_RANGE;
    CNA_MACADDR physical = {};
    uint32_t status = device::getPhysicalMACAddress(portHandle, &physical);
    if (status != CNA_STATUS_OK) return status;
    CNA_MACADDR current = {};
    status = device::getLocalAdminAddress(portHandle, &current);
    if (status != CNA_STATUS_OK) return status;
    std::vector<TeamToolAdapter> adapters;
    std::string output;
    status = runTeamTool("getPortTVVTInstanceName", {"-l", "-n"}, ToolCommandKind::Read, &output);
    if (status != CNA_STATUS_OK) return status;
    parseTeamToolAdapters(output, &adapters);
    // Two passes make the physical address win whatever the order of the list. A single pass
    // testing both would take an earlier adapter that only matches the locally administered
    // address. The second pass changes nothing once a match exists.
    const TeamToolAdapter* match = nullptr;
    for (const auto& adapter : adapters)
        if (match == nullptr && sameMac(adapter.macAddress, physical)) match = &adapter;
    for (const auto& adapter : adapters)
        if (match == nullptr && sameMac(adapter.macAddress, current)) match = &adapter;
    if (match == nullptr) return CNA_STATUS_NOT_FOUND;
    size_t length = std::strlen(match->name);
    // Equal length is refused because the terminator needs a byte as well. The caller's buffer is
    // written only when the whole name fits.
    if (length >= static_cast<size_t>(size)) return CNA_STATUS_BUFFER_TOO_SMALL;
    std::memcpy(name, match->name, length + 1);
    return CNA_STATUS_OK;
}

uint32_t tvvtCreateTeam(uint32_t teamNumber, uint32_t teamType, const char* ethName) {
    // The null test must come before the argument list, since building a std::string from a null
    // pointer is undefined.
    if (ethName == nullptr) {
        LOG_INFO("tvvtCreateTeam()");
        return CNA_STATUS_INVALID_PARAMETER;
    }
    // The type is passed on as given and not checked here. The team parser reads the tool's types
    // 2 and 3, and no conversion from teamKind takes place in this call.
    return runChange("tvvtCreateTeam", {ethName, "-t", "-c", std::to_string(teamNumber), std::to_string(teamType)});
}

uint32_t tvvtAppendTeamMember(uint32_t teamNumber, uint32_t teamType, const char* ethName) {
    if (ethName == nullptr) {
        LOG_INFO("tvvtAppendTeamMember()");
        return CNA_STATUS_INVALID_PARAMETER;
    }
    return runChange("tvvtAppendTeamMember",
                     {ethName, "-t", "-a", std::to_string(teamNumber), std::to_string(teamType)});
}

uint32_t tvvtDeleteTeam(uint32_t teamNumber, uint32_t teamType) {
    // The team is named by number and type alone, so no adapter name leads the arguments.
    return runChange("tvvtDeleteTeam", {"-t", "-d", std::to_string(teamNumber), std::to_string(teamType)});
}

uint32_t tvvtAddVLANIDToTeam(uint32_t teamNumber, uint32_t teamType, uint32_t vlanId) {
    return runChange("tvvtAddVLANIDToTeam",
                     {"-t", "-v", std::to_string(teamNumber), std::to_string(teamType), std::to_string(vlanId)});
}

uint32_t tvvtRemoveVLANIDFromTeam(uint32_t teamNumber, uint32_t teamType, uint32_t vlanId) {
    return runChange("tvvtRemoveVLANIDFromTeam",
                     {"-t", "-k", std::to_string(teamNumber), std::to_string(teamType), std::to_string(vlanId)});
}

uint32_t tvvtAddVLANIDToAdapter(const char* ethName, uint32_t vlanId) {
    if (ethName == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    // Adding and removing a VLAN on an adapter differ only in the third word, "-a" here and "-r"
    // for removal.
    return runChange("tvvtAddVLANIDToAdapter", {ethName, "-a", "-a", std::to_string(vlanId)});
}

uint32_t tvvtRemoveVLANIDFromAdapter(const char* ethName, uint32_t vlanId) {
    if (ethName == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    return runChange("tvvtRemoveVLANIDFromAdapter", {ethName, "-a", "-r", std::to_string(vlanId)});
}

}  // namespace cna
