// FileSystemItem and FileSystemRootItem: the tree of repository folders and
// files behind the library browser.
//
// A root is one repository folder; roots live in one process-wide registry
// keyed by path, so the same folder shown twice keeps one tree, one watcher
// and its expansion state. Folders are listed lazily, files filtered by
// extension and a search text, sorted by name, watched on disk and re-listed
// when they change; a file's movie facts come asynchronously from the
// metadata server.
//
// Threads: everything runs on the main thread except the metadata answers,
// which arrive on the metadata server's worker. The record and the pending
// bit are read and written as a whole under the item's one lock.
//
// The event bus carries these items as its ::FileSystemItem.
#pragma once

#include "platform/base/ZUVColor.h"
#include "model/ZUVMovieAttributes.h"
#include "model/ZUVMovieMetadataServer.h"
#include "model/ZUVProjectEvent.h"
#include "platform/base/ZUVValue.h"
#include "platform/base/zuv_export.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zuv {

class FileSystemRootItem;
class FileSystemItem;

class ZUV_EXPORT FileSystemRootItemDelegate {
  public:
    virtual ~FileSystemRootItemDelegate() = default;
    // The item's metadata or label colour changed: its row needs redrawing.
    virtual void fileSystemRootItemItemMetadataChanged(FileSystemRootItem &root,
                                                      const std::shared_ptr<FileSystemItem> &item) = 0;
};

class ZUV_EXPORT FileSystemItem : public ::FileSystemItem,
                                  public ZUVMovieMetadataReceiver,
                                  public std::enable_shared_from_this<FileSystemItem> {
  public:
    using Ptr = std::shared_ptr<FileSystemItem>;
    using Array = std::vector<Ptr>;

    enum : uint32_t {
        FlagExpanded = 0x1,
        FlagSavedExpansion = 0x2,
        FlagDirectory = 0x4,
        FlagMetadataPending = 0x8,
        FlagExpansionSaved = 0x10,
    };

    // ---- class operations ----------------------------------------------------------------------
    // One new, unlisted item per entry of the folder; empty when it is no folder.
    static Array childItemsForPath(const std::string &path);
    static void setIconSize(int width, int height);
    static std::pair<int, int> iconSize();
    // Creation date, date added, content change date, last used date, kind.
    static const std::vector<std::string> &metadataItemKeys();
    // The desktop's description of a file's type, installed by the views
    // library; without it kind answers "".
    static void setKindProvider(std::function<std::string(const std::string &path)> provider);
    // The server asked for movie facts; the common client when none is set.
    static void setMetadataServer(ZUVMovieMetadataServer::Ptr server);

    FileSystemItem(std::string relativePath, bool isDirectory);
    ~FileSystemItem() override;

    // ---- the tree ------------------------------------------------------------------------------
    Ptr rootItem();
    std::string fullPath() const;
    // The file name (a root: the last component of its path).
    std::string name() const;
    const std::string &relativePath() const { return relativePath_; }
    Ptr parent() const { return parent_.lock(); }
    void setParent(const Ptr &parent) { parent_ = parent; }
    // Every listed entry; none until the folder is first listed.
    const std::optional<Array> &children() const { return children_; }
    const Array &filteredChildren() const { return filteredChildren_; }
    bool isDirectory() const { return flags_ & FlagDirectory; }
    bool isExpanded() const { return flags_ & FlagExpanded; }
    void setIsExpanded(bool expanded);
    // The flags, with the pending bit (FlagMetadataPending) as it is now.
    uint32_t flags() const {
        std::lock_guard lock(recordMutex_);
        return flags_ | (pending_ ? uint32_t(FlagMetadataPending) : 0u);
    }

    void loadChildren();
    virtual size_t childCount();
    Ptr childAtIndex(size_t index);
    Ptr childWithRelativePath(const std::string &name) const;
    virtual void filterChildren();
    size_t filteredNonFolderDescendents() const;
    void addChildren(const Array &items);
    void removeChildren(const Array &items);
    void refreshChildrenAndDescendents(bool recursive);
    virtual void reStoreExpanded(bool save);

    // ---- metadata --------------------------------------------------------------------------------
    void loadMovieMetadata(bool refresh);
    void refreshMetadata() { loadMovieMetadata(true); }
    virtual void preloadWithMetadata(bool withMetadata);
    ZUVMovieAttributes movieAttributes() const;
    void setMovieAttributes(const ZUVMovieAttributes &attributes);
    bool metadataPending() const;

    // Raw values: "width", "height", "codec", "aspect", "audioChannels",
    // "codecString", "fps", "duration" (frames) and the metadataItemKeys.
    std::optional<Value> valueForMetadataAttribute(const std::string &key);

    // ---- display -------------------------------------------------------------------------------
    std::optional<std::string> length();
    std::optional<std::string> resolution();
    std::optional<std::string> aspectRatio();
    std::optional<std::string> codec();
    std::optional<std::string> fps();
    std::optional<std::string> audioChannels();
    std::optional<std::string> sizeOfFile();
    std::optional<std::string> dateCreated();
    std::optional<std::string> dateAdded();
    std::optional<std::string> dateModified();
    std::optional<std::string> lastOpened();
    std::optional<std::string> kind();
    std::optional<std::string> tags();
    // A display property by its name ("name" and the above): a column's value.
    std::optional<std::string> valueForKey(const std::string &key);
    // The first tag's label colour, looked up once; none without one.
    std::optional<Color> finderLabelColor();
    void clearFinderLabelColor();
    bool queriedFinderLabel() const { return queriedFinderLabel_; }

    // Items are equal when their names are (also across folders).
    bool isEqual(const FileSystemItem &other) const { return relativePath_ == other.relativePath_; }

    // ---- the metadata receiver -------------------------------------------------------------------
    std::string fullPathForContext(void *context) override;
    void receiveMetadata(const ZUVMovieAttributes &attributes, const zuv::Image *thumbnail, void *context) override;
    void releaseContext(void *context) override;
    void noMetadataRequestsPending() override;

    // Holds this item and every ancestor until the answer is released.
    void *retainTree();
    static void releaseTree(void *context);

    // Text forms shared with the browser.
    static std::string sizeText(uint64_t bytes);
    static std::string fpsText(double fps);
    // "N/A" without a date; "Today HH:MM" from the start of today; else "dd.MM.yy HH:MM".
    static std::string dateText(std::optional<double> unixSeconds);

  protected:
    friend class FileSystemRootItem;
    // A ".plist" item's "duration" into the record, once its path is known.
    void readPropertyListDuration();
    virtual FileSystemRootItem *rootObject();
    bool searchMatches(FileSystemRootItem &root);

    std::optional<Color> finderLabelColour_;
    bool queriedFinderLabel_ = false;
    std::string relativePath_;
    std::weak_ptr<FileSystemItem> parent_;
    std::optional<Array> children_;
    Array filteredChildren_;
    mutable std::mutex recordMutex_; // the record and the pending bit
    ZUVMovieAttributes movieAttributes_{};
    bool pending_ = false; // a metadata request is outstanding
    uint32_t flags_ = 0;   // expansion and kind: main thread only
};

class ZUV_EXPORT FileSystemRootItem : public FileSystemItem {
  public:
    using Ptr = std::shared_ptr<FileSystemRootItem>;

    // The registered root of the path: an existing one takes the types only.
    static Ptr addRootItemWithPath(const std::string &path, const std::vector<std::string> &fileTypes,
                                   bool ascendingSort, bool movieMetadata, const std::string &searchField);
    static Ptr rootItemWithPath(const std::string &path);
    // The record to the item at the path in every tree, and its row redrawn.
    static void updateItem(const std::string &path, const ZUVMovieAttributes &attributes);
    static void cancelMetadataRequests();
    // Cancels requests and drops every root (they stop watching).
    static void cleanUp();

    FileSystemRootItem(const std::string &path, std::vector<std::string> fileTypes, bool ascendingSort,
                       bool movieMetadata, std::string searchField);
    ~FileSystemRootItem() override;

    FileSystemItem::Ptr itemForPath(const std::string &path);
    // Re-lists the folder at each path, not recursively.
    void handleEvents(const std::vector<std::string> &paths);

    FileSystemRootItemDelegate *delegate() const { return delegate_; }
    void setDelegate(FileSystemRootItemDelegate *delegate) { delegate_ = delegate; }
    bool ascendingSort() const { return ascendingSort_; }
    void setAscendingSort(bool ascending);
    const std::vector<std::string> &fileTypes() const { return fileTypes_; }
    void setFileTypes(std::vector<std::string> types);
    const std::optional<std::string> &searchFilter() const { return searchFilter_; }
    void setSearchFilter(std::optional<std::string> filter);
    const std::string &searchField() const { return searchField_; }
    void setSearchField(std::string field);
    bool movieMetadata() const { return movieMetadata_; }
    void setMovieMetadata(bool on) { movieMetadata_ = on; }

    size_t childCount() override;
    void filterChildren() override;
    void preloadWithMetadata(bool withMetadata) override;
    void reStoreExpanded(bool save) override;

    // The watching of one listed folder (from the tree's listing).
    void watchFolder(const std::string &path);
    void unwatchFolder(const std::string &path);

  protected:
    FileSystemRootItem *rootObject() override { return this; }

  private:
    class Watch;
    FileSystemRootItemDelegate *delegate_ = nullptr;
    std::optional<std::string> searchFilter_;
    std::string searchField_;
    std::vector<std::string> fileTypes_;
    bool ascendingSort_ = true;
    bool movieMetadata_ = false;
    std::shared_ptr<Watch> watch_;
};

} // namespace zuv
