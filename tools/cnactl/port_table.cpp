/*
 * Builds one Json row per port, filling each field with its own library call so that one failure
 * costs only that field. addAdapter walks an adapter's ports and addPort reads each of them,
 * passing most reads through field, which turns a StatusError into null and a note. The rows, the
 * list of unreadable places and the single interface list are shared by all adapters added to the
 * table. finish is meant to follow the last addAdapter, as it reports the collected failures and
 * returns the rows.
 */
#include "port_table.h"

#include "words.h"

namespace cnactl {

PortTable::PortTable(Commands& commands) : commands_(commands) {}

// Catches StatusError alone; any other exception ends the table. A reader may also return null
// itself for a value that isn't set, and then no note is made.
Json PortTable::field(const std::string& what, const std::string& port, const std::function<Json()>& read) {
    try {
        return read();
    } catch (const StatusError& error) {
        commands_.noteUnavailable(what, error.reason(), port);
        return Json();
    }
}

void PortTable::addAdapter(const AdapterHandle& adapter, bool withMacAlias) {
    uint32_t count = 0;
    try {
        count = adapter.properties().portCount;
    } catch (const StatusError& error) {
        // Without a port count there is nothing to loop over, so a single row such as "0.*" stands
        // for all ports of the adapter.
        Json row;
        row["port"] = std::to_string(adapter.position()) + ".*";
        row["error"] = partError(error);
        rows_.push_back(row);
        unreadable_.push_back("the ports of " + adapter.label() + " (" + error.reason() + ")");
        return;
    }
    for (uint32_t index = 0; index < count; ++index) addPort(adapter, index, withMacAlias);
}

void PortTable::addPort(const AdapterHandle& adapter, uint32_t index, bool withMacAlias) {
    const std::string name = std::to_string(adapter.position()) + "." + std::to_string(index);
    Json row;
    row["port"] = name;
    // The optional lets the handle be opened inside the try block and still stay open for the
    // reads that follow it.
    std::optional<PortHandle> port;
    try {
        port.emplace(adapter, index);
    } catch (const StatusError& error) {
        // The row keeps its place, with the reason after the empty fields.
        for (const char* key : {"interface", "permanent_mac", "current_mac", "link", "speed_mbps", "enabled", "alias"})
            row[key] = Json();
        if (withMacAlias) row["mac_alias"] = Json();
        row["error"] = partError(error);
        rows_.push_back(row);
        unreadable_.push_back(name + " (" + error.reason() + ")");
        return;
    }
    const CNA_HANDLE handle = port->get();
    const std::string subject = port->label();
    // Stays empty unless the address was read. Both the interface lookup and the MAC alias need it
    // as their key.
    std::optional<CNA_MACADDR> mac;
    Json permanent = field("MAC address", name, [&]() -> Json {
        CNA_MACADDR read{};
        check(cnaGetPhysicalMACAddress(handle, &read), "cnaGetPhysicalMACAddress(" + name + ")",
              subject + ": MAC address");
        // Reached only when check didn't throw, so a failed call can't pass on the all-zero
        // address.
        mac = read;
        return macText(read);
    });
    const CNA_INTERFACE* record = nullptr;
    if (!interfaces_.ok()) {
        // The interface list is shared by the whole table, so its failure is noted once, for every
        // port, and not again for each row.
        if (!interfacesNoted_)
            commands_.noteUnavailable("interface name and current MAC", interfaces_.failure().reason(), "every port");
        interfacesNoted_ = true;
    } else if (mac) {
        // The permanent address links a port to its interface, as the current one may have been
        // changed. If no record matches, both interface fields stay null without a note.
        record = interfaces_.byPermanentMac(*mac);
    }
    row["interface"] = record != nullptr ? textOrNull(record->name) : Json();
    row["permanent_mac"] = permanent;
    row["current_mac"] = record != nullptr ? Json(macText(record->currentMacAddress)) : Json();
    LinkProperties link{};
    bool linkRead =
        !field("link state", name, [&]() -> Json {
             check(cnaGetLinkProperties(handle, &link), "cnaGetLinkProperties(" + name + ")", subject + ": link state");
             return true;
         }).is_null();
    row["link"] = linkRead ? Json(wordOf(kLinkStatusWords, link.status)) : Json();
    row["speed_mbps"] = linkRead ? Json(link.speed) : Json();
    row["enabled"] = field("enable state", name, [&]() -> Json {
        uint8_t enabled = 0;
        check(cnaGetPortEnabled(handle, &enabled), "cnaGetPortEnabled(" + name + ")", subject + ": enable state");
        return enabled != 0;
    });
    row["alias"] = field("alias", name, [&]() -> Json {
        auto alias = portAlias(handle, subject + ": alias");
        return alias ? Json(*alias) : Json();
    });
    if (withMacAlias) {
        // When the address is unknown the alias isn't asked for; the note about the address
        // already explains the gap.
        row["mac_alias"] = mac ? field("MAC alias", name,
                                       [&]() -> Json {
                                           auto alias = macAlias(adapter.get(), *mac, subject + ": MAC alias");
                                           return alias ? Json(*alias) : Json();
                                       })
                               : Json();
    }
    rows_.push_back(row);
}

Json PortTable::finish() {
    // A failed field doesn't count here, only a port or adapter that couldn't be opened or
    // counted. The list isn't cleared, so a second call would warn again.
    if (!unreadable_.empty()) {
        std::string list;
        for (const auto& entry : unreadable_) list += (list.empty() ? "" : "; ") + entry;
        commands_.warn(CNA_STATUS_PARTIAL_RESULTS, "partial results (status 30): " +
                                                       std::string(unreadable_.size() == 1 ? "a port" : "some ports") +
                                                       " could not be read and show only the reason: " + list);
    }
    return rows_;
}

}  // namespace cnactl
