// The support archive, from temporary roots laid out like a playout machine:
// a suite log written by a real program of the suite, a channel bundle with
// passwords, bundles with logs, crash reports and a host to profile.
#include "core/cs/ZUVCSLog.h"
#include "core/cs/ZUVCoreServicesHost.h"
#include "platform/base/ZUVFolders.h"
#include "loganalyzer/ZUVLogContainer.h"
#include "loganalyzer/ZUVLogProfile.h"
#include "core/plugin/ZUVPlugInEngine.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/devices/ZUVSystemProfile.h"
#include "apps/QuorvanePreferences/ZUVSystemProfileArchive.h"
#include "ZUVTestPaths.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVZipFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <utime.h>

// The child program started in writeSuiteLog is given this environment, so the variables SetUp
// sets with setenv reach it as well.
extern char **environ;

using zuv::test::readFile;
using zuv::test::writeFile;

namespace {

// Holds two passwords of different kinds, a hash under the user and a plain text under the output.
// The url beside the second one lets the test see that masking leaves the neighbouring elements
// alone.
const char *const kConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<config>
  <users><user><name>admin</name><password>$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHQ$ZGlnZXN0ZGlnZXN0</password></user></users>
  <outputs><output><url>rtmp://stream.example/live</url><password>streamSecret42</password></output></outputs>
</config>
)";

// Environment variables belong to the whole process, while googletest builds a new fixture for
// each test. SetUp therefore points them at this test's own folder before anything reads them.
class Archive : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("HOME", folder.file("home").c_str(), 1);
        setenv("ZUV_APPLICATIONS_ROOT", folder.file("apps").c_str(), 1);
        setenv("ZUV_HOST_ROOT", folder.file("host").c_str(), 1);
        const std::string host = folder.file("host");
        ASSERT_TRUE(writeFile(host + "/sys/class/dmi/id/product_name", "Playout 9000\n"));
        ASSERT_TRUE(writeFile(host + "/sys/class/dmi/id/sys_vendor", "Quorvane Hardware\n"));
        // Two processor blocks, which the profile must report as number_processors 2.
        ASSERT_TRUE(writeFile(host + "/proc/cpuinfo", "processor\t: 0\nmodel name\t: Test CPU @ 3.0GHz\n\n"
                                                      "processor\t: 1\nmodel name\t: Test CPU @ 3.0GHz\n"));
        ASSERT_TRUE(writeFile(host + "/proc/meminfo", "MemTotal:       16314200 kB\n"));
        ASSERT_TRUE(writeFile(host + "/etc/os-release", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"));
        // Two devices are laid out, but the test expects a single display item: the one of class
        // 0x030000 counts, the one of class 0x040300 does not.
        ASSERT_TRUE(writeFile(host + "/sys/bus/pci/devices/0000:01:00.0/class", "0x030000\n"));
        ASSERT_TRUE(writeFile(host + "/sys/bus/pci/devices/0000:01:00.0/vendor", "0x10de\n"));
        ASSERT_TRUE(writeFile(host + "/sys/bus/pci/devices/0000:01:00.0/device", "0x1c82\n"));
        ASSERT_TRUE(writeFile(host + "/sys/bus/pci/devices/0000:00:1f.3/class", "0x040300\n"));
        // Vendors start in the first column, their devices after one tab, subsystems after two.
        // The entry 1c81 stands before the wanted 1c82, so taking the vendor's first device would
        // give the wrong name.
        ASSERT_TRUE(writeFile(host + "/usr/share/misc/pci.ids",
                              "# comment\n10de  NVIDIA Corporation\n\t1c81  GP107 [GeForce GTX 1050 3GB]\n"
                              "\t1c82  GP107 [GeForce GTX 1050 Ti]\n\t\t1043 8613  Phoenix\n8086  Intel Corporation\n"));
        // Of the two host logs only system.log may reach the archive; auth.log lies in the same
        // folder to show that the folder is not copied whole.
        ASSERT_TRUE(writeFile(host + "/var/log/system.log", "system\n"));
        ASSERT_TRUE(writeFile(host + "/var/log/auth.log", "not ours\n"));
    }
    void TearDown() override {
        unsetenv("ZUV_APPLICATIONS_ROOT");
        unsetenv("ZUV_HOST_ROOT");
    }

    // Runs the suite's smallest host program, which logs through ZUVCSLog
    // into the user root's "Logs/Quorvane".
    void writeSuiteLog() {
        // The argument array of posix_spawn takes pointers to writable characters, so the
        // arguments are strings that live until the call returns, and the array ends with a null
        // pointer.
        std::string program = ZUV_HOSTCHECK_PATH, rounds = "-idleRounds", one = "1";
        char *argv[] = {program.data(), rounds.data(), one.data(), nullptr};
        pid_t pid = -1;
        // posix_spawn returns the error number itself, so 0 means that the child was started.
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
        int status = 0;
        // Waiting for the child's end makes sure that it has finished writing its log before the
        // archive is made.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // The exit status has a meaning only after a normal exit, hence WIFEXITED is asked first.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // The engine's own log file, written the way Cendro writes it.
    void writeEngineLog() {
        ASSERT_EQ(zuvCS_initHost("cendro", "", kZUVLogDebug, kZUVLogEmergency,
                                 kZUVHostFlagLogToFile | kZUVHostFlagLogSystemInfo),
                  ZUVPLUGIN_NOERR);
        // The first test looks for this text again at its very end, after the log has gone through
        // the archive and the log analyzer's profile.
        ZUVCSLogLevel(kZUVLogError, "%s", "output card lost");
        // The engine is a global of the test process, not a member of the fixture, so it is
        // released here, before the archive is made.
        ZUVPlugInEngine_free(&g_plugin_engine);
    }

    // Gives the entry names in the order the zip reports them, or an empty list when the archive
    // cannot be opened.
    std::vector<std::string> entries(const std::string &archive) {
        auto zip = ZUVZipFile::initExistingZipFileAtPath(archive);
        return zip ? zip->files() : std::vector<std::string>{};
    }

    // Both members exist before SetUp runs and last until after TearDown, so the tests can build
    // paths from them at any point.
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
};

bool contains(const std::vector<std::string> &names, const std::string &name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

// Lays out wanted files next to similar unwanted ones, makes one archive, then checks its names,
// the masking, the profile's content and finally that the log analyzer can read the result. The
// later parts use the names gathered in the first.
TEST_F(Archive, SupportZipHoldsTheProfileFirstAndTheLogsUnderLogs) {
    writeSuiteLog();
    writeEngineLog();
    const std::string dravik = roots.systemRoot() + "/Application Support/Quorvane/Dravik/Channel 1.bundle";
    ASSERT_TRUE(writeFile(dravik + "/config.xml", kConfig));
    // The file breaks off inside its password element. The test expects it to be left out
    // altogether, not copied as it is.
    ASSERT_TRUE(writeFile(dravik + "/broken.xml", "<config><password>leak"));
    ASSERT_TRUE(writeFile(dravik + "/schedule.txt", "today\n"));
    // The folders between the application and its logs are dropped: this file becomes
    // Logs/MOS/mos.log. The same inner path below Other.bundle must yield nothing.
    ASSERT_TRUE(writeFile(folder.file("apps/Borvel/Dravik.bundle/Contents/Resources/MOS/logs/mos.log"), "mos\n"));
    ASSERT_TRUE(writeFile(folder.file("apps/Astrel/Gorlan.bundle/Contents/Resources/Quenby/logs/q.log"), "q\n"));
    ASSERT_TRUE(writeFile(folder.file("apps/Other.bundle/Contents/Resources/MOS/logs/other.log"), "no\n"));
    // The ending matches in capitals too, and the file lands beside q.log in Logs/gorlan. A name
    // with a leading dot is passed over.
    ASSERT_TRUE(writeFile(folder.file("home/quenby_1.LOG"), "upper\n"));
    ASSERT_TRUE(writeFile(folder.file("home/.quenby_hidden.log"), "hidden\n"));
    ASSERT_TRUE(writeFile(roots.userRoot() + "/Preferences/Cendro.plist", "<plist/>"));
    // The two reports differ in the start of their names, and only the one beginning with ZUV
    // belongs in the archive.
    ASSERT_TRUE(writeFile(roots.userRoot() + "/Logs/DiagnosticReports/ZUVBeamDecoder_1.crash", "crash\n"));
    ASSERT_TRUE(writeFile(roots.userRoot() + "/Logs/DiagnosticReports/firefox_1.crash", "not ours\n"));

    const std::string archive = folder.file("Support.zip");
    zuv::sysprofile::ArchiveOptions options;
    // Despite its name the call has finished its work when it returns: the result is checked and
    // the archive opened right after it.
    ASSERT_TRUE(zuv::sysprofile::saveSystemProfileInBackground(archive, options));
    const std::vector<std::string> names = entries(archive);
    ASSERT_FALSE(names.empty());
    // The top folder is named after the archive without its ending, so Support.zip gives
    // "Support/". The profile has to be the first entry, not merely present.
    EXPECT_EQ(names.front(), "Support/Profile.spx");
    for (const char *name : {"Support/Logs/system.log", "Support/Logs/MOS/mos.log", "Support/Logs/gorlan/q.log",
                             "Support/Logs/gorlan/quenby_1.LOG", "Support/Preferences/Cendro.plist",
                             "Support/Dravik/Channel 1.bundle/config.xml", "Support/Dravik/Channel 1.bundle/schedule.txt",
                             "Support/Crash Reports/ZUVBeamDecoder_1.crash"})
        EXPECT_TRUE(contains(names, name)) << name;
    for (const char *name : {"Support/Logs/auth.log", "Support/Logs/MOS/other.log", "Support/Logs/gorlan/.quenby_hidden.log",
                             "Support/Dravik/Channel 1.bundle/broken.xml", "Support/Crash Reports/firefox_1.crash"})
        EXPECT_FALSE(contains(names, name)) << name;
    // The full name of the host program's log is not fixed here, so it is recognized by its
    // folder, a part of its name and its ending.
    const bool suiteLog = std::any_of(names.begin(), names.end(), [](const std::string &name) {
        return name.starts_with("Support/Logs/") && name.find("host check") != std::string::npos &&
               name.size() > 4 && name.ends_with(".log");
    });
    EXPECT_TRUE(suiteLog);

    // no entry gives a password away
    auto zip = ZUVZipFile::initExistingZipFileAtPath(archive);
    // One entry is open at a time: open by name, read, close. Searching every entry, and not just
    // the config, also catches a password that was copied under an unexpected name.
    for (const std::string &name : names) {
        ASSERT_TRUE(zip->openFileWithFilename(name)) << name;
        const std::string bytes = zip->readFile().value_or("");
        zip->closeFile();
        EXPECT_EQ(bytes.find("streamSecret42"), std::string::npos) << name;
        EXPECT_EQ(bytes.find("argon2id"), std::string::npos) << name;
        EXPECT_EQ(bytes.find("leak"), std::string::npos) << name;
    }
    // Masking must replace the text of the password element only; the element itself and the url
    // stay readable.
    ASSERT_TRUE(zip->openFileWithFilename("Support/Dravik/Channel 1.bundle/config.xml"));
    const std::string config = zip->readFile().value_or("");
    EXPECT_NE(config.find("<password>***</password>"), std::string::npos) << config;
    EXPECT_NE(config.find("rtmp://stream.example/live"), std::string::npos) << config;
    zip->closeFile();

    // the profile, in the system profiler's shape
    ASSERT_TRUE(zip->openFileWithFilename("Support/Profile.spx"));
    const auto profile = zuv::parseXMLPropertyList(zip->readFile().value_or(""));
    // The checks below index the array directly, so its size is asserted first. Position 0 holds
    // the hardware, 1 the displays and 2 the software.
    ASSERT_TRUE(profile && profile->array() && profile->array()->size() == 3);
    const zuv::Value &displays = (*profile->array())[1];
    EXPECT_EQ(*displays.find("_dataType"), zuv::Value("SPDisplaysDataType"));
    // The name is put together from pci.ids: vendor 0x10de gives the first part, device 0x1c82
    // below it the second.
    ASSERT_EQ(displays.find("_items")->size(), 1u);
    EXPECT_EQ(*(*displays.find("_items")->array())[0].find("sppci_model"),
              zuv::Value("NVIDIA Corporation GP107 [GeForce GTX 1050 Ti]"));
    const zuv::Value &software = (*(*profile->array())[2].find("_items")->array())[0];
    // This is the PRETTY_NAME of os-release; the shorter NAME in the same file would fail here.
    EXPECT_EQ(*software.find("os_version"), zuv::Value("Debian GNU/Linux 12 (bookworm)"));
    const zuv::Value &hardware = (*(*profile->array())[0].find("_items")->array())[0];
    EXPECT_EQ(*hardware.find("number_processors"), zuv::Value(2));
    EXPECT_EQ(*hardware.find("machine_name"), zuv::Value("Playout 9000"));

    // the log analyzer's zip container lists it
    auto container = ZUVLogZipContainer::initWithURL(archive);
    ASSERT_TRUE(container);
    const std::vector<std::string> listed = container->files();
    // The analyzer's own reader has to find as many files as the zip reader did, so none is
    // dropped or added.
    EXPECT_EQ(listed.size(), names.size());

    // and the shipped engine profile reads the engine's log from the archive into events
    const auto engineLog = std::find_if(names.begin(), names.end(), [](const std::string &name) {
        // The slash ties "cendro - " to the start of the file name. Names with "latest" are
        // skipped, so that the engine's log itself is picked.
        return name.starts_with("Support/Logs/") && name.find("/cendro - ") != std::string::npos &&
               name.find("latest") == std::string::npos;
    });
    ASSERT_NE(engineLog, names.end());
    ASSERT_TRUE(zip->openFileWithFilename(*engineLog));
    const std::string bytes = zip->readFile().value_or("");
    zip->closeFile();
    const auto shipped = zuv::readPropertyListFile(ZUV_LOG_ANALYZER_RESOURCES "/ZUVLogProfiles.plist");
    ASSERT_TRUE(shipped && shipped->find("profiles") && shipped->find("profiles")->isArray());
    const std::vector<zuv::Value> &profiles = *shipped->find("profiles")->array();
    const auto cendro = std::find_if(profiles.begin(), profiles.end(), [](const zuv::Value &profile) {
        // The profile is chosen by its full name, so renaming it in the shipped list fails the
        // assertion that follows.
        return profile.find("name")->toString() == "cendro 2.0.0 standard";
    });
    ASSERT_NE(cendro, profiles.end());
    // Only the events' texts are checked, so one repeated byte is enough to fill the palette.
    ZUVLogProfile engineProfile(*cendro, std::make_shared<ZUVLogColorPalette>(std::string(48, '\x40'), 16));
    std::optional<std::string> fileString;
    std::optional<double> date;
    // The profile judges the bare file name, so everything up to the last slash is cut off. The
    // fileString it fills in is handed on to parseLog.
    ASSERT_TRUE(engineProfile.fileRelevant(engineLog->substr(engineLog->rfind('/') + 1), &fileString, &date)) << *engineLog;
    // Each record is a range within bytes and not a text of its own, so bytes must stay unchanged
    // while the records are parsed.
    ZUVLogForEachRecord(engineProfile, bytes,
                        [&](ZUVLogRange range) { engineProfile.parseLog(fileString, *engineLog, nullptr, range, bytes.data()); });
    // The file is closed first and the loading second; the events are read only after both.
    engineProfile.finishedFile();
    engineProfile.finishedLoading();
    bool cardLost = false;
    // The events form a linked list through nextInProfile, and an event may have no log text,
    // hence the check before the search.
    for (ZUVLogEntry *event = engineProfile.logs(); event; event = event->nextInProfile)
        cardLost = cardLost || (event->log && event->log->find("output card lost") != std::string::npos);
    EXPECT_TRUE(cardLost) << bytes;
}

// Leaves the profile out and sets the cut-off an hour ahead, so that each file just written counts
// as too old. Logs and crash reports are then treated differently.
TEST_F(Archive, WithoutTheProfileAndWithAnOldCutOff) {
    const std::string logs = roots.userRoot() + "/Logs/Quorvane/host";
    ASSERT_TRUE(writeFile(logs + "/new.log", "new\n"));
    zuv::sysprofile::ArchiveOptions options;
    options.includeSystemProfile = false;
    // files created before a cut-off in the future are all old
    options.excludeLogsBefore = zuv::sysprofile::absoluteTimeFromUnix(double(time(nullptr)) + 3600);
    // Deleting concerns the suite's logs: new.log vanishes from the disk, while the crash report
    // is left out of the archive but stays where it is.
    options.deleteExcludedLogs = true;
    ASSERT_TRUE(writeFile(roots.userRoot() + "/Logs/DiagnosticReports/ZUVx.crash", "crash\n"));
    ASSERT_TRUE(zuv::sysprofile::saveSystemProfileInBackground(folder.file("Old.zip"), options));
    const std::vector<std::string> names = entries(folder.file("Old.zip"));
    EXPECT_FALSE(contains(names, "Old/Profile.spx"));
    EXPECT_FALSE(contains(names, "Old/Logs/host/new.log"));
    EXPECT_FALSE(contains(names, "Old/Crash Reports/ZUVx.crash"));
    struct stat info;
    // A stat that fails shows here that the file is gone.
    EXPECT_NE(stat((logs + "/new.log").c_str(), &info), 0);                                       // deleted
    EXPECT_EQ(stat((roots.userRoot() + "/Logs/DiagnosticReports/ZUVx.crash").c_str(), &info), 0); // kept
}

// Covers the three outcomes: vendor and device known, only the vendor known, neither known.
TEST(SystemProfile, PCIDevicesAreNamedThroughPciIds) {
    const std::string ids = "10de  NVIDIA Corporation\n\t1c82  GP107\n1002  AMD\n\t1c82  Other\n";
    EXPECT_EQ(zuv::systemprofile::pciDeviceName(ids, 0x10de, 0x1c82), "NVIDIA Corporation GP107");
    // The device number 1c82 stands under both vendors, so the search has to stay within the lines
    // of the vendor asked for.
    EXPECT_EQ(zuv::systemprofile::pciDeviceName(ids, 0x1002, 0x1c82), "AMD Other");
    // An unknown device keeps the vendor's name and adds both numbers as four hexadecimal digits,
    // so 0x0001 becomes 0001.
    EXPECT_EQ(zuv::systemprofile::pciDeviceName(ids, 0x1002, 0x0001), "AMD 1002:0001");
    // With no vendor line either, only the two numbers remain.
    EXPECT_EQ(zuv::systemprofile::pciDeviceName(ids, 0x1234, 0x0001), "1234:0001");
}
