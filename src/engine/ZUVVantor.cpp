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

namespace {

// The numeric text of an address; an IPv4 address mapped into IPv6 reads as IPv4.
std::string numericAddress(const sockaddr_storage &peer) {
    char text[INET6_ADDRSTRLEN] = "";
    if (peer.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in &>(peer).sin_addr, text, sizeof text);
    } else if (peer.ss_family == AF_INET6) {
        const in6_addr &address = reinterpret_cast<const sockaddr_in6 &>(peer).sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&address))
            inet_ntop(AF_INET, &address.s6_addr[12], text, sizeof text);
        else
            inet_ntop(AF_INET6, &address, text, sizeof text);
    }
    return text;
}

// "a,b" as numeric addresses in the form numericAddress gives; others are dropped with a log line.
bool isLoopbackAddress(const std::string &numeric) {
    in_addr four{};
    if (inet_pton(AF_INET, numeric.c_str(), &four) == 1) return (ntohl(four.s_addr) >> 24) == 127;
    return numeric == "::1";
}

// The secrets a channel server may prove: the one in the file the setting
// names, else those of this user's channel bundles. Without any, no peer is
// served, which the log says once.
std::vector<ZUVChannelSecret::Secret> channelSecrets(const std::string &file) {
    static std::atomic<bool> noneLogged{false};
    std::vector<ZUVChannelSecret::Secret> secrets;
    std::string error;
    if (file.empty()) {
        secrets = ZUVChannelSecret::localChannelSecrets();
        error = "no channel bundle in " + ZUVChannelSecret::channelsFolder() + " has one, and " +
                ZUVVantor::kChannelSecretKey + " names no file";
    } else if (std::optional<ZUVChannelSecret::Secret> secret = ZUVChannelSecret::readSecretFile(file, &error)) {
        secrets.push_back(*secret);
    }
    if (secrets.empty() && !noneLogged.exchange(true))
        ZUVCSLogLevel(kZUVLogError, "No channel secret to check the channel server's proof against (%s): no channel "
                      "server is served", error.c_str());
    if (!secrets.empty()) noneLogged = false;
    return secrets;
}

std::vector<std::string> parseAddresses(const std::string &list) {
    std::vector<std::string> addresses;
    std::istringstream items(list);
    for (std::string item; std::getline(items, item, ',');) {
        item = std::string(zuv::trimmed(item, zuv::kBlanks));
        sockaddr_storage address{};
        if (inet_pton(AF_INET, item.c_str(), &reinterpret_cast<sockaddr_in &>(address).sin_addr) == 1) {
            address.ss_family = AF_INET;
        } else if (inet_pton(AF_INET6, item.c_str(), &reinterpret_cast<sockaddr_in6 &>(address).sin6_addr) == 1) {
            address.ss_family = AF_INET6;
        } else {
            if (!item.empty()) ZUVCSLogLevel(kZUVLogWarning, "Ignoring allowed server address \"%s\"", item.c_str());
            continue;
        }
        addresses.push_back(numericAddress(address));
    }
    return addresses;
}

// The items of a comma list; a comma at its end closes the last item, and an
// empty list has none.
std::vector<std::string> splitList(const std::string &text) {
    std::vector<std::string> items = zuv::split(text, ',');
    if (items.back().empty()) items.pop_back();
    return items;
}

// The integer at the start of the text (leading blanks, a sign, digits); 0 when none.
long integerValue(const std::string &text) { return std::strtol(text.c_str(), nullptr, 10); }

// A flag as the channel server writes it: true when the first character after
// blanks, a sign and leading zeros is Y, y, T, t or a digit 1 to 9.
bool booleanValue(const std::string &text) {
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos) return false;
    if (text[i] == '+' || text[i] == '-') ++i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i >= text.size()) return false;
    const char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// An XML document begins with "<" (after white space); anything else is a plain command.
bool looksLikeXML(const std::string &text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    return first != std::string::npos && text[first] == '<';
}

// The argument of a command line from its offset in the text after the
// keyword; none (logged with the line) when the line is shorter.
std::optional<std::string> argumentAt(const std::string &argument, size_t offset, const std::string &line) {
    if (argument.size() < offset) {
        ZUVCSLog("Ignoring command without its argument: %.64s", line.c_str());
        return std::nullopt;
    }
    return argument.substr(offset);
}

} // namespace

uint32_t ZUVVantor::pipelineLength(float videoBufferSeconds, float framesPerSecond) {
    if (videoBufferSeconds == 0.0f) return 5;
    const float frames = videoBufferSeconds * framesPerSecond;
    return uint32_t(std::lround(frames));
}

ZUVVantor::RenderGuard ZUVVantor::renderGuardFor(int32_t renderGuard, uint32_t pipelineFrames, float framesPerSecond) {
    RenderGuard guard;
    if (pipelineFrames <= 5) return guard;
    float single = 1, all = 3;
    switch (renderGuard) {
    case 1: single = 2, all = 5; break;
    case 2: single = 3, all = 8; break;
    case 3: single = 0, all = 0; break;
    default: break;
    }
    guard.graphicEjectThreshold = int32_t(single * framesPerSecond);
    guard.graphicEjectAllThreshold = int32_t(all * framesPerSecond);
    guard.graphicEjectPipelineCheck = guard.graphicEjectThreshold != 0 ? int32_t(pipelineFrames / 2) : 0;
    return guard;
}

int32_t ZUVVantor::restartDriftFramesFor(int32_t restartEngineMasterDrift, float framesPerSecond) {
    return int32_t(float(restartEngineMasterDrift) * framesPerSecond);
}

bool ZUVVantor::checkEngineConflict() { return zuv::portnames::isPortNameRegistered(kEngineConflictPortName); }

ZUVVantor::ZUVVantor(ZUVVantorDelegate *delegate, ZUVPlugInEngine *plugIns)
    : delegate_(delegate), plugIns_(plugIns), preferences_(std::make_unique<ZUVVantorPreferences>()),
      scripts_(std::make_unique<ZUVVantorScripts>(plugIns)) {
    zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    broadcastTimecode_ = int32_t(defaults.integer("broadcastMIDITimecode"));
    diagnosticsLogRate_ = defaults.real("diagnosticsLogRate");
    enablePluginDiagnostics_ = defaults.boolean("enablePluginDiagnostics");
    diagnostics_ = std::make_unique<ZUVVantorDiagnosticsRecorder>(
        [this](const void *bytes, size_t length, const char *type, bool fenced) {
            if (!netService_) return;
            const auto *data = static_cast<const uint8_t *>(bytes);
            netService_->writeBinaryData(std::vector<uint8_t>(data, data + length), type, fenced);
        });

    // The control-protocol server, bound to the configured address and serving
    // only the configured channel servers (by the socket's peer address).
    netService_ = ZUVNetworkServer::serverWithName("", uint16_t(preferences_->tcpPort()));
    netService_->setDelegate(this);
    allowedServers_ = parseAddresses(defaults.string(kAllowedServersKey, kDefaultAllowedServers));
    // Without a bind address an engine that serves only local channel servers
    // listens on loopback alone; one that serves others, on every interface.
    std::string bindAddress = defaults.string(kBindAddressKey);
    if (bindAddress.empty() && !allowedServers_.empty() &&
        std::all_of(allowedServers_.begin(), allowedServers_.end(), isLoopbackAddress))
        bindAddress = "localhost";
    netService_->setListenAddress(bindAddress);
    // A channel server holds one connection to its engine (a few across a
    // failover); more than these are refused as they come. A peer is heard
    // only once it proved its channel's secret, which it must do within the
    // deadline and in a short message.
    ZUVNetworkServer::AdmissionLimits connections;
    connections.streams = kControlConnectionLimit;
    connections.pendingStreams = kControlConnectionLimit;
    connections.messageLength = kControlProofMessageLength;
    connections.deadline = kControlProofSeconds;
    netService_->setAdmissionLimits(connections);
    ZUVChannelSecret::requireProof(*netService_, [file = defaults.string(kChannelSecretKey)] {
        return channelSecrets(file);
    });
    netService_->setPeerFilter([this](const sockaddr_storage &peer, socklen_t length) {
        if (isAllowedServerAddress(peer, length)) return true;
        ZUVCSLogLevel(kZUVLogWarning, "Closing the connection from %s: not an allowed server address",
                      numericAddress(peer).c_str());
        return false;
    });

    if (ZUV_FAILED(zuvCSSMC_init(&smcConnection_))) {
        ZUVCSLog("Could not start SMC, this will reduce the diagnostic logging");
    } else {
        smcOpen_ = true;
        zuvCSSMC_getNumberOfFans(&smcConnection_, &smcFanCount_);
    }
}

ZUVVantor::~ZUVVantor() { cleanUp(); }

void ZUVVantor::cleanUp() {
    if (cleanedUp_) return;
    cleanedUp_ = true;
    ZUVCSLog("Initiating shutdown");
    if (diagnosticsTimer_) diagnosticsTimer_->invalidate();
    diagnosticsTimer_.reset();
    if (netService_) netService_->stop();
    mode_ = kModeShuttingDown;
    if (scripts_) scripts_->interrupt(); // a script's sleep ends
    if (pipeline_) pipeline_->preCleanUp();
    for (EngineThread *thread : {scheduleThread_.get(), eventThread_.get()}) {
        if (!thread) continue;
        thread->runLoop->performAsync([this, thread] {
            landThread(*thread);
            teardownThread(*thread);
        });
    }
    if (waitServicingRunLoop([this] { return threadsActive() == 0; }, kThreadExitSeconds)) {
        joinStageThreads(true);
        ZUVCSLog("All threads exited");
    } else {
        std::string running;
        for (EngineThread *thread : {scheduleThread_.get(), eventThread_.get()})
            if (thread && !thread->finished.load()) running += (running.empty() ? "" : ", ") + thread->name;
        ZUVCSLogLevel(kZUVLogError, "Threads still running after %g seconds: %s", kThreadExitSeconds, running.c_str());
        joinStageThreads(false);
    }
    // The output stage hands every frame to the audio output: it closes once the stages are gone.
    if (audioOutput_) audioOutput_->close();
    if (const auto live = liveInputBuffer()) live->stop(); // the output stage flushed it every frame
    setLiveInputBuffer(nullptr);
    if (pipeline_) pipeline_->cleanUpWithEngine();
    releaseScriptGraphics();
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
    if (netService_) {
        netService_->setDelegate(nullptr);
        netService_.reset();
    }
    mode_ = kModeFinished;
    waitForThread(scheduleThread_);
    waitForThread(eventThread_);
    // The main script goes with the event thread; one that never ended keeps it.
    if (eventThread_) (void)scripts_.release();
    else scripts_.reset();
    if (audioOutput_) {
        audioOutput_->setDelegate(nullptr);
        audioOutput_->cleanUp();
    }
    audioOutput_.reset();
    std::shared_ptr<ZUVFrameCompressorBeam> streaming;
    {
        std::lock_guard<std::mutex> lock(sinksMutex_);
        streaming = std::move(streamingOutput_);
    }
    if (streaming) streaming->stop();
    if (configured_) zuv::portnames::unregisterPortName(kEngineConflictPortName);
    outputComponent_.reset();
    renderVideoStandard_.reset();
    renderVideoScaled_.reset();
    if (midiOutputPlugin_) ZUVPlugInEngine_freePlugInInstance(plugIns_, midiOutputPlugin_);
    midiOutputPlugin_ = nullptr;
    if (smcOpen_) zuvCSSMC_free(&smcConnection_);
    smcOpen_ = false;
    // Proxy pictures and restarts the output stage left for the main thread.
    zuv::RunLoop::main()->cancelPerforms(this);
}

bool ZUVVantor::startNetworkService(std::string *error) {
    ZUVNetworkError failure;
    if (netService_ && netService_->start(&failure)) {
        ZUVCSLog("Listening for the channel server on port %u", unsigned(netService_->port()));
        return true;
    }
    if (error) *error = failure.domain + " " + std::to_string(failure.code);
    return false;
}

bool ZUVVantor::isAllowedServerAddress(const sockaddr_storage &peer, socklen_t) const {
    const std::string address = numericAddress(peer);
    for (const std::string &allowed : allowedServers_)
        if (allowed == address) return true;
    return false;
}

void ZUVVantor::networkServiceNetworkStreamReceivedString(ZUVNetworkServer &, const ZUVNetworkStream::Ptr &stream,
                                                          const std::string &text) {
    handleCommand(stream, text);
}

std::optional<std::string> ZUVVantor::configureWithArguments(const std::vector<std::string> &list) {
    if (configured_) return std::nullopt;
    if (auto failure = preferences_->configureWithArguments(list)) return failure;
    outputComponent_ = preferences_->videoOutputComponent();
    audioDevice_ = preferences_->audioDevice();
    // A card is opened at once: without it the engine would send its frames
    // nowhere. The screen opens nothing and is used as it is.
    if (outputComponent_->name() != "Screen" && !outputComponent_->open()) {
        ZUVCSLogLevel(kZUVLogError, "Could not open video device %s", outputComponent_->name().c_str());
        outputComponent_.reset();
        audioDevice_.reset();
        return std::string("Could not open video device");
    }
    const float framesPerSecond = outputComponent_->displayMode()->frameRate();
    pipelineFrames_ = pipelineLength(preferences_->videoBufferSeconds(), framesPerSecond);
    // Nothing can be drawn without a GL context: the engine stays unconfigured.
    if (!createRenderContext(list)) {
        if (outputComponent_->name() != "Screen") outputComponent_->close();
        outputComponent_.reset();
        audioDevice_.reset();
        return std::string("Could not create OpenGL context");
    }
    configured_ = true;
    switchToLiveMode_ = preferences_->liveInput() == 2 || preferences_->liveInput() == 4;
    renderGuard_ = renderGuardFor(preferences_->renderGuard(), pipelineFrames_, framesPerSecond);
    createPipeline();
    createColorProgramAndVideoRenderer();
    compositionRate_ = 1.0 / framesPerSecond;
    if (outputComponent_->interlaceMode() != 2) compositionRate_ /= 2;
    renderVideoStandard_ = loadVideoComposition("Render Quicktime");
    renderVideoScaled_ = loadVideoComposition("Render Scaled");

    masterClock_ = ZUVMasterClock::initWithEngine(*preferences_, 0, plugIns_);
    waitForTimecodeSource();
    createOutputs();
    if (preferences_->liveInput() == 3 || preferences_->liveInput() == 4)
        setLiveInputBuffer(ZUVLiveInputBuffer::initWithEngine(*this, uint32_t(preferences_->liveInputIndex())));
    ZUVQuicktimeRemoteVideoController::setBufferReadSeconds(preferences_->decoderReadBufferSeconds(),
                                                            preferences_->decoderDecodeBufferSeconds());
    // A clip whose file does not open within the decoders' patience (a stalled
    // mount) plays as one that failed to open; no stage waits on it for longer
    // than the pipeline's frames ahead can cover.
    if (const double patience = zuv::UserDefaults::standard().real(kDecoderPatienceKey); patience > 0)
        ZUVQuicktimeRemoteVideoController::setPatience(
            std::chrono::milliseconds(int64_t(std::min(patience, 3600.0) * 1000)));
    ZUVQuicktimeRemoteVideoController::setPrepareWait(kDecoderPrepareWait);

    scheduleThread_ = startThreadWithPriority(1.0, "schedule");
    eventThread_ = startThreadWithPriority(1.0, "event");
    loadMainScriptOfSettings();

    zuv::portnames::registerPortName(kEngineConflictPortName);
    openMIDIOutput();
    if (audioOutput_) audioOutput_->startWithEngine(this);
    lastResetDate_ = ZUVAbsoluteTimeGetCurrent();
    logDiagnostics();
    if (diagnosticsLogRate_ > 0) {
        diagnosticsTimer_ = zuv::RunLoopTimer::create(zuv::absoluteTimeNow() + diagnosticsLogRate_, diagnosticsLogRate_,
                                                      [this](zuv::RunLoopTimer &) { logDiagnostics(); });
        zuv::RunLoop::main()->addTimer(diagnosticsTimer_, zuv::RunLoop::DefaultMode);
    }
    if (delegate_) delegate_->onOptionsChanged();

    restartDriftFrames_ = restartDriftFramesFor(preferences_->restartEngineMasterDrift(), framesPerSecond);
    if (restartDriftFrames_ > 0) ZUVCSLog("Will restart on master time drift of %i frames", restartDriftFrames_);
    return std::nullopt;
}

bool ZUVVantor::createRenderContext(const std::vector<std::string> &list) {
    const ZUVVideoOutputMode::Ptr mode = outputComponent_->displayMode();
    const auto width = int32_t(mode->frameWidth()), height = int32_t(mode->frameHeight());
    const ZUVAspectRatioPreferences &aspect = preferences_->aspectRatioPreferences();
    auto context = ZUVCendroRenderContext::create();
    context->setFrameWidth(width);
    context->setFrameHeight(height);
    // The proxy picture is at most the frame's size; without a size there is none.
    long proxyWidth = list.size() > 25 ? integerValue(list[25]) : 0;
    long proxyHeight = list.size() > 26 ? integerValue(list[26]) : 0;
    if (proxyWidth <= 0 || proxyHeight <= 0) proxyWidth = proxyHeight = 0;
    context->setProxyWidth(int32_t(std::min<long>(proxyWidth, width)));
    context->setProxyHeight(int32_t(std::min<long>(proxyHeight, height)));
    context->setProxyIs16to9(aspect.is16to9Mode);
    context->setVirtualWidth(mode->isSD() && aspect.is16to9Mode ? 1024 : width);
    context->setVirtualHeight(height);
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
    std::string program = "!!ARBfp1.0\nTEMP tmp;\nTEX tmp, fragment.texcoord[0], texture[0], RECT;\n";
    if (correction == 1 || correction == 2) {
        const char *name = correction == 2 ? "SMTE Color Scale ARB Shader" : "SMTE Color Clip ARB Shader";
        const std::string path = zuv::Bundle::main()->pathForResource(name, "txt");
        if (auto text = path.empty() ? std::nullopt : zuv::readFileBytes(path)) program += *text;
        else ZUVCSLogLevel(kZUVLogError, "Could not read the colour correction %s", name);
    }
    const bool argb = renderContext_->outputPixelFormat() == ZUVPixelFormat_32ARGB;
    program += std::string("MOV result.color, ") + (argb ? "tmp.grab" : "tmp") + ";\nEND";
    // A program that only copies the picture is not run: the frame is read back as it is.
    colorProgramChangesPixels_ = correction == 1 || correction == 2 || argb;
    const bool texture2D = preferences_->enableScriptGraphic();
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
    const std::string &device = preferences_->midiOutputDevice();
    if (broadcastTimecode_ == 0 || device.empty() || !plugIns_) return;
    ZUVPlugInEntry *instance = nullptr;
    if (ZUV_FAILED(ZUVPlugInEngine_createPlugInInstanceByName(plugIns_, "MIDI", &instance)) || !instance) return;
#pragma pack(push, 1)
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
        ZUVPlugInEngine_freePlugInInstance(plugIns_, instance);
        return;
    }
    midiOutputPlugin_ = instance;
}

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

void ZUVVantor::createOutputs() {
    addFrameSink(ZUVFrameCompressorVOut::initWithComponent(outputComponent_, masterClock_->timeScale(), true));
    if (!audioDevice_) return;
    audioFormat_ = ZUVAudioFormat::initWithChannels(uint32_t(std::max(preferences_->audioChannels(), 1)));
    audioOutput_ = ZUVAudioOutput::initWithAudioDevice(audioDevice_, audioFormat_);
    const int32_t liveInput = preferences_->liveInput();
    if (liveInput == 1 || liveInput == 2) {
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
    record["physicalMemory"] = int64_t(uint64_t(sysconf(_SC_PHYS_PAGES)) * uint64_t(sysconf(_SC_PAGE_SIZE)));
    uint32_t major = 0, minor = 0, bugFix = 0;
    zuvCSSystemInfo_getSystemVersion(&major, &minor, &bugFix);
    record["operatingSystemVersion"] =
        std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(bugFix);
    uint32_t processors = 0;
    zuvCSSystemInfo_getCPUCoreCount(&processors);
    record["processorCount"] = int64_t(processors);
    record["lastResetDate"] = lastResetDate_;
    return zuv::writeBinaryPropertyList(zuv::Value(std::move(record))).value_or(std::string());
}

std::unique_ptr<ZUVVantor::EngineThread> ZUVVantor::startThreadWithPriority(double priority, const std::string &name) {
    auto thread = std::make_unique<EngineThread>();
    thread->name = name;
    thread->port = zuv::RunLoopSource::create([] {});
    std::promise<std::shared_ptr<zuv::RunLoop>> started;
    auto runLoop = started.get_future();
    EngineThread &record = *thread;
    thread->thread = std::thread([this, &record, priority, &started] {
        pthread_setname_np(pthread_self(), record.name.substr(0, 15).c_str());
        started.set_value(zuv::RunLoop::current());
        threadMain(record, priority);
    });
    thread->runLoop = runLoop.get();
    thread->runLoop->performSync([this, &record] { wakeThread(record); }); // returns once the thread's run loop runs
    return thread;
}

void ZUVVantor::wakeThread(EngineThread &) {}

// Priorities are left to the system's scheduler.
void ZUVVantor::threadMain(EngineThread &thread, double) {
    onThreadActive(true);
    const std::shared_ptr<zuv::RunLoop> runLoop = zuv::RunLoop::current();
    runLoop->addSource(thread.port, zuv::RunLoop::DefaultMode);
    while (mode_.load() != kModeShuttingDown && mode_.load() != kModeFinished)
        runLoop->run(zuv::RunLoop::DefaultMode, zuv::RunLoop::Forever);
    onThreadActive(false);
    ZUVCSLog("Thread %s exiting", thread.name.c_str());
    thread.finished.store(true);
}

void ZUVVantor::onThreadActive(bool active) {
    std::lock_guard<std::mutex> lock(threadsMutex_);
    threadsActive_ += active ? 1 : -1;
}

int32_t ZUVVantor::threadsActive() const {
    std::lock_guard<std::mutex> lock(threadsMutex_);
    return threadsActive_;
}

void ZUVVantor::landThread(EngineThread &thread) {
    thread.runLoop->cancelPerforms(this);
    ZUVCSLog("Thread %s landing", thread.name.c_str());
}

void ZUVVantor::teardownThread(EngineThread &thread) {
    thread.runLoop->removeItem(thread.port, zuv::RunLoop::DefaultMode);
    thread.runLoop->stop();
}

void ZUVVantor::waitForThread(std::unique_ptr<EngineThread> &thread) {
    if (!thread) return;
    EngineThread *record = thread.get();
    record->runLoop->performAsync([this, record] { teardownThread(*record); });
    if (waitServicingRunLoop([record] { return record->finished.load(); }, kThreadExitSeconds)) {
        record->thread.join();
        thread.reset();
    } else {
        // A thread that never leaves its loop keeps its record; the process ends with it.
        ZUVCSLogLevel(kZUVLogError, "Thread %s still running", record->name.c_str());
        record->thread.detach();
        thread.release();
    }
}

bool ZUVVantor::waitServicingRunLoop(const std::function<bool()> &done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        zuv::RunLoop::current()->run(zuv::RunLoop::DefaultMode, 0, true);
    }
    return true;
}

// Each codec element of the document: its fourcc, name and strategy.
void ZUVVantor::readDecodeStrategies(const std::string &document) {
    std::string error;
    // The blank after the keyword is leading white space of the document.
    const size_t start = std::min(document.find_first_not_of(" \t\r\n"), document.size());
    zuv::XMLNodePtr root = zuv::parseXML(std::string_view(document).substr(start), &error);
    if (!root) {
        ZUVCSLog("Error reading decode strategies %s (%s)", document.c_str(), error.c_str());
        return;
    }
    zuv::Value::Array strategies;
    for (const zuv::XMLNodePtr &codec : root->elementsForName("codec")) {
        auto attribute = [&](const char *name) {
            const std::string *value = codec->attribute(name);
            return value ? *value : std::string();
        };
        strategies.push_back(zuv::Value::Dictionary{{"fourcc", int64_t(integerValue(attribute("fourcc")))},
                                                    {"name", attribute("name")},
                                                    {"strategy", int64_t(integerValue(attribute("strategy")))}});
    }
    ZUVVideoController::setDecodeStrategies(std::move(strategies));
}

std::vector<ZUVVantorTrack::Ptr> ZUVVantor::tracks() const {
    std::lock_guard<std::mutex> lock(tracksMutex_);
    return tracks_;
}

std::vector<std::string> ZUVVantor::takeTrackEvents() {
    std::lock_guard<std::mutex> lock(eventsMutex_);
    return std::exchange(trackEvents_, {});
}

void ZUVVantor::queueTrackEvent(const std::string &text) {
    std::lock_guard<std::mutex> lock(eventsMutex_);
    trackEvents_.push_back(text);
}

void ZUVVantor::createTracks(const std::string &list) {
    std::lock_guard<std::mutex> lock(tracksMutex_);
    for (const std::string &item : splitList(list)) {
        if (item.size() < 2) {
            ZUVCSLog("Ignoring track item \"%s\"", item.c_str());
            continue;
        }
        auto track = ZUVVantorTrack::engineTrackWithIdentifier(item.substr(0, 2), this);
        track->setVisible(booleanValue(item.substr(2)));
        if (track->isVideoTrack()) {
            hasVideoTracks_ = true;
            backgroundAlpha_ = 1.0f;
        }
        tracks_.push_back(track);
    }
}

void ZUVVantor::setTracksVisible(const std::string &list, bool visible) {
    std::lock_guard<std::mutex> lock(tracksMutex_);
    for (const std::string &identifier : splitList(list))
        for (const auto &track : tracks_)
            if (track->identifier() == identifier) {
                track->setVisible(visible);
                break;
            }
}

// The channel server's commands: each keyword (with the blank before its
// argument where it takes one) and what the engine does with the text after
// it. The first keyword the line begins with (or, for a whole command, is) wins.
struct ZUVVantor::Command {
    std::string_view keyword;
    bool whole; // the line is the keyword alone
    void (*run)(ZUVVantor &engine, const ZUVNetworkStream::Ptr &stream, const std::string &argument,
                const std::string &line);
};

namespace {

void reply(const ZUVNetworkStream::Ptr &stream, const std::string &answer) {
    if (stream) stream->writeString(answer);
}

} // namespace

std::span<const ZUVVantor::Command> ZUVVantor::commands() {
    using Stream = ZUVNetworkStream::Ptr;
    using Text = const std::string &;
    const auto queueTrackEvent = [](ZUVVantor &engine, const Stream &, Text, Text line) {
        engine.queueTrackEvent(line);
    };
    static const Command table[] = {
        {"play", true,
         [](ZUVVantor &engine, const Stream &stream, Text, Text) {
             if (!engine.configured_) return;
             engine.setRenderMode(kModePlay);
             reply(stream, "ackPlay");
         }},
        {"retRequestFormat ", false,
         [](ZUVVantor &engine, const Stream &stream, Text argument, Text) {
             if (const auto failure = engine.configureWithArguments(splitList(argument))) {
                 reply(stream, "nackConfig " + *failure);
             } else if (stream) {
                 const std::string record = engine.configurationRecord();
                 stream->writeBinaryData(std::vector<uint8_t>(record.begin(), record.end()), "configuration", false);
             }
         }},
        // " <track identifier> <document>"; a document that does not parse
        // reaches the tracks as none.
        {"requestInfiniteGraphicUpdate", false,
         [](ZUVVantor &engine, const Stream &, Text argument, Text line) {
             const std::optional<std::string> document = argumentAt(argument, 4, line);
             if (!document) return;
             const zuv::XMLNodePtr root = zuv::parseXML(*document);
             const std::string identifier = argument.substr(1, 2);
             for (const auto &track : engine.tracks())
                 if (track->identifier() == identifier) track->updatedInfiniteAttribute(root);
         }},
        // The blank after the keyword leads the document (as its log shows it).
        {"decodeStrategies ", false,
         [](ZUVVantor &engine, const Stream &, Text argument, Text) { engine.readDecodeStrategies(" " + argument); }},
        {"asRunLog ", false,
         [](ZUVVantor &engine, const Stream &, Text argument, Text) { engine.configureAsRunLog(argument); }},
        {"streamingOutput ", false,
         [](ZUVVantor &engine, const Stream &, Text argument, Text) { engine.startStreamingOutput(argument); }},
        // "<track identifier> <path>"; without a path the track's graphic goes.
        {"infiniteTrack ", false,
         [](ZUVVantor &engine, const Stream &, Text argument, Text) {
             engine.loadInfiniteGraphic(argument.substr(0, 2),
                                        argument.size() < 4 ? std::nullopt : std::optional(argument.substr(3)));
         }},
        {"events ", false,
         [](ZUVVantor &engine, const Stream &, Text argument, Text) { engine.loadEventScripts(argument); }},
        {"channel ", false,
         [](ZUVVantor &engine, const Stream &stream, Text name, Text) {
             if (!engine.channelName_.empty() && engine.channelName_ != name) {
                 reply(stream, "nackChannel" + name);
                 return;
             }
             engine.channelName_ = name;
             if (engine.delegate_) engine.delegate_->onChannelNameChanged(name);
             reply(stream, "ackChannel");
         }},
        {"tracks ", false,
         [](ZUVVantor &engine, const Stream &stream, Text list, Text) {
             if (!engine.configured_) return;
             bool empty;
             {
                 std::lock_guard<std::mutex> lock(engine.tracksMutex_);
                 empty = engine.tracks_.empty();
             }
             if (empty && !engine.channelName_.empty()) engine.createTracks(list);
             reply(stream, "ackTracks");
         }},
        {"visibleTracks ", false,
         [](ZUVVantor &engine, const Stream &, Text list, Text) { engine.setTracksVisible(list, true); }},
        {"hideTracks ", false,
         [](ZUVVantor &engine, const Stream &, Text list, Text) { engine.setTracksVisible(list, false); }},
        {"playtrack ", false, queueTrackEvent},
        {"skiptrack ", false, queueTrackEvent},
        {"nexttrack ", false, queueTrackEvent},
        {"cuedtrack ", false, queueTrackEvent},
        {"starttrack ", false, queueTrackEvent},
        {"endtrack ", false, queueTrackEvent},
        {"pausetrack ", false, queueTrackEvent},
        {"resumetrack ", false, queueTrackEvent},
        {"unblockTime", false, queueTrackEvent},
        {"transparentBackground", true,
         [](ZUVVantor &engine, const Stream &, Text, Text) { engine.switchToLiveMode_ = true; }},
        {"liveChannel", true, [](ZUVVantor &engine, const Stream &, Text, Text) { engine.setDisableRenderGuard(); }},
        // " <block node>"
        {"blockTime", false,
         [](ZUVVantor &engine, const Stream &, Text argument, Text line) {
             engine.queueTrackEvent(line);
             ZUVCSLog("Blocking time at %s", argument.size() > 1 ? argument.c_str() + 1 : "");
         }},
        {"unblockedTime", false,
         [](ZUVVantor &engine, const Stream &, Text, Text) {
             for (const auto &track : engine.tracks()) track->setBlockTimecode(nullptr);
             ZUVCSLog("Unblocked time");
         }},
        // " <frames>"
        {"timeOffset", false,
         [](ZUVVantor &engine, const Stream &, Text argument, Text line) {
             const auto frames = argumentAt(argument, 1, line);
             if (!frames || !engine.masterClock_) return;
             engine.masterClock_->setFrameOffset(int32_t(integerValue(*frames)));
             if (engine.delegate_) engine.delegate_->onMasterTimecodeOffsetChanged(engine.masterClock_->frameOffset());
         }},
        {"resync ", false,
         [](ZUVVantor &engine, const Stream &, Text argument, Text) {
             const std::vector<std::string> values = splitList(argument);
             engine.preferences_->setSynchronizeTimecode(!values.empty() && booleanValue(values[0]));
             engine.preferences_->setMaximumResyncFrames(values.size() > 1 ? int32_t(integerValue(values[1])) : 0);
         }},
        {"restart ", false,
         [](ZUVVantor &engine, const Stream &, Text port, Text) {
             zuv::UserDefaults::standard().set("tcpPort", int64_t(integerValue(port)));
             zuv::UserDefaults::standard().synchronize();
             if (engine.delegate_) engine.delegate_->requestTerminateWithRestart(true);
         }},
        {"quit", true,
         [](ZUVVantor &engine, const Stream &, Text, Text) {
             if (engine.delegate_) engine.delegate_->requestTerminateWithRestart(false);
         }},
        {"enablediagnostics ", false,
         [](ZUVVantor &engine, const Stream &, Text argument, Text) {
             const std::vector<std::string> values = splitList(argument);
             engine.diagnostics_->enableDiagnostics(values.empty() ? 0 : integerValue(values[0]),
                                                    values.size() > 1 ? integerValue(values[1]) : 0);
         }},
        {"resetdiagnostics", true,
         [](ZUVVantor &engine, const Stream &, Text, Text) {
             engine.diagnostics_->resetDiagnostics();
             engine.lastResetDate_ = ZUVAbsoluteTimeGetCurrent();
         }},
        {"defaultGapMovie ", false,
         [](ZUVVantor &engine, const Stream &, Text document, Text) {
             std::string error;
             zuv::XMLNodePtr element = zuv::parseXML(document, &error);
             if (!element) ZUVCSLog("Error reading default gap movie (%s)", error.c_str());
             for (const auto &track : engine.tracks())
                 if (track->identifier() == "v0") track->setDefaultElement(element);
         }},
    };
    return table;
}

void ZUVVantor::handleCommand(const ZUVNetworkStream::Ptr &stream, const std::string &text) {
    for (const Command &command : commands())
        if (command.whole ? text == command.keyword : text.starts_with(command.keyword)) {
            command.run(*this, stream, text.substr(command.keyword.size()), text);
            return;
        }
    switch (ZUVProjectResource::applyRepositoryCommand(text)) {
    case ZUVProjectResource::RepositoryCommand::Reset:
        if (auto bundle = zuv::Bundle::main()) ZUVProjectResource::addWorkflowRepository(bundle->resourcePath());
        return;
    case ZUVProjectResource::RepositoryCommand::Added:
        return;
    case ZUVProjectResource::RepositoryCommand::None:
        break;
    }
    // Anything else is a schedule update.
    if (disableScheduleUpdates_.load()) return;
    reply(stream, "ackPlaylist");
    if (!looksLikeXML(text)) {
        // The channel server's lines for its clients ("format", "channelConnected",
        // "playlistRepository") come here too: the engine has no use for them.
        ZUVCSLogLevel(kZUVLogDebug, "Ignored command %.64s", text.c_str());
        return;
    }
    std::string error;
    if (zuv::XMLNodePtr document = zuv::parseXML(text, &error)) scheduleUpdate(document, std::nullopt);
    else ZUVCSLogLevel(kZUVLogError, "Error reading schedule update (%s)", error.c_str());
}

// ---- as-run log and health -------------------------------------------------------------------

void ZUVVantor::configureAsRunLog(const std::string &document) {
    std::string error;
    zuv::XMLNodePtr root = zuv::parseXML(document, &error);
    if (!root) return; // a document that does not parse is ignored
    std::unique_ptr<ZUVAsRunLog> log = ZUVAsRunLog::initWithXML(*root);
    const zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    std::string folder = defaults.string("arlFolderPath");
    if (folder.empty()) folder = zuv::folders::homeFolder() + "/Documents";
    log->setFolder(folder);
    // the days an as-run file is kept (0 or less: for ever)
    log->setMaxFileAge(std::max(0.0, defaults.real(kAsRunRetentionDaysKey, kDefaultAsRunRetentionDays)) * 86400.0);
    log->setStartTimecode(masterClock_ ? masterClock_->currentTimecode() : *ZUVProjectTimecode::now());
    std::lock_guard<std::mutex> lock(asRunLogMutex_);
    asRunLog_ = std::move(log);
}

void ZUVVantor::networkServiceNetworkStreamIsReady(ZUVNetworkServer &, const ZUVNetworkStream::Ptr &) {
    if (diagnostics_->connectionIsReady(ZUVAbsoluteTimeGetCurrent(), preferences_->restartEngineReconnects())) restart();
}

void ZUVVantor::restart() {
    if (delegate_) delegate_->requestTerminateWithRestart(true);
}

void ZUVVantor::checkMasterDrift(int32_t offsetFrames) {
    if (restartDriftFrames_ <= 0 || std::abs(offsetFrames) < restartDriftFrames_ || restartedOnDrift_.exchange(true))
        return;
    ZUVCSLog("Reference to master timecode drifted by %i frames, will re-start cendro", offsetFrames);
    zuv::RunLoop::main()->performAsync([this] { restart(); }, zuv::RunLoop::CommonModes, this);
}

float ZUVVantor::frameBufferStatus() const {
    if (!pipeline_ || pipeline_->count() == 0) return 0;
    return float(pipeline_->pipelineStatusForStage(2)) / float(pipeline_->count());
}

void ZUVVantor::sendHeartbeat() {
    if (mode_.load() != kModePlay || !masterClock_ || !netService_) return;
    const ZUVProjectTimecode::Ptr outputTime = masterClock_->outputTime();
    if (!outputTime) return;
    char level[32];
    std::snprintf(level, sizeof level, "%f", double(frameBufferStatus()));
    netService_->sendHeartbeatAtTimecode(*outputTime, std::string(level));
}

void ZUVVantor::logDiagnostics() {
    diagnostics_->logDiagnostics(smcOpen_ ? &smcConnection_ : nullptr, smcFanCount_);
    if (enablePluginDiagnostics_ && plugIns_) {
        ZUVPlugInEngine_lock(plugIns_);
        for (xplLinkElem *e = plugIns_->m_plugIns.m_next; e; e = e->m_next) {
            const auto *entry = reinterpret_cast<const ZUVPlugInEntry *>(e);
            if (!entry->m_plugIn) continue;
            std::string name = entry->m_path ? ZUVStringGetUTF8(entry->m_path) : "";
            name = name.substr(name.find_last_of('/') + 1);
            name = name.substr(0, name.rfind('.'));
            ZUVCSLog("Instances of plugin %s: %i", name.c_str(), entry->m_instanceCount);
        }
        ZUVPlugInEngine_unlock(plugIns_);
    }
    std::lock_guard<std::mutex> lock(asRunLogMutex_);
    if (asRunLog_) asRunLog_->writeKeptLines();
}

void ZUVVantor::recordFrameDiagnostics(ZUVFrame &frame, bool preRolling) {
    if (!diagnostics_->enabled()) return;
    if (!diagnostics_->outputFrame(frame, {preRolling, frameBufferStatus(), 0})) return;
    // The frame goes back to the pipeline right after this: its picture is
    // copied now and only the encoding waits for the main thread.
    auto picture = std::make_shared<ZUVVantorDiagnosticsRecorder::ProxyPicture>();
    if (!ZUVVantorDiagnosticsRecorder::takeProxyPicture(frame, *picture)) return;
    zuv::RunLoop::main()->performAsync([this, picture] { diagnostics_->sendProxyPicture(*picture); },
                                       zuv::RunLoop::CommonModes, this);
}

// ---- the streaming sink ---------------------------------------------------------------------

namespace {
// The document as it may be logged: the password element's text masked.
std::string withoutPassword(std::string document) {
    const size_t open = document.find("<password>");
    if (open == std::string::npos) return document;
    const size_t start = open + 10, end = document.find("</password>", start);
    document.replace(start, end == std::string::npos ? std::string::npos : end - start, ZUVFrameCompressorBeam::kPasswordMask);
    return document;
}
} // namespace

void ZUVVantor::startStreamingOutput(const std::string &document) {
    if (streamingOutput()) return;
    std::string error;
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
        std::lock_guard<std::mutex> lock(sinksMutex_);
        frameSinks_.push_back(sink);
        streamingOutput_ = sink;
    }
    streamingStartDelay_ = delay > 0 ? delay : 1;
    if (delegate_) delegate_->onStreamingOutputStarted();
}

void ZUVVantor::advanceStreamingStart(const ZUVFrame *frame) {
    int32_t delay = streamingStartDelay_.load();
    if (delay == 0 || !streamingStartDelay_.compare_exchange_strong(delay, delay - 1) || delay != 1) return;
    std::shared_ptr<ZUVFrameCompressorBeam> sink = streamingOutput();
    if (!sink) return;
    if (audioOutput_) audioOutput_->setDelegate(sink.get());
    sink->start();
    // The stream's first picture is this frame's: its timecode and its frame
    // of the stream (the stream's time runs from the sink's creation) tie the
    // stream's time stamps to the output's time.
    if (frame && frame->timecode())
        ZUVCSLog("Streaming started at %s with frame %lld of the stream", frame->timecode()->description().c_str(),
                 (long long)sink->presentationFrame());
}

// ---- diagnostic snapshot and debug aids -----------------------------------------------------------

zuv::XMLNodePtr ZUVVantor::encodeToXML() const {
    zuv::XMLNodePtr engine = zuv::XMLNode::element("engine");
    zuv::XMLNodePtr update;
    ZUVProjectTimecode::Ptr arrived;
    {
        std::lock_guard<std::mutex> lock(scheduleMutex_);
        update = lastScheduleUpdate_;
        arrived = lastScheduleTime_;
    }
    if (update) {
        zuv::XMLNodePtr kept = zuv::XMLNode::element("lastScheduleUpdate");
        kept->setAttribute("time", arrived ? arrived->debugDescription() : std::string());
        kept->addChild(update->copy());
        engine->addChild(kept);
    }
    for (const ZUVVantorTrack::Ptr &track : tracks())
        if (zuv::XMLNodePtr element = track->encodeToXML()) engine->addChild(element);
    return engine;
}

ZUVPixelBufferRef ZUVVantor::createPixelBufferWithSize(int32_t width, int32_t height, uint16_t value) {
    ZUVPixelBufferRef buffer = nullptr;
    if (ZUVPixelBufferCreate(width, height, ZUVPixelFormat_2vuy, &buffer) != ZUVPixelBufferSuccess) return nullptr;
    ZUVPixelBufferLockBaseAddress(buffer, 0);
    auto *row = static_cast<uint8_t *>(ZUVPixelBufferGetBaseAddress(buffer));
    const size_t bytesPerRow = ZUVPixelBufferGetBytesPerRow(buffer);
    for (int32_t y = 0; y < height; ++y, row += bytesPerRow)
        for (size_t x = 0; x + 1 < bytesPerRow; x += 2) std::memcpy(row + x, &value, 2);
    ZUVPixelBufferUnlockBaseAddress(buffer, 0);
    return buffer;
}

bool ZUVVantor::writePixelBuffer(ZUVPixelBufferRef buffer, const std::string &folder, const std::string &name,
                                 std::string *error) {
    auto fail = [&](const std::string &reason) {
        if (error) *error = reason;
        return false;
    };
    if (!buffer) return fail("no picture");
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return fail("not a plain file name: " + name);
    const std::string path = folder + "/" + name;
    // A new file only ("x": an existing file, or a link in its place, is left alone).
    FILE *file = zuv::openFile(path.c_str(), "wbx");
    if (!file) return fail(path + ": " + std::strerror(errno));
    ZUVPixelBufferLockBaseAddress(buffer, ZUVPixelBufferLock_ReadOnly);
    const void *bytes = ZUVPixelBufferGetBaseAddress(buffer);
    const size_t size = ZUVPixelBufferGetBytesPerRow(buffer) * size_t(ZUVPixelBufferGetHeight(buffer));
    const bool written = bytes && std::fwrite(bytes, 1, size, file) == size;
    ZUVPixelBufferUnlockBaseAddress(buffer, ZUVPixelBufferLock_ReadOnly);
    if (std::fclose(file) == 0 && written) return true;
    ::unlink(path.c_str()); // no half picture is left behind
    return fail(path + ": the picture could not be written");
}
