// The attribute inspector: ZUVGK2InspectorView stacks collapsible groups
// (ZUVGK2InspectorGroup) from the top, draws each group's header bar itself
// (disclosure arrow, title, optional right-hand title, separator) and toggles
// a group when the top of its header is clicked. A group's content holds rows
// of a label at the left and one or two of the kit's controls at the right,
// made by the row factories at fixed heights; the callers keep the controls
// and give them their targets. ZUVGK2TouchpadView is the two-axis pad of one
// row kind. The geometry is zuv::gui::InspectorLayout's. The inspector owns
// its groups and a group its rows: a group or control it removes leaves at
// once and is destroyed when control returns to the event loop. Main thread only.
#pragma once

#include "guikit2/ZUVGK2OverrideSets.h"
#include "platform/gui/ZUVInspectorLayout.h"
#include "platform/gui/ZUVInspectorViews.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

class ZUVGK2Button;
class ZUVGK2ColorWell;
class ZUVGK2ImageView;
class ZUVGK2InspectorGroup;
class ZUVGK2InspectorView;
class ZUVGK2PopUpButton;
class ZUVGK2ScrollView;
class ZUVGK2Slider;
class ZUVGK2TextField;
class ZUVGK2TextView;
class ZUVGK2TimecodeField;
class ZUVGK2TouchpadView;
namespace zuv {
struct Color;
}

// Every message is optional: by default none is answered.
class ZUV_EXPORT ZUVGK2InspectorViewDelegate {
  public:
    virtual ~ZUVGK2InspectorViewDelegate();
    // The scroll view around the inspector scrolled.
    virtual void inspectorViewDidScroll(ZUVGK2InspectorView *inspector);
    // Asked for every visible group a header click visits; false ends the click.
    virtual std::optional<bool> inspectorViewGroupShouldExpandOrCollapse(ZUVGK2InspectorView *inspector,
                                                                         ZUVGK2InspectorGroup *group, int64_t index);
    // A header click toggled the group.
    virtual void inspectorViewGroupWasExpandedOrCollapsed(ZUVGK2InspectorView *inspector, ZUVGK2InspectorGroup *group,
                                                          int64_t index);
};

class ZUV_EXPORT ZUVGK2InspectorGroup : public ZUVGK2ViewSet<QWidget> {
    Q_OBJECT
  public:
    explicit ZUVGK2InspectorGroup(QWidget *parent = nullptr);

    QString title() const { return title_; }
    void setTitle(const QString &title) { title_ = title; }
    // Null for none.
    QString rightTitle() const { return rightTitle_; }
    void setRightTitle(const QString &title) { rightTitle_ = title; }
    bool isGroupVisible() const { return visible_; }
    void setGroupVisible(bool visible) { visible_ = visible; }
    bool isCustomGroup() const { return customGroup_; }
    void setCustomGroup(bool custom) { customGroup_ = custom; }
    bool isCollapsed() const { return collapsed_; }
    void setCollapsed(bool collapsed) { collapsed_ = collapsed; }

    // Sets the frame; the rows keep their distance from the top and, unless
    // the group is a custom one, labels take the new width and the other
    // views keep their distance from the right edge.
    void setFrame(const QRect &frame);

    // Every direct sub-view that sends actions loses its target.
    void willRemoveGroup();
    // willRemoveGroup, then every sub-view goes.
    void removeAllControls();
    // The direct sub-views, in order.
    std::vector<QWidget *> subviews() const;

    // A rect in the group's bottom-up coordinates in Qt's, and back.
    QRectF fromRowCoordinates(const QRectF &rect) const;
    QRectF toRowCoordinates(const QRectF &rect) const { return fromRowCoordinates(rect); }

  private:
    QString title_, rightTitle_;
    bool visible_ = true, customGroup_ = false, collapsed_ = false;
};

class ZUV_EXPORT ZUVGK2InspectorView : public ZUVGK2ViewSet<QWidget> {
    Q_OBJECT
  public:
    using Layout = zuv::gui::InspectorLayout;
    static constexpr int64_t NotFound = zuv::gui::SubviewNotFound;

    explicit ZUVGK2InspectorView(QWidget *parent = nullptr);

    ZUVGK2InspectorViewDelegate *delegate() const { return delegate_; }
    void setDelegate(ZUVGK2InspectorViewDelegate *delegate) { delegate_ = delegate; }

    // Groups.
    ZUVGK2InspectorGroup *addGroupWithTitle(const QString &title);
    ZUVGK2InspectorGroup *addGroup(ZUVGK2InspectorGroup *group) { return addGroup(group, true); }
    ZUVGK2InspectorGroup *addGroup(ZUVGK2InspectorGroup *group, bool isCustom);
    void removeGroup(ZUVGK2InspectorGroup *group);
    void removeAllGroups();
    void groupCollapsed(ZUVGK2InspectorGroup *group, bool collapsed);
    void groupVisible(ZUVGK2InspectorGroup *group, bool visible);
    void setGroupHidden(ZUVGK2InspectorGroup *group);
    void groupHeight(ZUVGK2InspectorGroup *group, double height);
    void groupSetTitle(ZUVGK2InspectorGroup *group, const QString &title);
    void groupSetRightTitle(ZUVGK2InspectorGroup *group, const QString &title);
    ZUVGK2InspectorGroup *groupWithTitle(const QString &title) const;
    std::vector<ZUVGK2InspectorGroup *> groups() const;
    // The index among all sub-views; NotFound for a view that is not one.
    int64_t indexOfGroup(const QWidget *view) const;
    void moveGroupUp(ZUVGK2InspectorGroup *group);
    void moveGroupDown(ZUVGK2InspectorGroup *group);
    // A target past the last place stops at the last place; a group that is
    // not a sub-view stays where it is.
    void moveGroup(ZUVGK2InspectorGroup *group, int64_t toIndex);
    void scrollToGroup(ZUVGK2InspectorGroup *group);
    void removeAllControlsInGroup(ZUVGK2InspectorGroup *group);
    void removeControl(QWidget *control, ZUVGK2InspectorGroup *fromInspectorGroup);
    // The direct sub-views, in order.
    std::vector<QWidget *> subviews() const;

    // Geometry.
    void sizeToFit();
    void setFrameSize(const QSize &size);
    void tileWithSize(const QSize &size);
    // In the group's bottom-up coordinates.
    double positionOfLastControlInGroup(ZUVGK2InspectorGroup *group) const;
    double positionOfLastControlInGroup(ZUVGK2InspectorGroup *group, double forHeight) const;
    void sizeGroupToFitControls(ZUVGK2InspectorGroup *group);

    // Row factories. The control out-parameters must be given; the label's may be null.
    // The control rect of a new row of height h (in Qt's coordinates of the group).
    QRect createLabelInGroup(ZUVGK2InspectorGroup *group, const QString &labelName, ZUVGK2TextField **labelControl,
                             double height = Layout::LabelHeight);
    static void prepareControl(QWidget *control);
    static ZUVGK2TextField *createTextFieldInView(QWidget *view, const QRect &rect, const QString &string);
    static ZUVGK2Button *createPushButtonInView(QWidget *view, const QRect &rect, const QString &string);
    // The companion field's rect: the right 80 points; the slider fills the rest less 5.
    static QRect createSliderInView(QWidget *view, const QRect &rect, double minimum, double maximum,
                                    double initialValue, ZUVGK2Slider *&slider);

    void addLabelToGroup(ZUVGK2InspectorGroup *group, const QString &labelName, const QString &initialValue,
                         ZUVGK2TextField **labelControl, ZUVGK2TextField *&control);
    void addTextLabelToGroup(ZUVGK2InspectorGroup *group, const QString &labelName, const QString &labelString,
                             ZUVGK2TextField **labelControl, ZUVGK2TextField *&labelLabel);
    void addTextFieldToGroup(ZUVGK2InspectorGroup *group, const QString &labelName, const QString &initialValue,
                             ZUVGK2TextField **labelControl, ZUVGK2TextField *&control);
    void addTextFieldWithExtraButtonToGroup(ZUVGK2InspectorGroup *group, const QString &labelName,
                                            const QString &initialValue, ZUVGK2TextField **labelControl,
                                            ZUVGK2TextField *&control, ZUVGK2Button *&extraButton,
                                            double extraButtonWidth, const QString &extraButtonLabel);
    void addButtonToGroup(ZUVGK2InspectorGroup *group, const QString &labelName, const QString &buttonLabel,
                          ZUVGK2TextField **labelControl, ZUVGK2Button *&control);
    void addTextFieldWithSliderToGroup(ZUVGK2InspectorGroup *group, const QString &labelName, double minimum,
                                       double maximum, double initialValue, ZUVGK2TextField **labelControl,
                                       ZUVGK2Slider *&slider, ZUVGK2TextField *&control);
    void addCheckboxToGroup(ZUVGK2InspectorGroup *group, const QString &labelName, bool initialValue,
                            ZUVGK2TextField **labelControl, ZUVGK2Button *&control);
    void addPopupButtonToGroup(ZUVGK2InspectorGroup *group, const QString &labelName, ZUVGK2TextField **labelControl,
                               ZUVGK2PopUpButton *&control);
    void addTimecodeFieldToGroup(ZUVGK2InspectorGroup *group, const QString &labelName,
                                 ZUVGK2TextField **labelControl, ZUVGK2TimecodeField *&control);
    void addColorWellToGroup(ZUVGK2InspectorGroup *group, const QString &labelName, const zuv::Color &initialValue,
                             bool finderColors, ZUVGK2TextField **labelControl, ZUVGK2ColorWell *&control);
    void addTouchpadToGroup(ZUVGK2InspectorGroup *group, const QString &labelName, double initialX, double initialY,
                            ZUVGK2TextField **labelControl, ZUVGK2TouchpadView *&control);
    // The initial value is not used.
    void addImageViewToGroup(ZUVGK2InspectorGroup *group, const QString &labelName, const QImage &initialValue,
                             ZUVGK2TextField **labelControl, ZUVGK2ImageView *&control);
    void addTextViewToGroup(ZUVGK2InspectorGroup *group, const QString &labelName, const QString &initialValue,
                            int lines, ZUVGK2TextField **labelControl, ZUVGK2TextView *&textView);

    // The keyboard loop: every control under the view, depth first in
    // sub-view order, follows the previous one in Qt's tab order.
    static void updateKeyView(QWidget *view, QWidget *&previousKeyView, QWidget *&firstKeyView);
    // Links the inspector's controls into a loop; with select the first one takes the focus.
    void updateKeyViewsAndSelectFirstControl(bool select);
    // Whether the view is one of the controls the keyboard loop and willRemoveGroup visit.
    static bool isControl(const QWidget *view);

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

  private:
    std::vector<zuv::gui::InspectorGroupGeometry> geometryOf(const std::vector<ZUVGK2InspectorGroup *> &groups) const;
    std::vector<ZUVGK2InspectorGroup *> visibleGroups() const;
    // Tells the delegate when the scroll view around the inspector scrolls.
    void watchEnclosingScrollView();

    ZUVGK2InspectorViewDelegate *delegate_ = nullptr;
    zuv::gui::ScrollWatcher scrollWatcher_;
    bool tiling_ = false;
};

// The two-axis pad: a press or drag inside it sets x (0 at the left edge,
// about 1 at the right) and y (about 1 at the bottom, 0 at the top), unclamped,
// and sends the action.
class ZUV_EXPORT ZUVGK2TouchpadView : public ZUVGK2ViewSet<QWidget>, public zuv::gui::ActionSender {
    Q_OBJECT
  public:
    explicit ZUVGK2TouchpadView(QWidget *parent = nullptr);
    void setTargetAction(zuv::gui::TargetAction targetAction) override { targetAction_ = std::move(targetAction); }
    const zuv::gui::TargetAction &targetAction() const { return targetAction_; }
    // Stored for the caller; the pad behaves the same either way.
    bool isPadEnabled() const { return enabled_; }
    void setPadEnabled(bool enabled) { enabled_ = enabled; }
    // The pad's x and y (QWidget's x() and y() stay the position); set without redrawing.
    double xValue() const { return x_; }
    void setXValue(double x) { x_ = x; }
    double yValue() const { return y_; }
    void setYValue(double y) { y_ = y; }
    // A location in the pad's top-down coordinates.
    void updateWithLocation(QPointF location);

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

  private:
    zuv::gui::TargetAction targetAction_;
    bool enabled_ = true;
    double x_ = 0, y_ = 0;
};
