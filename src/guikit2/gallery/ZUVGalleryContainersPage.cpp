/*
 * Builds one gallery page of sample container widgets, each block a caption followed by widgets at
 * absolute pixel positions. The helpers each create one widget as a child of the page and finish
 * its setup, so makeContainersPage only chooses the variants and where they stand. No layout
 * manager is involved: changing a size here means checking by hand that the neighbours and the 760
 * by 560 page still have room. The content is fixed, including the calendar's dates, so repeated
 * builds ask for the same picture.
 */
#include "guikit2/gallery/ZUVGalleryContainersPage.h"

#include "guikit2/ZUVGK2Containers.h"
#include "guikit2/ZUVGK2DatePicker.h"
#include "guikit2/ZUVGK2SegmentedControl.h"
#include "guikit2/ZUVGK2TitleView.h"
#include "guikit2/gallery/ZUVGalleryPages.h"

#include <QLabel>

namespace {

ZUVGK2SegmentedControl *segments(QWidget *page, int style, int x, int y) {
    auto *control = new ZUVGK2SegmentedControl(page);
    control->setSegmentStyle(style);
    control->setSegmentCount(4);
    // Four labels for the segment count of 4; the array, the count and the loop bound must change
    // together.
    const char *labels[] = {"Program", "Preview", "Clean", "Key"};
    for (int i = 0; i < 4; ++i) control->setLabel(labels[i], i);
    control->setSelected(true, 1);
    control->setEnabled(false, 3);
    // The capsule is 5 pixels taller. The page places it 2 pixels higher (30 against 32), so the
    // middles nearly agree: 44.5 and 44.
    control->setGeometry(x, y, 320, style == ZUVGK2SegmentStyleCapsule ? 29 : 24);
    return control;
}

ZUVGK2SplitView *splitView(QWidget *page, Qt::Orientation orientation, int divider, int x, int y) {
    auto *split = new ZUVGK2SplitView(orientation, page);
    // Two different background types make the panes, and so the divider between them, easy to tell
    // apart.
    for (int type : {0, 2}) {
        auto *pane = new ZUVGK2BackgroundView;
        pane->setBackgroundType(type);
        split->addWidget(pane);
    }
    split->setHandleWidth(divider);
    split->setGeometry(x, y, 160, 96);
    // One entry for each pane added above. Equal values ask for an even split, also in the
    // vertical case, where 80 + 80 exceeds the height of 96.
    split->setSizes({80, 80});
    return split;
}

ZUVGK2TitleView *titleView(QWidget *page, uint64_t style, const QString &label, bool borders, int x, int y) {
    auto *view = new ZUVGK2TitleView(page);
    view->setGeometry(x, y, 200, 100);
    view->setStyle(style);
    view->setLabel(label);
    view->setRightLabel("3 items");
    view->setTextMargin(6);
    view->leftContentBorder = view->rightContentBorder = view->bottomContentBorder = borders;
    view->setBackgroundIndex(borders ? 0 : 6);
    view->addSubview(new QWidget);
    view->awakeFromNib();
    return view;
}

} // namespace

QWidget *makeContainersPage() {
    auto *page = new ZUVGK2View;
    page->setFixedSize(760, 560);

    new GalleryCaption(page, "segmented controls: capped and capsule; one selected, one disabled", 16, 8);
    segments(page, ZUVGK2SegmentStyleRounded, 16, 32);
    segments(page, ZUVGK2SegmentStyleCapsule, 376, 30);

    new GalleryCaption(page, "a tab view; split views with thin and thick dividers", 16, 72);
    auto *tabs = new ZUVGK2TabView(page);
    for (const char *title : {"Schedule", "Devices", "Logs"}) tabs->addTab(new ZUVGK2BackgroundView, title);
    tabs->setGeometry(16, 96, 300, 120);
    splitView(page, Qt::Horizontal, 1, 336, 96);
    splitView(page, Qt::Vertical, 5, 512, 96);

    new GalleryCaption(page, "background views 0 to 5", 16, 228);
    // With a step of 120 and a width of 108 the gaps are 12; the last view ends at 16 + 600 + 108
    // = 724, inside the page.
    for (int type = 0; type < 6; ++type) {
        auto *background = new ZUVGK2BackgroundView(page);
        background->setBackgroundType(type);
        background->setGeometry(16 + type * 120, 252, 108, 48);
    }

    new GalleryCaption(page, "title views: both headers; borders, sunken", 16, 312);
    titleView(page, 0, "Channels", true, 16, 336);
    titleView(page, 1, "On air", false, 232, 336);

    new GalleryCaption(page, "calendar: today the 5th, the 14th selected", 448, 312);
    auto *calendar = new ZUVGK2DatePickerCustom(page);
    // The current day is passed in rather than taken from the clock, so the calendar looks the
    // same whenever the page is built.
    calendar->awakeFromNib(std::chrono::year(2016) / std::chrono::January / 5);
    calendar->setSelectedDate(std::chrono::year(2016) / std::chrono::January / 14);
    calendar->setGeometry(448, 336, 169, 200);
    return page;
}
