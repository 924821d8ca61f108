/*
 * Plays a composition document in one shared preview window by exporting it to a temporary file
 * and loading that file into the rendering view. The window is made on demand and deletes itself
 * when closed, so the shared pointer may be null at any time between uses. While the view renders,
 * its output changes drive the status line, the trigger button and the step to the next document
 * of a slideshow. Pictures for video inputs come from a capture device on a thread of its own,
 * which has to stop before the view goes away.
 */
#include "apps/Ivrent/app/PreviewController.h"

#include "apps/Ivrent/model/Composition.h"
#include "apps/Ivrent/model/CompositionDocument.h"
#include "apps/Ivrent/model/ModelValues.h"
#include "platform/media/movie/ZUVCaptureDevice.h"
#include "platform/media/ZUVPixelBuffer.h"
#include "platform/base/ZUVSystemLog.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>
#include <filesystem>

using zuv::Value;

namespace {
// Cleared in closeEvent as well as in the destructor, because the deletion of a closed window is
// deferred.
PreviewController *s_shared = nullptr;

// A captured picture ('BGRA') as an image value.
std::optional<Value> imageValueOfPicture(ZUVPixelBufferRef picture) {
    // A lock that fails returns here without an unlock; after a successful one, every path below
    // reaches the unlock.
    if (!picture || ZUVPixelBufferLockBaseAddress(picture, 1) != 0) return std::nullopt;
    zuv::Image image;
    image.width = ZUVPixelBufferGetWidth(picture);
    image.height = ZUVPixelBufferGetHeight(picture);
    const size_t row = ZUVPixelBufferGetBytesPerRow(picture);
    const auto *base = static_cast<const uint8_t *>(ZUVPixelBufferGetBaseAddress(picture));
    // Rows may be padded, so they are copied one by one into a tightly packed image. At a width of
    // 100 and 448 bytes per row, row 2 is read at 896 and written at 800. A row shorter than width
    // * 4 is refused, as the copy would read past it.
    if (base && image.width > 0 && image.height > 0 && row >= size_t(image.width) * 4) {
        image.bgra.resize(size_t(image.width) * size_t(image.height) * 4);
        for (int32_t y = 0; y < image.height; ++y)
            std::memcpy(image.bgra.data() + size_t(y) * size_t(image.width) * 4, base + size_t(y) * row,
                        size_t(image.width) * 4);
    }
    ZUVPixelBufferUnlockBaseAddress(picture, 1);
    if (image.bgra.empty()) return std::nullopt;
    return ivrent::imageValue(image);
}
} // namespace

// ---- QCViewWithVideo --------------------------------------------------------------------------

QCViewWithVideo::QCViewWithVideo(QWidget *parent) : QCView(parent) {}

// The device's callback holds this pointer, so the device is stopped before the view is destroyed.
QCViewWithVideo::~QCViewWithVideo() { stopRendering(); }

// A device is opened only when the composition has an input whose key contains "videoInput".
// Failing to get one does not stop the preview: rendering starts either way.
bool QCViewWithVideo::startRendering() {
    videoInputKeys_.clear();
    for (const std::string &key : inputKeys())
        if (key.find("videoInput") != std::string::npos) videoInputKeys_.push_back(key);
    if (!videoInputKeys_.empty() && !device_) {
        auto device = ZUVCaptureDevice::deviceWithUniqueID(zuv::UserDefaults::standard().string("previewVideoDeviceID"));
        std::string error;
        if (device && device->open(&error)) {
            // The callback gets its own copy of the keys, since it runs on the device's thread
            // while the member belongs to the view and is refilled at each start.
            const std::vector<std::string> keys = videoInputKeys_;
            // On the device's thread: the frame goes through the view's input queue.
            if (device->startRunning(
                    [this, keys](ZUVPixelBufferRef picture) {
                        if (std::optional<Value> image = imageValueOfPicture(picture))
                            for (const std::string &key : keys) setValueForInputKey(*image, key);
                    },
                    &error))
                device_ = device;
            else
                device->close();
        }
        if (!device_ && !error.empty()) zuv::systemlog::log(4, "Ivrent", "No live video for the preview: " + error);
    }
    return QCView::startRendering();
}

// Pictures are stopped before rendering is. Letting go of the device makes the next start look up
// the preferred one again, so a changed preference takes effect on a reload.
void QCViewWithVideo::stopRendering() {
    if (device_) {
        device_->stopRunning();
        if (device_->isOpen()) device_->close();
        device_.reset();
    }
    QCView::stopRendering();
}

// ---- PreviewController ------------------------------------------------------------------------

PreviewController *PreviewController::shared() { return s_shared; }

PreviewController::PreviewController() : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName("Preview");
    setWindowTitle("Preview");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    compositionView_ = new QCViewWithVideo(this);
    layout->addWidget(compositionView_, 1);
    auto *bar = new QWidget(this);
    bar->setFixedHeight(kStatusBarHeight);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(6, 2, 6, 2);
    statusTextField_ = new QLabel(bar);
    reloadButton_ = new QPushButton("Reload", bar);
    triggerButton_ = new QPushButton("Trigger", bar);
    triggerButton_->hide();
    barLayout->addWidget(statusTextField_, 1);
    barLayout->addWidget(triggerButton_);
    barLayout->addWidget(reloadButton_);
    layout->addWidget(bar);
    connect(reloadButton_, &QPushButton::clicked, this, [this] { reloadComposition(); });
    connect(triggerButton_, &QPushButton::clicked, this, [this] { sendTrigger(); });
    // Set after the label and the trigger button exist, since the handler uses both.
    compositionView_->outputChanged = [this](const std::string &keyPath, const Value &value) {
        outputChanged(keyPath, value);
    };
    setFocusPolicy(Qt::StrongFocus);
}

PreviewController::~PreviewController() {
    // Stopped while this object is still whole, because the view's output handler calls back into
    // it.
    compositionView_->stopRendering();
    if (s_shared == this) s_shared = nullptr;
}

void PreviewController::togglePreviewForCompositionDocument(CompositionDocument &document) {
    // A second time for the document shown closes the window.
    if (s_shared && s_shared->isVisible() && s_shared->currentDocument() == &document) {
        // Closing runs closeEvent, which clears s_shared; the next call makes a new window.
        s_shared->close();
        return;
    }
    if (!s_shared) s_shared = new PreviewController;
    s_shared->show();
    s_shared->displayCompositionDocument(document);
}

void PreviewController::runSlideshowForCompositions(const std::vector<CompositionDocument *> &documents) {
    if (documents.empty()) return;
    if (!s_shared) s_shared = new PreviewController;
    s_shared->displayCompositions(documents);
}

void PreviewController::togglePreviewFullscreen() {
    if (!s_shared) return;
    if (s_shared->isFullScreen())
        s_shared->showNormal();
    else
        s_shared->showFullScreen();
}

std::string PreviewController::previewFilePath() const {
    return previewFolder_ && previewFolder_->isValid() ? previewFolder_->filePath(kPreviewFileName).toStdString()
                                                       : std::string();
}

void PreviewController::displayCompositionDocument(CompositionDocument &document) {
    if (!previewFolder_) previewFolder_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/IvrentPreview-XXXXXX");
    const std::string path = previewFilePath();
    if (path.empty()) zuv::systemlog::log(3, "Ivrent", "Unable to make the preview's temporary folder");
    // The old composition is taken out before the export, so a failed export or load leaves the
    // view empty rather than showing the previous document.
    compositionView_->stopRendering();
    compositionView_->unloadComposition();
    Composition *composition = document.composition();
    std::string error;
    if (composition && !path.empty() && composition->exportToPath(path, true, compositionDocumentKeyForComponent, &error)) {
        if (!compositionView_->loadCompositionFromFile(path, int(composition->width()), int(composition->height()))) {
            zuv::systemlog::log(3, "Ivrent", "Unable to load preview patch");
        } else {
            if (const std::string url = document.quartzCompositionURL(); !url.empty() && !document.fileURL().empty())
                compositionView_->userInfo()["com.quorvane.Ivrent.file"] = Value(url);
            currentDocument_ = &document;
            // The file only carries the composition into the view and is removed once loaded. The
            // error code overload keeps a failed removal from throwing.
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
            // The picture at the composition's size with the status band under it.
            resize(int(composition->width()), int(composition->height()) + kStatusBarHeight);
            // Hidden first, because updateStatusField reads the button's state to choose its text.
            triggerButton_->hide();
            updateStatusField();
            compositionView_->startRendering();
        }
    }
    show();
}

void PreviewController::displayCompositions(const std::vector<CompositionDocument *> &documents) {
    slideshowCompositions_ = documents;
    slideshowIndex_ = 0;
    if (!documents.empty()) displayCompositionDocument(*documents.front());
}

void PreviewController::showNextComposition() {
    if (slideshowCompositions_.empty()) return;
    // Wraps around: with three documents, index 2 is followed by 0, and a single document is
    // played again.
    slideshowIndex_ = (slideshowIndex_ + 1) % slideshowCompositions_.size();
    displayCompositionDocument(*slideshowCompositions_[slideshowIndex_]);
}

void PreviewController::outputChanged(const std::string &keyPath, const Value &value) {
    if (!compositionView_->isRendering()) return;
    // Queued, because showing the next document stops and unloads the very view that is making
    // this call.
    if (keyPath == "patch.active.value" && !value.toBool() && !slideshowCompositions_.empty())
        QMetaObject::invokeMethod(this, [this] { showNextComposition(); }, Qt::QueuedConnection);
    // Comes before the status update, which depends on whether the button is hidden.
    if (keyPath == "patch.waitingForTrigger.value") triggerButton_->setVisible(value.toBool());
    updateStatusField();
}

void PreviewController::updateStatusField() {
    // isHidden tells whether the button itself was hidden; isVisible would also be false while the
    // whole window is not on screen.
    if (!triggerButton_->isHidden()) {
        statusTextField_->setText("Waiting for Trigger");
    } else if (compositionView_->valueForOutputKey("active").toBool() && currentDocument_) {
        const std::string file = currentDocument_->fileURL();
        // The stem drops folder and extension: a file "Show.composition" gives "Playing Show".
        const std::string name = file.empty() ? "Untitled" : std::filesystem::path(file).stem().string();
        statusTextField_->setText(QString::fromStdString("Playing " + name));
    } else {
        statusTextField_->setText("Playout finished");
    }
}

bool PreviewController::isWaitingForTrigger() const {
    return compositionView_->valueForOutputKey("waitingForTrigger").toBool();
}

// The result tells sendTrigger whether there is a trigger to release again.
bool PreviewController::setTrigger() {
    if (!isWaitingForTrigger()) return false;
    compositionView_->setValueForInputKey(Value(true), "trigger");
    return true;
}

void PreviewController::releaseTrigger() { compositionView_->setValueForInputKey(Value(false), "trigger"); }

void PreviewController::sendTrigger() {
    // A click has no release of its own to pass on, so the input goes back to false after 100 ms;
    // with the space bar it stays true until the key comes up. Passing this window as context
    // drops the timer if it is destroyed first.
    if (setTrigger()) QTimer::singleShot(100, this, [this] { releaseTrigger(); });
}

// Starts the composition already loaded from the beginning. Nothing is exported again, so later
// edits to the document show only when it is displayed anew.
void PreviewController::reloadComposition() {
    compositionView_->stopRendering();
    compositionView_->startRendering();
    triggerButton_->hide();
    updateStatusField();
}

void PreviewController::keyPressEvent(QKeyEvent *event) {
    // Holding a key makes Qt send repeated press and release events. Ignoring them here and in
    // keyReleaseEvent makes one long press a single trigger.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat())
        setTrigger();
    else if (event->key() == Qt::Key_R)
        reloadComposition();
    else
        QWidget::keyPressEvent(event);
}

void PreviewController::keyReleaseEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat())
        releaseTrigger();
    else
        QWidget::keyReleaseEvent(event);
}

void PreviewController::closeEvent(QCloseEvent *event) {
    compositionView_->stopRendering();
    event->accept();
    // Cleared before the deferred deletion, so that a toggle in between makes a new window instead
    // of using this one.
    if (s_shared == this) s_shared = nullptr;
    // A step to the next document may still be queued; with the list empty it returns at once
    // instead of showing the closed window again.
    slideshowCompositions_.clear();
    deleteLater();
}
