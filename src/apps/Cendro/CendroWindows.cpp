/*
 * Builds the desktop side of the playout application and connects it to the controller. The
 * windows and menus exist before there is an engine; startEngine hands the engine to the preview
 * and the diagnostics and enables their menu items, and engineWillEnd takes it away again. Frames
 * arrive in outputFrame on the output thread, which queues the screenshot work to the main thread.
 * One event filter watches the windows close: it keeps the menu's check marks in step and sends
 * the main window's close through confirmQuit, until quitting_ or the controller's silent quit
 * lets it pass.
 */
#include "apps/Cendro/CendroWindows.h"

#include "shell/ConflictCheckerController.h"
#include "apps/Cendro/CendroPreferencesWindowController.h"

#include "platform/base/ZUVBundle.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVFileIO.h"
#include "preview/ZUVFrame.h"
#include "guikit2/ZUVGUIKit2.h"
#include "platform/base/ZUVUserDefaults.h"
#include "engine/ZUVVantor.h"
#include "platform/base/ZUVXMLDocument.h"

#include <QAbstractButton>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <unistd.h>

namespace {

const char *const kQuitText = "You are about to quit cendro. This action will terminate your playout. Are you sure?";

// Looks in the executable's own folder, or in the current one when its path has no slash:
// "/opt/app/cendro" and "tool" give "/opt/app/tool". The result is empty when the file is missing
// or may not be executed, and callers then report it as not installed.
QString programBesideExecutable(const char *name) {
    std::string path = zuv::executablePath();
    const size_t slash = path.rfind('/');
    path = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/" + name;
    return access(path.c_str(), X_OK) == 0 ? QString::fromStdString(path) : QString();
}

} // namespace

CendroWindows::CendroWindows(AppController &controller)
    : controller_(controller), mainWindow_(std::make_unique<QMainWindow>()),
      previewView_(std::make_unique<EnginePreviewView>()), diagnostics_(std::make_unique<DiagnosticsController>()) {
    mainWindow_->setWindowTitle(QStringLiteral("cendro"));
    status_ = new QLabel(QStringLiteral("Waiting for the channel server"));
    status_->setContentsMargins(12, 8, 12, 8);
    mainWindow_->setCentralWidget(status_);
    // The main window, the preview and both diagnostics panels all share this object as event
    // filter; eventFilter tells them apart by pointer.
    mainWindow_->installEventFilter(this);

    // the floating preview window
    previewView_->setWindowFlag(Qt::WindowStaysOnTopHint);
    previewView_->setWindowTitle(QStringLiteral("Preview"));
    // A 4:3 shape: a width of 400 would give a height of 300.
    previewView_->resize(EnginePreviewView::kMinimumWidth, EnginePreviewView::kMinimumWidth * 3 / 4);
    previewView_->installEventFilter(this);
    diagnostics_->diagnosticsPanel()->installEventFilter(this);
    diagnostics_->streamingDiagnosticsPanel()->installEventFilter(this);
    buildMenus();
    mainWindow_->show();
    // Read once and not changed afterwards, so the output thread can test it without a lock, and a
    // new setting counts from the next start. An empty folder turns the screenshots off.
    screenshotFolder_ = zuv::UserDefaults::standard().string(kScreenshotFolderKey);
}

CendroWindows::~CendroWindows() = default;

// The menus as a Linux desktop places them: Preferences and Quit in File,
// About in Help, and every title with its own Alt key. Close Window and Quit
// answer their keys in every window of the program (the panels show no menu bar).
void CendroWindows::buildMenus() {
    zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    QMenuBar *bar = mainWindow_->menuBar();

    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("Preferences…"), this, [this] { showPreferences(); });
    file->addSeparator();
    QAction *close = file->addAction(QStringLiteral("Close Window"), this, [] { closeActiveWindow(); });
    close->setShortcuts(QKeySequence::Close);
    close->setShortcutContext(Qt::ApplicationShortcut);
    file->addSeparator();
    QAction *quit = file->addAction(QStringLiteral("Quit cendro"), this, [this] { confirmQuit(); });
    quit->setShortcut(QKeySequence::Quit);
    quit->setShortcutContext(Qt::ApplicationShortcut);

    QMenu *output = bar->addMenu(QStringLiteral("&Output"));
    // The order must follow WindowTag, because the loop index is both the place in windowItems_
    // and the tag given to onViewWindow.
    const char *titles[] = {"Diagnostics", "Preview", "Streaming Diagnostics"};
    for (int tag = 0; tag < 3; ++tag) {
        windowItems_[size_t(tag)] = output->addAction(QString::fromUtf8(titles[tag]), this, [this, tag] { onViewWindow(tag); });
        windowItems_[size_t(tag)]->setCheckable(true);
        // until the engine has its options (and the streaming item until the stream runs)
        windowItems_[size_t(tag)]->setEnabled(false);
    }

    QMenu *preview = bar->addMenu(QStringLiteral("&Preview"));
    saveImageItem_ = preview->addAction(QStringLiteral("Save Image As…"), this, [this] { saveImageAs(); });
    preview->addAction(QStringLiteral("Enter Full Screen"), this, [this] {
        // Goes through onViewWindow so that the preview is visible and its menu item checked
        // before it fills the screen.
        onViewWindow(PreviewWindow);
        previewView_->goFullScreen();
    });
    preview->addSeparator();
    timecodeItem_ = preview->addAction(QStringLiteral("Show Timecode"), this, [this](bool on) { previewView_->setShowTimecode(on); });
    bufferItem_ = preview->addAction(QStringLiteral("Show Pipeline Status"), this, [this](bool on) { previewView_->setShowBuffer(on); });
    audioLevelsItem_ =
        preview->addAction(QStringLiteral("Show Audio Levels"), this, [this](bool on) { previewView_->setShowAudioLevels(on); });
    for (QAction *item : {timecodeItem_, bufferItem_, audioLevelsItem_}) item->setCheckable(true);
    // The lambdas above are connected to the triggered signal, which setChecked does not emit, so
    // restoring the marks does not call the preview.
    timecodeItem_->setChecked(defaults.boolean(EnginePreviewView::kShowTimecodeKey));
    bufferItem_->setChecked(defaults.boolean(EnginePreviewView::kShowBufferStatusKey));
    audioLevelsItem_->setChecked(defaults.boolean(EnginePreviewView::kShowAudioLevelsKey));
    preview->addSeparator();
    const char *modes[] = {"Remaining Timecode", "Elapsed Timecode", "Master Timecode"};
    // An action group is exclusive by default, so choosing one mode unchecks the other two.
    auto *modeGroup = new QActionGroup(preview);
    for (unsigned mode = 0; mode < 3; ++mode) {
        timecodeModeItems_[mode] =
            preview->addAction(QString::fromUtf8(modes[mode]), this, [this, mode] { previewSetTimecodeMode(mode); });
        timecodeModeItems_[mode]->setCheckable(true);
        modeGroup->addAction(timecodeModeItems_[mode]);
    }
    const int64_t storedMode = defaults.integer(EnginePreviewView::kTimecodeModeKey, EnginePreviewView::Clock);
    // The stored number may lie outside the three modes: 7 checks the last item and -1 the first.
    timecodeModeItems_[size_t(std::clamp<int64_t>(storedMode, 0, 2))]->setChecked(true);

    debugMenu_ = bar->addMenu(QStringLiteral("&Debug"));
    debugMenu_->addAction(QStringLiteral("Load Schedule…"), this, [this] { debugLoadSchedule(false); });
    debugMenu_->addAction(QStringLiteral("Load Schedule (Replace)…"), this, [this] { debugLoadSchedule(true); });
    QAction *disable = debugMenu_->addAction(QStringLiteral("Disable Schedule Updates"), this, [this](bool on) {
        if (engine_) engine_->setDisableScheduleUpdates(on);
    });
    disable->setCheckable(true);
    // A menu in the bar is hidden through its action, which stands for its title there.
    debugMenu_->menuAction()->setVisible(defaults.boolean("showDebugMenu"));

    viewMenu_ = bar->addMenu(QStringLiteral("&View"));
    viewMenu_->addAction(QStringLiteral("Enter Full Screen"), this, [this] { previewView_->goFullScreen(); });
    windowMenu_ = bar->addMenu(QStringLiteral("&Window"));
    windowMenu_->addAction(QStringLiteral("Minimize"), this, [] {
        if (QWidget *window = QApplication::activeWindow()) window->showMinimized();
    });
    // These two menus can also appear later, when startEngine finds the output named "Screen".
    const bool legacy = defaults.boolean("showLegacyMenu");
    viewMenu_->menuAction()->setVisible(legacy);
    windowMenu_->menuAction()->setVisible(legacy);

    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    help->addAction(QStringLiteral("cendro Help"), this, [] { showHelp(); });
    help->addAction(QStringLiteral("Show Current Logs"), this, [] { showCurrentLogs(); });
    help->addAction(QStringLiteral("System Profiler"), this, [this] { openSystemProfiler(); });
    help->addAction(QStringLiteral("Log Analyzer"), this, [this] { openLogAnalyzer(); });
    help->addSeparator();
    help->addAction(QStringLiteral("About cendro"), this, [this] { aboutPanel(); });
    fitMenuBar();
}

// The main window as wide as its menu titles, so that none hides behind the bar's overflow button.
void CendroWindows::fitMenuBar() { mainWindow_->setMinimumWidth(mainWindow_->menuBar()->sizeHint().width()); }

// ---- the engine's calls ----

void CendroWindows::startEngine(ZUVVantor &engine) {
    engine_ = &engine;
    previewView_->setEngine(&engine);
    diagnostics_->setEngine(&engine);
    // The engine may have no output component, so the pointer is tested before its name is read.
    if (engine.outputComponent() && engine.outputComponent()->name() == "Screen") {
        viewMenu_->menuAction()->setVisible(true);
        windowMenu_->menuAction()->setVisible(true);
        // Two more titles can make the bar wider, so the minimum width has to be measured again.
        fitMenuBar();
    }
    windowItems_[PreviewWindow]->setEnabled(true);
    windowItems_[DiagnosticsWindow]->setEnabled(true);
    status_->setText(QStringLiteral("Engine configured"));
    // For the screenshots both windows open without the user, through the same method as the menu,
    // so their items are checked as well.
    if (!screenshotFolder_.empty()) {
        onViewWindow(PreviewWindow);
        previewView_->move(0, 0);
        onViewWindow(DiagnosticsWindow);
        // Placed from the preview's outer frame, so the preview must be shown and moved first:
        // with its right edge at 639 the panel starts at 655.
        diagnostics_->diagnosticsPanel()->move(previewView_->frameGeometry().right() + 16, 0);
    }
}

// Output thread: the diagnostics take every frame; the preview the ones that were shown.
void CendroWindows::outputFrame(ZUVFrame &frame) {
    diagnostics_->onOutputFrame(frame);
    if (frame.flags() & ZUVVantor::kFrameFlagSkipped) return;
    previewView_->setInputFrame(&frame);
    if (screenshotFolder_.empty()) return;
    // A frame that gives no clip leaves the flag as it was; only a clip that is present sets or
    // clears it.
    if (auto clip = EnginePreviewView::currentVideoOfFrame(frame)) clipPlaying_ = !clip->isEmpty();
    // The tests run from left to right, so only frames that carry a picture while a clip plays are
    // counted. The comparison is for equality, so passing 50 starts the screenshots once and later
    // frames do not repeat them. The call is queued because this is the output thread and widgets
    // may be used only on the main thread.
    if (clipPlaying_ && frame.pixelBufferOut() && ++shownPictures_ == kScreenshotPictures)
        QMetaObject::invokeMethod(this, [this] { writeScreenshots(); }, Qt::QueuedConnection);
    ZUVVantor *engine = controller_.engine();
    if (frame.timecode() && frame.timecode()->frames() == 0 && engine)
        previewView_->setBufferStatus(engine->frameBufferStatus());
}

void CendroWindows::renderModeChanged(const std::string &mode) {
    // A label that the diagnostics do not have is passed over; the same holds for the other fields
    // set by name below.
    if (QLabel *field = diagnostics_->field("mode")) field->setText(QString::fromStdString(mode));
}

void CendroWindows::channelNameChanged(const std::string &name) {
    if (QLabel *field = diagnostics_->field("channelName")) field->setText(QString::fromStdString(name));
    status_->setText(QStringLiteral("Channel %1").arg(QString::fromStdString(name)));
}

void CendroWindows::masterTimecodeOffsetChanged(const std::string &text) {
    if (QLabel *field = diagnostics_->field("masterTimecodeOffsetLabel")) field->setText(QString::fromStdString(text));
}

void CendroWindows::streamingOutputStarted() { windowItems_[StreamingDiagnosticsWindow]->setEnabled(true); }

void CendroWindows::updateDiagnostics() { diagnostics_->update(); }

// Shown once the present pass of the main run loop is over, so that the
// alert's own event loop never runs inside it.
void CendroWindows::showAlert(const std::string &title, const std::string &text, bool critical,
                              std::function<void()> done) {
    // The strings are captured by value, since the caller's references may be gone when the timer
    // fires. With this object as the timer's context, neither the alert nor done runs if it is
    // destroyed before then.
    QTimer::singleShot(0, this, [this, title, text, critical, done = std::move(done)] {
        QMessageBox box(critical ? QMessageBox::Critical : QMessageBox::Warning, QString::fromStdString(title),
                        QString::fromStdString(text), QMessageBox::Ok, mainWindow_.get());
        box.button(QMessageBox::Ok)->setText(QStringLiteral("Ok"));
        box.exec();
        // Runs however the box was closed, by its button or by Escape.
        if (done) done();
    });
}

// The window owns itself until OK.
void CendroWindows::showQuartzConflicts(const std::vector<std::string> &plugIns) { new ConflictCheckerController(plugIns); }

void CendroWindows::engineWillEnd() {
    previewView_->cleanUp();
    diagnostics_->cleanUp();
    // From here on the debug menu's actions find no engine and do nothing.
    engine_ = nullptr;
}

void CendroWindows::writeScreenshots() {
    // Brings the figures up to date before the panel is captured and the XML is written.
    diagnostics_->update();
    for (QWidget *window : {static_cast<QWidget *>(previewView_.get()), diagnostics_->diagnosticsPanel()}) {
        // grabWindow copies what is on the display, so the window is painted at once here instead
        // of at the next pass of the event loop.
        window->repaint();
        QScreen *screen = window->screen();
        const QString file = QString::fromStdString(screenshotFolder_) +
                             (window == previewView_.get() ? QStringLiteral("/preview.png") : QStringLiteral("/diagnostics.png"));
        // A window without a screen and a picture that cannot be saved are logged alike, and the
        // loop goes on to the next window.
        if (!screen || !screen->grabWindow(window->winId()).save(file, "PNG"))
            ZUVCSLog("Could not write the screenshot %s", file.toUtf8().constData());
    }
    std::string error;
    if (!diagnostics_->writeDiagnostics(screenshotFolder_ + "/diagnostics.xml", &error))
        ZUVCSLog("Could not write the diagnostics: %s", error.c_str());
    ZUVCSLog("Screenshots written to %s", screenshotFolder_.c_str());
}

// ---- menu actions ----

void CendroWindows::onViewWindow(int tag) {
    switch (tag) {
    case DiagnosticsWindow: diagnostics_->show(true); break;
    case PreviewWindow:
        previewView_->show();
        previewView_->checkSize();
        previewView_->raise();
        break;
    case StreamingDiagnosticsWindow: diagnostics_->showStreaming(true); break;
    // Leaves before the array access below, so an unknown tag never becomes an index.
    default: return;
    }
    // Clicking a checkable item flips its mark by itself. Setting it here means that choosing the
    // item of an open window brings that window up and keeps the mark, instead of clearing it.
    windowItems_[size_t(tag)]->setChecked(true);
}

void CendroWindows::previewSetTimecodeMode(unsigned mode) {
    previewView_->setTimecodeMode(mode);
    // The marks are set here as well as by the menu click, so that a call from elsewhere leaves
    // the menu showing the right mode.
    for (unsigned i = 0; i < 3; ++i) timecodeModeItems_[i]->setChecked(i == mode);
}

// The picture is written as PNG, so the panel offers that type.
void CendroWindows::saveImageAs() {
    QString path = QFileDialog::getSaveFileName(previewView_.get(), QString(), QStringLiteral("cendro.png"),
                                                QStringLiteral("PNG (*.png)"));
    // The path is empty when the user cancels the panel.
    if (path.isEmpty()) return;
    // "shot" becomes "shot.png", while "shot.PNG" stays as it is.
    if (!path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) path += QStringLiteral(".png");
    // Only the path is handed over here; this method writes no picture itself.
    previewView_->setSaveImageURL(path.toStdString());
}

void CendroWindows::showPreferences() {
    CendroPreferencesWindowController window(zuv::UserDefaults::standard(), mainWindow_.get());
    // Replaces the dialog's default, which only quits. The silent flag must be set before quit, or
    // the main window would answer its close with the quit question although the user has just
    // agreed to a restart.
    window.terminate = [this] {
        controller_.setSilentQuit(true);
        QCoreApplication::quit();
    };
    // Blocks until the dialog closes, so the dialog can live on the stack and its lambda can use
    // this object.
    window.runRequiringRestart(true, AppController::kHostName);
}

void CendroWindows::showCurrentLogs() { DiagnosticsController::showLogs(); }

void CendroWindows::aboutPanel() { ZUVGUIKit2::showAboutPanelForWindow(mainWindow_.get()); }

void CendroWindows::showHelp() { QDesktopServices::openUrl(QUrl(QString::fromUtf8(kHelpURL))); }

// As the window's own close button: the main window's close asks to quit.
void CendroWindows::closeActiveWindow() {
    // There is no active window while another program has the focus, and then nothing is closed.
    if (QWidget *window = QApplication::activeWindow()) window->close();
}

void CendroWindows::openSystemProfiler() {
    const QString program = programBesideExecutable("QuorvanePreferences");
    // An empty path skips the start, so a missing program and a failed start end in the same log
    // line. The started program is detached and outlives cendro.
    if (program.isEmpty() || !QProcess::startDetached(program, {}))
        ZUVCSLog("The preferences program is not installed beside cendro");
}

void CendroWindows::openLogAnalyzer() {
    const QString program = programBesideExecutable("ZUVLogAnalyzer");
    if (program.isEmpty() || !QProcess::startDetached(program, {QStringLiteral("-localLogs")}))
        ZUVCSLog("The log analyzer is not installed beside cendro");
}

void CendroWindows::debugLoadSchedule(bool replace) {
    QFileDialog panel(mainWindow_.get(), QStringLiteral("Load Schedule"));
    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Load"));
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setNameFilter(QStringLiteral("Schedules (*.xml *.fcpxml)"));
    // The panel runs its own event loop, during which engineWillEnd may clear engine_, so the
    // pointer is tested after exec and not before.
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty() || !engine_) return;
    const std::optional<std::string> bytes = zuv::readFileBytes(panel.selectedFiles().front().toStdString());
    // Preset for a file that could not be read; for one that was read, the parser gets the string
    // to fill.
    std::string error = bytes ? std::string() : std::string("the file could not be read");
    zuv::XMLNodePtr document = bytes ? zuv::parseXML(*bytes, &error) : nullptr;
    if (!document) {
        ZUVCSLog("error: %s", error.c_str());
        return;
    }
    // Without replace no mode is passed at all, rather than another word.
    engine_->scheduleUpdate(document, replace ? std::optional<std::string>("replace") : std::nullopt);
}

// Quitting closes every window first; the main window's close is a question
// only while nobody has decided to quit yet (else OK would ask again, for ever).
void CendroWindows::confirmQuit() {
    // Somebody has already decided, either in the preferences' restart question or in an earlier
    // confirmation, so no question is asked.
    if (controller_.silentQuit() || quitting_) {
        quit();
        return;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("cendro"), QString::fromUtf8(kQuitText),
                    QMessageBox::Ok | QMessageBox::Cancel, mainWindow_.get());
    box.setDefaultButton(QMessageBox::Ok);
    // Brings the visible windows to the front before the question opens.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible()) window->raise();
    // Cancel and Escape leave everything running, with quitting_ still false, so the next close
    // asks again.
    if (box.exec() == QMessageBox::Ok) quit();
}

void CendroWindows::quit() {
    // Must come before the call below, because eventFilter reads it while the application closes
    // its windows.
    quitting_ = true;
    QCoreApplication::quit();
}

// Closing a window unchecks its menu item; closing the main window asks to quit.
bool CendroWindows::eventFilter(QObject *object, QEvent *event) {
    if (event->type() == QEvent::Close) {
        if (object == mainWindow_.get() && !quitting_ && !controller_.silentQuit()) {
            event->ignore();
            // Ignoring the event and returning true keeps the window open. The question waits for
            // the next pass of the event loop, so that its own loop does not run inside the
            // handling of the close event.
            QTimer::singleShot(0, this, [this] { confirmQuit(); });
            return true;
        }
        // These windows are not held back: only their marks change, and the event goes on to close
        // them.
        if (object == previewView_.get()) windowItems_[PreviewWindow]->setChecked(false);
        if (object == diagnostics_->diagnosticsPanel()) windowItems_[DiagnosticsWindow]->setChecked(false);
        if (object == diagnostics_->streamingDiagnosticsPanel())
            windowItems_[StreamingDiagnosticsWindow]->setChecked(false);
    }
    // The base class returns false, which lets the event reach its window.
    return QObject::eventFilter(object, event);
}
