/*
 * Installs kit bundles below a mapped system root, writes the property list that declares
 * simulated hardware, and steers a loaded kit through functions its bundle exports. Those
 * functions are looked up by name on every call and cast to a C signature, so each cast must match
 * its export exactly. When a lookup yields null, the journal reads as empty and the change and
 * disconnect calls answer false.
 */
#include "platform/devices/testsupport/ZUVSimulatedDeviceKits.h"

#include "platform/base/ZUVFolders.h"
#include "platform/devices/ZUVSwitcherKit.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/devices/ZUVVideohubAPI.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace zuv::devices::test {

namespace {

using JournalFunction = size_t (*)(char *, size_t);

std::string journalOf(void *function) {
    auto journal = reinterpret_cast<JournalFunction>(function);
    if (!journal) return {};
    // The first call passes no buffer and only asks for the length. One byte is added for a
    // terminator, and the second call's result trims it off again: length 12 gives a buffer of 13
    // and a text of 12.
    std::string text(journal(nullptr, 0) + 1, '\0');
    text.resize(journal(text.data(), text.size()));
    return text;
}

} // namespace

void installDeviceKit(const std::string &kit, const std::string &makerFolder) {
    const char *build = std::getenv("ZUV_TEST_BINARY_DIR");
    // Without ZUV_TEST_BINARY_DIR the bundle is sought below the working directory, as in
    // ./DeviceKits/VideohubAPI.bundle.
    const fs::path from = fs::path(build ? build : ".") / "DeviceKits" / (kit + ".bundle");
    const fs::path to = fs::path(folders::mapLibraryPath("/Library/Application Support/" + makerFolder)) /
                        (kit + ".bundle");
    // fs::copy does not create missing parent folders, so they must exist first.
    fs::create_directories(to.parent_path());
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // The iterator below visits only what is inside the bundle, so the bundle folder itself needs
    // its own call.
    fs::permissions(to, fs::perms(0755));
    for (const auto &item : fs::recursive_directory_iterator(to))
        fs::permissions(item.path(), item.is_directory() || item.path().extension() == ".so" ? fs::perms(0755)
                                                                                               : fs::perms(0644));
}

void installVideohubAPI() { installDeviceKit("VideohubAPI", "Blackmagic Design/Videohub"); }
void installSwitcherKit() { installDeviceKit("BMDSwitcherAPI", "Blackmagic Design/Switchers"); }

void declareSimulatedDevices(const std::string &dictionaryEntries) {
    const std::string path = folders::mapLibraryPath("/Library/Application Support/Quorvane/SimulatedCards.plist");
    // The entries go in unescaped: the caller must supply well-formed XML.
    zuv::test::writeFile(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + dictionaryEntries +
                        "</dict></plist>\n");
}

std::string videohubJournal() { return journalOf(VideohubAPIFunction("ZUVSimulatedVideohub_journal")); }
std::string switcherJournal() { return journalOf(SwitcherKitFunction("ZUVSimulatedSwitcher_journal")); }

bool changeSwitcherBlockProperty(const std::string &address, uint32_t propertyId, int64_t value) {
    auto change = reinterpret_cast<int (*)(const char *, uint32_t, int64_t)>(
        SwitcherKitFunction("ZUVSimulatedSwitcher_changeBlockProperty"));
    return change && change(address.c_str(), propertyId, value) == 0;
}

bool changeSwitcherInputProperty(const std::string &address, uint32_t inputIndex, uint32_t propertyId, int64_t value) {
    auto change = reinterpret_cast<int (*)(const char *, uint32_t, uint32_t, int64_t)>(
        SwitcherKitFunction("ZUVSimulatedSwitcher_changeInputProperty"));
    return change && change(address.c_str(), inputIndex, propertyId, value) == 0;
}

bool disconnectSwitcher(const std::string &address) {
    auto drop = reinterpret_cast<int (*)(const char *)>(SwitcherKitFunction("ZUVSimulatedSwitcher_disconnect"));
    return drop && drop(address.c_str()) == 0;
}

} // namespace zuv::devices::test
