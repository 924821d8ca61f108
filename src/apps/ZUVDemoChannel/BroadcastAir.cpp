/*
 * Builds the four test clips with their bar codes, flashes, beeps and tone, then measures what
 * aired from them. A clip's picture and sound are written as filter expressions; readPicture later
 * recovers code and flash from the decoded luma. Two paths lead to an Air's content: CardPictures
 * with soundOfRecording for the card, and airOfStream for the stream. Both give times in seconds
 * and the sound's first channel, so the measurements are the same for either. They join picture
 * and sound through Sound::sampleAt, so the picture times and the sound's first time must come
 * from one clock.
 */
#include "apps/ZUVDemoChannel/BroadcastAir.h"

#include "platform/devices/ZUVOutputDevice.h"
#include "platform/media/ZUVAudioOutputUnit.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace zuv::demo::air {

namespace {

// A clip's bar code: eight bars across the middle band, bit 7 at the left,
// white for 1, of clip * 64 + the frame number (what frameIndexOf2vuy reads
// at the middle row).
constexpr int kBarsTop = kHeight / 2 - 48, kBarsHeight = 96;
// The string begins with a comma because it is appended to an earlier filter. The filter's n
// counts the clip's frames from 0, so the code rises by one a frame: T2's frame 5 is 2 * 64 + 5 =
// 133, binary 10000101, and lights the first, sixth and eighth bars from the left. The highest
// code in use, 3 * 64 + 49 = 241, still fits the eight bars.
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
    // The quotes keep the commas inside the expression, as in gte(n,23040), from being taken for
    // the end of the filter; the bar separates the two channels.
    return "aevalsrc=exprs='" + expression + "|" + expression + "':s=" + std::to_string(kSampleRate) + ":c=stereo";
}

// The bar code and the flash of a picture from its luma (one byte a pixel, step bytes apart).
AiredPicture readPicture(const uint8_t *luma, size_t rowBytes, size_t step, int width, int height) {
    // One pixel is read at the centre of each bar, which keeps the reading clear of edges blurred
    // by coding. At a width of 720 the bars are 90 wide and the pixels are at x = 45, 135 and so
    // on. The threshold of 128 lies between the tone clips' dark grey and white.
    AiredPicture picture;
    const uint8_t *middle = luma + rowBytes * size_t(height / 2);
    picture.code = 0;
    for (int bit = 7; bit >= 0; --bit) {
        const int x = (7 - bit) * width / 8 + width / 16;
        if (middle[size_t(x) * step] >= 128) picture.code |= 1 << bit;
    }
    // The flash is judged by the mean of a coarse grid that stays 16 pixels off the borders of the
    // flash area. At 720 by 576 it takes 21 rows of 43 pixels and ends above the bar code, whose
    // white bars would otherwise raise the mean.
    uint64_t sum = 0, count = 0;
    for (int y = 16; y < kFlashRows * height / kHeight - 16; y += 8)
        for (int x = 16; x < width - 16; x += 16, ++count)
            sum += luma[rowBytes * size_t(y) + size_t(x) * step];
    // A picture too small for the grid gives a count of 0, which must not be divided by, and has
    // no flash.
    picture.flash = count && sum / count > 180;
    return picture;
}

// The tone of a window fitted as level * sin(2 pi 440 n / 48000 + phase), n
// counted from the tone's first sample, and the largest sample off the fit.
struct ToneFit {
    double level = 0, phase = 0, worst = 0;
};
// A least squares fit of a * sin + b * cos, whose level is hypot(a, b) and phase atan2(b, a). The
// cross sum sc is needed because a 20 ms window holds 8.8 cycles, not a whole number, so sine and
// cosine are not quite independent there. As n counts from the tone's start and not from the
// window's, the phases of different windows can be compared directly. The caller must make sure
// that the window lies within the samples.
ToneFit fitTone(const std::vector<float> &samples, int64_t toneStart, int64_t from, int64_t count) {
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
    const double w = 2 * M_PI * kToneHz / kSampleRate;
    for (int64_t n = from; n < from + count; ++n) {
        const double s = std::sin(w * double(n)), c = std::cos(w * double(n)), x = samples[size_t(toneStart + n)];
        ss += s * s, sc += s * c, cc += c * c, xs += x * s, xc += x * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    ToneFit fit{std::hypot(a, b), std::atan2(b, a), 0};
    for (int64_t n = from; n < from + count; ++n)
        fit.worst = std::max(fit.worst, std::fabs(samples[size_t(toneStart + n)] -
                                                  (a * std::sin(w * double(n)) + b * std::cos(w * double(n)))));
    return fit;
}

// Frame numbers from 50 to 63 fit the code but belong to no clip, so a misread picture with such a
// number is not taken for a tone.
bool isToneClip(int code) { return (code / 64 == T1 || code / 64 == T2) && code % 64 < kClipFrames; }

// One play of T1 and T2 from its first picture that aired.
ToneRun toneRun(const Air &air, const AiredPicture &first, const Exactness &exactness) {
    // The first picture seen need not be T1's frame 0: its code tells how far into the tone it is.
    // Code 69 is T1's frame 5, so the tone began 5 * 1920 = 9600 samples earlier; code 128 is T2's
    // frame 0, 96000 samples after the start.
    ToneRun run;
    const int64_t clipSamples = int64_t(kClipFrames) * kFrameSamples;
    const double startSample = air.sound.sampleAt(first.time) - double((first.code / 64 - T1) * clipSamples) -
                               double((first.code % 64) * kFrameSamples);
    const auto toneStart = int64_t(std::llround(startSample));
    // This test must come before the next one, where a negative start would turn into a huge
    // unsigned number.
    if (toneStart < 0) {
        run.error = "the tone begins before the sound";
        return run;
    }
    if (size_t(toneStart + 2 * clipSamples) > air.sound.samples.size()) {
        run.error = "the sound ends before the tone";
        return run;
    }
    // 960 samples. The reference window begins half a window into the tone, so that the switch
    // from the clip before does not disturb the phase the other windows are held against.
    const int64_t window = kSampleRate / 50;
    const ToneFit reference = fitTone(air.sound.samples, toneStart, window / 2, window);
    // The start's fraction of a sample shows as phase: 2 pi 440 / 48000 a sample.
    run.firstPhase = reference.phase - 2 * M_PI * kToneHz / kSampleRate * (double(toneStart) - startSample);
    // The windows overlap by half, so a click at the edge of one lies in the middle of another.
    // They stop half a window before T2's end for the same reason as at the start.
    for (int64_t from = window / 2; from + window <= 2 * clipSamples - window / 2; from += window / 2) {
        const ToneFit fit = fitTone(air.sound.samples, toneStart, from, window);
        // The remainder folds the difference into -pi to pi: phases of 3.1 and -3.1 are 0.083
        // apart, not 6.2.
        const double step = std::remainder(fit.phase - reference.phase, 2 * M_PI);
        // The level may be off by a twentieth, 0.095 to 0.105 for a tone of 0.1. A break's place
        // is its window's start relative to the cut, so it is negative within T1: the first window
        // gives -1990 ms.
        if (std::fabs(fit.level - kToneLevel) > kToneLevel / 20 || std::fabs(step) > exactness.phaseStep ||
            fit.worst > exactness.worstSample)
            run.breaks.push_back({double(from - clipSamples) * 1000 / kSampleRate, fit.level, step, fit.worst});
    }
    return run;
}

} // namespace

// The clip indexes the names unchecked and must be one of the four. Its length is 50 frames at 25
// a second, hence 2.
ClipRequest clipRequest(int clip) {
    static const char *const names[kClips] = {"S1", "T1", "T2", "S2"};
    ClipRequest request{names[clip], "color", kClipFrames / 25, {}, {}};
    if (isSyncClip(clip)) {
        // The leading 0 lets every term be added with a plus sign. The flash expression becomes
        // 0+eq(n,12)+eq(n,37), where n counts frames; in the beep expression n counts samples, and
        // frame 12 opens the gate from 23040 up to, but not including, 24960.
        std::string flashes = "0", beeps = "0";
        for (int frame : kFlashFrames) {
            flashes += "+eq(n," + std::to_string(frame) + ")";
            const int first = frame * kFrameSamples;
            beeps += "+gte(n," + std::to_string(first) + ")*lt(n," + std::to_string(first + kBeepSamples) + ")";
        }
        request.filters = "drawbox=x=0:y=0:w=iw:h=" + std::to_string(kFlashRows) + ":color=white:t=fill:enable='" +
                          flashes + "'" + barCode(clip);
        // The sine runs on through the clip and the gate of 0 or 1 cuts the beeps out of it. At 48
        // samples a cycle both beeps begin on a whole cycle (23040 / 48 = 480), so they start at
        // zero and rise. Moving a flash frame keeps this, as a frame holds 40 cycles.
        request.sound = soundOf(std::to_string(kBeepLevel) + "*sin(2*PI*1000*n/" + std::to_string(kSampleRate) +
                                ")*(" + beeps + ")");
    } else {
        // The tone begins at phase 0 in both clips, and a clip holds 2 * 440 = 880 whole cycles,
        // so T2 carries on T1's wave without a step. toneRun relies on this when it fits one phase
        // across the cut; a tone or clip length without whole cycles would show as a break.
        request.filters = "drawbox=x=0:y=0:w=iw:h=ih:color=0x404040:t=fill" + barCode(clip);
        request.sound = soundOf(std::to_string(kToneLevel) + "*sin(2*PI*" + std::to_string(int(kToneHz)) + "*n/" +
                                std::to_string(kSampleRate) + ")");
    }
    return request;
}

// The function returned keeps a pointer to this object, which must outlive it. The picture is
// measured before the lock is taken, so timed waits only for the map's update. A second frame with
// the same index replaces the first.
FrameCounter::Inspector CardPictures::inspector() {
    return [this](const zuv::devices::OutputFrameHeader &header, const std::vector<uint8_t> &pixels) {
        if (header.height <= 0) return;
        // '2vuy' has its luma in every second byte; in 32-bit ARGB green stands for it (the pictures are grey).
        const bool yuv = header.codec == 0x32767579;
        const AiredPicture picture = readPicture(pixels.data() + (yuv ? 1 : 2), pixels.size() / size_t(header.height),
                                                 yuv ? 2 : 4, header.width, header.height);
        std::lock_guard lock(mutex_);
        byIndex_[header.index] = picture;
    };
}

// The result follows the order of the times given. A time whose frame was never inspected is left
// out, so such a frame shows up as a hole.
std::vector<AiredPicture> CardPictures::timed(const std::vector<zuv::devices::OutputFrameTime> &times) const {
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

// The samples are interleaved, so stepping by the channel count picks out the first channel.
Sound soundOfRecording(const zuv::AudioRecording &recording) {
    Sound sound;
    sound.firstSampleTime = double(recording.header.firstSampleHostTime) / 1e9;
    sound.samples.reserve(recording.frames());
    for (size_t i = 0; i < recording.frames(); ++i) sound.samples.push_back(recording.samples[i * recording.header.channels]);
    return sound;
}

// Reads the whole file into memory in one pass. The error pointer is written without a test and
// must not be null.
std::optional<Air> airOfStream(const std::string &path, std::string *error) {
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(format, nullptr) < 0) {
        *error = "FFmpeg cannot read " + path;
        avformat_close_input(&format);
        return std::nullopt;
    }
    // Frees its codec context on every way out of the function, the early returns included.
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
        // Freeing also sets the pointer to null, so the test after the loop covers both a missing
        // stream and one that cannot be opened.
        if (avcodec_open2(decoder->codec, nullptr, nullptr) < 0) avcodec_free_context(&decoder->codec);
    }
    if (!video.codec || !audio.codec) {
        *error = "the stream lacks a picture or a sound FFmpeg can decode";
        avformat_close_input(&format);
        return std::nullopt;
    }
    Air air;
    air.sampleAspectNum = format->streams[videoIndex]->codecpar->sample_aspect_ratio.num;
    air.sampleAspectDen = format->streams[videoIndex]->codecpar->sample_aspect_ratio.den;
    double soundEnd = -1;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    // A packet may yield no frame or several, so the decoder is emptied after each one. That also
    // leaves it room for the next packet.
    const auto take = [&](Decoder &decoder) {
        while (avcodec_receive_frame(decoder.codec, frame) == 0) {
            const double time = double(frame->best_effort_timestamp) * av_q2d(decoder.timeBase);
            if (&decoder == &video) {
                AiredPicture picture =
                    readPicture(frame->data[0], size_t(frame->linesize[0]), 1, frame->width, frame->height);
                picture.time = time;
                picture.key = frame->key_frame != 0;
                air.pictures.push_back(picture);
            } else if (frame->format == AV_SAMPLE_FMT_FLTP) {
                // A negative soundEnd means that no sound has come yet. Later frames must begin
                // within one sample of the last one's end, which leaves room for rounded time
                // stamps. Samples are appended without filling a gap, so breaks also tells that
                // positions after it no longer match the times.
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
    // An empty packet tells the decoder that the stream has ended, and it hands out the frames it
    // still holds back. Without this the last pictures would be missing.
    for (Decoder *decoder : {&video, &audio}) {
        avcodec_send_packet(decoder->codec, nullptr);
        take(*decoder);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&format);
    return air;
}

// A flash without a beep in reach adds nothing, so the result can be shorter than the number of
// flashes aired; a caller that needs every beep must compare the counts.
std::vector<double> beepDelays(const Air &air) {
    std::vector<double> delays;
    for (const AiredPicture &picture : air.pictures) {
        const int clip = picture.code / 64, frame = picture.code % 64;
        if (!picture.flash || !isSyncClip(clip) ||
            std::find(std::begin(kFlashFrames), std::end(kFlashFrames), frame) == std::end(kFlashFrames))
            continue;
        const double expected = air.sound.sampleAt(picture.time);
        // 4800 samples to either side. The limit at 0 comes before the conversion, since a
        // negative number has no valid unsigned value. A beep that comes before its picture gives
        // a negative delay.
        const auto from = size_t(std::max(0.0, expected - 0.1 * kSampleRate));
        const auto to = std::min(air.sound.samples.size(), size_t(std::max(0.0, expected + 0.1 * kSampleRate)));
        for (size_t i = from; i < to; ++i)
            if (std::fabs(air.sound.samples[i]) >= kBeepLevel / 2) {
                delays.push_back((double(i) - expected) * 1000 / kSampleRate);
                break;
            }
    }
    return delays;
}

// A play begins at a tone picture that follows a picture of another kind, or at the very first
// one. The change from T1 to T2 therefore starts no new run.
std::vector<ToneRun> toneRuns(const Air &air, const Exactness &exactness) {
    std::vector<ToneRun> runs;
    for (size_t i = 0; i < air.pictures.size(); ++i)
        if (isToneClip(air.pictures[i].code) && (i == 0 || !isToneClip(air.pictures[i - 1].code)))
            runs.push_back(toneRun(air, air.pictures[i], exactness));
    return runs;
}

// A frame lasts 0.04 s, so steps above 0.06 s count. One lost picture makes a step of 0.08 s, and
// that whole step is what longestSeconds reports, not just the time missing.
Holes pictureHoles(const Air &air) {
    Holes holes;
    const double frame = double(kFrameSamples) / kSampleRate;
    for (size_t i = 1; i < air.pictures.size(); ++i) {
        const double step = air.pictures[i].time - air.pictures[i - 1].time;
        if (step <= 1.5 * frame) continue;
        ++holes.count;
        holes.longestSeconds = std::max(holes.longestSeconds, step);
    }
    return holes;
}

// Counts decoded pictures, not time: key frames at pictures 0, 12 and 24 give 12 and 12. Pictures
// before the first key frame and after the last are not counted, and fewer than two key frames
// give an empty list.
std::vector<int> keyFrameIntervals(const Air &air) {
    std::vector<int> intervals;
    std::optional<size_t> last;
    for (size_t i = 0; i < air.pictures.size(); ++i) {
        if (!air.pictures[i].key) continue;
        if (last) intervals.push_back(int(i - *last));
        last = i;
    }
    return intervals;
}

} // namespace zuv::demo::air
