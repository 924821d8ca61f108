// File-change notifications: a watcher reports events on the files and folders
// added to it to its delegate, on the main thread.
//
// One inotify descriptor serves the whole process, watched as an fd source of
// the main RunLoop, so the events arrive while the main loop runs. A folder
// reports Write when an entry in it is added, removed or given another name;
// writes into its files and changes inside its subfolders report nothing
// (watching is not recursive). Rename and Delete end the watching of that
// path: the owner removes it and adds it again to follow a new file there.
#pragma once

#include "platform/base/zuv_export.h"

#include <memory>
#include <mutex>
#include <string>

namespace zuv {

class ZUVFileWatcher;

class ZUV_EXPORT ZUVFileWatcherDelegate {
  public:
    virtual ~ZUVFileWatcherDelegate() = default;
    // On the main thread; event is one of ZUVFileWatcher's event kinds.
    virtual void watcherReceivedNotification(ZUVFileWatcher &watcher, unsigned event,
                                             const std::string &path) = 0;
};

class ZUV_EXPORT ZUVFileWatcher : public std::enable_shared_from_this<ZUVFileWatcher> {
  public:
    enum Event : unsigned {
        Rename = 1u << 0,
        Write = 1u << 1,
        Delete = 1u << 2,
        AttributeChange = 1u << 3,
        SizeIncrease = 1u << 4,
        LinkCountChange = 1u << 5,
        AccessRevocation = 1u << 6,
        // Asked for on a folder: an entry's attributes (tags, mode ...)
        // changed; the path told is the entry's, not the folder's.
        EntryAttributeChange = 1u << 7,
    };
    static constexpr unsigned DefaultEvents = Rename | Write | Delete | AttributeChange;

    // The delegate is not owned; close() (or destruction) must come before it goes.
    static std::shared_ptr<ZUVFileWatcher> create(ZUVFileWatcherDelegate *delegate);
    ~ZUVFileWatcher();
    ZUVFileWatcher(const ZUVFileWatcher &) = delete;
    ZUVFileWatcher &operator=(const ZUVFileWatcher &) = delete;

    // From any thread. False when nothing can be watched at the path (it does
    // not exist, or may not be read, or the system's watch limit is reached:
    // then errno is ENOSPC). Adding a path twice changes its events.
    bool addPath(const std::string &path, unsigned events = DefaultEvents);
    void removePath(const std::string &path);
    void removeAllPaths();
    // Removes every path and detaches the delegate; once it returns no
    // notification runs or starts (called from a notification, it returns at once).
    void close();

    // The delegate call of one event, while the watcher is open (the service's use).
    void deliver(unsigned event, const std::string &path);

  private:
    explicit ZUVFileWatcher(ZUVFileWatcherDelegate *delegate) : delegate_(delegate) {}

    std::recursive_mutex deliveryMutex_; // held while the delegate is told
    ZUVFileWatcherDelegate *delegate_;   // guarded by deliveryMutex_
};

} // namespace zuv
