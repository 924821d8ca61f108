/*
 * A timer drives renderFrame, which hands the queued inputs to the renderer, renders at the
 * clock's time, keeps the picture for paintEvent and reports changed outputs. The mutex guards
 * only the input key list and the queue, the two things a setter on another thread touches; the
 * renderer, outputs and picture belong to the main thread. A composition must be loaded before
 * startRendering succeeds, and unloading leaves the timer as it is, since a tick without a
 * renderer does nothing.
 */
#include "platform/composition/qt/ZUVQCView.h"

#include "platform/composition/ZUVQCOfflineRenderer.h"

#include <QPainter>

#include <algorithm>

using zuv::Value;

namespace {
const char *const kObservedOutputs[] = {"active", "waitingForTrigger"};
} // namespace

QCView::QCView(QWidget *parent) : QWidget(parent) {
    timer_.setInterval(40);
    connect(&timer_, &QTimer::timeout, this, [this] { renderFrame(); });
}

QCView::~QCView() { stopRendering(); }

// The old composition goes first, so a failed load leaves the view empty. The size check comes
// before the casts, where -1 would turn into 4294967295.
bool QCView::loadCompositionFromFile(const std::string &path, int pixelsWide, int pixelsHigh) {
    unloadComposition();
    if (pixelsWide <= 0 || pixelsHigh <= 0) return false;
    renderer_ = zuv::QCOfflineRenderer::create(path, uint32_t(pixelsWide), uint32_t(pixelsHigh));
    if (!renderer_) return false;
    std::lock_guard<std::mutex> lock(pendingMutex_);
    inputKeys_ = renderer_->inputKeys();
    return true;
}

void QCView::unloadComposition() {
    renderer_.reset();
    outputs_.clear();
    applied_.clear();
    {
        // The queue is emptied together with the keys, so a value meant for this composition
        // cannot reach the next one.
        std::lock_guard<std::mutex> lock(pendingMutex_);
        inputKeys_.clear();
        pending_.clear();
    }
    picture_ = QImage();
    update();
}

bool QCView::startRendering() {
    if (!renderer_) return false;
    clock_.start();
    // Forgetting the known outputs makes the first frame report each observed output again, even
    // an unchanged one.
    outputs_.clear();
    timer_.start();
    return true;
}

void QCView::stopRendering() { timer_.stop(); }

double QCView::renderTime() const { return clock_.isValid() ? double(clock_.nsecsElapsed()) / 1e9 : 0; }

std::vector<std::string> QCView::inputKeys() const {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    return inputKeys_;
}

std::vector<std::string> QCView::outputKeys() const {
    return renderer_ ? renderer_->outputKeys() : std::vector<std::string>();
}

bool QCView::setValueForInputKey(const Value &value, const std::string &key) {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    if (std::find(inputKeys_.begin(), inputKeys_.end(), key) == inputKeys_.end()) return false;
    // A later value for the same key replaces the queued one, so only the last one set before a
    // frame is applied.
    pending_[key] = value;
    return true;
}

Value QCView::valueForOutputKey(const std::string &key) const {
    auto found = outputs_.find(key);
    return found == outputs_.end() ? Value() : found->second;
}

Value QCView::valueForInputKey(const std::string &key) const {
    auto found = applied_.find(key);
    return found == applied_.end() ? Value() : found->second;
}

void QCView::renderFrame() {
    if (!renderer_) return;
    std::map<std::string, Value> inputs;
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        // Swapping keeps the lock short: setters on other threads need not wait for the rendering
        // below.
        inputs.swap(pending_);
    }
    for (const auto &[key, value] : inputs)
        if (renderer_->setValue(value, key)) applied_[key] = value;
    const double time = renderTime();
    if (std::optional<zuv::Image> image = renderer_->bitmapImageForTime(time)) {
        // A QImage built on foreign memory does not own it, so copy() is needed before the
        // rendered image goes out of scope.
        picture_ = QImage(image->bgra.data(), image->width, image->height, image->width * 4, QImage::Format_ARGB32).copy();
        update();
    }
    const std::vector<std::string> keys = renderer_->outputKeys();
    for (const char *key : kObservedOutputs) {
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) continue;
        const Value value = renderer_->outputValueForKey(key, time);
        auto known = outputs_.find(key);
        if (known != outputs_.end() && known->second == value) continue;
        // Stored before the observer is called, so valueForOutputKey already gives the new value
        // inside the callback.
        outputs_[key] = value;
        if (outputChanged) outputChanged(std::string("patch.") + key + ".value", value);
        if (!renderer_) return; // the observer unloaded the composition
    }
}

void QCView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!picture_.isNull()) painter.drawImage(rect(), picture_);
}
