// The common behaviour of the kit's skinned views and cells. Every kit view
// or control is ZUVGK2ViewSet over its Qt base; every kit cell derives from
// ZUVGK2CellSet naming its control family's native flag. Each answer is
// decided per call from the dark skin and that flag: the platform's, or no
// focus ring (the kit draws its own keyboard focus ring while dark), the window background, the dark background style, the kit's
// text colours and text without subpixel antialiasing. Main thread only.
#pragma once

#include "platform/gui/ZUVCell.h"
#include "guikit2/ZUVGK2Appearance.h"
#include "platform/gui/ZUVGUIEvents.h"
#include "guikit2/ZUVGUIKit2.h"
#include "platform/gui/ZUVInterfaceFile.h"
#include "platform/base/zuv_export.h"

#include <QFont>
#include <QPainter>
#include <QPalette>
#include <QRectF>
#include <QWidget>

#include <optional>

// Focus ring types: the platform's default, none, exterior.
enum ZUVGK2FocusRingType { ZUVGK2FocusRingDefault = 0, ZUVGK2FocusRingNone = 1, ZUVGK2FocusRingExterior = 2 };
// Background styles: light (the platform's usual one) and dark.
enum ZUVGK2BackgroundStyle { ZUVGK2BackgroundStyleLight = 0, ZUVGK2BackgroundStyleDark = 1 };

// The standard view set over a Qt widget class. Subclasses end each
// constructor with zuvgk2Setup(native) where their family has a flag.
template <class Base>
class ZUVGK2ViewSet : public Base {
  public:
    explicit ZUVGK2ViewSet(QWidget *parent = nullptr) : Base(parent) {
        ZUVGUIKit2::enterGUIKit2();
        keepWindowBackground();
        ZUVGUIKit2::showKeyboardFocus(*this);
    }
    // For Qt widgets made with an orientation (headers, scroll bars).
    ZUVGK2ViewSet(Qt::Orientation orientation, QWidget *parent) : Base(orientation, parent) {
        ZUVGUIKit2::enterGUIKit2();
        keepWindowBackground();
        ZUVGUIKit2::showKeyboardFocus(*this);
    }

    int focusRingType() const { return zuvGK2IsDark ? ZUVGK2FocusRingNone : focusRingType_; }
    void setFocusRingType(int type) {
        if (!zuvGK2IsDark) focusRingType_ = type;
    }
    int effectiveFocusRingType() const { return zuvGK2IsDark ? ZUVGK2FocusRingNone : focusRingType_; }
    bool automaticFocusRingDisabled() const { return zuvGK2IsDark || automaticFocusRingDisabled_; }
    void setAutomaticFocusRingDisabled(bool disabled) {
        if (!zuvGK2IsDark) automaticFocusRingDisabled_ = disabled;
    }
    // Where a focus ring would go: none while dark, else the widget's bounds.
    QRectF focusRingMaskBounds() const { return zuvGK2IsDark ? QRectF() : QRectF(this->rect()); }
    // Whether Qt's painting may show the focus frame.
    bool drawsFocusFrame() const { return effectiveFocusRingType() != ZUVGK2FocusRingNone; }

    QColor backgroundColor() const {
        return zuvGK2IsDark ? zuvGK2Color_windowBackground : this->palette().color(QPalette::Window);
    }
    void setBackgroundColor(const QColor &color) {
        if (zuvGK2IsDark) return;
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, color);
        this->setPalette(palette);
    }

    // Text is drawn with font smoothing except while dark.
    static bool fontSmoothing() { return !zuvGK2IsDark; }

    // For a skinned control (native NO) under the dark skin with the native
    // dark rule, Qt draws it in the native appearance under the kit's images.
    void zuvgk2Setup(bool native) {
        if (!native && zuvGK2IsDark && zuvGK2NativeDark) {
            ZUVGUIKit2::nativeAppearance().applyTo(this);
            keepWindowBackground();
        }
    }

  protected:
    // The painter's font without subpixel antialiasing while dark.
    static void prepareText(QPainter &painter) {
        if (fontSmoothing()) return;
        QFont font = painter.font();
        font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::NoSubpixelAntialias));
        painter.setFont(font);
    }

  private:
    // While dark the widget's Window role is the window background, whatever is set later.
    void keepWindowBackground() {
        if (!zuvGK2IsDark) return;
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, zuvGK2Color_windowBackground);
        this->setPalette(palette);
    }

    int focusRingType_ = ZUVGK2FocusRingDefault;
    bool automaticFocusRingDisabled_ = false;
};

// The plain view: the window background while dark, else Qt's drawing.
class ZUV_EXPORT ZUVGK2View : public ZUVGK2ViewSet<QWidget> {
  public:
    explicit ZUVGK2View(QWidget *parent = nullptr);
    ZUVGK2View(const zuv::gui::Coder &coder, QWidget *parent = nullptr);

  protected:
    void paintEvent(QPaintEvent *event) override;
};

// The plain control: a widget that sends its action to its target.
class ZUV_EXPORT ZUVGK2Control : public QWidget, public zuv::gui::ActionSender {
  public:
    explicit ZUVGK2Control(QWidget *parent = nullptr);
    void setTargetAction(zuv::gui::TargetAction targetAction) override { targetAction_ = std::move(targetAction); }
    const zuv::gui::TargetAction &targetAction() const { return targetAction_; }
    bool sendAction() { return targetAction_.send(this); }

  private:
    zuv::gui::TargetAction targetAction_;
};

// A text widget that draws the kit's own caret in a colour of its choice.
class ZUV_EXPORT ZUVGK2InsertionPoint {
  public:
    virtual ~ZUVGK2InsertionPoint();
    virtual QColor insertionPointColor() const = 0;
    // An invalid colour gives the caret back to Qt.
    virtual void setInsertionPointColor(const QColor &color) = 0;

    // The kit's caret: one point wide at the cursor rectangle's left edge, in the colour.
    static void drawInsertionPoint(QPainter &painter, const QRect &cursorRect, const QColor &color);
};

namespace zuv::gk2 {
// A field editor's choices: the selected-text colours (Highlight and
// HighlightedText), no background and, where it draws the kit's caret, the
// insertion colour. Returns the editor.
ZUV_EXPORT QWidget *setUpFieldEditor(QWidget *editor);
// The keys every view of an interface file may have, shared with the first kit.
using gui::decodeViewKeys;
} // namespace zuv::gk2

// The standard cell set, for cells of the family whose native flag is given.
class ZUV_EXPORT ZUVGK2CellSet {
  public:
    explicit ZUVGK2CellSet(const bool &nativeFlag);
    virtual ~ZUVGK2CellSet();

    bool isNative() const { return *native_; }
    // The cell whose settings the answers read (the object itself).
    virtual const zuv::gui::Cell &cellSettings() const = 0;

    QRectF focusRingMaskBoundsForFrame(const QRectF &frame) const { return zuvGK2IsDark ? QRectF() : frame; }
    bool drawsFocusRing() const { return !zuvGK2IsDark && focusRingType_ != ZUVGK2FocusRingNone; }
    int focusRingType() const { return zuvGK2IsDark ? ZUVGK2FocusRingNone : focusRingType_; }
    int effectiveFocusRingType() const { return focusRingType(); }
    void setFocusRingType(int type);

    bool allowsAppearanceTextEffects() const { return isNative() && allowsAppearanceTextEffects_; }
    void setAllowsAppearanceTextEffects(bool allows);
    int backgroundStyle() const { return isNative() ? backgroundStyle_ : ZUVGK2BackgroundStyleDark; }
    int interiorBackgroundStyle() const { return backgroundStyle(); }
    void setBackgroundStyle(int style);

    // A colour of the cell's own that keeps the platform's text colour (none by default).
    virtual std::optional<QColor> zuvTextColor() const { return std::nullopt; }
    // The platform's text colour: the one set, else the native appearance's control text.
    std::optional<QColor> textColor() const { return textColor_; }
    void setTextColor(const QColor &color);
    // The platform's attributes of the cell's text, in the kit's colours unless native.
    zuv::gui::TextAttributes textAttributes() const;
    // Selected text, no background and the insertion colour for a field
    // editor of the cell (a text widget), unless native; returns the editor.
    QWidget *setUpFieldEditorAttributes(QWidget *editor) const;

    // Font smoothing is off while dark.
    static bool fontSmoothing() { return !zuvGK2IsDark; }

  private:
    const bool *native_;
    int focusRingType_ = ZUVGK2FocusRingDefault;
    bool allowsAppearanceTextEffects_ = true;
    int backgroundStyle_ = ZUVGK2BackgroundStyleLight;
    std::optional<QColor> textColor_;
};

// The text cells' own colour: a colour of the cell's own (also set as the
// platform's text colour), by value or by theme index, and a switch to draw
// no highlight behind a selected row.
class ZUV_EXPORT ZUVGK2TextColorCellSet : public ZUVGK2CellSet {
  public:
    using ZUVGK2CellSet::ZUVGK2CellSet;

    void zuvSetTextColor(const QColor &color);
    void zuvSetTextColorIndex(int index) { zuvSetTextColor(ZUVGUIKit2::textColorForIndex(index)); }
    std::optional<QColor> zuvTextColor() const override { return zuvTextColor_; }

    bool zuvNoHighlight = false;
    // The highlight of a selected row: none with zuvNoHighlight, else the platform's.
    std::optional<QColor> highlightColor(const std::optional<QColor> &platform) const {
        return zuvNoHighlight ? std::nullopt : platform;
    }

  private:
    std::optional<QColor> zuvTextColor_;
};

// The button cells' title set: no etching or disabled look, no focus ring while dark.
class ZUV_EXPORT ZUVGK2ButtonTitleSet {
  public:
    static QRectF focusRingBoundsWithFrame(const QRectF &frame) { return zuvGK2IsDark ? QRectF() : frame; }
    static bool wantsEtchingOrEmbossing() { return !zuvGK2IsDark; }
    static bool shouldDrawTextWithDisabledAppearance() { return !zuvGK2IsDark; }
};

// The plain cell, of the native-dark family.
class ZUV_EXPORT ZUVGK2Cell : public zuv::gui::Cell, public ZUVGK2CellSet {
  public:
    ZUVGK2Cell();
    const zuv::gui::Cell &cellSettings() const override { return *this; }
};
