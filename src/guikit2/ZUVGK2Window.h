// ZUVGK2Window and ZUVGK2Panel: the applications' windows and panels in the
// kit's dark look. A skinned window (dark skin, windows not native) is
// textured, on the window background, with a dark shadow, and hands its
// fields the kit's field editors. Qt's line edits edit in place, so a field
// takes its editor's choices when it begins editing (see beginEditing). On
// this platform the title bar belongs to the window manager: there is no
// title-bar view to restyle and the title cell draws nothing. Windows and
// panels press their default button on Return and their cancel button on
// Escape (zuv::gui::setDefaultButton, setCancelButton; without one of its
// own, a window's default push button).
#pragma once

#include "guikit2/ZUVGK2Appearance.h"
#include "guikit2/ZUVGK2TextField.h"
#include "guikit2/ZUVGK2TextView.h"

#include <QDialog>
#include <QMainWindow>

#include <memory>

// Style-mask bits: utility window, textured background.
enum : unsigned { ZUVGK2UtilityWindowMask = 0x10, ZUVGK2TexturedBackgroundWindowMask = 0x100 };

// What a window and a panel share.
class ZUV_EXPORT ZUVGK2WindowSet {
  public:
    virtual ~ZUVGK2WindowSet();

    // Dark skin, windows not native.
    static bool isSkinned() { return zuvGK2IsDark && !zuvGK2NativeWindow; }

    unsigned styleMask() const { return styleMask_; }
    void setStyleMask(unsigned mask) { styleMask_ = mask; }
    // Appearances are set by the window's own set-up only.
    void setAppearance(const ZUVGK2Appearance &) {}
    const ZUVGK2Appearance *appearance() const { return appearance_; }
    bool hasDarkShadow() const { return isSkinned(); }
    bool isDarkWindow() const { return isSkinned(); }

    // The field editor for the object: the kit's when skinned (none with
    // create off before one exists), else none (Qt edits in place).
    QWidget *fieldEditor(bool create, QObject *object);
    // Gives a field its editor's choices when it begins editing (the kit's
    // fields call it on taking the focus): the selected-text colours, no
    // background and the kit's caret. A token field is its own editor; it
    // keeps its text colour, so a numbered colour outlives the editing.
    void beginEditing(QLineEdit *field);

    // The title cell when skinned (not native dark) and textured; else none.
    ZUVGK2TextFieldCell *customTitleCell();
    // The title bar is the window manager's here: nothing to restyle.
    void makeTitlebarTextFieldPretty() {}

  protected:
    // The requested mask, textured when skinned.
    static unsigned initialMask(unsigned mask);
    void zuvgk2Setup(QWidget *window);
    // From an interface file: "title" and "frame" ("styleMask" goes to the constructor).
    static void decodeWindowKeys(QWidget &window, const zuv::gui::Coder &coder);

  private:
    unsigned styleMask_ = 0;
    const ZUVGK2Appearance *appearance_ = nullptr;
    std::unique_ptr<ZUVGK2TextView> zuvTextViewNonField_;
    std::unique_ptr<ZUVGK2TextView> zuvTextViewField_;
    std::unique_ptr<ZUVGK2SecureTextView> zuvSecureTextView_;
    std::unique_ptr<ZUVGK2TextFieldCell> zuvTitleCell_;
};

class ZUV_EXPORT ZUVGK2Window : public QMainWindow, public ZUVGK2WindowSet {
    Q_OBJECT
  public:
    explicit ZUVGK2Window(unsigned styleMask = 0, QWidget *parent = nullptr);
    explicit ZUVGK2Window(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
};

// A non-modal tool window with the utility bit.
class ZUV_EXPORT ZUVGK2Panel : public QDialog, public ZUVGK2WindowSet {
    Q_OBJECT
  public:
    explicit ZUVGK2Panel(unsigned styleMask = ZUVGK2UtilityWindowMask, QWidget *parent = nullptr);
    explicit ZUVGK2Panel(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
    // Shown as a sheet on a window (or floating, with none).
    void setSheetParent(QWidget *window);
    QWidget *sheetParent() const { return sheetParent_; }
    // Dark: opaque only as a sheet; light: Qt's answer.
    bool isOpaque() const;

  private:
    QPointer<QWidget> sheetParent_;
};
