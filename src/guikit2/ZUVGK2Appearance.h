// ZUVGK2Appearance: a look given to a widget and its children, a Qt style with
// a palette. This platform offers the vibrant dark appearance (Fusion with a
// dark palette of the theme's colours) and the Derid appearance, the native
// look of skinned controls and windows: Fusion with the skin's palette, so
// the vibrant dark one with the dark skin (the Qt widgets in a skinned window
// are dark too), else Qt's standard palette, whose roles are also the light
// skin's platform colours. It has no Mavericks appearance. Main thread only;
// made on first use, while the program's Application exists.
#pragma once

#include "platform/base/zuv_export.h"

#include <QPalette>
#include <QPointer>

class QStyle;
class QWidget;

class ZUV_EXPORT ZUVGK2Appearance {
  public:
    static bool hasVibrantDarkAppearance() { return true; }
    static bool hasMavericksAppearance() { return false; }

    static const ZUVGK2Appearance &vibrantDark();
    static const ZUVGK2Appearance &derid();

    QStyle *style() const;
    const QPalette &palette() const { return palette_; }
    // Gives the widget (and so its children) the style and palette.
    void applyTo(QWidget *widget) const;

  private:
    explicit ZUVGK2Appearance(bool dark);
    mutable QPointer<QStyle> style_;
    QPalette palette_;
};
