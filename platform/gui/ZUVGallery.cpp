#include "platform/gui/ZUVGallery.h"

#include "platform/gui/ZUVGUIApplication.h"
#include "platform/base/ZUVQuitSignals.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <memory>

namespace zuv::gui {

namespace {
// Grabs the window from the display once it has been exposed and painted and
// has settled: a window may still take its final size from a layout that
// finishes after its first paint, which a busy machine delays.
class ScreenshotTaker : public QObject {
  public:
    ScreenshotTaker(QWidget *window, std::string file) : QObject(window), window_(window), file_(std::move(file)) {
        window_->installEventFilter(this);
        settled_.setSingleShot(true);
        // Let the painted picture reach the display first.
        settled_.setInterval(300);
        connect(&settled_, &QTimer::timeout, this, [this] { grab(); });
        // a window already on the display has been painted
        if (window_->isVisible()) settled_.start();
        // A window that never shows ends the program instead of hanging it.
        QTimer::singleShot(20000, this, [] {
            std::fprintf(stderr, "gallery: the window was never painted\n");
            QCoreApplication::exit(3);
        });
    }

  protected:
    bool eventFilter(QObject *object, QEvent *event) override {
        // Each paint or change of size starts the wait again, for three seconds at most: a window
        // that keeps repainting (a clock, a meter) is grabbed then.
        if (object == window_ && (event->type() == QEvent::Paint || event->type() == QEvent::Resize)) {
            if (!firstPaint_.isValid()) firstPaint_.start();
            if (!settled_.isActive() || firstPaint_.elapsed() < 3000) settled_.start();
        }
        return false;
    }

  private:
    void grab() {
        QWindow *handle = window_->windowHandle();
        if (!handle || !handle->isExposed()) {
            QTimer::singleShot(50, this, [this] { grab(); });
            return;
        }
        const QPixmap picture = window_->screen()->grabWindow(window_->winId());
        const bool written = !picture.isNull() && picture.save(QString::fromStdString(file_), "PNG");
        if (!written) std::fprintf(stderr, "gallery: could not write %s\n", file_.c_str());
        QCoreApplication::exit(written ? 0 : 1);
    }

    QWidget *window_;
    std::string file_;
    QTimer settled_;
    QElapsedTimer firstPaint_;
};
} // namespace

void takeScreenshotWhenPainted(QWidget *window, const std::string &file) {
    new ScreenshotTaker(window, file); // the window owns the taker
    window->update();
}

int galleryMain(int argc, char **argv, const std::vector<GalleryPage> &pages) {
    QuitSignals::block();
    auto &defaults = UserDefaults::standard();
    defaults.registerDefaults({{"page", pages.empty() ? "" : pages.front().name}, {"screenshot", ""}});
    Application app(argc, argv);
    const std::string pageName = defaults.string("page");
    const GalleryPage *page = nullptr;
    for (const auto &p : pages)
        if (p.name == pageName) page = &p;
    if (!page) {
        std::fprintf(stderr, "gallery: no page \"%s\"; the pages are:", pageName.c_str());
        for (const auto &p : pages) std::fprintf(stderr, " %s", p.name.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    std::unique_ptr<QWidget> window(page->make());
    window->setWindowTitle(QString::fromStdString(pageName));
    window->move(0, 0);
    const std::string screenshot = defaults.string("screenshot");
    if (!screenshot.empty()) takeScreenshotWhenPainted(window.get(), screenshot);
    window->show();
    return app.exec();
}

} // namespace zuv::gui
