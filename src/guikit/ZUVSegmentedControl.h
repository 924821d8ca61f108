// ZUVSegmentedControl: a self-drawn row of segments, push buttons or a radio
// group, each with its own width, title, icon and pressed-state icon, drawn
// from the skin in one of four styles. The press and the release of a
// segment are both reported, through one message to the delegate (or, with
// none, to clickedSegment). The segments are ZUVSegmentedCell records kept
// in the interface file.
#pragma once

#include "guikit/ZUVBaseView.h"
#include "platform/base/zuv_export.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// Segment flags: the layout bits come from the interface file, the pressed bit is the control's state.
enum : uint64_t {
    ZUVSegmentLeftEnd = 0x01,     // carries the control's rounded left end
    ZUVSegmentRightEnd = 0x02,    // carries the control's rounded right end
    ZUVSegmentJoinedLeft = 0x04,  // a rounded left end touching the previous segment
    ZUVSegmentJoinedRight = 0x08, // a rounded right end touching the next segment
    ZUVSegmentSeparator = 0x10,   // a separator at the segment's left edge
    ZUVSegmentPressed = 0x20,     // pressed; for radio buttons, selected
};

class ZUV_EXPORT ZUVSegmentedCell {
  public:
    // Width 0, no flags, no texts or icons, enabled.
    static std::shared_ptr<ZUVSegmentedCell> create() { return std::make_shared<ZUVSegmentedCell>(); }
    // "width" (single precision), "flags" (32 bits), "title", "iconName", "altIconName", "enabled"
    // (absent: enabled, as a segment made in code).
    static std::shared_ptr<ZUVSegmentedCell> initWithCoder(const zuv::gui::Coder &coder);
    void encodeWithCoder(zuv::Value &archive) const;

    double width() const { return width_; }
    void setWidth(double width) { width_ = width; }
    uint64_t flags() const { return flags_; }
    void setFlags(uint64_t flags) { flags_ = flags; }
    bool isPressed() const { return flags_ & ZUVSegmentPressed; }
    // A null title is none.
    const QString &title() const { return title_; }
    void setTitle(const QString &title) { title_ = title; }
    const QString &iconName() const { return iconName_; }
    void setIconName(const QString &name) { iconName_ = name; }
    const QImage &iconImage() const { return iconImage_; }
    void setIconImage(const QImage &image) { iconImage_ = image; }
    const QString &altIconName() const { return altIconName_; }
    void setAltIconName(const QString &name) { altIconName_ = name; }
    const QImage &altIconImage() const { return altIconImage_; }
    void setAltIconImage(const QImage &image) { altIconImage_ = image; }
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

  private:
    double width_ = 0;
    uint64_t flags_ = 0;
    QString title_, iconName_, altIconName_;
    QImage iconImage_, altIconImage_;
    bool enabled_ = true;
};

class ZUVSegmentedControl;

// The one message of a segmented control's delegate, sent on every accepted
// press (buttonDown true) and on a release over the pressed segment (false).
class ZUV_EXPORT ZUVSegmentedControlDelegate {
  public:
    virtual ~ZUVSegmentedControlDelegate();
    virtual void zuvSegmentedControl(ZUVSegmentedControl *control, ZUVSegmentedCell *clickedSegment,
                                     uint64_t withIndex, bool buttonDown) = 0;
};

class ZUV_EXPORT ZUVSegmentedControl : public ZUVBaseView {
    Q_OBJECT
  public:
    using Segments = std::vector<std::shared_ptr<ZUVSegmentedCell>>;

    // No segments, style 0, enabled.
    explicit ZUVSegmentedControl(QWidget *parent = nullptr);
    // The archived keys after the base view's; enabled, with the named icons looked up.
    explicit ZUVSegmentedControl(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
    ~ZUVSegmentedControl() override;

    void encodeWithCoder(zuv::Value &archive) const override;

    // (bounds.x + the widths before it, 0, its width, the height); the zero
    // rect for none; a segment not in the control starts after the last one.
    QRectF boundsOfCell(const ZUVSegmentedCell *segment) const;
    // Takes the pressed bit off every segment (no redisplay).
    void clearAllPressed();
    // The reports when there is no delegate; does nothing here.
    virtual void clickedSegment(ZUVSegmentedCell *segment, uint64_t withIndex, bool buttonDown);

    // The control's enabled state is the widget's; changing it redisplays.
    // 0 gradient, 1 large, 2 transparent dark, 3 transparent light; any other draws no backgrounds.
    int64_t style() const { return style_; }
    void setStyle(int64_t style);
    // The named image (GUI's named images) or the image as the segment's icon; redisplays.
    void setIconName(const QString &name, ZUVSegmentedCell *forSegmentedCell);
    void setIconImage(const QImage &image, ZUVSegmentedCell *forSegmentedCell);
    void setAltIconName(const QString &name, ZUVSegmentedCell *forSegmentedCell);
    void setAltIconImage(const QImage &image, ZUVSegmentedCell *forSegmentedCell);
    // Only that segment pressed, without a report; an index beyond the segments changes nothing.
    void selectRadioButtonWithIndex(uint64_t index);

    ZUVSegmentedControlDelegate *delegate() const { return delegate_; }
    void setDelegate(ZUVSegmentedControlDelegate *delegate) { delegate_ = delegate; }
    const Segments &segments() const { return segments_; }
    void setSegments(Segments segments) { segments_ = std::move(segments); }
    bool radioButtons() const { return radioButtons_; }
    void setRadioButtons(bool radio) { radioButtons_ = radio; }
    // The segment of the last accepted press, until its release is reported.
    ZUVSegmentedCell *clickedCell() const { return clickedCell_.lock().get(); }

    // The skin's alphas of a disabled segment's background and icon.
    static constexpr double disabledBackground = 0.6;
    static constexpr double disabledIcon = 0.3;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

  private:
    void report(ZUVSegmentedCell *segment, bool buttonDown);
    int64_t indexOf(const ZUVSegmentedCell *segment) const;
    void drawGradientBackground(QPainter &painter, size_t index, const QRectF &segment, double alpha);
    QRectF drawFlatBackground(QPainter &painter, const ZUVSegmentedCell &cell, const QRectF &segment, double alpha);

    Segments segments_;
    std::weak_ptr<ZUVSegmentedCell> clickedCell_;
    int64_t style_ = 0;
    bool radioButtons_ = false;
    ZUVSegmentedControlDelegate *delegate_ = nullptr;
};
