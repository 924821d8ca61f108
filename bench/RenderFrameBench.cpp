// Drawing and converting frames in a configured engine on Mesa's software
// renderer (llvmpipe): one 1080-line 25 fps channel with two full-frame '2vuy'
// video tracks (synthetic pictures in every frame's video slots, uploaded each
// frame and drawn by "Render Quicktime") and two full-frame "Image" graphics
// tracks (a PNG with alpha), each frame drawn, read back and converted to
// 4:2:2 as the render and convert stages do; then three such channels, each
// on its own thread, at once, and five (progressive only: whether five
// 1080p25 channels keep up reads off that row). The channel is configured as
// the channel server configures it for "HD 1080p25" (progressive) and for
// "HD 1080i25" (interlaced, two fields a frame).
//
// Then channels that play real clips: the same four tracks, the two video
// tracks each playing a 1080p25 H.264 transport stream (made once with FFmpeg
// in a temporary folder) through the clip controller and decoder program the
// engine starts for it; each frame the tracks feed their pictures as the
// decode stage does, then the frame is drawn and converted. Decode and draw
// take turns on each channel's thread, where the engine's stages overlap.
//
// Beside them, in the same run, two references. The least work that gives
// the same output on the GPU road: a bare OpenGL channel that uploads the
// visible picture (the upper clip covers the lower one), draws the frame in
// one pass into a colour-only target with exact texel reads, reading each
// graphic only in the rows it covers, reads the frame straight back into
// memory and converts it with the same 4:2:2 conversion. And the CPU
// reference: the same four layers (both pictures, both graphics converted to
// 4:2:2 with their alpha once) blended in 4:2:2 by a plain loop, on as many
// threads as the channels.
//
// Counters: frames per second per channel, the ratio to real time (25 frames
// a second; 1 keeps up), the machine's frames per second (all channels), the
// processor milliseconds per frame of the process and the programs it
// started (the decoders: what a frame costs, however loaded the machine is),
// and the heap allocations per frame in steady state (counted on the
// channel's own thread, after a warm-up).
//
// Then the same channel playing: the engine's four stage threads and its
// audio output run it in Play mode to a simulated card (1080p25, no frame
// file) for a minute (the second argument; ZUV_BENCH_PLAY_SECONDS sets it),
// while two busy threads per usable core at normal priority load the
// machine; once with the stage threads' raised priority (the setting
// engineThreadPriority on) and once without. The GL driver's rasterizer
// threads are started once with the process's first context and keep the
// priority they got there, so the row without runs in a process of its own
// (this program again, with that row only): what it loses is what the raised
// priority is worth. Counters: frames skipped as late per minute, frames
// skipped to resynchronise per minute, frames shown per second, the video
// layers found in the shown frames, and the priority the output stage got (0
// normal, 1 nice, 2 real-time; its nice value or SCHED_RR priority beside it).
#include "bench/BenchClip.h"
#include "platform/media/ZUVAudioDevices.h"
#include "platform/base/ZUVBundle.h"
#include "preview/ZUVFrameConversion.h"
#include "platform/gl/ZUVGLContext.h"
#include "core/cs/ZUVCSTask.h"
#include "core/cs/ZUVCSTimecode.h"
#include "engine/tests/EngineTestCards.h"
#include "platform/base/RunLoop.h"
#include "core/cs/ZUVCoreServices.h"
#include "core/cs/ZUVCoreServicesHost.h"
#include "engine/tests/EngineTestClip.h"
#include "platform/media/ZUVImageFile.h"
#include "model/ZUVProjectFormat.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVThreadPriority.h"
#include "platform/base/ZUVUserDefaults.h"
#include "engine/ZUVVantor.h"
#include "engine/ZUVVantorPreferences.h"
#include "preview/ZUVQuicktimeRemoteVideoController.h"
#include "preview/ZUVVideoController.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <new>
#include <sstream>
#include <thread>
#include <vector>

extern char **environ;

namespace {
thread_local uint64_t t_allocations = 0;
}

void *operator new(std::size_t size) {
    ++t_allocations;
    if (void *p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

constexpr int32_t kWidth = 1920, kHeight = 1080;
constexpr double kFramesPerSecond = 25;
constexpr int kWarmUpFrames = 10;

// The clip controllers start their decoder programs through the task server,
// which must be forked before any thread: this runs before main.
const bool g_taskServer = [] {
    zuvCS_initXPL();
    return zuvCSTaskServer_init() == ZUVPLUGIN_NOERR;
}();

// The two clips of a channel's video tracks, made on first use: 1080p25 H.264
// transport streams with one stereo AAC stream and a key frame every second,
// long enough for a row's frames (three seconds, each after a warm-up).
constexpr int kClipFrames = 125;
const std::vector<std::string> &clipPaths() {
    static const std::vector<std::unique_ptr<BenchClip>> clips = [] {
        std::vector<std::unique_ptr<BenchClip>> made;
        for (const char *source : {"testsrc2", ""})
            made.push_back(
                std::make_unique<BenchClip>("RenderFrameBench", "clip.ts", hdClipSpec(kClipFrames, source)));
        return made;
    }();
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> all;
        for (const auto &clip : clips)
            all.push_back(clip->path());
        return all;
    }();
    return paths;
}

// Diagonal bands of colour, different for each seed.
ZUVPixelBufferRef syntheticPicture(int seed) {
    ZUVPixelBufferRef buffer = nullptr;
    ZUVPixelBufferCreate(kWidth, kHeight, ZUVPixelFormat_2vuy, &buffer);
    zuv::media::PixelBufferLock lock(buffer);
    for (int32_t row = 0; row < kHeight; ++row) {
        uint8_t *p = lock.bytes() + size_t(row) * ZUVPixelBufferGetBytesPerRow(buffer);
        for (int32_t pair = 0; pair < kWidth / 2; ++pair, p += 4) {
            const int band = (pair + row + seed * 97) / 64;
            p[0] = uint8_t(64 + band * 37 % 128);
            p[1] = uint8_t(16 + band * 53 % 219);
            p[2] = uint8_t(64 + band * 71 % 128);
            p[3] = p[1];
        }
    }
    return buffer;
}

// A full-frame picture with alpha, R G B A: transparent above, a half-transparent band below.
std::vector<uint8_t> graphicPixels(int seed) {
    std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
    for (int32_t row = 0; row < kHeight; ++row)
        for (int32_t x = 0; x < kWidth; ++x) {
            uint8_t *p = &rgba[(size_t(row) * kWidth + x) * 4];
            const bool band = row > kHeight * 2 / 3 + seed * 40;
            p[0] = uint8_t(x * 255 / kWidth);
            p[1] = uint8_t(seed * 90);
            p[2] = uint8_t(row * 255 / kHeight);
            p[3] = band ? 160 : 0;
        }
    return rgba;
}

// The graphic as a PNG file.
std::string writeGraphic(const std::string &path, int seed) {
    const std::vector<uint8_t> rgba = graphicPixels(seed);
    std::ofstream file(path, std::ios::binary);
    ZUVImageFileWriteRGBA(
        ZUVImageFile_PNG, rgba.data(), kWidth, kHeight, size_t(kWidth) * 4,
        [](void *context, const void *bytes, size_t length) {
            static_cast<std::ofstream *>(context)->write(static_cast<const char *>(bytes), long(length));
            return int32_t(0);
        },
        &file);
    return path;
}

struct QuietDelegate : ZUVVantorDelegate {
    void requestTerminateWithRestart(bool) override {}
};

constexpr const char *kFormats[] = {"HD 1080p25", "HD 1080i25"};

// The engine's configuration list for the format, as the channel server
// writes it: frame rate, interlace mode and aspect from the format's name.
std::vector<std::string> configurationFor(const std::string &format) {
    uint32_t rate = 0, aspect = 0, interlace = 0;
    ZUVProjectFormat::getFrameRate(&rate, &aspect, &interlace, format);
    std::vector<std::string> list(27, "0");
    list[0] = format;
    list[1] = std::to_string(rate);
    list[2] = std::to_string(interlace);
    list[7] = aspect == 2 ? "T" : "F";
    list[14] = "YES";
    list[20] = "0.2"; // five frames
    list[21] = "2";
    return list;
}

class Channel {
  public:
    virtual ~Channel() = default;
    const std::string &error() const { return error_; }
    // Draws the next frame and converts the one whose pixels its drawing finished.
    virtual void frame() = 0;

  protected:
    std::string error_;
};

// One configured engine channel with its four tracks: synthetic pictures in
// every frame's slots, or (with clips) the two video tracks playing the clips
// through the controllers the engine makes for them.
class EngineChannel : public Channel {
  public:
    EngineChannel(const std::string &folder, int seed, const std::string &format,
                  const std::vector<std::string> &clips = {}) {
        const std::vector<std::string> list = configurationFor(format);
        if (auto failure = engine_.configureWithArguments(list)) {
            error_ = *failure;
            return;
        }
        for (const char *command : {"channel C", "tracks v0T,v1T,g0T,g1T"})
            engine_.networkServiceNetworkStreamReceivedString(*engine_.netService(), nullptr, command);
        const auto tracks = engine_.tracks();
        const std::string image = zuv::Bundle::main()->pathForResource("Image", "qtz");
        for (int i = 0; i < 2; ++i) {
            const ZUVVantorTrack::Ptr &track = tracks[size_t(i)];
            if (clips.empty()) {
                slotClips_.push_back(std::make_shared<enginetest::SlotClip>(engine_.renderContext()));
                track->setVideoController(slotClips_.back());
                pictures_.push_back(syntheticPicture(seed * 2 + i));
            } else if (!playClip(track, clips[size_t(i)])) {
                return;
            }
            auto graphic = engine_.createCompositionForFile(image);
            engine_.loadComposition(*graphic);
            const std::string png = writeGraphic(folder + "/graphic" + std::to_string(seed * 2 + i) + ".png", i);
            if (!graphic->setValueForInputKey(zuv::Value(png), "Image_Location")) error_ = "no Image composition";
            tracks[size_t(2 + i)]->setComposition(graphic);
        }
        for (uint32_t f = 0; f < engine_.pipeline()->count(); ++f) {
            ZUVFrame *frame = engine_.pipeline()->frameAtIndex(f);
            frame->timecode()->takeValues(ZUVProjectTimecode::withFrames(f));
            for (size_t i = 0; i < slotClips_.size(); ++i) {
                VideoFrameSlot *slot = frame->nextAvailableVideoFrame();
                slot->videoController = slotClips_[i];
                slot->track = tracks[i];
                slot->clipOpacity = 1;
                slot->setPixelBufferIn(pictures_[i]);
            }
        }
    }
    ~EngineChannel() override {
        for (ZUVPixelBufferRef picture : pictures_) ZUVPixelBufferRelease(picture);
        if (!playing_.empty())
            for (uint32_t f = 0; f < engine_.pipeline()->count(); ++f)
                engine_.pipeline()->frameAtIndex(f)->releaseVideoFrames();
        for (const ZUVVantorTrack::Ptr &track : playing_)
            track->setVideoController(nullptr);
        engine_.cleanUp();
    }

    void frame() override {
        const uint32_t count = engine_.pipeline()->count();
        ZUVFrame *drawn = engine_.pipeline()->frameAtIndex(next_ % count);
        // The decode stage's step: the clips' tracks put their next pictures into the frame.
        if (!playing_.empty()) {
            drawn->releaseVideoFrames();
            for (const ZUVVantorTrack::Ptr &track : playing_)
                track->taskVideoMediaForFrame(drawn, nullptr);
            for (const ZUVVantorTrack::Ptr &track : playing_)
                if (error_.empty() && track->videoController()->elapsedFrames() != next_ + 1)
                    error_ = "a clip gave no new picture for a frame";
        }
        {
            std::lock_guard<std::mutex> render(engine_.renderMutex());
            engine_.renderFrame(drawn);
        }
        if (next_ >= 2) {
            ZUVFrame *finished = engine_.pipeline()->frameAtIndex((next_ - 2) % count);
            finished->rewind();
            benchmark::DoNotOptimize(finished->yuv422Output());
        }
        ++next_;
    }

  private:
    // The clip's controller as the engine makes it for a track, started at its first frame.
    bool playClip(const ZUVVantorTrack::Ptr &track, const std::string &clip) {
        auto controller = ZUVVideoController::controllerForPath(clip, std::nullopt, false, track, false,
                                                                engine_.renderContext(),
                                                                ZUVAudioFormat::initWithChannels(2), 2, true);
        if (!controller) {
            error_ = "no controller for the clip";
            return false;
        }
        controller->setRaisesDecodeThreads(true);
        track->setVideoController(controller);
        controller->startPlayingOnTrack(track);
        // Open before its first frame, as a clip loaded ahead is: the prepare waits for the decoder's answer
        // (the engine's stages wait less, for a file whose open hangs).
        const auto stagesWait = ZUVQuicktimeRemoteVideoController::prepareWait();
        ZUVQuicktimeRemoteVideoController::setPrepareWait(ZUVQuicktimeRemoteVideoController::patience());
        controller->prepareToReadAtTimecode(*ZUVProjectTimecode::timecodeWithFrames(0), track);
        ZUVQuicktimeRemoteVideoController::setPrepareWait(stagesWait);
        if (!controller->videoMediaAvailable()) {
            error_ = "the clip did not open";
            return false;
        }
        playing_.push_back(track);
        return true;
    }

    QuietDelegate delegate_;
    ZUVVantor engine_{&delegate_};
    std::vector<std::shared_ptr<enginetest::SlotClip>> slotClips_;
    std::vector<ZUVPixelBufferRef> pictures_;
    std::vector<ZUVVantorTrack::Ptr> playing_;
    uint64_t next_ = 0;
};

// The rows [first, end) a picture's pixels with any alpha lie in.
std::pair<int32_t, int32_t> coveredRows(const std::vector<uint8_t> &rgba) {
    int32_t first = kHeight, end = 0;
    for (int32_t row = 0; row < kHeight; ++row)
        for (int32_t x = 0; x < kWidth; ++x)
            if (rgba[(size_t(row) * kWidth + x) * 4 + 3]) {
                first = std::min(first, row);
                end = row + 1;
                break;
            }
    return {first, std::max(first, end)};
}

// The same frame with the least work on the GPU road: the visible picture
// (the upper one, which covers the lower one opaquely) uploaded, the frame
// drawn in one pass into a colour-only target with exact texel reads, band by
// band, each band's program reading only the graphics that cover its rows;
// read straight back into memory and converted to 4:2:2.
class LeastWorkChannel : public Channel {
  public:
    explicit LeastWorkChannel(int seed) {
        context_ = zuv::GLContext::create(&error_);
        if (!context_) return;
        zuv::GLContext::Lock lock(*context_);
        picture_ = syntheticPicture(seed * 2 + 1);
        glGenTextures(1, &video_);
        glBindTexture(GL_TEXTURE_RECTANGLE, video_);
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, kWidth / 2, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glGenTextures(2, graphics_);
        std::pair<int32_t, int32_t> covered[2];
        for (int i = 0; i < 2; ++i) {
            const std::vector<uint8_t> rgba = graphicPixels(i);
            covered[i] = coveredRows(rgba);
            glBindTexture(GL_TEXTURE_RECTANGLE, graphics_[i]);
            glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        }
        glGenTextures(1, &target_);
        glBindTexture(GL_TEXTURE_RECTANGLE, target_);
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     nullptr);
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, target_, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        bgra_.resize(size_t(kWidth) * kHeight * 4);
        yuv_.resize(size_t(kWidth) * kHeight * 2);
        for (int graphics = 0; graphics < 4 && error_.empty(); ++graphics)
            programs_[graphics] = buildProgram(graphics);
        bands_ = bandsFor(covered);
        glViewport(0, 0, kWidth, kHeight);
    }
    ~LeastWorkChannel() override {
        ZUVPixelBufferRelease(picture_);
        if (!context_) return;
        zuv::GLContext::Lock lock(*context_);
        glDeleteTextures(1, &video_);
        glDeleteTextures(2, graphics_);
        glDeleteTextures(1, &target_);
        glDeleteFramebuffers(1, &framebuffer_);
        for (GLuint program : programs_)
            glDeleteProgram(program);
    }

    void frame() override {
        zuv::GLContext::Lock lock(*context_);
        {
            zuv::media::PixelBufferLock picture(picture_, ZUVPixelBufferLock_ReadOnly);
            glBindTexture(GL_TEXTURE_RECTANGLE, video_);
            glTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, kWidth / 2, kHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                            picture.bytes());
        }
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        const GLuint textures[3] = {video_, graphics_[0], graphics_[1]};
        for (int unit = 0; unit < 3; ++unit) {
            glActiveTexture(GLenum(GL_TEXTURE0 + unit));
            glBindTexture(GL_TEXTURE_RECTANGLE, textures[unit]);
        }
        for (const Band &band : bands_) {
            glUseProgram(programs_[band.graphics]);
            const float from = float(band.first) * 2 / kHeight - 1, to = float(band.end) * 2 / kHeight - 1;
            glBegin(GL_QUADS);
            glVertex2f(-1, from);
            glVertex2f(1, from);
            glVertex2f(1, to);
            glVertex2f(-1, to);
            glEnd();
        }
        for (int unit = 2; unit >= 0; --unit) {
            glActiveTexture(GLenum(GL_TEXTURE0 + unit));
            glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        }
        glUseProgram(0);
        glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, bgra_.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        zuv::preview::convertBGRAToCbYCr422(bgra_.data(), size_t(kWidth) * 4, yuv_.data(), size_t(kWidth) * 2,
                                            kWidth, kHeight, zuv::preview::YCbCrMatrix::FullRangeRGB);
        benchmark::DoNotOptimize(yuv_.data());
    }

  private:
    // Rows [first, end) whose pixels the graphics of the mask (1: the first, 2: the second) may cover.
    struct Band {
        int32_t first, end;
        int graphics;
    };
    static std::vector<Band> bandsFor(const std::pair<int32_t, int32_t> (&covered)[2]) {
        std::vector<int32_t> edges = {0, kHeight};
        for (const auto &rows : covered)
            if (rows.first < rows.second) edges.insert(edges.end(), {rows.first, rows.second});
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
        std::vector<Band> bands;
        for (size_t i = 0; i + 1 < edges.size(); ++i) {
            int graphics = 0;
            for (int g = 0; g < 2; ++g)
                if (covered[g].first <= edges[i] && edges[i] < covered[g].second) graphics |= 1 << g;
            if (!bands.empty() && bands.back().graphics == graphics)
                bands.back().end = edges[i + 1];
            else
                bands.push_back({edges[i], edges[i + 1], graphics});
        }
        return bands;
    }

    // The pass's program reading the graphics of the mask; picture row r at
    // framebuffer row r, so that the read-back's line 0 is the top.
    GLuint buildProgram(int graphics) {
        const char *vertex = "#version 150 compatibility\nvoid main() { gl_Position = gl_Vertex; }\n";
        const std::string fragment = std::string("#version 150 compatibility\n") +
                                     ((graphics & 1) ? "#define GRAPHIC0\n" : "") +
                                     ((graphics & 2) ? "#define GRAPHIC1\n" : "") + R"(
uniform sampler2DRect video, graphic0, graphic1;
const mat3 rec709 = mat3(1.164, 1.164, 1.164, 0.0, -0.213, 2.112, 1.793, -0.533, 0.0);
void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec4 pair = texelFetch(video, ivec2(p.x / 2, p.y));
    float luma = (p.x & 1) == 0 ? pair.g : pair.a;
    vec3 rgb = rec709 * (vec3(luma, pair.r, pair.b) - vec3(0.0627, 0.5, 0.5));
    vec4 g;
#ifdef GRAPHIC0
    g = texelFetch(graphic0, p);
    rgb = mix(rgb, g.rgb, g.a);
#endif
#ifdef GRAPHIC1
    g = texelFetch(graphic1, p);
    rgb = mix(rgb, g.rgb, g.a);
#endif
    gl_FragColor = vec4(rgb, 1.0);
}
)";
        const auto compile = [](GLenum type, const char *text) {
            GLuint shader = glCreateShader(type);
            glShaderSource(shader, 1, &text, nullptr);
            glCompileShader(shader);
            return shader;
        };
        const GLuint v = compile(GL_VERTEX_SHADER, vertex), f = compile(GL_FRAGMENT_SHADER, fragment.c_str());
        const GLuint program = glCreateProgram();
        glAttachShader(program, v);
        glAttachShader(program, f);
        glLinkProgram(program);
        glDeleteShader(v);
        glDeleteShader(f);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked) error_ = "the least-work program did not link";
        glUseProgram(program);
        const char *names[3] = {"video", "graphic0", "graphic1"};
        for (int unit = 0; unit < 3; ++unit)
            glUniform1i(glGetUniformLocation(program, names[unit]), unit);
        glUseProgram(0);
        return program;
    }

    std::shared_ptr<zuv::GLContext> context_;
    ZUVPixelBufferRef picture_ = nullptr;
    GLuint video_ = 0, graphics_[2] = {}, target_ = 0, framebuffer_ = 0, programs_[4] = {};
    std::vector<Band> bands_;
    std::vector<uint8_t> bgra_, yuv_;
};

// The same four layers blended in 4:2:2 by a plain loop: the lower picture,
// the upper one over it at the clip's opacity, then each graphic (converted
// to 4:2:2 once, with the alpha of each byte's pixels beside it) over them.
class CPUReferenceChannel : public Channel {
  public:
    explicit CPUReferenceChannel(int seed) {
        for (int i = 0; i < 2; ++i) {
            pictures_[i] = syntheticPicture(seed * 2 + i);
            std::vector<uint8_t> bgra = graphicPixels(i);
            for (size_t p = 0; p < bgra.size(); p += 4)
                std::swap(bgra[p], bgra[p + 2]);
            graphics_[i].resize(size_t(kWidth) * kHeight * 2);
            alphas_[i].resize(graphics_[i].size());
            zuv::preview::convertBGRAToCbYCr422(bgra.data(), size_t(kWidth) * 4, graphics_[i].data(),
                                                size_t(kWidth) * 2, kWidth, kHeight,
                                                zuv::preview::YCbCrMatrix::FullRangeRGB);
            // Cb and Cr take the pair's mean alpha, each Y its pixel's.
            for (size_t pair = 0; pair < alphas_[i].size() / 4; ++pair) {
                const uint8_t a0 = bgra[pair * 8 + 3], a1 = bgra[pair * 8 + 7],
                              mean = uint8_t((a0 + a1 + 1) / 2);
                uint8_t *a = &alphas_[i][pair * 4];
                a[0] = a[2] = mean;
                a[1] = a0;
                a[3] = a1;
            }
        }
        out_.resize(size_t(kWidth) * kHeight * 2);
    }
    ~CPUReferenceChannel() override {
        for (ZUVPixelBufferRef picture : pictures_)
            ZUVPixelBufferRelease(picture);
    }

    void frame() override {
        zuv::media::PixelBufferLock lower(pictures_[0], ZUVPixelBufferLock_ReadOnly);
        zuv::media::PixelBufferLock upper(pictures_[1], ZUVPixelBufferLock_ReadOnly);
        const size_t rowBytes = size_t(kWidth) * 2, lowerRow = ZUVPixelBufferGetBytesPerRow(pictures_[0]);
        const size_t upperRow = ZUVPixelBufferGetBytesPerRow(pictures_[1]);
        const uint8_t opacity = 255;
        for (int32_t row = 0; row < kHeight; ++row) {
            const size_t at = size_t(row) * rowBytes;
            blendRow(lower.bytes() + size_t(row) * lowerRow, upper.bytes() + size_t(row) * upperRow, opacity,
                     graphics_[0].data() + at, alphas_[0].data() + at, graphics_[1].data() + at,
                     alphas_[1].data() + at, out_.data() + at);
        }
        benchmark::DoNotOptimize(out_.data());
    }

  private:
    static void blendRow(const uint8_t *__restrict lower, const uint8_t *__restrict upper, uint8_t opacity,
                         const uint8_t *__restrict graphic0, const uint8_t *__restrict alpha0,
                         const uint8_t *__restrict graphic1, const uint8_t *__restrict alpha1,
                         uint8_t *__restrict out) {
        for (size_t i = 0; i < size_t(kWidth) * 2; ++i)
            out[i] = blend(blend(blend(lower[i], upper[i], opacity), graphic0[i], alpha0[i]), graphic1[i],
                           alpha1[i]);
    }
    // b over a at alpha (0 to 255), rounded; in 16 bits, which the compiler's vectors take eight or sixteen
    // at a time.
    static uint8_t blend(uint16_t a, uint16_t b, uint16_t alpha) {
        const auto x = uint16_t(a * (255 - alpha) + b * alpha + 128);
        return uint8_t(uint16_t(x + (x >> 8)) >> 8);
    }

    ZUVPixelBufferRef pictures_[2] = {};
    std::vector<uint8_t> graphics_[2], alphas_[2], out_;
};

// The process as an engine runs: log host, the engine's defaults, 25 fps, its folders in a temporary root.
struct Setting {
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder, plugIns;
    Setting() {
        zuvCS_initHost("render benchmark", plugIns.path().c_str(), kZUVLogDebug, kZUVLogEmergency, 0);
        zuvCS_initXPL();
        setenv(zuv::kAudioDevicesEnvironment, "virtual", 1);
        zuv::UserDefaults::standard().registerDefaults(ZUVVantorPreferences::registeredDefaults());
        ZUVProjectTimecode::fps25();
        zuvCSTimecode_setFrameRate(ZUVCSFrameRateIndex(2));
    }
};

Setting &setting() {
    static Setting s;
    return s;
}

// The processor seconds of this process and of the running programs it
// started, theirs too (the task server and the decoder programs it starts).
double treeCPUSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    double seconds = double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    std::multimap<pid_t, pid_t> children;
    std::map<pid_t, double> own;
    const double tick = double(sysconf(_SC_CLK_TCK));
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream file(entry.path() / "stat");
        std::string line;
        if (!std::getline(file, line) || line.rfind(')') == std::string::npos) continue;
        // After the command's closing parenthesis: state, ppid, ... utime and stime (the 12th and 13th).
        std::istringstream fields(line.substr(line.rfind(')') + 1));
        std::string field;
        long long parent = 0, user = 0, system = 0;
        for (int i = 1; i <= 13 && fields >> field; ++i) {
            if (i == 2) parent = std::atoll(field.c_str());
            if (i == 12) user = std::atoll(field.c_str());
            if (i == 13) system = std::atoll(field.c_str());
        }
        const pid_t pid = pid_t(std::atoll(name.c_str()));
        children.emplace(pid_t(parent), pid);
        own[pid] = double(user + system) / tick;
    }
    std::vector<pid_t> next = {getpid()};
    while (!next.empty()) {
        const pid_t parent = next.back();
        next.pop_back();
        for (auto [it, end] = children.equal_range(parent); it != end; ++it) {
            seconds += own[it->second];
            next.push_back(it->second);
        }
    }
    return seconds;
}

struct ChannelRun {
    double seconds = 0;
    uint64_t frames = 0, allocations = 0;
};

// Frames of one channel after its warm-up, timed and counted on the calling thread.
ChannelRun runChannel(Channel &channel, uint64_t frames) {
    for (int i = 0; i < kWarmUpFrames; ++i) channel.frame();
    ChannelRun run;
    const uint64_t before = t_allocations;
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t i = 0; i < frames; ++i) channel.frame();
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.allocations = t_allocations - before;
    run.frames = frames;
    return run;
}

void report(benchmark::State &state, const std::vector<ChannelRun> &runs) {
    double slowest = 0;
    uint64_t frames = 0, allocations = 0;
    for (const ChannelRun &run : runs) {
        slowest = std::max(slowest, run.seconds);
        frames += run.frames;
        allocations += run.allocations;
    }
    const double perChannel = runs.empty() ? 0 : double(runs.front().frames) / slowest;
    state.counters["channels"] = double(runs.size());
    state.counters["fps_per_channel"] = perChannel;
    state.counters["realtime_ratio"] = perChannel / kFramesPerSecond;
    state.counters["machine_fps"] = perChannel * double(runs.size());
    state.counters["allocs_per_frame"] = frames ? double(allocations) / double(frames) : 0;
}

// A second of each channel's frames per iteration, the channels on threads of their own.
void runChannels(benchmark::State &state, size_t channels, const std::function<std::unique_ptr<Channel>(int)> &make) {
    std::vector<std::unique_ptr<Channel>> all;
    for (size_t c = 0; c < channels; ++c) {
        all.push_back(make(int(c)));
        if (!all.back()->error().empty()) {
            state.SkipWithError(all.back()->error().c_str());
            return;
        }
    }
    std::vector<ChannelRun> totals(channels);
    double cpuSeconds = 0;
    for (auto _ : state) {
        std::vector<ChannelRun> runs(channels);
        std::vector<std::thread> threads;
        const double cpuBefore = treeCPUSeconds();
        for (size_t c = 0; c < channels; ++c)
            threads.emplace_back([&, c] { runs[c] = runChannel(*all[c], uint64_t(kFramesPerSecond)); });
        for (auto &thread : threads) thread.join();
        cpuSeconds += treeCPUSeconds() - cpuBefore;
        double slowest = 0;
        for (size_t c = 0; c < channels; ++c) {
            slowest = std::max(slowest, runs[c].seconds);
            totals[c].seconds += runs[c].seconds;
            totals[c].frames += runs[c].frames;
            totals[c].allocations += runs[c].allocations;
        }
        state.SetIterationTime(slowest);
    }
    for (const auto &channel : all)
        if (!channel->error().empty()) {
            state.SkipWithError(channel->error().c_str());
            return;
        }
    report(state, totals);
    // The processor time of the process (every thread, the renderer's too)
    // and of its decoders per frame: what the frames cost whatever else the
    // machine runs. The warm-up frames are in it too.
    const double frames = double(channels) * double(state.iterations()) * (kFramesPerSecond + kWarmUpFrames);
    state.counters["cpu_ms_per_frame"] = frames > 0 ? cpuSeconds * 1000 / frames : 0;
}

// Arguments: interlaced (0: "HD 1080p25", 1: "HD 1080i25"), channels.
void BM_Engine1080(benchmark::State &state) {
    Setting &s = setting();
    const std::string format = kFormats[state.range(0)];
    runChannels(state, size_t(state.range(1)),
                [&](int seed) { return std::make_unique<EngineChannel>(s.folder.path(), seed, format); });
}

// Argument: channels.
void BM_EngineClips1080(benchmark::State &state) {
    Setting &s = setting();
    if (!g_taskServer) {
        state.SkipWithError("no task server");
        return;
    }
    const std::vector<std::string> &clips = clipPaths();
    runChannels(state, size_t(state.range(0)), [&](int seed) {
        return std::make_unique<EngineChannel>(s.folder.path(), seed, kFormats[0], clips);
    });
}

// Argument: channels.
void BM_LeastWork1080(benchmark::State &state) {
    setting();
    runChannels(state, size_t(state.range(0)), [](int seed) { return std::make_unique<LeastWorkChannel>(seed); });
}

// Argument: channels.
void BM_CPUReference1080(benchmark::State &state) {
    runChannels(state, size_t(state.range(0)),
                [](int seed) { return std::make_unique<CPUReferenceChannel>(seed); });
}

// ---- the channel playing under load ---------------------------------------------------------

// A clip whose picture the decode stage puts into each frame's next video
// slot, as a decoder's controller does.
class PlayingClip : public enginetest::SlotClip {
  public:
    PlayingClip(ZUVCendroRenderContext *context, ZUVPixelBufferRef picture, std::weak_ptr<ZUVVantorTrack> track)
        : SlotClip(context), picture_(picture), track_(std::move(track)) {}
    void taskVideoMediaForFrame(ZUVFrame *frame, ZUVTrackElement *, ZUVPerformanceTimer *) override {
        VideoFrameSlot *slot = frame->nextAvailableVideoFrame();
        if (!slot) return;
        slot->videoController = shared_from_this();
        slot->track = track_.lock();
        slot->clipOpacity = 1;
        slot->setPixelBufferIn(picture_);
    }

  private:
    ZUVPixelBufferRef picture_;
    std::weak_ptr<ZUVVantorTrack> track_;
};

// Counts the frames the output stage hands on, skipped ones too.
class CountingSink : public ZUVFrameSink {
  public:
    void compressFrame(ZUVPixelBufferRef, int64_t, int64_t) override {}
    void sendFrame(ZUVFrame *frame) override {
        if (!counting.load()) return;
        if (frame->flags() & 8) ++resync;
        else if (frame->flags() & 2) ++late;
        else {
            ++shown;
            int layers = 0;
            while (frame->videoFrameAtIndex(uint32_t(layers))) ++layers;
            videoLayers.store(layers);
        }
        if (!priorityTaken.exchange(true)) priority = zuv::threadpriority::currentThread();
    }
    uint32_t sendFlags() const override { return kSendSkippedFrames | kSendRepeatedFrames; }
    uint32_t expectedFormat() const override { return 0; }

    std::atomic<bool> counting{false}, priorityTaken{false};
    std::atomic<uint64_t> late{0}, resync{0}, shown{0};
    std::atomic<int> videoLayers{0};
    zuv::threadpriority::Outcome priority;
};

// The cores this process may run on.
unsigned usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return unsigned(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// Two busy threads per usable core at normal priority while it lives.
class MachineLoad {
  public:
    MachineLoad() {
        for (unsigned i = 0; i < 2 * usableCores(); ++i)
            threads_.emplace_back([this] {
                volatile uint64_t spin = 0;
                while (!stop_.load(std::memory_order_relaxed)) spin = spin + 1;
            });
    }
    ~MachineLoad() {
        stop_.store(true);
        for (auto &thread : threads_) thread.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

constexpr double kPlayWarmUpSeconds = 5;

// What a play row measured: the seconds counted, then its counters.
struct PlayOutcome {
    double seconds = 0;
    uint64_t late = 0, resync = 0, shown = 0;
    int videoLayers = 0, priorityKind = 0, priorityValue = 0;
    std::string error;

    std::string text() const {
        std::ostringstream out;
        out << seconds << ' ' << late << ' ' << resync << ' ' << shown << ' ' << videoLayers << ' '
            << priorityKind << ' ' << priorityValue;
        return out.str();
    }
    static PlayOutcome fromText(const std::string &text) {
        PlayOutcome outcome;
        std::istringstream in(text);
        if (!(in >> outcome.seconds >> outcome.late >> outcome.resync >> outcome.shown >>
              outcome.videoLayers >> outcome.priorityKind >> outcome.priorityValue))
            outcome.error = "the row's own process gave no counters";
        return outcome;
    }
};

// The channel playing for that many seconds under load, after a warm-up.
PlayOutcome playUnderLoad(bool raised, double seconds) {
    Setting &s = setting();
    PlayOutcome outcome;
    // The card, declared in the temporary user root (no frame file: the card takes frames and keeps none).
    zuv::folders::makeFolders(zuv::folders::mapLibraryPath("~/Library/Application Support/Quorvane"));
    const zuv::Value card = enginetest::card("AJA", "AjaV", {enginetest::mode("AJA 1080p 25 8 Bit", 1, 1920, 1080, 25)},
                                             {enginetest::audio("AJA Audio", 2)});
    if (!zuv::writePropertyListFile(enginetest::declarationPath(), zuv::Value::Dictionary{{"Cards", zuv::Value::Array{card}}})) {
        outcome.error = "the simulated card could not be declared";
        return outcome;
    }
    zuv::UserDefaults::standard().setArguments(
        raised ? std::vector<std::string>{} : std::vector<std::string>{"-engineThreadPriority", "off"});
    std::vector<std::string> list = configurationFor("HD 1080p25");
    list[19] = "1";   // the card
    list[20] = "0.5"; // 13 frames in the pipeline
    QuietDelegate delegate;
    ZUVVantor engine(&delegate);
    if (auto failure = engine.configureWithArguments(list)) {
        outcome.error = *failure;
        return outcome;
    }
    for (const char *command : {"channel C", "tracks v0T,v1T,g0T,g1T"})
        engine.networkServiceNetworkStreamReceivedString(*engine.netService(), nullptr, command);
    const auto tracks = engine.tracks();
    const std::string image = zuv::Bundle::main()->pathForResource("Image", "qtz");
    std::vector<ZUVPixelBufferRef> pictures;
    for (int i = 0; i < 2; ++i) {
        pictures.push_back(syntheticPicture(i));
        tracks[size_t(i)]->setVideoController(
            std::make_shared<PlayingClip>(engine.renderContext(), pictures.back(), tracks[size_t(i)]));
        auto graphic = engine.createCompositionForFile(image);
        engine.loadComposition(*graphic);
        const std::string png = writeGraphic(s.folder.path() + "/playing" + std::to_string(i) + ".png", i);
        if (!graphic->setValueForInputKey(zuv::Value(png), "Image_Location"))
            outcome.error = "no Image composition";
        tracks[size_t(2 + i)]->setComposition(graphic);
    }
    auto sink = std::make_shared<CountingSink>();
    engine.addFrameSink(sink);

    const auto serveMainThread = [](double forSeconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(forSeconds);
        while (std::chrono::steady_clock::now() < end)
            zuv::RunLoop::current()->run(zuv::RunLoop::DefaultMode, 0.1);
    };
    {
        MachineLoad load;
        engine.setRenderMode(ZUVVantor::kModePlay);
        serveMainThread(kPlayWarmUpSeconds);
        sink->counting.store(true);
        const auto start = std::chrono::steady_clock::now();
        serveMainThread(seconds);
        sink->counting.store(false);
        outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    engine.cleanUp();
    for (ZUVPixelBufferRef picture : pictures) ZUVPixelBufferRelease(picture);
    zuv::UserDefaults::standard().setArguments({});
    outcome.late = sink->late.load();
    outcome.resync = sink->resync.load();
    outcome.shown = sink->shown.load();
    outcome.videoLayers = sink->videoLayers.load();
    outcome.priorityKind = int(sink->priority.kind);
    outcome.priorityValue = sink->priority.value;
    return outcome;
}

// Set in a copy of this program that runs one row in a process of its own: the file its outcome goes to.
constexpr const char *kOwnProcessOutcome = "ZUV_BENCH_OWN_PROCESS_OUTCOME";

// The row of that name, run alone by this program again (its table not shown).
PlayOutcome playInOwnProcess(const std::string &row) {
    PlayOutcome failed;
    const std::string file = setting().folder.file("outcome-" + std::to_string(getpid()));
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter = "--benchmark_filter=^" + row + "/";
    std::vector<std::string> environment = {std::string(kOwnProcessOutcome) + "=" + file};
    for (char **variable = environ; *variable; ++variable)
        environment.emplace_back(*variable);
    std::vector<char *> argv = {const_cast<char *>(program.c_str()), const_cast<char *>(filter.c_str()),
                                nullptr};
    std::vector<char *> envp;
    for (std::string &variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        failed.error = "the row's own process failed";
        return failed;
    }
    std::ifstream in(file);
    std::string text;
    std::getline(in, text);
    return PlayOutcome::fromText(text);
}

// Arguments: raised priority (1 on, 0 off: in a process of its own), seconds played under load.
void BM_EnginePlayUnderLoad(benchmark::State &state) {
    const bool raised = state.range(0) != 0;
    const double seconds = double(state.range(1));
    const char *outcomeFile = std::getenv(kOwnProcessOutcome);
    PlayOutcome outcome;
    for (auto _ : state) {
        outcome = raised || outcomeFile ? playUnderLoad(raised, seconds)
                                        : playInOwnProcess("BM_EnginePlayUnderLoad/priority:0");
        if (!outcome.error.empty()) break;
        state.SetIterationTime(outcome.seconds);
    }
    if (outcomeFile && outcome.error.empty()) std::ofstream(outcomeFile) << outcome.text() << '\n';
    if (!outcome.error.empty()) {
        state.SkipWithError(outcome.error.c_str());
        return;
    }
    const double minutes = seconds / 60;
    state.counters["late_per_minute"] = double(outcome.late) / minutes;
    state.counters["resync_per_minute"] = double(outcome.resync) / minutes;
    state.counters["shown_per_second"] = double(outcome.shown) / seconds;
    state.counters["video_layers"] = outcome.videoLayers;
    state.counters["stage_priority"] = outcome.priorityKind;
    state.counters["stage_priority_value"] = outcome.priorityValue;
}

// The seconds played: ZUV_BENCH_PLAY_SECONDS, a minute without it.
int64_t playSeconds() {
    const char *text = std::getenv("ZUV_BENCH_PLAY_SECONDS");
    const int64_t seconds = text ? std::atoll(text) : 0;
    return seconds > 0 ? seconds : 60;
}

// The playing channel under load, with the raised priority (first, so that its row makes the process's
// first GL context) and without (in a process of its own).
BENCHMARK(BM_EnginePlayUnderLoad)->ArgNames({"priority", "seconds"})->Args({1, playSeconds()})->Args({0, playSeconds()})->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
// One, three and five channels, each time the least-work and CPU reference rows beside the progressive engine
// (and for one and three the interlaced one); then channels of real clips, up to eight.
BENCHMARK(BM_LeastWork1080)->ArgName("channels")->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CPUReference1080)->ArgName("channels")->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine1080)->ArgNames({"interlaced", "channels"})->Args({0, 1})->Args({1, 1})->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeastWork1080)->ArgName("channels")->Arg(3)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CPUReference1080)->ArgName("channels")->Arg(3)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine1080)->ArgNames({"interlaced", "channels"})->Args({0, 3})->Args({1, 3})->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeastWork1080)->ArgName("channels")->Arg(5)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CPUReference1080)->ArgName("channels")->Arg(5)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine1080)->ArgNames({"interlaced", "channels"})->Args({0, 5})->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineClips1080)->ArgName("channels")->Arg(1)->Arg(3)->Arg(5)->Arg(8)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
