// The web view on a virtual display: a page from a file, an object published
// to its scripts, new-window requests handed to the owner, the browser hook.
#include "platform/web/testsupport/ZUVWebTestSupport.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/web/ZUVWebView.h"

#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <fstream>

using zuv::gui::WebView;

using zuv::webtest::evaluate;
using zuv::webtest::waitFor;

namespace {

// Turns the asynchronous script call into a plain one by running the event loop until the callback
// has stored the value. The result stays invalid if the wait times out first.
QVariant evaluate(WebView &view, const QString &script) {
    QVariant result;
    bool done = false;
    view.page()->runJavaScript(script, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    waitFor([&] { return done; });
    return result;
}

// Q_OBJECT in a .cpp file is the reason for the .moc include at the end.
class Answerer : public QObject {
    Q_OBJECT
  public:
    // Q_INVOKABLE puts the method into the meta-object, which is how the channel finds it and
    // offers it to scripts.
    Q_INVOKABLE QString twice(const QString &text) const { return text + text; }
};

class WebViewTest : public ::testing::Test {
  protected:
    zuv::test::TempFolder folder;
    // The path is the same for each call, so a second page in one test replaces the first.
    std::string page(const std::string &body) {
        const std::string path = folder.path() + "/page.html";
        // The stream is a temporary: it is closed at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(path) << "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>" << body
                            << "</body></html>";
        return path;
    }
};

TEST_F(WebViewTest, LoadsAFileAndPublishesObjectsToItsScripts) {
    WebView view;
    Answerer answerer;
    view.publishObject("answerer", &answerer);
    // Optional, to tell "not finished yet" from "finished with a failure".
    std::optional<bool> finished;
    QObject::connect(&view, &WebView::loadingFinished, [&](bool ok) { finished = ok; });
    // The script connects to the channel, calls twice('ab') and puts the answer into the title.
    // The title "abab" thus proves the way to the object and back.
    view.loadFile(page("<script>new QWebChannel(qt.webChannelTransport, function (channel) {"
                       "  channel.objects.answerer.twice('ab', function (t) { document.title = t; });"
                       "});</script>"));
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(waitFor([&] { return finished.has_value(); }));
    EXPECT_TRUE(*finished);
    // Needs a wait of its own, since the channel's answer may arrive after loading has finished.
    EXPECT_TRUE(waitFor([&] { return view.title() == "abab"; })) << view.title().toStdString();
}

TEST_F(WebViewTest, HandsNewWindowRequestsToItsOwnerAndOpensNone) {
    WebView view;
    std::vector<QUrl> asked;
    view.setNewWindowHandler([&](const QUrl &url) { asked.push_back(url); });
    bool loaded = false;
    QObject::connect(&view, &WebView::loadingFinished, [&] { loaded = true; });
    view.loadFile(page("<a id=\"l\" href=\"https://example.org/news\" target=\"_blank\">news</a>"));
    view.show();
    ASSERT_TRUE(waitFor([&] { return loaded; }));
    // The trailing 0 makes the script's result a plain number instead of the window object that
    // open returns.
    evaluate(view, "window.open('https://example.org/news', '_blank'); 0");
    ASSERT_TRUE(waitFor([&] { return !asked.empty(); }));
    EXPECT_EQ(asked[0], QUrl("https://example.org/news"));
    // The view itself must not follow the link either.
    EXPECT_EQ(view.url().fileName(), "page.html");
}

TEST(DefaultBrowser, GoesThroughTheHookWhileOneIsSet) {
    std::vector<QUrl> opened;
    zuv::gui::setDefaultBrowserHook([&](const QUrl &url) {
        opened.push_back(url);
        return true;
    });
    EXPECT_TRUE(zuv::gui::openInDefaultBrowser(QUrl("mailto:desk@example.org")));
    // The hook refers to the local vector, so it has to be removed before the test ends.
    zuv::gui::setDefaultBrowserHook(nullptr);
    EXPECT_EQ(opened, (std::vector<QUrl>{QUrl("mailto:desk@example.org")}));
}

} // namespace

#include "WebViewTests.moc"
