/*
 * Keeps a Qt line edit's margins, background and editing colours in step with a cell and a few
 * flags. A constructor first ties the cell to its field, then applies the standard look and
 * margins; a field built from a coder reads its background flags last, so that they win over the
 * set-up. From then on resizing recomputes the margins from the cell, focus changes switch the
 * editing flag, and painting consults the flags to decide on the bitmap. The free functions at the
 * end reach the same state through dynamic casts.
 */
#include "guikit/ZUVTextField.h"

#include "guikit/ZUVGUIResources.h"
#include "guikit/ZUVTableView.h"
#include "guikit/ZUVTextView.h"
#include "platform/base/ZUVValue.h"

#include <QFocusEvent>
#include <QPainter>

#include <cmath>

namespace {

ZUVGUIResources &skin() { return ZUVGUIResources::sharedResources(); }

void setTextColorOf(QWidget &widget, const QColor &color) {
    QPalette palette = widget.palette();
    for (const auto role : {QPalette::Text, QPalette::WindowText}) palette.setColor(role, color);
    widget.setPalette(palette);
}

} // namespace

// ---- field state ----

ZUVFieldEditorProvider::~ZUVFieldEditorProvider() = default;
ZUVFieldState::~ZUVFieldState() = default;

// The state is not a widget itself, so the repaint goes through field_, which refers to the line
// edit that is the other base of the same object.
void ZUVFieldState::setDrawsOwnBackground(bool draws) {
    drawsOwnBackground_ = draws;
    field_.update();
}

// ---- the cell ----

ZUVTextFieldCell::ZUVTextFieldCell() { textColor = skin().colors().text1(); }

ZUVTextFieldCell::ZUVTextFieldCell(const zuv::gui::Coder &coder) {
    horizontalOffset_ = double(int32_t(coder.decodeInteger("horizontalOffset")));
    verticalAlignment_ = int32_t(coder.decodeInteger("verticalAlignment"));
    textColor = skin().colors().text1();
    font = skin().fontOfSize("standardtext");
}

ZUVTextFieldCell::~ZUVTextFieldCell() = default;

void ZUVTextFieldCell::encodeWithCoder(zuv::Value &archive) const {
    // Truncation goes towards zero, so 3.7 is archived as 3 and -3.7 as -3; a fractional offset
    // does not survive a round trip.
    archive["horizontalOffset"] = zuv::Value(int64_t(std::trunc(horizontalOffset_)));
    archive["verticalAlignment"] = zuv::Value(int64_t(verticalAlignment_));
}

QColor ZUVTextFieldCell::zuvSelectedTextColor() {
    // Looked up at the first call and kept for the rest of the run, so a later change of the
    // skin's colour does not show here.
    static const QColor color = skin().colorWithName("SelectedText");
    return color;
}

QColor ZUVTextFieldCell::zuvTextInsertionMarkerColor() {
    static const QColor color = skin().colorWithName("TextInsertionMarker");
    return color;
}

QRectF ZUVTextFieldCell::drawingRectForBounds(const QRectF &bounds, double pointSize, int verticalAlignment,
                                              double horizontalOffset) {
    QRectF rect = bounds;
    // The whole rectangle shifts and keeps its height, so its bottom passes the bounds; callers
    // use its top and left. With bounds 22 high and size 12, centred gives (22 - 12) / 2 - 1 = 4
    // down and bottom gives 22 - 12 - 2 = 8. Any other value stays at the top.
    if (verticalAlignment == 0 || verticalAlignment == 2) rect.translate(0, (bounds.height() - pointSize) / 2 - 1);
    else if (verticalAlignment == 3) rect.translate(0, bounds.height() - pointSize - 2);
    rect.setLeft(rect.left() + horizontalOffset);
    return rect;
}

QRectF ZUVTextFieldCell::zuvDrawingRectForBounds(const QRectF &bounds) const {
    const QFont &cellFont = controlView ? controlView->font() : font;
    // Qt reports a point size of -1 for a font set in pixels, so the pixel size stands in for it.
    const double size = cellFont.pointSizeF() > 0 ? cellFont.pointSizeF() : cellFont.pixelSize();
    return drawingRectForBounds(bounds, size, verticalAlignment_, horizontalOffset_);
}

QSizeF ZUVTextFieldCell::textContainerInsetFor(const QSizeF &current) const {
    if (!qobject_cast<ZUVTableView *>(controlView.data())) return QSizeF(0, 0);
    // Right alignment is tested first. With an offset of 4 a right-aligned table cell gets -4 and
    // a left-aligned one 4, while centred and justified cells keep the editor's present inset.
    if (alignment & Qt::AlignRight) return QSizeF(-horizontalOffset_, 0);
    if (alignment & (Qt::AlignHCenter | Qt::AlignJustify)) return current;
    return QSizeF(horizontalOffset_, 0);
}

QWidget *ZUVTextFieldCell::zuvSetUpFieldEditorAttributes(QWidget *editor) const {
    if (!editor) return editor;
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Highlight, zuvTextInsertionMarkerColor());
    palette.setColor(QPalette::HighlightedText, zuvSelectedTextColor());
    palette.setColor(QPalette::Base, Qt::transparent);
    editor->setPalette(palette);
    editor->setAutoFillBackground(false);
    if (auto *view = qobject_cast<ZUVTextView *>(editor)) {
        view->setInsertionPointColor(zuvTextInsertionMarkerColor());
        view->setTextContainerInset(textContainerInsetFor(view->textContainerInset()));
    }
    return editor;
}

// Only a ZUVTextField starts editing here; for any other widget the frame comes back unchanged and
// editingField_ keeps its value. The flag is set without a redisplay, so the caller has to bring
// one about.
QRectF ZUVTextFieldCell::zuvEditWithFrame(const QRectF &frame, QWidget *controlView) {
    auto *field = dynamic_cast<ZUVTextField *>(controlView);
    if (!field) return frame;
    editingField_ = field;
    field->setIsEditing(true);
    return zuvDrawingRectForBounds(frame);
}

QRectF ZUVTextFieldCell::zuvSelectWithFrame(const QRectF &frame, QWidget *controlView) {
    if (dynamic_cast<ZUVTextField *>(controlView)) return zuvEditWithFrame(frame, controlView);
    if (qobject_cast<ZUVTableView *>(controlView)) return frame.adjusted(0, 2, 0, 0);
    return frame;
}

void ZUVTextFieldCell::zuvEndEditing() {
    // The pointer may be null, because QPointer clears itself when the field is destroyed, or may
    // hold another line edit given to setEditingField; the cast skips both.
    if (auto *field = dynamic_cast<ZUVTextField *>(editingField_.data())) field->setIsEditing(false);
    editingField_ = nullptr;
}

QRectF ZUVTextFieldCell::expansionFrameWithFrame(const QRectF &frame) const {
    return frame.adjusted(0, 0, horizontalOffset_, 0);
}

// ---- the field ----

ZUVTextField::ZUVTextField(QWidget *parent) : ZUVTextField(std::make_unique<ZUVTextFieldCell>(), parent) {}

ZUVTextField::ZUVTextField(std::unique_ptr<ZUVTextFieldCell> cell, QWidget *parent)
    : QLineEdit(parent), ZUVFieldState(static_cast<QWidget &>(*this)), cell_(std::move(cell)) {
    // Must come before the set-up, whose applyTextRect measures with the control view's font;
    // without it the cell's own font would decide the margins.
    cell_->controlView = this;
    zuvStandardSetup();
    scriptable_ = zuvNewScriptable(this);
}

ZUVTextField::ZUVTextField(const zuv::gui::Coder &coder, QWidget *parent)
    : ZUVTextField(std::make_unique<ZUVTextFieldCell>(coder), coder, parent) {}

ZUVTextField::ZUVTextField(std::unique_ptr<ZUVTextFieldCell> cell, const zuv::gui::Coder &coder, QWidget *parent)
    : QLineEdit(parent), ZUVFieldState(static_cast<QWidget &>(*this)), cell_(std::move(cell)) {
    cell_->controlView = this;
    zuv::gui::decodeViewKeys(*this, coder);
    // Without the key the line edit keeps Qt's default and can be edited.
    if (coder.containsValue("editable")) setReadOnly(!coder.decodeBool("editable"));
    setText(QString::fromStdString(coder.decodeLocalizedString("stringValue")));
    setPlaceholderText(QString::fromStdString(coder.decodeLocalizedString("placeholderString")));
    // The field's set-up runs after its cell was decoded, so the field shows text2.
    zuvStandardSetup();
    // Has to follow the set-up, which turns drawsOwnBackground_ on; in the other order the
    // archived value would be lost.
    zuvInitWithCoder(coder);
}

ZUVTextField::~ZUVTextField() = default;

const std::shared_ptr<ZUVStretchedBitmap> &ZUVTextField::zuvBackgroundBitmap() {
    static const auto bitmap = skin().stretchedBitmapWithName("Sunken");
    return bitmap;
}

void ZUVTextField::zuvStandardSetup() {
    zuv::guikit::zuvStandardSetup(*this);
    drawsOwnBackground_ = true;
    applyTextRect();
}

void ZUVTextField::zuvInitWithCoder(const zuv::gui::Coder &coder) {
    drawsOwnBackground_ = coder.decodeBool("drawsOwnBackground");
    alwaysDrawsBackground_ = coder.decodeBool("alwaysDrawsBackground");
    scriptable_ = zuvDecodeScriptable(coder, this);
}

void ZUVTextField::encodeWithCoder(zuv::Value &archive) const {
    archive["drawsOwnBackground"] = zuv::Value(drawsOwnBackground_);
    archive["alwaysDrawsBackground"] = zuv::Value(alwaysDrawsBackground_);
    zuvEncodeScriptable(*scriptable_, archive);
    // The cell writes its keys into the same archive, not a nested one, matching the coder
    // constructor, which hands one coder to both cell and field.
    cell_->encodeWithCoder(archive);
}

void ZUVTextField::awakeFromNib() { scriptable_->registerWithScripter(); }

void ZUVTextField::setEditable(bool editable) {
    setReadOnly(!editable);
    repaint();
}

void ZUVTextField::setAlwaysDrawsBackground(bool draws) {
    alwaysDrawsBackground_ = draws;
    update();
}

// Top alignment makes the top margin alone decide the vertical place; the horizontal alignment is
// kept. A field too low for its font is clamped: 10 high with size 12 gives -2, so the margin is
// 0. The cell's setters only store their values, so call this after changing the offset or
// alignment of a field's cell.
void ZUVTextField::applyTextRect() {
    const QRectF bounds = QRectF(rect());
    const QRectF text = cell_->zuvDrawingRectForBounds(bounds);
    setAlignment((alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
    setTextMargins(int(text.left() - bounds.left()), int(std::max(0.0, text.top() - bounds.top())), 0, 0);
}

// drawsOwnBackground_ off rules the bitmap out whatever the other flags say. With it on,
// alwaysDrawsBackground_ is enough; otherwise the field must be editable and either enabled or
// being edited, so one disabled during editing keeps its bitmap.
bool ZUVTextField::drawsSunkenBackground() const {
    return drawsOwnBackground_ && (alwaysDrawsBackground_ || (isEditable() && (isEditing_ || isEnabled())));
}

void ZUVTextField::paintEvent(QPaintEvent *event) {
    if (drawsSunkenBackground())
        if (const auto &bitmap = zuvBackgroundBitmap()) {
            // This painter must end before QLineEdit opens its own on the same widget, hence the
            // inner scope. The bitmap goes first so that the text lands on top, and it shows
            // through because the set-up made the base transparent.
            QPainter painter(this);
            bitmap->drawInContext(painter, QRectF(rect()));
        }
    QLineEdit::paintEvent(event);
}

void ZUVTextField::resizeEvent(QResizeEvent *event) {
    QLineEdit::resizeEvent(event);
    applyTextRect();
}

void ZUVTextField::focusInEvent(QFocusEvent *event) {
    // Called for its effect, not its result: through zuvEditWithFrame it records this field in the
    // cell and sets the editing flag.
    cell_->zuvSelectWithFrame(QRectF(rect()), this);
    zuv::guikit::beginEditingInWindow(*this, *cell_);
    QLineEdit::focusInEvent(event);
}

void ZUVTextField::focusOutEvent(QFocusEvent *event) {
    QLineEdit::focusOutEvent(event);
    cell_->zuvEndEditing();
    // Ending the editing only stores the flag, and the background may depend on it, so a redisplay
    // is requested here.
    update();
}

ZUVSecureTextField::ZUVSecureTextField(QWidget *parent) : ZUVTextField(std::make_unique<ZUVSecureTextFieldCell>(), parent) {
    setEchoMode(QLineEdit::Password);
}

ZUVSecureTextField::ZUVSecureTextField(const zuv::gui::Coder &coder, QWidget *parent)
    : ZUVTextField(std::make_unique<ZUVSecureTextFieldCell>(coder), coder, parent) {
    // The base constructor has already set the text; the echo mode changes only how it is shown,
    // and text() still returns the real characters.
    setEchoMode(QLineEdit::Password);
}

// ---- the additions ----

namespace zuv::guikit {

void zuvStandardSetup(QLineEdit &field) {
    field.setFrame(false);
    field.setAutoFillBackground(false);
    QPalette palette = field.palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    field.setPalette(palette);
    // Comes after setPalette because the local palette was copied earlier and would put the old
    // text colour back. The helper starts from the field's current palette, so the transparent
    // roles survive.
    setTextColorOf(field, skin().colors().text2());
    QFont font = skin().fontOfSize("standardtext");
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::NoSubpixelAntialias));
    field.setFont(font);
    field.setAttribute(Qt::WA_MacShowFocusRect, false);
    ZUVGUIResources::showKeyboardFocus(field);
}

// Copies just the two selection roles, so the field keeps its own text colour and transparent
// base.
void takeFieldEditorAttributes(QLineEdit &field, const QWidget &editor) {
    QPalette palette = field.palette();
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(role, editor.palette().color(role));
    field.setPalette(palette);
}

namespace {
// A cross cast: QLineEdit and ZUVFieldState are unrelated, so it succeeds only if the object
// derives from both, and gives null otherwise. Dropping const lets getters and setters share one
// helper.
ZUVFieldState *stateOf(const QLineEdit &field) { return dynamic_cast<ZUVFieldState *>(const_cast<QLineEdit *>(&field)); }
ZUVTextFieldCell *kitCell(const gui::Cell &cell) { return dynamic_cast<ZUVTextFieldCell *>(const_cast<gui::Cell *>(&cell)); }
} // namespace

bool drawsOwnBackground(const QLineEdit &field) {
    const ZUVFieldState *state = stateOf(field);
    return state && state->drawsOwnBackground();
}
void setDrawsOwnBackground(QLineEdit &field, bool draws) {
    if (ZUVFieldState *state = stateOf(field)) state->setDrawsOwnBackground(draws);
}
bool alwaysDrawsBackground(const QLineEdit &field) {
    // This flag lives in ZUVTextField, not in ZUVFieldState, so a line edit that has only the
    // state answers false here.
    const auto *kit = dynamic_cast<const ZUVTextField *>(&field);
    return kit && kit->alwaysDrawsBackground();
}
void setAlwaysDrawsBackground(QLineEdit &field, bool draws) {
    if (auto *kit = dynamic_cast<ZUVTextField *>(&field)) kit->setAlwaysDrawsBackground(draws);
}
bool isEditing(const QLineEdit &field) {
    const ZUVFieldState *state = stateOf(field);
    return state && state->isEditing();
}
void setEditing(QLineEdit &field, bool editing) {
    if (ZUVFieldState *state = stateOf(field)) state->setIsEditing(editing);
}
std::shared_ptr<ZUVGUIKitScriptableObject> scriptable(const QLineEdit &field) {
    const ZUVFieldState *state = stateOf(field);
    return state ? state->scriptable() : nullptr;
}
void setScriptable(QLineEdit &field, std::shared_ptr<ZUVGUIKitScriptableObject> hook) {
    if (ZUVFieldState *state = stateOf(field)) state->setScriptable(std::move(hook));
}
double horizontalOffset(const gui::Cell &cell) {
    const ZUVTextFieldCell *kit = kitCell(cell);
    return kit ? kit->horizontalOffset() : 0;
}
void setHorizontalOffset(gui::Cell &cell, double offset) {
    if (ZUVTextFieldCell *kit = kitCell(cell)) kit->setHorizontalOffset(offset);
}
int verticalAlignment(const gui::Cell &cell) {
    const ZUVTextFieldCell *kit = kitCell(cell);
    return kit ? kit->verticalAlignment() : 0;
}
void setVerticalAlignment(gui::Cell &cell, int alignment) {
    if (ZUVTextFieldCell *kit = kitCell(cell)) kit->setVerticalAlignment(alignment);
}
QLineEdit *editingField(const gui::Cell &cell) {
    const ZUVTextFieldCell *kit = kitCell(cell);
    return kit ? kit->editingField() : nullptr;
}
void setEditingField(gui::Cell &cell, QLineEdit *field) {
    // Sets the cell's pointer alone; the field's editing flag is untouched, unlike in
    // zuvEditWithFrame, which sets both.
    if (ZUVTextFieldCell *kit = kitCell(cell)) kit->setEditingField(field);
}

} // namespace zuv::guikit
