// RulerView: a ruler along a scroll area's content, in points: a minor tick
// every 10, a longer one every 50 and a labelled one every 100, measured from
// the content's origin (or from an origin its client sets, in units of a
// conversion factor, a vertical one counting upward if asked) and following
// its scrolling. Presses on it go to its client's handler. It draws in the colours its
// class answers (background, ticks, the separator line towards the content,
// labels); the platform's are the palette's. A scroll area lays it out.
#pragma once

#include "platform/base/zuv_export.h"

#include <QColor>
#include <QWidget>

#include <functional>

class QMouseEvent;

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
    // The content position (along the ruler, top-down for a vertical one) where the ruler shows 0.
    double originOffset() const { return originOffset_; }
    void setOriginOffset(double offset);
    // Content units per ruler unit (2 at a zoom of 200 %).
    double conversionFactor() const { return conversionFactor_; }
    void setConversionFactor(double factor);
    // A vertical ruler whose values grow towards the top.
    bool countsUpward() const { return countsUpward_; }
    void setCountsUpward(bool upward);
    // Every press and double click on the ruler (its event type tells which).
    std::function<void(RulerView &, QMouseEvent &)> mouseDownHandler;

    virtual QColor backgroundColor() const;
    virtual QColor rulerLineColor() const;
    virtual QColor separatorColor() const;
    virtual QColor labelColor() const;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

  private:
    Qt::Orientation orientation_;
    double scrollOffset_ = 0;
    double originOffset_ = 0;
    double conversionFactor_ = 1;
    bool countsUpward_ = false;
};

} // namespace zuv::gui
