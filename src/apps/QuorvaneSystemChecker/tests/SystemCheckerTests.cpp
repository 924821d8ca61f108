// The system checker's pass on laid-out machines: sleep timers, the first
// network device, card audio as system sound, the system version, graphics
// chips and model, the copy of legacy events, and the pass on its own thread.
#include "platform/base/RunLoop.h"
#include "apps/QuorvaneSystemChecker/tests/ZUVCheckerTestMachine.h"
#include "platform/base/ZUVDynamicStore.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "apps/QuorvaneSystemChecker/ZUVSystemChecker.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
// After GoogleTest: Xlib defines None.
#include <X11/Xlib.h>

#include <filesystem>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using zuv::test::writeFile;

namespace {

// Collects what a pass hands over, whole in report and piece by piece in pieces, so that the order
// of two passes can be compared. On a threaded pass the text arrives on the main thread, but
// systemProfile and systemCheckerFinished are called on the pass's thread.
class ReportDelegate : public ZUVSystemCheckerDelegate {
  public:
    void systemCheckLog(const std::string &text) override {
        // Checks the promise of log() for each piece: text reaches the delegate on the main
        // thread, whichever thread logged it.
        EXPECT_TRUE(zuv::RunLoop::isMainThread());
        report += text;
        pieces.push_back(text);
    }
    void systemCheckerFinished(ZUVSystemChecker &checker) override {
        // The counts are plain fields and are written before finished is set. As finished is
        // atomic, a main thread that sees it true also sees both counts; with the order reversed
        // it could read them too early.
        errors = checker.errors();
        warnings = checker.warnings();
        finished = true;
    }
    // A threaded pass reads this from its own thread, so profile has to be set before the pass
    // starts.
    std::optional<std::string> systemProfile() override { return profile; }

    std::string report;
    std::vector<std::string> pieces;
    std::optional<std::string> profile = passingTestProfile();
    std::atomic<bool> finished{false};
    uint32_t errors = 0, warnings = 0;
};

const std::string kStart = "Starting System Check.\n";
const std::string kDiskNote = "Not checked: disk sleep can only be read by root.\n\n";
const std::string kClean = "Finished System Check with 0 errors and 0 warnings.\n\n";

// Runs whole passes against a laid-out machine. GoogleTest builds a new fixture for each test, so
// a profile or delegate set in one test does not carry over to the next.
class Checker : public ::testing::Test {
  protected:
    // The pass on this (the main) thread; the findings between the fixed lines.
    std::string findings() {
        // A new delegate for each call, so the report and the counts that tests read afterwards
        // cover the latest pass only.
        delegate = std::make_shared<ReportDelegate>();
        delegate->profile = profile;
        auto checker = ZUVSystemChecker::create();
        checker->setDelegate(delegate);
        // On the main thread log() calls the delegate directly, so the report is complete on
        // return and no run loop has to turn.
        checker->runBackground();
        EXPECT_TRUE(delegate->finished);
        std::string report = delegate->report;
        // A search backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        EXPECT_EQ(report.rfind(kStart, 0), 0u) << report;
        // Whether the note appears depends on the user running the tests, so it is cut out and the
        // expected findings are the same for root and others. It goes before the start line does,
        // since erasing that first would shift the position just found.
        const size_t note = report.find(kDiskNote);
        if (note != std::string::npos) report.erase(note, kDiskNote.size());
        report.erase(0, kStart.size());
        // What stands before the closing line is the findings, an empty string when no check had
        // anything to say.
        const size_t closing = report.rfind("Finished System Check with ");
        EXPECT_NE(closing, std::string::npos);
        return report.substr(0, closing);
    }
    std::string closingLine() const {
        // Reads the report of the latest pass, so findings() must have run first; delegate is null
        // until then.
        return delegate->report.substr(delegate->report.rfind("Finished System Check"));
    }

    ZUVCheckerTestMachine machine;
    std::optional<std::string> profile = passingTestProfile();
    std::shared_ptr<ReportDelegate> delegate;
};

} // namespace

TEST_F(Checker, AMachineWhereEveryCheckPassesEndsWithNoErrorsAndNoWarnings) {
    EXPECT_EQ(findings(), "");
    // Root reads the disks' sleep (the laid-out machine has no spinning disk); anyone else is told it cannot.
    EXPECT_EQ(delegate->report, kStart + (::geteuid() == 0 ? "" : kDiskNote) + kClean);
    EXPECT_EQ(delegate->errors, 0u);
    EXPECT_EQ(delegate->warnings, 0u);
}

TEST_F(Checker, LogindIdleSleepIsReportedOnlyWhenItSuspendsAfterSomeMinutes) {
    const std::string message =
        "Error: \"Computer sleep\" set to %d minutes, should be set to \"Never\". You can find "
        "this setting on the \"Energy Saver\" System Preferences pane.\n\n";
    // Zero minutes stands for no finding, so the expected text is then empty. Otherwise the number
    // takes the place of %d in a copy of the message.
    auto expected = [&](int minutes) {
        std::string text = message;
        return minutes ? text.replace(text.find("%d"), 2, std::to_string(minutes)) : std::string();
    };
    // conf is the main file and dropIn, when not null, a second file whose settings win: a suspend
    // after 20 minutes is undone by an ignore. "1h 30s" is 60.5 minutes and is reported as 61.
    const struct {
        const char *conf, *dropIn;
        int minutes;
    } cases[] = {
        {"[Login]\nIdleAction=suspend\nIdleActionSec=0\n", nullptr, 0},
        {"[Login]\n#IdleAction=suspend\n", nullptr, 0},
        {"[Login]\nIdleAction=lock\nIdleActionSec=10min\n", nullptr, 0},
        {"[Login]\nIdleAction=suspend\nIdleActionSec=10min\n", nullptr, 10},
        {"[Login]\nIdleAction=hibernate\n", nullptr, 30}, // logind's default time
        {"[Login]\nIdleAction=suspend\nIdleActionSec=20min\n", "[Login]\nIdleAction=ignore\n", 0},
        {"[Login]\nIdleAction=ignore\n", "[Login]\nIdleAction=hybrid-sleep\nIdleActionSec=1h 30s\n", 61},
    };
    for (const auto &c : cases) {
        machine.write("/etc/systemd/logind.conf", c.conf);
        // Clears a drop-in left by an earlier case, which would otherwise still override this
        // case's main file.
        fs::remove_all(machine.host("/etc/systemd/logind.conf.d"));
        if (c.dropIn) machine.write("/etc/systemd/logind.conf.d/50-playout.conf", c.dropIn);
        EXPECT_EQ(findings(), expected(c.minutes)) << c.conf;
        // An idle sleep counts as one error, and no other check may add to it on this machine.
        EXPECT_EQ(delegate->errors, c.minutes ? 1u : 0u);
    }
}

TEST_F(Checker, TheScreenSaverTimeoutOfTheDisplayIsTheDisplaySleep) {
    zuv::guitest::VirtualDisplay display;
    ASSERT_TRUE(display.valid()) << display.error();
    Display *connection = XOpenDisplay(display.name().c_str());
    ASSERT_TRUE(connection);
    // The display is handed to the pass through the environment, so DISPLAY must name the virtual
    // server before findings() runs. It is unset at the end because the variable would outlive
    // this test in the process.
    setenv("DISPLAY", display.name().c_str(), 1);
    // The first number is the timeout in seconds, so 600 is reported as 10 minutes.
    XSetScreenSaver(connection, 600, 600, DefaultBlanking, DefaultExposures);
    // Xlib buffers requests. XSync sends them and waits until the server has handled them, so the
    // new timeout is in force when the pass asks for it.
    XSync(connection, False);
    EXPECT_EQ(findings(),
              "Error: \"Display sleep\" set to 10 minutes, should be set to \"Never\". You can find this "
              "setting on the \"Energy Saver\" System Preferences pane.\n\n");
    // A timeout of 0 turns the screen saver off. The interval stays at 600, which shows that it is
    // not the value reported.
    XSetScreenSaver(connection, 0, 600, DefaultBlanking, DefaultExposures);
    XSync(connection, False);
    EXPECT_EQ(findings(), "");
    XCloseDisplay(connection);
    unsetenv("DISPLAY");
}

TEST_F(Checker, TheFirstNetworkDeviceShouldBeWiredEthernet) {
    const std::string warning =
        "Warning: The first network service is \"%s\" (\"%s\"). It is strongly recommended that "
        "you select an Ethernet device as the first network service (e.g. \"Ethernet 1\"). Use "
        "the \"Set Service Order...\" option on the \"Network\" System Preferences pane to "
        "adjust the service order.\n\n";
    auto warned = [&](const std::string &user, const std::string &device) {
        std::string text = warning;
        // Fills the placeholders in turn: once the first %s is gone, the same search finds the
        // second.
        text.replace(text.find("%s"), 2, user);
        return text.replace(text.find("%s"), 2, device);
    };
    machine.addInterface("docker0", false);
    fs::remove_all(machine.host("/sys/class/net/docker0/device")); // a virtual device
    // Among default routes the lower number goes first, so eth0 at 700 loses to wlan0 at 600. At
    // 100 it still loses when its route is not the default one. With no routes there is no first
    // service and so no warning.
    const struct {
        std::vector<ZUVCheckerTestMachine::Route> routes;
        std::string expected;
    } cases[] = {
        {{{"eth0", 100, true}, {"wlan0", 600, true}}, ""},
        {{{"eth0", 700, true}, {"wlan0", 600, true}}, warned("Wi-Fi", "wlan0")},
        {{{"eth0", 100, false}, {"wlan0", 600, true}},
         warned("Wi-Fi", "wlan0")}, // the default route goes first
        {{{"docker0", 0, true}, {"eth0", 100, true}}, warned("docker0", "docker0")},
        {{}, ""},
    };
    for (const auto &c : cases) {
        machine.setRoutes(c.routes);
        EXPECT_EQ(findings(), c.expected);
        EXPECT_EQ(delegate->warnings, c.expected.empty() ? 0u : 1u);
    }
}

TEST_F(Checker, ACardDeviceAsSystemSoundIsAnErrorForEachDefault) {
    const std::string aja =
        "Error: %s is set to \"AJA Io 4K\" which appears to be an AJA device. It is strongly "
        "recommended that you do not use this device as a system audio device. You can find this "
        "setting on the \"Sound\" System Preferences pane.\n\n";
    std::string expected;
    // The errors are expected in the order in which the pass tests the defaults, because the whole
    // text is compared.
    for (const char *description :
         {"Default Audio Input", "Default Audio Output", "Default System Audio Output"})
        expected += std::string(aja).replace(aja.find("%s"), 2, description);
    // The one card turns up under all three defaults, hence three errors from a single setting.
    machine.setSystemSoundCard("AJA Io 4K");
    EXPECT_EQ(findings(), expected);
    EXPECT_EQ(delegate->errors, 3u);
    EXPECT_EQ(closingLine(), "Finished System Check with 3 errors and 0 warnings.\n\n");

    // The maker is matched with its case, so the same name in small letters passes.
    machine.setSystemSoundCard("aja Io 4K");
    EXPECT_EQ(findings(), "");

    machine.setSystemSoundCard("Blackmagic DeckLink");
    const std::string blackmagic = findings();
    EXPECT_EQ(delegate->errors, 3u);
    EXPECT_NE(blackmagic.find(
                  "Error: Default System Audio Output is set to \"Blackmagic DeckLink\" which appears to be "
                  "an Blackmagic device."),
              std::string::npos);
}

TEST_F(Checker, DebianTwelveIsTheSupportedSystem) {
    // The point release comes from debianVersion: "11" with "11.9" is reported as 11.9.0. Ubuntu's
    // "22.04" shows as 22.4.0 because each part is read as a whole number, and an empty versionID
    // leaves 0.0.0, which counts as unknown.
    const struct {
        const char *id, *name, *versionID, *debianVersion;
        std::string expected;
        uint32_t errors, warnings;
    } cases[] = {
        {"debian", "Debian GNU/Linux", "12", "12.5", "", 0, 0},
        {"debian", "Debian GNU/Linux", "11", "11.9",
         "Warning: This system is running Debian GNU/Linux 11.9.0. This version is not longer officially "
         "supported by "
         "Quorvane. It is recommended that you upgrade to 12.\n\n",
         0, 1},
        {"debian", "Debian GNU/Linux", "13", "13.1",
         "Error: This system is running Debian GNU/Linux 13.1.0. This version is not officially supported by "
         "Quorvane. "
         "It is recommended that you upgrade to 12.\n\n",
         1, 0},
        {"ubuntu", "Ubuntu", "22.04", "",
         "Error: This appears to be an unknown version of Ubuntu (22.4.0).\n\n", 1, 0},
        {"debian", "Debian GNU/Linux", "", "trixie/sid",
         "Error: This appears to be an unknown version of Debian "
         "GNU/Linux (0.0.0).\n\n",
         1, 0},
    };
    for (const auto &c : cases) {
        // Removes the point release of the case before, so that it cannot carry over to a case
        // that has none.
        fs::remove(machine.host("/etc/debian_version"));
        machine.setOSRelease(c.id, c.name, c.versionID, c.debianVersion);
        EXPECT_EQ(findings(), c.expected) << c.id << " " << c.versionID;
        EXPECT_EQ(delegate->errors, c.errors);
        EXPECT_EQ(delegate->warnings, c.warnings);
    }
}

TEST_F(Checker, UnsupportedGraphicsChipsShareOneWarningAndAPCIsNoSupportedModel) {
    // MacPro6,1 is a listed model and Intel Iris a listed chip, so only the other two chips can
    // cause text, and they share one warning.
    profile =
        checkerTestProfile({"AMD Radeon RX 6600", "Intel Iris", "Matrox G200eW"}, "Mac Pro", "MacPro6,1");
    EXPECT_EQ(findings(),
              "Warning: The following GPU(s) were detected on this system: AMD Radeon RX 6600, Matrox "
              "G200eW. As none of these are offically supported for playout, this system is therefore not "
              "recommended for running cendro.\n\n");
    EXPECT_EQ(delegate->warnings, 1u);

    // The chip is a listed one this time, which leaves the model as the sole cause of the warning.
    profile = checkerTestProfile({"Intel HD Graphics 4000"}, "Standard PC (Q35 + ICH9, 2009)",
                                 "Standard PC (Q35 + ICH9, 2009) pc-q35-7.2");
    EXPECT_EQ(findings(),
              "Warning: This \"Standard PC (Q35 + ICH9, 2009)\" with the model type \"Standard PC (Q35 + "
              "ICH9, 2009) pc-q35-7.2\" is not offically supported for playout. This system may be used to "
              "test cendro, but is not recommended as a production system.\n\n");

    // A machine that reports no model (no DMI product name) is not judged by it.
    profile = checkerTestProfile({"Intel HD Graphics 4000"}, "Linux PC", "");
    EXPECT_EQ(findings(), "");

    // No profile at all and bytes that yield no list both leave the hardware unjudged, without a
    // finding.
    for (std::optional<std::string> unreadable :
         {std::optional<std::string>(), std::optional<std::string>("not a list")}) {
        profile = unreadable;
        EXPECT_EQ(findings(), "");
    }
}

TEST_F(Checker, LegacyEventsAreCopiedOnlyIntoAMissingEventsFolder) {
    const std::string source = ZUVSystemChecker::legacyEventsSource("Borvel");
    // The mapping changes more than the leading folder: Borvel.app in the written path becomes
    // Borvel.bundle.
    EXPECT_EQ(source, machine.folder.file("apps") + "/Borvel/Borvel.bundle/Contents/Resources/Live");
    const std::string destination = ZUVSystemChecker::legacyEventsDestination("Borvel");
    EXPECT_EQ(destination, machine.roots.userRoot() + "/Application Support/Quorvane/Borvel/Events");
    // Each file holds its own name as content, so the check further down can tell that Weather.xml
    // arrived with the right text. The first three names are ones the copy leaves out.
    for (const char *name : {".DS_Store", "Live Input.plist", "dummy", "Breaking News.xml", "Weather.xml"})
        ASSERT_TRUE(writeFile(source + "/" + name, name));
    // Left out for the dot at the start of its name, before it matters how links are copied.
    fs::create_symlink("/etc/passwd", source + "/.hidden link");

    // A copy that succeeds logs nothing, so the findings stay empty although files were written.
    EXPECT_EQ(findings(), "");
    std::vector<std::string> copied;
    for (const auto &entry : fs::directory_iterator(destination))
        copied.push_back(entry.path().filename());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(copied.begin(), copied.end());
    EXPECT_EQ(copied, (std::vector<std::string>{"Breaking News.xml", "Weather.xml"}));
    EXPECT_EQ(zuv::test::readFile(destination + "/Weather.xml"), "Weather.xml");
    EXPECT_FALSE(fs::exists(ZUVSystemChecker::legacyEventsDestination("Astrel"))); // no Astrel installed

    // present, even empty: nothing is copied again
    fs::remove_all(destination);
    fs::create_directories(destination);
    EXPECT_EQ(findings(), "");
    // The source files are still in place, so a second copy would have filled the folder.
    EXPECT_TRUE(fs::is_empty(destination));
}

TEST_F(Checker, LinksAmongTheEventsAreCopiedAsLinksAndAFailedCopyIsReported) {
    const std::string source = ZUVSystemChecker::legacyEventsSource("Astrel");
    const std::string destination = ZUVSystemChecker::legacyEventsDestination("Astrel");
    // An event inside a folder shows that the copy goes down into directories.
    ASSERT_TRUE(writeFile(source + "/Show/Open.xml", "open"));
    fs::create_symlink("/etc/hostname", source + "/Linked.xml");
    EXPECT_EQ(findings(), "");
    EXPECT_EQ(zuv::test::readFile(destination + "/Show/Open.xml"), "open");
    // Asserted rather than expected, because read_symlink below throws when the path is not a
    // link.
    ASSERT_TRUE(fs::is_symlink(destination + "/Linked.xml"));
    EXPECT_EQ(fs::read_symlink(destination + "/Linked.xml"), "/etc/hostname");

    // a destination whose parent is a file cannot be made
    fs::remove_all(machine.roots.userRoot() + "/Application Support/Quorvane/Astrel");
    // The file stands where the folder holding Events would be. The destination is therefore still
    // missing, the copy goes ahead, and creating its folder fails.
    ASSERT_TRUE(writeFile(machine.roots.userRoot() + "/Application Support/Quorvane/Astrel", "a file"));
    EXPECT_EQ(findings(),
              "Could not create events folder at " + destination + " due to error Not a directory");
    // The failure goes through log() and not finding(), so it is in the report but in neither
    // count.
    EXPECT_EQ(delegate->errors + delegate->warnings, 0u);
}

TEST_F(Checker, APassOnItsOwnThreadHandsTheReportToTheMainThreadInOrder) {
    // The card gives the pass several findings, so there is an order of pieces to compare.
    machine.setSystemSoundCard("AJA Io 4K");
    auto threaded = std::make_shared<ReportDelegate>();
    ZUVSystemChecker::runWithDelegate(threaded);
    // Waits for both signs, since finished is set from the pass's thread while text may still be
    // queued. The closing line is the last text logged, so once it has arrived the earlier pieces
    // have too.
    ASSERT_TRUE(zuv::test::waitUntil([&] {
        // Qt runs the main run loop's pass when it is about to block, which
        // processEvents alone never is
        QCoreApplication::processEvents();
        zuv::RunLoop::main()->run(zuv::RunLoop::DefaultMode, 0);
        return threaded->finished && threaded->report.find("Finished System Check") != std::string::npos;
    }));
    EXPECT_EQ(threaded->errors, 3u);
    // A second pass over the same machine, now on the main thread, supplies the pieces to compare
    // with: queued delivery must give the same pieces in the same order as direct calls.
    findings();
    EXPECT_EQ(threaded->pieces, delegate->pieces);
}

// Spinning disks set to spin down (by hdparm's configuration, which root
// applies to them) are an error; disks that do not spin are not judged.
TEST_F(Checker, RootReadsWhetherTheSpinningDisksGoToSleep) {
    machine.write("/etc/hdparm.conf", "/dev/sda {\n\tspindown_time = 120\n}\n");
    // vda is marked as not rotating, so at first there is no disk to judge, although a spin-down
    // time is configured for sda.
    machine.write("/sys/block/vda/queue/rotational", "0\n");
    const std::string error = "Error: \"Put hard disk(s) to sleep when possible\" is \"On\", should be \"Off\". You "
                              "can find this setting on the \"Energy Saver\" System Preferences pane.\n\n";
    // Without root the pass writes the note in place of a verdict. findings() strips that note, so
    // the raw report is searched for it.
    if (::geteuid() != 0) {
        EXPECT_EQ(findings(), "");
        EXPECT_NE(delegate->report.find(kDiskNote), std::string::npos) << "only root may read the disks";
        return;
    }
    EXPECT_EQ(ZUVDynamicStore::diskSleepMinutes(), 0) << "no spinning disk";
    EXPECT_EQ(findings(), "");
    // Now sda counts as a spinning disk, and the time configured for it at the top takes effect.
    machine.write("/sys/block/sda/queue/rotational", "1\n");
    // 120 times five seconds is 600 seconds, or 10 minutes.
    EXPECT_EQ(ZUVDynamicStore::diskSleepMinutes(), 10) << "120 steps of five seconds";
    EXPECT_EQ(findings(), error);
    EXPECT_EQ(delegate->errors, 1u);
    EXPECT_EQ(delegate->report.find(kDiskNote), std::string::npos);
    // A spin-down time of 0 means that the disk is not put to sleep, so the error goes away
    // although the disk still spins.
    machine.write("/etc/hdparm.conf", "/dev/sda {\n\tspindown_time = 0\n}\n");
    EXPECT_EQ(findings(), "");
}
