// The about panel on a virtual display: its header from the main bundle's
// version, its credits page coloured through "zuv", and links that would open
// a window going to the browser.
#include "platform/web/testsupport/ZUVWebTestSupport.h"
#include "guikit2/ZUVGK2AboutPanel.h"
#include "guikit2/ZUVGUIKit2.h"
#include "platform/web/ZUVWebView.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QMetaMethod>
#include <QTimer>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using zuv::webtest::evaluate;
using zuv::webtest::waitFor;

namespace {

// The program's main bundle, with its version, before anything reads it.
const bool mainBundleReady = [] {
    // mkdtemp replaces the X's in place, so the pattern must be a writable array, and the returned
    // pointer refers to that same array.
    char pattern[] = "/tmp/zuv-about-XXXXXX";
    const char *folder = mkdtemp(pattern);
    // Nothing can be asserted here, before any test runs; the false is kept and checked by the
    // panel test that needs the version.
    if (!folder) return false;
    const std::string contents = std::string(folder) + "/Astrel.bundle/Contents";
    std::filesystem::create_directories(contents + "/Resources");
    // The stream is a temporary, closed at the end of this statement, so the plist is complete on
    // disk before the variable names the bundle.
    std::ofstream(contents + "/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleVersion</key><string>3.5.2.B4.1234</string></dict></plist>\n";
    // The 1 overwrites a value inherited from the environment; setenv copies the text, so the
    // temporary string may go.
    setenv("ZUV_MAIN_BUNDLE", (std::string(folder) + "/Astrel.bundle").c_str(), 1);
    return true;
}();

// Written with the commas and spaces of a computed style's colour, since the results are compared
// as text: QColor(1, 2, 3) gives "rgb(1, 2, 3)". Alpha is left out.
QString css(const QColor &c) { return QString("rgb(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue()); }

} // namespace

TEST(PanelView, SplitsTheVersionIntoTheLabelAndTheBadge) {
    ZUVGUIKit2::enterGUIKit2();
    struct Case {
        const char *version, *longLabel, *shortLabel;
        const QImage *badge;
    };
    const Case cases[] = {
        {"3.5.2.B4.1234", "Astrel | 3.5.2 (Build: B4|1234)", "Astrel | 3.5.2", &zuvGK2Image_betaIcon},
        {"3.5.2", "Astrel | 3.5.2", "Astrel | 3.5.2", nullptr},
        {"3.5.2.RC1.77", "Astrel | 3.5.2 (Build: RC1|77)", "Astrel | 3.5.2", &zuvGK2Image_RCIcon},
        {"3.5.2.A2.9", "Astrel | 3.5.2 (Build: A2|9)", "Astrel | 3.5.2", &zuvGK2Image_alphaIcon},
        {"3.5.2.X7.9", "Astrel | 3.5.2 (Build: X7|9)", "Astrel | 3.5.2", nullptr},
        {"1.2.3.4", "Astrel | 1.2.3.4", "Astrel | 1.2.3.4", nullptr},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ZUVGK2PanelView::labelText("Astrel", c.version, false), c.longLabel) << c.version;
        EXPECT_EQ(ZUVGK2PanelView::labelText("Astrel", c.version, true), c.shortLabel) << c.version;
        const QImage badge = ZUVGK2PanelView::badgeForVersion(c.version);
        if (c.badge) {
            // Two null images compare equal, so an expected icon that failed to load would
            // otherwise pass the next check.
            EXPECT_FALSE(c.badge->isNull());
            EXPECT_EQ(badge, *c.badge) << c.version;
        } else {
            EXPECT_TRUE(badge.isNull()) << c.version;
        }
    }
}

TEST(AboutScriptObject, AnswersOnlyTheTwoColours) {
    ZUVGK2AboutScriptObject zuv;
    EXPECT_EQ(zuv.getColor("background").toString().toStdString(),
              zuv::webRepresentation(zuv::gui::toColor(ZUVGUIKit2::windowBackgroundColor())));
    EXPECT_EQ(zuv.getColor("text").toString().toStdString(),
              zuv::webRepresentation(zuv::gui::toColor(ZUVGUIKit2::controlTextColor())));
    // Any other name is answered with an invalid variant, not with a default colour.
    EXPECT_FALSE(zuv.getColor("highlight").isValid());
    // Scripts see getColor and none of the object's other methods.
    const QMetaObject *meta = zuv.metaObject();
    // Starting at methodOffset skips what QObject itself declares, such as deleteLater.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        EXPECT_EQ(meta->method(i).name(), "getColor");
}

TEST(AboutPanel, ShowsTheProgramAndItsCreditsInTheThemeColours) {
    ASSERT_TRUE(mainBundleReady);
    QCoreApplication::setApplicationName("Astrel");
    auto panel = ZUVGK2AboutPanel::create();
    QWidget *window = panel->window();
    ASSERT_TRUE(window) << panel->loadError();
    EXPECT_EQ(window->windowTitle(), "About Astrel");
    auto *header = window->findChild<ZUVGK2PanelView *>();
    ASSERT_TRUE(header && header->label() && header->icon() && header->zuvLogo());
    EXPECT_EQ(header->label()->text(), "Astrel | 3.5.2 (Build: B4|1234)");
    header->setShortVersion(true);
    EXPECT_EQ(header->label()->text(), "Astrel | 3.5.2");
    // QImage equality also compares the pixel format, which the trip through a pixmap can change,
    // so both sides are converted first.
    EXPECT_EQ(header->icon()->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
              zuvGK2Image_betaIcon.convertToFormat(QImage::Format_ARGB32));
    EXPECT_FALSE(header->zuvLogo()->pixmap().isNull());

    zuv::gui::WebView *credits = panel->creditsView();
    ASSERT_TRUE(credits);
    EXPECT_TRUE(credits->isHidden()) << "hidden until the page has loaded";
    panel->showWindow();
    ASSERT_TRUE(waitFor([&] { return !credits->isHidden(); }));
    EXPECT_EQ(credits->url().fileName(), "Credits.html");
    const QString background = css(ZUVGUIKit2::windowBackgroundColor());
    // Polled, because the page may be shown before its colours are set. The text colour below is
    // read once and relies on this wait.
    EXPECT_TRUE(waitFor([&] {
        return evaluate(credits->page(), "getComputedStyle(document.body).backgroundColor").toString() == background;
    }));
    EXPECT_EQ(evaluate(credits->page(), "getComputedStyle(document.body).color").toString(),
              css(ZUVGUIKit2::controlTextColor()));

    // Links that open a window: web and mail addresses go to the browser, others nowhere.
    std::vector<QUrl> opened;
    zuv::gui::setDefaultBrowserHook([&](const QUrl &url) {
        opened.push_back(url);
        return true;
    });
    const int windowsBefore = int(QApplication::topLevelWidgets().size());
    // The file address goes first: were it passed on, it would stand in the list ahead of the
    // other two and the comparison would fail. The trailing 0 makes the script's result a plain
    // number instead of what window.open returns.
    for (const char *address : {"file:///etc/hostname", "https://www.qt.io/", "mailto:desk@example.org"})
        evaluate(credits->page(), QString("window.open('%1', '_blank'); 0").arg(address));
    EXPECT_TRUE(waitFor([&] { return opened.size() == 2; }));
    // The hook refers to the local list, so it must be removed before the test returns.
    zuv::gui::setDefaultBrowserHook(nullptr);
    EXPECT_EQ(opened, (std::vector<QUrl>{QUrl("https://www.qt.io/"), QUrl("mailto:desk@example.org")}));
    EXPECT_EQ(credits->url().fileName(), "Credits.html");
    EXPECT_EQ(int(QApplication::topLevelWidgets().size()), windowsBefore);
    EXPECT_TRUE(window->isVisible());
}

TEST(AboutPanel, ItsModalRunEndsWhenTheWindowCloses) {
    bool closed = false;
    // Queued before the blocking call below, so it fires inside the modal run's own event loop.
    QTimer::singleShot(0, [&] {
        // The timer may fire before the dialog is the active modal widget, hence the wait.
        waitFor([] { return QApplication::activeModalWidget() != nullptr; });
        if (QWidget *modal = QApplication::activeModalWidget()) {
            // Only the prefix is checked, as the application name depends on whether the test
            // above ran in this process.
            EXPECT_TRUE(modal->windowTitle().startsWith("About "));
            closed = modal->close();
        }
    });
    ZUVGUIKit2::showAboutPanelForWindow(nullptr);
    // Stays false if no modal window appeared or if it refused to close.
    EXPECT_TRUE(closed);
}
