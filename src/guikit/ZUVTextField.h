// The kit's editable text fields: line edits without Qt's frame or base,
// on the skin's "Sunken" bitmap while they can be edited, in the skin's fonts
// and colours. Each field has a cell (ZUVTextFieldCell) that holds the text
// rectangle (a horizontal offset and a vertical alignment, applied as the
// line edit's text margins) and runs the start and end of editing. Qt's line
// edits edit in place, so when a field begins editing it asks its window for
// the window's field editor, has its cell set that editor up and takes the
// editor's colours.
//
// The free functions in zuv::guikit answer these settings for any line edit
// or cell: a plain Qt one answers NO, 0 or none and ignores the setters.
#pragma once

#include "platform/gui/ZUVCell.h"
#include "guikit/ZUVGUIKitScriptableObject.h"
#include "platform/gui/ZUVInterfaceFile.h"
#include "guikit/ZUVStretchedBitmap.h"
#include "platform/base/zuv_export.h"

#include <QLineEdit>
#include <QPointer>
#include <QSizeF>

#include <memory>

// A window that hands out field editors (the kit's windows).
class ZUV_EXPORT ZUVFieldEditorProvider {
  public:
    virtual ~ZUVFieldEditorProvider();
    // The editor for the object; with create off, none until one was made.
    virtual QWidget *fieldEditor(bool create, QObject *object) = 0;
};

// What the kit's fields keep besides Qt's line edit.
class ZUV_EXPORT ZUVFieldState {
  public:
    virtual ~ZUVFieldState();
    bool drawsOwnBackground() const { return drawsOwnBackground_; }
    void setDrawsOwnBackground(bool draws);
    bool isEditing() const { return isEditing_; }
    // Stored without redisplay.
    void setIsEditing(bool editing) { isEditing_ = editing; }
    const std::shared_ptr<ZUVGUIKitScriptableObject> &scriptable() const { return scriptable_; }
    void setScriptable(std::shared_ptr<ZUVGUIKitScriptableObject> scriptable) { scriptable_ = std::move(scriptable); }
    // Whether the sunken bitmap goes behind the text now.
    virtual bool drawsSunkenBackground() const = 0;

  protected:
    explicit ZUVFieldState(QWidget &field) : field_(field) {}
    QWidget &field_;
    bool drawsOwnBackground_ = false;
    bool isEditing_ = false;
    std::shared_ptr<ZUVGUIKitScriptableObject> scriptable_;
};

class ZUV_EXPORT ZUVTextFieldCell : public zuv::gui::Cell {
  public:
    // Text colour text1.
    ZUVTextFieldCell();
    // "horizontalOffset" and "verticalAlignment" (whole numbers); text colour text1, font "standardtext".
    explicit ZUVTextFieldCell(const zuv::gui::Coder &coder);
    ~ZUVTextFieldCell() override;
    // "horizontalOffset" (truncated to a whole number) and "verticalAlignment".
    void encodeWithCoder(zuv::Value &archive) const;

    static QColor zuvSelectedTextColor();
    static QColor zuvTextInsertionMarkerColor();

    double horizontalOffset() const { return horizontalOffset_; }
    void setHorizontalOffset(double offset) { horizontalOffset_ = offset; }
    // 0 and 2 centred, 1 top, 3 bottom.
    int verticalAlignment() const { return verticalAlignment_; }
    void setVerticalAlignment(int alignment) { verticalAlignment_ = alignment; }
    QLineEdit *editingField() const { return editingField_; }
    void setEditingField(QLineEdit *field) { editingField_ = field; }
    QColor textColor;

    // The text rectangle in the bounds for a font of that point size (top-down).
    static QRectF drawingRectForBounds(const QRectF &bounds, double pointSize, int verticalAlignment,
                                       double horizontalOffset);
    QRectF zuvDrawingRectForBounds(const QRectF &bounds) const;
    // The editor's text inset: in the kit's table by the offset (negative for
    // right-aligned cells, unchanged for other alignments), elsewhere none.
    QSizeF textContainerInsetFor(const QSizeF &current) const;
    // The selected-text colours, no background, the insertion colour and the inset.
    QWidget *zuvSetUpFieldEditorAttributes(QWidget *editor) const;
    // The start of editing: a kit field in the control view becomes the
    // editing field and answers editing; the frame becomes the text rectangle.
    QRectF zuvEditWithFrame(const QRectF &frame, QWidget *controlView);
    // The same; in the kit's table instead the frame moves down 2 and loses 2.
    QRectF zuvSelectWithFrame(const QRectF &frame, QWidget *controlView);
    void zuvEndEditing();
    // The frame of the expansion tool tip, widened by the offset.
    QRectF expansionFrameWithFrame(const QRectF &frame) const;

  private:
    double horizontalOffset_ = 0;
    int verticalAlignment_ = 0;
    QPointer<QLineEdit> editingField_;
};

class ZUV_EXPORT ZUVSecureTextFieldCell : public ZUVTextFieldCell {
  public:
    using ZUVTextFieldCell::ZUVTextFieldCell;
};

class ZUV_EXPORT ZUVTextField : public QLineEdit, public ZUVFieldState {
    Q_OBJECT
  public:
    // Editable, enabled, on the sunken bitmap.
    explicit ZUVTextField(QWidget *parent = nullptr);
    // From an interface file: the cell's keys, "frame", "enabled", "editable",
    // "stringValue", "placeholderString" (localised), "drawsOwnBackground",
    // "alwaysDrawsBackground" and "scriptable".
    explicit ZUVTextField(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
    ~ZUVTextField() override;

    static const std::shared_ptr<ZUVStretchedBitmap> &zuvBackgroundBitmap();

    void encodeWithCoder(zuv::Value &archive) const;
    Q_INVOKABLE void awakeFromNib();

    ZUVTextFieldCell &cell() { return *cell_; }
    const ZUVTextFieldCell &cell() const { return *cell_; }
    bool isEditable() const { return !isReadOnly(); }
    // Redisplays at once.
    void setEditable(bool editable);
    bool alwaysDrawsBackground() const { return alwaysDrawsBackground_; }
    void setAlwaysDrawsBackground(bool draws);
    // The cell's text rectangle becomes the text margins again.
    void applyTextRect();

    bool drawsSunkenBackground() const override;

  protected:
    ZUVTextField(std::unique_ptr<ZUVTextFieldCell> cell, QWidget *parent);
    ZUVTextField(std::unique_ptr<ZUVTextFieldCell> cell, const zuv::gui::Coder &coder, QWidget *parent);
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

  private:
    void zuvStandardSetup();
    void zuvInitWithCoder(const zuv::gui::Coder &coder);
    std::unique_ptr<ZUVTextFieldCell> cell_;
    bool alwaysDrawsBackground_ = false;
};

// Its text shows as bullets, and editing goes through the window's secure editor.
class ZUV_EXPORT ZUVSecureTextField : public ZUVTextField {
    Q_OBJECT
  public:
    explicit ZUVSecureTextField(QWidget *parent = nullptr);
    explicit ZUVSecureTextField(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
};

namespace zuv::guikit {

// The set-up of the kit's fields on any line edit: no Qt frame or base, text
// colour text2, font "standardtext".
ZUV_EXPORT void zuvStandardSetup(QLineEdit &field);
// Takes the colours of a field editor when the field begins editing in place.
ZUV_EXPORT void takeFieldEditorAttributes(QLineEdit &field, const QWidget &editor);
// Asks the field's window for its editor, has the cell set it up and takes
// its colours; nothing outside a kit window.
template <class FieldCell>
void beginEditingInWindow(QLineEdit &field, const FieldCell &cell) {
    auto *window = dynamic_cast<ZUVFieldEditorProvider *>(field.window());
    QWidget *editor = window ? window->fieldEditor(true, &field) : nullptr;
    if (!editor) return;
    cell.zuvSetUpFieldEditorAttributes(editor);
    if (editor != &field) takeFieldEditorAttributes(field, *editor);
}

// The kit's field settings of any line edit (NO, none for a plain one, whose setters do nothing).
ZUV_EXPORT bool drawsOwnBackground(const QLineEdit &field);
ZUV_EXPORT void setDrawsOwnBackground(QLineEdit &field, bool draws);
ZUV_EXPORT bool alwaysDrawsBackground(const QLineEdit &field);
ZUV_EXPORT void setAlwaysDrawsBackground(QLineEdit &field, bool draws);
ZUV_EXPORT bool isEditing(const QLineEdit &field);
ZUV_EXPORT void setEditing(QLineEdit &field, bool editing);
ZUV_EXPORT std::shared_ptr<ZUVGUIKitScriptableObject> scriptable(const QLineEdit &field);
ZUV_EXPORT void setScriptable(QLineEdit &field, std::shared_ptr<ZUVGUIKitScriptableObject> scriptable);
// The kit's cell settings of any cell (0, none for another cell, whose setters do nothing).
ZUV_EXPORT double horizontalOffset(const gui::Cell &cell);
ZUV_EXPORT void setHorizontalOffset(gui::Cell &cell, double offset);
ZUV_EXPORT int verticalAlignment(const gui::Cell &cell);
ZUV_EXPORT void setVerticalAlignment(gui::Cell &cell, int alignment);
ZUV_EXPORT QLineEdit *editingField(const gui::Cell &cell);
ZUV_EXPORT void setEditingField(gui::Cell &cell, QLineEdit *field);

} // namespace zuv::guikit
