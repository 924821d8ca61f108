// A channel on the air, measured as a broadcaster measures one: every
// picture carries its clip and frame number as a bar code, the sync clips
// flash white with a 40 ms 1 kHz beep from the flash frame's first sample on,
// the tone clips hold 440 Hz at -20 dBFS. S1 T1 T2 S2 play back to back to
// the simulated card (its frames with the times they went on air, and the
// sound of its audio device, which asks for 256 frames at a time) and to the
// stream (MPEG-TS into a file, read back with FFmpeg's libraries). On both,
// every flash is heard with its picture, by one offset for every clip, and
// the tone runs on across the cut from T1 to T2 without a gap, a repeated or
// dropped sample or a step of its phase.
#include "apps/ZUVDemoChannel/DemoRoad.h"
#include "apps/ZUVDemoChannel/tests/RoadTest.h"

#include "platform/devices/ZUVOutputDevice.h"
#include "platform/media/ZUVAudioOutputUnit.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using namespace zuv::demo;
using namespace zuv::demo::test;

namespace {

constexpr int kWidth = 720, kHeight = 576;
constexpr int kSampleRate = 48000, kFrameSamples = 1920;
constexpr int kFlashFrames[] = {12, 37};    // of a sync clip
constexpr int kBeepSamples = kFrameSamples; // 40 ms
constexpr double kBeepLevel = 0.5, kToneLevel = 0.1, kToneHz = 440;
// The clips in their order on the air: the bar code's clip number is the index.
enum Clip { S1, T1, T2, S2, kClips };
bool isSyncClip(int clip) {
    return clip == S1 || clip == S2;
}

// A clip's bar code: eight bars across the middle band, bit 7 at the left,
// white for 1, of clip * 64 + the frame number (what frameIndexOf2vuy reads
// at the middle row).
constexpr int kBarsTop = kHeight / 2 - 48, kBarsHeight = 96;
int codeOf(int clip, int frame) {
    return clip * 64 + frame;
}
std::string barCode(int clip) {
    std::string filters;
    for (int bit = 7; bit >= 0; --bit)
        filters += ",drawbox=x=" + std::to_string((7 - bit) * kWidth / 8) + ":y=" + std::to_string(kBarsTop) +
                   ":w=" + std::to_string(kWidth / 8) + ":h=" + std::to_string(kBarsHeight) +
                   ":color=white:t=fill:enable='mod(floor((" + std::to_string(codeOf(clip, 0)) + "+n)/" +
                   std::to_string(1 << bit) + "),2)'";
    return filters;
}
// The flash: the top of the picture white on the flash frames.
constexpr int kFlashRows = 200;

// Both channels alike, from a libavfilter expression of the sample number n.
std::string soundOf(const std::string &expression) {
    return "aevalsrc=exprs='" + expression + "|" + expression + "':s=" + std::to_string(kSampleRate) +
           ":c=stereo";
}

// The clip at its place on the air: black with the flashes and beeps, or grey with the tone.
ClipRequest clipRequest(int clip) {
    static const char *const names[kClips] = {"S1", "T1", "T2", "S2"};
    ClipRequest request{names[clip], "color", kClipFrames / 25};
    if (isSyncClip(clip)) {
        std::string flashes = "0", beeps = "0";
        for (int frame : kFlashFrames) {
            flashes += "+eq(n," + std::to_string(frame) + ")";
            const int first = frame * kFrameSamples;
            beeps +=
                "+gte(n," + std::to_string(first) + ")*lt(n," + std::to_string(first + kBeepSamples) + ")";
        }
        request.filters = "drawbox=x=0:y=0:w=iw:h=" + std::to_string(kFlashRows) +
                          ":color=white:t=fill:enable='" + flashes + "'" + barCode(clip);
        request.sound = soundOf(std::to_string(kBeepLevel) + "*sin(2*PI*1000*n/" +
                                std::to_string(kSampleRate) + ")*(" + beeps + ")");
    } else {
        request.filters = "drawbox=x=0:y=0:w=iw:h=ih:color=0x404040:t=fill" + barCode(clip);
        request.sound = soundOf(std::to_string(kToneLevel) + "*sin(2*PI*" + std::to_string(int(kToneHz)) +
                                "*n/" + std::to_string(kSampleRate) + ")");
    }
    return request;
}

// ---- what aired --------------------------------------------------------------------------------

// A picture that aired: when (seconds on the output's clock), its bar code, whether it flashed.
struct AiredPicture {
    double time = 0;
    int code = -1;
    bool flash = false;
};
// The sound that aired, its first channel, from the time of its first sample on.
struct Sound {
    double firstSampleTime = 0;
    std::vector<float> samples;
    int breaks = 0; // places where the time stamps of the sound do not follow each other
    double sampleAt(double time) const { return (time - firstSampleTime) * kSampleRate; }
};
struct Air {
    std::vector<AiredPicture> pictures;
    Sound sound;
};

// The bar code and the flash of a picture from its luma (one byte a pixel, step bytes apart).
AiredPicture readPicture(const uint8_t *luma, size_t rowBytes, size_t step, int width, int height) {
    AiredPicture picture;
    const uint8_t *middle = luma + rowBytes * size_t(height / 2);
    picture.code = 0;
    for (int bit = 7; bit >= 0; --bit) {
        const int x = (7 - bit) * width / 8 + width / 16;
        if (middle[size_t(x) * step] >= 128) picture.code |= 1 << bit;
    }
    uint64_t sum = 0, count = 0;
    for (int y = 16; y < kFlashRows * height / kHeight - 16; y += 8)
        for (int x = 16; x < width - 16; x += 16, ++count)
            sum += luma[rowBytes * size_t(y) + size_t(x) * step];
    picture.flash = count && sum / count > 180;
    return picture;
}

// The card's frames as its pipe delivers them, by their index.
class CardPictures {
  public:
    FrameCounter::Inspector inspector() {
        return [this](const zuv::devices::OutputFrameHeader &header, const std::vector<uint8_t> &pixels) {
            if (header.height <= 0) return;
            // '2vuy' has its luma in every second byte; in 32-bit ARGB green stands for it (the pictures are
            // grey).
            const bool yuv = header.codec == 0x32767579;
            const AiredPicture picture =
                readPicture(pixels.data() + (yuv ? 1 : 2), pixels.size() / size_t(header.height), yuv ? 2 : 4,
                            header.width, header.height);
            std::lock_guard lock(mutex_);
            byIndex_[header.index] = picture;
        };
    }
    // With the times the card's frame-times file gives them.
    std::vector<AiredPicture> timed(const std::vector<zuv::devices::OutputFrameTime> &times) const {
        std::lock_guard lock(mutex_);
        std::vector<AiredPicture> pictures;
        for (const auto &time : times) {
            const auto found = byIndex_.find(time.index);
            if (found == byIndex_.end()) continue;
            pictures.push_back(found->second);
            pictures.back().time = double(time.hostTime) / 1e9;
        }
        return pictures;
    }

  private:
    mutable std::mutex mutex_;
    std::map<uint32_t, AiredPicture> byIndex_;
};

Sound soundOfRecording(const zuv::AudioRecording &recording) {
    Sound sound;
    sound.firstSampleTime = double(recording.header.firstSampleHostTime) / 1e9;
    for (size_t i = 0; i < recording.frames(); ++i)
        sound.samples.push_back(recording.samples[i * recording.header.channels]);
    return sound;
}

// The stream as FFmpeg's libraries read it: every picture at its
// presentation time, the first channel of the sound from its first time stamp.
std::optional<Air> airOfStream(const std::string &path, std::string *error) {
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(format, nullptr) < 0) {
        *error = "FFmpeg cannot read " + path;
        avformat_close_input(&format);
        return std::nullopt;
    }
    struct Decoder {
        AVCodecContext *codec = nullptr;
        AVRational timeBase{};
        ~Decoder() { avcodec_free_context(&codec); }
    };
    Decoder video, audio;
    const int videoIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audioIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    for (auto [index, decoder] : {std::pair{videoIndex, &video}, std::pair{audioIndex, &audio}}) {
        if (index < 0) continue;
        const AVCodecParameters *parameters = format->streams[index]->codecpar;
        decoder->codec = avcodec_alloc_context3(avcodec_find_decoder(parameters->codec_id));
        avcodec_parameters_to_context(decoder->codec, parameters);
        decoder->timeBase = format->streams[index]->time_base;
        if (avcodec_open2(decoder->codec, nullptr, nullptr) < 0) avcodec_free_context(&decoder->codec);
    }
    if (!video.codec || !audio.codec) {
        *error = "the stream lacks a picture or a sound FFmpeg can decode";
        avformat_close_input(&format);
        return std::nullopt;
    }
    Air air;
    double soundEnd = -1;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    const auto take = [&](Decoder &decoder) {
        while (avcodec_receive_frame(decoder.codec, frame) == 0) {
            const double time = double(frame->best_effort_timestamp) * av_q2d(decoder.timeBase);
            if (&decoder == &video) {
                AiredPicture picture =
                    readPicture(frame->data[0], size_t(frame->linesize[0]), 1, frame->width, frame->height);
                picture.time = time;
                air.pictures.push_back(picture);
            } else if (frame->format == AV_SAMPLE_FMT_FLTP) {
                if (soundEnd < 0)
                    air.sound.firstSampleTime = time;
                else if (std::fabs(time - soundEnd) * kSampleRate > 1)
                    ++air.sound.breaks;
                const auto *left = reinterpret_cast<const float *>(frame->data[0]);
                air.sound.samples.insert(air.sound.samples.end(), left, left + frame->nb_samples);
                soundEnd = time + double(frame->nb_samples) / kSampleRate;
            }
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        Decoder *decoder = packet->stream_index == videoIndex   ? &video
                           : packet->stream_index == audioIndex ? &audio
                                                                : nullptr;
        if (decoder && avcodec_send_packet(decoder->codec, packet) == 0) take(*decoder);
        av_packet_unref(packet);
    }
    for (Decoder *decoder : {&video, &audio}) {
        avcodec_send_packet(decoder->codec, nullptr);
        take(*decoder);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&format);
    return air;
}

// ---- what is measured --------------------------------------------------------------------------

// How late each flash's beep is heard, in milliseconds: from its picture's
// time to the first sample at half the beep's level (a twelfth of a cycle,
// 0.08 ms, into the beep) within 100 ms of it.
std::vector<double> beepDelays(const Air &air) {
    std::vector<double> delays;
    for (const AiredPicture &picture : air.pictures) {
        const int clip = picture.code / 64, frame = picture.code % 64;
        if (!picture.flash || !isSyncClip(clip) ||
            std::find(std::begin(kFlashFrames), std::end(kFlashFrames), frame) == std::end(kFlashFrames))
            continue;
        const double expected = air.sound.sampleAt(picture.time);
        const auto from = size_t(std::max(0.0, expected - 0.1 * kSampleRate));
        const auto to =
            std::min(air.sound.samples.size(), size_t(std::max(0.0, expected + 0.1 * kSampleRate)));
        for (size_t i = from; i < to; ++i)
            if (std::fabs(air.sound.samples[i]) >= kBeepLevel / 2) {
                delays.push_back((double(i) - expected) * 1000 / kSampleRate);
                break;
            }
    }
    return delays;
}

// The tone of a window fitted as level * sin(2 pi 440 n / 48000 + phase), n
// counted from the tone's first sample, and the largest sample off the fit.
struct ToneFit {
    double level = 0, phase = 0, worst = 0;
};
ToneFit fitTone(const std::vector<float> &samples, int64_t toneStart, int64_t from, int64_t count) {
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
    const double w = 2 * M_PI * kToneHz / kSampleRate;
    for (int64_t n = from; n < from + count; ++n) {
        const double s = std::sin(w * double(n)), c = std::cos(w * double(n)),
                     x = samples[size_t(toneStart + n)];
        ss += s * s, sc += s * c, cc += c * c, xs += x * s, xc += x * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    ToneFit fit{std::hypot(a, b), std::atan2(b, a), 0};
    for (int64_t n = from; n < from + count; ++n)
        fit.worst =
            std::max(fit.worst, std::fabs(samples[size_t(toneStart + n)] -
                                          (a * std::sin(w * double(n)) + b * std::cos(w * double(n)))));
    return fit;
}

// What a way to the air must keep (the card plays PCM as it is; the stream's AAC changes the tone a little).
struct Exactness {
    const char *where;
    double worstSample; // a sample off the tone's fit
    double phaseStep;   // radians: a tenth of a sample is 0.006
};

// The tone of T1 and T2 (four seconds from T1's first picture's sample on)
// runs on without a gap or a step: in 20 ms windows its level stays, its
// phase keeps to the first window's and no sample leaves the fit.
void expectUnbrokenTone(const Air &air, const Exactness &exactness, double *firstPhase) {
    const auto first = std::find_if(air.pictures.begin(), air.pictures.end(), [](const AiredPicture &p) {
        return (p.code / 64 == T1 || p.code / 64 == T2) && p.code % 64 < kClipFrames;
    });
    ASSERT_NE(first, air.pictures.end()) << "no picture of the tone clips aired";
    const int64_t clipSamples = int64_t(kClipFrames) * kFrameSamples;
    const double startSample = air.sound.sampleAt(first->time) -
                               double((first->code / 64 - T1) * clipSamples) -
                               double((first->code % 64) * kFrameSamples);
    const auto toneStart = int64_t(std::llround(startSample));
    ASSERT_GE(toneStart, 0);
    ASSERT_LE(size_t(toneStart + 2 * clipSamples), air.sound.samples.size())
        << "the sound ends before the tone";
    const int64_t window = kSampleRate / 50;
    const ToneFit reference = fitTone(air.sound.samples, toneStart, window / 2, window);
    // The start's fraction of a sample shows as phase: 2 pi 440 / 48000 a sample.
    *firstPhase = reference.phase - 2 * M_PI * kToneHz / kSampleRate * (double(toneStart) - startSample);
    int reported = 0;
    for (int64_t from = window / 2; from + window <= 2 * clipSamples - window / 2 && reported < 5;
         from += window / 2) {
        const ToneFit fit = fitTone(air.sound.samples, toneStart, from, window);
        const double step = std::remainder(fit.phase - reference.phase, 2 * M_PI);
        const bool broken = std::fabs(fit.level - kToneLevel) > kToneLevel / 20 ||
                            std::fabs(step) > exactness.phaseStep || fit.worst > exactness.worstSample;
        if (!broken) continue;
        ++reported;
        ADD_FAILURE() << exactness.where << ": the tone breaks "
                      << double(from - clipSamples) * 1000 / kSampleRate << " ms from the cut: level "
                      << fit.level << ", phase step " << step << " rad, a sample " << fit.worst << " off";
    }
}

// Every flash heard with its picture within 2 ms, by one offset for every
// clip (within 1 ms); three of the four flashes at least aired (a busy
// machine may drop a late picture); the tone unbroken across the cut.
void expectInSync(const Air &air, const Exactness &exactness, std::vector<double> *delays,
                  double *tonePhase) {
    SCOPED_TRACE(exactness.where);
    *delays = beepDelays(air);
    EXPECT_GE(delays->size(), 3u) << "flashes that aired with their beep";
    for (double delay : *delays)
        EXPECT_NEAR(delay, 0.0, 2.0) << "ms from a flash to its beep";
    if (!delays->empty())
        EXPECT_LE(*std::max_element(delays->begin(), delays->end()) -
                      *std::min_element(delays->begin(), delays->end()),
                  1.0)
            << "the same offset for every clip";
    expectUnbrokenTone(air, exactness, tonePhase);
}

std::string listed(const std::vector<double> &values) {
    std::string text;
    for (double value : values)
        text += (text.empty() ? "" : " ") + std::to_string(value);
    return text;
}

class BroadcastRoadTest : public ChannelRoadTest {
  protected:
    void TearDown() override {
        ChannelRoadTest::TearDown();
        counters.clear(); // their reading threads fill the card's pictures
    }
    CardPictures card;
};

TEST_F(BroadcastRoadTest, SoundGoesOutWithItsPicturesOnTheCardAndTheStreamAndCutsSpliceItSampleForSample) {
    SKIP_REAL_TIME_STREAMING_UNDER_SANITIZERS();
    if (!kCardShowsPicturesInRealTime)
        GTEST_SKIP() << "the engine cannot show the card's pictures in real time here";
    std::vector<ClipRequest> requests;
    for (int clip = 0; clip < kClips; ++clip)
        requests.push_back(clipRequest(clip));
    std::string error;
    const std::optional<std::vector<std::string>> clips = makeClips(media, requests, kWidth, kHeight, &error);
    ASSERT_TRUE(clips) << error;
    cardRecording = {folder.file("card-times"), folder.file("card-sound"), 256};
    const uint16_t enginePort = freeLoopbackPort();
    startEngine(engines[0], enginePort, roots.userRoot(), card.inspector());
    ChannelSetup made = setup(enginePort);
    const std::string stream = folder.file("air.ts");
    made.streaming = streamingTo(stream);
    startChannel(made);
    waitForAir();
    ASSERT_TRUE(runMainUntil([&] { return streamTimeZero(roots.userRoot()).has_value(); }, kStartupSeconds));
    const ZUVProjectContainer::Ptr playlist = insert(*clips, 4);
    ASSERT_TRUE(playlist);
    const std::vector<std::string> ids = ChannelClient::playIds(*playlist);
    ASSERT_EQ(ids.size(), clips->size());
    ASSERT_TRUE(runMainUntil([&] { return reported("finishedNode", ids.back()); }, kPlaySeconds));
    // The stream's pictures and sound pass the streaming library's queues
    // into the file: until it holds a picture after S2's last, and its sound.
    std::optional<Air> onStream;
    ASSERT_TRUE(runMainUntil(
        [&] {
            onStream = airOfStream(stream, &error);
            if (!onStream) return false;
            const auto last =
                std::find_if(onStream->pictures.begin(), onStream->pictures.end(),
                             [](const AiredPicture &p) { return p.code == codeOf(S2, kClipFrames - 1); });
            return last != onStream->pictures.end() && last + 1 != onStream->pictures.end() &&
                   onStream->sound.sampleAt(last[1].time) < double(onStream->sound.samples.size());
        },
        kPlaySeconds))
        << error;
    Air onCard;
    std::vector<zuv::devices::OutputFrameTime> times;
    ASSERT_TRUE(zuv::devices::readOutputFrameTimes(cardRecording.frameTimes, times));
    onCard.pictures = card.timed(times);
    zuv::AudioRecording recording;
    ASSERT_TRUE(zuv::readAudioRecording(cardRecording.sound, recording));
    EXPECT_EQ(recording.header.sampleRate, uint32_t(kSampleRate));
    onCard.sound = soundOfRecording(recording);

    EXPECT_EQ(onStream->sound.breaks, 0) << "the stream's sound runs without a break";

    std::vector<double> cardDelays, streamDelays;
    double cardPhase = 0, streamPhase = 0;
    expectInSync(onCard, {"the card", 2e-4, 0.006}, &cardDelays, &cardPhase);
    expectInSync(*onStream, {"the stream", 0.01, 0.03}, &streamDelays, &streamPhase);
    // On the card the tone begins with T1's first picture: at the sample its
    // time falls on, rounded to a whole sample (the engine reads the card's
    // clock and the monotonic clock a few microseconds apart).
    const double samplePhase = 2 * M_PI * kToneHz / kSampleRate;
    EXPECT_NEAR(cardPhase / samplePhase, 0.0, 1.0) << "samples from T1's first picture to its tone";
    RecordProperty("cardBeepDelaysMs", listed(cardDelays));
    RecordProperty("streamBeepDelaysMs", listed(streamDelays));
    RecordProperty("streamToneSamplesFromItsPicture", std::to_string(streamPhase / samplePhase));
}

} // namespace
