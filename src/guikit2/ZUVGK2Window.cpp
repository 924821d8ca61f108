#include "ZUVGK2Window.h"

#include <QTableView>

ZUVGK2WindowSet::~ZUVGK2WindowSet() = default;

unsigned ZUVGK2WindowSet::initialMask(unsigned mask) {
    ZUVGUIKit2::enterGUIKit2();
    return isSkinned() ? mask | ZUVGK2TexturedBackgroundWindowMask : mask;
}

void ZUVGK2WindowSet::zuvgk2Setup(QWidget *window) {
    if (!zuvGK2IsDark) return;
    if (zuvGK2NativeWindow) {
        appearance_ = &ZUVGK2Appearance::vibrantDark();
        appearance_->applyTo(window);
        return;
    }
    if (zuvGK2NativeDark) {
        appearance_ = &ZUVGUIKit2::nativeAppearance();
        appearance_->applyTo(window);
    }
    styleMask_ |= ZUVGK2TexturedBackgroundWindowMask;
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, zuvGK2Color_windowBackground);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
}

namespace {

bool isSecureField(const QObject *object) {
    const auto *edit = qobject_cast<const QLineEdit *>(object);
    return edit && edit->echoMode() != QLineEdit::Normal;
}

bool isFieldOrTable(const QObject *object) {
    return qobject_cast<const QLineEdit *>(object) || qobject_cast<const QTableView *>(object);
}

// Selected text, no background and the insertion colour.
void giveEditorAttributes(QWidget *editor) {
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Highlight, zuvGK2TextAttributes_selectedText.background);
    palette.setColor(QPalette::HighlightedText, zuvGK2TextAttributes_selectedText.color);
    palette.setColor(QPalette::Base, Qt::transparent);
    editor->setPalette(palette);
    editor->setAutoFillBackground(false);
    if (auto *view = qobject_cast<ZUVGK2TextView *>(editor)) view->setInsertionPointColor(zuvGK2Color_textInsertion);
}

} // namespace

QWidget *ZUVGK2WindowSet::fieldEditor(bool create, QObject *object) {
    if (!isSkinned()) return nullptr;
    QWidget *editor = nullptr;
    if (isSecureField(object)) {
        if (create && !zuvSecureTextView_) {
            zuvSecureTextView_ = std::make_unique<ZUVGK2SecureTextView>();
            zuvSecureTextView_->setGeometry(0, 0, 0, 0);
        }
        editor = zuvSecureTextView_.get();
        if (editor) giveEditorAttributes(editor);
    } else {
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
    QWidget *editor = fieldEditor(true, field);
    if (!editor) return;
    giveEditorAttributes(editor);
    const QPalette from = editor->palette();
    QPalette palette = field->palette();
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText, QPalette::Base})
        palette.setColor(role, from.color(role));
    field->setPalette(palette);
}

ZUVGK2TextFieldCell *ZUVGK2WindowSet::customTitleCell() {
    if (!zuvGK2IsDark || zuvGK2NativeDark || zuvGK2NativeWindow || !(styleMask_ & ZUVGK2TexturedBackgroundWindowMask))
        return nullptr;
    if (!zuvTitleCell_) {
        zuvTitleCell_ = std::make_unique<ZUVGK2TextFieldCell>();
        zuvTitleCell_->controlSize =
            styleMask_ & ZUVGK2UtilityWindowMask ? zuv::gui::ControlSize::Small : zuv::gui::ControlSize::Regular;
    }
    return zuvTitleCell_.get();
}

ZUVGK2Window::ZUVGK2Window(unsigned styleMask, QWidget *parent) : QMainWindow(parent) {
    setStyleMask(initialMask(styleMask));
    zuvgk2Setup(this);
}

ZUVGK2Panel::ZUVGK2Panel(unsigned styleMask, QWidget *parent) : QDialog(parent, Qt::Tool) {
    setModal(false);
    setStyleMask(initialMask(styleMask));
    zuvgk2Setup(this);
}

void ZUVGK2Panel::setSheetParent(QWidget *window) {
    sheetParent_ = window;
    setWindowFlags(window ? Qt::Sheet : Qt::Tool);
}

bool ZUVGK2Panel::isOpaque() const {
    if (!zuvGK2IsDark) return !testAttribute(Qt::WA_TranslucentBackground);
    return sheetParent_ != nullptr;
}
