/*
 * Gathers what the engine reports about itself: periodic diagnostics, the as-run log, heartbeats,
 * a restart on clock drift, and snapshots as XML or raw pictures. Diagnostics run from a main run
 * loop timer, and each tick also has the as-run log write the lines it kept. Work started by a
 * frame or a drift check is posted to the main run loop where it may take long. The as-run log is
 * replaced, written to and flushed under one mutex, and a thread that also needs a track's lock
 * takes that one first.
 */
#include "engine/ZUVVantorStatus.h"

#include "core/cs/ZUVCSLog.h"
#include "core/plugin/ZUVPlugInEngine.h"
#include "engine/ZUVVantor.h"
#include "platform/base/RunLoop.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVUserDefaults.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

ZUVVantorStatus::ZUVVantorStatus(ZUVVantor &engine) : engine_(engine) {
    const zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    diagnosticsLogRate_ = defaults.real("diagnosticsLogRate");
    enablePluginDiagnostics_ = defaults.boolean("enablePluginDiagnostics");
    diagnostics_ = std::make_unique<ZUVVantorDiagnosticsRecorder>(
        [this](const void *bytes, size_t length, const char *type, bool fenced) {
            // The server is looked up for each message, so diagnostics produced while there is
            // none are dropped rather than queued.
            ZUVNetworkServer *server = engine_.netService();
            if (!server) return;
            const auto *data = static_cast<const uint8_t *>(bytes);
            server->writeBinaryData(std::vector<uint8_t>(data, data + length), type, fenced);
        });
    // A failed open is not fatal: smcOpen_ stays false and logDiagnostics then passes a null
    // connection.
    if (ZUV_FAILED(zuvCSSMC_init(&smcConnection_))) {
        ZUVCSLog("Could not start SMC, this will reduce the diagnostic logging");
    } else {
        smcOpen_ = true;
        zuvCSSMC_getNumberOfFans(&smcConnection_, &smcFanCount_);
    }
}

ZUVVantorStatus::~ZUVVantorStatus() {
    closeSMC();
}

// Clearing the flag makes a second call harmless, so an explicit close followed by the destructor
// frees the connection once.
void ZUVVantorStatus::closeSMC() {
    if (smcOpen_) zuvCSSMC_free(&smcConnection_);
    smcOpen_ = false;
}

// Logs once immediately; the timer's first tick comes one interval later. With a rate of 0 or less
// there is no timer and this first log is the only one made here.
void ZUVVantorStatus::startDiagnostics() {
    lastResetDate_ = ZUVAbsoluteTimeGetCurrent();
    logDiagnostics();
    if (diagnosticsLogRate_ > 0) {
        diagnosticsTimer_ = zuv::RunLoopTimer::create(zuv::absoluteTimeNow() + diagnosticsLogRate_, diagnosticsLogRate_,
                                                      [this](zuv::RunLoopTimer &) { logDiagnostics(); });
        zuv::RunLoop::main()->addTimer(diagnosticsTimer_, zuv::RunLoop::DefaultMode);
    }
}

void ZUVVantorStatus::stopDiagnostics() {
    // The timer's callback holds a bare this, so it has to be invalidated before this object goes
    // away.
    if (diagnosticsTimer_) diagnosticsTimer_->invalidate();
    diagnosticsTimer_.reset();
}

void ZUVVantorStatus::resetDiagnostics() {
    diagnostics_->resetDiagnostics();
    lastResetDate_ = ZUVAbsoluteTimeGetCurrent();
}

// Builds the new log completely before taking the mutex, so threads logging clips wait only for
// the swap. A document that fails to parse leaves the current log in use. The retention setting is
// turned from days into seconds: 7 gives 604800, and a negative value is clamped to 0.
void ZUVVantorStatus::configureAsRunLog(const std::string &document) {
    std::string error;
    zuv::XMLNodePtr root = zuv::parseXML(document, &error);
    if (!root) return; // a document that does not parse is ignored
    std::unique_ptr<ZUVAsRunLog> log = ZUVAsRunLog::initWithXML(*root);
    const zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    std::string folder = defaults.string("arlFolderPath");
    if (folder.empty()) folder = zuv::folders::homeFolder() + "/Documents";
    log->setFolder(folder);
    // the days an as-run file is kept (0 or less: for ever)
    log->setMaxFileAge(std::max(0.0, defaults.real(ZUVVantor::kAsRunRetentionDaysKey,
                                                   ZUVVantor::kDefaultAsRunRetentionDays)) *
                       86400.0);
    // Without a master clock the log starts at the present project time.
    log->setStartTimecode(engine_.masterClock() ? engine_.masterClock()->currentTimecode()
                                                : *ZUVProjectTimecode::now());
    std::lock_guard<std::mutex> lock(asRunLogMutex_);
    asRunLog_ = std::move(log);
}

// Drift counts in both directions: with a limit of 25, offsets of 25 and -25 trigger and 24 does
// not; a limit of 0 or less turns the check off. The exchange comes last in the condition, so
// small drifts leave the flag unset, and of several threads seeing a large one only the first asks
// for the restart.
void ZUVVantorStatus::checkMasterDrift(int32_t offsetFrames) {
    const int32_t restartDriftFrames = engine_.restartDriftFrames();
    if (restartDriftFrames <= 0 || std::abs(offsetFrames) < restartDriftFrames ||
        restartedOnDrift_.exchange(true))
        return;
    ZUVCSLog("Reference to master timecode drifted by %i frames, will re-start cendro", offsetFrames);
    zuv::RunLoop::main()->performAsync([this] { engine_.restart(); }, zuv::RunLoop::CommonModes, &engine_);
}

// Fill level of the convert stage as a share of the pipeline's frames, for example 6 of 8 gives
// 0.75. The count is tested first because it is the divisor.
float ZUVVantorStatus::frameBufferStatus() const {
    const ZUVFramePipeline *pipeline = engine_.pipeline();
    if (!pipeline || pipeline->count() == 0) return 0;
    return float(pipeline->pipelineStatusForStage(2)) / float(pipeline->count());
}

// Sent in play mode only, and skipped without a clock, a server or an output time. The fill level
// travels as text, so 0.75 becomes "0.750000".
void ZUVVantorStatus::sendHeartbeat() {
    ZUVNetworkServer *server = engine_.netService();
    ZUVMasterClock *clock = engine_.masterClock();
    if (engine_.mode() != ZUVVantor::kModePlay || !clock || !server) return;
    const ZUVProjectTimecode::Ptr outputTime = clock->outputTime();
    if (!outputTime) return;
    char level[32];
    std::snprintf(level, sizeof level, "%f", double(frameBufferStatus()));
    server->sendHeartbeatAtTimecode(*outputTime, std::string(level));
}

void ZUVVantorStatus::logDiagnostics() {
    diagnostics_->logDiagnostics(smcOpen_ ? &smcConnection_ : nullptr, smcFanCount_);
    if (ZUVPlugInEngine *plugIns = engine_.plugIns_; enablePluginDiagnostics_ && plugIns) {
        // The plug-in list is walked and its entries read under the engine's lock, so there must
        // be no early return before the unlock.
        ZUVPlugInEngine_lock(plugIns);
        for (xplLinkElem *e = plugIns->m_plugIns.m_next; e; e = e->m_next) {
            // The cast relies on the link element being the first member of ZUVPlugInEntry.
            const auto *entry = reinterpret_cast<const ZUVPlugInEntry *>(e);
            if (!entry->m_plugIn) continue;
            std::string name = entry->m_path ? ZUVStringGetUTF8(entry->m_path) : "";
            // Reduces a path to its bare name: "/a/Blur.v2.bundle" becomes "Blur.v2". With no
            // slash, npos + 1 wraps to 0 and the whole string stays; with no dot, substr keeps
            // everything.
            name = name.substr(name.find_last_of('/') + 1);
            name = name.substr(0, name.rfind('.'));
            ZUVCSLog("Instances of plugin %s: %i", name.c_str(), entry->m_instanceCount);
        }
        ZUVPlugInEngine_unlock(plugIns);
    }
    std::lock_guard<std::mutex> lock(asRunLogMutex_);
    if (asRunLog_) asRunLog_->writeKeptLines();
}

void ZUVVantorStatus::recordFrameDiagnostics(ZUVFrame &frame, bool preRolling) {
    // Tested first so that a disabled recorder costs the calling thread nothing more, not even the
    // buffer status.
    if (!diagnostics_->enabled()) return;
    if (!diagnostics_->outputFrame(frame, {preRolling, frameBufferStatus(), 0})) return;
    // The frame goes back to the pipeline right after this: its picture is
    // copied now and only the encoding waits for the main thread.
    auto picture = std::make_shared<ZUVVantorDiagnosticsRecorder::ProxyPicture>();
    if (!ZUVVantorDiagnosticsRecorder::takeProxyPicture(frame, *picture)) return;
    zuv::RunLoop::main()->performAsync([this, picture] { diagnostics_->sendProxyPicture(*picture); },
                                       zuv::RunLoop::CommonModes, &engine_);
}

// ---- diagnostic snapshot and debug aids -----------------------------------------------------------

zuv::XMLNodePtr ZUVVantorStatus::encodeToXML() const {
    zuv::XMLNodePtr engine = zuv::XMLNode::element("engine");
    zuv::XMLNodePtr update;
    ZUVProjectTimecode::Ptr arrived;
    {
        // Both values are taken under one lock so that the time belongs to the update; the XML is
        // built after it is released.
        std::lock_guard<std::mutex> lock(engine_.scheduleMutex_);
        update = engine_.lastScheduleUpdate_;
        arrived = engine_.lastScheduleTime_;
    }
    if (update) {
        zuv::XMLNodePtr kept = zuv::XMLNode::element("lastScheduleUpdate");
        kept->setAttribute("time", arrived ? arrived->debugDescription() : std::string());
        // A copy is attached, which keeps the engine's own node out of the snapshot's tree.
        kept->addChild(update->copy());
        engine->addChild(kept);
    }
    for (const ZUVVantorTrack::Ptr &track : engine_.tracks())
        if (zuv::XMLNodePtr element = track->encodeToXML()) engine->addChild(element);
    return engine;
}

// Fills a 2vuy picture with one repeated 16-bit value, in host byte order. On a little-endian
// machine 0x1080 is stored as 80 10, chroma 128 and luma 16, which is black. Returns null when
// creation fails; otherwise the caller owns the buffer.
ZUVPixelBufferRef ZUVVantorStatus::createPixelBufferWithSize(int32_t width, int32_t height, uint16_t value) {
    ZUVPixelBufferRef buffer = nullptr;
    if (ZUVPixelBufferCreate(width, height, ZUVPixelFormat_2vuy, &buffer) != ZUVPixelBufferSuccess) return nullptr;
    ZUVPixelBufferLockBaseAddress(buffer, 0);
    auto *row = static_cast<uint8_t *>(ZUVPixelBufferGetBaseAddress(buffer));
    const size_t bytesPerRow = ZUVPixelBufferGetBytesPerRow(buffer);
    // Runs over the full row length, so padding bytes are filled too; memcpy avoids any alignment
    // demand on the row.
    for (int32_t y = 0; y < height; ++y, row += bytesPerRow)
        for (size_t x = 0; x + 1 < bytesPerRow; x += 2) std::memcpy(row + x, &value, 2);
    ZUVPixelBufferUnlockBaseAddress(buffer, 0);
    return buffer;
}

// Writes the buffer's memory as it lies, row padding included and without a header, so a reader
// must know the size, row length and format. On failure the reason goes to error, which may be
// null.
bool ZUVVantorStatus::writePixelBuffer(ZUVPixelBufferRef buffer, const std::string &folder,
                                       const std::string &name, std::string *error) {
    auto fail = [&](const std::string &reason) {
        if (error) *error = reason;
        return false;
    };
    if (!buffer) return fail("no picture");
    // Such names would point outside the folder or at a directory instead of a file in it.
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
    // fclose is evaluated first so the file is closed on either outcome, and because buffered data
    // may fail to reach the disk only then.
    if (std::fclose(file) == 0 && written) return true;
    ::unlink(path.c_str()); // no half picture is left behind
    return fail(path + ": the picture could not be written");
}

void ZUVVantorStatus::logAsRun(const ZUVVantorTrack &track, const std::string &filename) {
    // the stage threads come here holding the track's lock: it goes before the log's everywhere
    const auto monitor = track.lockMonitor();
    // A clip that did not air is counted and reported here, but still goes on to the as-run log
    // below.
    if (!track.currentNodeAired()) {
        diagnostics_->noteSkippedClip();
        ZUVCSLog("%s did not air on track %s: its media did not open", filename.c_str(), track.identifier().c_str());
    }
    std::lock_guard<std::mutex> lock(asRunLogMutex_);
    if (asRunLog_) asRunLog_->logNodeOnTrack(track, filename);
}
