// A popover: a pop-up window beside a rect of a view, holding one content
// widget, in one of two appearances (minimal 0, the light panel; HUD 1, a
// dark translucent panel). It closes when the user clicks outside it.
#pragma once

#include "platform/base/zuv_export.h"

#include <QPointer>
#include <QWidget>

namespace zuv::gui {

class ZUV_EXPORT Popover : public QWidget {
    Q_OBJECT
  public:
    enum Appearance { Minimal = 0, HUD = 1 };
    enum class Edge { Left, Right, Bottom, Top };

    explicit Popover(int appearance = Minimal);

    int appearance() const { return appearance_; }
    void setAppearance(int appearance);
    void setContentView(QWidget *content);
    QWidget *contentView() const { return content_; }
    // Shows the popover on that side of the rect of the view (the rect in the view's coordinates).
    void showRelativeToRect(const QRect &rect, QWidget *view, Edge edge);

    static constexpr int margin = 8;

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    QPointer<QWidget> content_;
    int appearance_;
};

} // namespace zuv::gui
