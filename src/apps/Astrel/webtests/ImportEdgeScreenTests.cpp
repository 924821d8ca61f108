// The animation import window on a virtual display: a generated animation
// project opened through the loader script on the built script plug-in; the
// preview shows the animation's stage colour, and the window matches its
// reference picture.
#include "apps/Astrel/ImportEdgeController.h"

#include "apps/Astrel/testsupport/ImportEdgeTesting.h"
#include "core/tests/PlugInTestSupport.h"
#include "views/PlayoutPreviewView.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/web/testsupport/ZUVWebTestSupport.h"

#include <QComboBox>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

class ScreenImporter : public ImportEdgeController {
  public:
    using ImportEdgeController::ImportEdgeController;
    std::vector<std::string> alerts;

  protected:
    void alert(const QString &message, const QString &) override { alerts.push_back(message.toStdString()); }
};

} // namespace

TEST(ImportEdgeScreen, ThePreviewShowsTheOpenedAnimation) {
    using zuv::webtest::waitFor;
    ZUVProjectTimecode::fps25();
    zuv::test::EngineFixture plugIns;
    ASSERT_EQ(plugIns.loadBuilt({"JavaScriptPlugIn", "ScriptedGL"}), ZUVPLUGIN_NOERR);
    zuv::test::TempFolder temp, projects, packages;
    qputenv("TMPDIR", QByteArray::fromStdString(temp.path()));
    const std::string project = astreltest::makeEdgeProject(projects.path(), "Show", true, false);

    ScreenImporter window(packages.file("Template Package"), &plugIns.engine);
    window.move(0, 0);
    window.show();
    ASSERT_TRUE(waitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    window.windowDidBecomeKey();
    window.importTargetRepositoryPopup()->setCurrentText("Other...");
    ASSERT_TRUE(window.openPath(project)) << (window.alerts.empty() ? "" : window.alerts.front());

    // The stage colour over the preview's content.
    PlayoutPreviewView *preview = window.previewView();
    const QRect area(preview->mapTo(&window, QPoint(0, 0)), preview->size());
    const QColor stage(0, 128, 255);
    QImage picture;
    auto stagePixels = [&] {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = picture.valid(x, y) ? picture.pixelColor(x, y) : QColor();
                if (std::abs(c.red() - stage.red()) <= 6 && std::abs(c.green() - stage.green()) <= 6 &&
                    std::abs(c.blue() - stage.blue()) <= 6)
                    ++count;
            }
        return count;
    };
    // All of it once the transport strip has faded (the picture fills the pane).
    const int wanted = area.width() * area.height() * 99 / 100;
    // The preview's transport strip fades once the graphic plays.
    const bool shown = waitFor([&] {
        picture = window.screen()->grabWindow(window.winId()).toImage();
        return stagePixels() >= wanted && !preview->overlayVisible();
    });
    EXPECT_TRUE(shown) << stagePixels() << " of " << area.width() * area.height();
    std::string message;
    EXPECT_TRUE(zuv::guitest::comparePixels(
        picture, std::string(ZUV_TEST_SOURCE_DIR) + "/webtests/reference/importedge.png", &message))
        << message;
    window.close();
    qunsetenv("TMPDIR");
}
