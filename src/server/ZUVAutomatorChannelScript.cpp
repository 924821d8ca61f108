// The channel's side of its custom script and of its MOS gateway's script:
// starting and stopping the script, the requests and lookups behind the
// script's native functions, the plays it builds from media files, and what
// the scripts hear of the engines.
#include "server/ZUVAutomator.h"
#include "server/ZUVAutomatorChannel.h"
#include "platform/base/ZUVBundle.h"
#include "core/cs/ZUVCSLog.h"
#include "model/ZUVProject.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectRTContainer.h"
#include "model/ZUVProjectResource.h"

#include <filesystem>

namespace fs = std::filesystem;

// ---- the script ---------------------------------------------------------------------------------------

void ZUVAutomatorChannel::connectScripts() {
    // The loader looks up the script on each call instead of capturing it, so it stays valid when
    // the script is stopped or replaced. Without a script, or with one that has no loadFile
    // function, it returns nothing.
    setWatchFolderLoader([this](const std::string &path) -> std::optional<std::string> {
        const ZUVAutomatorJavaScript::Ptr script = javaScript();
        if (!script || !javaScriptLoadFile_) return std::nullopt;
        return script->callStringFunction("loadFile", path);
    });
    setEngineStatusHandler([this](const std::string &message, const ZUVProjectNode::Ptr &node) {
        // The node is read here, on the channel thread; the scripts get plain text.
        const ZUVAutomatorJavaScript::EngineStatus status = ZUVAutomatorJavaScript::engineStatusFor(message, node);
        if (const ZUVAutomatorJavaScript::Ptr script = javaScript()) script->sendEngineStatus(status);
        if (mos_) mos_->sendEngineStatus(status);
    });
}

// The old script is stopped first, and the handlers are connected even when there is no script
// path, because the MOS gateway's script gets the engine status through them as well.
void ZUVAutomatorChannel::startCustomScript() {
    stopCustomScript();
    connectScripts();
    if (!customScriptPath_ || customScriptPath_->empty()) return;
    const ZUVAutomatorJavaScript::Ptr script = ZUVAutomatorJavaScript::create();
    // Known before the script runs: its top level may already call the natives.
    {
        std::lock_guard lock(scriptMutex_);
        javaScript_ = script;
    }
    // The flag turns true only after a successful load. If loading fails, the script object stays
    // set, but the watch folder loader does not call it.
    if (script->loadScriptAtPath(*customScriptPath_, true, false)) javaScriptLoadFile_ = script->hasFunction("loadFile");
}

void ZUVAutomatorChannel::stopCustomScript() {
    ZUVAutomatorJavaScript::Ptr script;
    {
        std::lock_guard lock(scriptMutex_);
        // The pointer is moved out under the lock and the script is stopped after the lock is
        // released, so code that looks up the script meanwhile, such as hasJSContext, is not
        // blocked and finds none. A second stop finds a null pointer and only clears the flag.
        script = std::move(javaScript_);
    }
    javaScriptLoadFile_ = false;
    if (script) script->stopScript();
}

// The returned shared pointer keeps the script alive for the caller, even if the channel stops it
// right afterwards.
ZUVAutomatorJavaScript::Ptr ZUVAutomatorChannel::javaScript() const {
    std::lock_guard lock(scriptMutex_);
    return javaScript_;
}

// True for a context of the channel's own script or of the MOS gateway's script; a channel without
// a gateway checks only its own.
bool ZUVAutomatorChannel::hasJSContext(const JSContext *context) const {
    if (const ZUVAutomatorJavaScript::Ptr script = javaScript(); script && script->hasJSContext(context)) return true;
    return mos_ && mos_->hasJSContext(context);
}

// ---- requests and lookups --------------------------------------------------------------------------------

void ZUVAutomatorChannel::executeRequestWithString(const std::string &text) {
    const ZUVAutomatorRequest::Ptr request =
        ZUVAutomatorRequest::requestWithNetService(netService(), nullptr, scriptUser(), text);
    // Without a channel thread there is nothing to hand the request to, so it is applied directly
    // on the calling thread.
    if (!hasScheduleThread()) return scheduleRequest(request);
    performOnScheduleThread(WorkItem::ScheduleRequest, [this, request] { scheduleRequest(request); });
}

void ZUVAutomatorChannel::executeRequestWithCString(const char *text) {
    if (text) executeRequestWithString(text);
}

// Takes the same path as executeRequestWithString, but passes the caller's deadline on with the
// work item.
void ZUVAutomatorChannel::executeScriptRequest(const std::string &text, std::chrono::steady_clock::time_point waitUntil) {
    const ZUVAutomatorRequest::Ptr request =
        ZUVAutomatorRequest::requestWithNetService(netService(), nullptr, scriptUser(), text);
    if (!hasScheduleThread()) return scheduleRequest(request);
    performOnScheduleThread(WorkItem::ScheduleRequest, [this, request] { scheduleRequest(request); }, true, waitUntil);
}

std::optional<std::string> ZUVAutomatorChannel::readForScript(const std::function<std::optional<std::string>()> &read) {
    std::optional<std::string> result;
    // The read writes into this frame's result by reference, so it has to be over before this
    // method returns. If it does not run, the result stays empty.
    readOnScheduleThread([&] { result = read(); });
    return result;
}

ZUVProjectNode::Ptr ZUVAutomatorChannel::dayNodeAtTimecode(const char *timecode) {
    const ZUVProjectTimecode::Ptr time = timecode ? ZUVProjectTimecode::timecodeWithString(timecode) : nullptr;
    return time ? project_->dayNodeForDate(*time, true) : nullptr;
}

// Finds the day first and then the day's child at that time. A null or unreadable timecode, a
// missing day or a time with no child all end in null.
ZUVProjectNode::Ptr ZUVAutomatorChannel::playlistNodeAtTimecode(const char *timecode) {
    const ZUVProjectTimecode::Ptr time = timecode ? ZUVProjectTimecode::timecodeWithString(timecode) : nullptr;
    const ZUVProjectNode::Ptr day = time ? project_->dayNodeForDate(*time, false) : nullptr;
    return day ? day->childNodeAtTime(*time) : nullptr;
}

ZUVProjectNode::Ptr ZUVAutomatorChannel::playlistNodeAfterTimecode(const char *timecode) {
    const ZUVProjectTimecode::Ptr time = timecode ? ZUVProjectTimecode::timecodeWithString(timecode) : nullptr;
    const ZUVProjectNode::Ptr day = time ? project_->dayNodeForDate(*time, false) : nullptr;
    return day ? day->childNodeAfterTime(*time, false) : nullptr;
}

ZUVProjectNode::Ptr ZUVAutomatorChannel::nodeWithId(const char *id) {
    return id ? project_->findNodeWithId(id) : nullptr;
}

namespace {

// The store's live folder, made empty first (as a request of the script user) when there is none.
std::shared_ptr<ZUVProjectRTContainer> liveFolder(ZUVAutomatorChannel &channel) {
    // The request is applied directly in this call, not queued, so the folder can be read again
    // right after it. The callers still check for null in case none was made.
    if (!channel.project()->realTimeContainer())
        channel.scheduleRequest(ZUVAutomatorRequest::requestWithNetService(
            channel.netService(), nullptr, ZUVAutomatorChannel::scriptUser(), std::string("<requestRealTimeContainer />")));
    return channel.project()->realTimeContainer();
}

} // namespace

ZUVProjectNode::Ptr ZUVAutomatorChannel::realtimeScheduleNode() {
    const std::shared_ptr<ZUVProjectRTContainer> live = liveFolder(*this);
    return live ? live->scheduleContainer() : nullptr;
}

ZUVProjectNode::Ptr ZUVAutomatorChannel::realtimeContentsNode() {
    const std::shared_ptr<ZUVProjectRTContainer> live = liveFolder(*this);
    return live ? live->contentsContainer() : nullptr;
}

// ---- plays from media files (main thread) -------------------------------------------------------------------

ZUVProjectNode::Ptr ZUVAutomatorChannel::playNodeFromPath(const std::string &path, const std::string &trackPrefix,
                                                          bool prepareForLive, int32_t nextAction) {
    ZUVProjectNode::Ptr play;
    // Captures by reference, which holds because both ways of running it finish before this method
    // returns. Any early return inside leaves play null, and that is what the caller then gets.
    const auto build = [&] {
        std::string file = path;
        if (!trackPrefix.empty()) {
            // Only the first letter of the prefix counts, so "v0" and "v1" both resolve the path
            // with 0. An empty prefix or another first letter leaves the path as given.
            const char kind = trackPrefix.front();
            if (kind == 'v') file = ZUVProjectResource::absoluteGraphicFile(path, 0);
            else if (kind == 'g') file = ZUVProjectResource::absoluteGraphicFile(path, 1);
            else if (kind == 'a') file = ZUVProjectResource::absoluteGraphicFile(path, 10);
        }
        const std::unique_ptr<ZUVProjectAttributeReader> reader = project_->readerForFile(file, nullptr);
        if (!reader) return;
        const std::shared_ptr<ZUVProjectPlay> made = ZUVProject::nodeWithReader(reader.get(), trackPrefix);
        if (!made) return;
        // The reader that made the play is used again here, so it must live until the preparation
        // is done. The play is handed out only after that, never half prepared.
        if (prepareForLive) made->prepareForLiveFromReader(reader.get(), false, uint32_t(nextAction), nullptr);
        play = made;
    };
    // The main thread serves its run loop while it waits for a script, so
    // the work runs also when it is the main thread that waits here.
    if (zuv::RunLoop::isMainThread())
        build();
    else
        zuv::RunLoop::main()->performSync(build, zuv::RunLoop::DefaultMode);
    return play;
}
