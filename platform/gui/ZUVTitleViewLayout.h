// The title view's geometry, independent of any widget: the header slice,
// the header artwork's rect, the content borders and the frames of the
// content, fixed and scrolled sub-views, and the start and end frames of the
// scrolled sub-view's slide. Rectangles are in view coordinates with y
// upwards from the bottom edge unless the view is flipped.
#pragma once

#include "platform/base/zuv_export.h"

#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>

class QColor;
class QPainter;
class QWidget;

namespace zuv::gui {

struct ZUV_EXPORT TitleViewLayout {
    QSizeF size;
    double headerHeight = 0;
    bool leftContentBorder = false, rightContentBorder = false, bottomContentBorder = false;
    bool flipped = false;
    double separatorHeight = 0;

    // The content area below a header of the height: borders not yet taken off.
    QRectF contentBelowHeader(double height) const;
    // The content rect of the layout: below headerHeight, inside the borders.
    QRectF layoutContentRect() const;

    struct Frames {
        QRectF content;
        std::optional<QRectF> scrolled, fixed;
    };
    // The sub-views' frames: the scrolled sub-view (its captured rect, below
    // the view when out) takes its strip off the bottom, the fixed one (of its
    // current height) off the top, the rest is the content's.
    Frames frames(std::optional<QRectF> scrolledRect, bool scrolledIn, std::optional<double> fixedHeight) const;

    // The header artwork's rect for the header slice: pushed out by the margins whose borders are hidden.
    static QRectF headerArtworkRect(const QRectF &slice, double leftMargin, double rightMargin, bool leftImageBorder,
                                    bool rightImageBorder);

    // The drawn content: the one-point border strips and what is left to fill.
    struct Borders {
        std::optional<QRectF> left, right, bottom;
        QRectF fill;
    };
    Borders borders(QRectF content) const;

    // The slide of a scrolled sub-view of captured rect R and travel H with the content's frame F.
    struct Slide {
        QRectF contentFrom, contentTo, subViewFrom, subViewTo;
    };
    static Slide slideIn(const QRectF &content, const QRectF &scrolledRect, double travel);
    static Slide slideOut(const QRectF &content, const QRectF &scrolledRect, double travel);

    // A rectangle of this layout's coordinates in top-down widget coordinates, and back.
    QRectF toQt(const QRectF &rect) const;
    QRectF fromQt(const QRectF &rect) const { return toQt(rect); }

    // Gives each direct sub-view of the view its frame(): the scrolled and
    // the fixed sub-view theirs (the scrolled one at its recorded rect, below
    // the view while out), every other one the content's.
    void placeSubViews(QWidget &view, QWidget *scrolled, const QRectF &scrolledRect, bool scrolledIn,
                       QWidget *fixed) const;

    // The content's one-point borders in their colours and the rest in the
    // fill (an invalid fill leaves it as it is).
    void fillContent(QPainter &painter, const QRectF &content, const QColor &left, const QColor &right,
                     const QColor &bottom, const QColor &fill) const;

    // Slides the scrolled sub-view (recorded rect, travel) in or out beside
    // the content view as one animation of half a second, easing in and out
    // and not blocking, the sub-view fading in or out. step runs whenever the
    // content has moved, finished once at the end (after the fade is taken off
    // the sub-view). The animation belongs to owner.
    void runSlide(QWidget *owner, QWidget *content, QWidget *scrolled, const QRectF &scrolledRect, double travel,
                  bool in, std::function<void()> step, std::function<void()> finished) const;
};

} // namespace zuv::gui
