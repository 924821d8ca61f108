/*
 * Runs one recording item through two independent sequences that meet in onStart(). One goes from
 * connect() over the client's lock, the presets and the naming convention to a file name, which
 * sets configured_; the other is trigger(true), which sets shouldStart_. Whichever ends last
 * passes the test in onStart(), and started_ bars a second pass until cleanUp(). State shared by
 * the threads is copied under mutex_, and the lock is dropped before the client or another locking
 * method is called, as std::mutex is not recursive.
 */
#include "engine/ZUVEmvarRecorder.h"

#include "platform/base/RunLoop.h"
#include "core/cs/ZUVCSLog.h"
#include "network/ZUVNetworkStream.h"

namespace {

constexpr uint32_t kPresetID = 1; // the presets are loaded with the ID YES

ZUVProjectAttribute::Ptr lookUp(const ZUVAttributeDictionary &attributes, const char *key) {
    const auto found = attributes.find(key);
    return found == attributes.end() ? nullptr : found->second;
}

} // namespace

ZUVEmvarRecorder::Ptr ZUVEmvarRecorder::initWithAttributes(const ZUVAttributeDictionary &attributes) {
    // A copy of its own: the item's attributes change on other threads.
    ZUVAttributeDictionary copy;
    // Null attributes are dropped, so a null from lookUp() means the item has no such attribute.
    // The finished dictionary is const in the recorder and is therefore read without the lock.
    for (const auto &[key, attribute] : attributes)
        if (attribute) copy.emplace(key, attribute->copy());
    // The object must belong to a shared_ptr from the start, since connect() and cleanUp() call
    // shared_from_this().
    return Ptr(new ZUVEmvarRecorder(std::move(copy)));
}

ZUVEmvarRecorder::Ptr ZUVEmvarRecorder::initWithElement() { return Ptr(new ZUVEmvarRecorder(ZUVAttributeDictionary())); }

ZUVEmvarRecorder::~ZUVEmvarRecorder() = default;

// Takes no lock, so that it can be called with mutex_ held.
std::string ZUVEmvarRecorder::attributeText(const ZUVProjectAttribute::Ptr &attribute) const {
    return attribute ? attribute->stringValue().value_or("") : std::string();
}

// Locks mutex_ itself and must not be called with it held. Before connect() and after cleanUp()
// the result is ":0".
std::string ZUVEmvarRecorder::engineDescription() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return attributeText(engineIP_) + ":" + std::to_string(enginePort_ ? enginePort_->integerValue() : 0);
}

void ZUVEmvarRecorder::connect() {
    static const struct {
        const char *key;
        const char *missing;
    } kRequired[] = {
        {"zuvEMType", "emvar event invalid, missing event type"},
        {"zuvEMIP", "emvar event invalid, missing engine IP"},
        {"zuvEMPort", "emvar event invalid, missing engine port"},
        {"zuvEMNamingConvention", "emvar event invalid, missing naming convention"},
        {"zuvEMDestinationPreset", "emvar event invalid, missing destination preset"},
        {"zuvEMCapturePreset", "emvar event invalid, missing capture preset"},
    };
    // The indexes follow the order of kRequired and are used again below, so the two must change
    // together. The fields are set only once all six are found; a missing one leaves the recorder
    // as it was.
    ZUVProjectAttribute::Ptr found[std::size(kRequired)];
    for (size_t i = 0; i < std::size(kRequired); ++i) {
        found[i] = lookUp(attributes_, kRequired[i].key);
        if (!found[i]) {
            ZUVCSLog("%s", kRequired[i].missing);
            return;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // connecting_ covers the time until the main thread has created the client. client_ stays
        // set after a refused connection too, so connecting anew takes a cleanUp() first.
        if (client_ || connecting_) return;
        connecting_ = true;
        eventType_ = found[0];
        engineIP_ = found[1];
        enginePort_ = found[2];
        namingConvention_ = found[3];
        destinationPreset_ = found[4];
        capturePreset_ = found[5];
    }
    const Ptr self = shared_from_this();
    if (zuv::RunLoop::isMainThread()) connectOnMainThread();
    else zuv::RunLoop::main()->performAsync([self] { self->connectOnMainThread(); });
}

void ZUVEmvarRecorder::connectOnMainThread() {
    ZUVEmvarClient::Ptr client;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // connecting_ still being set also guarantees that enginePort_ is not null, because
        // cleanUp() clears both under the same lock.
        if (!connecting_) return; // cleaned up meanwhile
        connecting_ = false;
        client = ZUVEmvarClient::clientWithName(ZUVNetworkStream::appID().value_or(""), attributeText(engineIP_),
                                                uint16_t(enginePort_->integerValue()));
        client_ = client;
    }
    ZUVCSLog("emvar event connecting to %s", engineDescription().c_str());
    // A strong pointer in the callback would keep the recorder alive for as long as the client
    // holds the callback, while the recorder holds the client.
    const std::weak_ptr<ZUVEmvarRecorder> weak = weak_from_this();
    client->connect([weak](int status) {
        if (const Ptr self = weak.lock()) self->connectionStatus(status);
    });
}

void ZUVEmvarRecorder::connectionStatus(int status) {
    if (status == ZUVEmvarClient::kStatusOccupied) {
        ZUVCSLog("Could not connect to emvar engine %s, channel occupied", engineDescription().c_str());
        return;
    }
    if (status != ZUVEmvarClient::kStatusLocked) {
        ZUVCSLog("Could not connect to emvar engine %s", engineDescription().c_str());
        return;
    }
    ZUVEmvarClient::Ptr client;
    uint32_t type;
    std::string capture, destination, convention;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!client_ || !eventType_) return;
        client = client_;
        type = eventType_->indexValue();
        capture = attributeText(capturePreset_);
        destination = attributeText(destinationPreset_);
        convention = attributeText(namingConvention_);
        // A stop item needs no presets or file name, so the lock on the channel completes its
        // configuration. onStart() sends nothing for it; its request goes out with trigger(false).
        if (type == kStopRecording) configured_ = true;
    }
    if (type == kStopRecording) {
        onStart();
        return;
    }
    if (type != kStartRecording && type != kTimedRecording) return;
    client->requestLoadCapturePreset(capture, kPresetID);
    client->requestLoadDestinationPreset(destination, kPresetID);
    const std::weak_ptr<ZUVEmvarRecorder> weak = weak_from_this();
    client->requestLoadNamingConvention(convention, [weak](const ZUVNamingConvention::Ptr &loaded) {
        if (const Ptr self = weak.lock()) self->namingConventionReceived(loaded);
    });
}

void ZUVEmvarRecorder::namingConventionReceived(const ZUVNamingConvention::Ptr &convention) {
    ZUVEmvarClient::Ptr client;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Drops a reply that comes after cleanUp() or after configuration, a null convention, and
        // one whose name is not the one requested.
        if (configured_ || !client_ || !convention || convention->name() != attributeText(namingConvention_)) return;
        client = client_;
    }
    // An entry takes the value of the attribute whose key equals its object name; entries without
    // such an attribute keep their value.
    for (const ZUVNamingConventionEntry::Ptr &entry : convention->entries())
        if (const ZUVProjectAttribute::Ptr attribute = entry ? lookUp(attributes_, entry->objectName().c_str()) : nullptr)
            entry->setCurrentValue(attributeText(attribute));
    const std::weak_ptr<ZUVEmvarRecorder> weak = weak_from_this();
    client->requestUpdateNamingConvention(*convention, false, [weak](const std::string &filename) {
        if (const Ptr self = weak.lock()) self->filenameReceived(filename);
    });
}

void ZUVEmvarRecorder::filenameReceived(const std::string &filename) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (configured_ || !client_) return;
        // Name and flag change under one lock, so onStart() cannot see configured_ set while the
        // name is still absent.
        filename_ = filename;
        configured_ = true;
    }
    ZUVCSLog("emvar event is fully configured with file: %s", filename.c_str());
    onStart();
}

void ZUVEmvarRecorder::trigger(bool start) {
    if (start) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            shouldStart_ = true;
        }
        onStart();
        return;
    }
    uint32_t type;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!shouldStart_ || !configured_) return;
        type = eventType_ ? eventType_->indexValue() : kStartRecording;
    }
    ZUVCSLog("emvar event stopping");
    // A plain start item (type 0) sends no stop, so its end leaves the recording running; a timed
    // item (type 2) sends both requests.
    if (type != kStopRecording && type != kTimedRecording) return;
    performOnMain([](ZUVEmvarClient &client) {
        client.requestStopRecordingWithMetadata({{"ZUVEmvarAlternativeStopTimecodeActive", zuv::Value(false)},
                                                 {"ZUVEmvarAlternativeStopTimecodeFrames", zuv::Value(int64_t(0))}});
    });
}

void ZUVEmvarRecorder::onStart() {
    uint32_t type;
    std::string filename;
    {
        // The test and the set together: the output stage's trigger and the
        // ingest application's reply may both get here at once.
        std::lock_guard<std::mutex> lock(mutex_);
        if (!shouldStart_ || !configured_ || started_) return;
        started_ = true;
        type = eventType_ ? eventType_->indexValue() : kStartRecording;
        // The request may run later on the main thread, when cleanUp() may have emptied filename_,
        // so it carries a copy.
        filename = filename_;
    }
    ZUVCSLog("emvar event starting");
    if (type != kStartRecording && type != kTimedRecording) return;
    performOnMain([filename](ZUVEmvarClient &client) {
        client.requestStartRecordingWithFilename(
            filename, {{"ZUVEmvarEngineAlternativeStartTimecodeActive", zuv::Value(false)},
                       {"ZUVEmvarAlternativeStartTimecodeFrames", zuv::Value(int64_t(0))}});
    });
}

// Requests are dropped once cleanUp() has taken the client. A posted one holds its own reference,
// so the client outlives the wait.
void ZUVEmvarRecorder::performOnMain(std::function<void(ZUVEmvarClient &client)> request) {
    ZUVEmvarClient::Ptr client;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        client = client_;
    }
    if (!client) return;
    if (zuv::RunLoop::isMainThread()) request(*client);
    else zuv::RunLoop::main()->performAsync([client, request = std::move(request)] { request(*client); });
}

void ZUVEmvarRecorder::cleanUp() {
    ZUVEmvarClient::Ptr client;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Taking the client out under the lock makes late replies stop at their client_ checks,
        // and a second cleanUp() return early. Clearing connecting_ does the same for a connection
        // still waiting for the main thread.
        client = std::move(client_);
        client_.reset();
        connecting_ = false;
        eventType_ = engineIP_ = enginePort_ = namingConvention_ = destinationPreset_ = capturePreset_ = nullptr;
        filename_.clear();
        shouldStart_ = configured_ = started_ = false;
    }
    if (!client) return;
    // The recorder and the client stay until the ingest application has confirmed the unlock.
    const Ptr self = shared_from_this();
    auto disconnect = [self, client] {
        // The callback is empty on purpose: its captures hold both objects until the client lets
        // go of it.
        client->disconnect([self, client] {});
    };
    if (zuv::RunLoop::isMainThread()) disconnect();
    else zuv::RunLoop::main()->performAsync(std::move(disconnect));
}

// Empty until the file name has arrived and again after cleanUp(); a stop item never gets one.
std::string ZUVEmvarRecorder::filename() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return filename_;
}

bool ZUVEmvarRecorder::shouldStart() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shouldStart_;
}

bool ZUVEmvarRecorder::configured() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return configured_;
}

bool ZUVEmvarRecorder::started() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
}
