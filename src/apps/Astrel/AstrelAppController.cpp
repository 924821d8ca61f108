/*
 * Fits the general OperatorAppController to one program: it hands over a fixed description of the
 * program, adds menu items and supplies the steps that differ. The base class gets its main window
 * from makeMainWindowController(), and initPlugInHost() extends the base's work instead of
 * replacing it. The defaults are built here and should be registered through initialize() before
 * settings are read. Template commands, deletion and the reload on return to the foreground go
 * through the shared ManagerWindowController and do nothing when there is none.
 */
#include "apps/Astrel/AstrelAppController.h"

#include "shell/ConflictCheckerController.h"
#include "apps/Astrel/ManagerWindowController.h"
#include "platform/base/ZUVFolders.h"
#include "guikit2/ZUVGK2Alert.h"
#include "model/ZUVMovieMetadataServer.h"
#include "network/ZUVNetworkStream.h"
#include "platform/base/ZUVProcess.h"
#include "model/ZUVProjectRTContainer.h"
#include "model/ZUVProjectRTNode.h"
#include "preview/gui/ZUVPlayoutKeyEvents.h"
#include "shell/ZUVOperatorAdditions.h"

#include <QGuiApplication>

#include <filesystem>

#include <unistd.h>

namespace {

// The skip key of a track: 15 for the first video track, 16 to 19 for the
// graphic tracks "g0" to "g3", 0 for any other; none for a higher graphic track.
std::optional<uint32_t> skipKeyForTrack(const std::string &track) {
    // An empty track yields key 0, which deleteSelection() does send; nullopt is the result that
    // sends nothing.
    if (track.empty()) return 0u;
    if (track[0] == 'v') return 15u;
    if (track[0] != 'g') return 0u;
    const std::string number = track.substr(1);
    // Accepts one digit from 0 to 3, so "g3" gives 16 + 3 = 19. "g", "g4" and "g12" give no key.
    if (number.size() != 1 || number[0] < '0' || number[0] > '3') return std::nullopt;
    return 16u + uint32_t(number[0] - '0');
}

} // namespace

zuv::Value::Dictionary AppController::registeredDefaults() {
    zuv::Value::Dictionary d;
    for (const char *key :
         {"connectPanelBonjourEnabled", "useBonjour", "enableThumbnails", "librarySortVideoAscending",
          "librarySortGraphicAscending", "librarySortEventAscending", "librarySortPlaylistAscending",
          "libraryTooltips", "timelineTooltipsForAll", "metadataServerSidecars"})
        d[key] = true;
    for (const char *key : {"useDefaultInPoint", "enableVDCP", "enableGraphicTemplates",
                            "scriptGraphicProfiling", "autoReloadScriptGraphics", "disableSystemChecker",
                            "videoOnlyKeyboardMapping", "sharedOmdalDaemon"})
        d[key] = false;
    // The tap time is taken from PlayoutKeyboardEvents, so the registered value follows that
    // constant when it changes.
    const zuv::Value::Dictionary others{{"connectionMaxRetryAttempts", 3},
                                        {"workbenchDoubleClickAction", 0},
                                        {"maxLogLevel", 6},
                                        {"maxConsoleLogLevel", 3},
                                        {"defaultMovieNextAction", 0},
                                        {"defaultGraphicNextAction", 0},
                                        {"omdalBasePort", 6000},
                                        {"loggingMask", 0},
                                        {"streamingDelaySeconds", 2},
                                        {"diagnosticsLogRate", 30.0},
                                        {"decoderReadBufferSeconds", 10.0},
                                        {"decoderDecodeBufferSeconds", 1.0},
                                        {"connectionAutoRetryInterval", -1.0},
                                        {"connectionTimeout", -1.0},
                                        {"defaultImageDuration", 30.0},
                                        {"keyboardTapSeconds", PlayoutKeyboardEvents::kDefaultTapSeconds},
                                        {"holdCueTime", "00:00:01:00"},
                                        {"holdPlayTime", "00:00:01:00"},
                                        {"defaultInPoint", "10:00:00:00"},
                                        {"livePreviewDevice", "Proxy Preview from dravik"}};
    d.insert(others.begin(), others.end());
    // Worked out at run time from the user's home folder: "/home/op" gives "/home/op/Pictures".
    d["ciPanelPath"] = zuv::folders::homeFolder() + "/Pictures";
    ZUVMovieMetadataServer::setDefaults(d);
    return d;
}

void AppController::initialize(zuv::UserDefaults &defaults) {
    // Must precede the loggingMask read below, which relies on the registered 0 when nothing has
    // been set.
    defaults.registerDefaults(registeredDefaults());
    ZUVNetworkStream::setAppID("astrel");
    ZUVNetworkStream::setLoggingMask(uint32_t(defaults.integer("loggingMask")));
}

namespace {
// At namespace scope the description outlives the controller, so it stays valid even if the base
// class keeps a reference to it.
const OperatorAppController::Program kAstrel{AppController::kApplicationName, "astrel", AppController::kHelpPage,
                                             true, false};
} // namespace

// The base constructor runs first, so its menus can be added to here. Items are added in call
// order, which puts the separator above System Preferences.
AppController::AppController(zuv::UserDefaults &defaults, std::vector<std::string> arguments)
    : OperatorAppController(kAstrel, defaults, std::move(arguments)) {
    addMenuSeparator(Menu::Edit);
    systemPreferencesMenuItem_ = addMenuItem(Menu::Edit, tr("System Preferences…"), [this] { showSystemPreferences(); });
    templateChooserMenuItem_ = addMenuItem(Menu::Templates, tr("Template Chooser…"), [this] { openTemplateChooser(); });
    importEdgeProjectMenuItem_ =
        addMenuItem(Menu::Templates, tr("Import Animation Project…"), [this] { importEdgeProject(); });
    // Script graphics edited in another program while Astrel was in the background are reloaded on return.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) applicationDidBecomeActive();
        });
}

// This is the action of the Templates menu itself, so hiding or disabling it affects the whole
// menu, including the two items added in the constructor.
QAction *AppController::graphicTemplateMenuItem() const {
    return templatesMenu()->menuAction();
}

// Tries the mapped install path first and then searches by bare name: for a path ending in
// "Tool.app", stem() gives "Tool". Callers read an empty result as not installed.
std::string AppController::preferencesProgram() {
    const std::string installed = zuv::folders::mapApplicationPath(kPreferencesProgram);
    if (::access(installed.c_str(), X_OK) == 0) return installed;
    const std::string file = std::filesystem::path(kPreferencesProgram).stem().string();
    return zuv::pathOfApplicationWithName(file);
}

void AppController::updateMenuItems() {
    // The program is looked up again on each call, so an install or removal during the run shows
    // at the next update.
    systemPreferencesMenuItem_->setEnabled(!preferencesProgram().empty());
}

// Gives the base class this program's window type through the common interface. The object is
// newly allocated on each call.
CommonWindowController *AppController::makeMainWindowController() {
    return new ManagerWindowController;
}

void AppController::checkPlugInConflicts() {
    const std::vector<std::string> conflicts = ConflictCheckerController::listOfQuartzConflicts();
    // An empty list creates nothing; otherwise the new controller gets the conflicts found.
    if (!conflicts.empty()) new ConflictCheckerController(conflicts);
}

void AppController::initPlugInHost() {
    // The base call does the actual host set-up; leaving it out would reduce this override to a
    // log line.
    OperatorAppController::initPlugInHost();
    // Script graphics come with the preview library, which reads the setting itself.
    logLine(6, std::string("Script graphic profiling ") +
                   (defaults().boolean("scriptGraphicProfiling") ? "on" : "off"));
}

void AppController::applicationDidBecomeActive() {
    // Read at each activation, so a change of the setting takes effect without a restart. The
    // registered value is false, so the reload has to be switched on.
    if (!defaults().boolean("autoReloadScriptGraphics")) return;
    ManagerWindowController *controller = ManagerWindowController::sharedManagerWindowController();
    const ZUVProjectClient::Ptr project = controller ? controller->projectClient() : nullptr;
    const auto live = project ? project->realTimeContainer() : nullptr;
    // live is null when the window, the project or its real-time container is missing, so this one
    // test covers the three, and controller can't be null past it.
    if (live) controller->reloadScriptGraphicsForFolder(live->contentsContainer());
}

void AppController::openTemplateChooser() {
    if (ManagerWindowController *controller = ManagerWindowController::sharedManagerWindowController())
        controller->openTemplateChooser();
}

void AppController::importEdgeProject() {
    if (ManagerWindowController *controller = ManagerWindowController::sharedManagerWindowController())
        controller->importEdgeProject();
}

// Removing something from the schedule takes precedence over removing it from the show. When a
// selected node has schedule entries, these go without a question and the node stays; a second
// call, once they are gone, reaches the question below.
void AppController::deleteSelection() {
    ManagerWindowController *controller = ManagerWindowController::sharedManagerWindowController();
    const ZUVProjectClient::Ptr project = controller ? controller->projectClient() : nullptr;
    if (!project) return;
    const ZUVProjectClient::NodeList selection = project->inspectedNodes();

    ZUVProjectClient::NodeList entries;
    const auto live = project->realTimeContainer();
    const ZUVProjectNode::Ptr schedule = live ? live->scheduleContainer() : nullptr;
    for (const ZUVProjectNode::Ptr &node : selection) {
        if (!schedule) break;
        for (const ZUVProjectNode::Ptr &entry : schedule->childNodes()) {
            const auto *scheduled = dynamic_cast<const ZUVProjectRTNode *>(entry.get());
            // Entries are matched by the uid they refer to, so a node scheduled several times has
            // each of those entries collected.
            if (!scheduled || scheduled->referenceNode() != node->uid()) continue;
            // The skip key is sent before the entries are deleted, and just for a node with a
            // start time. An entry without a key, such as one on "g5", is still collected.
            if (node->startTime() && controller->keysResponder())
                if (const auto key = skipKeyForTrack(scheduled->trackIdentifier()))
                    controller->keysResponder()->keyDown(this, *key);
            entries.push_back(entry);
        }
    }
    if (!entries.empty()) {
        project->requestDeleteNodes(entries);
        return;
    }

    bool deletable = false;
    for (const ZUVProjectNode::Ptr &node : selection) {
        // A container is checked itself and a play node through its parent. A node of another
        // type, or a play node without a parent, is passed over.
        const ZUVProjectNode *container = node->type() == ZUVProjectNodeTypeContainer ? node.get()
                                          : node->type() == ZUVProjectNodeTypePlay    ? node->parent()
                                                                                      : nullptr;
        if (!container) continue;
        const ZUVProjectAttribute::Ptr locked = container->attributeForKey(zuvNodeContainerLockedKey);
        if (!locked || !locked->boolValue()) deletable = true;
    }
    // Stops without a question when the selection is empty or no unlocked container was found.
    if (!deletable) return;
    auto alert = ZUVGK2Alert::alertWithMessageText(
        "Remove Items From Show", "Remove Items", "Cancel", QString(),
        "All selected items will be removed completely from your show. Are you sure?", "removeItemsAlert", 2);
    // controller can't be null here, because a project was obtained through it above. A result of
    // 1 is the confirmation.
    if (alert->runSheetModalForWindow(controller->window()) == 1) project->requestDeleteNodes(selection);
}

void AppController::showSystemPreferences() {
    const std::string program = preferencesProgram();
    // This text is logged when no program was found, since the test below then skips
    // spawnDetached(). A failed start can put its own message here.
    std::string error = "not installed";
    if (program.empty() || zuv::spawnDetached(program, {program}, &error) < 0)
        logLine(3, "Could not start the preferences program " + program + ": " + error);
}
