// The system store on a laid-out machine: logind's idle sleep with its
// drop-ins and time spans, the service order by route metric and the
// interfaces' kinds; and keys it does not know.
#include "platform/base/ZUVDynamicStore.h"
#include "platform/base/ZUVFolders.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

namespace {

// Lays out a machine's files under a temporary folder, which ZUV_HOST_ROOT makes the store read in
// place of the real root. DISPLAY is removed so that the results do not depend on the desktop the
// tests run under.
class DynamicStore : public ::testing::Test {
  protected:
    DynamicStore() {
        setenv("ZUV_HOST_ROOT", folder.file("host").c_str(), 1);
        unsetenv("DISPLAY");
    }
    ~DynamicStore() override { unsetenv("ZUV_HOST_ROOT"); }
    void write(const std::string &path, const std::string &text) {
        ASSERT_TRUE(zuv::test::writeFile(folder.file("host") + path, text));
    }
    // A key the store does not know comes back as an empty Value here; tests that must tell the
    // two apart call copyValue themselves.
    zuv::Value value(const std::string &key) { return store->copyValue(key).value_or(zuv::Value()); }

    // Both members are built before the constructor's body sets ZUV_HOST_ROOT, so the tests count
    // on the store looking up the root when a key is read, not when it is created.
    zuv::test::TempFolder folder;
    ZUVDynamicStore::Ptr store = ZUVDynamicStore::create("Quorvane");
};

} // namespace

TEST_F(DynamicStore, TimeSpansReadAsSystemdWritesThem) {
    // A bare number is in seconds and parts add up: "1h 30min" is 3600 + 1800 = 5400. "infinity"
    // gives 0, which is distinct from the nullopt for text that is no time span.
    const std::pair<const char *, std::optional<long long>> cases[] = {{"30min", 1800},
                                                                       {"1h 30min", 5400},
                                                                       {"90", 90},
                                                                       {"2 h", 7200},
                                                                       {"1.5min", 90},
                                                                       {"infinity", 0},
                                                                       {"10 parsecs", std::nullopt},
                                                                       {"", std::nullopt},
                                                                       {"-5s", std::nullopt}};
    for (const auto &[text, seconds] : cases)
        EXPECT_EQ(ZUVDynamicStore::timeSpanSeconds(text), seconds) << text;
}

TEST_F(DynamicStore, PowerSettingsCarryLogindsIdleSleepAndNoDisplayWithoutOne) {
    const std::string key = "State:/IOKit/PowerManagement/CurrentSettings";
    // Root reads the disks' sleep too (no spinning disk here); nobody else can.
    zuv::Value::Dictionary expected{{"System Sleep Timer", 0}};
    if (::geteuid() == 0) expected["Disk Sleep Timer"] = 0;
    EXPECT_EQ(value(key), zuv::Value(expected));
    write("/usr/lib/systemd/logind.conf.d/10-vendor.conf",
          "[Login]\nIdleAction=suspend\nIdleActionSec=5min\n");
    // The timer is in minutes. The same store object sees each file written from here on, so
    // settings must be read afresh for every lookup.
    EXPECT_EQ(value(key).find("System Sleep Timer")->toInteger(), 5);
    // the same name in /etc hides the vendor's file (and its action); later names win
    write("/etc/systemd/logind.conf.d/10-vendor.conf", "[Login]\nIdleActionSec=7min\n");
    // Seven minutes are set, but with the vendor's file hidden no IdleAction is left, and a time
    // without an action counts as 0.
    EXPECT_EQ(value(key).find("System Sleep Timer")->toInteger(), 0);
    write("/etc/systemd/logind.conf.d/15-action.conf", "[Login]\nIdleAction=hibernate\n");
    // Settings merge key by key across the files: the action comes from 15-action.conf, the time
    // still from 10-vendor.conf.
    EXPECT_EQ(value(key).find("System Sleep Timer")->toInteger(), 7);
    // The "ignore" stands under another section and must not cancel the sleep. The later name's 90
    // s replaces the 7 minutes, and 1.5 minutes becomes 2.
    write("/etc/systemd/logind.conf.d/20-site.conf",
          "[Other]\nIdleAction=ignore\n[Login]\nIdleActionSec=90s\n");
    write("/etc/systemd/logind.conf", "[Login]\nIdleAction=suspend-then-hibernate\n");
    EXPECT_EQ(value(key).find("System Sleep Timer")->toInteger(), 2); // rounded up
    // Without a display the entry is absent altogether, not 0.
    EXPECT_EQ(value(key).find("Display Sleep Timer"), nullptr);
}

TEST_F(DynamicStore, ServicesAreOrderedByDefaultRouteAndMetricAndDescribeTheirDevice) {
    // A destination and mask of zero mark a default route, and the lowest bit of the flags says
    // the route is up. eth0 (metric 100) comes before wlan0 (600); docker0 has metric 0 but no
    // default route, so it follows them. down0 would win with metric 1, but its flags 0002 lack
    // the "up" bit and it is left out.
    write("/proc/net/route",
          "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\tMTU\tWindow\tIRTT\n"
          "wlan0\t00000000\t0102A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
          "docker0\t000011AC\t00000000\t0001\t0\t0\t0\t0000FFFF\t0\t0\t0\n"
          "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
          "down0\t00000000\t0102A8C0\t0002\t0\t0\t1\t00000000\t0\t0\t0\n");
    EXPECT_EQ(
        value("Setup:/Network/Global/IPv4"),
        zuv::Value(zuv::Value::Dictionary{{"ServiceOrder", zuv::Value::Array{"eth0", "wlan0", "docker0"}}}));
    // All three report the same type, so the kind has to come from the entries made below: a
    // device folder alone makes Ethernet, phy80211 beside it makes Wi-Fi, and docker0 with neither
    // is "Other" under its own name.
    for (const char *name : {"eth0", "wlan0", "docker0"})
        write(std::string("/sys/class/net/") + name + "/type", "1\n");
    zuv::folders::makeFolders(folder.file("host") + "/sys/class/net/eth0/device");
    zuv::folders::makeFolders(folder.file("host") + "/sys/class/net/wlan0/device");
    zuv::folders::makeFolders(folder.file("host") + "/sys/class/net/wlan0/phy80211");
    const struct {
        const char *name, *type, *userName;
    } interfaces[] = {
        {"eth0", "Ethernet", "Ethernet"}, {"wlan0", "IEEE80211", "Wi-Fi"}, {"docker0", "Other", "docker0"}};
    for (const auto &i : interfaces)
        EXPECT_EQ(value(std::string("Setup:/Network/Service/") + i.name + "/Interface"),
                  zuv::Value(zuv::Value::Dictionary{
                      {"DeviceName", i.name}, {"Type", i.type}, {"UserDefinedName", i.userName}}));
    // The interface name becomes part of a path, so a name with "..", an empty one and one without
    // a folder must all give no value, as must a key of an unknown kind.
    for (const char *key :
         {"Setup:/Network/Service/../../etc/Interface", "Setup:/Network/Service/eth9/Interface",
          "State:/Network/Global/IPv4", "Setup:/Network/Service//Interface"})
        EXPECT_FALSE(store->copyValue(key)) << key;
}
