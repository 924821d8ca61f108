/*
 * Shows the credits window in a modal run and ties the controller's life to that window. The
 * constructor registers the classes the interface file names, so they are known before
 * showForWindow asks for the window. Loading binds the web view through declare, and windowDidLoad
 * then starts the credits page.
 */
#include "guikit/ZUVAboutPanel.h"

#include "platform/base/ZUVBundle.h"
#include "platform/gui/ZUVGUIBundles.h"
#include "guikit/ZUVKitPanelWindow.h"
#include "platform/web/ZUVWebView.h"
#include "platform/gui/ZUVWindowAdditions.h"

#include <QCoreApplication>
#include <QDialog>

#include <mutex>

namespace {

void registerAboutClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        ZUVKitPanelWindow::registerInterfaceClass();
        zuv::gui::ClassRegistry::shared().registerClass("ZUVWebView", [](const zuv::gui::Coder &) -> QObject * {
            return new zuv::gui::WebView;
        });
    });
}

} // namespace

ZUVAboutPanel::ZUVAboutPanel() : ZUVBaseWindowController("AboutPanel", ZUVKitPanelWindow::kitBundle()) {
    registerAboutClasses();
}

QPointer<ZUVAboutPanel> ZUVAboutPanel::showForWindow(QWidget *) {
    // Held by a QPointer because the panel deletes itself: the pointer turns null at that moment,
    // so a caller has to check it before use.
    QPointer<ZUVAboutPanel> panel = new ZUVAboutPanel;
    auto *dialog = qobject_cast<QDialog *>(panel->window());
    if (!dialog) {
        // Without a dialog nothing would ever emit finished, so the deletion is scheduled here.
        panel->deleteLater();
        return panel;
    }
    dialog->setWindowTitle("About " + QCoreApplication::applicationName());
    // Closing the window ends the run and frees the panel.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    QObject::connect(dialog, &QDialog::finished, panel, &QObject::deleteLater);
    zuv::gui::centerInScreen(*dialog);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->exec();
    return panel;
}

zuv::gui::WebView *ZUVAboutPanel::creditsView() const { return creditsView_; }

void ZUVAboutPanel::declare(zuv::gui::InterfaceOwner &owner) {
    ZUVBaseWindowController::declare(owner);
    // An object of another class casts to null, and windowDidLoad then does nothing.
    owner.outlets["creditsView"] = [this](QObject *object) { creditsView_ = qobject_cast<zuv::gui::WebView *>(object); };
}

void ZUVAboutPanel::windowDidLoad() {
    if (!creditsView_) return;
    zuv::gui::WebView *view = creditsView_;
    view->hide(); // until the page has loaded
    view->setNewWindowHandler(&zuv::gui::openWebOrMailAddressInBrowser);
    // Connected before loadFile so that the signal cannot be missed. If there is no kit or no
    // page, nothing is loaded and the view stays hidden.
    QObject::connect(view, &zuv::gui::WebView::loadingFinished, view, [view] { view->show(); });
    const zuv::Bundle *kit = ZUVKitPanelWindow::kitBundle();
    const std::string credits = kit ? kit->pathForResource("Credits", "html") : std::string();
    if (!credits.empty()) view->loadFile(credits);
}
