// The rows of the inspector's groups: a caption at the left and one control
// at the right, each new row 20 points below the lowest shown view of its
// group, measured in the group's bottom-up coordinates.
#include "guikit/ZUVButton.h"
#include "guikit/ZUVCheckbox.h"
#include "guikit/ZUVColorWell.h"
#include "guikit/ZUVGUIKitPopUpButton.h"
#include "guikit/ZUVInspectorView.h"
#include "guikit/ZUVGUIResources.h"
#include "platform/gui/ZUVKeyViewLoop.h"
#include "guikit/ZUVScrollView.h"
#include "guikit/ZUVSlider.h"
#include "guikit/ZUVTextField.h"
#include "guikit/ZUVTextLabel.h"
#include "guikit/ZUVTextView.h"
#include "guikit/ZUVTimecodeField.h"
#include "guikit/ZUVTouchpadView.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

#include <algorithm>

#include <cmath>

using zuv::gui::InspectorLayout;
using zuv::gui::InspectorRect;

namespace {

QRectF toQt(const InspectorRect &rect) { return QRectF(rect.x, rect.y, rect.width, rect.height); }
InspectorRect fromQt(const QRectF &rect) { return {rect.x(), rect.y(), rect.width(), rect.height()}; }
QRectF integral(const QRectF &rect) { return toQt(zuv::gui::integralRect(fromQt(rect))); }

// Text labels of the rows: the second text colour, cut at the tail.
constexpr unsigned RowTextColor = 1;
constexpr unsigned TruncatingTail = 4;
constexpr unsigned AlignRight = 2;

} // namespace

// Turns the rect over against the group's height at this moment: in a group 100 high, a row at y
// 60 and 17 high lands 23 below the top. toAlignedRect then widens it to whole pixels. The group
// must have its height before rows go in.
void ZUVInspectorView::place(QWidget *group, QWidget *view, const QRectF &rowRect) {
    view->setGeometry(zuv::gui::flipped(rowRect, group->height()).toAlignedRect());
    // A new child widget starts out hidden, and positionOfLastControlInGroup skips hidden views;
    // without this the next row would be placed on top of this one.
    view->show();
}

// There is no row counter: the position is read from the current geometry each time, so removed,
// hidden or enlarged rows count at once. isHidden is used instead of isVisible because it still
// reports rows as shown while the group or the window around them is not on screen.
double ZUVInspectorView::positionOfLastControlInGroup(QWidget *group) const {
    std::vector<double> origins;
    for (QWidget *view : zuv::gui::subviewsOf(*group))
        if (!view->isHidden()) origins.push_back(zuv::gui::flipped(QRectF(view->geometry()), group->height()).y());
    return InspectorLayout::positionOfLastControl(group->height(), origins);
}

// Measures first, then changes the height through groupHeight, which also restacks the inspector.
// For a group 100 high whose lowest row starts at 40, the rows take 60 points and the point below
// makes the new height 61.
void ZUVInspectorView::sizeGroupToFitControls(ZUVInspectorGroup *group) {
    groupHeight(group, InspectorLayout::heightToFitControls(group->height(), positionOfLastControlInGroup(group),
                                                            SpaceBelowFittedRows));
}

void ZUVInspectorView::removeControl(QWidget *control, ZUVInspectorGroup *fromInspectorGroup) {
    if (!control || control->parentWidget() != fromInspectorGroup) return;
    control->hide();
    // Unparented at once, so the next measurement no longer finds it, while the deletion waits for
    // the event loop; a control's own handler can therefore ask for its removal.
    control->setParent(nullptr);
    control->deleteLater();
}

void ZUVInspectorView::removeAllControlsInGroup(ZUVInspectorGroup *group) {
    group->removeAllControls();
    sizeGroupToFitControls(group);
}

QRectF ZUVInspectorView::createLabelInGroup(QWidget *group, const QString &labelName, ZUVTextLabel **labelControl) {
    // Caption and control rect come from this one measurement. Once the caption is shown it counts
    // as a row itself, so measuring again for the control would give the row below. The row is
    // laid out for the inspector's width, not the group's.
    const InspectorLayout::Row row =
        InspectorLayout::nextRow(positionOfLastControlInGroup(group), width(), InspectorLayout::LabelHeight);
    auto *caption = new ZUVTextLabel(group);
    caption->setTextColor(RowTextColor);
    caption->setLabel(labelName);
    caption->setLineBreak(TruncatingTail);
    place(group, caption, integral(toQt(row.label)));
    if (labelControl) *labelControl = caption;
    return integral(toQt(row.control));
}

QRectF ZUVInspectorView::createSliderInGroup(QWidget *group, const QRectF &rect, double minimum, double maximum,
                                             double initialValue, ZUVSlider *&slider) {
    constexpr double FieldWidth = 80, Gap = 5;
    // The field is cut from the right and the slider takes the rest. For a rect from x 185 to 385
    // the field covers 305 to 385 and the slider 185 to 300, which is 115 wide.
    const QRectF field(rect.right() - FieldWidth, rect.y(), FieldWidth, rect.height());
    slider = new ZUVSlider(group);
    // The range goes in before the value, so the value is not set against the slider's default
    // range.
    slider->setMinValue(minimum);
    slider->setMaxValue(maximum);
    slider->setDoubleValue(initialValue);
    place(group, slider, QRectF(rect.x(), rect.y(), rect.width() - FieldWidth - Gap, rect.height()));
    return integral(field);
}

// The pattern of the add methods: the caption comes first because it fixes the row, then the
// control goes into the rect handed back. The group is the Qt parent and owns both, so the
// caller's pointers are good only until the control or the group is removed.
void ZUVInspectorView::addButtonToGroup(QWidget *group, const QString &labelName, const QString &buttonLabel,
                                        ZUVTextLabel **labelControl, ZUVButton *&control) {
    const QRectF rect = createLabelInGroup(group, labelName, labelControl);
    control = new ZUVButton(group);
    control->setLabel(buttonLabel);
    control->setEnabled(true);
    place(group, control, rect);
}

void ZUVInspectorView::addLabelToGroup(QWidget *group, const QString &labelName, const QString &initialValue,
                                       ZUVTextLabel **labelControl, ZUVTextLabel *&control) {
    const QRectF rect = createLabelInGroup(group, labelName, labelControl);
    control = new ZUVTextLabel(group);
    control->setLabel(initialValue);
    control->setTextColor(RowTextColor);
    control->setAlignment(AlignRight);
    control->setLineBreak(TruncatingTail);
    // Ends the text 7 points before the right edge of the control column: a rect 200 wide leaves
    // 193.
    place(group, control, rect.adjusted(0, 0, -7, 0));
}

void ZUVInspectorView::addCheckboxToGroup(QWidget *group, const QString &labelName, bool initialValue,
                                          ZUVTextLabel **labelControl, ZUVCheckbox *&control) {
    const QRectF rect = createLabelInGroup(group, labelName, labelControl);
    control = new ZUVCheckbox(group);
    control->setBoolValue(initialValue);
    // A strip 17 wide against the right edge of the control column, so a column ending at x 385
    // puts the box at x 368.
    place(group, control, QRectF(rect.right() - 17, rect.y(), 17, rect.height()));
}

void ZUVInspectorView::addPopupButtonToGroup(QWidget *group, const QString &labelName, ZUVTextLabel **labelControl,
                                             ZUVPopUpButton *&control) {
    const QRectF rect = createLabelInGroup(group, labelName, labelControl);
    control = new ZUVPopUpButton(group);
    // No entries are added here; the caller fills the button through control.
    place(group, control, rect);
}

// Used by the plain text row and by the slider row, so both fields look and report alike. The text
// is left to the caller.
ZUVTextField *ZUVInspectorView::makeRowTextField(QWidget *group, const QRectF &rowRect) {
    auto *field = new ZUVTextField(group);
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field->cell().lineBreakMode = zuv::gui::LineBreak::TruncatingTail;
    field->cell().sendsActionOnEndEditing = true;
    place(group, field, rowRect);
    return field;
}

void ZUVInspectorView::addTextFieldToGroup(QWidget *group, const QString &labelName, const QString &initialValue,
                                           ZUVTextLabel **labelControl, ZUVTextField *&control) {
    const QRectF rect = createLabelInGroup(group, labelName, labelControl);
    control = makeRowTextField(group, rect);
    control->setText(initialValue);
}

void ZUVInspectorView::addMultilineTextFieldToGroup(QWidget *group, const QString &labelName,
                                                    const QString &initialValue, int lines,
                                                    ZUVTextLabel **labelControl, ZUVTextView *&control) {
    const QRectF rect = createLabelInGroup(group, labelName, labelControl);
    // The first line is the row itself, so only the others add height. Taking the extra from y and
    // adding it to the height leaves the top edge in place: 4 lines give 51, and a row at y 60, 17
    // high, becomes y 9, 68 high, with its top still at 77. lines has to be at least 1.
    const double extra = (lines - 1) * InspectorLayout::LabelHeight;
    const QColor background = ZUVGUIResources::sharedResources().colors().background1();

    auto *scrollView = new ZUVScrollView(group);
    scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A line border (the kit's scroll view keeps the border's room but draws none).
    scrollView->setFrameStyle(QFrame::Box | QFrame::Plain);
    scrollView->setLineWidth(1);
    QPalette palette = scrollView->viewport()->palette();
    // Both roles get the colour, so the fill looks the same whichever of them the viewport paints
    // its background with.
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::Base, background);
    scrollView->viewport()->setPalette(palette);
    scrollView->viewport()->setAutoFillBackground(true);
    place(group, scrollView, QRectF(rect.x(), rect.y() - extra, rect.width(), rect.height() + extra));

    // The text view is the scroll view's document: as wide as its content, as tall as its text.
    auto *textView = new ZUVTextView;
    textView->setFrameStyle(QFrame::NoFrame);
    // The text view shows no scroll bars of its own: it is made as tall as its text and the scroll
    // view around it does the scrolling.
    textView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette textPalette = textView->palette();
    textPalette.setColor(QPalette::Base, background);
    textView->setPalette(textPalette);
    textView->setAutoFillBackground(true);
    textView->setTextColor(ZUVGUIResources::sharedResources().colors().text1());
    textView->setInsertionPointColor(ZUVGUIResources::sharedResources().colors().text2());
    textView->setAttribute(Qt::WA_MacShowFocusRect, false);
    textView->setMinimumHeight(1); // until the text is laid out
    // The view grows with its text, which it wraps at its own width.
    auto fitText = [textView] {
        QTextDocument *document = textView->document();
        // The wrap width must be set before the height is read, since the height depends on where
        // the lines break. The height is rounded up, 33.2 to 34, so that the last line is not cut.
        document->setTextWidth(textView->viewport()->width());
        textView->setMinimumHeight(std::max(1, int(std::ceil(document->size().height()))));
    };
    // Two signals are needed: this one follows edits, the next one a new layout without an edit,
    // as when the width changes. The text view is the context object, so both connections end with
    // it. They belong to the present document and its layout; another document set on the view
    // would not be followed.
    QObject::connect(textView->document(), &QTextDocument::contentsChanged, textView, fitText);
    QObject::connect(textView->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
                     textView, [textView](const QSizeF &size) {
                         textView->setMinimumHeight(std::max(1, int(std::ceil(size.height()))));
                     });
    scrollView->setWidget(textView);
    // Set after the connections are made, so the first text already fits the height.
    textView->setPlainText(initialValue);
    // The caller gets the text view, but the group's direct sub-view is the scroll view around it.
    // removeControl compares direct parents and so ignores this pointer.
    control = textView;
}

void ZUVInspectorView::addTextFieldWithSliderToGroup(QWidget *group, const QString &labelName, double minimum,
                                                     double maximum, double initialValue, ZUVTextLabel **labelControl,
                                                     ZUVSlider *&slider, ZUVTextField *&control) {
    const QRectF rect = createLabelInGroup(group, labelName, labelControl);
    // The slider has to be made first because its leftover rect is where the field goes. The two
    // are not connected here; keeping them in step is up to the caller.
    control = makeRowTextField(group, createSliderInGroup(group, rect, minimum, maximum, initialValue, slider));
}

void ZUVInspectorView::addTimecodeFieldToGroup(QWidget *group, const QString &labelName, ZUVTextLabel **labelControl,
                                               ZUVTimecodeField *&control) {
    const QRectF rect = createLabelInGroup(group, labelName, labelControl);
    control = new ZUVTimecodeField(group);
    place(group, control, rect);
}

void ZUVInspectorView::addColorWellToGroup(QWidget *group, const QString &labelName, const zuv::Color &initialValue,
                                           bool finderColors, ZUVTextLabel **labelControl, ZUVColorWell *&control) {
    const QRectF rect = createLabelInGroup(group, labelName, labelControl);
    control = new ZUVColorWell(group);
    control->setColor(initialValue);
    control->setShowFinderColors(finderColors);
    place(group, control, rect);
}

// Unlike addLabelToGroup, this keeps the label's own colour, alignment and line break.
void ZUVInspectorView::addTextLabelToGroup(QWidget *group, const QString &labelName, const QString &labelString,
                                           ZUVTextLabel **labelControl, ZUVTextLabel *&labelLabel) {
    const QRectF rect = createLabelInGroup(group, labelName, labelControl);
    labelLabel = new ZUVTextLabel(group);
    // Tests for null, not for empty: an empty string that is not null is still set.
    if (!labelString.isNull()) labelLabel->setLabel(labelString);
    place(group, labelLabel, rect.adjusted(0, 0, -7, 0));
}

// The pad is as high as the control column is wide and grows downward from the row. With a row at
// y 60, 17 high, and a column 200 wide, y becomes 60 - 183 = -123 and the top stays at 77. A
// negative y lies below the group's bottom edge, so the group has to be made taller before the
// whole pad shows.
void ZUVInspectorView::addTouchpadToGroup(QWidget *group, const QString &labelName, double initialX, double initialY,
                                          ZUVTextLabel **labelControl, ZUVTouchpadView *&control) {
    const QRectF rect = createLabelInGroup(group, labelName, labelControl);
    control = new ZUVTouchpadView(group);
    control->setX(initialX);
    control->setY(initialY);
    // A square from the row's top edge downward.
    place(group, control, QRectF(rect.x(), rect.y() - (rect.width() - InspectorLayout::LabelHeight), rect.width(),
                                 rect.width()));
}
