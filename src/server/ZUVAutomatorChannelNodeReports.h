// ZUVAutomatorChannelNodeReports: which of the engines' node state messages a
// channel's clients hear, and which reach the status relay. It remembers, per
// track, what the clients last heard of each of the track's recent nodes and
// from which engine, so that a master back on air catching up with what its
// slave aired, or a master that stopped playing while its slave plays in its
// place, does not tell the clients again or out of order.
//
// Threads: where the engines' strings are handled (the main thread, or a
// history replay); the memory is guarded by a mutex.
#pragma once

#include "platform/base/ZUVXMLDocument.h"
#include "platform/base/zuv_export.h"
#include "server/ZUVAutomatorEngine.h"
#include "server/ZUVAutomatorTrack.h"

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class ZUVAutomatorChannel;

class ZUV_EXPORT ZUVAutomatorChannelNodeReports {
  public:
    explicit ZUVAutomatorChannelNodeReports(ZUVAutomatorChannel &channel) : channel_(channel) {}
    ZUVAutomatorChannelNodeReports(const ZUVAutomatorChannelNodeReports &) = delete;
    ZUVAutomatorChannelNodeReports &operator=(const ZUVAutomatorChannelNodeReports &) = delete;

    // Where one node state message goes: to the clients, and to the status relay.
    struct ReportPassage {
        bool forward = false, relay = false;
    };
    ReportPassage passageOfNodeReport(const ZUVAutomatorEngine &engine, const zuv::XMLNode &report);

  private:
    // Whether a report of an engine that speaks for the track is heard: not while
    // the engine is a master that stopped playing and its slave plays in its place,
    // nor when another engine told last of that node and the report repeats that
    // state or an earlier stage of it (a master back on air catching up with what
    // its slave aired; the repeat brings it up to date on the node). Notes the
    // state it lets through.
    bool admitNodeReport(const ZUVAutomatorEngine &engine, const ZUVAutomatorTrack::Ptr &track,
                         const zuv::XMLNode &report);

    // What the clients last heard of the nodes of one track.
    struct HeardNodes {
        std::string carrier;           // uid of the engine that carried the track at the last report
        std::deque<std::string> order; // node ids, least recently heard first
        std::map<std::string, std::pair<std::string, std::string>> last; // node id: report name, engine uid
        std::vector<std::string>
            logged; // engines whose dropped reports were logged since the carrier changed
    };

    ZUVAutomatorChannel &channel_;
    std::mutex heardMutex_;                        // the field below
    std::map<std::string, HeardNodes> heardNodes_; // by track identifier
};
