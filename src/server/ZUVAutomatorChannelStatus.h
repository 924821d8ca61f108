// ZUVAutomatorChannelStatus: a channel's status relay: the engines' node
// state messages on their way to the clip on air, the gap, the workflows, the
// stored schedule and the custom script; and what the relay keeps: the clip
// on air, where the gap began and the failover status a workflow reported.
//
// Threads: reports are relayed on the channel thread; the kept values and the
// observers are read and set from any thread under their mutexes.
#pragma once

#include "model/ZUVProjectNode.h"
#include "platform/base/ZUVValue.h"
#include "platform/base/zuv_export.h"
#include "server/ZUVAutomatorEngine.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

class ZUVAutomatorChannel;

class ZUV_EXPORT ZUVAutomatorChannelStatus {
  public:
    explicit ZUVAutomatorChannelStatus(ZUVAutomatorChannel &channel) : channel_(channel) {}
    ZUVAutomatorChannelStatus(const ZUVAutomatorChannelStatus &) = delete;
    ZUVAutomatorChannelStatus &operator=(const ZUVAutomatorChannelStatus &) = delete;

    // One node state message of an engine on its way to the stored schedule.
    struct StatusReport {
        std::string string;
        ZUVAutomatorEngine::Ptr engine;
        bool sendToJavaScript = false;
    };
    // Hands the report to the channel thread without waiting.
    void sendStatusWithString(const std::string &text, const ZUVAutomatorEngine::Ptr &engine,
                              bool sendToJavaScript);
    // The relay (channel thread): the clip on air, the gap, the workflows,
    // the stored schedule and the script, for the engines that speak for the message's track.
    void sendStatus(const StatusReport &report);

    // The name of the node on air on "v0" (none in a gap).
    std::optional<std::string> currentClip() const;
    void setCurrentClip(const std::optional<std::string> &clip);
    // Where the last node on "v0" finished; none while one plays.
    ZUVProjectTimecode::Ptr gapStart() const;
    void setGapStart(const ZUVProjectTimecode::Ptr &time);
    // "retRequestFailoverStatus <status>" to the stream once a workflow set a status.
    void sendFailoverStatusToStream(const ZUVNetworkStream::Ptr &stream) const;
    std::optional<std::string> failoverStatus() const;
    void setFailoverStatus(const std::optional<std::string> &status);
    bool sendEngineStatusToScript() const { return sendEngineStatusToScript_; }
    void setSendEngineStatusToScript(bool flag) { sendEngineStatusToScript_ = flag; }

    // Every workflow event the engines' reports raise ("onNodeEvent", "onGap",
    // "onMasterEngineChanged"...): to the workflows, and to the observer when one is set.
    void postWorkflowEvent(const std::string &name, const zuv::Value::Dictionary &arguments);
    using WorkflowEventObserver =
        std::function<void(const std::string &name, const zuv::Value::Dictionary &arguments)>;
    void setWorkflowEventObserver(WorkflowEventObserver observer);
    // What the custom script and the MOS gateway hear of the engines' node
    // reports (sendEngineStatus:playlistNode:), on the channel thread; set by
    // whoever hosts them.
    using EngineStatusHandler =
        std::function<void(const std::string &message, const ZUVProjectNode::Ptr &node)>;
    void setEngineStatusHandler(EngineStatusHandler handler);

  private:
    ZUVProjectNode::Ptr findReportedNode(const std::string &id) const;
    void tellAutomatorPlaying(const ZUVAutomatorEngine::Ptr &engine, const std::string &track);

    ZUVAutomatorChannel &channel_;
    mutable std::mutex statusMutex_; // the three fields below
    std::optional<std::string> currentClip_, failoverStatus_;
    ZUVProjectTimecode::Ptr gapStart_;
    std::atomic<bool> sendEngineStatusToScript_{false};
    mutable std::mutex observerMutex_; // the two fields below
    WorkflowEventObserver workflowEventObserver_;
    EngineStatusHandler engineStatusHandler_;
};
