/*
 * Takes colours, fonts and bitmaps from one shared skin object and applies them to windows through
 * the palette and to the plain views in their paint handlers. Objects from an interface file are
 * built by a Coder constructor; the setup that windows and the panel view need from the skin or
 * their size follows in awakeFromNib. The panel's texts and overlay derive from the main bundle
 * version, which is split once and kept for the life of the process. The dark and sunken views
 * hold a number that picks what to paint, and their archives carry it as a signed 32-bit value.
 */
#include "guikit/ZUVWindow.h"

#include "platform/base/ZUVBundle.h"
#include "platform/gui/ZUVGUIBundles.h"
#include "platform/gui/ZUVGUIEvents.h"
#include "platform/gui/ZUVKeyboardFocus.h"
#include "guikit/ZUVGUIResources.h"
#include "platform/base/ZUVStringHelpers.h"
#include "guikit/ZUVTableView.h"
#include "platform/base/ZUVValue.h"
#include "guikit/ZUVWindowAnimation.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPainter>

#include <sstream>
#include <vector>

namespace {

ZUVGUIResources &skin() { return ZUVGUIResources::sharedResources(); }

// A missing bundle, a missing key and a value that is not a string all end as the empty string, so
// callers need just one test.
std::string mainBundleString(const char *key) {
    const auto bundle = zuv::Bundle::main();
    const zuv::Value *value = bundle ? bundle->objectForInfoDictionaryKey(key) : nullptr;
    const std::string *text = value ? value->string() : nullptr;
    return text ? *text : std::string();
}

const ZUVPanelView::VersionTexts &mainVersionTexts() {
    static const auto texts = ZUVPanelView::versionTextsForVersion(zuv::mainBundleVersion());
    return texts;
}

// applicationFilePath needs a live QCoreApplication, and the panel's texts keep this result in
// statics, so their first use must come after the application object is made.
QString processName() { return QFileInfo(QCoreApplication::applicationFilePath()).fileName(); }

} // namespace

// ---- the window ----

void zuv::guikit::paintSheetPanel(QWidget &sheet) {
    QPalette palette = sheet.palette();
    palette.setColor(QPalette::Window, skin().colorWithName("Background2"));
    palette.setColor(QPalette::WindowText, skin().colorWithName("Text1"));
    sheet.setPalette(palette);
    // Qt fills top-level windows with the Window colour by itself, but a sheet that is a child
    // widget needs this flag.
    sheet.setAutoFillBackground(true);
}

ZUVWindow::ZUVWindow(QWidget *parent) : QMainWindow(parent), scriptable_(zuvNewScriptable(this)) {
    zuv::gui::handlePanelKeys(*this);
}

// The scriptable is decoded in the initialiser list, so it is handed a window whose title and view
// keys are not yet set.
ZUVWindow::ZUVWindow(const zuv::gui::Coder &coder, QWidget *parent)
    : QMainWindow(parent), scriptable_(zuvDecodeScriptable(coder, this)) {
    zuv::gui::handlePanelKeys(*this);
    setWindowTitle(QString::fromStdString(coder.decodeLocalizedString("title")));
    zuv::gui::decodeViewKeys(*this, coder);
}

// The members go before the QMainWindow base, so an editor whose Qt parent is the window leaves
// the child list first and is not deleted a second time by Qt.
ZUVWindow::~ZUVWindow() = default;

void ZUVWindow::awakeFromNib() {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, skin().colors().background1());
    setPalette(palette);
    setAutoFillBackground(true);
    // Neither constructor does this, so a window made in code is registered by this hook only once
    // awakeFromNib is called on it.
    scriptable_->registerWithScripter();
}

QWidget *ZUVWindow::fieldEditor(bool, QObject *object) {
    // qobject_cast turns a null object into null, so null passes both tests and gets the plain
    // editor.
    if (auto *token = qobject_cast<zuv::gui::TokenField *>(object)) {
        // Qt's editor of a token field is the field itself.
        QPalette palette = token->palette();
        palette.setColor(QPalette::Text, skin().colors().text2());
        token->setPalette(palette);
        return token;
    }
    const auto *line = qobject_cast<const QLineEdit *>(object);
    // Password, NoEcho and PasswordEchoOnEdit all count as secure, not Password alone.
    if (line && line->echoMode() != QLineEdit::Normal) {
        // One editor serves all secure fields of the window. The window keeps ownership and the
        // caller gets a bare pointer it must not delete.
        if (!secureTextView_) {
            secureTextView_ = std::make_unique<ZUVSecureTextView>();
            secureTextView_->setFieldEditor(true);
        }
        return secureTextView_.get();
    }
    if (!textView_) {
        textView_ = std::make_unique<ZUVTextView>();
        textView_->setFieldEditor(true);
    }
    return textView_.get();
}

void ZUVWindow::shake() { ZUVWindowAnimation::shakeWindow(this); }

// ---- the panel view ----

ZUVPanelView::VersionTexts ZUVPanelView::versionTextsForVersion(const std::string &version) {
    // "5.2.1.B3.417" gives the short "5.2.1", the long "5.2.1 (Build: B3|417)" and the beta
    // overlay; "5.2.1" has three parts, so it comes back unchanged in both texts without an
    // overlay.
    const auto parts = zuv::split(version, '.');
    if (parts.size() != 5) return {version, version, {}};
    VersionTexts texts;
    texts.shortVersion = parts[0] + "." + parts[1] + "." + parts[2];
    texts.longVersion = texts.shortVersion + " (Build: " + parts[3] + "|" + parts[4] + ")";
    const std::string &stage = parts[3];
    // Case counts: a fourth part such as "b3" or "417" leaves the overlay name empty.
    if (stage.starts_with("A"))
        texts.overlayName = "PanelIconOverlayAlpha";
    else if (stage.starts_with("B"))
        texts.overlayName = "PanelIconOverlayBeta";
    else if (stage.starts_with("RC"))
        texts.overlayName = "PanelIconOverlayRC";
    return texts;
}

const QString &ZUVPanelView::shortVersionText() {
    static const QString text = processName() + " | " + QString::fromStdString(mainVersionTexts().shortVersion);
    return text;
}

const QString &ZUVPanelView::longVersionText() {
    static const QString text = processName() + " | " + QString::fromStdString(mainVersionTexts().longVersion);
    return text;
}

const QImage &ZUVPanelView::overlayImage() {
    // The outcome is kept even when it is a null image, so a file added later shows up only in a
    // new process.
    static const QImage image = [] {
        QImage own = zuv::gui::namedImage("PanelIconOverlay.png");
        if (!own.isNull()) return own;
        const std::string &name = mainVersionTexts().overlayName;
        return name.empty() ? QImage() : skin().bitmapWithName(name);
    }();
    return image;
}

void ZUVPanelView::awakeFromNib() {
    ZUVBaseView::awakeFromNib();
    // The layout is chosen once, here: a later resize does not change it, and a width of exactly
    // 512 is still narrow.
    connectPanel_ = width() > 512;
    const std::string iconFile = mainBundleString("CFBundleIconFile");
    // An image set before this hook wins over the bundle's and is scaled below; one set afterwards
    // is drawn into the icon's rect as it is.
    if (iconImage_.isNull() && !iconFile.empty()) iconImage_ = zuv::gui::namedImage(iconFile);
    iconRect_ = connectPanel_ ? QRectF(50, 41, 216, 216) : QRectF(54, 136, 128, 128);
    if (!iconImage_.isNull()) {
        const int side = connectPanel_ ? 256 : 128;
        iconImage_ = iconImage_.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
}

void ZUVPanelView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const double height = this->height();
    const QImage background = skin().bitmapWithName("PanelBackground");
    // Aligned to the right edge: a 640-wide background in a 600-wide view starts at -40 and loses
    // its left part.
    if (!background.isNull()) painter.drawImage(QPointF(width() - background.width(), 0), background);
    const QRectF icon = zuv::gui::flipped(iconRect_, height);
    if (!iconImage_.isNull()) painter.drawImage(icon, iconImage_);
    if (const QImage &overlay = overlayImage(); !overlay.isNull()) {
        // Bottom-up: T is the icon's top edge.
        const double top = iconRect_.y() + iconRect_.height();
        // Wide: the icon's top is 41 + 216 = 257, and a 64-high overlay gets y 198, ending at 262,
        // 5 above the icon. Narrow: the top is 264, the same overlay is halved to 32 and gets y
        // 227, ending at 259, 5 below it.
        const QSizeF size = iconRect_.height() > 128 ? QSizeF(overlay.size()) : QSizeF(overlay.size()) / 2;
        const double y = iconRect_.height() > 128 ? top - (size.height() - 5) : top - (size.height() + 5);
        painter.drawImage(zuv::gui::flipped(QRectF(QPointF(iconRect_.x(), y), size), height), overlay);
    }
    zuv::gui::TextAttributes text;
    text.font = skin().fontOfSize("standardtext");
    text.color = skin().colors().text2();
    text.fontSmoothing = false;
    zuv::gui::applyTextAttributes(painter, text);
    painter.drawText(QRectF(rect()).adjusted(22, 18, -22, -18), int(Qt::AlignRight | Qt::AlignTop),
                     connectPanel_ ? shortVersionText() : longVersionText());
}

// ---- the dark view ----

ZUVDarkView::ZUVDarkView(QWidget *parent) : ZUVBaseView(parent) {}

ZUVDarkView::ZUVDarkView(const zuv::gui::Coder &coder, QWidget *parent) : ZUVBaseView(coder, parent) {
    // A negative number wraps to a large index: -1 becomes 4294967295, which is above 4 and so
    // fills nothing.
    backgroundIndex_ = uint64_t(uint32_t(int32_t(coder.decodeInteger("backgroundIndex"))));
    zuv::gui::decodeViewKeys(*this, coder);
}

void ZUVDarkView::encodeWithCoder(zuv::Value &archive) const {
    ZUVBaseView::encodeWithCoder(archive);
    // Keeps the low 32 bits: 4294967295 is stored as -1 and decodes to 4294967295 again.
    archive["backgroundIndex"] = zuv::Value(int64_t(int32_t(backgroundIndex_)));
}

void ZUVDarkView::setBackgroundIndex(uint64_t index) {
    backgroundIndex_ = index;
    setNeedsDisplay(true);
}

void ZUVDarkView::paintEvent(QPaintEvent *event) {
    const QColor color = zuvBackgroundColorForIndex(backgroundIndex_);
    if (!color.isValid()) return;
    QPainter painter(this);
    painter.fillRect(event->rect(), color);
}

// ---- the sunken view ----

ZUVSunkenView::ZUVSunkenView(QWidget *parent) : ZUVBaseView(parent) {}

ZUVSunkenView::ZUVSunkenView(const zuv::gui::Coder &coder, QWidget *parent) : ZUVBaseView(coder, parent) {
    background_ = int32_t(coder.decodeInteger("background"));
    zuv::gui::decodeViewKeys(*this, coder);
}

void ZUVSunkenView::encodeWithCoder(zuv::Value &archive) const {
    ZUVBaseView::encodeWithCoder(archive);
    archive["background"] = zuv::Value(int64_t(int32_t(background_)));
}

void ZUVSunkenView::setBackground(int64_t background) {
    background_ = background;
    setNeedsDisplay(true);
}

std::shared_ptr<ZUVStretchedBitmap> ZUVSunkenView::bitmapForBackground(int64_t background) {
    // Looked up on the first call and then shared by all sunken views, in the order of the
    // background numbers.
    static const std::shared_ptr<ZUVStretchedBitmap> bitmaps[] = {
        skin().stretchedBitmapWithName("Sunken"), skin().stretchedBitmapWithName("SunkenRounded"),
        skin().stretchedBitmapWithName("SunkenLight"), skin().stretchedBitmapWithName("SunkenDark")};
    return background >= 0 && background < 4 ? bitmaps[background] : nullptr;
}

void ZUVSunkenView::paintEvent(QPaintEvent *) {
    if (const auto bitmap = bitmapForBackground(background_)) {
        QPainter painter(this);
        // Draws into the full bounds, not the exposed part, because the bitmap is stretched to the
        // rect it is given.
        bitmap->drawInContext(painter, QRectF(rect()));
    }
}
