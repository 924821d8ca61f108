#include "platform/base/ZUVFileWatcher.h"

#include "platform/base/RunLoop.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <vector>

namespace zuv {

namespace {

// What every watch asks of inotify: changes of the watched item itself, and
// for a folder the entries that come, go or change their names.
constexpr uint32_t kWatchMask = IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF | IN_CREATE |
                                IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_UNMOUNT;

struct Registration {
    std::weak_ptr<ZUVFileWatcher> watcher;
    const ZUVFileWatcher *key;
    std::string path;
    unsigned events;
    off_t size;    // for SizeIncrease
    nlink_t links; // for LinkCountChange
};

struct Delivery {
    std::shared_ptr<ZUVFileWatcher> watcher;
    int watch;
    unsigned event;
    std::string path;
    std::string entry; // the entry of a folder an EntryAttributeChange is about
};

// The process's one inotify descriptor and the registrations of every watcher.
class FileWatchService {
  public:
    static FileWatchService &shared() {
        static auto *service =
            new FileWatchService; // never destroyed: watchers may outlive static destruction
        return *service;
    }

    bool add(ZUVFileWatcher &watcher, const std::string &path, unsigned events) {
        struct stat st {};
        if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
        std::lock_guard lock(mutex_);
        if (!openLocked()) return false;
        removeLocked(&watcher, &path);
        const int watch = inotify_add_watch(fd_, path.c_str(), kWatchMask);
        if (watch < 0) return false; // errno as inotify set it (the lock's release keeps it)
        watches_[watch].push_back(
            {watcher.weak_from_this(), &watcher, path, events, st.st_size, st.st_nlink});
        return true;
    }

    void remove(const ZUVFileWatcher *watcher, const std::string *path) {
        std::lock_guard lock(mutex_);
        removeLocked(watcher, path);
    }

  private:
    bool openLocked() {
        if (fd_ >= 0) return true;
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0) return false;
        source_ = RunLoopFdSource::create(fd_, RunLoopFdSource::Readable, [this](unsigned) { readEvents(); });
        RunLoop::main()->addFdSource(source_, RunLoop::CommonModes);
        return true;
    }

    // Every registration of the watcher (of one path only when given).
    void removeLocked(const ZUVFileWatcher *watcher, const std::string *path) {
        for (auto it = watches_.begin(); it != watches_.end();) {
            std::erase_if(it->second, [&](const Registration &r) {
                return r.key == watcher && (!path || r.path == *path);
            });
            if (it->second.empty()) {
                inotify_rm_watch(fd_, it->first);
                it = watches_.erase(it);
            } else {
                ++it;
            }
        }
    }

    // The event kinds one inotify event means for a registration.
    static unsigned kindsFor(const inotify_event &e, Registration &r) {
        if (e.len > 0 && e.name[0]) // an entry of a watched folder
            return ((e.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO))
                        ? unsigned(ZUVFileWatcher::Write)
                        : 0u) |
                   ((e.mask & IN_ATTRIB) ? unsigned(ZUVFileWatcher::EntryAttributeChange) : 0u);
        unsigned kinds = 0;
        struct stat st {};
        const bool present = ::stat(r.path.c_str(), &st) == 0;
        if (e.mask & IN_MODIFY) {
            kinds |= ZUVFileWatcher::Write;
            if (present && st.st_size > r.size) kinds |= ZUVFileWatcher::SizeIncrease;
        }
        if (e.mask & IN_ATTRIB) {
            // inotify tells link count changes apart from other attributes only by looking.
            const nlink_t links = present ? st.st_nlink : 0;
            kinds |= links != r.links ? ZUVFileWatcher::LinkCountChange : ZUVFileWatcher::AttributeChange;
            r.links = links;
        }
        if (present) r.size = st.st_size;
        if (e.mask & IN_MOVE_SELF) kinds |= ZUVFileWatcher::Rename;
        if (e.mask & IN_DELETE_SELF) kinds |= ZUVFileWatcher::Delete;
        if (e.mask & IN_UNMOUNT) kinds |= ZUVFileWatcher::AccessRevocation;
        return kinds;
    }

    // On the main thread: reads what is queued and tells the delegates,
    // without the lock, so that they may add and remove paths.
    void readEvents() {
        std::vector<Delivery> deliveries;
        std::vector<int> dropped;
        {
            std::lock_guard lock(mutex_);
            alignas(inotify_event) char buffer[16384];
            for (;;) {
                const ssize_t n = ::read(fd_, buffer, sizeof buffer);
                if (n <= 0) break;
                for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
                    const auto &e = *reinterpret_cast<const inotify_event *>(buffer + at);
                    at += ssize_t(sizeof(inotify_event) + e.len);
                    collectLocked(e, deliveries, dropped);
                }
            }
        }
        static constexpr unsigned kOrder[] = {
            ZUVFileWatcher::Write,           ZUVFileWatcher::SizeIncrease, ZUVFileWatcher::AttributeChange,
            ZUVFileWatcher::LinkCountChange, ZUVFileWatcher::Rename,       ZUVFileWatcher::Delete,
            ZUVFileWatcher::AccessRevocation, ZUVFileWatcher::EntryAttributeChange};
        for (const Delivery &d : deliveries) {
            for (const unsigned kind : kOrder) {
                // A delegate told earlier in this pass may have removed the path.
                if (!(d.event & kind) || !stillRegistered(d)) continue;
                d.watcher->deliver(kind, kind == ZUVFileWatcher::EntryAttributeChange ? d.path + "/" + d.entry : d.path);
            }
        }
        // Watches the kernel dropped go after their last events were told.
        std::lock_guard lock(mutex_);
        for (const int watch : dropped)
            watches_.erase(watch);
    }

    void collectLocked(const inotify_event &e, std::vector<Delivery> &deliveries, std::vector<int> &dropped) {
        const auto it = watches_.find(e.wd);
        if (it == watches_.end()) return;
        if (e.mask & IN_IGNORED) { // the kernel dropped the watch (the item is gone)
            dropped.push_back(e.wd);
            return;
        }
        for (Registration &r : it->second) {
            const unsigned kinds = kindsFor(e, r) & r.events;
            std::shared_ptr<ZUVFileWatcher> watcher = r.watcher.lock();
            if (kinds && watcher)
                deliveries.push_back({std::move(watcher), e.wd, kinds, r.path,
                                      (kinds & ZUVFileWatcher::EntryAttributeChange) ? std::string(e.name) : std::string()});
        }
    }

    bool stillRegistered(const Delivery &d) {
        std::lock_guard lock(mutex_);
        const auto it = watches_.find(d.watch);
        return it != watches_.end() &&
               std::any_of(it->second.begin(), it->second.end(), [&](const Registration &r) {
                   return r.key == d.watcher.get() && r.path == d.path;
               });
    }

    std::mutex mutex_;
    int fd_ = -1;
    std::shared_ptr<RunLoopFdSource> source_;
    std::map<int, std::vector<Registration>> watches_; // by inotify watch descriptor
};

} // namespace

std::shared_ptr<ZUVFileWatcher> ZUVFileWatcher::create(ZUVFileWatcherDelegate *delegate) {
    return std::shared_ptr<ZUVFileWatcher>(new ZUVFileWatcher(delegate));
}

ZUVFileWatcher::~ZUVFileWatcher() {
    close();
}

bool ZUVFileWatcher::addPath(const std::string &path, unsigned events) {
    return FileWatchService::shared().add(*this, path, events);
}

void ZUVFileWatcher::removePath(const std::string &path) {
    FileWatchService::shared().remove(this, &path);
}

void ZUVFileWatcher::removeAllPaths() {
    FileWatchService::shared().remove(this, nullptr);
}

void ZUVFileWatcher::close() {
    removeAllPaths();
    std::lock_guard lock(deliveryMutex_);
    delegate_ = nullptr;
}

void ZUVFileWatcher::deliver(unsigned event, const std::string &path) {
    std::lock_guard lock(deliveryMutex_);
    if (delegate_) delegate_->watcherReceivedNotification(*this, event, path);
}

} // namespace zuv
