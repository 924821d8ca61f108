/*
 * Shows one current picture, fed by a capture device or by an output engine, and paints the
 * displays over it. Both sources store into the same image under the lock from their own threads,
 * then queue a redraw; painting takes a copy of that image on the main thread. Starting an engine
 * ends the capture first, so that the two do not overwrite each other's pictures. The display
 * setters change plain members without a lock and therefore belong to the main thread, except the
 * timecode, which is queued there.
 */
#include "apps/Astrel/ManagerLiveView.h"

#include "core/cs/ZUVCSLog.h"
#include "preview/ZUVFrame.h"
#include "guikit2/ZUVGK2Alert.h"
#include "guikit/ZUVGUIResources.h"
#include "views/ZUVPreviewOverlays.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <filesystem>

using namespace zuv::views;

namespace {

// A frame flagged late or skipped is not shown.
constexpr uint32_t kFrameLateOrSkipped = 2;

} // namespace

// The capture chosen in the preferences starts with the view; the argument has no effect, since
// the method ignores it.
ManagerLiveView::ManagerLiveView(QWidget *parent) : QWidget(parent) { updatedPreferencesDidShowPreview(false); }

// The engine is let go only while this view is still its delegate, so a delegate set later by
// someone else stays.
ManagerLiveView::~ManagerLiveView() {
    stopCapture();
    if (engine_ && engine_->delegate() == this) engine_->setDelegate(nullptr);
}

// ---- sources ------------------------------------------------------------------------------

void ManagerLiveView::updatedPreferencesDidShowPreview(bool) {
    const std::string id = zuv::UserDefaults::standard().string("livePreviewDeviceID");
    // Without this test each preference change would stop and restart a running device and blank
    // the picture in between.
    if (captureDevice_ && id == liveDeviceID_) return; // it runs already
    stopCapture();
    if (id.empty()) return;
    ZUVCaptureDevice::Ptr device = ZUVCaptureDevice::deviceWithUniqueID(id);
    if (!device) return;
    QPointer<ManagerLiveView> self(this);
    std::string error;
    const bool started = device->startRunning(
        [this, self](ZUVPixelBufferRef picture) { // the device's thread
            setLiveImage(imageOfPixelBuffer(picture));
            QMetaObject::invokeMethod(self.data(), [self] {
                if (self) self->update();
            }, Qt::QueuedConnection);
        },
        &error);
    // The old capture has already ended here, so a failed start leaves no capture picture.
    if (!started) {
        ZUVCSLog("ManagerLiveView: capture device %s does not start: %s", id.c_str(), error.c_str());
        return;
    }
    // Device and identifier are stored only after a successful start. A device that failed is thus
    // tried again on the next call, even with the same identifier.
    captureDevice_ = std::move(device);
    liveDeviceID_ = id;
    update();
}

void ManagerLiveView::stopCapture() {
    // With no capture running the image stays untouched, so a picture that came from an engine
    // survives this call.
    if (!captureDevice_) return;
    captureDevice_->stopRunning();
    captureDevice_->close();
    captureDevice_.reset();
    liveDeviceID_.clear();
    // Cleared after the device has stopped, because a frame delivered later would put a picture
    // back.
    setLiveImage(QImage());
    update();
}

void ManagerLiveView::showEngine(ZUVOutputFrameSource *engine) {
    // Showing the same engine again skips the release and just sets the delegate once more.
    if (engine_ && engine_ != engine && engine_->delegate() == this) engine_->setDelegate(nullptr);
    // Null clears only the pointer: the last picture stays, and a running capture goes on.
    if (!engine) {
        engine_ = nullptr;
        return;
    }
    stopCapture();
    engine_ = engine;
    engine->setDelegate(this);
    update();
}

void ManagerLiveView::setLiveImage(QImage image) {
    std::lock_guard guard(lock_);
    liveImage_ = std::move(image);
}

QImage ManagerLiveView::liveImage() const {
    std::lock_guard guard(lock_);
    // Copying a QImage shares its pixels, so the lock is held briefly and painting does not hold
    // up the thread that delivers frames.
    return liveImage_;
}

void ManagerLiveView::onOutputFrame(ZUVFrame *frame, bool beforeOutput) {
    // The flag test looks at one bit: flags of 2 or 6 drop the frame, 5 lets it pass. A dropped
    // frame leaves the previous picture in place.
    if (beforeOutput || !frame || (frame->flags() & kFrameLateOrSkipped) || !frame->pixelBufferOut()) return;
    QImage image = imageOfPixelBuffer(frame->pixelBufferOut());
    if (image.isNull()) return; // neither 'BGRA' nor 32-bit ARGB
    setLiveImage(std::move(image));
    QPointer<ManagerLiveView> self(this);
    // Widgets may be updated only on the main thread, so the redraw is queued to it while the
    // picture is already stored.
    QMetaObject::invokeMethod(this, [self] {
        if (self) self->update();
    }, Qt::QueuedConnection);
}

void ManagerLiveView::logScriptError(const ZUVScriptGraphic &graphic) {
    // The graphic may be gone by the time the alert shows: its texts go along.
    QPointer<ManagerLiveView> self(this);
    QMetaObject::invokeMethod(this, [self, description = graphic.errorDescription(), line = graphic.errorLineNumber(),
                                     filename = graphic.errorFilename()] {
        if (self) self->scriptError(description, line, filename);
    }, Qt::QueuedConnection);
}

void ManagerLiveView::scriptError(const std::string &description, uint32_t line, const std::string &filename) {
    // The file is shown without its folders: "/work/scripts/main.js" appears as "main.js".
    const QString text = QStringLiteral("The script could not be compiled due to the following error:\n\n%1\n\n"
                                        "at line %2 in the file %3")
                             // one pass: a "%2" in the error's own text stays as it is
                             .arg(QString::fromStdString(description), QString::number(line),
                                  QString::fromStdString(std::filesystem::path(filename).filename().string()));
    auto alert = ZUVGK2Alert::alertWithMessageText(QStringLiteral("Script Error"), QStringLiteral("Ok"), QString(),
                                                   QString(), text, std::string(), 1);
    alert->runSheetModalForWindow(window());
}

// ---- displays -----------------------------------------------------------------------------

void ManagerLiveView::setTimecode(const QString &text) {
    QPointer<ManagerLiveView> self(this);
    // Queued even when called on the main thread, so timecodeText() gives the old text until the
    // event loop has run. This keeps the text free of the lock, as one thread alone touches it.
    QMetaObject::invokeMethod(this, [self, text] {
        if (!self) return;
        self->timecodeText_ = text;
        self->update(self->timecodeBoxRect());
    }, Qt::QueuedConnection);
}

void ManagerLiveView::showTimecode(bool show) {
    timecodeVisible_ = show;
    update();
}

void ManagerLiveView::setTimecodeMode(unsigned mode) {
    timecodeMode_ = mode;
    update(timecodeBoxRect());
}

void ManagerLiveView::setBufferStatus(float status) {
    // Equal values return early, so repeated reports cost no redraw and the counter counts changes
    // only.
    if (status == bufferStatus_) return;
    bufferStatus_ = status;
    ++statusRedraws_;
    update(statusStripRect());
}

void ManagerLiveView::setBufferVisible(bool visible) {
    bufferVisible_ = visible;
    update(statusStripRect());
}

void ManagerLiveView::setAspect16to9(bool flag) {
    aspect16to9_ = flag;
    update();
}

void ManagerLiveView::connectedToChannel(const std::optional<std::string> &name) {
    // Only an absent name reads as not connected; an empty one is shown as empty text.
    channelText_ = name ? QString::fromStdString(*name) : QString::fromLatin1(kNotConnected);
    update(statusStripRect());
}

void ManagerLiveView::setDocked(bool docked) {
    docked_ = docked;
    update();
}

void ManagerLiveView::setEngineLost(bool lost) {
    if (lost == engineLost_) return;
    engineLost_ = lost;
    update();
}

// ---- layout -------------------------------------------------------------------------------

QRect ManagerLiveView::pictureRect() const {
    QRect picture = rect();
    if (!aspect16to9_) {
        // Half the width left over beside a 4:3 picture of full height: at 1920 by 1080 the
        // picture is 1440 wide, giving 240 on either side.
        const int inset = int(std::lround((width() - height() * 1.33333) * 0.5));
        picture.adjust(inset, 0, -inset, 0);
    }
    return picture;
}

QRect ManagerLiveView::timecodeBoxRect() const {
    // Centred, with its lower edge 32 above the view's; the status strip ends 40 higher.
    return QRect(width() / 2 - kTimecodeBoxWidth / 2, height() - 32 - kOverlayBoxHeight, kTimecodeBoxWidth,
                 kOverlayBoxHeight);
}

QRect ManagerLiveView::statusStripRect() const {
    return QRect(8, height() - 72 - kOverlayBoxHeight, std::max(0, width() - 16), kOverlayBoxHeight);
}

QRect ManagerLiveView::bufferLevelRect() const {
    const QRect bar = statusStripRect().adjusted(8, 4, -8, -4);
    // QRect's bottom() is the last row inside, hence the + 1 before going up 8 for the level's
    // height. In a view 416 wide the strip is 400 and the bar 384, so a status of 0.25 gives a
    // level 96 wide.
    return QRect(bar.left(), bar.bottom() + 1 - 8, int(std::lround(bar.width() * std::clamp(bufferStatus_, 0.0f, 1.0f))),
                 8);
}

// ---- drawing ------------------------------------------------------------------------------

void ManagerLiveView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QImage picture = liveImage();
    const QRect target = pictureRect();
    if (!picture.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, picture);
    }
    painter.setPen(QPen(ZUVGUIResources::sharedResources().colorWithName("GapUnderText"), 1));
    // A one-pixel outline reaches one pixel beyond the rectangle to the right and below; the
    // reduction keeps it inside the picture.
    painter.drawRect(target.adjusted(0, 0, -1, -1));
    painter.setRenderHint(QPainter::Antialiasing);
    if (timecodeVisible_) paintTimecodeBox(painter, timecodeBoxRect(), timecodeMode_, timecodeText_, Qt::black);
    if (bufferVisible_) {
        const QRect strip = statusStripRect();
        paintOverlayBox(painter, strip, Qt::black);
        const QRect level = bufferLevelRect();
        const QRect bar = strip.adjusted(8, 4, -8, -4);
        // The gradient gets the ends of the whole bar, so a colour keeps its place while the level
        // grows.
        if (level.width() > 0) painter.fillRect(level, horizontalLevelGradient(bar.left(), bar.right() + 1));
        painter.setPen(ZUVGUIResources::sharedResources().colorWithName("Text1"));
        painter.setFont(overlayFont(12));
        // The label and the channel name get one half each, and a long name is shortened to fit
        // its half.
        const int half = (strip.width()) / 2;
        painter.drawText(QRect(strip.left() + 8, strip.top(), half - 8, 20), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("Connected To:"));
        painter.drawText(QRect(strip.left() + half, strip.top(), half - 8, 20), Qt::AlignRight | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(channelText_, Qt::ElideRight, half - 8));
    }
    if (engineLost_) paintNotConnected(painter, rect());
    if (docked_) {
        painter.setPen(QPen(QColor(255, 255, 255, 160), 1));
        const QPoint corner = rect().bottomRight();
        // Three slanting strokes in the lower right corner, at offsets 4, 8 and 12.
        for (int offset = 4; offset <= 12; offset += 4)
            painter.drawLine(corner + QPoint(-offset, -2), corner + QPoint(-2, -offset));
    }
}

void ManagerLiveView::mousePressEvent(QMouseEvent *) {
    // Calling an empty std::function would throw, so a press without a handler does nothing.
    if (mouseDown_) mouseDown_();
}
