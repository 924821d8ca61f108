// A graphic's own control panel: the page "index.html" of the graphic's
// interface folder in a floating web window. The page's script reaches the
// panel through window.zuv, an object with exactly three methods:
// setInputPort(key, value), sendTrigger() and chooseFile(callback). The panel
// never changes its node: attribute changes and triggers go to its delegate,
// which sends them to the channel.
//
// The same folder is served over HTTP (see CommonWindowController), so that a
// browser on another device can show the panel. There the script "zuv.js"
// gives the page the same object, whose setInputPort is the GET request
// "safari/setInputPort/<key>/<value>". Only files inside the interface folder
// are served: absolute names, ".." components and symbolic links leading out
// of the folder answer 404.
#pragma once

#include "model/ZUVProjectNode.h"
#include "platform/base/ZUVValue.h"
#include "platform/base/zuv_export.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <memory>
#include <string>

class CustomInterfaceController;
class SimpleHTTPServer;
class SimpleHTTPConnection;
namespace zuv::gui {
class WebView;
}

class ZUV_EXPORT CustomInterfaceDelegate {
  public:
    virtual ~CustomInterfaceDelegate();
    // A changed copy of the node's attribute under the key.
    virtual void customInterfaceRequestChangedAttribute(CustomInterfaceController &panel,
                                                        const ZUVProjectAttribute &attribute,
                                                        const std::string &key) = 0;
    virtual void customInterfaceSendTrigger(CustomInterfaceController &panel) = 0;
};

// The answer to one web request.
struct CustomInterfaceReply {
    int status = 404;
    std::string contentType; // empty for a plain status reply
    std::string body;        // the file, or the status message
    // Set for "safari/setInputPort/": the key and value to set.
    bool setsInputPort = false;
    std::string key, value;
};

class ZUV_EXPORT CustomInterfaceController : public QObject {
    Q_OBJECT
  public:
    static constexpr const char *kNotFound = "Not Found!";
    static constexpr const char *kSetPortOk = "Set Port Ok";
    static constexpr const char *kSetInputPortPrefix = "safari/setInputPort/";

    // The panel of the node, its page read from the folder's "index.html".
    // The window shows at once.
    CustomInterfaceController(const std::string &interfaceFolder, ZUVProjectNode::Ptr node,
                              QObject *parent = nullptr);
    ~CustomInterfaceController() override;

    const ZUVProjectNode::Ptr &node() const { return node_; }
    // "/" and the node's name, percent-escaped in UTF-8.
    const std::string &baseURL() const { return baseURL_; }
    // The interface folder with "index.html" appended.
    const std::string &interfacePath() const { return interfacePath_; }
    CustomInterfaceDelegate *delegate() const { return delegate_; }
    void setDelegate(CustomInterfaceDelegate *delegate) { delegate_ = delegate; }
    QWidget *window() const { return window_; }
    zuv::gui::WebView *webView() const { return view_; }

    // Brings the window to the front.
    void showWindow();
    // Closes the window; the controller is deleted once control is back in the event loop.
    void closeAndRelease();

    // The page's three operations.
    void setInputPort(const std::string &key, const zuv::Value &value);
    void sendTrigger();
    // A modal open panel for one file, starting in the folder under
    // "ciPanelPath"; the chosen path, or empty.
    std::string chooseFile();

    // A request of the panel server: replies on the server.
    void serverProcessURL(SimpleHTTPServer &server, const std::string &url);

    // How a request target is answered for an interface folder (no side effects).
    static CustomInterfaceReply answerForRequest(const std::string &url, const std::string &interfaceFolder);
    // The content type of a file name by its extension.
    static std::string contentTypeForName(const std::string &name);
    // The browser-side script "zuv.js".
    static std::string clientScript();

  private:
    std::string interfaceFolder_;
    std::string interfacePath_;
    std::string baseURL_;
    ZUVProjectNode::Ptr node_;
    CustomInterfaceDelegate *delegate_ = nullptr;
    QPointer<QWidget> window_;
    zuv::gui::WebView *view_ = nullptr;
    QObject *bridge_ = nullptr;
};

// The object published to the page: exactly the three operations, nothing of
// the controller beyond them.
class CustomInterfaceScriptBridge : public QObject {
    Q_OBJECT
  public:
    explicit CustomInterfaceScriptBridge(CustomInterfaceController *panel) : QObject(panel), panel_(panel) {}
    Q_INVOKABLE void setInputPort(const QString &key, const QVariant &value);
    Q_INVOKABLE void sendTrigger();
    Q_INVOKABLE QString chooseFile();

  private:
    QPointer<CustomInterfaceController> panel_;
};
