/*
 * Shows alerts with up to three buttons and reports the answer as a code, from a modal run or a
 * sheet. The factories choose the platform's message box for the light theme or the kit's own
 * window for the dark one, and make both answer 1, 0 and -1. The kit's window comes from an
 * interface file, whose classes must be registered before it loads. Each showing lays out the
 * window, prepares the keys and clears ended_; a button stores its code before the dialog closes,
 * and closing without one gives AbortReturn. An open sheet keeps its alert alive until it has
 * answered.
 */
#include "guikit2/ZUVGK2Alert.h"

#include "guikit2/ZUVGK2Button.h"
#include "guikit2/ZUVGK2ImageAdditions.h"
#include "guikit2/ZUVGK2OverrideSets.h"
#include "guikit2/ZUVGUIKit2.h"
#include "platform/gui/ZUVKeyboardFocus.h"
#include "platform/gui/ZUVSheet.h"
#include "platform/gui/ZUVWindowAdditions.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

#include <cmath>
#include <mutex>
#include <optional>

using zuv::gui::Coder;

ZUVGK2AlertDelegate::~ZUVGK2AlertDelegate() = default;
ZUVGK2AlertBase::~ZUVGK2AlertBase() = default;

// Turns the asynchronous sheet into a blocking call by spinning a local event loop until the
// handler has stored a code. Without a visible window to hang the sheet on, it falls back to the
// application-modal run.
int64_t ZUVGK2AlertBase::runSheetModalForWindow(QWidget *window) {
    if (!window || !window->window()->isVisible()) return runModal();
    // The handler may outlive this call, for instance when the loop is ended from elsewhere, so it
    // shares ownership of the answer and holds the stack-allocated loop through a QPointer.
    auto answer = std::make_shared<std::optional<int64_t>>();
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    beginSheetModalForWindow(zuv::gui::Sheet::windowForModalSheet(window->window()), [answer, waiting](int64_t code) {
        *answer = code;
        if (waiting) waiting->quit();
    });
    // quit() has no effect on a loop that isn't running yet, so entering it after an immediate
    // answer would wait for ever.
    if (!answer->has_value()) loop.exec(QEventLoop::DialogExec); // a suppressed alert has answered already
    return answer->value_or(ZUVGK2Alert::AbortReturn);
}

namespace {

constexpr int kButtonSpacing = 12;
constexpr int kCheckBoxGap = 8;    // between the check box and the leftmost button
constexpr int kBottomMargin = 20;  // below the default button
constexpr int kMinButtonWidth = 90;

QImage cautionImage() {
    return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(64, 64).toImage();
}

// Scales to the view's current size, so the view must have its final size first: a 64 by 32 image
// in a 48 by 48 label becomes 48 by 24. A null image clears the label.
void setImage(QLabel *view, const QImage &image) {
    if (!view) return;
    view->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image.scaled(view->size(), Qt::KeepAspectRatio,
                                                                                 Qt::SmoothTransformation)));
}

// A text of the alert: a wrapping label in the control text colour.
class ZUVGK2PanelText : public QLabel {
  public:
    explicit ZUVGK2PanelText(const Coder &coder) {
        zuv::gk2::decodeViewKeys(*this, coder);
        setWordWrap(true);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont f = font();
        f.setPointSizeF(coder.containsValue("fontSize") ? coder.decodeDouble("fontSize") : 11);
        f.setBold(coder.decodeBool("bold"));
        setFont(f);
        QPalette p = palette();
        p.setColor(QPalette::WindowText, ZUVGUIKit2::controlTextColor());
        setPalette(p);
    }
};

} // namespace

// Tells the interface loader how to build the classes that the alert's interface file names as
// strings. It must run before the window loads; repeated calls do nothing.
void zuv::gk2::registerPanelClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto &registry = zuv::gui::ClassRegistry::shared();
        registry.registerClass("ZUVGK2PanelWindow", [](const Coder &coder) -> QObject * {
            auto *dialog = new QDialog;
            const QRectF frame = coder.decodeRect("frame");
            // Just the size of the frame is used; the position is left to whoever shows the
            // window.
            if (!frame.isEmpty()) dialog->resize(frame.size().toSize());
            return dialog;
        });
        registry.registerClass("ZUVGK2AlertView", [](const Coder &) -> QObject * { return new ZUVGK2AlertView; });
        registry.registerClass("ZUVGK2PanelText", [](const Coder &coder) -> QObject * { return new ZUVGK2PanelText(coder); });
        registry.registerClass("ZUVGK2PanelImage", [](const Coder &coder) -> QObject * {
            auto *image = new QLabel;
            zuv::gk2::decodeViewKeys(*image, coder);
            image->setAlignment(Qt::AlignCenter);
            return image;
        });
        registry.registerClass("ZUVGK2PanelContainer", [](const Coder &coder) -> QObject * {
            auto *view = new QWidget;
            zuv::gk2::decodeViewKeys(*view, coder);
            return view;
        });
        // The button class may have been registered elsewhere already, and that registration is
        // kept.
        if (!registry.find("ZUVGK2Button"))
            registry.registerClass("ZUVGK2Button", [](const Coder &coder) -> QObject * { return new ZUVGK2Button(coder); });
    });
}

namespace {

// The light theme's alert: the platform's message box with the legacy codes.
class ZUVGK2PlatformAlert : public ZUVGK2AlertBase {
  public:
    ZUVGK2PlatformAlert() { box_.setIcon(QMessageBox::Warning); }

    void setMessageText(const QString &text) override { box_.setText(text); }
    QString messageText() const override { return box_.text(); }
    void setInformativeText(const QString &text) override { box_.setInformativeText(text); }
    QString informativeText() const override { return box_.informativeText(); }
    void setAlertStyle(uint64_t style) override {
        style_ = style;
        // This replaces a picture given to setIcon and the other way round, so the later of the
        // two calls decides what is shown.
        box_.setIcon(style == 2 ? QMessageBox::Critical : style == 1 ? QMessageBox::Information : QMessageBox::Warning);
    }
    uint64_t alertStyle() const override { return style_; }
    void setIcon(const QImage &image) override { box_.setIconPixmap(QPixmap::fromImage(image)); }
    QAbstractButton *addButtonWithTitle(const QString &title) override {
        // The position in buttons_ decides both the role and the answer code, so buttons are
        // appended in order and a fourth is refused.
        if (title.isEmpty() || buttons_.size() >= 3) return nullptr;
        static const QMessageBox::ButtonRole roles[] = {QMessageBox::AcceptRole, QMessageBox::RejectRole,
                                                        QMessageBox::DestructiveRole};
        QPushButton *button = box_.addButton(title, roles[buttons_.size()]);
        if (buttons_.empty()) box_.setDefaultButton(button);
        buttons_.push_back(button);
        return button;
    }
    void setAccessoryView(QWidget *view) override {
        // Adds a new last row across all columns of the message box's own grid; if the layout is
        // no grid, the view is not added.
        if (auto *grid = qobject_cast<QGridLayout *>(box_.layout())) grid->addWidget(view, grid->rowCount(), 0, 1, -1);
    }
    QWidget *alertWindow() override { return &box_; }

    int64_t runModal() override {
        prepareKeys();
        box_.setWindowModality(Qt::ApplicationModal);
        box_.exec();
        return codeOf(box_.clickedButton());
    }
    void beginSheetModalForWindow(QWidget *parent, ZUVGK2AlertDelegate *delegate, void *context) override {
        // Nobody else need hold the alert while the sheet is open: the captured self does, until
        // the finished handler is destroyed.
        auto self = shared_from_this();
        openSheet(parent, [this, self, delegate, context](int64_t code) {
            if (delegate) delegate->alertDidEnd(this, int32_t(code), context);
        });
    }
    void beginSheetModalForWindow(QWidget *parent, CompletionHandler handler) override {
        auto self = shared_from_this();
        openSheet(parent, [self, handler = std::move(handler)](int64_t code) {
            if (handler) handler(code);
        });
    }

  private:
    // Maps the position to the legacy code: index 0 gives 1, index 1 gives 0, index 2 gives -1. A
    // box closed with no known button also gives -1, so that answer can't be told from the third
    // button's.
    int64_t codeOf(QAbstractButton *clicked) const {
        for (size_t i = 0; i < buttons_.size(); ++i)
            if (buttons_[i] == clicked) return 1 - int64_t(i);
        return -1;
    }
    // Escape presses the button titled "Cancel" (otherwise the box chooses as it does).
    void prepareKeys() {
        for (QPushButton *button : buttons_)
            if (zuv::gui::alertCancelButton({{button, button->text()}})) return box_.setEscapeButton(button);
    }
    void openSheet(QWidget *parent, std::function<void(int64_t)> ended) {
        prepareKeys();
        // The handler needs the connection's handle to disconnect itself, but connect returns it
        // only after the handler has been built, hence the shared holder filled in afterwards.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(&box_, &QDialog::finished, [this, connection, ended = std::move(ended)](int) {
            // The box belongs to the alert and its handler holds the alert, a cycle that would
            // never be freed. Disconnecting breaks it and also keeps an old handler from answering
            // for a later sheet.
            QObject::disconnect(*connection);
            ended(codeOf(box_.clickedButton())); // may free this alert last
        });
        zuv::gui::Sheet::open(box_, parent);
    }

    QMessageBox box_;
    std::vector<QPushButton *> buttons_;
    uint64_t style_ = 0;
};

std::shared_ptr<ZUVGK2AlertBase> newAlert() {
    // The kit is entered before the dark flag is read; keep this order, as the flag decides which
    // class is made.
    ZUVGUIKit2::enterGUIKit2();
    if (zuvGK2IsDark) return ZUVGK2Alert::create();
    return std::make_shared<ZUVGK2PlatformAlert>();
}

} // namespace

// Factories.

std::shared_ptr<ZUVGK2AlertBase> ZUVGK2Alert::alertWithError(const QString &errorDescription) {
    return alertWithMessageText("Error", "Ok", QString(), QString(), errorDescription);
}

std::shared_ptr<ZUVGK2AlertBase> ZUVGK2Alert::alertWithMessageText(const QString &message, const QString &defaultButton,
                                                                   const QString &alternateButton,
                                                                   const QString &otherButton,
                                                                   const QString &informativeText) {
    auto alert = newAlert();
    // The message box has the legacy codes built in, while the kit's alert must be told, so that
    // callers get the same codes under either theme.
    if (auto *kit = dynamic_cast<ZUVGK2Alert *>(alert.get())) kit->setLegacyButtons(true);
    // A null title adds no button, and an empty one is turned down by addButtonWithTitle. The next
    // title moves up: with a null default title, the alternate one takes the first place and
    // answers 1.
    for (const QString *title : {&defaultButton, &alternateButton, &otherButton})
        if (!title->isNull()) alert->addButtonWithTitle(*title);
    alert->setMessageText(message);
    alert->setInformativeText(informativeText);
    return alert;
}

std::shared_ptr<ZUVGK2AlertBase> ZUVGK2Alert::alertWithMessageText(const QString &message, const QString &defaultButton,
                                                                   const QString &alternateButton,
                                                                   const QString &otherButton,
                                                                   const QString &informativeText,
                                                                   const std::string &preferencesKey, uint64_t iconType) {
    auto alert = alertWithMessageText(message, defaultButton, alternateButton, otherButton, informativeText);
    // An alert that doesn't respond to the key ignores iconType as well and keeps the style it was
    // made with.
    if (alert->respondsToShowAgainKey()) {
        alert->setAlertStyle(iconType);
        alert->setShowAgainKey(preferencesKey);
    }
    return alert;
}

// The kit's alert.

ZUVGK2Alert::ZUVGK2Alert() : zuv::gui::WindowController("ZUVGK2Alert", zuv::gk2::kitBundle()) {
    ZUVGUIKit2::enterGUIKit2();
    zuv::gk2::registerPanelClasses();
}

std::shared_ptr<ZUVGK2Alert> ZUVGK2Alert::create() {
    std::shared_ptr<ZUVGK2Alert> alert(new ZUVGK2Alert);
    // Asking for the window here connects the outlets before a caller sets texts or buttons; with
    // the outlets still null those setters would silently do nothing.
    alert->window();
    return alert;
}

ZUVGK2Alert::~ZUVGK2Alert() {
    if (QWidget *w = window()) w->hide();
}

// Binds the names used in the interface file to the fields. An object of another class casts to
// null, which is why later code tests the fields before use. The setters refer to the fields
// themselves, so they must not be called after the alert is gone.
void ZUVGK2Alert::declare(zuv::gui::InterfaceOwner &owner) {
    WindowController::declare(owner);
    auto button = [](QPointer<ZUVGK2Button> &field) {
        return [&field](QObject *o) { field = qobject_cast<ZUVGK2Button *>(o); };
    };
    auto label = [](QPointer<QLabel> &field) { return [&field](QObject *o) { field = qobject_cast<QLabel *>(o); }; };
    owner.outlets["defaultButton"] = button(defaultButton_);
    owner.outlets["alternateButton"] = button(alternateButton_);
    owner.outlets["otherButton"] = button(otherButton_);
    owner.outlets["showAgainButton"] = button(showAgainButton_);
    owner.outlets["messageField"] = label(messageField_);
    owner.outlets["informativeField"] = label(informativeField_);
    owner.outlets["largeImage"] = label(largeImage_);
    owner.outlets["smallImage"] = label(smallImage_);
    owner.outlets["accessoryViewContainer"] = [this](QObject *o) { accessoryViewContainer_ = qobject_cast<QWidget *>(o); };
    owner.actions.insert("alertButton");
}

void ZUVGK2Alert::windowDidLoad() {
    // The default button is blue; the three buttons and the check box start hidden.
    if (defaultButton_) {
        defaultButton_->setZuvBlueControl(true);
        defaultButton_->setDefault(true);
    }
    for (QWidget *w : {static_cast<QWidget *>(defaultButton_), static_cast<QWidget *>(alternateButton_),
                       static_cast<QWidget *>(otherButton_), static_cast<QWidget *>(showAgainButton_)})
        if (w) w->setHidden(true);
    if (largeImage_) setImage(largeImage_, QApplication::windowIcon().pixmap(64, 64).toImage());
    if (QWidget *w = window()) {
        w->setWindowTitle(QString());
        QPalette p = w->palette();
        p.setColor(QPalette::Window, ZUVGUIKit2::windowBackgroundColor());
        w->setPalette(p);
        // The loaded width is the starting point of every layout. layout() widens a copy of it, so
        // that laying out again doesn't make the window grow each time.
        layoutBaseWidth_ = w->width();
        // The signal also comes at the end of a modal run, where sheetFinished returns at once
        // because no sheet is running.
        if (auto *d = qobject_cast<QDialog *>(w))
            connect(d, &QDialog::finished, this, [this](int) { sheetFinished(); });
    }
}

QDialog *ZUVGK2Alert::dialog() { return qobject_cast<QDialog *>(window()); }

void ZUVGK2Alert::setMessageText(const QString &text) {
    if (messageField_) messageField_->setText(text);
}
QString ZUVGK2Alert::messageText() const { return messageField_ ? messageField_->text() : QString(); }
void ZUVGK2Alert::setInformativeText(const QString &text) {
    if (informativeField_) informativeField_->setText(text);
}
QString ZUVGK2Alert::informativeText() const { return informativeField_ ? informativeField_->text() : QString(); }

// Style 2 puts the caution sign in the large view and the program's icon in the small one. Set the
// style before a custom icon: setIcon chooses the view by the current style, and a later change to
// 2 overwrites both.
void ZUVGK2Alert::setAlertStyle(uint64_t style) {
    alertStyle_ = style;
    if (style != 2) return;
    setImage(largeImage_, cautionImage());
    setImage(smallImage_, QApplication::windowIcon().pixmap(32, 32).toImage());
}

void ZUVGK2Alert::setIcon(const QImage &image) {
    if (alertStyle_ == 0 || alertStyle_ == 1) setImage(largeImage_, image);
    else if (alertStyle_ == 2) setImage(smallImage_, image);
}

// A hidden button is a free place, filled in the order default, alternate, other; once all three
// are shown the result is null.
QAbstractButton *ZUVGK2Alert::addButtonWithTitle(const QString &title) {
    if (title.isEmpty()) return nullptr;
    for (ZUVGK2Button *button : {defaultButton_.data(), alternateButton_.data(), otherButton_.data()}) {
        // isHidden tells whether the button itself was hidden. isVisible would be false for all of
        // them until the window is shown, and each title would then land on the first button.
        if (!button || !button->isHidden()) continue;
        button->setText(title);
        button->setHidden(false);
        return button;
    }
    return nullptr;
}

void ZUVGK2Alert::setShowAgainKey(const std::string &key) {
    showAgainKey_ = key;
    if (showAgainButton_ && !key.empty()) showAgainButton_->setHidden(false);
}

// Fits the container to the view's height, widens the window if the view is wider, then centres
// the view. For a 500 wide view in a 400 wide container, window, base width and container all grow
// by 100.
void ZUVGK2Alert::setAccessoryView(QWidget *view) {
    QWidget *w = window();
    if (!view || !accessoryViewContainer_ || !w) return;
    accessoryViewContainer_->resize(accessoryViewContainer_->width(), view->height());
    const int extra = view->width() - accessoryViewContainer_->width();
    if (extra > 0) {
        w->resize(w->width() + extra, w->height());
        // layout() sets the window's width from this value, so without this line the widening
        // above would be undone.
        layoutBaseWidth_ += extra;
        accessoryViewContainer_->resize(accessoryViewContainer_->width() + extra, accessoryViewContainer_->height());
    }
    layout();
    // Rounds halves up here: a 301 wide view in a 400 wide container leaves 99, and 49.5 becomes
    // 50.
    const float x = std::round(float(accessoryViewContainer_->width() - view->width()) / 2);
    view->setParent(accessoryViewContainer_);
    view->move(int(x), view->y());
    // setParent hides a widget, so it has to be shown again.
    view->show();
}

// Places everything by hand from top to bottom and fixes the window's size to fit. The width is
// settled first, since the wrapped texts' heights depend on it, and the button row comes last. It
// reads the message field's own position and writes the same one back, so it can be repeated, as
// it is before each showing.
void ZUVGK2Alert::layout() {
    QWidget *w = window();
    if (!w || !defaultButton_) return;
    const int left = messageField_ ? messageField_->x() : 20;

    // The buttons from the right edge leftwards: default, alternate, other;
    // the answer is the leftmost shown one.
    const int rowHeight = defaultButton_->sizeHint().height();
    auto placeButtons = [&](int right, int y) {
        ZUVGK2Button *leftmost = nullptr;
        for (ZUVGK2Button *button : {defaultButton_.data(), alternateButton_.data(), otherButton_.data()}) {
            if (!button || button->isHidden()) continue;
            const int bw = std::max(kMinButtonWidth, button->sizeHint().width());
            button->setGeometry(right - bw, y, bw, rowHeight);
            right -= bw + kButtonSpacing;
            leftmost = button;
        }
        return leftmost;
    };
    // The content widens when the check box and the buttons need more room.
    int contentWidth = layoutBaseWidth_;
    const bool withCheckBox = showAgainButton_ && !showAgainButton_->isHidden();
    // A trial placement, just to learn where the leftmost button ends up. With a content width of
    // 420 and two buttons of 90, they start at 310 and 208. With left at 20, the check box has 208
    // - 8 - 20 = 180; if it needs 220, the content widens to 460.
    if (ZUVGK2Button *chosen = placeButtons(contentWidth - kBottomMargin, 0); chosen && withCheckBox) {
        const int room = chosen->x() - kCheckBoxGap - left;
        contentWidth += std::max(0, showAgainButton_->sizeHint().width() - room);
    }

    const int textWidth = contentWidth - left - kBottomMargin;
    int y = messageField_ ? messageField_->y() : 15;
    for (QLabel *text : {messageField_.data(), informativeField_.data()}) {
        if (!text) continue;
        // An empty text takes neither height nor the gap of 8 below it, so the next item moves up
        // into its place.
        const int h = text->text().isEmpty() ? 0 : text->heightForWidth(textWidth);
        text->setGeometry(left, y, textWidth, std::max(h, 0));
        if (h > 0) y += h + 8;
    }
    if (accessoryViewContainer_) {
        accessoryViewContainer_->move(left, y);
        if (accessoryViewContainer_->height() > 0) y += accessoryViewContainer_->height() + 8;
    }
    // Keeps the buttons clear of an image taller than the texts. QRect's bottom() is the last row
    // inside, hence the 1: an image at 15 with height 64 ends at 78, and y becomes at least 87.
    if (largeImage_) y = std::max(y, largeImage_->geometry().bottom() + 1 + 8);
    y += 4;

    // The final placement, with the settled width and row; it moves the buttons from where the
    // trial left them.
    ZUVGK2Button *chosen = placeButtons(contentWidth - kBottomMargin, y);
    if (withCheckBox && chosen) {
        const int boxHeight = showAgainButton_->sizeHint().height();
        showAgainButton_->setGeometry(left, y + (rowHeight - boxHeight) / 2, chosen->x() - kCheckBoxGap - left, boxHeight);
    }
    const int height = defaultButton_->y() + defaultButton_->height() + kBottomMargin;
    w->setFixedSize(contentWidth, height);
    // No layout manager stretches the content view, so it is sized along with the window.
    for (QObject *child : w->children())
        if (auto *content = qobject_cast<ZUVGK2AlertView *>(child)) content->setGeometry(0, 0, contentWidth, height);
}

// Without a key the alert is never suppressed; with one, the stored preference decides, and it is
// read afresh at each showing.
bool ZUVGK2Alert::isSuppressed() const {
    return !showAgainKey_.empty() && zuv::UserDefaults::standard().boolean(showAgainKey_);
}

int64_t ZUVGK2Alert::runModal() {
    if (isSuppressed()) {
        returnCode_ = 1;
        return 1;
    }
    QDialog *d = dialog();
    if (!d) return returnCode_ = AbortReturn;
    // The size must be final before the window is centred below.
    layout();
    prepareKeys(*d);
    ended_ = false;
    d->setWindowModality(Qt::ApplicationModal);
    // Belonging to no window, it opens in the middle of the screen.
    zuv::gui::centerInScreen(*d);
    // The result of exec() is not used: a dialog that is rejected returns 0, which is also the
    // alternate button's legacy code. ended_ tells the two apart.
    d->exec();
    if (!ended_) returnCode_ = AbortReturn; // Escape or the close button
    return returnCode_;
}

// Runs before each showing because the cancel button is found by title, and titles may have been
// set since the last one. The event filter relies on the cancel button chosen here.
void ZUVGK2Alert::prepareKeys(QDialog &d) {
    const auto titled = [](ZUVGK2Button *button) {
        return std::pair<QWidget *, QString>(button, button ? button->text() : QString());
    };
    zuv::gui::setDefaultButton(d, defaultButton_);
    zuv::gui::setCancelButton(d, zuv::gui::alertCancelButton({titled(defaultButton_), titled(alternateButton_),
                                                               titled(otherButton_)}));
    d.removeEventFilter(this);
    d.installEventFilter(this);
}

bool ZUVGK2Alert::eventFilter(QObject *watched, QEvent *event) {
    // Without a cancel button Escape aborts the alert (-1), but never where -1
    // is the answer of a shown button (the other button's legacy code).
    if (watched != dialog() || event->type() != QEvent::KeyPress) return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // True swallows the key and leaves the alert open. False passes it on to the dialog, where a
    // rejection leaves ended_ false and so ends as AbortReturn.
    return zuv::gui::panelKeyOf(*key) == zuv::gui::PanelKey::Cancel && !zuv::gui::cancelButton(*dialog()) &&
           legacyButtons_ && otherButton_ && !otherButton_->isHidden();
}

// Returns as soon as the sheet is open; the answer comes through sheetFinished. Callers must have
// checked that dialog() is not null.
void ZUVGK2Alert::showAsSheet(QWidget *parent) {
    QDialog *d = dialog();
    layout();
    prepareKeys(*d);
    ended_ = false;
    sheetRunning_ = true;
    // The caller may drop its reference while the sheet is open, so the alert holds itself until
    // sheetFinished lets go.
    keepAlive_ = shared_from_this();
    zuv::gui::Sheet::open(*d, parent);
}

// The delegate is kept as a plain pointer and must live until the sheet has ended. A suppressed
// alert calls it before this method returns.
void ZUVGK2Alert::beginSheetModalForWindow(QWidget *parent, ZUVGK2AlertDelegate *delegate, void *contextInfo) {
    modalDelegate_ = delegate;
    contextInfo_ = contextInfo;
    if (isSuppressed()) {
        auto self = shared_from_this(); // the delegate may drop its reference
        alertDidEnd(int32_t(defaultButtonCode()));
        return;
    }
    if (!dialog()) return;
    showAsSheet(parent);
}

void ZUVGK2Alert::beginSheetModalForWindow(QWidget *parent, CompletionHandler handler) {
    if (isSuppressed()) {
        returnCode_ = defaultButtonCode();
        // The handler runs before this method returns, so callers must be ready for an answer that
        // comes at once.
        if (handler) handler(returnCode_);
        return;
    }
    if (!dialog()) return;
    modalWindow_ = parent;
    completion_ = std::move(handler);
    showAsSheet(parent);
}

void ZUVGK2Alert::alertButton(QObject *sender) {
    // Legacy codes count down from 1 (1, 0, -1); the others count up from FirstButtonReturn by one
    // for each button.
    const int64_t base = legacyButtons_ ? 1 : FirstButtonReturn;
    const int64_t step = legacyButtons_ ? -1 : 1;
    // The test for a null sender matters because a missing button is null too, and the two would
    // compare equal.
    if (sender && sender == defaultButton_) endWithCode(base);
    else if (sender && sender == alternateButton_) endWithCode(base + step);
    else if (sender && sender == otherButton_) endWithCode(base + 2 * step);
}

// The common end for all three buttons. The code and ended_ must be set before done(), which emits
// finished at once and so lets sheetFinished read them.
void ZUVGK2Alert::endWithCode(int64_t code) {
    returnCode_ = code;
    ended_ = true;
    // The choice is saved whichever button was pressed, but not when the alert is closed by Escape
    // or the close button, as those don't come through here.
    if (!showAgainKey_.empty() && showAgainButton_ && showAgainButton_->state() == zuv::gui::CellState::On) {
        zuv::UserDefaults::standard().set(showAgainKey_, zuv::Value(true));
        zuv::UserDefaults::standard().synchronize();
    }
    // Must stay the last step: for a sheet this can release the last reference to the alert, after
    // which no field may be touched.
    if (QDialog *d = dialog()) d->done(int(code)); // a sheet's end reaches sheetFinished
}

void ZUVGK2Alert::sheetFinished() {
    if (!sheetRunning_) return;
    sheetRunning_ = false;
    if (!ended_) returnCode_ = AbortReturn;
    // Moved to a local so that the alert outlives the delegate or handler called below, even if
    // that drops the caller's reference.
    auto self = std::move(keepAlive_); // released when this call returns
    if (modalDelegate_) return alertDidEnd(int32_t(returnCode_));
    // Taken out of the field before the call, so that it can't run a second time for a later
    // sheet.
    if (auto handler = std::exchange(completion_, nullptr)) handler(returnCode_);
    modalWindow_ = nullptr;
}

void ZUVGK2Alert::alertDidEnd(int32_t code) {
    if (QWidget *w = window()) w->hide();
    // Cleared before the call, so that a delegate which starts a new sheet on this alert from its
    // callback doesn't have its new registration wiped afterwards.
    ZUVGK2AlertDelegate *delegate = std::exchange(modalDelegate_, nullptr);
    if (delegate) delegate->alertDidEnd(this, code, contextInfo_);
}

// The content view.

ZUVGK2AlertView::ZUVGK2AlertView(QWidget *parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the whole area itself, so Qt need not fill it first.
    setAutoFillBackground(false);
}

// Clicks the first direct child button whose shortcut is exactly the pressed key with its
// modifiers. Hidden and disabled buttons are passed over, so an unused place can't answer the
// alert.
bool ZUVGK2AlertView::performKeyEquivalent(const QKeyEvent &event) {
    const QKeySequence pressed(event.keyCombination());
    for (QObject *child : children()) {
        auto *button = qobject_cast<QAbstractButton *>(child);
        if (!button || button->isHidden() || !button->isEnabled() || button->shortcut().isEmpty()) continue;
        if (button->shortcut().matches(pressed) == QKeySequence::ExactMatch) {
            button->click();
            return true;
        }
    }
    return false;
}

void ZUVGK2AlertView::keyPressEvent(QKeyEvent *event) {
    if (performKeyEquivalent(*event)) return event->accept();
    // Unclaimed keys go to QWidget, which ignores them so that they travel on to the dialog, where
    // Escape and Return are handled.
    QWidget::keyPressEvent(event);
}

void ZUVGK2AlertView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), ZUVGUIKit2::windowBackgroundColor());
}
