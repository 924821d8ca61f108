/*
 * Runs one floating window that pulls its items from a data source and holds no item list itself.
 * Control changes hands in setController: the old controller ends, the picture cache is emptied,
 * and the new one registers itself as source and delegate. A changed source or index leads to
 * showCurrentItem, which fills pictures_ by file path, and paintEvent draws from that map. Poster
 * frames arrive later through PosterReceiver, which queues them to the main thread. The three
 * interfaces' destructors unhook themselves through gSharedPanel, so the panel keeps no pointer to
 * a dead one.
 */
#include "views/ZUVPreviewPanel.h"

#include "views/ProjectTimelineTracks.h"
#include "model/ZUVThumbnailCache.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

namespace {

ZUVPreviewPanel *gSharedPanel = nullptr;

} // namespace

ZUVPreviewPanelDataSource::~ZUVPreviewPanelDataSource() {
    // Goes through setDataSource, not a plain assignment, so that the index falls back to 0 and
    // the old picture leaves the window.
    if (gSharedPanel && gSharedPanel->dataSource_ == this) gSharedPanel->setDataSource(nullptr);
}

ZUVPreviewPanelDelegate::~ZUVPreviewPanelDelegate() {
    if (gSharedPanel && gSharedPanel->delegate_ == this) gSharedPanel->delegate_ = nullptr;
}

// A controller that goes away closes the panel it fills.
ZUVPreviewPanelController::~ZUVPreviewPanelController() {
    if (!gSharedPanel || gSharedPanel->controller_ != this) return;
    // Cleared before closing: closeEvent calls endControl, which would otherwise call a pure
    // virtual method on an object whose derived part is already destroyed.
    gSharedPanel->controller_ = nullptr;
    gSharedPanel->performClose();
}

void ZUVPreviewPanelItemList::beginPreviewPanelControl(ZUVPreviewPanel &panel) {
    qlItems_.clear();
    qlSourceRect_ = QRect();
    collectPreviewItems(qlItems_, qlSourceRect_);
    // The delegate goes first because setDataSource reloads at once and emits previewChanged; a
    // listener asking for currentSourceFrame then gets this list's rectangle.
    panel.setDelegate(this);
    panel.setDataSource(this);
}

void ZUVPreviewPanelItemList::endPreviewPanelControl(ZUVPreviewPanel &panel) {
    // Gives up only what is still its own, so a source or delegate set by someone else in the
    // meantime stays.
    if (panel.dataSource() == this) panel.setDataSource(nullptr);
    if (panel.delegate() == this) panel.setDelegate(nullptr);
}

QUrl ZUVPreviewPanelItemList::previewItemAtIndex(ZUVPreviewPanel &, int index) {
    return index >= 0 && size_t(index) < qlItems_.size() ? qlItems_[size_t(index)] : QUrl();
}

// Takes the metadata server's answers on its worker and hands the pictures to
// the panel on the main thread; the panel lets go of it when it goes away.
class ZUVPreviewPanel::PosterReceiver : public ZUVMovieMetadataReceiver {
  public:
    explicit PosterReceiver(ZUVPreviewPanel *panel) : panel_(panel) {}
    // Main thread only.
    ZUVPreviewPanel *panel_;

    // The context is the heap string made in showCurrentItem; it names the file for the whole
    // request and is deleted in releaseContext.
    std::string fullPathForContext(void *context) override { return *static_cast<std::string *>(context); }
    void receiveMetadata(const ZUVMovieAttributes &, const zuv::Image *thumbnail, void *context) override {
        QImage picture;
        if (thumbnail && !thumbnail->empty()) picture = thumbnailPicture(ZUVThumbnail{*thumbnail, 0, 0});
        deliver(*static_cast<std::string *>(context), picture);
    }
    void releaseContext(void *context) override { delete static_cast<std::string *>(context); }

    // Weak, because a shared pointer to itself would keep the receiver alive forever.
    std::weak_ptr<PosterReceiver> weakSelf;

  private:
    void deliver(const std::string &path, const QImage &picture) {
        // The queued call holds this strong reference, so the receiver outlives the panel if need
        // be; panel_ is then null and the picture is dropped.
        std::shared_ptr<PosterReceiver> self = weakSelf.lock();
        if (!self) return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, path, picture] {
                if (self->panel_) self->panel_->posterArrived(path, picture);
            },
            Qt::QueuedConnection);
    }
};

ZUVPreviewPanel *ZUVPreviewPanel::sharedPreviewPanel() {
    if (!gSharedPanel) gSharedPanel = new ZUVPreviewPanel;
    return gSharedPanel;
}

bool ZUVPreviewPanel::sharedPreviewPanelExists() { return gSharedPanel != nullptr; }

ZUVPreviewPanel::ZUVPreviewPanel() : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName("ZUVPreviewPanel");
    // Qt no longer clears the background with this attribute, so paintEvent has to fill the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    resize(640, 400);
    receiver_ = std::make_shared<PosterReceiver>(this);
    receiver_->weakSelf = receiver_;
    // The application takes the panel down with it.
    qAddPostRoutine([] { delete gSharedPanel; });
}

ZUVPreviewPanel::~ZUVPreviewPanel() {
    // Control ends while the members are still alive, since the controller calls back into
    // setDataSource and setDelegate.
    endControl();
    receiver_->panel_ = nullptr;
    if (gSharedPanel == this) gSharedPanel = nullptr;
}

void ZUVPreviewPanel::setDataSource(ZUVPreviewPanelDataSource *source) {
    dataSource_ = source;
    reloadData();
}

void ZUVPreviewPanel::setController(ZUVPreviewPanelController *controller) {
    if (controller == controller_) return;
    endControl();
    // Pictures are read afresh for every new control (files may have changed).
    pictures_.clear();
    controller_ = controller;
    if (controller_) controller_->beginPreviewPanelControl(*this);
    reloadData();
}

void ZUVPreviewPanel::endControl() {
    if (!controller_) return;
    ZUVPreviewPanelController *ending = controller_;
    // Forgotten before the callback, so a nested endControl returns at once and the controller is
    // told only once.
    controller_ = nullptr;
    ending->endPreviewPanelControl(*this);
}

void ZUVPreviewPanel::updateController() { updateController(QApplication::focusWidget()); }

void ZUVPreviewPanel::updateController(QWidget *from) {
    // The cast crosses from QWidget to an unrelated base, so it finds just those widgets whose
    // class also derives from the controller interface.
    for (QWidget *at = from; at; at = at->parentWidget())
        if (auto *controller = dynamic_cast<ZUVPreviewPanelController *>(at))
            if (controller->acceptsPreviewPanelControl(*this)) {
                // setController ignores an unchanged controller; ending control first makes
                // controller_ null, so the call below begins again and collects a new selection.
                if (controller == controller_) {
                    // The same controller again: its items are taken afresh.
                    endControl();
                }
                setController(controller);
                return;
            }
    setController(nullptr);
}

void ZUVPreviewPanel::makeKeyAndOrderFront() {
    reloadData();
    show();
    raise();
    activateWindow();
}

void ZUVPreviewPanel::toggleFor(QWidget *view, bool hasSelection) {
    if (isVisible()) {
        performClose();
    } else if (hasSelection) {
        updateController(view);
        makeKeyAndOrderFront();
    }
}

void ZUVPreviewPanel::performClose() { close(); }

void ZUVPreviewPanel::closeEvent(QCloseEvent *event) {
    QWidget::closeEvent(event);
    // Placed here so that control ends however the window is closed, be it by key, by performClose
    // or by the window system.
    endControl();
}

void ZUVPreviewPanel::reloadData() {
    const int count = numberOfItems();
    // Keeps the index valid when the list shrinks: index 4 with 3 items becomes 2, and with no
    // items 0.
    if (currentIndex_ >= count) currentIndex_ = std::max(count - 1, 0);
    showCurrentItem();
}

int ZUVPreviewPanel::numberOfItems() const {
    return dataSource_ ? std::max(dataSource_->numberOfPreviewItemsInPreviewPanel(*const_cast<ZUVPreviewPanel *>(this)), 0)
                       : 0;
}

void ZUVPreviewPanel::setCurrentPreviewItemIndex(int index) {
    // Out-of-range steps are ignored, so the arrow keys stop at both ends and do not wrap.
    if (index < 0 || index >= numberOfItems()) return;
    currentIndex_ = index;
    showCurrentItem();
}

QUrl ZUVPreviewPanel::currentPreviewItem() const {
    // With no source the count is 0, so this returns before dataSource_ is dereferenced.
    if (currentIndex_ >= numberOfItems()) return {};
    return dataSource_->previewItemAtIndex(*const_cast<ZUVPreviewPanel *>(this), currentIndex_);
}

QImage ZUVPreviewPanel::currentPicture() const {
    const QUrl item = currentPreviewItem();
    const auto found = pictures_.find(item.toLocalFile().toStdString());
    return found == pictures_.end() ? QImage() : found->second;
}

QRect ZUVPreviewPanel::currentSourceFrame() const {
    const QUrl item = currentPreviewItem();
    if (!delegate_ || item.isEmpty()) return {};
    return delegate_->sourceFrameOnScreenForPreviewItem(*const_cast<ZUVPreviewPanel *>(this), item);
}

void ZUVPreviewPanel::showCurrentItem() {
    const QUrl item = currentPreviewItem();
    const QString file = item.toLocalFile();
    setWindowTitle(file.isEmpty() ? QString() : QFileInfo(file).fileName());
    const std::string path = file.toStdString();
    // A null entry counts as present too, so a file without a picture is not read or asked for
    // again until a new controller empties the map.
    if (!path.empty() && !pictures_.count(path)) {
        QImageReader reader(file);
        if (reader.canRead()) {
            pictures_[path] = reader.read();
        } else {
            // Not a picture: a movie's poster frame, when the metadata server makes one.
            pictures_[path] = QImage();
            if (!metadataServer_) metadataServer_ = ZUVMovieMetadataServer::commonClientMetadataServer();
            if (metadataServer_) metadataServer_->requestThumbnailForReceiver(receiver_, new std::string(path));
        }
    }
    update();
    emit previewChanged();
}

void ZUVPreviewPanel::posterArrived(const std::string &path, const QImage &picture) {
    // Stored even if the user has stepped on, so the poster is ready on return; only the current
    // item triggers a repaint.
    pictures_[path] = picture;
    if (currentPreviewItem().toLocalFile().toStdString() == path) {
        update();
        emit previewChanged();
    }
}

void ZUVPreviewPanel::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up: setCurrentPreviewItemIndex(currentIndex_ - 1); return;
    case Qt::Key_Right:
    case Qt::Key_Down: setCurrentPreviewItemIndex(currentIndex_ + 1); return;
    case Qt::Key_Space:
    case Qt::Key_Escape: performClose(); return;
    default: QWidget::keyPressEvent(event);
    }
}

void ZUVPreviewPanel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(24, 24, 24));
    const QImage picture = currentPicture();
    if (picture.isNull()) return;
    // A 1920x1080 picture in a 640x400 window becomes 640x360, drawn from y 20. A 100x50 one would
    // grow to 640x320, so it is put back to 100x50 and centred at (270, 175).
    QSizeF fitted = QSizeF(picture.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    // Small pictures keep their own size.
    if (fitted.width() > picture.width()) fitted = picture.size();
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture);
}
