/*
 * Plays a change of a window's look by painting two pictures of it on a child overlay while the
 * caller is held in a local event loop. The constructor takes the first picture and run takes the
 * second, so the effect must be built before the window is changed and run afterwards. The source
 * of modifier flags is shared by the whole process and decides how long run lasts. The shake uses
 * the same wait between its moves.
 */
#include "platform/gui/ZUVWindowTransition.h"

#include "platform/gui/ZUVGUIEvents.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

namespace zuv::gui {

namespace {

std::function<uint32_t()> &modifierSource() {
    static std::function<uint32_t()> source;
    return source;
}

// Paints the passage from the old look to the new one at the animation's progress.
class TransitionOverlay : public QWidget {
  public:
    TransitionOverlay(QWidget *window, QImage from, QImage to, int type, int options)
        : QWidget(window), from_(std::move(from)), to_(std::move(to)), type_(type), options_(options) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(window->rect());
        raise();
        // A child added to a window that is already visible stays hidden until it is shown.
        show();
    }
    void setProgress(double progress) {
        progress_ = progress;
        update();
    }

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        const QRectF area(rect());
        if (type_ != WindowTransitionEffect::FlipType) {
            p.drawImage(area, from_);
            p.setOpacity(progress_);
            p.drawImage(area, to_);
            return;
        }
        // A flip about the vertical axis: the old face turns away in the first
        // half, the new face turns in during the second.
        const bool firstHalf = progress_ < 0.5;
        // The turn goes from 0 to 1 and back to 0, so the width shrinks to nothing at the middle
        // and grows again. At progress 0.25 the turn is 0.5 and the old face is cos(45°), about
        // 71%, of the full width.
        const double turn = firstHalf ? progress_ * 2 : (1 - progress_) * 2;
        const double width = area.width() * std::cos(turn * M_PI / 2);
        // The mask drops the 0x80 that the constructor adds: option 1 is stored as 0x81 and still
        // compares equal to FlipLeft.
        const bool toLeft = (options_ & 0x7f) == WindowTransitionEffect::FlipLeft;
        // Turning left the face's right edge leads while the old face goes away.
        const double x = (firstHalf == toLeft) ? area.left() : area.right() - width;
        const double centred = area.center().x() - width / 2;
        // The face is drawn midway between its edge-aligned and its centred place. In an area 100
        // wide at progress 0.25, turning left, these are 0 and 14.6, so it starts at 7.3.
        p.drawImage(QRectF((x + centred) / 2, area.top(), width, area.height()), firstHalf ? from_ : to_);
    }

  private:
    QImage from_, to_;
    int type_, options_;
    double progress_ = 0;
};

QImage grabLook(QWidget *window) { return window->grab().toImage(); }

} // namespace

WindowTransitionEffect::WindowTransitionEffect(QWidget *window, int type, int options)
    : window_(window), type_(type), options_(options | 0x80) {
    if (window_) start_ = grabLook(window_);
}

WindowTransitionEffect::~WindowTransitionEffect() { delete overlay_.data(); }

void WindowTransitionEffect::setModifierFlagsSource(std::function<uint32_t()> source) {
    modifierSource() = std::move(source);
}

uint32_t WindowTransitionEffect::currentModifierFlags() {
    if (modifierSource()) return modifierSource()();
    return modifierFlags(QGuiApplication::queryKeyboardModifiers());
}

double WindowTransitionEffect::effectiveDuration(double seconds) {
    return (currentModifierFlags() & ShiftModifierFlag) ? seconds * 3 : seconds;
}

void WindowTransitionEffect::waitExcludingUserInput(double seconds) {
    const qint64 ms = std::max<qint64>(0, qint64(seconds * 1000));
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    // Timers may fire early by a little: wait again until the whole time has passed.
    while (clock.elapsed() < ms) {
        QTimer::singleShot(int(ms - clock.elapsed()), Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
}

void WindowTransitionEffect::run(double seconds) {
    const double duration = effectiveDuration(seconds);
    // Without a window, or when called again from within the wait while an overlay is up, nothing
    // is animated, but the caller is still held for the full duration.
    if (!window_ || overlay_) return waitExcludingUserInput(duration);
    // The new look is grabbed before the overlay becomes a child of the window, so the overlay is
    // not in the picture.
    auto *overlay = new TransitionOverlay(window_, start_, grabLook(window_), type_, options_);
    overlay_ = overlay;
    QVariantAnimation animation;
    animation.setStartValue(0.0);
    animation.setEndValue(1.0);
    animation.setDuration(int(duration * 1000));
    // With the overlay as context object the connection ends when the overlay is destroyed, for
    // example along with its window, so the captured pointer is not used after that.
    QObject::connect(&animation, &QVariantAnimation::valueChanged, overlay,
                     [overlay](const QVariant &v) { overlay->setProgress(v.toDouble()); });
    animation.start();
    waitExcludingUserInput(duration);
    // Deleted through the QPointer, which is null if the overlay already went during the wait.
    delete overlay_.data();
}

void WindowTransitionEffect::shake(QWidget *window) {
    if (!window) return;
    window->repaint();
    const QPoint origin = window->pos();
    static const int offsets[] = {-10, 0, 10, 0, -10, 0, 10, 0, -10, 0};
    // Each move is counted from the origin read once above, so the steps do not add up, and the
    // last offset of 0 puts the window back.
    for (int dx : offsets) {
        window->move(origin.x() + dx, origin.y());
        waitExcludingUserInput(0.025);
    }
}

} // namespace zuv::gui
