/*
 * Decodes a 16-bit PCM WAVE resource into the samples of its first channel and plays them through
 * a render callback. play() parses the file, opens the built-in output, starts it and only then
 * stores the unit in gPlaying, where a timer or the next sound ends it. The callback shares
 * ownership of the samples, so they outlive play(). The frame counter is atomic and the name is
 * locked, so both can be read while a sound runs.
 */
#include "apps/Dravik/AutomatorSound.h"

#include "platform/media/ZUVAudioDevices.h"
#include "platform/media/ZUVAudioOutputUnit.h"
#include "platform/base/ZUVBundle.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVFileIO.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

struct Playing {
    std::unique_ptr<zuv::AudioOutputUnit> unit;
    uint64_t number = 0; // which sound the unit plays (an address may come back for a later unit)
};

std::mutex gMutex; // the name below; the unit is changed on the main thread only
std::string gLastPlayed;
std::atomic<uint64_t> gFramesPlayed{0};
Playing gPlaying;

// Starts at the highest byte and shifts down: 10 00 00 00 gives 16. The caller makes sure that
// four bytes are there.
uint32_t little32(const std::string &bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | uint8_t(bytes[at + size_t(i)]);
    return value;
}

uint16_t little16(const std::string &bytes, size_t at) {
    return uint16_t(uint8_t(bytes[at]) | (uint8_t(bytes[at + 1]) << 8));
}

} // namespace

// Walks the chunks in file order, so "fmt " has to come before "data". The outputs are written
// only on success.
bool AutomatorSound::readWave(const std::string &path, std::vector<int16_t> *samples, double *rate) {
    const std::optional<std::string> bytes = zuv::readFileBytes(path);
    if (!bytes || bytes->size() < 12 || bytes->compare(0, 4, "RIFF") != 0 || bytes->compare(8, 4, "WAVE") != 0)
        return false;
    uint16_t channels = 0, bits = 0;
    uint32_t sampleRate = 0;
    for (size_t at = 12; at + 8 <= bytes->size();) {
        const std::string id = bytes->substr(at, 4);
        const uint32_t size = little32(*bytes, at + 4);
        const size_t body = at + 8;
        // Compared with what is left rather than added to the position, so a huge size cannot
        // wrap; a chunk cut short rejects the file.
        if (size > bytes->size() - body) return false;
        if (id == "fmt " && size >= 16) {
            if (little16(*bytes, body) != 1) return false; // PCM only
            channels = little16(*bytes, body + 2);
            sampleRate = little32(*bytes, body + 4);
            bits = little16(*bytes, body + 14);
        } else if (id == "data") {
            if (channels == 0 || bits != 16 || sampleRate == 0) return false;
            // Rounds down, so a partial last frame is dropped: 10 bytes of stereo, 4 per frame,
            // give 2 frames.
            const size_t frames = size / (2u * channels);
            samples->resize(frames);
            for (size_t i = 0; i < frames; ++i)
                (*samples)[i] = int16_t(little16(*bytes, body + i * 2u * channels));
            *rate = sampleRate;
            return true;
        }
        // Chunks are padded to an even length: a size of 5 moves on by 6.
        at = body + size + (size & 1);
    }
    return false;
}

bool AutomatorSound::play(const std::string &name) {
    std::shared_ptr<zuv::Bundle> bundle = zuv::Bundle::main();
    const std::string path = bundle ? bundle->pathForResource(name, "wav") : std::string();
    auto samples = std::make_shared<std::vector<int16_t>>();
    double rate = 0;
    if (path.empty() || !readWave(path, samples.get(), &rate)) {
        ZUVCSLogLevel(kZUVLogError, "The sound %s is missing from the bundle or is no 16-bit PCM file", name.c_str());
        return false;
    }
    gPlaying.unit.reset(); // one sound at a time
    std::optional<zuv::AudioDeviceInfo> output;
    // With several built-in outputs the last one listed wins.
    for (const zuv::AudioDeviceInfo &device : zuv::AudioDevices::all())
        if (device.builtInOutput) output = device;
    std::string error;
    std::unique_ptr<zuv::AudioOutputUnit> unit = output ? zuv::AudioOutputUnit::open(output->id, &error) : nullptr;
    if (!unit) {
        ZUVCSLogLevel(kZUVLogWarning, "No audio output plays the sound %s: %s", name.c_str(),
                      output ? error.c_str() : "no built-in output");
        return false;
    }
    // The device's own format (32-bit float, one buffer per channel) at the file's rate, every channel the same.
    ZUVAudioStreamDescription format = unit->deviceFormat();
    format.sampleRate = rate;
    unit->setStreamFormat(format);
    gFramesPlayed = 0;
    // The lambda keeps its own position in next. With 1000 samples and calls of 512 frames it
    // hands out 512, then 488 and 24 zeros, then only silence, which is not counted.
    unit->setRenderCallback([samples, next = size_t(0)](const zuv::AudioTimeStamp &, uint32_t frames,
                                                        ZUVAudioBufferList *data) mutable {
        const size_t count = std::min<size_t>(frames, samples->size() - next);
        for (uint32_t b = 0; b < data->numberBuffers; ++b) {
            auto *out = static_cast<float *>(data->buffers[b].data);
            for (size_t i = 0; i < frames; ++i)
                out[i] = i < count ? (*samples)[next + i] / 32768.0f : 0.0f;
        }
        next += count;
        gFramesPlayed += count;
    });
    if (!unit->start(&error)) {
        ZUVCSLogLevel(kZUVLogWarning, "The sound %s does not play: %s", name.c_str(), error.c_str());
        return false;
    }
    {
        std::lock_guard guard(gMutex);
        gLastPlayed = name;
    }
    // It stops once its sound and the device's delay have passed, or at the next sound.
    gPlaying.unit = std::move(unit);
    // Sound 3's timer firing during sound 4 finds another number and leaves the newer unit alone.
    const uint64_t number = ++gPlaying.number;
    // 22050 samples at 44100 Hz last 500 ms, so the unit is dropped after 1000 ms.
    QTimer::singleShot(int(samples->size() * 1000 / rate) + 500, QCoreApplication::instance(), [number] {
        if (gPlaying.number == number) gPlaying.unit.reset();
    });
    return true;
}

std::string AutomatorSound::lastPlayed() {
    std::lock_guard guard(gMutex);
    return gLastPlayed;
}

uint64_t AutomatorSound::framesPlayed() {
    return gFramesPlayed;
}
