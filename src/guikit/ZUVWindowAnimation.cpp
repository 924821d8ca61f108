/*
 * Wraps the platform's transition effect as a one-shot: it is made while the window still has its
 * old look, runs once and is dropped, after which a second run does nothing.
 */
#include "guikit/ZUVWindowAnimation.h"

ZUVWindowTransition::ZUVWindowTransition(QWidget *window, int type, int options)
    : window_(window), type_(type), options_(options),
      effect_(std::make_unique<zuv::gui::WindowTransitionEffect>(window, type, options)) {}

ZUVWindowTransition::~ZUVWindowTransition() = default;

void ZUVWindowTransition::runTransitionWithDuration(double seconds) {
    if (!effect_) return;
    effect_->run(seconds);
    effect_.reset();
}

QImage ZUVWindowTransition::startImage() const { return effect_ ? effect_->startImage() : QImage(); }

void ZUVWindowAnimation::shakeWindow(QWidget *window) {
    if (window) window->repaint();
    zuv::gui::WindowTransitionEffect::shake(window);
}

void ZUVWindowAnimation::runTransitionWithWindow(QWidget *window, int type, int options, double duration,
                                                 const std::function<void()> &action) {
    ZUVWindowTransition transition(window, type, options);
    if (action) action();
    // Paints the action's changes at once; an update() would wait for the event loop, too late for
    // the end look.
    if (window) window->repaint();
    transition.runTransitionWithDuration(duration);
}
