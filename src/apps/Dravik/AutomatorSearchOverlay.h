// The search overlay: a transparent widget over the whole content of the
// channel window (its parent, whose size it follows). While a search is active it dims everything; for the entry
// under the mouse it switches to the entry's tab and cuts rounded holes into
// the dimming around the controls the entry names, found by their outlet keys
// ("highlight1" to "highlight55").
#pragma once

#include "apps/Dravik/AutomatorSearch.h"

#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

class QPropertyAnimation;

class AutomatorSearchOverlay : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double dimming READ dimming WRITE setDimming)
  public:
    static constexpr int kOutletCount = 55;
    // Opacity changes take this long.
    static constexpr int kAnimationMs = 200;
    explicit AutomatorSearchOverlay(QWidget *parent = nullptr);

    // The outlets: a key "highlight<n>" (1 to 55) names a widget of the window.
    void setOutlet(const QString &key, QWidget *widget);
    QWidget *valueForKey(const QString &key) const;
    static bool isOutletKey(const QString &key);

    // Active: the dimming fades to 0.7 with the dark theme, 0.5 with the light one; inactive to 0.
    void setSearchActive(bool active);
    bool searchActive() const { return active_; }
    // The opacity the dimming is heading for, and the one shown now.
    double targetDimming() const { return target_; }
    double dimming() const { return dimming_; }
    void setDimming(double dimming);

    const AutomatorSearchResult::Ptr &currentSearchResult() const { return current_; }
    // Switches to the entry's tab, then draws the dimming with a hole per group of highlights.
    void setCurrentSearchResult(const AutomatorSearchResult::Ptr &result);
    // A highlight's rectangle in the overlay, or an empty one when it cannot be seen.
    QRectF highlightRect(const AutomatorSearchHighlight &highlight) const;
    // Appends the rectangle grown by 6 points as a rounded rectangle (nothing for an empty one).
    static void addHighlight(const QRectF &rect, QPainterPath &path);
    // The dimming image: opaque black with transparent holes (premultiplied ARGB).
    const QImage &image() const { return image_; }

  protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Follows the size of the content it lies over (its parent).
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void redraw();
    QHash<QString, QPointer<QWidget>> outlets_;
    AutomatorSearchResult::Ptr current_;
    QImage image_;
    bool active_ = false;
    double target_ = 0, dimming_ = 0;
    QPropertyAnimation *animation_;
};
