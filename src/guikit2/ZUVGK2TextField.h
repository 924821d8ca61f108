// The kit's single-line text controls: the text field (a label when neither
// editable nor bordered), the secure field, the search field, the token field
// and the combo box. While dark a skinned one draws the theme's sunken image
// behind its text (the combo box its own background and button), takes the
// theme's text and placeholder colours and a numbered text colour an
// application can switch (an error colour, say). A native family keeps Qt's
// cell and look. Qt's line edits edit in place, so a field is its own field
// editor: it takes the editor's choices when it begins editing, and with the
// insertion colour it hides Qt's caret (drawn in the text colour) and draws
// the kit's one-point caret instead.
#pragma once

#include "guikit2/ZUVGK2OverrideSets.h"
#include "platform/gui/ZUVLineEdit.h"
#include "platform/gui/ZUVTokenField.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>

#include <memory>

// The cells of the text controls: the background image of their family, an
// own text colour and a switch to draw no highlight.
class ZUV_EXPORT ZUVGK2TextFieldCell : public zuv::gui::Cell, public ZUVGK2TextColorCellSet {
  public:
    ZUVGK2TextFieldCell();
    const zuv::gui::Cell &cellSettings() const override { return *this; }

    static const ZUVGK2NinePartImage *backgroundImage();
    virtual const ZUVGK2NinePartImage *familyBackgroundImage() const { return backgroundImage(); }

    // The bezel: the platform's when native; nothing when the control draws
    // no background; else the family's image at the cell's background alpha.
    void drawBezeledBackground(QPainter &painter, const QRectF &frame, bool controlDrawsBackground) const;

  protected:
    explicit ZUVGK2TextFieldCell(const bool &nativeFlag);
};

class ZUV_EXPORT ZUVGK2SecureTextFieldCell : public ZUVGK2TextFieldCell {
  public:
    ZUVGK2SecureTextFieldCell();
    static const ZUVGK2NinePartImage *backgroundImage();
    const ZUVGK2NinePartImage *familyBackgroundImage() const override { return backgroundImage(); }
};

class ZUV_EXPORT ZUVGK2SearchFieldCell : public ZUVGK2TextFieldCell {
  public:
    ZUVGK2SearchFieldCell();
    static const ZUVGK2NinePartImage *backgroundImage();
    const ZUVGK2NinePartImage *familyBackgroundImage() const override { return backgroundImage(); }
};

// A token field's cell: the plain sunken image.
class ZUV_EXPORT ZUVGK2TokenFieldCell : public ZUVGK2TextFieldCell {
  public:
    ZUVGK2TokenFieldCell();
};

// The combo box cell draws its own background and button, so it has no image.
class ZUV_EXPORT ZUVGK2ComboBoxCell : public ZUVGK2TextFieldCell {
  public:
    ZUVGK2ComboBoxCell();
    static const ZUVGK2NinePartImage *backgroundImage() { return nullptr; }
    const ZUVGK2NinePartImage *familyBackgroundImage() const override { return nullptr; }
    // Unless native: the background when bezeled or bordered, the combo icon
    // centred in the button rectangle; Qt then draws only the text.
    void drawWithFrame(QPainter &painter, const QRectF &frame, const QRectF &buttonRect) const;
    bool suppressNonTitleDrawing() const { return !isNative(); }
};

// What every text control shares: its cell, the numbered text colour and
// whether the sunken background is drawn.
template <class Base>
class ZUVGK2TextControlSet : public ZUVGK2ViewSet<Base> {
  public:
    using ZUVGK2ViewSet<Base>::ZUVGK2ViewSet;

    zuv::gui::Cell &cell() { return *cell_; }
    const zuv::gui::Cell &cell() const { return *cell_; }
    ZUVGK2TextFieldCell *kitCell() const { return dynamic_cast<ZUVGK2TextFieldCell *>(cell_.get()); }

    bool zuvDrawsBackground() const { return zuvDrawsBackground_; }
    void setZuvDrawsBackground(bool draws) {
        zuvDrawsBackground_ = draws;
        this->update();
    }
    int64_t zuvTextColor() const { return zuvTextColor_; }
    // Stores the index; an index with a theme colour colours the text.
    void setZuvTextColor(int64_t index) {
        zuvTextColor_ = index;
        const QColor color = index >= 0 && index <= 6 ? ZUVGUIKit2::textColorForIndex(int(index)) : QColor();
        if (!color.isValid()) return;
        if (ZUVGK2TextFieldCell *kit = kitCell()) kit->zuvSetTextColor(color);
        // A disabled field keeps the disabled text colour.
        QPalette palette = this->palette();
        for (const auto group : {QPalette::Active, QPalette::Inactive})
            for (const auto role : {QPalette::Text, QPalette::WindowText}) palette.setColor(group, role, color);
        for (const auto role : {QPalette::Text, QPalette::WindowText})
            palette.setColor(QPalette::Disabled, role, zuvGK2Color_controlDisabledText);
        this->setPalette(palette);
        this->update();
    }

  protected:
    // Ends every constructor: nothing unless dark with the kit's cell (the family skinned).
    void zuvgk2TextSetup(std::unique_ptr<zuv::gui::Cell> cell) {
        cell_ = std::move(cell);
        cell_->controlView = this;
        if (!zuvGK2IsDark || !kitCell()) return;
        this->zuvgk2Setup(false);
        this->setBackgroundColor(zuvGK2Color_windowBackground);
        zuvDrawsBackground_ = true;
        setZuvTextColor(0);
        QPalette palette = this->palette();
        palette.setColor(QPalette::PlaceholderText, zuvGK2Color_placeholderText);
        palette.setColor(QPalette::Base, Qt::transparent);
        this->setPalette(palette);
        if (ZUVGK2TextFieldCell *kit = kitCell()) kit->setUpFieldEditorAttributes(this);
    }

  private:
    std::unique_ptr<zuv::gui::Cell> cell_;
    bool zuvDrawsBackground_ = false;
    int64_t zuvTextColor_ = 0;
};

namespace zuv::gk2 {
// The style of a field that draws the kit's caret: the current style, less Qt's caret.
ZUV_EXPORT QStyle *caretlessStyle(QStyle *current);
// Gives a field that begins editing its kit window's editor choices.
ZUV_EXPORT void fieldBeginsEditing(QLineEdit *field);
} // namespace zuv::gk2

// What the kit's line edits share: the sunken background, the kit's caret
// and taking the window's editor choices on beginning to edit.
template <class Base>
class ZUVGK2LineEditSet : public ZUVGK2TextControlSet<Base>, public ZUVGK2InsertionPoint {
  public:
    using ZUVGK2TextControlSet<Base>::ZUVGK2TextControlSet;

    QColor insertionPointColor() const override { return insertionPointColor_; }
    void setInsertionPointColor(const QColor &color) override {
        const bool hadCaret = insertionPointColor_.isValid();
        insertionPointColor_ = color;
        if (color.isValid() && !hadCaret) {
            qtStyle_ = this->style();
            this->setStyle(zuv::gk2::caretlessStyle(this->style()));
        } else if (!color.isValid() && hadCaret) {
            this->setStyle(qtStyle_);
        }
        this->update();
    }
    // The kit's caret, shown while the field has the focus and can be edited.
    QRect insertionPointRect() const { return zuv::gui::lineEditCaretRect(*this); }
    bool showsInsertionPoint() const {
        return insertionPointColor_.isValid() && this->hasFocus() && !this->isReadOnly();
    }

  protected:
    // Ends every constructor: the text set-up; a field on the sunken image has no Qt frame.
    void zuvgk2FieldSetup(std::unique_ptr<zuv::gui::Cell> cell) {
        this->zuvgk2TextSetup(std::move(cell));
        if (this->kitCell() && this->zuvDrawsBackground()) this->setFrame(false);
    }
    void paintEvent(QPaintEvent *event) override {
        if (ZUVGK2TextFieldCell *kit = this->kitCell()) {
            QPainter painter(this);
            kit->drawBezeledBackground(painter, this->rect(), this->zuvDrawsBackground());
        }
        Base::paintEvent(event);
        if (showsInsertionPoint()) {
            QPainter painter(this);
            drawInsertionPoint(painter, insertionPointRect(), insertionPointColor_);
        }
    }
    void focusInEvent(QFocusEvent *event) override {
        zuv::gk2::fieldBeginsEditing(this);
        Base::focusInEvent(event);
    }
    // From an interface file: the view's keys, "stringValue", "placeholderString",
    // "editable", "zuvTextColor" and "zuvDrawsBackground".
    void decodeFieldKeys(const zuv::gui::Coder &coder) {
        zuv::gk2::decodeViewKeys(*this, coder);
        this->setText(QString::fromStdString(coder.decodeLocalizedString("stringValue")));
        this->setPlaceholderText(QString::fromStdString(coder.decodeLocalizedString("placeholderString")));
        if (coder.containsValue("editable")) this->setReadOnly(!coder.decodeBool("editable"));
        if (coder.containsValue("zuvTextColor")) this->setZuvTextColor(coder.decodeInteger("zuvTextColor"));
        if (coder.containsValue("zuvDrawsBackground")) this->setZuvDrawsBackground(coder.decodeBool("zuvDrawsBackground"));
    }

  private:
    QColor insertionPointColor_;
    QPointer<QStyle> qtStyle_;
};

class ZUV_EXPORT ZUVGK2TextField : public ZUVGK2LineEditSet<QLineEdit> {
    Q_OBJECT
  public:
    explicit ZUVGK2TextField(QWidget *parent = nullptr);
    // From an interface file: the field's keys; not editable, bezeled nor
    // bordered makes a label.
    explicit ZUVGK2TextField(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
    // The cell class in force: Qt's when the family is native, else the kit's.
    static std::unique_ptr<zuv::gui::Cell> newCellOfCellClass();
    // No string is the empty string.
    void setStringValue(const char *value) { setText(value ? QString::fromUtf8(value) : QString()); }
    void setStringValue(const QString &value) { setText(value); }
    QString stringValue() const { return text(); }
    // A label: not editable and without border.
    void setLabel(bool label);

  signals:
    // Sent before Qt handles the press (down) and the release (not down).
    void zuvTextFieldClicked(ZUVGK2TextField *field, bool mouseDown);

  protected:
    ZUVGK2TextField(std::unique_ptr<zuv::gui::Cell> cell, QWidget *parent);
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// Its text never goes to the clipboard, a drag or the undo history.
class ZUV_EXPORT ZUVGK2SecureTextField : public ZUVGK2TextField {
    Q_OBJECT
  public:
    explicit ZUVGK2SecureTextField(QWidget *parent = nullptr);
    explicit ZUVGK2SecureTextField(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
    // The kit's cell while dark, else Qt's.
    static std::unique_ptr<zuv::gui::Cell> newCellOfCellClass();

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
};

class ZUV_EXPORT ZUVGK2SearchField : public ZUVGK2TextField {
    Q_OBJECT
  public:
    explicit ZUVGK2SearchField(QWidget *parent = nullptr);
    explicit ZUVGK2SearchField(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
    static std::unique_ptr<zuv::gui::Cell> newCellOfCellClass();
};

// Its comma-separated entries draw on plates. A kit window gives it no field
// editor of its own: it edits in place.
class ZUV_EXPORT ZUVGK2TokenField : public ZUVGK2LineEditSet<zuv::gui::TokenField> {
    Q_OBJECT
  public:
    explicit ZUVGK2TokenField(QWidget *parent = nullptr);
    explicit ZUVGK2TokenField(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
    static std::unique_ptr<zuv::gui::Cell> newCellOfCellClass();
};

class ZUV_EXPORT ZUVGK2ComboBox : public ZUVGK2TextControlSet<QComboBox> {
    Q_OBJECT
  public:
    explicit ZUVGK2ComboBox(QWidget *parent = nullptr);
    // From an interface file: the view's keys, "items" (texts) and "stringValue".
    explicit ZUVGK2ComboBox(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
    // The kit's cell while dark, else Qt's.
    static std::unique_ptr<zuv::gui::Cell> newCellOfCellClass();
    // While dark the alignment rectangle reaches 2 points lower.
    QRectF alignmentRectForFrame(const QRectF &frame) const;

  protected:
    void paintEvent(QPaintEvent *event) override;
};
