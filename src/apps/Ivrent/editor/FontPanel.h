// The inspector's shared font panel: the face and size as the toolkit's font
// dialog chooses them, and, for a rich font, the text's effects beside them:
// underline and strikethrough (the dialog's own effects), colour and shadow.
// The panel is non-modal; every change goes to the panel's target at once,
// the face and size as a font, an effect as a change applied to the text
// attributes the target holds, so that what the panel does not show (the
// line colours, for one) stays as it was.
#pragma once

#include "platform/base/zuv_export.h"

#include "platform/text/ZUVAttributedString.h"

#include <QDialog>
#include <QFont>

#include <functional>
#include <optional>

class QCheckBox;
class QDoubleSpinBox;
class QFontDialog;
class QWidget;
class ZUVGK2ColorWell;

namespace ivrent {

class ZUV_EXPORT FontPanel : public QDialog {
    Q_OBJECT
  public:
    using FontChange = std::function<void(const zuv::text::Font &)>;
    using AttributesChange = std::function<void(const std::function<void(zuv::text::TextAttributes &)> &)>;

    explicit FontPanel(QWidget *parent = nullptr);

    // Shows the font, and the effects of the attributes when there are some
    // (a plain font has none: the effects are not offered). Nothing is sent.
    void showFont(const zuv::text::Font &font, const std::optional<zuv::text::TextAttributes> &attributes);
    // Where the changes go from now on.
    void setTarget(FontChange font, AttributesChange attributes);

    QFontDialog *fontDialog() const { return fontDialog_; }
    ZUVGK2ColorWell *colorWell() const { return colorWell_; }
    QCheckBox *shadowBox() const { return shadowBox_; }
    QDoubleSpinBox *shadowBlur() const { return shadowBlur_; }
    QDoubleSpinBox *shadowOffsetX() const { return shadowOffsetX_; }
    QDoubleSpinBox *shadowOffsetY() const { return shadowOffsetY_; }

    // A face of the text system at a size as the toolkit's font, and back
    // (the face of the family with the font's weight and slant).
    static QFont qFontOf(const zuv::text::Font &font);
    static zuv::text::Font fontOf(const QFont &font);

    // The colour well's action.
    Q_INVOKABLE void colorChanged(QObject *sender);

  private:
    void dialogFontChanged(const QFont &font);
    void shadowChanged();
    void sendAttributes(const std::function<void(zuv::text::TextAttributes &)> &change);

    QFontDialog *fontDialog_;
    QWidget *effects_;
    ZUVGK2ColorWell *colorWell_;
    QCheckBox *shadowBox_;
    QDoubleSpinBox *shadowBlur_, *shadowOffsetX_, *shadowOffsetY_;
    FontChange fontChange_;
    AttributesChange attributesChange_;
    QFont shown_;
    bool showing_ = false;
};

} // namespace ivrent
