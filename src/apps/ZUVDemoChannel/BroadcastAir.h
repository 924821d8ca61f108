// The air measured as a broadcaster measures it, for the broadcast road test
// and the long run under load: every picture carries its clip and frame
// number as a bar code, the sync clips flash white with a 40 ms 1 kHz beep
// from the flash frame's first sample on, the tone clips hold 440 Hz at
// -20 dBFS. S1 T1 T2 S2 play back to back; what aired is read from the
// simulated card (its frames, their times on air, the sound of its audio
// device) and from the stream (MPEG-TS read back with FFmpeg's libraries).
#pragma once

#include "apps/ZUVDemoChannel/DemoRoad.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zuv {
struct AudioRecording;
namespace devices {
struct OutputFrameTime;
}
} // namespace zuv

namespace zuv::demo::air {

constexpr int kWidth = 720, kHeight = 576;
constexpr int kSampleRate = 48000, kFrameSamples = 1920;
constexpr int kClipFrames = 50;
constexpr int kFlashFrames[] = {12, 37};    // of a sync clip
constexpr int kBeepSamples = kFrameSamples; // 40 ms
constexpr double kBeepLevel = 0.5, kToneLevel = 0.1, kToneHz = 440;
// The clips in their order on the air: the bar code's clip number is the index.
enum Clip { S1, T1, T2, S2, kClips };
inline bool isSyncClip(int clip) { return clip == S1 || clip == S2; }
// A picture's bar code: clip * 64 + its frame number.
inline int codeOf(int clip, int frame) { return clip * 64 + frame; }

// The clip at its place on the air: black with the flashes and beeps, or grey with the tone.
ClipRequest clipRequest(int clip);

// A picture that aired: when (seconds on the output's clock), its bar code,
// whether it flashed, and on the stream whether it was a key frame.
struct AiredPicture {
    double time = 0;
    int code = -1;
    bool flash = false;
    bool key = false;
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
    // The stream's sample aspect ratio as its video stream signals it (0:1 when it does not).
    int sampleAspectNum = 0, sampleAspectDen = 1;
};

// The card's frames as its pipe delivers them, by their index.
class CardPictures {
  public:
    FrameCounter::Inspector inspector();
    // With the times the card's frame-times file gives them.
    std::vector<AiredPicture> timed(const std::vector<zuv::devices::OutputFrameTime> &times) const;

  private:
    mutable std::mutex mutex_;
    std::map<uint32_t, AiredPicture> byIndex_;
};

// The first channel of the card's audio recording.
Sound soundOfRecording(const zuv::AudioRecording &recording);
// The stream as FFmpeg's libraries read it: every picture at its
// presentation time, the first channel of the sound from its first time
// stamp; none with *error set when they cannot read it.
std::optional<Air> airOfStream(const std::string &path, std::string *error);

// How late each flash's beep is heard, in milliseconds: from its picture's
// time to the first sample at half the beep's level (a twelfth of a cycle,
// 0.08 ms, into the beep) within 100 ms of it.
std::vector<double> beepDelays(const Air &air);

// What a way to the air must keep (the card plays PCM as it is; the stream's AAC changes the tone a little).
struct Exactness {
    const char *where;
    double worstSample; // a sample off the tone's fit
    double phaseStep;   // radians: a tenth of a sample is 0.006
};
// A 20 ms window of the tone that left its fit: where, from the cut from T1 to T2.
struct ToneBreak {
    double msFromCut = 0;
    double level = 0, phaseStep = 0, worstSample = 0;
};
// One play of T1 and T2 on the air: its tone's phase at T1's first picture
// (a fraction of a sample shows there), and its breaks; error says why it
// could not be measured (its sound did not air whole).
struct ToneRun {
    double firstPhase = 0;
    std::vector<ToneBreak> breaks;
    std::string error;
};
// Every play of T1 and T2 on the air, each over four seconds from T1's first
// picture's sample on: in 20 ms windows its level stays, its phase keeps to
// the first window's and no sample leaves the fit.
std::vector<ToneRun> toneRuns(const Air &air, const Exactness &exactness);

// The pictures of the air one after the other: the steps between them longer than a frame and a half.
struct Holes {
    int count = 0;
    double longestSeconds = 0;
};
Holes pictureHoles(const Air &air);
// The pictures from each key frame to the next.
std::vector<int> keyFrameIntervals(const Air &air);

} // namespace zuv::demo::air
