/*
 * Runs a window transition as capture, change, repaint, animate, with a handle that marks whether
 * the transition can still run.
 */
#include "guikit2/ZUVGK2WindowEffects.h"

#include <QWidget>

namespace {
int32_t nextTransitionHandle() {
    static int32_t next = 0;
    // Counts from 1, which keeps new handles apart from the released value -1.
    return ++next;
}
} // namespace

ZUVGK2WindowTransition::ZUVGK2WindowTransition(QWidget *window, int type, int options) : window_(window) {
    transitionSpec_.unknown1 = 0;
    transitionSpec_.type = type;
    // Options 0x01 are recorded as 0x81, while the effect below gets them unchanged.
    transitionSpec_.option = options | 0x80;
    transitionSpec_.wid = window ? int32_t(window->winId()) : 0;
    transitionSpec_.backColor = nullptr;
    effect_ = std::make_unique<zuv::gui::WindowTransitionEffect>(window, type, options);
    transitionHandle_ = nextTransitionHandle();
}

ZUVGK2WindowTransition::~ZUVGK2WindowTransition() = default; // the effect takes its overlay with it

void ZUVGK2WindowTransition::runTransitionWithDuration(double seconds) {
    // A transition runs once; a second call returns here, before the released effect is touched.
    if (transitionHandle_ == -1) return;
    effect_->run(seconds);
    effect_.reset();
    transitionHandle_ = -1;
}

void ZUVGK2WindowAnimation::runTransitionWithWindow(QWidget *window, int type, int options, double duration,
                                                    const std::function<void()> &action) {
    ZUVGK2WindowTransition transition(window, type, options);
    // The transition above must exist first, since it captures the look this action changes.
    if (action) action();
    // repaint() paints at once, where update() would only queue it.
    if (window) window->repaint();
    transition.runTransitionWithDuration(duration);
}

void ZUVGK2WindowAnimation::shakeWindow(QWidget *window) { zuv::gui::WindowTransitionEffect::shake(window); }
