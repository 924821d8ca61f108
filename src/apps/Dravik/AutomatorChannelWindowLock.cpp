// The channel window's lock and expert mode: the toolbar's authorize control,
// the administrator request on its own thread, the super-user sheet and the
// expert tabs.
#include "apps/Dravik/AutomatorChannelWindowController.h"
#include "apps/Dravik/AutomatorChannelWindowSuperUser.h"
#include "apps/Dravik/AutomatorChannelWindowToolbar.h"

#include "apps/Dravik/AutomatorSound.h"

#include "platform/base/ZUVAuthorization.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

#include <thread>

namespace {

// Must equal the control's "tag" property, since onToolbarButton ignores a sender with another
// tag.
constexpr int kAuthorizeTag = 2;
constexpr int kLockSegment = 0, kExpertSegment = 1;

// A padlock in the toolbar's template style: black on transparent, the shackle open when unlocked.
QImage lockImage(bool unlocked) {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1.6));
    QPainterPath shackle;
    shackle.moveTo(5, 8);
    shackle.lineTo(5, 5);
    shackle.arcTo(QRectF(5, 1.5, 6, 6), 180, -180);
    // Open, the right leg ends at 5.5 instead of 8, above the body, and the whole shackle moves 4
    // to the right. Its left leg then stands at x 9 on the body, which spans 3 to 13, and its
    // right leg hangs free at 15.
    shackle.lineTo(11, unlocked ? 5.5 : 8);
    painter.drawPath(unlocked ? shackle.translated(4, 0) : shackle);
    painter.fillRect(QRectF(3, 8, 10, 7), Qt::black);
    return image;
}

int tagOf(const QObject *sender) {
    return sender ? sender->property("tag").toInt() : 0;
}

} // namespace

// A tab whose identifier is listed here is shown in expert mode alone; updateExpertUser leaves the
// other tabs as they are.
const std::vector<QString> &AutomatorChannelWindowController::expertTabIdentifiers() {
    static const std::vector<QString> identifiers = {"interfaces", "events", "advanced", "workflows", "mos"};
    return identifiers;
}

std::vector<QString> AutomatorChannelWindowController::shownTabIdentifiers() const {
    std::vector<QString> shown;
    for (int i = 0; i < tabs_->count(); ++i)
        shown.push_back(tabs_->widget(i)->property("identifier").toString());
    return shown;
}

void AutomatorChannelWindowController::buildToolbar() {
    // Runs on the request thread of promptAuthorize, so it captures nothing of the window and must
    // not touch widgets. It logs a refusal itself, as the caller gets no more than a bool.
    administratorRight = [] {
        std::string error;
        const bool granted = ZUVAuthorization::obtainAdministratorRight(&error);
        if (!granted) ZUVCSLogLevel(kZUVLogWarning, "Administrator rights not granted: %s", error.c_str());
        return granted;
    };
    QToolBar *toolbar = addToolBar("Toolbar");
    toolbar->setObjectName("toolbar");
    toolbar->setMovable(false);
    toolbarAuthorize_ = new ZUVGK2SegmentedControl;
    toolbarAuthorize_->setObjectName("toolbarAuthorize");
    toolbarAuthorize_->setProperty("tag", kAuthorizeTag);
    // The segments toggle independently, so both can be on at once. The action does not tell which
    // one was clicked; onToolbarButton finds out by comparing with authorizeSegmentsShown_.
    toolbarAuthorize_->setTrackingMode(ZUVGK2SegmentSelectAny);
    toolbarAuthorize_->setSegmentCount(2);
    toolbarAuthorize_->setWidth(32, kLockSegment);
    toolbarAuthorize_->setImage(lockImage(false), kLockSegment);
    toolbarAuthorize_->setWidth(60, kExpertSegment);
    toolbarAuthorize_->setLabel("Expert", kExpertSegment);
    toolbarAuthorize_->setTargetAction({this, "onToolbarButton"});
    toolbarAuthorize_->installEventFilter(this);
    toolbar->addWidget(toolbarAuthorize_);
    toolbarCommands_->buildToolbarCommands(*toolbar);
}

bool AutomatorChannelWindowController::eventFilter(QObject *watched, QEvent *event) {
    // Qt calls an event filter before the watched object gets the event, so the modifier keys are
    // stored before the control handles the release. The event is passed on, not consumed.
    if (watched == toolbarAuthorize_ && event->type() == QEvent::MouseButtonRelease)
        authorizeClickModifiers_ = static_cast<QMouseEvent *>(event)->modifiers();
    return QMainWindow::eventFilter(watched, event);
}

// Segment 0 shows the lock state: selected and its image from `authorized`.
void AutomatorChannelWindowController::showLockState() {
    // The selection and its record in authorizeSegmentsShown_ change together. If they drifted
    // apart, the next click on either segment would be taken for a click on the lock as well.
    toolbarAuthorize_->setSelected(authorized_, kLockSegment);
    toolbarAuthorize_->setImage(lockImage(authorized_), kLockSegment);
    authorizeSegmentsShown_[kLockSegment] = authorized_;
}

void AutomatorChannelWindowController::onToolbarButton(QObject *sender) {
    if (toolbarCommands_->onToolbarCommand(sender)) return;
    if (sender != toolbarAuthorize_ || tagOf(sender) != kAuthorizeTag) return;
    // A segment that differs from its recorded state is the one clicked. With both recorded as
    // off, a click on Expert makes this true against false, and the lock part below is not
    // reached.
    if (toolbarAuthorize_->isSelected(kExpertSegment) != authorizeSegmentsShown_[kExpertSegment]) {
        const bool selected = authorizeSegmentsShown_[kExpertSegment] = toolbarAuthorize_->isSelected(kExpertSegment);
        // Leaving expert mode needs no question; entering it waits for the answer in
        // expertUserAlertDidEnd, and until then the tabs stay as they were.
        if (!selected) {
            updateExpertUser();
            return;
        }
        // The answer may come after the window is deleted; the guarded pointer is then null and
        // the answer is dropped.
        QPointer<AutomatorChannelWindowController> self(this);
        showAlertSheet("Expert user", "Yes", "No",
                       "Entering expert user mode will show advanced settings. Incorrect settings may lead to "
                       "unexpected results including interruption of your playout.\n\nPlease read the user manual "
                       "fully before attempting to change these settings.\n\nAre you sure you want to continue?",
                       0, [self](int64_t code) {
                           if (self) self->expertUserAlertDidEnd(code);
                       },
                       "expertUser");
        return;
    }
    if (toolbarAuthorize_->isSelected(kLockSegment) == authorizeSegmentsShown_[kLockSegment]) return;
    const bool selected = toolbarAuthorize_->isSelected(kLockSegment);
    const Qt::KeyboardModifiers modifiers = authorizeClickModifiers_;
    // Locking takes effect at once, while unlocking has to be granted first. Until then
    // authorized_ stays false, so showLockState below takes back the selection the click made.
    if (!selected) {
        authorized_ = false;
        ZUVCSLogLevel(kZUVLogInfo, "The channel window is locked");
        AutomatorSound::play("lockClosing");
    } else if ((modifiers & Qt::ShiftModifier) && (modifiers & Qt::AltModifier)) {
        // Shift and Alt together ask for the super-user password instead of the system's
        // administrator right.
        superUserSheet_->askForPassword();
    } else {
        // Disabled until finishAuthorize, so a second click cannot start another request while one
        // is open.
        toolbarAuthorize_->setEnabled(false, kLockSegment);
        promptAuthorize();
    }
    // An unlock shows later, through finishAuthorize.
    showLockState();
    updateAuthorization();
}

void AutomatorChannelWindowController::promptAuthorize() {
    // The system's dialog blocks: the question runs on its own thread, and the
    // answer is handed to the main thread without waiting. The window may be
    // gone by then; the answer is then dropped.
    QPointer<AutomatorChannelWindowController> self(this);
    // The thread gets its own copy of the callable and does not reach into the window, which may
    // be deleted while the dialog is open.
    std::thread([ask = administratorRight, self]() mutable {
        // An empty administratorRight counts as a refusal.
        const bool granted = ask && ask();
        QMetaObject::invokeMethod(
            qApp, [self = std::move(self), granted] {
                // Tested on the main thread, where the window lives, so it cannot vanish between
                // the test and the call.
                if (self) self->finishAuthorize(granted);
            },
            Qt::QueuedConnection);
    }).detach();
}

void AutomatorChannelWindowController::finishAuthorize(bool authorized) {
    authorized_ = authorized;
    if (authorized_) {
        ZUVCSLogLevel(kZUVLogInfo, "The channel window is unlocked");
        AutomatorSound::play("lockOpening");
    }
    // Needed after a refusal too, or the lock could not be clicked again.
    toolbarAuthorize_->setEnabled(true, kLockSegment);
    showLockState();
    updateAuthorization();
}

// The Expert segment is already selected and recorded when the question appears. Code 1 keeps that
// and shows the tabs; code 0 takes back both the selection and the record, so the next click is
// again seen as a change.
void AutomatorChannelWindowController::expertUserAlertDidEnd(int64_t returnCode) {
    if (returnCode == 1) {
        updateExpertUser();
    } else if (returnCode == 0) {
        toolbarAuthorize_->setSelected(false, kExpertSegment);
        authorizeSegmentsShown_[kExpertSegment] = false;
    }
}

void AutomatorChannelWindowController::updateExpertUser() {
    const bool expert = expertUser();
    const std::vector<QString> &expertTabs = expertTabIdentifiers();
    // Ascending order matters for the insert position, which is the tab's index in tabViews_,
    // capped at the tab count. With a, interfaces, b, events and only a and b shown, interfaces
    // goes in at 1, which makes three tabs, and events then at 3.
    for (size_t index = 0; index < tabViews_.size(); ++index) {
        const TabView &tab = tabViews_[index];
        if (std::find(expertTabs.begin(), expertTabs.end(), tab.identifier) == expertTabs.end()) continue;
        // Below 0 means the page is not in the tab widget. QTabWidget does not delete a removed
        // page, so the same page can be inserted again later.
        const int shownAt = tabs_->indexOf(tab.page);
        if (expert && shownAt < 0)
            tabs_->insertTab(std::min(int(index), tabs_->count()), tab.page, tab.label);
        else if (!expert && shownAt >= 0)
            tabs_->removeTab(shownAt);
    }
}
