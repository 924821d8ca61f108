// ZUVAutomatorChannelScripts: a channel's custom script and its MOS gateway:
// starting and stopping the script, the requests and lookups behind the
// scripts' native functions, the plays they build from media files, and what
// the scripts hear of the engines.
//
// Threads: the script's host is replaced on the main thread and read (under
// its mutex) by the natives' routing and the status relay; the lookups run
// on the channel thread, plays from media files on the main thread.
#pragma once

#include "model/ZUVProjectNode.h"
#include "platform/base/zuv_export.h"
#include "server/ZUVAutomatorJavaScript.h"
#include "server/ZUVAutomatorMOS.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

class ZUVAutomatorChannel;

class ZUV_EXPORT ZUVAutomatorChannelScripts {
  public:
    explicit ZUVAutomatorChannelScripts(ZUVAutomatorChannel &channel) : channel_(channel) {}
    ZUVAutomatorChannelScripts(const ZUVAutomatorChannelScripts &) = delete;
    ZUVAutomatorChannelScripts &operator=(const ZUVAutomatorChannelScripts &) = delete;

    // Stops the script there is, then loads the one the channel's
    // customScriptPath names (logging off); its "loadFile" becomes the watch
    // folders' loader and the engines' status reaches it. The server calls it
    // when the channel is added.
    void startCustomScript();
    void stopCustomScript();
    std::shared_ptr<ZUVAutomatorJavaScript> javaScript() const;
    // Whether the script has a "loadFile" function.
    bool hasJavaScriptLoadFile() const { return javaScriptLoadFile_; }
    // The MOS settings and gateway (always present once the settings were read).
    const ZUVAutomatorMOS::Ptr &mos() const { return mos_; }
    void setMOS(ZUVAutomatorMOS::Ptr mos) { mos_ = std::move(mos); }
    // YES when the custom script's or the MOS gateway's interpreter owns the context (any thread).
    bool hasJSContext(const JSContext *context) const;

    // The request as from the script user, on the channel thread (waiting
    // while synchronous): replies meant for the requester go nowhere.
    void executeRequestWithString(const std::string &text);
    void executeRequestWithCString(const char *text);
    // A script's request, the script's own work: its call waits until the
    // request is done, at most until the call's time limit is up.
    void executeScriptRequest(const std::string &text, std::chrono::steady_clock::time_point waitUntil);
    // Runs a reading of the stored schedule on the channel thread and waits
    // (at once without a channel thread); none when the channel is stopping.
    std::optional<std::string> readForScript(const std::function<std::optional<std::string>()> &read);
    // The lookups of the natives, on the channel thread. A missing day is made.
    ZUVProjectNode::Ptr dayNodeAtTimecode(const char *timecode);
    ZUVProjectNode::Ptr playlistNodeAtTimecode(const char *timecode);
    ZUVProjectNode::Ptr playlistNodeAfterTimecode(const char *timecode);
    ZUVProjectNode::Ptr nodeWithId(const char *id);
    // The live folder's two containers; a store without live folder first gets
    // an empty one through "<requestRealTimeContainer />" as the script user.
    ZUVProjectNode::Ptr realtimeScheduleNode();
    ZUVProjectNode::Ptr realtimeContentsNode();
    // A play made from the media file on the main thread (the caller waits), or none.
    ZUVProjectNode::Ptr playNodeFromPath(const std::string &path, const std::string &trackPrefix,
                                         bool prepareForLive, int32_t nextAction);

  private:
    // Installs the watch folders' loader and the status handler of the scripts.
    void connectScripts();

    ZUVAutomatorChannel &channel_;
    mutable std::mutex scriptMutex_; // javaScript_
    ZUVAutomatorJavaScript::Ptr javaScript_;
    std::atomic<bool> javaScriptLoadFile_{false};
    ZUVAutomatorMOS::Ptr mos_;
};
