// The movie player: plays a movie file inside a composition and outputs the
// picture at the patch's time as an image, with the movie's duration, size
// and current time. The composition starts, pauses, rewinds and loops it,
// mirrors the picture, sets the volume, and plays it at a speed or in a given
// duration. The movie opens in one of the load modes of qtMemMovie.
//
// Pictures are sampled a quarter frame after their start, and fetched only
// when the frame number changes. Each fetched picture becomes a texture of
// the composition's context that lives as long as any image drawn from it.
// Sound comes from the movie's sound through an audio output unit on the
// default output device, at the movie's volume.
#pragma once

#include "composer-patches/ZUVPlugIn.h"
#include "composer-patches/qtMemMovie.h"

#include <GL/gl.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace zuv {
class AudioOutputUnit;
}

// A picture of the movie in a 2D texture, row 0 at the top; deleted on its
// context when the last image over it goes.
struct ZUVMovieFrameTexture {
    std::shared_ptr<zuv::GLContext> context;
    GLuint name = 0;
    int32_t width = 0, height = 0;
    ~ZUVMovieFrameTexture();
};

// The frame image provider: draws the frame over the viewport it is given,
// mirrored as its flags say.
class ZUVMovieFrameImageProvider {
  public:
    using Corner = std::array<float, 2>;
    ZUVMovieFrameImageProvider(std::shared_ptr<ZUVMovieFrameTexture> texture, const zuv::QCPlugInContext::Bounds &bounds);

    zuv::QCPlugInContext::Bounds imageBounds() const { return bounds_; }
    bool shouldColorMatch() const { return true; }
    bool canRenderWithCGLContext(zuv::GLContext *) const { return true; }
    // One quad over (-1, -1) ... (1, 1) of the current viewport and matrices.
    bool renderWithCGLContext(zuv::GLContext *context, const zuv::QCPlugInContext::Bounds &bounds) const;
    // x: flip top and bottom; y: flip left and right.
    void setMirrorFlags(bool xAxis, bool yAxis) {
        m_mirror_xaxis = xAxis;
        m_mirror_yaxis = yAxis;
    }
    // The texture coordinates drawn at (-1, -1), (-1, 1), (1, 1) and (1, -1).
    std::array<Corner, 4> quadCoordinates() const;
    // The provider as an image: drawn over the given pixels of the bound framebuffer.
    static zuv::QCImage::Ptr image(const std::shared_ptr<ZUVMovieFrameImageProvider> &provider);

  private:
    zuv::QCPlugInContext::Bounds bounds_;
    std::shared_ptr<ZUVMovieFrameTexture> texture_;
    Corner m_uv_ll{0, 1}, m_uv_lr{1, 1}, m_uv_ur{1, 0}, m_uv_ul{0, 0};
    bool m_mirror_xaxis = false, m_mirror_yaxis = false;
};

class ZUVQuicktimePlayerPlugIn : public ZUVPlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();
    ZUVQuicktimePlayerPlugIn();
    ~ZUVQuicktimePlayerPlugIn() override;

    bool startExecution(zuv::QCPlugInContext &context) override;
    void enableExecution(zuv::QCPlugInContext &context) override;
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;
    void disableExecution(zuv::QCPlugInContext &context) override;
    void stopExecution(zuv::QCPlugInContext &context) override;

    // Movie time units that pass per second of patch time.
    int64_t timeScale() const;
    void setMovieTime(double seconds);
    double movieTime() const;
    const qtMemMovie &memMovie() const { return m_mem_movie; }
    QTMovie *movie() const { return movie_; }
    // The frame texture held (null before one).
    const std::shared_ptr<ZUVMovieFrameTexture> &frameTexture() const { return m_tx_ref; }
    // The audio unit playing the movie's sound (null without sound or device).
    const zuv::AudioOutputUnit *audioUnit() const;

  private:
    void pollInputPorts(zuv::QCPlugInContext &context, double time);
    void openMovie(const std::string &path);
    void disposeMovie();
    void getFrameForTime(int64_t videoTime);
    void doMovieTask();
    void cleanUpForDisableExecution();
    void startSound();
    void stopSound();

    qtMemMovie m_mem_movie;
    std::shared_ptr<zuv::GLContext> m_tx_ctx; // the context frames become textures of
    QTMovie *movie_ = nullptr;
    float movieWidth_ = 0, movieHeight_ = 0;
    std::shared_ptr<ZUVMovieFrameTexture> m_tx_ref;
    std::optional<std::string> pathURL;
    std::shared_ptr<ZUVMovieFrameImageProvider> m_image_provider;
    double m_midFrame = 0;
    double m_FPS = 0;
    double m_baseTime = 0;
    uint32_t m_lastFrame = UINT32_MAX;
    double m_duration_or_scale = 1;
    bool m_do_scale = true;
    bool m_do_play = true;
    bool m_first_frame = false;
    bool m_wasDisabled = false;
    bool m_do_rewind = false;
    bool m_show_single_frame = false;
    double m_pause_time = 0;
    bool enabled_ = false;

    struct Sound;
    std::unique_ptr<Sound> sound_;
};
