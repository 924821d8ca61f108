// ZUVAutomatorChannelScripts: the custom script, the natives' requests and lookups, plays from media files.
#include "server/ZUVAutomatorChannelScripts.h"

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

void ZUVAutomatorChannelScripts::connectScripts() {
    // The script is fetched anew on each call, so the loader follows a script that was replaced or
    // stopped meanwhile. The local pointer keeps the host alive until "loadFile" has returned,
    // even if stopCustomScript runs in between. With no script, or one without "loadFile", the
    // answer is nullopt.
    channel_.watchFolders().setLoader([this](const std::string &path) -> std::optional<std::string> {
        const ZUVAutomatorJavaScript::Ptr script = javaScript();
        if (!script || !javaScriptLoadFile_) return std::nullopt;
        return script->callStringFunction("loadFile", path);
    });
    channel_.status().setEngineStatusHandler(
        [this](const std::string &message, const ZUVProjectNode::Ptr &node) {
            // The node is read here, on the channel thread; the scripts get plain text.
            const ZUVAutomatorJavaScript::EngineStatus status =
                ZUVAutomatorJavaScript::engineStatusFor(message, node);
            // Both interpreters get the same status value, so the custom script and the MOS
            // gateway are told the same text for one event.
            if (const ZUVAutomatorJavaScript::Ptr script = javaScript()) script->sendEngineStatus(status);
            if (mos_) mos_->sendEngineStatus(status);
        });
}

// The handlers are connected before the path is looked at, so a channel without a custom script
// still relays the engines' status to its MOS gateway.
void ZUVAutomatorChannelScripts::startCustomScript() {
    stopCustomScript();
    connectScripts();
    const std::optional<std::string> &path = channel_.customScriptPath();
    // With no path javaScript() stays null, and the loader answers nullopt.
    if (!path || path->empty()) return;
    const ZUVAutomatorJavaScript::Ptr script = ZUVAutomatorJavaScript::create();
    // Known before the script runs: its top level may already call the natives.
    {
        std::lock_guard lock(scriptMutex_);
        javaScript_ = script;
    }
    // stopCustomScript has set the flag to false, so while the top level runs the loader still
    // answers nullopt. If loading fails the flag stays false, but the host remains in javaScript_
    // until the next stop.
    if (script->loadScriptAtPath(*path, true, false)) javaScriptLoadFile_ = script->hasFunction("loadFile");
}

// The pointer is taken out under the mutex and the script stopped after its release, because
// scriptMutex_ is not recursive and a native called meanwhile may ask javaScript() for the host. A
// second call finds a null pointer and stops nothing.
void ZUVAutomatorChannelScripts::stopCustomScript() {
    ZUVAutomatorJavaScript::Ptr script;
    {
        std::lock_guard lock(scriptMutex_);
        script = std::move(javaScript_);
    }
    javaScriptLoadFile_ = false;
    if (script) script->stopScript();
}

// Returns a copy made under the mutex; the copy keeps the host alive after the lock is gone, even
// if the channel changes scripts.
ZUVAutomatorJavaScript::Ptr ZUVAutomatorChannelScripts::javaScript() const {
    std::lock_guard lock(scriptMutex_);
    return javaScript_;
}

// The custom script is asked first, through its own locked copy; the MOS gateway is asked when
// there is no script or the context is not the script's.
bool ZUVAutomatorChannelScripts::hasJSContext(const JSContext *context) const {
    if (const ZUVAutomatorJavaScript::Ptr script = javaScript(); script && script->hasJSContext(context))
        return true;
    return mos_ && mos_->hasJSContext(context);
}

// ---- requests and lookups --------------------------------------------------------------------------------

void ZUVAutomatorChannelScripts::executeRequestWithString(const std::string &text) {
    const ZUVAutomatorRequest::Ptr request = ZUVAutomatorRequest::requestWithNetService(
        channel_.netService(), nullptr, ZUVAutomatorChannel::scriptUser(), text);
    // Without a channel thread there is nobody to hand the request to, so it runs here, in the
    // caller.
    if (!channel_.hasScheduleThread()) return channel_.scheduleRequest(request);
    channel_.performOnScheduleThread(ZUVAutomatorChannel::WorkItem::ScheduleRequest,
                                     [this, request] { channel_.scheduleRequest(request); });
}

void ZUVAutomatorChannelScripts::executeRequestWithCString(const char *text) {
    if (text) executeRequestWithString(text);
}

void ZUVAutomatorChannelScripts::executeScriptRequest(const std::string &text,
                                                      std::chrono::steady_clock::time_point waitUntil) {
    const ZUVAutomatorRequest::Ptr request = ZUVAutomatorRequest::requestWithNetService(
        channel_.netService(), nullptr, ZUVAutomatorChannel::scriptUser(), text);
    if (!channel_.hasScheduleThread()) return channel_.scheduleRequest(request);
    // The lambda holds its own pointer to the request, so the request stays valid if the caller
    // stops waiting at waitUntil before the channel thread is done with it.
    channel_.performOnScheduleThread(
        ZUVAutomatorChannel::WorkItem::ScheduleRequest,
        [this, request] { channel_.scheduleRequest(request); }, true, waitUntil);
}

std::optional<std::string>
ZUVAutomatorChannelScripts::readForScript(const std::function<std::optional<std::string>()> &read) {
    // The reading writes into this local by reference, which works because the call below waits
    // for it. If the reading is not run, the initial nullopt is returned, so a caller cannot tell
    // that from a reading that found nothing.
    std::optional<std::string> result;
    channel_.readOnScheduleThread([&] { result = read(); });
    return result;
}

// A null timecode, or one that timecodeWithString cannot turn into a time, gives null before the
// project is touched. The day is asked for with true here, while the two playlist lookups pass
// false.
ZUVProjectNode::Ptr ZUVAutomatorChannelScripts::dayNodeAtTimecode(const char *timecode) {
    const ZUVProjectTimecode::Ptr time =
        timecode ? ZUVProjectTimecode::timecodeWithString(timecode) : nullptr;
    return time ? channel_.project()->dayNodeForDate(*time, true) : nullptr;
}

// Looks in two steps, first for the day and then for its child at that time; a null from either
// step ends in null.
ZUVProjectNode::Ptr ZUVAutomatorChannelScripts::playlistNodeAtTimecode(const char *timecode) {
    const ZUVProjectTimecode::Ptr time =
        timecode ? ZUVProjectTimecode::timecodeWithString(timecode) : nullptr;
    const ZUVProjectNode::Ptr day = time ? channel_.project()->dayNodeForDate(*time, false) : nullptr;
    return day ? day->childNodeAtTime(*time) : nullptr;
}

// The day looked up is that of the timecode itself, and the search for the following child starts
// from that day's node.
ZUVProjectNode::Ptr ZUVAutomatorChannelScripts::playlistNodeAfterTimecode(const char *timecode) {
    const ZUVProjectTimecode::Ptr time =
        timecode ? ZUVProjectTimecode::timecodeWithString(timecode) : nullptr;
    const ZUVProjectNode::Ptr day = time ? channel_.project()->dayNodeForDate(*time, false) : nullptr;
    return day ? day->childNodeAfterTime(*time, false) : nullptr;
}

ZUVProjectNode::Ptr ZUVAutomatorChannelScripts::nodeWithId(const char *id) {
    return id ? channel_.project()->findNodeWithId(id) : nullptr;
}

namespace {

// The store's live folder, made empty first (as a request of the script user) when there is none.
std::shared_ptr<ZUVProjectRTContainer> liveFolder(ZUVAutomatorChannel &channel) {
    // The request is scheduled directly instead of being posted, as this already runs on the
    // channel thread; the folder can then be read straight afterwards.
    if (!channel.project()->realTimeContainer())
        channel.scheduleRequest(ZUVAutomatorRequest::requestWithNetService(
            channel.netService(), nullptr, ZUVAutomatorChannel::scriptUser(),
            std::string("<requestRealTimeContainer />")));
    // Read again from the project, since the request may have put the folder there. It can still
    // be null, which is why both callers test it.
    return channel.project()->realTimeContainer();
}

} // namespace

ZUVProjectNode::Ptr ZUVAutomatorChannelScripts::realtimeScheduleNode() {
    const std::shared_ptr<ZUVProjectRTContainer> live = liveFolder(channel_);
    return live ? live->scheduleContainer() : nullptr;
}

ZUVProjectNode::Ptr ZUVAutomatorChannelScripts::realtimeContentsNode() {
    const std::shared_ptr<ZUVProjectRTContainer> live = liveFolder(channel_);
    return live ? live->contentsContainer() : nullptr;
}

// ---- plays from media files (main thread)
// -------------------------------------------------------------------

ZUVProjectNode::Ptr ZUVAutomatorChannelScripts::playNodeFromPath(const std::string &path,
                                                                 const std::string &trackPrefix,
                                                                 bool prepareForLive, int32_t nextAction) {
    // Stays null through each early return of the build, so a file without a reader or a reader
    // without a play gives null.
    ZUVProjectNode::Ptr play;
    // Captures by reference, which holds because both ways of running it below finish before this
    // method returns.
    const auto build = [&] {
        std::string file = path;
        if (!trackPrefix.empty()) {
            // The first letter of the prefix alone picks the variant of the path: a prefix "g2"
            // goes to the 'g' branch and passes 1. An empty prefix or another first letter leaves
            // the path as given.
            const char kind = trackPrefix.front();
            if (kind == 'v')
                file = ZUVProjectResource::absoluteGraphicFile(path, 0);
            else if (kind == 'g')
                file = ZUVProjectResource::absoluteGraphicFile(path, 1);
            else if (kind == 'a')
                file = ZUVProjectResource::absoluteGraphicFile(path, 10);
        }
        // The reader is owned here and lent as a raw pointer to the making and the preparing of
        // the play, so it has to live until both are done.
        const std::unique_ptr<ZUVProjectAttributeReader> reader =
            channel_.project()->readerForFile(file, nullptr);
        if (!reader) return;
        const std::shared_ptr<ZUVProjectPlay> made = ZUVProject::nodeWithReader(reader.get(), trackPrefix);
        if (!made) return;
        // The cast keeps the bits of a negative action: -1 is handed on as 4294967295.
        if (prepareForLive)
            made->prepareForLiveFromReader(reader.get(), false, uint32_t(nextAction), nullptr);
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
