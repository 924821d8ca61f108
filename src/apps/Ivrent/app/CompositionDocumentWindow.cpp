#include "CompositionDocumentWindow.h"

#include "Composition.h"
#include "CompositionView.h"
#include "InspectorController.h"
#include "ModelValues.h"
#include "TimelineView.h"
#include "ZUVDrawingAdditions.h"
#include "ZUVGUIResources.h"
#include "ZUVUserDefaults.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTreeView>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <filesystem>

using zuv::Value;

namespace {

// A floating tool panel for a dock.
QWidget *makePanel(const QString &title) {
    auto *panel = new QWidget(nullptr, Qt::Tool);
    panel->setWindowTitle(title);
    panel->setAttribute(Qt::WA_DeleteOnClose, false);
    return panel;
}

// The split view keeps its divider between 150 and its height - 50.
class CanvasSplitter : public QSplitter {
  public:
    using QSplitter::QSplitter;
    void keepDividerInBounds() {
        const QList<int> sizes = this->sizes();
        if (sizes.size() != 2 || height() <= 0) return;
        const int maximum = std::max(CompositionDocumentWindow::kSplitMinimum,
                                     height() - CompositionDocumentWindow::kSplitMarginBelow);
        const int position = std::clamp(sizes[0], CompositionDocumentWindow::kSplitMinimum, maximum);
        if (position != sizes[0]) setSizes({position, std::max(0, height() - position - handleWidth())});
    }

  protected:
    void resizeEvent(QResizeEvent *event) override {
        QSplitter::resizeEvent(event);
        keepDividerInBounds();
    }
};

} // namespace

CompositionDocumentWindow::CompositionDocumentWindow(std::unique_ptr<CompositionDocument> document,
                                                     zuv::UserDefaults &defaults)
    : QWidget(nullptr, Qt::Window), document_(std::move(document)), defaults_(defaults) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    const std::string file = document_->fileURL();
    setWindowTitle(file.empty() ? QString("Untitled")
                                : QString::fromStdString(std::filesystem::path(file).stem().string()));
    const QColor background = ZUVGUIResources::sharedResources().colors().background1();
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, background);
    setPalette(palette);

    // The split view: canvas over timeline.
    auto *splitter = new CanvasSplitter(Qt::Vertical, this);
    contentView_ = splitter;
    contentView_->setObjectName("contentView");
    contentView_->setChildrenCollapsible(false);
    canvasScroll_ = new ZoomScrollView(contentView_);
    compositionView_ = new CompositionView(*document_);
    canvasScroll_->setDocumentView(compositionView_);
    timelineView_ = new TimelineView(*document_, contentView_);
    contentView_->addWidget(canvasScroll_);
    contentView_->addWidget(timelineView_);
    contentView_->setStretchFactor(0, 1);
    connect(contentView_, &QSplitter::splitterMoved, this, [splitter] { splitter->keepDividerInBounds(); });

    // The library: its header and the outline of the movies and graphics folders.
    libraryView_ = new QWidget(this);
    libraryView_->setObjectName("library");
    auto *libraryLayout = new QVBoxLayout(libraryView_);
    libraryLayout->setContentsMargins(0, 0, 0, 0);
    libraryLayout->setSpacing(0);
    auto *header = new QLabel("Library", libraryView_);
    header->setObjectName("libraryHeader");
    header->setContentsMargins(8, 4, 8, 4);
    libraryLayout->addWidget(header);
    libraryHeaderSubView_ = new QLabel("Movies and graphics", libraryView_);
    libraryHeaderSubView_->hide();
    libraryLayout->addWidget(libraryHeaderSubView_);
    // The graphics folder ("imagesLibraryPath"), its files dragged onto the canvas.
    library_ = new QFileSystemModel(libraryView_);
    libraryOutline_ = new QTreeView(libraryView_);
    libraryOutline_->setModel(library_);
    libraryOutline_->setDragEnabled(true);
    libraryOutline_->setSortingEnabled(true);
    libraryLayout->addWidget(libraryOutline_, 1);

    inspectorView_ = new QWidget(this);
    inspectorView_->setObjectName("inspectorDock");
    auto *inspectorLayout = new QVBoxLayout(inspectorView_);
    inspectorLayout->setContentsMargins(0, 0, 0, 0);
    inspector_ = new InspectorController(*document_, inspectorView_);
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

    restoringState_ = true;
    const std::optional<Value> state = defaults_.object("windowState");
    if (state && state->dictionary()) {
        restoreWindowWithState(*state->dictionary());
    } else {
        libraryDock_->toggleVisible(nullptr);
        inspectorDock_->toggleVisible(nullptr);
        resize(1200, 800);
    }
    initializeViews();
}

CompositionDocumentWindow::~CompositionDocumentWindow() {
    for (ZUVGK2DockableView *dock : {libraryDock_.get(), inspectorDock_.get()}) {
        dock->setDelegate(nullptr);
        delete dock->panel();
    }
    if (!closed_) {
        compositionView_->cleanUp();
        inspector_->cleanUp();
    }
    // The views that follow the document go before it.
    delete contentView_;
    delete inspectorView_;
}

void CompositionDocumentWindow::initializeViews() {
    libraryDock_->setDelegate(this);
    inspectorDock_->setDelegate(this);
    statusBarButtons(2);
    restoringState_ = false;
    resizeWithWindow();
}

void CompositionDocumentWindow::restoreWindowWithState(const Value::Dictionary &state) {
    if (auto it = state.find("inspectorDock"); it != state.end() && it->second.dictionary())
        inspectorDock_->restoreState(*it->second.dictionary());
    if (auto it = state.find("libraryDock"); it != state.end() && it->second.dictionary())
        libraryDock_->restoreState(*it->second.dictionary());
    if (auto it = state.find("windowRect"); it != state.end() && it->second.isString())
        if (std::optional<QRectF> frame = zuv::gui::rectFromString(it->second.toString()); frame && !frame->isEmpty()) {
            resize(frame->size().toSize());
            move(frame->topLeft().toPoint());
        }
}

Value::Dictionary CompositionDocumentWindow::saveWindowState() const {
    return Value::Dictionary{{"windowRect", Value(zuv::gui::stringFromRect(QRectF(pos(), size())))},
                             {"inspectorDock", Value(inspectorDock_->saveState())},
                             {"libraryDock", Value(libraryDock_->saveState())}};
}

void CompositionDocumentWindow::resizeWithWindow() {
    if (restoringState_) return;
    const ivrent::DocumentWindowFrames frames =
        ivrent::documentWindowLayout(rect(), libraryDock_->status(), inspectorDock_->status());
    if (libraryDock_->status() == ZUVGK2DockableView::DockedShown) libraryView_->setGeometry(frames.library);
    if (inspectorDock_->status() == ZUVGK2DockableView::DockedShown) inspectorView_->setGeometry(frames.inspector);
    statusBar_->setGeometry(frames.statusBar);
    contentView_->setGeometry(frames.splitView);
}

void CompositionDocumentWindow::dockableViewStatusChanged(ZUVGK2DockableView &) { resizeWithWindow(); }

void CompositionDocumentWindow::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    resizeWithWindow();
}

void CompositionDocumentWindow::closeEvent(QCloseEvent *event) {
    if (!document_->canCloseDocument()) {
        event->ignore();
        return;
    }
    defaults_.set("windowState", Value(saveWindowState()));
    if (Composition *composition = document_->composition()) composition->cleanUp();
    compositionView_->cleanUp();
    inspector_->cleanUp();
    closed_ = true;
    libraryDock_->panel()->hide();
    inspectorDock_->panel()->hide();
    event->accept();
    if (didClose) didClose(*this);
}

void CompositionDocumentWindow::keyPressEvent(QKeyEvent *event) {
    if (event->modifiers() == Qt::NoModifier && document_->keyDown(event->key())) return;
    QWidget::keyPressEvent(event);
}

void CompositionDocumentWindow::statusBarButtons(int segment) {
    switch (segment) {
    case 0:
        ascendingSort_ = !ascendingSort_;
        libraryOutline_->sortByColumn(0, ascendingSort_ ? Qt::AscendingOrder : Qt::DescendingOrder);
        break;
    case 1: libraryHeaderSubView_->setVisible(!libraryHeaderSubView_->isVisible()); break;
    case 2: {
        // A folder that is not there lists nothing.
        const QString folder = QString::fromStdString(defaults_.string("imagesLibraryPath"));
        const bool exists = !folder.isEmpty() && QDir(folder).exists();
        libraryOutline_->setModel(exists ? library_ : nullptr);
        if (!exists) break;
        libraryOutline_->setRootIndex(library_->setRootPath(folder));
        // Names and sizes; the kind and date say little here.
        for (int column : {2, 3}) libraryOutline_->setColumnHidden(column, true);
        break;
    }
    default: break;
    }
}

// ---- clipboard --------------------------------------------------------------------------------

bool CompositionDocumentWindow::pasteboardIsValid() {
    const QMimeData *data = QApplication::clipboard()->mimeData();
    return data && (data->hasFormat(kComponentPasteboardType) || data->hasImage() || data->hasText());
}

void CompositionDocumentWindow::copy() {
    const std::optional<std::string> forms = document_->copyFormsOfSelection();
    if (!forms) return;
    auto *data = new QMimeData;
    data->setData(kComponentPasteboardType, QByteArray::fromStdString(*forms));
    QApplication::clipboard()->setMimeData(data);
}

void CompositionDocumentWindow::cut() {
    copy();
    if (Composition *composition = document_->composition(); composition && composition->validSelection())
        composition->removeComponents(composition->selectedComponents());
}

void CompositionDocumentWindow::paste() {
    const QMimeData *data = QApplication::clipboard()->mimeData();
    if (!data) return;
    if (data->hasFormat(kComponentPasteboardType)) {
        const QByteArray bytes = data->data(kComponentPasteboardType);
        document_->pasteCopyForms(std::string_view(bytes.constData(), size_t(bytes.size())));
    } else if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData()).convertToFormat(QImage::Format_ARGB32);
        if (image.isNull()) return;
        zuv::Image picture;
        picture.width = image.width();
        picture.height = image.height();
        picture.bgra.resize(size_t(image.width()) * size_t(image.height()) * 4);
        for (int y = 0; y < image.height(); ++y)
            std::memcpy(picture.bgra.data() + size_t(y) * size_t(image.width()) * 4, image.constScanLine(y),
                        size_t(image.width()) * 4);
        document_->pasteImage(ivrent::imageValue(picture));
    } else if (data->hasText()) {
        document_->pasteString(data->text().toStdString());
    }
}

void CompositionDocumentWindow::exportQuartzComposition() {
    std::optional<std::string> path;
    if (chooseExportPath) {
        path = chooseExportPath();
    } else {
        QFileDialog dialog(this, "Export", QString::fromStdString(defaults_.string("compositionsLibraryPath")),
                           "Quartz Composer compositions (*.qtz)");
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix("qtz");
        dialog.setLabelText(QFileDialog::FileName, "Export As:");
        dialog.selectFile(windowTitle());
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().front().toStdString();
    }
    // A failed export gives no message.
    if (path) document_->exportQuartzCompositionToPath(*path);
}
