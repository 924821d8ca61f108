/*
 * Builds the playout engine from its settings, switches its modes and takes it down again.
 * configureWithArguments opens the output, makes the GL context, frame pipeline, master clock and
 * frame sinks, and then starts the engine threads; the first change to play prerolls the pipeline
 * and starts the stage threads. cleanUp goes the other way: threads end first, then what they used
 * is released. The mode is what tells the threads to go on or end. Lists and pointers shared
 * between threads each have a mutex and are handed out as copies, so callers work on them without
 * holding a lock.
 */
#include "engine/ZUVVantor.h"
#include "platform/base/ZUVStringHelpers.h"
#include "platform/base/ZUVThreadPriority.h"
#include "engine/ZUVVantorScripts.h"
#include "network/ZUVChannelSecret.h"

#include "platform/base/RunLoop.h"
#include "platform/base/ZUVBundle.h"
#include "core/cs/ZUVCSLog.h"
#include "core/cs/ZUVCSSystemInfo.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVFolders.h"
#include "engine/ZUVFrameCompressorVOut.h"
#include "core/plugin/ZUVPlugIn.h"
#include "core/plugin/ZUVPlugInEngine.h"
#include "platform/base/ZUVPortNames.h"
#include "preview/ZUVQuicktimeRemoteVideoController.h"
#include "model/ZUVProjectResource.h"
#include "platform/base/ZUVPropertyList.h"
#include "preview/ZUVVideoController.h"
#include "platform/base/ZUVXMLDocument.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <sstream>
#include <thread>


// Rounds to the nearest frame: 2 s at 25 fps gives 50 frames, 0.5 s gives 12.5 and so 13. A buffer
// of 0 selects the short pipeline of 5 frames, for which renderGuardFor sets no thresholds.
uint32_t ZUVVantor::pipelineLength(float videoBufferSeconds, float framesPerSecond) {
    if (videoBufferSeconds == 0.0f) return 5;
    const float frames = videoBufferSeconds * framesPerSecond;
    return uint32_t(std::lround(frames));
}

ZUVVantor::RenderGuard ZUVVantor::renderGuardFor(int32_t renderGuard, uint32_t pipelineFrames,
                                                 float framesPerSecond) {
    RenderGuard guard;
    // A pipeline this short keeps the guard's default values, whatever the setting says.
    if (pipelineFrames <= 5) return guard;
    float single = 1, all = 3;
    switch (renderGuard) {
    case 1: single = 2, all = 5; break;
    case 2: single = 3, all = 8; break;
    case 3: single = 0, all = 0; break;
    default: break;
    }
    // Seconds become frames, with fractions cut off: 3 s at 29.97 fps is 89 frames. Setting 1 at
    // 25 fps gives 50 and 125, and with a 50-frame pipeline a check value of 25. Setting 3 makes
    // all three values zero, since the pipeline check is only set beside a non-zero single
    // threshold.
    guard.graphicEjectThreshold = int32_t(single * framesPerSecond);
    guard.graphicEjectAllThreshold = int32_t(all * framesPerSecond);
    guard.graphicEjectPipelineCheck = guard.graphicEjectThreshold != 0 ? int32_t(pipelineFrames / 2) : 0;
    return guard;
}

// Takes seconds and cuts off the fraction: 1 s at 29.97 fps becomes 29 frames.
int32_t ZUVVantor::restartDriftFramesFor(int32_t restartEngineMasterDrift, float framesPerSecond) {
    return int32_t(float(restartEngineMasterDrift) * framesPerSecond);
}

bool ZUVVantor::checkEngineConflict() { return zuv::portnames::isPortNameRegistered(kEngineConflictPortName); }

// The parts receive the engine while it is still being built, so their constructors must not use
// parts that are made later. The status and control parts are made in the body, once the members
// of the initializer list exist.
ZUVVantor::ZUVVantor(ZUVVantorDelegate *delegate, ZUVPlugInEngine *plugIns)
    : delegate_(delegate), plugIns_(plugIns), scriptGraphics_(std::make_unique<ZUVVantorScriptGraphics>(*this)),
      preferences_(std::make_unique<ZUVVantorPreferences>()),
      threads_(std::make_unique<ZUVVantorThreads>(this, [this] { return stagesRunning(); })),
      media_(std::make_unique<ZUVVantorNodeMedia>(*this)), stages_(std::make_unique<ZUVVantorStages>(*this)),
      render_(std::make_unique<ZUVVantorRender>(*this)), schedule_(std::make_unique<ZUVVantorSchedule>(*this)),
      scripts_(std::make_unique<ZUVVantorScripts>(plugIns)) {
    zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    broadcastTimecode_ = int32_t(defaults.integer("broadcastMIDITimecode"));
    status_ = std::make_unique<ZUVVantorStatus>(*this);
    control_ = std::make_unique<ZUVVantorControl>(*this);
}

ZUVVantor::~ZUVVantor() { cleanUp(); }

// Runs once: after an explicit call the destructor's call returns at the first line. It also has
// to work on an engine that was never configured or failed halfway, hence the null checks on the
// parts that configuring creates.
void ZUVVantor::cleanUp() {
    if (cleanedUp_) return;
    cleanedUp_ = true;
    ZUVCSLog("Initiating shutdown");
    status_->stopDiagnostics();
    control_->stopNetworkService();
    // From here stagesRunning answers false, the condition threads_ was given. It has to be set
    // before the threads are told to land and waited for, or they would still see a running
    // engine.
    mode_ = kModeShuttingDown;
    if (scripts_) scripts_->interrupt(); // a script's sleep ends
    if (pipeline_) pipeline_->preCleanUp();
    threads_->landEngineThreads();
    // The wait is limited so that a stuck thread cannot block the shutdown. After
    // kThreadExitSeconds the threads still running are named in the log, and joinStageThreads is
    // told that not all of them have ended.
    if (ZUVVantorThreads::waitServicingRunLoop([this] { return threadsActive() == 0; }, kThreadExitSeconds)) {
        stages_->joinStageThreads(true);
        ZUVCSLog("All threads exited");
    } else {
        ZUVCSLogLevel(kZUVLogError, "Threads still running after %g seconds: %s", kThreadExitSeconds,
                      threads_->runningThreadNames().c_str());
        stages_->joinStageThreads(false);
    }
    // The output stage hands every frame to the audio output: it closes once the stages are gone.
    if (audioOutput_) audioOutput_->close();
    if (const auto live = liveInputBuffer()) live->stop(); // the output stage flushed it every frame
    setLiveInputBuffer(nullptr);
    if (pipeline_) pipeline_->cleanUpWithEngine();
    scriptGraphics_->releaseScriptGraphics();
    // The program and the renderer hold GL objects of this context, so they are released under its
    // lock and before the context itself is reset below.
    if (renderContext_ && (smpteColorProgram_ || videoRenderer_)) {
        renderContext_->lock();
        renderContext_->deleteARBFragmentProgram(smpteColorProgram_);
        if (videoRenderer_) videoRenderer_->cleanUp();
        renderContext_->unlock();
    }
    smpteColorProgram_ = 0;
    videoRenderer_.reset();
    if (outputComponent_) outputComponent_->close();
    audioDevice_.reset();
    audioFormat_.reset();
    {
        std::lock_guard<std::mutex> lock(sinksMutex_);
        frameSinks_.clear();
    }
    renderContext_.reset();
    pipeline_.reset();
    masterClock_.reset();
    {
        std::lock_guard<std::mutex> lock(tracksMutex_);
        tracks_.clear();
    }
    control_->releaseNetworkService();
    mode_ = kModeFinished;
    // The main script goes with the event thread; one that never ended keeps it.
    if (!threads_->waitForEngineThreads())
        (void)scripts_.release();
    else
        scripts_.reset();
    // The audio output may hold a plain pointer to the streaming sink, set in
    // advanceStreamingStart. streamingOutput_ still keeps that sink alive here, so the delegate is
    // cleared before the sink is let go below.
    if (audioOutput_) {
        audioOutput_->setDelegate(nullptr);
        audioOutput_->cleanUp();
    }
    audioOutput_.reset();
    std::shared_ptr<ZUVFrameCompressorBeam> streaming;
    {
        std::lock_guard<std::mutex> lock(sinksMutex_);
        // Moved out under the lock but stopped after it is released, so other users of the sinks
        // do not wait for the stop.
        streaming = std::move(streamingOutput_);
    }
    if (streaming) streaming->stop();
    // Only a configured engine has registered the name; one that failed to configure must not
    // remove a registration it did not make.
    if (configured_) zuv::portnames::unregisterPortName(kEngineConflictPortName);
    outputComponent_.reset();
    renderVideoStandard_.reset();
    renderVideoScaled_.reset();
    if (midiOutputPlugin_) ZUVPlugInEngine_freePlugInInstance(plugIns_, midiOutputPlugin_);
    midiOutputPlugin_ = nullptr;
    status_->closeSMC();
    // Proxy pictures and restarts the output stage left for the main thread.
    zuv::RunLoop::main()->cancelPerforms(this);
}

// Returns the failure as text, or nothing on success; a second call on a configured engine changes
// nothing and counts as success. The order matters, as later steps use what earlier ones made: the
// frame rate comes from the output component, the pipeline needs the context, and the outputs need
// the master clock's time scale.
std::optional<std::string> ZUVVantor::configureWithArguments(const std::vector<std::string> &list) {
    if (configured_) return std::nullopt;
    if (auto failure = preferences_->configureWithArguments(list)) return failure;
    outputComponent_ = preferences_->videoOutputComponent();
    audioDevice_ = preferences_->audioDevice();
    // A card is opened at once: without it the engine would send its frames
    // nowhere. The screen opens nothing and is used as it is.
    if (outputComponent_->name() != "Screen" && !outputComponent_->open()) {
        ZUVCSLogLevel(kZUVLogError, "Could not open video device %s", outputComponent_->name().c_str());
        // Dropping the component that did not open also keeps cleanUp from closing it.
        outputComponent_.reset();
        audioDevice_.reset();
        return std::string("Could not open video device");
    }
    const float framesPerSecond = outputComponent_->displayMode()->frameRate();
    // This has to be known before the render guard and the pipeline are set up below, as both are
    // sized by it.
    pipelineFrames_ = pipelineLength(preferences_->videoBufferSeconds(), framesPerSecond);
    // Nothing can be drawn without a GL context: the engine stays unconfigured.
    if (!createRenderContext(list)) {
        // Only a card was opened above, so only a card is closed.
        if (outputComponent_->name() != "Screen") outputComponent_->close();
        outputComponent_.reset();
        audioDevice_.reset();
        return std::string("Could not create OpenGL context");
    }
    // Both steps that can fail are behind: from here on problems are logged and the engine runs
    // without the part concerned.
    configured_ = true;
    // Live input 1 and 2 play through the audio output (see createOutputs), while 3 and 4 get a
    // live input buffer below. The even values also set this flag.
    switchToLiveMode_ = preferences_->liveInput() == 2 || preferences_->liveInput() == 4;
    renderGuard_ = renderGuardFor(preferences_->renderGuard(), pipelineFrames_, framesPerSecond);
    createPipeline();
    createColorProgramAndVideoRenderer();
    // Seconds per composition step: 0.04 at 25 fps, halved to 0.02 for every interlace mode other
    // than 2.
    compositionRate_ = 1.0 / framesPerSecond;
    if (outputComponent_->interlaceMode() != 2) compositionRate_ /= 2;
    renderVideoStandard_ = loadVideoComposition("Render Quicktime");
    renderVideoScaled_ = loadVideoComposition("Render Scaled");

    // The clock is made before createOutputs, which reads its time scale. The result of the wait
    // is not used: without timecode the engine still starts, on the computer's time.
    masterClock_ = ZUVMasterClock::initWithEngine(*preferences_, 0, plugIns_);
    waitForTimecodeSource();
    createOutputs();
    if (preferences_->liveInput() == 3 || preferences_->liveInput() == 4)
        setLiveInputBuffer(ZUVLiveInputBuffer::initWithEngine(*this, uint32_t(preferences_->liveInputIndex())));
    // The decoder limits are set before the engine threads start, so that they are in force when
    // those threads begin to work.
    ZUVQuicktimeRemoteVideoController::setBufferReadSeconds(preferences_->decoderReadBufferSeconds(),
                                                            preferences_->decoderDecodeBufferSeconds());
    // A clip whose file does not open within the decoders' patience (a stalled
    // mount) plays as one that failed to open; no stage waits on it for longer
    // than the pipeline's frames ahead can cover.
    if (const double patience = zuv::UserDefaults::standard().real(kDecoderPatienceKey); patience > 0)
        ZUVQuicktimeRemoteVideoController::setPatience(
            std::chrono::milliseconds(int64_t(std::min(patience, 3600.0) * 1000)));
    ZUVQuicktimeRemoteVideoController::setPrepareWait(kDecoderPrepareWait);

    // Started only now, when the context, pipeline, clock and outputs exist.
    threads_->startEngineThreads();
    loadMainScriptOfSettings();

    // Registered near the end, so a configuration that failed above never held the name.
    // checkEngineConflict looks for this name.
    zuv::portnames::registerPortName(kEngineConflictPortName);
    openMIDIOutput();
    if (audioOutput_) audioOutput_->startWithEngine(this);
    status_->startDiagnostics();
    if (delegate_) delegate_->onOptionsChanged();

    restartDriftFrames_ = restartDriftFramesFor(preferences_->restartEngineMasterDrift(), framesPerSecond);
    if (restartDriftFrames_ > 0) ZUVCSLog("Will restart on master time drift of %i frames", restartDriftFrames_);
    return std::nullopt;
}

// Fails only when the GL context cannot be created; a missing render profile is logged and the
// engine goes on. The sizes, profile and sampling are given to the context before createContext,
// and renderContext_ is set only on success, so a failure leaves it empty.
bool ZUVVantor::createRenderContext(const std::vector<std::string> &list) {
    const ZUVVideoOutputMode::Ptr mode = outputComponent_->displayMode();
    const auto width = int32_t(mode->frameWidth()), height = int32_t(mode->frameHeight());
    const ZUVAspectRatioPreferences &aspect = preferences_->aspectRatioPreferences();
    auto context = ZUVCendroRenderContext::create();
    context->setFrameWidth(width);
    context->setFrameHeight(height);
    // The proxy picture is at most the frame's size; without a size there is none.
    long proxyWidth = list.size() > 25 ? ZUVVantorControl::integerValue(list[25]) : 0;
    long proxyHeight = list.size() > 26 ? ZUVVantorControl::integerValue(list[26]) : 0;
    // A proxy needs both sizes: 480 by 0 becomes 0 by 0. Below, each side is limited on its own,
    // so 4000 by 270 in a 1920 by 1080 frame becomes 1920 by 270.
    if (proxyWidth <= 0 || proxyHeight <= 0) proxyWidth = proxyHeight = 0;
    context->setProxyWidth(int32_t(std::min<long>(proxyWidth, width)));
    context->setProxyHeight(int32_t(std::min<long>(proxyHeight, height)));
    context->setProxyIs16to9(aspect.is16to9Mode);
    // An SD frame stores a 16:9 picture in narrower pixels. With 576 lines a virtual width of 1024
    // gives 1024:576, which is 16:9, while the real frame width stays as it is.
    context->setVirtualWidth(mode->isSD() && aspect.is16to9Mode ? 1024 : width);
    context->setVirtualHeight(height);
    // The profile and the video renderer's texture target both follow enableScriptGraphic, here
    // and in createColorProgramAndVideoRenderer. Change one only together with the other.
    const std::string profile = preferences_->enableScriptGraphic() ? "StandardTex2D" : "Standard";
    const std::string path = zuv::Bundle::main()->pathForResource(profile, "profile");
    if (path.empty() || !context->loadProfileFromFileAtPath(path))
        ZUVCSLogLevel(kZUVLogError, "Could not load the render profile %s", profile.c_str());
    context->setOfflineRenderers(preferences_->offlineRendering());
    context->setMultiSamples(preferences_->multiSamples());
    context->setScriptGraphic(preferences_->enableScriptGraphic());
    {
        // The GL driver starts the threads that draw for its contexts (Mesa's
        // llvmpipe: its rasterizer threads, once, with the process's first
        // context, which in the engine's program is this one): made from a raised
        // thread they inherit the priority of the stages that wait for them
        // (pthread_create copies its creator's policy, PTHREAD_INHERIT_SCHED, and
        // nice value). The configuring thread gets its own priority back after.
        const zuv::threadpriority::ScopedRaise raised(preferences_->engineThreadPriority(),
                                                      "turned off by the setting engineThreadPriority");
        if (!context->createContext()) return false;
    }
    // createColorProgramAndVideoRenderer reads this format to decide on the swizzle, so it has to
    // be set before that runs.
    context->setOutputPixelFormat(outputComponent_->isRGBADisplayMode() ? ZUVPixelFormat_32ARGB : ZUVPixelFormat_BGRA);
    renderContext_ = std::move(context);
    return true;
}

// The frame is read back through a program that copies the picture, limited
// to the studio range by the resource text for the setting, and swizzled for
// 32-bit ARGB output; without either the copy is left out.
void ZUVVantor::createColorProgramAndVideoRenderer() {
    const int32_t correction = preferences_->smpteColorCorrection();
    renderContext_->setFullRangeRGB(correction != 1 && correction != 2);
    // The picture is read into tmp here and written from tmp at the end. The resource text is
    // placed between the two, so it has to leave its result in tmp; if it cannot be read, the
    // program is still complete without it.
    std::string program = "!!ARBfp1.0\nTEMP tmp;\nTEX tmp, fragment.texcoord[0], texture[0], RECT;\n";
    if (correction == 1 || correction == 2) {
        const char *name = correction == 2 ? "SMTE Color Scale ARB Shader" : "SMTE Color Clip ARB Shader";
        const std::string path = zuv::Bundle::main()->pathForResource(name, "txt");
        if (auto text = path.empty() ? std::nullopt : zuv::readFileBytes(path)) program += *text;
        else ZUVCSLogLevel(kZUVLogError, "Could not read the colour correction %s", name);
    }
    const bool argb = renderContext_->outputPixelFormat() == ZUVPixelFormat_32ARGB;
    // The swizzle writes green, red, alpha, blue into the red, green, blue and alpha results. Read
    // back as BGRA, the bytes then come out in the order A, R, G, B.
    program += std::string("MOV result.color, ") + (argb ? "tmp.grab" : "tmp") + ";\nEND";
    // A program that only copies the picture is not run: the frame is read back as it is.
    colorProgramChangesPixels_ = correction == 1 || correction == 2 || argb;
    const bool texture2D = preferences_->enableScriptGraphic();
    // Compiling the program and creating the renderer are GL work, so both happen under the
    // context's lock.
    renderContext_->lock();
    smpteColorProgram_ = renderContext_->compileARBFragmentProgram(program);
    auto renderer = ZUVCendroVideoRenderer::create();
    if (renderer->createWithContext(renderContext_->CGLContextObj(), texture2D ? GL_TEXTURE_2D : GL_TEXTURE_RECTANGLE))
        videoRenderer_ = std::move(renderer);
    else
        ZUVCSLogLevel(kZUVLogError, "Could not create the video renderer");
    renderContext_->unlock();
}

// The plug-in gets the device name as a pointer to a zero-terminated UTF-8
// string in the first parameter of its 'odvn' block.
void ZUVVantor::openMIDIOutput() {
    // Without a timecode setting, a device name or a plug-in engine there is nothing to open, and
    // midiOutputPlugin_ stays null.
    const std::string &device = preferences_->midiOutputDevice();
    if (broadcastTimecode_ == 0 || device.empty() || !plugIns_) return;
    ZUVPlugInEntry *instance = nullptr;
    if (ZUV_FAILED(ZUVPlugInEngine_createPlugInInstanceByName(plugIns_, "MIDI", &instance)) || !instance) return;
#pragma pack(push, 1)
    // Packed, so the name pointer directly follows the header: on a 64-bit system 4 bytes of stamp
    // and 8 of caller, then 8 of pointer. Without packing the compiler would pad after the stamp
    // and the size check below would fail.
    struct {
        uint32_t stamp = 0;
        void *caller = nullptr;
        const char *name = nullptr;
    } block;
#pragma pack(pop)
    static_assert(sizeof block == ZUVPLUGIN_PARAMS_HEADER_SIZE + 8);
    block.name = device.c_str();
    if (ZUV_FAILED(ZUVPlugInEngine_callPlugInSelector(plugIns_, instance, ZUV_FOURCC('o', 'd', 'v', 'n'),
                                                      reinterpret_cast<ZUVPlugInParams *>(&block)))) {
        ZUVCSLog("MIDI Failed");
        // The instance is not stored yet, so it is freed here; cleanUp frees only the one in
        // midiOutputPlugin_.
        ZUVPlugInEngine_freePlugInInstance(plugIns_, instance);
        return;
    }
    midiOutputPlugin_ = instance;
}

// Returns null after logging when the file or its renderer is not there. Configuring goes on in
// that case, so users of the two compositions have to expect null.
ZUVQuartzLocalComposition::Ptr ZUVVantor::loadVideoComposition(const std::string &name) {
    const std::string path = zuv::Bundle::main()->pathForResource(name, "qtz");
    auto renderer = path.empty() ? nullptr : renderContext_->quartzComposerRendererForFile(path);
    if (!renderer) {
        ZUVCSLogLevel(kZUVLogError, "Could not load Quartz Composition %s", name.c_str());
        return nullptr;
    }
    auto composition = ZUVQuartzLocalComposition::create(path, renderContext_);
    composition->setRenderer(std::move(renderer));
    return composition;
}

// The video output becomes the first frame sink. Audio is optional: without a device audioOutput_
// stays null, which is why its users test it.
void ZUVVantor::createOutputs() {
    addFrameSink(ZUVFrameCompressorVOut::initWithComponent(outputComponent_, masterClock_->timeScale(), true));
    if (!audioDevice_) return;
    audioFormat_ = ZUVAudioFormat::initWithChannels(uint32_t(std::max(preferences_->audioChannels(), 1)));
    audioOutput_ = ZUVAudioOutput::initWithAudioDevice(audioDevice_, audioFormat_);
    const int32_t liveInput = preferences_->liveInput();
    if (liveInput == 1 || liveInput == 2) {
        // The setting counts frames and the call gets seconds: 5 frames at 25 per second are 0.2
        // s.
        audioOutput_->enablePlayThruWithDelay(preferences_->liveAudioFrameDelay() /
                                              ZUVProjectTimecode::realFramesPerSecond());
    }
}

void ZUVVantor::createPipeline() {
    const int32_t width = renderContext_->frameWidth(), height = renderContext_->frameHeight();
    const zuv::Value attributes = zuv::Value::Dictionary{{"PixelFormatType", int64_t(ZUVPixelFormat_yuvu)},
                                                         {"Width", int64_t(width)},
                                                         {"Height", int64_t(height)},
                                                         {"BytesPerRowAlignment", int64_t(1)},
                                                         {"OpenGLCompatibility", true}};
    pipeline_ = ZUVFramePipeline::initWithFrames(pipelineFrames_, float(width), float(height), attributes,
                                                 renderContext_.get());
    // The context is prepared with the buffers of frame 0, so the pipeline has to exist first. The
    // half sizes are read last, after the aspect ratio has been set on the finished context.
    const ZUVFrame *first = pipeline_->frameAtIndex(0);
    renderContext_->prepareContextWithBackingPixelBuffer(first->pixelBufferOut(), first->proxyPixelBufferOut());
    renderContext_->setInterlaceMode(outputComponent_->interlaceMode(), {});
    renderContext_->finalizeContext();
    renderContext_->setAspectRatioPreferences(preferences_->aspectRatioPreferences());
    contextHalfWidth_ = renderContext_->glCoordWidth() / 2;
    contextHalfHeight_ = renderContext_->glCoordHeight() / 2;
}

// Waits for the reference timecode source, at most kTimecodeWaitSeconds; the
// clock answers with the computer's time for every query that fails.
bool ZUVVantor::waitForTimecodeSource() {
    // The steady clock keeps the limit right when the computer's time is changed meanwhile. The
    // source is asked before the deadline is tested, so even a limit of 0 asks once; the 200 ms
    // sleep can make the wait that much longer than the limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timecodeWaitSeconds_);
    while (!masterClock_->hasTimecode()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ZUVCSLogLevel(kZUVLogError, "No timecode from the timecode source after %g seconds, using the computer clock",
                          timecodeWaitSeconds_);
            return false;
        }
        ZUVCSLog("Waiting for timecode source....");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
}

std::string ZUVVantor::referenceTimecodeName() const {
    switch (preferences_->referenceTimecodeType()) {
    case 0: return "Computer (NTP)";
    case 1:
        return "LTC Audio @ " +
               (preferences_->ltcAudioInputDevice() ? preferences_->ltcAudioInputDevice()->name() : std::string());
    case 2: return "LTC @ " + (preferences_->ltcAJADevice() ? preferences_->ltcAJADevice()->name() : std::string());
    default: return "Unknown";
    }
}

// Gives a binary property list, or an empty string when it cannot be written. Parts that do not
// exist yet leave their keys out, so it can be called before configuring is complete.
std::string ZUVVantor::configurationRecord() const {
    zuv::Value::Dictionary record;
    record["referenceTimecodeInput"] = referenceTimecodeName();
    if (audioDevice_) record["audioOutput"] = audioDevice_->name();
    if (renderContext_) {
        record["graphicsVendor"] = renderContext_->vendor();
        record["graphicsRenderer"] = renderContext_->renderer();
        record["graphicsVersion"] = renderContext_->version();
    }
    if (outputComponent_) {
        record["videoOutput"] = outputComponent_->name();
        if (auto mode = outputComponent_->displayMode()) record["videoMode"] = mode->name();
    }
    char model[256] = "";
    zuvCSSystemInfo_getMachineNameString(model, sizeof model);
    record["hwmodel"] = std::string(zuv::trimmed(model, zuv::kSpaceAndControlBytes));
    // Both factors are widened before multiplying, so the product does not overflow where long has
    // 32 bits. 4194304 pages of 4096 bytes give 17179869184 bytes.
    record["physicalMemory"] = int64_t(uint64_t(sysconf(_SC_PHYS_PAGES)) * uint64_t(sysconf(_SC_PAGE_SIZE)));
    uint32_t major = 0, minor = 0, bugFix = 0;
    zuvCSSystemInfo_getSystemVersion(&major, &minor, &bugFix);
    record["operatingSystemVersion"] =
        std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(bugFix);
    uint32_t processors = 0;
    zuvCSSystemInfo_getCPUCoreCount(&processors);
    record["processorCount"] = int64_t(processors);
    record["lastResetDate"] = status_->lastResetDate();
    return zuv::writeBinaryPropertyList(zuv::Value(std::move(record))).value_or(std::string());
}

// Each codec element of the document: its fourcc, name and strategy.

std::vector<ZUVVantorTrack::Ptr> ZUVVantor::tracks() const {
    std::lock_guard<std::mutex> lock(tracksMutex_);
    return tracks_;
}

std::vector<std::string> ZUVVantor::takeTrackEvents() {
    // The queue is swapped for an empty one under the lock, so an event is handed out once and one
    // queued meanwhile waits for the next call.
    std::lock_guard<std::mutex> lock(eventsMutex_);
    return std::exchange(trackEvents_, {});
}

void ZUVVantor::queueTrackEvent(const std::string &text) {
    std::lock_guard<std::mutex> lock(eventsMutex_);
    trackEvents_.push_back(text);
}


void ZUVVantor::restart() {
    // The engine does not restart itself: it asks the delegate to end the program and start it
    // again. Without a delegate nothing happens.
    if (delegate_) delegate_->requestTerminateWithRestart(true);
}

// ---- the streaming sink ---------------------------------------------------------------------

namespace {
// The document as it may be logged: the password element's text masked.
std::string withoutPassword(std::string document) {
    const size_t open = document.find("<password>");
    if (open == std::string::npos) return document;
    // 10 is the length of the opening tag. With no closing tag the rest of the document is masked,
    // which matters because the text comes here when it could not be parsed.
    const size_t start = open + 10, end = document.find("</password>", start);
    document.replace(start, end == std::string::npos ? std::string::npos : end - start, ZUVFrameCompressorBeam::kPasswordMask);
    return document;
}
} // namespace

void ZUVVantor::startStreamingOutput(const std::string &document) {
    // There is one streaming output at a time; a request while one exists is ignored.
    if (streamingOutput()) return;
    std::string error;
    // Leading white space is skipped because an XML declaration has to stand at the very start.
    // For a blank document the search gives npos, which min turns into the size: substr then
    // yields an empty text instead of throwing.
    const size_t start = std::min(document.find_first_not_of(" \t\r\n"), document.size());
    zuv::XMLNodePtr root = zuv::parseXML(std::string_view(document).substr(start), &error);
    if (!root) {
        ZUVCSLog("Error reading streaming configuration %s (%s)", withoutPassword(document).c_str(), error.c_str());
        return;
    }
    auto sink = ZUVFrameCompressorBeam::initWithEngine(*this, *root);
    int32_t delay = 1;
    if (outputComponent_ && outputComponent_->displayMode())
        delay = int32_t(outputComponent_->displayMode()->frameRate() * float(preferences_->streamingDelaySeconds()));
    {
        // Both are set under one lock, so no reader finds the sink in one place and not in the
        // other. It is in the list from now on, although it is started only when the countdown
        // ends.
        std::lock_guard<std::mutex> lock(sinksMutex_);
        frameSinks_.push_back(sink);
        streamingOutput_ = sink;
    }
    // At least 1, as 0 means that no start is pending: 2 s at 25 fps give 50, and a setting of 0
    // gives 1. Stored after the sink, so the countdown cannot end before there is a sink to start.
    streamingStartDelay_ = delay > 0 ? delay : 1;
    if (delegate_) delegate_->onStreamingOutputStarted();
}

void ZUVVantor::advanceStreamingStart(const ZUVFrame *frame) {
    int32_t delay = streamingStartDelay_.load();
    // Each call takes one off, and only the call that moves it from 1 to 0 goes on: a delay of 3
    // starts the sink on the third call. If the value was changed by another thread in between,
    // the exchange fails and this call counts nothing.
    if (delay == 0 || !streamingStartDelay_.compare_exchange_strong(delay, delay - 1) || delay != 1) return;
    std::shared_ptr<ZUVFrameCompressorBeam> sink = streamingOutput();
    if (!sink) return;
    // Connected before the start. The delegate is a plain pointer, valid because streamingOutput_
    // holds the sink until cleanUp has cleared it.
    if (audioOutput_) audioOutput_->setDelegate(sink.get());
    sink->start();
    // The stream's first picture is this frame's: its timecode and its frame
    // of the stream (the stream's time runs from the sink's creation) tie the
    // stream's time stamps to the output's time.
    if (frame && frame->timecode())
        ZUVCSLog("Streaming started at %s with frame %lld of the stream", frame->timecode()->description().c_str(),
                 (long long)sink->presentationFrame());
}

void ZUVVantor::scheduleTrackCommand(const std::string &text) {
    ZUVCSLog("Scheduling track event %s", text.c_str());
    queueTrackEvent(text);
}

// ---- modes and what the stages share ------------------------------------------------------

void ZUVVantor::setRenderMode(uint32_t mode) {
    switch (mode) {
    case kModePlay:
        // Only the first play after the engine is built prerolls, queues the loading of resources
        // and starts the stages. Play after a pause or stop just changes the mode.
        if (mode_.load() == kModeBuilt && pipeline_) {
            if (const auto live = liveInputBuffer()) live->start();
            pipeline_->preRollWithFrames(uint32_t(std::max(preferences_->preRollFrames(), 0)));
            if (scheduleThread())
                scheduleThread()->runLoop->performAsync([this] { schedule_->scheduleLoadResources(); },
                                                        zuv::RunLoop::CommonModes, this);
            if (!stages_->stagesStarted()) stages_->startStageThreads();
        }
        // Stored after the stages have started, so they may still see the built mode at first;
        // stagesRunning counts that as running.
        mode_.store(kModePlay);
        if (delegate_) delegate_->onRenderModeChanged("Play");
        break;
    case kModePause:
        mode_.store(kModePause);
        if (delegate_) delegate_->onRenderModeChanged("Pause");
        break;
    case kModeStop:
        mode_.store(kModeStop);
        if (delegate_) delegate_->onRenderModeChanged("Stop");
        break;
    // Other modes are stored without telling the delegate.
    default: mode_.store(mode); break;
    }
}

// Pause and stop count as running: the threads live on in them and end only for a shutdown.
bool ZUVVantor::stagesRunning() const { return mode_.load() != kModeShuttingDown && mode_.load() != kModeFinished; }

void ZUVVantor::setLastStartedTrack(const std::string &identifier) {
    std::lock_guard<std::mutex> lock(scheduleMutex_);
    lastStartedTrack_ = identifier;
}

ZUVProjectTimecode::Ptr ZUVVantor::latestScheduledItem() const {
    std::lock_guard<std::mutex> lock(scheduleMutex_);
    return latestScheduledItem_;
}

double ZUVVantor::compositionRate() const { return compositionRate_; }

void ZUVVantor::addFrameSink(std::shared_ptr<ZUVFrameSink> sink) {
    std::lock_guard<std::mutex> lock(sinksMutex_);
    // A null sink is dropped, so those who go through the list need not test for one.
    if (sink) frameSinks_.push_back(std::move(sink));
}

std::vector<std::shared_ptr<ZUVFrameSink>> ZUVVantor::frameSinks() const {
    std::lock_guard<std::mutex> lock(sinksMutex_);
    // The copy shares ownership, so a sink in it stays alive for the caller even when cleanUp
    // empties the list.
    return frameSinks_;
}

void ZUVVantor::setLiveInputBuffer(std::shared_ptr<ZUVLiveInputBuffer> buffer) {
    std::lock_guard<std::mutex> lock(liveInputMutex_);
    liveInputBuffer_ = std::move(buffer);
}

std::shared_ptr<ZUVLiveInputBuffer> ZUVVantor::liveInputBuffer() const {
    std::lock_guard<std::mutex> lock(liveInputMutex_);
    // Callers keep the returned pointer for as long as they use the buffer, as cleanUp can replace
    // the member with null at any moment.
    return liveInputBuffer_;
}

void ZUVVantor::sendToServer(const std::string &text) {
    // Without a network server the text is dropped.
    if (ZUVNetworkServer *server = netService()) server->writeString(text);
}
