/*
 * Shows a picture in a framed view and lets the user replace it by drag and drop or remove it with
 * a key. A drag is classified on entry as a movie or an image, and that answer is kept in a flag
 * until the drag leaves or drops. Movies are reduced to their first frame, which then takes the
 * same path as a dropped image: store, repaint, send the action. Frame, scaling and alignment are
 * applied at paint time, so the stored image keeps its own size.
 */
#include "guikit2/ZUVGK2ImageView.h"

#include "platform/media/movie/ZUVAssetReader.h"
#include "platform/gui/ZUVBindings.h"
#include "platform/media/ZUVPixelBuffer.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyleOptionFrame>
#include <QUrl>

#include <filesystem>

namespace {

const char *const MovieFilenameBinding = "movieFilename";

// The local files a drag carries; empty when it carries anything else too.
QStringList localFilesOf(const QMimeData &data) {
    QStringList files;
    if (!data.hasUrls()) return files;
    for (const QUrl &url : data.urls()) {
        if (!url.isLocalFile()) return {};
        files << url.toLocalFile();
    }
    return files;
}

bool isImageFile(const QString &path) {
    // Judges by the suffix alone, lowercased to match Qt's format names. A file that has the right
    // suffix but cannot be decoded is caught later, when performImageDrop finds a null image.
    return QImageReader::supportedImageFormats().contains(QFileInfo(path).suffix().toLower().toLatin1());
}

QImage imageOfARGBBuffer(ZUVPixelBufferRef buffer) {
    const int width = ZUVPixelBufferGetWidth(buffer), height = ZUVPixelBufferGetHeight(buffer);
    const size_t bytesPerRow = ZUVPixelBufferGetBytesPerRow(buffer);
    QImage image(width, height, QImage::Format_ARGB32);
    // A failed lock returns before anything needs unlocking. After a successful one the buffer is
    // unlocked even if it has no base address; the loop is then skipped and a null image returned.
    if (ZUVPixelBufferLockBaseAddress(buffer, 0) != 0) return {};
    const auto *base = static_cast<const uint8_t *>(ZUVPixelBufferGetBaseAddress(buffer));
    for (int y = 0; y < height && base; ++y) {
        // Rows are stepped by the buffer's own stride, which may be larger than four bytes per
        // pixel times the width.
        const uint8_t *argb = base + size_t(y) * bytesPerRow;
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        // The bytes lie in the order alpha, red, green, blue, and qRgba repacks them for the host:
        // 255, 10, 20, 30 becomes qRgba(10, 20, 30, 255).
        for (int x = 0; x < width; ++x, argb += 4) line[x] = qRgba(argb[1], argb[2], argb[3], argb[0]);
    }
    ZUVPixelBufferUnlockBaseAddress(buffer, 0);
    return base ? image : QImage();
}

} // namespace

std::optional<QImage> zuvgk2MoviePosterImage(const ZUVGK2MovieAttributes &attributes) {
    ZUVAsset::Ptr asset = ZUVAsset::assetWithPath(attributes.fileName);
    if (!asset) return std::nullopt;
    const auto videoTracks = asset->tracksWithMediaType(ZUVMediaType_Video);
    if (videoTracks.empty()) return std::nullopt;
    ZUVAssetReader::Ptr reader = ZUVAssetReader::create(asset);
    // The requested pixel format must match the byte order imageOfARGBBuffer reads; change both
    // together.
    ZUVAssetReaderOutput::Ptr output = ZUVAssetReaderTrackOutput::create(videoTracks.front(), ZUVPixelFormat_32ARGB);
    if (!reader || !output || !reader->canAddOutput(output)) return std::nullopt;
    // The output is attached before reading starts, and a single sample is then pulled from it.
    reader->addOutput(output);
    if (!reader->startReading()) return std::nullopt;
    ZUVSampleBufferRef sample = output->copyNextSampleBuffer();
    if (!sample) return std::nullopt;
    QImage poster;
    // The pixels are copied into the QImage's own memory before the sample is released, so the
    // poster does not depend on the buffer.
    if (ZUVPixelBufferRef buffer = ZUVSampleBufferGetImageBuffer(sample)) poster = imageOfARGBBuffer(buffer);
    ZUVSampleBufferRelease(sample);
    reader->cancelReading();
    if (poster.isNull()) return std::nullopt;
    return poster;
}

ZUVGK2ImageView::ZUVGK2ImageView(QWidget *parent) : ZUVGK2ViewSet<QLabel>(parent) {
    // A static initialiser, so the binding is exposed once for the class, when the first view is
    // built.
    static const bool exposed = [] {
        zuv::gui::Bindings::exposeBinding(staticMetaObject, MovieFilenameBinding);
        return true;
    }();
    (void)exposed;
    // The skin is looked at once, here. Without a cell, paintEvent uses Qt's frame for the life of
    // the view.
    if (zuvGK2IsDark) cell_ = std::make_unique<ZUVGK2ImageCell>();
    zuvgk2Setup(zuvGK2NativeImageView);
}

void ZUVGK2ImageView::setImage(const QImage &image) {
    image_ = image;
    update();
}

void ZUVGK2ImageView::setImageFrameStyle(int style) {
    frameStyle_ = style;
    update();
}

void ZUVGK2ImageView::setImageAlignment(int alignment) {
    alignment_ = alignment;
    update();
}

void ZUVGK2ImageView::setImageScaling(int scaling) {
    scaling_ = scaling;
    update();
}

void ZUVGK2ImageView::setEditable(bool editable) {
    editable_ = editable;
    // Qt delivers drag events to widgets that accept drops, so a view that is not editable
    // receives no movies either, whatever acceptsMovies says. Focus is needed for the delete keys.
    setAcceptDrops(editable);
    setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
}

void ZUVGK2ImageView::setImageAndNotifyTarget(const QImage &image) {
    setImage(image);
    // Sent after the image is stored, so the target can read the new one from the view.
    targetAction_.send(this);
}

void ZUVGK2ImageView::deleteImage() {
    // While this action is handled, showingMovie() and movieFilename() still describe the old
    // movie; they are cleared afterwards.
    setImageAndNotifyTarget(QImage());
    clearMovieFile();
}

void ZUVGK2ImageView::clearMovieFile() {
    showingMovie_ = false;
    movieFilename_.clear();
    zuv::gui::Bindings::propagateValue(*this, QVariant(), MovieFilenameBinding);
}

std::optional<QString> ZUVGK2ImageView::movieFileOf(const QMimeData &data) {
    const QStringList files = localFilesOf(data);
    if (files.size() != 1) return std::nullopt;
    const QString extension = QFileInfo(files.front()).suffix().toLower();
    if (extension != "mov" && extension != "mp4" && extension != "mxf") return std::nullopt;
    return files.front();
}

bool ZUVGK2ImageView::acceptsImageDrag(const QMimeData &data) const {
    if (!editable_) return false;
    // Image data in the drag takes precedence over files. With several files the first decides,
    // and performImageDrop loads that same one.
    if (data.hasImage()) return true;
    const QStringList files = localFilesOf(data);
    return !files.isEmpty() && isImageFile(files.front());
}

bool ZUVGK2ImageView::performImageDrop(const QMimeData &data) {
    if (!acceptsImageDrag(data)) return false;
    QImage image;
    if (data.hasImage()) image = qvariant_cast<QImage>(data.imageData());
    else image.load(localFilesOf(data).front());
    if (image.isNull()) return false;
    setImageAndNotifyTarget(image);
    return true;
}

bool ZUVGK2ImageView::performMovieDrop(const QString &path) {
    // Only a regular file is opened: not a device, a pipe or a folder that happens to end in ".mov".
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::path(path.toStdString()), error)) return false;
    // The poster is fetched before any state changes, so a movie that cannot be read leaves the
    // view as it was.
    const std::optional<QImage> poster = zuvgk2MoviePosterImage({path.toStdString()});
    if (!poster) return false;
    showingMovie_ = true;
    movieFilename_ = path;
    // Path and flag are set before the action goes out, so the target already sees the movie that
    // belongs to the new image.
    zuv::gui::Bindings::propagateValue(*this, path, MovieFilenameBinding);
    setImageAndNotifyTarget(*poster);
    return true;
}

void ZUVGK2ImageView::dragEnterEvent(QDragEnterEvent *event) {
    // Decided afresh for each drag; dragMoveEvent and dropEvent rely on this flag.
    draggingMovieType_ = false;
    if (acceptsMovies_ && localFilesOf(*event->mimeData()).size() == 1)
        draggingMovieType_ = movieFileOf(*event->mimeData()).has_value();
    if (draggingMovieType_ || acceptsImageDrag(*event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ZUVGK2ImageView::dragMoveEvent(QDragMoveEvent *event) {
    if (draggingMovieType_ || acceptsImageDrag(*event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ZUVGK2ImageView::dragLeaveEvent(QDragLeaveEvent *event) {
    if (draggingMovieType_) {
        draggingMovieType_ = false;
        return;
    }
    QLabel::dragLeaveEvent(event);
}

void ZUVGK2ImageView::dropEvent(QDropEvent *event) {
    bool taken;
    if (draggingMovieType_) {
        // The path is worked out again from the dropped data, since the flag records just the kind
        // of drag.
        const std::optional<QString> path = movieFileOf(*event->mimeData());
        taken = path && performMovieDrop(*path);
        draggingMovieType_ = false;
    } else {
        // A dropped image replaces the movie.
        if (acceptsImageDrag(*event->mimeData())) clearMovieFile();
        taken = performImageDrop(*event->mimeData());
    }
    if (taken) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ZUVGK2ImageView::keyPressEvent(QKeyEvent *event) {
    if (editable_ && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
        deleteImage();
        return;
    }
    QLabel::keyPressEvent(event);
}

QRectF ZUVGK2ImageView::contentRect() const {
    // A 100 by 80 view with the photo frame leaves 92 by 72 for the image, starting at (4, 4).
    const double inset = frameStyle_ == ZUVGK2ImageFrameNone ? 0 : frameStyle_ == ZUVGK2ImageFramePhoto ? 4 : 3;
    return QRectF(rect()).adjusted(inset, inset, -inset, -inset);
}

QRectF ZUVGK2ImageView::imageRect() const {
    const QRectF bounds = contentRect();
    if (image_.isNull() || bounds.isEmpty()) return {};
    QSizeF size = image_.size();
    switch (scaling_) {
    case ZUVGK2ImageScaleAxesIndependently: return bounds;
    case ZUVGK2ImageScaleProportionallyUpOrDown: size.scale(bounds.size(), Qt::KeepAspectRatio); break;
    case ZUVGK2ImageScaleProportionallyDown:
        // Shrinks but does not enlarge: in 100 by 100 bounds a 200 by 100 image becomes 100 by 50,
        // while a 40 by 40 one stays as it is.
        if (size.width() > bounds.width() || size.height() > bounds.height()) size.scale(bounds.size(), Qt::KeepAspectRatio);
        break;
    default: break;
    }
    // The spare room is shared out by the fractions below: 50 spare points put a centred image 25
    // down and a bottom-aligned one 50 down. Spare room is negative for an unscaled image larger
    // than the bounds, so a centred one overflows equally on both sides.
    const double spareX = bounds.width() - size.width(), spareY = bounds.height() - size.height();
    double fx = 0.5, fy = 0.5;
    switch (alignment_) {
    case ZUVGK2ImageAlignTop: fy = 0; break;
    case ZUVGK2ImageAlignTopLeft: fx = 0, fy = 0; break;
    case ZUVGK2ImageAlignTopRight: fx = 1, fy = 0; break;
    case ZUVGK2ImageAlignLeft: fx = 0; break;
    case ZUVGK2ImageAlignBottom: fy = 1; break;
    case ZUVGK2ImageAlignBottomLeft: fx = 0, fy = 1; break;
    case ZUVGK2ImageAlignBottomRight: fx = 1, fy = 1; break;
    case ZUVGK2ImageAlignRight: fx = 1; break;
    default: break;
    }
    return QRectF(bounds.x() + spareX * fx, bounds.y() + spareY * fy, size.width(), size.height());
}

void ZUVGK2ImageView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // Qt's frame is the fallback when there is no cell or the cell declines.
    if (!(cell_ && cell_->drawBorderStyleWithRect(painter, QRectF(rect()), frameStyle_)) &&
        frameStyle_ != ZUVGK2ImageFrameNone) {
        QStyleOptionFrame option;
        option.initFrom(this);
        option.lineWidth = 1;
        option.midLineWidth = 1;
        option.frameShape = frameStyle_ == ZUVGK2ImageFrameGroove ? QFrame::StyledPanel : QFrame::Panel;
        option.state |= frameStyle_ == ZUVGK2ImageFrameButton ? QStyle::State_Raised : QStyle::State_Sunken;
        style()->drawPrimitive(QStyle::PE_Frame, &option, &painter, this);
    }
    if (image_.isNull()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(isEnabled() ? 1.0 : 0.5);
    painter.drawImage(imageRect(), image_);
}
