// XML data in compositions: a document from a URL (web, file, or a path
// absolute or relative to the composition) or from a string, queried by a
// chosen number of XPath expressions, each published as a structure or a
// string with its node count.
//
// Documents from URLs load on a thread of their own and reach the patches on
// the main RunLoop. One process-wide cache shares a document between every
// patch that asks for the same URL; a patch may keep a private one instead.
// A parsed document is shared by reference: a query holds the document it
// runs on, so a new document arriving meanwhile cannot pull it away.
#pragma once

#include "composer-patches/ZUVPlugIn.h"
#include "platform/base/ZUVXMLDocument.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class ZUVXMLPlugInDocument;

// A parsed document, shared by reference (its root element).
using ZUVXMLRef = std::shared_ptr<const zuv::XMLNode>;

// Who receives a document: documentDidLoad runs on the main thread, or at
// once on the registering thread when a fresh document is handed out.
class ZUVXMLPlugInDocumentUser {
  public:
    virtual ~ZUVXMLPlugInDocumentUser() = default;
    virtual void documentDidLoad(ZUVXMLPlugInDocument &document) = 0;
};

class ZUVXMLPlugInDocument : public std::enable_shared_from_this<ZUVXMLPlugInDocument> {
  public:
    using Ptr = std::shared_ptr<ZUVXMLPlugInDocument>;
    using UserPtr = std::shared_ptr<ZUVXMLPlugInDocumentUser>;
    enum State : int32_t { NotLoaded = 0, Loading = 1, Loaded = 2, Failed = 3 };
    // A document loaded less than this long ago is handed out again without a load.
    static constexpr double kFreshSeconds = 10;
    // The largest document read from a file or the network.
    static constexpr size_t kMaxDocumentBytes = size_t(16) << 20;

    static Ptr documentWithURL(const std::string &url);
    // The URL a document loads for the given one: "feed://" becomes "http://".
    static std::string documentURLFor(const std::string &url);
    bool matchesURL(const std::string &url) const { return url_ == documentURLFor(url); }

    void addUser(const UserPtr &user);
    void removeUser(const ZUVXMLPlugInDocumentUser *user);
    void reloadForUser(const UserPtr &user);
    bool needsReload() const;
    size_t totalUserCount() const;
    std::optional<double> loadTime() const;
    ZUVXMLRef xml() const;
    const std::string &url() const { return url_; }
    int32_t state() const { return state_; }
    std::string description() const;

    // The content at a document URL (file, http or https) parsed; null with the error.
    static ZUVXMLRef load(const std::string &url, std::string &error);

  private:
    explicit ZUVXMLPlugInDocument(std::string url) : url_(std::move(url)) {}
    void startLoading();
    void loadXMLInBackground();
    void notifyNewUsersForNewXML(ZUVXMLRef xml);
    void notifyNewUsers();
    // The file's modification date (seconds since 2001) for file URLs; none otherwise.
    std::optional<double> modifiedDate() const;

    const std::string url_;
    std::atomic<int32_t> state_{NotLoaded};
    // The user lists; documentDidLoad runs while it is held.
    mutable std::recursive_mutex usersMutex_;
    std::vector<std::weak_ptr<ZUVXMLPlugInDocumentUser>> users_, newUsers_;
    // What a load leaves behind.
    mutable std::mutex loadMutex_;
    std::optional<double> loadTime_;
    std::optional<double> modified_;
    ZUVXMLRef xml_;
};

class ZUVXMLPlugInCache {
  public:
    // Created on first use, never destroyed.
    static ZUVXMLPlugInCache &sharedCache();

    ZUVXMLPlugInDocument::Ptr cachedDocumentForURL(const std::string &url) const;
    void requestXMLForURL(const std::string &url, const ZUVXMLPlugInDocument::UserPtr &user);
    void forceReloadForURL(const std::string &url, const ZUVXMLPlugInDocument::UserPtr &user);
    void unregisterUser(const ZUVXMLPlugInDocumentUser *user, const std::string &url);
    size_t documentCount() const;

  private:
    ZUVXMLPlugInCache() = default;
    mutable std::mutex mutex_;
    std::vector<ZUVXMLPlugInDocument::Ptr> xmlCache_;
};

class ZUVXMLPlugIn : public ZUVPlugIn {
  public:
    static constexpr const char *kDefaultXPath = "/rss/channel/title";
    static constexpr const char *kDefaultXMLString =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss><channel><title>Hello XML "
        "World!</title></channel></rss>";
    static zuv::QCPlugInClass plugInClass();

    ZUVXMLPlugIn();
    ~ZUVXMLPlugIn() override;
    bool init() override;
    zuv::Value valueForKey(const std::string &key) const override;
    void setValueForKey(const zuv::Value &value, const std::string &key) override;
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;
    void stopExecution(zuv::QCPlugInContext &context) override;
    double executionTimeForContext(zuv::QCPlugInContext &context, double time,
                                   const zuv::Value &arguments) override;

    // Settings, each through its setter so the ports follow.
    uint32_t xPathCount() const { return xPathCount_; }
    void setXPathCount(uint32_t count);
    uint32_t xmlInputMode() const { return xmlInputMode_; }
    void setXmlInputMode(uint32_t mode);
    int32_t xmlOutputMode() const { return xmlOutputMode_; }
    void setXmlOutputMode(int32_t mode);
    bool showXML() const { return showXML_; }
    void setShowXML(bool show);
    bool disableGlobalCache() const { return disableGlobalCache_; }
    void setDisableGlobalCache(bool disable);
    bool reloadOnModified() const { return reloadOnModified_; }
    void setReloadOnModified(bool reload) { reloadOnModified_ = reload; }
    bool hideOutputCounts() const { return hideOutputCounts_; }
    void setHideOutputCounts(bool hide);

    std::optional<std::string> xmlURL() const;
    void setXmlURL(const std::optional<std::string> &url);
    ZUVXMLPlugInDocument::Ptr uncachedDocument() const;
    void setUncachedDocument(ZUVXMLPlugInDocument::Ptr document);
    ZUVXMLRef xmlDoc() const;
    void setXMLDoc(ZUVXMLRef xml);
    void documentDidLoad(ZUVXMLPlugInDocument &document);

    static std::string outputKeyForIndex(uint32_t i);
    static std::string outputNameForIndex(uint32_t i);
    static std::string outputCountKeyForIndex(uint32_t i);
    static std::string outputCountNameForIndex(uint32_t i);
    static std::string inputKeyForIndex(uint32_t i);
    static std::string inputNameForIndex(uint32_t i);
    // "name:0", or the first "name:n" the dictionary does not hold yet.
    static std::string keyForName(const std::string &name, const zuv::Value::Dictionary &dictionary);
    // The value of a result output for the nodes in an output mode.
    static zuv::Value valueForXMLNodes(const std::vector<zuv::XMLNodePtr> &nodes, int32_t mode);
    // The document URL an input URL text stands for (see the URL rules); none
    // for text that is no URL or a relative path without a composition file.
    static std::optional<std::string> documentURLForInput(const std::string &text,
                                                          const std::optional<std::string> &compositionURL);

  private:
    class Receiver;
    void addPortsForIndex(uint32_t i);
    void removePortsForIndex(uint32_t i);
    void runSlot(zuv::QCPlugInContext &context, const ZUVXMLRef &xml, uint32_t i);
    void inputURLChanged(zuv::QCPlugInContext &context);
    void updateSignalled();
    void downloadXML(const std::optional<std::string> &url);

    std::shared_ptr<Receiver> receiver_;
    uint32_t xPathCount_ = 0;
    uint32_t xmlInputMode_ = 0;
    int32_t xmlOutputMode_ = 0;
    bool showXML_ = false;
    bool disableGlobalCache_ = false;
    bool reloadOnModified_ = false;
    bool hideOutputCounts_ = false;
    // Written by documentDidLoad on the main thread, read by executions.
    std::atomic<bool> xmlDownloaded_{false};
    std::atomic<bool> executeAllXPaths_{false};
    std::atomic<bool> xmlUpdated_{false};
    // The document, the registered URL and the private document.
    mutable std::mutex mutex_;
    ZUVXMLRef xmlDoc_;
    std::optional<std::string> xmlURL_;
    ZUVXMLPlugInDocument::Ptr uncachedDocument_;
};
