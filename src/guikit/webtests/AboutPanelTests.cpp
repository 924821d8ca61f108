// The kit's about panel on a virtual display: its title, its credits page,
// links that would open a window going to the browser (web and mail
// addresses only), and its modal run ending when the window closes.
#include "platform/web/testsupport/ZUVWebTestSupport.h"
#include "guikit/ZUVAboutPanel.h"
#include "guikit/ZUVGUIResources.h"
#include "platform/web/ZUVWebView.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <functional>

using zuv::webtest::evaluate;
using zuv::webtest::waitFor;

TEST(AboutPanel, ANewWindowLinkGoesToTheBrowserAndLeavesThePanelAsItIs) {
    QCoreApplication::setApplicationName("Foo");
    std::vector<QUrl> opened;
    // Stands in for the browser: it notes each address and answers that it was taken.
    zuv::gui::setDefaultBrowserHook([&](const QUrl &url) {
        opened.push_back(url);
        return true;
    });
    QString title, pageBefore, pageAfter;
    bool stillShown = false;
    int windowsBefore = 0, windowsAfter = 0;
    // Showing the panel blocks in its modal run, so everything that needs the open panel is queued
    // beforehand and runs inside that loop. The results go to outer variables, checked after the
    // run.
    QTimer::singleShot(0, [&] {
        waitFor([] { return QApplication::activeModalWidget() != nullptr; });
        QWidget *modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        title = modal->windowTitle();
        auto *credits = modal->findChild<zuv::gui::WebView *>();
        ASSERT_NE(credits, nullptr);
        EXPECT_TRUE(waitFor([&] { return !credits->isHidden(); })) << "shown once the page has loaded";
        pageBefore = credits->url().fileName();
        windowsBefore = int(QApplication::topLevelWidgets().size());
        // The file and the script address must be dropped, and the other two passed on in this
        // order. The closing "0" gives each script a plain number as its result in place of a
        // window object.
        for (const char *address : {"file:///etc/hostname", "https://www.qt.io/", "javascript:1", "mailto:desk@example.org"})
            evaluate(credits->page(), QString("window.open('%1', '_blank'); 0").arg(address));
        // Waits for the two expected addresses, then a further 200 ms, as a wrongly passed address
        // could arrive after them.
        waitFor([&] { return opened.size() == 2; });
        waitFor([] { return false; }, 200); // no late requests either
        pageAfter = credits->url().fileName();
        windowsAfter = int(QApplication::topLevelWidgets().size());
        stillShown = modal->isVisible();
        modal->close();
    });
    ZUVGUIResources::sharedResources().showAboutPanelForWindow(nullptr);
    // The hook refers to the local list of addresses, so it must be gone before this function
    // returns.
    zuv::gui::setDefaultBrowserHook(nullptr);

    EXPECT_EQ(title, "About Foo");
    EXPECT_EQ(pageBefore, "Credits.html");
    EXPECT_EQ(opened, (std::vector<QUrl>{QUrl("https://www.qt.io/"), QUrl("mailto:desk@example.org")}));
    EXPECT_EQ(pageAfter, "Credits.html");
    EXPECT_EQ(windowsAfter, windowsBefore);
    EXPECT_TRUE(stillShown);
}

TEST(AboutPanel, FreesItselfWhenItsWindowCloses) {
    QTimer::singleShot(0, [] {
        waitFor([] { return QApplication::activeModalWidget() != nullptr; });
        if (QWidget *modal = QApplication::activeModalWidget()) modal->close();
    });
    // The guarded pointer turns null when the panel is deleted, which lets the test watch the
    // deletion without owning the panel.
    QPointer<ZUVAboutPanel> panel = ZUVAboutPanel::showForWindow(nullptr);
    ASSERT_FALSE(panel.isNull()); // answered once the run has ended, freed soon after
    EXPECT_FALSE(panel->window()->isVisible());
    // Deferred deletions normally wait for an event loop; naming the event type carries them out
    // here.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(panel.isNull());
}
