/*
 * Checks the system figures against files of the test's own making. FakeMachine points the
 * functions at a temporary root, and a test writes there just the files that the call should need,
 * so a missing file proves a fallback, an error or that the file was not asked for. The root is
 * one setting for the whole process, so the machine created last is the one in force. The final
 * test runs without a FakeMachine and can check only rough bounds.
 */
#include "core/cs/ZUVCSSystemInfo.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A machine of the test's own: /proc and /sys files below a temporary root.
class FakeMachine {
  public:
    FakeMachine() { zuvCSSystemInfoPrv_setRootFolder(root.path().c_str()); }
    // Null goes back to the real root. The body of the destructor runs before the member root is
    // destroyed, so the setting is reset before the folder goes away.
    ~FakeMachine() { zuvCSSystemInfoPrv_setRootFolder(nullptr); }
    // ASSERT_TRUE returns from this function only. If writing fails, the test is marked as failed
    // but carries on.
    void file(const std::string &path, const std::string &text) { ASSERT_TRUE(zuv::test::writeFile(root.path() + path, text)); }

    zuv::test::TempFolder root;
};

// "Active(anon)" and "Inactive" resemble "Active", so a search that ignores where a name starts or
// ends would pick the wrong figure.
const char *const kMeminfo = "MemTotal:       24682156 kB\n"
                             "MemFree:        19404980 kB\n"
                             "Active:          1510216 kB\n"
                             "Inactive:        3314688 kB\n"
                             "Active(anon):        448 kB\n"
                             "Unevictable:       22116 kB\n"
                             "KernelStack:        1000 kB\n"
                             "PageTables:         2000 kB\n"
                             "SUnreclaim:         3000 kB\n";

TEST(SystemInfo, MemoryFiguresComeFromMeminfoAndStatm) {
    FakeMachine machine;
    machine.file("/proc/meminfo", kMeminfo);
    // The first number is the total size and the second the resident size, both counted in pages
    // and not in bytes.
    machine.file("/proc/self/statm", "2500 1200 300 10 0 400 0\n");
    uint32_t megabytes = 0;
    ASSERT_EQ(zuvCSSystemInfo_getPhysicalRAMSize(&megabytes), ZUVPLUGIN_NOERR);
    // Whole megabytes, rounded down: 24682156 / 1024 is 24103 and a fraction.
    EXPECT_EQ(megabytes, 24682156u / 1024);
    uint64_t free = 0, inactive = 0, active = 0, wired = 0, resident = 0, virt = 0;
    ASSERT_EQ(zuvCSSystemInfo_getRAMUsage(&free, &inactive, &active, &wired, &resident, &virt), ZUVPLUGIN_NOERR);
    EXPECT_EQ(free, 19404980ull * 1024);
    EXPECT_EQ(inactive, 3314688ull * 1024);
    EXPECT_EQ(active, 1510216ull * 1024); // "Active(anon)" is another figure
    // Wired memory is the sum of Unevictable, KernelStack, PageTables and SUnreclaim: 28116 kB.
    EXPECT_EQ(wired, (22116ull + 1000 + 2000 + 3000) * 1024);
    const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    EXPECT_EQ(resident, 1200 * page);
    EXPECT_EQ(virt, 2500 * page);
}

TEST(SystemInfo, ResidentAloneAsksOnlyTheProcess) {
    FakeMachine machine; // no /proc/meminfo: asking the machine would fail
    machine.file("/proc/self/statm", "10 7 0 0 0 0 0\n");
    uint64_t resident = 0;
    // A null output means the figure is not wanted, and a source is read only if one of its
    // figures is.
    ASSERT_EQ(zuvCSSystemInfo_getRAMUsage(nullptr, nullptr, nullptr, nullptr, &resident, nullptr), ZUVPLUGIN_NOERR);
    EXPECT_EQ(resident, 7 * uint64_t(sysconf(_SC_PAGESIZE)));
    uint64_t free = 0;
    EXPECT_EQ(zuvCSSystemInfo_getRAMUsage(&free, nullptr, nullptr, nullptr, nullptr, nullptr), ZUVPLUGIN_UNKNOWN_ERR);
    // and the machine alone does not read the process file
    FakeMachine other;
    // This second machine has taken over the root. It has meminfo but no statm, the reverse of the
    // first.
    other.file("/proc/meminfo", kMeminfo);
    EXPECT_EQ(zuvCSSystemInfo_getRAMUsage(&free, nullptr, nullptr, nullptr, nullptr, nullptr), ZUVPLUGIN_NOERR);
}

TEST(SystemInfo, MachineNameMustBeShorterThanTheBuffer) {
    FakeMachine machine;
    machine.file("/sys/class/dmi/id/product_name", "Standard PC\n");
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    const uint32_t length = uint32_t(std::strlen("Standard PC"));
    // The name has 11 characters, so 11 bytes lack room for the terminator and 12 are enough. The
    // line break at the end of the file is not part of the name.
    EXPECT_EQ(zuvCSSystemInfo_getMachineNameString(buffer, length), ZUVPLUGIN_BUFFER_TOO_SMALL_ERR);
    ASSERT_EQ(zuvCSSystemInfo_getMachineNameString(buffer, length + 1), ZUVPLUGIN_NOERR);
    EXPECT_STREQ(buffer, "Standard PC");
    // A size of 0 is a wrong argument, not a buffer that is too small.
    EXPECT_EQ(zuvCSSystemInfo_getMachineNameString(buffer, 0), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSSystemInfo_getMachineNameString(nullptr, 8), ZUVPLUGIN_PARAM_ERR);
}

TEST(SystemInfo, MachineNameFallsBackToTheDeviceTreeAndElseFails) {
    FakeMachine machine;
    char buffer[64];
    EXPECT_EQ(zuvCSSystemInfo_getMachineNameString(buffer, sizeof buffer), ZUVPLUGIN_UNKNOWN_ERR);
    // The explicit length, 22 characters and a zero, puts the zero into the file, as device tree
    // texts end with one and not with a line break.
    machine.file("/proc/device-tree/model", std::string("Raspberry Pi 4 Model B\0", 23));
    ASSERT_EQ(zuvCSSystemInfo_getMachineNameString(buffer, sizeof buffer), ZUVPLUGIN_NOERR);
    EXPECT_STREQ(buffer, "Raspberry Pi 4 Model B");
}

TEST(SystemInfo, VersionFromOsReleaseElseTheKernel) {
    struct Case {
        // The value may stand in double quotes, single quotes or none. Its parts are read as
        // numbers, so "22.04" gives minor 4.
        const char *osRelease;
        uint32_t major, minor, bugFix;
    } cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n", 12, 0, 0},
        {"VERSION_ID=22.04\n", 22, 4, 0},
        {"VERSION_ID='3.19.1'\n", 3, 19, 1},
    };
    for (const Case &c : cases) {
        FakeMachine machine;
        machine.file("/etc/os-release", c.osRelease);
        // Starting at 99 shows that parts missing from the file are set to 0 and not left alone:
        // "12" gives 12, 0, 0.
        uint32_t major = 99, minor = 99, bugFix = 99;
        ASSERT_EQ(zuvCSSystemInfo_getSystemVersion(&major, &minor, &bugFix), ZUVPLUGIN_NOERR);
        EXPECT_EQ(major, c.major) << c.osRelease;
        EXPECT_EQ(minor, c.minor) << c.osRelease;
        EXPECT_EQ(bugFix, c.bugFix) << c.osRelease;
    }
    FakeMachine rolling;
    // There is no VERSION_ID, and VERSION_CODENAME must not be taken for it.
    rolling.file("/etc/os-release", "NAME=Debian\nVERSION_CODENAME=trixie\n");
    uint32_t major = 0, minor = 0, bugFix = 0;
    ASSERT_EQ(zuvCSSystemInfo_getSystemVersion(&major, &minor, &bugFix), ZUVPLUGIN_NOERR);
    EXPECT_GT(major, 0u); // the kernel's release
    EXPECT_EQ(zuvCSSystemInfo_getSystemVersion(&major, nullptr, &bugFix), ZUVPLUGIN_PARAM_ERR);
}

TEST(SystemInfo, ClockFromCpufreqElseCpuinfo) {
    FakeMachine machine;
    uint32_t mhz = 0;
    EXPECT_EQ(zuvCSSystemInfo_getClockSpeed(&mhz), ZUVPLUGIN_UNKNOWN_ERR);
    machine.file("/proc/cpuinfo", "processor\t: 0\ncpu MHz\t\t: 2096.512\n");
    ASSERT_EQ(zuvCSSystemInfo_getClockSpeed(&mhz), ZUVPLUGIN_NOERR);
    // 2096.512 is rounded to the nearest whole number and not cut off.
    EXPECT_EQ(mhz, 2097u);
    // This file counts in kHz, so 3600000 gives 3600. cpuinfo is still there with its own figure,
    // which shows that cpufreq comes first.
    machine.file("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "3600000\n");
    ASSERT_EQ(zuvCSSystemInfo_getClockSpeed(&mhz), ZUVPLUGIN_NOERR);
    EXPECT_EQ(mhz, 3600u);
    EXPECT_EQ(zuvCSSystemInfo_getClockSpeed(nullptr), ZUVPLUGIN_PARAM_ERR);
}

TEST(SystemInfo, ThisMachineAnswers) {
    uint32_t cores = 0, megabytes = 0;
    ASSERT_EQ(zuvCSSystemInfo_getCPUCoreCount(&cores), ZUVPLUGIN_NOERR);
    EXPECT_GE(cores, 1u);
    ASSERT_EQ(zuvCSSystemInfo_getPhysicalRAMSize(&megabytes), ZUVPLUGIN_NOERR);
    EXPECT_GT(megabytes, 0u);
    uint64_t resident = 0, virt = 0, free = 0;
    ASSERT_EQ(zuvCSSystemInfo_getRAMUsage(&free, nullptr, nullptr, nullptr, &resident, &virt), ZUVPLUGIN_NOERR);
    EXPECT_GT(resident, 0u);
    // The resident pages are a part of the address space, so the virtual size cannot be smaller.
    EXPECT_GE(virt, resident);
    EXPECT_EQ(zuvCSSystemInfo_getCPUCoreCount(nullptr), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSSystemInfo_getPhysicalRAMSize(nullptr), ZUVPLUGIN_PARAM_ERR);
}

} // namespace
