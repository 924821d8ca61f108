#include "PlayoutPreviewView.h"

#include "ZUVPlayoutKeyEvents.h"
#include "ZUVProjectClient.h"
#include "ZUVProjectPlay.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

// Virtual key codes of the preview's keys.
enum : uint32_t { kKeyI = 34, kKeyO = 31, kKeyJ = 38, kKeyK = 40, kKeyL = 37 };

bool hasTransport(int32_t type) {
    return type == ZUVProjectResourceMovie || type == ZUVProjectResourceComposition ||
           type == ZUVProjectResourceScriptGraphic || type == ZUVProjectResourceAudio;
}

int32_t resourceTypeForPath(const std::string &path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
    for (const char *image : {".png", ".jpg", ".jpeg", ".tif", ".tiff", ".bmp", ".psd"})
        if (extension == image) return ZUVProjectResourceImage;
    for (const char *sound : {".wav", ".aif", ".aiff", ".mp3", ".m4a"})
        if (extension == sound) return ZUVProjectResourceAudio;
    if (extension == ".qtz" || extension == ".composition") return ZUVProjectResourceComposition;
    return ZUVProjectResourceMovie;
}

} // namespace

PlayoutPreviewViewDelegate::~PlayoutPreviewViewDelegate() = default;

PlayoutPreviewView::PlayoutPreviewView(QWidget *parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    overlay_.setPreview(this);
    overlay_.centerInBounds(rect());
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &PlayoutPreviewView::frameTimer);
}

PlayoutPreviewView::~PlayoutPreviewView() {
    timer_.stop();
    movie_.reset();
}

// ---- what is shown ---------------------------------------------------------------------------------------

int32_t PlayoutPreviewView::resourceType() const {
    const auto *play = dynamic_cast<const ZUVProjectPlay *>(node_.get());
    return play ? play->resourceType() : -1;
}

bool PlayoutPreviewView::isPlayNode() const { return node_ && node_->type() == ZUVProjectNodeTypePlay; }

void PlayoutPreviewView::setNode(const ZUVProjectNode::Ptr &node, bool ownsNode) {
    node_ = node;
    ownsNode_ = ownsNode && node;
    hasOverlay_ = hasTransport(resourceType());
    removeAnimationLayers();
    if (node_ && !timer_.isActive())
        timer_.start(std::max(1, int(std::lround(1000.0 / ZUVProjectTimecode::framesPerSecond()))));
    update();
}

void PlayoutPreviewView::setPath(const std::string &path) {
    path_ = path;
    if (path.empty()) return setNode(nullptr, false);
    auto play = ZUVProjectPlay::create();
    play->setStoredResource(path, resourceTypeForPath(path));
    play->setName(std::filesystem::path(path).filename().string());
    play->setFlags(play->flags() | ZUVProjectNodeFlagPreview);
    setNode(play, true);
}

void PlayoutPreviewView::setTense(int tense) {
    overlay_.updateInOutPointForNode(node_, tense);
    updateOverlay();
}

void PlayoutPreviewView::setThumbnail(QImage thumbnail, bool scale) {
    background_.setThumbnail(std::move(thumbnail), scale);
    update();
}

QRect PlayoutPreviewView::previewFrame() const {
    QRect frame = rect();
    const double w = frame.width(), h = frame.height();
    if (h <= 0 || std::fabs(w / h - previewAspect_) < 0.1) return frame;
    if (previewAspect_ > w / h) {
        const int inset = int(std::floor((h - w / previewAspect_) * 0.5));
        return frame.adjusted(0, inset, 0, -inset);
    }
    const int inset = int(std::floor((w - h * previewAspect_) * 0.5));
    return frame.adjusted(inset, 0, -inset, 0);
}

void PlayoutPreviewView::removeAnimationLayers() {
    movie_.reset();
    previewing_ = false;
    previewSpeed_ = 0;
    previewSelected_ = false;
    overlay_.setNode(isPlayNode() ? node_ : nullptr, displaysNode_);
    overlayOpacity_ = 0;
    updateOverlay();
    update();
}

// ---- opening content ------------------------------------------------------------------------------------------

void PlayoutPreviewView::previewMovie() {
    const auto *play = dynamic_cast<const ZUVProjectPlay *>(node_.get());
    const auto file = play ? play->resourceFile() : std::nullopt;
    if (!file) return;
    movie_ = PlayoutPreviewMovie::open(*file, ZUVProjectTimecode::realFramesPerSecond());
    if (!movie_) return;
    previewing_ = true;
    previewAspect_ = height() > 0 ? float(width()) / float(height()) : 4.0f / 3.0f;
    if (const auto aspect = node_->attributeForKey(zuvNodeAspectRatioKey)) {
        if (aspect->indexValue() == 1) previewAspect_ = 1.3333334f;
        if (aspect->indexValue() == 2) previewAspect_ = 1.7777778f;
    }
    const auto in = node_->timecodeForKey(zuvNodeInPointKey), out = node_->timecodeForKey(zuvNodeOutPointKey);
    inPoint_ = in ? in->copy() : ZUVProjectTimecode::timecodeWithFrames(0);
    outPoint_ = out ? out->copy() : ZUVProjectTimecode::timecodeWithFrames(0);
    movie_->setCurrentTime(inPoint_->framesSinceMidnight());
    movie_->tick();
}

void PlayoutPreviewView::setPreviewSpeed(double speed) {
    const bool changed = speed != previewSpeed_;
    if (isPlayNode()) {
        const int32_t type = resourceType();
        if ((type == ZUVProjectResourceMovie || type == ZUVProjectResourceAudio) && changed) {
            if (!movie_) previewMovie();
            if (movie_) {
                movie_->stop();
                movie_->setRate(speed);
            }
        }
        // Compositions and script graphics need a renderer; without one the
        // background stays, as for content that cannot be opened.
        showOverlay(false);
    }
    previewSpeed_ = speed;
    if (changed) update();
}

bool PlayoutPreviewView::ensurePreviewing() {
    if (!waitingForPreview()) return false;
    previewSpeed_ = kForcedSpeedChange;
    setPreviewSpeed(0);
    return true;
}

// ---- transport --------------------------------------------------------------------------------------------------

ZUVProjectTimecode::Ptr PlayoutPreviewView::movieTime() const {
    return movie_ ? ZUVProjectTimecode::timecodeWithFrames(uint32_t(movie_->currentTime())) : nullptr;
}

ZUVProjectTimecode::Ptr PlayoutPreviewView::elapsedTime() const { return movieTime(); }

bool PlayoutPreviewView::canSplit() const {
    if (!movie_ || !inPoint_ || !outPoint_) return false;
    const auto t = uint32_t(movie_->currentTime());
    return t > inPoint_->framesSinceMidnight() && t < outPoint_->framesSinceMidnight();
}

void PlayoutPreviewView::jogFrames(int32_t frames) {
    if (!ensurePreviewing() && previewSpeed_ != 0) setPreviewSpeed(0);
    if (!movie_) return;
    const int64_t now = movie_->currentTime();
    const int64_t target = frames >= 0 ? now + frames : (-int64_t(frames) >= now ? 0 : now + frames);
    movie_->setCurrentTime(target);
    movie_->tick();
    showOverlay(true);
    updateOverlay();
}

void PlayoutPreviewView::jumpToTimecode(const ZUVProjectTimecode::Ptr &time) {
    ensurePreviewing();
    if (!time || !movie_) return;
    setPreviewSpeed(0);
    movie_->setCurrentTime(time->framesSinceMidnight());
    movie_->tick();
    showOverlay(true);
    previewSelected_ = false;
    updateOverlay();
}

void PlayoutPreviewView::jumpToInPoint() { jumpToTimecode(node_ ? node_->timecodeForKey(zuvNodeInPointKey) : nullptr); }

void PlayoutPreviewView::jumpToOutPoint() {
    jumpToTimecode(node_ ? node_->timecodeForKey(zuvNodeOutPointKey) : nullptr);
}

void PlayoutPreviewView::sendShuttleSpeed(int32_t speed) {
    if (auto *responder = keysResponder()) responder->shuttleSpeed(this, speed);
    else setPreviewSpeed(speed);
}

void PlayoutPreviewView::sendKey(uint32_t managerKey) {
    if (auto *responder = keysResponder()) return responder->keyDown(this, managerKey);
    switch (managerKey) {
    case kManagerKeySetIn: return markInPoint();
    case kManagerKeySetOut: return markOutPoint();
    case kManagerKeyGotoIn: return jumpToInPoint();
    case kManagerKeyGotoOut: return jumpToOutPoint();
    default: return;
    }
}

void PlayoutPreviewView::playStop() {
    previewSelected_ = false;
    sendShuttleSpeed(previewSpeed_ == 0 ? 1 : 0);
}

void PlayoutPreviewView::playSelected() {
    jumpToInPoint();
    previewSelected_ = true;
    sendShuttleSpeed(1);
}

void PlayoutPreviewView::frameBack() {
    if (resourceType() == ZUVProjectResourceComposition) return;
    if (auto *responder = keysResponder()) responder->jogFrames(this, -1);
    else jogFrames(-1);
}

void PlayoutPreviewView::frameForwards() {
    if (resourceType() == ZUVProjectResourceComposition) return;
    if (auto *responder = keysResponder()) responder->jogFrames(this, 1);
    else jogFrames(1);
}

// ---- marking ----------------------------------------------------------------------------------------------------

void PlayoutPreviewView::markInPoint() {
    if (!overlay_.inPointReadOnly()) requestMarkPointForKey(zuvNodeInPointKey);
}

void PlayoutPreviewView::markOutPoint() {
    if (!overlay_.outPointReadOnly()) requestMarkPointForKey(zuvNodeOutPointKey);
}

void PlayoutPreviewView::requestMarkPointForKey(const std::string &key) {
    if (!node_ || !movie_) return;
    const auto existing = node_->attributeForKey(key);
    ZUVProjectAttribute::Ptr attribute = existing ? existing->copy() : ZUVProjectAttribute::timecodeAttribute(nullptr, 0);
    attribute->setTimecodeValue(movieTime());
    if (ownsNode_) {
        bool changed = true;
        if (!existing) node_->setAttribute(attribute, key);
        else changed = node_->requestSetAttributeWithAttribute(existing, *attribute);
        if (changed) {
            attributeChanged(node_, key);
            if (delegate_) delegate_->previewChangedAttributeWithKey(*this, key);
        }
    } else if (project_) {
        project_->requestChangedAttribute(*attribute, key, {node_}, false);
    }
    showOverlay(true);
}

void PlayoutPreviewView::attributeChanged(const ZUVProjectNode::Ptr &node, const std::string &key) {
    if (!node || node != node_) return;
    if (key == zuvNodeInPointKey || key == zuvNodeOutPointKey) {
        if (!canUpdate()) return;
        const auto value = node->timecodeForKey(key);
        (key == zuvNodeInPointKey ? inPoint_ : outPoint_) = value ? value->copy() : nullptr;
        overlay_.updateAttribute(key, node);
        updateOverlay();
        if (movie_) showOverlay(true);
    } else if (key == zuvNodeNaturalDurationKey) {
        if (!canUpdate()) return;
        overlay_.setNode(node_, displaysNode_);
        updateOverlay();
    }
    update();
}

// ---- frame timer and overlay ------------------------------------------------------------------------------------

void PlayoutPreviewView::showOverlay(bool showContext) {
    if (showContext) overlay_.showContext(true);
    overlayOpacity_ = 1;
    fadeOutTime_ = 4 * int(ZUVProjectTimecode::framesPerSecond());
    update();
}

void PlayoutPreviewView::frameTimer() {
    if (previewSelected_ && movie_ && node_) {
        const auto out = node_->timecodeForKey(zuvNodeOutPointKey);
        if (out && movie_->currentTime() >= int64_t(out->framesSinceMidnight())) jumpToOutPoint();
    }
    if (movie_) {
        const bool running = movie_->rate() != 0;
        if (movie_->tick()) previewSpeed_ = 0;
        if (running) update();
    }
    updateOverlay();
    if (!lockOverlay_ && fadeOutTime_ > 0 && --fadeOutTime_ == 0) {
        overlayOpacity_ = 0;
        overlay_.showContext(false);
        update();
    }
}

void PlayoutPreviewView::updateOverlay() {
    if (movie_) {
        const auto shown = overlay_.updateCTIPositionFromElapsed(movieTime());
        const auto in = node_ ? node_->timecodeForKey(zuvNodeInPointKey) : nullptr;
        const auto out = node_ ? node_->timecodeForKey(zuvNodeOutPointKey) : nullptr;
        const auto at = [&](const ZUVProjectTimecode::Ptr &t) {
            return t && shown && t->framesSinceMidnight() == shown->framesSinceMidnight();
        };
        markInEnabled_ = !at(in) && !overlay_.inPointReadOnly();
        markOutEnabled_ = !at(out) && !overlay_.outPointReadOnly();
        posterEnabled_ = true;
    } else {
        markInEnabled_ = markOutEnabled_ = posterEnabled_ = false;
    }
}

// ---- painting and events ------------------------------------------------------------------------------------------

void PlayoutPreviewView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const bool picture = movie_ && !movie_->picture().isNull();
    if (!picture) background_.draw(painter, rect());
    else {
        painter.fillRect(rect(), Qt::black);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(previewFrame(), movie_->picture());
    }
    if (hasOverlay_ && overlayOpacity_ > 0) {
        painter.setOpacity(overlayOpacity_);
        overlay_.draw(painter);
    }
}

void PlayoutPreviewView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    overlay_.centerInBounds(rect());
    if (movie_) overlay_.updateCTIPositionFromElapsed(movieTime());
}

void PlayoutPreviewView::keyPressEvent(QKeyEvent *event) {
    const PlayoutKeyEventCode code = playoutKeyEventCode(*event);
    const bool shift = code.modifierFlags & kPlayoutModifierShift;
    switch (code.keyCode) {
    case kKeyI: return sendKey(shift ? kManagerKeyGotoIn : kManagerKeySetIn);
    case kKeyO: return sendKey(shift ? kManagerKeyGotoOut : kManagerKeySetOut);
    case kKeyJ: return frameBack();
    case kKeyK: return playStop();
    case kKeyL: return frameForwards();
    default: return QWidget::keyPressEvent(event);
    }
}

void PlayoutPreviewView::mousePressEvent(QMouseEvent *event) {
    if (!hasOverlay_) return;
    if (const auto time = overlay_.mouseDown(event->position())) jumpToTimecode(time);
    update();
}

void PlayoutPreviewView::mouseMoveEvent(QMouseEvent *event) {
    if (!hasOverlay_ || !(event->buttons() & Qt::LeftButton)) return;
    if (const auto time = overlay_.mouseDragged(event->position())) jumpToTimecode(time);
    update();
}

void PlayoutPreviewView::mouseReleaseEvent(QMouseEvent *) {
    if (!hasOverlay_) return;
    overlay_.mouseUp();
    update();
}

void PlayoutPreviewView::enterEvent(QEnterEvent *) {
    if (!hasOverlay_) return;
    showOverlay(false);
    lockOverlay_ = true;
}

void PlayoutPreviewView::leaveEvent(QEvent *) {
    if (!hasOverlay_) return;
    lockOverlay_ = false;
    overlay_.mouseExitedContainingView();
    update();
}
