// ZUVAutomatorChannelNodeReports: which node reports the clients hear.
#include "server/ZUVAutomatorChannelNodeReports.h"

#include "core/cs/ZUVCSLog.h"
#include "server/ZUVAutomatorChannel.h"

#include <algorithm>
#include <string_view>

namespace {

// How many nodes of a track the channel remembers what the clients last heard of.
constexpr size_t kHeardNodesPerTrack = 64;

// How far a node has come by a report: made ready (cued, pre-rolled or reset),
// playing, on its way (paused, resumed, at or past a stop frame), finished.
int stageOfReport(std::string_view name) {
    if (name == "cuedNode" || name == "preRollNode" || name == "resetNode") return 0;
    if (name == "playingNode") return 1;
    if (name == "finishedNode") return 3;
    return 2;
}

} // namespace

// A report for a track the channel has goes on from an engine that speaks for
// that track as admitNodeReport lets it, and still reaches the relay from one
// that does not speak for it (the relay then only marks an alert's end). Other
// reports go to the clients from a master or slave operating as master, and to
// the relay from every engine.
ZUVAutomatorChannelNodeReports::ReportPassage
ZUVAutomatorChannelNodeReports::passageOfNodeReport(const ZUVAutomatorEngine &engine,
                                                    const zuv::XMLNode &report) {
    const std::string *trackID = report.attribute("trackID");
    const ZUVAutomatorTrack::Ptr track = trackID ? channel_.trackWithIdentifier(*trackID) : nullptr;
    if (!track) return {channel_.engineRoles().isMasterOrSlaveOperatingAsMaster(engine), true};
    if (!channel_.engineRoles().isMasterOrSlaveOperatingAsMasterEngineOnTrack(engine, track))
        return {false, true};
    const bool admitted = admitNodeReport(engine, track, report);
    return {admitted, admitted};
}

bool ZUVAutomatorChannelNodeReports::admitNodeReport(const ZUVAutomatorEngine &engine,
                                                     const ZUVAutomatorTrack::Ptr &track,
                                                     const zuv::XMLNode &report) {
    const ZUVAutomatorEngine::Ptr carrier = channel_.engineRoles().operatingEngineOnTrack(track);
    const std::string *id = report.attribute("id");
    std::lock_guard lock(heardMutex_);
    HeardNodes &heard = heardNodes_[track->identifier()];
    const std::string carrierUID = carrier ? carrier->uid() : std::string();
    if (heard.carrier != carrierUID) {
        heard.carrier = carrierUID;
        heard.logged.clear();
    }
    // Logged once per engine for as long as the same engine carries the track.
    auto drop = [&](const char *format, const std::string &other) {
        if (std::find(heard.logged.begin(), heard.logged.end(), engine.uid()) != heard.logged.end())
            return false;
        heard.logged.push_back(engine.uid());
        ZUVCSLog(format, engine.description().c_str(), track->identifier().c_str(), other.c_str());
        return false;
    };
    if (carrier && carrier.get() != &engine && track->masterUID() == engine.uid())
        return drop(
            "Engine %s does not play: its reports on track %s are dropped while engine %s plays in its place",
            carrier->description());
    if (!id) return true;
    auto note = [&](bool moved) {
        if (moved) heard.order.erase(std::find(heard.order.begin(), heard.order.end(), *id));
        heard.last[*id] = {report.name(), engine.uid()};
        heard.order.push_back(*id);
        if (heard.order.size() <= kHeardNodesPerTrack) return;
        heard.last.erase(heard.order.front());
        heard.order.pop_front();
    };
    const auto last = heard.last.find(*id);
    if (last == heard.last.end()) {
        note(false);
        return true;
    }
    const auto [lastName, lastEngine] = last->second;
    if (lastEngine == engine.uid() ||
        (lastName != report.name() && stageOfReport(report.name()) >= stageOfReport(lastName))) {
        note(true);
        return true;
    }
    // What another engine told last of the node, or an earlier stage of it: the
    // same state brings this engine up to date on the node, an earlier one does not.
    if (lastName == report.name()) note(true);
    const ZUVAutomatorEngine::Ptr other = channel_.findEngine(lastEngine);
    return drop("Engine %s repeats on track %s what engine %s reported already: the repeats are dropped",
                other ? other->description() : lastEngine);
}
