/*
 * Starts the Ivrent application and carries its menu commands to the document windows. launch
 * registers the defaults, builds the delegate, runs the start-up checks and only then opens
 * documents. The menu actions are made once and shared by the menu bars, so a command looks up the
 * front window when it is triggered, not when its menu is built. Enabled states are worked out
 * again when a menu opens and before a shortcut is tried. Questions to the user go through one
 * alert routine whose answer comes back in a callback, so the work after a question is written as
 * a continuation.
 */
#include "apps/Ivrent/app/AppDelegate.h"

#include "apps/Ivrent/editor/AlignmentController.h"
#include "apps/Ivrent/model/Composition.h"
#include "apps/Ivrent/editor/CompositionView.h"
#include "shell/ConflictCheckerController.h"
#include "apps/Ivrent/app/PreviewController.h"
#include "platform/base/ZUVBundle.h"
#include "core/cs/ZUVCoreServicesHost.h"
#include "guikit2/ZUVGK2Additions.h"
#include "guikit2/ZUVGK2Alert.h"
#include "platform/gui/ZUVGUIApplication.h"
#include "platform/gui/ZUVGallery.h"
#include "guikit2/ZUVGUIKit2.h"
#include "apps/Ivrent/app/PackagePanels.h"
#include "apps/Ivrent/model/ModelValues.h"
#include "platform/base/ZUVFileIO.h"
#include "guikit/ZUVGUIResources.h"
#include "model/ZUVProjectResource.h"
#include "platform/base/ZUVSystemLog.h"
#include "platform/base/ZUVUndoManager.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QUrl>

#include <climits>
#include <cstdlib>
#include <filesystem>

using zuv::Value;
namespace fs = std::filesystem;

namespace {

// In the calls here level 3 goes with things that failed and level 6 with plain progress.
void logLine(int level, const std::string &text) { zuv::systemlog::log(level, "Ivrent", text); }

// An unset HOME gives an empty string, because a std::string must not be built from a null
// pointer. The default folders then become "/Pictures", "/Movies" and so on.
std::string homeFolder() {
    const char *home = std::getenv("HOME");
    return home ? home : "";
}

} // namespace

// The product's name, built-in panels (eDP, LVDS) marked as such.
std::string AppDelegate::screenName(const QScreen *screen) {
    // A null screen is allowed: registeredDefaults passes the primary screen on without a check.
    if (!screen) return "Unknown Display";
    const std::string connector = screen->name().toStdString();
    // The connector stands in when the screen reports no model. The built-in test below looks at
    // the connector, never the model: connector "eDP-1" with an empty model gives "eDP-1
    // (Built-In)", while "HDMI-1" with model "X27" gives plain "X27".
    std::string name = screen->model().isEmpty() ? connector : screen->model().toStdString();
    if (connector.starts_with("eDP") || connector.starts_with("LVDS")) name += " (Built-In)";
    return name;
}

// Builds the values that launch registers before anything reads the settings. Numbers are stored
// by kind, int64_t for levels, sizes and modes and double for zoom and colour parts. The
// dictionary is made anew at each call, since the home folder, the screen name and the poster
// image are looked up at run time.
Value::Dictionary AppDelegate::registeredDefaults() {
    const std::string home = homeFolder();
    Value white(Value::Dictionary{{"red", Value(1.0)}, {"green", Value(1.0)}, {"blue", Value(1.0)}, {"alpha", Value(1.0)}});
    Value::Dictionary defaults{
        {"imagesLibraryPath", Value(home + "/Pictures")},
        {"movieLibraryPath", Value(home + "/Movies")},
        {"componentsLibraryPath", Value(home + "/Documents")},
        {"compositionsLibraryPath", Value(home + "/Documents")},
        {"libraryZoomLevel", Value(0.3)},
        {"fullscreenPreviewDisplayName", Value(screenName(QGuiApplication::primaryScreen()))},
        {"defaultCompositionBackgroundColorData", white},
        {"defaultCompositionBackgroundMode", Value(int64_t(0))},
        {"defaultDocumentMode", Value("SD PAL")},
        {"enableThumbnails", Value(true)},
        {"maxLogLevel", Value(int64_t(6))},
        {"maxConsoleLogLevel", Value(int64_t(3))},
        {"librarySortVideoAscending", Value(true)},
        {"librarySortGraphicAscending", Value(true)},
        {"librarySortEventAscending", Value(true)},
        {"librarySortPlaylistAscending", Value(true)},
        {"libraryTooltips", Value(true)},
        {"defaultFontName", Value("DejaVu Sans")},
        {"defaultFontSize", Value(int64_t(30))},
        {"userManualURL", Value(kUserManualURL)},
    };
    // The poster is the one entry that may be missing: without a main bundle or a readable image
    // the key is left out, so a reader of this default has to cope with its absence.
    if (auto bundle = zuv::Bundle::main())
        if (std::optional<Value> poster = videoInputPosterImage(bundle->resourcePath()))
            defaults.emplace("videoInputPosterImage", std::move(*poster));
    return defaults;
}

// Reads the PNG from the given resource folder, decodes it and turns the decoded image back into a
// value. A file that can't be read and bytes that don't decode both give nullopt, so undecoded
// bytes never reach the defaults.
std::optional<Value> AppDelegate::videoInputPosterImage(const std::string &resources) {
    const std::optional<std::string> bytes = zuv::readFileBytes(resources + "/VideoInputPosterImage.png");
    if (!bytes) return std::nullopt;
    const std::optional<zuv::Image> poster = ivrent::imageFromValue(Value(Value::Data(bytes->begin(), bytes->end())));
    if (!poster) return std::nullopt;
    return ivrent::imageValue(*poster);
}

void AppDelegate::initialize(zuv::UserDefaults &defaults) { defaults.registerDefaults(registeredDefaults()); }

// The order matters. The actions come first, because makeMenuBar reads menus_ and
// validateMenuItems dereferences members such as slideshow_ that makeActions sets. The menu bar
// callback is in place before launch opens a first window.
AppDelegate::AppDelegate(zuv::UserDefaults &defaults) : defaults_(defaults), documents_(defaults) {
    makeActions();
    documents_.windowWillShow = [this](CompositionDocumentWindow &window) { window.setMenuBar(makeMenuBar(window)); };
    validateMenuItems();
    // Window activation tells the front window; shortcuts are validated before they are tried.
    qApp->installEventFilter(this);
    // The alignment commands act on the front window's document.
    alignmentController::sharedAlignmentController().setMainDocumentProvider([this]() -> CompositionDocument * {
        // Looked up at each call, so the alignment commands follow the user from window to window.
        // With no document window the provider answers null.
        CompositionDocumentWindow *window = frontWindow();
        return window ? &window->document() : nullptr;
    });
}

// Takes back what the constructor handed out: the event filter, the provider in the shared
// alignment controller and the window callback all lead to this object and would otherwise be
// called after it is gone.
AppDelegate::~AppDelegate() {
    qApp->removeEventFilter(this);
    alignmentController::sharedAlignmentController().setMainDocumentProvider(nullptr);
    documents_.windowWillShow = nullptr;
    // The preferences controller was given the raw pointer of newDocSubmenu_, so it is destroyed
    // here while that menu still exists, whatever the order of the members.
    preferences_.reset();
}

// Returns null when awakeFromNib refuses the start; no document has been opened by then. Otherwise
// the caller owns the delegate. The defaults are registered first because awakeFromNib already
// reads log levels and library folders from them.
std::unique_ptr<AppDelegate> AppDelegate::launch(const std::vector<std::string> &arguments, zuv::UserDefaults &defaults) {
    initialize(defaults);
    auto delegate = std::make_unique<AppDelegate>(defaults);
    if (!delegate->awakeFromNib()) return nullptr;

    // "-slideshow" takes the package paths that follow it.
    std::vector<std::string> packages, slideshow;
    bool slideshowAsked = false;
    // Sorts the arguments into packages and slideshow paths. For example "-maxLogLevel 4 A
    // -slideshow B C" skips the option with its value, puts A in packages and B and C in
    // slideshow.
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        if (argument == "-slideshow") {
            slideshowAsked = true;
            // Collects paths up to the next argument that starts with a dash. The list may stay
            // empty, which runSlideshow takes to mean the open documents; that is why the request
            // is kept in a flag of its own.
            while (i + 1 < arguments.size() && !arguments[i + 1].starts_with('-'))
                slideshow.push_back(arguments[++i]);
            continue;
        }
        // Any other option is taken as a name with one value, so the argument after it is skipped
        // too and isn't mistaken for a package. A lone "-" is too short to count as an option.
        if (argument.size() > 1 && argument[0] == '-') {
            ++i;
            continue;
        }
        packages.push_back(argument);
    }
    CompositionDocumentWindow *front = nullptr;
    std::vector<std::pair<std::string, std::string>> refused;
    // Failures are collected instead of shown at once, and one bad package doesn't stop the
    // others. With A and C opening and B refused, front ends as C and only B is reported.
    for (const std::string &package : packages) {
        std::string error;
        if (CompositionDocumentWindow *window = delegate->documentsController().openDocument(package, &error)) {
            front = window;
        } else {
            logLine(3, "Could not open " + package + ": " + error);
            refused.emplace_back(package, error);
        }
    }
    // An untitled document is made only when no package opened, whether none was given or all were
    // refused.
    if (!front) front = delegate->documentsController().openUntitledDocument();
    // What did not open is told on the window in front, once there is one.
    for (const auto &[package, error] : refused) delegate->alertCouldNotOpen(package, error);
    // Runs after the packages are open, so a slideshow without paths of its own can use them.
    if (slideshowAsked) delegate->runSlideshow(slideshow);
    if (const std::string screenshot = defaults.string("screenshot"); !screenshot.empty() && front)
        zuv::gui::takeScreenshotWhenPainted(front, screenshot);
    return delegate;
}

// The notes lie beside the bundle, not in it: a bundle at /opt/tools/Ivrent.app gives
// "/opt/tools/Ivrent Release Notes.rtf". Without a main bundle the result is the bare file name,
// relative to the working directory.
std::string AppDelegate::releaseNotesPath() {
    const std::shared_ptr<zuv::Bundle> bundle = zuv::Bundle::main();
    const fs::path folder = bundle ? fs::path(bundle->path()).parent_path() : fs::path();
    return (folder / "Ivrent Release Notes.rtf").string();
}

std::string AppDelegate::userManualURL() const { return defaults_.string("userManualURL", kUserManualURL); }

// Start-up work that needs the registered defaults and the actions but no document. The system
// checker is the one step that can make it return false; the other problems it meets are logged or
// shown and the start goes on.
bool AppDelegate::awakeFromNib() {
    ZUVGUIResources::sharedResources();

    const std::vector<std::string> conflicts = ConflictCheckerController::listOfQuartzConflicts();
    if (!conflicts.empty()) new ConflictCheckerController(conflicts);

    // Asked before the plug-in host is started and the repositories are added, so a refused start
    // leaves neither behind.
    if (!makeSystemChecker()->performUpdateForApplication(kApplicationName, false, false)) return false;

    // The composition plug-ins come with the composition runtime, which loads them itself.
    logLine(6, "Composition plug-ins are loaded by the composition runtime");
    // The preview component lies outside this system: only its folder is looked for.
    const std::shared_ptr<zuv::Bundle> bundle = zuv::Bundle::main();
    // With an error_code is_directory reports a failure as false instead of throwing, so a missing
    // or unreadable folder ends in the log line and not in an exception.
    std::error_code error;
    if (!bundle || !fs::is_directory(bundle->contentsPath() + "/Frameworks/preview.framework", error))
        logLine(3, "Could not find preview framework with error 00000002");

    char plugIns[PATH_MAX];
    // The buffer is used only when the call reports ZUVPLUGIN_NOERR; otherwise the host gets a
    // null folder rather than unset bytes.
    const bool hasFolder = zuvCS_getAppBundlePlugInsPath(plugIns, sizeof plugIns) == ZUVPLUGIN_NOERR;
    zuvCS_initHost("ivrent", hasFolder ? plugIns : nullptr, int32_t(defaults_.integer("maxLogLevel")),
                   int32_t(defaults_.integer("maxConsoleLogLevel")), 0x302);
    zuvCS_setHostPlugInIdleInterval(0.2);
    logLine(6, std::string("Script graphic profiling ") + (defaults_.boolean("scriptGraphicProfiling") ? "on" : "off"));

    // launch opens packages after this function returns, so both library folders are known to the
    // project resources before the first document is loaded.
    ZUVProjectResource::addVideoRepository(defaults_.string("movieLibraryPath"));
    ZUVProjectResource::addGraphicRepository(defaults_.string("imagesLibraryPath"));

    // The preferences window is made with the main interface: it marks the new-document item.
    preferencesController();
    return true;
}

// Made on first use and then kept. The controller gets the New submenu, so makeActions must have
// run, which the constructor sees to.
PreferencesController &AppDelegate::preferencesController() {
    if (!preferences_) preferences_ = std::make_unique<PreferencesController>(defaults_, newDocSubmenu_.get());
    return *preferences_;
}

void AppDelegate::openPreferences() {
    PreferencesController &preferences = preferencesController();
    preferences.show();
    preferences.raise();
}

// Gathers the documents in the order of the given paths. A package that already has a window is
// used as it is, and only the others are opened.
void AppDelegate::runSlideshow(const std::vector<std::string> &packages) {
    std::vector<CompositionDocument *> chosen;
    for (const std::string &package : packages) {
        CompositionDocumentWindow *window = documents_.windowForPath(package);
        if (!window) window = documents_.openDocument(package);
        // A path that opens nothing is skipped.
        if (window) chosen.push_back(&window->document());
    }
    // An empty list and a list in which nothing opened both fall back to the open documents. If
    // there are none either, no slideshow starts.
    if (chosen.empty()) chosen = documents_.documents();
    if (!chosen.empty()) PreviewController::runSlideshowForCompositions(chosen);
}

// Compares the whole item text with the mode, letter case included, and gives null when no item
// matches. The texts are those makeActions takes from kDocumentModes.
QAction *AppDelegate::newDocumentItem(const std::string &mode) const {
    if (!newDocSubmenu_) return nullptr;
    for (QAction *item : newDocSubmenu_->actions())
        if (item->text().toStdString() == mode) return item;
    return nullptr;
}

// Tries three choices in turn: the active window, the document window that was active last, and
// the latest open one in the list. The second is needed while a dialog or another program has the
// focus, when Qt's active window is no document window or null.
CompositionDocumentWindow *AppDelegate::frontWindow() const {
    // A candidate counts only if it is in the controller's list and not closed. Pointers are
    // compared and the list's own pointer is returned, so the candidate itself is never
    // dereferenced.
    const auto openWindow = [this](const QWidget *candidate) -> CompositionDocumentWindow * {
        for (const auto &window : documents_.windows())
            if (window.get() == candidate && !window->isClosed()) return window.get();
        return nullptr;
    };
    if (CompositionDocumentWindow *active = openWindow(QApplication::activeWindow())) return active;
    if (CompositionDocumentWindow *last = openWindow(lastActive_.data())) return last;
    const auto &windows = documents_.windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (!(*it)->isClosed()) return it->get();
    return nullptr;
}

// Installed on the application object, so it sees the events of all its widgets. It only takes
// notes and updates actions; the result comes from QObject, which lets the event go on to its
// receiver.
bool AppDelegate::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::WindowActivate) {
        if (auto *window = qobject_cast<CompositionDocumentWindow *>(watched)) lastActive_ = window;
    } else if (event->type() == QEvent::ShortcutOverride) {
        // The shortcut map only tries enabled actions: they must say now whether they
        // can run. Once per key that can be a shortcut, as it reaches the window
        // (a focus widget that takes the key itself stops it before).
        const auto *widget = qobject_cast<QWidget *>(watched);
        // The static cast holds because Qt sends ShortcutOverride as a QKeyEvent. The isWindow
        // test below keeps one key press from validating again at each widget on its way up.
        const auto *key = static_cast<QKeyEvent *>(event);
        if (widget && widget->isWindow() && (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            validateMenuItems();
    }
    return QObject::eventFilter(watched, event);
}

// The delegate is parent and connection context in one, so it deletes the action and no command
// runs after it is gone. The action belongs to no window, which is what lets several menu bars
// show it.
QAction *AppDelegate::makeAction(const QString &title, const QKeySequence &shortcut, std::function<void()> command) {
    auto *action = new QAction(title, this);
    action->setShortcut(shortcut);
    connect(action, &QAction::triggered, this, [command = std::move(command)] { command(); });
    return action;
}

// Adds a selection check on top of makeWindowAction. The check is repeated when the command runs,
// since the enabled state is only as fresh as the last validation. The action ends up in both
// windowActions_ and selectionActions_, and validateMenuItems relies on that.
QAction *AppDelegate::makeSelectionAction(const QString &title, const QKeySequence &shortcut,
                                          std::function<void(Composition &)> command) {
    QAction *action = makeWindowAction(title, shortcut, [command = std::move(command)](CompositionDocumentWindow &window) {
        if (Composition *composition = window.document().composition(); composition && composition->validSelection())
            command(*composition);
    });
    selectionActions_.push_back(action);
    return action;
}

// Wraps a command so that it gets the window in front when it is triggered; with no window it does
// nothing. Being listed in windowActions_ also greys the action out while no document window is
// open.
QAction *AppDelegate::makeWindowAction(const QString &title, const QKeySequence &shortcut,
                                       std::function<void(CompositionDocumentWindow &)> command) {
    QAction *action = makeAction(title, shortcut, [this, command = std::move(command)] {
        if (CompositionDocumentWindow *window = frontWindow()) command(*window);
    });
    windowActions_.push_back(action);
    return action;
}

namespace {

// May be null, so callers test the pointer before use. The caller doesn't own it.
ZUVUndoManager *undoManagerOf(CompositionDocumentWindow &window) {
    return window.document().managedObjectContext().undoManager().get();
}

// Undo or redo, and the changes it made told to the views at once.
void replay(CompositionDocumentWindow &window, bool undo) {
    ZUVUndoManager *manager = undoManagerOf(window);
    // Tested again here because the action's enabled state may be older than the last change to
    // the undo stack.
    if (!manager || !(undo ? manager->canUndo() : manager->canRedo())) return;
    undo ? manager->undo() : manager->redo();
    window.document().managedObjectContext().processPendingChanges();
}

} // namespace

// Fills menus_, from which makeMenuBar builds a bar for each window. An entry is a title and its
// actions, in the order shown; a null action stands for a separator, and an empty list marks the
// Window menu. Actions that validateMenuItems treats one by one are also kept in members.
void AppDelegate::makeActions() {
    using Window = CompositionDocumentWindow;
    newDocSubmenu_ = std::make_unique<QMenu>("New");
    for (const char *mode : kDocumentModes) {
        QAction *item = newDocSubmenu_->addAction(mode);
        // The mode is captured as a pointer, not a copy, so the strings in kDocumentModes must
        // live as long as the actions.
        connect(item, &QAction::triggered, this, [this, mode] { documents_.newDocument(mode); });
    }
    QAction *open = makeAction("Open…", QKeySequence::Open, [this] { openDocument(); });
    QAction *close =
        makeWindowAction("Close", QKeySequence(Qt::CTRL | Qt::Key_W), [](Window &window) { window.closeAfterAsking(); });
    QAction *save = makeWindowAction("Save", QKeySequence::Save, [](Window &window) { window.saveDocument(); });
    QAction *saveAs = makeWindowAction("Save As…", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
                                       [](Window &window) { window.saveDocumentAs(); });
    revert_ = makeWindowAction("Revert to Saved", {}, [this](Window &) { revertDocumentToSaved(); });
    QAction *exportItem = makeWindowAction("Export…", {}, [](Window &window) { window.exportQuartzComposition(); });
    QAction *quitItem = makeAction("Quit", QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { quit(); });
    menus_.push_back({"&File", {newDocSubmenu_->menuAction(), open, nullptr, close, save, saveAs, revert_, nullptr,
                                exportItem, nullptr, quitItem}});

    // Undo and redo share replay, told apart by the flag. Both are kept in members because their
    // state depends on the undo manager and not just on a window being open.
    undo_ = makeWindowAction("Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), [](Window &window) { replay(window, true); });
    redo_ = makeWindowAction("Redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                             [](Window &window) { replay(window, false); });
    cut_ = makeWindowAction("Cut", QKeySequence::Cut, [](Window &window) { window.cut(); });
    copy_ = makeWindowAction("Copy", QKeySequence::Copy, [](Window &window) { window.copy(); });
    paste_ = makeWindowAction("Paste", QKeySequence::Paste, [](Window &window) { window.paste(); });
    QAction *remove = makeSelectionAction("Delete", QKeySequence::Delete, [](Composition &composition) {
        composition.removeComponents(composition.selectedComponents());
    });
    QAction *selectAll = makeWindowAction("Select All", QKeySequence::SelectAll,
                                          [](Window &window) { window.document().composition()->selectAllComponents(); });
    QAction *preferences = makeAction("Preferences…", {}, [this] { openPreferences(); });
    menus_.push_back({"&Edit", {undo_, redo_, nullptr, cut_, copy_, paste_, remove, selectAll, nullptr, preferences}});

    // The transport over the editor time.
    const auto onDocument = [this](const QString &title, const QKeySequence &shortcut, void (CompositionDocument::*command)()) {
        // Takes the document method as a member pointer, so a Play item needs just a title, a
        // shortcut and a method. The document is found through the front window when the item is
        // triggered.
        return makeWindowAction(title, shortcut, [command](Window &window) { (window.document().*command)(); });
    };
    menus_.push_back(
        {"&Play",
         {onDocument("Play", QKeySequence(Qt::CTRL | Qt::Key_Return), &CompositionDocument::play),
          onDocument("Go to Beginning", QKeySequence(Qt::CTRL | Qt::Key_Home), &CompositionDocument::jumpToBeginning),
          onDocument("Go to End", QKeySequence(Qt::CTRL | Qt::Key_End), &CompositionDocument::jumpToEnd), nullptr,
          onDocument("Next Frame", QKeySequence(Qt::CTRL | Qt::Key_Right), &CompositionDocument::jumpToNextFrame),
          onDocument("Previous Frame", QKeySequence(Qt::CTRL | Qt::Key_Left), &CompositionDocument::jumpToPreviousFrame),
          onDocument("Next Key Frame", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Right),
                     &CompositionDocument::jumpToNextKeyframe),
          onDocument("Previous Key Frame", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Left),
                     &CompositionDocument::jumpToPreviousKeyframe)}});

    // The stacking and the other commands on the selected components.
    menus_.push_back(
        {"&Arrange",
         {makeSelectionAction("Bring Forward", QKeySequence(Qt::CTRL | Qt::Key_BracketRight),
                              [](Composition &composition) { composition.moveSelectionByLevel(1); }),
          makeSelectionAction("Send Backward", QKeySequence(Qt::CTRL | Qt::Key_BracketLeft),
                              [](Composition &composition) { composition.moveSelectionByLevel(-1); }),
          makeSelectionAction("Bring to Front", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketRight),
                              [](Composition &composition) { composition.bringSelectionToFront(); }),
          makeSelectionAction("Send to Back", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketLeft),
                              [](Composition &composition) { composition.sendSelectionToBack(); }),
          makeSelectionAction("Swap", {}, [](Composition &composition) { composition.swapSelected(); }), nullptr,
          makeSelectionAction("Size to Fit", QKeySequence(Qt::CTRL | Qt::Key_Equal),
                              [](Composition &composition) { composition.sizeToFitSelection(); }),
          nullptr, makeSelectionAction("Solo", {}, [](Composition &composition) { composition.soloSelectedComponents(); }),
          makeWindowAction("Show All", {}, [](Window &window) { window.document().composition()->showAllComponents(); })}});

    // Made ahead of its menu because it is kept in a member: it works through the window, not the
    // composition, so it isn't in selectionActions_ and validateMenuItems ties it to the selection
    // by name.
    applyFilter_ = makeWindowAction("Apply Image Filter…", {}, [](Window &window) { window.applyFilter(); });
    menus_.push_back(
        {"&Composition",
         {makeWindowAction("Add Stop Frame", {}, [](Window &window) { window.document().addStopFrame(); }),
          makeWindowAction("Toggle Stop Frame", {}, [](Window &window) { window.document().toggleStopframe(); }),
          makeWindowAction("Set Poster Frame", {}, [](Window &window) { window.document().togglePosterframe(); }),
          nullptr, applyFilter_,
          makeWindowAction("Embed Resources", {}, [](Window &window) { window.embedResources(); }), nullptr,
          makeWindowAction("Upgrade Components", {},
                           [](Window &window) {
                               window.document().composition()->upgradeComponents(Composition::standardComponentsFolder());
                           }),
          makeWindowAction("Make Paths Relative", {},
                           [](Window &window) { window.document().composition()->makePathsRelative(); })}});

    // The empty list makes runSlideshow use the open documents. It isn't a window action, so
    // validateMenuItems sets its state separately.
    slideshow_ = makeAction("Slideshow", {}, [this] { runSlideshow({}); });
    menus_.push_back(
        {"&View",
         {makeWindowAction("Preview", QKeySequence(Qt::CTRL | Qt::Key_P),
                           [](Window &window) { PreviewController::togglePreviewForCompositionDocument(window.document()); }),
          makeAction("Full Screen Preview", {}, [] { PreviewController::togglePreviewFullscreen(); }), slideshow_,
          nullptr}});
    // The canvas's zoom modes, as its pop-up offers them, each item tagged with its mode.
    std::vector<QAction *> &view = menus_.back().second;
    // The loop adds to the View entry through a reference into menus_. Nothing may be pushed to
    // menus_ while that reference is in use, as growing the vector could move the entry.
    for (int mode : ZoomScrollView::kZoomModes) {
        // Mode 0 is the fit mode with Ctrl+0, 100 has Ctrl+1 and 200 has Ctrl+2; any other mode
        // gets an empty sequence and so no shortcut.
        const QKeySequence shortcut = mode == 0     ? QKeySequence(Qt::CTRL | Qt::Key_0)
                                      : mode == 100 ? QKeySequence(Qt::CTRL | Qt::Key_1)
                                      : mode == 200 ? QKeySequence(Qt::CTRL | Qt::Key_2)
                                                    : QKeySequence();
        QAction *zoom = makeWindowAction(mode == 0 ? QString("Zoom to Fit") : "Zoom to " + ZoomScrollView::zoomModeTitle(mode),
                                         shortcut, [mode](Window &window) { window.document().setZoomModeFromMenu(mode); });
        zuv::gk2::setTag(*zoom, mode);
        view.push_back(zoom);
    }
    // The Window menu's items are each window's own (makeMenuBar).
    menus_.push_back({"&Window", {}});
    menus_.push_back(
        {"&Help",
         {makeAction("About Ivrent", {}, [this] { ZUVGUIKit2::showAboutPanelForWindow(frontWindow()); }),
          makeAction("Release Notes", {},
                     [] { QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(releaseNotesPath()))); }),
          makeAction("Ivrent Help", {},
                     [this] { QDesktopServices::openUrl(QUrl(QString::fromStdString(userManualURL()))); })}});
}

// The bar has the window as parent and goes with it, while the actions in it stay the delegate's.
// A change to a shared action, such as disabling it, therefore shows in the bars of all windows.
QMenuBar *AppDelegate::makeMenuBar(CompositionDocumentWindow &window) {
    auto *bar = new QMenuBar(&window);
    for (const auto &[title, items] : menus_) {
        QMenu *menu = bar->addMenu(title);
        // Validating on opening keeps the items right for the window that is in front at that
        // moment.
        connect(menu, &QMenu::aboutToShow, this, &AppDelegate::validateMenuItems);
        for (QAction *item : items) {
            if (!item) {
                menu->addSeparator();
            } else if (item == newDocSubmenu_->menuAction()) {
                // Each bar gets a New menu of its own that borrows the actions of newDocSubmenu_,
                // so no window's menu bar holds the delegate's menu itself.
                QMenu *modes = menu->addMenu(newDocSubmenu_->title());
                modes->addActions(newDocSubmenu_->actions());
            } else {
                menu->addAction(item);
            }
        }
        // Only the Window menu has an empty list; the other menus are complete here.
        if (!items.empty()) continue;
        // The docks' items, which show this window's docks: shown and docked, library
        // (tags 1000, 1001) and inspector (1002, 1003).
        const std::pair<const char *, void (CompositionDocumentWindow::*)()> dockItems[] = {
            {"Show Library", &CompositionDocumentWindow::toggleLibrary},
            {"Dock Library", &CompositionDocumentWindow::dockLibrary},
            {"Show Inspector", &CompositionDocumentWindow::toggleInspector},
            {"Dock Inspector", &CompositionDocumentWindow::dockInspector}};
        int64_t tag = 1000;
        for (const auto &[itemTitle, command] : dockItems) {
            // These items, unlike the shared ones, belong to the menu and act on this window even
            // when another is in front. The window is also the connection context, so the captured
            // pointer isn't used after the window is destroyed.
            QAction *item = menu->addAction(itemTitle, &window, [target = &window, command = command] { (target->*command)(); });
            zuv::gk2::setTag(*item, tag++);
        }
        // Handed over after the loop, when the four items carry their tags 1000 to 1003 by which
        // they can be told apart.
        window.setMenuItemsWithTags(*menu);
    }
    return bar;
}

// Goes from the general to the particular: first all window actions follow the presence of a
// window, then some of them are narrowed. The order counts, because the selection actions are in
// windowActions_ too and the first loop would switch them on again if it ran last.
void AppDelegate::validateMenuItems() {
    CompositionDocumentWindow *window = frontWindow();
    for (QAction *action : windowActions_) action->setEnabled(window != nullptr);
    slideshow_->setEnabled(!documents_.documents().empty());
    // Without a window the first loop has already disabled the narrower actions, so nothing is
    // left to do.
    if (!window) return;
    // Only a document that has a file can be reverted; revertDocumentToSaved makes the same test.
    revert_->setEnabled(!window->document().fileURL().empty());
    const ZUVUndoManager *manager = undoManagerOf(*window);
    undo_->setEnabled(manager && manager->canUndo());
    redo_->setEnabled(manager && manager->canRedo());
    const Composition *composition = window->document().composition();
    const bool selection = composition && composition->validSelection();
    for (QAction *action : {cut_, copy_, applyFilter_}) action->setEnabled(selection);
    for (QAction *action : selectionActions_) action->setEnabled(selection);
    // Paste depends on what the pasteboard holds, not on the selection, so it can be enabled while
    // Cut and Copy are not.
    paste_->setEnabled(CompositionDocumentWindow::pasteboardIsValid());
}

// Shows a message and passes the pressed button's code to ended, which may be empty. A non-empty
// alternate title turns the alert into a question: the default button then reads "Cancel" instead
// of "OK", so pressing Return changes nothing.
void AppDelegate::alert(const QString &message, const QString &information, const QString &alternate,
                        std::function<void(int64_t)> ended) {
    // A question that can lose work puts "Cancel" on the default button.
    const std::shared_ptr<ZUVGK2AlertBase> shown = ZUVGK2Alert::alertWithMessageText(
        message, alternate.isEmpty() ? "OK" : "Cancel", alternate, QString(), information);
    auto end = [ended = std::move(ended)](int64_t code) {
        if (ended) ended(code);
    };
    // A set answerAlert answers in place of the user and nothing is shown. Otherwise the alert is
    // a sheet on the front window, or a modal dialog when there is none. Callers should put later
    // work in ended and not after the call, since a sheet may be answered after alert has
    // returned.
    if (answerAlert) end(answerAlert(*shown));
    else if (CompositionDocumentWindow *window = frontWindow()) shown->beginSheetModalForWindow(window, end);
    else end(shown->runModal());
}

// The panel starts beside the front document: one stored at /work/show/News opens it in
// /work/show. With no window, or a document that has no file yet, it starts in
// compositionsLibraryPath.
void AppDelegate::openDocument() {
    CompositionDocumentWindow *window = frontWindow();
    const std::string file = window ? window->document().fileURL() : std::string();
    const std::string folder =
        file.empty() ? defaults_.string("compositionsLibraryPath") : fs::path(file).parent_path().string();
    // The panel may answer after the delegate is gone, so the callback holds a QPointer, which is
    // then null. A result without a path opens nothing.
    QPointer<AppDelegate> self(this);
    ivrent::runOpenPanel(window, QString::fromStdString(folder), [self](std::optional<std::string> path) {
        if (self && path) self->openDocumentAtPath(*path);
    });
}

// Returns the window that shows the package, found or newly opened, or null after the user has
// been told of the failure.
CompositionDocumentWindow *AppDelegate::openDocumentAtPath(const std::string &path) {
    // A document is open once: a second window on the same package would undo the first one's saves.
    if (CompositionDocumentWindow *open = documents_.windowForPath(path)) {
        open->raise();
        open->activateWindow();
        return open;
    }
    std::string error;
    if (CompositionDocumentWindow *opened = documents_.openDocument(path, &error)) return opened;
    alertCouldNotOpen(path, error);
    return nullptr;
}

// Names just the last part of the path. An empty reason is replaced by a text about "data.xml", so
// the alert doesn't appear without an explanation.
void AppDelegate::alertCouldNotOpen(const std::string &path, const std::string &reason) {
    alert(QString("The document \"%1\" could not be opened.").arg(QString::fromStdString(fs::path(path).filename().string())),
          reason.empty() ? QString("It has no \"data.xml\".") : QString::fromStdString(reason), QString(), nullptr);
}

void AppDelegate::revertDocumentToSaved() {
    CompositionDocumentWindow *window = frontWindow();
    if (!window || window->document().fileURL().empty()) return;
    // The question may stay open while the window goes away. The QPointer turns null then, and the
    // callback leaves without reverting.
    QPointer<CompositionDocumentWindow> target(window);
    alert(QString("Do you want to revert to the most recently saved version of \"%1\"?").arg(window->windowTitle()),
          "Your current changes will be lost.", "Revert", [this, target](int64_t code) {
              // The alternate button (0) reverts; "Cancel" keeps the changes.
              if (code != 0 || !target) return;
              std::string error;
              if (!documents_.revertDocument(*target, &error))
                  alert("The document could not be reverted.", QString::fromStdString(error), QString(), nullptr);
          });
}

// Closes one window per call. The callback calls quit again after a window has closed, and that
// call starts with a fresh look at the list. With two open windows the function runs three times,
// and the third finds none open and ends the program.
void AppDelegate::quit() {
    // The document windows one after another, each asking about its changes;
    // a window kept open (Cancel) ends the quit.
    for (const auto &window : documents_.windows()) {
        if (window->isClosed()) continue;
        QPointer<AppDelegate> self(this);
        window->closeAfterAsking([self](bool closed) {
            if (closed && self) self->quit();
        });
        // Leaves the loop after one window, because the question may still be open and the window
        // list may change before the answer comes.
        return;
    }
    QApplication::closeAllWindows();
    // Closing the remaining windows could still leave a document window open, so the list is
    // checked once more before the program is ended.
    for (const auto &window : documents_.windows())
        if (!window->isClosed()) return;
    if (zuv::gui::Application *application = zuv::gui::Application::shared()) application->terminate();
    else QCoreApplication::quit();
}
