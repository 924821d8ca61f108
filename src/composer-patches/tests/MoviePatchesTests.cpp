// Movies in compositions: the in-memory movie's load modes and its loader
// threads, and the movie player in compositions on a Mesa context, with
// clips made by FFmpeg whose pictures show their frame index as eight bars
// (bit 7 at the left, white for 1).
#include "platform/media/ZUVAudioDevices.h"
#include "platform/media/ZUVAudioOutputUnit.h"
#include "platform/media/movie/testsupport/ZUVMovieMaker.h"
#include "composer-patches/tests/ZUVPatchRig.h"
#include "composer-patches/ZUVQuicktimePlayerPlugIn.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <unistd.h>

namespace {

using zuv::Value;
using zuv::media::test::MovieSpec;

std::string makeClip(zuv::test::TempFolder &temp, const std::string &name, MovieSpec spec) {
    const std::string path = temp.file(name);
    std::string error;
    EXPECT_TRUE(zuv::media::test::makeMovie(path, spec, &error)) << error;
    return path;
}

MovieSpec clipSpec(int frames, int timeScale = 600) {
    MovieSpec spec; // 64 x 48 at 25 frames a second
    spec.frames = frames;
    spec.movieTimeScale = timeScale;
    return spec;
}

// The bars of a BGRA picture's middle row (top row first): the frame index, -1 when unclear.
int indexOfBGRA(const uint8_t *bytes, size_t rowBytes, int width, int height, int row = -1) {
    const uint8_t *line = bytes + rowBytes * size_t(row < 0 ? height / 2 : row);
    int index = 0;
    for (int bit = 7; bit >= 0; --bit) {
        const int level = line[4 * ((7 - bit) * width / 8 + width / 16) + 1];
        if (level > 90 && level < 160) return -1;
        index |= (level >= 128 ? 1 : 0) << bit;
    }
    return index;
}

int indexOfPicture(ZUVPixelBufferRef picture) {
    if (!picture) return -1;
    zuv::media::PixelBufferLock lock(picture, ZUVPixelBufferLock_ReadOnly);
    // ARGB: green is the third byte, as BGRA's second is one byte earlier.
    const int index = indexOfBGRA(lock.bytes() + 1, ZUVPixelBufferGetBytesPerRow(picture),
                                  int(ZUVPixelBufferGetWidth(picture)), int(ZUVPixelBufferGetHeight(picture)));
    ZUVPixelBufferRelease(picture);
    return index;
}

// Polls until the condition holds; false when it never does within a generous while.
bool eventually(const std::function<bool()> &condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class MemMovie : public testing::Test {
  protected:
    zuv::test::TempFolder temp;
};

} // namespace

TEST_F(MemMovie, IncrementalLoadsTheNextIncrementWhenPlaybackPassesHalfOfWhatIsLoaded) {
    const std::string path = makeClip(temp, "clip.mov", clipSpec(100)); // 4 s
    qtMemMovie movie;
    qtMemMovie_init(&movie);
    ASSERT_EQ(qtMemMovie_loadFilePath(&movie, 2, 1.0f, path.c_str()), 0);
    EXPECT_EQ(movie.m_load_mode, 2);
    EXPECT_EQ(movie.m_time_scale, 600);
    EXPECT_EQ(movie.m_load_incr, 600u);
    EXPECT_EQ(movie.m_next_incr, 300u);
    EXPECT_EQ(movie.m_next_load.load(), 600u);
    EXPECT_EQ(qtMemMovie_loadedSampleCount(&movie), 25u); // the first second's pictures
    EXPECT_DOUBLE_EQ(qtMemMovie_FPS(&movie), 25.0);

    movie.m_master->setTimeValue(299);
    qtMemMovie_task(&movie);
    EXPECT_EQ(movie.m_next_incr, 300u);
    movie.m_master->setTimeValue(300);
    qtMemMovie_task(&movie);
    EXPECT_EQ(movie.m_next_incr, 900u);
    ASSERT_TRUE(eventually([&] { return movie.m_next_load.load() == 1200u; }));
    EXPECT_EQ(qtMemMovie_loadedSampleCount(&movie), 50u);
    qtMemMovie_free(&movie);
    EXPECT_EQ(movie.m_master, nullptr);
    EXPECT_EQ(movie.m_thread, nullptr);
    qtMemMovie_free(&movie); // freeing twice is harmless
}

// Each movie has its own loader and its own wake-up: playing two together,
// every increment of each is loaded.
TEST_F(MemMovie, TwoIncrementalMoviesPlayedTogetherEachLoadEveryIncrement) {
    const std::string first = makeClip(temp, "a.mov", clipSpec(150)); // 6 s
    const std::string second = makeClip(temp, "b.mov", clipSpec(150));
    qtMemMovie movies[2];
    for (qtMemMovie &movie : movies) qtMemMovie_init(&movie);
    ASSERT_EQ(qtMemMovie_loadFilePath(&movies[0], 2, 1.0f, first.c_str()), 0);
    ASSERT_EQ(qtMemMovie_loadFilePath(&movies[1], 2, 1.0f, second.c_str()), 0);
    for (uint32_t step = 1; step <= 4; ++step) {
        for (qtMemMovie &movie : movies) {
            movie.m_master->setTimeValue(300 + (step - 1) * 600);
            qtMemMovie_task(&movie);
        }
        for (qtMemMovie &movie : movies) {
            ASSERT_TRUE(eventually([&] { return movie.m_next_load.load() == 600 * (step + 1); })) << "step " << step;
        }
    }
    EXPECT_EQ(qtMemMovie_loadedSampleCount(&movies[0]), 125u);
    EXPECT_EQ(qtMemMovie_loadedSampleCount(&movies[1]), 125u);
    for (qtMemMovie &movie : movies) qtMemMovie_free(&movie);
}

// The modes differ in where the samples come from: once the file is cut
// short, the memory copy still has every picture, the incremental movie the
// ones it loaded, and the movie read from the file none past the cut.
TEST_F(MemMovie, TheLoadModesReadTheirSamplesFromTheFileTheCopyOrTheLoadedIncrements) {
    struct Case {
        int32_t mode;
        float increment;
        int32_t modeInForce;
        bool earlyPicture, latePicture;
    };
    for (const Case &c : {Case{0, 1, 0, false, false}, Case{1, 1, 1, true, true}, Case{2, 1, 2, true, false},
                          Case{2, 10, 1, true, true}}) {
        const std::string path = makeClip(temp, "cut.mov", clipSpec(100));
        qtMemMovie movie;
        qtMemMovie_init(&movie);
        ASSERT_EQ(qtMemMovie_loadFilePath(&movie, c.mode, c.increment, path.c_str()), 0);
        EXPECT_EQ(movie.m_load_mode, c.modeInForce) << c.mode;
        EXPECT_EQ(bool(movie.m_mdata), c.modeInForce == 1);
        EXPECT_EQ(movie.m_src_ref, c.modeInForce == 1 ? 0 : 1);
        // Intact, every mode shows the picture of the time.
        movie.m_master->setTimeValue(600 * 2);
        EXPECT_EQ(indexOfPicture(movie.m_master->copyImageForCurrentTime()), 50) << c.mode;
        ASSERT_EQ(truncate(path.c_str(), 0), 0);
        movie.m_master->setTimeValue(600 * 3);
        EXPECT_EQ(indexOfPicture(movie.m_master->copyImageForCurrentTime()) == 75, c.latePicture) << c.mode;
        movie.m_master->setTimeValue(300);
        EXPECT_EQ(indexOfPicture(movie.m_master->copyImageForCurrentTime()) == 12, c.earlyPicture) << c.mode;
        qtMemMovie_free(&movie);
        // Cut short, the file is no movie any more.
        qtMemMovie cut;
        qtMemMovie_init(&cut);
        EXPECT_EQ(qtMemMovie_loadFilePath(&cut, c.mode, c.increment, path.c_str()), kQTInvalidMovieErr);
        EXPECT_EQ(cut.m_master, nullptr);
    }
}

TEST_F(MemMovie, MissingFilesBadModesAndMoviesWithoutVideo) {
    qtMemMovie movie;
    qtMemMovie_init(&movie);
    qtMemMovie_free(&movie); // a cleared record
    EXPECT_EQ(qtMemMovie_loadFilePath(&movie, 0, 1, temp.file("missing.mov").c_str()), kQTFileNotFoundErr);
    EXPECT_EQ(movie.m_master, nullptr);

    const std::string clip = makeClip(temp, "clip.mov", clipSpec(10));
    EXPECT_EQ(qtMemMovie_loadFilePath(&movie, 3, 1, clip.c_str()), kQTParamErr);
    EXPECT_EQ(movie.m_master, nullptr);
    EXPECT_EQ(movie.m_semaphore, nullptr);

    MovieSpec sound = clipSpec(10);
    sound.videoCodec.clear();
    sound.audioChannels = 2;
    const std::string silent = makeClip(temp, "sound.mov", sound);
    ASSERT_EQ(qtMemMovie_loadFilePath(&movie, 0, 1, silent.c_str()), 0);
    EXPECT_EQ(qtMemMovie_FPS(&movie), 0.0);
    EXPECT_EQ(movie.m_master->copyImageForCurrentTime(), nullptr);
    double rate = -1;
    EXPECT_EQ(MediaGetStaticFrameRate(nullptr, &rate), kQTParamErr);
    EXPECT_EQ(rate, 0.0);
    qtMemMovie_free(&movie);
}

// ---- the player ---------------------------------------------------------------------

namespace {

// Movie times are cut to whole units of the clips' time scale, 600.
constexpr double kTick = 1.0 / 600 + 1e-9;

class Player : public testing::Test {
  protected:
    void SetUp() override {
        setenv(zuv::kAudioDevicesEnvironment, "virtual", 1); // the null device is the default output
        gl = zuv::GLContext::create(&error);
        ASSERT_TRUE(gl) << error;
        current = std::make_unique<zuv::GLContext::Lock>(*gl); // compositions render with their context current
    }
    void TearDown() override { current.reset(); }
    std::unique_ptr<zuv::test::PatchRig> player(const std::string &path, zuv::test::D inputs = {}) {
        inputs["inputMoviePath"] = Value(path);
        return std::make_unique<zuv::test::PatchRig>("ZUVQuicktimePlayerPlugIn", zuv::test::D{}, inputs, gl);
    }
    // The picture on the output image, BGRA top row first.
    std::optional<zuv::Image> picture(zuv::test::PatchRig &rig) {
        zuv::GLContext::Lock lock(*gl);
        zuv::QCImage::Ptr image = rig.renderer->imageForOutputKey("outputImage");
        if (!image) return std::nullopt;
        const zuv::QCImage::Buffer *buffer = image->lockBuffer(*gl);
        if (!buffer) return std::nullopt;
        zuv::Image out;
        out.width = buffer->width;
        out.height = buffer->height;
        for (int32_t row = 0; row < buffer->height; ++row)
            out.bgra.insert(out.bgra.end(), buffer->bytes + size_t(row) * buffer->rowBytes,
                            buffer->bytes + size_t(row) * buffer->rowBytes + size_t(buffer->width) * 4);
        return out;
    }
    static int indexOf(const zuv::Image &image) {
        return indexOfBGRA(image.bgra.data(), size_t(image.width) * 4, image.width, image.height);
    }

    std::shared_ptr<zuv::GLContext> gl;
    std::unique_ptr<zuv::GLContext::Lock> current;
    std::string error;
    zuv::test::TempFolder temp;
};

} // namespace

TEST_F(Player, SpeedAndDurationModesSetHowFastTheMovieTimeRuns) {
    const std::string clip = makeClip(temp, "twenty.mov", clipSpec(500)); // 20 s
    const double quarterFrame = 0.01;
    struct Case {
        int64_t speedMode;
        double value;
        double at;
        double movieTime;
    };
    for (const Case &c : {Case{0, 2, 5, 10 + 2 * quarterFrame}, Case{0, 1, 5, 5 + quarterFrame},
                          Case{1, 10, 5, 10 + 2 * quarterFrame}, Case{1, 10, 9.9, 19.8 + 2 * quarterFrame},
                          Case{1, 0, 5, 0}, Case{0, 0, 5, 0}}) {
        auto rig = player(clip, {{"inputSpeedMode", Value(c.speedMode)}, {"inputDurationOrScale", Value(c.value)}});
        EXPECT_EQ(rig->at(0, "outputDuration"), Value(20.0));
        EXPECT_NEAR(rig->at(c.at, "outputMovieTime").toReal(), c.movieTime, kTick)
            << c.speedMode << " " << c.value << " at " << c.at;
    }
}

TEST_F(Player, PausingHoldsThePictureAndPlayResumesWhereItPaused) {
    const std::string clip = makeClip(temp, "clip.mov", clipSpec(500));
    auto rig = player(clip);
    EXPECT_EQ(rig->at(0, "outputWidth"), Value(int64_t(64)));
    EXPECT_EQ(rig->at(0, "outputHeight"), Value(int64_t(48)));
    rig->at(3, "outputMovieTime");
    rig->set("inputPlay", Value(false));
    EXPECT_NEAR(rig->at(3, "outputMovieTime").toReal(), 3.01, kTick);
    EXPECT_NEAR(rig->at(7, "outputMovieTime").toReal(), 3.01, kTick);
    rig->set("inputPlay", Value(true));
    EXPECT_NEAR(rig->at(10, "outputMovieTime").toReal(), 3.01, kTick);
    EXPECT_NEAR(rig->at(11, "outputMovieTime").toReal(), 4.01, kTick);
    auto shown = picture(*rig);
    ASSERT_TRUE(shown);
    EXPECT_EQ(indexOf(*shown), 100);
    // Rewind while playing starts over at once.
    rig->set("inputRewind", Value(true));
    EXPECT_NEAR(rig->at(12, "outputMovieTime").toReal(), 0.01, kTick);
}

TEST_F(Player, LoopingWrapsTheMovieTimeAndWithoutItTheLastPictureStays) {
    const std::string clip = makeClip(temp, "short.mov", clipSpec(50)); // 2 s
    for (const bool loop : {true, false}) {
        auto rig = player(clip, {{"inputLoop", Value(loop)}});
        rig->at(0, "outputImage");
        EXPECT_NEAR(rig->at(2.5, "outputMovieTime").toReal(), loop ? 0.51 : 2.0, kTick);
        auto shown = picture(*rig);
        ASSERT_TRUE(shown);
        EXPECT_EQ(indexOf(*shown), loop ? 12 : 49);
    }
}

TEST_F(Player, VolumeIsSetInSteps256ToFullAndTheSoundPlaysOnTheDefaultOutput) {
    MovieSpec spec = clipSpec(50);
    spec.audioChannels = 2;
    const std::string clip = makeClip(temp, "tone.mov", spec);
    auto rig = player(clip, {{"inputVolume", Value(0.5)}});
    rig->at(0, "outputImage");
    auto &patch = rig->plugIn<ZUVQuicktimePlayerPlugIn>();
    ASSERT_TRUE(patch.movie());
    EXPECT_EQ(patch.movie()->volume(), 128);
    ASSERT_TRUE(patch.audioUnit());
    EXPECT_EQ(patch.audioUnit()->deviceID(), zuv::AudioDevices::nullDeviceID());
    EXPECT_TRUE(patch.audioUnit()->isRunning());
}

// The mirror table: X flips top and bottom, Y left and right, both turn the
// picture half round. The clip's top quarter is red over the bars.
TEST_F(Player, MirrorFlagsFlipThePicture) {
    MovieSpec spec = clipSpec(50);
    spec.redTop = true;
    const std::string clip = makeClip(temp, "red.mov", spec);
    struct Case {
        bool x, y;
        bool redAtTop;
        int index; // the bars of frame 6 (0000 0110), reversed when mirrored left to right
    };
    for (const Case &c : {Case{false, false, true, 6}, Case{true, false, false, 6}, Case{false, true, true, 96},
                          Case{true, true, false, 96}}) {
        auto rig = player(clip, {{"inputMirrorXAxis", Value(c.x)}, {"inputMirrorYAxis", Value(c.y)}});
        rig->at(0, "outputImage"); // the first frame sets the time the movie starts at
        rig->at(0.24, "outputImage");
        auto shown = picture(*rig);
        ASSERT_TRUE(shown);
        ASSERT_EQ(shown->width, 64);
        ASSERT_EQ(shown->height, 48);
        const auto red = [&](int row) {
            const uint8_t *p = &shown->bgra[(size_t(row) * 64 + 2) * 4];
            return p[2] > 180 && p[1] < 60;
        };
        EXPECT_EQ(red(2), c.redAtTop) << c.x << c.y;
        EXPECT_EQ(red(45), !c.redAtTop) << c.x << c.y;
        EXPECT_EQ(indexOf(*shown), c.index) << c.x << c.y;
    }
}

// An image drawn from one frame keeps its picture while later frames replace
// the patch's texture.
TEST_F(Player, AnImageKeepsItsFrameAfterTheNextFrameArrives) {
    const std::string clip = makeClip(temp, "clip.mov", clipSpec(50));
    auto rig = player(clip);
    rig->at(0, "outputImage");
    rig->at(0.2, "outputImage");
    zuv::QCImage::Ptr early = rig->renderer->imageForOutputKey("outputImage");
    ASSERT_TRUE(early);
    for (double t : {0.4, 0.6, 0.8}) rig->at(t, "outputImage");
    auto late = picture(*rig);
    ASSERT_TRUE(late);
    EXPECT_EQ(indexOf(*late), 20);
    zuv::GLContext::Lock lock(*gl);
    const zuv::QCImage::Buffer *buffer = early->lockBuffer(*gl);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(indexOfBGRA(buffer->bytes, buffer->rowBytes, buffer->width, buffer->height), 5);
}

TEST_F(Player, WithoutAMovieOrWithoutPicturesThereIsNoImageAndExecutionGoesOn) {
    auto missing = player(temp.file("missing.mov"));
    EXPECT_TRUE(missing->at(0, "outputImage").isNull());
    EXPECT_FALSE(missing->renderer->imageForOutputKey("outputImage"));
    EXPECT_EQ(missing->at(1, "outputDuration"), Value(0.0));

    MovieSpec sound = clipSpec(25);
    sound.videoCodec.clear();
    sound.audioChannels = 2;
    auto silent = player(makeClip(temp, "sound.mov", sound));
    EXPECT_EQ(silent->at(0, "outputDuration"), Value(1.0));
    EXPECT_FALSE(silent->renderer->imageForOutputKey("outputImage"));
    EXPECT_EQ(silent->at(0.5, "outputMovieTime"), Value(0.0));
}

// Every load mode plays the same pictures; a changed mode opens the movie again.
TEST_F(Player, EveryLoadModePlaysThePicturesOfTheTime) {
    const std::string clip = makeClip(temp, "clip.mov", clipSpec(100));
    for (int64_t mode : {0, 1, 2}) {
        auto rig = player(clip, {{"inputLoadMode", Value(mode)}, {"inputLoadIncrement", Value(0.5)}});
        // Forwards, then back.
        for (const auto &[t, index] : {std::pair{0.0, 0}, std::pair{1.5, 37}, std::pair{3.0, 75}, std::pair{0.4, 10}}) {
            rig->at(t, "outputImage");
            auto shown = picture(*rig);
            ASSERT_TRUE(shown);
            EXPECT_EQ(indexOf(*shown), index) << "mode " << mode << " at " << t;
        }
        EXPECT_EQ(rig->plugIn<ZUVQuicktimePlayerPlugIn>().memMovie().m_load_mode, mode);
    }
}
