// ZUVAlertPanel: the kit's skinned alert. A panel from the kit's interface
// file "AlertPanel" with an icon, a bold title, an informative text, up to
// three buttons and, with a defaults key, a check box that suppresses the
// alert from then on. It lays itself out from the lengths of its texts and
// runs application-modal or as a sheet on a window, answering 1 for the
// default button, 0 for the alternate and -1 for the other. The texts are
// shown as they are, never read as formats. Return presses the default
// button and Escape the button titled "Cancel". Main thread only.
#pragma once

#include "guikit/ZUVButton.h"
#include "guikit/ZUVCheckbox.h"
#include "platform/gui/ZUVInterfaceFile.h"
#include "guikit/ZUVTextLabel.h"
#include "guikit/ZUVWindow.h"
#include "platform/base/zuv_export.h"

#include <QByteArray>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>

class ZUV_EXPORT ZUVAlertPanel : public ZUVBaseWindowController {
    Q_OBJECT
  public:
    enum IconType : int64_t { ApplicationIcon = 0, ErrorIcon, WarningIcon, InformationIcon };
    // Return codes of the buttons.
    static constexpr int64_t DefaultReturn = 1, AlternateReturn = 0, OtherReturn = -1;
    // Layout, in points.
    static constexpr double Margin = 18, RightMargin = 22, ButtonGap = 9, ButtonsToText = 16, TextGap = 11,
                            ButtonHeight = 23, IconSize = 64;

    // A null alternate or other title hides that button; a null preferences
    // key shows no check box. Loads the interface file and lays the panel out.
    static std::unique_ptr<ZUVAlertPanel> alertWithMessageText(const QString &messageText, const QString &defaultButton,
                                                               const QString &alternateButton,
                                                               const QString &otherButton,
                                                               const QString &informativeText,
                                                               const QString &preferencesKey, int64_t iconType);
    ZUVAlertPanel(const QString &messageText, const QString &defaultButton, const QString &alternateButton,
                  const QString &otherButton, const QString &informativeText, const QString &preferencesKey,
                  int64_t iconType);
    // The window that was key before a modal run becomes key again.
    ~ZUVAlertPanel() override;

    // Suppressed (the defaults hold YES under the key): 1 at once, nothing
    // shown. Otherwise the panel runs application-modal; the code of the button pressed.
    int64_t runModal();
    // Begins the panel as a sheet on the window; when it ends the target's
    // action (an invokable method taking the sender) is sent with the panel.
    // The panel frees itself once the sheet has ended: the caller gives it up
    // (release the unique_ptr) when it starts the sheet. Suppressed, the
    // sheet ends at once with the default code.
    void runModalForWindow(QWidget *window, QObject *target, const QByteArray &selector);
    // The sheet ended with the code: the sheet closes, the code is kept, the
    // target hears of it, and the panel goes.
    void alertDidEnd(int32_t returnCode);
    // With a key the check box's state is stored under it; then the sheet
    // ends, or the modal run stops, with the code.
    void finishWithCode(int64_t code);

    // A shown view's bottom edge goes to y (bottom-up in the panel's
    // content); answers y + its height + margin. A hidden view stays and y is answered.
    double positionView(QWidget *view, double y, double margin);

    const QString &messageTitle() const { return messageTitle_; }
    void setMessageTitle(const QString &title);
    const QString &informativeText() const { return informativeText_; }
    void setInformativeText(const QString &text);
    const QString &preferencesKey() const { return preferencesKey_; }
    int64_t iconType() const { return iconType_; }
    // The code the last sheet ended with (a modal run leaves it alone).
    int64_t returnCode() const { return returnCode_; }

    // The button actions: finishWithCode with 1, 0 and -1.
    Q_INVOKABLE void ok(QObject *sender);
    Q_INVOKABLE void alternate(QObject *sender);
    Q_INVOKABLE void other(QObject *sender);

    // The panel's parts (null when the interface file could not be loaded).
    QDialog *panel();
    ZUVTextLabel *titleLabel() const { return titleLabel_; }
    ZUVTextLabel *informationLabel() const { return informationLabel_; }
    ZUVTextLabel *askLabel() const { return askLabel_; }
    ZUVCheckbox *askCheckbox() const { return askCheckbox_; }
    ZUVButton *defaultButton() const { return defaultButton_; }
    ZUVButton *alternateButton() const { return alternateButton_; }
    ZUVButton *otherButton() const { return otherButton_; }
    QLabel *iconView() const { return iconView_; }
    // A view's frame in the panel's bottom-up content coordinates.
    QRectF contentFrame(const QWidget *view);

    // The interface-file classes of the panel: "ZUVKitPanelWindow",
    // "ZUVAlertIconView", "ZUVTextLabel", "ZUVCheckbox" and "ZUVButton".
    static void registerInterfaceClasses();

  protected:
    void declare(zuv::gui::InterfaceOwner &owner) override;
    // The layout, once the file is loaded.
    void windowDidLoad() override;

  private:
    bool suppressed() const;
    bool sheetMode() const { return !target_.isNull(); }
    QImage iconImage() const;

    QPointer<ZUVTextLabel> titleLabel_, informationLabel_, askLabel_;
    QPointer<ZUVCheckbox> askCheckbox_;
    QPointer<ZUVButton> defaultButton_, alternateButton_, otherButton_;
    QPointer<QLabel> iconView_;
    QString messageTitle_, informativeText_, defaultButtonTitle_, alternateButtonTitle_, otherButtonTitle_,
        preferencesKey_;
    int64_t returnCode_ = 0;
    int64_t iconType_ = 0;
    QByteArray selector_;
    QPointer<QObject> target_;
    QPointer<QWidget> oldKeyWindow_;
};
