// A dark view that swallows the mouse: an overlay panel (the add-input-port
// panel of the animation import) whose clicks never reach the views below it.
#pragma once

#include "guikit/ZUVWindow.h"

class ZUVDarkViewOpaque : public ZUVDarkView {
  public:
    using ZUVDarkView::ZUVDarkView;
    // The first click into an inactive window already counts.
    bool acceptsFirstMouse() const { return true; }

  protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};
