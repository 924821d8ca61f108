// RulerView: a ruler along a scroll area's content, in points: a minor tick
// every 10, a longer one every 50 and a labelled one every 100, measured from
// the content's origin and following its scrolling. It draws in the colours its
// class answers (background, ticks, the separator line towards the content,
// labels); the platform's are the palette's. A scroll area lays it out.
#pragma once

#include "zuv_export.h"

#include <QColor>
#include <QWidget>

namespace zuv::gui {

class ZUV_EXPORT RulerView : public QWidget {
    Q_OBJECT
  public:
    // A horizontal ruler runs along the top, a vertical one along the left.
    explicit RulerView(Qt::Orientation orientation, QWidget *parent = nullptr);

    Qt::Orientation orientation() const { return orientation_; }
    // Across the ruler.
    static constexpr int ruleThickness = 22;
    // The content position shown at the ruler's start.
    double scrollOffset() const { return scrollOffset_; }
    void setScrollOffset(double offset);

    virtual QColor backgroundColor() const;
    virtual QColor rulerLineColor() const;
    virtual QColor separatorColor() const;
    virtual QColor labelColor() const;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    Qt::Orientation orientation_;
    double scrollOffset_ = 0;
};

} // namespace zuv::gui
