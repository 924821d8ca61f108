/*
 * Loads an XML document from a URL or a string input, runs one XPath query per slot on it and
 * writes the results to the output ports. A URL's document loads on a detached thread, which hands
 * the tree to the main run loop; there the waiting users are told, and the patch stores the tree
 * and raises flags that its next execute acts on. Patches asking for the same URL can share one
 * document through a process-wide cache, which drops it once its last user has left. The patch's
 * own mutex covers its fields and is released before calls into the cache or a document, because
 * these can call the patch back on the same thread.
 */
#include "composer-patches/ZUVXMLPlugIn.h"

#include "platform/base/RunLoop.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/http/ZUVHTTPRequest.h"
#include "composer-patches/ZUVHTTPRequestPlugIn.h"
#include "platform/base/ZUVStringHelpers.h"
#include "platform/base/ZUVSystemLog.h"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <thread>

using zuv::QCPortType;
using zuv::Value;
using zuv::XMLNodePtr;

namespace {

void logLine(const std::string &text) {
    zuv::systemlog::log(3, "ZUVXMLPlugIn", text);
}

// Gives the scheme in lower case, or an empty string for a text without "://", which then matches
// none of the schemes tested for below.
std::string schemeOf(const std::string &url) {
    const size_t at = url.find("://");
    return at == std::string::npos ? std::string() : zuv::lowercased(url.substr(0, at));
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again: in "a b" the blank at 1 becomes "%20" and the search resumes at 4. The
// searched text must not be empty, as it would be found at each position without end.
std::string replacingAll(std::string text, const std::string &from, const std::string &to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A loading thread hands its result to the main thread and waits until the
// patches have it; when the program ends, nobody waits any longer.
struct MainHandOff {
    // Guards exiting and the done flag of each waiting call; changed is notified after either is
    // set.
    std::mutex mutex;
    std::condition_variable changed;
    bool exiting = false;

    // The object is never deleted, so loading threads that are still waiting while the program
    // ends keep a valid mutex and condition. The exit handler is registered once, together with
    // the object.
    static MainHandOff &shared() {
        static MainHandOff *handOff = [] {
            auto *made = new MainHandOff;
            std::atexit([] {
                MainHandOff &h = shared();
                std::lock_guard lock(h.mutex);
                h.exiting = true;
                h.changed.notify_all();
            });
            return made;
        }();
        return *handOff;
    }
    // Runs the block on the main RunLoop and waits for it (or for the end of the program).
    void runOnMain(std::function<void()> block) {
        // Shared between waiter and block: when the wait ends because of exiting, the block may
        // still run later and must find the flag alive.
        auto done = std::make_shared<bool>(false);
        zuv::RunLoop::main()->performAsync([this, block = std::move(block), done] {
            // The block runs before the lock is taken, so that other threads can enter or leave
            // their waits while users are being told.
            block();
            std::lock_guard lock(mutex);
            *done = true;
            changed.notify_all();
        });
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return *done || exiting; });
    }
};

// A text that can stand as a URL: printable ASCII without the characters a
// URL never holds, and every "%" followed by two hexadecimal digits.
bool formsURL(const std::string &text) {
    if (text.empty()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The range test comes first and catches a zero byte, which strchr would otherwise find as
        // the end of its list. Bytes from 0x7f up fail as well, so a text with unescaped UTF-8
        // letters is refused.
        if (c <= 0x20 || c >= 0x7f || std::strchr("\"<>\\^`{|}", c)) return false;
        // The length test keeps both digits inside the text: in "a%4" the "%" is at 1 and 1 + 2 >=
        // 3 refuses it, while "%41" passes with 0 + 2 < 3.
        if (c == '%' && (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
                         !std::isxdigit(static_cast<unsigned char>(text[i + 2]))))
            return false;
    }
    return true;
}

} // namespace

// ---- document --------------------------------------------------------------------------------

ZUVXMLPlugInDocument::Ptr ZUVXMLPlugInDocument::documentWithURL(const std::string &url) {
    return Ptr(new ZUVXMLPlugInDocument(documentURLFor(url)));
}

// Documents with the feed scheme are fetched over plain HTTP; other URLs stay as they are.
std::string ZUVXMLPlugInDocument::documentURLFor(const std::string &url) {
    if (schemeOf(url) != "feed") return url;
    return replacingAll(url, "feed://", "http://");
}

std::string ZUVXMLPlugInDocument::description() const {
    return "<ZUVXMLPlugInDocument " + url_ + ">";
}

// Registers a user and makes sure it will be told. While a load is running it just joins the
// waiting list, so one load serves several users; after a failure, each new registration tries
// again.
void ZUVXMLPlugInDocument::addUser(const UserPtr &user) {
    std::lock_guard lock(usersMutex_);
    switch (state_.load()) {
    case Loading:
        newUsers_.push_back(user);
        break;
    case Loaded: {
        newUsers_.push_back(user);
        const std::optional<double> loaded = loadTime();
        // The difference is negative by the document's age: loaded at 100 and asked for at 104
        // gives -4, which is fresh as long as kFreshSeconds is above 4. An older document is
        // loaded again before the user hears of it.
        if (loaded && *loaded - zuv::absoluteTimeNow() > -kFreshSeconds) {
            // The user is told on the calling thread, before addUser returns. usersMutex_ is
            // already held here and notifyNewUsers locks it again, so it has to be a mutex that
            // one thread may lock twice.
            notifyNewUsers();
        } else {
            startLoading();
        }
        break;
    }
    case NotLoaded:
    case Failed:
        newUsers_.push_back(user);
        startLoading();
        break;
    default:
        logLine("[" + description() + " addUser:]: invalid state: " + std::to_string(state_.load()));
        break;
    }
}

// The state changes before the thread starts, so that a user added right afterwards waits for this
// load instead of starting a second one. The thread's own reference keeps the document alive even
// if the cache drops it meanwhile.
void ZUVXMLPlugInDocument::startLoading() {
    state_ = Loading;
    std::thread([self = shared_from_this()] { self->loadXMLInBackground(); }).detach();
}

// Fetches and parses in one blocking call, meant for the loading thread. A failure returns null
// with the reason in error.
ZUVXMLRef ZUVXMLPlugInDocument::load(const std::string &url, std::string &error) {
    const std::string scheme = schemeOf(url);
    std::string bytes;
    if (scheme == "file") {
        const std::optional<std::string> path = ZUVURLStringDecoderPlugIn::decode(url.substr(7));
        struct stat info {};
        if (!path || ::stat(path->c_str(), &info) != 0) {
            error = "The file could not be read";
            return nullptr;
        }
        // The size is checked before reading, so that a file known to be too large is never
        // brought into memory.
        if (size_t(info.st_size) > kMaxDocumentBytes) {
            error = "Response too large";
            return nullptr;
        }
        std::optional<std::string> read = zuv::readFileBytes(*path);
        if (!read) {
            error = "The file could not be read";
            return nullptr;
        }
        bytes = std::move(*read);
    } else if (scheme == "http" || scheme == "https") {
        const zuv::HTTPRequest::Ptr request = zuv::HTTPRequest::create(url);
        request->setMaxBodyBytes(kMaxDocumentBytes);
        request->start();
        request->waitUntilDone();
        // A failed transfer is reported before the status is looked at, since the status says
        // something only about an answer that arrived.
        if (const auto failure = request->error()) {
            error = *failure;
            return nullptr;
        }
        // An error page is not the document asked for.
        if (request->statusCode() >= 400) {
            error = "HTTP status " + std::to_string(request->statusCode());
            return nullptr;
        }
        bytes = request->body();
    } else {
        error = "Unsupported URL scheme";
        return nullptr;
    }
    zuv::XMLParseLimits limits;
    limits.maxBytes = kMaxDocumentBytes;
    XMLNodePtr root = zuv::parseXML(bytes, &error, limits);
    return root;
}

// Body of the loading thread: load, record the outcome, then wait until the main thread has told
// the users. A failed load takes the same path with a null tree, so that waiting users learn of it
// too.
void ZUVXMLPlugInDocument::loadXMLInBackground() {
    // Linux takes thread names of at most 15 characters and refuses longer ones, so a new name has
    // to stay short.
    pthread_setname_np(pthread_self(), "XML loading");
    std::string error;
    ZUVXMLRef xml = load(url_, error);
    {
        std::lock_guard lock(loadMutex_);
        if (xml) {
            loadTime_ = zuv::absoluteTimeNow();
            modified_ = modifiedDate();
        } else {
            loadTime_.reset();
        }
    }
    // Set after loadTime_, because addUser reads that time as soon as it sees Loaded.
    state_ = xml ? Loaded : Failed;
    if (!xml)
        logLine("[" + description() + " _loadXMLInBackground]: error while downloading XML from URL " + url_ +
                ": " + error);
    MainHandOff::shared().runOnMain([self = shared_from_this(), xml] { self->notifyNewUsersForNewXML(xml); });
}

// The tree is stored before the users are told, since they fetch it through xml(). loadMutex_ is
// released first, because xml() locks it again on this thread.
void ZUVXMLPlugInDocument::notifyNewUsersForNewXML(ZUVXMLRef xml) {
    {
        std::lock_guard lock(loadMutex_);
        xml_ = std::move(xml);
    }
    notifyNewUsers();
}

// Tells the waiting users and moves them to users_. Users already in users_ are not told again, so
// after a reload they keep the tree they have until they ask themselves.
void ZUVXMLPlugInDocument::notifyNewUsers() {
    std::lock_guard lock(usersMutex_);
    std::vector<UserPtr> told;
    for (const auto &entry : newUsers_) {
        if (UserPtr user = entry.lock()) {
            // Called with usersMutex_ held and newUsers_ being walked, so a user must not add or
            // remove users of this document from here.
            user->documentDidLoad(*this);
            told.push_back(std::move(user));
        }
    }
    // Also drops the entries whose users had gone before they could be told.
    newUsers_.clear();
    for (UserPtr &user : told)
        users_.push_back(user);
}

// Takes out one entry of the user, looking among the told users first and then among the waiting
// ones. A user that is in neither list is no error.
void ZUVXMLPlugInDocument::removeUser(const ZUVXMLPlugInDocumentUser *user) {
    std::lock_guard lock(usersMutex_);
    // Entries of users that are gone are dropped on the way.
    auto gone = [](const std::weak_ptr<ZUVXMLPlugInDocumentUser> &entry) { return entry.expired(); };
    std::erase_if(users_, gone);
    std::erase_if(newUsers_, gone);
    auto same = [user](const std::weak_ptr<ZUVXMLPlugInDocumentUser> &entry) {
        return entry.lock().get() == user;
    };
    if (auto it = std::find_if(users_.begin(), users_.end(), same); it != users_.end()) {
        users_.erase(it);
    } else if (auto it2 = std::find_if(newUsers_.begin(), newUsers_.end(), same); it2 != newUsers_.end()) {
        newUsers_.erase(it2);
    }
}

// Puts the user back on the waiting list, so that it is told once more. Whether a load really
// starts is for addUser to decide: a running load is joined, and a tree younger than kFreshSeconds
// is handed out again.
void ZUVXMLPlugInDocument::reloadForUser(const UserPtr &user) {
    removeUser(user.get());
    addUser(user);
}

std::optional<double> ZUVXMLPlugInDocument::modifiedDate() const {
    if (schemeOf(url_) != "file") return std::nullopt;
    const std::optional<std::string> path = ZUVURLStringDecoderPlugIn::decode(url_.substr(7));
    struct stat info {};
    if (!path || ::stat(path->c_str(), &info) != 0) return std::nullopt;
    // needsReload compares two results of this method, so the constant offset cancels out there;
    // the nanoseconds let it notice changes within the same second.
    return double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) * 1e-9 - 978307200.0;
}

// A missing date on either side counts as changed. Documents that are not files have no date and
// therefore need a reload each time; a file recorded at 10 needs one at 12 but not at 10.
bool ZUVXMLPlugInDocument::needsReload() const {
    std::optional<double> recorded;
    {
        std::lock_guard lock(loadMutex_);
        recorded = modified_;
    }
    const std::optional<double> now = modifiedDate();
    return !recorded || !now || *recorded < *now;
}

// Waiting users count as well, so the cache does not drop a document while somebody still waits
// for its first load.
size_t ZUVXMLPlugInDocument::totalUserCount() const {
    std::lock_guard lock(usersMutex_);
    auto alive = [](const auto &list) {
        return size_t(std::count_if(list.begin(), list.end(), [](const auto &e) { return !e.expired(); }));
    };
    return alive(users_) + alive(newUsers_);
}

std::optional<double> ZUVXMLPlugInDocument::loadTime() const {
    std::lock_guard lock(loadMutex_);
    return loadTime_;
}

ZUVXMLRef ZUVXMLPlugInDocument::xml() const {
    std::lock_guard lock(loadMutex_);
    return xml_;
}

// ---- cache -----------------------------------------------------------------------------------

ZUVXMLPlugInCache &ZUVXMLPlugInCache::sharedCache() {
    // Never deleted, so patches that are destroyed while the program ends can still unregister.
    static ZUVXMLPlugInCache *cache = new ZUVXMLPlugInCache();
    return *cache;
}

// Searches the list in order and returns a shared reference, so the caller can go on using the
// document after the lock is released, even if it leaves the cache.
ZUVXMLPlugInDocument::Ptr ZUVXMLPlugInCache::cachedDocumentForURL(const std::string &url) const {
    std::lock_guard lock(mutex_);
    for (const auto &document : xmlCache_)
        if (document->matchesURL(url)) return document;
    return nullptr;
}

void ZUVXMLPlugInCache::requestXMLForURL(const std::string &url, const ZUVXMLPlugInDocument::UserPtr &user) {
    ZUVXMLPlugInDocument::Ptr document = cachedDocumentForURL(url);
    if (!document) {
        document = ZUVXMLPlugInDocument::documentWithURL(url);
        std::lock_guard lock(mutex_);
        xmlCache_.push_back(document);
    }
    // Called without the cache's lock: a fresh document calls the user back from inside addUser,
    // and other patches should not wait for that.
    document->addUser(user);
}

void ZUVXMLPlugInCache::forceReloadForURL(const std::string &url, const ZUVXMLPlugInDocument::UserPtr &user) {
    if (ZUVXMLPlugInDocument::Ptr document = cachedDocumentForURL(url)) {
        document->reloadForUser(user);
        return;
    }
    logLine("[<ZUVXMLPlugInCache> forceReloadForURL:user:]: cached document for URL not found (user: "
            "<ZUVXMLPlugIn>): " +
            url);
}

// Removes the user and then drops the document if nobody is left. A document that is still loading
// lives on through its thread and goes away when that ends.
void ZUVXMLPlugInCache::unregisterUser(const ZUVXMLPlugInDocumentUser *user, const std::string &url) {
    const ZUVXMLPlugInDocument::Ptr document = cachedDocumentForURL(url);
    if (!document) return;
    document->removeUser(user);
    if (document->totalUserCount() == 0) {
        std::lock_guard lock(mutex_);
        std::erase(xmlCache_, document);
    }
}

size_t ZUVXMLPlugInCache::documentCount() const {
    std::lock_guard lock(mutex_);
    return xmlCache_.size();
}

// ---- patch -----------------------------------------------------------------------------------

// The patch's face towards its documents: it may be told on the main thread
// while the patch goes away on the rendering thread.
class ZUVXMLPlugIn::Receiver : public ZUVXMLPlugInDocumentUser {
  public:
    explicit Receiver(ZUVXMLPlugIn *patch) : patch_(patch) {}
    void documentDidLoad(ZUVXMLPlugInDocument &document) override {
        std::lock_guard lock(mutex_);
        if (patch_) patch_->documentDidLoad(document);
    }
    // documentDidLoad holds the same mutex throughout its call, so this waits for a notification
    // in progress; once it returns, none reaches the patch any more.
    void detach() {
        std::lock_guard lock(mutex_);
        patch_ = nullptr;
    }

  private:
    std::mutex mutex_;
    ZUVXMLPlugIn *patch_;
};

zuv::QCPlugInClass ZUVXMLPlugIn::plugInClass() {
    zuv::QCPlugInClass c;
    c.name = "ZUVXMLPlugIn";
    c.attributes = zuvPlugInAttributes(
        "ZUV XML",
        "\n\nInput Modes:\n- \"Download from URL\" provides an input for a URL (URLs, absolute paths, and "
        "relative "
        "paths are accepted) and an update signal. An additional done signal output port is added.\n- \"XML "
        "String\" expects a well-formatted XML string.\n\nOutput Modes:\n- \"Structure\" outputs a keyed "
        "structure "
        "using 'tag:i' as keys and the nodes as XML Strings as values.\n- \"XML String\" outputs one single "
        "XML "
        "String inside a new <root> tag.\n- \"Plain String\" simply outputs the node's value.\n- \"Show XML "
        "Document\" adds an output port with the whole XML as a string.\n\n");
    c.executionMode = zuv::QCPlugInExecutionMode::Provider;
    c.timeMode = zuv::QCPlugInTimeMode::TimeBase;
    // These keys have a branch each in valueForKey and setValueForKey; a new setting needs its
    // name in all three places.
    c.plugInKeys = plugInKeysWith({"xPathCount", "xmlInputMode", "xmlOutputMode", "showXML",
                                   "disableGlobalCache", "reloadOnModified", "hideOutputCounts"});
    c.create = [] { return std::make_unique<ZUVXMLPlugIn>(); };
    return c;
}

// Documents keep weak references to the receiver and none to the patch, so a registration does not
// prolong the life of either.
ZUVXMLPlugIn::ZUVXMLPlugIn() : receiver_(std::make_shared<Receiver>(this)) {}

ZUVXMLPlugIn::~ZUVXMLPlugIn() {
    // Has to come first: afterwards no loading document can call into a patch that is being taken
    // apart. The receiver itself stays valid for the unregistering below.
    receiver_->detach();
    setXMLDoc(nullptr);
    setXmlURL(std::nullopt);
    setUncachedDocument(nullptr);
}

bool ZUVXMLPlugIn::init() {
    if (!ZUVPlugIn::init()) return false;
    xPathCount_ = 0;
    // This port and the string input below are taken away again by setShowXML(false) and
    // setXmlInputMode(0), which leave the ports of the URL mode.
    addOutputPortWithType(QCPortType::String, "outputXML", zuvPortAttributes("XML Document"));
    setShowXML(false);
    addInputPortWithType(QCPortType::String, "inputXMLString",
                         zuvPortAttributes("XML String", Value(kDefaultXMLString)));
    setXmlInputMode(0);
    setXmlOutputMode(0);
    return true;
}

// ---- settings and ports

Value ZUVXMLPlugIn::valueForKey(const std::string &key) const {
    if (key == "xPathCount") return Value(int64_t(xPathCount_));
    if (key == "xmlInputMode") return Value(int64_t(xmlInputMode_));
    if (key == "xmlOutputMode") return Value(int64_t(xmlOutputMode_));
    if (key == "showXML") return Value(showXML_);
    if (key == "disableGlobalCache") return Value(disableGlobalCache_);
    if (key == "reloadOnModified") return Value(reloadOnModified_);
    if (key == "hideOutputCounts") return Value(hideOutputCounts_);
    return ZUVPlugIn::valueForKey(key);
}

// The count is held to 0 ... 1000 because it decides how many ports are made: -5 becomes 0 and
// 5000 becomes 1000. The input mode is cast to unsigned, so -1 becomes a large number and selects
// the string input like any other value but 0.
void ZUVXMLPlugIn::setValueForKey(const Value &value, const std::string &key) {
    if (key == "xPathCount")
        setXPathCount(uint32_t(std::clamp<int64_t>(value.toInteger(), 0, 1000)));
    else if (key == "xmlInputMode")
        setXmlInputMode(uint32_t(value.toInteger()));
    else if (key == "xmlOutputMode")
        setXmlOutputMode(int32_t(value.toInteger()));
    else if (key == "showXML")
        setShowXML(value.toBool());
    else if (key == "disableGlobalCache")
        setDisableGlobalCache(value.toBool());
    else if (key == "reloadOnModified")
        setReloadOnModified(value.toBool());
    else if (key == "hideOutputCounts")
        setHideOutputCounts(value.toBool());
    else
        ZUVPlugIn::setValueForKey(value, key);
}

// Keys count from 0 and the names shown count from 1: index 0 has the key "result0" and the name
// "Result 1".
std::string ZUVXMLPlugIn::outputKeyForIndex(uint32_t i) {
    return "result" + std::to_string(i);
}
std::string ZUVXMLPlugIn::outputNameForIndex(uint32_t i) {
    return "Result " + std::to_string(i + 1);
}
std::string ZUVXMLPlugIn::outputCountKeyForIndex(uint32_t i) {
    return "resultCount" + std::to_string(i);
}
std::string ZUVXMLPlugIn::outputCountNameForIndex(uint32_t i) {
    return "Result Count " + std::to_string(i + 1);
}
std::string ZUVXMLPlugIn::inputKeyForIndex(uint32_t i) {
    return "xPath" + std::to_string(i);
}
std::string ZUVXMLPlugIn::inputNameForIndex(uint32_t i) {
    return "XPath " + std::to_string(i + 1);
}

void ZUVXMLPlugIn::addPortsForIndex(uint32_t i) {
    // Must agree with valueForXMLNodes, which returns a dictionary in modes 0 and 3 and a string
    // in modes 1 and 2.
    const bool structure = xmlOutputMode_ == 0 || xmlOutputMode_ == 3;
    addOutputPortWithType(structure ? QCPortType::Structure : QCPortType::String, outputKeyForIndex(i),
                          zuvPortAttributes(outputNameForIndex(i)));
    if (!hideOutputCounts_)
        addOutputPortWithType(QCPortType::Index, outputCountKeyForIndex(i),
                              zuvPortAttributes(outputCountNameForIndex(i)));
    addInputPortWithType(QCPortType::String, inputKeyForIndex(i),
                         zuvPortAttributes(inputNameForIndex(i), Value(kDefaultXPath)));
}

// hideOutputCounts_ must still have the value it had when the ports were added, or the count port
// would be missed.
void ZUVXMLPlugIn::removePortsForIndex(uint32_t i) {
    removeOutputPortForKey(outputKeyForIndex(i));
    if (!hideOutputCounts_) removeOutputPortForKey(outputCountKeyForIndex(i));
    removeInputPortForKey(inputKeyForIndex(i));
}

// Touches just the slots that differ, so the other ports stay in place: going from 3 to 5 adds
// slots 3 and 4, going from 5 to 2 removes 2, 3 and 4.
void ZUVXMLPlugIn::setXPathCount(uint32_t count) {
    const uint32_t old = xPathCount_;
    xPathCount_ = count;
    for (uint32_t i = count; i < old; ++i)
        removePortsForIndex(i);
    for (uint32_t i = old; i < count; ++i)
        addPortsForIndex(i);
}

void ZUVXMLPlugIn::setXmlInputMode(uint32_t mode) {
    xmlInputMode_ = mode;
    if (mode != 0) {
        removeInputPortForKey("inputURL");
        removeInputPortForKey("inputUpdate");
        removeOutputPortForKey("outputDone");
        addInputPortWithType(QCPortType::String, "inputXMLString",
                             zuvPortAttributes("XML String", Value(kDefaultXMLString)));
    } else {
        removeInputPortForKey("inputXMLString");
        addInputPortWithType(QCPortType::String, "inputURL",
                             zuvPortAttributes("URL", Value("http://localhost/feed.rss")));
        addInputPortWithType(QCPortType::Boolean, "inputUpdate",
                             zuvPortAttributes("Update Signal", Value(false)));
        addOutputPortWithType(QCPortType::Boolean, "outputDone", zuvPortAttributes("Done Signal"));
    }
}

void ZUVXMLPlugIn::setXmlOutputMode(int32_t mode) {
    if (mode == xmlOutputMode_) return;
    xmlOutputMode_ = mode;
    // The type of a result port depends on the mode, so each slot's ports are made anew.
    for (uint32_t i = 0; i < xPathCount_; ++i) {
        removePortsForIndex(i);
        addPortsForIndex(i);
    }
    // Makes the next execute fill the new ports from the present document, without waiting for a
    // query or the document to change.
    executeAllXPaths_ = true;
}

void ZUVXMLPlugIn::setHideOutputCounts(bool hide) {
    if (hide == hideOutputCounts_) return;
    const uint32_t count = xPathCount_;
    // The slots are removed under the old setting and added back under the new one, because both
    // steps consult hideOutputCounts_ to know whether a count port exists.
    setXPathCount(0);
    hideOutputCounts_ = hide;
    setXPathCount(count);
}

void ZUVXMLPlugIn::setShowXML(bool show) {
    showXML_ = show;
    if (show)
        addOutputPortWithType(QCPortType::String, "outputXML", zuvPortAttributes("XML Document"));
    else
        removeOutputPortForKey("outputXML");
}

void ZUVXMLPlugIn::setDisableGlobalCache(bool disable) {
    disableGlobalCache_ = disable;
    // Registering the present URL again moves the patch between the shared cache and a document of
    // its own. xmlURL() returns a copy, which matters because setXmlURL empties the field first.
    setXmlURL(xmlURL());
}

// ---- registration

std::optional<std::string> ZUVXMLPlugIn::xmlURL() const {
    std::lock_guard lock(mutex_);
    return xmlURL_;
}

ZUVXMLPlugInDocument::Ptr ZUVXMLPlugIn::uncachedDocument() const {
    std::lock_guard lock(mutex_);
    return uncachedDocument_;
}

ZUVXMLRef ZUVXMLPlugIn::xmlDoc() const {
    std::lock_guard lock(mutex_);
    return xmlDoc_;
}

// Leaves the previous document completely before joining the next. Setting the same URL again
// therefore loads it afresh if this patch was its last user, as the cache has dropped the document
// by then.
void ZUVXMLPlugIn::setXmlURL(const std::optional<std::string> &url) {
    std::optional<std::string> previous;
    {
        std::lock_guard lock(mutex_);
        previous = std::exchange(xmlURL_, std::nullopt);
    }
    if (previous) ZUVXMLPlugInCache::sharedCache().unregisterUser(receiver_.get(), *previous);
    if (uncachedDocument()) setUncachedDocument(nullptr);
    if (!url) return;
    {
        std::lock_guard lock(mutex_);
        xmlURL_ = url;
    }
    // mutex_ is free here, because a fresh document calls documentDidLoad before the request
    // returns, and that locks mutex_ through setXMLDoc.
    if (disableGlobalCache_)
        setUncachedDocument(ZUVXMLPlugInDocument::documentWithURL(*url));
    else
        ZUVXMLPlugInCache::sharedCache().requestXMLForURL(*url, receiver_);
}

void ZUVXMLPlugIn::setUncachedDocument(ZUVXMLPlugInDocument::Ptr document) {
    ZUVXMLPlugInDocument::Ptr previous;
    {
        std::lock_guard lock(mutex_);
        // Swapped under the lock, but the users are changed outside it, since addUser can call
        // straight back into this patch.
        previous = std::exchange(uncachedDocument_, document);
    }
    if (previous) previous->removeUser(receiver_.get());
    if (document) document->addUser(receiver_);
}

void ZUVXMLPlugIn::setXMLDoc(ZUVXMLRef xml) {
    // Noted before the move below, which leaves xml empty.
    const bool present = xml != nullptr;
    {
        std::lock_guard lock(mutex_);
        // The same tree again returns here without touching the flags.
        if (xml == xmlDoc_) return;
        xmlDoc_ = std::move(xml);
    }
    xmlDownloaded_ = present;
    executeAllXPaths_ = present;
}

// Runs on the main thread after a load, or on the registering thread for a fresh document. It just
// stores and flags; the queries are left to execute.
void ZUVXMLPlugIn::documentDidLoad(ZUVXMLPlugInDocument &document) {
    setXMLDoc(document.xml());
    // Raised here as well, because setXMLDoc skips it when the tree is the one already held.
    executeAllXPaths_ = true;
    // Lets executionTimeForContext ask for a run although no input has changed.
    xmlUpdated_ = true;
}

// ---- execution

std::optional<std::string>
ZUVXMLPlugIn::documentURLForInput(const std::string &text, const std::optional<std::string> &compositionURL) {
    // A text with a scheme is taken as it is, an absolute path becomes a file URL, and a relative
    // path is put into the composition's folder: "c.xml" beside "/x/y/z.qtz" has its last slash at
    // 4, which leaves "/x/y" and leads to the path "/x/y/c.xml".
    const std::string escaped = replacingAll(text, " ", "%20");
    if (!formsURL(escaped)) return std::nullopt;
    if (escaped.find("://") != std::string::npos) return escaped;
    if (escaped.starts_with("/")) return "file://" + escaped;
    if (!compositionURL) return std::nullopt;
    std::string folder = *compositionURL;
    if (folder.starts_with("file://")) folder.erase(0, 7);
    folder = replacingAll(folder, " ", "%20");
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
    return "file://" + folder + "/" + escaped;
}

// Without a URL just the done signal falls: the registration and the last document stay.
void ZUVXMLPlugIn::downloadXML(const std::optional<std::string> &url) {
    xmlDownloaded_ = false;
    if (!url) return;
    setXmlURL(url);
}

void ZUVXMLPlugIn::inputURLChanged(zuv::QCPlugInContext &context) {
    const std::string text = valueForInputKey("inputURL").toString();
    // An empty text clears the document but keeps the registration, so an update signal can still
    // bring it back.
    if (text.empty()) {
        setXMLDoc(nullptr);
        return;
    }
    const std::string escaped = replacingAll(text, " ", "%20");
    // Tested apart from documentURLForInput, which returns nothing both for a malformed text and
    // for a relative path without a composition file. The first keeps the registration, the second
    // ends it.
    if (!formsURL(escaped)) return downloadXML(std::nullopt);
    // A relative path while the composition has no file unregisters the patch.
    const std::optional<std::string> url = documentURLForInput(text, context.compositionURL());
    if (!url) {
        xmlDownloaded_ = false;
        setXmlURL(std::nullopt);
        return;
    }
    downloadXML(url);
}

// Reloads the registered URL, not the text now at the input. With reloadOnModified_ set, a file
// whose date has not moved on is left alone.
void ZUVXMLPlugIn::updateSignalled() {
    const std::optional<std::string> url = xmlURL();
    if (!url) return;
    if (disableGlobalCache_) {
        const ZUVXMLPlugInDocument::Ptr own = uncachedDocument();
        if (reloadOnModified_ && own && own->matchesURL(*url) && !own->needsReload()) return;
        // A patch with its own document gets a new one in its place; the tree in xmlDoc_ remains
        // in use until that has loaded.
        setUncachedDocument(ZUVXMLPlugInDocument::documentWithURL(*url));
        return;
    }
    ZUVXMLPlugInCache &cache = ZUVXMLPlugInCache::sharedCache();
    const ZUVXMLPlugInDocument::Ptr document = cache.cachedDocumentForURL(*url);
    if (!document || !reloadOnModified_ || document->needsReload()) cache.forceReloadForURL(*url, receiver_);
}

// Takes the first free number for the name, so each name counts by itself: item, item, title
// become "item:0", "item:1" and "title:0". Nodes without a name are filed under "root".
std::string ZUVXMLPlugIn::keyForName(const std::string &given, const Value::Dictionary &dictionary) {
    const std::string name = given.empty() ? "root" : given;
    for (size_t n = 0;; ++n) {
        std::string key = name + ":" + std::to_string(n);
        if (!dictionary.contains(key)) return key;
    }
}

Value ZUVXMLPlugIn::valueForXMLNodes(const std::vector<XMLNodePtr> &nodes, int32_t mode) {
    switch (mode) {
    case 0:
    case 3: {
        Value::Dictionary members;
        for (const XMLNodePtr &node : nodes) {
            // Mode 3 files plain node values under the one name "string", giving "string:0",
            // "string:1" and so on in node order.
            const std::string key = keyForName(mode == 0 ? node->name() : "string", members);
            members[key] = Value(mode == 0 ? node->XMLString() : node->stringValue());
        }
        return Value(std::move(members));
    }
    case 1: {
        // No nodes give an empty string rather than a document with an empty root.
        if (nodes.empty()) return Value("");
        std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?><root>";
        for (const XMLNodePtr &node : nodes)
            text += node->XMLString();
        return Value(text + "</root>");
    }
    case 2: {
        // The values are joined without a separator: "a" and "b" give "ab".
        std::string text;
        for (const XMLNodePtr &node : nodes)
            text += node->stringValue();
        return Value(text);
    }
    default:
        return Value();
    }
}

void ZUVXMLPlugIn::runSlot(zuv::QCPlugInContext &context, const ZUVXMLRef &xml, uint32_t i) {
    const std::string query = valueForInputKey(inputKeyForIndex(i)).toString();
    std::vector<XMLNodePtr> nodes;
    // An empty query counts as one without results, so the slot's outputs are reset instead of
    // keeping the values of the query before.
    if (!query.empty()) {
        std::string error;
        nodes = xml->nodesForXPathFromDocument(query, &error);
        if (!error.empty()) context.logMessage("Error executing XPath: " + error);
    }
    setValueForOutputKey(valueForXMLNodes(nodes, xmlOutputMode_), outputKeyForIndex(i));
    if (!hideOutputCounts_) setValueForOutputKey(Value(int64_t(nodes.size())), outputCountKeyForIndex(i));
}

bool ZUVXMLPlugIn::execute(zuv::QCPlugInContext &context, double, const Value &) {
    if (xmlInputMode_ != 0) {
        if (didValueForInputKeyChange("inputXMLString")) {
            const std::string text = valueForInputKey("inputXMLString").toString();
            zuv::XMLParseLimits limits;
            limits.maxBytes = ZUVXMLPlugInDocument::kMaxDocumentBytes;
            // The parser's message is not asked for; a text that yields no tree clears the
            // document just as an empty one does.
            setXMLDoc(text.empty() ? nullptr : zuv::parseXML(text, nullptr, limits));
        }
    } else if (didValueForInputKeyChange("inputURL")) {
        // A changed URL goes before the update signal: when both change in one run, the signal is
        // not looked at, as the new URL is requested anyway.
        inputURLChanged(context);
    } else if (didValueForInputKeyChange("inputUpdate") && valueForInputKey("inputUpdate").toBool()) {
        // Reached when the signal has changed and is now true, so holding it true does not reload
        // again and again.
        updateSignalled();
    }
    // The document stays alive while the queries run, whatever arrives meanwhile.
    const ZUVXMLRef xml = xmlDoc();
    if (xml) {
        // Cleared before the queries run: a document arriving during the loop raises it again, and
        // the next run repeats all slots on the new tree. Without the flag, just the slots whose
        // query changed are run.
        const bool all = executeAllXPaths_.exchange(false);
        for (uint32_t i = 0; i < xPathCount_; ++i)
            if (all || didValueForInputKeyChange(inputKeyForIndex(i))) runSlot(context, xml, i);
    } else {
        // Without a document the results are emptied and the counts set to 0, so nothing of an
        // earlier document remains at the outputs.
        for (uint32_t i = 0; i < xPathCount_; ++i) {
            setValueForOutputKey(Value(), outputKeyForIndex(i));
            if (!hideOutputCounts_) setValueForOutputKey(Value(int64_t(0)), outputCountKeyForIndex(i));
        }
    }
    if (xmlInputMode_ == 0) setValueForOutputKey(Value(xmlDownloaded_.load()), "outputDone");
    if (showXML_) setValueForOutputKey(xml ? Value(zuv::XMLDocumentString(*xml)) : Value(), "outputXML");
    return true;
}

void ZUVXMLPlugIn::stopExecution(zuv::QCPlugInContext &) {
    // Ends the registration in the cache or with the patch's own document, while the last tree
    // stays in xmlDoc_.
    setXmlURL(std::nullopt);
}

// Returns the given time when there is something to do and kQCPlugInNoExecutionTime otherwise.
double ZUVXMLPlugIn::executionTimeForContext(zuv::QCPlugInContext &, double time, const Value &) {
    for (uint32_t i = 0; i < xPathCount_; ++i)
        if (didValueForInputKeyChange(inputKeyForIndex(i))) return time;
    if (xmlInputMode_ != 0 && didValueForInputKeyChange("inputXMLString")) return time;
    // The order matters: xmlUpdated_ is cleared by being read, and it is read only if neither
    // input has changed. Otherwise it stays raised and asks for a run at a later call.
    if (xmlInputMode_ == 0 && (didValueForInputKeyChange("inputURL") ||
                               didValueForInputKeyChange("inputUpdate") || xmlUpdated_.exchange(false)))
        return time;
    return zuv::kQCPlugInNoExecutionTime;
}
