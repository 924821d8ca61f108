// ZUVProjectServer: a channel's schedule store. A project whose days live on
// disk, one node XML file per day (named "d-m-yyyy.xml") in the schedule folder,
// with a copy in the backup folder and, while history is on, a first copy in
// the history folder; the live folder is the file "live.xml". Days are read
// on the first lookup by time and written back by saveDirty. It also holds the
// edit primitives the request handler uses; each answers the reply element of
// its change.
//
// Runs only on its channel's thread; it has no locks.
#pragma once

#include "model/ZUVProject.h"
#include "platform/base/ZUVXMLDocument.h"

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

class ZUVAutomatorRequest;
class ZUVProjectServer;

class ZUVProjectServerDelegate {
  public:
    virtual ~ZUVProjectServerDelegate() = default;
    virtual void projectLoadedDayNode(ZUVProjectServer &project, const ZUVProjectNode::Ptr &day) = 0;
    virtual void projectCreatedDayNode(ZUVProjectServer &project, const ZUVProjectNode::Ptr &day) = 0;
};

class ZUV_EXPORT ZUVProjectServer : public ZUVProject {
  public:
    using Ptr = std::shared_ptr<ZUVProjectServer>;
    static Ptr initWithPath(std::string schedulesPath);
    explicit ZUVProjectServer(std::string schedulesPath) : schedulesPath_(std::move(schedulesPath)) {}

    // ---- folders and file names ----------------------------------------------------------------
    const std::string &schedulesPath() const { return schedulesPath_; }
    const std::optional<std::string> &backupPath() const { return backupPath_; }
    void setBackupPath(std::optional<std::string> path) { backupPath_ = std::move(path); }
    const std::optional<std::string> &historyPath() const { return historyPath_; }
    void setHistoryPath(std::optional<std::string> path) { historyPath_ = std::move(path); }
    uint32_t timeModel() const { return timeModel_; }
    void setTimeModel(uint32_t model) { timeModel_ = model; }
    void setDelegate(ZUVProjectServerDelegate *delegate) { delegate_ = delegate; }
    bool disableDelegate() const { return disableDelegate_; }
    void setDisableDelegate(bool flag) { disableDelegate_ = flag; }

    // "<day+1>-<month+1>-<year>", no leading zeros.
    static std::string nameForDate(const ZUVProjectTimecode &date);
    std::optional<std::string> schedulePathForName(const std::string &name) const;
    std::optional<std::string> backupPathForName(const std::string &name) const;
    std::optional<std::string> historyPathForName(const std::string &name) const;
    std::optional<std::string> schedulePathForDate(const ZUVProjectTimecode &date) const;
    std::optional<std::string> backupPathForDate(const ZUVProjectTimecode &date) const;
    std::optional<std::string> historyPathForDate(const ZUVProjectTimecode &date) const;

    // ---- loading and saving -----------------------------------------------------------------------
    // The node stored in the file; none when it is missing or does not parse.
    // A file that exists but does not parse is moved aside to
    // "<path>.unreadable-<date and time>" and logged; then its ".bak" copy is
    // read in its place when that parses.
    ZUVProjectNode::Ptr loadNodeAtPath(const std::string &path);
    // Reads the live folder from the schedule folder.
    void preload();
    // The day of the date, read from disk on first use; with create a missing
    // day is made (and copied to the history folder).
    ZUVProjectNode::Ptr dayNodeForDate(const ZUVProjectTimecode &date) const override;
    ZUVProjectNode::Ptr dayNodeForDate(const ZUVProjectTimecode &date, bool createIfDoesNotExist);
    // The day a client asked for: the day itself when it exists (in memory or
    // stored), else an empty day that is neither kept nor stored, whose id
    // the day takes when it is made (so a client may insert into it by id).
    // The ids of the latest kOfferedDays such days are remembered.
    static constexpr size_t kOfferedDays = 256;
    ZUVProjectNode::Ptr dayForClient(const ZUVProjectTimecode &date);
    // The day of an offered id, made now; none when the id names no offered day.
    ZUVProjectNode::Ptr madeOfferedDay(const std::string &id);
    // Writes every day in memory, or only the changed ones, and the live folder
    // when it changed. Each file is replaced in one step, the former version
    // kept as "<name>.bak"; a day stays marked as changed until it was written.
    // False when a day or the live folder could not be written: the schedule
    // is then not saved (unsavedReason) until a later save writes everything.
    bool saveDirty(bool onlyDirty);
    // Why the last save left changes unwritten (a full disk); none when it wrote them all.
    const std::optional<std::string> &unsavedReason() const { return unsavedReason_; }
    // The warning the clients are shown while the schedule is not saved.
    std::optional<std::string> unsavedWarning() const;
    // Moves the stored files ("*.xml", any case) of the folder into a new
    // folder "Deleted_<n>" inside it, so the channel has no stored days and
    // nothing is lost.
    static void deleteSchedulesAtPath(const std::optional<std::string> &folder);
    // Drops the days in memory and puts away the stored ones of the schedule and backup folders.
    void deleteSchedules();
    void removeRealtimeSchedule();
    void removeTracks(const std::vector<std::string> &identifiers);
    // Reads the stored days directly following the node's day.
    void loadScheduleAfter(const ZUVProjectNode::Ptr &node);
    // The days that began before the date's day leave memory; a changed one
    // is written first and stays while it cannot be. Their files keep them:
    // a lookup by time reads such a day again. Answers how many left.
    size_t dropDaysBefore(const ZUVProjectTimecode &date);

    // ---- edit primitives ---------------------------------------------------------------------------
    zuv::XMLNodePtr removeNode(const ZUVProjectNode::Ptr &node);
    zuv::XMLNodePtr removeAttributeForKeyForNode(const std::string &key, const ZUVProjectNode::Ptr &node);
    zuv::XMLNodePtr updateAttribute(const ZUVProjectAttribute::Ptr &attribute, const std::string &key,
                                    const ZUVProjectNode::Ptr &node);
    zuv::XMLNodePtr setNodePlayingStatus(const ZUVProjectNode::Ptr &node, int32_t status);
    // Clears room for the node under the parent: what it covers is removed,
    // what it overlaps is cut; the change elements go to roots. Answers the
    // child to insert the node before (none: at the end).
    ZUVProjectNode::Ptr ensureGapForNode(const ZUVProjectNode::Ptr &node, const ZUVProjectNode::Ptr &parent,
                                         std::vector<zuv::XMLNodePtr> &roots);

    // ---- requests --------------------------------------------------------------------------------
    // Applies a client's or engine's request, answers it (to the requester or
    // every client), records in it what the engines must be sent, and saves.
    void handleRequest(ZUVAutomatorRequest &request);

    // ---- auto-hide colours and rescheduling ----------------------------------------------------------
    void prepareForPlay(const ZUVProjectNode::Ptr &play);
    void setAutoHideColourForTrack(std::optional<zuv::Color> colour, const std::string &track);
    std::optional<zuv::Color> autoHideColourForTrack(const std::string &track) const;
    bool canRescheduleContainer(const ZUVProjectNode &container, bool *isTimed) const;
    // An engine ended or skipped a block at the time: the schedule around it
    // is moved to what really happened (by the time model) and the block time
    // is cleared. True when the caller is to save and push the schedule.
    bool unblockTimeAt(const ZUVProjectTimecode &time);

  protected:
    ZUVProjectNode::Ptr makeEmptyCopy() const override { return std::make_shared<ZUVProjectServer>(schedulesPath_); }

  private:
    // An engine's node state report ("playingNode", "finishedNode"...): its
    // reply elements and what is to be saved (ZUVAutomatorRequest::Saving);
    // false when the request is no node state report.
    bool handleNodeState(ZUVAutomatorRequest &request, std::vector<zuv::XMLNodePtr> &replies, int32_t &saving);
    ZUVProjectNode::Ptr loadStoredDay(const ZUVProjectTimecode &date);
    void insertDay(const ZUVProjectNode::Ptr &day, const ZUVProjectTimecode &date);
    bool writeNode(const ZUVProjectNode &node, const std::string &path, std::string *error) const;
    // Notes the outcome of a save: the first failure of a run of them, and
    // the first success after one, are logged and echoed to standard error.
    void noteSaved(const std::optional<std::string> &failure);

    std::string schedulesPath_;
    std::optional<std::string> backupPath_;
    std::optional<std::string> historyPath_;
    uint32_t timeModel_ = 0;
    ZUVProjectServerDelegate *delegate_ = nullptr;
    bool disableDelegate_ = false;
    struct OfferedDay {
        ZUVProjectTimecode date; // its midnight
        std::string uid;
    };
    std::deque<OfferedDay> offeredDays_;
    std::optional<std::string> unsavedReason_;
    std::map<std::string, zuv::Color, std::less<>> autoHideColours_;
};
