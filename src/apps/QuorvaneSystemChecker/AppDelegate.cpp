/*
 * Builds the checker's window and shows a running system check in it. performSystemCheck hands the
 * checker a shared pointer to this object; the checker's text arrives through systemCheckLog, and
 * its end is passed on to the main run loop, where the progress bar is reset and onFinished
 * called. The object must therefore be owned by a shared_ptr before a check starts. Closing the
 * window quits the application.
 */
#include "apps/QuorvaneSystemChecker/AppDelegate.h"

#include "platform/base/RunLoop.h"
#include "guikit2/ZUVGK2TextView.h"
#include "guikit2/ZUVGUIKit2.h"
#include "platform/devices/ZUVSystemProfile.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QTextCursor>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace {

// The tab's identifier, kept as the page's object name, by which performSystemCheck finds the page
// and selectedTabIdentifier reports it.
const char *const kReportTab = "syscheck";

// Ends the program when its window closes.
class CloseWatcher : public QObject {
  public:
    // The window becomes the watcher's parent and deletes it, so nobody has to keep the pointer.
    CloseWatcher(QWidget *window, std::function<void()> closed)
        : QObject(window), closed_(std::move(closed)) {
        window->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Close) closed_();
        // Returning false passes the event on, so the window still closes in the usual way.
        return false;
    }

  private:
    std::function<void()> closed_;
};

} // namespace

AppDelegate::AppDelegate() {
    window_ = new QWidget;
    window_->setWindowTitle("Quorvane System Checker");
    window_->resize(640, 480);
    auto *layout = new QVBoxLayout(window_);
    tabs_ = new QTabWidget(window_);
    auto *report = new QWidget;
    report->setObjectName(kReportTab);
    auto *reportLayout = new QVBoxLayout(report);
    systemCheckLog_ = new ZUVGK2TextView(report);
    systemCheckLog_->setReadOnly(true);
    reportLayout->addWidget(systemCheckLog_);
    tabs_->addTab(report, "System Check");
    layout->addWidget(tabs_);

    auto *bottom = new QHBoxLayout;
    progress_ = new QProgressBar(window_);
    progress_->setTextVisible(false);
    progress_->setFixedWidth(160);
    progress_->setRange(0, 1);
    progress_->hide();
    aboutButton_ = new QPushButton("About", window_);
    QObject::connect(aboutButton_, &QPushButton::clicked, window_, [this] { showAbout(); });
    bottom->addWidget(progress_);
    bottom->addStretch(1);
    bottom->addWidget(aboutButton_);
    layout->addLayout(bottom);
    new CloseWatcher(window_, [this] { windowWillClose(); });
}

AppDelegate::~AppDelegate() {
    // Takes the child widgets and the watcher along, and with them the callbacks that hold this.
    delete window_.data();
}

QString AppDelegate::selectedTabIdentifier() const {
    return tabs_->currentWidget() ? tabs_->currentWidget()->objectName() : QString();
}

void AppDelegate::performSystemCheck() {
    for (int i = 0; i < tabs_->count(); ++i)
        if (tabs_->widget(i)->objectName() == kReportTab) tabs_->setCurrentIndex(i);
    // With minimum and maximum both 0, Qt shows a busy bar without a percentage; the range 0 to 1
    // ends that.
    progress_->setRange(0, 0); // spins
    progress_->show();
    ZUVSystemChecker::runWithDelegate(shared_from_this());
}

void AppDelegate::showAbout() {
    ZUVGUIKit2::showAboutPanelForWindow(window_);
}

void AppDelegate::systemCheckLog(const std::string &text) {
    const zuv::gui::TextAttributes attributes = ZUVGK2TextView::defaultAttributes();
    QTextCharFormat format;
    format.setForeground(attributes.color);
    format.setFont(attributes.font);
    // A cursor of its own leaves the view's cursor and selection as they are.
    QTextCursor end(systemCheckLog_->document());
    end.movePosition(QTextCursor::End);
    end.insertText(QString::fromStdString(text), format); // the view is not scrolled
}

void AppDelegate::systemCheckerFinished(ZUVSystemChecker &) {
    // Holds only a weak pointer, so a delegate destroyed before the task runs is skipped and not
    // kept alive by it.
    zuv::RunLoop::main()->performAsync([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        self->progress_->setRange(0, 1);
        self->progress_->hide();
        if (self->onFinished) self->onFinished();
    });
}

std::optional<std::string> AppDelegate::systemProfile() {
    // A source that has been set takes the place of the real profile of the machine.
    if (systemProfileSource) return systemProfileSource();
    return zuv::systemprofile::systemProfileXML();
}

void AppDelegate::windowWillClose() {
    QCoreApplication::quit();
}
