// ZUVAutomatorChannel: the requests of the workflow port. Workflows read the
// schedule, the configuration, the repositories and the channel's status,
// and have plain client commands run; each request is a dictionary, and so
// is its response.
#include "server/ZUVAutomatorChannel.h"

#include "core/cs/ZUVCSLog.h"
#include "server/ZUVConfigSecrets.h"
#include "model/ZUVProjectContainer.h"
#include "server/ZUVProjectQuery.h"
#include "model/ZUVProjectTrack.h"
#include "platform/base/ZUVPropertyList.h"

namespace {

using TC = ZUVProjectTimecode;
constexpr uint32_t kNodeXMLFlags = 6;

zuv::Value response(const char *key, zuv::Value value) { return zuv::Value(zuv::Value::Dictionary{{key, std::move(value)}}); }

zuv::Value unknownRequest() { return response("error", zuv::Value("unknown request")); }

std::string nameOf(const ZUVProjectNode::Ptr &node) { return node ? node->name().value_or("") : "Gap"; }

// The first video track ("v...") of a playlist.
ZUVProjectNode::Ptr firstVideoTrack(const ZUVProjectNode &playlist) {
    for (const ZUVProjectNode::Ptr &child : playlist.childNodes())
        if (const auto track = std::dynamic_pointer_cast<ZUVProjectTrack>(child))
            if (track->identifier().starts_with('v')) return track;
    return nullptr;
}

} // namespace

zuv::XMLNodePtr ZUVAutomatorChannel::configWithoutSecrets() {
    const zuv::XMLNodePtr current = updateConfig();
    if (!current) return nullptr;
    zuv::XMLNodePtr copy = current->copy();
    ZUVMaskPasswords(*copy);
    return copy;
}

zuv::Value ZUVAutomatorChannel::channelStatus() const {
    zuv::Value::Dictionary status{{"mode", zuv::Value(int64_t(mode_.load()))}};
    const TC::Ptr channelTime = currentTime();
    ZUVProjectNode::Ptr current, next;
    if (channelTime && project_) {
        TC time = *channelTime;
        if (const TC::Ptr block = project_->blockTimecode(); block && time.ticks() >= block->ticks()) {
            time = *block;
            time.subtractFrames(1);
        }
        current = placeholders_.videoNodeAtTime(time, nullptr);
        if (current) {
            next = current->nextNode();
            if (next && current->endTime() && next->startTime()->ticks() > current->endTime()->ticks()) next = nullptr;
        } else if (const ZUVProjectNode::Ptr day = project_->dayNodeForDate(time)) {
            for (const ZUVProjectNode::Ptr &playlist : day->childNodes()) {
                const TC::Ptr start = playlist->startTime();
                if (!start || start->ticks() < time.ticks()) continue;
                if (const ZUVProjectNode::Ptr track = firstVideoTrack(*playlist)) next = track->firstChildNode();
                break;
            }
        }
    }
    status["currentClip"] = zuv::Value(nameOf(current));
    status["nextClip"] = zuv::Value(nameOf(next));
    status["timecode"] = zuv::Value(channelTime ? channelTime->description() : std::string("88:88:88:88"));
    return zuv::Value(std::move(status));
}

zuv::Value ZUVAutomatorChannel::scheduleWorkflowRequest(const zuv::Value &request) {
    const bool verbose = verboseWorkflowLogging_;
    if (verbose) {
        const std::optional<std::string> text = zuv::writeXMLPropertyList(request);
        ZUVCSLog("Workflow request %s", text.value_or("").c_str());
    }
    const zuv::Value *kind = request.find("request");
    const std::string name = kind && kind->isString() ? kind->toString() : std::string();
    zuv::Value answer = unknownRequest();
    if (name == "schedule" && project_) {
        const zuv::Value *start = request.find("start"), *duration = request.find("duration");
        const zuv::Value *day = request.find("day"), *node = request.find("node");
        if (start && duration && start->isNumber() && duration->isNumber()) {
            const TC from = TC::withDate(start->toReal() - ZUV_ABSOLUTE_TIME_INTERVAL_SINCE_1970);
            const TC to = TC::withDate(start->toReal() + duration->toReal() - ZUV_ABSOLUTE_TIME_INTERVAL_SINCE_1970);
            if (verbose) ZUVCSLog("Schedule requested from %s to %s", from.debugDescription().c_str(), to.debugDescription().c_str());
            ZUVProjectQuery query(project_, from, to, nullptr, project_->timeModel());
            eas_.addEASNodesToQuery(query);
            const zuv::XMLNodePtr &playlist = query.performQuery();
            playlist->setAttribute("action", "replace");
            answer = response("schedule", zuv::Value(playlist->XMLString()));
        } else if (day && day->isString()) {
            zuv::Value::Array playlists;
            if (const ZUVProjectNode::Ptr found = project_->dayNodeForDate(TC::withString(day->toString() + " 00:00:00:00"), false))
                for (const ZUVProjectNode::Ptr &child : found->childNodes())
                    playlists.emplace_back(child->encodeToXMLWithFlags(kNodeXMLFlags)->XMLString());
            answer = response("playlists", zuv::Value(std::move(playlists)));
        } else if (node && node->isString()) {
            if (const ZUVProjectNode::Ptr found = project_->findNodeWithId(node->toString()))
                answer = response("node", zuv::Value(found->encodeToXMLWithFlags(kNodeXMLFlags)->XMLString()));
        }
    } else if (name == "execute") {
        const zuv::Value *command = request.find("command");
        if (command && command->isString()) {
            std::string text = command->toString();
            if (text == "nexttrack reschedule v0" && project_ && project_->blockTimecode()) text = "unblockTime";
            std::weak_ptr<ZUVAutomatorChannel> channel = weak_from_this();
            zuv::RunLoop::main()->performAsync(
                [channel, text] {
                    if (const auto strong = channel.lock()) strong->executeWorkflowCommand(text);
                },
                zuv::RunLoop::DefaultMode);
            answer = response("status", zuv::Value("ok"));
        }
    } else if (name == "channel") {
        if (const zuv::XMLNodePtr config = configWithoutSecrets()) answer = response("channel", zuv::Value(config->XMLString()));
    } else if (name == "channelStatus") {
        answer = channelStatus();
    } else if (name == "repositories") {
        zuv::XMLNodePtr folders = zuv::XMLNode::element("repositories");
        for (const ZUVAutomatorRepository::Ptr &repository : repositoryList()) folders->addChild(repository->encodeToRepositoriesXML());
        answer = response("repositories", zuv::Value(folders->XMLString()));
    }
    if (verbose) {
        const std::optional<std::string> text = zuv::writeXMLPropertyList(answer);
        ZUVCSLog("Workflow response %s", text.value_or("").c_str());
    }
    return answer;
}
