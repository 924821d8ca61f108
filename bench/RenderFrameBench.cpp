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
// Beside it, in the same run, the least work that gives the same output: a
// bare OpenGL channel that uploads the same two pictures a frame, draws the
// visible layers (the upper picture and both graphics) in one pass into a
// colour-only target, reads the frame back as the engine does and converts
// it with the same 4:2:2 conversion.
//
// Counters: frames per second per channel, the ratio to real time (25 frames
// a second; 1 keeps up), the machine's frames per second (all channels), the
// process's processor milliseconds per frame (what a frame costs, however
// loaded the machine is), and the heap allocations per frame in steady state
// (counted on the channel's own thread, after a warm-up).
//
// Then the same channel playing: the engine's four stage threads and its
// audio output run it in Play mode to a simulated card (1080p25, no frame
// file) for a minute (the second argument; ZUV_BENCH_PLAY_SECONDS sets it),
// while one busy thread per core at normal priority loads the machine; once
// with the stage threads' raised priority (the setting engineThreadPriority
// on) and once without. The GL driver's rasterizer threads (llvmpipe's,
// started once with the process's first context, the first row's) stay
// raised in the second row: what it loses is what the stages' own priority
// is worth. Counters: frames skipped as late per minute, frames skipped to
// resynchronise per minute, frames shown per second, the video layers found
// in the shown frames, and the priority the output stage got (0 normal, 1
// nice, 2 real-time; its nice value or SCHED_RR priority beside it).
#include "platform/media/ZUVAudioDevices.h"
#include "platform/base/ZUVBundle.h"
#include "preview/ZUVFrameConversion.h"
#include "platform/gl/ZUVGLContext.h"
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

#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <new>
#include <thread>
#include <vector>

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

// One configured engine channel with its four tracks and every frame's slots filled.
class EngineChannel : public Channel {
  public:
    EngineChannel(const std::string &folder, int seed, const std::string &format) {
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
            clips_.push_back(std::make_shared<enginetest::SlotClip>(engine_.renderContext()));
            tracks[size_t(i)]->setVideoController(clips_.back());
            pictures_.push_back(syntheticPicture(seed * 2 + i));
            auto graphic = engine_.createCompositionForFile(image);
            engine_.loadComposition(*graphic);
            const std::string png = writeGraphic(folder + "/graphic" + std::to_string(seed * 2 + i) + ".png", i);
            if (!graphic->setValueForInputKey(zuv::Value(png), "Image_Location")) error_ = "no Image composition";
            tracks[size_t(2 + i)]->setComposition(graphic);
        }
        for (uint32_t f = 0; f < engine_.pipeline()->count(); ++f) {
            ZUVFrame *frame = engine_.pipeline()->frameAtIndex(f);
            frame->timecode()->takeValues(ZUVProjectTimecode::withFrames(f));
            for (int i = 0; i < 2; ++i) {
                VideoFrameSlot *slot = frame->nextAvailableVideoFrame();
                slot->videoController = clips_[size_t(i)];
                slot->track = tracks[size_t(i)];
                slot->clipOpacity = 1;
                slot->setPixelBufferIn(pictures_[size_t(i)]);
            }
        }
    }
    ~EngineChannel() override {
        for (ZUVPixelBufferRef picture : pictures_) ZUVPixelBufferRelease(picture);
        engine_.cleanUp();
    }

    void frame() override {
        const uint32_t count = engine_.pipeline()->count();
        ZUVFrame *drawn = engine_.pipeline()->frameAtIndex(next_ % count);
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
    QuietDelegate delegate_;
    ZUVVantor engine_{&delegate_};
    std::vector<std::shared_ptr<enginetest::SlotClip>> clips_;
    std::vector<ZUVPixelBufferRef> pictures_;
    uint64_t next_ = 0;
};

// The same frame with the least work: both pictures uploaded, the visible
// layers drawn in one pass of one program into a colour-only target, read
// back through two pack buffers (a frame's pixels are taken two frames
// later, as the engine takes them) and converted to 4:2:2.
class LeastWorkChannel : public Channel {
  public:
    explicit LeastWorkChannel(int seed) {
        context_ = zuv::GLContext::create(&error_);
        if (!context_) return;
        zuv::GLContext::Lock lock(*context_);
        for (int i = 0; i < 2; ++i) pictures_[i] = syntheticPicture(seed * 2 + i);
        glGenTextures(4, videos_);
        for (GLuint video : videos_) {
            glBindTexture(GL_TEXTURE_RECTANGLE, video);
            glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, kWidth / 2, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        }
        glGenTextures(2, graphics_);
        for (int i = 0; i < 2; ++i) {
            const std::vector<uint8_t> rgba = graphicPixels(i);
            glBindTexture(GL_TEXTURE_RECTANGLE, graphics_[i]);
            glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        }
        glGenTextures(2, targets_);
        for (GLuint target : targets_) {
            glBindTexture(GL_TEXTURE_RECTANGLE, target);
            glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        }
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        glGenFramebuffers(1, &framebuffer_);
        glGenBuffers(2, packBuffers_);
        for (GLuint buffer : packBuffers_) {
            glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
            glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(kWidth) * kHeight * 4, nullptr, GL_STREAM_READ);
        }
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        yuv_.resize(size_t(kWidth) * kHeight * 2);
        buildProgram();
        glViewport(0, 0, kWidth, kHeight);
    }
    ~LeastWorkChannel() override {
        for (ZUVPixelBufferRef picture : pictures_) ZUVPixelBufferRelease(picture);
        if (!context_) return;
        zuv::GLContext::Lock lock(*context_);
        glDeleteTextures(4, videos_);
        glDeleteTextures(2, graphics_);
        glDeleteTextures(2, targets_);
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteBuffers(2, packBuffers_);
        glDeleteProgram(program_);
    }

    void frame() override {
        zuv::GLContext::Lock lock(*context_);
        const uint32_t b = uint32_t(next_ & 1);
        if (next_ >= 2) {
            glBindBuffer(GL_PIXEL_PACK_BUFFER, packBuffers_[b]);
            if (const auto *bgra = static_cast<const uint8_t *>(glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY))) {
                zuv::preview::convertBGRAToCbYCr422(bgra, size_t(kWidth) * 4, yuv_.data(), size_t(kWidth) * 2, kWidth, kHeight,
                                                    zuv::preview::YCbCrMatrix::FullRangeRGB);
                glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
            }
            glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        }
        // Each frame's pictures go into the textures the frame before did not draw with.
        for (int i = 0; i < 2; ++i) {
            zuv::media::PixelBufferLock picture(pictures_[i], ZUVPixelBufferLock_ReadOnly);
            glBindTexture(GL_TEXTURE_RECTANGLE, videos_[b * 2 + uint32_t(i)]);
            glTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, kWidth / 2, kHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                            picture.bytes());
        }
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, targets_[b], 0);
        glUseProgram(program_);
        const GLuint textures[3] = {videos_[b * 2 + 1], graphics_[0], graphics_[1]};
        for (int unit = 0; unit < 3; ++unit) {
            glActiveTexture(GLenum(GL_TEXTURE0 + unit));
            glBindTexture(GL_TEXTURE_RECTANGLE, textures[unit]);
        }
        glBegin(GL_QUADS);
        glVertex2f(-1, -1);
        glVertex2f(1, -1);
        glVertex2f(1, 1);
        glVertex2f(-1, 1);
        glEnd();
        for (int unit = 2; unit >= 0; --unit) {
            glActiveTexture(GLenum(GL_TEXTURE0 + unit));
            glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        }
        glUseProgram(0);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, packBuffers_[b]);
        glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glFlush();
        ++next_;
    }

  private:
    // Picture row r at framebuffer row r, so that the read-back's line 0 is the top.
    void buildProgram() {
        const char *vertex = "#version 150 compatibility\nvoid main() { gl_Position = gl_Vertex; }\n";
        const char *fragment = R"(#version 150 compatibility
uniform sampler2DRect video, graphic0, graphic1;
const mat3 rec709 = mat3(1.164, 1.164, 1.164, 0.0, -0.213, 2.112, 1.793, -0.533, 0.0);
void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec4 pair = texelFetch(video, ivec2(p.x / 2, p.y));
    float luma = (p.x & 1) == 0 ? pair.g : pair.a;
    vec3 rgb = rec709 * (vec3(luma, pair.r, pair.b) - vec3(0.0627, 0.5, 0.5));
    vec4 g = texelFetch(graphic0, p);
    rgb = mix(rgb, g.rgb, g.a);
    g = texelFetch(graphic1, p);
    rgb = mix(rgb, g.rgb, g.a);
    gl_FragColor = vec4(rgb, 1.0);
}
)";
        const auto compile = [](GLenum type, const char *text) {
            GLuint shader = glCreateShader(type);
            glShaderSource(shader, 1, &text, nullptr);
            glCompileShader(shader);
            return shader;
        };
        const GLuint v = compile(GL_VERTEX_SHADER, vertex), f = compile(GL_FRAGMENT_SHADER, fragment);
        program_ = glCreateProgram();
        glAttachShader(program_, v);
        glAttachShader(program_, f);
        glLinkProgram(program_);
        glDeleteShader(v);
        glDeleteShader(f);
        GLint linked = 0;
        glGetProgramiv(program_, GL_LINK_STATUS, &linked);
        if (!linked) error_ = "the least-work program did not link";
        glUseProgram(program_);
        const char *names[3] = {"video", "graphic0", "graphic1"};
        for (int unit = 0; unit < 3; ++unit) glUniform1i(glGetUniformLocation(program_, names[unit]), unit);
        glUseProgram(0);
    }

    std::shared_ptr<zuv::GLContext> context_;
    ZUVPixelBufferRef pictures_[2] = {};
    GLuint videos_[4] = {}, graphics_[2] = {}, targets_[2] = {}, framebuffer_ = 0, packBuffers_[2] = {};
    GLuint program_ = 0;
    std::vector<uint8_t> yuv_;
    uint64_t next_ = 0;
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

double processCPUSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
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
        const double cpuBefore = processCPUSeconds();
        for (size_t c = 0; c < channels; ++c)
            threads.emplace_back([&, c] { runs[c] = runChannel(*all[c], uint64_t(kFramesPerSecond)); });
        for (auto &thread : threads) thread.join();
        cpuSeconds += processCPUSeconds() - cpuBefore;
        double slowest = 0;
        for (size_t c = 0; c < channels; ++c) {
            slowest = std::max(slowest, runs[c].seconds);
            totals[c].seconds += runs[c].seconds;
            totals[c].frames += runs[c].frames;
            totals[c].allocations += runs[c].allocations;
        }
        state.SetIterationTime(slowest);
    }
    report(state, totals);
    // The process's processor time (every thread, the renderer's too) per
    // frame: what the frames cost whatever else the machine runs. The warm-up
    // frames are in it too.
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
void BM_LeastWork1080(benchmark::State &state) {
    setting();
    runChannels(state, size_t(state.range(0)), [](int seed) { return std::make_unique<LeastWorkChannel>(seed); });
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

// One busy thread per core at normal priority while it lives.
class MachineLoad {
  public:
    MachineLoad() {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores; ++i)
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

// Arguments: raised priority (1 on, 0 off), seconds played under load.
void BM_EnginePlayUnderLoad(benchmark::State &state) {
    Setting &s = setting();
    const bool raised = state.range(0) != 0;
    const double seconds = double(state.range(1));
    // The card, declared in the temporary user root (no frame file: the card takes frames and keeps none).
    zuv::folders::makeFolders(zuv::folders::mapLibraryPath("~/Library/Application Support/Quorvane"));
    const zuv::Value card = enginetest::card("AJA", "AjaV", {enginetest::mode("AJA 1080p 25 8 Bit", 1, 1920, 1080, 25)},
                                             {enginetest::audio("AJA Audio", 2)});
    if (!zuv::writePropertyListFile(enginetest::declarationPath(), zuv::Value::Dictionary{{"Cards", zuv::Value::Array{card}}})) {
        state.SkipWithError("the simulated card could not be declared");
        return;
    }
    zuv::UserDefaults::standard().setArguments(
        raised ? std::vector<std::string>{} : std::vector<std::string>{"-engineThreadPriority", "off"});
    std::vector<std::string> list = configurationFor("HD 1080p25");
    list[19] = "1";   // the card
    list[20] = "0.5"; // 13 frames in the pipeline
    QuietDelegate delegate;
    ZUVVantor engine(&delegate);
    if (auto failure = engine.configureWithArguments(list)) {
        state.SkipWithError(failure->c_str());
        return;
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
        if (!graphic->setValueForInputKey(zuv::Value(png), "Image_Location")) state.SkipWithError("no Image composition");
        tracks[size_t(2 + i)]->setComposition(graphic);
    }
    auto sink = std::make_shared<CountingSink>();
    engine.addFrameSink(sink);

    const auto serveMainThread = [](double forSeconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(forSeconds);
        while (std::chrono::steady_clock::now() < end)
            zuv::RunLoop::current()->run(zuv::RunLoop::DefaultMode, 0.1);
    };
    for (auto _ : state) {
        MachineLoad load;
        engine.setRenderMode(ZUVVantor::kModePlay);
        serveMainThread(kPlayWarmUpSeconds);
        sink->counting.store(true);
        const auto start = std::chrono::steady_clock::now();
        serveMainThread(seconds);
        sink->counting.store(false);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    engine.cleanUp();
    for (ZUVPixelBufferRef picture : pictures) ZUVPixelBufferRelease(picture);
    zuv::UserDefaults::standard().setArguments({});

    const double minutes = seconds / 60;
    state.counters["late_per_minute"] = double(sink->late.load()) / minutes;
    state.counters["resync_per_minute"] = double(sink->resync.load()) / minutes;
    state.counters["shown_per_second"] = double(sink->shown.load()) / seconds;
    state.counters["video_layers"] = sink->videoLayers.load();
    state.counters["stage_priority"] = double(int(sink->priority.kind));
    state.counters["stage_priority_value"] = sink->priority.value;
}

// The seconds played: ZUV_BENCH_PLAY_SECONDS, a minute without it.
int64_t playSeconds() {
    const char *text = std::getenv("ZUV_BENCH_PLAY_SECONDS");
    const int64_t seconds = text ? std::atoll(text) : 0;
    return seconds > 0 ? seconds : 60;
}

// The playing channel under load, with the raised priority and without; first, so that its
// first row makes the process's first GL context.
BENCHMARK(BM_EnginePlayUnderLoad)->ArgNames({"priority", "seconds"})->Args({1, playSeconds()})->Args({0, playSeconds()})->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
// One and three channels, each time the least-work row beside the progressive and the interlaced engine;
// then five channels, the least-work row beside the progressive engine.
BENCHMARK(BM_LeastWork1080)->ArgName("channels")->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine1080)->ArgNames({"interlaced", "channels"})->Args({0, 1})->Args({1, 1})->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeastWork1080)->ArgName("channels")->Arg(3)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine1080)->ArgNames({"interlaced", "channels"})->Args({0, 3})->Args({1, 3})->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeastWork1080)->ArgName("channels")->Arg(5)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine1080)->ArgNames({"interlaced", "channels"})->Args({0, 5})->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
