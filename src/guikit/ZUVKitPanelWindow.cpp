/*
 * Builds a dialog from an interface file's keys, paints it in the skin's background and registers
 * the class by name, so that the registry can create it from a coder.
 */
#include "guikit/ZUVKitPanelWindow.h"

#include "platform/base/ZUVBundle.h"
#include "platform/gui/ZUVGUIBundles.h"
#include "guikit/ZUVGUIResources.h"
#include "platform/gui/ZUVKeyboardFocus.h"

#include <QPainter>
#include <memory>

ZUVKitPanelWindow::ZUVKitPanelWindow(const zuv::gui::Coder &coder) : closable_(coder.decodeBool("closable")) {
    setWindowTitle(QString::fromStdString(coder.decodeLocalizedString("title")));
    zuv::gui::handlePanelKeys(*this);
}

void ZUVKitPanelWindow::reject() {
    // QDialog sends both Escape and the close event through reject(), so dropping the call here
    // keeps the dialog open; accept() does not pass through it.
    if (closable_) QDialog::reject();
}

void ZUVKitPanelWindow::registerInterfaceClass() {
    zuv::gui::ClassRegistry::shared().registerClass(
        "ZUVKitPanelWindow", [](const zuv::gui::Coder &coder) { return new ZUVKitPanelWindow(coder); });
}

const zuv::Bundle *ZUVKitPanelWindow::kitBundle() {
    static const char anchor = 0;
    static const std::shared_ptr<zuv::Bundle> bundle = zuv::gui::libraryBundle(&anchor);
    return bundle.get();
}

void ZUVKitPanelWindow::paintEvent(QPaintEvent *) {
    QPainter(this).fillRect(rect(), ZUVGUIResources::sharedResources().colors().background1());
}
