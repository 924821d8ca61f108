/*
 * Wraps the toolkit's font dialog together with colour and shadow controls, and turns the user's
 * edits into callbacks. showFont() loads the controls while showing_ is set, so the signals this
 * causes are not sent on, and keeps the dialog's font in shown_ as a baseline. dialogFontChanged()
 * compares the next font with that baseline to tell a face or size change from an underline or
 * strikeout change. Effects leave through sendAttributes() as functions that edit the receiver's
 * attributes.
 */
#include "apps/Ivrent/editor/FontPanel.h"

#include "guikit2/ZUVGK2ColorWell.h"
#include "platform/text/ZUVTextFonts.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QScopedValueRollback>
#include <QVBoxLayout>

namespace ivrent {

namespace {

// On fontconfig's scale demibold is 180 and bold 200, so a demibold face is shown as not bold.
constexpr int kFontconfigBold = 200;

QDoubleSpinBox *shadowField(QWidget *parent, double minimum, double maximum) {
    auto *field = new QDoubleSpinBox(parent);
    field->setRange(minimum, maximum);
    field->setDecimals(1);
    return field;
}

} // namespace

FontPanel::FontPanel(QWidget *parent) : QDialog(parent) {
    setWindowTitle("Fonts");
    setModal(false);
    // The toolkit's font dialog, embedded: it chooses the face, the size and the two lines.
    fontDialog_ = new QFontDialog(this);
    // A dialog is a window of its own by default; as a plain widget it can sit in this panel's
    // layout.
    fontDialog_->setWindowFlags(Qt::Widget);
    // Changes are sent as they happen, so there is nothing for OK or Cancel to confirm.
    fontDialog_->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    effects_ = new QWidget(this);
    colorWell_ = new ZUVGK2ColorWell(effects_);
    colorWell_->setTargetAction({this, "colorChanged"});
    shadowBox_ = new QCheckBox("Shadow", effects_);
    shadowBlur_ = shadowField(effects_, 0, 100);
    shadowOffsetX_ = shadowField(effects_, -100, 100);
    shadowOffsetY_ = shadowField(effects_, -100, 100);
    shadowOffsetX_->setToolTip("Across");
    shadowOffsetY_->setToolTip("Up");
    auto *row = new QHBoxLayout(effects_);
    row->addWidget(new QLabel("Color", effects_));
    row->addWidget(colorWell_);
    row->addSpacing(12);
    row->addWidget(shadowBox_);
    row->addWidget(new QLabel("Blur", effects_));
    row->addWidget(shadowBlur_);
    row->addWidget(new QLabel("Offset", effects_));
    row->addWidget(shadowOffsetX_);
    row->addWidget(shadowOffsetY_);
    row->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fontDialog_);
    layout->addWidget(effects_);
    // Changing the window flags hides a widget, so the embedded dialog is shown explicitly.
    fontDialog_->setVisible(true);
    connect(fontDialog_, &QFontDialog::currentFontChanged, this,
            [this](const QFont &font) { dialogFontChanged(font); });
    connect(shadowBox_, &QCheckBox::toggled, this, [this] { shadowChanged(); });
    for (QDoubleSpinBox *field : {shadowBlur_, shadowOffsetX_, shadowOffsetY_})
        connect(field, &QDoubleSpinBox::valueChanged, this, [this] { shadowChanged(); });
}

// An unknown PostScript name is used as the family name itself, without bold or italic, and a size
// of 0 or less becomes 12.
QFont FontPanel::qFontOf(const zuv::text::Font &font) {
    const std::optional<zuv::text::FontFace> face = zuv::text::faceForName(font.postScriptName);
    QFont shown(QString::fromStdString(face ? face->family : font.postScriptName));
    shown.setPointSizeF(font.size > 0 ? font.size : 12);
    if (face) {
        shown.setBold(face->weight >= kFontconfigBold);
        shown.setItalic(face->slant != 0);
    }
    return shown;
}

// Asks for the family's face with the bold and italic traits first; when there is none,
// resolveFont() supplies the name from the family alone.
zuv::text::Font FontPanel::fontOf(const QFont &font) {
    const std::string family = font.family().toStdString();
    std::string name =
        zuv::text::postScriptNameWithTraits(family, font.bold(), font.italic()).value_or(std::string());
    if (name.empty()) zuv::text::resolveFont(family, &name);
    return {name, font.pointSizeF()};
}

void FontPanel::showFont(const zuv::text::Font &font,
                         const std::optional<zuv::text::TextAttributes> &attributes) {
    const QScopedValueRollback<bool> quiet(showing_, true);
    QFont shown = qFontOf(font);
    effects_->setVisible(attributes.has_value());
    if (attributes) {
        shown.setUnderline(attributes->underlineStyle.value_or(0) != 0);
        shown.setStrikeOut(attributes->strikethroughStyle.value_or(0) != 0);
        if (attributes->foregroundColor) colorWell_->setColor(*attributes->foregroundColor);
        // Without a shadow the box is unchecked and the three fields show a default Shadow's
        // values.
        const zuv::text::Shadow shadow = attributes->shadow.value_or(zuv::text::Shadow{});
        shadowBox_->setChecked(attributes->shadow.has_value());
        shadowBlur_->setValue(shadow.blurRadius);
        shadowOffsetX_->setValue(shadow.offsetX);
        shadowOffsetY_->setValue(shadow.offsetY);
    }
    fontDialog_->setCurrentFont(shown);
    // Read back from the dialog, because later signals are compared with what the dialog itself
    // reports.
    shown_ = fontDialog_->currentFont();
}

void FontPanel::setTarget(FontChange font, AttributesChange attributes) {
    fontChange_ = std::move(font);
    attributesChange_ = std::move(attributes);
}

// The baseline moves on before any callback runs, so a callback that calls showFont() does not
// have its new baseline overwritten. Going from 12 to 14 points calls only fontChange_.
void FontPanel::dialogFontChanged(const QFont &font) {
    if (showing_) return;
    const QFont before = shown_;
    shown_ = font;
    if (font.family() != before.family() || font.bold() != before.bold() ||
        font.italic() != before.italic() || font.pointSizeF() != before.pointSizeF()) {
        if (fontChange_) fontChange_(fontOf(font));
    }
    // isVisibleTo() asks whether showFont() hid the effects, whatever the panel's own visibility.
    if (!effects_->isVisibleTo(this)) return;
    if (font.underline() != before.underline())
        sendAttributes([on = font.underline()](zuv::text::TextAttributes &a) {
            a.underlineStyle = on ? std::optional<int64_t>(zuv::text::kUnderlineStyleSingle) : std::nullopt;
        });
    if (font.strikeOut() != before.strikeOut())
        sendAttributes([on = font.strikeOut()](zuv::text::TextAttributes &a) {
            a.strikethroughStyle =
                on ? std::optional<int64_t>(zuv::text::kUnderlineStyleSingle) : std::nullopt;
        });
}

void FontPanel::colorChanged(QObject *) {
    if (showing_) return;
    sendAttributes(
        [colour = colorWell_->color()](zuv::text::TextAttributes &a) { a.foregroundColor = colour; });
}

// Any of the four controls sends the whole shadow. The edit starts from the shadow already there,
// so its other properties survive.
void FontPanel::shadowChanged() {
    if (showing_) return;
    const bool on = shadowBox_->isChecked();
    const double blur = shadowBlur_->value(), x = shadowOffsetX_->value(), y = shadowOffsetY_->value();
    sendAttributes([on, blur, x, y](zuv::text::TextAttributes &a) {
        if (!on) {
            a.shadow.reset();
            return;
        }
        zuv::text::Shadow shadow = a.shadow.value_or(zuv::text::Shadow{});
        shadow.blurRadius = blur;
        shadow.offsetX = x;
        shadow.offsetY = y;
        a.shadow = shadow;
    });
}

void FontPanel::sendAttributes(const std::function<void(zuv::text::TextAttributes &)> &change) {
    if (attributesChange_) attributesChange_(change);
}

} // namespace ivrent
