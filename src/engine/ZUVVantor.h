// ZUVVantor: the output engine of one Cendro process. Built at start-up with
// its settings, its control-protocol server on the setting tcpPort (started by
// the application) and its connection to the system management controller;
// the channel server configures it through the control protocol.
//
// The engine holds the output machine its configuration makes (card, audio,
// render context, pipeline, master clock), its tracks and its modes, and is
// its tracks' delegate; each other concern is a room of its own with its
// fields and their locks: the control port and its commands
// (ZUVVantorControl), the schedule updates and resources (ZUVVantorSchedule),
// the stage threads (ZUVVantorStages), the drawing of a frame
// (ZUVVantorRender), the media a node puts on air (ZUVVantorNodeMedia), script
// graphics (ZUVVantorScriptGraphics), health and the as-run log
// (ZUVVantorStatus), the run-loop threads (ZUVVantorThreads) and the event
// scripts (ZUVVantorScripts). The engine keeps the operations callers and
// tests use as short forwards.
#pragma once

#include "engine/ZUVAudioOutput.h"
#include "platform/gl/videorenderer/ZUVCendroVideoRenderer.h"
#include "engine/ZUVCendroRenderContext.h"
#include "engine/ZUVFrameCompressor.h"
#include "engine/ZUVFrameCompressorBeam.h"
#include "engine/ZUVFramePipeline.h"
#include "engine/ZUVFrameSink.h"
#include "engine/ZUVLiveInputBuffer.h"
#include "network/ZUVNetworkServer.h"
#include "engine/ZUVQuartzLocalComposition.h"
#include "preview/ZUVScriptGraphic.h"
#include "preview/ZUVVantorDelegate.h"
#include "platform/base/ZUVXMLDocument.h"
#include "engine/ZUVMasterClock.h"
#include "engine/ZUVVantorControl.h"
#include "engine/ZUVVantorNodeMedia.h"
#include "engine/ZUVVantorRender.h"
#include "engine/ZUVVantorSchedule.h"
#include "engine/ZUVVantorScriptGraphics.h"
#include "engine/ZUVVantorStages.h"
#include "engine/ZUVVantorStatus.h"
#include "engine/ZUVVantorPreferences.h"
#include "engine/ZUVVantorThreads.h"
#include "engine/ZUVVantorTrack.h"
#include "platform/base/zuv_export.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ZUVVantorScripts;

// The engine is its tracks' delegate: node reports and media switches start
// at the track calls. It is also the source of output frames its own delegate
// takes.
class ZUV_EXPORT ZUVVantor : public ZUVVantorTrackDelegate, public ZUVOutputFrameSource {
  public:
    // A thread of the engine with a run loop of its own.
    using EngineThread = ZUVVantorThreads::EngineThread;
    // The longest tear-down waits for the engine's threads.
    static constexpr double kThreadExitSeconds = ZUVVantorThreads::kThreadExitSeconds;

    // Engine modes.
    enum : uint32_t { kModeBuilt = 0, kModeStop = 1, kModePause = 2, kModePlay = 3, kModeShuttingDown = 4, kModeFinished = 5 };

    // Frame flags the stages set and read.
    enum : uint32_t {
        kFrameFlagSkipped = 0x2,         // late or resync: not shown
        kFrameFlagUnblockedTime = 0x4,   // "unblockedTime" is sent with the frame
        kFrameFlagResyncSkip = 0x8,      // to be skipped to resynchronise
        kFrameFlagSkippedTime = 0x400,   // "skippedTime" is sent with the frame
    };

    // The port name a configured engine registers (single-instance marker).
    static constexpr const char *kEngineConflictPortName = "Cendro_Local";
    // Another configured engine runs on this system.
    static bool checkEngineConflict();

    // The settings' defaults of the control port's guard: the address the
    // server listens on ("" every interface) and the peers it serves.
    static constexpr const char *kBindAddressKey = "tcpBindAddress";
    static constexpr const char *kAllowedServersKey = "allowedServerAddresses";
    // Connections the control port serves at once.
    static constexpr size_t kControlConnectionLimit = 16;
    // Seconds a decoder child may take to answer (its clip's open among them): "decoderPatience".
    static constexpr const char *kDecoderPatienceKey = "decoderPatience";
    // How long a stage waits where it prepares a clip before going on without its answer.
    static constexpr std::chrono::milliseconds kDecoderPrepareWait{250};
    // A peer proves its channel's secret (ZUVChannelSecret) within this time
    // and in messages of at most this length before it is heard.
    static constexpr double kControlProofSeconds = 10.0;
    static constexpr size_t kControlProofMessageLength = size_t(64) << 10;
    // The setting that names the file of the channel secret (a copy of the
    // bundle's, for an engine on another machine); without it the secrets of
    // this user's channel bundles.
    static constexpr const char *kChannelSecretKey = "channelSecretFile";
    static constexpr const char *kDefaultAllowedServers = "127.0.0.1,::1";
    // The days the as-run log's files are kept (0: for ever): "arlRetentionDays".
    static constexpr const char *kAsRunRetentionDaysKey = "arlRetentionDays";
    static constexpr double kDefaultAsRunRetentionDays = 90;

    // Pipeline frames for the setting videoBufferSeconds at the display mode's
    // rate: the product rounded half away from zero, 5 when the setting is 0.
    static uint32_t pipelineLength(float videoBufferSeconds, float framesPerSecond);
    // The render guard's thresholds for the setting renderGuard; all 0 (off)
    // with a pipeline of 5 frames or less.
    struct RenderGuard {
        int32_t graphicEjectThreshold = 0;
        int32_t graphicEjectAllThreshold = 0;
        int32_t graphicEjectPipelineCheck = 0;
    };
    static RenderGuard renderGuardFor(int32_t renderGuard, uint32_t pipelineFrames, float framesPerSecond);
    // Drift frames that restart the engine; 0 never.
    static int32_t restartDriftFramesFor(int32_t restartEngineMasterDrift, float framesPerSecond);

    // The longest the configuration waits for the reference timecode source
    // before it goes on with the computer's clock.
    static constexpr double kTimecodeWaitSeconds = 10.0;

    // The plug-ins the master clock finds its timecode source in.
    explicit ZUVVantor(ZUVVantorDelegate *delegate, ZUVPlugInEngine *plugIns = &g_plugin_engine);
    ~ZUVVantor() override; // cleanUp
    ZUVVantor(const ZUVVantor &) = delete;
    ZUVVantor &operator=(const ZUVVantor &) = delete;

    // Starts the control-protocol server on the settings' tcpPort; false with
    // the reason when it cannot listen.
    bool startNetworkService(std::string *error) { return control_->startNetworkService(error); }
    // A line of the channel server, as the control port hands it on (main thread).
    void networkServiceNetworkStreamReceivedString(ZUVNetworkServer &server, const ZUVNetworkStream::Ptr &stream,
                                                   const std::string &text) {
        control_->networkServiceNetworkStreamReceivedString(server, stream, text);
    }
    ZUVVantorControl &control() { return *control_; }

    // ---- health (ZUVVantorStatus; main thread unless said otherwise) ----
    ZUVVantorStatus &status() { return *status_; }
    // The share of the pipeline rendered and waiting for output (any thread).
    float frameBufferStatus() const { return status_->frameBufferStatus(); }
    // Once per second of output: the output time and the buffer level, in Play mode once output runs.
    void sendHeartbeat() { status_->sendHeartbeat(); }
    // Quits to be started again.
    void restart();
    ZUVVantorDiagnosticsRecorder &diagnostics() { return status_->diagnostics(); }
    // The as-run log the channel server configured ("asRunLog"), or null.
    ZUVAsRunLog *asRunLog() const { return status_->asRunLog(); }
    // The snapshot the diagnostics window shows.
    zuv::XMLNodePtr encodeToXML() const { return status_->encodeToXML(); }

    // Configuration with the channel's configuration list, once; none on
    // success and when already configured, else the failure text.
    std::optional<std::string> configureWithArguments(const std::vector<std::string> &list);
    // The configuration record: a binary property list.
    std::string configurationRecord() const;
    // The reference timecode source as the configuration record names it:
    // "Computer (NTP)", "LTC Audio @ <input>", "LTC @ <card>" or "Unknown".
    std::string referenceTimecodeName() const;

    // Tear-down, once: stops the server and the threads, releases the output
    // machine, gives up the engine's port name and closes the SMC connection.
    void cleanUp();

    // The longest wait for the timecode source (kTimecodeWaitSeconds).
    void setTimecodeWaitSeconds(double seconds) { timecodeWaitSeconds_ = seconds; }

    bool configured() const { return configured_; }
    uint32_t pipelineFrames() const { return pipelineFrames_; }
    const RenderGuard &renderGuard() const { return renderGuard_; }
    int32_t restartDriftFrames() const { return restartDriftFrames_; }
    ZUVMasterClock *masterClock() const { return masterClock_.get(); }
    ZUVCendroRenderContext *renderContext() const { return renderContext_.get(); }
    ZUVFramePipeline *pipeline() const { return pipeline_.get(); }
    // Half the render context's size in GL coordinates.
    double contextHalfWidth() const { return contextHalfWidth_; }
    double contextHalfHeight() const { return contextHalfHeight_; }
    const ZUVVideoOutputComponent::Ptr &outputComponent() const { return outputComponent_; }
    const ZUVAudioDevice::Ptr &audioDevice() const { return audioDevice_; }
    // The output's channel layout (none without an audio device).
    const ZUVAudioFormat::Ptr &audioFormat() const { return audioFormat_; }
    // The audio output (none without an audio device).
    ZUVAudioOutput *audioOutput() const { return audioOutput_.get(); }
    // The streaming sink ("streamingOutput"), or null.
    std::shared_ptr<ZUVFrameCompressorBeam> streamingOutput() const {
        std::lock_guard<std::mutex> lock(sinksMutex_);
        return streamingOutput_;
    }
    // Output stage, once per output frame: counts the streaming start delay
    // down; at 0 the sink becomes the audio output's delegate and starts with
    // this frame, whose timecode is logged ("Streaming started at ...").
    void advanceStreamingStart(const ZUVFrame *frame = nullptr);
    int32_t streamingStartDelay() const { return streamingStartDelay_.load(); }
    // The colour program the frame is read back through (0 none), and the
    // shader that draws video textures directly.
    uint32_t smpteColorProgram() const { return smpteColorProgram_; }
    // False when the colour program only copies the picture: the frame is read back without it.
    bool colorProgramChangesPixels() const { return colorProgramChangesPixels_; }
    ZUVCendroVideoRenderer *videoRenderer() const { return videoRenderer_.get(); }
    // The compositions that draw a clip into the frame: unscaled, and with
    // interlace-aware scaling; none while their resource cannot be loaded.
    const ZUVQuartzLocalComposition::Ptr &renderVideoStandard() const { return renderVideoStandard_; }
    const ZUVQuartzLocalComposition::Ptr &renderVideoScaled() const { return renderVideoScaled_; }
    // The MIDI timecode output's plug-in instance; none without one.
    ZUVPlugInEntry *midiOutputPlugin() const { return midiOutputPlugin_; }
    std::vector<ZUVVantorTrack::Ptr> tracks() const;
    bool hasVideoTracks() const { return hasVideoTracks_.load(); }
    float backgroundAlpha() const { return backgroundAlpha_.load(); }
    bool disableScheduleUpdates() const { return disableScheduleUpdates_.load(); }
    void setDisableScheduleUpdates(bool flag) { disableScheduleUpdates_.store(flag); }
    // The track events queued for the decode stage, taken in arrival order.
    std::vector<std::string> takeTrackEvents();

    // ---- modes and the stage threads ----
    // 3 Play (the first Play pre-rolls the pipeline and starts the four stage
    // threads), 2 Pause (the output holds its last picture), 1 Stop; other
    // values are stored as they are.
    void setRenderMode(uint32_t mode);
    ZUVVantorStages &stages() { return *stages_; }
    // One frame of the decode and of the output stage, as their threads do it
    // (ZUVVantorStages); decodeFrame answers the frame the stage goes on with.
    ZUVFrame *decodeFrame(ZUVFrame *frame) { return stages_->decodeFrame(frame); }
    void outputFrame(ZUVFrame *frame) { stages_->outputFrame(frame); }
    void addFrameSink(std::shared_ptr<ZUVFrameSink> sink);
    std::vector<std::shared_ptr<ZUVFrameSink>> frameSinks() const;
    // Frame timecode minus the reference timecode at the last frame output.
    int32_t offsetTimecodeFrames() const { return offsetTimecodeFrames_.load(); }
    void setOffsetTimecodeFrames(int32_t frames) { offsetTimecodeFrames_.store(frames); }
    void setDisableRenderGuard() { disableRenderGuard_.store(true); }
    // The last graphics track an item started on (the render guard ejects it first).
    void setLastStartedTrack(const std::string &identifier);
    ZUVProjectTimecode::Ptr latestScheduledItem() const;
    // Seconds of one rendered picture: a frame, or a field of interlaced output.
    double compositionRate() const;

    ZUVVantorDelegate *delegate() const override { return delegate_; }
    void setDelegate(ZUVVantorDelegate *delegate) override { delegate_ = delegate; }
    ZUVNetworkServer *netService() const { return control_->netService(); }
    ZUVVantorPreferences &preferences() { return *preferences_; }
    uint32_t mode() const { return mode_.load(); }
    // The engine threads in their loops: schedule, event and the stages.
    int32_t threadsActive() const { return threads_->threadsActive(); }
    EngineThread *scheduleThread() const { return threads_->scheduleThread(); }
    EngineThread *eventThread() const { return threads_->eventThread(); }
    // The MIDI timecode mode: 0 off, 1 remaining and 2 elapsed time of the
    // video track, 3 the frame's own timecode. A new mode holds from the next
    // decoded frame; MIDI output itself is opened at configuration only, for
    // an engine started with a mode and a device.
    int32_t broadcastTimecode() const { return broadcastTimecode_.load(); }
    void setBroadcastTimecode(int32_t mode) { broadcastTimecode_.store(mode); }
    const std::string &channelName() const { return control_->channelName(); }

    // ---- schedule updates and resources (ZUVVantorSchedule) ----
    ZUVVantorSchedule &schedule() { return *schedule_; }
    using Resource = ZUVVantorSchedule::Resource;
    static constexpr double kRemoveResourceWaitSeconds = ZUVVantorSchedule::kRemoveResourceWaitSeconds;
    // Applies one update document on the schedule thread; with an action, sets
    // the root's "action" and hands the document to the schedule thread.
    void scheduleUpdate(const zuv::XMLNodePtr &document) { schedule_->scheduleUpdate(document); }
    void scheduleUpdate(const zuv::XMLNodePtr &document, const std::optional<std::string> &action) {
        schedule_->scheduleUpdate(document, action);
    }
    // Queues a track command for the decode stage.
    void scheduleTrackCommand(const std::string &text);
    std::optional<Resource> resourceForUID(const std::string &uid) const { return schedule_->resourceForUID(uid); }
    // A new local composition on the render context (caller owns it), and its renderer.
    std::shared_ptr<ZUVQuartzLocalComposition> createCompositionForFile(const std::string &path) const {
        return schedule_->createCompositionForFile(path);
    }
    void loadComposition(ZUVQuartzLocalComposition &composition) const { schedule_->loadComposition(composition); }
    // Held by the render stage for the whole of each frame.
    std::mutex &renderMutex() { return renderMutex_; }

    // ---- script graphics (ZUVVantorScriptGraphics) ----
    ZUVVantorScriptGraphics &scriptGraphics() { return *scriptGraphics_; }
    std::shared_ptr<ZUVScriptGraphic> createScriptGraphic(const std::string &folder) {
        return scriptGraphics_->createScriptGraphic(folder);
    }

    // ---- track callbacks ----
    void engineTrackFinishedPlayingEventAtFrame(ZUVVantorTrack &track, ZUVFrame *frame, uint32_t flags) override;
    void engineTrackPausedEventAtFrame(ZUVVantorTrack &track, ZUVFrame *frame) override;
    void engineTrackWaitingForTriggerAtFrame(ZUVVantorTrack &track, ZUVFrame *frame) override;
    void engineTrackSentTriggerAtFrame(ZUVVantorTrack &track, ZUVFrame *frame) override;
    // Queued for the decode stage as "command track" unless already queued.
    void engineTrackRequestingCommand(ZUVVantorTrack &track, const std::string &command) override;
    void engineTrackResetNodeStart(ZUVVantorTrack &track, const std::string &uid, ZUVFrame *frame) override;
    void engineTrackRescheduledAtFrame(ZUVVantorTrack &track, ZUVFrame *frame) override;

    // ---- track callbacks: the node's media, its reports and audio events ----
    // The frame flag of a frame on which a node with media started.
    static constexpr uint32_t kFrameFlagNodeStarted = 0x800;
    // A movie node is cued: its decoder is made, held at the in point and reported.
    void engineTrackCueEventAtFrame(ZUVVantorTrack &track, ZUVFrame *frame) override;
    // The node's media by resource type; "playingNode" and the start event.
    void engineTrackStartedPlayingEventAtFrame(ZUVVantorTrack &track, ZUVFrame *frame) override;
    void engineTrackUpdatedPlayingEventAtFrame(ZUVVantorTrack &track, ZUVFrame *frame,
                                               const std::vector<std::string> &keys) override;
    void engineTrackResumeEventAtFrame(ZUVVantorTrack &track, ZUVFrame *frame) override;
    void engineTrackHoldPlayingEventAtFrame(ZUVVantorTrack &track, ZUVFrame *frame) override;
    // The decoder of the track's next clip, made on the main thread.
    void engineTrackPreload(ZUVVantorTrack &track) override;
    void engineTrackCheckLateLoadingResourceAtFrame(ZUVVantorTrack &track, ZUVFrame *frame) override;
    // A new decoder for the file (resolved in the movie repositories when relative).
    std::shared_ptr<ZUVVideoController> engineTrackVideoControllerForFile(ZUVVantorTrack &track,
                                                                          const std::string &file,
                                                                          bool shouldHaveVideo) override;
    void engineTrackStartPlayingVideoController(ZUVVantorTrack &track,
                                                const std::shared_ptr<ZUVVideoController> &controller,
                                                ZUVFrame *frame) override;
    void engineTrackStartAudioWithVideoController(ZUVVantorTrack &track,
                                                  const std::shared_ptr<ZUVVideoController> &controller,
                                                  ZUVFrame *frame) override;
    void engineTrackStopAudioWithVideoController(ZUVVantorTrack &track,
                                                 const std::shared_ptr<ZUVVideoController> &controller,
                                                 ZUVFrame *frame) override;
    // What a node's start puts on air, its reports and audio events.
    ZUVVantorNodeMedia &media() { return *media_; }

    // ---- rendering (ZUVVantorRender) ----
    ZUVVantorRender &render() { return *render_; }
    // Draws the frame with renderMutex held, as the render stage does.
    void renderFrame(ZUVFrame *frame) { render_->renderFrame(frame); }

    // ---- event scripts, live input and MIDI timecode ----
    // Runs an event script text; the output stage calls it on the event thread.
    virtual void runScriptEvent(const std::string &text);
    // The "events" command: the main event script is loaded (once) and
    // given the text, on the event thread.
    void loadEventScripts(const std::string &text);
    // The live input buffer of captured input (none without one).
    void setLiveInputBuffer(std::shared_ptr<ZUVLiveInputBuffer> buffer);
    std::shared_ptr<ZUVLiveInputBuffer> liveInputBuffer() const;
    // The next decoded frames switch the engine to live mode ("transparentBackground").
    void setSwitchToLiveMode() { switchToLiveMode_.store(true); }
    bool switchToLiveMode() const { return switchToLiveMode_.load(); }
    float liveVolume() const { return liveVolume_.load(); }
    // The 'stim' block of the MIDI plug-in: the packed timecode value after the header.
#pragma pack(push, 1)
    struct MIDITimecodeBlock {
        uint32_t stamp = 0;
        void *caller = nullptr;
        uint64_t timecode = 0;
    };
#pragma pack(pop)

  private:
    friend class ZUVVantorControl;
    friend class ZUVVantorNodeMedia;
    friend class ZUVVantorStages;
    friend class ZUVVantorRender;
    friend class ZUVVantorSchedule;
    friend class ZUVVantorScriptGraphics;
    friend class ZUVVantorStatus;
    void queueTrackEvent(const std::string &text);
    bool waitForTimecodeSource();
    // The render context for the display mode and the list's proxy size, with
    // its profile and its GL context; false when no GL context can be made.
    bool createRenderContext(const std::vector<std::string> &list);
    // The pipeline's frames, and frame 0's pictures as the context's backing store.
    void createPipeline();
    // The streaming sink from the "streamingOutput" document, once.
    void startStreamingOutput(const std::string &document);
    // The colour program for the setting smpteColorCorrection and the video
    // renderer, on the render context.
    void createColorProgramAndVideoRenderer();
    // The card sink, the audio output and the live play-through of the configuration.
    void createOutputs();
    // The MIDI timecode output on the settings' device, when there is one.
    void openMIDIOutput();
    // The video composition of the application resource, loaded; none when it cannot be.
    ZUVQuartzLocalComposition::Ptr loadVideoComposition(const std::string &name);
    // Script work in order on the event thread, the only one that touches the main script.
    void performScriptWork(std::function<void()> work);
    // The settings' scriptMain becomes the main script (configuration).
    void loadMainScriptOfSettings();
    bool stagesRunning() const;
    void sendToServer(const std::string &text);

    ZUVVantorDelegate *delegate_;
    ZUVPlugInEngine *plugIns_;
    // Declared before the resources and tracks that hold graphics: it outlives them.
    std::unique_ptr<ZUVVantorScriptGraphics> scriptGraphics_;
    double timecodeWaitSeconds_ = kTimecodeWaitSeconds;
    bool configured_ = false;
    uint32_t pipelineFrames_ = 0;
    RenderGuard renderGuard_;
    int32_t restartDriftFrames_ = 0;
    std::atomic<bool> switchToLiveMode_{false};
    ZUVVideoOutputComponent::Ptr outputComponent_;
    ZUVAudioDevice::Ptr audioDevice_;
    ZUVAudioFormat::Ptr audioFormat_;
    std::unique_ptr<ZUVAudioOutput> audioOutput_;
    std::shared_ptr<ZUVFrameCompressorBeam> streamingOutput_;
    std::atomic<int32_t> streamingStartDelay_{0};
    uint32_t smpteColorProgram_ = 0;
    bool colorProgramChangesPixels_ = false; // else the frame is read back without the program
    std::shared_ptr<ZUVCendroVideoRenderer> videoRenderer_;
    double compositionRate_ = 0;
    ZUVQuartzLocalComposition::Ptr renderVideoStandard_, renderVideoScaled_;
    ZUVPlugInEntry *midiOutputPlugin_ = nullptr;
    std::unique_ptr<ZUVMasterClock> masterClock_;
    std::shared_ptr<ZUVCendroRenderContext> renderContext_;
    std::unique_ptr<ZUVFramePipeline> pipeline_;
    double contextHalfWidth_ = 0, contextHalfHeight_ = 0;
    mutable std::mutex tracksMutex_;
    std::vector<ZUVVantorTrack::Ptr> tracks_;
    std::atomic<bool> hasVideoTracks_{false};
    std::atomic<float> backgroundAlpha_{0.0f};
    std::atomic<float> liveVolume_{0.0f}; // volume of live audio (1.0 after the switch to live mode)
    std::atomic<bool> disableScheduleUpdates_{false};
    std::atomic<int32_t> broadcastTimecode_{0};
    std::unique_ptr<ZUVVantorPreferences> preferences_;
    std::mutex eventsMutex_;
    std::vector<std::string> trackEvents_;
    mutable std::mutex liveInputMutex_;
    std::shared_ptr<ZUVLiveInputBuffer> liveInputBuffer_;
    std::atomic<uint32_t> mode_{kModeBuilt};
    std::unique_ptr<ZUVVantorThreads> threads_;
    std::unique_ptr<ZUVVantorStatus> status_;
    std::unique_ptr<ZUVVantorControl> control_;
    bool cleanedUp_ = false;

    // ---- the stage threads and what they share ----
    // The rooms below hold the stage threads, the render stage's track list and
    // the resources: they go before the tracks and the output machine above.
    std::unique_ptr<ZUVVantorNodeMedia> media_;
    std::unique_ptr<ZUVVantorStages> stages_;
    std::unique_ptr<ZUVVantorRender> render_;
    std::mutex renderMutex_;
    mutable std::mutex sinksMutex_; // the sink list: the main thread adds, the output stage reads
    // In order: the card output first, then the streaming sink (tests add their own).
    std::vector<std::shared_ptr<ZUVFrameSink>> frameSinks_;
    std::atomic<int32_t> offsetTimecodeFrames_{0};
    std::atomic<bool> disableRenderGuard_{false};
    mutable std::mutex scheduleMutex_;
    std::string lastStartedTrack_;
    zuv::XMLNodePtr lastScheduleUpdate_;
    ZUVProjectTimecode::Ptr lastScheduleTime_; // when lastScheduleUpdate_ arrived (under scheduleMutex_)
    ZUVProjectTimecode::Ptr latestScheduledItem_;
    // The resources by node UID and the updates that change them.
    std::unique_ptr<ZUVVantorSchedule> schedule_;
    // The event scripts (the main script lives on the event thread).
    std::unique_ptr<ZUVVantorScripts> scripts_;
};
