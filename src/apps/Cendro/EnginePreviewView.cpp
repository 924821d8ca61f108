/*
 * Each output frame is split in two: setInputFrame leaves the picture and levels under lock_ and
 * posts timecode, save and clip-name work to the main thread, where updateOverlay copies the
 * levels and asks for a repaint. paintEvent then draws from the latest picture, the copied levels
 * and the last texts. setUp must run first, since it sizes the level vectors and loads the overlay
 * settings that cleanUp writes back. Full screen borrows the window's flags, geometry and title
 * and returns them on leaving, after which checkSize restores the aspect.
 */
#include "apps/Cendro/EnginePreviewView.h"

#include "engine/ZUVAudioOutput.h"
#include "engine/ZUVCendroRenderContext.h"
#include "preview/ZUVFrame.h"
#include "guikit2/ZUVGUIKit2.h"
#include "platform/media/ZUVPixelBuffer.h"
#include "views/ZUVPreviewOverlays.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/base/ZUVUserDefaults.h"
#include "engine/ZUVVantor.h"
#include "platform/base/ZUVXMLDocument.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QUrl>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kTimecodeBoxWidth = 190, kStatusBoxWidth = 350, kBoxHeight = 32;
const QColor kOverlayColor = zuv::views::overlayColor();
using zuv::views::overlayFont;

// Clock uses the frame's own timecode; the other modes convert a number of seconds from the render
// attributes. A missing or non-numeric attribute gives empty text, which updateOverlay takes as a
// sign to keep the last timecode.
QString timecodeOfFrame(ZUVFrame &frame, unsigned mode) {
    if (mode == EnginePreviewView::Clock) return QString::fromStdString(frame.timecode()->description());
    const zuv::Value *seconds =
        frame.renderAttributes().find(mode == EnginePreviewView::Remaining ? "remainingTime" : "elapsedTime");
    if (!seconds || !seconds->isNumber()) return {};
    return QString::fromStdString(ZUVProjectTimecode::timecodeWithSeconds(seconds->toReal())->description());
}

} // namespace

// The last matching event wins: a finishedNode followed by a playingNode on v0 gives the new
// clip's name. No value means that nothing changed, while an empty name clears the display, so
// callers must keep the two apart.
std::optional<QString> EnginePreviewView::currentVideoOfFrame(ZUVFrame &frame) {
    std::optional<QString> name;
    for (const auto &event : frame.events().items()) {
        if (!event) continue;
        const std::string *track = event->attribute("trackID");
        if (!track || *track != "v0") continue;
        if (event->name() == "playingNode") {
            auto child = event->firstElementForName("name");
            name = QString::fromStdString(child ? child->stringValue() : std::string());
        } else if (event->name() == "finishedNode") {
            name = QString();
        }
    }
    return name;
}

EnginePreviewView::EnginePreviewView(QWidget *parent) : QWidget(parent) {
    // Qt no longer clears the background with this attribute, so paintEvent has to cover the whole
    // widget itself, which its black fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);
}

EnginePreviewView::~EnginePreviewView() = default;

void EnginePreviewView::setEngine(ZUVVantor *engine) {
    if (!engine) return;
    // Without an audio format the count is 0, and paintEvent then leaves out the meter boxes.
    const unsigned channels = engine->audioFormat() ? engine->audioFormat()->channels() : 0;
    // Stays invalid (-1 by -1) without a render context, so setUp sets no maximum size.
    QSize maximum;
    if (auto *context = engine->renderContext()) maximum = QSize(context->virtualWidth(), context->virtualHeight());
    setUp(channels, engine->audioOutput() != nullptr, engine->preferences().is16to9Mode(), maximum);
}

void EnginePreviewView::setUp(unsigned audioChannels, bool hasAudioOutput, bool aspect16to9, QSize maximumSize) {
    {
        std::lock_guard guard(lock_);
        audioChannels_ = audioChannels;
        audioLevels_.assign(audioChannels, 0.0f);
    }
    shownLevels_.assign(audioChannels, 0.0f);
    hasAudioOutput_ = hasAudioOutput;
    aspect16to9_ = aspect16to9;
    zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    setShowTimecode(defaults.boolean(kShowTimecodeKey));
    setShowBuffer(defaults.boolean(kShowBufferStatusKey));
    setShowAudioLevels(defaults.boolean(kShowAudioLevelsKey));
    // A negative stored number turns into a large unsigned one, which setTimecodeMode caps to
    // Clock.
    setTimecodeMode(unsigned(defaults.integer(kTimecodeModeKey, Clock)));
    if (maximumSize.width() > 0 && maximumSize.height() > 0) window()->setMaximumSize(maximumSize);
    const QRect stored = rectFromString(defaults.string(kWindowRectKey));
    // Only a view that is its own window takes the stored frame; an empty one, as cleanUp stores
    // for an embedded view, is passed over.
    if (isWindow() && !stored.isEmpty()) setGeometry(stored);
}

// Runs once until stopFullScreen clears checkedSize_. The height follows from the width in whole
// numbers: a width of 500 gives 281 at 16:9 and 375 at 4:3.
void EnginePreviewView::checkSize() {
    if (checkedSize_) return;
    QWidget *win = window();
    const int width = std::max(win->width(), kMinimumWidth);
    const int height = aspect16to9_ ? width * 9 / 16 : width * 3 / 4;
    win->setMinimumSize(width, height);
    win->resize(width, height);
    update();
    checkedSize_ = true;
}

void EnginePreviewView::setTimecodeMode(unsigned mode) {
    timecodeMode_ = mode > Clock ? Clock : mode;
    update();
}

void EnginePreviewView::setShowTimecode(bool show) {
    showTimecode_ = show;
    update();
}

void EnginePreviewView::setShowBuffer(bool show) {
    showBuffer_ = show;
    update();
}

void EnginePreviewView::setShowAudioLevels(bool show) {
    showAudioLevels_ = show;
    update();
}

void EnginePreviewView::setAspect16to9(bool flag) {
    aspect16to9_ = flag;
    update();
}

std::string EnginePreviewView::saveImageURL() const {
    std::lock_guard guard(lock_);
    return saveImageURL_;
}

void EnginePreviewView::setSaveImageURL(const std::string &url) {
    std::lock_guard guard(lock_);
    saveImageURL_ = url;
}

void EnginePreviewView::setCurrentVideo(const QString &name) {
    currentVideo_ = name;
    update(statusBoxRect());
}

// ---- output thread ----

void EnginePreviewView::setInputFrame(ZUVFrame *frame) {
    if (!frame) return;
    if (visible_) {
        // The picture is converted before the lock is taken, so paintEvent never waits for the
        // conversion.
        ZUVPixelBufferRef picture = frame->pixelBufferOut();
        QImage image = picture ? zuv::views::imageOfPixelBuffer(picture, false) : QImage();
        std::string saveURL;
        {
            std::lock_guard guard(lock_);
            // Copies no more than 16 levels and no more than setUp made room for.
            const size_t count = std::min<size_t>(audioLevels_.size(), 16);
            std::memcpy(audioLevels_.data(), frame->audioLevels(), count * sizeof(float));
            if (!image.isNull()) {
                liveImage_ = image;
                // Swapping takes the request and clears it in one step, so one request saves one
                // picture. It happens only when there is an image; a frame without one leaves the
                // request for the next.
                saveURL.swap(saveImageURL_);
            }
        }
        if (!saveURL.empty()) {
            QImage withAlpha = zuv::views::imageOfPixelBuffer(picture, true);
            QMetaObject::invokeMethod(
                this, [this, saveURL, withAlpha] { saveFrame(saveURL, withAlpha); }, Qt::QueuedConnection);
        }
        const QString timecode = timecodeOfFrame(*frame, timecodeMode_);
        QMetaObject::invokeMethod(this, [this, timecode] { updateOverlay(timecode); }, Qt::QueuedConnection);
    }
    // Outside the visibility check on purpose: events come once, so a clip that starts while the
    // view is hidden must still update the name.
    if (auto name = currentVideoOfFrame(*frame))
        QMetaObject::invokeMethod(this, [this, name = *name] { setCurrentVideo(name); }, Qt::QueuedConnection);
}

void EnginePreviewView::setBufferStatus(float value) {
    // An unchanged level queues nothing. The queued call reads the pending value when it runs, so
    // several waiting calls all show the newest level.
    if (pendingBufferStatus_.exchange(value) == value) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!showBuffer_) return;
            bufferStatus_ = pendingBufferStatus_;
            update(statusBoxRect());
        },
        Qt::QueuedConnection);
}

// ---- main thread ----

void EnginePreviewView::updateOverlay(const QString &timecode) {
    if (showTimecode_ && !timecode.isEmpty()) timecodeText_ = timecode;
    if (showAudioLevels_ && hasAudioOutput_) {
        std::lock_guard guard(lock_);
        shownLevels_ = audioLevels_;
    }
    update();
}

void EnginePreviewView::saveFrame(const std::string &url, const QImage &image) {
    QUrl address(QString::fromStdString(url));
    // A plain path such as /tmp/a.png has no file scheme, so it is not a local file URL and is
    // used as it stands.
    const QString path = address.isLocalFile() ? address.toLocalFile() : QString::fromStdString(url);
    if (image.isNull() || !image.save(path, "PNG"))
        std::fprintf(stderr, "Could not save the preview picture to %s\n", path.toUtf8().constData());
}

// In an 800 by 450 view the box starts at 305, 370 and ends at row 402, 8 rows above the status
// box, which starts at 410.
QRect EnginePreviewView::timecodeBoxRect() const {
    const int m = width() / 2;
    return QRect(m - kTimecodeBoxWidth / 2, height() - 48 - kBoxHeight, kTimecodeBoxWidth, kBoxHeight);
}

QRect EnginePreviewView::statusBoxRect() const {
    const int m = width() / 2;
    return QRect(m - kStatusBoxWidth / 2, height() - 8 - kBoxHeight, kStatusBoxWidth, kBoxHeight);
}

QRect EnginePreviewView::leftMeterBoxRect() const {
    const int bars = int(channelsOnTheLeft());
    const int boxHeight = (height() - 32) + 16;
    // Each bar is 2 wide with a gap of 1, and 4 is left free on both sides: 4 + (3 * bars - 1) +
    // 4. Two bars need 13.
    return QRect(8, height() - 8 - boxHeight, 3 * bars + 7, boxHeight);
}

QRect EnginePreviewView::rightMeterBoxRect() const {
    // Takes the left box's width even when it shows one bar fewer: with 3 channels the left box
    // has two bars and the right one.
    QRect box = leftMeterBoxRect();
    box.moveLeft(2 * (width() / 2) - 8 - box.width());
    return box;
}

QRect EnginePreviewView::pictureRect() const {
    QRect target = rect();
    if (!aspect16to9_) {
        // An 800 by 450 view gives (800 - 600) / 2, so 100 is cut from each side and the picture
        // is 600 wide.
        const int inset = int(std::lround((width() - 1.33333 * height()) / 2));
        target.adjust(inset, 0, -inset, 0);
    }
    return target;
}

void EnginePreviewView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    QImage picture;
    {
        std::lock_guard guard(lock_);
        // Copying a QImage only shares its pixels, so the lock is held briefly and the drawing
        // happens outside it.
        picture = liveImage_;
    }
    if (!picture.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(pictureRect(), picture);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    if (showBuffer_) paintStatusBox(painter, statusBoxRect());
    if (!fullScreen_) paintGrip(painter);
    if (showTimecode_) paintTimecodeBox(painter, timecodeBoxRect());
    if (showAudioLevels_ && audioChannels_ > 0) {
        paintMeterBox(painter, leftMeterBoxRect(), 0, channelsOnTheLeft());
        paintMeterBox(painter, rightMeterBoxRect(), channelsOnTheLeft(), audioChannels_ - channelsOnTheLeft());
    }
}

void EnginePreviewView::paintStatusBox(QPainter &painter, const QRect &box) {
    zuv::views::paintOverlayBox(painter, box, kOverlayColor);
    // the buffer bar: the lowest 8 rows of the box inset by 8 and 4, as wide as the level
    const QRect bar = box.adjusted(8, 4, -8, -4);
    // QRect's bottom is the last row inside, hence the + 1. In the 350 wide box the bar is 334
    // wide, so a level of 0.5 fills 167.
    const QRect level(bar.left(), bar.bottom() + 1 - 8, int(std::lround(bufferStatus_ * bar.width())), 8);
    if (level.width() > 0) {
        // The gradient spans the whole bar, not the filled part, so a given position keeps its
        // colour at every level.
        painter.fillRect(level, zuv::views::horizontalLevelGradient(bar.left(), bar.right() + 1));
    }
    painter.setPen(Qt::white);
    painter.setFont(overlayFont(11));
    const QString label = QStringLiteral("Current video:");
    const int labelWidth = painter.fontMetrics().horizontalAdvance(label) + 8;
    painter.drawText(QRect(box.left() + 8, box.top(), labelWidth, kBoxHeight - 8), Qt::AlignLeft | Qt::AlignVCenter,
                     label);
    // 342 is the box width less 8, so the name ends 8 before the right edge; a longer name is
    // shortened in the middle.
    const QRect nameRect(box.left() + 8 + labelWidth, box.top(), 342 - 8 - labelWidth, kBoxHeight - 8);
    painter.drawText(nameRect, Qt::AlignRight | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(currentVideo_, Qt::ElideMiddle, nameRect.width()));
}

void EnginePreviewView::paintTimecodeBox(QPainter &painter, const QRect &box) {
    zuv::views::paintTimecodeBox(painter, box, timecodeMode_, timecodeText_, kOverlayColor);
}

void EnginePreviewView::paintMeterBox(QPainter &painter, const QRect &box, unsigned firstChannel, unsigned count) {
    zuv::views::paintOverlayBox(painter, box, kOverlayColor);
    // Must match leftMeterBoxRect, whose height is this plus 8 above and below. At a view height
    // of 450 a full bar is 418 high and a level of 0.5 gives 209.
    const int fullHeight = height() - 32;
    const int bottom = box.bottom() + 1 - 8;
    // colour 1 at the bottom of a bar, colour 4 at full level
    const QLinearGradient gradient = zuv::views::verticalLevelGradient(bottom, bottom - fullHeight);
    if (!hasAudioOutput_) return;
    for (unsigned i = 0; i < count && firstChannel + i < shownLevels_.size(); ++i) {
        const float level = std::clamp(shownLevels_[firstChannel + i], 0.0f, 1.0f);
        const int barHeight = int(std::lround(fullHeight * level));
        if (barHeight > 0) painter.fillRect(QRect(box.left() + 4 + 3 * int(i), bottom - barHeight, 2, barHeight), gradient);
    }
}

void EnginePreviewView::paintGrip(QPainter &painter) {
    painter.setPen(QPen(QColor(255, 255, 255, 160), 1));
    const QPoint corner = rect().bottomRight();
    for (int offset = 4; offset <= 12; offset += 4)
        painter.drawLine(corner + QPoint(-offset, -2), corner + QPoint(-2, -offset));
}

void EnginePreviewView::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) stopFullScreen();
}

void EnginePreviewView::showEvent(QShowEvent *event) {
    visible_ = true;
    QWidget::showEvent(event);
}

void EnginePreviewView::hideEvent(QHideEvent *event) {
    visible_ = false;
    QWidget::hideEvent(event);
}

void EnginePreviewView::goFullScreen() {
    // A second call would store the full-screen geometry and flags as the ones to return to.
    if (fullScreen_) return;
    QWidget *win = window();
    previousGeometry_ = win->geometry();
    previousFlags_ = win->windowFlags();
    previousTitle_ = win->windowTitle();
    // The minimum from checkSize could be larger than the screen; stopFullScreen gets it set again
    // through checkSize.
    win->setMinimumSize(0, 0);
    win->setWindowFlags(previousFlags_ | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    if (QScreen *screen = win->screen()) win->setGeometry(screen->geometry());
    // Changing the window flags hides the window, so it has to be shown again here and in
    // stopFullScreen.
    win->showFullScreen();
    win->raise();
    win->activateWindow();
    setFocus();
    setCursor(Qt::BlankCursor);
    fullScreen_ = true;
    update();
}

void EnginePreviewView::stopFullScreen() {
    if (!fullScreen_) return;
    QWidget *win = window();
    win->setWindowFlags(previousFlags_);
    win->setWindowTitle(previousTitle_);
    win->showNormal();
    win->setGeometry(previousGeometry_);
    unsetCursor();
    fullScreen_ = false;
    checkedSize_ = false;
    checkSize();
}

void EnginePreviewView::cleanUp() {
    // Must come first, so that the geometry stored below is the normal window's and not the
    // screen's.
    stopFullScreen();
    zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    defaults.set(kWindowRectKey, rectString(isWindow() ? geometry() : QRect()));
    defaults.set(kShowTimecodeKey, showTimecode_);
    defaults.set(kShowBufferStatusKey, showBuffer_);
    defaults.set(kShowAudioLevelsKey, showAudioLevels_);
    defaults.set(kTimecodeModeKey, int64_t(timecodeMode_.load()));
    defaults.synchronize();
    hasAudioOutput_ = false;
}

std::string EnginePreviewView::rectString(const QRect &rect) {
    char text[96];
    std::snprintf(text, sizeof text, "{{%d, %d}, {%d, %d}}", rect.x(), rect.y(), rect.width(), rect.height());
    return text;
}

QRect EnginePreviewView::rectFromString(const std::string &text) {
    int x = 0, y = 0, w = 0, h = 0;
    // All four numbers must be read; otherwise the result is an empty rectangle, which setUp
    // ignores.
    if (std::sscanf(text.c_str(), "{{%d, %d}, {%d, %d}}", &x, &y, &w, &h) != 4) return {};
    return QRect(x, y, w, h);
}
