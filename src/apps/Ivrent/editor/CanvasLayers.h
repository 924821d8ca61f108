// What the canvas's layers draw: the drawing area's background (chessboard,
// colour or image) and border, the components rendered through the
// composition runtime with their selection overlays, the safe areas and
// guide lines, and the rubber band. Geometry is y-up (the layer convention);
// the layers' host flips once onto the widget. Main thread only.
#pragma once

#include "platform/base/zuv_export.h"

#include "apps/Ivrent/editor/CanvasGeometry.h"
#include "platform/gui/ZUVLayer.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>

#include <memory>

class Composition;
class CompositionView;

namespace zuv {
class GLContext;
class MovieProbe;
struct Image;
}

// A picture of the media layer (blue, green, red, alpha bytes, straight alpha) as a QImage of its own.
ZUV_EXPORT QImage qImageFromPicture(const zuv::Image &picture);
// The reverse: a QImage's pixels as such a picture (empty for a null image).
ZUV_EXPORT zuv::Image pictureFromQImage(const QImage &image);

// The composition's drawing area: its contents are drawn at the composition's
// size and stretched over the zoomed frame the canvas gives it.
class ZUV_EXPORT DrawingAreaLayer : public zuv::gui::Layer {
  public:
    static std::shared_ptr<DrawingAreaLayer> create(Composition &composition);
    ~DrawingAreaLayer() override;
    // From the composition's background mode: 0 the chessboard, 1 its colour,
    // 2 its movie (looping, without sound) when one is set and opens, else its image.
    void updateBackground();
    // The movie plays while the composition plays; a new movie waits for the next change.
    void playModeChanged(bool playing);
    bool showsMovie() const { return movie_ != nullptr; }
    bool moviePlaying() const { return movieTimer_.isActive(); }
    void removeMovie();
    // The chessboard of the kit's two colours over width x height.
    static QImage chessBoardPatternForWidth(unsigned width, unsigned height);

  private:
    explicit DrawingAreaLayer(Composition &composition);
    bool openMovie(const std::string &path);
    void showMovieFrame(double seconds);
    Composition &composition_;
    std::unique_ptr<zuv::MovieProbe> movie_;
    std::string moviePath_;
    double movieDuration_ = 0, movieTime_ = 0;
    QElapsedTimer movieClock_;
    QTimer movieTimer_;
};

// Safe areas (outer blue, inner red) while shown, and the guides (blue) while shown.
class ZUV_EXPORT SafeAreasLayer : public zuv::gui::Layer {
  public:
    static std::shared_ptr<SafeAreasLayer> create(CompositionView &view);
    void drawInContext(QPainter &painter) override;

  private:
    explicit SafeAreasLayer(CompositionView &view) : view_(view) {}
    CompositionView &view_;
};

// The rubber band in the canvas's space; nothing while empty.
class ZUV_EXPORT RubberBandLayer : public zuv::gui::Layer {
  public:
    static std::shared_ptr<RubberBandLayer> create() { return std::shared_ptr<RubberBandLayer>(new RubberBandLayer); }
    const ivrent::canvas::Rect &currentRect() const { return currentRect_; }
    void setCurrentRect(const ivrent::canvas::Rect &rect) { currentRect_ = rect; }
    void drawInContext(QPainter &painter) override;

  private:
    RubberBandLayer() = default;
    ivrent::canvas::Rect currentRect_;
};

// The components, back first, each through its renderer for the canvas's own
// GL context (the "canvas context"), drawn into a framebuffer of the layer's
// size and read back; then their selection overlays. No GL context is shared
// with the toolkit. While the composition is paused the picture is renewed
// once a second, alternating between t and t + 0.00001.
class ZUV_EXPORT CompositionLayer : public zuv::gui::Layer {
  public:
    static std::shared_ptr<CompositionLayer> compositionLayerForView(CompositionView &view);
    ~CompositionLayer() override;
    // Renders anew at the next drawing.
    void markForRedraw();
    void drawInContext(QPainter &painter) override;
    // The last picture rendered (top row first); null before the first.
    const QImage &picture() const { return picture_; }
    // The canvas context; null when the platform offers no GL.
    const std::shared_ptr<zuv::GLContext> &context() const { return context_; }
    unsigned updateIndex() const { return updateIndex_; }

  private:
    explicit CompositionLayer(CompositionView &view);
    void render(int width, int height);
    CompositionView &view_;
    std::shared_ptr<zuv::GLContext> context_;
    QImage picture_;
    bool dirty_ = true;
    unsigned updateIndex_ = 0;
    QTimer stillFrameTimer_;
};
