/*
 * Runs the pass: a start line, the checks in a fixed order, the copy of legacy events, the closing
 * counts, then the finish call to the delegate. Checks report through finding(), which raises a
 * count and passes the text on to log(); a check that cannot read its data usually returns without
 * a word and leaves the counts alone. The pass can run on its own thread or on the main one, and
 * log() is where the two differ. The checker holds the delegate weakly, so a delegate that goes
 * away loses its report text but does not stop the pass.
 */
#include "apps/QuorvaneSystemChecker/ZUVSystemChecker.h"

#include "platform/base/RunLoop.h"
#include "platform/media/ZUVAudioDevice.h"
#include "platform/base/ZUVDynamicStore.h"
#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVHostFiles.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/base/ZUVString.h"

#include <pthread.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Names are matched whole and with their case by listed(), so an entry must read exactly as the
// profile's sppci_model does: "Intel Iris" does not cover "Intel Iris Pro", which has its own
// entry.
const char *const kSupportedGraphics[] = {
    "AMD Radeon HD 6630M",   "ATI Radeon HD 4870",     "ATI Radeon HD 5770",     "ATI Radeon HD 5870",
    "NVIDIA GeForce GT 120", "Intel HD Graphics 4000", "Intel HD Graphics 5000", "Intel Iris",
    "Intel Iris Pro",        "AMD FirePro D300",       "AMD FirePro D500",       "AMD FirePro D700"};
// Compared whole with the profile's machine_model. An unlisted model earns a warning, not an
// error.
const char *const kSupportedModels[] = {"Macmini4,1", "Macmini5,1", "Macmini5,2", "Macmini5,3",
                                        "Macmini6,1", "Macmini6,2", "Macmini7,1", "Macmini7,2",
                                        "Macmini7,3", "MacPro4,1",  "MacPro5,1",  "MacPro6,1"};
// The system version every check passes on, and the one advised.
constexpr int kSupportedDebian = 12;

// Takes the array by reference so that its length N comes with it; a plain pointer would lose it
// and std::end would not compile. Comparing a std::string with a const char * compares the text,
// not the addresses.
template <size_t N> bool listed(const char *const (&list)[N], const std::string &name) {
    return std::find_if(std::begin(list), std::end(list), [&](const char *entry) { return name == entry; }) !=
           std::end(list);
}

// The attribute lets the compiler check the arguments against the format, which is why callers
// pass c_str() for strings and cast the counts to match %lu.
std::string stringWithFormat(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string stringWithFormat(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = zuv::formatPrintf(format, args);
    va_end(args);
    return text;
}

// The leading whole numbers of "12.5" or "11", at most three.
void readVersionNumbers(const std::string &text, int *numbers[3]) {
    // Fills the numbers from the front and leaves the rest as the caller set them: "12.5" writes
    // 12 and 5, "22.04" writes 22 and 4, and "trixie/sid" writes none.
    const char *at = text.c_str();
    // The digit test comes before strtol, which would otherwise accept leading blanks and a sign.
    // It also ends the loop at the terminating zero, as after the dot in "12.".
    for (int i = 0; i < 3 && *at >= '0' && *at <= '9'; ++i) {
        char *end = nullptr;
        *numbers[i] = int(std::strtol(at, &end, 10));
        at = end;
        if (*at != '.') break;
        ++at;
    }
}

// The result points into entry and is valid only while entry lives. Null stands both for a missing
// _items and for one that is not an array, so callers can use array() on a non-null result.
const zuv::Value *itemsOf(const zuv::Value &entry) {
    const zuv::Value *items = entry.find("_items");
    return items && items->isArray() ? items : nullptr;
}

} // namespace

void ZUVSystemChecker::runWithDelegate(const std::shared_ptr<ZUVSystemCheckerDelegate> &delegate) {
    std::shared_ptr<ZUVSystemChecker> checker = create();
    checker->setDelegate(delegate);
    // The lambda's copy of the shared pointer keeps the checker alive after this function returns.
    // As the thread is detached, nothing joins it or waits for its end.
    std::thread([checker] {
        pthread_setname_np(pthread_self(), "system check");
        checker->runBackground();
    }).detach();
}

void ZUVSystemChecker::log(const std::string &text) {
    // Here the text arrives before log() returns, so a pass run on the main thread has delivered
    // its full report when runBackground() ends.
    if (zuv::RunLoop::isMainThread()) {
        if (auto target = delegate()) target->systemCheckLog(text);
        return;
    }
    // Captures the weak pointer and a copy of the text, not this: the block may run after the
    // checker is gone, and a delegate destroyed in the meantime simply gets nothing.
    zuv::RunLoop::main()->performAsync([weak = delegate_, text] {
        if (auto target = weak.lock()) target->systemCheckLog(text);
    });
}

void ZUVSystemChecker::finding(bool error, const std::string &text) {
    // Both branches are members, so the ++ raises the chosen counter itself, even when no delegate
    // is left to take the text. Plain log() calls, such as the disk note and the copy failures,
    // stay out of the counts.
    ++(error ? errors_ : warnings_);
    log(text);
}

void ZUVSystemChecker::runBackground() {
    log("Starting System Check.\n");
    // Without a store the whole block is skipped, the audio, version and hardware checks included.
    // The legacy copy and the closing line still follow, with both counts at 0.
    if (ZUVDynamicStore::Ptr store = ZUVDynamicStore::create("Quorvane")) {
        checkPowerSettings(*store);
        checkServiceOrder(*store);
        // The last reader of the store is done, so it is released here rather than kept for the
        // rest of the block.
        store.reset();
        // Each default is tested by itself, so one card that serves as all three gives three
        // errors.
        checkAudioProperty(zuv::kAudioHardwarePropertyDefaultInputDevice, "Default Audio Input");
        checkAudioProperty(zuv::kAudioHardwarePropertyDefaultOutputDevice, "Default Audio Output");
        checkAudioProperty(zuv::kAudioHardwarePropertyDefaultSystemOutputDevice,
                           "Default System Audio Output");
        checkSystemVersion();
        checkHardware();
    }
    // The copies come before the closing line, so a failure they log still stands inside the
    // report.
    copyLegacyEventsForApplication("Borvel");
    copyLegacyEventsForApplication("Astrel");
    log(stringWithFormat("Finished System Check with %lu errors and %lu warnings.\n\n",
                         (unsigned long)errors_, (unsigned long)warnings_));
    // Called directly on the pass's thread, not queued like the log text. On a background thread
    // it can reach the delegate before the last pieces of the report do, so it is no sign that the
    // text is complete.
    if (auto target = delegate()) target->systemCheckerFinished(*this);
}

void ZUVSystemChecker::checkPowerSettings(const ZUVDynamicStore &store) {
    const std::optional<zuv::Value> settings =
        store.copyValue("State:/IOKit/PowerManagement/CurrentSettings");
    // No settings means no verdict: neither a finding nor the disk note below is logged.
    if (!settings || !settings->isDictionary()) return;
    // A missing key counts as 0, the same as a timer that is off, so only a positive number of
    // minutes is reported. The disk timer needs its own test for the key, because there missing
    // and 0 mean different things.
    auto minutes = [&](const char *key) -> int64_t {
        const zuv::Value *value = settings->find(key);
        return value ? value->toInteger(0) : 0;
    };
    if (const int64_t system = minutes("System Sleep Timer"); system > 0)
        finding(
            true,
            stringWithFormat(
                "Error: \"Computer sleep\" set to %i minutes, should be set to \"Never\". You can find this "
                "setting on the \"Energy Saver\" System Preferences pane.\n\n",
                int(system)));
    if (const int64_t display = minutes("Display Sleep Timer"); display > 0)
        finding(
            true,
            stringWithFormat(
                "Error: \"Display sleep\" set to %i minutes, should be set to \"Never\". You can find this "
                "setting on the \"Energy Saver\" System Preferences pane.\n\n",
                int(display)));
    // Only root can read the disks' spin-down time: the key is there when it could.
    if (!settings->find("Disk Sleep Timer"))
        log("Not checked: disk sleep can only be read by root.\n\n");
    else if (minutes("Disk Sleep Timer") > 0)
        finding(true, "Error: \"Put hard disk(s) to sleep when possible\" is \"On\", should be \"Off\". You can "
                      "find this setting on the \"Energy Saver\" System Preferences pane.\n\n");
}

void ZUVSystemChecker::checkServiceOrder(const ZUVDynamicStore &store) {
    const std::optional<zuv::Value> global = store.copyValue("Setup:/Network/Global/IPv4");
    const zuv::Value *order = global ? global->find("ServiceOrder") : nullptr;
    // The first entry is a service identifier, which becomes part of the next key. An empty list
    // is ruled out before front(), whose result would be undefined on it.
    if (!order || !order->array() || order->array()->empty() || !order->array()->front().isString()) return;
    const std::string service = order->array()->front().toString();
    const std::optional<zuv::Value> interface =
        store.copyValue("Setup:/Network/Service/" + service + "/Interface");
    if (!interface) return;
    // These pointers look into interface, which has to outlive their use in the warning. All three
    // must be strings, or the service is not judged.
    const zuv::Value *device = interface->find("DeviceName"), *userName = interface->find("UserDefinedName"),
                     *type = interface->find("Type");
    if (!device || !device->isString() || !userName || !userName->isString() || !type || !type->isString())
        return;
    // wired Ethernet as the first service, as "en0" and "en1" were
    if (type->toString() == "Ethernet") return;
    finding(false,
            stringWithFormat(
                "Warning: The first network service is \"%s\" (\"%s\"). It is strongly recommended that you "
                "select an Ethernet device as the first network service (e.g. \"Ethernet 1\"). Use the \"Set "
                "Service Order...\" option on the \"Network\" System Preferences pane to adjust the service "
                "order.\n\n",
                userName->toString().c_str(), device->toString().c_str()));
}

void ZUVSystemChecker::checkAudioProperty(uint32_t selector, const std::string &description) {
    // size goes in as the room in deviceID and comes back as the bytes written. A reply of another
    // size is treated like a failed call, so deviceID is used only when it was filled whole.
    uint32_t deviceID = 0, size = sizeof deviceID;
    if (zuv::audioObjectGetPropertyData(
            zuv::kAudioObjectSystemObject,
            {selector, zuv::kAudioObjectPropertyScopeGlobal, zuv::kAudioObjectPropertyElementMain}, &size,
            &deviceID) != zuv::kAudioHardwareNoError ||
        size != sizeof deviceID)
        return;
    const std::string name = ZUVAudioDevice::initWithDeviceID(deviceID)->name();
    // Matches the start of the name, case included: "AJA Io 4K" is caught and "aja Io 4K" is not.
    // A device of another name ends the check without a finding.
    const char *maker = name.starts_with("AJA")          ? "an AJA"
                        : name.starts_with("Blackmagic") ? "an Blackmagic"
                                                         : nullptr;
    if (!maker) return;
    finding(
        true,
        stringWithFormat(
            "Error: %s is set to \"%s\" which appears to be %s device. It is strongly recommended that you "
            "do not use this device as a system audio device. You can find this setting on the \"Sound\" "
            "System Preferences pane.\n\n",
            description.c_str(), name.c_str(), maker));
}

ZUVSystemChecker::SystemVersion ZUVSystemChecker::systemVersion() {
    SystemVersion version;
    version.id = zuv::host::osReleaseValue("ID");
    version.name = zuv::host::osReleaseValue("NAME");
    if (version.name.empty()) version.name = "Linux";
    // The array points at the fields of version, so readVersionNumbers writes straight into the
    // result; parts it does not find keep their 0.
    int *numbers[3] = {&version.major, &version.minor, &version.patch};
    // Debian keeps its point release beside os-release ("12.5")
    const std::string debian =
        version.id == "debian" ? zuv::host::firstLine("/etc/debian_version") : std::string();
    const std::string versionID = zuv::host::osReleaseValue("VERSION_ID");
    // The point release is used only when it agrees with VERSION_ID: "12" and "12.5" give 12.5.0,
    // while "trixie/sid" does not begin with "12" and leaves 12.0.0. The test for an empty
    // VERSION_ID is needed because starts_with("") is true for any string.
    readVersionNumbers(
        !debian.empty() && debian.starts_with(versionID) && !versionID.empty() ? debian : versionID, numbers);
    return version;
}

void ZUVSystemChecker::checkSystemVersion() {
    const SystemVersion v = systemVersion();
    const char *name = v.name.c_str();
    // Major 0 means that no leading number was found. Tested before the comparisons below, it
    // makes a Debian without a numbered release unknown rather than older than 12.
    if (v.id != "debian" || v.major == 0) {
        finding(true, stringWithFormat("Error: This appears to be an unknown version of %s (%i.%i.%i).\n\n",
                                       name, v.major, v.minor, v.patch));
    } else if (v.major < kSupportedDebian) {
        // An older release is a warning and a newer one an error; release 12 logs nothing,
        // whatever its point release.
        finding(false,
                stringWithFormat(
                    "Warning: This system is running %s %i.%i.%i. This version is not longer officially "
                    "supported by Quorvane. It is recommended that you upgrade to %i.\n\n",
                    name, v.major, v.minor, v.patch, kSupportedDebian));
    } else if (v.major > kSupportedDebian) {
        finding(true,
                stringWithFormat(
                    "Error: This system is running %s %i.%i.%i. This version is not officially supported by "
                    "Quorvane. It is recommended that you upgrade to %i.\n\n",
                    name, v.major, v.minor, v.patch, kSupportedDebian));
    }
}

void ZUVSystemChecker::checkHardware() {
    // The strong reference keeps the delegate alive for the length of the systemProfile() call,
    // which runs on the pass's thread.
    auto target = delegate();
    const std::optional<std::string> bytes = target ? target->systemProfile() : std::nullopt;
    // Lets go before the parsing, so the rest of the check does not prolong the delegate's life.
    target.reset();
    const std::optional<zuv::Value> profile = bytes ? zuv::parsePropertyList(*bytes) : std::nullopt;
    // No delegate, no profile, bytes that do not parse and a top level that is not an array all
    // end here without a finding.
    if (!profile || !profile->array()) return;
    for (const zuv::Value &entry : *profile->array()) {
        const zuv::Value *dataType = entry.find("_dataType");
        const zuv::Value *items = itemsOf(entry);
        if (!dataType || !items) continue;
        if (dataType->toString() == "SPDisplaysDataType") {
            // Gathers the unlisted chips of one display section into a single warning: "AMD Radeon
            // RX 6600", "Intel Iris" and "Matrox G200eW" give "AMD Radeon RX 6600, Matrox G200eW".
            std::string unsupported;
            for (const zuv::Value &item : *items->array()) {
                const zuv::Value *model = item.find("sppci_model");
                if (!model || !model->isString() || listed(kSupportedGraphics, model->toString())) continue;
                unsupported += (unsupported.empty() ? "" : ", ") + model->toString();
            }
            if (!unsupported.empty())
                finding(
                    false,
                    stringWithFormat(
                        "Warning: The following GPU(s) were detected on this system: %s. As none of these "
                        "are offically supported for playout, this system is therefore not recommended "
                        "for running cendro.\n\n",
                        unsupported.c_str()));
        } else if (dataType->toString() == "SPHardwareDataType") {
            // Unlike the graphics chips, each unlisted machine entry gets a warning of its own.
            for (const zuv::Value &item : *items->array()) {
                const zuv::Value *model = item.find("machine_model"), *name = item.find("machine_name");
                // A machine that reports no model is not judged by it.
                if (!model || !model->isString() || model->toString().empty() || !name || !name->isString() ||
                    listed(kSupportedModels, model->toString()))
                    continue;
                finding(false,
                        stringWithFormat(
                            "Warning: This \"%s\" with the model type \"%s\" is not offically supported for "
                            "playout. This system may be used to test cendro, but is not recommended as a "
                            "production system.\n\n",
                            name->toString().c_str(), model->toString().c_str()));
            }
        }
    }
}

std::string ZUVSystemChecker::legacyEventsSource(const std::string &application) {
    // The path is written in its /Applications form and then mapped to this machine's place for
    // applications; the tests expect Borvel's to end in
    // /Borvel/Borvel.bundle/Contents/Resources/Live.
    return zuv::folders::mapApplicationPath("/Applications/" + application + "/" + application +
                                            ".app/Contents/Resources/Live");
}

std::string ZUVSystemChecker::legacyEventsDestination(const std::string &application) {
    return zuv::folders::expandTildeInPath("~/Library/Application Support/Quorvane/" + application +
                                           "/Events");
}

void ZUVSystemChecker::copyLegacyEventsForApplication(const std::string &application) {
    const fs::path source = legacyEventsSource(application),
                   destination = legacyEventsDestination(application);
    // Calls that are given this code report a failure through it instead of throwing; an exception
    // that left the thread's function would end the program.
    std::error_code error;
    // a link at the destination, even a dangling one, counts as present
    if (!fs::exists(source, error) ||
        fs::symlink_status(destination, error).type() != fs::file_type::not_found)
        return;
    // Looking up a missing destination can leave a not-found code behind, which must not be taken
    // for a failure of the next call.
    error.clear();
    fs::create_directories(destination, error);
    // The second test covers a call that reports no error and yet leaves no folder. The message
    // then falls back to not_a_directory, as error holds nothing to print.
    if (error || !fs::is_directory(destination)) {
        log(stringWithFormat(
            "Could not create events folder at %s due to error %s", destination.c_str(),
            (error ? error : std::make_error_code(std::errc::not_a_directory)).message().c_str()));
        return;
    }
    // From here on the folder exists and later passes return at the test above, so events that a
    // user deletes from it do not come back.
    fs::directory_iterator entries(source, error);
    if (error) return;
    for (const fs::directory_entry &entry : entries) {
        const std::string name = entry.path().filename().string();
        // Leaves out names that start with a dot and two fixed names. The test applies to the top
        // level only; what lies inside a copied folder is taken as it is.
        if (name.empty() || name[0] == '.' || name == "Live Input.plist" || name == "dummy") continue;
        // Fresh for each entry: one that fails is logged, and the loop goes on to the next.
        std::error_code copyError;
        // links are copied as links, never followed
        fs::copy(entry.path(), destination / name,
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks, copyError);
        if (copyError)
            log(stringWithFormat("Could not copy event file %s due to error %s", entry.path().c_str(),
                                 copyError.message().c_str()));
    }
}
