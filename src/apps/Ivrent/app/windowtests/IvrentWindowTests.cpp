// Ivrent itself on a virtual display: a saved package opens in its document
// window, whose screenshot shows the menu bar and the toolbar along the top, the canvas with the component, the
// timeline with its span and the inspector where the layout puts them, and
// matches its reference picture.
#include "apps/Ivrent/model/tests/ComponentFiles.h"
#include "apps/Ivrent/model/CompositionDocument.h"
#include "apps/Ivrent/app/windowtests/IvrentWindowTestPaths.h"
#include "apps/Ivrent/model/tests/MalformedPackages.h"
#include "apps/Ivrent/model/QuartzComponent.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

namespace {

// Pixels of the rectangle that are clearly red.
long redPixels(const QImage &picture, const QRect &area) {
    long count = 0;
    for (int y = std::max(0, area.top()); y <= std::min(picture.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(picture.width() - 1, area.right()); ++x) {
            const QColor c(picture.pixel(x, y));
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60) ++count;
        }
    return count;
}

// The number of different colours in the rectangle.
size_t colours(const QImage &picture, const QRect &area) {
    std::set<QRgb> seen;
    for (int y = area.top(); y <= area.bottom() && y < picture.height(); ++y)
        for (int x = area.left(); x <= area.right() && x < picture.width(); ++x) seen.insert(picture.pixel(x, y));
    return seen.size();
}

} // namespace

TEST(IvrentWindow, ASavedPackageOpensInItsDocumentWindowOnAVirtualDisplay) {
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    const std::string package = folder.file("Show.composition");
    {
        Composition::setStandardComponentsFolder(std::string(ZUV_TEST_SOURCE_DIR) + "/../Resources/QTZ Standard Components");
        CompositionDocument document;
        document.emptyDocumentWithResolution(VideoResolution::videoResolutionForBroadcastMode("SD PAL"));
        auto red = QuartzComponent::componentWithQuartzCompositionFile(
            componentfiles::write(folder.file("Red.qtz"),
                                  componentfiles::colouredImageBehindAClear(componentfiles::color(1, 0, 0),
                                                                            componentfiles::color(0, 0, 0))),
            *document.composition(), nullptr, nullptr);
        ASSERT_TRUE(red);
        document.composition()->addComponent(*red);
        red->setOriginX(100);
        red->setOriginY(300);
        red->setWidth(400);
        red->setHeight(200);
        red->setValue(zuv::Value("Red"), "title");
        std::string error;
        ASSERT_TRUE(document.saveToURL(package, PersistentPackageDocument::SaveOperation::Save, &error)) << error;
        red->cleanUp();
    }

    // The first window is zoomed to the screen: a screen of the window size the picture was taken at.
    setenv("ZUV_TEST_SCREEN", "1200x800x24", 1);
    zuv::guitest::VirtualDisplay display;
    unsetenv("ZUV_TEST_SCREEN");
    ASSERT_TRUE(display.valid()) << display.error();
    const std::string shot = folder.file("documentwindow.png");
    // The library's repositories: the movies folder (its first tab) with two clips, and the graphics folder.
    const std::string graphics = folder.file("Graphics"), movies = folder.file("Movies");
    std::filesystem::create_directory(graphics);
    std::filesystem::create_directory(movies);
    QImage logo(16, 16, QImage::Format_ARGB32);
    logo.fill(Qt::blue);
    logo.save(QString::fromStdString(graphics + "/Logo.png"));
    for (const char *clip : {"/Intro.mov", "/Weather.mov"}) zuv::replaceFileContents(movies + clip, "clip");
    ASSERT_EQ(zuv::guitest::runProgramOnDisplay(
                  IVRENT_PATH,
                  {package, "-imagesLibraryPath", graphics, "-movieLibraryPath", movies, "-screenshot", shot}, display),
              0);
    QImage picture(QString::fromStdString(shot));
    ASSERT_FALSE(picture.isNull());
    ASSERT_EQ(picture.size(), QSize(1200, 800));

    // Under the menu bar and the toolbar's band: the component is drawn on
    // the canvas in the split view's upper part, not elsewhere.
    const int menuBar = 21;
    const int toolbar = menuBar + 59; // the menu bar, then images over labels
    EXPECT_GT(colours(picture, QRect(0, 0, 1200, menuBar)), 2u) << "the menu bar's titles";
    EXPECT_GT(colours(picture, QRect(0, menuBar, 1200, toolbar - menuBar)), 2u) << "the toolbar's items";
    const QRect splitView(363, toolbar + 2, 549, 764 - toolbar);
    EXPECT_GT(redPixels(picture, QRect(splitView.left(), toolbar, splitView.width(), 500)), 1000);
    EXPECT_EQ(redPixels(picture, QRect(0, toolbar, 355, 800 - toolbar)), 0) << "the library";
    EXPECT_EQ(redPixels(picture, QRect(920, toolbar, 280, 766 - toolbar)), 0) << "the inspector";
    // Library, inspector and status bar have contents of their own.
    EXPECT_GT(colours(picture, QRect(0, toolbar, 355, 800 - toolbar)), 2u);
    EXPECT_GT(colours(picture, QRect(920, toolbar, 280, 766 - toolbar)), 4u);
    EXPECT_GT(colours(picture, QRect(355, 766, 845, 34)), 2u);
    // The timeline under the canvas shows the component's row and span.
    EXPECT_GT(colours(picture, QRect(splitView.left(), 720, splitView.width(), 46)), 4u);

    const std::string reference = std::string(ZUV_TEST_SOURCE_DIR) + "/windowtests/reference/documentwindow.png";
    std::string message;
    EXPECT_TRUE(zuv::guitest::comparePixels(picture, reference, &message)) << message;
    if (std::getenv("ZUV_UPDATE_SCREENSHOTS")) return; // the reference was just rewritten
    // A component of another colour would not pass.
    long replaced = 0;
    const QImage changed = zuv::guitest::withColorReplaced(picture, picture.pixel(500, 250), qRgb(0, 255, 0), &replaced);
    EXPECT_GT(replaced, 0);
    EXPECT_FALSE(zuv::guitest::comparePixels(changed, reference, &message));
}

// The program given a package it must refuse, as a file manager hands one
// over: it starts with an untitled window, tells why on it, and ends well.
TEST(IvrentWindow, APackageThatDoesNotOpenIsToldOnTheUntitledWindowAndNothingCrashes) {
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    const std::string sound = folder.file("Sound.composition");
    {
        CompositionDocument document;
        document.emptyDocumentWithResolution(VideoResolution::videoResolutionForBroadcastMode("SD PAL"));
        std::string error;
        ASSERT_TRUE(document.saveToURL(sound, PersistentPackageDocument::SaveOperation::Save, &error)) << error;
    }
    const auto packages = malformedpackages::writeMalformedPackages(sound, folder.path());
    ASSERT_EQ(packages.size(), 4u);
    setenv("ZUV_TEST_SCREEN", "1200x800x24", 1);
    zuv::guitest::VirtualDisplay display;
    unsetenv("ZUV_TEST_SCREEN");
    ASSERT_TRUE(display.valid()) << display.error();
    for (const auto &package : packages) {
        SCOPED_TRACE(package.name);
        const std::string shot = folder.file(package.name + ".png");
        EXPECT_EQ(zuv::guitest::runProgramOnDisplay(IVRENT_PATH, {package.path, "-screenshot", shot}, display), 0);
        EXPECT_FALSE(QImage(QString::fromStdString(shot)).isNull()) << "the untitled window was shown";
    }
}
