/*
 * A drop runs through one path here: the local file paths are taken from the drag data, the first
 * that decodes as an image is shown through setImage, and the delegate then hears of the drop.
 * setImage also serves callers directly and does not notify the delegate. Painting is split in
 * two: the background first, then QLabel's own drawing over it.
 */
#include "shell/ZUVImageView.h"

#include "guikit/ZUVGUIResources.h"
#include "platform/base/ZUVSystemLog.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

namespace {
void logLine(const char *text) {
    zuv::systemlog::log(7, "ZUVImageView", text);
}

std::vector<std::string> droppedFiles(const QMimeData *data) {
    std::vector<std::string> files;
    if (data && data->hasUrls())
        for (const QUrl &url : data->urls())
            if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
    return files;
}
} // namespace

ZUVImageViewDelegate::~ZUVImageViewDelegate() = default;

ZUVImageView::ZUVImageView(QWidget *parent) : QLabel(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent); // it fills its whole bounds
    setAcceptDrops(true);
    setAlignment(Qt::AlignCenter);
    setFocusPolicy(Qt::ClickFocus);
}

void ZUVImageView::paintEvent(QPaintEvent *event) {
    {
        // The inner block ends this painter before QLabel opens its own; two painters may not be
        // active on one widget.
        QPainter painter(this);
        painter.fillRect(rect(), ZUVGUIResources::sharedResources().colors().background6());
    }
    QLabel::paintEvent(event);
}

void ZUVImageView::setImage(const QImage &image) {
    image_ = image;
    // image_ keeps full resolution and only the pixmap is scaled: a 400x200 image in a 100x100
    // view is drawn at 100x50, with background above and below.
    if (image_.isNull()) clear();
    else setPixmap(QPixmap::fromImage(image_).scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void ZUVImageView::dragEnterEvent(QDragEnterEvent *event) {
    logLine("draggingEntered");
    if (droppedFiles(event->mimeData()).empty()) return;
    event->setDropAction(Qt::CopyAction); // the generic operation
    event->accept();
}

void ZUVImageView::dropEvent(QDropEvent *event) {
    logLine("prepareForDragOperation");
    const std::vector<std::string> files = droppedFiles(event->mimeData());
    // The view takes the first file that is an image; without one the drop fails.
    for (const std::string &file : files) {
        QImage image(QString::fromStdString(file));
        if (image.isNull()) continue;
        setImage(image);
        event->setDropAction(Qt::CopyAction);
        event->accept();
        // The delegate gets every local path of the drop, not just the one shown: for a.txt, b.png
        // and c.png, b.png is displayed and all three are passed.
        if (delegate_) delegate_->imageDropped(*this, files);
        return;
    }
    event->ignore();
}

void ZUVImageView::keyPressEvent(QKeyEvent *event) {
    // Returning without ignore() leaves the key event accepted, so it does not travel on to the
    // parent widget.
    if (event->matches(QKeySequence::Delete) || event->key() == Qt::Key_Backspace) {
        logLine("ZUVImageView delete");
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        logLine("ZUVImageView cut");
        return;
    }
    QLabel::keyPressEvent(event);
}
