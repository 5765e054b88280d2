// Normal branches of the team and VLAN exports: every change goes through
// the teaming tool, and the driver is given time to settle after each one.
//
// Changes are serialised across threads and processes: two team creations
// at once would pick the same team number, and two VLAN changes computed
// at once would undo each other. Readers take no lock.
#include "device/teams.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "addressText.h"
#include "cnaInterfaces.h"
#include "cnaPorts.h"
#include "cnaTeams.h"
#include "cnaUtil.h"
#include "cnaWMI.h"
#include "device/portInstanceNames.h"
#include "device/teamingTool.h"
#include "eventLog.h"
#include "platform/clock.h"
#include "platform/named_lock.h"

namespace cna::device {

namespace {

constexpr uint32_t kSettleMilliseconds = 8000;
constexpr uint32_t kVlanSettleMilliseconds = 4000;
constexpr uint32_t kDeleteSettleMilliseconds = 4000;
constexpr char kTeamChangeLockName[] = "teaming.lock";

// Held for a whole team or VLAN change: the process's own mutex first (a
// file lock does not keep threads of one process apart), then the
// machine-wide lock file.
class TeamChangeLock {
public:
    TeamChangeLock() : guard_(processMutex()), file_(kTeamChangeLockName, platform::NamedLock::Hold::Exclusive) {
        if (!file_.valid()) LOG_ERROR("team changes cannot be serialised: %s", file_.error().c_str());
    }
    bool held() const { return file_.valid(); }

private:
    static std::mutex& processMutex() {
        static std::mutex mutex;
        return mutex;
    }
    std::lock_guard<std::mutex> guard_;
    platform::NamedLock file_;
};

std::string_view fieldText(const char* field, size_t size) { return {field, strnlen(field, size)}; }

const CNA_INTERFACE* findRecord(const CNA_INTERFACE* list, uint32_t count, std::string_view name) {
    for (uint32_t i = 0; i < count; ++i)
        if (fieldText(list[i].name, sizeof list[i].name) == name) return &list[i];
    return nullptr;
}

// Waits for the interface of `instanceName` to come up again. A failed
// wait is logged and given a further pause; `settle` pauses after every
// wait.
void waitForReady(const std::string& instanceName, bool settle) {
    uint32_t status = waitForPortReadyWithWmiIFInstance(instanceName.c_str());
    if (status != CNA_STATUS_OK)
        LOG_INFO("Error Waiting for Port Ready: %lu:%s", static_cast<unsigned long>(status),
                 cnaGetStatusDescription(status));
    if (settle) platform::sleepMilliseconds(kSettleMilliseconds);
    if (status != CNA_STATUS_OK) platform::sleepMilliseconds(kSettleMilliseconds);
}

std::string ndisInstanceNameOf(const char* interfaceGuid) {
    char name[256] = {};
    if (getNDisInstanceNameFromDeviceGUID(interfaceGuid, name, sizeof name) != CNA_STATUS_OK) return {};
    return name;
}

// The tool's name for an interface with one of these addresses: the last
// tool adapter that shows either of them.
const TeamToolAdapter* translate(const std::vector<TeamToolAdapter>& adapters, const CNA_MACADDR& current,
                                 const CNA_MACADDR* permanent) {
    const TeamToolAdapter* found = nullptr;
    for (const auto& adapter : adapters)
        if (sameMac(adapter.macAddress, current) || (permanent != nullptr && sameMac(adapter.macAddress, *permanent)))
            found = &adapter;
    return found;
}

struct Interfaces {
    CallerBlock<CNA_INTERFACE> list{nullptr};
    uint32_t count = 0;
    uint32_t read() {
        CNA_INTERFACE* raw = nullptr;
        uint32_t status = cnaGetInterfaces(&raw, &count);
        list.reset(raw);
        return status;
    }
};

// The ethX names of the members, checked against the interface list and
// the tool's adapter list before anything changes.
uint32_t translateMembers(const CNA_TEAM_CONFIG& config, std::vector<std::string>* ethNames) {
    std::vector<TeamToolAdapter> adapters;
    uint32_t status = getAllAdapters(&adapters);
    if (status != CNA_STATUS_OK) {
        LOG_INFO("cnaCreateTeam: tvvtGetAllAdapters failed with error : %u", status);
        return status;
    }
    Interfaces interfaces;
    if (interfaces.read() != CNA_STATUS_OK) {
        LOG_INFO("cnaCreateTeam: cannot get the interfaces");
        return CNA_STATUS_NOT_FOUND;
    }
    for (uint32_t i = 0; i < config.memberCount; ++i) {
        std::string member(fieldText(config.members[i], sizeof config.members[i]));
        for (uint32_t j = 0; j < i; ++j) {
            if (fieldText(config.members[j], sizeof config.members[j]) == member) {
                // The tool would refuse the second append and the team be
                // made and deleted again for nothing.
                LOG_INFO("cnaCreateTeam: member given twice: %s", member.c_str());
                return CNA_STATUS_CONFIG_CONFLICT;
            }
        }
        const CNA_INTERFACE* record = findRecord(interfaces.list.get(), interfaces.count, member);
        if (record == nullptr) {
            LOG_ERROR("cnaCreateTeam: Team member not found: %s", member.c_str());
            return CNA_STATUS_NOT_FOUND;
        }
        if (record->isSlave) {
            LOG_INFO("cnaCreateTeam: member must not be part of another team or VLAN: %s", member.c_str());
            return CNA_STATUS_NOT_FOR_INTERFACE;
        }
        if (record->isTeam || record->isVLAN) {
            LOG_INFO("cnaCreateTeam: member must not be a virtual port: %s", member.c_str());
            return CNA_STATUS_NOT_FOR_INTERFACE;
        }
        if (!record->isVendorPort) {
            LOG_INFO("cnaCreateTeam: member must be a Tavlek Port: %s", member.c_str());
            return CNA_STATUS_NOT_FOR_INTERFACE;
        }
        const TeamToolAdapter* adapter = translate(adapters, record->currentMacAddress, &record->permanentMacAddress);
        if (adapter == nullptr) {
            LOG_ERROR("cnaCreateTeam: member does not translate to tvvt ethX value: %s", member.c_str());
            return CNA_STATUS_NOT_FOR_INTERFACE;
        }
        ethNames->emplace_back(adapter->name);
    }
    return CNA_STATUS_OK;
}

// The smallest team number from 1 that no team of the tool uses.
uint32_t chooseTeamNumber(uint32_t* teamNumber) {
    std::vector<TeamToolTeam> teams;
    uint32_t status = getAllTeams(&teams);
    if (status != CNA_STATUS_OK) {
        LOG_DEBUG("cnaCreateTeam: getAllTeams() failed with error %u", status);
        return status;
    }
    uint32_t number = 1;
    for (bool used = true; used;) {
        used = false;
        for (const auto& team : teams) {
            if (team.teamNumber == number) {
                used = true;
                ++number;
                break;
            }
        }
    }
    *teamNumber = number;
    return CNA_STATUS_OK;
}

void rollBackTeam(uint32_t teamNumber, uint32_t teamType) {
    if (tvvtDeleteTeam(teamNumber, teamType) != CNA_STATUS_OK)
        LOG_DEBUG("cnaCreateTeam: rollback with tvvtDeleteTeam( %u, %u ) failed", teamNumber, teamType);
}

// The interface the driver made for the new team: the last vendor team
// interface whose attributes carry its number and a team type.
uint32_t findTeamInterface(uint32_t teamNumber, char* teamName, uint32_t teamNameSize) {
    Interfaces interfaces;
    uint32_t status = interfaces.read();
    if (status != CNA_STATUS_OK) {
        LOG_DEBUG("cnaCreateTeam: failed to get team characteristics from registry %u", status);
        return status;
    }
    auto attributes = std::make_unique<CNA_DEVICE_ATTR>();
    for (uint32_t i = 0; i < interfaces.count; ++i) {
        const CNA_INTERFACE& record = interfaces.list.get()[i];
        if (!record.isVendorPort || !record.isTeam) continue;
        std::string name(fieldText(record.name, sizeof record.name));
        if (getDeviceAttrFromGUID(name.c_str(), attributes.get()) != CNA_STATUS_OK) continue;
        if (attributes->teamId == teamNumber && attributes->teamType != 0)
            copyToBuffer(name.c_str(), teamName, teamNameSize);
    }
    return CNA_STATUS_OK;
}

uint32_t createLocked(const CNA_TEAM_CONFIG& config, uint32_t teamType, char* teamName, uint32_t teamNameSize) {
    std::vector<std::string> ethNames;
    uint32_t status = translateMembers(config, &ethNames);
    if (status != CNA_STATUS_OK) return status;

    uint32_t teamNumber = 0;
    status = chooseTeamNumber(&teamNumber);
    if (status != CNA_STATUS_OK) return status;

    status = tvvtCreateTeam(teamNumber, teamType, ethNames[0].c_str());
    if (status != CNA_STATUS_OK) {
        LOG_DEBUG("cnaCreateTeam: tvvtCreateTeam( %u, %u, %s ) failed with error %u", teamNumber, teamType,
                  ethNames[0].c_str(), status);
        // The number was free, so a team that carries it now was made by
        // this command even though its answer did not say so.
        char made[CNA_TEAM_NAME_SIZE] = {};
        if (findTeamInterface(teamNumber, made, sizeof made) == CNA_STATUS_OK && made[0] != '\0') {
            rollBackTeam(teamNumber, teamType);
            platform::sleepMilliseconds(kSettleMilliseconds);
        }
        return status;
    }
    std::string firstMember(fieldText(config.members[0], sizeof config.members[0]));
    std::string firstInstance = ndisInstanceNameOf(firstMember.c_str());
    waitForReady(firstInstance, true);

    for (size_t i = 1; i < ethNames.size(); ++i) {
        status = tvvtAppendTeamMember(teamNumber, teamType, ethNames[i].c_str());
        if (status != CNA_STATUS_OK) {
            LOG_DEBUG("cnaCreateTeam: tvvtAppendTeamMember( %u, %u, %s ) failed with error %u", teamNumber, teamType,
                      ethNames[i].c_str(), status);
            rollBackTeam(teamNumber, teamType);
            waitForReady(firstInstance, true);
            return status;
        }
        waitForReady(firstInstance, true);
    }

    status = findTeamInterface(teamNumber, teamName, teamNameSize);
    if (teamName[0] == '\0') {
        // The caller must be able to tell that no team is left behind.
        rollBackTeam(teamNumber, teamType);
        platform::sleepMilliseconds(kSettleMilliseconds);
        return status != CNA_STATUS_OK ? status : CNA_STATUS_NOT_FOUND;
    }
    waitForReady(firstInstance, false);
    waitForReady(ndisInstanceNameOf(teamName), false);
    return status;
}

// ------------------------------------------------------------ VLAN changes

// One VLAN change on the interface, and what undoes it.
struct VlanTarget {
    bool team = false;
    uint32_t teamId = 0;
    uint32_t teamType = 0;
    std::string ethName;

    uint32_t change(uint16_t vlanId, bool add) const {
        if (team)
            return add ? tvvtAddVLANIDToTeam(teamId, teamType, vlanId)
                       : tvvtRemoveVLANIDFromTeam(teamId, teamType, vlanId);
        return add ? tvvtAddVLANIDToAdapter(ethName.c_str(), vlanId)
                   : tvvtRemoveVLANIDFromAdapter(ethName.c_str(), vlanId);
    }

    void logFailure(uint16_t vlanId, bool add, uint32_t status) const {
        const char* operation = team ? (add ? "tvvtAddVLANIDToTeam" : "tvvtRemoveVLANIDFromTeam")
                                     : (add ? "tvvtAddVLANIDToAdapter" : "tvvtRemoveVLANIDFromAdapter");
        if (team)
            LOG_ERROR("cnaSetVLANIDList: %s( %u, %u, %d ) failed with error %u", operation, teamId, teamType,
                      static_cast<int>(vlanId), status);
        else
            LOG_ERROR("cnaSetVLANIDList: %s( %s, %d ) failed with error %u", operation, ethName.c_str(),
                      static_cast<int>(vlanId), status);
    }
};

uint32_t vlanTargetOf(const char* interfaceName, const CNA_INTERFACE& record, VlanTarget* target) {
    if (record.isTeam) {
        auto attributes = std::make_unique<CNA_DEVICE_ATTR>();
        uint32_t status = getDeviceAttrFromGUID(interfaceName, attributes.get());
        if (status != CNA_STATUS_OK) {
            LOG_ERROR("Error %u retrieving team info from Registry", status);
            return status;
        }
        target->team = true;
        target->teamId = attributes->teamId;
        target->teamType = attributes->teamType;
        return CNA_STATUS_OK;
    }
    std::vector<TeamToolAdapter> adapters;
    uint32_t status = getAllAdapters(&adapters);
    if (status != CNA_STATUS_OK) {
        LOG_INFO("cnaSetVLANIDList: tvvtGetAllAdapters failed with error : %u", status);
        return status;
    }
    const TeamToolAdapter* adapter = translate(adapters, record.currentMacAddress, nullptr);
    if (adapter == nullptr) {
        LOG_INFO("cnaSetVLANIDList: interface name does not translate to tvvt ethX value: %s", interfaceName);
        return CNA_STATUS_NOT_FOR_INTERFACE;
    }
    target->ethName = adapter->name;
    return CNA_STATUS_OK;
}

// Whether the VLAN `vlanId` is on the interface now, as the interface
// views show it; nothing when they cannot be read.
std::optional<bool> vlanPresent(const char* interfaceName, uint16_t vlanId) {
    CNA_VLAN_ENTRY* raw = nullptr;
    uint32_t count = 0;
    if (listInterfaceVlans(interfaceName, &raw, &count) != CNA_STATUS_OK) return std::nullopt;
    CallerBlock<CNA_VLAN_ENTRY> entries(raw);
    for (uint32_t i = 0; i < count; ++i)
        if (raw[i].vlanId == vlanId) return true;
    return false;
}

// Removals first, then additions; the first failure stops and undoes what
// was done. A team's driver restarts after each change and is given time.
uint32_t applyVlanChanges(const char* interfaceName, const VlanTarget& target, const VlanChanges& changes) {
    std::vector<uint16_t> removed;
    std::vector<uint16_t> added;
    uint32_t status = CNA_STATUS_OK;
    // A step whose answer was lost (no output, or the answer on standard
    // error) may have been made all the same: then it is undone with the
    // others, so the interface ends as it began.
    auto madeAnyway = [&](uint16_t id, bool add) {
        std::optional<bool> present = vlanPresent(interfaceName, id);
        if (!present || *present != add) return;
        LOG_DEBUG("cnaSetVLANIDList: VLAN %d was %s although the tool reported a failure", static_cast<int>(id),
                  add ? "added" : "removed");
        (add ? added : removed).push_back(id);
    };
    for (uint16_t id : changes.toRemove) {
        status = target.change(id, false);
        if (status != CNA_STATUS_OK) {
            target.logFailure(id, false, status);
            madeAnyway(id, false);
            break;
        }
        removed.push_back(id);
        platform::sleepMilliseconds(kVlanSettleMilliseconds);
    }
    if (status == CNA_STATUS_OK) {
        for (uint16_t id : changes.toAdd) {
            status = target.change(id, true);
            if (status != CNA_STATUS_OK) {
                target.logFailure(id, true, status);
                madeAnyway(id, true);
                break;
            }
            added.push_back(id);
            platform::sleepMilliseconds(kVlanSettleMilliseconds);
        }
    }
    if (status == CNA_STATUS_OK) return status;
    for (uint16_t id : added) {
        if (target.change(id, false) != CNA_STATUS_OK)
            LOG_DEBUG("cnaSetVLANIDList: rollback could not remove VLAN %d again", static_cast<int>(id));
        if (target.team) platform::sleepMilliseconds(kVlanSettleMilliseconds);
    }
    for (uint16_t id : removed) {
        if (target.change(id, true) != CNA_STATUS_OK)
            LOG_DEBUG("cnaSetVLANIDList: rollback could not add VLAN %d again", static_cast<int>(id));
        if (target.team) platform::sleepMilliseconds(kVlanSettleMilliseconds);
    }
    return status;
}

}  // namespace

// ------------------------------------------------------------ teams

// The size, mode and member checks log what they refuse: they open both branches.
uint32_t createTeam(const CNA_TEAM_CONFIG* config, char* teamName, uint32_t teamNameSize) {
    uint32_t status = checkTeamToCreate(config, teamName, teamNameSize);
    if (status != CNA_STATUS_OK) return status;
    TeamChangeLock lock;
    if (!lock.held()) return CNA_STATUS_MUTEX_ERROR;
    return createLocked(*config, teamTypeFromMode(config->teamMode), teamName, teamNameSize);
}

// The team's number is read under the lock too: read before another
// program deleted the team and made a new one with that number, it would
// delete the other's team.
uint32_t deleteTeam(const char* teamName) {
    TeamChangeLock lock;
    if (!lock.held()) return CNA_STATUS_MUTEX_ERROR;
    auto attributes = std::make_unique<CNA_DEVICE_ATTR>();
    uint32_t status = getDeviceAttrFromGUID(teamName, attributes.get());
    if (status != CNA_STATUS_OK) {
        LOG_DEBUG("cnaDeleteTeam: failed to get team characteristics from registry");
        return status;
    }
    if (!attributes->isVirtual || attributes->teamId == 0 || attributes->vlanId != 0) {
        LOG_DEBUG("cnaDeleteTeam: %s isn't a team", teamName);
        return CNA_STATUS_NOT_FOR_INTERFACE;
    }
    status = tvvtDeleteTeam(attributes->teamId, attributes->teamType);
    if (status != CNA_STATUS_OK) {
        LOG_DEBUG("cnaDeleteTeam: tvvtDeleteTeam( %u, %u ) failed with error %u", attributes->teamId,
                  attributes->teamType, status);
        return status;
    }
    platform::sleepMilliseconds(kDeleteSettleMilliseconds);
    return CNA_STATUS_OK;
}

// Cleared before the port is resolved; the demo branch leaves the record
// untouched, so the prologue clears nothing. A port the tool does not know
// has no capabilities, which is no failure.
uint32_t getTeamCapabilities(CNA_HANDLE portHandle, CNA_TEAM_CAPABILITIES* capabilities) {
    *capabilities = {};
    uint32_t deviceNumber = 0;
    uint32_t portIndex = 0;
    uint32_t status = getPortIndex(portHandle, &deviceNumber, &portIndex);
    if (status != CNA_STATUS_OK) return status;
    char ethName[32];
    if (getPortTVVTInstanceName(portHandle, ethName, sizeof ethName) == CNA_STATUS_OK) {
        capabilities->words[0] = 1;
        capabilities->words[1] = 2;
        capabilities->words[31] = 2;
    }
    return CNA_STATUS_OK;
}

// ------------------------------------------------------------ VLANs

uint32_t getVLANIDList(const char* interfaceName, CNA_VLAN_ENTRY** entries, uint32_t* count) {
    return listInterfaceVlans(interfaceName, entries, count);
}

uint32_t getVLANIDListExistingIFs(const char* interfaceName, CNA_VLAN_ENTRY** entries, uint32_t* count,
                                  const CNA_INTERFACE* interfaces, int32_t interfaceCount) {
    return listInterfaceVlansIn(interfaceName, entries, count, interfaces, interfaceCount);
}

// The current list is read under the lock too: a list read before another
// change lands would make this change undo it.
uint32_t setVLANIDList(const char* interfaceName, const CNA_VLAN_ENTRY* wanted, uint32_t wantedCount,
                       uint32_t* detail) {
    TeamChangeLock lock;
    if (!lock.held()) return CNA_STATUS_MUTEX_ERROR;
    CNA_INTERFACE record;
    VlanChanges changes;
    uint32_t status = planVlanChanges(interfaceName, wanted, wantedCount, detail, &record, &changes);
    if (status != CNA_STATUS_OK || changes.empty()) return status;
    VlanTarget target;
    status = vlanTargetOf(interfaceName, record, &target);
    if (status != CNA_STATUS_OK) return status;
    return applyVlanChanges(interfaceName, target, changes);
}

}  // namespace cna::device
