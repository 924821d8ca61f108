// ZUVGK2Alert: the kit's alert in the dark theme, a window with a message, an
// informative text, up to three buttons, an icon with a badge, an optional
// accessory view and an optional show-again check box whose answer is kept in
// the standard user defaults. The factories answer the interface both alerts
// share: the kit's alert while dark, a platform message box in the light theme.
#pragma once

#include "platform/gui/ZUVInterfaceFile.h"
#include "platform/base/zuv_export.h"

#include <QImage>
#include <QKeyEvent>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include <QAbstractButton>
class QDialog;
#include <QLabel>
#include "guikit2/ZUVGK2Button.h"
class ZUVGK2AlertBase;

namespace zuv::gk2 {
// The interface-file classes of the kit's panels: "ZUVGK2PanelWindow" (a
// dialog), "ZUVGK2PanelText" (a wrapping label; "bold", "fontSize"),
// "ZUVGK2PanelImage", "ZUVGK2PanelContainer", "ZUVGK2AlertView" and "ZUVGK2Button".
ZUV_EXPORT void registerPanelClasses();
} // namespace zuv::gk2

// Told when a delegate-form sheet ends: the alert, the button's code and the caller's context.
class ZUV_EXPORT ZUVGK2AlertDelegate {
  public:
    virtual ~ZUVGK2AlertDelegate();
    virtual void alertDidEnd(ZUVGK2AlertBase *alert, int32_t returnCode, void *contextInfo) = 0;
};

// What both alerts offer. Alert styles: 0 warning, 1 informational, 2 critical.
class ZUV_EXPORT ZUVGK2AlertBase : public std::enable_shared_from_this<ZUVGK2AlertBase> {
  public:
    using CompletionHandler = std::function<void(int64_t returnCode)>;
    virtual ~ZUVGK2AlertBase();

    virtual void setMessageText(const QString &text) = 0;
    virtual QString messageText() const = 0;
    virtual void setInformativeText(const QString &text) = 0;
    virtual QString informativeText() const = 0;
    virtual void setAlertStyle(uint64_t style) = 0;
    virtual uint64_t alertStyle() const = 0;
    virtual void setIcon(const QImage &image) = 0;
    // Nothing for an empty title or when every button has one.
    virtual QAbstractButton *addButtonWithTitle(const QString &title) = 0;
    virtual void setAccessoryView(QWidget *view) = 0;
    // The window the alert shows in.
    virtual QWidget *alertWindow() = 0;
    // Only the kit's alert keeps a show-again key.
    virtual bool respondsToShowAgainKey() const { return false; }
    virtual void setShowAgainKey(const std::string &) {}

    // Runs application-modal and answers the code of the button that ended the run.
    virtual int64_t runModal() = 0;
    // A sheet on the parent: the delegate hears of its end with the context.
    virtual void beginSheetModalForWindow(QWidget *parent, ZUVGK2AlertDelegate *delegate, void *contextInfo) = 0;
    // A sheet on the parent: the handler is called with the code.
    virtual void beginSheetModalForWindow(QWidget *parent, CompletionHandler handler) = 0;

    // For a caller that needs the answer before it goes on: a sheet on the
    // window (on its innermost open sheet, as sheets stack), waited for in a
    // local event loop while the rest of the program goes on, answering the
    // code of the button that ended it (-1 should it end otherwise). Without
    // a window on the screen the alert runs application-modal.
    int64_t runSheetModalForWindow(QWidget *window);
};

class ZUV_EXPORT ZUVGK2Alert : public zuv::gui::WindowController, public ZUVGK2AlertBase {
    Q_OBJECT
  public:
    // Button codes; the legacy codes are 1, 0 and -1.
    static constexpr int64_t FirstButtonReturn = 1000;
    static constexpr int64_t AbortReturn = -1;

    // The error's description as the informative text under "Error", one button "Ok".
    static std::shared_ptr<ZUVGK2AlertBase> alertWithError(const QString &errorDescription);
    // The informative text is taken as it stands (it is never read as a format).
    // Legacy codes; a null title adds no button.
    static std::shared_ptr<ZUVGK2AlertBase> alertWithMessageText(const QString &message, const QString &defaultButton,
                                                                 const QString &alternateButton,
                                                                 const QString &otherButton,
                                                                 const QString &informativeText);
    // The same with an alert style and a show-again key (both dropped in the light theme).
    static std::shared_ptr<ZUVGK2AlertBase> alertWithMessageText(const QString &message, const QString &defaultButton,
                                                                 const QString &alternateButton,
                                                                 const QString &otherButton,
                                                                 const QString &informativeText,
                                                                 const std::string &preferencesKey, uint64_t iconType);

    // Loads the window from "ZUVGK2Alert.interface" of the kit bundle at once.
    static std::shared_ptr<ZUVGK2Alert> create();
    ~ZUVGK2Alert() override;

    void setMessageText(const QString &text) override;
    QString messageText() const override;
    void setInformativeText(const QString &text) override;
    QString informativeText() const override;
    void setAlertStyle(uint64_t style) override;
    uint64_t alertStyle() const override { return alertStyle_; }
    void setIcon(const QImage &image) override;
    QAbstractButton *addButtonWithTitle(const QString &title) override;
    void setAccessoryView(QWidget *view) override;
    QWidget *alertWindow() override { return window(); }
    bool respondsToShowAgainKey() const override { return true; }
    void setShowAgainKey(const std::string &key) override;
    const std::string &showAgainKey() const { return showAgainKey_; }
    bool legacyButtons() const { return legacyButtons_; }
    void setLegacyButtons(bool legacy) { legacyButtons_ = legacy; }
    int64_t returnCode() const { return returnCode_; }

    int64_t runModal() override;
    void beginSheetModalForWindow(QWidget *parent, ZUVGK2AlertDelegate *delegate, void *contextInfo) override;
    void beginSheetModalForWindow(QWidget *parent, CompletionHandler handler) override;

    // The buttons' action: the sender's code ends the alert; another sender does nothing.
    Q_INVOKABLE void alertButton(QObject *sender);
    void endWithCode(int64_t code);
    // Places the controls: the check box 8 points left of the leftmost shown
    // button, the default button 20 points above the bottom edge.
    void layout();

    // The outlets.
    ZUVGK2Button *defaultButton() const { return defaultButton_; }
    ZUVGK2Button *alternateButton() const { return alternateButton_; }
    ZUVGK2Button *otherButton() const { return otherButton_; }
    ZUVGK2Button *showAgainButton() const { return showAgainButton_; }
    QLabel *largeImage() const { return largeImage_; }
    QLabel *smallImage() const { return smallImage_; }
    QWidget *accessoryViewContainer() const { return accessoryViewContainer_; }

  protected:
    void declare(zuv::gui::InterfaceOwner &owner) override;
    void windowDidLoad() override;

  private:
    ZUVGK2Alert();
    bool isSuppressed() const;
    int64_t defaultButtonCode() const { return legacyButtons_ ? 1 : FirstButtonReturn; }
    QDialog *dialog();
    // Return presses the default button, Escape the button titled "Cancel".
    void prepareKeys(QDialog &dialog);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showAsSheet(QWidget *parent);
    void alertDidEnd(int32_t code);
    void sheetFinished();

    QPointer<ZUVGK2Button> defaultButton_, alternateButton_, otherButton_, showAgainButton_;
    QPointer<QLabel> messageField_, informativeField_, largeImage_, smallImage_;
    QPointer<QWidget> accessoryViewContainer_;
    ZUVGK2AlertDelegate *modalDelegate_ = nullptr;
    void *contextInfo_ = nullptr;
    bool legacyButtons_ = false;
    QPointer<QWidget> modalWindow_;
    CompletionHandler completion_;
    int64_t returnCode_ = 0;
    uint64_t alertStyle_ = 0;
    std::string showAgainKey_;
    bool ended_ = false;
    bool sheetRunning_ = false;
    std::shared_ptr<ZUVGK2AlertBase> keepAlive_; // while a sheet runs
    int layoutBaseWidth_ = 0;
};

// The content view: offers key equivalents to its direct subviews in order.
class ZUV_EXPORT ZUVGK2AlertView : public QWidget {
    Q_OBJECT
  public:
    explicit ZUVGK2AlertView(QWidget *parent = nullptr);
    bool acceptsFirstResponder() const { return true; }
    // True at the first direct subview (a shown, enabled button) whose shortcut is the key.
    bool performKeyEquivalent(const QKeyEvent &event);

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
