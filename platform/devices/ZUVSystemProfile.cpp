#include "platform/devices/ZUVSystemProfile.h"

#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVHostFiles.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/base/ZUVStringHelpers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace zuv::systemprofile {

namespace {

std::string hostFile(const std::string &path) { return host::path(path); }
std::string hostLine(const std::string &path) { return host::firstLine(path); }

// The value of "key : value" lines (cpuinfo, meminfo), each occurrence.
std::vector<std::string> fieldValues(const std::string &text, const std::string &key) {
    std::vector<std::string> values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t colon = line.find(':');
        if (colon != std::string::npos && zuv::trimmed(line.substr(0, colon)) == key)
            values.push_back(std::string(zuv::trimmed(line.substr(colon + 1))));
    }
    return values;
}

using host::osReleaseValue;

unsigned hexNumber(const std::string &text) { return unsigned(std::strtoul(text.c_str(), nullptr, 16)); }

Value dataType(const char *name, Value::Array items) {
    return Value::Dictionary{{"_dataType", name}, {"_detailLevel", 0}, {"_items", std::move(items)}};
}

Value hardware() {
    Value::Dictionary item{{"_name", "hardware_overview"}};
    const std::string product = hostLine("/sys/class/dmi/id/product_name"),
                      vendor = hostLine("/sys/class/dmi/id/sys_vendor"),
                      version = hostLine("/sys/class/dmi/id/product_version");
    item["machine_name"] = product.empty() ? "Linux PC" : product;
    item["machine_model"] = version.empty() ? product : product + " " + version;
    if (!vendor.empty()) item["machine_vendor"] = vendor;
    const std::string cpuinfo = readFileBytes(hostFile("/proc/cpuinfo")).value_or("");
    const std::vector<std::string> models = fieldValues(cpuinfo, "model name");
    if (!models.empty()) item["cpu_type"] = models.front();
    item["number_processors"] = int64_t(fieldValues(cpuinfo, "processor").size());
    const std::vector<std::string> memory = fieldValues(readFileBytes(hostFile("/proc/meminfo")).value_or(""), "MemTotal");
    if (!memory.empty()) {
        const double gigabytes = std::strtod(memory.front().c_str(), nullptr) / (1024.0 * 1024.0);
        char text[32];
        std::snprintf(text, sizeof text, "%.0f GB", gigabytes);
        item["physical_memory"] = text;
    }
    return dataType("SPHardwareDataType", {Value(std::move(item))});
}

Value displays() {
    const std::string pciIds = readFileBytes(hostFile("/usr/share/misc/pci.ids")).value_or("");
    const std::string devices = hostFile("/sys/bus/pci/devices");
    std::vector<std::string> names = folders::listFolder(devices).value_or(std::vector<std::string>{});
    std::sort(names.begin(), names.end());
    Value::Array items;
    for (const std::string &address : names) {
        const std::string folder = "/sys/bus/pci/devices/" + address;
        // class 0x03xxxx: display controllers
        if (!hostLine(folder + "/class").starts_with("0x03")) continue;
        const unsigned vendor = hexNumber(hostLine(folder + "/vendor")), device = hexNumber(hostLine(folder + "/device"));
        const std::string model = pciDeviceName(pciIds, vendor, device);
        items.emplace_back(Value::Dictionary{{"_name", model},
                                             {"sppci_model", model},
                                             {"sppci_bus", "spdisplays_pcie_device"},
                                             {"sppci_device_type", "spdisplays_gpu"},
                                             {"spdisplays_pcie_address", address}});
    }
    return dataType("SPDisplaysDataType", std::move(items));
}

Value software() {
    Value::Dictionary item{{"_name", "os_overview"}};
    std::string name = osReleaseValue("PRETTY_NAME");
    if (name.empty()) name = osReleaseValue("NAME");
    item["os_version"] = name.empty() ? "Linux" : name;
    const std::string kernel = hostLine("/proc/sys/kernel/osrelease");
    if (!kernel.empty()) item["kernel_version"] = "Linux " + kernel;
    const std::string host = hostLine("/proc/sys/kernel/hostname");
    if (!host.empty()) item["local_host_name"] = host;
    return dataType("SPSoftwareDataType", {Value(std::move(item))});
}

} // namespace

std::string pciDeviceName(const std::string &pciIds, unsigned vendor, unsigned device) {
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, "%04x", vendor);
    std::string vendorName;
    bool inVendor = false;
    std::istringstream lines(pciIds);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        if (line[0] != '\t') {
            if (inVendor) break;
            if (line.compare(0, 4, wanted) == 0 && line.size() > 6) {
                inVendor = true;
                vendorName = std::string(zuv::trimmed(line.substr(4)));
            }
            continue;
        }
        if (!inVendor || line.size() < 2 || line[1] == '\t') continue; // subsystems
        char deviceWanted[8];
        std::snprintf(deviceWanted, sizeof deviceWanted, "%04x", device);
        if (line.compare(1, 4, deviceWanted) == 0)
            return vendorName + " " + std::string(zuv::trimmed(line.substr(5)));
    }
    char numbers[32];
    std::snprintf(numbers, sizeof numbers, "%04x:%04x", vendor, device);
    return vendorName.empty() ? std::string(numbers) : vendorName + " " + numbers;
}

Value systemProfile() { return Value::Array{hardware(), displays(), software()}; }

std::string systemProfileXML() { return writeXMLPropertyList(systemProfile()).value_or(std::string()); }

} // namespace zuv::systemprofile
