/*
 * Builds and runs one document window of the designer: a toolbar, the canvas over the timeline, a
 * dockable library with its preview and a dockable inspector. The constructor creates the views
 * and restores the saved state while restoringState_ holds the layout back; after that
 * resizeWithWindow places the parts whenever the window or a dock changes. Toolbar items,
 * clipboard commands and filters act on the document, its composition or the canvas view. Saving
 * and closing may have to wait for a panel or an alert, so their results come back through
 * callbacks. The hooks answerAlert, chooseSavePath, chooseExportPath and openPath, when set, stand
 * in for the dialogs and the desktop.
 */
#include "apps/Ivrent/app/CompositionDocumentWindow.h"

#include "apps/Ivrent/model/Composition.h"
#include "apps/Ivrent/editor/CanvasLayers.h"
#include "apps/Ivrent/editor/CompositionView.h"
// The designer's inspector (the operator views have a header of the same name).
#include "apps/Ivrent/editor/InspectorController.h"
#include "views/LibraryController.h"
#include "apps/Ivrent/model/ModelValues.h"
#include "preview/devices/PlayoutKeyResponder.h"
#include "preview/devices/PlayoutKeyboardDevice.h"
#include "views/PlayoutPreviewView.h"
#include "apps/Ivrent/editor/TimelineView.h"
#include "apps/Ivrent/model/QuartzComponent.h"
#include "apps/Ivrent/model/QuartzComponentFilter.h"
#include "platform/gui/ZUVDrawingAdditions.h"
#include "guikit2/ZUVGK2Alert.h"
#include "guikit2/ZUVGK2Additions.h"
#include "guikit2/ZUVGK2Containers.h"
#include "guikit2/ZUVGK2PopUpButton.h"
#include "guikit2/ZUVGUIKit2.h"
#include "apps/Ivrent/editor/AlignmentController.h"
#include "apps/Ivrent/app/PreviewController.h"
#include "platform/base/ZUVBundle.h"
#include "guikit2/ZUVGK2Menu.h"
#include "guikit2/ZUVGK2SegmentedControl.h"
#include "guikit2/ZUVGK2TitleView.h"
#include "guikit/ZUVGUIResources.h"
#include "preview/gui/ZUVPlayoutKeyEvents.h"
#include "model/ZUVProject.h"
#include "platform/composition/ZUVQCImageFilters.h"
#include "platform/gui/ZUVSheet.h"
#include "platform/base/ZUVUserDefaults.h"
#include "apps/Ivrent/app/PackagePanels.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QWidgetAction>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <QGuiApplication>
#include <QScreen>

#include <filesystem>

using zuv::Value;

namespace {

// A floating tool panel for a dock.
QWidget *makePanel(const QString &title) {
    // The panel has no parent, so no other widget deletes it; the window's destructor does.
    // Closing it must leave the object alive, because the dock goes on using it.
    auto *panel = new QWidget(nullptr, Qt::Tool);
    panel->setWindowTitle(title);
    panel->setAttribute(Qt::WA_DeleteOnClose, false);
    return panel;
}

// The split view keeps its divider between 150 and its height - 50.
class CanvasSplitter : public QSplitter {
  public:
    using QSplitter::QSplitter;
    // Runs after each resize and each drag of the divider. Until both panes have been added, or
    // while the splitter has no height, there is no divider to place and it returns.
    void keepDividerInBounds() {
        const QList<int> sizes = this->sizes();
        if (sizes.size() != 2 || height() <= 0) return;
        // The lower bound wins in a very low window, since std::clamp needs its minimum not to
        // exceed its maximum. At a height of 600 the divider may stand between 150 and 550; at 180
        // the margin would give 130, so both bounds become 150.
        const int maximum = std::max(CompositionDocumentWindow::kSplitMinimum,
                                     height() - CompositionDocumentWindow::kSplitMarginBelow);
        const int position = std::clamp(sizes[0], CompositionDocumentWindow::kSplitMinimum, maximum);
        // The sizes are set only when the divider is out of bounds. At a height of 600 a canvas of
        // 100 becomes 150, and the timeline gets the 450 that remain less the handle.
        if (position != sizes[0]) setSizes({position, std::max(0, height() - position - handleWidth())});
    }

  protected:
    // QSplitter first shares the new height between the panes; the divider can only be checked
    // against the sizes that result.
    void resizeEvent(QResizeEvent *event) override {
        QSplitter::resizeEvent(event);
        keepDividerInBounds();
    }
};

} // namespace

// The library preview's marks reach the window.
class CompositionDocumentWindow::PreviewDelegate : public PlayoutPreviewViewDelegate {
  public:
    explicit PreviewDelegate(CompositionDocumentWindow &window) : window_(window) {}
    void previewChangedAttributeWithKey(PlayoutPreviewView &preview, const std::string &key) override {
        window_.previewChangedAttributeWithKey(preview, key);
    }

  private:
    // The window owns this delegate through previewDelegate_, so the reference stays good for as
    // long as the delegate exists.
    CompositionDocumentWindow &window_;
};

// The designer has no channel: the key responder drives the preview only.
class CompositionDocumentWindow::KeysDelegate : public PlayoutKeyResponderDelegate {
  public:
    ZUVProjectClient *project() override { return nullptr; }
    ZUVNetworkClient *netClient() override { return nullptr; }
};

// The order matters. The window's palette is set before buildToolbar, which copies its colours;
// the document exists before the views that take a reference to it; the library and inspector
// views exist before the docks that wrap them; and the state is restored once the docks are there.
CompositionDocumentWindow::CompositionDocumentWindow(std::unique_ptr<CompositionDocument> document,
                                                     zuv::UserDefaults &defaults)
    : QWidget(nullptr, Qt::Window), document_(std::move(document)), defaults_(defaults) {
    // Closing only hides the window. The object lives on, so code that called close() can still
    // read closed_, and whoever holds the window decides when it is deleted.
    setAttribute(Qt::WA_DeleteOnClose, false);
    const std::string file = document_->fileURL();
    // The title is the file's name without folder and extension: "/work/News.pkg" gives "News". An
    // empty fileURL marks a document that has never been saved. The save and export panels later
    // offer this title as the file name.
    setWindowTitle(file.empty() ? QString("Untitled")
                                : QString::fromStdString(std::filesystem::path(file).stem().string()));
    const QColor background = ZUVGUIResources::sharedResources().colors().background1();
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, background);
    setPalette(palette);

    buildToolbar();

    // The split view: canvas over timeline.
    auto *splitter = new CanvasSplitter(Qt::Vertical, this);
    // The object is a CanvasSplitter although the member has the base type; resizeWithWindow casts
    // it back, so nothing else may be put here.
    contentView_ = splitter;
    contentView_->setObjectName("contentView");
    contentView_->setChildrenCollapsible(false);
    canvasScroll_ = new ZoomScrollView(contentView_);
    compositionView_ = new CompositionView(*document_);
    canvasScroll_->setDocumentView(compositionView_);
    // The toolbar's image and movie components ask for their file in an open panel at the folder of the preference.
    compositionView_->chooseFile = [this](const std::string &startKey, bool images) -> std::optional<std::string> {
        const QString filter = images ? "Images (*.png *.jpg *.jpeg *.tif *.tiff *.gif *.bmp *.psd)"
                                      : "Movies (*.mov *.mp4 *.m4v *.mxf *.avi *.mkv)";
        const QString file = QFileDialog::getOpenFileName(this, QString(), ivrent::startFolder(defaults_.string(startKey)), filter);
        if (file.isEmpty()) return std::nullopt;
        return file.toStdString();
    };
    timelineView_ = new TimelineView(*document_, contentView_);
    contentView_->addWidget(canvasScroll_);
    contentView_->addWidget(timelineView_);
    contentView_->setStretchFactor(0, 1);
    connect(contentView_, &QSplitter::splitterMoved, this, [splitter] { splitter->keepDividerInBounds(); });

    buildLibrary();

    inspectorView_ = new QWidget(this);
    inspectorView_->setObjectName("inspectorDock");
    auto *inspectorLayout = new QVBoxLayout(inspectorView_);
    inspectorLayout->setContentsMargins(0, 0, 0, 0);
    inspector_ = new ivrent::InspectorController(*document_, inspectorView_);
    inspectorLayout->addWidget(inspector_);

    // The status bar: sort order, the header's sub-view, reload.
    statusBar_ = new QWidget(this);
    statusBar_->setObjectName("statusBar");
    auto *statusLayout = new QHBoxLayout(statusBar_);
    statusLayout->setContentsMargins(6, 4, 6, 4);
    const char *const titles[] = {"Sort", "Details", "Reload"};
    for (int segment = 0; segment < 3; ++segment) {
        auto *button = new QToolButton(statusBar_);
        button->setText(titles[segment]);
        connect(button, &QToolButton::clicked, this, [this, segment] { statusBarButtons(segment); });
        statusLayout->addWidget(button);
    }
    statusLayout->addStretch();

    libraryDock_ = std::make_unique<ZUVGK2DockableView>(libraryView_, this, makePanel("Library"), this);
    inspectorDock_ = std::make_unique<ZUVGK2DockableView>(inspectorView_, this, makePanel("Inspector"), this);
    for (ZUVGK2DockableView *dock : {libraryDock_.get(), inspectorDock_.get()}) {
        dock->awakeFromNib();
        // Hidden as the window comes from its file; the first window shows them.
        dock->view()->hide();
        dock->setStatus(ZUVGK2DockableView::DockedHidden);
    }

    // Moving, sizing and docking below would each set off a layout from half-restored values.
    // While this flag is set resizeWithWindow returns at once, and initializeViews then makes a
    // single layout from the finished state.
    restoringState_ = true;
    // Without a stored state, or with one that is no dictionary, this counts as a first window:
    // both docks are toggled from hidden to shown and the window fills the screen.
    const std::optional<Value> state = defaults_.object("windowState");
    if (state && state->dictionary()) {
        restoreWindowWithState(*state->dictionary());
    } else {
        libraryDock_->toggleVisible(nullptr);
        inspectorDock_->toggleVisible(nullptr);
        zoomToScreen();
    }
    initializeViews();
}

// The members are destroyed before the QWidget base deletes its child widgets. Left to that, the
// views would outlive the document, the library controller and the key responder they point to, so
// they are deleted here by hand. The docks lose their delegate first, so that no status change
// reaches a window being taken apart. The clean-up runs only when closeEvent has not done it
// already.
CompositionDocumentWindow::~CompositionDocumentWindow() {
    for (ZUVGK2DockableView *dock : {libraryDock_.get(), inspectorDock_.get()}) dock->setDelegate(nullptr);
    if (!closed_) {
        compositionView_->cleanUp();
        inspector_->cleanUp();
    }
    // The views that follow the document go before it, the library's before its controller and
    // responder; then the panels, which hold the views of floating docks.
    delete libraryView_;
    delete contentView_;
    delete inspectorView_;
    for (ZUVGK2DockableView *dock : {libraryDock_.get(), inspectorDock_.get()}) delete dock->panel();
}

// The last step of construction. The flag must be cleared before resizeWithWindow is called, or
// that call would do nothing and the parts would keep their initial frames.
void CompositionDocumentWindow::initializeViews() {
    libraryDock_->setDelegate(this);
    inspectorDock_->setDelegate(this);
    // The library lists the repositories the application added.
    library_->updateAllWithReload(true, false);
    restoringState_ = false;
    resizeWithWindow();
}

// Reads the four keys that saveWindowState writes. Each is taken on its own: a key that is missing
// or of the wrong type leaves its part as it is, so a state that is partly unusable still restores
// the rest.
void CompositionDocumentWindow::restoreWindowWithState(const Value::Dictionary &state) {
    if (auto it = state.find("inspectorDock"); it != state.end() && it->second.dictionary())
        inspectorDock_->restoreState(*it->second.dictionary());
    if (auto it = state.find("libraryDock"); it != state.end() && it->second.dictionary())
        libraryDock_->restoreState(*it->second.dictionary());
    if (auto it = state.find("windowRect"); it != state.end() && it->second.isString())
        if (std::optional<QRectF> frame = zuv::gui::rectFromString(it->second.toString()); frame && !frame->isEmpty()) {
            // The saved rectangle pairs pos(), the corner with the window's frame, with size(),
            // the area without it. resize and move take exactly these two; setGeometry would put
            // the inner area at the frame's corner, and the window would shift at each restart.
            resize(frame->size().toSize());
            move(frame->topLeft().toPoint());
        }
    // The height is only remembered here, because the split view has no final height yet.
    // resizeWithWindow applies it at its first real layout.
    if (auto it = state.find("timelineHeight"); it != state.end() && it->second.isNumber())
        restoredTimelineHeight_ = int(it->second.toInteger());
}

// Fills the area the primary screen leaves free of panels and docks. Without a screen the window
// gets a fixed size and no correction is left pending.
void CompositionDocumentWindow::zoomToScreen() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        resize(kUnzoomedSize);
        return;
    }
    setGeometry(screen->availableGeometry());
    // Once shown, the frame the window system adds comes off that area too.
    zoomPending_ = true;
}

// Corrects the zoomed window once, at its first showing, since the width of the system's frame is
// not known earlier. The flag is cleared before the geometry changes, so later showings keep the
// size the user chose.
void CompositionDocumentWindow::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!zoomPending_) return;
    zoomPending_ = false;
    // The margins are how far the frame reaches beyond the inner area. With a 30 pixel title bar
    // and no borders they are 0, 30, 0, 0, so an available area of 1920 x 1080 leaves an inner
    // area of 1920 x 1050 that starts 30 pixels down. If the frame adds nothing the geometry stays
    // as it is.
    const QRect frame = frameGeometry(), inside = geometry();
    const QMargins margins(inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
                           frame.bottom() - inside.bottom());
    if (const QScreen *screen = this->screen(); screen && !margins.isNull())
        setGeometry(screen->availableGeometry().marginsRemoved(margins));
}

// Must be kept in step with restoreWindowWithState: the same keys, and values of the types it
// tests for. closeEvent calls it while the docks still have their status, before their panels are
// hidden.
Value::Dictionary CompositionDocumentWindow::saveWindowState() const {
    return Value::Dictionary{{"windowRect", Value(zuv::gui::stringFromRect(QRectF(pos(), size())))},
                             {"inspectorDock", Value(inspectorDock_->saveState())},
                             {"libraryDock", Value(libraryDock_->saveState())},
                             {"timelineHeight", Value(int64_t(timelineView_->height()))}};
}

// Sets each frame by hand, as the window itself has no layout object. The menu bar, if there is
// one, takes its preferred height and the toolbar comes below it: with 24 and 50 pixels, the area
// handed to documentWindowLayout starts at 74. That function divides it according to the status of
// the two docks.
void CompositionDocumentWindow::resizeWithWindow() {
    if (restoringState_) return;
    // The menu bar and the toolbar run along the top; the content view is what lies below them.
    const int menuHeight = menuBar_ ? menuBar_->sizeHint().height() : 0;
    if (menuBar_) menuBar_->setGeometry(0, 0, width(), menuHeight);
    const int toolbarHeight = toolbar_->sizeHint().height();
    toolbar_->setGeometry(0, menuHeight, width(), toolbarHeight);
    const ivrent::DocumentWindowFrames frames = ivrent::documentWindowLayout(
        rect().adjusted(0, menuHeight + toolbarHeight, 0, 0), libraryDock_->status(), inspectorDock_->status());
    // Only a view docked and shown in this window gets a frame from here. A floating one sits in
    // its panel, where these coordinates would be wrong.
    if (libraryDock_->status() == ZUVGK2DockableView::DockedShown) libraryView_->setGeometry(frames.library);
    if (inspectorDock_->status() == ZUVGK2DockableView::DockedShown) inspectorView_->setGeometry(frames.inspector);
    statusBar_->setGeometry(frames.statusBar);
    contentView_->setGeometry(frames.splitView);
    // Waits until the split view has a height, then uses the restored value once: std::exchange
    // sets it to zero, so later resizes leave the divider to the user. With a height of 800, a
    // handle of 5 and a timeline of 200, the canvas gets 595. A stored value that no longer fits
    // is then pulled within the divider's bounds.
    if (const int height = contentView_->height(); restoredTimelineHeight_ > 0 && height > 0) {
        const int timeline = std::exchange(restoredTimelineHeight_, 0);
        contentView_->setSizes({std::max(0, height - contentView_->handleWidth() - timeline), timeline});
        static_cast<CanvasSplitter *>(contentView_)->keepDividerInBounds();
    }
}

void CompositionDocumentWindow::dockableViewStatusChanged(ZUVGK2DockableView &) { resizeWithWindow(); }

// Takes the ground colour from the window's own palette, so the window must have its palette
// before a bar is passed in. The text colours are set as well, to stay readable on that ground.
void CompositionDocumentWindow::putOnWindowGround(QWidget &bar) const {
    bar.setAutoFillBackground(true);
    QPalette ground = bar.palette();
    ground.setColor(QPalette::Window, palette().color(QPalette::Window));
    ground.setColor(QPalette::Button, palette().color(QPalette::Window));
    ground.setColor(QPalette::ButtonText, QColor(220, 220, 220));
    ground.setColor(QPalette::WindowText, QColor(220, 220, 220));
    bar.setPalette(ground);
}

// The window takes ownership: the old bar is deleted and the new one becomes its child. Null
// removes the bar. Passing the present bar again has to return early, or it would be deleted and
// then used.
void CompositionDocumentWindow::setMenuBar(QMenuBar *bar) {
    if (menuBar_ == bar) return;
    delete menuBar_;
    menuBar_ = bar;
    if (menuBar_) {
        menuBar_->setParent(this);
        putOnWindowGround(*menuBar_);
        // setParent hides a widget, so the bar has to be shown again explicitly.
        menuBar_->show();
    }
    resizeWithWindow();
}

void CompositionDocumentWindow::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    resizeWithWindow();
}

// An edited document is not closed on the first pass: the event is refused and the question asked.
// If the answer allows it, closeDiscardingChanges sets closeConfirmed_ and closes again, which
// brings control back here past this test. The document can still refuse through canCloseDocument,
// so a confirmed close may fail too.
void CompositionDocumentWindow::closeEvent(QCloseEvent *event) {
    if (!closeConfirmed_ && document_->isDocumentEdited()) {
        event->ignore();
        closeAfterAsking();
        return;
    }
    if (!document_->canCloseDocument()) {
        event->ignore();
        return;
    }
    // The state is read before the clean-up and before the panels are hidden, while it still
    // describes the window as the user left it.
    defaults_.set("windowState", Value(saveWindowState()));
    if (Composition *composition = document_->composition()) composition->cleanUp();
    compositionView_->cleanUp();
    inspector_->cleanUp();
    closed_ = true;
    libraryDock_->panel()->hide();
    inspectorDock_->panel()->hide();
    event->accept();
    // Comes last, when closed_ is set and everything is cleaned up. close() then returns into
    // closeDiscardingChanges, which reads closed_ again, so a handler must not delete the window
    // directly but only after control has left it.
    if (didClose) didClose(*this);
}

// The canvas's keys first; the rest are the key responder's, through the keyboard's play table.
void CompositionDocumentWindow::keyPressEvent(QKeyEvent *event) {
    // The document is offered only keys without modifiers. Qt reports number pad keys with
    // KeypadModifier, so those go straight to the keyboard device, as do combinations with Shift
    // or Control.
    if (event->modifiers() == Qt::NoModifier && document_->keyDown(event->key())) return;
    const PlayoutKeyEventCode code = playoutKeyEventCode(*event);
    // A modifier key is passed on as flags, on press and on release alike; other keys are passed
    // as a key code going down or up.
    if (code.modifierKey) keyboardDevice_->flagsChanged(code.modifierFlags);
    else keyboardDevice_->keyDown(code.keyCode);
}

void CompositionDocumentWindow::keyReleaseEvent(QKeyEvent *event) {
    const PlayoutKeyEventCode code = playoutKeyEventCode(*event);
    if (code.modifierKey) keyboardDevice_->flagsChanged(code.modifierFlags);
    else keyboardDevice_->keyUp(code.keyCode);
}

// The numbers are the positions in the constructor's list of titles, 0 for Sort, 1 for Details and
// 2 for Reload. A button added or moved there needs its case changed here. Other numbers do
// nothing.
void CompositionDocumentWindow::statusBarButtons(int segment) {
    switch (segment) {
    case 0: library_->setAscendingSort(!library_->ascendingSort()); break;
    case 1: libraryHeader_->toggleScrolledSubView(); break;
    case 2: library_->updateAllWithReload(true, false); break;
    default: break;
    }
}

// ---- the toolbar ------------------------------------------------------------------------------

namespace {

// A missing key reads as an empty string, so callers need no test of their own for absent titles,
// icons or identifiers.
std::string entryText(const Value &entry, const char *key) {
    const Value *value = entry.find(key);
    return value ? value->toString() : std::string();
}

// The resource image of the name ("<name>.png" in the program's resources); none when it is not there.
QIcon resourceIcon(const std::string &name) {
    const std::shared_ptr<zuv::Bundle> bundle = zuv::Bundle::main();
    if (!bundle || name.empty()) return {};
    const QString path = QString::fromStdString(bundle->resourcePath() + "/" + name + ".png");
    return QFileInfo::exists(path) ? QIcon(path) : QIcon();
}

// A pull-down button of the width whose face is the menu's first item.
ZUVGK2PopUpButton *pullDown(int width, QWidget *parent) {
    auto *button = new ZUVGK2PopUpButton(parent);
    button->setPullsDown(true);
    button->setFlat(true);
    button->setFixedSize(width, 23);
    QFont font = button->font();
    font.setPixelSize(int(ZUVGUIKit2::smallControlFontSize));
    button->setFont(font);
    return button;
}

} // namespace

std::vector<std::string> CompositionDocumentWindow::toolbarComponentIdentifiers() {
    std::vector<std::string> identifiers;
    for (const Value &entry : CompositionView::toolbarComponents()) identifiers.push_back(entryText(entry, "identifier"));
    return identifiers;
}

const std::vector<std::string> &CompositionDocumentWindow::standardToolbarIdentifiers() {
    // An identifier is at once the label, the key in toolbarItems_ and the start of the icon's
    // name: "Play" looks for "PlayToolbar.png". makeToolbarItem compares the same texts, so a
    // renamed entry loses its command unless the comparison there changes too.
    static const std::vector<std::string> identifiers{kFlexibleSpace, "Backward", "Forward",  "Align",     kSpace,
                                                      "Poster Frame", "Stop Frame", "Play", kSpace,     "Library",
                                                      "Inspector",    "Preview"};
    return identifiers;
}

// The order here is the order in the toolbar: the component items first, then the standard ones,
// whose leading flexible space pushes the rest to the right edge.
std::vector<std::string> CompositionDocumentWindow::allToolbarIdentifiers() {
    std::vector<std::string> identifiers = toolbarComponentIdentifiers();
    const std::vector<std::string> &standard = standardToolbarIdentifiers();
    identifiers.insert(identifiers.end(), standard.begin(), standard.end());
    return identifiers;
}

// Null for an unknown identifier and also for the two kinds of space, which buildToolbar does not
// enter in the map.
QAction *CompositionDocumentWindow::toolbarItem(const std::string &identifier) const {
    const auto it = toolbarItems_.find(identifier);
    return it == toolbarItems_.end() ? nullptr : it->second;
}

void CompositionDocumentWindow::buildToolbar() {
    toolbar_ = new ZUVGK2Toolbar("CompositionDocumentToolbar", this);
    toolbar_->setObjectName("toolbar");
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    putOnWindowGround(*toolbar_);
    for (const std::string &identifier : allToolbarIdentifiers()) {
        // Spaces are plain widgets. The flexible one expands into the width that is left over; the
        // other is always 16 pixels wide. They occur more than once, so they could not be told
        // apart by identifier.
        if (identifier == kFlexibleSpace || identifier == kSpace) {
            auto *space = new QWidget(toolbar_);
            if (identifier == kFlexibleSpace) space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            else space->setFixedWidth(16);
            toolbar_->addWidget(space);
            continue;
        }
        if (QAction *item = makeToolbarItem(identifier)) {
            toolbar_->addAction(item);
            toolbarItems_.emplace(identifier, item);
        }
    }
}

// Standard identifiers are looked up first, so one of them wins over a component of the same name.
// A component with subcomponents becomes a pull-down button, any other a plain action. The item is
// a child of the window, which deletes it.
QAction *CompositionDocumentWindow::makeToolbarItem(const std::string &identifier) {
    const QString label = QString::fromStdString(identifier);
    const std::vector<std::string> &standard = standardToolbarIdentifiers();
    if (std::find(standard.begin(), standard.end(), identifier) != standard.end()) {
        if (identifier == "Align") {
            // The alignment menu: its face (tag 12), then the modes by their tags.
            static const std::pair<const char *, int> items[] = {
                // The pull-down's face shows its title only: a sign of lines on a common edge.
                {"\u2261", 12},
                {"Align Left Edges", 0},
                {"Align Horizontal Centers", 1},
                {"Align Right Edges", 2},
                {"Align Top Edges", 3},
                {"Align Vertical Centers", 4},
                {"Align Bottom Edges", 5},
                {"Distribute Top Edges", 6},
                {"Distribute Vertical Centers", 7},
                {"Distribute Bottom Edges", 8},
                {"Distribute Left Edges", 9},
                {"Distribute Horizontal Centers", 10},
                {"Distribute Right Edges", 11}};
            auto *item = new QWidgetAction(this);
            item->setText(label);
            ZUVGK2PopUpButton *button = pullDown(45, toolbar_);
            button->setObjectName("alignMenu");
            for (const auto &[title, tag] : items) {
                QAction *entry = button->addItemWithTitle(title);
                zuv::gk2::setTag(*entry, tag);
            }
            connect(button, &zuv::gui::PopUpButton::selectionChanged, this, [this](int index) {
                // Row 0 is the button's face and is no command. The other rows stand one place
                // after their tag: row 2, "Align Horizontal Centers", has tag 1, and row 7,
                // "Distribute Top Edges", has tag 6. Reading the tag from the table avoids relying
                // on that offset.
                if (index > 0 && index < int(std::size(items))) alignComponents(items[index].second);
            });
            item->setDefaultWidget(button);
            return item;
        }
        auto *item = new QAction(resourceIcon(identifier + "Toolbar"), label, this);
        // The toolbar is built before the canvas exists. The commands therefore capture the window
        // and look up compositionView_ only when they are triggered; a pointer captured here would
        // not yet point to the canvas.
        std::function<void()> action;
        if (identifier == "Backward") action = [this] { compositionView_->moveSelectedComponentsBackward(); };
        else if (identifier == "Forward") action = [this] { compositionView_->moveSelectedComponentsForward(); };
        else if (identifier == "Library") action = [this] { toggleLibrary(); };
        else if (identifier == "Inspector") action = [this] { toggleInspector(); };
        else if (identifier == "Preview") action = [this] { PreviewController::togglePreviewForCompositionDocument(*document_); };
        else if (identifier == "Stop Frame") action = [this] { document_->toggleStopframe(); };
        else if (identifier == "Poster Frame") action = [this] { document_->togglePosterframe(); };
        else if (identifier == "Play") action = [this] { compositionView_->togglePlay(); };
        if (action) connect(item, &QAction::triggered, this, action);
        return item;
    }

    const Value::Array &components = CompositionView::toolbarComponents();
    for (size_t index = 0; index < components.size(); ++index) {
        const Value &entry = components[index];
        if (entryText(entry, "identifier") != identifier) continue;
        const QString title = QString::fromStdString(entryText(entry, "title"));
        const QIcon icon = resourceIcon(entryText(entry, "icon"));
        const Value *subcomponents = entry.find("subcomponents");
        if (subcomponents && subcomponents->array()) {
            auto *item = new QWidgetAction(this);
            item->setText(title);
            const Value *widthValue = entry.find("width");
            // An entry whose width is missing, zero or negative gets 43 pixels.
            const int width = widthValue && widthValue->toInteger() > 0 ? int(widthValue->toInteger()) : 43;
            ZUVGK2PopUpButton *button = pullDown(width, toolbar_);
            button->setObjectName(QString::fromStdString(identifier));
            // The face: an empty item with the entry's icon; then one item per sub-entry.
            button->addItemWithTitle(QString())->setIcon(icon);
            // Starts with one null value for the face, so that a row in the menu and a position in
            // this list agree. Sub-entries A, SEPARATOR, B give null, A, null, B, and choosing B,
            // row 3, finds B. Nulls are ignored when chosen. The list is shared with the handler
            // because it must outlive this function.
            auto subEntries = std::make_shared<std::vector<Value>>(1, Value());
            for (const Value &sub : *subcomponents->array()) {
                const std::string subTitle = entryText(sub, "title");
                QAction *subItem = button->addItemWithTitle(subTitle == "SEPARATOR" ? QString() : QString::fromStdString(subTitle));
                if (subTitle == "SEPARATOR") subItem->setSeparator(true);
                subEntries->push_back(subTitle == "SEPARATOR" ? Value() : sub);
            }
            connect(button, &zuv::gui::PopUpButton::selectionChanged, this, [this, subEntries](int index) {
                if (index > 0 && size_t(index) < subEntries->size() && !(*subEntries)[size_t(index)].isNull())
                    compositionView_->addToolbarComponent((*subEntries)[size_t(index)]);
            });
            item->setDefaultWidget(button);
            return item;
        }
        auto *item = new QAction(icon, title, this);
        zuv::gk2::setTag(*item, int64_t(index));
        // The action keeps the entry's position, not a reference to it, and checks it against the
        // list when triggered.
        connect(item, &QAction::triggered, this, [this, index] {
            const Value::Array &list = CompositionView::toolbarComponents();
            if (index < list.size()) compositionView_->addToolbarComponent(list[index]);
        });
        return item;
    }
    // An identifier found nowhere gives the bare item.
    return new QAction(label, this);
}

// Through the shared controller, which aligns the main window's document.
void CompositionDocumentWindow::alignComponents(int tag) {
    // A tag that alignModeForTag knows as an alignment is aligned, any other is taken as a
    // distribution. The menu passes on only 0 to 11, since its face with tag 12 is never
    // forwarded.
    alignmentController &controller = alignmentController::sharedAlignmentController();
    if (alignmentController::alignModeForTag(tag)) controller.align(tag);
    else controller.distribute(tag);
}

// ---- the library ------------------------------------------------------------------------------

void CompositionDocumentWindow::buildLibrary() {
    // The pieces depend on each other in order: the controller comes before the outline that shows
    // it, the outline before the connections to its selection model, and the preview before the
    // key responder that drives it.
    libraryView_ = new QWidget(this);
    libraryView_->setObjectName("library");
    auto *layout = new QVBoxLayout(libraryView_);
    layout->setContentsMargins(0, 0, 0, 0);
    libraryHeader_ = new ZUVGK2TitleView(libraryView_);
    libraryHeader_->setObjectName("libraryHeader");
    libraryHeader_->setLabel("Library");
    layout->addWidget(libraryHeader_);

    // The header's content: the tabs, the outline and the preview of the chosen file.
    auto *content = new QWidget(libraryHeader_);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 4, 0, 0);
    contentLayout->setSpacing(4);
    libraryTabs_ = new ZUVGK2SegmentedControl(content);
    libraryTabs_->setObjectName("libraryTabs");
    libraryTabs_->setSegmentCount(3);
    libraryTabs_->setLabel("Video", 0);
    libraryTabs_->setLabel("Graphics", 1);
    libraryTabs_->setLabel("Playlists", 2);
    libraryTabs_->setSelected(true, 0);
    // The method is named as text, so renaming libraryTabChanged means changing this string as
    // well; the compiler does not notice a mismatch.
    libraryTabs_->setTargetAction({this, "libraryTabChanged"});
    contentLayout->addWidget(libraryTabs_, 0, Qt::AlignHCenter);
    library_ = std::make_unique<LibraryController>();
    libraryOutline_ = new LibraryOutlineView(library_.get(), content);
    libraryOutline_->setObjectName("libraryView");
    libraryOutline_->setFrameShape(QFrame::NoFrame);
    libraryOutline_->setContextMenuPolicy(Qt::CustomContextMenu);
    contentLayout->addWidget(libraryOutline_, 1);
    libraryPreview_ = new PlayoutPreviewView(content);
    libraryPreview_->setObjectName("libraryPreview");
    libraryPreview_->setFixedHeight(200);
    contentLayout->addWidget(libraryPreview_);

    // The header's sub-view that scrolls in: the library's search.
    auto *search = new QLineEdit(libraryHeader_);
    search->setObjectName("librarySearchField");
    search->setPlaceholderText("Search");
    search->setClearButtonEnabled(true);
    search->setGeometry(4, 0, 347, 24);
    connect(search, &QLineEdit::textChanged, this, [this](const QString &text) {
        // An emptied field passes no search at all rather than a search for an empty text.
        library_->setSearch(text.isEmpty() ? std::nullopt : std::optional<std::string>(text.toStdString()));
    });
    libraryHeader_->setScrolledSubView(search);
    libraryHeader_->awakeFromNib();

    library_->setDoubleAction([this] {
        // With several rows selected, a double click opens only the first of the selected paths.
        const std::vector<std::string> paths = libraryOutline_->selectedPaths();
        if (!paths.empty()) doubleClickedItemWithPath(paths.front());
    });
    connect(libraryOutline_, &QWidget::customContextMenuRequested, this, [this](const QPoint &point) {
        const QModelIndex index = libraryOutline_->indexAt(point);
        zuv::FileSystemItem *item = library_->itemForIndex(index);
        // A right click below the last row hits no item, and no menu appears.
        if (!item) return;
        const std::unique_ptr<QMenu> menu = contextMenuForPath(item->fullPath());
        menu->exec(libraryOutline_->viewport()->mapToGlobal(point));
    });
    // The chosen file shows in the preview.
    connect(libraryOutline_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const std::vector<std::string> paths = libraryOutline_->selectedPaths();
        // Only a single file is previewed. With nothing selected, several items or a folder, the
        // path is emptied, which also makes previewChangedAttributeWithKey ignore marks.
        libraryPreview_->setPath(paths.size() == 1 && !std::filesystem::is_directory(paths.front()) ? paths.front()
                                                                                                   : std::string());
    });

    previewDelegate_ = std::make_unique<PreviewDelegate>(*this);
    libraryPreview_->setDelegate(previewDelegate_.get());
    keysDelegate_ = std::make_unique<KeysDelegate>();
    keysResponder_ = std::make_unique<PlayoutKeyResponder>(keysDelegate_.get(), 0);
    keysResponder_->setPreview(libraryPreview_);
    libraryPreview_->setKeysResponderSource([this]() -> PlayoutKeyResponderProtocol * { return keysResponder_.get(); });
    // Joins up the chain for keys: the window's key events go to this device, which translates
    // them by the play mapping and calls the key responder, which in turn controls the library's
    // preview.
    keyboardDevice_ = std::make_unique<PlayoutKeyboardDevice>();
    keyboardDevice_->setMapping(PlayoutKeyboardDevice::defaultPlayMapping(), "keyboardMapping");
    keyboardDevice_->setDelegate(keysResponder_.get());
}

void CompositionDocumentWindow::selectLibraryTab(int segment) {
    // Numbers outside the table are ignored, so a control without a selected segment changes
    // nothing. The table has to follow the order of the tab labels set in buildLibrary.
    if (segment < 0 || segment >= int(std::size(kLibraryTabs))) return;
    for (int i = 0; i < libraryTabs_->segmentCount(); ++i) libraryTabs_->setSelected(i == segment, i);
    library_->selectTab(kLibraryTabs[segment]);
    // Comes after selectTab, so that the outline sets up its columns for the tab now chosen.
    libraryOutline_->updateColumns();
}

void CompositionDocumentWindow::libraryTabChanged(QObject *) { selectLibraryTab(libraryTabs_->selectedSegment()); }

void CompositionDocumentWindow::setMenuItemsWithTags(const QMenu &mainMenu) {
    libraryDock_->setMenuItemsWithTag(mainMenu, 1000);
    inspectorDock_->setMenuItemsWithTag(mainMenu, 1002);
}

// The path is kept in the window and the two actions read it when chosen, so they act on the path
// of the menu made last. The caller owns the menu and must keep it alive while it is shown.
std::unique_ptr<QMenu> CompositionDocumentWindow::contextMenuForPath(const std::string &path) {
    contextMenuPath_ = path;
    auto menu = std::make_unique<ZUVGK2Menu>();
    menu->addAction("Reveal in Finder", this, [this] { revealInFinder(); });
    menu->addAction("Open", this, [this] { openInDefaultApplication(); });
    return menu;
}

// The single way out for files and folders to be opened; an empty path does nothing. When openPath
// is set it replaces the desktop's own handling.
void CompositionDocumentWindow::open(const std::string &path) {
    if (path.empty()) return;
    if (openPath) openPath(path);
    else QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

// The file browser shows the folder that holds the item.
void CompositionDocumentWindow::revealInFinder() {
    // For "/media/clips/a.mov" this opens "/media/clips".
    open(std::filesystem::path(contextMenuPath_).parent_path().string());
}

void CompositionDocumentWindow::openInDefaultApplication() { open(contextMenuPath_); }

void CompositionDocumentWindow::doubleClickedItemWithPath(const std::string &path) { open(path); }

void CompositionDocumentWindow::previewChangedAttributeWithKey(PlayoutPreviewView &preview, const std::string &key) {
    // Only the library's own preview counts.
    if (&preview != libraryPreview_ || !preview.node() || preview.path().empty()) return;
    preview.writeAttributeToMetadata(key);
}

// ---- clipboard --------------------------------------------------------------------------------

bool CompositionDocumentWindow::pasteboardIsValid() {
    // Has to accept the same three kinds of content that paste handles, or a paste would be
    // offered that does nothing, or refused where it would work.
    const QMimeData *data = QApplication::clipboard()->mimeData();
    return data && (data->hasFormat(kComponentPasteboardType) || data->hasImage() || data->hasText());
}

void CompositionDocumentWindow::copy() {
    // Without anything to copy the function leaves early, and the clipboard keeps what it held.
    const std::optional<std::string> forms = document_->copyFormsOfSelection();
    if (!forms) return;
    auto *data = new QMimeData;
    data->setData(kComponentPasteboardType, QByteArray::fromStdString(*forms));
    // The clipboard takes ownership of the data, so it is not deleted here.
    QApplication::clipboard()->setMimeData(data);
}

void CompositionDocumentWindow::cut() {
    // The copy has to come first, since it reads the selected components that the next step
    // removes. Without a valid selection nothing is removed.
    copy();
    if (Composition *composition = document_->composition(); composition && composition->validSelection())
        composition->removeComponents(composition->selectedComponents());
}

void CompositionDocumentWindow::paste() {
    // The kinds are tried from the most specific to the most general: the designer's own
    // components keep all their properties, then an image, then text. Clipboards often carry
    // several forms of one item, and only the first match is pasted.
    const QMimeData *data = QApplication::clipboard()->mimeData();
    if (!data) return;
    if (data->hasFormat(kComponentPasteboardType)) {
        const QByteArray bytes = data->data(kComponentPasteboardType);
        // The view points into bytes without copying, so it is valid only within this branch.
        document_->pasteCopyForms(std::string_view(bytes.constData(), size_t(bytes.size())));
    } else if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (image.isNull()) return;
        const zuv::Image picture = pictureFromQImage(image);
        document_->pasteImage(ivrent::imageValue(picture));
    } else if (data->hasText()) {
        document_->pasteString(data->text().toStdString());
    }
}

void CompositionDocumentWindow::exportQuartzComposition() {
    // With the hook set no dialog appears, and a hook that returns no path counts as a cancelled
    // export.
    if (chooseExportPath) {
        if (const std::optional<std::string> path = chooseExportPath()) exportQuartzCompositionToPath(*path);
        return;
    }
    auto *dialog = new QFileDialog(this, "Export", ivrent::startFolder(defaults_.string("compositionsLibraryPath")),
                                   "Quartz Composer compositions (*.qtz)");
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // The dialog outlives this function and frees itself once it closes, whether a file was chosen
    // or not.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // Added when the name typed has no extension: "News" is exported as "News.qtz".
    dialog->setDefaultSuffix("qtz");
    dialog->setLabelText(QFileDialog::FileName, "Export As:");
    dialog->selectFile(windowTitle());
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString &file) { exportQuartzCompositionToPath(file.toStdString()); });
    zuv::gui::Sheet::open(*dialog, this);
}

bool CompositionDocumentWindow::exportQuartzCompositionToPath(const std::string &path) {
    std::string error;
    if (document_->exportQuartzCompositionToPath(path, &error)) return true;
    showAlert(QString("The composition could not be exported as \"%1\".")
                  .arg(QString::fromStdString(std::filesystem::path(path).filename().string())),
              QString::fromStdString(error));
    return false;
}

// The result goes to done, which may be empty. A document with a file is saved before this
// returns; one without goes through the panel, and done is then called when the panel has been
// answered.
void CompositionDocumentWindow::saveDocument(std::function<void(bool)> done) {
    if (document_->fileURL().empty()) {
        saveDocumentAs(std::move(done));
        return;
    }
    const bool saved = saveDocumentToPath(document_->fileURL());
    if (done) done(saved);
}

void CompositionDocumentWindow::saveDocumentAs(std::function<void(bool)> done) {
    // Shared by both ways to choose a path. A missing window or a cancelled panel, which gives no
    // path, counts as not saved, and done still hears false, so a caller that waits for the answer
    // is not left hanging.
    auto saveTo = [done = std::move(done)](CompositionDocumentWindow *window, std::optional<std::string> path) {
        const bool saved = window && path && window->saveDocumentToPath(*path);
        if (done) done(saved);
    };
    if (chooseSavePath) {
        saveTo(this, chooseSavePath());
        return;
    }
    const std::string file = document_->fileURL();
    // The panel opens in the folder of the present file, or in the compositions folder of the
    // preferences when there is none yet.
    const QString folder = file.empty() ? QString::fromStdString(defaults_.string("compositionsLibraryPath"))
                                        : QString::fromStdString(std::filesystem::path(file).parent_path().string());
    // The panel may answer after the window has been deleted. The guarded pointer is then null and
    // saveTo reports failure instead of touching the window.
    QPointer<CompositionDocumentWindow> self(this);
    ivrent::runSavePanel(this, "Save As", folder, windowTitle(),
                         [self, saveTo](std::optional<std::string> path) { saveTo(self.data(), std::move(path)); });
}

// Calls done with true only when the window has really closed. It hears false for a cancel, a
// failed save, a refusal by the document, or a question that is already showing. If the window is
// deleted while the alert is open, done is not called at all.
void CompositionDocumentWindow::closeAfterAsking(std::function<void(bool)> done) {
    auto finish = [done](bool closed) {
        if (done) done(closed);
    };
    if (closed_) return finish(true);
    if (!document_->isDocumentEdited()) {
        // Even with nothing to ask, the close goes through closeEvent and the document may refuse
        // it, so the result is read from closed_ and not assumed.
        closeDiscardingChanges();
        return finish(closed_);
    }
    // One question at a time: a second close while it shows waits for its answer.
    if (asking_) return finish(false);
    asking_ = true;
    const std::shared_ptr<ZUVGK2AlertBase> alert = ZUVGK2Alert::alertWithMessageText(
        QString("Do you want to save the changes made to the document \"%1\"?").arg(windowTitle()), "Save", "Cancel",
        "Don't Save", "Your changes will be lost if you don't save them.");
    QPointer<CompositionDocumentWindow> self(this);
    auto ended = [self, finish](int64_t code) {
        if (!self) return;
        // Cleared as soon as there is an answer, whichever it is; otherwise later attempts to
        // close would be turned away without a question.
        self->asking_ = false;
        if (code == kDontSaveAnswer) {
            self->closeDiscardingChanges();
            return finish(self->closed_);
        }
        if (code != kSaveAnswer) return finish(false);
        // Saving may open the panel and finish much later, so the window closes only from the
        // callback, and only after a successful save. A failed or cancelled save keeps it open
        // with its changes.
        self->saveDocument([self, finish](bool saved) {
            if (saved && self) self->closeDiscardingChanges();
            finish(saved && self && self->closed_);
        });
    };
    if (answerAlert) ended(answerAlert(*alert));
    else alert->beginSheetModalForWindow(this, ended);
}

void CompositionDocumentWindow::closeDiscardingChanges() {
    // The document still counts as edited after "Don't Save"; this flag is what lets closeEvent
    // pass without asking again.
    closeConfirmed_ = true;
    close();
    // A window that did not close asks again next time.
    if (!closed_) closeConfirmed_ = false;
}

bool CompositionDocumentWindow::saveDocumentToPath(const std::string &path) {
    std::string error;
    // The paths are compared as text: another spelling of the same path counts as Save As. So does
    // the first save of an untitled document, whose present path is empty.
    const auto operation = path == document_->fileURL() ? PersistentPackageDocument::SaveOperation::Save
                                                        : PersistentPackageDocument::SaveOperation::SaveAs;
    if (!document_->saveToURL(path, operation, &error)) {
        // Nothing is lost silently: the user learns that the document is not where it was meant to go.
        showAlert(QString("The document could not be saved as \"%1\".")
                      .arg(QString::fromStdString(std::filesystem::path(path).filename().string())),
                  QString::fromStdString(error));
        return false;
    }
    // Only a successful save renames the window; after a failure the title still names the former
    // file.
    setWindowTitle(QString::fromStdString(std::filesystem::path(path).stem().string()));
    return true;
}

void CompositionDocumentWindow::showAlert(const QString &message, const QString &information) {
    const std::shared_ptr<ZUVGK2AlertBase> alert =
        ZUVGK2Alert::alertWithMessageText(message, "OK", QString(), QString(), information);
    if (answerAlert) answerAlert(*alert);
    else alert->beginSheetModalForWindow(this, [](int64_t) {});
}

// ---- image filters ----------------------------------------------------------------------------

void CompositionDocumentWindow::applyFilter() {
    Composition *composition = document_->composition();
    // A filter needs a component to work on, so without a valid selection the panel does not even
    // open.
    if (!composition || !composition->validSelection()) return;
    // The panel is built at the first use and kept. Its connections are therefore made once, and a
    // choice is not applied several times after repeated openings.
    if (!filterSelectionPanel_) {
        filterSelectionPanel_ = new QDialog(this, Qt::Sheet);
        filterSelectionPanel_->setObjectName("filterSelectionPanel");
        filterSelectionPanel_->setWindowTitle("Image Filters");
        auto *layout = new QVBoxLayout(filterSelectionPanel_);
        compositionPicker_ = new QListWidget(filterSelectionPanel_);
        compositionPicker_->setSelectionMode(QAbstractItemView::SingleSelection);
        layout->addWidget(compositionPicker_);
        auto *buttons = new QDialogButtonBox(filterSelectionPanel_);
        connect(buttons->addButton("Apply", QDialogButtonBox::AcceptRole), &QPushButton::clicked, this,
                [this] { filterSelected(); });
        connect(buttons->addButton(QDialogButtonBox::Cancel), &QPushButton::clicked, this, [this] { cancelFilter(); });
        layout->addWidget(buttons);
        connect(compositionPicker_, &QListWidget::itemDoubleClicked, this, [this] { filterSelected(); });
        connect(filterSelectionPanel_, &QDialog::finished, this, [this](int code) {
            // The composition and its selection are read when the panel ends, not when it opened.
            // Code 1 is the confirmed choice, and a missing selection or a row outside the list
            // ends without a change. The filter goes to the first selected component only, and a
            // name the repository no longer knows is ignored.
            Composition *target = document_->composition();
            const int row = compositionPicker_->currentRow();
            if (code != 1 || !target || !target->validSelection() || row < 0 || size_t(row) >= filterNames_.size())
                return;
            const auto chosen = zuv::QCCompositionRepository::compositionWithName(filterNames_[size_t(row)]);
            if (chosen)
                QuartzComponentFilter::filterWithComposition(*chosen, *target->selectedComponents().front(),
                                                             *target->managedObjectContext());
        });
    }
    // The picker never goes without a selection.
    compositionPicker_->clear();
    filterNames_.clear();
    for (const zuv::QCRepositoryComposition &filter :
         zuv::QCCompositionRepository::compositionsWithProtocol(zuv::kQCImageFilterProtocol)) {
        filterNames_.push_back(filter.name);
        compositionPicker_->addItem(QString::fromStdString(filter.name));
    }
    // With no filters at all the current row stays at -1, which the handler above rejects.
    if (!filterNames_.empty()) compositionPicker_->setCurrentRow(0);
    zuv::gui::Sheet::open(*filterSelectionPanel_, this);
}

// Ends the panel with code 1, for the Apply button and a double click alike. The filter itself is
// applied by the handler of the dialog's finished signal, so there is one place for both.
void CompositionDocumentWindow::filterSelected() {
    if (filterSelectionPanel_) filterSelectionPanel_->done(1);
}

void CompositionDocumentWindow::cancelFilter() {
    // Code 0 makes that same handler return without applying anything.
    if (filterSelectionPanel_) filterSelectionPanel_->done(0);
}

// ---- embedding ----------------------------------------------------------------------------------

void CompositionDocumentWindow::embedResources() {
    if (document_->fileURL().empty()) {
        const std::shared_ptr<ZUVGK2AlertBase> alert = ZUVGK2Alert::alertWithMessageText(
            "Save Document", "Ok", "Save", QString(),
            "To embed resources you must first save this document. Please save first and then try again.");
        // The alternate button (0) saves; "Ok" only closes.
        auto ended = [this](int64_t code) {
            if (code == 0) saveDocument();
        };
        if (answerAlert) ended(answerAlert(*alert));
        else alert->beginSheetModalForWindow(this, ended);
    }
    // The composition gathers its resources and the document takes them on; without a composition
    // there is nothing to hand over.
    if (Composition *composition = document_->composition()) document_->addResourcesToSave(composition->embedResources());
}
