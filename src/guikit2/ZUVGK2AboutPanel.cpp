/*
 * Shows the second kit's about panel as a modal dialog, with a header for the program's name and
 * version and a web view for the credits page. The constructor registers the classes the interface
 * needs, create() then asks for the window, and the outlets must be connected before
 * windowDidLoad() sets up the web view. The header works separately: waking up reads the bundle
 * version, from which its label text and badge are derived. Links that ask for a new window leave
 * the panel through the browser helper.
 */
#include "guikit2/ZUVGK2AboutPanel.h"

#include "platform/base/ZUVBundle.h"
#include "platform/base/ZUVColor.h"
#include "guikit2/ZUVGK2Additions.h"
#include "guikit2/ZUVGK2Alert.h"
#include "guikit2/ZUVGK2ImageAdditions.h"
#include "platform/gui/ZUVGUIBundles.h"
#include "guikit2/ZUVGUIKit2.h"
#include "platform/web/ZUVWebView.h"

#include <QCoreApplication>
#include <QDialog>
#include <QPainter>

#include <mutex>

using zuv::gui::Coder;

namespace {

QString processName() { return QCoreApplication::applicationName(); }

// A null view means the outlet was not connected and is passed over. A null image clears what the
// label showed before, so an old badge cannot remain.
void setImage(QLabel *view, const QImage &image) {
    if (view) view->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
}

void registerAboutClasses() {
    static std::once_flag once;
    // The constructor calls this for each panel, but the registry is shared, so the classes are
    // entered only the first time.
    std::call_once(once, [] {
        zuv::gk2::registerPanelClasses();
        using zuv::gui::ClassRegistry;
        // Turns a setter of the header into an outlet setter, so the three outlets share one piece
        // of casting. A destination that is no QLabel arrives at the setter as null.
        auto label = [](void (ZUVGK2PanelView::*set)(QLabel *)) -> ClassRegistry::OutletSetter {
            return [set](QObject *self, QObject *destination) {
                if (auto *v = qobject_cast<ZUVGK2PanelView *>(self)) (v->*set)(qobject_cast<QLabel *>(destination));
            };
        };
        auto &registry = ClassRegistry::shared();
        registry.registerClass(
            "ZUVGK2PanelView",
            [](const Coder &coder) -> QObject * {
                auto *view = new ZUVGK2PanelView;
                zuv::gk2::decodeViewKeys(*view, coder);
                // No label is connected at this point, so this merely stores the choice; the text
                // is written when the header wakes up.
                view->setShortVersion(coder.decodeBool("shortVersion"));
                return view;
            },
            {{"label", label(&ZUVGK2PanelView::setLabel)},
             {"icon", label(&ZUVGK2PanelView::setIcon)},
             {"zuvLogo", label(&ZUVGK2PanelView::setZuvLogo)}});
        // The name used in the interface maps to the general web view; there is no separate class
        // behind it.
        registry.registerClass("ZUVGK2WebView", [](const Coder &coder) -> QObject * {
            auto *view = new zuv::gui::WebView;
            zuv::gk2::decodeViewKeys(*view, coder);
            return view;
        });
    });
}

} // namespace

// Lets the credits page ask for the kit's colours by name, so that it matches the window around
// it. Names other than the two known ones give an invalid variant.
QVariant ZUVGK2AboutScriptObject::getColor(const QString &name) const {
    QColor color;
    if (name == "background") color = ZUVGUIKit2::windowBackgroundColor();
    else if (name == "text") color = ZUVGUIKit2::controlTextColor();
    else return QVariant();
    return QString::fromStdString(zuv::webRepresentation(zuv::gui::toColor(color)));
}

// The panel.

ZUVGK2AboutPanel::ZUVGK2AboutPanel() : zuv::gui::WindowController("ZUVGK2AboutPanel", zuv::gk2::kitBundle()) {
    ZUVGUIKit2::enterGUIKit2();
    registerAboutClasses();
}

ZUVGK2AboutPanel::~ZUVGK2AboutPanel() {
    if (QWidget *w = window()) w->hide();
}

zuv::gui::WebView *ZUVGK2AboutPanel::creditsView() const { return creditsView_; }

std::shared_ptr<ZUVGK2AboutPanel> ZUVGK2AboutPanel::create() {
    std::shared_ptr<ZUVGK2AboutPanel> panel(new ZUVGK2AboutPanel);
    if (QWidget *w = panel->window()) w->setWindowTitle("About " + processName());
    return panel;
}

void ZUVGK2AboutPanel::declare(zuv::gui::InterfaceOwner &owner) {
    WindowController::declare(owner);
    // An object of another type leaves the pointer null, and windowDidLoad() then skips the whole
    // credits setup.
    owner.outlets["creditsView"] = [this](QObject *o) { creditsView_ = qobject_cast<zuv::gui::WebView *>(o); };
}

void ZUVGK2AboutPanel::windowDidLoad() {
    if (QWidget *w = window()) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, ZUVGUIKit2::windowBackgroundColor());
        w->setPalette(p);
    }
    if (!creditsView_) return;
    zuv::gui::WebView *view = creditsView_;
    view->hide(); // shown once the page has loaded
    zuv::gk2::makeTreeDark(view);
    view->page()->setBackgroundColor(ZUVGUIKit2::windowBackgroundColor());
    // The page's scripts may use this object as soon as they run, so it is published before the
    // file is loaded. It is a member of the panel, handed over by address.
    view->publishObject("zuv", &scriptObject_);
    view->setNewWindowHandler(&ZUVGK2AboutPanel::openNewWindowRequest);
    // Connected before loading starts, so the signal cannot be missed. The view is also the
    // context object, which ends the connection when the view goes.
    QObject::connect(view, &zuv::gui::WebView::loadingFinished, view, [view] { view->show(); });
    const std::string credits = zuv::gk2::kitBundle() ? zuv::gk2::kitBundle()->pathForResource("Credits", "html") : "";
    // Without a credits page nothing is loaded and the view stays hidden.
    if (!credits.empty()) view->loadFile(credits);
}

void ZUVGK2AboutPanel::openNewWindowRequest(const QUrl &address) { zuv::gui::openWebOrMailAddressInBrowser(address); }

void ZUVGK2AboutPanel::runModal() {
    // Any other kind of window, or none, ends the call here with nothing shown.
    auto *dialog = qobject_cast<QDialog *>(window());
    if (!dialog) return;
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->exec(); // the close button ends the run
}

// The header.

ZUVGK2PanelView::ZUVGK2PanelView(QWidget *parent) : QWidget(parent) { ZUVGUIKit2::enterGUIKit2(); }

// "3.1.0.RC2.45" gives the short text "3.1.0", the long text "3.1.0 (Build: RC2|45)" and the build
// kind "RC2". With any other number of parts both texts are the whole version and the build kind
// is empty.
ZUVGK2PanelView::Version ZUVGK2PanelView::splitVersion(const QString &version) {
    const QStringList parts = version.split('.');
    if (parts.size() != 5) return {version, version, QString(), false};
    const QString shortVersion = parts.mid(0, 3).join('.');
    // All three texts go into one arg() call, which replaces them in a single pass, so a percent
    // sign in a version part is not taken for a placeholder.
    return {shortVersion, QString("%1 (Build: %2|%3)").arg(shortVersion, parts[3], parts[4]), parts[3], true};
}

QString ZUVGK2PanelView::labelText(const QString &process, const QString &version, bool shortVersion) {
    const Version v = splitVersion(version);
    return process + " | " + (shortVersion ? v.shortVersion : v.longVersion);
}

QImage ZUVGK2PanelView::badgeForVersion(const QString &version) {
    // A badge image supplied under this name wins over the build kind, even for a version that
    // would get no badge.
    const QImage own = zuv::gui::namedImage("PanelIconOverlay.png");
    if (!own.isNull()) return own;
    const Version v = splitVersion(version);
    if (!v.fiveParts) return QImage();
    // The three prefixes exclude one another, so their order does not matter. Other kinds, such as
    // "F1", end in an empty image.
    if (v.buildKind.startsWith("A")) return zuvGK2Image_alphaIcon;
    if (v.buildKind.startsWith("B")) return zuvGK2Image_betaIcon;
    if (v.buildKind.startsWith("RC")) return zuvGK2Image_RCIcon;
    return QImage();
}

void ZUVGK2PanelView::setShortVersion(bool shortVersion) {
    shortVersion_ = shortVersion;
    updateLabel();
}

void ZUVGK2PanelView::updateLabel() {
    if (label_) label_->setText(labelText(processName(), version_, shortVersion_));
}

void ZUVGK2PanelView::awakeFromNib() {
    // Read first, because both the label and the badge below are made from the stored version.
    version_ = QString::fromStdString(zuv::mainBundleVersion());
    updateLabel();
    setImage(icon_, badgeForVersion(version_));
    setImage(zuvLogo_, zuv::gk2::namedGK2Image(ZUVGUIKit2::isDark() ? "QuorvaneLogo.png" : "QuorvaneLogoLight.png"));
}

void ZUVGK2PanelView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), ZUVGUIKit2::windowBackgroundColor());
}

// The temporary shared pointer lives until the end of the statement, which keeps the panel alive
// for the whole modal run and frees it right after. The window passed in is not used.
void ZUVGUIKit2::showAboutPanelForWindow(QWidget *) { ZUVGK2AboutPanel::create()->runModal(); }
