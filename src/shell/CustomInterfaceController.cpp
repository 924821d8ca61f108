/*
 * Shows the index.html of an interface folder in a floating web window and turns the page's
 * requests into delegate calls. The page has two ways in: window.zuv, which reaches the panel
 * through the script bridge, and HTTP requests, which arrive in serverProcessURL. Both lead to
 * setInputPort, which converts the value to the attribute's type on a copy and leaves applying it
 * to the delegate. answerForRequest works out an HTTP reply without changing the panel.
 */
#include "shell/CustomInterfaceController.h"

#include "network/SimpleHTTPServer.h"
#include "platform/base/ZUVFileIO.h"
#include "model/ZUVProjectAttribute.h"
#include "platform/base/ZUVUserDefaults.h"
#include "platform/web/ZUVWebView.h"

#include <QByteArray>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <charconv>
#include <climits>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The script that gives the panel's page window.zuv over the web channel.
QWebEngineScript panelObjectScript() {
    // window.zuv exists only once the channel has answered, so a page has to wait for the
    // "zuvready" event before using it. Results come back over the channel asynchronously, which
    // is why chooseFile takes a callback; an empty path reaches it as null.
    QWebEngineScript script;
    script.setName("zuv");
    script.setSourceCode(QStringLiteral(
        "new QWebChannel(qt.webChannelTransport, function (channel) {"
        "  var panel = channel.objects.zuv;"
        "  window.zuv = {"
        "    setInputPort: function (key, value) { panel.setInputPort(String(key), value); },"
        "    sendTrigger: function () { panel.sendTrigger(); },"
        "    chooseFile: function (callback) { panel.chooseFile(function (path) {"
        "      if (callback) callback(path === '' ? null : path); }); }"
        "  };"
        "  window.dispatchEvent(new Event('zuvready'));"
        "});"));
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    // The main world shares its globals with the page's own scripts; from an isolated world they
    // would not see window.zuv.
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

// Leading white space, an optional sign and digits, as the value of a text.
int64_t integerOfText(const std::string &text) {
    // Parsing stops at the first character that does not fit: "12px" gives 12, and a text without
    // leading digits gives 0.
    return std::strtoll(text.c_str(), nullptr, 10);
}
double doubleOfText(const std::string &text) {
    return std::strtod(text.c_str(), nullptr);
}
// True for a text starting (after blanks) with Y, y, T, t or a digit 1 to 9.
bool boolOfText(const std::string &text) {
    // The first character that is neither space nor tab decides alone: " yes" and "10" are true,
    // "0" and "off" false, as is a blank text.
    for (char c : text) {
        if (c == ' ' || c == '\t') continue;
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    return false;
}
std::string descriptionOfNumber(const zuv::Value &value) {
    if (value.isInteger()) return std::to_string(value.toInteger());
    // to_chars writes the shortest text that reads back as the same number, whatever the locale:
    // 2.0 becomes "2" and 0.1 stays "0.1". It adds no terminating zero, so the end pointer sets
    // the length.
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value.toReal());
    return std::string(buffer, end.ptr);
}

// The path of a request target without its query or fragment.
std::string pathOfTarget(const std::string &url) {
    std::string path = url;
    if (const size_t scheme = path.find("://"); scheme != std::string::npos && scheme < path.find('/')) {
        const size_t start = path.find('/', scheme + 3);
        path = start == std::string::npos ? std::string() : path.substr(start);
    }
    if (const size_t end = path.find_first_of("?#"); end != std::string::npos) path.resize(end);
    return path;
}

// The file of a requested name inside the folder, or none: names with ".."
// components or an absolute form, and names whose real path leaves the
// folder (through symbolic links), are refused.
std::optional<std::string> fileInFolder(const std::string &name, const std::string &folder) {
    // An absolute name would replace the root when the two are joined below, and a zero byte would
    // end the name early in a system call.
    if (name.empty() || name[0] == '/' || name.find('\0') != std::string::npos) return std::nullopt;
    for (const auto &part : fs::path(name))
        if (part == "..") return std::nullopt;
    std::error_code error;
    // Both paths are resolved through their links so that the prefix test compares like with like.
    // canonical also fails for a path that does not exist, so a missing file ends here as none.
    const fs::path root = fs::canonical(folder, error);
    if (error) return std::nullopt;
    const fs::path file = fs::canonical(root / name, error);
    if (error) return std::nullopt;
    const std::string rootText = root.string(), fileText = file.string();
    // The slash after the prefix matters: with the root "/a/ui", the file "/a/ui2/x" starts with
    // the same text but has "2" in that place and is refused.
    if (fileText.size() <= rootText.size() || !fileText.starts_with(rootText) ||
        fileText[rootText.size()] != '/')
        return std::nullopt;
    if (!fs::is_regular_file(file, error)) return std::nullopt;
    return fileText;
}

} // namespace

CustomInterfaceDelegate::~CustomInterfaceDelegate() = default;

CustomInterfaceController::CustomInterfaceController(const std::string &interfaceFolder, ZUVProjectNode::Ptr node,
                                                     QObject *parent)
    : QObject(parent), interfaceFolder_(interfaceFolder),
      interfacePath_((fs::path(interfaceFolder) / "index.html").string()), node_(std::move(node)) {
    window_ = new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    // Closing by the operator only hides the window, so showWindow can bring the same page back;
    // the destructor deletes it.
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    window_->setWindowTitle(QString::fromStdString(node_ ? node_->name().value_or(std::string()) : std::string()));
    auto *layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new zuv::gui::WebView(window_);
    layout->addWidget(view_);
    bridge_ = new CustomInterfaceScriptBridge(this);
    // The name must match channel.objects.zuv in the script. Object and script are both in place
    // before loadFile, so the first page already gets them.
    view_->publishObject("zuv", bridge_);
    view_->page()->scripts().insert(panelObjectScript());
    // Serves the page's own file inputs. The folder of the first chosen file is remembered as the
    // next starting point, which chooseFile reads as well; cancelling leaves it as it was.
    view_->setFileChooser([this](bool multiple) {
        zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
        const QString start = QString::fromStdString(defaults.string("ciPanelPath"));
        QStringList chosen;
        if (multiple) {
            chosen = QFileDialog::getOpenFileNames(window_, QString(), start);
        } else {
            const QString one = QFileDialog::getOpenFileName(window_, QString(), start);
            if (!one.isEmpty()) chosen << one;
        }
        if (!chosen.isEmpty())
            defaults.set("ciPanelPath", zuv::Value(QFileInfo(chosen.first()).absolutePath().toStdString()));
        return chosen;
    });
    // The window takes the size of the page.
    connect(view_->page(), &QWebEnginePage::contentsSizeChanged, this, [this](const QSizeF &size) {
        // Sizes below one pixel are ignored, so a page without laid-out content does not collapse
        // the window.
        if (window_ && size.width() >= 1 && size.height() >= 1) window_->resize(size.toSize());
    });
    window_->resize(400, 300);
    view_->loadFile(interfacePath_);
    window_->show();
    // The name is encoded as a single path segment: "Lower Third" gives "/Lower%20Third", and a
    // slash inside a name becomes "%2F".
    baseURL_ = "/" + QUrl::toPercentEncoding(QString::fromStdString(node_ ? node_->name().value_or(std::string()) : std::string()))
                         .toStdString();
}

CustomInterfaceController::~CustomInterfaceController() {
    if (window_) delete window_.data();
}

void CustomInterfaceController::showWindow() {
    if (!window_) return;
    window_->show();
    window_->raise();
    window_->activateWindow();
}

// The delegate is cleared first, so nothing the page still sends while closing reaches it.
// Deletion waits for the event loop, which lets a method of this object that is still on the call
// stack finish.
void CustomInterfaceController::closeAndRelease() {
    delegate_ = nullptr;
    if (window_) window_->close();
    deleteLater();
}

// Converts the given value to the type of the node's attribute and reports it. A missing node, an
// unknown key or an unsupported type ends the call silently, without telling the delegate.
void CustomInterfaceController::setInputPort(const std::string &key, const zuv::Value &given) {
    if (!node_) return;
    const ZUVProjectAttribute::Ptr attribute = node_->attributeForKey(key);
    if (!attribute) return;
    const ZUVProjectAttribute::Ptr copy = attribute->copy();
    zuv::Value value = given;
    // Values from a URL are always text, so "true" for an integer attribute would otherwise parse
    // as 0; turned into a boolean first, it gives 1. A string attribute keeps the word as it is.
    if (copy->type() != ZUVProjectAttributeTypeString && value.isString()) {
        if (value.toString() == "true") value = zuv::Value(true);
        else if (value.toString() == "false") value = zuv::Value(false);
    }
    // Anything but a text, number or boolean has no conversion below.
    if (!value.isString() && !value.isNumber() && !value.isBool()) return;
    const bool isText = value.isString();
    const std::string text = isText ? value.toString() : std::string();
    auto integer = [&] { return isText ? integerOfText(text) : value.isBool() ? int64_t(value.toBool()) : value.toInteger(); };
    switch (copy->type()) {
    case ZUVProjectAttributeTypeString:
        // A real boolean becomes "1" or "0" here, so true sent through window.zuv is stored as "1"
        // while "true" from a URL stays "true".
        copy->setStringValue(isText ? text : value.isBool() ? std::string(value.toBool() ? "1" : "0")
                                                            : descriptionOfNumber(value));
        break;
    case ZUVProjectAttributeTypeInteger:
        copy->setIntegerValue(int32_t(integer()));
        break;
    case ZUVProjectAttributeTypeDouble:
        copy->setDoubleValue(isText ? doubleOfText(text) : value.isBool() ? double(value.toBool()) : value.toReal());
        break;
    case ZUVProjectAttributeTypeBool:
        // Numbers are compared as reals, so 0.5 counts as true and is not first cut down to 0.
        copy->setBoolValue(isText ? boolOfText(text) : value.isBool() ? value.toBool() : value.toReal() != 0);
        break;
    case ZUVProjectAttributeTypeIndex:
        copy->setIndexValue(uint32_t(integer()));
        break;
    default:
        return;
    }
    if (delegate_) delegate_->customInterfaceRequestChangedAttribute(*this, *copy, key);
}

void CustomInterfaceController::sendTrigger() {
    if (delegate_) delegate_->customInterfaceSendTrigger(*this);
}

// Blocks in a modal dialog until the operator answers; an empty string means cancelled.
std::string CustomInterfaceController::chooseFile() {
    const std::string start = zuv::UserDefaults::standard().string("ciPanelPath");
    return QFileDialog::getOpenFileName(window_, QString(), QString::fromStdString(start)).toStdString();
}

std::string CustomInterfaceController::contentTypeForName(const std::string &name) {
    const size_t dot = name.rfind('.');
    // A dot followed by a slash belongs to a folder name: "v1.2/readme" has no extension and falls
    // through to plain text.
    const std::string extension = dot == std::string::npos || name.find('/', dot) != std::string::npos
                                      ? std::string()
                                      : name.substr(dot + 1);
    if (extension == "html") return "text/html";
    if (extension == "js" || extension == "client") return "text/javascript";
    if (extension == "css") return "text/css";
    if (extension == "png") return "image/png";
    if (extension == "psd") return "application/octet-stream";
    if (extension == "ico") return "image/x-icon";
    if (extension == "xml") return "text/xml";
    return "text/plain";
}

// Read from the program's resources on each call. An empty result makes answerForRequest answer as
// not found.
std::string CustomInterfaceController::clientScript() {
    QFile file(":/zuv/zuv.js.client");
    if (!file.open(QIODevice::ReadOnly)) return std::string();
    return file.readAll().toStdString();
}

// Uses only its arguments and leaves setting the port to the caller. The reply begins with the
// not-found body, so an early return needs no further work.
CustomInterfaceReply CustomInterfaceController::answerForRequest(const std::string &url,
                                                                 const std::string &interfaceFolder) {
    CustomInterfaceReply reply;
    reply.body = kNotFound;
    std::string path = pathOfTarget(url);
    if (!path.empty()) path.erase(0, 1);
    // Decoding follows the removal of the query, so an encoded "?" stays part of a name, and
    // precedes the folder check, so "%2e%2e" is seen there as "..".
    const QByteArray decoded = QByteArray::fromPercentEncoding(QByteArray::fromStdString(path));
    const std::string rest = decoded.toStdString();

    const std::string prefix = kSetInputPortPrefix;
    if (rest.starts_with(prefix)) {
        const std::string tail = rest.substr(prefix.size());
        // Only the first slash separates key and value: "Title/News/Late" sets "Title" to
        // "News/Late", and "Title/" gives an empty value. Without a slash the request is answered
        // as not found.
        const size_t slash = tail.find('/');
        if (slash == std::string::npos) return reply;
        reply.setsInputPort = true;
        reply.key = tail.substr(0, slash);
        reply.value = tail.substr(slash + 1);
        reply.status = 200;
        reply.body = kSetPortOk;
        return reply;
    }

    const std::string name = rest.empty() ? std::string("index.html") : rest;
    std::optional<std::string> bytes;
    // Tested before the folder is searched, so the built-in script takes the place of a file of
    // that name there, also for a path such as "js/zuv.js".
    if (name.ends_with("zuv.js")) {
        const std::string script = clientScript();
        if (!script.empty()) bytes = script;
        reply.contentType = contentTypeForName("zuv.js.client");
    } else if (const auto file = fileInFolder(name, interfaceFolder)) {
        bytes = zuv::readFileBytes(*file);
        reply.contentType = contentTypeForName(name);
    }
    if (!bytes) {
        // Either branch above may have set a type although no bytes were found.
        reply.contentType.clear();
        return reply;
    }
    reply.status = 200;
    reply.body = std::move(*bytes);
    return reply;
}

// The port is set before the reply goes out, so the delegate has been called by the time the page
// gets its answer. Status 200 for such a request says only that the URL had a key and a value, not
// that the node has the attribute. These replies carry no content type and so take the status-code
// path.
void CustomInterfaceController::serverProcessURL(SimpleHTTPServer &server, const std::string &url) {
    const CustomInterfaceReply reply = answerForRequest(url, interfaceFolder_);
    if (reply.setsInputPort) setInputPort(reply.key, zuv::Value(reply.value));
    if (reply.status == 200 && !reply.contentType.empty()) server.replyWithData(reply.body, reply.contentType);
    else server.replyWithStatusCode(reply.status, reply.body);
}

// Maps the script's value to the kinds the panel accepts; null, lists and objects from the page
// are dropped. The panel is checked on each call because the page may still send after it has
// gone.
void CustomInterfaceScriptBridge::setInputPort(const QString &key, const QVariant &value) {
    if (!panel_) return;
    zuv::Value converted;
    switch (value.typeId()) {
    case QMetaType::Bool:
        converted = zuv::Value(value.toBool());
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        converted = zuv::Value(int64_t(value.toLongLong()));
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        converted = zuv::Value(value.toDouble());
        break;
    case QMetaType::QString:
        converted = zuv::Value(value.toString().toStdString());
        break;
    default:
        return; // neither a text nor a number
    }
    panel_->setInputPort(key.toStdString(), converted);
}

void CustomInterfaceScriptBridge::sendTrigger() {
    if (panel_) panel_->sendTrigger();
}

// Without a panel the empty string looks like a cancelled choice, so the page's callback still
// runs, with null.
QString CustomInterfaceScriptBridge::chooseFile() {
    return panel_ ? QString::fromStdString(panel_->chooseFile()) : QString();
}
