// Two ways to pick a date in the theme's look. ZUVGK2DatePicker is Qt's date
// edit with a calendar pop-up, recoloured: no frame or background of its own,
// day numbers in the control text colour and month buttons with inverted
// icons. ZUVGK2DatePickerCustom is a self-drawn month calendar: a month title
// with previous/next zones, a Monday-first week-day header and a six-week
// grid, with marks for the selected day and today; its delegate hears of
// every clicked day. Its geometry and dates are zuv::gui::MonthGrid's.
#pragma once

#include "guikit2/ZUVGK2OverrideSets.h"
#include "platform/gui/ZUVMonthGrid.h"

#include <QDateEdit>

#include <array>
#include <optional>

class QAbstractButton;
class QCalendarWidget;

class ZUV_EXPORT ZUVGK2DatePickerCell : public zuv::gui::Cell, public ZUVGK2CellSet {
  public:
    ZUVGK2DatePickerCell();
    const zuv::gui::Cell &cellSettings() const override { return *this; }

    // The calendar's day text: every weekday in the control text colour (unless native).
    void setUpCalendarText(QCalendarWidget &calendar) const;
    // The calendar's back-to-today, next-month and previous-month buttons, their icons inverted once.
    QAbstractButton *returnToHomeMonthButton(QCalendarWidget &calendar);
    QAbstractButton *advanceMonthButton(QCalendarWidget &calendar);
    QAbstractButton *retreatMonthButton(QCalendarWidget &calendar);
    // Unless native or already done, the button's icon becomes its inverted copy; answers the button.
    QAbstractButton *invertedCell(QAbstractButton *button, bool &flag) const;

    bool didInvertLeftArrow = false, didInvertRightArrow = false, didInvertHomeButton = false;
};

class ZUV_EXPORT ZUVGK2DatePicker : public ZUVGK2ViewSet<QDateEdit> {
    Q_OBJECT
  public:
    explicit ZUVGK2DatePicker(QWidget *parent = nullptr);
    ~ZUVGK2DatePicker() override;
    // The kit's cell; none when the family draws natively.
    ZUVGK2DatePickerCell *kitCell() const { return cell_.get(); }
    // The pop-up's calendar, set up in the kit's look.
    QCalendarWidget *calendar();

  private:
    std::unique_ptr<ZUVGK2DatePickerCell> cell_;
};

class ZUVGK2DatePickerCustom;

class ZUV_EXPORT ZUVGK2DatePickerCustomDelegate {
  public:
    virtual ~ZUVGK2DatePickerCustomDelegate() = default;
    virtual void zuvDatePicker(ZUVGK2DatePickerCustom &, const zuv::gui::MonthGrid::Date & /*selectedDate*/) {}
};

class ZUV_EXPORT ZUVGK2DatePickerCustom : public QWidget {
    Q_OBJECT
  public:
    using Date = zuv::gui::MonthGrid::Date;

    explicit ZUVGK2DatePickerCustom(QWidget *parent = nullptr);

    // Base and today's date become the current date, the selected date the base date.
    void awakeFromNib();
    // The same with the given day as the current date.
    void awakeFromNib(Date today);

    Date baseDate() const { return baseDate_; }
    // The setters do not redraw: a caller that changes the dates asks for redrawing.
    void setBaseDate(Date date) { baseDate_ = date; }
    Date selectedDate() const { return selectedDate_; }
    void setSelectedDate(Date date) { selectedDate_ = date; }
    Date todaysDate() const { return todaysDate_; }
    ZUVGK2DatePickerCustomDelegate *delegate() const { return delegate_; }
    void setDelegate(ZUVGK2DatePickerCustomDelegate *delegate) { delegate_ = delegate; }

    // The grid as last drawn, row by row from the top; empty before the first drawing.
    const std::optional<Date> &displayedDate(int column, int row) const { return displayed_[size_t(row * 7 + column)]; }
    void releaseDates() { displayed_.fill(std::nullopt); }
    zuv::gui::MonthGrid grid() const;
    static double rowHeight();

    // The size of the calendar artwork: the grid starts below the week-day header.
    QSize sizeHint() const override { return {169, 200}; }

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

  private:
    Date baseDate_, todaysDate_, selectedDate_;
    std::array<std::optional<Date>, 42> displayed_;
    ZUVGK2DatePickerCustomDelegate *delegate_ = nullptr;
};
