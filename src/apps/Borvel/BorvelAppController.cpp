/*
 * Adds Borvel's own part to the operator application controller: the registered settings, the File
 * menu items, the player window and the pictures that the screenshot setting asks for. initialize
 * registers the settings first and then sets up the network layer, partly from them. When a player
 * window is shown, mainWindowShown hands the login on to the strip and may start the picture
 * timer; when the window finishes, the connect panel may be pictured as well. The menu commands
 * look up the shared player window at the moment they are chosen and do nothing without one.
 */
#include "apps/Borvel/BorvelAppController.h"

#include "apps/Borvel/ImportPlaylistController.h"
#include "apps/Borvel/ImportScriptPlaylistController.h"
#include "apps/Borvel/PlayerControlController.h"
#include "apps/Borvel/PlayerWindowController.h"
#include "views/ProxyPreviewView.h"
#include "apps/Borvel/RefreshPlaylistController.h"
#include "apps/Borvel/SchedulingView.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/gui/ZUVDrawingAdditions.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVFolders.h"
#include "guikit2/ZUVGK2Alert.h"
#include "network/ZUVGUIFolders.h"
#include "model/ZUVMovieMetadataServer.h"
#include "network/ZUVNetworkStream.h"
#include "model/ZUVProjectContainer.h"
#include "views/modelgui/ZUVProjectContainer_GUIAdditions.h"
#include "platform/base/ZUVSystemLog.h"
#include "guikit/ZUVTextLabel.h"
#include "platform/base/ZUVXMLDocument.h"

#include <QFileDialog>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <cstdio>

zuv::Value::Dictionary AppController::registeredDefaults() {
    zuv::Value::Dictionary d{{"connectPanelBonjourEnabled", true},
                             {"connectionMaxRetryAttempts", 3},
                             {"connectionAutoRetryInterval", -1.0},
                             {"connectionTimeout", -1.0},
                             {"defaultImageDuration", 30.0},
                             {"useDefaultInPoint", false},
                             {"enableThumbnails", true},
                             {"autoRefreshPlaylists", true},
                             {"timelineLivePreview", true},
                             {"enableGraphicTemplates", false},
                             {"metadataServerSidecars", true},
                             {"defaultInPoint", "10:00:00:00"},
                             {"livePreviewDevice", "Proxy Preview from dravik"},
                             {"maxLogLevel", 6},
                             {"maxConsoleLogLevel", 3},
                             {"omdalBasePort", 6300},
                             {"librarySortVideoAscending", true},
                             {"librarySortGraphicAscending", true},
                             {"librarySortEventAscending", true},
                             {"librarySortPlaylistAscending", true},
                             {"libraryTooltips", true},
                             {"timelineTooltipsForAll", true},
                             {"refreshPlaylistsRemoveMissingClips", false},
                             {"disableSystemChecker", false},
                             {"sharedOmdalDaemon", false},
                             {"loggingMask", 0}};
    // This entry depends on the user, so it joins the constants at run time: a home folder of
    // /home/op gives /home/op/Pictures.
    d["ciPanelPath"] = zuv::folders::homeFolder() + "/Pictures";
    // The metadata server writes its entries into the same dictionary, so one registration covers
    // both sets.
    ZUVMovieMetadataServer::setDefaults(d);
    return d;
}

bool AppController::initialize(zuv::UserDefaults &defaults) {
    // The flag lives as long as the process and is set before the work starts, so a second call
    // answers false and changes nothing, even when it brings another defaults object.
    static bool initialized = false;
    if (initialized) return false;
    initialized = true;
    defaults.registerDefaults(registeredDefaults());
    ZUVNetworkStream::setAppID("borvel");
    // The mask is read after the registration above, so without a stored value the registered 0
    // applies.
    ZUVNetworkStream::setLoggingMask(uint32_t(defaults.integer("loggingMask")));
    ZUVNetworkClient::setDefaultHeartbeatDisconnectTimeout(10.0);
    // The problem limit stays below the disconnect limit, 5 against 10, so a quiet connection can
    // count as a problem before it is given up.
    ZUVNetworkClient::setDefaultHeartbeatProblemTimeout(5.0);
    return true;
}

namespace {
const OperatorAppController::Program kBorvel{AppController::kApplicationName, "borvel", AppController::kHelpPage,
                                             false, true};
} // namespace

AppController::AppController(zuv::UserDefaults &defaults, std::vector<std::string> arguments)
    : OperatorAppController(kBorvel, defaults, std::move(arguments)) {
    // The items capture this controller and look for the player window only when they are chosen,
    // so they can be added here, before a window exists.
    addMenuItem(Menu::File, tr("Import Playlist…"), [this] { importPlaylist(); }, QKeySequence(Qt::CTRL | Qt::Key_I));
    addMenuItem(Menu::File, tr("Import Playlist With Script…"), [this] { importScriptPlaylist(); },
                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
    addMenuItem(Menu::File, tr("Import Final Cut Pro XML…"), [this] { importFCPXML(); },
                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    addMenuItem(Menu::File, tr("Refresh Playlists…"), [this] { updateContainers(); }, QKeySequence(Qt::CTRL | Qt::Key_R));
}

AppController::~AppController() = default;

// The class made here is what mainWindowShown relies on when it casts the controller; change the
// two together.
CommonWindowController *AppController::makeMainWindowController() {
    return new PlayerWindowController;
}

void AppController::mainWindowShown(CommonWindowController &controller, ChannelConnectBrowser &browser) {
    // The cast is unchecked and holds because makeMainWindowController makes nothing but a
    // PlayerWindowController.
    auto &player = static_cast<PlayerWindowController &>(controller);
    // The strip switches channels without a second login; the password stays in memory.
    if (ChannelConnectBrowser *switcher = player.playerControlController()->channelBrowser()) {
        switcher->setUser(browser.user());
        switcher->setPassword(browser.password());
    }
    // An empty setting means that no picture was asked for, and then no timer is started.
    if (const std::string screenshot = defaults().string(kScreenshotKey); !screenshot.empty())
        takeScreenshotWhenPlaying(player, screenshot);
}

namespace {

// Where a view lies in its window, as "x,y wxh".
std::string placeInWindow(const QWidget *view) {
    // The origin is mapped to the top-level window, so nested views can be compared with each
    // other: a view of 320 by 180 whose corner lies at 12, 40 gives "12,40 320x180".
    const QPoint origin = view->mapTo(view->window(), QPoint(0, 0));
    return std::to_string(origin.x()) + "," + std::to_string(origin.y()) + " " + std::to_string(view->width()) + "x" +
           std::to_string(view->height());
}

// The window as the display shows it, written whole to the PNG file; false (logged) when it could not be.
bool writeWindowPicture(QWidget *window, const std::string &file) {
    // repaint draws at once instead of waiting for the event loop, so the grab below does not pick
    // up an outdated window.
    window->repaint();
    // The pixels come from the screen and not from the widget, so whatever covers the window is in
    // the picture too.
    const QPixmap picture = window->screen()->grabWindow(window->winId());
    // The picture goes to a neighbouring file first and is then renamed, so a test waiting for the
    // final name never opens a half-written PNG. The format is named in the save call because the
    // ending ".part" does not tell it.
    const std::string part = file + ".part";
    if (picture.isNull() || !picture.save(QString::fromStdString(part), "PNG") ||
        std::rename(part.c_str(), file.c_str()) != 0) {
        ZUVCSLogLevel(kZUVLogError, "The picture could not be written to %s", file.c_str());
        return false;
    }
    return true;
}

// A missing label and a label without text both give an empty string, so callers need a single
// test.
std::string labelText(const ZUVTextLabel *label) {
    return label ? label->label().value_or(QString()).toStdString() : std::string();
}

} // namespace

void AppController::windowControllerWillFinish(CommonWindowController &controller, const std::string &reason) {
    // The inherited step comes first: the lines below read the status and the window of the
    // connect panel that it has opened again.
    OperatorAppController::windowControllerWillFinish(controller, reason);
    ZUVCSLog("The connect panel is open again with the status \"%s\"",
             connectController()->connectPanel().status().c_str());
    if (const std::string screenshot = defaults().string(kScreenshotKey); !screenshot.empty()) {
        // The panel's picture beside the window's, once it is on the display.
        QPointer<QWidget> panel = connectController()->connectPanel().window();
        // The panel is the timer's context, so the shot is dropped if the panel is destroyed
        // within the second. A setting of /tmp/a.png puts this picture in /tmp/a.png.panel.png,
        // beside the player window's own.
        QTimer::singleShot(1000, panel, [panel, file = screenshot + ".panel.png"] {
            if (writeWindowPicture(panel, file)) ZUVCSLog("The connect panel's picture is in %s", file.c_str());
        });
    }
}

// Polls instead of waiting for a signal, because several conditions in different views must hold
// at the same moment. There is no time limit: the timer runs until a picture is tried or the
// window is destroyed.
void AppController::takeScreenshotWhenPlaying(PlayerWindowController &controller, const std::string &file) {
    QPointer<QMainWindow> window = controller.window();
    // The window owns the timer and is also the context of the connection, so neither outlives it.
    auto *poll = new QTimer(window);
    QObject::connect(poll, &QTimer::timeout, window, [window, poll, file] {
        PlayerWindowController *player = PlayerWindowController::sharedPlayerWindowController();
        // The shared controller may be gone or belong to another window by now; this tick is then
        // skipped and the next one looks again.
        if (!player || player->window() != window) return;
        const PlayerControlController *strip = player->playerControlController();
        const std::string playing = labelText(strip->playingNameLabel), next = labelText(strip->nextNameLabel);
        // A clip name alone is not enough: the preview must be visible, hold a frame and show a
        // picture, or the file would record a window still filling up.
        if (playing.empty() || !player->proxyPreview() || !player->proxyPreview()->isVisible() ||
            !player->proxyPreview()->hasFrame() || !player->proxyPreview()->showsPicture()) return;
        // Stopped before the writing, so there is one attempt only; a failed write is logged and
        // not repeated.
        poll->stop();
        if (!writeWindowPicture(window, file)) return;
        const SchedulingView *calendar = player->schedulingView();
        // The top and bottom edges of the calendar are turned into times, which tells a test the
        // span on view. An edge without a timecode is logged as -1.000.
        const ZUVProjectTimecode::Ptr first = calendar->timecodeAtPoint(QPointF(0, 0)),
                                      last = calendar->timecodeAtPoint(QPointF(0, calendar->height()));
        // the calendar's ends as dates: its hours may run past midnight
        ZUVCSLog("The player window's picture is in %s, the strip showing \"%s\" and next \"%s\"; the calendar at %s "
                 "from %.3f to %.3f seconds, the proxy preview at %s, the Next button at %s",
                 file.c_str(), playing.c_str(), next.c_str(), placeInWindow(calendar).c_str(),
                 first ? first->toDate() : -1.0, last ? last->toDate() : -1.0,
                 placeInWindow(player->proxyPreview()).c_str(), placeInWindow(strip->nextButton).c_str());
    });
    poll->start(100);
}

void AppController::applicationWillTerminate(zuv::gui::Application &app) {
    // The inherited quit step runs while the player window is still intact; cleanUp follows it and
    // must stay last.
    OperatorAppController::applicationWillTerminate(app);
    if (CommonWindowController *controller = CommonWindowController::sharedWindowController()) controller->cleanUp();
}

// ---- menu commands ----------------------------------------------------------------------------------

void AppController::deleteSelection() {
    PlayerWindowController *controller = PlayerWindowController::sharedPlayerWindowController();
    const ZUVProjectClient::Ptr project = controller ? controller->projectClient() : nullptr;
    if (!project) return;
    ZUVProjectClient::NodeList nodes;
    // The filter does two things: it fills nodes with what may be deleted, and its answer decides
    // whether the user is asked. On false the nodes are requested without a question.
    if (project->filterDeletableNodesFrom(project->inspectedNodes(), nodes)) {
        auto alert = ZUVGK2Alert::alertWithMessageText(
            "Delete Items", "Delete", "Cancel", QString(),
            "The selected items will be deleted from the schedule. This action is immediate and cannot be undone. "
            "Are you sure?",
            "removePlaylistAlert", 2);
        // Only the answer 1 goes on; any other way of ending the alert leaves the schedule as it
        // was.
        if (alert->runSheetModalForWindow(controller->window()) != 1) return;
    }
    // The list can be empty when nothing selected may be deleted, and then no request is sent.
    if (!nodes.empty()) project->requestDeleteNodes(nodes);
}

void AppController::importPlaylist() {
    if (PlayerWindowController *controller = PlayerWindowController::sharedPlayerWindowController())
        importPlaylist_ = std::make_unique<ImportPlaylistController>(controller->window(), defaults(),
                                                                     controller->projectClient());
}

void AppController::importScriptPlaylist() {
    if (PlayerWindowController *controller = PlayerWindowController::sharedPlayerWindowController())
        importScript_ = std::make_unique<ImportScriptPlaylistController>(controller->window(), defaults());
}

void AppController::updateContainers() {
    if (PlayerWindowController *controller = PlayerWindowController::sharedPlayerWindowController())
        refresh_ = std::make_unique<RefreshPlaylistController>(controller->window(), defaults(),
                                                               controller->projectClient());
}

void AppController::importFCPXML() {
    PlayerWindowController *controller = PlayerWindowController::sharedPlayerWindowController();
    // The project is checked before the file dialog, so the user is not asked for a file that
    // could not be imported.
    if (!controller || !controller->projectClient()) return;
    const QString file = QFileDialog::getOpenFileName(controller->window(), tr("Import Final Cut Pro XML"), QString(),
                                                      "Final Cut Pro XML (*.xml *.fcpxml)");
    // An empty name means that the dialog was cancelled.
    if (file.isEmpty()) return;
    importFCPXMLFile(file.toStdString(), *controller->projectClient());
}

// Being static and taking the path and the project as arguments, this works without a window or a
// dialog. It reads the document, picks the target folder and writes, and each failure ends it with
// no path.
std::optional<std::string> AppController::importFCPXMLFile(const std::string &path, const ZUVProject &project) {
    const ZUVProjectContainer::Ptr playlist = ZUVProjectContainer::containerWithFCPXML(
        path, zuv::gui::toColor(ZUVProjectContainer_GUIAdditions::defaultContainerColor()), project);
    if (!playlist) return std::nullopt; // the reader has logged why
    const std::vector<std::string> &folders = ZUVGUIFolders::playlistsFolders();
    if (folders.empty()) {
        zuv::systemlog::log(3, kApplicationName, "No playlists folder for " + path);
        return std::nullopt;
    }
    // Only the folder changes and the ending is kept: /in/Evening.fcpxml goes to Evening.fcpxml in
    // the last folder. A path without a slash is used whole, since npos + 1 wraps to 0.
    const std::string target = folders.back() + "/" + path.substr(path.find_last_of('/') + 1);
    std::string error;
    if (!zuv::replaceFileContents(target, zuv::XMLDocumentString(*playlist->encodeToXML()), &error)) {
        zuv::systemlog::log(3, kApplicationName, "Could not write " + target + ": " + error);
        return std::nullopt;
    }
    return target;
}
