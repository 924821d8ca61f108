// The one frameless tool window that shows a line of text next to the
// pointer while a time is dragged on the timeline or its time axis.
#pragma once

#include "platform/base/zuv_export.h"

#include <QPoint>
#include <QString>
#include <QWidget>

class QLabel;

class ZUV_EXPORT TooltipWindow : public QWidget {
    Q_OBJECT
  public:
    // Made on first use; lives until the application ends.
    static TooltipWindow &sharedWindow();

    // Keeps the window's position and sets its size.
    void setSize(int width, int height);
    // The text, and the window centred across the point; fixedY above 0 holds its vertical position.
    void updateTipWithString(const QString &text, QPoint globalPoint, int fixedY);
    void showTooltip();
    void hideTooltip();
    QString text() const;

  private:
    TooltipWindow();
    QLabel *label_;
};
