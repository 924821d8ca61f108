// The checker's window: offscreen, a pass fills the report tab and stops the
// indicator; on a virtual display the program's window on a laid-out machine
// matches its reference screenshot.
#include "apps/QuorvaneSystemChecker/AppDelegate.h"
#include "platform/base/RunLoop.h"
#include "apps/QuorvaneSystemChecker/tests/ZUVCheckerTestMachine.h"
#include "guikit2/ZUVGK2TextView.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "apps/QuorvaneSystemChecker/tests/SystemCheckerTestPaths.h"

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <unistd.h>

TEST(CheckerWindow, APassFillsTheReportTabAndStopsTheIndicator) {
    ZUVCheckerTestMachine machine;
    auto delegate = std::make_shared<AppDelegate>();
    delegate->systemProfileSource = [] { return std::optional<std::string>(passingTestProfile()); };
    bool finished = false;
    delegate->onFinished = [&] { finished = true; };
    EXPECT_TRUE(delegate->progress()->isHidden());
    delegate->performSystemCheck();
    EXPECT_EQ(delegate->selectedTabIdentifier(), "syscheck");
    EXPECT_FALSE(delegate->progress()->isHidden());
    EXPECT_EQ(delegate->progress()->maximum(), 0); // spinning
    ASSERT_TRUE(zuv::test::waitUntil([&] {
        // Qt runs the main run loop's pass when it is about to block, which
        // processEvents alone never is
        QCoreApplication::processEvents();
        zuv::RunLoop::main()->run(zuv::RunLoop::DefaultMode, 0);
        return finished;
    })) << "the report so far: " << delegate->systemCheckLogView()->toPlainText().toStdString();
    EXPECT_TRUE(delegate->progress()->isHidden());
    // Root reads the disks' sleep (the laid-out machine has no spinning disk); anyone else is told it cannot.
    EXPECT_EQ(delegate->systemCheckLogView()->toPlainText().toStdString(),
              std::string("Starting System Check.\n") +
                  (::geteuid() == 0 ? "" : "Not checked: disk sleep can only be read by root.\n\n") +
                  "Finished System Check with 0 errors and 0 warnings.\n\n");
}

TEST(CheckerWindow, TheProgramOnAVirtualDisplayMatchesItsReference) {
    ZUVCheckerTestMachine machine;
    machine.setSystemSoundCard("AJA Io 4K");
    machine.setOSRelease("debian", "Debian GNU/Linux", "11", "11.9");
    machine.write("/sys/class/dmi/id/product_name", "Standard PC\n");
    zuv::guitest::VirtualDisplay display;
    ASSERT_TRUE(display.valid()) << display.error();
    const std::string shot = machine.folder.file("syscheck.png");
    ASSERT_EQ(zuv::guitest::runProgramOnDisplay(QUORVANE_SYSTEM_CHECKER_PATH, {"-screenshot", shot}, display),
              0);
    QImage picture(QString::fromStdString(shot));
    ASSERT_FALSE(picture.isNull());
    std::string message;
    // Root's report has no line on the disks' sleep (the machine has no spinning disk).
    const std::string reference = ::geteuid() == 0 ? "/tests/reference/syscheck-root.png" : "/tests/reference/syscheck.png";
    EXPECT_TRUE(zuv::guitest::comparePixels(picture, std::string(ZUV_TEST_SOURCE_DIR) + reference, &message))
        << message;
}
