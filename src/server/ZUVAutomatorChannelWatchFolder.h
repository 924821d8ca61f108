// ZUVAutomatorChannelWatchFolder: a channel's watch folder. Other systems
// drop playlists (node XML, one playlist per "xml" file) into it; scans take
// them oldest first once they have stopped growing and place them in the
// stored schedule, at their own time or chained after a playlist they name.
// The playlists one scan (or one history replay) placed form a batch: the
// clients hear of them together, and the engines get the window again when
// one lies in the range they hold.
//
// Threads: the scan timer runs on the run loop that started watching (the
// main thread) and hands each scan to the channel thread, where scans,
// batches and placements run. The folder settings are the channel's.
#pragma once

#include "platform/base/RunLoop.h"
#include "platform/base/zuv_export.h"
#include "server/ZUVAutomatorWatchFolderBatch.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class ZUVAutomatorChannel;
class ZUVProjectContainer;
namespace zuv {
class XMLNode;
}

class ZUV_EXPORT ZUVAutomatorChannelWatchFolder {
  public:
    explicit ZUVAutomatorChannelWatchFolder(ZUVAutomatorChannel &channel) : channel_(channel) {}
    ZUVAutomatorChannelWatchFolder(const ZUVAutomatorChannelWatchFolder &) = delete;
    ZUVAutomatorChannelWatchFolder &operator=(const ZUVAutomatorChannelWatchFolder &) = delete;

    // A repeating scan on the calling thread's run loop ("watchFolderInterval"
    // seconds; files younger than "watchFolderGrow" seconds wait), the first one at once.
    void start();
    void stop();
    bool isWatching() const { return timer_ != nullptr; }
    // How old a file must be before a scan takes it (set from "watchFolderGrow" when watching starts).
    double waitGrow() const { return waitGrow_; }
    void setWaitGrow(double seconds) { waitGrow_ = seconds; }
    // A scan on the channel thread, without waiting.
    void update();
    // One scan: the folder's "xml" files, oldest first, placed in one batch.
    void scan();
    // The custom script's loader of watch-folder files: the content it
    // answers for a path, or none (then the file's own bytes are read).
    using Loader = std::function<std::optional<std::string>(const std::string &path)>;
    void setLoader(Loader loader) { loader_ = std::move(loader); }
    // The file's content. With a backup folder the file is copied there
    // (under "<name>-<n>.xml" while the name is taken) and leaves the watch
    // folder; when the copy fails it is renamed "<name>.rejected" and none is
    // answered. Without a backup folder the file stays until its playlist is placed.
    std::optional<std::string> loadFile(const std::string &path);
    ZUVAutomatorWatchFolderBatch::Ptr beginBatch();
    void endBatch(ZUVAutomatorWatchFolderBatch &batch);
    // Places one playlist document; NO only when a chained playlist could not be placed.
    bool handle(const zuv::XMLNode &document, const std::string &path, ZUVAutomatorWatchFolderBatch &batch);
    // Oldest creation (birth) time first, the modification time where the
    // file system keeps no birth time; entries that cannot be read first.
    static bool compareFiles(const std::string &folder, const std::string &a, const std::string &b);

  private:
    enum class Placement { Placed, Refused, Failed };
    Placement placePlaylist(const zuv::XMLNode &document, const std::string &path,
                            ZUVAutomatorWatchFolderBatch &batch);
    Placement placeChainedPlaylist(const std::shared_ptr<ZUVProjectContainer> &incoming,
                                   const std::string &target, const std::string &path,
                                   ZUVAutomatorWatchFolderBatch &batch);
    Placement placeTimedPlaylist(const std::shared_ptr<ZUVProjectContainer> &incoming,
                                 ZUVAutomatorWatchFolderBatch &batch);
    void rejectFile(const std::string &path, const char *reason);

    ZUVAutomatorChannel &channel_;
    std::shared_ptr<zuv::RunLoopTimer> timer_;
    double waitGrow_ = 5.0;
    Loader loader_;
};
