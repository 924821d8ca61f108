#include "AppDelegate.h"

#include "AlignmentController.h"
#include "Composition.h"
#include "ConflictCheckerController.h"
#include "PreviewController.h"
#include "ZUVBundle.h"
#include "ZUVCoreServicesHost.h"
#include "ZUVGK2Additions.h"
#include "ZUVGUIResources.h"
#include "ZUVProjectResource.h"
#include "ZUVSystemLog.h"
#include "ZUVUserDefaults.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

#include <climits>
#include <cstdlib>
#include <filesystem>

using zuv::Value;
namespace fs = std::filesystem;

namespace {

void logLine(int level, const std::string &text) { zuv::systemlog::log(level, "Ivrent", text); }

std::string homeFolder() {
    const char *home = std::getenv("HOME");
    return home ? home : "";
}

} // namespace

// The product's name, built-in panels (eDP, LVDS) marked as such.
std::string AppDelegate::screenName(const QScreen *screen) {
    if (!screen) return "Unknown Display";
    const std::string connector = screen->name().toStdString();
    std::string name = screen->model().isEmpty() ? connector : screen->model().toStdString();
    if (connector.rfind("eDP", 0) == 0 || connector.rfind("LVDS", 0) == 0) name += " (Built-In)";
    return name;
}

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
    return defaults;
}

void AppDelegate::initialize(zuv::UserDefaults &defaults) { defaults.registerDefaults(registeredDefaults()); }

AppDelegate::AppDelegate(zuv::UserDefaults &defaults) : defaults_(defaults), documents_(defaults) {
    buildMenus();
    // The alignment commands act on the front window's document.
    alignmentController::sharedAlignmentController().setMainDocumentProvider([this]() -> CompositionDocument * {
        CompositionDocumentWindow *window = frontWindow();
        return window ? &window->document() : nullptr;
    });
}

AppDelegate::~AppDelegate() {
    alignmentController::sharedAlignmentController().setMainDocumentProvider(nullptr);
    preferences_.reset();
    delete menuBar_;
}

std::string AppDelegate::releaseNotesPath() {
    const std::shared_ptr<zuv::Bundle> bundle = zuv::Bundle::main();
    const fs::path folder = bundle ? fs::path(bundle->path()).parent_path() : fs::path();
    return (folder / "Ivrent Release Notes.rtf").string();
}

std::string AppDelegate::userManualURL() const { return defaults_.string("userManualURL", kUserManualURL); }

bool AppDelegate::awakeFromNib() {
    ZUVGUIResources::sharedResources();

    const std::vector<std::string> conflicts = ConflictCheckerController::listOfQuartzConflicts();
    if (!conflicts.empty()) new ConflictCheckerController(conflicts);

    if (!makeSystemChecker()->performUpdateForApplication(kApplicationName, false, false)) return false;

    // The composition plug-ins come with the composition runtime, which loads them itself.
    logLine(6, "Composition plug-ins are loaded by the composition runtime");
    // The preview component lies outside this system: only its folder is looked for.
    const std::shared_ptr<zuv::Bundle> bundle = zuv::Bundle::main();
    std::error_code error;
    if (!bundle || !fs::is_directory(bundle->contentsPath() + "/Frameworks/preview.framework", error))
        logLine(3, "Could not find preview framework with error 00000002");

    char plugIns[PATH_MAX];
    const bool hasFolder = zuvCS_getAppBundlePlugInsPath(plugIns, sizeof plugIns) == ZUVPLUGIN_NOERR;
    zuvCS_initHost("ivrent", hasFolder ? plugIns : nullptr, int32_t(defaults_.integer("maxLogLevel")),
                   int32_t(defaults_.integer("maxConsoleLogLevel")), 0x302);
    zuvCS_setHostPlugInIdleInterval(0.2);
    logLine(6, std::string("Script graphic profiling ") + (defaults_.boolean("scriptGraphicProfiling") ? "on" : "off"));

    ZUVProjectResource::addVideoRepository(defaults_.string("movieLibraryPath"));
    ZUVProjectResource::addGraphicRepository(defaults_.string("imagesLibraryPath"));

    // The preferences window is made with the main interface: it marks the new-document item.
    preferencesController();
    return true;
}

PreferencesController &AppDelegate::preferencesController() {
    if (!preferences_) preferences_ = std::make_unique<PreferencesController>(defaults_, newDocSubmenu_);
    return *preferences_;
}

void AppDelegate::openPreferences() {
    PreferencesController &preferences = preferencesController();
    preferences.show();
    preferences.raise();
}

void AppDelegate::runSlideshow(const std::vector<std::string> &packages) {
    std::vector<CompositionDocument *> chosen;
    for (const std::string &package : packages) {
        CompositionDocument *found = nullptr;
        for (CompositionDocument *document : documents_.documents())
            if (document->fileURL() == package) found = document;
        if (!found)
            if (CompositionDocumentWindow *window = documents_.openDocument(package)) found = &window->document();
        // A path that opens nothing is skipped.
        if (found) chosen.push_back(found);
    }
    if (chosen.empty()) chosen = documents_.documents();
    if (!chosen.empty()) PreviewController::runSlideshowForCompositions(chosen);
}

QAction *AppDelegate::newDocumentItem(const std::string &mode) const {
    if (!newDocSubmenu_) return nullptr;
    for (QAction *item : newDocSubmenu_->actions())
        if (item->text().toStdString() == mode) return item;
    return nullptr;
}

CompositionDocumentWindow *AppDelegate::frontWindow() const {
    CompositionDocumentWindow *front = nullptr;
    for (const auto &window : documents_.windows())
        if (window->isActiveWindow() || !front) front = window.get();
    return front;
}

void AppDelegate::buildMenus() {
    menuBar_ = new QMenuBar;
    QMenu *file = menuBar_->addMenu("File");
    newDocSubmenu_ = file->addMenu("New");
    for (const char *mode : kDocumentModes) {
        QAction *item = newDocSubmenu_->addAction(mode);
        connect(item, &QAction::triggered, this, [this, mode] { documents_.newDocument(mode); });
    }
    QAction *save = file->addAction("Save", this, [this] {
        if (CompositionDocumentWindow *window = frontWindow()) window->saveDocument();
    });
    save->setShortcut(QKeySequence::Save);
    file->addAction("Export…", this, [this] {
        if (CompositionDocumentWindow *window = frontWindow()) window->exportQuartzComposition();
    });
    QMenu *edit = menuBar_->addMenu("Edit");
    QAction *cut = edit->addAction("Cut", this, [this] {
        if (CompositionDocumentWindow *window = frontWindow()) window->cut();
    });
    cut->setShortcut(QKeySequence::Cut);
    QAction *copy = edit->addAction("Copy", this, [this] {
        if (CompositionDocumentWindow *window = frontWindow()) window->copy();
    });
    copy->setShortcut(QKeySequence::Copy);
    QAction *paste = edit->addAction("Paste", this, [this] {
        if (CompositionDocumentWindow *window = frontWindow()) window->paste();
    });
    paste->setShortcut(QKeySequence::Paste);
    // Copy and cut need a selection, paste something to paste.
    connect(edit, &QMenu::aboutToShow, this, [this, cut, copy, paste] {
        CompositionDocumentWindow *window = frontWindow();
        const bool selection = window && window->document().composition() &&
                               window->document().composition()->validSelection();
        cut->setEnabled(selection);
        copy->setEnabled(selection);
        paste->setEnabled(window && CompositionDocumentWindow::pasteboardIsValid());
    });
    edit->addSeparator();
    edit->addAction("Preferences…", this, [this] { openPreferences(); });
    QMenu *composition = menuBar_->addMenu("Composition");
    composition->addAction("Add Stop Frame", this, [this] {
        if (CompositionDocumentWindow *window = frontWindow()) window->document().addStopFrame();
    });
    composition->addAction("Toggle Stop Frame", this, [this] {
        if (CompositionDocumentWindow *window = frontWindow()) window->document().toggleStopframe();
    });
    composition->addAction("Set Poster Frame", this, [this] {
        if (CompositionDocumentWindow *window = frontWindow()) window->document().togglePosterframe();
    });
    composition->addSeparator();
    composition->addAction("Apply Image Filter…", this, [this] {
        if (CompositionDocumentWindow *window = frontWindow()) window->applyFilter();
    });
    composition->addAction("Embed Resources", this, [this] {
        if (CompositionDocumentWindow *window = frontWindow()) window->embedResources();
    });
    QMenu *view = menuBar_->addMenu("View");
    QAction *preview = view->addAction("Preview", this, [this] {
        if (CompositionDocumentWindow *window = frontWindow()) PreviewController::togglePreviewForCompositionDocument(window->document());
    });
    preview->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    view->addAction("Full Screen Preview", this, [] { PreviewController::togglePreviewFullscreen(); });
    view->addAction("Slideshow", this, [this] { runSlideshow({}); });
    // The docks' items: shown and docked, library (1000, 1001) and inspector (1002, 1003).
    QMenu *windowMenu = menuBar_->addMenu("Window");
    const std::pair<const char *, void (CompositionDocumentWindow::*)()> dockItems[] = {
        {"Show Library", &CompositionDocumentWindow::toggleLibrary},
        {"Dock Library", &CompositionDocumentWindow::dockLibrary},
        {"Show Inspector", &CompositionDocumentWindow::toggleInspector},
        {"Dock Inspector", &CompositionDocumentWindow::dockInspector}};
    int64_t tag = 1000;
    for (const auto &[title, command] : dockItems) {
        QAction *item = windowMenu->addAction(title, this, [this, command = command] {
            if (CompositionDocumentWindow *window = frontWindow()) (window->*command)();
        });
        zuv::gk2::setTag(*item, tag++);
    }
    documents_.setWindowMenu(windowMenu);
    QMenu *help = menuBar_->addMenu("Help");
    help->addAction("Release Notes", this, [] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(releaseNotesPath())));
    });
    help->addAction("Ivrent Help", this,
                    [this] { QDesktopServices::openUrl(QUrl(QString::fromStdString(userManualURL()))); });
}
