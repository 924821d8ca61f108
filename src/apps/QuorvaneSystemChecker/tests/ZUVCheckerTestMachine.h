// A machine laid out for the system checker in a temporary folder: its host
// files (logind, routes, network devices, os-release), the installed
// applications, the user's folders and the simulated cards; and a delegate
// that keeps the report and hands in a prepared system profile.
#pragma once

#include "platform/media/ZUVAudioDevices.h"
#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVPropertyList.h"
#include "apps/QuorvaneSystemChecker/ZUVSystemChecker.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <cstdlib>
#include <mutex>
#include <string>

// The variables set here are process-wide, so one machine may exist at a time: the first to be
// destroyed would take the roots away from another. Members are built before the constructor body
// runs, which is why the body can already ask the folder for paths. The destructor body runs
// before the folder goes, so no variable still names a folder that has been destroyed.
class ZUVCheckerTestMachine {
  public:
    ZUVCheckerTestMachine() {
        setenv("ZUV_HOST_ROOT", folder.file("host").c_str(), 1);
        setenv("ZUV_APPLICATIONS_ROOT", folder.file("apps").c_str(), 1);
        setenv(zuv::kAudioDevicesEnvironment, "virtual", 1);
        // The value is copied before unsetenv, since the pointer getenv returned need not stay
        // valid afterwards. An unset or empty DISPLAY leaves the copy empty, and the destructor
        // then restores nothing.
        if (const char *display = std::getenv("DISPLAY")) savedDisplay_ = display;
        unsetenv("DISPLAY");
        layOutPassingMachine();
    }
    ~ZUVCheckerTestMachine() {
        unsetenv("ZUV_HOST_ROOT");
        unsetenv("ZUV_APPLICATIONS_ROOT");
        unsetenv(zuv::kAudioDevicesEnvironment);
        if (!savedDisplay_.empty()) setenv("DISPLAY", savedDisplay_.c_str(), 1);
    }

    // Plain concatenation without a separator, so the path must start with "/": "/etc/os-release"
    // becomes <folder>/host/etc/os-release.
    std::string host(const std::string &path) const { return folder.file("host") + path; }
    void write(const std::string &hostPath, const std::string &text) {
        zuv::test::writeFile(host(hostPath), text);
    }

    // Every check passes: no idle sleep, a wired first device, Debian 12,
    // the built-in sound, no legacy events.
    void layOutPassingMachine() {
        // A test changes one aspect by calling a setter again after construction; the files of the
        // other aspects stay as laid out here. Both routes are default routes, so the lower
        // metric, 100 against 600, is what puts the wired eth0 ahead of wlan0.
        write("/etc/systemd/logind.conf", "[Login]\nIdleAction=ignore\n");
        setRoutes({{"eth0", 100, true}, {"wlan0", 600, true}});
        addInterface("eth0", false);
        addInterface("wlan0", true);
        setOSRelease("debian", "Debian GNU/Linux", "12", "12.5");
    }

    struct Route {
        std::string name;
        int metric;
        bool defaultRoute;
    };
    // Replaces the whole table, so a call must name every route the test wants. {"eth0", 100,
    // true} becomes a row with destination 00000000 and metric 100; with false the destination is
    // a fixed network other than zero, so the row is no default route. The columns are separated
    // by tabs in the order of the header line.
    void setRoutes(const std::vector<Route> &routes) {
        std::string text =
            "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
        for (const Route &route : routes)
            text += route.name + "\t" + (route.defaultRoute ? "00000000" : "0002A8C0") +
                    "\t0102A8C0\t0003\t0\t0\t" + std::to_string(route.metric) + "\t00000000\t0\t0\t0\n";
        write("/proc/net/route", text);
    }
    // Interfaces add up over calls, and none is taken away again. A wireless one differs from a
    // wired one just by its additional "wireless" folder. Routes are separate: an interface gets
    // one through setRoutes.
    void addInterface(const std::string &name, bool wireless) {
        write("/sys/class/net/" + name + "/type", "1\n");
        zuv::folders::makeFolders(host("/sys/class/net/" + name + "/device"));
        if (wireless) zuv::folders::makeFolders(host("/sys/class/net/" + name + "/wireless"));
    }
    void setOSRelease(const std::string &id, const std::string &name, const std::string &versionID,
                      const std::string &debianVersion = "") {
        write("/etc/os-release", "PRETTY_NAME=\"" + name + "\"\nNAME=\"" + name + "\"\nVERSION_ID=\"" +
                                     versionID + "\"\nID=" + id + "\n");
        // Without a debianVersion the file of an earlier call stays, and the constructor has
        // already written 12.5.
        if (!debianVersion.empty()) write("/etc/debian_version", debianVersion + "\n");
    }
    // One card whose audio device carries the machine's sound.
    void setSystemSoundCard(const std::string &deviceName) {
        zuv::Value::Dictionary device{
            {"Name", deviceName}, {"OutputChannels", 2}, {"InputChannels", 2}, {"SystemDefault", true}};
        zuv::Value::Dictionary card{
            {"Name", "Card"}, {"Manufacturer", "AjaV"}, {"AudioDevices", zuv::Value::Array{device}}};
        // This list is reached through mapLibraryPath and not through host(), as it belongs to the
        // user's folders. The parent folder is made first, from the path up to its last slash. A
        // second call writes the same file again, so the list holds one card at a time.
        const std::string path =
            zuv::folders::mapLibraryPath("~/Library/Application Support/Quorvane/SimulatedCards.plist");
        zuv::folders::makeFolders(path.substr(0, path.rfind('/')));
        zuv::writePropertyListFile(path, zuv::Value::Dictionary{{"Cards", zuv::Value::Array{card}}});
    }

    zuv::test::TempFolder folder;
    zuv::test::TempRoots roots;

  private:
    std::string savedDisplay_;
};

// A system profile in the profiler's shape.
inline std::string checkerTestProfile(const std::vector<std::string> &graphics,
                                      const std::string &machineName, const std::string &machineModel) {
    // Each graphics model becomes an item of its own in the displays section, in the order given;
    // an empty list gives a section without items. The machine's name and model share the single
    // item of the hardware section. Should the profile not serialise, the result is an empty
    // string.
    zuv::Value::Array displays;
    for (const std::string &model : graphics)
        displays.emplace_back(zuv::Value::Dictionary{{"sppci_model", model}});
    zuv::Value::Array profile{
        zuv::Value::Dictionary{{"_dataType", "SPSoftwareDataType"}, {"_items", zuv::Value::Array{}}},
        zuv::Value::Dictionary{{"_dataType", "SPDisplaysDataType"}, {"_items", displays}},
        zuv::Value::Dictionary{
            {"_dataType", "SPHardwareDataType"},
            {"_items", zuv::Value::Array{zuv::Value::Dictionary{{"machine_name", machineName},
                                                                {"machine_model", machineModel}}}}}};
    return zuv::writeXMLPropertyList(profile).value_or("");
}

inline std::string passingTestProfile() {
    return checkerTestProfile({"Intel Iris"}, "Mac Pro", "MacPro6,1");
}
