/*
 * Lets the operator browse a package of template folders, preview a template, set its ports and
 * copy it to a target, on three stacked pages for download, folders and settings. Window
 * activation drives it: windowDidBecomeKey either starts the download or reads the package, then
 * looks for outside edits. Choosing a folder fills templates_, choosing a row there sets
 * selectedCompositionPath_, and preview, import and outside editing work from that path. On
 * import, the inspector rows become PortSetting values that are written into the copy's
 * config.xml. With an importer set, the settings page is skipped and the chosen path is handed to
 * a callback.
 */
#include "apps/Astrel/TemplateChooserController.h"

#include "shell/CommonWindowController.h"
#include "apps/Astrel/InspectorItemVisibleFlag.h"
#include "views/PlayoutPreviewView.h"
#include "shell/QTMovie2Sprite.h"
#include "apps/Astrel/TemplatePackageDownload.h"
#include "platform/base/ZUVBundle.h"
#include "guikit/ZUVButton.h"
#include "core/cs/ZUVCSLog.h"
#include "apps/Astrel/ZUVCheckboxCustomIcon.h"
#include "platform/gui/ZUVDesktopApplications.h"
#include "platform/base/ZUVFileIO.h"
#include "guikit2/ZUVGK2Alert.h"
#include "platform/gui/ZUVGUIEvents.h"
#include "guikit/ZUVInspectorView.h"
#include "model/ZUVJavaScriptReader.h"
#include "model/ZUVProject.h"
#include "model/ZUVProjectAttribute.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectResource.h"
#include "preview/ZUVScriptGraphic.h"
#include "guikit/ZUVTextLabel.h"
#include "platform/gui/ZUVSheet.h"
#include "platform/base/ZUVUserDefaults.h"
#include "guikit/ZUVWindow.h"
#include "platform/base/ZUVXMLDocument.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QScrollBar>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeDatabase>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The tree items of both outlines keep their full path under this role, since their text is only
// the entry's name.
constexpr int kPathRole = Qt::UserRole + 1;
// Attribute flags: input port, hidden, custom-interface port.
constexpr uint32_t kPortFlagMask = 2 | 8 | 16;
// Both values leave out 8, the hidden flag. The second adds 16 to the input-port flag, which makes
// 18 under the mask of 26, so the two calls in updateInspector ask for different ports.
constexpr uint32_t kShownInputPort = 2, kShownCustomInterfacePort = 2 | 16;
constexpr int kInspectorWidth = 350;
// Posters are drawn 10 smaller than the row, at 110, and the picture column is 40 wider than the
// row is high, at 160.
constexpr int kRowHeight = 120;
const char *const kRootName = "Template Package";
const char *const kTemplateExtension = ".jscomposition";

// Links are followed, so a link to a folder counts as a folder, and a path that cannot be read
// counts as none. The recursive searches below therefore test for links themselves.
bool isFolder(const std::string &path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isFile(const std::string &path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The visible entries of a folder, by name: the order the operator's file
// systems list them in (Linux's give an order of their own making).
std::vector<fs::path> listFolder(const std::string &folder) {
    std::vector<fs::path> entries;
    // With the error code nothing throws: an unreadable folder gives an empty list, and an error
    // on the way ends the list with the entries read so far.
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (!it->path().filename().string().starts_with('.')) entries.push_back(it->path());
    std::sort(entries.begin(), entries.end(), [](const fs::path &a, const fs::path &b) {
        return QString::localeAwareCompare(QString::fromStdString(a.filename().string()),
                                           QString::fromStdString(b.filename().string())) < 0;
    });
    return entries;
}

// The generic poster: a framed grey tile with the graphic's mark.
QPixmap genericPoster(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(QColor(64, 64, 64));
    QPainter painter(&pixmap);
    painter.setPen(QColor(140, 140, 140));
    // Qt draws an outline one pixel beyond the rectangle's width and height, so the 5 taken off at
    // right and bottom leaves the same 4-pixel margin as at left and top. At size 110 the lines
    // run at 4 and 105.
    painter.drawRect(pixmap.rect().adjusted(4, 4, -5, -5));
    painter.drawLine(12, size - 12, size - 12, 12);
    return pixmap;
}

// The row the item shows in (its place among the items whose parents are all
// expanded), -1 for none.
int rowOf(const QTreeWidget *outline, const QTreeWidgetItem *wanted) {
    // The iterator visits collapsed branches too, so each item's ancestors are checked before it
    // is counted. With an open root holding a closed A (with A1 inside) and B, the root is row 0,
    // A is 1 and B is 2, while asking for A1 gives -1.
    if (!wanted) return -1;
    int row = 0;
    // The iterator takes a non-const tree only; nothing is changed through it.
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(outline)); *it; ++it) {
        bool shown = true;
        for (const QTreeWidgetItem *parent = (*it)->parent(); parent && shown; parent = parent->parent())
            shown = parent->isExpanded();
        if (!shown) continue;
        if (*it == wanted) return row;
        ++row;
    }
    return -1;
}

// A new view of an inspector group at a rect of the group's bottom-up coordinates.
void placeInGroup(QWidget *group, QWidget *view, const QRectF &rowRect) {
    // Qt hides a widget when its parent changes, which is why the view is shown again at the end.
    view->setParent(group);
    // The flip uses the group's height at the time of the call, and the aligned rectangle rounds
    // outward, so a fractional row is not cut off.
    view->setGeometry(zuv::gui::flipped(rowRect, group->height()).toAlignedRect());
    view->show();
}

// The nanoseconds tell two saves within one second apart. A missing file gives no value, which
// compares as different from a recorded date, so checkExternalEdit also notices a file that has
// gone.
std::optional<std::pair<long long, long>> modificationDate(const std::string &path) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) return std::nullopt; // links resolved
    return std::make_pair(static_cast<long long>(status.st_mtim.tv_sec), static_cast<long>(status.st_mtim.tv_nsec));
}

} // namespace

// The cap applies from a width of about 342: the inspector's 350 gives 310 * 0.5467 = 169.5 and so
// 165, while 300 gives about 142.
double TemplateChooserController::controlWidth(double inspectorWidth) {
    return std::min(165.0, (inspectorWidth - 40) * 0.5467);
}

// The box takes the picture's aspect ratio at the given width but is never lower than 42. At a
// width of 165 a 1920 x 1080 picture gets about 92.8, and a 1600 x 100 banner, which would get
// 10.3, gets 42. Sizes of zero or less return early and so never reach the division.
double TemplateChooserController::imageBoxHeight(double width, double pictureWidth, double pictureHeight) {
    if (pictureWidth <= 0 || pictureHeight <= 0) return 42;
    return std::max(42.0, width / (pictureWidth / pictureHeight));
}

// Reads the rows as they stand now, keeping their order and passing over null entries. Callers
// must do this before updateInspector or initTemplateChooser empties items_.
std::vector<TemplateChooserController::PortSetting>
TemplateChooserController::settingsOfItems(const std::vector<InspectorItemVisibleFlag *> &items) {
    std::vector<PortSetting> settings;
    for (const InspectorItemVisibleFlag *item : items)
        if (item) settings.push_back({item->key(), item->attribute(), item->isPortVisible()});
    return settings;
}

// Without a main bundle there is no path. showTemplates draws genericPoster for a path that loads
// no picture, so the table has an icon in either case.
std::string TemplateChooserController::genericThumbnailPath() {
    const std::shared_ptr<zuv::Bundle> bundle = zuv::Bundle::main();
    return bundle ? bundle->pathForResource("GraphicThumbnail", "png") : std::string();
}

// The parameter has been moved into packagePath_ by the time download_ is made from it, so
// packagePath_ must stay declared before download_ in the class. The package itself is not read
// here; that waits for the window's first activation.
TemplateChooserController::TemplateChooserController(std::string packagePath, QWidget *parent)
    : QWidget(parent), packagePath_(std::move(packagePath)),
      download_(std::make_unique<TemplatePackageDownload>(packagePath_)) {
    setWindowTitle(kRootName);
    // The widgets must exist before the next two calls, which fill targets_ and show or hide
    // openInEdge_.
    buildWindow();
    fillTargets();
    setEdgeAppPath(zuv::desktop::applicationForExtension("an"));
    download_->onStatus = [this](const std::string &text) { status_->setText(QString::fromStdString(text)); };
    // The status label is left showing, so the last message stays readable above the two buttons.
    download_->onFailed = [this] {
        templatePackageIsInstalled_ = false;
        tryAgain_->show();
        close_->show();
    };
    // No activation need follow the end of a download, so the tree is read and the page switched
    // here. With the flag set, windowDidBecomeKey does not switch pages again.
    download_->onInstalled = [this] {
        readTemplatePackage();
        status_->hide();
        templatePackageIsInstalled_ = true;
        pages_->setCurrentWidget(folderPage_);
    };
}

// Defaulted here, where TemplatePackageDownload is a complete type, as the unique_ptr needs for
// deleting it.
TemplateChooserController::~TemplateChooserController() = default;

void TemplateChooserController::buildWindow() {
    resize(760, 520);
    pages_ = new QStackedWidget(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages_);

    downloadPage_ = new QWidget;
    auto *downloadLayout = new QVBoxLayout(downloadPage_);
    status_ = new QLabel;
    status_->setAlignment(Qt::AlignCenter);
    tryAgain_ = new QPushButton(tr("Try Again"));
    close_ = new QPushButton(tr("Close"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close_);
    buttons->addWidget(tryAgain_);
    downloadLayout->addStretch();
    downloadLayout->addWidget(status_);
    downloadLayout->addLayout(buttons);
    downloadLayout->addStretch();
    tryAgain_->hide();
    close_->hide();
    connect(tryAgain_, &QPushButton::clicked, this, [this] { doDownloadTryAgain(); });
    connect(close_, &QPushButton::clicked, this, [this] { close(); });
    // The first page added to a stack becomes its current one, so the window opens on the download
    // page until the package folder is found.
    pages_->addWidget(downloadPage_);

    folderPage_ = new QWidget;
    auto *grid = new QGridLayout(folderPage_);
    outline_ = new QTreeWidget;
    outline_->setHeaderHidden(true);
    outline_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    table_ = new QTableWidget(0, 2);
    table_->horizontalHeader()->hide();
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    table_->setColumnWidth(0, kRowHeight + 40);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setIconSize(QSize(kRowHeight - 10, kRowHeight - 10));
    description_ = new QTextEdit;
    // Editable on purpose of the save: TPTargetPanelDidEnd writes this text into the new
    // template's info.txt.
    description_->setReadOnly(false);
    description_->setMaximumHeight(70);
    description_->document()->setDocumentMargin(5);
    add_ = new QPushButton("+");
    remove_ = new QPushButton("-");
    reload_ = new QPushButton(tr("Reload"));
    cancel_ = new QPushButton(tr("Cancel"));
    next_ = new QPushButton(tr("Next"));
    // templateTableSelect enables it once a template is chosen; selecting another folder or
    // resetting the chooser disables it again.
    next_->setEnabled(false);
    auto *folderButtons = new QHBoxLayout;
    folderButtons->addWidget(add_);
    folderButtons->addWidget(remove_);
    folderButtons->addWidget(reload_);
    folderButtons->addStretch();
    auto *pageButtons = new QHBoxLayout;
    pageButtons->addStretch();
    pageButtons->addWidget(cancel_);
    pageButtons->addWidget(next_);
    grid->addWidget(outline_, 0, 0, 2, 1);
    grid->addWidget(table_, 0, 1);
    grid->addWidget(description_, 1, 1);
    grid->addLayout(folderButtons, 2, 0);
    grid->addLayout(pageButtons, 2, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 3);
    pages_->addWidget(folderPage_);

    connect(outline_, &QTreeWidget::itemSelectionChanged, this, [this] { folderOutlineSelect(); });
    // The signal also comes when code changes an item, not just after the operator's edit. Without
    // the editingName_ check, filling the tree would rename folders on disk.
    connect(outline_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int) {
        if (editingName_) return;
        // Only the new text is passed on; the folder to rename is taken from the selection, so the
        // edited item has to be the selected one.
        renameSelectedFolder(item->text(0).toStdString());
    });
    connect(outline_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item, int) {
        if (shouldEditItem(item)) outline_->editItem(item, 0);
    });
    // Opening or closing a branch shifts the rows below it without a change of selection. The row
    // is therefore taken anew, or folderOutlineSelect would compare with a stale number: a folder
    // in row 5 moves to row 2 when a branch above it with three entries closes.
    auto rememberRow = [this] {
        const QList<QTreeWidgetItem *> selected = outline_->selectedItems();
        folderOutlineSelection_ = selected.isEmpty() ? -1 : rowOf(outline_, selected.front());
    };
    connect(outline_, &QTreeWidget::itemExpanded, this, rememberRow);
    connect(outline_, &QTreeWidget::itemCollapsed, this, rememberRow);
    connect(table_, &QTableWidget::itemSelectionChanged, this, [this] { templateTableSelect(); });
    connect(add_, &QPushButton::clicked, this, [this] { addFolder(); });
    connect(remove_, &QPushButton::clicked, this, [this] { removeFolder(); });
    connect(reload_, &QPushButton::clicked, this, [this] { readTemplatePackage(); });
    // With an importer set the window is not closed here; the callback decides what is shown next,
    // and the chooser goes back to its start state.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (!importerBack_) {
            close();
            return;
        }
        importerBack_();
        initTemplateChooser();
    });
    connect(next_, &QPushButton::clicked, this, [this] { doNextPage(); });
    buildSettingsPage();
    buildFolderChooser();
}

void TemplateChooserController::buildSettingsPage() {
    settingsPage_ = new QWidget;
    previewView_ = new PlayoutPreviewView;
    previewView_->setEditNodeInPlace(true);
    previewView_->setMinimumSize(320, 180);
    inspectorView_ = new ZUVInspectorView;
    inspectorView_->resize(kInspectorWidth, 100);
    // The inspector's rows are drawn for the kit's dark background.
    auto *inspectorPane = new ZUVDarkView;
    auto *scroller = new QScrollArea;
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidget(inspectorView_);
    inspectorView_->setAutoFillBackground(false); // the scroll view had it fill with the window colour
    // The inspector keeps its own size inside the scroll area instead of being stretched to the
    // viewport, so its rows keep the 350 width they are laid out for.
    scroller->setWidgetResizable(false);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setAutoFillBackground(false);
    scroller->viewport()->setAutoFillBackground(false);
    auto *paneLayout = new QVBoxLayout(inspectorPane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->addWidget(scroller);
    // The scroll bar's width is added to the pane, so a vertical bar takes nothing from the
    // inspector's 350.
    inspectorPane->setFixedWidth(kInspectorWidth + scroller->verticalScrollBar()->sizeHint().width());
    targetName_ = new QLineEdit;
    targets_ = new QComboBox;
    openInEdge_ = new QPushButton(tr("Open in Edge"));
    importProgress_ = new QProgressBar;
    // An empty range makes Qt show a busy indicator without a percentage.
    importProgress_->setRange(0, 0);
    importProgress_->setMaximumWidth(80);
    importProgress_->hide();
    previous_ = new QPushButton(tr("Previous"));
    import_ = new QPushButton(tr("Import"));
    auto *grid = new QGridLayout(settingsPage_);
    grid->addWidget(previewView_, 0, 0);
    grid->addWidget(inspectorPane, 0, 1, 2, 1);
    auto *target = new QHBoxLayout;
    target->addWidget(new QLabel(tr("Name:")));
    target->addWidget(targetName_, 1);
    target->addWidget(targets_, 1);
    grid->addLayout(target, 1, 0);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(openInEdge_);
    buttons->addStretch();
    buttons->addWidget(importProgress_);
    buttons->addWidget(previous_);
    buttons->addWidget(import_);
    grid->addLayout(buttons, 2, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(0, 1);
    pages_->addWidget(settingsPage_);
    connect(previous_, &QPushButton::clicked, this, [this] { doPrevPage(); });
    connect(import_, &QPushButton::clicked, this, [this] { doImport(); });
    connect(openInEdge_, &QPushButton::clicked, this, [this] { doOpenInEdge(); });
}

// The dialog is built once and reused for each save into the package. readTemplatePackage refills
// its tree, doImport presets the name and opens it, and both buttons end in TPTargetPanelDidEnd.
void TemplateChooserController::buildFolderChooser() {
    folderChooser_ = new QDialog(this);
    folderChooser_->setWindowTitle(tr("Save to Template Package"));
    folderChooser_->resize(360, 400);
    targetOutline_ = new QTreeWidget;
    targetOutline_->setHeaderHidden(true);
    targetNameTP_ = new QLineEdit;
    auto *cancel = new QPushButton(tr("Cancel"));
    auto *done = new QPushButton(tr("Save"));
    done->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(done);
    auto *layout = new QVBoxLayout(folderChooser_);
    layout->addWidget(targetOutline_);
    layout->addWidget(targetNameTP_);
    layout->addLayout(buttons);
    // doFolderSelectionForTragetDone / Cancel: the sheet ends with code 1 or 0.
    connect(done, &QPushButton::clicked, this, [this] { TPTargetPanelDidEnd(1); });
    connect(cancel, &QPushButton::clicked, this, [this] { TPTargetPanelDidEnd(0); });
    connect(folderChooser_, &QDialog::rejected, this, [this] {
        if (folderChooser_->isVisible()) TPTargetPanelDidEnd(0);
    });
}

// doImport tells the choices apart by their text, so the two fixed titles must match the strings
// compared there. A repository's entry is at the same time the path of the folder that is written
// to.
void TemplateChooserController::fillTargets() {
    for (const std::string &repository : ZUVProjectResource::graphicRepositories())
        targets_->addItem(QString::fromStdString(repository));
    targets_->addItem(tr("Save to Template Package..."));
    targets_->addItem(tr("Other..."));
}

bool TemplateChooserController::isFolderPageShown() const {
    return pages_->currentWidget() == folderPage_;
}

bool TemplateChooserController::isSettingsPageShown() const {
    return pages_->currentWidget() == settingsPage_;
}

// A null engine is stored but not passed to the preview, which keeps the one it has.
// checkExternalEdit then falls back to the global engine.
void TemplateChooserController::setScriptPlugInEngine(ZUVPlugInEngine *engine) {
    engine_ = engine;
    if (engine) previewView_->setScriptPlugInEngine(engine);
}

void TemplateChooserController::setEdgeAppPath(std::string path) {
    edgeAppPath_ = std::move(path);
    openInEdge_->setVisible(!edgeAppPath_.empty());
}

void TemplateChooserController::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // Qt sends this event for losing activation as well, so the second test lets only the gain
    // through.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) windowDidBecomeKey();
}

void TemplateChooserController::closeEvent(QCloseEvent *event) {
    windowWillClose();
    QWidget::closeEvent(event);
}

// Runs at every activation and decides by the package folder on disk, not by the flag alone, so a
// package removed while the window was in the background leads back to the download page.
void TemplateChooserController::windowDidBecomeKey() {
    if (isFolder(packagePath_)) {
        if (!templatePackageIsInstalled_) {
            templatePackageIsInstalled_ = true;
            ZUVCSLog("Template Package is installed at: %s", packagePath_.c_str());
            pages_->setCurrentWidget(folderPage_);
        }
        // A sheet or panel that closes activates this window again. Reading the package then would
        // rebuild both trees and lose their selection, so the flag is used up and the rest is
        // skipped.
        if (folderSelectForTarget_) { // back from a target sheet, panel or question
            folderSelectForTarget_ = false;
            return;
        }
        // Back from the settings page the tree stays as the operator left it, once.
        if (!avoidReadTemplatePackage_) readTemplatePackage();
        avoidReadTemplatePackage_ = false;
        // The order matters: the button is enabled first, and checkExternalEdit disables it again
        // while a working copy is being watched.
        openInEdge_->setEnabled(true);
        checkExternalEdit();
        return;
    }
    templatePackageIsInstalled_ = false;
    pages_->setCurrentWidget(downloadPage_);
    ZUVCSLog("No Template Package installed");
    downloadTemplatePackage();
}

void TemplateChooserController::downloadTemplatePackage() {
    // Try Again comes here with both buttons showing, so they are hidden before the new attempt
    // starts.
    tryAgain_->hide();
    close_->hide();
    status_->show();
    download_->start({}, zuv::UserDefaults::standard().string("templatePackageSHA256"));
}

// Besides stopping the download this resets the chooser, so the same object can be shown again
// starting from its folder page.
void TemplateChooserController::windowWillClose() {
    download_->cancel();
    initTemplateChooser();
}

// Brings the chooser back to an unselected folder page. It is called when the window closes and
// after each round trip with an importer, but the tree and its selection are left alone.
void TemplateChooserController::initTemplateChooser() {
    // Without a package there is only the download page to tidy; the other pages have not been
    // filled.
    if (!templatePackageIsInstalled_) {
        tryAgain_->hide();
        close_->hide();
        status_->setText(QString());
        return;
    }
    folderSelectForTarget_ = false;
    setWindowTitle(kRootName);
    previewView_->setNode(nullptr, false);
    inspectorView_->removeAllGroups();
    items_.clear();
    nodes_.clear();
    pages_->setCurrentWidget(folderPage_);
    // showTemplates draws whatever templates_ holds, so the list is emptied first and the table
    // follows it.
    templates_.clear();
    showTemplates();
    selectedCompositionPath_.clear();
    next_->setEnabled(false);
    tmpProjectPath_.clear();
    // An empty edgeFile_ is what makes checkExternalEdit do nothing. workFolder_ is kept, so the
    // next outside edit reuses the same folder.
    edgeFile_.clear();
    edgeFileModificationDate_.reset();
}

// Plain files get an item as well, not just folders; only templates are passed over, as
// compositionsInFolder lists those in the table. Hidden entries are already dropped by listFolder.
void TemplateChooserController::addSubFolders(QTreeWidgetItem *parent, const std::string &folder) {
    for (const fs::path &entry : listFolder(folder)) {
        if (entry.extension() == kTemplateExtension) continue;
        auto *item = new QTreeWidgetItem(parent, QStringList(QString::fromStdString(entry.filename().string())));
        item->setData(0, kPathRole, QString::fromStdString(entry.string()));
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        if (isFolder(entry.string())) addSubFolders(item, entry.string());
    }
}

// Rebuilds the outline and the target sheet's tree from disk, all branches open and nothing
// selected. The template table is not touched, so callers whose change makes it stale empty it
// themselves, as removeFolder does.
void TemplateChooserController::readTemplatePackage() {
    // Setting data on items that are already in the tree emits itemChanged, which would be taken
    // for a rename by the operator.
    editingName_ = true;
    outline_->clear();
    auto *root = new QTreeWidgetItem(outline_, QStringList(kRootName));
    root->setData(0, kPathRole, QString::fromStdString(packagePath_));
    addSubFolders(root, packagePath_);
    outline_->expandAll();
    outline_->clearSelection();
    editingName_ = false;
    // The target sheet's view of the same tree: folders only, a copy goes into one.
    targetOutline_->clear();
    // Two stacks run in step: each source folder is popped together with its copy, so a child
    // always lands under the right parent. Siblings are appended in one pass over their parent and
    // keep their order, though the folders themselves are visited last one first.
    std::vector<QTreeWidgetItem *> pending{root};
    std::vector<QTreeWidgetItem *> copies{new QTreeWidgetItem(targetOutline_, QStringList(kRootName))};
    copies.front()->setData(0, kPathRole, root->data(0, kPathRole));
    while (!pending.empty()) {
        QTreeWidgetItem *from = pending.back(), *to = copies.back();
        pending.pop_back();
        copies.pop_back();
        for (int i = 0; i < from->childCount(); ++i) {
            QTreeWidgetItem *child = from->child(i);
            // The outline holds plain files too, and those cannot take a copy.
            if (!isFolder(child->data(0, kPathRole).toString().toStdString())) continue;
            auto *copy = new QTreeWidgetItem(to, QStringList(child->text(0)));
            copy->setData(0, kPathRole, child->data(0, kPathRole));
            pending.push_back(child);
            copies.push_back(copy);
        }
    }
    targetOutline_->expandAll();
    targetOutline_->clearSelection();
}

// Gives no path when nothing is selected. The result can also name a plain file, because the
// outline shows those beside the folders.
std::string TemplateChooserController::selectedFolderPath() const {
    const QList<QTreeWidgetItem *> selected = outline_->selectedItems();
    return selected.isEmpty() ? std::string() : selected.front()->data(0, kPathRole).toString().toStdString();
}

void TemplateChooserController::folderOutlineSelect() {
    const QList<QTreeWidgetItem *> selected = outline_->selectedItems();
    const int row = selected.isEmpty() ? -1 : rowOf(outline_, selected.front());
    // The list is read again only when the selection moves to another visible row. Without a
    // selection the table keeps its content, and just the remembered row becomes -1.
    if (row != -1 && row != folderOutlineSelection_) {
        next_->setEnabled(false);
        const std::string folder = selectedFolderPath();
        if (!folder.empty()) {
            // compositionsInFolder appends, so the previous folder's records have to go first.
            templates_.clear();
            compositionsInFolder(folder);
            table_->clearSelection();
            openInEdge_->setEnabled(true);
        }
    }
    folderOutlineSelection_ = row;
}

// Adds one record for each template directly in the folder, not for those further down, and
// redraws the table once at the end.
void TemplateChooserController::compositionsInFolder(const std::string &folder) {
    ++listReads_;
    for (const fs::path &entry : listFolder(folder)) {
        if (entry.extension() != kTemplateExtension) continue;
        TemplateRecord record;
        record.compositionPath = entry.string();
        const std::string poster = record.compositionPath + "/QuickLook/Thumbnail.png";
        record.posterframePath = isFile(poster) ? poster : genericThumbnailPath();
        const std::string stem = entry.stem().string();
        // The template's own info.txt comes first, then the one in an inner folder of the same
        // name. For Clock.jscomposition these are Clock.jscomposition/info.txt and
        // Clock.jscomposition/Clock/info.txt. The first that can be read wins; with neither, the
        // description stays empty.
        for (const std::string &info :
             {record.compositionPath + "/info.txt", record.compositionPath + "/" + stem + "/info.txt"}) {
            if (const std::optional<std::string> text = isFile(info) ? zuv::readFileBytes(info) : std::nullopt) {
                // The line break puts the description below the name, since showTemplates joins
                // the two in one cell.
                record.description = "\n" + *text;
                break;
            }
        }
        templates_.push_back(std::move(record));
    }
    showTemplates();
}

void TemplateChooserController::showTemplates() {
    // Changing rows and clearing the selection would otherwise call templateTableSelect while the
    // table is only half in step with templates_.
    const QSignalBlocker blocker(table_);
    table_->setRowCount(int(templates_.size()));
    const QPixmap generic = genericPoster(kRowHeight - 10);
    for (size_t row = 0; row < templates_.size(); ++row) {
        const TemplateRecord &record = templates_[row];
        QPixmap poster(QString::fromStdString(record.posterframePath));
        auto *picture = new QTableWidgetItem;
        // A poster keeps its proportions inside the 110 square, so one of 400 x 200 is shown at
        // 110 x 55. One that does not load is replaced by the drawn tile.
        picture->setIcon(QIcon(poster.isNull() ? generic
                                               : poster.scaled(kRowHeight - 10, kRowHeight - 10, Qt::KeepAspectRatio,
                                                               Qt::SmoothTransformation)));
        table_->setItem(int(row), 0, picture);
        const std::string name = fs::path(record.compositionPath).stem().string();
        table_->setItem(int(row), 1, new QTableWidgetItem(QString::fromStdString(name + record.description)));
    }
    table_->clearSelection();
}

// Table rows and templates_ share their index, which showTemplates guarantees. When the selection
// is merely cleared, the method returns early and the earlier choice stays in force.
void TemplateChooserController::templateTableSelect() {
    const int row = table_->currentRow();
    if (table_->selectedItems().isEmpty() || row < 0 || size_t(row) >= templates_.size()) return;
    const TemplateRecord &record = templates_[size_t(row)];
    if (record.compositionPath.empty()) return;
    selectedCompositionPath_ = record.compositionPath;
    targetName_->setText(QString::fromStdString(fs::path(record.compositionPath).stem().string()));
    description_->setPlainText(QString::fromStdString(record.description));
    next_->setEnabled(true);
}

// A set choose callback is what switches the modes: doNextPage then goes straight to doImport and
// the settings page is never shown. The back callback does the same for the Cancel button.
void TemplateChooserController::setImporter(std::function<void(const std::string &)> choose,
                                            std::function<void()> back) {
    importerChoose_ = std::move(choose);
    importerBack_ = std::move(back);
    cancel_->setText(tr("Back"));
    next_->setText(tr("Choose"));
}

void TemplateChooserController::doNextPage() {
    // The button's state is tested as well, because a path from an earlier folder can still be
    // stored while the button is disabled.
    if (selectedCompositionPath_.empty() || !next_->isEnabled()) return;
    if (importerChoose_) {
        doImport();
        return;
    }
    // updateInspector reads its ports from the preview's node, so the preview has to be loaded
    // first.
    showTemplateInPreview(selectedCompositionPath_);
    updateInspector();
    pages_->setCurrentWidget(settingsPage_);
    setWindowTitle(QString("Template Package - %1")
                       .arg(QString::fromStdString(fs::path(selectedCompositionPath_).stem().string())));
}

void TemplateChooserController::doPrevPage() {
    // Makes the next activation skip reading the package once, which keeps the outline's open
    // branches and selection.
    avoidReadTemplatePackage_ = true;
    previewView_->setNode(nullptr, false);
    pages_->setCurrentWidget(folderPage_);
    setWindowTitle(kRootName);
}

void TemplateChooserController::alert(const QString &message, const QString &informative, bool critical) {
    ZUVGK2Alert::alertWithMessageText(message, "Ok", QString(), QString(), informative, {}, critical ? 2 : 1)
        ->runSheetModalForWindow(this);
}

void TemplateChooserController::addFolder() {
    const std::string folder = selectedFolderPath();
    if (folder.empty()) return;
    const std::string path = folder + "/Unnamed";
    // mkdir fails on a name that exists, so a second new folder in the same place is refused until
    // the first "Unnamed" has another name.
    if (::mkdir(path.c_str(), 0755) != 0) {
        ZUVCSLog("error creating folder");
        alert("Could not create Folder", QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    QTreeWidgetItem *parent = outline_->selectedItems().front();
    // The item is put into the tree by hand instead of reading the package again, which would
    // close the operator's place in it. The guard keeps the insertion from being taken for a
    // rename.
    editingName_ = true;
    auto *item = new QTreeWidgetItem(QStringList("Unnamed"));
    item->setData(0, kPathRole, QString::fromStdString(path));
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    parent->insertChild(0, item);
    parent->setExpanded(true);
    editingName_ = false;
    // Made current before the editor opens, because renameSelectedFolder works on the selected
    // item when the new name is entered.
    outline_->setCurrentItem(item);
    outline_->editItem(item, 0);
}

void TemplateChooserController::removeFolder() {
    const std::string folder = selectedFolderPath();
    if (folder.empty()) return;
    // The root item stands for the package itself, and erasing it would leave the window nothing
    // to show.
    if (folder == packagePath_) {
        alert("Template Package Path cannot be removed.",
              "Please deinstall the Template Package if you want to get rid of it...", true);
        return;
    }
    auto question = ZUVGK2Alert::alertWithMessageText("Delete Template Package Folder?", "Erase", "Cancel", QString(),
                                                      "All content will be deleted as well.", {}, 2);
    // Only 1, the first button, erases; every other answer leaves the folder alone.
    if (question->runSheetModalForWindow(this) != 1) return;
    std::error_code error;
    fs::remove_all(folder, error);
    if (error) {
        ZUVCSLog("could not remove item. - error: %s", error.message().c_str());
        alert("Could not remove Folder", QString::fromStdString(error.message()), true);
        return;
    }
    // The table may still list templates of the erased folder, so it is emptied along with the new
    // reading of the tree.
    readTemplatePackage();
    templates_.clear();
    showTemplates();
}

bool TemplateChooserController::shouldEditItem(const QTreeWidgetItem *item) const {
    return item && item->parent() != nullptr; // the root keeps its name
}

// The item already shows the new text when this is called, while its stored path is still the old
// one. The folder is renamed within its parent, and reading the package again brings text and
// paths back in line with the disk, whether the renaming worked or not.
void TemplateChooserController::renameSelectedFolder(const std::string &name) {
    const QList<QTreeWidgetItem *> selected = outline_->selectedItems();
    if (selected.isEmpty() || name.empty()) return;
    QTreeWidgetItem *item = selected.front();
    if (!shouldEditItem(item)) {
        readTemplatePackage();
        return;
    }
    ZUVCSLog("chaging folder name to: %s", name.c_str());
    // The listed records hold paths below the old folder name, which end with the renaming.
    templates_.clear();
    showTemplates();
    const fs::path from = item->data(0, kPathRole).toString().toStdString();
    const fs::path to = from.parent_path() / name;
    // A name that is taken, or one that is no plain name, is refused (rename
    // would replace an empty folder of that name).
    const bool plain = name.find('/') == std::string::npos && name != "." && name != "..";
    std::error_code error;
    // The link itself is looked at, not what it points to, so a dangling link also counts as a
    // taken name. A name like "a/b" is refused before the disk is touched, as it would move the
    // folder instead of renaming it.
    if (!plain || fs::exists(fs::symlink_status(to))) error = std::make_error_code(std::errc::file_exists);
    else fs::rename(from, to, error);
    if (error) {
        ZUVCSLog("error renaming folder. error: %s", error.message().c_str());
        alert("Could not rename Folder.", QString::fromStdString(error.message()));
    }
    readTemplatePackage();
}

// Returns an empty path when the panel is cancelled. Qt's save panel asks by itself before an
// existing file is taken, so doImport does not ask a second time.
std::string TemplateChooserController::chooseTargetPath(const std::string &name) {
    QFileDialog panel(this, tr("Choose Folder"));
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setNameFilter("*.jscomposition");
    panel.setDefaultSuffix("jscomposition");
    panel.selectFile(QString::fromStdString(name + kTemplateExtension));
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return {};
    return panel.selectedFiles().front().toStdString();
}

// Picks the target from the combo box and copies the chosen template there. True means a copy was
// made during this call; saving into the package returns false, since that copy is made later by
// TPTargetPanelDidEnd.
bool TemplateChooserController::doImport(const std::string &name, const std::vector<PortSetting> &settings) {
    if (selectedCompositionPath_.empty()) return false;
    const QString title = targets_->currentText();
    std::string target;
    bool ask = true;
    if (title == "Other...") {
        // Set before the panel opens, so the activation that follows its closing does not read the
        // package again.
        folderSelectForTarget_ = true;
        target = chooseTargetPath(name);
        if (target.empty()) return false;
        folderSelectForTarget_ = false;
        ask = false; // the panel has asked
    } else if (title == "Save to Template Package...") {
        // The copy is made when the target-folder sheet ends.
        targetNameTP_->setText(QString::fromStdString(name));
        // The settings have to outlive this call, because the sheet ends after it has returned.
        pendingSettings_ = settings;
        folderSelectForTarget_ = true;
        targetOutline_->clearSelection();
        zuv::gui::Sheet::open(*folderChooser_, this);
        return false;
    } else if (name.empty()) {
        ZUVCSLog("no targetname set?");
        alert("Could not import Template", "No Targetname.");
        return false;
    } else {
        // A repository "/graphics" and the name "Clock" give "/graphics/Clock.jscomposition".
        target = title.toStdString() + "/" + name + kTemplateExtension;
    }
    ZUVCSLog("import template from Template Package as: %s", target.c_str());
    importProgress_->show();
    const bool copied = doCopyTemplateAndAlterXML(selectedCompositionPath_, target, settings, ask);
    importProgress_->hide();
    return copied;
}

bool TemplateChooserController::doImport() {
    if (importerChoose_) {
        if (selectedCompositionPath_.empty()) return false;
        ZUVCSLog("returning to Importer");
        // A copy is passed, so the callback's argument stays valid even if the callback changes
        // the selection.
        const std::string chosen = selectedCompositionPath_;
        importerChoose_(chosen);
        initTemplateChooser();
        return true;
    }
    // Borrowed pointers for this call only; items_ keeps the rows.
    std::vector<InspectorItemVisibleFlag *> rows;
    for (const auto &item : items_) rows.push_back(item.get());
    return doImport(targetName_->text().toStdString(), settingsOfItems(rows));
}

bool TemplateChooserController::TPTargetPanelDidEnd(int returnCode) {
    folderChooser_->hide();
    // Taken out before any of the early returns, so a cancelled sheet leaves no settings behind
    // for the next one.
    const std::vector<PortSetting> settings = std::move(pendingSettings_);
    pendingSettings_.clear();
    const QList<QTreeWidgetItem *> selected = targetOutline_->selectedItems();
    if (returnCode != 1 || selected.isEmpty() || selectedCompositionPath_.empty()) return false;
    const std::string name = targetNameTP_->text().toStdString();
    // A name is one plain path component: the copy stays inside the chosen folder.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        ZUVCSLog("no targetname set?");
        alert("Could not import Template", "No Targetname.");
        return false;
    }
    const std::string description = description_->toPlainText().toStdString();
    const std::string target =
        selected.front()->data(0, kPathRole).toString().toStdString() + "/" + name + kTemplateExtension;
    if (!doCopyTemplateAndAlterXML(selectedCompositionPath_, target, settings, true)) {
        ZUVCSLog("error on copying template and altering config.xml");
        return false;
    }
    std::string error;
    // Written into the finished copy only. If this fails the operator is told, but the copy stands
    // and the result is still true; an empty text leaves the info.txt that was copied along.
    if (!description.empty() && !zuv::replaceFileContents(target + "/info.txt", description, &error)) {
        ZUVCSLog("Could not write info.txt");
        alert("Could not update description text.", QString::fromStdString(error));
    }
    return true;
}

// Clears the target, copies the template, brings outside pictures into the copy and only then
// writes config.xml, which can so name them by file name. The result tells whether the template
// was copied: settings that could not be applied are reported but still give true.
bool TemplateChooserController::doCopyTemplateAndAlterXML(const std::string &source, const std::string &target,
                                                          const std::vector<PortSetting> &settings, bool ask) {
    std::error_code error;
    // A link at the target counts as existing even when it points nowhere.
    if (fs::exists(fs::symlink_status(target))) {
        if (ask) {
            folderSelectForTarget_ = true;
            auto question = ZUVGK2Alert::alertWithMessageText("Target File exists", "Ok", "Cancel", QString(),
                                                              "Overwrite existing File?", {}, 2);
            if (question->runSheetModalForWindow(this) != 1) return false;
        }
        // The old composition is removed as a whole, since copying over it would leave files in
        // place that the new template does not have.
        fs::remove_all(target, error);
        if (error) {
            alert("Could not remove Composition", "Please make sure you have appropriate rights");
            folderSelectForTarget_ = false;
            return false;
        }
    }
    // Links inside the template are copied as links, not as the files they point to.
    fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error) {
        ZUVCSLog("Could not copy template to targetpath. - error: %s", error.message().c_str());
        alert("Could not save Template to specified path.", QString::fromStdString(error.message()));
        return false;
    }

    // Pictures dropped from elsewhere go into the copy, which then names them by file name only.
    std::vector<PortSetting> written = settings;
    for (PortSetting &setting : written) {
        if (!setting.attribute || setting.attribute->type() != 0) continue;
        const std::optional<std::string> value = setting.attribute->stringValue();
        // Relative values already name something inside the template and stay as they are. The
        // value "/media/logo.png" puts logo.png into the copy's top folder and becomes "logo.png".
        if (!value || value->empty() || (*value)[0] != '/' || !isFile(*value)) continue;
        const std::string name = fs::path(*value).filename().string();
        fs::copy_file(*value, target + "/" + name, fs::copy_options::overwrite_existing, error);
        if (error) {
            alert("Could not copy Resource.", QString::fromStdString(error.message()));
            continue;
        }
        // The attribute may still be the one shown in the preview and the inspector, so the
        // shortened name goes into a copy of it.
        ZUVProjectAttribute::Ptr copy = setting.attribute->copy();
        copy->setStringValue(name);
        setting.attribute = copy;
    }

    const std::string configPath = target + "/config.xml";
    // A missing config.xml and one that does not parse end the same way: the operator is told, and
    // the copy stays with the template's own values.
    const std::optional<std::string> config = zuv::readFileBytes(configPath);
    zuv::XMLNodePtr root = config ? zuv::parseXML(*config) : nullptr;
    if (!root) {
        alert("Could write config.xml", "Settings could not be applied.");
        return true;
    }
    writeSettings(*root, written, true);
    if (!zuv::replaceFileContents(configPath, zuv::XMLDocumentString(*root)))
        alert("Could write config.xml", "Settings could not be applied.");
    return true;
}

// Puts each setting's value into the input elements with the same key, wherever they are in the
// tree. Inputs without a key or without a matching setting are unchanged, and if a key occurs
// twice in the settings the later one wins. Hidden marks are only added, never taken away.
void TemplateChooserController::writeSettings(zuv::XMLNode &root, const std::vector<PortSetting> &settings,
                                              bool withHidden) {
    std::vector<zuv::XMLNode *> pending{&root};
    while (!pending.empty()) { // every element in document order
        zuv::XMLNode *node = pending.back();
        pending.pop_back();
        if (node->name() == "input") {
            // A copy: adding "hidden" may move the element's attributes.
            const std::string *found = node->attribute("key");
            const std::optional<std::string> key = found ? std::optional<std::string>(*found) : std::nullopt;
            for (const PortSetting &setting : settings) {
                if (!key || setting.key != *key || !setting.attribute) continue;
                // The attribute is encoded only to get its text in the form the file uses; the
                // element keeps its own name and attributes. If nothing can be encoded the old
                // text stays.
                if (const zuv::XMLNodePtr encoded = setting.attribute->encodeToXMLWithKey(setting.key, 0))
                    node->setStringValue(encoded->stringValue());
                if (withHidden && !setting.visible) node->addAttribute("hidden", "1");
            }
        }
        const auto &children = node->children();
        // The stack gives back the last one pushed first, so children go in from the back: of a
        // and b, b is pushed first and a is visited first.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if ((*it)->isElement()) pending.push_back(it->get());
    }
}

// ---- the settings page ----------------------------------------------------------------------------

void TemplateChooserController::showTemplateInPreview(const std::string &path) {
    // If the file gives no reader or no node, a null node goes to the preview, so an earlier
    // template does not stay on show.
    const std::unique_ptr<ZUVJavaScriptReader> reader = ZUVJavaScriptReader::readerWithFile(path, true);
    std::shared_ptr<ZUVProjectPlay> node = reader ? ZUVProject::nodeWithReader(reader.get(), "g") : nullptr;
    if (node) node->setFlags(node->flags() | ZUVProjectNodeFlagPreview);
    previewView_->setNode(node, true);
}

std::vector<std::shared_ptr<ZUVProjectAttribute>> TemplateChooserController::getInputPortSettings() const {
    const ZUVProjectNode::Ptr &node = previewView_->node();
    // Only the input-port flag is tested, so hidden and custom-interface ports are included,
    // unlike in the rows of updateInspector.
    return node ? node->attributesWithFlagMask(2, 2) : std::vector<ZUVProjectAttribute::Ptr>();
}

// Builds all rows anew from the preview's node. Without a node the inspector is left empty, with
// no rows and no nodes to change.
void TemplateChooserController::updateInspector() {
    inspectorView_->removeAllGroups();
    items_.clear();
    nodes_.clear();
    if (const ZUVProjectNode::Ptr node = previewView_->node()) {
        nodes_ = {node};
        std::vector<ZUVProjectAttribute::Ptr> ports = node->attributesWithFlagMask(kPortFlagMask, kShownInputPort);
        // Ports of one category must be neighbours, because addGroup compares a title with the
        // current group only and would otherwise open a second group of the same name. The stable
        // sort keeps the node's own order within a category.
        std::stable_sort(ports.begin(), ports.end(),
                         [](const auto &a, const auto &b) { return a->sortByCategory(*b) < 0; });
        ZUVInspectorGroup *group = nullptr;
        for (const ZUVProjectAttribute::Ptr &port : ports) {
            const std::optional<std::string> &category = port->category();
            const QString name =
                category && !category->empty() ? QString::fromStdString(*category) : QStringLiteral("Input Ports");
            // The group is passed by reference: it changes when a port starts a new category and
            // carries over to the next port otherwise.
            addAttributeKey(node->keyForAttribute(port.get()), port, group, name);
        }
        if (!node->attributesWithFlagMask(kPortFlagMask, kShownCustomInterfacePort).empty()) {
            addGroup(group, QStringLiteral("Custom Interface"));
            ZUVButton *open = nullptr;
            inspectorView_->addButtonToGroup(group, QStringLiteral("Controls"), QStringLiteral("Open"), nullptr, open);
            open->setTarget(this);
            // The button is tied to its handler by name, so this text has to follow any renaming
            // of openCustomInterface.
            open->setAction("openCustomInterface");
            inspectorView_->sizeGroupToFitControls(group);
        }
    }
    inspectorView_->updateKeyViewsAndSelectFirstControl(false);
}

// Goes on with the current group if it has the title already. Otherwise the current group is
// fitted to its rows before the next one is added, and the caller's pointer moves to the new one.
void TemplateChooserController::addGroup(ZUVInspectorGroup *&group, const QString &name) {
    if (group && group->title() == name) return;
    if (group) inspectorView_->sizeGroupToFitControls(group);
    group = inspectorView_->addGroupWithTitle(name);
}

namespace {

bool isMovie(const std::string &path) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(path));
    if (type.name().startsWith("video/")) return true;
    // Also accepts types that are not named video themselves but derive from one that is.
    for (const QString &parent : type.allAncestors())
        if (parent.startsWith("video/")) return true;
    return false;
}

} // namespace

// For "images/logo.png" the template's own images folder is tried first, then an images folder
// below any of its sub-folders. The result is a null picture when nothing is found or loaded, and
// addAttributeKey then makes an ordinary row.
QImage TemplateChooserController::pictureForValue(const std::string &value) {
    if (value.empty()) return {};
    // The value names a file of its own, one in the template, or one below it.
    std::string path = value[0] == '/' ? value : std::string();
    if (!isFile(path)) path = selectedCompositionPath_ + "/" + value;
    if (!isFile(path)) path = lookForFile(value, selectedCompositionPath_);
    if (path.empty() || !isFile(path)) return {};
    QImage picture(QString::fromStdString(path));
    // Movies are tried only after loading as a picture has failed; the still then stands for the
    // movie in the inspector.
    if (picture.isNull() && isMovie(path)) picture = getImageFromMovie(path);
    return picture;
}

// Adds one row: a port whose value leads to a picture gets a picture box with its size, any other
// port the control of its item. Both get an eye check box, whose state settingsOfItems later reads
// as the port's visibility.
void TemplateChooserController::addAttributeKey(const std::string &key, const ZUVProjectAttribute::Ptr &attribute,
                                                ZUVInspectorGroup *&group, const QString &name) {
    addGroup(group, name);
    QImage picture;
    if (attribute->type() == 0)
        if (const std::optional<std::string> value = attribute->stringValue()) picture = pictureForValue(*value);
    if (!picture.isNull()) {
        const QRectF control = inspectorView_->createLabelInGroup(
            group, QString::fromStdString(attribute->name().value_or(key)), nullptr);
        const double last = inspectorView_->positionOfLastControlInGroup(group); // the caption
        auto *size = new ZUVTextLabel;
        size->setTextColor(2);
        size->setLabel(QString("%1 x %2 px").arg(picture.width()).arg(picture.height()));
        auto *eye = new ZUVCheckboxCustomIcon;
        // The eye starts switched on, as updateInspector asks only for ports without the hidden
        // flag.
        eye->setBoolValue(true);
        const double height = imageBoxHeight(control.width(), picture.width(), picture.height());
        auto item = std::make_unique<InspectorImageItem>(nodes_, attribute, key);
        item->setImagePath(attribute->stringValue().value_or(std::string()));
        item->setVisible(eye);
        auto *sunken = new ZUVSunkenView;
        auto *image = new ZUVImageView(sunken);
        // Two units stay free on each side for the sunken frame around the picture.
        image->setGeometry(2, 2, int(control.width()) - 4, int(height) - 4);
        // The picture view reports drops to imageDropped, while the item set up below reports
        // changes to inspectorItem; both end in the same update.
        image->setDelegate(this);
        image->setImage(picture);
        item->setImageView(image);
        item->setSunkenView(sunken);
        item->setDelegate(this);
        items_.push_back(std::move(item));
        // In bottom-up coordinates the box's top edge lies 12 above the control's origin and the
        // box grows downward from there. With y at 200 and a height of 92.8, it reaches from 119.2
        // to 212.
        placeInGroup(group, sunken, QRectF(control.x(), control.y() - height + 12, control.width(), height));
        placeInGroup(group, eye, QRectF(0, last - 1, 14, 15));
        placeInGroup(group, size, QRectF(20, last - 22, 50, 18));
    } else {
        auto item = std::make_unique<InspectorItemVisibleFlag>(nodes_, attribute, key);
        item->setDelegate(this);
        item->addToInspectorView(inspectorView_, group, 0);
        // Read after the item has added its controls, so the eye lines up with this row and not
        // with the one before.
        const double last = inspectorView_->positionOfLastControlInGroup(group);
        auto *eye = new ZUVCheckboxCustomIcon;
        eye->setBoolValue(true);
        item->setVisible(eye);
        placeInGroup(group, eye, QRectF(0, last - 1, 19, 18));
        items_.push_back(std::move(item));
    }
    inspectorView_->sizeGroupToFitControls(group);
}

void TemplateChooserController::inspectorItem(InspectorItem *item, const ZUVProjectAttribute &changed,
                                              const std::vector<ZUVProjectNode::Ptr> &nodes, bool) {
    for (const ZUVProjectNode::Ptr &node : nodes) {
        // Nodes of an earlier template can still be named by a late change; only those the
        // inspector shows now are updated.
        if (std::find(nodes_.begin(), nodes_.end(), node) == nodes_.end()) continue;
        const ZUVProjectAttribute::Ptr attribute = node->attributeForKey(item->key());
        // When the node refuses the value, neither the row nor the preview is told of a change.
        if (!attribute || !node->requestSetAttributeWithAttribute(attribute, changed)) continue;
        item->attributeChanged();
        previewView_->attributeChanged(node, item->key());
    }
}

// Finds the row by its picture view and takes the first of the dropped files. The path stays that
// of the outside file until doCopyTemplateAndAlterXML brings the file into the copy.
void TemplateChooserController::imageDropped(ZUVImageView &view, const std::vector<std::string> &files) {
    if (files.empty()) return;
    for (const auto &row : items_) {
        auto *item = dynamic_cast<InspectorImageItem *>(row.get());
        if (!item || item->imageView() != &view) continue;
        // The new value goes into a copy, so the node's own attribute changes only if
        // inspectorItem gets its consent.
        const ZUVProjectAttribute::Ptr copy = item->attribute()->copy();
        copy->setStringValue(files.front());
        inspectorItem(item, *copy, item->nodes(), false);
        // The view shows a dropped picture itself; a movie shows its still.
        if (isMovie(files.front())) view.setImage(getImageFromMovie(files.front()));
        return;
    }
}

// Gives the frame at half the duration. A movie that cannot be opened is reported to the operator;
// both that and a missing frame give a null picture.
QImage TemplateChooserController::getImageFromMovie(const std::string &path) {
    std::string error;
    const std::unique_ptr<QTMovie> movie = QTMovie::moviePreferringQuickTime(path, false, &error);
    if (!movie) {
        ZUVCSLog("Error loading Movie: %s", error.c_str());
        alert("Could not load Movie", QString::fromStdString(error));
        return {};
    }
    QTTime half = movie->duration();
    // The value is halved within its time scale, so 900 units become 450 whatever a unit lasts.
    half.timeValue /= 2;
    movie->setCurrentTime(half);
    const std::optional<QTFrameImage> frame = movie->frameImageAtCurrentTime();
    return frame ? QTMovie2Sprite::imageOfFrame(*frame) : QImage();
}

// A match directly in the folder wins over deeper ones, and among sub-folders the first in listing
// order. A folder of that name is a match too, so pictureForValue checks for a plain file
// afterwards.
std::string TemplateChooserController::lookForFile(const std::string &relativePath, const std::string &folder) {
    if (relativePath.empty() || folder.empty()) return {};
    const std::string here = folder + "/" + relativePath;
    std::error_code error;
    if (fs::exists(here, error)) return here;
    for (const fs::path &entry : listFolder(folder))
        if (isFolder(entry.string()) && !fs::is_symlink(entry, error))
            if (std::string found = lookForFile(relativePath, entry.string()); !found.empty()) return found;
    return {};
}

std::string TemplateChooserController::lookForAN(const std::string &folder) {
    std::error_code error;
    // Entries are taken in listing order and a folder is searched as soon as it comes up. With
    // "assets/clock.an" and "main.an" the first is returned, though it lies deeper.
    for (const fs::path &entry : listFolder(folder)) {
        if (isFolder(entry.string()) && !fs::is_symlink(entry, error))
            if (std::string found = lookForAN(entry.string()); !found.empty()) return found;
        if (entry.extension() == ".an") return entry.string();
    }
    return {};
}

void TemplateChooserController::openCustomInterface(QObject *) {
    if (CommonWindowController *main = CommonWindowController::sharedWindowController())
        if (previewView_->node()) main->showCustomInterfaceForNode(previewView_->node());
}

// ---- the animation tool ---------------------------------------------------------------------------

bool TemplateChooserController::openWithApplication(const std::string &path) {
    return zuv::desktop::openWithDefaultApplication(path);
}

// Copies the chosen template into the work folder, opens its .an file in the desktop's application
// and records what checkExternalEdit needs to notice a save.
void TemplateChooserController::doOpenInEdge() {
    if (selectedCompositionPath_.empty()) return;
    // The working copies live in a folder of this chooser's own that no one else can write.
    if (workFolder_.empty()) {
        // mkdtemp replaces the six X in place, so the string must be writable and afterwards holds
        // the folder's real name.
        std::string pattern = QDir::tempPath().toStdString() + "/TemplateChooser.XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            alert("Could not make a working copy.", QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        workFolder_ = pattern;
    }
    const std::string name = fs::path(selectedCompositionPath_).filename().string();
    const std::string working = workFolder_ + "/" + name;
    std::error_code error;
    fs::remove_all(working, error);
    if (error) ZUVCSLog("open in Edge: could notremove existing template. - error: %s", error.message().c_str());
    error.clear();
    fs::copy(selectedCompositionPath_, working, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error) {
        ZUVCSLog("Could not make a working copy for selected template. - error: %s", error.message().c_str());
        alert("Could not make a working copy.", QString::fromStdString(error.message()));
        return;
    }
    tmpProjectPath_ = working;
    // From here on the preview, the picture search and the import use the working copy, so an
    // import takes the edits along.
    selectedCompositionPath_ = working;
    // Cleared before the search, so a template without an .an file is not watched by way of an
    // earlier one.
    edgeFile_.clear();
    edgeFileModificationDate_.reset();
    const std::string stem = fs::path(name).stem().string();
    // The places are tried from the most to the least definite. For Clock.jscomposition these are
    // composition.an, then Clock/Clock.an, then the first .an file anywhere in the copy.
    std::string file = working + "/composition.an";
    if (!isFile(file)) file = working + "/" + stem + "/" + stem + ".an";
    if (!isFile(file)) file = lookForAN(working);
    if (file.empty() || !isFile(file)) {
        ZUVCSLog("file does not exist: %s", file.c_str());
        return;
    }
    edgeFile_ = file;
    // Taken before the application starts, so even a quick save there counts as a change.
    edgeFileModificationDate_ = modificationDate(file);
    openWithApplication(file);
}

// Called at each activation, it compares the watched file's date with the recorded one. After a
// change the current settings are written into the working copy's config.xml, and preview and
// inspector are loaded from it again.
void TemplateChooserController::checkExternalEdit() {
    if (edgeFile_.empty()) return;
    openInEdge_->setEnabled(false); // while the working copy is edited outside
    const auto date = modificationDate(edgeFile_);
    if (date == edgeFileModificationDate_) return;
    // Recorded at once, so one save is handled once, even if a step below fails.
    edgeFileModificationDate_ = date;
    std::vector<InspectorItemVisibleFlag *> rows;
    for (const auto &item : items_) rows.push_back(item.get());
    // Collected before updateInspector throws the rows away, so values set in the inspector are
    // carried over into the edited template.
    const std::vector<PortSetting> settings = settingsOfItems(rows);
    {
        // Lives only in this block and is gone before the preview loads the same working copy.
        ZUVScriptGraphic graphic(tmpProjectPath_, nullptr, engine_ ? engine_ : &g_plugin_engine);
        const std::optional<std::string> text = graphic.parseConfigXML();
        zuv::XMLNodePtr root = text ? zuv::parseXML(*text) : nullptr;
        if (!text) {
            alert("Could not get XML string from composition", QString());
        } else if (root) {
            // Only the values are written here. The eyes' choices go into the file when the
            // template is copied to its target.
            writeSettings(*root, settings, false);
            if (!zuv::replaceFileContents(tmpProjectPath_ + "/config.xml", zuv::XMLDocumentString(*root)))
                alert("Could not write config.xml", "Settings could not be applied.");
        }
    }
    showTemplateInPreview(tmpProjectPath_);
    updateInspector();
}
