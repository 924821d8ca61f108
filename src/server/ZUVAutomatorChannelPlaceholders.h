// ZUVAutomatorChannelPlaceholders: what keeps a channel's stored schedule in
// step with what really happens: the playing-status check (ended plays marked
// finished, the clip on air), placeholders replaced by their media files once
// these exist, and the default gap playlist that fills the holes of every
// window.
//
// Threads: the checks run on the channel thread; the gap playlist is set on
// the main thread and read by the queries on the channel thread, under its mutex.
#pragma once

#include "model/ZUVProjectNode.h"
#include "platform/base/zuv_export.h"
#include "server/ZUVAutomatorTrack.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

class ZUVAutomatorChannel;
class ZUVProjectContainer;

class ZUV_EXPORT ZUVAutomatorChannelPlaceholders {
  public:
    explicit ZUVAutomatorChannelPlaceholders(ZUVAutomatorChannel &channel) : channel_(channel) {}
    ZUVAutomatorChannelPlaceholders(const ZUVAutomatorChannelPlaceholders &) = delete;
    ZUVAutomatorChannelPlaceholders &operator=(const ZUVAutomatorChannelPlaceholders &) = delete;

    // Channel thread: plays of today that ended before the current time and
    // carry a play status other than 4 are marked 4 (as the script user), and
    // currentClip follows the video play at the current time.
    void scheduleVerifyPlayingStatus();
    // The placeholder check of the 30-second timer over the next four hours;
    // from another thread it is handed to the channel thread.
    void scheduleCheckPlaceholders();
    // Main thread: the play made from the file replaces the placeholder
    // (through a request on the channel thread) unless the file still grows.
    void scheduleReplacePlaceholder(const ZUVProjectNode::Ptr &placeholder, const std::string &path);
    // The play of the last channel track whose identifier begins "v" at the
    // time; *track gets that track (left alone when the channel has none).
    ZUVProjectNode::Ptr videoNodeAtTime(const ZUVProjectTimecode &time, ZUVAutomatorTrack::Ptr *track) const;
    // Loads the gap playlist from the node file (none forgets it); a file that
    // cannot be read or holds no playlist changes nothing. On air, the engines
    // get the window again.
    void setDefaultGapPlaylistPath(const std::optional<std::string> &path);
    std::shared_ptr<ZUVProjectContainer> defaultGapPlaylist() const;
    // Marks every play below the node as a gap-filling copy (flags 0x40 and
    // 0x100) that is never of infinite length.
    static void initialiseDefaultPlaylistNode(const ZUVProjectNode::Ptr &node);

  private:
    ZUVAutomatorChannel &channel_;
    mutable std::mutex gapPlaylistMutex_; // the field below
    std::shared_ptr<ZUVProjectContainer> defaultGapPlaylist_;
};
