// ZUVDatePicker: a small self-drawn month calendar on the skin's
// "CalendarMonthBackground": the month and year with previous- and
// next-month areas at either end, the week-day abbreviations, and six weeks
// of seven days from Monday, with the skin's marks for today and the
// selected day. A clicked day goes to the delegate; a day of a neighbouring
// month also turns the calendar there. The geometry and dates are
// zuv::gui::MonthGrid's.
#pragma once

#include "guikit/ZUVBaseView.h"
#include "platform/gui/ZUVMonthGrid.h"

#include <array>
#include <optional>

class ZUVDatePicker;

class ZUV_EXPORT ZUVDatePickerDelegate {
  public:
    virtual ~ZUVDatePickerDelegate();
    virtual void zuvDatePicker(ZUVDatePicker *picker, const zuv::gui::MonthGrid::Date &selectedDate) = 0;
};

class ZUV_EXPORT ZUVDatePicker : public ZUVBaseView {
    Q_OBJECT
  public:
    using Date = zuv::gui::MonthGrid::Date;

    explicit ZUVDatePicker(QWidget *parent = nullptr);
    explicit ZUVDatePicker(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
    ~ZUVDatePicker() override;

    // Base, selected and today's date become the current date.
    Q_INVOKABLE void awakeFromNib() override;

    // Plain properties: setting them does not redisplay.
    Date baseDate() const { return baseDate_; }
    void setBaseDate(Date date) { baseDate_ = date; }
    Date selectedDate() const { return selectedDate_; }
    void setSelectedDate(Date date) { selectedDate_ = date; }
    Date todaysDate() const { return todaysDate_; }
    void setTodaysDate(Date date) { todaysDate_ = date; }

    // The date of a drawn cell (column from the left, row from the top); none before the first drawing.
    const std::optional<Date> &displayedDate(int column, int row) const {
        return displayedDates_[size_t(row * zuv::gui::MonthGrid::columns + column)];
    }
    void releaseDates() { displayedDates_.fill(std::nullopt); }

    static std::string headerForDayOfWeek(int dayOfWeek) { return zuv::gui::MonthGrid::headerForDayOfWeek(dayOfWeek); }
    static int columnForDayOfWeek(int dayOfWeek) { return zuv::gui::MonthGrid::columnForDayOfWeek(dayOfWeek); }
    // The row whose middle lies y points below the top (y upwards, as the grid's).
    QRectF rowRectangleAtY(double y) const { return grid().rowRectangleAtY(y); }
    // The skin font's line height and 4 points.
    static double rowHeight();

    ZUVDatePickerDelegate *delegate() const { return delegate_; }
    void setDelegate(ZUVDatePickerDelegate *delegate) { delegate_ = delegate; }

    // The background bitmap's size.
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

  private:
    zuv::gui::MonthGrid grid() const { return {QSizeF(size()), rowHeight()}; }

    Date baseDate_, todaysDate_, selectedDate_;
    std::array<std::optional<Date>, zuv::gui::MonthGrid::columns * zuv::gui::MonthGrid::rows> displayedDates_;
    ZUVDatePickerDelegate *delegate_ = nullptr;
};
