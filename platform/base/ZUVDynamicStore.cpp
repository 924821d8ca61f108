/*
 * Answers a few fixed keys by reading Linux system files and the X server afresh at each call;
 * nothing is cached. copyValue matches the key and hands it to one of three builders: the power
 * timers, the order of the network interfaces, or the description of one interface. The timers
 * come from logind's merged settings, the screen saver and, for root, the disks, and are turned
 * from seconds into minutes. A source that cannot be read leads to a missing value or a zero
 * timer, not to an error.
 */
#include "platform/base/ZUVDynamicStore.h"

#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVHostFiles.h"
#include "platform/base/ZUVStringHelpers.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/hdreg.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

namespace {

using zuv::Value;
namespace host = zuv::host;

const char *const kPowerSettingsKey = "State:/IOKit/PowerManagement/CurrentSettings";
const char *const kNetworkGlobalKey = "Setup:/Network/Global/IPv4";
const char *const kServicePrefix = "Setup:/Network/Service/";
const char *const kInterfaceSuffix = "/Interface";

// lstat does not follow links, so a link counts as an entry even when its target is missing; sysfs
// shows network interfaces as links.
bool hostEntryExists(const std::string &machinePath) {
    struct stat info;
    return ::lstat(host::path(machinePath).c_str(), &info) == 0;
}

// ---- power settings

// Applies the [Login] settings of one logind.conf text.
void readLoginSettings(const std::string &text, std::map<std::string, std::string> &settings) {
    std::istringstream lines(text);
    bool login = false;
    for (std::string line; std::getline(lines, line);) {
        line = std::string(zuv::trimmed(line));
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            // Any other section header switches reading off until [Login] comes again; lines
            // before the first header are ignored too.
            login = line == "[Login]";
            continue;
        }
        // A later line replaces an earlier one with the same key. As loginSettings passes one map
        // through each file in turn, the file read last wins.
        const size_t equals = line.find('=');
        if (login && equals != std::string::npos)
            settings[std::string(zuv::trimmed(line.substr(0, equals)))] =
                std::string(zuv::trimmed(line.substr(equals + 1)));
    }
}

// logind's settings as systemd reads them: the main file, then the drop-ins
// of every drop-in folder in the order of their names, a name in an earlier
// folder hiding the same name in a later one.
std::map<std::string, std::string> loginSettings() {
    std::map<std::string, std::string> settings;
    std::optional<std::string> main = zuv::readFileBytes(host::path("/etc/systemd/logind.conf"));
    // This copy counts only when the one in /etc cannot be read; the two are not merged.
    if (!main) main = zuv::readFileBytes(host::path("/usr/lib/systemd/logind.conf"));
    if (main) readLoginSettings(*main, settings);
    std::map<std::string, std::string> dropIns; // name -> path
    // The folders run from lowest to highest precedence, because a later assignment to dropIns
    // replaces the path: with 50-idle.conf in both /usr/lib and /etc, only the /etc file is read.
    for (const char *folder : {"/usr/lib/systemd/logind.conf.d", "/usr/local/lib/systemd/logind.conf.d",
                               "/run/systemd/logind.conf.d", "/etc/systemd/logind.conf.d"})
        for (const std::string &name :
             zuv::folders::listFolder(host::path(folder)).value_or(std::vector<std::string>{}))
            if (name.size() > 5 && name.ends_with(".conf"))
                dropIns[name] = host::path(std::string(folder) + "/" + name);
    // The map iterates by name, so 10-a.conf is applied before 90-b.conf whichever folders they
    // lie in, and 90-b.conf wins for a key they share.
    for (const auto &[name, path] : dropIns)
        if (auto text = zuv::readFileBytes(path)) readLoginSettings(*text, settings);
    return settings;
}

// Adding 59 before dividing rounds up: 61 seconds give (61 + 59) / 60 = 2 minutes. A timeout of a
// few seconds thus becomes 1 and not 0, which stands for never.
long long minutesRoundedUp(long long seconds) {
    return seconds <= 0 ? 0 : (seconds + 59) / 60;
}

// Minutes of idleness before logind puts the machine to sleep; 0 when IdleAction is unset or is
// something else, such as "lock" or "poweroff".
long long systemSleepMinutes() {
    const std::map<std::string, std::string> settings = loginSettings();
    const auto action = settings.find("IdleAction");
    if (action == settings.end()) return 0;
    static const char *const sleeping[] = {"suspend", "hibernate", "hybrid-sleep", "suspend-then-hibernate"};
    if (std::find(std::begin(sleeping), std::end(sleeping), action->second) == std::end(sleeping)) return 0;
    const auto time = settings.find("IdleActionSec");
    // An unset IdleActionSec counts as 30 minutes, logind's default; one that does not parse has
    // no value and ends up as 0 below.
    const std::optional<long long> seconds = time == settings.end()
                                                 ? std::optional<long long>(30 * 60)
                                                 : ZUVDynamicStore::timeSpanSeconds(time->second);
    return minutesRoundedUp(seconds.value_or(0));
}

// The X server's screen-saver timeout. libX11 is opened only here, so that
// programs that never ask do not need it.
std::optional<long long> screenSaverSeconds() {
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display) return std::nullopt;
    void *library = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!library) return std::nullopt;
    using OpenDisplay = void *(*)(const char *);
    using GetScreenSaver = int (*)(void *, int *, int *, int *, int *);
    using CloseDisplay = int (*)(void *);
    auto open = reinterpret_cast<OpenDisplay>(::dlsym(library, "XOpenDisplay"));
    auto get = reinterpret_cast<GetScreenSaver>(::dlsym(library, "XGetScreenSaver"));
    auto close = reinterpret_cast<CloseDisplay>(::dlsym(library, "XCloseDisplay"));
    std::optional<long long> seconds;
    // The display is opened only when all three functions were found, so that an open connection
    // can also be closed.
    if (open && get && close)
        if (void *connection = open(display)) {
            int timeout = 0, interval = 0, blanking = 0, exposures = 0;
            get(connection, &timeout, &interval, &blanking, &exposures);
            // The X server gives the timeout in whole seconds, 0 when the screen saver is off.
            seconds = timeout;
            // The connection has to be closed while the library is still loaded, hence before
            // dlclose.
            close(connection);
        }
    ::dlclose(library);
    return seconds;
}

// Seconds of hdparm's spin-down setting ("-S", "spindown_time").
long long spindownSeconds(long long setting) {
    if (setting <= 0) return 0;
    // Steps of 5 seconds: 120 gives 600 seconds, ten minutes.
    if (setting <= 240) return setting * 5;
    // Steps of half an hour from 241 on: 242 gives 2 * 30 * 60 = 3600 seconds.
    if (setting <= 251) return (setting - 240) * 30 * 60;
    if (setting == 252) return 21 * 60;
    if (setting == 255) return 21 * 60 + 15;
    return 60; // vendor-defined or reserved: on, for an unknown time
}

// The longest spin-down time that /etc/hdparm.conf sets, in seconds.
long long configuredSpindownSeconds() {
    const std::optional<std::string> text = zuv::readFileBytes(host::path("/etc/hdparm.conf"));
    if (!text) return 0;
    long long seconds = 0;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        // Cutting at '#' drops whole-line and trailing comments; without one, find gives npos and
        // substr keeps the full line.
        line = std::string(zuv::trimmed(line.substr(0, line.find('#'))));
        const size_t equals = line.find('=');
        if (equals == std::string::npos || zuv::trimmed(line.substr(0, equals)) != "spindown_time") continue;
        // strtoll skips blanks after the equals sign and gives 0 for text that is no number, which
        // spindownSeconds takes as off.
        seconds = std::max(seconds, spindownSeconds(std::strtoll(line.c_str() + equals + 1, nullptr, 10)));
    }
    return seconds;
}

// Whether the drive's own power management lets it spin down (APM enabled
// at a level below 128), from its identify data: read from the device, which
// only root may open.
bool driveMaySpinDown(const std::string &device) {
    // O_NONBLOCK asks the open not to wait for the device to become ready.
    const int fd = ::open(host::path(device).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    uint16_t identity[256] = {};
    const bool read = ::ioctl(fd, HDIO_GET_IDENTITY, identity) == 0;
    ::close(fd);
    // Bit 3 of word 86 says that APM is enabled and the low byte of word 91 is its level: 127
    // gives true, 128 false. A failed ioctl gives false.
    return read && (identity[86] & 0x8) && (identity[91] & 0xff) < 128;
}

Value powerSettings() {
    Value::Dictionary settings{{"System Sleep Timer", systemSleepMinutes()}};
    // Without a value the key stays out, so that a reader can tell an unknown time from 0, which
    // means never.
    if (const std::optional<long long> disks = ZUVDynamicStore::diskSleepMinutes()) settings["Disk Sleep Timer"] = *disks;
    if (auto seconds = screenSaverSeconds()) settings["Display Sleep Timer"] = minutesRoundedUp(*seconds);
    return settings;
}

// ---- network

std::optional<Value> serviceOrder() {
    const std::optional<std::string> routes = zuv::readFileBytes(host::path("/proc/net/route"));
    if (!routes) return std::nullopt;
    // What the sort below needs of an interface, gathered over all its routes: whether one is a
    // default route, the lowest metric, and its place in the order of first appearance.
    struct Rank {
        bool defaultRoute = false;
        long metric = LONG_MAX;
        size_t seen = 0;
    };
    std::map<std::string, Rank> ranks;
    std::istringstream lines(*routes);
    std::string line;
    std::getline(lines, line); // the column names
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway, flags, references, use, metric;
        // The metric is the seventh column; a line with fewer is skipped.
        if (!(fields >> name >> destination >> gateway >> flags >> references >> use >> metric)) continue;
        if ((std::strtoul(flags.c_str(), nullptr, 16) & 0x1) == 0) continue; // not up
        // try_emplace leaves a known interface as it is, so seen is set once: 1 for the first
        // interface, 2 for the second.
        auto [entry, added] = ranks.try_emplace(name);
        if (added) entry->second.seen = ranks.size();
        // Addresses are printed in hexadecimal here, and a destination of all zeros is the default
        // route.
        entry->second.defaultRoute = entry->second.defaultRoute || destination == "00000000";
        entry->second.metric = std::min(entry->second.metric, std::strtol(metric.c_str(), nullptr, 10));
    }
    std::vector<std::pair<std::string, Rank>> ordered(ranks.begin(), ranks.end());
    // A default route weighs more than the metric: eth0 (default, 100), wlan0 (default, 600) and
    // docker0 (no default, 0) come out in just that order. seen settles ties by the order in the
    // file, since the map itself goes by name.
    std::sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) {
        if (a.second.defaultRoute != b.second.defaultRoute) return a.second.defaultRoute;
        if (a.second.metric != b.second.metric) return a.second.metric < b.second.metric;
        return a.second.seen < b.second.seen;
    });
    Value::Array order;
    for (const auto &[name, rank] : ordered)
        order.emplace_back(name);
    return Value(Value::Dictionary{{"ServiceOrder", std::move(order)}});
}

// The name becomes part of a path under /sys/class/net, so a slash, "." and ".." are refused to
// keep the lookup inside that folder. Linux interface names have at most 15 characters.
bool validInterfaceName(const std::string &name) {
    return !name.empty() && name.size() < 16 && name != "." && name != ".." &&
           name.find('/') == std::string::npos;
}

std::optional<Value> serviceInterface(const std::string &service) {
    if (!validInterfaceName(service)) return std::nullopt;
    const std::string folder = "/sys/class/net/" + service;
    if (!hostEntryExists(folder)) return std::nullopt;
    const bool wireless = hostEntryExists(folder + "/wireless") || hostEntryExists(folder + "/phy80211");
    const bool physical = hostEntryExists(folder + "/device");
    // Type 1 is Ethernet framing, which wireless and many virtual interfaces report as well. So
    // wireless is tested first below, and "Ethernet" also needs the device entry that hardware
    // has.
    const bool ethernet = host::firstLine(folder + "/type") == "1";
    std::string type = "Other", userName = service;
    if (wireless) {
        type = "IEEE80211";
        userName = "Wi-Fi";
    } else if (ethernet && physical) {
        type = "Ethernet";
        userName = "Ethernet";
    }
    return Value(Value::Dictionary{{"DeviceName", service}, {"Type", type}, {"UserDefinedName", userName}});
}

} // namespace

ZUVDynamicStore::Ptr ZUVDynamicStore::create(const std::string &name) {
    return std::make_shared<ZUVDynamicStore>(name);
}

std::optional<zuv::Value> ZUVDynamicStore::copyValue(const std::string &key) const {
    if (key == kPowerSettingsKey) return powerSettings();
    if (key == kNetworkGlobalKey) return serviceOrder();
    const size_t prefix = std::char_traits<char>::length(kServicePrefix),
                 suffix = std::char_traits<char>::length(kInterfaceSuffix);
    // The key must be longer than both parts together, so the id between them is never empty:
    // "Setup:/Network/Service/eth0/Interface" yields "eth0".
    if (key.size() > prefix + suffix && key.compare(0, prefix, kServicePrefix) == 0 &&
        key.compare(key.size() - suffix, suffix, kInterfaceSuffix) == 0)
        return serviceInterface(key.substr(prefix, key.size() - prefix - suffix));
    return std::nullopt;
}

// Adds up pairs of number and unit: "1h 30min" gives 3600 + 1800 = 5400. A number without a unit
// counts as seconds, and the sum is cut to whole seconds, so "500ms" gives 0.
std::optional<long long> ZUVDynamicStore::timeSpanSeconds(const std::string &text) {
    const std::string span(zuv::trimmed(text));
    if (span == "infinity") return 0;
    if (span.empty()) return std::nullopt;
    static const std::pair<const char *, double> units[] = {
        {"usec", 1e-6},  {"us", 1e-6},      {"msec", 1e-3},   {"ms", 1e-3},   {"seconds", 1},  {"second", 1},
        {"sec", 1},      {"s", 1},          {"minutes", 60},  {"minute", 60}, {"min", 60},     {"m", 60},
        {"hours", 3600}, {"hour", 3600},    {"hr", 3600},     {"h", 3600},    {"days", 86400}, {"day", 86400},
        {"d", 86400},    {"weeks", 604800}, {"week", 604800}, {"w", 604800}};
    double total = 0;
    size_t at = 0;
    while (at < span.size()) {
        while (at < span.size() && std::isspace(uint8_t(span[at])))
            ++at;
        if (at == span.size()) break;
        char *end = nullptr;
        const double number = std::strtod(span.c_str() + at, &end);
        // strtod leaves end at its start when it finds no number, as in "min"; that or a negative
        // number rejects the whole text.
        if (end == span.c_str() + at || number < 0) return std::nullopt;
        at = size_t(end - span.c_str());
        while (at < span.size() && span[at] == ' ')
            ++at;
        size_t unitEnd = at;
        while (unitEnd < span.size() && std::isalpha(uint8_t(span[unitEnd])))
            ++unitEnd;
        const std::string unit = span.substr(at, unitEnd - at);
        // Units must match exactly, case included; a factor still 0 after the search marks an
        // unknown unit.
        double factor = unit.empty() ? 1 : 0;
        for (const auto &[name, seconds] : units)
            if (unit == name) factor = seconds;
        if (factor == 0) return std::nullopt;
        total += number * factor;
        at = unitEnd;
    }
    return static_cast<long long>(total);
}

std::optional<long long> ZUVDynamicStore::diskSleepMinutes() {
    if (::geteuid() != 0) return std::nullopt;
    // The spinning disks: a spin-down set for them, or their own.
    long long seconds = 0;
    // Read once, as it applies alike to each spinning disk; on a machine without one it does not
    // enter the result.
    const long long configured = configuredSpindownSeconds();
    for (const std::string &disk : zuv::folders::listFolder(host::path("/sys/block")).value_or(std::vector<std::string>{})) {
        // Solid-state drives show 0 here and are passed over.
        if (host::firstLine("/sys/block/" + disk + "/queue/rotational") != "1") continue;
        seconds = std::max(seconds, configured);
        if (driveMaySpinDown("/dev/" + disk)) seconds = std::max(seconds, 60LL);
    }
    return minutesRoundedUp(seconds);
}
