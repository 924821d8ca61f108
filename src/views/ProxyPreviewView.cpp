/*
 * Shows either the engine's proxy feed or a local capture device in one widget, and passes
 * arriving data on to a delegate. Binary blocks are sorted by content type: pictures are decoded
 * and painted, records are copied into fixed arrays, and the audio record also sets the meter
 * levels. The preferences decide the source, and the flags set there gate the incoming blocks.
 * Both sources write the same picture under one lock, because device pictures arrive on another
 * thread. The layout functions derive every box from the current widget size, so painting needs no
 * stored geometry.
 */
#include "views/ProxyPreviewView.h"

#include "platform/base/RunLoop.h"
#include "core/cs/ZUVCSLog.h"
#include "views/ZUVPreviewOverlays.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace zuv::views;

ProxyPreviewViewDelegate::~ProxyPreviewViewDelegate() = default;

// The source is read from the defaults during construction, while no delegate is set yet, so an
// owner gets no callback for a device that starts here.
ProxyPreviewView::ProxyPreviewView(QWidget *parent) : QWidget(parent), clock_(ZUVAbsoluteTimeGetCurrent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    updatedPreferencesDidShowPreview(false);
}

ProxyPreviewView::~ProxyPreviewView() { stopCapturing(); }

// ---- binary blocks ----------------------------------------------------------------------

void ProxyPreviewView::receivedBinaryData(const std::vector<uint8_t> &data, const std::string &contentType) {
    // A showing capture device, or a source other than the engine, drops blocks of every kind,
    // diagnostics included.
    if (captureActive_ || !wantsProxyPreview_) return;
    // While the engine is lost, frame, stream and system records are still stored; pictures and
    // audio records are what would undo the resting display.
    if (engineLost_ && (contentType == "proxyframe" || contentType == "audiodiagnostics")) return;
    if (contentType == "proxyframe") {
        showProxyFrame(data);
        if (delegate_) delegate_->proxyPreviewViewReceivedFrame(*this);
    } else if (contentType == "framediagnostics") {
        if (storeRecord(frameDiagnostics_, data, contentType) && delegate_)
            delegate_->proxyPreviewViewReceivedFrameDiagnostics(*this);
    } else if (contentType == "audiodiagnostics") {
        // The record has to be stored before updateMeters, which reads the levels out of it; the
        // delegate is told last and finds both up to date.
        if (!storeRecord(audioDiagnostics_, data, contentType)) return;
        updateMeters();
        if (delegate_) delegate_->proxyPreviewViewReceivedAudioDiagnostics(*this);
    } else if (contentType == "streamdiagnostics") {
        if (storeRecord(streamDiagnostics_, data, contentType) && delegate_)
            delegate_->proxyPreviewViewReceivedStreamDiagnostics(*this);
    } else if (contentType == "sysdiagnostics") {
        if (storeRecord(systemDiagnostics_, data, contentType) && delegate_)
            delegate_->proxyPreviewViewReceivedSystemDiagnostics(*this);
    }
}

template <size_t N>
bool ProxyPreviewView::storeRecord(std::array<uint8_t, N> &record, const std::vector<uint8_t> &data,
                                   const std::string &contentType) {
    // A longer block is accepted and cut to its first N bytes: 70 bytes fill a 68-byte audio
    // record. A block of 60 bytes leaves the previous record untouched.
    if (data.size() < N) {
        // the engine sends whole records; a short one is dropped, and said once
        if (shortBlocksLogged_.insert(contentType).second)
            ZUVCSLog("ProxyPreviewView: %s block of %zu bytes is shorter than its record of %zu bytes; ignored",
                     contentType.c_str(), data.size(), N);
        return false;
    }
    std::memcpy(record.data(), data.data(), N);
    return true;
}

void ProxyPreviewView::showProxyFrame(const std::vector<uint8_t> &data) {
    // A picture that does not decode leaves the view without one; it still counts as a frame.
    QImage image;
    // The decoder takes an int length, so a block too large for one is not decoded and the image
    // stays null.
    if (data.size() <= size_t(std::numeric_limits<int>::max()))
        image.loadFromData(reinterpret_cast<const uchar *>(data.data()), int(data.size()), "JPEG");
    {
        // Decoding is done before the lock is taken, so a capture picture waits only for the
        // assignment.
        std::lock_guard guard(lock_);
        picture_ = image;
    }
    hasFrame_ = true;
    update();
    const double now = clock_();
    // Zero means that no window has begun. Frames of 5000, 6000 and 7000 bytes at 10.0, 10.4 and
    // 11.0 s: the first opens the window, the third reports 11000 and starts the next count with
    // its own 7000.
    if (nextBandwidthEvent_ == 0 || now >= nextBandwidthEvent_) {
        nextBandwidthEvent_ = now + 1.0;
        if (frameBytes_ != 0) {
            // The counter is cleared before the delegate runs, so the callback sees a fresh
            // window.
            const uint32_t bytes = frameBytes_;
            frameBytes_ = 0;
            if (delegate_) delegate_->proxyPreviewViewBandwidth(*this, bytes);
        }
    }
    // The sum stops at UINT32_MAX instead of wrapping to a small number.
    frameBytes_ += uint32_t(std::min<size_t>(data.size(), UINT32_MAX - frameBytes_));
}

void ProxyPreviewView::updateMeters() {
    for (unsigned i = 0; i < kAudioChannels; ++i) {
        float level = 0;
        // The levels follow four leading bytes, one float per channel in the machine's byte order,
        // so channel 1 is at offset 8. memcpy avoids an unaligned read.
        std::memcpy(&level, audioDiagnostics_.data() + 4 + 4 * i, sizeof level);
        // A NaN would pass through clamp and make the rounding of the bar height meaningless, so
        // non-finite levels become zero.
        levels_[i] = std::isfinite(level) ? std::clamp(level, 0.0f, 1.0f) : 0.0f;
    }
    update();
}

// ---- preview source ---------------------------------------------------------------------

void ProxyPreviewView::updatedPreferencesDidShowPreview(bool) {
    // The two fixed names are tested before the device ID. If neither matches and no ID is stored,
    // wantsProxyPreview_ keeps its earlier value.
    const zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    const std::string source = defaults.string("livePreviewDevice");
    bool haveDevice = false;
    if (source == kNoLivePreview) {
        wantsProxyPreview_ = false;
    } else if (source == kProxyPreview) {
        wantsProxyPreview_ = true;
    } else if (defaults.object("livePreviewDeviceID")) {
        wantsProxyPreview_ = false;
        const std::string id = defaults.string("livePreviewDeviceID");
        // A device that already runs under the same ID is kept, so rereading the preferences does
        // not interrupt its pictures.
        haveDevice = showsCaptureDevices_ &&
                     ((captureDevice_ && id == liveDeviceID_ && captureDevice_->isRunning()) || startCapture(id));
    }
    if (!haveDevice) stopCapturing(); // also when the operator chose "No Live Preview"
    // The ID is non-empty only while its device shows; startCapture has already set it for a new
    // one.
    liveDeviceID_ = haveDevice ? liveDeviceID_ : std::string();
    captureActive_ = haveDevice;
    metersShown_ = !haveDevice && wantsProxyPreview_;
    if (haveDevice) {
        // Set before the device's first picture arrives; until then painting still skips the null
        // image.
        hasFrame_ = true;
        if (delegate_) delegate_->proxyPreviewViewReceivedFrame(*this);
    } else if (!wantsProxyPreview_) {
        hasFrame_ = false;
    }
    update();
}

bool ProxyPreviewView::startCapture(const std::string &uniqueID) {
    // The old device is let go before the new one is looked up, so a failed start ends with no
    // device at all.
    stopCapturing();
    ZUVCaptureDevice::Ptr device = ZUVCaptureDevice::deviceWithUniqueID(uniqueID);
    if (!device) return false;
    QPointer<ProxyPreviewView> self(this);
    std::string error;
    const bool started = device->startRunning(
        [this, self](ZUVPixelBufferRef picture) {
            // the device's thread: keep the newest picture, draw it on the main thread
            QImage image = imageOfPixelBuffer(picture);
            {
                std::lock_guard guard(lock_);
                picture_ = std::move(image);
            }
            // Widgets may be repainted from the main thread only, hence the queued call; the
            // guarded pointer is tested there again in case the view has gone meanwhile.
            QMetaObject::invokeMethod(self.data(), [self] {
                if (self) self->update();
            }, Qt::QueuedConnection);
        },
        &error);
    if (!started) {
        ZUVCSLog("ProxyPreviewView: capture device %s does not start: %s", uniqueID.c_str(), error.c_str());
        return false;
    }
    captureDevice_ = std::move(device);
    liveDeviceID_ = uniqueID;
    return true;
}

void ProxyPreviewView::stopCapturing() {
    // Without a device the picture is left alone, so the last proxy frame survives a change of
    // preferences.
    if (!captureDevice_) return;
    // The device is stopped before lock_ is taken, so its thread can still finish storing a
    // picture.
    captureDevice_->stopRunning();
    captureDevice_->close();
    captureDevice_.reset();
    std::lock_guard guard(lock_);
    picture_ = QImage();
}

// ---- displays ---------------------------------------------------------------------------

void ProxyPreviewView::setTimecode(const QString &text) {
    // The call is queued even from the main thread, so the new text shows once the event loop
    // runs.
    QPointer<ProxyPreviewView> self(this);
    QMetaObject::invokeMethod(this, [self, text] {
        if (!self) return;
        self->timecodeText_ = text;
        self->update(self->timecodeBoxRect());
    }, Qt::QueuedConnection);
}

void ProxyPreviewView::setTimecodeMode(unsigned mode) {
    timecodeMode_ = mode;
    update(timecodeBoxRect());
}

void ProxyPreviewView::showTimecode(bool show) {
    timecodeVisible_ = show;
    update();
}

void ProxyPreviewView::setBufferStatus(float status) {
    // The value is kept as given; bufferLevelRect limits it to 0 to 1 when drawing.
    if (status == bufferStatus_) return;
    bufferStatus_ = status;
    update(bufferBarRect());
}

void ProxyPreviewView::setBufferVisible(bool visible) {
    bufferVisible_ = visible;
    update(bufferBarRect());
}

void ProxyPreviewView::setEngineLost(bool lost) {
    if (lost == engineLost_) return;
    engineLost_ = lost;
    if (lost) levels_.fill(0);
    update();
}

void ProxyPreviewView::resetViews() {
    hasFrame_ = false;
    {
        std::lock_guard guard(lock_);
        if (!captureActive_) picture_ = QImage();
    }
    levels_.fill(0);
    timecodeText_ = QStringLiteral("--:--:--");
    bufferStatus_ = 0;
    update();
}

void ProxyPreviewView::resetDiagnostics() {
    frameDiagnostics_.fill(0);
    audioDiagnostics_.fill(0);
    streamDiagnostics_.fill(0);
}

QImage ProxyPreviewView::picture() const {
    // QImage shares its pixels, so the lock covers a cheap copy and the caller can read it without
    // the lock.
    std::lock_guard guard(lock_);
    return picture_;
}

bool ProxyPreviewView::showsPicture() const {
    const QImage shown = picture();
    if (shown.isNull()) return false;
    // Averages the grey of every fourth pixel in both directions; 160 by 90 gives 40 * 23 = 920
    // samples. The division is integral, so a mean of 24.9 counts as 24 and is still black.
    long sum = 0, count = 0;
    for (int y = 0; y < shown.height(); y += 4)
        for (int x = 0; x < shown.width(); x += 4, ++count)
            sum += qGray(shown.pixel(x, y));
    return count && sum / count > 24;
}

// ---- layout -----------------------------------------------------------------------------

int ProxyPreviewView::meterBoxWidth() const { return 3 * int((kAudioChannels + 1) / 2) + 7; }

// With two channels each side holds one bar, which makes the box 3 * 1 + 7 = 10 wide.
QRect ProxyPreviewView::leftMeterBoxRect() const { return QRect(8, 8, meterBoxWidth(), height() - 16); }

QRect ProxyPreviewView::rightMeterBoxRect() const {
    // An odd width is rounded down: 321 becomes 320 and the box starts at 320 - 8 - 10 = 302.
    const int w = 2 * (width() / 2);
    return QRect(w - 8 - meterBoxWidth(), 8, meterBoxWidth(), height() - 16);
}

QRect ProxyPreviewView::meterBarRect(unsigned channel) const {
    const unsigned onTheLeft = (kAudioChannels + 1) / 2;
    const QRect box = channel < onTheLeft ? leftMeterBoxRect() : rightMeterBoxRect();
    const int k = int(channel < onTheLeft ? channel : channel - onTheLeft);
    // At a view height of 232 a full level is 200 pixels, so 0.5 gives a bar of 100. A channel out
    // of range gets height zero and levels_ is not read.
    const int barHeight = channel < kAudioChannels ? int(std::lround(audioLevelsHeight() * levels_[channel])) : 0;
    // QRect::bottom() is the last row inside the box, so one is added to get its edge before the
    // margin of 8.
    const int bottom = box.bottom() + 1 - 8;
    return QRect(box.left() + 4 + 3 * k, bottom - barHeight, 2, barHeight);
}

QRect ProxyPreviewView::timecodeBoxRect() const {
    return QRect(width() / 2 - kTimecodeBoxWidth / 2, height() - 24 - kOverlayBoxHeight, kTimecodeBoxWidth,
                 kOverlayBoxHeight);
}

QRect ProxyPreviewView::bufferBarRect() const {
    const int w = 2 * (width() / 2);
    // The bar fits between the meter boxes: a width of 320 leaves 320 - 2 * 26 = 268. A narrow
    // view gives zero, not a negative width.
    const int barWidth = std::max(0, w - 2 * (meterBoxWidth() + 16));
    return QRect(width() / 2 - barWidth / 2, height() - 8 - 8, barWidth, 8);
}

QRect ProxyPreviewView::bufferLevelRect() const {
    // The inset leaves 2 of the 8 rows. A bar of 268 has 260 usable pixels, so a status of 0.25
    // fills 65.
    const QRect inset = bufferBarRect().adjusted(4, 3, -4, -3);
    return QRect(inset.left(), inset.top(), int(std::lround(inset.width() * std::clamp(bufferStatus_, 0.0f, 1.0f))), 2);
}

// ---- drawing ----------------------------------------------------------------------------

void ProxyPreviewView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), overlayColor());
    const QImage shown = picture();
    if (hasFrame_ && !shown.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), shown);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    if (metersShown_) {
        paintOverlayBox(painter, leftMeterBoxRect(), overlayColor());
        paintOverlayBox(painter, rightMeterBoxRect(), overlayColor());
        // the bars show the bottom part of one gradient as tall as a full level
        painter.setRenderHint(QPainter::Antialiasing, false);
        for (unsigned i = 0; i < kAudioChannels; ++i) {
            const QRect bar = meterBarRect(i);
            if (bar.height() <= 0) continue;
            painter.fillRect(bar, verticalLevelGradient(bar.bottom() + 1, bar.bottom() + 1 - audioLevelsHeight()));
        }
        painter.setRenderHint(QPainter::Antialiasing);
    }
    if (timecodeVisible_) paintTimecodeBox(painter, timecodeBoxRect(), timecodeMode_, timecodeText_, Qt::black);
    if (bufferVisible_) {
        const QRect bar = bufferBarRect();
        paintOverlayBox(painter, bar, Qt::black);
        const QRect level = bufferLevelRect();
        const QRect inset = bar.adjusted(4, 3, -4, -3);
        // The gradient spans the whole inset, so the colour at a given place stays the same while
        // the level moves.
        if (level.width() > 0) painter.fillRect(level, horizontalLevelGradient(inset.left(), inset.right() + 1));
    }
    if (engineLost_) paintNotConnected(painter, rect());
}

void ProxyPreviewView::mousePressEvent(QMouseEvent *event) {
    if (delegate_) delegate_->proxyPreviewViewMouseDownWithEvent(*this, event);
}
