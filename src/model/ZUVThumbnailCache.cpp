/*
 * Gives a play a picture at once and replaces it when a better one arrives. thumbnailForNode looks
 * in memory, then in the folder, and otherwise stores a standard picture under the node's id
 * before it asks the metadata client for the poster frame. The client answers through
 * receiveMetadata, which accepts a frame only while the id is still in memory, and ends the
 * request through releaseContext, which may have it made again. The memory cache has its own lock
 * because the main thread and the metadata worker share it.
 */
#include "model/ZUVThumbnailCache.h"

#include "platform/base/RunLoop.h"
#include "platform/base/ZUVBundle.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVDate.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVFolders.h"
#include "platform/media/ZUVImageFile.h"
#include "model/ZUVProjectEvent.h"
#include "model/ZUVProjectPlay.h"
#include "platform/base/ZUVStringHelpers.h"
#include "platform/base/ZUVUserDefaults.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <list>
#include <map>
#include <mutex>

namespace {

// The order must be that of the StandardImage enum, whose values index the pictures loaded from
// this table. The assertion catches a differing count, not two swapped names.
constexpr const char *kStandardImageNames[] = {"MovieThumbnail",  "GraphicThumbnail", "AudioThumbnail",
                                               "LiveThumbnail",   "MovieIcon",        "GraphicIcon",
                                               "EventThumbnail",  "PlaceholderThumbnail", "GapThumbnail"};
static_assert(std::size(kStandardImageNames) == ZUVThumbnailCache::StandardImageCount);

// Our own standard artwork: a tinted card with a lighter band, one tint per kind.
zuv::Image drawStandardImage(size_t index) {
    // Red, green, blue, in the order of kStandardImageNames; the pixels below are stored blue
    // first.
    static const uint8_t tints[][3] = {{40, 70, 140}, {120, 60, 140}, {40, 120, 80}, {170, 40, 40}, {60, 90, 160},
                                       {140, 80, 160}, {170, 120, 30}, {120, 120, 120}, {30, 30, 30}};
    zuv::Image image;
    image.width = 128;
    image.height = 72;
    image.bgra.resize(size_t(image.width) * image.height * 4);
    const uint8_t *tint = tints[index % std::size(tints)];
    for (int32_t y = 0; y < image.height; ++y) {
        const bool band = y >= 30 && y < 42;
        for (int32_t x = 0; x < image.width; ++x) {
            uint8_t *p = &image.bgra[(size_t(y) * image.width + x) * 4];
            const int lift = band ? 60 : 0;
            // The card at index 3 has the tint 170, 40, 40, so its band stores blue 100, green
            // 100, red 230. The clamp keeps a brighter tint from wrapping round in the 8-bit
            // value.
            p[0] = uint8_t(std::min(255, tint[2] + lift));
            p[1] = uint8_t(std::min(255, tint[1] + lift));
            p[2] = uint8_t(std::min(255, tint[0] + lift));
            p[3] = 255;
        }
    }
    return image;
}

// The standard picture a play of the resource type shows, for thumbnails and icons.
struct StandardChoice {
    bool cached;       // the cache and a poster frame come first
    int thumbnail;     // index, or -1 for none
    int icon;          // index, or -1 for none
};
// Where cached is false the thumbnail index must not be -1, because thumbnailForNode converts it
// to size_t without a test. The other -1 values are tested by the callers first.
StandardChoice choiceForType(ZUVProjectResourceType type) {
    using C = ZUVThumbnailCache;
    switch (type) {
    case ZUVProjectResourceMovie: return {true, C::MovieThumbnail, C::MovieIcon};
    case ZUVProjectResourceComposition:
    case ZUVProjectResourceImage:
    case ZUVProjectResourceGraphicMovie:
    case ZUVProjectResourceScriptGraphic:
    case ZUVProjectResourceGraphicMovieScripted: return {true, C::GraphicThumbnail, C::GraphicIcon};
    case ZUVProjectResourceLiveInput: return {false, C::LiveThumbnail, C::LiveThumbnail};
    case ZUVProjectResourceGap: return {false, C::GapThumbnail, -1};
    case ZUVProjectResourceEventScript:
    case ZUVProjectResourceWorkflow:
    case ZUVProjectResourceIngestEvent: return {false, C::EventThumbnail, C::EventThumbnail};
    case ZUVProjectResourcePlaceholder: return {false, C::PlaceholderThumbnail, -1};
    case ZUVProjectResourceAudio: return {true, C::AudioThumbnail, C::AudioThumbnail};
    default: return {true, -1, -1};
    }
}

// A play with a resource file, else none.
std::shared_ptr<ZUVProjectPlay> playWithFile(const ZUVProjectNode::Ptr &node) {
    if (!node || node->type() != ZUVProjectNodeTypePlay) return nullptr;
    auto play = std::dynamic_pointer_cast<ZUVProjectPlay>(node);
    return play && play->resourceFile() ? play : nullptr;
}

// Ids come from peers and files: only one plain path component names a file.
bool isPlainFileName(const std::string &id) {
    // A slash would lead into another folder, and a NUL would end the path early in the C file
    // calls.
    return !id.empty() && id != "." && id != ".." && id.find('/') == std::string::npos &&
           id.find('\0') == std::string::npos;
}

bool hasThumbExtension(const std::filesystem::path &path) {
    return zuv::lowercased(path.extension().string()) == ".thumb";
}

// The file's creation time: its birth time where the file system keeps one, else its change time.
std::optional<double> creationTime(const std::string &path) {
    struct statx info {};
    // A symbolic link is dated by itself, not by its target. The call can succeed without a birth
    // time, so stx_mask has to be tested before stx_btime is read.
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_CTIME, &info) != 0) return std::nullopt;
    const statx_timestamp &t = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_ctime;
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

std::optional<std::string> encodePNG(const zuv::Image &image) {
    // The size test makes the buffer a whole number of 4-byte pixels, so the loop below never
    // reads past its end.
    if (image.empty() || image.bgra.size() != size_t(image.width) * image.height * 4) return std::nullopt;
    std::vector<uint8_t> rgba(image.bgra.size());
    for (size_t i = 0; i < rgba.size(); i += 4) {
        // Red and blue change places, since the pictures are BGRA in memory and the writer takes
        // RGBA.
        rgba[i] = image.bgra[i + 2];
        rgba[i + 1] = image.bgra[i + 1];
        rgba[i + 2] = image.bgra[i];
        rgba[i + 3] = image.bgra[i + 3];
    }
    std::string bytes;
    // The lambda captures nothing; the string it appends to reaches it through the context
    // pointer.
    auto append = [](void *context, const void *data, size_t length) -> int32_t {
        static_cast<std::string *>(context)->append(static_cast<const char *>(data), length);
        return 0;
    };
    if (ZUVImageFileWriteRGBA(ZUVImageFile_PNG, rgba.data(), image.width, image.height, size_t(image.width) * 4,
                              append, &bytes) != 0)
        return std::nullopt;
    return bytes;
}

} // namespace

std::shared_ptr<ZUVThumbnail> ZUVThumbnail::fromImage(zuv::Image image) {
    auto picture = std::make_shared<ZUVThumbnail>();
    // The size is taken before the image is moved away. It starts as the pixel size, and callers
    // that know the movie's size overwrite it.
    picture->width = image.width;
    picture->height = image.height;
    picture->image = std::move(image);
    return picture;
}

// ---- the memory cache: at most 50 pictures and 200 MiB, the least recently used leave first ----------------

class ZUVThumbnailCache::MemoryCache {
  public:
    // A hit counts as a use: splice moves the key to the end of the list, the place that is
    // evicted last, and the iterator stored in the entry stays valid.
    ZUVThumbnailPtr object(const std::string &key) {
        std::lock_guard<std::mutex> hold(lock_);
        const auto found = entries_.find(key);
        if (found == entries_.end()) return nullptr;
        order_.splice(order_.end(), order_, found->second.place);
        return found->second.picture;
    }
    // Unlike object(), this leaves the order alone, so asking does not keep a picture from being
    // evicted.
    bool contains(const std::string &key) const {
        std::lock_guard<std::mutex> hold(lock_);
        return entries_.count(key) != 0;
    }
    // An old entry for the key goes first, so that its cost is not counted twice. The new key
    // joins at the end and eviction starts at the front. A picture that alone costs more than the
    // limit, such as 8000 x 8000 at 256,000,000 bytes, empties the whole cache, itself included.
    void setObject(const std::string &key, ZUVThumbnailPtr picture, uint64_t cost) {
        std::lock_guard<std::mutex> hold(lock_);
        removeLocked(key);
        order_.push_back(key);
        entries_[key] = Entry{std::move(picture), cost, std::prev(order_.end())};
        totalCost_ += cost;
        while (!order_.empty() && (entries_.size() > kCountLimit || totalCost_ > kTotalCostLimit))
            removeLocked(order_.front());
    }
    void remove(const std::string &key) {
        std::lock_guard<std::mutex> hold(lock_);
        removeLocked(key);
    }

  private:
    struct Entry {
        ZUVThumbnailPtr picture;
        uint64_t cost = 0;
        // The key's position in order_, which lets a hit or a removal work without searching the
        // list.
        std::list<std::string>::iterator place;
    };
    // The caller holds lock_. The key may be a reference to the front string of order_ itself, so
    // it must not be read after the erase from the list; the map entry is erased by iterator for
    // that reason.
    void removeLocked(const std::string &key) {
        const auto found = entries_.find(key);
        if (found == entries_.end()) return;
        totalCost_ -= found->second.cost;
        order_.erase(found->second.place);
        entries_.erase(found);
    }
    mutable std::mutex lock_;
    std::map<std::string, Entry> entries_;
    // Keys from least to most recently used, with exactly one element for each entry of entries_.
    std::list<std::string> order_;
    uint64_t totalCost_ = 0;
};

// What a poster-frame request carries to the worker: the node held for the
// request and what the worker needs of it, read on the main thread.
struct ZUVThumbnailCache::Request {
    // Keeps the node alive until the request is released, even if the project drops it meanwhile.
    ZUVProjectNode::Ptr node;
    std::string id;
    std::string path;
    bool preview;
    // Counts from 0. With kRequestAttempts at 3 the values are 0, 1 and 2, and a request with the
    // value 2 is not repeated.
    int attempt = 0;
    // Set by receiveMetadata and read by releaseContext to tell an answer from a cancel.
    bool answered = false;
};

// ---- set-up ------------------------------------------------------------------------------------------------

ZUVThumbnailCache::Ptr ZUVThumbnailCache::create(ZUVMovieMetadataServer::Ptr client) {
    // The cache must be owned by a shared_ptr, because requestPosterFrame passes
    // shared_from_this() to the client.
    return std::make_shared<ZUVThumbnailCache>(std::move(client));
}

// A folder that cannot be made is logged and the cache goes on. The client may stay null here, as
// the shared one is fetched at the first request. With thumbnails switched off, old files are left
// in place.
ZUVThumbnailCache::ZUVThumbnailCache(ZUVMovieMetadataServer::Ptr client)
    : cacheDirectory_(currentThumbnailsFolder()), cache_(std::make_unique<MemoryCache>()), client_(std::move(client)) {
    if (!zuv::folders::makeFolders(cacheDirectory_))
        ZUVCSLog("Could not create poster frame folder \"%s\" with error: %s", cacheDirectory_.c_str(),
                 strerror(errno));
    for (const char *name : kStandardImageNames) addStandardImageWithName(name);
    enabled_ = zuv::UserDefaults::standard().boolean("enableThumbnails", true);
    if (enabled_) purgeOldFiles();
}

ZUVThumbnailCache::~ZUVThumbnailCache() = default;

std::string ZUVThumbnailCache::currentThumbnailsFolder() {
    const std::string configured = zuv::UserDefaults::standard().string("thumbnailCachePath");
    return zuv::folders::expandTildeInPath(configured.empty() ? "~/Documents/Poster Frames" : configured);
}

const char *ZUVThumbnailCache::standardImageName(size_t index) {
    return index < StandardImageCount ? kStandardImageNames[index] : nullptr;
}

// The application's resource of that name wins over the built-in artwork.
void ZUVThumbnailCache::addStandardImageWithName(const char *name) {
    std::optional<zuv::Image> image;
    if (const auto bundle = zuv::Bundle::main()) {
        const std::string path = bundle->pathForResource(name, "png");
        if (!path.empty()) image = zuv::readImageFile(path);
    }
    // The number of pictures loaded so far is the index of the one being added, which picks its
    // tint. A picture is added in either case, so the indices stay in step with the enum.
    if (!image || image->empty()) image = drawStandardImage(standardImages_.size());
    standardImages_.push_back(ZUVThumbnail::fromImage(std::move(*image)));
}

ZUVThumbnailPtr ZUVThumbnailCache::standardImage(size_t index) const {
    return index < standardImages_.size() ? standardImages_[index] : nullptr;
}

uint64_t ZUVThumbnailCache::costOfImage(const ZUVThumbnail &picture) {
    if (picture.image.empty()) return 0;
    // Widened to 64 bits before multiplying. A 1920 x 1080 picture costs 8,294,400 bytes, so 25 of
    // them fit under kTotalCostLimit and a 26th evicts the oldest.
    return uint64_t(picture.image.width) * 4 * uint64_t(picture.image.height);
}

ZUVThumbnailPtr ZUVThumbnailCache::thumbnailForMovieAtPath(const std::string &path) {
    std::optional<zuv::Image> poster;
    const ZUVMovieAttributes record = ZUVMovieMetadataServer::metadataForMovie(path, &poster, nullptr);
    if (!poster || poster->empty()) return nullptr;
    auto picture = ZUVThumbnail::fromImage(std::move(*poster));
    // The movie's size replaces the poster's only when both numbers are known, so the two never
    // mix.
    if (record.width && record.height) picture->width = int32_t(record.width), picture->height = int32_t(record.height);
    return picture;
}

// ---- files ---------------------------------------------------------------------------------------------------

std::optional<std::string> ZUVThumbnailCache::thumbnailPath(const std::string &id) const {
    if (cacheDirectory_.empty() || !isPlainFileName(id)) return std::nullopt;
    return cacheDirectory_ + "/" + id + ".thumb";
}

ZUVThumbnailPtr ZUVThumbnailCache::readThumbnailFile(const std::string &id) const {
    const auto path = thumbnailPath(id);
    if (!path) return nullptr;
    std::optional<zuv::Image> image = zuv::readImageFile(*path);
    // A file that is absent or cannot be decoded gives null, and thumbnailForNode goes on to the
    // standard picture.
    return image && !image->empty() ? ZUVThumbnail::fromImage(std::move(*image)) : nullptr;
}

void ZUVThumbnailCache::purgeOldFiles() { purgeFilesOlderThanTwoDaysAt(double(time(nullptr))); }

void ZUVThumbnailCache::purgeFilesOlderThanTwoDaysAt(double now) {
    std::error_code error;
    // With the error code passed, a folder that cannot be opened gives an empty loop instead of an
    // exception.
    for (const auto &entry : std::filesystem::directory_iterator(cacheDirectory_, error)) {
        if (!entry.is_regular_file(error) || !hasThumbExtension(entry.path())) continue;
        const auto created = creationTime(entry.path().string());
        // The comparison is strict: with now at 1,000,000 a file created at 827,200 stays and one
        // created at 827,199 goes. A file whose time cannot be read is kept.
        if (created && now - *created > kFileLifetime) std::filesystem::remove(entry.path(), error);
    }
}

// ---- pictures of nodes -----------------------------------------------------------------------------------------

ZUVThumbnailPtr ZUVThumbnailCache::cachedThumbnail(const std::string &id) const { return cache_->object(id); }

// Returns without waiting for a poster frame; a later call finds the frame in memory once it has
// arrived. Null means no play with a resource file, or a type without a standard picture and
// nothing stored.
ZUVThumbnailPtr ZUVThumbnailCache::thumbnailForNode(const ZUVProjectNode::Ptr &node) {
    const auto play = playWithFile(node);
    if (!play) return nullptr;
    const StandardChoice choice = choiceForType(play->resourceType());
    if (!choice.cached) return standardImage(size_t(choice.thumbnail));
    const std::string &id = play->uid();
    if (ZUVThumbnailPtr picture = cache_->object(id)) return picture;
    if (ZUVThumbnailPtr picture = readThumbnailFile(id)) {
        cache_->setObject(id, picture, costOfImage(*picture));
        return picture;
    }
    if (choice.thumbnail < 0) return nullptr;
    ZUVThumbnailPtr standard = standardImage(size_t(choice.thumbnail));
    // Remembered under the id, so that later calls make no second request.
    cache_->setObject(id, standard, costOfImage(*standard));
    std::error_code error;
    const std::string path = *play->resourceFile();
    // The request must follow setObject above, because receiveMetadata drops a frame whose id is
    // not in memory.
    if (enabled_ && std::filesystem::exists(path, error)) requestPosterFrame(play, path);
    return standard;
}

void ZUVThumbnailCache::requestPosterFrame(const ZUVProjectNode::Ptr &node, const std::string &path, int attempt) {
    if (!client_) client_ = ZUVMovieMetadataServer::commonClientMetadataServer();
    if (!client_) return;
    // Ownership passes to the client as a bare pointer, and releaseContext deletes it. The id,
    // path and preview flag are copied here so that the worker need not read them from the node.
    auto *request =
        new Request{node, node->uid(), path, (node->flags() & ZUVProjectNodeFlagPreview) != 0, attempt};
    // The client releases the context exactly once, answered or not.
    client_->requestThumbnailForReceiver(shared_from_this(), request);
}

// Uses the resource type alone, so an icon neither touches the memory cache nor starts a request.
ZUVThumbnailPtr ZUVThumbnailCache::iconForNode(const ZUVProjectNode::Ptr &node) const {
    const auto play = playWithFile(node);
    if (!play) return nullptr;
    const int icon = choiceForType(play->resourceType()).icon;
    return icon < 0 ? nullptr : standardImage(size_t(icon));
}

void ZUVThumbnailCache::deleteNode(const ZUVProjectNode::Ptr &node, bool sendEvent) {
    if (!node) return;
    if (node->type() != ZUVProjectNodeTypePlay) {
        // Null children are harmless, as the call returns on them at once.
        for (const ZUVProjectNode::Ptr &child : node->childNodes()) deleteNode(child, sendEvent);
        return;
    }
    // Taking the id out of memory also makes receiveMetadata drop a poster frame that arrives
    // afterwards.
    cache_->remove(node->uid());
    if (const auto path = thumbnailPath(node->uid())) {
        std::error_code error;
        std::filesystem::remove(*path, error);
    }
    if (sendEvent) ZUVProjectEvent::sendThumbnailLoadedEvent(node);
}

// ---- the metadata worker ---------------------------------------------------------------------------------------

std::string ZUVThumbnailCache::fullPathForContext(void *context) {
    return context ? static_cast<Request *>(context)->path : std::string();
}

void ZUVThumbnailCache::receiveMetadata(const ZUVMovieAttributes &attributes, const zuv::Image *thumbnail,
                                        void *context) {
    auto *request = static_cast<Request *>(context);
    // Set before the tests below, so an answer without a picture counts as final and is not
    // requested again.
    if (request) request->answered = true;
    if (!request || !thumbnail || thumbnail->empty()) return;
    if (!cache_->contains(request->id)) return; // evicted or deleted since the request
    // Copies the pixels, because the picture outlives this call and the client keeps its own
    // image.
    auto picture = ZUVThumbnail::fromImage(*thumbnail);
    const uint32_t both = ZUVMovieAttributesWidth | ZUVMovieAttributesHeight;
    // The flags tell whether the sizes were filled in at all; a zero size is refused too, and the
    // frame's pixel size stays.
    if ((attributes.flags & both) == both && attributes.width && attributes.height) {
        picture->width = int32_t(attributes.width);
        picture->height = int32_t(attributes.height);
    }
    // Preview nodes and ids that are no plain file name get their picture in memory only. A failed
    // encoding skips the file but not the memory cache.
    if (const auto path = thumbnailPath(request->id); path && !request->preview) {
        if (const auto bytes = encodePNG(picture->image)) zuv::replaceFileContents(*path, *bytes);
    }
    // Replaces the standard picture and must come before the event is posted, so that a view that
    // asks again on the event finds the new one.
    cache_->setObject(request->id, picture, costOfImage(*picture));
    // The lambda needs its own reference to the node, since the request may be deleted before the
    // main loop runs it.
    ZUVProjectNode::Ptr node = request->node;
    zuv::RunLoop::main()->performAsync([node] { ZUVProjectEvent::sendThumbnailLoadedEvent(node); });
}

void ZUVThumbnailCache::releaseContext(void *context) {
    // Takes the request back from the client, so it is freed on every way out of this method.
    std::unique_ptr<Request> request(static_cast<Request *>(context));
    // A request cancelled unanswered (the library cancels every pending request when it lists its
    // folders again) would leave the standard picture standing for good: while it still stands,
    // the poster frame is requested again from the main thread, a few times at the most.
    if (!request || request->answered || request->attempt + 1 >= kRequestAttempts) return;
    // A weak pointer, so that a waiting retry does not keep the cache alive.
    std::weak_ptr<ZUVThumbnailCache> weak = weak_from_this();
    // Copies what it needs, because the request is gone when the main loop gets here.
    zuv::RunLoop::main()->performAsync(
        [weak, node = request->node, id = request->id, path = request->path, attempt = request->attempt] {
            const Ptr cache = weak.lock();
            if (!cache) return;
            const ZUVThumbnailPtr standing = cache->cache_->object(id);
            const auto &standard = cache->standardImages_;
            // Compares pointers, not pixels. A frame that has arrived or been read from a file is
            // another object, and an evicted or deleted id gives null; in both cases there is no
            // retry.
            if (standing && std::find(standard.begin(), standard.end(), standing) != standard.end())
                cache->requestPosterFrame(node, path, attempt + 1);
        });
}
