// Whole-window effects: a transition that animates a change of a window's
// content, and a horizontal shake. Both block their caller (in a local event
// loop without user input) for the length of the effect.
#pragma once

#include "platform/gui/ZUVWindowTransition.h"
#include "platform/base/zuv_export.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

// The transition as the window server is handed it.
struct ZUVGK2TransitionSpec {
    uint32_t unknown1;
    int32_t type;
    int32_t option; // the caller's options with 0x80 set
    int32_t wid;    // the window number
    float *backColor;
};
static_assert(sizeof(ZUVGK2TransitionSpec) == 24);
static_assert(offsetof(ZUVGK2TransitionSpec, type) == 4 && offsetof(ZUVGK2TransitionSpec, option) == 8 &&
              offsetof(ZUVGK2TransitionSpec, wid) == 12 && offsetof(ZUVGK2TransitionSpec, backColor) == 16);

class ZUV_EXPORT ZUVGK2WindowTransition {
  public:
    // Captures the window's present look.
    ZUVGK2WindowTransition(QWidget *window, int type, int options);
    ~ZUVGK2WindowTransition();

    // Animates to the window's new look; Shift held triples the duration. The transition is then released.
    void runTransitionWithDuration(double seconds);

    const ZUVGK2TransitionSpec &transitionSpec() const { return transitionSpec_; }
    // -1 once released.
    int32_t transitionHandle() const { return transitionHandle_; }
    // Whether the transition's overlay lies over the window.
    bool hasOverlay() const { return effect_ && effect_->hasOverlay(); }

  private:
    QWidget *window_;
    ZUVGK2TransitionSpec transitionSpec_{};
    int32_t transitionHandle_ = -1;
    std::unique_ptr<zuv::gui::WindowTransitionEffect> effect_;
};

class ZUV_EXPORT ZUVGK2WindowAnimation {
  public:
    // A transition around the changes the action makes to the window.
    static void runTransitionWithWindow(QWidget *window, int type, int options, double duration,
                                        const std::function<void()> &action);
    static void shakeWindow(QWidget *window);
};
