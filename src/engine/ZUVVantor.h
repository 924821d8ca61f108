// ZUVVantor: the output engine of one Cendro process. Built at start-up with
// its settings, its control-protocol server on the setting tcpPort (started by
// the application) and its connection to the system management controller;
// the channel server configures it through the control protocol.
#pragma once

#include "model/ZUVAsRunLog.h"
#include "engine/ZUVAudioOutput.h"
#include "platform/gl/videorenderer/ZUVCendroVideoRenderer.h"
#include "core/cs/ZUVCSSMC.h"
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
#include "engine/ZUVVantorDiagnosticsRecorder.h"
#include "engine/ZUVVantorPreferences.h"
#include "engine/ZUVVantorTrack.h"
#include "platform/base/zuv_export.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <optional>
#include <thread>

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

class ZUVVantorScripts;

namespace zuv {
class RunLoop;
class RunLoopSource;
class RunLoopTimer;
} // namespace zuv

// The engine is its tracks' delegate: node reports and media switches start
// at the track calls. It is also the delegate of the script graphics it makes,
// and the source of output frames its own delegate takes.
class ZUV_EXPORT ZUVVantor : public ZUVNetworkServerDelegate,
                             public ZUVVantorTrackDelegate,
                             public ZUVScriptGraphicDelegate,
                             public ZUVOutputFrameSource {
  public:
    // A thread of the engine with a run loop of its own.
    struct EngineThread {
        std::string name;
        std::thread thread;
        std::shared_ptr<zuv::RunLoop> runLoop;
        std::shared_ptr<zuv::RunLoopSource> port; // the empty port that keeps the run loop waiting
        std::atomic<bool> finished{false};
    };
    // The longest tear-down waits for the engine's threads.
    static constexpr double kThreadExitSeconds = 10.0;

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
    bool startNetworkService(std::string *error);

    // The control-protocol server's events (main thread). Commands come with
    // the control protocol; until then they are logged and not answered.
    void networkServiceNetworkStreamReceivedString(ZUVNetworkServer &server, const ZUVNetworkStream::Ptr &stream,
                                                   const std::string &text) override;
    // Every channel-server connection that becomes ready feeds the reconnect rule.
    void networkServiceNetworkStreamIsReady(ZUVNetworkServer &server, const ZUVNetworkStream::Ptr &stream) override;

    // ---- health (main thread unless said otherwise) ----
    // The share of the pipeline rendered and waiting for output (any thread).
    float frameBufferStatus() const;
    // Once per second of output: the output time and the buffer level, in Play mode once output runs.
    void sendHeartbeat();
    // The periodic health entry; configuration starts it, it repeats every diagnosticsLogRate seconds.
    void logDiagnostics();
    // The output stage's diagnostics for one output frame: the records, and
    // the proxy picture performed on the main thread when it is due.
    void recordFrameDiagnostics(ZUVFrame &frame, bool preRolling);
    // Quits to be started again.
    void restart();
    // Output stage, after each normally output frame: once the frame's offset
    // to the house clock reaches restartDriftFrames, restarts (once, on the main thread).
    void checkMasterDrift(int32_t offsetFrames);
    bool restartedOnDrift() const { return restartedOnDrift_.load(); }
    ZUVVantorDiagnosticsRecorder &diagnostics() { return *diagnostics_; }
    // The as-run log the channel server configured ("asRunLog"), or null.
    ZUVAsRunLog *asRunLog() const { return asRunLog_.get(); }

    // Configuration with the channel's configuration list, once; none on
    // success and when already configured, else the failure text.
    std::optional<std::string> configureWithArguments(const std::vector<std::string> &list);
    // The configuration record: a binary property list.
    std::string configurationRecord() const;
    // The reference timecode source as the configuration record names it:
    // "Computer (NTP)", "LTC Audio @ <input>", "LTC @ <card>" or "Unknown".
    std::string referenceTimecodeName() const;

    // ---- infinite graphics (main thread) ----
    // "infiniteTrack": every track of the identifier gets the graphic of the
    // path (a picture through the "Image" composition, a composition package
    // or a composition file), keeps it when it shows that path already, or,
    // without a path, lets its infinite graphic go at the next render.
    void loadInfiniteGraphic(const std::string &identifier, const std::optional<std::string> &path);

    // ---- diagnostics ----
    // A snapshot: an element "engine" with the last playlist update kept
    // ("lastScheduleUpdate", its arrival in "time") and every track's state.
    zuv::XMLNodePtr encodeToXML() const;
    // Debug aids: a '2vuy' picture whose every 16-bit word is the value
    // (caller owns it; none when it cannot be made), and a picture's rows
    // written to a new file of that plain name in the folder; false with the
    // reason when the name is not a plain file name, the file exists already
    // or cannot be written.
    static ZUVPixelBufferRef createPixelBufferWithSize(int32_t width, int32_t height, uint16_t value);
    static bool writePixelBuffer(ZUVPixelBufferRef buffer, const std::string &folder, const std::string &name,
                                 std::string *error = nullptr);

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
    // How many visible tracks the frame's drawing leaves out, hidden under a
    // track whose clip covers the whole frame opaquely (with renderMutex held,
    // the tracks as they are now).
    size_t hiddenClipsInFrame(ZUVFrame *frame);
    // The MIDI timecode output's plug-in instance; none without one.
    ZUVPlugInEntry *midiOutputPlugin() const { return midiOutputPlugin_; }
    std::vector<ZUVVantorTrack::Ptr> tracks() const;
    bool hasVideoTracks() const { return hasVideoTracks_.load(); }
    float backgroundAlpha() const { return backgroundAlpha_.load(); }
    bool diagnosticsEnabled() const { return diagnostics_->enabled(); }
    uint32_t frameProxySend() const { return diagnostics_->frameProxySend(); }
    uint32_t frameProxyQuality() const { return diagnostics_->frameProxyQuality(); }
    double lastResetDate() const { return lastResetDate_; }
    bool disableScheduleUpdates() const { return disableScheduleUpdates_.load(); }
    void setDisableScheduleUpdates(bool flag) { disableScheduleUpdates_.store(flag); }
    // The track events queued for the decode stage, taken in arrival order.
    std::vector<std::string> takeTrackEvents();

    // ---- modes and the stage threads ----
    // 3 Play (the first Play pre-rolls the pipeline and starts the four stage
    // threads), 2 Pause (the output holds its last picture), 1 Stop; other
    // values are stored as they are.
    void setRenderMode(uint32_t mode);
    // One frame of a stage, as its thread does it. decodeFrame answers the
    // frame the stage goes on with (another one after a rewind).
    ZUVFrame *decodeFrame(ZUVFrame *frame);
    void renderStageFrame(ZUVFrame *frame);
    void convertFrame(ZUVFrame *frame);
    void outputFrame(ZUVFrame *frame);
    // The frame's resync count from the measured drift, when resynchronising is on.
    void checkResyncForFrame(ZUVFrame *frame);
    // A positive resync count marks the frame and the ones decoded before it for skipping.
    void markResyncSkips(ZUVFrame *frame);
    // The picture the sink wants of the frame.
    ZUVPixelBufferRef pixelBufferForCompressor(const ZUVFrameSink &sink, ZUVFrame *frame) const;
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
    ZUVNetworkServer *netService() const { return netService_.get(); }
    // A peer address (numeric IPv4 or IPv6) the control port serves.
    bool isAllowedServerAddress(const sockaddr_storage &peer, socklen_t length) const;
    ZUVVantorPreferences &preferences() { return *preferences_; }
    uint32_t mode() const { return mode_.load(); }
    // Run-loop threads: started with their run loop running; counted while in their loop.
    std::unique_ptr<EngineThread> startThreadWithPriority(double priority, const std::string &name);
    // Performed on a new run-loop thread to learn that its run loop runs; does nothing.
    void wakeThread(EngineThread &thread);
    int32_t threadsActive() const;
    EngineThread *scheduleThread() const { return scheduleThread_.get(); }
    EngineThread *eventThread() const { return eventThread_.get(); }
    // The MIDI timecode mode: 0 off, 1 remaining and 2 elapsed time of the
    // video track, 3 the frame's own timecode. A new mode holds from the next
    // decoded frame; MIDI output itself is opened at configuration only, for
    // an engine started with a mode and a device.
    int32_t broadcastTimecode() const override { return broadcastTimecode_.load(); }
    void setBroadcastTimecode(int32_t mode) override { broadcastTimecode_.store(mode); }
    double diagnosticsLogRate() const { return diagnosticsLogRate_; }
    bool enablePluginDiagnostics() const { return enablePluginDiagnostics_; }
    bool hasSMC() const { return smcOpen_; }
    uint32_t smcFanCount() const { return smcFanCount_; }
    const std::string &channelName() const { return channelName_; }

    // ---- schedule updates and resources ----
    // What the engine keeps for a node under its UID: a decoder, a
    // composition, an event script, or a workflow or ingest recording.
    struct Resource {
        std::shared_ptr<ZUVVideoController> controller;
        std::shared_ptr<ZUVQuartzComposition> composition;
        std::optional<std::string> script;
        std::shared_ptr<ZUVScriptGraphic> scriptGraphic = nullptr;
        std::shared_ptr<ZUVFrameEventObject> event = nullptr;
    };
    // The longest a removal waits for the render stage to take it.
    static constexpr double kRemoveResourceWaitSeconds = 5.0;
    // Applies one update document ("nodeUpdateAttribute", "playlist",
    // "loadResources", "removeResources", "requestPulseInputPort"); schedule thread.
    void scheduleUpdate(const zuv::XMLNodePtr &document);
    // Sets the root's "action" when one is given and applies the document on
    // the schedule thread without waiting.
    void scheduleUpdate(const zuv::XMLNodePtr &document, const std::optional<std::string> &action);
    // Queues a track command for the decode stage.
    void scheduleTrackCommand(const std::string &text);
    // Loads the resource of a node element that has exactly one resource child.
    void scheduleLoadResourceForNode(const zuv::XMLNodePtr &node);
    // Drops a node's resource without pulling it from under the render stage:
    // while the render stage runs it takes the removal at the start of its
    // next frame (waited for up to kRemoveResourceWaitSeconds); otherwise it is
    // removed here under the render lock.
    void removeResourceSchedule(const std::string &uid);
    // The render stage's half of a removal; with renderMutex held.
    void checkRemoveResource();
    std::optional<Resource> resourceForUID(const std::string &uid) const;
    void setResourceForUID(const std::string &uid, Resource resource);
    void setRemoveResourceWaitSeconds(double seconds) { removeResourceWaitSeconds_ = seconds; }
    // Held by the render stage for the whole of each frame.
    std::mutex &renderMutex() { return renderMutex_; }
    // A new local composition on the render context (caller owns it), and its renderer.
    std::shared_ptr<ZUVQuartzLocalComposition> createCompositionForFile(const std::string &path) const;
    void loadComposition(ZUVQuartzLocalComposition &composition) const;

    // ---- script graphics (ZUVVantorScriptGraphics.cpp) ----
    // A script graphic of the folder on the render context, the engine its
    // delegate, pre-flighted; a script error of its load is logged.
    std::shared_ptr<ZUVScriptGraphic> createScriptGraphic(const std::string &folder);
    void loadScriptGraphicForNode(const std::string &uid, const std::string &file, int32_t type);
    void startScriptGraphic(ZUVVantorTrack &track, ZUVFrame *frame, const std::string &uid, const std::string &key,
                            const std::string &file, int32_t type);
    // A graphic whose node plays again (loop, recue, reload) stays loaded for its next pass.
    void finishScriptGraphic(ZUVVantorTrack &track, ZUVFrame *frame, const std::string &uid, uint32_t flags);
    void updateScriptGraphicInputs(ZUVVantorTrack &track);
    void loadInfiniteScriptGraphic(ZUVVantorTrack &track, const std::string &path);
    // Tear-down: every script graphic of the resources and the tracks is
    // released while the render context is still there.
    void releaseScriptGraphics();
    void logScriptError(const ZUVScriptGraphic &graphic) const;
    ZUVProjectAttribute::Ptr scriptGraphicAttributeForKey(ZUVScriptGraphic *graphic, const std::string &key) override;
    void scriptGraphicChangedAttribute(ZUVScriptGraphic *graphic, const ZUVProjectAttribute::Ptr &attribute,
                                       const std::string &key) override;
    std::shared_ptr<ZUVVideoController> scriptGraphicVideoControllerForMovieAtPath(ZUVScriptGraphic *graphic,
                                                                                  const std::string &path) override;
    std::shared_ptr<ZUVVideoController> scriptGraphicVideoControllerForTrack(ZUVScriptGraphic *graphic,
                                                                            const std::string &identifier) override;
    void scriptGraphicStartPlayingVideoController(ZUVScriptGraphic *graphic, ZUVVideoController *controller,
                                                  ZUVFrame *frame) override;
    void scriptGraphicStopPlayingVideoController(ZUVScriptGraphic *graphic, ZUVVideoController *controller,
                                                 ZUVFrame *frame) override;
    uint32_t scriptGraphicGetVideoPipelineFrames(ZUVScriptGraphic *graphic) override;
    std::shared_ptr<ZUVAudioStreamInput>
    scriptGraphicCreateAudioStreamWithDescription(ZUVScriptGraphic *graphic,
                                                  const ZUVAudioStreamDescription &description) override;
    void scriptGraphicAddAudioEvent(ZUVScriptGraphic *graphic, const ZUVAudioEvent::Ptr &event) override;
    std::shared_ptr<ZUVScriptAudioDevice> scriptGraphicGetAudioOutputDevice(ZUVScriptGraphic *graphic) override;
    ZUVProjectTimecode::Ptr scriptGraphicGetMasterTimecode(ZUVScriptGraphic *graphic) override;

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
    // An audio event (0 start, 1 stop) at the frame's timecode moved by the
    // setting audioFrameDelay, handed to the audio output; returned.
    ZUVAudioEvent::Ptr audioAddEventOfType(int32_t type, const std::shared_ptr<ZUVAudioController> &controller,
                                           const ZUVVantorTrack *track, ZUVFrame *frame,
                                           const zuv::XMLNodePtr &element);
    // A "playingNode" report with its "timecode" child, added to the frame.
    zuv::XMLNodePtr playingEventAtFrame(ZUVFrame *frame, const std::string &uid, const ZUVProjectTimecode &timecode);
    // Sends "preRollNode" at once.
    void preRollItem(const std::string &uid, const ZUVVantorTrack &track);
    void setTrackInterlacedScaling(ZUVVantorTrack &track);
    // Infinite graphics go off while the track's node plays, as its attributes say.
    void checkInfiniteTrackControlForEngineTrack(ZUVVantorTrack &track, ZUVFrame *frame);
    // The start or end event named by the node's attribute under the key.
    void checkEvent(const std::string &key, ZUVFrame *frame, ZUVVantorTrack &track);

    // ---- rendering ----
    // One drawing pass: the context's field, and the render attributes
    // "firstField" and "interlaceField" it is drawn with.
    struct FieldPass {
        int32_t field;
        bool firstField;
        int32_t interlaceField;
    };
    struct FieldPasses {
        FieldPass passes[2];
        int count;
        const FieldPass *begin() const { return passes; }
        const FieldPass *end() const { return passes + count; }
    };
    // The passes of a frame for the output's interlace mode (2 progressive:
    // one pass; 1: field 1 first; any other: field 2 first).
    static FieldPasses fieldPassesForInterlaceMode(int32_t interlaceMode);
    // Draws the frame with renderMutex held (render stage): the clips'
    // pictures are uploaded and the video tracks get their compositions, the
    // tracks prerender, the context is cleared to the frame's alpha, the field
    // passes draw, and the frame is read back into its pictures.
    void renderFrame(ZUVFrame *frame);
    // One pass over all tracks: field 0 the whole frame, 1 and 2 the two fields.
    void renderCompositionsForFrame(ZUVFrame *frame, int32_t field, bool firstField);
    // Script-graphic mode: the track's clip texture drawn directly, centred,
    // with black bars where it leaves the frame uncovered.
    void renderVideoForFrame(ZUVFrame *frame, ZUVVantorTrack &track, int32_t field);

    // ---- output-stage events, live input and MIDI timecode ----
    // Started event objects the next decoded frame stops (its eventStops).
    void addStartStopEvent(std::shared_ptr<ZUVFrameEventObject> event);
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
    void handleCommand(const ZUVNetworkStream::Ptr &stream, const std::string &text);
    struct Command;
    static std::span<const Command> commands();
    void createTracks(const std::string &list);
    void setTracksVisible(const std::string &list, bool visible);
    void readDecodeStrategies(const std::string &document);
    void queueTrackEvent(const std::string &text);
    bool waitForTimecodeSource();
    // The render context for the display mode and the list's proxy size, with
    // its profile and its GL context; false when no GL context can be made.
    bool createRenderContext(const std::vector<std::string> &list);
    // The pipeline's frames, and frame 0's pictures as the context's backing store.
    void createPipeline();
    // A new as-run log from the "asRunLog" document; one that does not parse is ignored.
    void configureAsRunLog(const std::string &document);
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
    void threadMain(EngineThread &thread, double priority);
    // Script work in order on the event thread, the only one that touches the main script.
    void performScriptWork(std::function<void()> work);
    // The settings' scriptMain becomes the main script (configuration).
    void loadMainScriptOfSettings();
    void scheduleLoadResources();
    bool stagesRunning() const;
    void startStageThreads();
    void joinStageThreads(bool exited);
    void stageLoop(uint32_t stage);
    ZUVFrame *applyQueuedTrackEvents(ZUVFrame *frame, const std::vector<ZUVVantorTrack::Ptr> &all);
    void checkRenderGuard(ZUVFrame *frame, const std::vector<ZUVVantorTrack::Ptr> &all);
    void renderFrame(ZUVFrame *frame, const std::vector<ZUVVantorTrack::Ptr> &all);
    void prepareVideoFramesForRendering(ZUVFrame *frame, const std::vector<ZUVVantorTrack::Ptr> &all);
    const std::vector<ZUVVantorTrack::Ptr> &currentRenderTracks();
    // How a frame's visible tracks are drawn: the first drawnOnce of them in
    // the first pass for both fields at once (their drawing is the same in
    // both), into the colour alone unless one of them may use depth or
    // stencil; the others in each field pass.
    // The visible tracks from hiddenFrom to below hiddenBelow are hidden by
    // the one at hiddenBelow where they only draw their clip: they render
    // without drawing.
    struct FrameDrawing {
        size_t drawnOnce = 0;
        bool onceUsesDepthOrStencil = false;
        size_t hiddenFrom = 0, hiddenBelow = 0;
    };
    FrameDrawing drawingForFrame(ZUVFrame *frame, const std::vector<ZUVVantorTrack::Ptr> &all, bool interlaced) const;
    // The index among the visible tracks of the highest whose clip hides the
    // whole frame below it in each of the frame's passes; 0 when none does.
    size_t indexOfTrackCoveringFrame(ZUVFrame *frame, const std::vector<ZUVVantorTrack::Ptr> &all, int passes) const;
    bool drawsClipOpaqueOverFrame(ZUVFrame *frame, const ZUVVantorTrack &track, double width, double height) const;
    bool drawsOnlyItsClip(const ZUVVantorTrack &track) const;
    bool hiddenInFrame(const FrameDrawing &drawing, size_t visibleIndex, const ZUVVantorTrack &track) const;
    void renderCompositionsForFrame(ZUVFrame *frame, const std::vector<ZUVVantorTrack::Ptr> &all,
                                    const FieldPass &pass, const FrameDrawing &drawing);
    void scheduleLoadResourcesFrom(const ZUVProjectTimecode &from, const ZUVProjectTimecode &until);
    void dropResource(const std::string &uid);
    // Takes the resource out of the dictionary; the caller decides where it is released.
    std::optional<Resource> takeResource(const std::string &uid);
    // Stores the decoder unless one is there already; answers the one stored.
    std::shared_ptr<ZUVVideoController> storeControllerUnlessLoaded(const std::string &uid,
                                                                    std::shared_ptr<ZUVVideoController> controller);
    // A report element with the node's id, optionally its track and a
    // "timecode" child, appended to the frame's reports.
    static zuv::XMLNodePtr addReport(ZUVFrame *frame, const char *name, const std::string &uid,
                                     const std::string *trackID, const ZUVProjectTimecode *timecode);
    // A timecode as the reports and marks carry it: the XML form, with the date where the value has one.
    static std::string reportText(const ZUVProjectTimecode &timecode) { return timecode.XMLRepresentation(); }
    // A decoder for an absolute file with the element's codec and growing
    // attributes (the track's current or next element).
    std::shared_ptr<ZUVVideoController> decoderForFile(const std::string &file, const ZUVTrackElementPtr &track,
                                                       ZUVProjectAttribute::Ptr codec, ZUVProjectAttribute::Ptr growing,
                                                       bool preload, bool shouldHaveVideo);
    void loadDecoderForNode(const std::string &uid, const std::string &file, const zuv::XMLNode &node,
                            bool shouldHaveVideo);
    // The start of a node's media: uid names the node in the reports, key the
    // resource it plays (the node's own, or the node its resource names).
    void startMovieOrAudio(ZUVVantorTrack &track, ZUVFrame *frame, const std::string &uid, const std::string &key,
                           const std::string &file, bool movie);
    void startComposition(ZUVVantorTrack &track, ZUVFrame *frame, const std::string &uid, const std::string &key,
                          const std::string &file, int32_t type);
    void startLiveInput(ZUVVantorTrack &track, ZUVFrame *frame);
    // A fresh decoder of the file under the UID, for the next play of the node
    // whose spent decoder a node that named it played.
    void reloadDecoder(const ZUVVantorTrack &track, const std::string &uid, const std::string &path, int32_t type);
    // A workflow (11) or ingest recording (12) goes on air with the frame.
    void startEventObject(ZUVVantorTrack &track, ZUVFrame *frame, const std::string &uid, const std::string &key,
                          const std::string &file, int32_t type);
    // A node's workflow or recording is made when its resource is loaded.
    void loadEventObjectForNode(const std::string &uid, const std::string &file, const zuv::XMLNode &node, int32_t type);
    // A changed attribute of a node no track plays goes to its workflow.
    void updateWorkflowAttribute(const std::string &uid, const std::string &key, const zuv::XMLNode &node);
    // Writes the finished node to the as-run log, when there is one.
    void logAsRun(const ZUVVantorTrack &track, const std::string &filename);
    // The look-ahead step once after the delay, then every interval (0: once).
    void scheduleLoadResourcesAfter(double seconds, double interval);
    void compressForSinks(ZUVFrame *frame, const std::vector<std::shared_ptr<ZUVFrameSink>> &sinks, bool plainPicture);
    // Before the frame's slot: the audio output's sample time of the slot goes
    // with the frame, and its sound starts and stops there.
    void scheduleAudioOfFrame(ZUVFrame *frame);
    void measureDrift(ZUVFrame *frame);
    // How a frame moved the render line to follow the wall clock: by a step
    // (frames), or by a slip of a frame for its drift (+1 skipped, -1 repeated).
    struct TimeMove {
        int64_t step = 0;
        int32_t slip = 0;
    };
    // Decode stage: a wall-clock step not followed yet is taken at this frame
    // when the frame is a cut (no video or audio item goes on past it), or at
    // once when it is as large as the setting: the frame's timecode moves and
    // the tracks take the playlist up at the new time.
    void followWallClockStep(ZUVFrame *frame, const std::vector<ZUVVantorTrack::Ptr> &all, bool prerolling);
    // Decode stage: a frame of the wall clock's drift is followed by a slip.
    void followWallClockDrift(ZUVFrame *frame);
    // The tracks of the stage follow the step the frame made.
    void followTimeStepForTracks(ZUVFrame *frame, const std::vector<ZUVVantorTrack::Ptr> &all, int64_t step,
                                 bool decodeStage);
    // The frame's move (none when it made none); taken, the record is gone.
    TimeMove timeMoveOf(const ZUVFrame *frame, bool take);
    void sendFrameReports(ZUVFrame *frame);
    void sendToServer(const std::string &text);
    void repeatForResync(ZUVFrame *frame, const std::vector<std::shared_ptr<ZUVFrameSink>> &sinks);
    void releaseFrameResources(ZUVFrame *frame);
    void switchToLiveModeAtFrame(ZUVFrame *frame);
    void stopStartedEvents(ZUVFrame *frame);
    void sendMIDITimecode(ZUVFrame *frame);
    void sendFrameMarks(ZUVFrame *frame);
    void performFrameEvents(ZUVFrame *frame);
    void onThreadActive(bool active);
    void landThread(EngineThread &thread);
    void teardownThread(EngineThread &thread);
    void waitForThread(std::unique_ptr<EngineThread> &thread);
    // Waits, keeping this thread's run loop serviced, until done holds or the limit passed.
    static bool waitServicingRunLoop(const std::function<bool()> &done, double seconds);

    ZUVVantorDelegate *delegate_;
    ZUVPlugInEngine *plugIns_;
    // The frames between the decode and the output stage that moved the render line.
    std::mutex timeMovesMutex_;
    std::map<const ZUVFrame *, TimeMove> timeMoves_;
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
    std::atomic<bool> restartedOnDrift_{false};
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
    double lastResetDate_ = 0;
    std::unique_ptr<ZUVVantorDiagnosticsRecorder> diagnostics_;
    std::shared_ptr<zuv::RunLoopTimer> diagnosticsTimer_;
    std::unique_ptr<ZUVAsRunLog> asRunLog_;
    std::atomic<int32_t> broadcastTimecode_{0};
    std::unique_ptr<ZUVVantorPreferences> preferences_;
    std::mutex eventsMutex_;
    std::vector<std::string> trackEvents_;
    std::mutex startStopMutex_;
    std::vector<std::shared_ptr<ZUVFrameEventObject>> startStopEvents_;
    mutable std::mutex liveInputMutex_;
    std::shared_ptr<ZUVLiveInputBuffer> liveInputBuffer_;
    double diagnosticsLogRate_ = 0;
    bool enablePluginDiagnostics_ = false;
    std::atomic<uint32_t> mode_{kModeBuilt};
    mutable std::mutex threadsMutex_;
    int32_t threadsActive_ = 0;
    std::unique_ptr<EngineThread> scheduleThread_;
    std::unique_ptr<EngineThread> eventThread_;
    std::string channelName_;
    std::shared_ptr<ZUVNetworkServer> netService_;
    std::vector<std::string> allowedServers_; // numeric addresses, IPv4 in dotted form
    ZUVCSSMC smcConnection_{};
    bool smcOpen_ = false;
    uint32_t smcFanCount_ = 0;
    bool cleanedUp_ = false;

    // ---- the stage threads ----
    std::thread stageThreads_[ZUVFramePipeline::kStages];
    bool stagesStarted_ = false;
    std::mutex renderMutex_;
    std::vector<ZUVVantorTrack::Ptr> renderTracks_; // the track list of the frame being drawn (render stage)
    mutable std::mutex sinksMutex_; // the sink list: the main thread adds, the output stage reads
    // In order: the card output first, then the streaming sink (tests add their own).
    std::vector<std::shared_ptr<ZUVFrameSink>> frameSinks_;
    std::atomic<int32_t> offsetTimecodeFrames_{0};
    std::atomic<bool> disableRenderGuard_{false};
    bool graphicEjectArmed_ = false; // render stage only
    int32_t graphicEjectCount_ = 0;
    bool pausedPictureSent_ = false; // output stage only
    mutable std::mutex scheduleMutex_;
    std::string lastStartedTrack_;
    // The resources by node UID: looked up and inserted under its own lock,
    // never held while a decoder starts or a frame renders.
    mutable std::mutex resourcesMutex_;
    std::map<std::string, Resource> resources_;
    // The removal handed to the render stage (under removeMutex_).
    std::mutex removeMutex_;
    std::condition_variable removeDone_;
    std::optional<std::string> removeRenderResource_;
    double removeResourceWaitSeconds_ = kRemoveResourceWaitSeconds;
    // The look-ahead window's end; none before the first look-ahead step (schedule thread).
    ZUVProjectTimecode::Ptr graphicLoadUntil_;
    zuv::XMLNodePtr lastScheduleUpdate_;
    ZUVProjectTimecode::Ptr lastScheduleTime_; // when lastScheduleUpdate_ arrived (under scheduleMutex_)
    ZUVProjectTimecode::Ptr latestScheduledItem_;
    // The node element a track lends its script graphic while the track's
    // lock is held by a caller that waits for the graphic's script: the
    // graphic's questions about its node are answered from it.
    struct LentElement {
        const ZUVScriptGraphic *graphic;
        const ZUVVantorTrack *track;
        zuv::XMLNodePtr element;
    };
    class ElementLoan;
    mutable std::mutex lentMutex_;
    std::vector<LentElement> lentElements_;
    // The as-run log is replaced on the main thread and written by the stages.
    mutable std::mutex asRunLogMutex_;
    // The event scripts (the main script lives on the event thread).
    std::unique_ptr<ZUVVantorScripts> scripts_;
};
