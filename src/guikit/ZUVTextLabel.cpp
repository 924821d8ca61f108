/*
 * Paints and measures a text from numbered settings. The raw numbers are kept for encoding, while
 * the font, colour and paragraph settings are also translated into style_, which both painting and
 * sizing read. The coder constructor goes through the public setters, so a decoded label and one
 * set up by calls end in the same state.
 */
#include "guikit/ZUVTextLabel.h"

#include "guikit/ZUVGUIResources.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// The sunken backgrounds of the settings 1 to 3, fetched once.
std::shared_ptr<ZUVStretchedBitmap> sunkenBitmap(unsigned background) {
    static const std::array<std::shared_ptr<ZUVStretchedBitmap>, 3> bitmaps = [] {
        ZUVGUIResources &skin = ZUVGUIResources::sharedResources();
        return std::array<std::shared_ptr<ZUVStretchedBitmap>, 3>{skin.stretchedBitmapWithName("Sunken"),
                                                                  skin.stretchedBitmapWithName("SunkenRounded"),
                                                                  skin.stretchedBitmapWithName("SunkenLight")};
    }();
    // The range test comes before the subtraction because 0 - 1 would wrap round in unsigned
    // arithmetic. Setting 1 reads index 0 and 3 reads index 2.
    return background >= 1 && background <= 3 ? bitmaps[background - 1] : nullptr;
}

} // namespace

ZUVTextLabelDelegate::~ZUVTextLabelDelegate() = default;

ZUVTextLabel::ZUVTextLabel(QWidget *parent) : ZUVBaseView(parent) {}

ZUVTextLabel::ZUVTextLabel(const zuv::gui::Coder &coder, QWidget *parent) : ZUVBaseView(coder, parent) {
    // A missing key leaves the label at none, which is not the same as an empty text;
    // encodeWithCoder keeps the difference by leaving the key out.
    if (coder.containsValue("label")) setLabel(QString::fromStdString(coder.decodeLocalizedString("label")));
    setAlignment(unsigned(coder.decodeInteger("alignment")));
    setLineBreak(unsigned(coder.decodeInteger("lineBreak")));
    setTextColor(unsigned(coder.decodeInteger("textColor")));
    setTextSize(unsigned(coder.decodeInteger("textSize")));
    setBackground(unsigned(coder.decodeInteger("background")));
}

ZUVTextLabel::~ZUVTextLabel() = default;

void ZUVTextLabel::encodeWithCoder(zuv::Value &archive) const {
    ZUVBaseView::encodeWithCoder(archive);
    if (label_) archive["label"] = label_->toStdString();
    // The step through int32_t restores negative numbers: an archived -1 is held as 4294967295 and
    // written as -1 again.
    archive["alignment"] = int64_t(int32_t(alignment_));
    archive["lineBreak"] = int64_t(int32_t(lineBreak_));
    archive["textColor"] = int64_t(int32_t(textColor_));
    archive["textSize"] = int64_t(int32_t(textSize_));
    archive["background"] = int64_t(int32_t(background_));
}

void ZUVTextLabel::setLabel(std::optional<QString> label) {
    label_ = std::move(label);
    setNeedsDisplay(true);
}

void ZUVTextLabel::setAlignment(unsigned alignment) {
    alignment_ = alignment;
    style_.setAlignment(alignment);
    // The line break needs the paragraph style that the alignment brings, so the stored mode is
    // applied again here. This call also requests the redisplay.
    setLineBreak(lineBreak_);
}

void ZUVTextLabel::setLineBreak(unsigned lineBreak) {
    lineBreak_ = lineBreak;
    style_.setLineBreak(lineBreak);
    setNeedsDisplay(true);
}

void ZUVTextLabel::setTextColor(unsigned textColor) {
    textColor_ = textColor;
    if (style_.setTextColor(textColor)) setNeedsDisplay(true);
}

void ZUVTextLabel::setTextSize(unsigned textSize) {
    textSize_ = textSize;
    const ZUVGUIResources &skin = ZUVGUIResources::sharedResources();
    switch (textSize) {
    case 0: style_.setFont(skin.fontOfSize("standardtext")); break;
    case 1: style_.setFont(skin.fontOfSize("mediumtext")); break;
    case 2: style_.setFont(skin.fontOfSize("alertTitleText")); break;
    case 3: style_.setFont(skin.boldFontOfSize("standardtext")); break;
    // An unknown number keeps the font in use, yet textSize_ still holds it and it is archived.
    default: break;
    }
    setNeedsDisplay(true);
}

void ZUVTextLabel::setBackground(unsigned background) {
    background_ = background;
    setNeedsDisplay(true);
}

QRectF ZUVTextLabel::frameSizedToFit(const QRectF &frame) const {
    const double height =
        label_ ? zuv::gui::boundingSizeOfText(*label_, QSizeF(frame.width(), 1000), style_.attributes()).height() : 0;
    // Keeps y + height constant. A frame at y 10, 30 high, with a text 18 high moves to y 22, and
    // its top edge stays at 40. With no label the height is 0.
    return QRectF(frame.x(), frame.y() + frame.height() - height, frame.width(), height);
}

// Both branches round up so that the text is not cut: toAlignedRect grows to whole pixels, and
// ceil turns a height of 17.2 into 18.
void ZUVTextLabel::sizeToFit() {
    const QRect frame = geometry();
    if (isRenderingInLayer()) {
        // Hosted on a layer the frame is bottom-up already.
        setGeometry(frameSizedToFit(QRectF(frame)).toAlignedRect());
        return;
    }
    // Top-down the top edge keeps its place by itself.
    resize(frame.width(), int(std::ceil(frameSizedToFit(QRectF(frame)).height())));
}

void ZUVTextLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QRectF bounds(rect());
    if (auto bitmap = sunkenBitmap(background_)) bitmap->drawInContext(painter, bounds);
    // Tested after the background is drawn, so a label without text still shows its bitmap.
    if (!label_) return;
    const zuv::gui::TextAttributes attributes = style_.attributes();
    if (lineBreak_ <= 1) zuv::gui::drawTextInRect(painter, *label_, bounds, attributes);
    else if (lineBreak_ <= 5) zuv::gui::drawVerticallyCenteredInRect(painter, *label_, bounds, attributes);
}

// The event stays accepted, so Qt sends the matching release to this label even when the pointer
// has left it.
void ZUVTextLabel::mousePressEvent(QMouseEvent *) {
    if (delegate_) delegate_->zuvTextLabelClicked(this, true);
}

void ZUVTextLabel::mouseReleaseEvent(QMouseEvent *) {
    if (delegate_) delegate_->zuvTextLabelClicked(this, false);
}
