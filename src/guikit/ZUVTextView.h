// The kit's token field and text views. ZUVTokenField is the platform's token
// field on the skin's "Sunken" bitmap while it is enabled or being edited,
// with its text inset 5 points left and right and 1 point at top and bottom.
// The text views: ZUVTextView, a multi-line text view (a log that
// grows at its end, say) that is also the field editor of the kit's windows,
// and ZUVSecureTextView, the editor for secure fields. F1 to F12 never reach
// their text: they go on to the parent, so that a window's key handling gets
// them while a field is being edited.
#pragma once

#include "guikit/ZUVGUIKitScriptableObject.h"
#include "guikit/ZUVTextField.h"
#include "platform/gui/ZUVTokenField.h"
#include "platform/gui/ZUVInterfaceFile.h"
#include "platform/base/zuv_export.h"

#include <QSizeF>
#include <QTextEdit>

#include <memory>

class ZUV_EXPORT ZUVTextView : public QTextEdit {
    Q_OBJECT
  public:
    explicit ZUVTextView(QWidget *parent = nullptr);
    // From an interface file: "frame", "string", "scriptable", and "textColor"
    // and "insertionPointColor" when present (else the colours stay as they are).
    explicit ZUVTextView(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
    ~ZUVTextView() override;

    // "scriptable", "textColor" and "insertionPointColor".
    void encodeWithCoder(zuv::Value &archive) const;
    Q_INVOKABLE void awakeFromNib();

    // Inserts the string at the end; with scroll, brings the start of the inserted text into view.
    void appendString(const QString &string, bool scroll = true);
    // The whole text becomes "".
    void clear();

    QColor textColor() const;
    void setTextColor(const QColor &color);
    QColor insertionPointColor() const { return insertionPointColor_; }
    void setInsertionPointColor(const QColor &color) { insertionPointColor_ = color; }
    // The text's inset from the view's edges: a negative width insets from the right edge.
    QSizeF textContainerInset() const { return textContainerInset_; }
    void setTextContainerInset(const QSizeF &inset);
    bool isFieldEditor() const { return fieldEditor_; }
    void setFieldEditor(bool fieldEditor) { fieldEditor_ = fieldEditor; }
    const std::shared_ptr<ZUVGUIKitScriptableObject> &scriptable() const { return scriptable_; }

    // Whether the key is one of F1 to F12 (by its virtual key code).
    static bool isFunctionKey(const QKeyEvent &event);

  protected:
    void keyPressEvent(QKeyEvent *event) override;

  private:
    std::shared_ptr<ZUVGUIKitScriptableObject> scriptable_;
    QColor insertionPointColor_;
    QSizeF textContainerInset_;
    bool fieldEditor_ = false;
};

// Never hands its text to the clipboard, a drag or the undo history.
class ZUV_EXPORT ZUVSecureTextView : public ZUVTextView {
    Q_OBJECT
  public:
    explicit ZUVSecureTextView(QWidget *parent = nullptr);
    explicit ZUVSecureTextView(const zuv::gui::Coder &coder, QWidget *parent = nullptr);

  protected:
    QMimeData *createMimeDataFromSelection() const override;
};

// The token field's cell: the text inset, the editor's colours, the field being edited.
class ZUV_EXPORT ZUVTokenFieldCell : public zuv::gui::Cell {
  public:
    ZUVTokenFieldCell();
    static QRectF zuvDrawingRectForBounds(const QRectF &bounds) { return bounds.adjusted(5, 1, -5, -1); }
    // Text colour text1, the selected-text colours, no background, the insertion colour; no inset.
    QWidget *zuvSetUpFieldEditorAttributes(QWidget *editor) const;
    // A kit token field in the control view becomes the editing field and answers editing.
    QRectF zuvEditWithFrame(const QRectF &frame, QWidget *controlView);
    void zuvEndEditing();
    QLineEdit *editingField() const { return editingField_; }
    QColor textColor;

  private:
    QPointer<QLineEdit> editingField_;
};

class ZUV_EXPORT ZUVTokenField : public zuv::gui::TokenField, public ZUVFieldState {
    Q_OBJECT
  public:
    explicit ZUVTokenField(QWidget *parent = nullptr);
    // From an interface file: "frame", "enabled", "stringValue", "drawsOwnBackground", "scriptable".
    explicit ZUVTokenField(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
    ~ZUVTokenField() override;

    // "drawsOwnBackground" and "scriptable".
    void encodeWithCoder(zuv::Value &archive) const;
    Q_INVOKABLE void awakeFromNib();
    ZUVTokenFieldCell &cell() { return cell_; }
    // While enabled or being edited; whether it is editable does not count.
    bool drawsSunkenBackground() const override;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

  private:
    void standardSetup();
    ZUVTokenFieldCell cell_;
};
