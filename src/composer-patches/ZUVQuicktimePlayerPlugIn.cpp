/*
 * Plays a movie file as a sequence of OpenGL textures, with its sound on an audio unit. On each
 * run execute first polls the input ports, which may open, pause or rewind the movie, then turns
 * the time since m_baseTime into a movie time, fetches the picture there and hands out an image
 * that draws it. The rendering thread drives the movie, and the audio thread shares only the Sound
 * object, whose mutex guards the extraction and its position. The context must be taken in
 * enableExecution before a movie can open, and the sound must end before the movie is freed.
 */
#include "composer-patches/ZUVQuicktimePlayerPlugIn.h"

#include "platform/media/ZUVAudioDevices.h"
#include "platform/media/ZUVAudioOutputUnit.h"
#include "platform/media/movie/ZUVMovie.h"
#include "platform/media/movie/ZUVMovieCodecs.h"
#include "platform/base/ZUVSystemLog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

using zuv::QCPortType;
using zuv::Value;

namespace {

void logLine(const char *text) { zuv::systemlog::log(3, "ZUVQuicktimePlayerPlugIn", text); }

// A "file://" URL's path, its escapes decoded.
std::string pathOfFileURL(const std::string &url) {
    const std::string rest = url.substr(7);
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        // A "%" that is not followed by two hex digits is kept as it stands, which also keeps stoi
        // from throwing. "/a%20b.mov" becomes "/a b.mov".
        if (rest[i] == '%' && i + 2 < rest.size() && std::isxdigit(uint8_t(rest[i + 1])) &&
            std::isxdigit(uint8_t(rest[i + 2]))) {
            path += char(std::stoi(rest.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += rest[i];
        }
    }
    // "file://localhost/..." names the same files.
    if (path.starts_with("localhost/")) path.erase(0, 9);
    return path;
}

} // namespace

// ---- frames ----------------------------------------------------------------------

ZUVMovieFrameTexture::~ZUVMovieFrameTexture() {
    // The last owner of the texture may let go of it anywhere, so the context is locked around the
    // deletion. A texture that never got a name or a context has nothing to delete.
    if (!name || !context) return;
    zuv::GLContext::Lock lock(*context);
    glDeleteTextures(1, &name);
}

namespace {

// The picture into a new texture of the context, which is current.
std::shared_ptr<ZUVMovieFrameTexture> textureOfPicture(const std::shared_ptr<zuv::GLContext> &context,
                                                       ZUVPixelBufferRef picture) {
    // The buffer stays locked until the function returns; glTexImage2D has copied the pixels by
    // then, so the texture does not depend on the picture afterwards.
    zuv::media::PixelBufferLock lock(picture, ZUVPixelBufferLock_ReadOnly);
    if (!lock.bytes()) return nullptr;
    auto texture = std::make_shared<ZUVMovieFrameTexture>();
    texture->context = context;
    texture->width = int32_t(ZUVPixelBufferGetWidth(picture));
    texture->height = int32_t(ZUVPixelBufferGetHeight(picture));
    // The caller's texture binding and pixel-store settings are saved here and put back after the
    // upload, because the context is shared with other drawing.
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // With a pixel unpack buffer bound, OpenGL would read the pointer given to glTexImage2D as an
    // offset into that buffer.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glGenTextures(1, &texture->name);
    glBindTexture(GL_TEXTURE_2D, texture->name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The row length is counted in pixels, so bytes per row are divided by 4: a row of 64 bytes
    // gives 16, even if the picture is only 10 pixels wide and the rest is padding.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(ZUVPixelBufferGetBytesPerRow(picture) / 4));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // ARGB bytes are the 32-bit BGRA word read the other way round.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture->width, texture->height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8,
                 lock.bytes());
    glPopClientAttrib();
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    return texture;
}

} // namespace

ZUVMovieFrameImageProvider::ZUVMovieFrameImageProvider(std::shared_ptr<ZUVMovieFrameTexture> texture,
                                                       const zuv::QCPlugInContext::Bounds &bounds)
    : bounds_(bounds), texture_(std::move(texture)) {}

// The corners are listed in the order of kVertices in renderWithCGLContext: lower left, upper
// left, upper right, lower right. Mirroring on the X axis swaps lower with upper, on the Y axis
// left with right, and both together turn the picture by half a turn. The two orders must change
// together.
std::array<ZUVMovieFrameImageProvider::Corner, 4> ZUVMovieFrameImageProvider::quadCoordinates() const {
    if (m_mirror_xaxis && m_mirror_yaxis) return {m_uv_ur, m_uv_lr, m_uv_ll, m_uv_ul};
    if (m_mirror_xaxis) return {m_uv_ul, m_uv_ll, m_uv_lr, m_uv_ur};
    if (m_mirror_yaxis) return {m_uv_lr, m_uv_ur, m_uv_ul, m_uv_ll};
    return {m_uv_ll, m_uv_ul, m_uv_ur, m_uv_lr};
}

// Draws from -1 to 1 on both axes, so with identity matrices the picture fills the viewport. Both
// arguments are ignored; the texture's context must be current.
bool ZUVMovieFrameImageProvider::renderWithCGLContext(zuv::GLContext *, const zuv::QCPlugInContext::Bounds &) const {
    const std::array<Corner, 4> uv = quadCoordinates();
    static constexpr int kVertices[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    // White leaves the texture's colours unchanged under the GL_MODULATE mode that image sets.
    glColor4f(1, 1, 1, 1);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture_->name);
    glBegin(GL_QUADS);
    for (size_t i = 0; i < 4; ++i) {
        glTexCoord2f(uv[i][0], uv[i][1]);
        glVertex2i(kVertices[i][0], kVertices[i][1]);
    }
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    return true;
}

zuv::QCImage::Ptr ZUVMovieFrameImageProvider::image(const std::shared_ptr<ZUVMovieFrameImageProvider> &provider) {
    const zuv::QCPlugInContext::Bounds bounds = provider->imageBounds();
    // The closure holds the provider, and the provider holds the texture, so an image that is
    // still in use downstream keeps its picture after the patch has moved on to another frame.
    return zuv::QCImage::withProvider(
        int32_t(bounds.width), int32_t(bounds.height), [provider](int32_t x, int32_t y, int32_t width, int32_t height) {
            glPushAttrib(GL_VIEWPORT_BIT | GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT);
            glViewport(x, y, width, height);
            glDisable(GL_BLEND);
            glDisable(GL_DEPTH_TEST);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            glMatrixMode(GL_PROJECTION);
            glPushMatrix();
            glLoadIdentity();
            glMatrixMode(GL_MODELVIEW);
            glPushMatrix();
            glLoadIdentity();
            // Both matrices are identity at this point, which is what makes the quad cover exactly
            // the viewport set above.
            const bool drawn = provider->renderWithCGLContext(nullptr, provider->imageBounds());
            glPopMatrix();
            glMatrixMode(GL_PROJECTION);
            glPopMatrix();
            // The matrix mode is not among the pushed attributes, so it is set by hand; later
            // drawing finds GL_MODELVIEW selected.
            glMatrixMode(GL_MODELVIEW);
            glPopAttrib();
            return drawn;
        });
}

// ---- sound -----------------------------------------------------------------------

// The movie's sound on the default output: the audio thread pulls it from an
// extraction that the rendering thread moves when the movie's time jumps.
struct ZUVQuicktimePlayerPlugIn::Sound {
    std::mutex mutex;
    std::unique_ptr<zuv::media::MovieAudioExtraction> extraction;
    double rate = 0;
    double position = 0; // seconds of movie time the next frame plays
    uint32_t channels = 0;
    // Borrowed from the patch, which must destroy this object before it frees the movie.
    QTMovie *movie = nullptr;
    // Being the last member, the unit is destroyed first, while the extraction and the mutex that
    // its callback uses still exist.
    std::unique_ptr<zuv::AudioOutputUnit> unit;

    void render(uint32_t frames, ZUVAudioBufferList *data) {
        std::lock_guard<std::mutex> lock(mutex);
        const uint32_t written = extraction->fill(data, frames);
        // A volume of 256 is full level, so 128 gives a gain of 0.5. It is read on each call, so a
        // change of volume is heard from the next buffer on.
        const float gain = float(movie->volume()) / 256.0f;
        for (uint32_t b = 0; b < data->numberBuffers; ++b) {
            auto *samples = static_cast<float *>(data->buffers[b].data);
            for (uint32_t i = 0; i < written; ++i) samples[i] *= gain;
        }
        // Advances by the frames asked for, not those written, so the position keeps step with the
        // device even past the end of the sound: 441 frames at 44100 per second add 0.01 s.
        position += double(frames) / rate;
    }
    // Follows a jump of the movie's time.
    void seek(double seconds) {
        std::lock_guard<std::mutex> lock(mutex);
        // Picture times move in steps and never match the sound exactly. Differences below a
        // quarter of a second are left alone, since restarting the extraction for each new picture
        // would break up the sound; a loop from 10.0 back to 0.0 is followed.
        if (std::fabs(seconds - position) < 0.25) return;
        extraction->setStartTime(seconds);
        position = seconds;
    }
};

// Sets up the sound completely before storing it in sound_. Each early return leaves sound_ empty,
// and the movie then plays silently. A call while sound is already playing does nothing.
void ZUVQuicktimePlayerPlugIn::startSound() {
    if (!movie_ || sound_) return;
    if (!movie_->file().trackOfType(zuv::media::kMovieMediaSound)) return;
    std::optional<zuv::AudioDeviceInfo> output;
    // The loop does not stop at a match, so the last device marked as a built-in output is used.
    for (const zuv::AudioDeviceInfo &device : zuv::AudioDevices::all())
        if (device.builtInOutput) output = device;
    if (!output) return;
    auto sound = std::make_unique<Sound>();
    sound->movie = movie_;
    sound->extraction = zuv::media::MovieAudioExtraction::begin(movie_->file().path());
    sound->unit = zuv::AudioOutputUnit::open(output->id);
    if (!sound->extraction || !sound->unit) return;
    // The extraction and the unit must agree on one format: the device's, with the channel count
    // of the movie's sound.
    ZUVAudioStreamDescription format = sound->unit->deviceFormat();
    format.channelsPerFrame = sound->extraction->channels();
    if (!sound->extraction->setOutputDescription(format) || !sound->unit->setStreamFormat(format)) return;
    sound->rate = format.sampleRate;
    // Position and extraction start at the same movie time, so the first seek finds no jump to
    // follow.
    sound->position = movieTime();
    sound->extraction->setStartTime(sound->position);
    // Moving the unique_ptr into sound_ later does not move the object, so this pointer stays
    // valid for the callback until stopSound.
    Sound *playing = sound.get();
    sound->unit->setRenderCallback(
        [playing](const zuv::AudioTimeStamp &, uint32_t frames, ZUVAudioBufferList *data) { playing->render(frames, data); });
    if (!sound->unit->start()) return;
    sound_ = std::move(sound);
}

// The unit is stopped before the object goes away because its callback holds a bare pointer to
// that object. Calling this without sound is harmless.
void ZUVQuicktimePlayerPlugIn::stopSound() {
    if (sound_) sound_->unit->stop();
    sound_.reset();
}

const zuv::AudioOutputUnit *ZUVQuicktimePlayerPlugIn::audioUnit() const { return sound_ ? sound_->unit.get() : nullptr; }

// ---- the patch ---------------------------------------------------------------------

zuv::QCPlugInClass ZUVQuicktimePlayerPlugIn::plugInClass() {
    zuv::QCPlugInClass c;
    c.name = "ZUVQuicktimePlayerPlugIn";
    c.attributes = zuvPlugInAttributes("ZUV QuickTime Player", "ZUVQuickTime Player");
    c.attributes[zuv::QCPlugInAttributeCopyrightKey] =
        Value("Plays movie files from disk, from memory, or loaded into memory as they play.");
    c.executionMode = zuv::QCPlugInExecutionMode::Provider;
    c.timeMode = zuv::QCPlugInTimeMode::Idle;
    // A bound that is not given leaves its key out of the dictionary, so the port is declared
    // without that limit.
    auto number = [](const char *name, double value, std::optional<double> minimum, std::optional<double> maximum) {
        Value::Dictionary attributes = zuvPortAttributes(name, Value(value));
        if (minimum) attributes[zuv::QCPortAttributeMinimumValueKey] = Value(*minimum);
        if (maximum) attributes[zuv::QCPortAttributeMaximumValueKey] = Value(*maximum);
        return attributes;
    };
    // The keys are the strings that the rest of the class reads and sets, so renaming one means
    // changing it there too. Menu order carries meaning: the load mode's index is passed on to the
    // loader, and speed mode 0 selects a factor while 1 selects a duration.
    c.ports = {
        {"inputMoviePath", QCPortType::String, zuvPortAttributes("Movie Path", Value(""))},
        {"inputMirrorXAxis", QCPortType::Boolean, zuvPortAttributes("Mirror X Axis", Value(false))},
        {"inputMirrorYAxis", QCPortType::Boolean, zuvPortAttributes("Mirror Y Axis", Value(false))},
        {"inputPlay", QCPortType::Boolean, zuvPortAttributes("Play", Value(true))},
        {"inputRewind", QCPortType::Boolean, zuvPortAttributes("Rewind", Value(false))},
        {"inputLoop", QCPortType::Boolean, zuvPortAttributes("Loop", Value(true))},
        {"inputVolume", QCPortType::Number, number("Volume", 1, 0.0, 1.0)},
        {"inputLoadMode", QCPortType::Index,
         zuvMenuPortAttributes(zuvPortAttributes("Load Mode", Value(int64_t(0))),
                               {"Preroll Only", "Force Into Memory", "Incremental"}, 2)},
        {"inputLoadIncrement", QCPortType::Number, number("Load Increment", 1, 0.1, std::nullopt)},
        {"inputSpeedMode", QCPortType::Index,
         zuvMenuPortAttributes(zuvPortAttributes("Speed Mode", Value(int64_t(0))),
                               {"Set Playback Speed", "Set Duration"}, 1)},
        {"inputDurationOrScale", QCPortType::Number, number("Playback Speed/Duration", 1, 0.0, std::nullopt)},
        {"outputImage", QCPortType::Image, zuvPortAttributes("Image")},
        {"outputMovieTime", QCPortType::Number, zuvPortAttributes("Current Time (seconds)")},
        {"outputDuration", QCPortType::Number, zuvPortAttributes("Original Duration (seconds)")},
        {"outputWidth", QCPortType::Index, zuvPortAttributes("Pixels Wide")},
        {"outputHeight", QCPortType::Index, zuvPortAttributes("Pixels High")}};
    for (const auto &port : c.ports) c.sortedPropertyPortKeys.push_back(port.key);
    c.plugInKeys = ZUVPlugIn::plugInKeysWith({});
    c.create = [] { return std::make_unique<ZUVQuicktimePlayerPlugIn>(); };
    return c;
}

// m_mem_movie must be initialised before anything else, because disposeMovie frees it even if no
// movie was ever opened.
ZUVQuicktimePlayerPlugIn::ZUVQuicktimePlayerPlugIn() { qtMemMovie_init(&m_mem_movie); }

ZUVQuicktimePlayerPlugIn::~ZUVQuicktimePlayerPlugIn() {
    disposeMovie();
    m_image_provider.reset();
    m_tx_ref.reset();
}

bool ZUVQuicktimePlayerPlugIn::startExecution(zuv::QCPlugInContext &) {
    // Lets execute fetch one picture even when Play is off, so a paused patch still shows
    // something.
    m_show_single_frame = true;
    return true;
}

// Resumes a movie kept from an earlier enable and takes the context if there is none yet. Without
// a context openMovie refuses to open anything.
void ZUVQuicktimePlayerPlugIn::enableExecution(zuv::QCPlugInContext &context) {
    enabled_ = true;
    if (movie_) {
        movie_->start();
        startSound();
    }
    if (!m_tx_ctx) {
        zuv::GLContext *gl = context.CGLContextObj();
        if (gl)
            m_tx_ctx = gl->shared_from_this();
        else
            logLine("ERROR creating QTOpenGLTextureContext!");
    }
}

// Only pauses: the movie, its texture and the context are kept for the next enable, and
// stopExecution is what releases them.
void ZUVQuicktimePlayerPlugIn::disableExecution(zuv::QCPlugInContext &) {
    enabled_ = false;
    if (movie_) movie_->stop();
    stopSound();
}

void ZUVQuicktimePlayerPlugIn::stopExecution(zuv::QCPlugInContext &) { cleanUpForDisableExecution(); }

void ZUVQuicktimePlayerPlugIn::cleanUpForDisableExecution() {
    pathURL.reset();
    if (movie_) disposeMovie();
    m_tx_ref.reset();
    m_tx_ctx.reset();
    // Makes the next poll open the movie again although the path input itself has not changed.
    m_wasDisabled = true;
}

// Movie time units that pass per second of patch time. For a movie of 6000 units at 600 per
// second, speed 2 gives 1200; a wanted duration of 5 s gives 10 / 5 x 600 = 1200 as well. A
// duration of zero or less gives 0, which holds the movie at its start.
int64_t ZUVQuicktimePlayerPlugIn::timeScale() const {
    if (!movie_) return 0;
    const double scale = movie_->timeScale();
    if (m_do_scale) return int64_t(scale * m_duration_or_scale);
    if (m_duration_or_scale <= 0) return 0;
    return int64_t(double(movie_->duration()) / scale / m_duration_or_scale * scale);
}

void ZUVQuicktimePlayerPlugIn::setMovieTime(double seconds) {
    if (movie_) movie_->setTimeValue(int64_t(seconds * movie_->timeScale()));
}

// Answers 0 without a movie or with a zero time scale, which avoids the division; 1500 units at
// 600 per second are 2.5 s.
double ZUVQuicktimePlayerPlugIn::movieTime() const {
    return movie_ && movie_->timeScale() > 0 ? double(movie_->time()) / movie_->timeScale() : 0;
}

// The order matters: the sound reads the movie's volume from the audio thread, so it ends first.
// movie_ points into m_mem_movie and is only cleared; qtMemMovie_free releases the movie itself.
void ZUVQuicktimePlayerPlugIn::disposeMovie() {
    stopSound();
    movie_ = nullptr;
    qtMemMovie_free(&m_mem_movie);
}

// Replaces the current movie. An empty path or a missing context returns before the old movie is
// disposed of; a failure to load comes after it and leaves no movie, so execute then puts out no
// image.
void ZUVQuicktimePlayerPlugIn::openMovie(const std::string &path) {
    if (path.empty()) return;
    if (!m_tx_ctx) {
        logLine("ERROR opening movie -> OpenGL texture context failed!");
        return;
    }
    disposeMovie();
    const int64_t mode = valueForInputKey("inputLoadMode").toInteger();
    const float increment = float(valueForInputKey("inputLoadIncrement").toReal());
    const int32_t result = qtMemMovie_loadFilePath(&m_mem_movie, mode > 2 ? kQTParamErr : int32_t(mode),
                                                   increment, path.c_str());
    // A missing file is passed over without a log line, unlike other failures.
    if (result == kQTFileNotFoundErr) return;
    if (result != 0) {
        char text[96];
        std::snprintf(text, sizeof text, "qtMemMovie_loadFilePath() returned error code; %d\n", int(result));
        logLine(text);
        return;
    }
    movie_ = m_mem_movie.m_master;
    // A movie opened again for a new load mode keeps the volume asked for.
    movie_->setVolume(int16_t(valueForInputKey("inputVolume").toReal() * 256));
    movieWidth_ = float(movie_->width());
    movieHeight_ = float(movie_->height());
    m_FPS = qtMemMovie_FPS(&m_mem_movie);
    // A quarter of a frame's length, 0.01 s at 25 frames per second; execute adds it to the
    // elapsed time to stay clear of frame boundaries. Zero for a movie without pictures.
    m_midFrame = m_FPS > 0 ? 1.0 / (4.0 * m_FPS) : 0;
    // No ordinary frame number equals this, so the next frame is fetched even if its number is the
    // one shown before the movie was opened.
    m_lastFrame = UINT32_MAX;
    // A movie opened while the patch runs plays at once, its sound too.
    if (enabled_) {
        movie_->start();
        startSound();
    }
}

// Applies the inputs in a fixed order: speed and path first, then play, rewind and volume, so that
// the later steps act on a newly opened movie.
void ZUVQuicktimePlayerPlugIn::pollInputPorts(zuv::QCPlugInContext &context, double time) {
    if (didValueForInputKeyChange("inputSpeedMode")) m_do_scale = valueForInputKey("inputSpeedMode").toInteger() == 0;
    if (didValueForInputKeyChange("inputDurationOrScale"))
        m_duration_or_scale = valueForInputKey("inputDurationOrScale").toReal();
    const std::string path = valueForInputKey("inputMoviePath").toString();
    // m_wasDisabled is cleared only after a path has been resolved, so a relative path that has no
    // composition file to start from is tried again on later runs after a stop.
    if ((didValueForInputKeyChange("inputMoviePath") || m_wasDisabled) && !path.empty()) {
        pathURL.reset();
        if (path.starts_with("file://"))
            pathURL = pathOfFileURL(path);
        else
            pathURL = zuvResolvePath(path, context.compositionURL(), ZUVAbsolutePathRule::Slash, false);
        if (pathURL) {
            openMovie(*pathURL);
            // Makes execute take its own time as the new start, so the movie begins at its first
            // frame whenever it is opened.
            m_first_frame = true;
            m_show_single_frame = true;
            setMovieTime(0);
            // False after a failed load. The sizes below are multiplied by it, because movieWidth_
            // and movieHeight_ still hold those of the previous movie.
            const bool open = movie_ && movie_->timeScale() > 0;
            setValueForOutputKey(Value(open ? double(movie_->duration()) / movie_->timeScale() : 0.0),
                                 "outputDuration");
            setValueForOutputKey(Value(int64_t(movieWidth_ * open)), "outputWidth");
            setValueForOutputKey(Value(int64_t(movieHeight_ * open)), "outputHeight");
            m_wasDisabled = false;
        }
    }
    const bool mirrorX = valueForInputKey("inputMirrorXAxis").toBool();
    const bool mirrorY = valueForInputKey("inputMirrorYAxis").toBool();
    if ((didValueForInputKeyChange("inputMirrorXAxis") || didValueForInputKeyChange("inputMirrorYAxis")) &&
        m_image_provider)
        m_image_provider->setMirrorFlags(mirrorX, mirrorY);
    if (didValueForInputKeyChange("inputPlay")) {
        m_do_play = valueForInputKey("inputPlay").toBool();
        if (!m_do_play) {
            // Pausing stores the elapsed time and resuming shifts the base by the length of the
            // pause. With base 10, a pause at 14 stores 4; resuming at 20 sets the base to 16, and
            // the elapsed time is 4 again.
            m_pause_time = time - m_baseTime;
        } else if (m_do_rewind) {
            m_baseTime = time;
            m_do_rewind = false;
        } else {
            m_baseTime = time - m_pause_time;
            m_pause_time = 0;
        }
    }
    // Acts when the input turns true, not while it stays true. During a pause the rewind is only
    // remembered and takes effect when Play is turned on.
    if (didValueForInputKeyChange("inputRewind") && valueForInputKey("inputRewind").toBool()) {
        if (m_do_play)
            m_baseTime = time;
        else
            m_do_rewind = true;
    }
    if (didValueForInputKeyChange("inputVolume") && movie_)
        movie_->setVolume(int16_t(valueForInputKey("inputVolume").toReal() * 256));
    // Opening again for a new load mode leaves m_baseTime alone, so a playing movie goes on from
    // its elapsed time instead of the start.
    if (didValueForInputKeyChange("inputLoadMode") && pathURL) openMovie(*pathURL);
    if (didValueForInputKeyChange("inputLoadIncrement") && pathURL) openMovie(*pathURL);
}

void ZUVQuicktimePlayerPlugIn::doMovieTask() { qtMemMovie_task(&m_mem_movie); }

// Needs an open movie. The time is set first, the task then lets the movie act on it, and only
// afterwards are the sound and the picture taken from the movie's own time.
void ZUVQuicktimePlayerPlugIn::getFrameForTime(int64_t videoTime) {
    movie_->setTimeValue(int64_t(int32_t(uint32_t(uint64_t(videoTime)))));
    doMovieTask();
    if (sound_) sound_->seek(movieTime());
    ZUVPixelBufferRef picture = movie_->copyImageForCurrentTime();
    std::shared_ptr<ZUVMovieFrameTexture> texture = picture && m_tx_ctx ? textureOfPicture(m_tx_ctx, picture) : nullptr;
    // The copied picture belongs to this function and is released once its pixels are in the
    // texture. If no texture could be made, the previous one stays on show.
    if (picture) ZUVPixelBufferRelease(picture);
    if (!texture) {
        logLine("Arse");
        return;
    }
    m_tx_ref = std::move(texture);
}

bool ZUVQuicktimePlayerPlugIn::execute(zuv::QCPlugInContext &context, double time, const Value &) {
    pollInputPorts(context, time);
    if (!movie_) {
        setImageForOutputKey(nullptr, "outputImage");
        return true;
    }
    // A movie without pictures has no frames to step through.
    if ((m_do_play || m_show_single_frame) && m_FPS > 0) {
        m_show_single_frame = false;
        // The patch's clock starts again at 0 or a movie has just been opened, so elapsed time
        // counts from this run.
        if (time == 0 || m_first_frame) {
            m_baseTime = time;
            m_first_frame = false;
        }
        const double elapsed = time - m_baseTime;
        // The added quarter frame absorbs rounding: at 25 frames per second an elapsed time of
        // 0.0399999 gives 1.2499975 and so frame 1, not 0. The number counts steps of patch time
        // at the movie's rate; at double speed there are still 25 fetches per second, each further
        // along.
        const uint32_t frame = uint32_t(uint64_t(int64_t((elapsed + m_midFrame) * m_FPS)));
        // Patches often run faster than the movie's frame rate, so a picture is decoded and
        // uploaded only when the number changes.
        if (frame != m_lastFrame) {
            int64_t videoTime = int64_t(double(timeScale()) * (elapsed + m_midFrame));
            const int64_t duration = movie_->duration();
            // With a duration of 6000, a time of 6006 becomes 6 when looping and 6000 otherwise,
            // which holds the end. The test for a positive duration prevents a remainder by zero.
            if (videoTime >= duration)
                videoTime = valueForInputKey("inputLoop").toBool() && duration > 0 ? videoTime % duration : duration;
            getFrameForTime(videoTime);
            m_lastFrame = frame;
        }
    }
    if (m_tx_ref) {
        // A new provider is made on each run, even when the frame is unchanged; it shares the
        // texture, so no pixels are copied.
        m_image_provider =
            std::make_shared<ZUVMovieFrameImageProvider>(m_tx_ref, zuv::QCPlugInContext::Bounds{0, 0, movieWidth_, movieHeight_});
        m_image_provider->setMirrorFlags(valueForInputKey("inputMirrorXAxis").toBool(),
                                         valueForInputKey("inputMirrorYAxis").toBool());
        setImageForOutputKey(ZUVMovieFrameImageProvider::image(m_image_provider), "outputImage");
    }
    setValueForOutputKey(Value(movieTime()), "outputMovieTime");
    return true;
}
