// ZUVTextLabel: the kit's self-drawn, non-editable text label. A text in a
// skin font and skin colour, optionally on a sunken skin background, set by
// small numbered settings that interface files keep as integers. A delegate
// hears of presses and releases (a check box's caption toggles it this way).
#pragma once

#include "guikit/ZUVBaseView.h"
#include "guikit/ZUVKitTextStyle.h"
#include "platform/base/zuv_export.h"

#include <QString>

#include <optional>

class ZUVTextLabel;

class ZUV_EXPORT ZUVTextLabelDelegate {
  public:
    virtual ~ZUVTextLabelDelegate();
    // A press (mouseDown true) or a release (false) on the label.
    virtual void zuvTextLabelClicked(ZUVTextLabel *label, bool mouseDown) = 0;
};

class ZUV_EXPORT ZUVTextLabel : public ZUVBaseView {
    Q_OBJECT
  public:
    // All settings 0, but only the font set: no colour and no paragraph style
    // until setTextColor and setAlignment are called.
    explicit ZUVTextLabel(QWidget *parent = nullptr);
    // "label" (localised), then "alignment", "lineBreak", "textColor",
    // "textSize" and "background", applied in that order; absent keys read 0.
    explicit ZUVTextLabel(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
    ~ZUVTextLabel() override;
    void encodeWithCoder(zuv::Value &archive) const override;

    // None draws nothing.
    const std::optional<QString> &label() const { return label_; }
    void setLabel(std::optional<QString> label);
    // 0 left, 1 centre, 2 right; any other value keeps the paragraph style.
    unsigned alignment() const { return alignment_; }
    void setAlignment(unsigned alignment);
    // 0 word wrapping, 1 character wrapping, 2 clipping, 3 truncating the
    // head, 4 the tail, 5 the middle. 0 and 1 draw from the top, 2 to 5
    // vertically centred; the mode itself needs a paragraph style.
    unsigned lineBreak() const { return lineBreak_; }
    void setLineBreak(unsigned lineBreak);
    // 0 "Text1", 1 "Text2", 2 "Text3", 3 "Text4", 4 "OnAirText", 5
    // "GapUnderText", 6 "GapOverText"; any other value keeps the colour.
    unsigned textColor() const { return textColor_; }
    void setTextColor(unsigned textColor);
    // 0 "standardtext", 1 "mediumtext", 2 "alertTitleText", 3 bold "standardtext".
    unsigned textSize() const { return textSize_; }
    void setTextSize(unsigned textSize);
    // 0 none, 1 "Sunken", 2 "SunkenRounded", 3 "SunkenLight"; any other none.
    unsigned background() const { return background_; }
    void setBackground(unsigned background);
    ZUVTextLabelDelegate *delegate() const { return delegate_; }
    void setDelegate(ZUVTextLabelDelegate *delegate) { delegate_ = delegate; }

    const ZUVKitTextStyle &textAttributes() const { return style_; }

    // The height becomes the text's (measured as wide as the label, up to
    // 1000 high); the top edge stays where it was in a bottom-up frame, so
    // the origin moves by the old height minus the new one.
    void sizeToFit();
    // The frame of sizeToFit, in the bottom-up coordinates of the superview.
    QRectF frameSizedToFit(const QRectF &frame) const;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

  private:
    std::optional<QString> label_;
    unsigned alignment_ = 0, lineBreak_ = 0, textColor_ = 0, textSize_ = 0, background_ = 0;
    ZUVTextLabelDelegate *delegate_ = nullptr;
    ZUVKitTextStyle style_;
};
