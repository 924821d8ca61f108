/*
 * Mirrors folders on disk as trees of items that are listed on demand, filtered and sorted for
 * display, and kept current by a file watcher. Each item keeps its full listing in children_ and
 * the visible part in filteredChildren_; changes of listing, file types, sort or search rebuild
 * the second from the first using the root's settings. Disk changes are gathered by the root's
 * Watch, then reach the folders concerned through itemForPath and refreshChildrenAndDescendents.
 * Movie metadata is requested from a server and arrives later in receiveMetadata, so display texts
 * can be none at first. recordMutex_ guards the metadata record and gClassMutex the class-wide
 * settings; the tree itself takes no lock.
 */
#include "model/FileSystemItem.h"

#include "platform/base/RunLoop.h"
#include "platform/base/ZUVFileMetadata.h"
#include "platform/base/ZUVFileWatcher.h"
#include "model/ZUVProject.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/base/ZUVStringHelpers.h"
#include "platform/base/ZUVSystemLog.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <strings.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <dirent.h>

namespace zuv {

namespace {

constexpr double kUnixFromAbsolute = 978307200.0; // 2001-01-01 in Unix seconds
constexpr double kEventLatency = 1.0;             // seconds over which disk changes are coalesced

std::mutex gClassMutex; // the class-wide settings below
std::pair<int, int> gIconSize{16, 16};
std::function<std::string(const std::string &)> gKindProvider;
ZUVMovieMetadataServer::Ptr gMetadataServer;

// The registry of roots: main thread.
std::map<std::string, FileSystemRootItem::Ptr> &rootItems() {
    // Allocated once and never deleted, so no root is torn down by static destructors at exit.
    // cleanUp is what releases the roots.
    static auto *roots = new std::map<std::string, FileSystemRootItem::Ptr>;
    return *roots;
}

// A server set through setMetadataServer wins over the common one. The lock covers just the copy
// of the pointer, so the common server is fetched without holding gClassMutex. Callers test the
// result for null.
ZUVMovieMetadataServer::Ptr metadataServer() {
    {
        std::lock_guard lock(gClassMutex);
        if (gMetadataServer) return gMetadataServer;
    }
    return ZUVMovieMetadataServer::commonClientMetadataServer();
}

// "Clip.MOV" gives "mov". A name without a dot, or with its only dot in front, gives an empty
// text.
std::string lowerExtension(const std::string &name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return zuv::lowercased(name.substr(dot + 1));
}

// Trailing slashes go first, so that "/Volumes/Media/" gives "Media" and not an empty text.
std::string lastComponent(const std::string &path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// "/a/b" becomes "/", "a", "b"; the leading slash is a part of its own and doubled slashes leave
// no empty parts. itemForPath relies on this when it skips as many parts as the root's path has.
std::vector<std::string> components(const std::string &path) {
    std::vector<std::string> parts;
    if (!path.empty() && path[0] == '/') parts.emplace_back("/");
    size_t at = 0;
    while (at < path.size()) {
        const size_t slash = path.find('/', at);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > at) parts.push_back(path.substr(at, end - at));
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    // A trailing slash stays as a component of its own, as the lookup expects.
    if (path.size() > 1 && path.back() == '/') parts.emplace_back("/");
    return parts;
}

// Case folded, accents removed: what a search compares.
std::u16string foldForSearch(const std::string &text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(status);
    icu::UnicodeString source = icu::UnicodeString::fromUTF8(text);
    // Decomposition splits an accented letter into its base letter and a combining mark, which the
    // loop below can then drop: "É" becomes "E" plus U+0301, folds to "e" plus U+0301 and ends as
    // "e". If normalizing fails the text is still case folded, but composed accents stay.
    icu::UnicodeString decomposed = U_SUCCESS(status) ? nfd->normalize(source, status) : source;
    if (U_FAILURE(status)) decomposed = source;
    decomposed.foldCase();
    std::u16string out;
    out.reserve(size_t(decomposed.length()));
    for (int32_t i = 0; i < decomposed.length(); ++i) {
        // This reads UTF-16 units, not whole characters. The halves of a surrogate pair have a
        // category of their own and are kept, so characters beyond U+FFFF pass through in one
        // piece.
        const char16_t c = decomposed.charAt(i);
        if (u_charType(c) == U_NON_SPACING_MARK) continue;
        out.push_back(c);
    }
    return out;
}

std::optional<double> unixSecondsOf(const std::optional<Value> &value) {
    // Dates in a Value count from 2001, while dateText expects Unix seconds. A missing value or
    // one of another type gives none.
    if (!value || !value->date()) return std::nullopt;
    return value->date()->seconds + kUnixFromAbsolute;
}

// Files, folders and packages of a listing, in the order the file system gives.
bool isPackageFolder(const std::string &name) {
    const std::string extension = lowerExtension(name);
    return extension == "zuvinterface" || extension == "app" || extension == "bundle" || extension == "framework" ||
           extension == "plugin" || extension == "qlgenerator";
}

} // namespace

// ---- class operations ------------------------------------------------------------------------------

FileSystemItem::Array FileSystemItem::childItemsForPath(const std::string &path) {
    // A folder that cannot be opened gives an empty listing, the same as an empty folder. On a
    // refresh every known child then counts as deleted.
    Array items;
    DIR *dir = ::opendir(path.c_str());
    if (!dir) return items;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // This drops "." and ".." along with all hidden entries.
        if (name.empty() || name[0] == '.') continue;
        bool folder = entry->d_type == DT_DIR;
        // Some file systems leave the type unknown, and a link says nothing about its target. stat
        // follows the link, so a link to a folder is listed as a folder, and a broken link as a
        // file.
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat st {};
            folder = ::stat((path + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        // Two kinds of folder are not shown as folders: a graphic package becomes a single file
        // item, and the bundles named in isPackageFolder are left out entirely. The graphic test
        // comes first, so a name that satisfies both is kept.
        if (folder) {
            if (ZUVProject::isFileGraphicPackage(name)) {
                folder = false;
            } else if (isPackageFolder(name)) {
                continue;
            }
        }
        items.push_back(std::make_shared<FileSystemItem>(name, folder));
    }
    ::closedir(dir);
    return items;
}

void FileSystemItem::setIconSize(int width, int height) {
    std::lock_guard lock(gClassMutex);
    gIconSize = {width, height};
}

std::pair<int, int> FileSystemItem::iconSize() {
    std::lock_guard lock(gClassMutex);
    return gIconSize;
}

const std::vector<std::string> &FileSystemItem::metadataItemKeys() {
    static const std::vector<std::string> keys = {"kMDItemFSCreationDate", "kMDItemDateAdded",
                                                  "kMDItemFSContentChangeDate", "kMDItemLastUsedDate",
                                                  "kMDItemKind"};
    return keys;
}

void FileSystemItem::setKindProvider(std::function<std::string(const std::string &)> provider) {
    std::lock_guard lock(gClassMutex);
    gKindProvider = std::move(provider);
}

void FileSystemItem::setMetadataServer(ZUVMovieMetadataServer::Ptr server) {
    std::lock_guard lock(gClassMutex);
    gMetadataServer = std::move(server);
}

// ---- the tree ---------------------------------------------------------------------------------------

FileSystemItem::FileSystemItem(std::string relativePath, bool isDirectory)
    : relativePath_(std::move(relativePath)), flags_(isDirectory ? uint32_t(FlagDirectory) : 0u) {}

FileSystemItem::~FileSystemItem() = default;

// Climbs the parent links to the item that has none. It uses shared_from_this, so the item must
// already be owned by a shared_ptr and this must not be called from a constructor.
FileSystemItem::Ptr FileSystemItem::rootItem() {
    Ptr item = shared_from_this();
    while (Ptr up = item->parent())
        item = up;
    return item;
}

// Null when the topmost item is not a FileSystemRootItem, as for an item not yet attached to a
// tree. The pointer does not own the root; it stays valid only while something else does.
FileSystemRootItem *FileSystemItem::rootObject() {
    Ptr root = rootItem();
    return dynamic_cast<FileSystemRootItem *>(root.get());
}

// Only the topmost item holds a whole path; the others hold their bare names, which are joined on
// the way back down. Root "/media", folder "day1" and file "a.mov" give "/media/day1/a.mov". The
// slash test keeps a root of "/" from producing "//".
std::string FileSystemItem::fullPath() const {
    const Ptr up = parent();
    if (!up) return relativePath_;
    std::string path = up->fullPath();
    if (path.empty() || path.back() != '/') path += '/';
    return path + relativePath_;
}

std::string FileSystemItem::name() const {
    return parent() ? relativePath_ : lastComponent(relativePath_);
}

void FileSystemItem::setIsExpanded(bool expanded) {
    flags_ = expanded ? (flags_ | FlagExpanded) : (flags_ & ~FlagExpanded);
}

// children_ is an optional: unset means never listed, set but empty means listed and found empty.
// A folder is therefore read from disk here once; later changes come in through
// refreshChildrenAndDescendents.
void FileSystemItem::loadChildren() {
    if (children_ || !isDirectory()) return; // a file has nothing to list
    addChildren(childItemsForPath(fullPath()));
}

// Counts what passed the last filtering and does not list the folder, so a folder that was never
// listed counts 0. The root overrides this to list itself first.
size_t FileSystemItem::childCount() {
    return filteredChildren_.size();
}

FileSystemItem::Ptr FileSystemItem::childAtIndex(size_t index) {
    loadChildren();
    return index < filteredChildren_.size() ? filteredChildren_[index] : nullptr;
}

// Searches the full listing, not the filtered one, so disk events and metadata also reach items
// that the current filter hides. It never lists a folder from disk.
FileSystemItem::Ptr FileSystemItem::childWithRelativePath(const std::string &name) const {
    if (!children_) return nullptr;
    for (const Ptr &child : *children_)
        if (child->relativePath_ == name) return child;
    return nullptr;
}

// Must be called only while a search filter is set, since the filter is dereferenced unchecked. A
// field without a value never matches; an empty filter matches any item that has a value. Reading
// a field such as "length" may itself request metadata, and the item does not match until the
// answer is in and the tree is filtered again.
bool FileSystemItem::searchMatches(FileSystemRootItem &root) {
    const std::optional<std::string> value = valueForKey(root.searchField());
    if (!value) return false;
    const std::u16string haystack = foldForSearch(*value);
    const std::u16string needle = foldForSearch(*root.searchFilter());
    return haystack.find(needle) != std::u16string::npos;
}

// Rebuilds filteredChildren_ for this folder and, through recursion, for the folders below it.
// Nothing is listed from disk here, so a search covers just the folders that have been listed
// already. Without a root there are no settings to filter by and the result stays empty.
void FileSystemItem::filterChildren() {
    filteredChildren_.clear();
    FileSystemRootItem *root = rootObject();
    if (!root || !children_) return;
    const auto &types = root->fileTypes();
    const bool searching = root->searchFilter().has_value();
    for (const Ptr &child : *children_) {
        // The extension is in lower case, so the root's file types have to be as well. An empty
        // list of types hides every file.
        if (!child->isDirectory() &&
            std::find(types.begin(), types.end(), lowerExtension(child->relativePath_)) == types.end())
            continue;
        if (child->isDirectory()) {
            // The subfolder is filtered before it is counted, because filteredNonFolderDescendents
            // adds up the filtered lists as they stand.
            child->filterChildren();
            if (!searching) {
                filteredChildren_.push_back(child);
            } else if (child->filteredNonFolderDescendents() > 0) {
                // A search opens the folders that lead to a hit. This overwrites the expansion
                // state, which reStoreExpanded can save beforehand and put back afterwards.
                child->setIsExpanded(true);
                filteredChildren_.push_back(child);
            }
        } else if (!searching || child->searchMatches(*root)) {
            filteredChildren_.push_back(child);
        }
    }
    const bool ascending = root->ascendingSort();
    // Folders and files are sorted together by name without regard to case: "b.mov", "A.mov"
    // becomes "A.mov", "b.mov". Both directions use a strict comparison, as std::sort requires, so
    // names that differ only in case may come out in either order.
    std::sort(filteredChildren_.begin(), filteredChildren_.end(), [ascending](const Ptr &a, const Ptr &b) {
        const int order = strcasecmp(a->relativePath_.c_str(), b->relativePath_.c_str());
        return ascending ? order < 0 : order > 0;
    });
}

// Counts visible files at any depth; folders themselves add nothing. A folder with one file and a
// subfolder of two files gives 3, while a folder holding only empty folders gives 0 and is dropped
// from a search.
size_t FileSystemItem::filteredNonFolderDescendents() const {
    size_t count = 0;
    for (const Ptr &child : filteredChildren_)
        count += child->isDirectory() ? child->filteredNonFolderDescendents() : 1;
    return count;
}

// Also does its work for an empty list: children_ becomes set, the folder is handed to the watcher
// and the filter runs again. refreshChildrenAndDescendents calls it that way when nothing new was
// found.
void FileSystemItem::addChildren(const Array &items) {
    if (!children_) children_.emplace();
    const Ptr self = shared_from_this();
    for (const Ptr &child : items) {
        children_->push_back(child);
        // The parent has to be set before the property list is read, because the child builds its
        // full path through it.
        child->setParent(self);
        child->readPropertyListDuration();
    }
    if (isDirectory())
        if (FileSystemRootItem *root = rootObject()) root->watchFolder(fullPath());
    filterChildren();
}

// Takes the items out of both lists and first ends the watching below them. Only folders with
// children_ set are visited, since addChildren is what registers a folder. The items' parent links
// are left as they are, so fullPath still works for those told of the removal.
void FileSystemItem::removeChildren(const Array &items) {
    FileSystemRootItem *root = rootObject();
    auto gone = [&](const Ptr &child) { return std::find(items.begin(), items.end(), child) != items.end(); };
    if (root) {
        // Listed folders inside what goes stop being watched.
        std::function<void(const Ptr &)> unwatch = [&](const Ptr &item) {
            if (!item->isDirectory() || !item->children_) return;
            root->unwatchFolder(item->fullPath());
            for (const Ptr &child : *item->children_)
                unwatch(child);
        };
        for (const Ptr &item : items)
            unwatch(item);
    }
    if (children_) std::erase_if(*children_, gone);
    std::erase_if(filteredChildren_, gone);
}

// Compares the disk with the known children by name and changes just the differences, so items
// that stay keep their objects, expansion and subtrees. With "a" and "b" known and "b" and "c" on
// disk, "b" is struck from fresh, "a" lands in deleted and "c" is added. A folder that is neither
// listed nor expanded is not read.
void FileSystemItem::refreshChildrenAndDescendents(bool recursive) {
    if (children_ || isExpanded()) {
        Array fresh = childItemsForPath(fullPath());
        Array deleted;
        if (children_) {
            for (const Ptr &child : *children_) {
                const auto twin = std::find_if(fresh.begin(), fresh.end(), [&](const Ptr &f) {
                    return f->relativePath_ == child->relativePath_;
                });
                if (twin != fresh.end())
                    fresh.erase(twin);
                else
                    deleted.push_back(child);
            }
        }
        removeChildren(deleted);
        addChildren(fresh);
        if (!fresh.empty() || !deleted.empty())
            ZUVProjectEvent::sendFileSystemItemEventWithInsertedItems(fresh, deleted);
        if (recursive && children_) {
            // Iterates over a copy, so the loop holds its own references even if children_ changes
            // while the children are refreshed.
            const Array current = *children_;
            for (const Ptr &child : current)
                child->refreshChildrenAndDescendents(true);
        }
    }
    // Emptying the record lets loadMovieMetadata(false) ask again, as it requests only with no
    // flags set and nothing pending. The lock is taken last, so it is not held during the events
    // and the recursion above.
    std::lock_guard lock(recordMutex_);
    movieAttributes_ = ZUVMovieAttributes{};
    pending_ = false;
}

// Copies the expanded bit into the saved bit, or back, for this item and every listed descendant.
// Restoring without an earlier save would collapse everything; the root's override prevents that.
void FileSystemItem::reStoreExpanded(bool save) {
    if (save)
        flags_ = (flags_ & FlagExpanded) ? (flags_ | FlagSavedExpansion) : (flags_ & ~FlagSavedExpansion);
    else
        flags_ = (flags_ & FlagSavedExpansion) ? (flags_ | FlagExpanded) : (flags_ & ~FlagExpanded);
    if (children_)
        for (const Ptr &child : *children_)
            child->reStoreExpanded(save);
}

// ---- metadata -------------------------------------------------------------------------------------------

void FileSystemItem::readPropertyListDuration() {
    if (isDirectory() || lowerExtension(relativePath_) != "plist") return;
    const std::optional<Value> list = readPropertyListFile(fullPath());
    if (!list || !list->isDictionary()) return;
    const auto &dictionary = *list->dictionary();
    const auto duration = dictionary.find("duration");
    if (duration == dictionary.end()) return;
    const Value::Type type = duration->second.type();
    if (type != Value::Type::Real && type != Value::Type::Integer) return;
    const double seconds = duration->second.toReal();
    std::lock_guard lock(recordMutex_);
    movieAttributes_.durationFrames = ZUVProjectTimecode::withSeconds(seconds).framesSinceMidnight();
    movieAttributes_.flags |= ZUVMovieAttributesDuration;
}

// Starts a request and returns without waiting; callers then read whatever the record holds.
// Without refresh it does nothing for folders, for trees that want no movie metadata, and for
// items that have data or are waiting for it. With refresh those tests are skipped and the old
// record is discarded.
void FileSystemItem::loadMovieMetadata(bool refresh) {
    if (!refresh) {
        if (isDirectory()) return;
        FileSystemRootItem *root = rootObject();
        if (!root || !root->movieMetadata()) return;
        std::lock_guard lock(recordMutex_);
        if (movieAttributes_.flags != 0 || pending_) return;
    }
    const ZUVMovieMetadataServer::Ptr server = metadataServer();
    {
        // The record is reset and marked pending before the request goes out, so that an early
        // answer is not wiped. The lock ends with this block, because receiveMetadata takes it
        // too.
        std::lock_guard lock(recordMutex_);
        pending_ = true;
        movieAttributes_ = ZUVMovieAttributes{};
    }
    if (!server) {
        std::lock_guard lock(recordMutex_);
        pending_ = false;
        return;
    }
    // Without a running child the server calls releaseContext at once.
    server->requestMetadataForReceiver(shared_from_this(), refresh, retainTree());
}

// Lists the whole subtree, depth first, and asks for metadata on the way if wanted. The loop uses
// a copy of the list, as the refresh does.
void FileSystemItem::preloadWithMetadata(bool withMetadata) {
    if (withMetadata) loadMovieMetadata(false);
    loadChildren();
    if (children_) {
        const Array current = *children_;
        for (const Ptr &child : current)
            child->preloadWithMetadata(withMetadata);
    }
}

ZUVMovieAttributes FileSystemItem::movieAttributes() const {
    std::lock_guard lock(recordMutex_);
    return movieAttributes_;
}

// Replaces the record but leaves pending_ alone; receiveMetadata is the one that ends a request.
void FileSystemItem::setMovieAttributes(const ZUVMovieAttributes &attributes) {
    std::lock_guard lock(recordMutex_);
    movieAttributes_ = attributes;
}

bool FileSystemItem::metadataPending() const {
    std::lock_guard lock(recordMutex_);
    return pending_;
}

std::string FileSystemItem::fullPathForContext(void *) {
    return fullPath();
}

// The lock covers only the update and is released before the event goes out, so a handler can call
// movieAttributes or metadataPending.
void FileSystemItem::receiveMetadata(const ZUVMovieAttributes &attributes, const zuv::Image *, void *) {
    {
        std::lock_guard lock(recordMutex_);
        movieAttributes_ = attributes;
        pending_ = false;
    }
    ZUVProjectEvent::sendFileSystemItemLoadedMetadataEvent(shared_from_this());
}

void FileSystemItem::releaseContext(void *context) {
    releaseTree(context);
}

void FileSystemItem::noMetadataRequestsPending() {
    ZUVProjectEvent::sendFileSystemItemLoadedAllMetadataEvent();
}

// Builds the context of a metadata request: a heap array that owns this item and all its
// ancestors. It keeps the chain alive while the request waits, so fullPathForContext can still
// walk up to the root. Each array has to come back through releaseContext exactly once, or it
// leaks or is deleted twice.
void *FileSystemItem::retainTree() {
    auto *held = new Array;
    for (Ptr item = shared_from_this(); item; item = item->parent())
        held->push_back(item);
    return held;
}

void FileSystemItem::releaseTree(void *context) {
    delete static_cast<Array *>(context);
}

// Width, height, codec, duration and the like come from the movie record, the dates and the kind
// from the file itself. The request for movie metadata is started for any key, even a date.
// Duration is in frames, and a field whose flag is not set gives none.
std::optional<Value> FileSystemItem::valueForMetadataAttribute(const std::string &key) {
    loadMovieMetadata(false);
    const ZUVMovieAttributes a = movieAttributes();
    auto has = [&](uint32_t bit) { return (a.flags & bit) != 0; };
    if (key == "width") return has(ZUVMovieAttributesWidth) ? std::optional<Value>(int64_t(a.width)) : std::nullopt;
    if (key == "height")
        return has(ZUVMovieAttributesHeight) ? std::optional<Value>(int64_t(a.height)) : std::nullopt;
    if (key == "codec") return has(ZUVMovieAttributesCodec) ? std::optional<Value>(int64_t(a.codec)) : std::nullopt;
    if (key == "aspect")
        return has(ZUVMovieAttributesAspectRatio) ? std::optional<Value>(int64_t(a.aspectRatio)) : std::nullopt;
    if (key == "audioChannels")
        return has(ZUVMovieAttributesAudioChannels) ? std::optional<Value>(int64_t(a.audioTracks)) : std::nullopt;
    if (key == "codecString") {
        // Read as a signed byte, the first character must be above 0: 'H' (72) passes, while a
        // zero byte or one from 0x80 up, such as 0xC3 (-61), means there is no usable name.
        if (!has(ZUVMovieAttributesCodecName) || int8_t(a.codecName[0]) <= 0) return std::nullopt;
        std::string name = a.codecNameString();
        while (!name.empty() && name.back() == '\0')
            name.pop_back();
        return Value(name);
    }
    if (key == "fps") return has(ZUVMovieAttributesFPS) ? std::optional<Value>(a.fps()) : std::nullopt;
    if (key == "duration")
        return has(ZUVMovieAttributesDuration) ? std::optional<Value>(int64_t(a.durationFrames)) : std::nullopt;
    const std::string path = fullPath();
    if (key == "kMDItemFSCreationDate" || key == "kMDItemFSContentChangeDate")
        return ZUVFileMetadata::metadataForItem(path, key);
    if (key == "kMDItemLastUsedDate") {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return std::nullopt;
        // The access time stands for the last use. It is converted from Unix time to the 2001 base
        // of Value dates, so 978307210 is stored as 10; unixSecondsOf adds the offset back.
        return Value(Value::Date{double(st.st_atim.tv_sec) + st.st_atim.tv_nsec / 1e9 - kUnixFromAbsolute});
    }
    if (key == "kMDItemKind") {
        // The provider is copied under the lock and called outside it, so it may use the class
        // settings itself without blocking on gClassMutex.
        std::function<std::string(const std::string &)> provider;
        {
            std::lock_guard lock(gClassMutex);
            provider = gKindProvider;
        }
        if (!provider) return std::nullopt;
        const std::string kind = provider(path);
        return kind.empty() ? std::nullopt : std::optional<Value>(kind);
    }
    return std::nullopt; // "kMDItemDateAdded": the file systems here keep no such date
}

// ---- display ------------------------------------------------------------------------------------------

std::string FileSystemItem::sizeText(uint64_t size) {
    char text[32];
    if (size < 1000)
        snprintf(text, sizeof text, "%" PRIu64 " B", size);
    else if (size < 1000000)
        snprintf(text, sizeof text, "%" PRIu64 " KB", size / 1000);
    else if (size < 1000000000)
        snprintf(text, sizeof text, "%" PRIu64 " MB", size / 1000000);
    else
        snprintf(text, sizeof text, "%" PRIu64 " GB", size / 1000000000);
    return text;
}

std::string FileSystemItem::fpsText(double fps) {
    // Cutting off the fraction maps the broadcast rates to whole numbers: 23.976 becomes 23 and is
    // shown as "23.98", 29.97 becomes 29. A rate not in the list, such as 48, shows "?".
    switch (int(fps)) {
    case 23: return "23.98";
    case 24: return "24";
    case 25: return "25";
    case 29: return "29.97";
    case 30: return "30";
    case 50: return "50";
    case 59: return "59.94";
    case 60: return "60";
    default: return "?";
    }
}

std::string FileSystemItem::dateText(std::optional<double> unixSeconds) {
    if (!unixSeconds) return "N/A";
    const time_t when = time_t(*unixSeconds);
    const time_t now = ::time(nullptr);
    tm today {}, local {};
    localtime_r(&now, &today);
    today.tm_hour = today.tm_min = today.tm_sec = 0;
    // With -1 mktime works out by itself whether daylight saving applied at midnight. The value
    // taken over from the current time could be wrong on the day the clocks change.
    today.tm_isdst = -1;
    const time_t startOfToday = mktime(&today);
    localtime_r(&when, &local);
    char text[32];
    if (when >= startOfToday)
        strftime(text, sizeof text, "Today %H:%M", &local);
    else
        strftime(text, sizeof text, "%d.%m.%y %H:%M", &local);
    return text;
}

std::optional<std::string> FileSystemItem::length() {
    if (isDirectory()) return std::nullopt;
    loadMovieMetadata(false);
    const ZUVMovieAttributes a = movieAttributes();
    if (!(a.flags & ZUVMovieAttributesDuration)) return std::nullopt;
    return ZUVProjectTimecode::timecodeWithFrames(a.durationFrames)->description();
}

std::optional<std::string> FileSystemItem::resolution() {
    if (isDirectory()) return std::nullopt;
    loadMovieMetadata(false);
    const ZUVMovieAttributes a = movieAttributes();
    // Both flags are needed; a width without a height gives none.
    if ((a.flags & (ZUVMovieAttributesWidth | ZUVMovieAttributesHeight)) !=
        (ZUVMovieAttributesWidth | ZUVMovieAttributesHeight))
        return std::nullopt;
    char text[32];
    snprintf(text, sizeof text, "%ux%u", a.width, a.height);
    return std::string(text);
}

std::optional<std::string> FileSystemItem::aspectRatio() {
    if (isDirectory()) return std::nullopt;
    loadMovieMetadata(false);
    const ZUVMovieAttributes a = movieAttributes();
    if (!(a.flags & ZUVMovieAttributesAspectRatio)) return std::nullopt;
    return a.aspectRatio == 1 ? "4:3" : a.aspectRatio == 2 ? "16:9" : "?";
}

// Prefers the codec's name and falls back to its four-character code when the name is missing or
// empty.
std::optional<std::string> FileSystemItem::codec() {
    if (isDirectory()) return std::nullopt;
    loadMovieMetadata(false);
    const ZUVMovieAttributes a = movieAttributes();
    if ((a.flags & ZUVMovieAttributesCodecName) && int8_t(a.codecName[0]) > 0) {
        std::string name = a.codecNameString();
        while (!name.empty() && name.back() == '\0')
            name.pop_back();
        if (!name.empty()) return name;
    }
    if (!(a.flags & ZUVMovieAttributesCodec)) return std::nullopt;
    // The code is unpacked from the highest byte down: 0x61766331 gives "avc1". The text is built
    // with a length of 4 because the array has no terminator.
    const char code[4] = {char(a.codec >> 24), char(a.codec >> 16), char(a.codec >> 8), char(a.codec)};
    return std::string(code, 4);
}

std::optional<std::string> FileSystemItem::fps() {
    if (isDirectory()) return std::nullopt;
    loadMovieMetadata(false);
    const ZUVMovieAttributes a = movieAttributes();
    if (!(a.flags & ZUVMovieAttributesFPS)) return std::nullopt;
    return fpsText(a.fps());
}

std::optional<std::string> FileSystemItem::audioChannels() {
    if (isDirectory()) return std::nullopt;
    loadMovieMetadata(false);
    const ZUVMovieAttributes a = movieAttributes();
    if (!(a.flags & ZUVMovieAttributesAudioChannels)) return std::nullopt;
    return std::to_string(int(a.audioTracks));
}

// Unlike its neighbours this requests nothing; it shows a size only if the record already holds
// one that is not 0.
std::optional<std::string> FileSystemItem::sizeOfFile() {
    const ZUVMovieAttributes a = movieAttributes();
    if (!(a.flags & ZUVMovieAttributesFileSize) || a.sizeOfFile() == 0) return std::nullopt;
    return sizeText(a.sizeOfFile());
}

std::optional<std::string> FileSystemItem::dateCreated() {
    return dateText(unixSecondsOf(valueForMetadataAttribute("kMDItemFSCreationDate")));
}

// This key has no value in valueForMetadataAttribute, so the text is "N/A" for every item.
std::optional<std::string> FileSystemItem::dateAdded() {
    return dateText(unixSecondsOf(valueForMetadataAttribute("kMDItemDateAdded")));
}

std::optional<std::string> FileSystemItem::dateModified() {
    return dateText(unixSecondsOf(valueForMetadataAttribute("kMDItemFSContentChangeDate")));
}

std::optional<std::string> FileSystemItem::lastOpened() {
    return dateText(unixSecondsOf(valueForMetadataAttribute("kMDItemLastUsedDate")));
}

// An unknown kind gives an empty text rather than none.
std::optional<std::string> FileSystemItem::kind() {
    const std::optional<Value> value = valueForMetadataAttribute("kMDItemKind");
    return value && value->string() ? *value->string() : std::string();
}

std::optional<std::string> FileSystemItem::tags() {
    const auto list = ZUVFileMetadata::tagsForItem(fullPath());
    std::string joined;
    if (list)
        for (const std::string &tag : *list)
            joined += (joined.empty() ? "" : ",") + tag;
    return joined;
}

// Lets the search field name a display text. The table of member functions is built on the first
// call; "name" is handled apart, as name() returns a plain string. An unknown key gives none, so a
// search on it finds nothing.
std::optional<std::string> FileSystemItem::valueForKey(const std::string &key) {
    static const std::map<std::string, std::optional<std::string> (FileSystemItem::*)()> properties = {
        {"length", &FileSystemItem::length},
        {"resolution", &FileSystemItem::resolution},
        {"aspectRatio", &FileSystemItem::aspectRatio},
        {"codec", &FileSystemItem::codec},
        {"fps", &FileSystemItem::fps},
        {"audioChannels", &FileSystemItem::audioChannels},
        {"sizeOfFile", &FileSystemItem::sizeOfFile},
        {"dateCreated", &FileSystemItem::dateCreated},
        {"dateAdded", &FileSystemItem::dateAdded},
        {"dateModified", &FileSystemItem::dateModified},
        {"lastOpened", &FileSystemItem::lastOpened},
        {"kind", &FileSystemItem::kind},
        {"tags", &FileSystemItem::tags},
    };
    if (key == "name") return name();
    const auto it = properties.find(key);
    return it == properties.end() ? std::nullopt : (this->*(it->second))();
}

std::optional<Color> FileSystemItem::finderLabelColor() {
    // The flag separates "not asked yet" from "asked, no label", so a file without a label is not
    // queried on every call. clearFinderLabelColor resets both when the watcher reports a change
    // of attributes.
    if (!queriedFinderLabel_) {
        queriedFinderLabel_ = true;
        const std::optional<Color> colour = ZUVFileMetadata::firstTagColorForItem(fullPath());
        // The clear colour means no label.
        finderLabelColour_ = colour && !isClear(*colour) ? colour : std::nullopt;
    }
    return finderLabelColour_;
}

void FileSystemItem::clearFinderLabelColor() {
    finderLabelColour_.reset();
    queriedFinderLabel_ = false;
}

// ---- the root ---------------------------------------------------------------------------------------------

// The watching of one tree: every listed folder on the process's file watcher;
// changes gathered and handled together once the latency has passed.
class FileSystemRootItem::Watch : public ZUVFileWatcherDelegate {
  public:
    explicit Watch(FileSystemRootItem &root) : root_(root), watcher_(ZUVFileWatcher::create(this)) {}
    // The watcher is closed first, so that no late notification starts a new timer. The timer's
    // callback uses this object and must not outlive it.
    ~Watch() override {
        watcher_->close();
        if (timer_) timer_->invalidate();
    }

    void add(const std::string &path) {
        if (watcher_->addPath(path, ZUVFileWatcher::Write | ZUVFileWatcher::EntryAttributeChange)) return;
        // errno has to be read directly after addPath. ENOSPC is how Linux reports that the limit
        // of inotify watches is reached; other failures pass silently. The atomic exchange lets
        // only the first such report in the process write the log line.
        if (errno != ENOSPC) return;
        static std::atomic<bool> told{false};
        if (!told.exchange(true))
            systemlog::log(4, "FileSystemRootItem",
                           "The system's limit of watched folders is reached; further folders are re-listed only "
                           "on refresh (" + path + ")");
    }
    void remove(const std::string &path) { watcher_->removePath(path); }

    void watcherReceivedNotification(ZUVFileWatcher &, unsigned event, const std::string &path) override {
        if (event == ZUVFileWatcher::Write)
            folders_.insert(path);
        else if (event == ZUVFileWatcher::EntryAttributeChange)
            labels_.insert(path);
        else
            return;
        // The first change starts the timer and later ones only join the sets, without moving the
        // deadline. Changes at 0.0, 0.4 and 0.9 seconds are handled together at about 1.0, and a
        // folder changed many times is listed again once.
        if (timer_) return;
        timer_ = RunLoopTimer::create(absoluteTimeNow() + kEventLatency, 0, [this](RunLoopTimer &) { flush(); });
        RunLoop::main()->addTimer(timer_, RunLoop::DefaultMode);
    }

    void flush() {
        // A delegate told below may drop the root from the registry: it lives until the end.
        const FileSystemItem::Ptr keep = root_.shared_from_this();
        // The timer is dropped before the work starts, so a change that arrives during the work
        // can start a new one. flush runs inside this timer's own callback, hence the variant that
        // does not wait.
        if (timer_) {
            timer_->invalidateWithoutWaiting();
            timer_.reset();
        }
        // The sets are taken over first, so changes noted during the work below collect for the
        // next round. A moved-from set has no guaranteed content, which is why both are cleared
        // explicitly.
        const std::set<std::string> folders = std::move(folders_);
        const std::set<std::string> labels = std::move(labels_);
        folders_.clear();
        labels_.clear();
        for (const std::string &path : labels) {
            const FileSystemItem::Ptr item = root_.itemForPath(path);
            if (!item) continue;
            item->clearFinderLabelColor();
            if (root_.delegate()) root_.delegate()->fileSystemRootItemItemMetadataChanged(root_, item);
        }
        root_.handleEvents({folders.begin(), folders.end()});
    }

  private:
    FileSystemRootItem &root_;
    std::shared_ptr<ZUVFileWatcher> watcher_;
    std::shared_ptr<RunLoopTimer> timer_;
    std::set<std::string> folders_, labels_;
};

FileSystemRootItem::FileSystemRootItem(const std::string &path, std::vector<std::string> fileTypes,
                                       bool ascendingSort, bool movieMetadata, std::string searchField)
    : FileSystemItem(path, true), searchField_(std::move(searchField)), fileTypes_(std::move(fileTypes)),
      ascendingSort_(ascendingSort), movieMetadata_(movieMetadata), watch_(std::make_shared<Watch>(*this)) {
    // The root counts as expanded from the start, so a refresh reads it even before it was first
    // listed. Its folder is watched from here on for the same reason; other folders are watched
    // once addChildren has run on them.
    flags_ |= FlagExpanded;
    watch_->add(path);
}

FileSystemRootItem::~FileSystemRootItem() = default;

FileSystemRootItem::Ptr FileSystemRootItem::addRootItemWithPath(const std::string &path,
                                                                const std::vector<std::string> &fileTypes,
                                                                bool ascendingSort, bool movieMetadata,
                                                                const std::string &searchField) {
    auto &roots = rootItems();
    // There is one root per path text. For a path already registered only the file types are taken
    // over; the sort order, metadata setting and search field passed in are ignored.
    if (const auto it = roots.find(path); it != roots.end()) {
        it->second->setFileTypes(fileTypes);
        return it->second;
    }
    auto root = std::make_shared<FileSystemRootItem>(path, fileTypes, ascendingSort, movieMetadata, searchField);
    roots[path] = root;
    return root;
}

FileSystemRootItem::Ptr FileSystemRootItem::rootItemWithPath(const std::string &path) {
    auto &roots = rootItems();
    const auto it = roots.find(path);
    return it == roots.end() ? nullptr : it->second;
}

void FileSystemRootItem::updateItem(const std::string &path, const ZUVMovieAttributes &attributes) {
    const auto roots = rootItems(); // a delegate may change the registry
    // Roots can overlap, and each tree has its own item for the same file, so all of them are
    // updated. The copied map also keeps the roots alive during the delegate calls.
    for (const auto &[rootPath, root] : roots) {
        const FileSystemItem::Ptr item = root->itemForPath(path);
        if (!item) continue;
        item->setMovieAttributes(attributes);
        if (root->delegate()) root->delegate()->fileSystemRootItemItemMetadataChanged(*root, item);
    }
}

void FileSystemRootItem::cancelMetadataRequests() {
    if (const ZUVMovieMetadataServer::Ptr server = metadataServer()) server->cancelPendingRequests();
}

void FileSystemRootItem::cleanUp() {
    // Requests are cancelled before the registry is emptied: a waiting request owns its item and
    // all ancestors, so a tree lives on until its last context is released.
    cancelMetadataRequests();
    rootItems().clear();
}

// Finds the item of a full path among those already listed; an unlisted folder on the way gives
// none. With root "/media" the path "/media/day1/a.mov" skips the two parts "/" and "media", then
// looks up "day1" and "a.mov". The root's own path gives the root.
FileSystemItem::Ptr FileSystemRootItem::itemForPath(const std::string &path) {
    // The root's path, whole: a sibling whose name merely begins alike is not in the tree.
    if (!path.starts_with(relativePath_)) return nullptr;
    if (path.size() > relativePath_.size() && path[relativePath_.size()] != '/' &&
        (relativePath_.empty() || relativePath_.back() != '/'))
        return nullptr;
    const std::vector<std::string> rootParts = components(relativePath_);
    const std::vector<std::string> parts = components(path);
    FileSystemItem::Ptr item = shared_from_this();
    for (size_t i = rootParts.size(); i < parts.size() && item; ++i) {
        if (parts[i] == "/") continue;
        item = item->childWithRelativePath(parts[i]);
    }
    return item;
}

void FileSystemRootItem::handleEvents(const std::vector<std::string> &paths) {
    // Each listed folder has its own watch, so refreshing just the folder named is enough. A path
    // whose item has gone by now is skipped.
    for (const std::string &path : paths)
        if (const FileSystemItem::Ptr item = itemForPath(path)) item->refreshChildrenAndDescendents(false);
}

void FileSystemRootItem::setAscendingSort(bool ascending) {
    if (ascending == ascendingSort_) return;
    ascendingSort_ = ascending;
    filterChildren();
}

void FileSystemRootItem::setFileTypes(std::vector<std::string> types) {
    fileTypes_ = std::move(types);
    filterChildren();
}

// None ends the search. An empty text is still a search: folders without visible files stay
// hidden.
void FileSystemRootItem::setSearchFilter(std::optional<std::string> filter) {
    searchFilter_ = std::move(filter);
    filterChildren();
}

void FileSystemRootItem::setSearchField(std::string field) {
    searchField_ = std::move(field);
    filterChildren();
}

// Lists the root on the first call, so a view that asks for the number of rows gets the real
// count.
size_t FileSystemRootItem::childCount() {
    loadChildren();
    return FileSystemItem::childCount();
}

void FileSystemRootItem::filterChildren() {
    FileSystemItem::filterChildren();
    if (!filteredChildren_.empty()) setIsExpanded(true);
}

void FileSystemRootItem::preloadWithMetadata(bool withMetadata) {
    FileSystemItem::preloadWithMetadata(withMetadata);
    // If requests are still out, noMetadataRequestsPending sends this event later. With none out,
    // that call may never come, so it is sent here.
    if (!ZUVMovieMetadataServer::hasPendingRequests()) ZUVProjectEvent::sendFileSystemItemLoadedAllMetadataEvent();
}

void FileSystemRootItem::reStoreExpanded(bool save) {
    // Remembers on the root whether a saved state exists. A second save is ignored, since the
    // search has by then opened folders of its own, and so is a restore without a save, which
    // would collapse the tree.
    const bool saved = flags_ & FlagExpansionSaved;
    if (save == saved) return; // nested searches keep the first saved state
    FileSystemItem::reStoreExpanded(save);
    flags_ = save ? (flags_ | FlagExpansionSaved) : (flags_ & ~FlagExpansionSaved);
}

void FileSystemRootItem::watchFolder(const std::string &path) {
    watch_->add(path);
}

void FileSystemRootItem::unwatchFolder(const std::string &path) {
    watch_->remove(path);
}

} // namespace zuv
