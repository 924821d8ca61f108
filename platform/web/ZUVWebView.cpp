/*
 * Builds a web view whose page reports to its owner: file inputs, new-window requests and the end
 * of loading are passed on through handlers and a signal. The constructor first prepares the
 * process environment, then installs its own page, and only then attaches the channel, the script
 * and the connections, which all belong to that page. The free functions at the end send addresses
 * to the default browser, or to one process-wide hook while it is set.
 */
#include "platform/web/ZUVWebView.h"

#include <QDesktopServices>
#include <QFile>
#include <QWebChannel>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <unistd.h>

namespace zuv::gui {

namespace {

// Holds the hook in a function-local static, so it exists from the first use on, whatever the
// order in which other globals are built.
std::function<bool(const QUrl &)> &browserHook() {
    static std::function<bool(const QUrl &)> hook;
    return hook;
}

// The channel's own script, run in every page before the page's scripts.
QWebEngineScript channelScript() {
    // Read from the Qt resources, so the WebChannel module has to be linked in for the file to
    // exist.
    QFile file(":/qtwebchannel/qwebchannel.js");
    file.open(QIODevice::ReadOnly);
    QWebEngineScript script;
    script.setName("qwebchannel");
    script.setSourceCode(QString::fromUtf8(file.readAll()));
    // Creation of the document comes before the page's own scripts run, and the main world is the
    // one they share, so they can use QWebChannel at once. Subframes do not get the script.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

// The view's page: file inputs go to the view's chooser when it has one.
class ChooserPage : public QWebEnginePage {
  public:
    // The view is also the QObject parent, so it deletes the page and view_ stays valid for as
    // long as the page is used.
    explicit ChooserPage(WebView *view) : QWebEnginePage(view), view_(view) {}

  protected:
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                            const QStringList &acceptedMimeTypes) override {
        // An empty list from the chooser means cancelled. The chooser is looked up at each
        // request, so it can be set or replaced after the page was made.
        if (view_->fileChooser()) return view_->fileChooser()(mode == QWebEnginePage::FileSelectOpenMultiple);
        return QWebEnginePage::chooseFiles(mode, oldFiles, acceptedMimeTypes);
    }

  private:
    WebView *view_;
};

} // namespace

void WebView::prepareEngine() {
    // A value already in the environment is left alone.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

// The comma expression runs prepareEngine before the base class is constructed, because the
// variable has to be set before the engine starts.
WebView::WebView(QWidget *parent) : QWebEngineView((prepareEngine(), parent)), channel_(new QWebChannel(this)) {
    // Has to come first: the channel, the scripts and the new-window connection below are attached
    // to page(), and a page set later would have none of them.
    setPage(new ChooserPage(this));
    page()->setWebChannel(channel_);
    page()->scripts().insert(channelScript());
    connect(this, &QWebEngineView::loadFinished, this, &WebView::loadingFinished);
    connect(page(), &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
        // Not opened here: the owner decides what becomes of the address.
        if (newWindowHandler_) newWindowHandler_(request.requestedUrl());
    });
}

WebView::~WebView() = default;

void WebView::loadFile(const std::string &path) { load(QUrl::fromLocalFile(QString::fromStdString(path))); }

void WebView::loadAddress(const QUrl &address) { load(address); }

void WebView::publishObject(const QString &name, QObject *object) { channel_->registerObject(name, object); }

bool openInDefaultBrowser(const QUrl &address) {
    if (browserHook()) return browserHook()(address);
    return QDesktopServices::openUrl(address);
}

bool openWebOrMailAddressInBrowser(const QUrl &address) {
    const QString scheme = address.scheme().toLower();
    // Local files and custom schemes stop here and reach neither the browser nor the hook.
    if (scheme != "http" && scheme != "https" && scheme != "mailto") return false;
    return openInDefaultBrowser(address);
}

void setDefaultBrowserHook(std::function<bool(const QUrl &)> hook) { browserHook() = std::move(hook); }

} // namespace zuv::gui
