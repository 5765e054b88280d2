// Adding things to a machine with fresh identities: adapters with their
// ports and port interfaces, teams, VLANs, foreign adapters and the
// loopback. cnasim, the test builder and the simulated teaming tool all
// create objects this way, so that names come out the same everywhere and
// tests can predict them.
//
// Numbering: interface indexes from 2 (1 is the loopback), class subkeys
// from "0001", Win32 device ids from "1", device numbers in adapter order.
// GUIDs: a port's interface {5EA70001-0000-0000-0000-<its MAC>}; a team
// {5EA70000-TTTT-0000-0000-000000000000}; a VLAN on a team
// {5EA70000-TTTT-VVVV-0000-000000000000}; a VLAN on a port
// {5EA70000-0000-VVVV-0000-00000000PPPP} (T team id, V VLAN id, P the
// port's interface index, all four hex digits).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/model.h"

namespace sim {

uint32_t nextIfIndex(const Host& host);
std::string nextClassSubkey(const Host& host);
std::string nextWin32DeviceId(const Host& host);
uint32_t nextDeviceNumber(const Host& host);
// `base`, or `base #2`, `base #3`, ... whichever no interface uses yet.
std::string uniqueNdisName(const Host& host, const std::string& base);

std::string portGuid(const MacAddress& mac);
std::string teamGuid(uint32_t teamId, uint32_t vlanId, uint32_t portIfIndex);

// An adapter with `portCount` ports and one interface per port. Addresses
// follow the documentation ranges: adapter k (counting those already
// there) has MACs 00:00:5e:00:53:<16k+p>, node WWN 20:00:00:00:5e:00:53:<a0+16k>
// and port WWNs 10:00:00:00:5e:00:53:<a0+16k+p+1>. From the seventh adapter
// on (or the sixteenth port) the MACs are 02:5e:a7:<k>:<k>:<p>.
Adapter& addAdapter(Host& host, const std::string& serial, uint32_t portCount);

// One more port on an adapter, with its interface.
Port& addPort(Host& host, const std::string& adapterId);

// A team over ports (by port id). Its members leave the IP stack.
Interface& addTeam(Host& host, uint32_t teamId, uint32_t teamType, const std::vector<std::string>& memberPorts);

// A VLAN interface on a team or port interface (by interface id).
Interface& addVlan(Host& host, const std::string& carrierId, uint32_t vlanId);

// A network adapter of another maker.
Interface& addForeign(Host& host, const std::string& id, const std::string& description, const MacAddress& mac);

Interface& addLoopback(Host& host);

// The machine `cnasim new` creates: two adapters of two ports each, the
// drivers installed, addresses and settings as in the shipped demo data.
Host defaultMachine();

}  // namespace sim
