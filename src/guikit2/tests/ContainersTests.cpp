// The segmented control, the containers, the title view and the date pickers
// in their theme situations; each situation runs in a child process of this
// program, the theme being built once per process.
#include "guikit2/ZUVGK2Containers.h"
#include "guikit2/ZUVGK2DatePicker.h"
#include "guikit2/ZUVGK2ImageAdditions.h"
#include "guikit2/ZUVGK2SegmentedControl.h"
#include "guikit2/ZUVGK2TitleView.h"
#include "guikit2/tests/ZUVThemeChildProcess.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTextCharFormat>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>

using namespace std::chrono;
using Date = zuv::gui::MonthGrid::Date;
using Piece = ZUVGK2SegmentedCell::Piece;

namespace {

// A new QImage has undefined pixels, so it must be filled before anything is blended onto it.
// QImage's == also compares the format, which is why expected and actual pictures both start here.
QImage transparent(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The widget's own drawing on a clear image (no window background behind it).
QImage drawingOf(QWidget &widget) {
    QImage image = transparent(widget.size());
    // Passing DrawChildren alone leaves out DrawWindowBackground, which is in render()'s default
    // flags. Child widgets are still painted into the image.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Builds the expected picture by running the given drawing on the same kind of clear image as
// drawingOf(), so that the two can be compared directly.
QImage drawn(QSize size, const std::function<void(QPainter &)> &draw) {
    QImage image = transparent(size);
    QPainter painter(&image);
    draw(painter);
    return image;
}

// Sends a left press, a release or both straight to the widget. With one of them switched off a
// test can look at the state between the two. sendEvent() returns after the widget has handled the
// event, so the events can live on the stack.
void click(QWidget &widget, QPointF at, bool press = true, bool release = true) {
    if (press) {
        QMouseEvent down(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&widget, &down);
    }
    if (release) {
        // The button that changed is the left one, but none is held any more, so the buttons
        // argument is NoButton.
        QMouseEvent up(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(&widget, &up);
    }
}

bool allTransparent(const QImage &image, const QRect &area) {
    // QRect's bottom() and right() are the last row and column inside the area, hence <=. The area
    // must lie within the image; an empty one counts as transparent.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) return false;
    return true;
}

// Equal but for the rounding of Qt's blending.
bool near(QRgb a, QRgb b) {
    // Each channel, alpha included, may differ by 2: 200 and 202 are near, 200 and 203 are not.
    return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
           std::abs(qBlue(a) - qBlue(b)) <= 2 && std::abs(qAlpha(a) - qAlpha(b)) <= 2;
}

// Counts the paintings of a widget.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override {
        // Counts delivered paint events, not requests for them. Updates are queued, so a test has
        // to process events before it reads the number.
        if (event->type() == QEvent::Paint) ++paints;
        // False lets the event go on to the widget, which then paints as usual.
        return false;
    }
};

// ---- segmented control ----

struct PressLog : ZUVGK2SegmentedControlDelegate {
    // One list for both directions, so that a test checks the order of downs and ups as well as
    // their number.
    std::vector<std::pair<int64_t, bool>> log;
    void segmentedControl(ZUVGK2SegmentedControl &, int64_t index, bool down) override { log.emplace_back(index, down); }
};

// Sets up the control the tests below share. In its 180 points of width, x = 10, 90 and 150 fall
// into segments 0, 1 and 2, and the clicks rely on that.
void threeSegments(ZUVGK2SegmentedControl &control, int mode) {
    control.setTrackingMode(mode);
    // The count comes first because the labels are set by index.
    control.setSegmentCount(3);
    for (int i = 0; i < 3; ++i) control.setLabel(QString("S%1").arg(i), i);
    control.resize(180, 24);
}

void segmentsDark() {
    ZUVGK2SegmentedControl control;
    threeSegments(control, ZUVGK2SegmentMomentary);
    // Stops the case here on a null cell, as the next lines dereference it.
    ASSERT_NE(control.kitCell(), nullptr);
    // -1 means that no segment has been reported as pressed; 0 would be the first segment.
    EXPECT_EQ(control.kitCell()->lastSentClicked, -1);
    EXPECT_EQ(control.kitCell()->interiorBackgroundStyleForSegment(0), ZUVGK2BackgroundStyleDark);
    PressLog presses;
    control.setDelegate(&presses);

    // Pressed and released segment 1: one down and one up, however often it is drawn.
    click(control, QPointF(90, 12), true, false);
    // Each grab() draws the control again. Repeated drawing in the pressed and in the released
    // state must not add entries to the log.
    for (int i = 0; i < 3; ++i) control.grab();
    click(control, QPointF(90, 12), false, true);
    for (int i = 0; i < 3; ++i) control.grab();
    EXPECT_EQ(presses.log, (std::vector<std::pair<int64_t, bool>>{{1, true}, {1, false}}));

    // Segment 2 pressed while 1 is still reported: 1 goes up, then 2 down.
    presses.log.clear();
    control.setSelected(true, 1);
    // This grab has the control drawn with segment 1 down, so that its press is reported before
    // the selection moves on.
    control.grab();
    control.setSelected(false, 1);
    control.setSelected(true, 2);
    control.grab();
    // A second drawing of the same state: segment 2 must not be reported again.
    control.grab();
    EXPECT_EQ(presses.log, (std::vector<std::pair<int64_t, bool>>{{1, true}, {1, false}, {2, true}}));
    // Segment 2 is let go and drawn, so its up is in the log before the log is cleared and cannot
    // turn up in the next check.
    control.setSelected(false, 2);
    control.grab();

    // A disabled segment selected in a momentary control: drawn as not selected, not reported.
    presses.log.clear();
    control.setEnabled(false, 1);
    // Taken after segment 1 was disabled, so the only thing that differs in the next drawing is
    // the selection.
    const QImage unselected = drawingOf(control);
    control.setSelected(true, 1);
    EXPECT_EQ(drawingOf(control), unselected);
    EXPECT_TRUE(presses.log.empty());
    control.setEnabled(true, 1);
    EXPECT_NE(drawingOf(control), unselected);

    // The pieces of a segment by its position.
    const QRectF rect(10, 0, 60, 24);
    // The position works like two bits: 1 for an end on the left, 2 for an end on the right. So 3
    // is a segment standing alone, 1 the first, 2 the last and 0 one in between. Segments with a
    // neighbour on the right carry the separator.
    struct Case {
        int64_t position;
        std::vector<Piece::Kind> kinds;
    };
    for (const Case &c : std::vector<Case>{{3, {Piece::LeftCap, Piece::RightCap, Piece::Middle}},
                                           {1, {Piece::LeftCap, Piece::Middle, Piece::Separator}},
                                           {0, {Piece::Middle, Piece::Separator}},
                                           {2, {Piece::RightCap, Piece::Middle}}}) {
        const auto pieces = ZUVGK2SegmentedCell::segmentPieces(c.position, ZUVGK2SegmentNormal, true, rect, &control);
        std::vector<Piece::Kind> kinds;
        for (const Piece &p : pieces) kinds.push_back(p.kind);
        // The vectors are compared in order, so the order of the pieces is part of the check, not
        // just which ones there are.
        EXPECT_EQ(kinds, c.kinds) << "position " << c.position;
        for (const Piece &p : pieces) {
            // The segment runs from 10 to 70. The caps are 4 wide, at 10 to 14 and 66 to 70; the
            // separator is the last point, at 69; between two caps the middle keeps 60 - 8 = 52.
            if (p.kind == Piece::LeftCap) EXPECT_EQ(p.rect, QRectF(10, 0, 4, 24));
            if (p.kind == Piece::RightCap) EXPECT_EQ(p.rect, QRectF(66, 0, 4, 24));
            if (p.kind == Piece::Separator) EXPECT_EQ(p.rect, QRectF(69, 0, 1, 24));
            if (p.kind == Piece::Middle && c.position == 3) EXPECT_EQ(p.rect, QRectF(14, 0, 52, 24));
        }
    }
    // The pressed look takes the pressed images; square styles have no caps.
    const auto pressed = ZUVGK2SegmentedCell::segmentPieces(3, ZUVGK2SegmentSelected, true, rect, &control);
    // Index 0 is the left cap and 2 the middle, by the order checked above for position 3. Caps
    // are three-part images and middles nine-part ones, so each piece fills a different pointer.
    EXPECT_EQ(pressed[0].threePart, &zuvGK2Image_segmentedLeftButtonPressed);
    EXPECT_EQ(pressed[2].ninePart, &zuvGK2Image_segmentedMiddleButtonPressed);
    control.setSegmentStyle(ZUVGK2SegmentStyleSmallSquare);
    // The function is static and takes the style from the control it is given. Square style leaves
    // one piece where the rounded one has three.
    EXPECT_EQ(ZUVGK2SegmentedCell::segmentPieces(3, ZUVGK2SegmentNormal, true, rect, &control).size(), 1u);
    // Back to rounded, since the drawings below use the same control.
    control.setSegmentStyle(ZUVGK2SegmentStyleRounded);

    // Disabled segment artwork at 0.6 of its alpha.
    const QSize size(80, 24);
    // Draws one lone segment without a label. The view passed in decides the style, so the same
    // lambda serves the rounded control and the capsule.
    auto segment = [&](bool enabled, const QWidget *view) {
        return drawn(size, [&](QPainter &p) {
            ZUVGK2SegmentedCell::drawSegement(p, 3, ZUVGK2SegmentNormal, enabled, QRectF(0, 0, 80, 24), view);
        });
    };
    const QImage enabledLook = segment(true, &control), disabledLook = segment(false, &control);
    const QPoint middle(40, 12);
    // The enabled pixel must be nearly opaque, or the factor could not be told from rounding. For
    // example, 255 * 0.6 is 153, and the check allows 2 either way.
    ASSERT_GT(qAlpha(enabledLook.pixel(middle)), 200);
    EXPECT_NEAR(qAlpha(disabledLook.pixel(middle)), 0.6 * qAlpha(enabledLook.pixel(middle)), 2);

    // Capsule: tabs at full alpha whether enabled or not.
    ZUVGK2SegmentedControl capsule;
    threeSegments(capsule, ZUVGK2SegmentSelectOne);
    capsule.setSegmentStyle(ZUVGK2SegmentStyleCapsule);
    EXPECT_EQ(segment(false, &capsule), segment(true, &capsule));

    // The selected last tab is 10 wider to the left with the left-selected image; its neighbour 10 narrower.
    struct TabCase {
        // The rectangles all come from the segment at x = 10, 60 wide and 24 high. A selected tab
        // grows by 10 on each side where it has a neighbour: the last starts at 0 and is 70 wide,
        // the first stays at 10 and is 70 wide, one in between is 80 wide. A lone one is 80 wide
        // too. The height is 29 whatever the segment's height is.
        int64_t position;
        // An unselected tab next to the selected one gives up 10 on the side that faces it. Before
        // the selected tab it keeps x = 10 and is 50 wide; after it, it starts at 20 and is 50
        // wide.
        int state;
        const ZUVGK2NinePartImage *image;
        QRectF rect;
    };
    for (const TabCase &c : std::vector<TabCase>{
             {2, ZUVGK2SegmentSelected, &zuvGK2Image_tabLeftSelected, QRectF(0, 0, 70, 29)},
             {1, ZUVGK2SegmentSelected, &zuvGK2Image_tabRightSelected, QRectF(10, 0, 70, 29)},
             {0, ZUVGK2SegmentSelected, &zuvGK2Image_tabSelected, QRectF(0, 0, 80, 29)},
             {3, ZUVGK2SegmentSelected, &zuvGK2Image_tabSelected, QRectF(0, 0, 80, 29)},
             {0, ZUVGK2SegmentBeforeSelected, &zuvGK2Image_tabNormal, QRectF(10, 0, 50, 29)},
             {0, ZUVGK2SegmentAfterSelected, &zuvGK2Image_tabNormal, QRectF(20, 0, 50, 29)},
             {0, ZUVGK2SegmentNormal, &zuvGK2Image_tabNormal, QRectF(10, 0, 60, 29)}}) {
        const auto pieces = ZUVGK2SegmentedCell::segmentPieces(c.position, c.state, false, rect, &capsule);
        // Must be an ASSERT, as the next lines read the first piece.
        ASSERT_EQ(pieces.size(), 1u);
        EXPECT_EQ(pieces[0].kind, Piece::Tab);
        EXPECT_EQ(pieces[0].ninePart, c.image) << c.position << " " << c.state;
        EXPECT_EQ(pieces[0].rect, c.rect) << c.position << " " << c.state;
    }
    // In the control, the last segment selected: its neighbour gets the narrower look (above the labels).
    capsule.setSelected(true, 2);
    const QImage capsuleDrawing = drawingOf(capsule);
    // Segment 2 is selected, so segment 1 is the one before it and segment 0 is untouched by the
    // selection.
    const int states[] = {ZUVGK2SegmentNormal, ZUVGK2SegmentBeforeSelected, ZUVGK2SegmentSelected};
    const QImage expected = drawn(capsule.size(), [&](QPainter &p) {
        // The loop turns index 0, 1, 2 into position 1, 0, 2: first, in between, last. The
        // selected tab is painted last.
        for (int i = 0; i < 3; ++i)
            ZUVGK2SegmentedCell::drawSegement(p, i == 0 ? 1 : i == 2 ? 2 : 0, states[i], true,
                                              capsule.rectForSegment(i, QRectF(capsule.rect())), &capsule);
    });
    // Only row 2 is compared, because the control also draws labels and the expected picture has
    // none. The ASSERT stops at the first column that differs, so one fault does not give 180
    // messages.
    for (int x = 0; x < capsule.width(); ++x)
        ASSERT_TRUE(near(capsuleDrawing.pixel(x, 2), expected.pixel(x, 2))) << x;

    // Images inverted twice are their first colours again.
    QImage image = transparent(QSize(8, 8));
    image.fill(QColor(200, 40, 10));
    control.setImage(image, 0);
    control.invertButtonImages();
    EXPECT_EQ(control.segment(0).image.pixel(2, 2), zuv::gk2::invertedImage(image).pixel(2, 2));
    // A segment without an image stays without one; inverting must cope with a null image.
    EXPECT_TRUE(control.segment(1).image.isNull());
    control.invertButtonImages();
    // Inverting changes the stored image itself, so a second call undoes the first. Code that must
    // invert only once has to remember that it did.
    EXPECT_EQ(control.segment(0).image.pixel(2, 2), image.pixel(2, 2));

    // Select-one and select-any tracking by clicks.
    ZUVGK2SegmentedControl one;
    threeSegments(one, ZUVGK2SegmentSelectOne);
    click(one, QPointF(10, 12));
    click(one, QPointF(150, 12));
    // In select-one mode the second click takes the selection away from segment 0; in select-any
    // mode, below, both stay selected.
    EXPECT_EQ(one.selectedSegment(), 2);
    EXPECT_FALSE(one.isSelected(0));
    ZUVGK2SegmentedControl any;
    threeSegments(any, ZUVGK2SegmentSelectAny);
    click(any, QPointF(10, 12));
    click(any, QPointF(150, 12));
    EXPECT_TRUE(any.isSelected(0) && any.isSelected(2));
}

void segmentsNativeDark() {
    ZUVGK2SegmentedControl control;
    threeSegments(control, ZUVGK2SegmentMomentary);
    // In this situation the control has no kit cell, so code that uses kitCell() has to allow for
    // null.
    EXPECT_EQ(control.kitCell(), nullptr);
    QImage image = transparent(QSize(8, 8));
    image.fill(QColor(200, 40, 10));
    control.setImage(image, 0);
    control.invertButtonImages();
    // The call is allowed here and leaves the image as it was.
    EXPECT_EQ(control.segment(0).image, image);
    EXPECT_FALSE(drawingOf(control).isNull());
}

// ---- containers ----

// The handle's pixels in a split view of two panes with that divider thickness.
QImage dividerOf(Qt::Orientation orientation, int thickness) {
    ZUVGK2SplitView split(orientation);
    split.addWidget(new QWidget);
    split.addWidget(new QWidget);
    // Set before the window is shown, so that the first layout already uses this thickness.
    split.setHandleWidth(thickness);
    split.resize(200, 100);
    split.show();
    // The layout runs with the events after show(); before that the handle has no final place.
    QApplication::processEvents();
    // The divider's visible part, as the split view shows it.
    QSplitterHandle *handle = split.handle(1);
    // For very thin dividers Qt makes the handle wider than the visible line, to give the mouse
    // something to hit, and keeps the surplus in its contents margins. The contents rectangle
    // leaves that surplus out.
    const QRect divider(handle->mapTo(&split, handle->contentsRect().topLeft()), handle->contentsRect().size());
    return drawingOf(split).copy(divider);
}

void containersDark() {
    // Thin dividers flat in the alternate table colour; thicker ones the split image.
    for (const Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        const QImage thin = dividerOf(orientation, 1);
        ASSERT_FALSE(thin.isNull());
        EXPECT_EQ(thin.pixel(thin.width() / 2, thin.height() / 2), zuvGK2Color_alternateTableBackground.rgb());
        const QImage thick = dividerOf(orientation, 5);
        // The orientation is that of the panes. Panes side by side have an upright divider, so the
        // horizontal split view takes the vertical image and the other way round.
        const ZUVGK2NinePartImage &image = orientation == Qt::Horizontal ? zuvGK2Image_splitVerticalBackground
                                                                         : zuvGK2Image_splitHorizontalBackground;
        // The copied divider has its origin at (0, 0), so the image is drawn from there over the
        // whole size and must match pixel for pixel.
        EXPECT_EQ(thick, drawn(thick.size(), [&](QPainter &p) {
                      image.draw(p, QRectF(QPointF(), thick.size()), QPainter::CompositionMode_SourceOver, 1, false);
                  }));
    }

    // A popover turns HUD only from the minimal appearance.
    struct PopoverCase {
        int before, after;
    };
    // The appearance is read from an archive: 0 turns into 1, 1 stays, and 7 passes through
    // unchanged, so only the one value is replaced.
    for (const PopoverCase &c : std::vector<PopoverCase>{{0, 1}, {1, 1}, {7, 7}}) {
        ZUVGK2Popover popover{zuv::gui::Coder(zuv::Value(zuv::Value::Dictionary{{"appearance", c.before}}))};
        EXPECT_EQ(popover.appearance(), c.after) << c.before;
    }
    EXPECT_EQ(ZUVGK2Popover().appearance(), zuv::gui::Popover::HUD);

    // Background views: types 0 to 5 paint their image over the bounds, 6 nothing.
    ZUVGK2BackgroundView background;
    background.resize(60, 40);
    // One view goes through the types in turn, so each change of type must also replace what the
    // one before it painted.
    for (int type = 0; type < 7; ++type) {
        background.setBackgroundType(type);
        const QImage picture = drawingOf(background);
        if (type == 6) {
            EXPECT_TRUE(allTransparent(picture, picture.rect()));
            // Leaves before an image is asked for: type 6 paints nothing, and the comparison below
            // dereferences the image pointer.
            continue;
        }
        EXPECT_EQ(picture, drawn(picture.size(), [&](QPainter &p) {
                      ZUVGK2BackgroundView::imageForBackgroundType(type)->draw(
                          p, QRectF(0, 0, 60, 40), QPainter::CompositionMode_SourceOver, 1, false);
                  })) << type;
    }

    // The drawer's frame is the window background.
    ZUVGK2Drawer drawer(QSize(80, 60));
    const QImage frame = drawingOf(drawer);
    EXPECT_EQ(frame.pixel(1, 1), zuvGK2Color_windowBackground.rgb());

    // The toolbar fills with the window background; its items' labels are light on it.
    ZUVGK2Toolbar toolbar("main");
    EXPECT_EQ(toolbar.palette().color(QPalette::Window), zuvGK2Color_windowBackground);
    // The palette colour alone paints nothing; the widget has to fill itself with it.
    EXPECT_TRUE(toolbar.autoFillBackground());
    QAction *action = toolbar.addAction("Play");
    // Adding an action makes the toolbar create a button for it, and the label colour is set on
    // that button, not on the action. The palette is right straight after addAction(), without the
    // toolbar being shown.
    EXPECT_EQ(toolbar.widgetForAction(action)->palette().color(QPalette::ButtonText), zuvGK2Color_controlText);
    EXPECT_EQ(ZUVGK2Toolbar::backgroundStyleForLabelCell(), ZUVGK2BackgroundStyleDark);

    ZUVGK2TabView tabs;
    EXPECT_FALSE(tabs.drawsBackground());
    EXPECT_EQ(ZUVGK2TabViewItem::interiorBackgroundStyle(), ZUVGK2BackgroundStyleDark);
}

// Every tab drawn as a segment, the selected one pressed: the artwork's row above the labels.
void expectTabsDrawnAsSegments(bool expected) {
    ZUVGK2TabView tabs;
    for (const char *title : {"Program", "Preview", "Audio"}) tabs.addTab(new QWidget, title);
    tabs.resize(360, 200);
    tabs.show();
    // The tab rectangles below are only final after the layout that follows show().
    QApplication::processEvents();
    ZUVGK2TabBar *bar = tabs.kitTabBar();
    const QImage picture = drawingOf(*bar);
    const QImage segments = drawn(bar->size(), [&](QPainter &p) {
        // The first tab added is the current one in a QTabWidget, so index 0 gets a different
        // state from the other two. The positions are those of a segmented control: 1 for the
        // first, 0 in between, 2 for the last.
        for (int i = 0; i < 3; ++i)
            ZUVGK2SegmentedCell::drawSegement(p, i == 0 ? 1 : i == 2 ? 2 : 0, i == 0 ? 0 : 1, true,
                                              ZUVGK2TabBar::themeTabRect(QRectF(bar->tabRect(i)),
                                                                         zuv::gui::ControlSize::Regular),
                                              &tabs);
    });
    // One row below the upper edge of the artwork and above the titles, which the expected picture
    // lacks. A tab 30 high has its artwork at 4.5, which gives row 5.
    const int row = int(ZUVGK2TabBar::themeTabRect(QRectF(bar->tabRect(0)), zuv::gui::ControlSize::Regular).top()) + 1;
    // Collects the result over the three tabs. In the native case one differing pixel is enough to
    // make it false, as expected there.
    bool same = true;
    // Away from the caps' edges, where the widget's and the image's smoothing of half points differ.
    for (int i = 0; i < 3; ++i)
        for (int x = bar->tabRect(i).left() + 6; x < bar->tabRect(i).right() - 6; ++x)
            same = same && near(picture.pixel(x, row), segments.pixel(x, row));
    EXPECT_EQ(same, expected);
}

void containersLight() {
    expectTabsDrawnAsSegments(true);
    // Regular artwork is 21 high and centred in the tab: (30 - 21) / 2 = 4.5. For small tabs the
    // rectangle comes back unchanged.
    EXPECT_EQ(ZUVGK2TabBar::themeTabRect(QRectF(0, 0, 80, 30), zuv::gui::ControlSize::Regular),
              QRectF(0, 4.5, 80, 21));
    EXPECT_EQ(ZUVGK2TabBar::themeTabRect(QRectF(0, 0, 80, 30), zuv::gui::ControlSize::Small), QRectF(0, 0, 80, 30));
    // Light: the background view paints nothing, the popover keeps the minimal look.
    ZUVGK2BackgroundView background;
    background.resize(40, 30);
    const QImage picture = drawingOf(background);
    EXPECT_TRUE(allTransparent(picture, picture.rect()));
    // The same constructor gives HUD in the dark situation, so the choice depends on the theme and
    // not on the caller.
    EXPECT_EQ(ZUVGK2Popover().appearance(), zuv::gui::Popover::Minimal);
    ZUVGK2Drawer drawer(QSize(80, 60));
    EXPECT_NE(drawingOf(drawer).pixel(20, 20), zuvGK2Color_windowBackground.rgb());
}

void containersNativeDark() {
    expectTabsDrawnAsSegments(false);
    // The light style here and the dark one in containersDark() come from the same static call; it
    // follows the theme of the process.
    EXPECT_EQ(ZUVGK2TabViewItem::interiorBackgroundStyle(), ZUVGK2BackgroundStyleLight);
    ZUVGK2Toolbar toolbar;
    EXPECT_FALSE(toolbar.autoFillBackground());
}

// ---- title view ----

struct Notified : QWidget, ZUVGK2ScrolledSubView {
    using QWidget::QWidget;
    // Holds the calls in the order they came, so a missing, doubled or early one shows up.
    std::vector<std::string> log;
    void viewWillScrollIn() override { log.push_back("will scroll in"); }
    void viewScrolledIn() override { log.push_back("scrolled in"); }
    void viewScrolledOut() override { log.push_back("scrolled out"); }
};

// Runs the event loop until the slide is over, as the slide makes no progress without it. The
// limit of 20 seconds keeps a slide that never ends from hanging the program. A failed ASSERT
// leaves only this helper, so the caller carries on with its own checks.
void waitForSlide(const ZUVGK2TitleView &view) {
    QElapsedTimer waited;
    waited.start();
    while (view.isScrolling() && waited.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(view.isScrolling());
}

void titleViewDark() {
    // All three borders on 200 × 100 below a 24-point header.
    zuv::gui::TitleViewLayout layout;
    layout.size = QSizeF(200, 100);
    layout.headerHeight = 24;
    layout.leftContentBorder = layout.rightContentBorder = layout.bottomContentBorder = true;
    // The layout counts y from the bottom. The content loses one point on each side, 200 - 2 =
    // 198, and in height the header and the bottom border, 100 - 24 - 1 = 75.
    EXPECT_EQ(layout.frames(std::nullopt, false, std::nullopt).content, QRectF(1, 1, 198, 75));
    // The side borders take the whole 76 below the header; the bottom one runs between them, from
    // 1 to 199, so the corners are covered once.
    const auto borders = layout.borders(layout.contentBelowHeader(24));
    EXPECT_EQ(*borders.left, QRectF(0, 0, 1, 76));
    EXPECT_EQ(*borders.right, QRectF(199, 0, 1, 76));
    EXPECT_EQ(*borders.bottom, QRectF(1, 0, 198, 1));
    EXPECT_EQ(borders.fill, QRectF(1, 1, 198, 75));
    // A scrolled sub-view in takes its strip and the separator's off the bottom; a fixed one its height off the top.
    layout.separatorHeight = 2;
    // The strip of 20 and the separator of 2 lift the content from 1 to 23. Its height is 75 - 22
    // - 10 = 43, and the fixed part sits on top of it at 23 + 43 = 66.
    const auto frames = layout.frames(QRectF(1, 1, 198, 20), true, 10.0);
    EXPECT_EQ(frames.content, QRectF(1, 23, 198, 43));
    EXPECT_EQ(*frames.fixed, QRectF(1, 66, 198, 10));
    // Scrolled out, the strip keeps its size and lies from -20 to 0, just under the view's lower
    // edge.
    EXPECT_EQ(*layout.frames(QRectF(1, 1, 198, 20), false, std::nullopt).scrolled, QRectF(1, -20, 198, 20));

    const double header = ZUVGK2TitleView::headerHeight();
    // With a header of no height the checks below could not tell whether room is kept for it.
    ASSERT_GT(header, 0);
    ZUVGK2TitleView view;
    view.resize(200, 100);
    view.leftContentBorder = view.rightContentBorder = view.bottomContentBorder = true;
    auto *content = new QWidget;
    // An odd little rectangle that no layout would produce, so that a layout run too early is
    // noticed.
    content->setGeometry(3, 4, 5, 6);
    view.addSubview(content); // not laid out before it is awoken
    EXPECT_EQ(content->geometry(), QRect(3, 4, 5, 6));
    view.awakeFromNib();
    // Widget coordinates count from the top: the content starts under the header and ends one
    // point above the bottom for the border, so its height is 100 - 1 less the header.
    EXPECT_EQ(content->geometry(), QRect(1, int(header), 198, 99 - int(header)));

    // Style 2: no header artwork, yet the header stays free of sub-views; index 3 fills nothing.
    view.setStyle(2);
    view.setBackgroundIndex(3);
    // No background is expressed by an invalid colour and a null image together; a caller has to
    // check both.
    EXPECT_FALSE(view.backgroundColor().isValid());
    EXPECT_EQ(view.backgroundImage(), nullptr);
    // Without artwork the borders run the whole height.
    QImage picture = drawingOf(view);
    // Columns 1 to 198 and rows 0 to 98, which is the view without its three borders.
    EXPECT_TRUE(allTransparent(picture, QRect(1, 0, 198, 99)));
    EXPECT_EQ(picture.pixel(0, 5), zuvGK2Color_viewBorderLeft.rgb());
    EXPECT_EQ(picture.pixel(199, 50), zuvGK2Color_viewBorderRight.rgb());
    EXPECT_EQ(picture.pixel(100, 99), zuvGK2Color_viewBorderBottom.rgb());
    view.show();
    view.resize(200, 120);
    QApplication::processEvents();
    // The view is now 120 high, so the content grows by the same 20 points; 119 is the height
    // without the bottom border.
    EXPECT_EQ(content->geometry(), QRect(1, int(header), 198, 119 - int(header)));
    // Index 0 fills with the window background; style 0 draws the header.
    view.setStyle(0);
    view.setBackgroundIndex(0);
    picture = drawingOf(view);
    EXPECT_EQ(picture.pixel(100, 60), ZUVGUIKit2::windowBackgroundColor().rgb());
    EXPECT_FALSE(allTransparent(picture, QRect(0, 0, 200, int(header))));
    view.setBackgroundIndex(5);
    // With an image as background the view must not claim to be opaque, or Qt would not paint what
    // lies behind it.
    EXPECT_FALSE(view.isOpaque());
    EXPECT_EQ(view.backgroundImage(), &zuvGK2Image_sunkenBackground);

    // The scrolled sub-view slides in; a second toggle meanwhile does nothing.
    view.setBackgroundIndex(0);
    auto *panel = new Notified(&view);
    // A child of the panel, there to show that the calls reach views nested inside the scrolled
    // one too.
    auto *inner = new Notified(panel);
    panel->setGeometry(1, 90, 198, 30);
    view.setScrolledSubView(panel);
    // Before awakeFromNib() this is the panel's own height. After it the separator's height is
    // included, so the value depends on when it is asked.
    EXPECT_EQ(view.scrolledSubViewHeight(), 30);
    view.awakeFromNib();
    const double separator = zuvGK2Image_horizontalSeparator.height();
    EXPECT_EQ(view.scrolledSubViewHeight(), 30 + separator);
    EXPECT_GE(panel->y(), 120); // out: below the view
    view.show();
    view.toggleScrolledSubView();
    // The slide has only begun, yet hasScrolledInView() is already true: it tells where the panel
    // is going, and isScrolling() whether it has arrived.
    EXPECT_TRUE(view.isScrolling());
    EXPECT_TRUE(view.hasScrolledInView());
    view.toggleScrolledSubView();
    // Had the second toggle been accepted, the direction would have turned and this would be
    // false.
    EXPECT_TRUE(view.hasScrolledInView());
    waitForSlide(view);
    // In widget coordinates the panel ends above the bottom border: 120 - 1 - 30 = 89.
    EXPECT_EQ(panel->geometry(), QRect(1, 89, 198, 30));
    // The content gives up the panel's 30 and the separator, and keeps its top edge under the
    // header.
    EXPECT_EQ(content->geometry(), QRect(1, int(header), 198, 119 - int(header) - 30 - int(separator)));
    EXPECT_EQ(panel->log, (std::vector<std::string>{"will scroll in", "scrolled in"}));
    EXPECT_EQ(inner->log, panel->log);
    view.toggleScrolledSubView();
    EXPECT_FALSE(view.hasScrolledInView());
    waitForSlide(view);
    // The call for scrolling out is checked after the wait, when the slide has ended.
    EXPECT_EQ(panel->log.back(), "scrolled out");
    EXPECT_EQ(content->geometry(), QRect(1, int(header), 198, 119 - int(header)));

    // A view that goes while its sub-view slides takes the slide with it.
    {
        // On the heap, so that it can be deleted in the middle of the slide.
        auto *going = new ZUVGK2TitleView;
        going->resize(200, 100);
        going->addSubview(new QWidget);
        auto *sliding = new QWidget(going);
        sliding->setGeometry(0, 70, 200, 30);
        going->setScrolledSubView(sliding);
        going->awakeFromNib();
        going->show();
        going->scrollInSubView();
        ASSERT_TRUE(going->isScrolling());
        // One short round of events, so that the slide is under way when the view goes.
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        delete going;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 600) QApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    // resizeType 1: sub-views stay where they are.
    ZUVGK2TitleView fixed;
    // With resizeType 1 neither awaking, nor a new sub-view, nor a resize may touch the geometry
    // of the one already there.
    fixed.resizeType = 1;
    fixed.resize(200, 100);
    auto *kept = new QWidget(&fixed);
    kept->setGeometry(5, 6, 7, 8);
    fixed.awakeFromNib();
    fixed.addSubview(new QWidget);
    fixed.resize(300, 200);
    EXPECT_EQ(kept->geometry(), QRect(5, 6, 7, 8));
}

// ---- calendars ----

struct DayLog : ZUVGK2DatePickerCustomDelegate {
    // Dates in the order the calendar reported them; its size also shows that a click reported
    // nothing.
    std::vector<Date> days;
    void zuvDatePicker(ZUVGK2DatePickerCustom &, const Date &date) override { days.push_back(date); }
};

// The widget point of a grid cell's middle.
QPointF cellMiddle(const ZUVGK2DatePickerCustom &calendar, int column, int row) {
    // The grid counts from the bottom as the layers do, so the calendar's height is needed to turn
    // the rectangle over for a mouse event.
    return zuv::gui::MonthGrid::toQt(calendar.grid().cellRect(column, row), calendar.height()).center();
}

void calendarDark() {
    using zuv::gui::MonthGrid;
    // Monday the 1st (February 2016) stands top-left; Sunday the 1st (May 2016) after six April days.
    EXPECT_EQ(MonthGrid::firstDate(2016y / February / 17), 2016y / February / 1d);
    // 1 May 2016 is a Sunday, the last column, so the six days from 25 April come before it.
    EXPECT_EQ(MonthGrid::firstDate(2016y / May / 31), 2016y / April / 25d);
    // 1 January 2016 is a Friday, so the first row goes back four days, over the turn of the year.
    EXPECT_EQ(MonthGrid::firstDate(2016y / January / 1), 2015y / December / 28d);
    // The grid has 6 rows of 7 days, so 41 is the last index: 28 December and 41 days more is 7
    // February.
    EXPECT_EQ(MonthGrid::datesForMonth(2016y / January / 9)[41], 2016y / February / 7d);
    EXPECT_EQ(MonthGrid::monthTitle(2016y / January / 9), "January 2016");
    EXPECT_EQ(MonthGrid::headerForDayOfWeek(0), "So");
    // Days run from 0 to 6; 7 is past the end and gives an empty title.
    EXPECT_EQ(MonthGrid::headerForDayOfWeek(7), "");
    // Days of the week count from Sunday, columns from Monday: (0 + 6) % 7 is 6 for Sunday and (3
    // + 6) % 7 is 2 for Wednesday.
    EXPECT_EQ(MonthGrid::columnForDayOfWeek(0), 6);
    EXPECT_EQ(MonthGrid::columnForDayOfWeek(3), 2);
    // February has no 31st, so the day is cut to the month's last, the 29th in a leap year.
    EXPECT_EQ(MonthGrid::addMonths(2016y / January / 31, 1), 2016y / February / 29d);

    ZUVGK2DatePickerCustom calendar;
    calendar.resize(200, 200);
    calendar.awakeFromNib(2016y / January / 5);
    // The date passed in serves as today and as the first selection.
    EXPECT_EQ(calendar.selectedDate(), 2016y / January / 5d);
    // The cells have no dates until the calendar has been drawn once; after the grab below the
    // same call gives 28 December.
    EXPECT_FALSE(calendar.displayedDate(0, 0).has_value());

    // Today and the selection on one cell: today's ring over the selection's fill.
    const QRectF cell = MonthGrid::toQt(calendar.grid().cellRect(1, 1), calendar.height()); // 5 January 2016
    // The mark stands on the lower edge of the cell, so its top is found from its height.
    const int markTop = int(cell.bottom()) - zuvGK2Image_calendarMonthToday.height();
    // Two points in one row of the mark: one column in lies on today's ring, three columns in lies
    // on the selection's fill.
    const QPoint ring(int(cell.x()) + 1, markTop + 9), inside(int(cell.x()) + 3, markTop + 9);
    const QImage both = calendar.grab().toImage();
    EXPECT_EQ(calendar.displayedDate(0, 0), 2015y / December / 28d);
    // The year is 2015 on purpose, while the calendar shows January 2016.
    calendar.setSelectedDate(2015y / January / 7); // day and month only: 7 January 2016 is marked
    const QImage todayOnly = calendar.grab().toImage();
    // The marks over the calendar's own drawing without them, in either order.
    calendar.awakeFromNib(2016y / March / 1);
    // Today and the selection are both 1 March now. January's grid ends on 7 February, so neither
    // mark is drawn.
    calendar.setBaseDate(2016y / January / 1);
    const QImage neither = calendar.grab().toImage();
    // Puts the two marks in the given order over a copy of the bare cell, day number included, at
    // the place where the calendar would draw them.
    auto marks = [&](const QImage &first, const QImage &second) {
        QImage image = neither.copy(int(cell.x()), markTop, first.width(), first.height())
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        p.drawImage(0, 0, first);
        p.drawImage(0, 0, second);
        return image;
    };
    const QImage todayLast = marks(zuvGK2Image_calendarMonthSelected, zuvGK2Image_calendarMonthToday);
    const QImage selectedLast = marks(zuvGK2Image_calendarMonthToday, zuvGK2Image_calendarMonthSelected);
    const QPoint inMark(1, 9), insideMark(3, 9);
    // If both orders gave the same colour on the ring, the next check would pass whichever mark
    // was on top.
    ASSERT_NE(todayLast.pixel(inMark), selectedLast.pixel(inMark));
    EXPECT_EQ(both.pixel(ring), todayLast.pixel(inMark));
    EXPECT_EQ(both.pixel(inside), todayLast.pixel(insideMark));
    // The selection has moved to the 7th, so its fill must be gone from the 5th.
    EXPECT_NE(todayOnly.pixel(inside), both.pixel(inside));
    const QRectF seventh = MonthGrid::toQt(calendar.grid().cellRect(3, 1), calendar.height());
    const QPoint seventhInside(int(seventh.x()) + 3, int(seventh.bottom()) - zuvGK2Image_calendarMonthToday.height() + 9);
    // The fill has the same colour on the 7th, which is 28 December and 10 days: column 3, row 1.
    EXPECT_EQ(todayOnly.pixel(seventhInside), both.pixel(inside));

    // Shown and painted: clicks and the paintings they cause.
    calendar.awakeFromNib(2016y / January / 5);
    calendar.show();
    // Gets the first painting done before the counter is installed, so that the count starts from
    // 0.
    QApplication::processEvents();
    DayLog days;
    calendar.setDelegate(&days);
    PaintCounter paints;
    calendar.installEventFilter(&paints);

    // setSelectedDate alone moves nothing.
    calendar.setSelectedDate(2016y / January / 20);
    QApplication::processEvents();
    // Setting the date stores it but asks for no painting; whoever calls it has to see to that.
    EXPECT_EQ(paints.paints, 0);

    // A day of the shown month: the delegate hears, nothing is redrawn.
    click(calendar, cellMiddle(calendar, 2, 2), true, false); // 13 January
    QApplication::processEvents();
    EXPECT_EQ(days.days, std::vector<Date>{2016y / January / 13d});
    EXPECT_EQ(calendar.baseDate(), 2016y / January / 5d);
    // The click is reported but not taken over: the selection is still the 20th, and changing it
    // is left to the delegate.
    EXPECT_EQ(calendar.selectedDate(), 2016y / January / 20d);
    EXPECT_EQ(paints.paints, 0);

    // The title's middle does nothing.
    const QRectF title = MonthGrid::toQt(calendar.grid().titleRow(), calendar.height());
    click(calendar, title.center(), true, false);
    QApplication::processEvents();
    EXPECT_EQ(days.days.size(), 1u);
    EXPECT_EQ(paints.paints, 0);

    // The 2nd of the next month in the last row: the delegate hears and the month turns.
    click(calendar, cellMiddle(calendar, 1, 5), true, false);
    QApplication::processEvents();
    EXPECT_EQ(days.days.back(), 2016y / February / 2d);
    // The clicked day becomes the new base date, not merely the first of its month.
    EXPECT_EQ(calendar.baseDate(), 2016y / February / 2d);
    EXPECT_GT(paints.paints, 0);
    EXPECT_EQ(calendar.displayedDate(0, 0), 2016y / February / 1d);

    // The title's zones turn the month back and on.
    click(calendar, QPointF(title.x() + 3, title.center().y()), true, false);
    // Turning by the title goes a whole month each way and keeps the day: 2 February, 2 January, 2
    // February.
    EXPECT_EQ(calendar.baseDate(), 2016y / January / 2d);
    click(calendar, QPointF(title.right() - 3, title.center().y()), true, false);
    EXPECT_EQ(calendar.baseDate(), 2016y / February / 2d);
    // Below the grid's hit area, or right of the seventh column: nothing.
    click(calendar, QPointF(calendar.width() - 1, cellMiddle(calendar, 0, 3).y()), true, false);
    // Still the 13 January and the 2 February from above: turning the month by the title was not
    // reported either.
    EXPECT_EQ(days.days.size(), 2u);
}

// Renders the button's icon at the size it is shown in. The fixed format matters because images of
// different formats never compare equal.
QImage iconImage(QAbstractButton *button) {
    return button->icon().pixmap(button->iconSize()).toImage().convertToFormat(QImage::Format_ARGB32);
}

void datePickerDark() {
    ZUVGK2DatePicker picker;
    ASSERT_NE(picker.kitCell(), nullptr);
    EXPECT_FALSE(picker.kitCell()->bezeled || picker.kitCell()->bordered);
    EXPECT_FALSE(picker.hasFrame());
    EXPECT_TRUE(picker.calendarPopup());
    QCalendarWidget *calendar = picker.calendarWidget();
    ASSERT_NE(calendar, nullptr);
    // These are the object names Qt gives the two arrows inside its calendar. They are not part of
    // its public interface, so both pointers are checked before use.
    auto *previous = calendar->findChild<QToolButton *>("qt_calendar_prevmonth");
    auto *next = calendar->findChild<QToolButton *>("qt_calendar_nextmonth");
    ASSERT_TRUE(previous && next);
    // Must be read before calendar() is called, since that call inverts the icons in place.
    const QImage previousBefore = iconImage(previous), nextBefore = iconImage(next);
    ASSERT_FALSE(previousBefore.isNull());
    for (int asked = 0; asked < 3; ++asked) picker.calendar();
    ZUVGK2DatePickerCell &cell = *picker.kitCell();
    // One flag per button records that it has been inverted, so asking for the calendar again does
    // not turn the icon back.
    EXPECT_TRUE(cell.didInvertLeftArrow && cell.didInvertRightArrow && cell.didInvertHomeButton);
    EXPECT_EQ(iconImage(previous), zuv::gk2::invertedImage(previousBefore).convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(iconImage(next), zuv::gk2::invertedImage(nextBefore).convertToFormat(QImage::Format_ARGB32));
    // Asking the cell for the button is one more chance to invert it; it returns the same button
    // and leaves the icon as it is.
    EXPECT_EQ(cell.retreatMonthButton(*calendar), previous);
    EXPECT_EQ(iconImage(previous), zuv::gk2::invertedImage(previousBefore).convertToFormat(QImage::Format_ARGB32));
    EXPECT_NE(cell.returnToHomeMonthButton(*calendar), nullptr);
    EXPECT_EQ(calendar->weekdayTextFormat(Qt::Sunday).foreground().color(), zuvGK2Color_controlText);
    // The strategy is a set of bits, so only this one is tested and others may be set.
    EXPECT_TRUE(calendar->font().styleStrategy() & QFont::NoSubpixelAntialias);
}

void datePickerNativeDark() {
    ZUVGK2DatePicker picker;
    EXPECT_EQ(picker.kitCell(), nullptr);
    QCalendarWidget *calendar = picker.calendarWidget();
    auto *previous = calendar->findChild<QToolButton *>("qt_calendar_prevmonth");
    const QImage before = iconImage(previous);
    picker.calendar();
    // In the native situation the calendar is handed out with its icons untouched.
    EXPECT_EQ(iconImage(previous), before);
    ZUVGK2DatePickerCell cell;
    EXPECT_TRUE(cell.isNative());
    bool flag = false;
    cell.invertedCell(previous, flag);
    // A native cell does no inverting, and it must not set the flag for work it did not do.
    EXPECT_FALSE(flag);
}

const std::map<std::string, std::function<void()>> &childCases() {
    // A function-local static is built on the first call and lasts until the program ends, so the
    // reference returned stays valid. The keys are the names in the test's Values list at the end,
    // so a new case needs an entry in both.
    static const std::map<std::string, std::function<void()>> cases{
        {"segmentsDark", segmentsDark},       {"segmentsNativeDark", segmentsNativeDark},
        {"containersDark", containersDark},   {"containersLight", containersLight},
        {"containersNativeDark", containersNativeDark}, {"titleViewDark", titleViewDark},
        {"calendarDark", calendarDark},       {"datePickerDark", datePickerDark},
        {"datePickerNativeDark", datePickerNativeDark}};
    return cases;
}

} // namespace

// Runs in a child process only: the case comes from the environment.
TEST(ContainersChild, DISABLED_Case) {
    // The DISABLED_ prefix keeps the case out of an ordinary run of this program; it runs only
    // when disabled tests are asked for as well.
    zuv::gk2test::runChildCase("ZUV_GK2_CONTAINERS_CASE", childCases(), [] { ZUVGUIKit2::enterGUIKit2(); });
}

class Containers : public ::testing::TestWithParam<std::string> {};

TEST_P(Containers, InTheirThemeSituation) {
    const std::string &name = GetParam();
    // The name does two jobs: it selects the function in the child's map, and storedForSituation()
    // derives the child's stored settings from it. Renaming a case can therefore change the theme
    // it runs in.
    zuv::gk2test::expectChildPasses("ContainersChild.DISABLED_Case", "ZUV_GK2_CONTAINERS_CASE", name,
                                    zuv::gk2test::storedForSituation(name));
}

// The last argument uses each parameter as the name of its test, so the names must be unique and
// contain only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Situations, Containers,
                         ::testing::Values("segmentsDark", "segmentsNativeDark", "containersDark", "containersLight",
                                           "containersNativeDark", "titleViewDark", "calendarDark", "datePickerDark",
                                           "datePickerNativeDark"),
                         [](const auto &info) { return info.param; });
