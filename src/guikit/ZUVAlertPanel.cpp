/*
 * Builds, lays out and runs an alert whose parts depend on which strings are null. The constructor
 * loads the interface file, which binds the views through declare and leads to windowDidLoad,
 * where the height is summed and the views are stacked from the bottom up. The three button
 * actions meet in finishWithCode, which stores the check box and then ends either the modal run or
 * the sheet. A target set by runModalForWindow is what marks the sheet case. The defaults key
 * links one alert to the next: what finishWithCode stores, suppressed reads before a later run.
 */
#include "guikit/ZUVAlertPanel.h"

#include "platform/base/ZUVBundle.h"
#include "guikit/ZUVButton.h"
#include "guikit/ZUVCheckbox.h"
#include "platform/gui/ZUVGUIBundles.h"
#include "platform/gui/ZUVGUIEvents.h"
#include "guikit/ZUVGUIResources.h"
#include "guikit/ZUVKitPanelWindow.h"
#include "platform/gui/ZUVKeyboardFocus.h"
#include "platform/gui/ZUVSheet.h"
#include "guikit/ZUVTextLabel.h"
#include "platform/base/ZUVUserDefaults.h"
#include "platform/gui/ZUVWindowAdditions.h"

#include <QApplication>
#include <QLabel>

#include <algorithm>
#include <cmath>

// Runs for each panel built, so the registry meets the same names repeatedly. A class newly used
// in the interface file has to be added here, before the file is loaded.
void ZUVAlertPanel::registerInterfaceClasses() {
    ZUVKitPanelWindow::registerInterfaceClass();
    zuv::gui::ClassRegistry &registry = zuv::gui::ClassRegistry::shared();
    registry.registerClass("ZUVAlertIconView", [](const zuv::gui::Coder &) {
        auto *view = new QLabel;
        view->setAlignment(Qt::AlignCenter);
        return view;
    });
    registry.registerClass("ZUVTextLabel", [](const zuv::gui::Coder &c) { return new ZUVTextLabel(c); });
    registry.registerClass("ZUVCheckbox", [](const zuv::gui::Coder &c) { return new ZUVCheckbox(c); });
    registry.registerClass("ZUVButton", [](const zuv::gui::Coder &c) { return new ZUVButton(c); });
}

std::unique_ptr<ZUVAlertPanel> ZUVAlertPanel::alertWithMessageText(const QString &messageText,
                                                                   const QString &defaultButton,
                                                                   const QString &alternateButton,
                                                                   const QString &otherButton,
                                                                   const QString &informativeText,
                                                                   const QString &preferencesKey, int64_t iconType) {
    return std::make_unique<ZUVAlertPanel>(messageText, defaultButton, alternateButton, otherButton, informativeText,
                                           preferencesKey, iconType);
}

ZUVAlertPanel::ZUVAlertPanel(const QString &messageText, const QString &defaultButton, const QString &alternateButton,
                             const QString &otherButton, const QString &informativeText,
                             const QString &preferencesKey, int64_t iconType)
    : ZUVBaseWindowController("AlertPanel", ZUVKitPanelWindow::kitBundle()), messageTitle_(messageText), informativeText_(informativeText),
      defaultButtonTitle_(defaultButton), alternateButtonTitle_(alternateButton), otherButtonTitle_(otherButton),
      preferencesKey_(preferencesKey), iconType_(iconType) {
    registerInterfaceClasses();
    // Asking for the window loads it now, after the classes are registered and the texts stored,
    // since windowDidLoad reads both. Called from this constructor's body, the virtual calls reach
    // this class's declare and windowDidLoad, but not overrides in a subclass.
    window();
}

ZUVAlertPanel::~ZUVAlertPanel() {
    // Set only by runModal, and null again if that window has been destroyed in the meantime.
    if (oldKeyWindow_) {
        oldKeyWindow_->activateWindow();
        oldKeyWindow_->raise();
    }
}

QDialog *ZUVAlertPanel::panel() { return qobject_cast<QDialog *>(window()); }

void ZUVAlertPanel::declare(zuv::gui::InterfaceOwner &owner) {
    ZUVBaseWindowController::declare(owner);
    // The stored function keeps a reference to the member, so it is valid only while the panel
    // lives. An object of the wrong class leaves the field null.
    const auto outlet = [&owner]<class View>(const char *name, QPointer<View> &field) {
        owner.outlets[name] = [&field](QObject *object) { field = qobject_cast<View *>(object); };
    };
    outlet("titleLabel", titleLabel_);
    outlet("informationLabel", informationLabel_);
    outlet("askLabel", askLabel_);
    outlet("askCheckbox", askCheckbox_);
    outlet("defaultButton", defaultButton_);
    outlet("alternateButton", alternateButton_);
    outlet("otherButton", otherButton_);
    outlet("iconView", iconView_);
}

QImage ZUVAlertPanel::iconImage() const {
    switch (iconType_) {
    case ApplicationIcon: {
        const std::shared_ptr<zuv::Bundle> main = zuv::Bundle::main();
        const zuv::Value *name = main ? main->objectForInfoDictionaryKey("CFBundleIconFile") : nullptr;
        // A missing or non-string entry gives a null image, and the icon view is then left without
        // a picture.
        return name && name->isString() ? zuv::gui::namedImage(name->toString()) : QImage();
    }
    case ErrorIcon: return ZUVGUIResources::sharedResources().bitmapWithName("AlertErrorIcon");
    case WarningIcon: return ZUVGUIResources::sharedResources().bitmapWithName("AlertWarningIcon");
    case InformationIcon: return ZUVGUIResources::sharedResources().bitmapWithName("AlertInformationIcon");
    default: return {};
    }
}

void ZUVAlertPanel::windowDidLoad() {
    QDialog *dialog = panel();
    // All or nothing: one missing view skips the whole set-up, including the button targets.
    if (!dialog || !titleLabel_ || !informationLabel_ || !askLabel_ || !askCheckbox_ || !defaultButton_ ||
        !alternateButton_ || !otherButton_ || !iconView_)
        return;
    for (ZUVButton *button : {defaultButton_.data(), alternateButton_.data(), otherButton_.data()})
        button->setTarget(this);
    // The names are those of the invokable methods at the end of the class; renaming one means
    // renaming both.
    defaultButton_->setAction("ok");
    alternateButton_->setAction("alternate");
    otherButton_->setAction("other");
    // Return answers the default button; Escape the button titled "Cancel", and without one nothing (only a
    // button ends the panel).
    zuv::gui::setDefaultButton(*dialog, defaultButton_);

    const QImage icon = iconImage();
    if (!icon.isNull())
        iconView_->setPixmap(QPixmap::fromImage(
            icon.scaled(int(IconSize), int(IconSize), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));

    // Only a null string hides the label. An empty but non-null one stays shown and still takes
    // its height and gap in the layout.
    const auto fill = [](ZUVTextLabel *label, const QString &text) {
        if (text.isNull()) {
            label->hide();
            return;
        }
        label->setLabel(text);
        label->sizeToFit();
    };
    fill(titleLabel_, messageTitle_);
    fill(informationLabel_, informativeText_);

    defaultButton_->setLabel(defaultButtonTitle_);
    defaultButton_->sizeToFit();
    // The default and alternate buttons share the wider of their two widths: 80 and 100 make both
    // 100. The other button keeps its own fitted width.
    int buttonWidth = defaultButton_->width();
    if (alternateButtonTitle_.isNull()) alternateButton_->hide();
    else {
        alternateButton_->setLabel(alternateButtonTitle_);
        alternateButton_->sizeToFit();
        buttonWidth = std::max(buttonWidth, alternateButton_->width());
    }
    if (otherButtonTitle_.isNull()) otherButton_->hide();
    else {
        otherButton_->setLabel(otherButtonTitle_);
        otherButton_->sizeToFit();
    }
    if (preferencesKey_.isNull()) {
        askCheckbox_->hide();
        askLabel_->hide();
    }
    askLabel_->setDelegate(askCheckbox_);
    zuv::gui::setCancelButton(*dialog, zuv::gui::alertCancelButton({{defaultButton_, defaultButtonTitle_},
                                                                    {alternateButton_, alternateButtonTitle_},
                                                                    {otherButton_, otherButtonTitle_}}));

    // Has to agree with the stacking below. With a title of 17, a text of 34 and an ask label of
    // 17 the sum is 17 + (11 + 34) + (17 + 11) = 90, and the dialog becomes 90 + 18 + 23 + 16 + 18
    // = 165 high.
    double textHeight = 0;
    if (!messageTitle_.isNull()) textHeight += titleLabel_->height();
    if (!informativeText_.isNull()) textHeight += (messageTitle_.isNull() ? 0 : TextGap) + informationLabel_->height();
    if (!preferencesKey_.isNull()) textHeight += askLabel_->height() + TextGap;

    const int contentWidth = dialog->width();
    dialog->setFixedSize(contentWidth, int(std::lround(textHeight + Margin + ButtonHeight + ButtonsToText + Margin)));

    // Placed from the right edge. In a dialog 420 wide with buttons of 100, the default button
    // starts at 420 - 22 - 100 = 298 and the alternate at 420 - 22 - 200 - 9 = 189, so it ends 9
    // points before the default.
    defaultButton_->setGeometry(contentWidth - int(RightMargin) - buttonWidth, defaultButton_->y(), buttonWidth,
                                defaultButton_->height());
    if (!alternateButtonTitle_.isNull())
        alternateButton_->setGeometry(contentWidth - int(RightMargin) - 2 * buttonWidth - int(ButtonGap),
                                      alternateButton_->y(), buttonWidth, alternateButton_->height());

    // The three buttons stand on the same bottom line, so each starts from Margin. Only the
    // default button's answer is carried on, because that button is never hidden here.
    positionView(alternateButton_, Margin, ButtonsToText);
    positionView(otherButton_, Margin, ButtonsToText);
    const double y1 = positionView(defaultButton_, Margin, ButtonsToText);
    // The check box and its label share one row, both starting at y1. The label's height decides
    // where the next row begins.
    positionView(askCheckbox_, y1, TextGap);
    const double y2 = positionView(askLabel_, y1, TextGap);
    const double y3 = positionView(informationLabel_, y2, TextGap);
    positionView(titleLabel_, y3, TextGap);
    iconView_->setGeometry(iconView_->x(), int(Margin), iconView_->width(), iconView_->height());
}

double ZUVAlertPanel::positionView(QWidget *view, double y, double margin) {
    // isHidden tells an explicit hide(). isVisible would not do: during the layout the dialog is
    // not on screen yet, so it would be false for the shown views too.
    if (view->isHidden()) return y;
    const QDialog *dialog = panel();
    // Qt counts from the top, y from the bottom: in a dialog 165 high, a button of 23 at y 18 gets
    // the top 165 - 18 - 23 = 124.
    const double top = dialog->height() - y - view->height();
    view->move(view->x(), int(std::lround(top)));
    return y + view->height() + margin;
}

QRectF ZUVAlertPanel::contentFrame(const QWidget *view) {
    return zuv::gui::flipped(QRectF(view->geometry()), panel()->height());
}

// Changes the text only; the dialog's height and the positions remain those computed when the file
// was loaded.
void ZUVAlertPanel::setMessageTitle(const QString &title) {
    messageTitle_ = title;
    if (titleLabel_) titleLabel_->setLabel(title);
}

void ZUVAlertPanel::setInformativeText(const QString &text) {
    informativeText_ = text;
    if (informationLabel_) informationLabel_->setLabel(text);
}

bool ZUVAlertPanel::suppressed() const {
    return !preferencesKey_.isNull() && zuv::UserDefaults::standard().boolean(preferencesKey_.toStdString());
}

int64_t ZUVAlertPanel::runModal() {
    if (suppressed()) return DefaultReturn;
    QDialog *dialog = panel();
    if (!dialog) return DefaultReturn;
    // Taken before the dialog runs, since afterwards the dialog itself would be the active window.
    oldKeyWindow_ = QApplication::activeWindow();
    dialog->setWindowModality(Qt::ApplicationModal);
    zuv::gui::centerInScreen(*dialog);
    return dialog->exec();
}

void ZUVAlertPanel::runModalForWindow(QWidget *window, QObject *target, const QByteArray &selector) {
    // Stored before the suppressed check, because alertDidEnd sends to this target even when no
    // sheet is shown.
    target_ = target;
    selector_ = selector;
    QDialog *dialog = panel();
    if (suppressed() || !dialog) {
        alertDidEnd(int32_t(DefaultReturn));
        return;
    }
    // The flags are passed along because setParent without them would turn the dialog into a plain
    // child widget inside the window.
    dialog->setParent(window, dialog->windowFlags());
    // Placed by the window as Qt places a child dialog, not where its interface file put it.
    dialog->setAttribute(Qt::WA_Moved, false);
    zuv::gui::Sheet::open(*dialog, window);
    dialog->raise();
}

void ZUVAlertPanel::alertDidEnd(int32_t returnCode) {
    if (QDialog *dialog = panel()) dialog->hide();
    // Kept before the action is sent, so the target can read returnCode() from the panel it
    // receives.
    returnCode_ = returnCode;
    zuv::gui::TargetAction{target_, selector_}.send(this);
    // Deferred, because this usually runs inside a click on one of the panel's own buttons, which
    // must outlive the call.
    deleteLater();
}

void ZUVAlertPanel::finishWithCode(int64_t code) {
    // Stored whichever button was pressed, so a ticked box suppresses the alert even after the
    // alternate button. Later runs then answer the default code, not the one chosen here.
    if (!preferencesKey_.isNull() && askCheckbox_)
        zuv::UserDefaults::standard().set(preferencesKey_.toStdString(), zuv::Value(askCheckbox_->boolValue()));
    if (sheetMode()) {
        alertDidEnd(int32_t(code));
        return;
    }
    // The code passed to done() is what exec() answers in runModal.
    if (QDialog *dialog = panel()) dialog->done(int(code));
}

void ZUVAlertPanel::ok(QObject *) { finishWithCode(DefaultReturn); }
void ZUVAlertPanel::alternate(QObject *) { finishWithCode(AlternateReturn); }
void ZUVAlertPanel::other(QObject *) { finishWithCode(OtherReturn); }
