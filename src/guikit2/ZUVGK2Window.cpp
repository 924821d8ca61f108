/*
 * Gives windows and panels the dark skin and supplies the field editors for the widgets in them.
 * Each constructor stores the mask and then runs zuvgk2Setup, which may add to it; keys from a
 * coder are applied last. Editors and the title cell are created on first demand and owned by the
 * window set.
 */
#include "guikit2/ZUVGK2Window.h"

#include "platform/gui/ZUVKeyboardFocus.h"

#include <QTableView>

ZUVGK2WindowSet::~ZUVGK2WindowSet() = default;

unsigned ZUVGK2WindowSet::initialMask(unsigned mask) {
    ZUVGUIKit2::enterGUIKit2();
    return isSkinned() ? mask | ZUVGK2TexturedBackgroundWindowMask : mask;
}

void ZUVGK2WindowSet::zuvgk2Setup(QWidget *window) {
    // Done before the early returns, so light and native windows get the key handling too.
    zuv::gui::handlePanelKeys(*window);
    if (!zuvGK2IsDark) return;
    if (zuvGK2NativeWindow) {
        appearance_ = &ZUVGK2Appearance::vibrantDark();
        appearance_->applyTo(window);
        // A native window gets neither the textured bit nor the palette change below, whereas
        // native dark alone goes on to both.
        return;
    }
    if (zuvGK2NativeDark) {
        appearance_ = &ZUVGUIKit2::nativeAppearance();
        appearance_->applyTo(window);
    }
    styleMask_ |= ZUVGK2TexturedBackgroundWindowMask;
    // Read after any applyTo above; only the Window role is replaced.
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, zuvGK2Color_windowBackground);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
}

namespace {

bool isSecureField(const QObject *object) {
    const auto *edit = qobject_cast<const QLineEdit *>(object);
    // Any echo mode but Normal counts, NoEcho and PasswordEchoOnEdit included.
    return edit && edit->echoMode() != QLineEdit::Normal;
}

bool isFieldOrTable(const QObject *object) {
    return qobject_cast<const QLineEdit *>(object) || qobject_cast<const QTableView *>(object);
}

bool isTokenField(const QObject *object) { return qobject_cast<const zuv::gui::TokenField *>(object); }

} // namespace

QWidget *ZUVGK2WindowSet::fieldEditor(bool create, QObject *object) {
    if (!isSkinned()) return nullptr;
    QWidget *editor = nullptr;
    // Tested first, because a masked line edit would also pass isFieldOrTable and get the plain
    // editor.
    if (isSecureField(object)) {
        if (create && !zuvSecureTextView_) {
            zuvSecureTextView_ = std::make_unique<ZUVGK2SecureTextView>();
            zuvSecureTextView_->setGeometry(0, 0, 0, 0);
        }
        editor = zuv::gk2::setUpFieldEditor(zuvSecureTextView_.get());
    } else if (isTokenField(object)) {
        // Qt's: a token field edits in place (see beginEditing).
        return nullptr;
    } else {
        // Line edits and tables share one editor per window. Everything else, a null object
        // included, gets the other.
        std::unique_ptr<ZUVGK2TextView> &slot = isFieldOrTable(object) ? zuvTextViewField_ : zuvTextViewNonField_;
        if (create && !slot) {
            slot = std::make_unique<ZUVGK2TextView>();
            slot->setGeometry(0, 0, 0, 0);
        }
        editor = slot.get();
    }
    if (editor) editor->setProperty("zuvFieldEditor", isFieldOrTable(object));
    return editor;
}

void ZUVGK2WindowSet::beginEditing(QLineEdit *field) {
    if (!isSkinned() || !field) return;
    // A token field is its own editor; the others edit in place with their editor's choices.
    if (!isTokenField(field) && !fieldEditor(true, field)) return;
    zuv::gk2::setUpFieldEditor(field);
}

void zuv::gk2::fieldBeginsEditing(QLineEdit *field) {
    // A null field, or a window outside the kit, makes the cast null and nothing happens.
    if (auto *window = dynamic_cast<ZUVGK2WindowSet *>(field ? field->window() : nullptr))
        window->beginEditing(field);
}

ZUVGK2TextFieldCell *ZUVGK2WindowSet::customTitleCell() {
    if (!zuvGK2IsDark || zuvGK2NativeDark || zuvGK2NativeWindow || !(styleMask_ & ZUVGK2TexturedBackgroundWindowMask))
        return nullptr;
    if (!zuvTitleCell_) {
        zuvTitleCell_ = std::make_unique<ZUVGK2TextFieldCell>();
        // Chosen once, when the cell is made: mask 0x110 gives Small, 0x100 Regular. A later mask
        // change does not resize it.
        zuvTitleCell_->controlSize =
            styleMask_ & ZUVGK2UtilityWindowMask ? zuv::gui::ControlSize::Small : zuv::gui::ControlSize::Regular;
    }
    return zuvTitleCell_.get();
}

void ZUVGK2WindowSet::decodeWindowKeys(QWidget &window, const zuv::gui::Coder &coder) {
    window.setWindowTitle(QString::fromStdString(coder.decodeLocalizedString("title")));
    const QRectF frame = coder.decodeRect("frame");
    // A frame without positive width and height leaves the geometry as it was.
    if (!frame.isEmpty()) window.setGeometry(frame.toRect());
}

ZUVGK2Window::ZUVGK2Window(unsigned styleMask, QWidget *parent) : QMainWindow(parent) {
    setStyleMask(initialMask(styleMask));
    zuvgk2Setup(this);
}

ZUVGK2Window::ZUVGK2Window(const zuv::gui::Coder &coder, QWidget *parent)
    : ZUVGK2Window(unsigned(coder.decodeInteger("styleMask")), parent) {
    decodeWindowKeys(*this, coder);
}

ZUVGK2Panel::ZUVGK2Panel(unsigned styleMask, QWidget *parent) : QDialog(parent, Qt::Tool) {
    setModal(false);
    // Stored before zuvgk2Setup, which ORs into it. When skinned, 0x10 becomes 0x110.
    setStyleMask(initialMask(styleMask));
    zuvgk2Setup(this);
}

// Only an absent key selects the utility mask; a stored 0 stays 0 before the skin's bit is added.
ZUVGK2Panel::ZUVGK2Panel(const zuv::gui::Coder &coder, QWidget *parent)
    : ZUVGK2Panel(coder.containsValue("styleMask") ? unsigned(coder.decodeInteger("styleMask")) : ZUVGK2UtilityWindowMask,
                  parent) {
    decodeWindowKeys(*this, coder);
}

void ZUVGK2Panel::setSheetParent(QWidget *window) {
    sheetParent_ = window;
    // Qt hides a widget when its window flags change, so a visible panel must be shown again
    // afterwards.
    setWindowFlags(window ? Qt::Sheet : Qt::Tool);
}

bool ZUVGK2Panel::isOpaque() const {
    if (!zuvGK2IsDark) return !testAttribute(Qt::WA_TranslucentBackground);
    return sheetParent_ != nullptr;
}
