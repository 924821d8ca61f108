/*
 * Stacks collapsible groups of labelled controls in one column and keeps their positions, headers
 * and key order up to date. The inspector itself paints the titles, arrows and separators and
 * handles clicks on them; a group is a plain container for its rows. Child order is display order,
 * so adding, moving or removing a group changes the children and then calls sizeToFit, which
 * computes the total height and tiles the groups. Row factories place a label below the last
 * visible row and return the rectangle beside it for the control. They do not resize the group, so
 * sizeGroupToFitControls has to follow once the rows are in.
 */
#include "guikit2/ZUVGK2InspectorView.h"

#include "platform/gui/ZUVDrawingAdditions.h"
#include "guikit2/ZUVGK2Button.h"
#include "guikit2/ZUVGK2ColorWell.h"
#include "guikit2/ZUVGK2ImageView.h"
#include "guikit2/ZUVGK2PopUpButton.h"
#include "guikit2/ZUVGK2ScrollView.h"
#include "guikit2/ZUVGK2Slider.h"
#include "guikit2/ZUVGK2TextField.h"
#include "guikit2/ZUVGK2TextView.h"
#include "guikit2/ZUVGK2TimecodeField.h"
#include "platform/gui/ZUVGUIApplication.h"
#include "platform/gui/ZUVGUIEvents.h"
#include "platform/gui/ZUVInspectorViews.h"
#include "platform/gui/ZUVKeyViewLoop.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

using zuv::gui::InspectorLayout;
using zuv::gui::InspectorRect;

namespace {

QRectF toQt(const InspectorRect &rect) { return QRectF(rect.x, rect.y, rect.width, rect.height); }
InspectorRect fromQt(const QRectF &rect) { return {rect.x(), rect.y(), rect.width(), rect.height()}; }
// Rounding is done by the shared integralRect; toRect then just converts values that are already
// whole.
QRect integral(const QRectF &rect) { return toQt(zuv::gui::integralRect(fromQt(rect))).toRect(); }

std::vector<QWidget *> directSubviews(const QWidget &view) { return zuv::gui::subviewsOf(view); }

} // namespace

// The delegate answers nothing unless it says otherwise.
ZUVGK2InspectorViewDelegate::~ZUVGK2InspectorViewDelegate() = default;
void ZUVGK2InspectorViewDelegate::inspectorViewDidScroll(ZUVGK2InspectorView *) {}
std::optional<bool> ZUVGK2InspectorViewDelegate::inspectorViewGroupShouldExpandOrCollapse(ZUVGK2InspectorView *,
                                                                                          ZUVGK2InspectorGroup *,
                                                                                          int64_t) {
    // No answer means no objection: mousePressEvent stops on an explicit false.
    return std::nullopt;
}
void ZUVGK2InspectorViewDelegate::inspectorViewGroupWasExpandedOrCollapsed(ZUVGK2InspectorView *,
                                                                          ZUVGK2InspectorGroup *, int64_t) {}

// Groups

ZUVGK2InspectorGroup::ZUVGK2InspectorGroup(QWidget *parent) : ZUVGK2ViewSet<QWidget>(parent) {}

std::vector<QWidget *> ZUVGK2InspectorGroup::subviews() const { return directSubviews(*this); }

QRectF ZUVGK2InspectorGroup::fromRowCoordinates(const QRectF &rect) const {
    // The flip uses the group's current height, so a position and its conversion must be computed
    // at the same height; resizing the group in between shifts the row.
    return zuv::gui::flipped(rect, height());
}

void ZUVGK2InspectorGroup::setFrame(const QRect &frame) {
    // Read before setGeometry, which changes width(); the rows are resized by comparing the old
    // width with the new.
    const int oldWidth = width();
    // Qt's rows are measured from the top already, so they keep their
    // distance from it; only the horizontal part of the rule moves them.
    setGeometry(frame);
    // Custom groups lay out their own content, so just their frame changes. With an equal width
    // the rows are already right.
    if (customGroup_ || oldWidth == frame.width()) return;
    for (QWidget *view : subviews()) {
        const auto placed = InspectorLayout::resizedRowView(view->x(), view->width(), oldWidth, frame.width());
        view->setGeometry(int(std::lround(placed.x)), view->y(), int(std::lround(placed.width)), view->height());
    }
}

void ZUVGK2InspectorGroup::willRemoveGroup() {
    // Targets are cleared first because deleteLater keeps the controls alive until control returns
    // to the event loop. Children that are not controls or cannot send actions are passed over.
    for (QWidget *view : subviews())
        if (ZUVGK2InspectorView::isControl(view))
            if (auto *sender = dynamic_cast<zuv::gui::ActionSender *>(view)) sender->setTargetAction({});
}

void ZUVGK2InspectorGroup::removeAllControls() {
    willRemoveGroup();
    // subviews() returns a copy of the list, so taking children out of the group does not disturb
    // the loop. Deletion is deferred, which allows a control's own action to lead here. The group
    // keeps its height.
    for (QWidget *view : subviews()) {
        view->hide();
        view->setParent(nullptr);
        view->deleteLater();
    }
}

// The inspector

ZUVGK2InspectorView::ZUVGK2InspectorView(QWidget *parent) : ZUVGK2ViewSet<QWidget>(parent) { watchEnclosingScrollView(); }

std::vector<QWidget *> ZUVGK2InspectorView::subviews() const { return directSubviews(*this); }

std::vector<ZUVGK2InspectorGroup *> ZUVGK2InspectorView::groups() const {
    std::vector<ZUVGK2InspectorGroup *> found;
    // Keeps the child order, which the tiling and drawing treat as top to bottom.
    for (QWidget *view : subviews())
        if (auto *group = qobject_cast<ZUVGK2InspectorGroup *>(view)) found.push_back(group);
    return found;
}

std::vector<ZUVGK2InspectorGroup *> ZUVGK2InspectorView::visibleGroups() const {
    std::vector<ZUVGK2InspectorGroup *> found = groups();
    // Collapsed groups stay in the list, because their headers must still be drawn and clicked.
    std::erase_if(found, [](ZUVGK2InspectorGroup *group) { return !group->isGroupVisible(); });
    return found;
}

std::vector<zuv::gui::InspectorGroupGeometry>
ZUVGK2InspectorView::geometryOf(const std::vector<ZUVGK2InspectorGroup *> &groups) const {
    // One entry per group in the same order, so a result at index i belongs to groups[i]. A
    // collapsed group still reports its full height, ready for expanding again.
    std::vector<zuv::gui::InspectorGroupGeometry> geometry;
    for (ZUVGK2InspectorGroup *group : groups)
        geometry.push_back({group->isGroupVisible(), group->isCollapsed(), double(group->height())});
    return geometry;
}

ZUVGK2InspectorGroup *ZUVGK2InspectorView::addGroupWithTitle(const QString &title) {
    auto *group = new ZUVGK2InspectorGroup;
    group->setGeometry(0, 0, width(), int(Layout::InitialGroupHeight));
    group->setTitle(title);
    // The title is in place before the group joins the inspector, as addGroup already lays it out.
    return addGroup(group, false);
}

ZUVGK2InspectorGroup *ZUVGK2InspectorView::addGroup(ZUVGK2InspectorGroup *group, bool isCustom) {
    group->setGroupVisible(true);
    // Must be set before groupCollapsed below, whose layout pass calls setFrame, and that treats
    // custom groups differently.
    group->setCustomGroup(isCustom);
    group->setParent(this);
    // Raising makes the group the last child and so the bottom one in the stack.
    group->raise();
    // Reapplies the group's own collapsed state. This is also what shows the group, since Qt hides
    // a widget when its parent changes, and it runs the layout.
    groupCollapsed(group, group->isCollapsed());
    return group;
}

void ZUVGK2InspectorView::removeGroup(ZUVGK2InspectorGroup *group) {
    group->willRemoveGroup();
    group->hide();
    // Detached before sizeToFit so that groups() no longer finds it; deleteLater alone would leave
    // its space in the stack.
    group->setParent(nullptr);
    group->deleteLater();
    sizeToFit();
}

void ZUVGK2InspectorView::removeAllGroups() {
    // The child list is read again after each removal until it is empty. Children that are not
    // groups are removed too.
    for (std::vector<QWidget *> views = subviews(); !views.empty(); views = subviews()) {
        QWidget *first = views.front();
        if (auto *group = qobject_cast<ZUVGK2InspectorGroup *>(first)) group->willRemoveGroup();
        first->hide();
        first->setParent(nullptr);
        first->deleteLater();
    }
    sizeToFit();
}

void ZUVGK2InspectorView::groupCollapsed(ZUVGK2InspectorGroup *group, bool collapsed) {
    group->setCollapsed(collapsed);
    setGroupHidden(group);
    // An invisible group takes no part in the layout, so nothing has to move until groupVisible
    // shows it.
    if (group->isGroupVisible()) sizeToFit();
}

void ZUVGK2InspectorView::groupVisible(ZUVGK2InspectorGroup *group, bool visible) {
    group->setGroupVisible(visible);
    setGroupHidden(group);
    sizeToFit();
}

void ZUVGK2InspectorView::setGroupHidden(ZUVGK2InspectorGroup *group) {
    // Hiding the group's widget hides just its rows. The header of a collapsed group remains
    // because the inspector paints it.
    group->setHidden(!group->isGroupVisible() || group->isCollapsed());
}

void ZUVGK2InspectorView::groupHeight(ZUVGK2InspectorGroup *group, double height) {
    const QRect frame = group->geometry();
    // Changes the height in place; sizeToFit then moves the groups that follow.
    group->setFrame(QRect(frame.x(), frame.y(), frame.width(), int(std::lround(height))));
    sizeToFit();
}

void ZUVGK2InspectorView::groupSetTitle(ZUVGK2InspectorGroup *group, const QString &title) {
    group->setTitle(title);
    // Titles are painted by the inspector, so it is the inspector that needs the repaint.
    update();
}

void ZUVGK2InspectorView::groupSetRightTitle(ZUVGK2InspectorGroup *group, const QString &title) {
    group->setRightTitle(title);
    update();
}

ZUVGK2InspectorGroup *ZUVGK2InspectorView::groupWithTitle(const QString &title) const {
    // With duplicate titles the topmost group wins; without a match the result is null.
    for (ZUVGK2InspectorGroup *group : groups())
        if (group->title() == title) return group;
    return nullptr;
}

int64_t ZUVGK2InspectorView::indexOfGroup(const QWidget *view) const { return zuv::gui::indexOfSubview(*this, view); }

void ZUVGK2InspectorView::moveGroupUp(ZUVGK2InspectorGroup *group) {
    // Reordering the children does not move them on screen; the tiling in sizeToFit does.
    zuv::gui::moveSubviewUp(*this, group);
    sizeToFit();
}

void ZUVGK2InspectorView::moveGroupDown(ZUVGK2InspectorGroup *group) {
    zuv::gui::moveSubviewDown(*this, group);
    sizeToFit();
}

void ZUVGK2InspectorView::moveGroup(ZUVGK2InspectorGroup *group, int64_t toIndex) {
    if (indexOfGroup(group) == NotFound) return;
    // Clamped before the cast, as a negative index would turn into a huge unsigned one: -1 becomes
    // 0 and moves the group to the top.
    zuv::gui::moveSubviewTo(*this, group, uint64_t(std::max<int64_t>(toIndex, 0)));
    sizeToFit();
}

void ZUVGK2InspectorView::scrollToGroup(ZUVGK2InspectorGroup *group) {
    // The header lies above the group's frame, so the target is raised by the header height to
    // bring the title into view as well.
    zuv::gui::scrollEnclosingScrollArea(*this, group->x(), group->y() - int(Layout::ExpandedHeaderHeight));
}

void ZUVGK2InspectorView::removeAllControlsInGroup(ZUVGK2InspectorGroup *group) {
    group->removeAllControls();
    // The factories left the height to the caller, but here the empty group is fitted at once.
    sizeGroupToFitControls(group);
}

void ZUVGK2InspectorView::removeControl(QWidget *control, ZUVGK2InspectorGroup *fromInspectorGroup) {
    // Ignores null and any widget that is not a direct child of this group. The group's height is
    // left alone, so call sizeGroupToFitControls if the gap should close.
    if (!control || control->parent() != fromInspectorGroup) return;
    control->hide();
    control->setParent(nullptr);
    control->deleteLater();
}

// Geometry

void ZUVGK2InspectorView::sizeToFit() {
    // Just the height follows the groups; the width stays as the surroundings set it.
    const double height = InspectorLayout::heightToFit(geometryOf(groups()));
    setFrameSize(QSize(width(), int(std::lround(height))));
    update();
}

void ZUVGK2InspectorView::setFrameSize(const QSize &size) {
    // The flag keeps resizeEvent from tiling during resize, so the tiling happens once, below. It
    // is called explicitly because resizing to the present size sends no resize event, yet groups
    // of equal total height may have been reordered.
    tiling_ = true;
    resize(size);
    tiling_ = false;
    tileWithSize(size);
}

void ZUVGK2InspectorView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Covers resizes that come from outside, such as a wider scroll area.
    if (!tiling_) tileWithSize(size());
}

void ZUVGK2InspectorView::tileWithSize(const QSize &size) {
    const std::vector<ZUVGK2InspectorGroup *> all = groups();
    const std::vector<InspectorRect> frames = InspectorLayout::tile(geometryOf(all), size.width());
    // Frames and groups share their index. Invisible groups keep their old frame and get a new one
    // when shown again.
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i]->isGroupVisible()) all[i]->setFrame(toQt(frames[i]).toRect());
}

double ZUVGK2InspectorView::positionOfLastControlInGroup(ZUVGK2InspectorGroup *group) const {
    std::vector<double> rowYs;
    for (QWidget *view : group->subviews())
        if (!view->isHidden()) rowYs.push_back(group->toRowCoordinates(QRectF(view->geometry())).y());
    return InspectorLayout::positionOfLastControl(group->height(), rowYs);
}

double ZUVGK2InspectorView::positionOfLastControlInGroup(ZUVGK2InspectorGroup *group, double forHeight) const {
    // Takes the last row's position and steps on to where a row of the given height goes.
    return InspectorLayout::nextRowY(positionOfLastControlInGroup(group), forHeight);
}

void ZUVGK2InspectorView::sizeGroupToFitControls(ZUVGK2InspectorGroup *group) {
    // Measured at the old height and applied afterwards; groupHeight also re-tiles the inspector.
    groupHeight(group, InspectorLayout::heightToFitControls(group->height(), positionOfLastControlInGroup(group)));
}

// Row factories

QRect ZUVGK2InspectorView::createLabelInGroup(ZUVGK2InspectorGroup *group, const QString &labelName,
                                              ZUVGK2TextField **labelControl, double height) {
    // Computed before the label is created, because the label becomes a child of the group and
    // would then count as its last row. Both halves of the row come from this one result, which
    // keeps label and control aligned.
    const InspectorLayout::Row row =
        InspectorLayout::nextRow(positionOfLastControlInGroup(group), width(), height);
    auto *label = new ZUVGK2TextField(group);
    // Rounded in row coordinates, then converted for Qt.
    label->setGeometry(integral(group->fromRowCoordinates(toQt(zuv::gui::integralRect(row.label)))));
    prepareControl(label);
    label->setLabel(true);
    // Not selectable: it takes neither the focus nor the mouse.
    label->setFocusPolicy(Qt::NoFocus);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setText(labelName);
    label->cell().lineBreakMode = zuv::gui::LineBreak::TruncatingTail;
    label->show();
    // Callers that do not need the label pass null; the group owns it either way.
    if (labelControl) *labelControl = label;
    return integral(group->fromRowCoordinates(toQt(zuv::gui::integralRect(row.control))));
}

void ZUVGK2InspectorView::prepareControl(QWidget *control) {
    // Buttons also get a small control size; for other controls the font is the whole of the
    // preparation.
    if (auto *button = dynamic_cast<ZUVGK2Button *>(control)) button->setControlSize(zuv::gui::ControlSize::Small);
    QFont font(zuv::gui::Application::UIFontFamily);
    font.setPixelSize(int(ZUVGUIKit2::smallControlFontSize));
    control->setFont(font);
}

ZUVGK2TextField *ZUVGK2InspectorView::createTextFieldInView(QWidget *view, const QRect &rect, const QString &string) {
    auto *field = new ZUVGK2TextField(view);
    field->setGeometry(rect);
    prepareControl(field);
    field->setText(string);
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field->cell().lineBreakMode = zuv::gui::LineBreak::TruncatingTail;
    // Qt leaves a child hidden when it is added to a parent that is already visible, so the
    // factories show what they create.
    field->show();
    return field;
}

ZUVGK2Button *ZUVGK2InspectorView::createPushButtonInView(QWidget *view, const QRect &rect, const QString &string) {
    auto *button = new ZUVGK2Button(view);
    button->setGeometry(rect);
    prepareControl(button);
    button->setButtonType(7);
    button->setBezelStyle(11);
    button->setText(string);
    button->show();
    return button;
}

QRect ZUVGK2InspectorView::createSliderInView(QWidget *view, const QRect &rect, double minimum, double maximum,
                                              double initialValue, ZUVGK2Slider *&slider) {
    const int fieldWidth = 80;
    slider = new ZUVGK2Slider(Qt::Horizontal, view);
    // The value field takes 80 points at the right with a gap of 5. In a row at x 100 and 200
    // wide, the slider is 115 wide and ends at 215; the field starts at 220.
    slider->setGeometry(rect.x(), rect.y(), rect.width() - fieldWidth - 5, rect.height());
    // The range comes before the value, so the value is applied to the final range.
    slider->setMinValue(minimum);
    slider->setMaxValue(maximum);
    slider->setAbsoluteValue(initialValue);
    slider->show();
    // QRect::right() is the last pixel inside, one less than x plus width, hence the added 1.
    return QRect(rect.right() + 1 - fieldWidth, rect.y(), fieldWidth, rect.height());
}

namespace {

void makeValueLabel(ZUVGK2TextField *field) {
    field->setLabel(true);
    // Unlike the name labels made in createLabelInGroup, value labels keep their mouse events, so
    // their text can be selected.
    field->setFocusPolicy(Qt::ClickFocus); // selectable
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

} // namespace

void ZUVGK2InspectorView::addLabelToGroup(ZUVGK2InspectorGroup *group, const QString &labelName,
                                          const QString &initialValue, ZUVGK2TextField **labelControl,
                                          ZUVGK2TextField *&control) {
    const QRect rect = createLabelInGroup(group, labelName, labelControl, 17);
    // Ends 7 points short of the row's right edge; the row itself keeps its full width.
    control = createTextFieldInView(group, rect.adjusted(0, 0, -7, 0), initialValue);
    makeValueLabel(control);
}

void ZUVGK2InspectorView::addTextLabelToGroup(ZUVGK2InspectorGroup *group, const QString &labelName,
                                              const QString &labelString, ZUVGK2TextField **labelControl,
                                              ZUVGK2TextField *&labelLabel) {
    addLabelToGroup(group, labelName, labelString, labelControl, labelLabel);
}

void ZUVGK2InspectorView::addTextFieldToGroup(ZUVGK2InspectorGroup *group, const QString &labelName,
                                              const QString &initialValue, ZUVGK2TextField **labelControl,
                                              ZUVGK2TextField *&control) {
    control = createTextFieldInView(group, createLabelInGroup(group, labelName, labelControl, 19), initialValue);
}

void ZUVGK2InspectorView::addTextFieldWithExtraButtonToGroup(ZUVGK2InspectorGroup *group, const QString &labelName,
                                                             const QString &initialValue,
                                                             ZUVGK2TextField **labelControl, ZUVGK2TextField *&control,
                                                             ZUVGK2Button *&extraButton, double extraButtonWidth,
                                                             const QString &extraButtonLabel) {
    const QRect rect = createLabelInGroup(group, labelName, labelControl, 19);
    const int buttonWidth = int(std::lround(extraButtonWidth));
    extraButton = createPushButtonInView(
        group, QRect(rect.right() + 1 - buttonWidth, rect.y(), buttonWidth, rect.height()), extraButtonLabel);
    // Stops 4 points before the button: in a row at x 100 and 200 wide with a 50-point button, the
    // field covers 100 to 246 and the button starts at 250.
    control = createTextFieldInView(group, QRect(rect.x(), rect.y(), rect.width() - buttonWidth - 4, rect.height()),
                                    initialValue);
}

void ZUVGK2InspectorView::addButtonToGroup(ZUVGK2InspectorGroup *group, const QString &labelName,
                                           const QString &buttonLabel, ZUVGK2TextField **labelControl,
                                           ZUVGK2Button *&control) {
    control = createPushButtonInView(group, createLabelInGroup(group, labelName, labelControl, 19), buttonLabel);
}

void ZUVGK2InspectorView::addTextFieldWithSliderToGroup(ZUVGK2InspectorGroup *group, const QString &labelName,
                                                        double minimum, double maximum, double initialValue,
                                                        ZUVGK2TextField **labelControl, ZUVGK2Slider *&slider,
                                                        ZUVGK2TextField *&control) {
    const QRect rect = createLabelInGroup(group, labelName, labelControl, 19);
    const QRect fieldRect = createSliderInView(group, rect, minimum, maximum, initialValue, slider);
    control = createTextFieldInView(group, fieldRect, QString());
    // The text drops the fraction towards zero, so 2.9 shows as 2 and -2.9 as -2. The slider was
    // given the full value.
    control->setText(QString::number(static_cast<long long>(std::trunc(initialValue))));
}

void ZUVGK2InspectorView::addCheckboxToGroup(ZUVGK2InspectorGroup *group, const QString &labelName, bool initialValue,
                                             ZUVGK2TextField **labelControl, ZUVGK2Button *&control) {
    const QRect rect = createLabelInGroup(group, labelName, labelControl, 17);
    control = new ZUVGK2Button(group);
    // A 17-point square at the right end of the row: in a row at x 100 and 200 wide it starts at
    // 283.
    control->setGeometry(rect.right() + 1 - 17, rect.y(), 17, rect.height());
    prepareControl(control);
    control->setButtonType(3);
    control->setState(initialValue ? zuv::gui::CellState::On : zuv::gui::CellState::Off);
    control->show();
}

void ZUVGK2InspectorView::addPopupButtonToGroup(ZUVGK2InspectorGroup *group, const QString &labelName,
                                                ZUVGK2TextField **labelControl, ZUVGK2PopUpButton *&control) {
    const QRect rect = createLabelInGroup(group, labelName, labelControl, 22);
    control = new ZUVGK2PopUpButton(group);
    control->setGeometry(rect);
    prepareControl(control);
    control->cell().autoenablesItems = false;
    control->setZuvLegacyBehavior(true);
    control->show();
}

void ZUVGK2InspectorView::addTimecodeFieldToGroup(ZUVGK2InspectorGroup *group, const QString &labelName,
                                                  ZUVGK2TextField **labelControl, ZUVGK2TimecodeField *&control) {
    const QRect rect = createLabelInGroup(group, labelName, labelControl, 17);
    control = new ZUVGK2TimecodeField(group);
    control->setGeometry(rect);
    control->show();
}

void ZUVGK2InspectorView::addColorWellToGroup(ZUVGK2InspectorGroup *group, const QString &labelName,
                                              const zuv::Color &initialValue, bool finderColors,
                                              ZUVGK2TextField **labelControl, ZUVGK2ColorWell *&control) {
    const QRect rect = createLabelInGroup(group, labelName, labelControl, 17);
    control = new ZUVGK2ColorWell(group);
    control->setGeometry(rect);
    control->setShowFinderColors(finderColors);
    control->setColor(initialValue);
    control->show();
}

void ZUVGK2InspectorView::addTouchpadToGroup(ZUVGK2InspectorGroup *group, const QString &labelName, double initialX,
                                             double initialY, ZUVGK2TextField **labelControl,
                                             ZUVGK2TouchpadView *&control) {
    // The row is placed for a height of 17, but later rows are positioned from the pad's real
    // geometry, which is as tall as it is wide.
    const QRect rect = createLabelInGroup(group, labelName, labelControl, 17);
    control = new ZUVGK2TouchpadView(group);
    // A square from the row's top edge down, reaching below the row.
    control->setGeometry(rect.x(), rect.y(), rect.width(), rect.width());
    control->setXValue(initialX);
    control->setYValue(initialY);
    control->show();
}

void ZUVGK2InspectorView::addImageViewToGroup(ZUVGK2InspectorGroup *group, const QString &labelName, const QImage &,
                                              ZUVGK2TextField **labelControl, ZUVGK2ImageView *&control) {
    const QRect rect = createLabelInGroup(group, labelName, labelControl, 60);
    control = new ZUVGK2ImageView(group);
    control->setGeometry(rect);
    control->setImageFrameStyle(ZUVGK2ImageFrameGroove);
    control->setImageAlignment(ZUVGK2ImageAlignCenter);
    control->setImageScaling(ZUVGK2ImageScaleProportionallyUpOrDown);
    control->setEditable(true);
    control->show();
}

void ZUVGK2InspectorView::addTextViewToGroup(ZUVGK2InspectorGroup *group, const QString &labelName,
                                             const QString &initialValue, int lines, ZUVGK2TextField **labelControl,
                                             ZUVGK2TextView *&textView) {
    // Three lines give a row of 57 points, borders included.
    const float height = float(lines) * 19.0f;
    const QRect rect = createLabelInGroup(group, labelName, labelControl, double(height));
    auto *scrollView = new ZUVGK2ScrollView(group);
    scrollView->setGeometry(rect);
    scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView->setBorderType(1);
    // Created without a parent, since setWidget hands ownership to the scroll view.
    textView = new ZUVGK2TextView;
    textView->setPlainText(initialValue);
    scrollView->setWidget(textView);
    // Starts at the size the viewport has when no scroll bar is showing.
    textView->resize(scrollView->maximumViewportSize());
    scrollView->show();
}

// The keyboard loop

bool ZUVGK2InspectorView::isControl(const QWidget *view) { return zuv::gui::isPlatformControl(view); }

void ZUVGK2InspectorView::updateKeyView(QWidget *view, QWidget *&previousKeyView, QWidget *&firstKeyView) {
    // Both references carry the chain between calls, so the caller passes the same two variables
    // for each view in turn.
    zuv::gui::updateKeyView(view, previousKeyView, firstKeyView, isControl);
}

void ZUVGK2InspectorView::updateKeyViewsAndSelectFirstControl(bool select) {
    // Run this again after adding or removing controls, as the links are built from the views
    // present now.
    zuv::gui::linkKeyViewLoop(this, isControl, select);
}

// Drawing and clicks

void ZUVGK2InspectorView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    QPainterPath separators;
    bool first = true;
    for (ZUVGK2InspectorGroup *group : visibleGroups()) {
        // Header positions are derived from the group's frame, so they are right only after
        // tiling.
        const InspectorRect content = fromQt(QRectF(group->geometry()));
        const bool collapsed = group->isCollapsed();
        const QImage &arrow = collapsed ? zuvGK2Image_arrowClosedFlippedIcon : zuvGK2Image_arrowOpenFlippedIcon;
        painter.drawImage(QPointF(InspectorLayout::arrowX(content), InspectorLayout::arrowY(content, collapsed)), arrow);
        // A copy, so switching off smoothing here leaves the shared theme attributes untouched.
        zuv::gui::TextAttributes left = zuvGK2TextAttributes_inspectorLeftText;
        left.fontSmoothing = false;
        zuv::gui::drawVerticallyCenteredInRect(painter, group->title(), toQt(InspectorLayout::titleRect(content, collapsed)),
                                               left);
        // Tests for null, not for empty: a group that was never given a right title skips the
        // drawing.
        if (!group->rightTitle().isNull()) {
            zuv::gui::TextAttributes right = zuvGK2TextAttributes_inspectorRightText;
            right.fontSmoothing = false;
            zuv::gui::drawVerticallyCenteredInRect(painter, group->rightTitle(),
                                                   toQt(InspectorLayout::rightTitleRect(content, collapsed)), right);
        }
        // Lines go between groups, so three visible groups get two.
        if (!first) {
            const double y = InspectorLayout::separatorY(content, collapsed);
            separators.moveTo(0, y);
            separators.lineTo(width(), y);
        }
        first = false;
    }
    // The lines are collected first and stroked together, on top of the headers.
    painter.strokePath(separators, QPen(zuvGK2Color_boxSeparator, 1));
}

void ZUVGK2InspectorView::mousePressEvent(QMouseEvent *event) {
    const QPointF location = event->position();
    for (ZUVGK2InspectorGroup *group : visibleGroups()) {
        const int64_t index = indexOfGroup(group);
        // A missing answer does not equal false, so the click continues when the delegate has no
        // opinion.
        if (delegate_ && delegate_->inspectorViewGroupShouldExpandOrCollapse(this, group, index) == false) return;
        const InspectorRect header =
            InspectorLayout::clickableHeader(fromQt(QRectF(group->geometry())), group->isCollapsed());
        if (header.contains(location.x(), location.y())) {
            groupCollapsed(group, !group->isCollapsed());
            // Scrolls after the toggle, when the layout has settled and the group's position is
            // current.
            scrollToGroup(group);
            if (delegate_) delegate_->inspectorViewGroupWasExpandedOrCollapsed(this, group, index);
            return;
        }
    }
}

bool ZUVGK2InspectorView::event(QEvent *event) {
    // The constructor watched whatever scroll view enclosed the inspector then; placing it under
    // another parent calls for a new search.
    if (event->type() == QEvent::ParentChange) watchEnclosingScrollView();
    return ZUVGK2ViewSet<QWidget>::event(event);
}

void ZUVGK2InspectorView::watchEnclosingScrollView() {
    scrollWatcher_.watch(this, [this] {
        // The delegate is looked up at the time of the scroll, so one set or cleared later is
        // respected.
        if (delegate_) delegate_->inspectorViewDidScroll(this);
    });
}

// The touchpad

ZUVGK2TouchpadView::ZUVGK2TouchpadView(QWidget *parent) : ZUVGK2ViewSet<QWidget>(parent) {}

void ZUVGK2TouchpadView::updateWithLocation(QPointF location) {
    // Positions outside the pad are ignored, so dragging off it keeps the last values and sends
    // nothing.
    if (!QRectF(rect()).contains(location)) return;
    // Bottom-up, as the pad's y runs; a pad one point across reports 0 on that axis.
    const QPointF up = zuv::gui::flipped(location, height());
    // Divides by the distance between the first and last pixel: on a pad 101 wide, position 50
    // gives 0.5.
    x_ = width() > 1 ? up.x() / (width() - 1) : 0;
    y_ = height() > 1 ? 1 - up.y() / (height() - 1) : 0;
    targetAction_.send(this);
}

void ZUVGK2TouchpadView::mousePressEvent(QMouseEvent *event) { updateWithLocation(event->position()); }

// Mouse tracking is off by default in Qt, so moves arrive while a button is held, as a drag.
void ZUVGK2TouchpadView::mouseMoveEvent(QMouseEvent *event) { updateWithLocation(event->position()); }

void ZUVGK2TouchpadView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    zuvGK2Image_sunkenBackground.draw(painter, QRectF(rect()), QPainter::CompositionMode_SourceOver, 1.0, false);
}
