// ZUVThumbnailCache: a small picture for every play, at once. A picture made
// earlier comes from memory or from the play's ".thumb" file in the thumbnail
// folder; otherwise a standard picture for the play's resource type stands in
// while the poster frame is requested from the movie metadata client. An
// arriving poster frame goes into memory and the folder, and the
// thumbnail-loaded event is posted to the main run loop. A request cancelled
// unanswered (a cancel of the client's pending requests) is made again.
//
// Pictures are keyed by node id. An id names a file only when it is one plain
// path component; other ids (they come from peers and files) keep their
// pictures in memory. Thumbnail files hold PNG.
//
// thumbnailForNode, iconForNode and deleteNode run on the main thread;
// receiveMetadata runs on the metadata worker and touches only the memory
// cache (locked) and the files.
#pragma once

#include "model/ZUVMovieMetadataServer.h"
#include "model/ZUVProjectNode.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// A picture and the size it is shown at (the movie's own size when known).
struct ZUVThumbnail {
    zuv::Image image;
    int32_t width = 0;
    int32_t height = 0;
    static std::shared_ptr<ZUVThumbnail> fromImage(zuv::Image image);
};
using ZUVThumbnailPtr = std::shared_ptr<const ZUVThumbnail>;

class ZUV_EXPORT ZUVThumbnailCache : public ZUVMovieMetadataReceiver,
                                     public std::enable_shared_from_this<ZUVThumbnailCache> {
  public:
    using Ptr = std::shared_ptr<ZUVThumbnailCache>;
    // The standard pictures, in this order.
    enum StandardImage : size_t {
        MovieThumbnail, GraphicThumbnail, AudioThumbnail, LiveThumbnail, MovieIcon, GraphicIcon, EventThumbnail,
        PlaceholderThumbnail, GapThumbnail, StandardImageCount
    };
    static constexpr size_t kCountLimit = 50;
    static constexpr uint64_t kTotalCostLimit = 209715200; // 200 MiB
    static constexpr double kFileLifetime = 172800;        // two days, in seconds
    static constexpr int kRequestAttempts = 3;             // requests of one poster frame at the most

    // The folder is currentThumbnailsFolder(), created when missing. Requests go
    // to the client given, else to the shared metadata client.
    static Ptr create(ZUVMovieMetadataServer::Ptr client = nullptr);
    ~ZUVThumbnailCache() override;

    // The user default "thumbnailCachePath", else "~/Documents/Poster Frames".
    static std::string currentThumbnailsFolder();
    static const char *standardImageName(size_t index);
    // The sum over the picture's rows of their bytes: bytes per row times height.
    static uint64_t costOfImage(const ZUVThumbnail &picture);
    // The poster frame of a movie, shown at the movie's size; none when it cannot be read.
    static ZUVThumbnailPtr thumbnailForMovieAtPath(const std::string &path);

    const std::string &cacheDirectory() const { return cacheDirectory_; }
    ZUVThumbnailPtr standardImage(size_t index) const;
    ZUVThumbnailPtr thumbnailForNode(const ZUVProjectNode::Ptr &node);
    ZUVThumbnailPtr iconForNode(const ZUVProjectNode::Ptr &node) const;
    // Forgets the pictures of the play, or of every play below another node.
    void deleteNode(const ZUVProjectNode::Ptr &node, bool sendEvent);
    // Deletes the ".thumb" files of the folder created more than two days ago.
    void purgeOldFiles();
    // The same, with "now" given (seconds since 1970).
    void purgeFilesOlderThanTwoDaysAt(double now);
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    // The skin's thumbnail size, kept for the views.
    void setSize(float width, float height) { size_[0] = width, size_[1] = height; }
    // The picture cached for the id, if any (neither reads files nor requests).
    ZUVThumbnailPtr cachedThumbnail(const std::string &id) const;
    // The thumbnail file of the id; none when the id is no plain file name.
    std::optional<std::string> thumbnailPath(const std::string &id) const;

    // ---- metadata receiver ------------------------------------------------------------------
    std::string fullPathForContext(void *context) override;
    void receiveMetadata(const ZUVMovieAttributes &attributes, const zuv::Image *thumbnail, void *context) override;
    void releaseContext(void *context) override;
    void noMetadataRequestsPending() override {}

    explicit ZUVThumbnailCache(ZUVMovieMetadataServer::Ptr client);

  private:
    class MemoryCache;
    struct Request;
    void addStandardImageWithName(const char *name);
    ZUVThumbnailPtr readThumbnailFile(const std::string &id) const;
    // A request cancelled unanswered is made again (attempt counts them).
    void requestPosterFrame(const ZUVProjectNode::Ptr &node, const std::string &path, int attempt = 0);

    std::string cacheDirectory_;
    std::unique_ptr<MemoryCache> cache_;
    float size_[2] = {0, 0};
    std::vector<ZUVThumbnailPtr> standardImages_;
    std::atomic<bool> enabled_{true};
    ZUVMovieMetadataServer::Ptr client_;
};
