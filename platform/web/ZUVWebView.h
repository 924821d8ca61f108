// Web pages in windows: a view over Qt WebEngine that loads a file or an
// address, tells when loading has finished, hands requests for new windows to
// its owner, and publishes objects to the page's scripts over Qt WebChannel
// (a page reaches them through "new QWebChannel(qt.webChannelTransport, ...)",
// the channel's script being present in every page).
#pragma once

#include "platform/base/zuv_export.h"

#include <QUrl>
#include <QWebEngineView>

#include <functional>
#include <string>

class QWebChannel;

namespace zuv::gui {

class ZUV_EXPORT WebView : public QWebEngineView {
    Q_OBJECT
  public:
    // Decides on a request to open a page in a new window; no new window is opened.
    using NewWindowHandler = std::function<void(const QUrl &)>;
    // Answers a file input of the page: the chosen paths, none when cancelled.
    using FileChooser = std::function<QStringList(bool multiple)>;

    explicit WebView(QWidget *parent = nullptr);
    ~WebView() override;

    void loadFile(const std::string &path);
    void loadAddress(const QUrl &address);
    // New-window requests go to the handler; without one they are ignored.
    void setNewWindowHandler(NewWindowHandler handler) { newWindowHandler_ = std::move(handler); }
    // File inputs go to the chooser; without one the engine's own dialog opens.
    void setFileChooser(FileChooser chooser) { fileChooser_ = std::move(chooser); }
    const FileChooser &fileChooser() const { return fileChooser_; }
    // The object is the page's "channel.objects.<name>" from the next load on.
    void publishObject(const QString &name, QObject *object);

    // Prepares the engine for this process (before the first view): as root
    // the engine runs without its sandbox, which refuses to start then.
    static void prepareEngine();

  signals:
    void loadingFinished(bool ok);

  private:
    QWebChannel *channel_;
    NewWindowHandler newWindowHandler_;
    FileChooser fileChooser_;
};

// Opens the address in the user's default browser (QDesktopServices), or
// through the hook while one is set (tests); false when it could not.
ZUV_EXPORT bool openInDefaultBrowser(const QUrl &address);
// Only web (http, https) and mail addresses go to the browser; false for any other.
ZUV_EXPORT bool openWebOrMailAddressInBrowser(const QUrl &address);
ZUV_EXPORT void setDefaultBrowserHook(std::function<bool(const QUrl &)> hook);

} // namespace zuv::gui
