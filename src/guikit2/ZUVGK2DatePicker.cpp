/*
 * Recolours the calendar pop-up of Qt's date edit and paints a separate month calendar by hand.
 * For the pop-up, calendar() is the entry point: it adds the home button if it is missing, then
 * lets the cell colour the text and invert the three button icons, and it can be called
 * repeatedly. The hand-drawn calendar keeps a base, a selected and a current date. Painting lays
 * out the month of the base date and records the date put in each cell. A mouse press reads that
 * record, so a click means the day the user saw. Both painting and hit testing take their geometry
 * from grid().
 */
#include "guikit2/ZUVGK2DatePicker.h"

#include "guikit2/ZUVGK2ImageAdditions.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTextCharFormat>
#include <QToolButton>

#include <chrono>
#include <cmath>

namespace {

// Doubles as the mark that the button has been added: calendar() looks for this object name before
// it creates one.
const char *const homeButtonName = "zuv_calendar_today";

QToolButton *calendarButton(QCalendarWidget &calendar, const char *name) {
    return calendar.findChild<QToolButton *>(name);
}

// Renders the icon once for each listed mode and state at the one given size and inverts the
// pixels, so the result holds no other sizes. An icon without pixmaps gives an empty icon.
QIcon invertedIcon(const QIcon &icon, QSize size) {
    QIcon inverted;
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Active, QIcon::Disabled})
        for (const QIcon::State state : {QIcon::Off, QIcon::On}) {
            const QPixmap pixmap = icon.pixmap(size, mode, state);
            if (!pixmap.isNull())
                inverted.addPixmap(QPixmap::fromImage(zuv::gk2::invertedImage(pixmap.toImage())), mode, state);
        }
    return inverted;
}

} // namespace

// ---- the platform's date picker, recoloured ----

ZUVGK2DatePickerCell::ZUVGK2DatePickerCell() : ZUVGK2CellSet(zuvGK2NativeDatePicker) {
    if (isNative()) return;
    bezeled = bordered = false;
}

void ZUVGK2DatePickerCell::setUpCalendarText(QCalendarWidget &calendar) const {
    if (isNative()) return;
    // Qt numbers the days from Monday = 1 to Sunday = 7. Each format is read first and only its
    // foreground replaced, so other text properties survive and a repeated call changes nothing.
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day) {
        QTextCharFormat format = calendar.weekdayTextFormat(Qt::DayOfWeek(day));
        format.setForeground(zuvGK2Color_controlText);
        calendar.setWeekdayTextFormat(Qt::DayOfWeek(day), format);
    }
}

// The flag prevents a second inversion, which would bring the original colours back. It is set
// only after a real inversion, so a button that was not found (null) can still be handled on a
// later call.
QAbstractButton *ZUVGK2DatePickerCell::invertedCell(QAbstractButton *button, bool &flag) const {
    if (!button || isNative() || flag) return button;
    button->setIcon(invertedIcon(button->icon(), button->iconSize()));
    flag = true;
    return button;
}

QAbstractButton *ZUVGK2DatePickerCell::returnToHomeMonthButton(QCalendarWidget &calendar) {
    return invertedCell(calendarButton(calendar, homeButtonName), didInvertHomeButton);
}

// The arrows are found by the object names Qt gives them inside QCalendarWidget; if no such child
// exists, the answer is null.
QAbstractButton *ZUVGK2DatePickerCell::advanceMonthButton(QCalendarWidget &calendar) {
    return invertedCell(calendarButton(calendar, "qt_calendar_nextmonth"), didInvertRightArrow);
}

QAbstractButton *ZUVGK2DatePickerCell::retreatMonthButton(QCalendarWidget &calendar) {
    return invertedCell(calendarButton(calendar, "qt_calendar_prevmonth"), didInvertLeftArrow);
}

ZUVGK2DatePicker::ZUVGK2DatePicker(QWidget *parent) : ZUVGK2ViewSet<QDateEdit>(parent) {
    if (!zuvGK2NativeDatePicker) cell_ = std::make_unique<ZUVGK2DatePickerCell>();
    // QDateEdit hands out a calendar widget only while the pop-up is enabled, so calendar()
    // depends on this call.
    setCalendarPopup(true);
    if (cell_ && !cell_->isNative()) setFrame(false);
    zuvgk2Setup(zuvGK2NativeDatePicker);
}

ZUVGK2DatePicker::~ZUVGK2DatePicker() = default;

QCalendarWidget *ZUVGK2DatePicker::calendar() {
    QCalendarWidget *calendar = calendarWidget();
    if (!calendar) return nullptr;
    // The navigation bar gets a back-to-today button after the next-month arrow.
    if (!calendarButton(*calendar, homeButtonName)) {
        // Without the navigation bar or its horizontal layout no button is added, and
        // returnToHomeMonthButton() then answers null.
        if (auto *bar = calendar->findChild<QWidget *>("qt_calendar_navigationbar"))
            if (auto *layout = qobject_cast<QHBoxLayout *>(bar->layout())) {
                auto *home = new QToolButton(bar);
                home->setObjectName(homeButtonName);
                home->setAutoRaise(true);
                home->setIcon(style()->standardIcon(QStyle::SP_DirHomeIcon));
                // The calendar is also the context object, so the connection ends with it and the
                // captured pointer is not used afterwards.
                QObject::connect(home, &QToolButton::clicked, calendar, [calendar] { calendar->showToday(); });
                layout->addWidget(home);
            }
    }
    // The calendar's text is drawn without font smoothing while dark.
    if (zuvGK2IsDark) {
        QFont font = calendar->font();
        // The flag is added to the strategy already set, so other font preferences stay. The cast
        // is needed because combining the enum values gives an integer.
        font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::NoSubpixelAntialias));
        calendar->setFont(font);
    }
    if (cell_) {
        // This comes after the home button is added, so that its icon is inverted in the same call
        // as the arrows.
        cell_->setUpCalendarText(*calendar);
        cell_->retreatMonthButton(*calendar);
        cell_->advanceMonthButton(*calendar);
        cell_->returnToHomeMonthButton(*calendar);
    }
    return calendar;
}

// ---- the self-drawn month calendar ----

ZUVGK2DatePickerCustom::ZUVGK2DatePickerCustom(QWidget *parent) : QWidget(parent) {
    ZUVGUIKit2::enterGUIKit2();
    // Qt does not erase the widget before painting, so paintEvent() has to cover the whole rect
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ZUVGK2DatePickerCustom::awakeFromNib() {
    awakeFromNib(Date(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())));
}

// The constructor assigns none of the three dates, so this or the other overload has to run before
// the first painting.
void ZUVGK2DatePickerCustom::awakeFromNib(Date today) {
    baseDate_ = todaysDate_ = today;
    selectedDate_ = baseDate_;
}

// Text height rounded up to a whole pixel plus 4: an ascent of 11.4 and a descent of 2.8 make
// 14.2, then 15, then 19.
double ZUVGK2DatePickerCustom::rowHeight() {
    const QFontMetricsF metrics(ZUVGUIKit2::stringAttributesWithColor(0, 0).font);
    return std::ceil(metrics.ascent() + metrics.descent()) + 4;
}

zuv::gui::MonthGrid ZUVGK2DatePickerCustom::grid() const { return {QSizeF(size()), rowHeight()}; }

void ZUVGK2DatePickerCustom::paintEvent(QPaintEvent *) {
    using zuv::gui::MonthGrid;
    QPainter painter(this);
    const double h = height();
    const MonthGrid grid = this->grid();
    painter.fillRect(rect(), zuvGK2Color_windowBackground);
    // The artwork sits on the bottom edge: in a widget 230 high, an image 200 high starts at y =
    // 30, and the strip above shows only the background colour.
    painter.drawImage(QPointF(0, h - zuvGK2Image_calendarMonthBackground.height()), zuvGK2Image_calendarMonthBackground);

    static const zuv::gui::TextAttributes month = ZUVGUIKit2::stringAttributesWithColor(0, 0);
    static const zuv::gui::TextAttributes day = month;
    static const zuv::gui::TextAttributes otherMonth = ZUVGUIKit2::stringAttributesWithColor(2, 0);
    zuv::gui::drawVerticallyCenteredInRect(painter, QString::fromStdString(MonthGrid::monthTitle(baseDate_)),
                                           MonthGrid::toQt(grid.titleRow(), h), month);
    // The title function counts from Sunday = 0, so column 0 asks for 1 (Monday) and column 6 for
    // 7 % 7 = 0 (Sunday).
    for (int column = 0; column < 7; ++column)
        zuv::gui::drawVerticallyCenteredInRect(
            painter, QString::fromStdString(MonthGrid::headerForDayOfWeek((column + 1) % 7)),
            MonthGrid::toQt(grid.headerCell(column), h), day);

    releaseDates();
    const auto dates = MonthGrid::datesForMonth(baseDate_);
    for (int row = 0; row < MonthGrid::rows; ++row)
        for (int column = 0; column < MonthGrid::columns; ++column) {
            const Date date = dates[size_t(row * 7 + column)];
            const QRectF cell = MonthGrid::toQt(grid.cellRect(column, row), h);
            // An image's origin is its lower-left corner at the cell's.
            auto mark = [&](const QImage &image) {
                painter.drawImage(QPointF(cell.x(), cell.bottom() - image.height()), image);
            };
            // Today's mark is drawn over the selection mark when both fall on one day, and the
            // number is drawn last, over both.
            if (MonthGrid::sameDayAndMonth(date, selectedDate_)) mark(zuvGK2Image_calendarMonthSelected);
            if (MonthGrid::sameDayAndMonth(date, todaysDate_)) mark(zuvGK2Image_calendarMonthToday);
            const bool shownMonth = date.month() == baseDate_.month() && date.year() == baseDate_.year();
            zuv::gui::drawVerticallyCenteredInRect(painter, QString::number(unsigned(date.day())), cell,
                                                   shownMonth ? day : otherMonth);
            // Kept for mousePressEvent(), which must find the painted date even if a setter has
            // changed the base date since.
            displayed_[size_t(row * 7 + column)] = date;
        }
}

void ZUVGK2DatePickerCustom::mousePressEvent(QMouseEvent *event) {
    using zuv::gui::MonthGrid;
    const MonthGrid::Hit hit = grid().hit(MonthGrid::toQt(event->position(), height()));
    switch (hit.kind) {
    case MonthGrid::HitKind::PreviousMonth:
    case MonthGrid::HitKind::NextMonth:
        baseDate_ = MonthGrid::addMonths(baseDate_, hit.kind == MonthGrid::HitKind::NextMonth ? 1 : -1);
        update();
        return;
    case MonthGrid::HitKind::Cell: {
        // A copy, so the date stays valid even if the delegate calls releaseDates(). Before the
        // first painting the cell is empty and the click is ignored.
        const std::optional<Date> date = displayedDate(hit.column, hit.row);
        if (!date) return;
        // The click does not change selectedDate_; a delegate that wants the day marked sets it
        // and asks for redrawing. It still sees the old base date here.
        if (delegate_) delegate_->zuvDatePicker(*this, *date);
        // A day of a neighbouring month turns the page: with 15 March as base, clicking 2 April
        // makes 2 April the base and repaints.
        if (date->month() != baseDate_.month() || date->year() != baseDate_.year()) {
            baseDate_ = *date;
            update();
        }
        return;
    }
    default: return;
    }
}
