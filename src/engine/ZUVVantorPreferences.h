// ZUVVantorPreferences: the engine's settings. It reads the engine
// application's defaults when it is made, lists the video output components
// and audio devices, and takes the channel server's configuration list once
// (configureWithArguments), which chooses the output component, its display
// mode and the audio device and sets the process-wide frame rate.
#pragma once

#include "platform/media/ZUVAudioDevice.h"
#include "platform/base/ZUVUserDefaults.h"
#include "preview/ZUVCendroRenderProtocol.h"
#include "engine/ZUVVideoOutputComponent.h"
#include "platform/base/zuv_export.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class ZUV_EXPORT ZUVVantorPreferences {
  public:
    // Elements the configuration list must hold: the settings read positions 0
    // to 24, the engine 25 and 26.
    static constexpr size_t kConfigurationListLength = 27;

    // The engine application's registered defaults (key, value).
    static zuv::Value::Dictionary registeredDefaults();

    // Reads the defaults, lists the valid video output components and the
    // audio devices with outputs, and finds the LTC devices the defaults name.
    explicit ZUVVantorPreferences(zuv::UserDefaults &defaults = zuv::UserDefaults::standard());

    // Applies the configuration list; none on success, else "No video device
    // found", "No audio device found", "No matching video mode found", or
    // "Invalid configuration list" for a list that is too short (then nothing
    // is applied). Fields read before a failure keep their new values.
    std::optional<std::string> configureWithArguments(const std::vector<std::string> &list);

    // ---- derived answers ----
    // The list's value plus the component's own delay.
    int32_t audioFrameDelay() const;
    bool isSDMode() const;
    bool is16to9Mode() const { return aspectRatioPreferences_.is16to9Mode; }
    // "%dx%d (%s), %.2f fps, %s": size, "16:9"/"4:3", rate, interlace.
    std::string videoModeDescription() const;

    // ---- accessors ----
    const ZUVVideoOutputComponent::Ptr &videoOutputComponent() const { return videoOutputComponent_; }
    const ZUVAudioDevice::Ptr &audioDevice() const { return audioDevice_; }
    const std::vector<ZUVVideoOutputComponent::Ptr> &videoComponents() const { return videoComponents_; }
    const std::vector<ZUVAudioDevice::Ptr> &audioDevices() const { return audioDevices_; }
    float videoBufferSeconds() const { return videoBufferSeconds_; }
    float audioBufferSeconds() const { return audioBufferSeconds_; }
    int32_t audioChannels() const { return audioChannels_; }
    int32_t liveAudioFrameDelay() const { return liveAudioFrameDelay_; }
    int32_t tcpPort() const { return tcpPort_; }
    int32_t multiSamples() const { return multiSamples_; }
    int32_t broadcastMIDITimecode() const { return broadcastMIDITimecode_; }
    int32_t smpteColorCorrection() const { return smpteColorCorrection_; }
    int32_t liveInputExtraFrames() const { return liveInputExtraFrames_; }
    bool offlineRendering() const { return offlineRendering_; }
    bool interlacedScaling() const { return interlacedScaling_; }
    bool enableScriptGraphic() const { return enableScriptGraphic_; }
    int32_t renderGuard() const { return renderGuard_; }
    int32_t referenceTimecodeType() const { return referenceTimecodeType_; }
    const std::string &midiOutputDevice() const { return midiOutputDevice_; }
    const std::string &scriptMain() const { return scriptMain_; }
    const ZUVAudioDevice::Ptr &ltcAudioInputDevice() const { return ltcAudioInputDevice_; }
    const ZUVVideoOutputComponent::Ptr &ltcAJADevice() const { return ltcAJADevice_; }
    int32_t liveInput() const { return liveInput_; }
    int32_t liveInputIndex() const { return liveInputIndex_; }
    int32_t maximumResyncFrames() const { return maximumResyncFrames_; }
    void setMaximumResyncFrames(int32_t frames) { maximumResyncFrames_ = frames; }
    int32_t preRollFrames() const { return preRollFrames_; }
    int32_t restartEngineReconnects() const { return restartEngineReconnects_; }
    int32_t restartEngineMasterDrift() const { return restartEngineMasterDrift_; }
    bool synchronizeTimecode() const { return synchronizeTimecode_; }
    void setSynchronizeTimecode(bool flag) { synchronizeTimecode_ = flag; }
    float clearBufferLatency() const { return clearBufferLatency_; }
    const ZUVAspectRatioPreferences &aspectRatioPreferences() const { return aspectRatioPreferences_; }
    int32_t streamingDelaySeconds() const { return streamingDelaySeconds_; }
    float decoderReadBufferSeconds() const { return decoderReadBufferSeconds_; }
    // A step of the wall clock this large (seconds) moves the schedule at once; a smaller one at the next cut.
    double wallClockStepAtOnceSeconds() const { return wallClockStepAtOnceSeconds_; }
    float decoderDecodeBufferSeconds() const { return decoderDecodeBufferSeconds_; }
    // The stage threads and the audio output run at a raised priority
    // (the setting "engineThreadPriority", "on" or "off").
    bool engineThreadPriority() const { return engineThreadPriority_; }

  private:
    void readList(const std::vector<std::string> &list);
    std::optional<std::string> chooseDevices(int32_t deviceKind);
    void chooseDisplayMode(const std::string &format, int32_t requestedInterlace);

    zuv::UserDefaults &defaults_;
    ZUVVideoOutputComponent::Ptr videoOutputComponent_;
    ZUVAudioDevice::Ptr audioDevice_;
    std::vector<ZUVVideoOutputComponent::Ptr> videoComponents_;
    std::vector<ZUVAudioDevice::Ptr> audioDevices_;
    float videoBufferSeconds_ = 0;
    float audioBufferSeconds_ = 0;
    int32_t audioFrameDelay_ = 0;
    int32_t audioChannels_ = 0;
    int32_t liveAudioFrameDelay_ = 0;
    int32_t tcpPort_ = 5509;
    int32_t multiSamples_ = 0;
    int32_t broadcastMIDITimecode_ = 0;
    int32_t smpteColorCorrection_ = 0;
    int32_t liveInputExtraFrames_ = 0;
    bool offlineRendering_ = false;
    bool interlacedScaling_ = false;
    bool enableScriptGraphic_ = false;
    int32_t renderGuard_ = 0;
    int32_t referenceTimecodeType_ = 0;
    std::string midiOutputDevice_;
    std::string scriptMain_;
    ZUVAudioDevice::Ptr ltcAudioInputDevice_;
    ZUVVideoOutputComponent::Ptr ltcAJADevice_;
    int32_t liveInput_ = 0;
    int32_t liveInputIndex_ = 0;
    int32_t maximumResyncFrames_ = 0;
    int32_t preRollFrames_ = 0;
    int32_t restartEngineReconnects_ = 0;
    int32_t restartEngineMasterDrift_ = 0;
    bool synchronizeTimecode_ = false;
    float clearBufferLatency_ = 1.0f;
    ZUVAspectRatioPreferences aspectRatioPreferences_;
    int32_t streamingDelaySeconds_ = 0;
    float decoderReadBufferSeconds_ = 0;
    double wallClockStepAtOnceSeconds_ = 60;
    float decoderDecodeBufferSeconds_ = 0;
    bool engineThreadPriority_ = true;
};
