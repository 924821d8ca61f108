// The month calendar: the grid's first day, clicks on days, the month areas,
// clicks before the first drawing and outside the grid, and the marks of
// today and the selected day.
#include "guikit/ZUVDatePicker.h"

#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

using Date = ZUVDatePicker::Date;
using zuv::gui::MonthGrid;
using namespace std::chrono;

struct RecordingDelegate : ZUVDatePickerDelegate {
    std::vector<Date> dates;
    void zuvDatePicker(ZUVDatePicker *, const Date &date) override { dates.push_back(date); }
};

QImage rendered(QWidget &view) {
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    view.render(&image);
    return image;
}

struct Picker {
    ZUVDatePicker view;
    RecordingDelegate delegate;
    explicit Picker(Date base, int width = 169) {
        view.resize(width, 200);
        view.setBaseDate(base);
        view.setSelectedDate(base);
        view.setTodaysDate(base);
        view.setDelegate(&delegate);
    }
    // The cell's rectangle in the widget.
    QRectF cell(int column, int row) const {
        return MonthGrid::toQt(MonthGrid(QSizeF(view.size()), ZUVDatePicker::rowHeight()).cellRect(column, row),
                               view.height());
    }
    void click(QPointF point) { QTest::mouseClick(&view, Qt::LeftButton, {}, point.toPoint()); }
};

} // namespace

TEST(DatePicker, TheGridStartsOnTheMondayOnOrBeforeTheFirst) {
    struct Case {
        Date base, first;
    } cases[] = {
        {2024y / April / 17, 2024y / April / 1},         // starts on a Monday
        {2024y / September / 30, 2024y / August / 26},   // starts on a Sunday: six days before
        {2026y / January / 1, 2025y / December / 29},    // starts on a Thursday
    };
    for (const Case &c : cases) {
        Picker p(c.base);
        EXPECT_FALSE(p.view.displayedDate(0, 0)); // nothing drawn yet
        rendered(p.view);
        ASSERT_TRUE(p.view.displayedDate(0, 0));
        EXPECT_EQ(*p.view.displayedDate(0, 0), c.first);
        EXPECT_EQ(*p.view.displayedDate(6, 5), Date(sys_days(c.first) + days(41)));
    }
}

TEST(DatePicker, AClickOnADayReportsItAndADayOfTheNextMonthTurnsTheCalendar) {
    Picker p(2024y / April / 15);
    rendered(p.view);
    p.click(p.cell(2, 2).center()); // 17 April
    p.click(p.cell(2, 4).center()); // 1 May
    EXPECT_EQ(p.delegate.dates, (std::vector<Date>{2024y / April / 17, 2024y / May / 1}));
    EXPECT_EQ(p.view.baseDate(), 2024y / May / 1);
    // The picker leaves the selection to its delegate.
    EXPECT_EQ(p.view.selectedDate(), 2024y / April / 15);
}

TEST(DatePicker, TheMonthAreasTurnTheCalendarAcrossTheYear) {
    Picker p(2024y / January / 31);
    const QRectF title = MonthGrid::toQt(p.view.rowRectangleAtY(20), p.view.height());
    p.click(QPointF(10, title.center().y()));
    EXPECT_EQ(p.view.baseDate(), 2023y / December / 31);
    p.click(QPointF(160, title.center().y()));
    p.click(QPointF(160, title.center().y()));
    EXPECT_EQ(p.view.baseDate(), 2024y / February / 29); // the month's last day
    p.click(QPointF(80, title.center().y())); // the title itself does nothing
    EXPECT_EQ(p.view.baseDate(), 2024y / February / 29);
    EXPECT_TRUE(p.delegate.dates.empty());
}

TEST(DatePicker, ClicksWithoutADrawnCellReportNothing) {
    Picker p(2024y / April / 15, 260);
    p.click(p.cell(3, 2).center()); // before the first drawing
    EXPECT_TRUE(p.delegate.dates.empty());
    rendered(p.view);
    p.click(QPointF(1 + 7 * 24 + 10, p.cell(0, 2).center().y())); // right of the seventh column
    EXPECT_TRUE(p.delegate.dates.empty());
    p.click(p.cell(6, 2).center());
    EXPECT_EQ(p.delegate.dates, std::vector<Date>{2024y / April / 21});
}

TEST(DatePicker, TodayIsDrawnOverTheSelectedDay) {
    const Date day = 2024y / April / 17;
    Picker both(day), selected(day), today(day);
    selected.view.setTodaysDate(2024y / April / 3);
    today.view.setSelectedDate(2024y / April / 3);
    const QImage b = rendered(both.view), s = rendered(selected.view), t = rendered(today.view);
    const QRectF cell = both.cell(2, 2);
    ASSERT_EQ(*both.view.displayedDate(2, 2), day);
    // Where today's ring lies it covers the selection; below the number the selection shows.
    const QPoint ring = (cell.topLeft() + QPointF(11, 1)).toPoint(), fill = (cell.topLeft() + QPointF(11, 20)).toPoint();
    EXPECT_EQ(b.pixel(ring), t.pixel(ring));
    EXPECT_NE(b.pixel(ring), s.pixel(ring));
    EXPECT_EQ(b.pixel(fill), s.pixel(fill));
    EXPECT_NE(b.pixel(fill), t.pixel(fill));
    // The same day and month of another year is marked too.
    Picker otherYear(day);
    otherYear.view.setSelectedDate(2020y / April / 17);
    otherYear.view.setTodaysDate(2020y / April / 17);
    EXPECT_EQ(rendered(otherYear.view), b);
}
