// ZUVInspectorView: the kit's property inspector. A top-down, self-drawn view
// that stacks collapsible groups (ZUVInspectorGroup), draws a title bar with
// a disclosure arrow, a title and an optional right-hand title above each,
// hairlines between them, and takes the height of its content so that it can
// sit in a scroll view. A click on a title bar collapses or expands the group.
// The view also makes the rows of a group: a caption at the left and one of
// the kit's controls at the right, stacked downward 20 points apart; a
// group's rows are measured bottom-up from its own bottom edge and keep their
// distance from its top when it changes size. The geometry is
// zuv::gui::InspectorLayout's. Main thread only.
#pragma once

#include "guikit/ZUVBaseView.h"
#include "platform/base/ZUVColor.h"
#include "platform/gui/ZUVInspectorLayout.h"
#include "platform/gui/ZUVInspectorViews.h"
#include "platform/base/zuv_export.h"

#include <QImage>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

class ZUVButton;
class ZUVCheckbox;
class ZUVColorWell;
class ZUVInspectorGroup;
class ZUVInspectorView;
class ZUVPopUpButton;
class ZUVSlider;
class ZUVTextField;
class ZUVTextLabel;
class ZUVTextView;
class ZUVTimecodeField;
class ZUVTouchpadView;

// Every message is optional: by default none is answered.
class ZUV_EXPORT ZUVInspectorViewDelegate {
  public:
    virtual ~ZUVInspectorViewDelegate();
    // The scroll view around the inspector scrolled.
    virtual void inspectorViewDidScroll(ZUVInspectorView *inspector);
    // A click hit the group's title bar; false cancels it, none: not answered.
    virtual std::optional<bool> inspectorViewGroupShouldExpandOrCollapse(ZUVInspectorView *inspector,
                                                                         ZUVInspectorGroup *group, int64_t index);
    // The click toggled the group and scrolled to it.
    virtual void inspectorViewGroupWasExpandedOrCollapsed(ZUVInspectorView *inspector, ZUVInspectorGroup *group,
                                                          int64_t index);
};

// A group: invisible (takes no part), expanded (shown) or collapsed (the
// group view hidden, only its title bar drawn by the inspector).
class ZUV_EXPORT ZUVInspectorGroup : public ZUVBaseView {
    Q_OBJECT
  public:
    explicit ZUVInspectorGroup(QWidget *parent = nullptr);
    // "title" and "rightTitle" after the base view's keys; always visible.
    explicit ZUVInspectorGroup(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
    ~ZUVInspectorGroup() override;
    void encodeWithCoder(zuv::Value &archive) const override;

    const QString &title() const { return title_; }
    void setTitle(const QString &title) { title_ = title; }
    // Null for none.
    const QString &rightTitle() const { return rightTitle_; }
    void setRightTitle(const QString &title) { rightTitle_ = title; }
    // Whether the group takes part in layout and drawing at all.
    bool isGroupVisible() const { return visible_; }
    void setGroupVisible(bool visible) { visible_ = visible; }
    bool isExpanded() const { return visible_ && !isHidden(); }
    bool isCollapsed() const { return visible_ && isHidden(); }

    // Every direct sub-view that is a control loses its target.
    void willRemoveGroup();
    // willRemoveGroup, then every sub-view goes (destroyed when control returns to the event loop).
    void removeAllControls();
    // The new frame (in the inspector's top-down space). Every row keeps its
    // distance from the top edge; a caption (at x 20) spans the new width
    // less 205, any other view keeps its distance from the right edge.
    void setFrame(const QRect &frame);

    // The direct sub-views, in order.
    std::vector<QWidget *> subviews() const;
    // A sub-view's frame in the group's bottom-up coordinates.
    QRectF rowFrame(const QWidget *view) const;

  private:
    QString title_, rightTitle_;
    bool visible_ = true;
};

class ZUV_EXPORT ZUVInspectorView : public ZUVBaseView {
    Q_OBJECT
  public:
    using Layout = zuv::gui::InspectorLayout;
    static constexpr int64_t NotFound = zuv::gui::SubviewNotFound;
    // A fitted group keeps this much below its lowest row.
    static constexpr double SpaceBelowFittedRows = 1;

    explicit ZUVInspectorView(QWidget *parent = nullptr);
    // The base view's keys, then sized to fit.
    explicit ZUVInspectorView(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
    ~ZUVInspectorView() override;
    // Sized to fit; the scroll view around it, when there is one, reports to the delegate.
    void awakeFromNib() override;

    ZUVInspectorViewDelegate *delegate() const { return delegate_; }
    // Not owned.
    void setDelegate(ZUVInspectorViewDelegate *delegate) { delegate_ = delegate; }

    // ---- groups ----
    // A visible group as wide as the view and 100 high, appended as the last sub-view.
    ZUVInspectorGroup *addGroupWithTitle(const QString &title);
    void removeGroup(ZUVInspectorGroup *group);
    void removeAllGroups();
    // Only for a visible group: hides (collapses) or shows (expands) it.
    void groupCollapsed(ZUVInspectorGroup *group, bool collapsed);
    // Visible and shown, or invisible and hidden.
    void groupVisible(ZUVInspectorGroup *group, bool visible);
    void groupHeight(ZUVInspectorGroup *group, double height);
    void groupSetTitle(ZUVInspectorGroup *group, const QString &title);
    void groupSetRightTitle(ZUVInspectorGroup *group, const QString &title);
    ZUVInspectorGroup *groupWithTitle(const QString &title) const;
    std::vector<ZUVInspectorGroup *> groups() const;
    // The index among all sub-views; NotFound for a view that is not one.
    int64_t indexOfGroup(const QWidget *view) const;
    void moveGroupUp(ZUVInspectorGroup *group);
    void moveGroupDown(ZUVInspectorGroup *group);
    // One place at a time towards the index, stopping at either end.
    void moveGroup(ZUVInspectorGroup *group, uint64_t toIndex);
    // Brings the group's title bar to the top of the enclosing scroll view.
    void scrollToGroup(ZUVInspectorGroup *group);
    std::vector<QWidget *> subviews() const;

    // ---- geometry ----
    void sizeToFit();
    void setFrameSize(const QSize &size);
    void tileWithSize(const QSize &size);

    // ---- rows ----
    // The lowest origin (bottom-up) among the group's shown sub-views, or its height + 2.
    double positionOfLastControlInGroup(QWidget *group) const;
    // Shrinks the group so that its lowest row sits 1 point above its bottom.
    void sizeGroupToFitControls(ZUVInspectorGroup *group);
    // Only a direct sub-view of the group goes; the group keeps its size.
    void removeControl(QWidget *control, ZUVInspectorGroup *fromInspectorGroup);
    void removeAllControlsInGroup(ZUVInspectorGroup *group);

    // The next row's caption (handed back when labelControl is given) added to
    // the group; answers the control's rect in the group's bottom-up coordinates.
    QRectF createLabelInGroup(QWidget *group, const QString &labelName, ZUVTextLabel **labelControl);
    // A slider in the rect less its right 80 points and 5 more; answers those
    // 80 points (made integral). Rects in the group's bottom-up coordinates.
    QRectF createSliderInGroup(QWidget *group, const QRectF &rect, double minimum, double maximum,
                               double initialValue, ZUVSlider *&slider);

    void addButtonToGroup(QWidget *group, const QString &labelName, const QString &buttonLabel,
                          ZUVTextLabel **labelControl, ZUVButton *&control);
    void addLabelToGroup(QWidget *group, const QString &labelName, const QString &initialValue,
                         ZUVTextLabel **labelControl, ZUVTextLabel *&control);
    void addCheckboxToGroup(QWidget *group, const QString &labelName, bool initialValue, ZUVTextLabel **labelControl,
                            ZUVCheckbox *&control);
    void addPopupButtonToGroup(QWidget *group, const QString &labelName, ZUVTextLabel **labelControl,
                               ZUVPopUpButton *&control);
    // Right aligned, cut at the tail, sending its action when editing ends.
    void addTextFieldToGroup(QWidget *group, const QString &labelName, const QString &initialValue,
                             ZUVTextLabel **labelControl, ZUVTextField *&control);
    // A text view of the given number of lines in a kit scroll view with a line
    // border that reaches down from the row's top, 17 points a line; the
    // scroll view's vertical scroller shows when the text is taller.
    void addMultilineTextFieldToGroup(QWidget *group, const QString &labelName, const QString &initialValue, int lines,
                                      ZUVTextLabel **labelControl, ZUVTextView *&control);
    // A slider and, in the 80 points it leaves, a text field without text.
    void addTextFieldWithSliderToGroup(QWidget *group, const QString &labelName, double minimum, double maximum,
                                       double initialValue, ZUVTextLabel **labelControl, ZUVSlider *&slider,
                                       ZUVTextField *&control);
    void addTimecodeFieldToGroup(QWidget *group, const QString &labelName, ZUVTextLabel **labelControl,
                                 ZUVTimecodeField *&control);
    void addColorWellToGroup(QWidget *group, const QString &labelName, const zuv::Color &initialValue,
                             bool finderColors, ZUVTextLabel **labelControl, ZUVColorWell *&control);
    // Null keeps the label without text.
    void addTextLabelToGroup(QWidget *group, const QString &labelName, const QString &labelString,
                             ZUVTextLabel **labelControl, ZUVTextLabel *&labelLabel);
    void addTouchpadToGroup(QWidget *group, const QString &labelName, double initialX, double initialY,
                            ZUVTextLabel **labelControl, ZUVTouchpadView *&control);

    // ---- the keyboard loop ----
    // Whether the view is one the keyboard loop takes: a control, a kit button or a timecode field.
    static bool isKeyView(const QWidget *view);
    static void updateKeyView(QWidget *view, QWidget *&previousKeyView, QWidget *&firstKeyView);
    void updateKeyViewsAndSelectFirstControl(bool select);

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

  private:
    std::vector<zuv::gui::InspectorGroupGeometry> geometryOf(const std::vector<ZUVInspectorGroup *> &groups) const;
    std::vector<ZUVInspectorGroup *> visibleGroups() const;
    void watchEnclosingScrollView();
    // A new view of the group placed at a rect of the group's bottom-up coordinates, and shown.
    static void place(QWidget *group, QWidget *view, const QRectF &rowRect);
    static ZUVTextField *makeRowTextField(QWidget *group, const QRectF &rowRect);

    ZUVInspectorViewDelegate *delegate_ = nullptr;
    zuv::gui::ScrollWatcher scrollWatcher_;
    bool tiling_ = false;
};
