/*
 * Paints the canvas's layers: the background and its movie frames, safe areas and guides, the
 * rubber band, and the components' picture read back from OpenGL. Geometry arrives y-up from the
 * canvas functions and is flipped just before it reaches a QPainter. The drawing area pushes
 * finished images with setContents, while the other layers paint on demand in drawInContext. Two
 * timers drive changes over time: one advances the background movie, the other renews the
 * component picture while the composition is paused.
 */
#include "apps/Ivrent/editor/CanvasLayers.h"

#include "apps/Ivrent/model/CanvasDrawing.h"
#include "apps/Ivrent/model/Composition.h"
#include "apps/Ivrent/editor/CompositionView.h"
#include "apps/Ivrent/model/Ruler.h"
#include "platform/gl/ZUVGLContext.h"
#include "platform/media/movie/ZUVMovieProbe.h"
#include "platform/gui/ZUVGUIEvents.h"
#include "guikit2/ZUVGUIKit2.h"
#include "platform/base/ZUVSystemLog.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace ivrent::canvas;

namespace {

// The height must be that of the surface being painted, as the flip is taken from its far edge.
QRectF topDown(const Rect &r, double height) { return zuv::gui::flipped(QRectF(r.x, r.y, r.width, r.height), height); }

QColor colorFromValue(const zuv::Value &value) {
    // Only a value that is no dictionary is transparent. In a dictionary each missing part counts
    // as 1, so an empty one gives opaque white.
    if (!value.isDictionary()) return Qt::transparent;
    auto part = [&](const char *key) {
        const zuv::Value *v = value.find(key);
        return v ? std::clamp(v->toReal(), 0.0, 1.0) : 1.0;
    };
    return QColor::fromRgbF(float(part("red")), float(part("green")), float(part("blue")), float(part("alpha")));
}

} // namespace

QImage qImageFromPicture(const zuv::Image &picture) {
    // QImage reads width x height x 4 bytes without knowing the buffer's length, so a short buffer
    // has to be refused here.
    if (picture.empty() || picture.bgra.size() < size_t(picture.width) * size_t(picture.height) * 4) return {};
    // The constructor only borrows the bytes; copy() gives the result its own, so it may outlive
    // the picture.
    return QImage(picture.bgra.data(), picture.width, picture.height, picture.width * 4, QImage::Format_ARGB32).copy();
}

zuv::Image pictureFromQImage(const QImage &image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    zuv::Image picture;
    if (argb.isNull()) return picture;
    picture.width = argb.width();
    picture.height = argb.height();
    picture.bgra.resize(size_t(argb.width()) * size_t(argb.height()) * 4);
    // Copied row by row because a QImage's rows may be spaced wider than width x 4, while the
    // picture's are packed.
    for (int y = 0; y < argb.height(); ++y)
        std::memcpy(picture.bgra.data() + size_t(y) * size_t(argb.width()) * 4, argb.constScanLine(y),
                    size_t(argb.width()) * 4);
    return picture;
}

// ---- drawing area ----

DrawingAreaLayer::DrawingAreaLayer(Composition &composition) : composition_(composition) {
    QObject::connect(&movieTimer_, &QTimer::timeout, [this] {
        // The position is the time saved at the last stop plus the clock's reading, so a late tick
        // skips ahead instead of slowing the movie down.
        showMovieFrame(movieTime_ + double(movieClock_.elapsed()) / 1000.0);
    });
}

DrawingAreaLayer::~DrawingAreaLayer() { removeMovie(); }

bool DrawingAreaLayer::openMovie(const std::string &path) {
    if (path.empty()) return false;
    // Keeps an open movie at its position when the background is updated with an unchanged path.
    if (movie_ && path == moviePath_) return true;
    std::string error;
    std::unique_ptr<zuv::MovieProbe> movie = zuv::MovieProbe::open(path, &error);
    if (!movie || !movie->description().hasVideo) return false;
    // Must come before the new state is stored, since it resets movie_ and clears moviePath_. A
    // failed opening returns earlier and leaves the old movie to the caller.
    removeMovie();
    movieDuration_ = movie->description().totalDuration.seconds();
    movie_ = std::move(movie);
    moviePath_ = path;
    movieTime_ = 0;
    const double frame = movie_->description().videoFrameDuration.seconds();
    // A frame of 0.04 s gives 40 ms, very short frames are held to 10 ms, and an unknown duration
    // falls back to 40 ms. The timer is only set here; playModeChanged starts it.
    movieTimer_.setInterval(frame > 0 ? std::max(10, int(frame * 1000)) : 40);
    showMovieFrame(0);
    return true;
}

void DrawingAreaLayer::showMovieFrame(double seconds) {
    if (!movie_) return;
    // Makes the movie loop: 12.5 s into a 5 s movie shows 2.5 s. Without a known duration the
    // first frame stays, and if no picture comes back the previous contents remain.
    const double t = movieDuration_ > 0 ? std::fmod(seconds, movieDuration_) : 0;
    if (const auto picture = movie_->pictureAt(t)) setContents(qImageFromPicture(*picture));
}

void DrawingAreaLayer::playModeChanged(bool playing) {
    if (!movie_) return;
    // The isActive tests make repeated calls with the same state harmless: a second start would
    // restart the clock and lose the time played since the first.
    if (playing && !movieTimer_.isActive()) {
        movieClock_.restart();
        movieTimer_.start();
    } else if (!playing && movieTimer_.isActive()) {
        movieTimer_.stop();
        // Banks the time played, so the next start resumes from here.
        movieTime_ += double(movieClock_.elapsed()) / 1000.0;
    }
}

void DrawingAreaLayer::removeMovie() {
    // Stops playback and forgets the movie but leaves its last frame in the contents, which the
    // caller replaces.
    movieTimer_.stop();
    movie_.reset();
    moviePath_.clear();
}

std::shared_ptr<DrawingAreaLayer> DrawingAreaLayer::create(Composition &composition) {
    std::shared_ptr<DrawingAreaLayer> layer(new DrawingAreaLayer(composition));
    layer->setAnchorPoint({0, 0});
    layer->setBorderWidth(1);
    QColor border = Qt::gray;
    border.setAlphaF(0.5f);
    layer->setBorderColor(border);
    layer->updateBackground();
    return layer;
}

void DrawingAreaLayer::updateBackground() {
    switch (composition_.backgroundMode()) {
    case 0:
        // The movie goes first, otherwise its timer would soon overwrite the new contents.
        removeMovie();
        setContents(chessBoardPatternForWidth(composition_.width(), composition_.height()));
        setBackgroundColor(Qt::transparent);
        break;
    case 1:
        removeMovie();
        // Clears the old image, so that only the colour shows.
        setContents(QImage());
        setBackgroundColor(colorFromValue(composition_.valueForKey("backgroundColor")));
        break;
    case 2: {
        setBackgroundColor(Qt::transparent);
        // A movie takes precedence over the image; on success openMovie has already set the first
        // frame.
        if (openMovie(composition_.valueForKey("backgroundMovie").toString())) break;
        // A movie opened earlier may still be running when the new path is empty or fails to open.
        removeMovie();
        QImage image;
        const zuv::Value data = composition_.valueForKey("backgroundImage");
        if (const zuv::Value::Data *bytes = data.data()) {
            image.loadFromData(reinterpret_cast<const uchar *>(bytes->data()), int(bytes->size()));
        }
        // Without image data, or with data that cannot be decoded, this sets a null image and so
        // clears the contents.
        setContents(image);
        setBackgroundColor(Qt::transparent);
        break;
    }
    default:
        break;
    }
    setNeedsDisplay();
}

QImage DrawingAreaLayer::chessBoardPatternForWidth(unsigned width, unsigned height) {
    QImage image(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    // A zero width or height gives a null image, which QPainter cannot paint on.
    if (image.isNull()) return image;
    image.fill(ZUVGUIKit2::chessboardBackground1Color());
    QPainter painter(&image);
    const QColor second = ZUVGUIKit2::chessboardBackground2Color();
    for (const Rect &square : chessboard(width, height).squares)
        painter.fillRect(topDown(square, height), second);
    return image;
}

// ---- safe areas and guides ----

std::shared_ptr<SafeAreasLayer> SafeAreasLayer::create(CompositionView &view) {
    std::shared_ptr<SafeAreasLayer> layer(new SafeAreasLayer(view));
    layer->setAnchorPoint({0, 0});
    return layer;
}

void SafeAreasLayer::drawInContext(QPainter &painter) {
    Composition *composition = view_.composition();
    if (!composition) return;
    const QRectF b = bounds();
    const Size size{float(composition->width()), float(composition->height())};
    const float z = view_.zoomFactor();
    const QColor blue = QColor::fromRgbF(0, 192.0f / 255.0f, 1, 1);
    QPen pen(blue, 1);
    pen.setJoinStyle(Qt::MiterJoin);
    // With antialiasing off and coordinates on half units, each 1-unit line fills a single row or
    // column of pixels.
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (composition->valueForKey("showsSafeZones").toBool()) {
        const SafeAreas areas = safeAreas({float(b.width()), float(b.height())}, size, z);
        painter.setPen(pen);
        painter.drawRect(topDown(niceDrawingRectFromRect(areas.outer), b.height()));
        pen.setColor(Qt::red);
        painter.setPen(pen);
        painter.drawRect(topDown(niceDrawingRectFromRect(areas.inner), b.height()));
    }
    if (composition->valueForKey("showsRulers").toBool()) {
        pen.setColor(blue);
        painter.setPen(pen);
        const Size layer{float(b.width()), float(b.height())};
        for (const Ruler *ruler : composition->rulers()) {
            // The position is passed for both axes, as each guide uses only the coordinate
            // matching its direction.
            const Point at = canvasPointFromDrawing({ruler->position(), ruler->position()}, layer, size, z);
            if (ruler->horizontal()) {
                // Rounded in y-up space and flipped afterwards: at.y = 99.7 in a layer 600 high
                // gives 600 - 100.5 = 499.5. The line crosses the whole layer, not just the
                // drawing area.
                const double y = b.height() - (std::round(at.y) + 0.5);
                painter.drawLine(QPointF(0, y), QPointF(b.width(), y));
            } else {
                const double x = std::round(at.x) + 0.5;
                painter.drawLine(QPointF(x, 0), QPointF(x, b.height()));
            }
        }
    }
}

// ---- rubber band ----

void RubberBandLayer::drawInContext(QPainter &painter) {
    // Only skipped when both sides are empty, so a purely horizontal or vertical drag still shows
    // as a line.
    if (!(currentRect_.width > 0) && !(currentRect_.height > 0)) return;
    QPen pen(QColor::fromRgbF(0, 0, 0, 0.7f), 1);
    pen.setJoinStyle(Qt::MiterJoin);
    // Dash lengths count in pen widths, here 3 units drawn and 2 left out.
    pen.setDashPattern({3, 2});
    pen.setDashOffset(0);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(topDown(currentRect_, bounds().height()));
}

// ---- components ----

std::shared_ptr<CompositionLayer> CompositionLayer::compositionLayerForView(CompositionView &view) {
    return std::shared_ptr<CompositionLayer>(new CompositionLayer(view));
}

CompositionLayer::CompositionLayer(CompositionView &view) : view_(view) {
    setAnchorPoint({0, 0});
    std::string error;
    context_ = zuv::GLContext::create(&error);
    // The layer lives on without a context; render then leaves the picture null and nothing is
    // painted.
    if (!context_) zuv::systemlog::log(3, "Ivrent", "The canvas has no OpenGL context: " + error);
    // Single shot, because each paused render arms it again. Once the composition plays, renders
    // stop arming it and the cycle ends.
    stillFrameTimer_.setSingleShot(true);
    stillFrameTimer_.setInterval(1000);
    QObject::connect(&stillFrameTimer_, &QTimer::timeout, [this] { markForRedraw(); });
}

CompositionLayer::~CompositionLayer() {
    // The components' renderers for this context go with their components;
    // the context stays alive as long as one of them holds it.
}

void CompositionLayer::markForRedraw() {
    // Several marks before the next drawing lead to one render.
    dirty_ = true;
    setNeedsDisplay();
}

void CompositionLayer::drawInContext(QPainter &painter) {
    const int width = int(std::lround(bounds().width())), height = int(std::lround(bounds().height()));
    // The cached picture is reused until it is marked or the rounded layer size changes.
    if (dirty_ || picture_.width() != width || picture_.height() != height) render(width, height);
    if (!picture_.isNull()) painter.drawImage(QPointF(0, 0), picture_);
}

void CompositionLayer::render(int width, int height) {
    dirty_ = false;
    Composition *composition = view_.composition();
    if (!context_ || !composition || width <= 0 || height <= 0) {
        picture_ = QImage();
        return;
    }
    // The drawing-space point at the layer's middle tells the renderer which part of the
    // composition to show.
    const Point centre = view_.drawingPointFromCanvas({float(width) * 0.5f, float(height) * 0.5f});
    double t = composition->editorTimepoint();
    // The short-circuit counts paused renders only. Odd ones add the tiny step, so two successive
    // paused renders at the same timepoint get different times.
    if (!composition->playMode() && (++updateIndex_ % 2) == 1) t += 0.00001;
    std::vector<uint8_t> pixels = ivrent::drawComponents(
        *composition, *context_, {width, height, view_.zoomFactor(), centre.x, centre.y}, t,
        argumentsAtTime(t, true));
    // An empty result becomes a fully transparent picture of the right size, which gives QImage
    // valid memory and lets the cache test in drawInContext succeed.
    if (pixels.empty()) pixels.assign(size_t(width) * size_t(height) * 4, 0);
    // The copy is needed because pixels is freed on return.
    picture_ = QImage(pixels.data(), width, height, width * 4, QImage::Format_RGBA8888_Premultiplied).copy();
    // Starting a timer that is already running restarts its second, so the renewal follows one
    // second after the latest paused render.
    if (!composition->playMode()) stillFrameTimer_.start();
}
