/*
 * Builds a fixed-size page of segmented controls, title views, tab views and swipe buttons in
 * several styles and states. Small helpers each make one widget on the page and return it, so the
 * page's constructor can still change it, as it does to disable some. Images, fonts and colours
 * come from the shared skin. The title views start sliding as they are made, so the constructor
 * runs the event loop until they rest or five seconds pass, and a picture of the page then shows
 * their end state.
 */
#include "guikit/ZUVGUIResources.h"
#include "guikit/gallery/ZUVGalleryPages.h"
#include "guikit/ZUVSegmentedControl.h"
#include "guikit/ZUVSwipeButton.h"
#include "guikit/ZUVTabView.h"
#include "guikit/ZUVTitleView.h"
#include "platform/base/ZUVValue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QWidget>

namespace {

ZUVGUIResources &skin() { return ZUVGUIResources::sharedResources(); }

// A plain pane that fills itself with a colour and names itself.
class Pane : public QWidget {
  public:
    Pane(QWidget *parent, QColor fill, QString text) : QWidget(parent), fill_(fill), text_(std::move(text)) {}

  protected:
    // The fill goes first and the text over it. With a transparent fill, as the content pane has,
    // whatever lies behind the pane stays visible around the text.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), fill_);
        const zuv::gui::TextAttributes text = ZUVGUIResources::stringAttributesWithFont(
            skin().fontOfSize("standardtext"), skin().colors().text2(), skin().textAlignCenter());
        zuv::gui::drawVerticallyCenteredInRect(p, text_, QRectF(rect()), text);
    }

  private:
    QColor fill_;
    QString text_;
};

// Four transport segments: the second pressed, the last disabled.
ZUVSegmentedControl *transport(QWidget *page, int64_t style, QPoint at) {
    auto *control = new ZUVSegmentedControl(page);
    const char *icons[] = {"Backwards2", "Play", "Forwards2", "Eject"};
    // The first segment has no separator and the other three have one each, so the four segments
    // carry three separators.
    const uint64_t flags[] = {ZUVSegmentLeftEnd | ZUVSegmentJoinedRight, ZUVSegmentSeparator,
                              ZUVSegmentSeparator, ZUVSegmentSeparator | ZUVSegmentRightEnd};
    ZUVSegmentedControl::Segments segments;
    for (int i = 0; i < 4; ++i) {
        auto segment = ZUVSegmentedCell::create();
        segment->setWidth(40);
        // The pressed flag is added to the segment's own flags: segment 1 gets separator and
        // pressed, the others keep their table entry. The cast gives both branches of the
        // conditional the same 64-bit type.
        segment->setFlags(flags[i] | (i == 1 ? uint64_t(ZUVSegmentPressed) : 0));
        segment->setEnabled(i != 3);
        segment->setIconImage(skin().bitmapWithName(icons[i]));
        segments.push_back(segment);
    }
    segments[1]->setAltIconImage(skin().bitmapWithName("Pause"));
    control->setSegments(segments);
    control->setStyle(style);
    control->setEnabled(true);
    // The width is the sum of the segments, 4 * 40 = 160; change it together with the segment
    // width or count.
    control->setGeometry(QRect(at, QSize(160, 24)));
    return control;
}

// A radio-button group of three titles with the first pressed. The segments themselves stay
// enabled; the parameter switches the control as a whole.
ZUVSegmentedControl *titled(QWidget *page, QPoint at, bool enabled) {
    auto *control = new ZUVSegmentedControl(page);
    ZUVSegmentedControl::Segments segments;
    const char *titles[] = {"List", "Grid", "Flow"};
    const uint64_t flags[] = {ZUVSegmentLeftEnd, ZUVSegmentSeparator, ZUVSegmentSeparator | ZUVSegmentRightEnd};
    for (int i = 0; i < 3; ++i) {
        auto segment = ZUVSegmentedCell::create();
        segment->setWidth(56);
        segment->setFlags(flags[i] | (i == 0 ? uint64_t(ZUVSegmentPressed) : 0));
        segment->setEnabled(true);
        segment->setTitle(titles[i]);
        segments.push_back(segment);
    }
    control->setSegments(segments);
    control->setRadioButtons(true);
    control->setStyle(1);
    control->setEnabled(enabled);
    // Again the sum of the segments: 3 * 56 = 168.
    control->setGeometry(QRect(at, QSize(168, 24)));
    return control;
}

// A title view with a content pane, a fixed pane along its top and a scrolled pane, shown.
ZUVTitleView *titleView(QWidget *page, QRect frame, uint64_t style, uint64_t background, bool borders) {
    auto *view = new ZUVTitleView(page);
    view->setGeometry(frame);
    view->setStyle(style);
    view->setBackgroundIndex(background);
    view->setLabel(style == 0 ? "Library" : "On air");
    view->setRightLabel(style == 0 ? "12 items" : "Channel 1");
    view->setTextMargin(8u);
    // Image borders and content borders are opposites here: a view shows either the one kind or
    // the other, depending on the flag.
    view->setLeftImageBorder(!borders);
    view->setRightImageBorder(!borders);
    view->setLeftContentBorder(borders);
    view->setRightContentBorder(borders);
    view->setBottomContentBorder(borders);
    // Handed over just as a child of the view: no setter names it and it gets no geometry here,
    // unlike the two panes below.
    new Pane(view, Qt::transparent, "Content");
    auto *fixed = new Pane(view, skin().colors().background3(), "Fixed");
    fixed->setGeometry(0, 0, frame.width(), 24);
    view->setFixedSubView(fixed);
    auto *preview = new Pane(view, skin().colors().background6(), "Preview");
    // Starts on the bottom 50 points of the view: for a frame 190 high, y runs from 140 to 190.
    preview->setGeometry(0, frame.height() - 50, frame.width(), 50);
    view->setScrolledSubView(preview);
    // Called by hand because the view is made in code, not loaded from an interface file. It comes
    // after the panes are set and before the slide starts.
    view->awakeFromNib();
    // Starts the slide and returns; the page's constructor waits for its end through
    // isScrolling().
    view->scrollInSubView();
    return view;
}

ZUVTabView *tabView(QWidget *page, QRect frame, int64_t selected) {
    auto *view = new ZUVTabView(page);
    ZUVTabView::Tabs tabs;
    // Tags run from 1 to 4 in the order of the titles.
    int tag = 1;
    for (const char *title : {"Clips", "Graphics", "Audio", "Events"}) {
        auto tab = ZUVTabButton::create();
        tab->setTitle(title);
        tab->setTag(tag++);
        tabs.push_back(tab);
    }
    view->setTabs(tabs);
    view->setBackgroundIndex(3);
    view->setMarginY(1);
    view->setGeometry(frame);
    // Runs once tabs, margin and frame are set, so the layout works from their final values.
    view->layoutTabs();
    view->setSelectedTab(selected);
    return view;
}

// A swipe button as an interface file makes it: images from the main bundle, state as archived.
ZUVSwipeButton *swipe(QWidget *page, QRect frame, int64_t type, int64_t state) {
    // Stands in for the archive of an interface file: the button takes its images by name, its
    // type and its state from these keys through the coder. The dictionary must be complete before
    // the button is constructed.
    zuv::Value archive{zuv::Value::Dictionary{}};
    archive["image1Name"] = type == 0 ? "SwipeTrackOff.png" : "SwipeStripBackground.png";
    archive["image2Name"] = type == 0 ? "SwipeTrackOn.png" : "SwipeStrip.png";
    archive["image3Name"] = type == 0 ? "SwipeKnob.png" : "SwipeStripMask.png";
    archive["buttonType"] = type;
    archive["state"] = state;
    archive["animationDuration"] = 0.2;
    archive["enabled"] = true;
    auto *button = new ZUVSwipeButton(zuv::gui::Coder(archive), page);
    button->setGeometry(frame);
    button->awakeFromNib();
    return button;
}

class BarsPage : public QWidget {
  public:
    BarsPage() {
        setFixedSize(940, 470);
        // Styles 0 to 3 stand at x = 20, 200, 380 and 560; the disabled control on the next line
        // continues the step of 180 at 740.
        for (int style = 0; style < 4; ++style) transport(this, style, QPoint(20 + style * 180, 20));
        transport(this, 0, QPoint(740, 20))->setEnabled(false);
        titled(this, QPoint(20, 56), true);
        titled(this, QPoint(200, 56), false);

        // Kept in a list so that the wait below can poll them.
        std::vector<ZUVTitleView *> titleViews{titleView(this, QRect(20, 100, 280, 190), 0, 0, true),
                                               titleView(this, QRect(320, 100, 280, 190), 1, 5, false),
                                               titleView(this, QRect(620, 100, 300, 190), 0, 4, true)};
        // The slides end before the page shows.
        QElapsedTimer clock;
        clock.start();
        // True while at least one view still slides. The wait has to process events, since the
        // application's own loop does not run during this constructor; the clock ends it after
        // five seconds even if a slide never finishes.
        auto sliding = [&] {
            for (auto *view : titleViews)
                if (view->isScrolling()) return true;
            return false;
        };
        while (sliding() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

        // Three bars at x = 20, 330 and 640, with 0, 2 and 3 as the selected tab.
        for (int i = 0; i < 3; ++i) tabView(this, QRect(20 + i * 310, 320, 290, 24), i == 0 ? 0 : i == 1 ? 2 : 3);

        // Both types in both states, then one of type 0 that is switched on and disabled.
        swipe(this, QRect(20, 380, 60, 24), 0, 0);
        swipe(this, QRect(100, 380, 60, 24), 0, 1);
        swipe(this, QRect(180, 380, 80, 24), 1, 0);
        swipe(this, QRect(280, 380, 80, 24), 1, 1);
        swipe(this, QRect(380, 380, 60, 24), 0, 1)->setEnabled(false);
    }

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), skin().colors().background2());
    }
};

} // namespace

QWidget *makeBarsPage() { return new BarsPage; }
