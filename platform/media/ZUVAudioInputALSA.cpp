// ALSA PCM devices: the list of the machine's devices and the capture side
// of audio input. A device ID is (card << 8 | device) + 1;
// capture runs through the "plughw" plug-in, which hands out 32-bit float
// non-interleaved samples whatever the hardware records.
#include "platform/media/ZUVAudioInputPrv.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace zuv {

namespace {

constexpr double kPreferredRate = 48000.0;
constexpr snd_pcm_uframes_t kPeriodFrames = 512;

AudioDeviceID idOf(int card, int device) { return AudioDeviceID((card << 8) | device) + 1; }
int cardOf(AudioDeviceID id) { return int((id - 1) >> 8); }
int deviceOf(AudioDeviceID id) { return int((id - 1) & 0xFF); }

std::string hwName(const char *plugin, int card, int device) {
    return std::string(plugin) + ":" + std::to_string(card) + "," + std::to_string(device);
}

// Channel count (maximum) and a sample rate of one direction; false when the direction cannot be opened.
bool probe(int card, int device, snd_pcm_stream_t stream, uint32_t *channels, double *rate) {
    snd_pcm_t *pcm = nullptr;
    if (snd_pcm_open(&pcm, hwName("hw", card, device).c_str(), stream, SND_PCM_NONBLOCK) < 0) return false;
    snd_pcm_hw_params_t *params;
    snd_pcm_hw_params_alloca(&params);
    bool ok = snd_pcm_hw_params_any(pcm, params) >= 0;
    unsigned int maxChannels = 0;
    if (ok) ok = snd_pcm_hw_params_get_channels_max(params, &maxChannels) >= 0;
    if (ok && rate) {
        unsigned int r = unsigned(kPreferredRate);
        if (snd_pcm_hw_params_test_rate(pcm, params, r, 0) != 0) {
            int dir = 0;
            snd_pcm_hw_params_get_rate_max(params, &r, &dir);
        }
        *rate = r;
    }
    snd_pcm_close(pcm);
    if (ok) *channels = maxChannels;
    return ok;
}

// A device that opens in at least one direction.
std::optional<AudioDeviceInfo> describe(int card, int device) {
    AudioDeviceInfo info;
    info.id = idOf(card, device);
    const bool records = probe(card, device, SND_PCM_STREAM_CAPTURE, &info.inputChannels, &info.nominalSampleRate);
    double playbackRate = 0;
    const bool plays = probe(card, device, SND_PCM_STREAM_PLAYBACK, &info.outputChannels, &playbackRate);
    if (!records && !plays) return std::nullopt;
    if (!records) info.nominalSampleRate = playbackRate;
    char *cardName = nullptr;
    if (snd_card_get_name(card, &cardName) == 0 && cardName) {
        info.name = cardName;
        free(cardName);
    } else {
        info.name = hwName("hw", card, device);
    }
    if (device > 0) info.name += " (" + std::to_string(device) + ")";
    std::string cardID = std::to_string(card);
    snd_ctl_t *ctl = nullptr;
    if (snd_ctl_open(&ctl, ("hw:" + std::to_string(card)).c_str(), 0) >= 0) {
        snd_ctl_card_info_t *cardInfo;
        snd_ctl_card_info_alloca(&cardInfo);
        if (snd_ctl_card_info(ctl, cardInfo) >= 0) cardID = snd_ctl_card_info_get_id(cardInfo);
        snd_ctl_close(ctl);
    }
    info.uid = "hw:CARD=" + cardID + ",DEV=" + std::to_string(device);
    return info;
}

class AlsaBackend : public AudioDeviceBackend {
  public:
    explicit AlsaBackend(AudioDeviceInfo info) : info_(std::move(info)) {}
    ~AlsaBackend() override { stopCapture(); }

    AudioDeviceInfo info() const override { return info_; }
    uint32_t bufferFrames() const override { return uint32_t(kPeriodFrames); }

    bool attach(const Callback &callback, std::string *error) override {
        {
            std::lock_guard lock(mutex_);
            callbacks_.push_back(callback);
            if (thread_.joinable()) return true;
        }
        snd_pcm_t *pcm = openCapture(error);
        if (!pcm) {
            std::lock_guard lock(mutex_);
            callbacks_.erase(std::remove(callbacks_.begin(), callbacks_.end(), callback), callbacks_.end());
            return false;
        }
        stopping_ = false;
        thread_ = std::thread([this, pcm] { capture(pcm); });
        return true;
    }

    void detach(const Callback &callback) override {
        bool last;
        {
            std::unique_lock deliver(deliverMutex_, std::defer_lock);
            if (std::this_thread::get_id() != thread_.get_id()) deliver.lock();
            std::lock_guard lock(mutex_);
            callbacks_.erase(std::remove(callbacks_.begin(), callbacks_.end(), callback), callbacks_.end());
            last = callbacks_.empty();
        }
        if (last && std::this_thread::get_id() != thread_.get_id()) stopCapture();
    }

  private:
    snd_pcm_t *openCapture(std::string *error) {
        snd_pcm_t *pcm = nullptr;
        int err = snd_pcm_open(&pcm, hwName("plughw", cardOf(info_.id), deviceOf(info_.id)).c_str(),
                               SND_PCM_STREAM_CAPTURE, 0);
        if (err >= 0)
            err = snd_pcm_set_params(pcm, SND_PCM_FORMAT_FLOAT, SND_PCM_ACCESS_RW_NONINTERLEAVED,
                                     info_.inputChannels, unsigned(info_.nominalSampleRate), 1, 100000);
        if (err < 0) {
            if (error) *error = std::string("audio capture: ") + snd_strerror(err);
            if (pcm) snd_pcm_close(pcm);
            return nullptr;
        }
        return pcm;
    }

    void stopCapture() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
    }

    void capture(snd_pcm_t *pcm) {
        const uint32_t channels = info_.inputChannels;
        std::vector<std::vector<float>> buffers(channels, std::vector<float>(kPeriodFrames));
        std::vector<void *> targets;
        std::vector<const float *> sources;
        for (auto &b : buffers) {
            targets.push_back(b.data());
            sources.push_back(b.data());
        }
        double sampleTime = 0;
        while (!stopping_) {
            snd_pcm_sframes_t got = snd_pcm_readn(pcm, targets.data(), kPeriodFrames);
            if (got < 0) {
                if (snd_pcm_recover(pcm, int(got), 1) < 0) break;
                continue;
            }
            // the first frame was recorded one buffer before now
            uint64_t host = audioHostTime() - uint64_t(double(got) * 1.0e9 / info_.nominalSampleRate);
            AudioTimeStamp stamp{sampleTime, host};
            // The units are read under the delivery lock: a unit detached
            // before it is taken gets nothing more.
            std::lock_guard deliver(deliverMutex_);
            std::vector<Callback> calls;
            {
                std::lock_guard lock(mutex_);
                calls = callbacks_;
            }
            for (const auto &call : calls) (*call)(stamp, sources.data(), channels, uint32_t(got));
            sampleTime += double(got);
        }
        snd_pcm_close(pcm);
    }

    const AudioDeviceInfo info_;
    std::mutex mutex_; // guards callbacks_
    std::mutex deliverMutex_;
    std::vector<Callback> callbacks_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace

int alsaDefaultOutputCard() {
    snd_pcm_t *pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return -1;
    snd_pcm_info_t *info;
    snd_pcm_info_alloca(&info);
    int card = snd_pcm_info(pcm, info) >= 0 ? snd_pcm_info_get_card(info) : -1;
    snd_pcm_close(pcm);
    return card;
}

std::vector<AudioDeviceInfo> alsaDevices(std::string *) {
    std::vector<AudioDeviceInfo> out;
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0) {
        snd_ctl_t *ctl = nullptr;
        if (snd_ctl_open(&ctl, ("hw:" + std::to_string(card)).c_str(), 0) < 0) continue;
        int device = -1;
        while (snd_ctl_pcm_next_device(ctl, &device) == 0 && device >= 0)
            if (auto info = describe(card, device)) out.push_back(*info);
        snd_ctl_close(ctl);
    }
    return out;
}

void *alsaOpenPlayback(AudioDeviceID id, const ZUVAudioStreamDescription &format, std::string *error) {
    snd_pcm_t *pcm = nullptr;
    const bool isFloat = format.formatFlags & ZUVAudioFormatFlag_IsFloat;
    int err = snd_pcm_open(&pcm, hwName("plughw", cardOf(id), deviceOf(id)).c_str(), SND_PCM_STREAM_PLAYBACK, 0);
    if (err >= 0)
        err = snd_pcm_set_params(pcm, isFloat ? SND_PCM_FORMAT_FLOAT : SND_PCM_FORMAT_S16,
                                 SND_PCM_ACCESS_RW_NONINTERLEAVED, format.channelsPerFrame,
                                 unsigned(format.sampleRate), 1, 100000);
    if (err < 0) {
        if (error) *error = std::string("audio playback: ") + snd_strerror(err);
        if (pcm) snd_pcm_close(pcm);
        return nullptr;
    }
    return pcm;
}

bool alsaWritePlayback(void *handle, void *const *channels, uint32_t channelCount, uint32_t bytesPerSample,
                       uint32_t frames) {
    auto *pcm = static_cast<snd_pcm_t *>(handle);
    void *cursor[32];
    channelCount = std::min<uint32_t>(channelCount, 32);
    uint32_t written = 0;
    while (written < frames) {
        for (uint32_t c = 0; c < channelCount; ++c)
            cursor[c] = static_cast<uint8_t *>(channels[c]) + size_t(written) * bytesPerSample;
        const snd_pcm_sframes_t n = snd_pcm_writen(pcm, cursor, frames - written);
        if (n < 0) {
            if (snd_pcm_recover(pcm, int(n), 1) < 0) return false;
            continue;
        }
        written += uint32_t(n);
    }
    return true;
}

void alsaClosePlayback(void *pcm) {
    if (pcm) snd_pcm_close(static_cast<snd_pcm_t *>(pcm));
}

std::shared_ptr<AudioDeviceBackend> alsaBackend(AudioDeviceID id) {
    if (id == 0) return nullptr;
    auto info = describe(cardOf(id), deviceOf(id));
    if (!info || info->inputChannels == 0) return nullptr;
    return std::make_shared<AlsaBackend>(*info);
}

} // namespace zuv
