// Window animations of the kit: a sideways shake that signals a refusal, and
// a transition that animates a window from its present look to the look an
// action gives it (a flip for type 9, to the left with option 1 and to the
// right with option 2). Both block the calling (main) thread while they run;
// a transition runs three times as long while Shift is held when it starts.
#pragma once

#include "platform/gui/ZUVWindowTransition.h"
#include "platform/base/zuv_export.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class ZUV_EXPORT ZUVWindowTransition {
  public:
    // Takes the window's present look.
    ZUVWindowTransition(QWidget *window, int type, int options);
    ~ZUVWindowTransition();
    ZUVWindowTransition(const ZUVWindowTransition &) = delete;
    ZUVWindowTransition &operator=(const ZUVWindowTransition &) = delete;

    // Animates to the window's look now, for the duration (tripled with
    // Shift), then lets the transition go.
    void runTransitionWithDuration(double seconds);
    // Whether the transition is still held (until it has run).
    bool hasTransition() const { return effect_ != nullptr; }
    QWidget *window() const { return window_; }
    int type() const { return type_; }
    int options() const { return options_; }
    // The window's look when the transition was made (null once it has run).
    QImage startImage() const;

  private:
    QPointer<QWidget> window_;
    int type_, options_;
    std::unique_ptr<zuv::gui::WindowTransitionEffect> effect_;
};

class ZUV_EXPORT ZUVWindowAnimation {
  public:
    // Moves the window 10 points left and right five times, 25 ms apart, and back.
    static void shakeWindow(QWidget *window);
    // Takes the window's look, runs the action (which changes the window),
    // redraws the window and animates between the two looks.
    static void runTransitionWithWindow(QWidget *window, int type, int options, double duration,
                                        const std::function<void()> &action);
};
