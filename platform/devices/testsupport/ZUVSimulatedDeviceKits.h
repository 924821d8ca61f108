// Test helpers for the simulated device kits: install a kit's bundle under the
// temporary system root, declare routers and switchers, read a kit's journal.
#pragma once

#include <cstdint>
#include <string>

namespace zuv::devices::test {

// Copies the built kit bundle (e.g. "VideohubAPI") into the system root's
// folder for it (e.g. "Blackmagic Design/Videohub"), owner-writable only.
void installDeviceKit(const std::string &kit, const std::string &makerFolder);
void installVideohubAPI();
void installSwitcherKit();

// Writes the simulated-cards file under the system root: a dictionary with
// the given XML property-list entries ("<key>Videohubs</key><array>...").
void declareSimulatedDevices(const std::string &dictionaryEntries);

// The journal of a loaded kit, from its exported journal function ("" when
// the kit is not loaded).
std::string videohubJournal();
std::string switcherJournal();

// What a connected simulated switcher reports, on a thread of the kit's (the
// call returns once the report is done); false when no switcher at that
// address is connected (or it has no such input or property).
bool changeSwitcherBlockProperty(const std::string &address, uint32_t propertyId, int64_t value);
bool changeSwitcherInputProperty(const std::string &address, uint32_t inputIndex, uint32_t propertyId, int64_t value);
bool disconnectSwitcher(const std::string &address);

} // namespace zuv::devices::test
