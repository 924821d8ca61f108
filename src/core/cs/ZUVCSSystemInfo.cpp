#include "core/cs/ZUVCSSystemInfo.h"

#include "platform/base/ZUVStringHelpers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

std::mutex g_rootMutex;
std::string g_root;

std::optional<std::string> readSystemFile(const char *path) {
    std::string full;
    {
        std::lock_guard<std::mutex> lock(g_rootMutex);
        full = g_root + path;
    }
    std::ifstream in(full, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The value of "Name:" in a "Name: value unit" listing such as /proc/meminfo.
std::optional<uint64_t> listedNumber(const std::string &listing, const char *name) {
    const size_t nameLength = std::strlen(name);
    for (size_t at = 0; at < listing.size();) {
        size_t end = listing.find('\n', at);
        if (end == std::string::npos) end = listing.size();
        if (listing.compare(at, nameLength, name) == 0 && at + nameLength < end && listing[at + nameLength] == ':')
            return std::strtoull(listing.c_str() + at + nameLength + 1, nullptr, 10);
        at = end + 1;
    }
    return std::nullopt;
}

// Up to three dotted numbers from the start of text ("6.1.0-13-amd64" gives 6, 1, 0).
void parseVersion(const std::string &text, uint32_t version[3]) {
    const char *cursor = text.c_str();
    for (int i = 0; i < 3; ++i) {
        char *end = nullptr;
        unsigned long number = std::strtoul(cursor, &end, 10);
        if (end == cursor) break;
        version[i] = uint32_t(number);
        if (*end != '.') break;
        cursor = end + 1;
    }
}

// The value of KEY=value in /etc/os-release form, quotes removed.
std::optional<std::string> osReleaseValue(const std::string &text, const std::string &key) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with(key + "=")) continue;
        std::string value(zuv::trimmed(line.substr(key.size() + 1)));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\''))
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return std::nullopt;
}

} // namespace

void zuvCSSystemInfoPrv_setRootFolder(const char *root) {
    std::lock_guard<std::mutex> lock(g_rootMutex);
    g_root = root ? root : "";
}

// The platform figure is the physical memory in megabytes; Linux gives MemTotal
// in kilobytes, the memory the kernel manages (slightly below the installed size).
ZUVErr zuvCSSystemInfo_getPhysicalRAMSize(uint32_t *outMegabytes) {
    if (!outMegabytes) return ZUVPLUGIN_PARAM_ERR;
    auto meminfo = readSystemFile("/proc/meminfo");
    std::optional<uint64_t> total = meminfo ? listedNumber(*meminfo, "MemTotal") : std::nullopt;
    if (!total) return ZUVPLUGIN_UNKNOWN_ERR;
    *outMegabytes = uint32_t(*total >> 10);
    return ZUVPLUGIN_NOERR;
}

// Machine figures from /proc/meminfo (kilobytes): free is MemFree, inactive and
// active are Inactive and Active. Linux has no "wired" count; its nearest is
// the memory the kernel cannot page out or reclaim: Unevictable (mlocked and
// pinned pages) plus SUnreclaim, KernelStack and PageTables.
// Process figures from /proc/self/statm (pages): resident and total program size.
ZUVErr zuvCSSystemInfo_getRAMUsage(uint64_t *outFree, uint64_t *outInactive, uint64_t *outActive,
                                   uint64_t *outWired, uint64_t *outResident, uint64_t *outVirtual) {
    if (outFree || outInactive || outActive || outWired) {
        auto meminfo = readSystemFile("/proc/meminfo");
        if (!meminfo) return ZUVPLUGIN_UNKNOWN_ERR;
        auto kilobytes = [&](const char *name) { return listedNumber(*meminfo, name); };
        auto free = kilobytes("MemFree"), inactive = kilobytes("Inactive"), active = kilobytes("Active");
        if (!free || !inactive || !active) return ZUVPLUGIN_UNKNOWN_ERR;
        uint64_t wired = 0;
        for (const char *name : {"Unevictable", "SUnreclaim", "KernelStack", "PageTables"})
            wired += kilobytes(name).value_or(0);
        if (outFree) *outFree = *free << 10;
        if (outInactive) *outInactive = *inactive << 10;
        if (outActive) *outActive = *active << 10;
        if (outWired) *outWired = wired << 10;
    }
    if (outResident || outVirtual) {
        auto statm = readSystemFile("/proc/self/statm");
        unsigned long long size = 0, resident = 0;
        if (!statm || std::sscanf(statm->c_str(), "%llu %llu", &size, &resident) != 2) return ZUVPLUGIN_UNKNOWN_ERR;
        const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
        if (outResident) *outResident = resident * page;
        if (outVirtual) *outVirtual = size * page;
    }
    return ZUVPLUGIN_NOERR;
}

// The platform gives the operating system's product version. Linux's nearest
// is the distribution's VERSION_ID in /etc/os-release ("12" gives 12.0.0);
// without one (rolling distributions) the kernel release stands in.
ZUVErr zuvCSSystemInfo_getSystemVersion(uint32_t *outMajor, uint32_t *outMinor, uint32_t *outBugFix) {
    if (!outMajor || !outMinor || !outBugFix) return ZUVPLUGIN_PARAM_ERR;
    uint32_t version[3] = {0, 0, 0};
    std::optional<std::string> id;
    if (auto osRelease = readSystemFile("/etc/os-release")) id = osReleaseValue(*osRelease, "VERSION_ID");
    if (id && !id->empty()) {
        parseVersion(*id, version);
    } else {
        utsname names{};
        if (uname(&names) != 0) return ZUVPLUGIN_UNKNOWN_ERR;
        parseVersion(names.release, version);
    }
    *outMajor = version[0];
    *outMinor = version[1];
    *outBugFix = version[2];
    return ZUVPLUGIN_NOERR;
}

// The platform gives the nominal processor clock. Linux's nearest is cpu0's
// highest frequency (cpufreq, in kHz); where the kernel has no cpufreq (most
// virtual machines) the "cpu MHz" of /proc/cpuinfo, the current clock, stands in.
ZUVErr zuvCSSystemInfo_getClockSpeed(uint32_t *outMHz) {
    if (!outMHz) return ZUVPLUGIN_PARAM_ERR;
    if (auto kHz = readSystemFile("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq")) {
        if (unsigned long value = std::strtoul(kHz->c_str(), nullptr, 10)) {
            *outMHz = uint32_t(value / 1000);
            return ZUVPLUGIN_NOERR;
        }
    }
    if (auto cpuinfo = readSystemFile("/proc/cpuinfo")) {
        size_t at = cpuinfo->find("cpu MHz");
        size_t colon = at == std::string::npos ? at : cpuinfo->find(':', at);
        if (colon != std::string::npos) {
            *outMHz = uint32_t(std::strtod(cpuinfo->c_str() + colon + 1, nullptr) + 0.5);
            return ZUVPLUGIN_NOERR;
        }
    }
    return ZUVPLUGIN_UNKNOWN_ERR;
}

// The processors the system has online (logical processors, as the platform counts them).
ZUVErr zuvCSSystemInfo_getCPUCoreCount(uint32_t *outCount) {
    if (!outCount) return ZUVPLUGIN_PARAM_ERR;
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    if (count < 1) return ZUVPLUGIN_UNKNOWN_ERR;
    *outCount = uint32_t(count);
    return ZUVPLUGIN_NOERR;
}

// The platform gives the model name as a string of at most 255 characters.
// Linux's nearest is the DMI product name; boards without DMI (most ARM
// machines) name their model in the device tree.
ZUVErr zuvCSSystemInfo_getMachineNameString(char *buffer, uint32_t size) {
    if (!buffer || size == 0) return ZUVPLUGIN_PARAM_ERR;
    std::memset(buffer, 0, size);
    auto name = readSystemFile("/sys/class/dmi/id/product_name");
    if (!name) name = readSystemFile("/proc/device-tree/model");
    if (!name) return ZUVPLUGIN_UNKNOWN_ERR;
    std::string model(zuv::trimmed(name->substr(0, name->find('\0'))));
    if (model.size() > 255) model.resize(255);
    if (model.size() >= size) return ZUVPLUGIN_BUFFER_TOO_SMALL_ERR;
    std::memcpy(buffer, model.data(), model.size());
    return ZUVPLUGIN_NOERR;
}
