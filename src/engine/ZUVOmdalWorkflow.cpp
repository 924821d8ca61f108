/*
 * Ties a workflow file to the daemon client that runs it and passes attribute values on to its
 * ports. initWithFile() spawns the daemon; its callbacks lead to projectDidStart(), which settles
 * the first attributes and sends them. From then on callers store attributes and call
 * updateInputPorts(), or use startPlayingWithAttributes(), which does both. The daemon's callbacks
 * and the callers share the path, the attributes and the client under mutex_, which is released
 * before the client is called.
 */
#include "engine/ZUVOmdalWorkflow.h"

#include "platform/base/RunLoop.h"
#include "core/cs/ZUVCSLog.h"
#include "engine/ZUVVantorTrack.h"

#include <filesystem>

ZUVOmdalWorkflow::Ptr ZUVOmdalWorkflow::initWithFile(const std::string &file,
                                                     std::optional<ZUVAttributeDictionary> defaultAttributes,
                                                     ZUVNKOmdalDaemonSpawner &spawner) {
    // The constructor is private, so std::make_shared cannot reach it.
    Ptr workflow(new ZUVOmdalWorkflow());
    workflow->resourcePath_ = file;
    // The callbacks hold a weak pointer, so a start still pending does not keep the workflow
    // alive; once it is gone, lock() gives null and the start does nothing.
    const std::weak_ptr<ZUVOmdalWorkflow> weak = workflow;
    std::shared_ptr<ZUVNKDURNIXDaemonClient> client = spawner.spawnConnectedDaemonWithProject(
        file, zuv::Value(), [weak, defaults = std::move(defaultAttributes)](const ZUVNKOmdalDaemonSpawner::ClientPtr &connected) {
            connected->startProject([weak, defaults] {
                if (const Ptr strong = weak.lock()) strong->projectDidStart(defaults);
            });
        });
    std::lock_guard<std::mutex> lock(workflow->mutex_);
    workflow->client_ = std::move(client);
    return workflow;
}

ZUVOmdalWorkflow::~ZUVOmdalWorkflow() = default;

// Attributes the item gave before the daemon ran are sent now.
void ZUVOmdalWorkflow::projectDidStart(const std::optional<ZUVAttributeDictionary> &defaults) {
    // Decided under the lock but acted on after it: updateInputPorts() takes the same
    // non-recursive mutex through name(), client() and attributes(), and would deadlock inside the
    // block.
    bool send;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Attributes set before the project started win over the defaults, which fill in only when
        // there are none.
        if (defaults && attributes_.empty()) attributes_ = *defaults;
        send = !attributes_.empty();
    }
    // Runs on the client's thread: the ports are set before anyone told the
    // project runs can trigger it, so its first event sees them.
    if (send) updateInputPorts();
    projectStarted_ = true;
}

std::string ZUVOmdalWorkflow::name() const {
    return std::filesystem::path(resourcePath()).stem().string();
}

void ZUVOmdalWorkflow::startPlayingOnTrack(const ZUVVantorTrack &track) { startPlayingWithAttributes(track.allAttributes()); }

void ZUVOmdalWorkflow::startPlayingWithAttributes(ZUVAttributeDictionary attributes) {
    setAttributes(std::move(attributes));
    updateInputPorts();
}

void ZUVOmdalWorkflow::updateInputPorts() {
    ZUVCSLog("Workflow %s will update input ports", name().c_str());
    const std::shared_ptr<ZUVNKDURNIXDaemonClient> client = this->client();
    const ZUVNKDURNIXDaemonClient::WorkflowPtr workflow = client ? client->workflowWithIndex(0) : nullptr;
    if (!workflow) return;
    // A copy, so that mutex_ is not held during the calls to the daemon below.
    const ZUVAttributeDictionary attributes = this->attributes();
    // The index counts output ports too, so a key follows the port's position: with an input, an
    // output and an input, the keys read are "ocp0" and "ocp2".
    for (int index = 0;; ++index) {
        const ZUVNKWorkflow::PortPtr port = workflow->portWithIndex(index);
        if (!port) break;
        if (port->portType() != 0) continue;
        const auto found = attributes.find(inputPortKey(index));
        // A missing or null attribute leaves the port with the value it has.
        if (found == attributes.end() || !found->second) continue;
        const ZUVProjectAttribute &attribute = *found->second;
        zuv::Value value;
        switch (port->valueType()) {
        case 0: value = zuv::Value(attribute.boolValue()); break;
        case 1:
        case 2: value = zuv::Value(int64_t(attribute.integerValue())); break;
        case 4: value = zuv::Value(attribute.doubleValue()); break;
        case 5: value = zuv::Value(attribute.stringValue().value_or("")); break;
        // This continues the port loop, so a port of another value type, such as 3, is sent
        // nothing.
        default: continue;
        }
        client->setWorkflow(workflow, port, value);
    }
}

void ZUVOmdalWorkflow::trigger(bool start) {
    ZUVCSLog("Workflow %s %s", name().c_str(), start ? "started" : "stopped");
    const std::shared_ptr<ZUVNKDURNIXDaemonClient> client = this->client();
    if (!client) return;
    if (const ZUVNKDURNIXDaemonClient::WorkflowPtr workflow = client->workflowWithIndex(0))
        client->triggerWorkflow(workflow, start ? "eventStart" : "eventEnd");
}

void ZUVOmdalWorkflow::cleanUp() {
    std::shared_ptr<ZUVNKDURNIXDaemonClient> client;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        resourcePath_.clear();
        attributes_.clear();
        // Moving the client out makes a second call find null and return, and lets quit() run
        // without the lock.
        client = std::move(client_);
    }
    if (!client) return;
    // The lambda owns a reference, so the client lives until the main loop gets to it, even if the
    // workflow is destroyed first.
    if (zuv::RunLoop::isMainThread()) client->quit();
    else zuv::RunLoop::main()->performAsync([client] { client->quit(); });
}

std::string ZUVOmdalWorkflow::resourcePath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return resourcePath_;
}

ZUVAttributeDictionary ZUVOmdalWorkflow::attributes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return attributes_;
}

void ZUVOmdalWorkflow::setAttributes(ZUVAttributeDictionary attributes) {
    std::lock_guard<std::mutex> lock(mutex_);
    attributes_ = std::move(attributes);
}

// Only stores the value: the port receives it at the next updateInputPorts().
void ZUVOmdalWorkflow::setAttributeForKey(const std::string &key, ZUVProjectAttribute::Ptr attribute) {
    std::lock_guard<std::mutex> lock(mutex_);
    attributes_[key] = std::move(attribute);
}

std::shared_ptr<ZUVNKDURNIXDaemonClient> ZUVOmdalWorkflow::client() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return client_;
}
