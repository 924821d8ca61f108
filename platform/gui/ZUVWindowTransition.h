// Window transitions: an effect grabs a window's present look; running it lays
// an overlay over the window that goes from that look to the window's new one
// (a flip for type 9, to the left with option 1 and to the right with option
// 2; a cross-fade for other types) while the caller waits in a local event
// loop that takes no user input. Also a horizontal shake of a window.
#pragma once

#include "platform/base/zuv_export.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace zuv::gui {

class ZUV_EXPORT WindowTransitionEffect {
  public:
    static constexpr int FlipType = 9;
    static constexpr int FlipLeft = 1;
    static constexpr int FlipRight = 2;
    static constexpr uint32_t ShiftModifierFlag = 0x20000;

    // Grabs the window's present look.
    WindowTransitionEffect(QWidget *window, int type, int options);
    // Takes away an overlay that is still up.
    ~WindowTransitionEffect();
    WindowTransitionEffect(const WindowTransitionEffect &) = delete;
    WindowTransitionEffect &operator=(const WindowTransitionEffect &) = delete;

    // Animates to the window's present look for the duration (tripled while
    // Shift is held) and returns when it is over; the overlay is then gone.
    void run(double seconds);
    // The duration run gives the effect.
    static double effectiveDuration(double seconds);
    // Whether an overlay lies over the window now.
    bool hasOverlay() const { return !overlay_.isNull(); }
    const QImage &startImage() const { return start_; }

    // The held modifier flags (platform form); tests replace the source. Null restores the keyboard's.
    static void setModifierFlagsSource(std::function<uint32_t()> source);
    static uint32_t currentModifierFlags();

    // Waits in a local event loop that handles no user input.
    static void waitExcludingUserInput(double seconds);
    // Moves the window through x-10, x, x+10, x, ... (ten moves, 25 ms apart) and back to x.
    static void shake(QWidget *window);

  private:
    QPointer<QWidget> window_;
    int type_;
    int options_;
    QImage start_;
    QPointer<QWidget> overlay_;
};

} // namespace zuv::gui
