/*
 * Keeps a weak link between a channel and the daemon that runs its project. A factory method fills
 * in the fields, then spawns a daemon or connects to a remote one; the client's blocks hop to the
 * main thread and end in didLoad or didFailToLoad. Those two let the state leave Loading once and
 * then tell the channel. Loading collects the event ports that sendEventWithName later fires, and
 * the list is shared under a mutex. Later starts and stops go to the client first and change the
 * flags only when it reports back.
 */
#include "server/ZUVAutomatorWorkflow.h"

#include "platform/base/RunLoop.h"
#include "server/ZUVAutomator.h"
#include "server/ZUVAutomatorChannel.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/workflow/ZUVNKOmdalDaemonSpawner.h"
#include "platform/workflow/ZUVNKServer.h"

#include <algorithm>
#include <array>
#include <filesystem>

namespace {
// Input ports with these names are triggers: buildEvents collects them, and they are kept out of
// the configurable inputs.
constexpr std::array<const char *, 4> kEventPortNames{"onMasterEngineChanged", "onSlaveEngineChanged", "onGap",
                                                       "onNodeEvent"};
// Inputs with these names are left out of the configurable list and therefore out of the saved
// values, but sendEventWithName can still set them through its arguments.
constexpr std::array<const char *, 7> kReservedPortNames{"channelName",        "channelCommsPort", "timecode",
                                                          "masterEngineStatus", "slaveEngineStatus", "nodeEvent",
                                                          "nodeXML"};

template <size_t N> bool isOneOf(const std::string &name, const std::array<const char *, N> &names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A missing attribute and one that doesn't start with a number both give 0, and "12x" gives 12, so
// callers can't tell a missing value from a zero.
int32_t integerAttribute(const zuv::XMLNode &element, const char *name) {
    const std::string *text = element.attribute(name);
    return text ? int32_t(std::strtol(text->c_str(), nullptr, 10)) : 0;
}

// Gives 0 when there is no dictionary or no such key; initWithXML later treats a saved 0 as "not
// configured".
int32_t integerProperty(const std::optional<zuv::Value::Dictionary> &properties, const char *key) {
    if (!properties)
        return 0;
    auto found = properties->find(key);
    return found == properties->end() ? 0 : int32_t(found->second.toInteger());
}

// Runs the block on the main thread with the workflow, when it still exists then.
void onMainThread(const std::weak_ptr<ZUVAutomatorWorkflow> &weak,
                  std::function<void(ZUVAutomatorWorkflow &workflow)> block) {
    // The weak pointer is locked only when the block runs, so a queued block doesn't keep a
    // dropped workflow alive, while the locked pointer holds it for the length of the call.
    zuv::RunLoop::main()->performAsync([weak, block = std::move(block)] {
        if (ZUVAutomatorWorkflow::Ptr workflow = weak.lock())
            block(*workflow);
    });
}
} // namespace

// ---- creating ----

ZUVAutomatorWorkflow::Ptr ZUVAutomatorWorkflow::create(ZUVAutomatorChannel *channel,
                                                       std::shared_ptr<ZUVNKDURNIXClient> client, uint32_t flags) {
    // The constructor is private, so make_shared can't be used. The state stays Loading until the
    // caller runs didLoad.
    Ptr workflow(new ZUVAutomatorWorkflow(channel, flags));
    workflow->client_ = std::move(client);
    return workflow;
}

ZUVAutomatorWorkflow::Ptr ZUVAutomatorWorkflow::initWithFile(const std::string &file,
                                                             const std::optional<zuv::Value::Dictionary> &properties,
                                                             ZUVAutomatorChannel *channel, uint32_t flags) {
    Ptr workflow(new ZUVAutomatorWorkflow(channel, flags));
    // Everything spawn reads must be set before it is called. The properties go to the spawner
    // whole; the two numbers are kept here so that encodeToXML can write them.
    workflow->file_ = file;
    workflow->webSocket_ = integerProperty(properties, ZUVNKOmdalDaemonWebSocketPort);
    workflow->maxHeapSize_ = integerProperty(properties, ZUVNKOmdalDaemonMaxHeapSize);
    workflow->spawn(properties, nullptr);
    return workflow;
}

ZUVAutomatorWorkflow::Ptr ZUVAutomatorWorkflow::initWithRemoteHost(const std::string &host, int32_t port,
                                                                   ZUVAutomatorChannel *channel, uint32_t flags) {
    Ptr workflow(new ZUVAutomatorWorkflow(channel, flags));
    workflow->host_ = host;
    workflow->port_ = port;
    workflow->connectRemote(nullptr);
    return workflow;
}

ZUVAutomatorWorkflow::Ptr ZUVAutomatorWorkflow::initWithXML(const zuv::XMLNode &element, ZUVAutomatorChannel *channel) {
    // Without a "flags" attribute the flags are 0, which means a local project whose values are
    // neither restored nor saved.
    Ptr workflow(new ZUVAutomatorWorkflow(channel, uint32_t(integerAttribute(element, "flags"))));
    workflow->file_ = element.attribute("file") ? *element.attribute("file") : "";
    workflow->webSocket_ = integerAttribute(element, "webSocket");
    workflow->maxHeapSize_ = integerAttribute(element, "maxHeapSize");
    workflow->host_ = element.attribute("host") ? *element.attribute("host") : "";
    workflow->port_ = integerAttribute(element, "port");
    // The connected block may run after the caller's element is gone or changed, so it gets its
    // own copy.
    zuv::XMLNodePtr savedValues = element.copy();
    if (workflow->flags_ & Remote) {
        workflow->connectRemote(savedValues);
    } else {
        // Rebuilds the properties initWithFile would have been given. A stored 0 means the
        // property was not set, so it is left out instead of being passed on as a port or heap
        // size of 0.
        zuv::Value::Dictionary properties;
        if (workflow->webSocket_ > 0)
            properties[ZUVNKOmdalDaemonWebSocketPort] = workflow->webSocket_;
        if (workflow->maxHeapSize_ > 0)
            properties[ZUVNKOmdalDaemonMaxHeapSize] = workflow->maxHeapSize_;
        workflow->spawn(properties, savedValues);
    }
    return workflow;
}

void ZUVAutomatorWorkflow::spawn(const std::optional<zuv::Value::Dictionary> &properties, zuv::XMLNodePtr savedValues) {
    // Needs a shared_ptr that already owns the workflow, which is why this runs from the factory
    // methods and not from the constructor. The channel hears of the load before any connection is
    // tried.
    if (channel_)
        channel_->workflowWillLoad(shared_from_this());
    // The automator's own spawner is preferred; a workflow without a channel, or whose channel has
    // no automator, falls back to the process-wide one.
    ZUVNKOmdalDaemonSpawner &spawner = channel_ && channel_->automator()
                                           ? channel_->automator()->omdalDaemons()
                                           : ZUVNKOmdalDaemonSpawner::sharedSpawner();
    client_ = spawner.spawnConnectedDaemonWithProject(file_, properties ? zuv::Value(*properties) : zuv::Value(),
                                                      whenConnected(std::move(savedValues)), whenFailed());
}

void ZUVAutomatorWorkflow::connectRemote(zuv::XMLNodePtr savedValues) {
    if (channel_)
        channel_->workflowWillLoad(shared_from_this());
    client_ = ZUVNKDURNIXClient::initWithContext(ZUVNKContext::sharedContext());
    client_->connectToHost(host_, port_, whenConnected(std::move(savedValues)), whenFailed());
}

ZUVNKDURNIXClient::Connected ZUVAutomatorWorkflow::whenConnected(zuv::XMLNodePtr savedValues) {
    std::weak_ptr<ZUVAutomatorWorkflow> weak = weak_from_this();
    // Decided when the connection is requested, so a later setFlags doesn't change whether the
    // saved values are restored.
    const bool restore = savedValues && (flags_ & ValuesPersistent);
    return [weak, restore, savedValues](const ZUVNKDURNIXClient::Ptr &client) {
        // Runs before didLoad is queued, so a project started by AutoStart begins with its saved
        // inputs.
        if (restore)
            restoreValues(*client, *savedValues);
        onMainThread(weak, [](ZUVAutomatorWorkflow &workflow) { workflow.didLoad(); });
    };
}

ZUVNKDURNIXClient::Failed ZUVAutomatorWorkflow::whenFailed() {
    std::weak_ptr<ZUVAutomatorWorkflow> weak = weak_from_this();
    return [weak](const std::string &reason) {
        onMainThread(weak, [reason](ZUVAutomatorWorkflow &workflow) { workflow.didFailToLoad(reason); });
    };
}

void ZUVAutomatorWorkflow::restoreValues(ZUVNKDURNIXClient &client, const zuv::XMLNode &element) {
    // Saved entries are matched by name. A workflow or port the project no longer has is skipped,
    // and the remaining values are still set.
    for (const zuv::XMLNodePtr &saved : element.elementsForName("workflow")) {
        const std::string *name = saved->attribute("name");
        WorkflowPtr workflow = name ? client.workflowWithName(*name) : nullptr;
        if (!workflow)
            continue;
        for (const zuv::XMLNodePtr &input : saved->elementsForName("inputPort")) {
            const std::string *portName = input->attribute("name");
            PortPtr port = portName ? workflow->portWithName(*portName) : nullptr;
            if (!port)
                continue;
            // Value type 0 is handled as a boolean: exactly "T" becomes true and any other text,
            // "1" or "true" included, becomes false. Other types are handed over as text.
            const std::string text = input->stringValue();
            client.setWorkflow(workflow, port, port->valueType() == 0 ? zuv::Value(text == "T") : zuv::Value(text));
        }
    }
}

// ---- what the workflow is ----

bool ZUVAutomatorWorkflow::isPortEvent(const ZUVNKWorkflowPort &port) { return isOneOf(port.name(), kEventPortNames); }

bool ZUVAutomatorWorkflow::isPortReservedName(const ZUVNKWorkflowPort &port) {
    return isOneOf(port.name(), kReservedPortNames);
}

std::string ZUVAutomatorWorkflow::file() const {
    // The stored path answers while there is no client or the client reports an empty one. The
    // host and port follow the same pattern, with 0 as the unknown port.
    const std::string connected = client_ ? client_->projectFile() : std::string();
    return connected.empty() ? file_ : connected;
}

// Only the last extension goes: "/shows/gap.v2.xml" gives "gap.v2".
std::string ZUVAutomatorWorkflow::name() const { return std::filesystem::path(file()).stem().string(); }

std::string ZUVAutomatorWorkflow::host() const {
    const std::string connected = client_ ? client_->host() : std::string();
    return connected.empty() ? host_ : connected;
}

int32_t ZUVAutomatorWorkflow::port() const {
    const int32_t connected = client_ ? client_->port() : 0;
    return connected ? connected : port_;
}

std::vector<ZUVAutomatorWorkflow::Event> ZUVAutomatorWorkflow::events() const {
    // Returns a copy, so callers can walk the list and call the client without holding the mutex.
    std::lock_guard<std::mutex> lock(eventsMutex_);
    return events_;
}

std::vector<ZUVAutomatorWorkflow::PortPtr> ZUVAutomatorWorkflow::filteredInputPortsForWorkflow(const WorkflowPtr &workflow) {
    std::vector<PortPtr> inputs;
    // The port count isn't asked for; the walk ends at the first index without a port. A null
    // workflow gives an empty list.
    for (int i = 0; workflow; ++i) {
        PortPtr port = workflow->inputPortWithIndex(i);
        if (!port)
            break;
        if (!isPortEvent(*port) && !isPortReservedName(*port) && port->valueType() != 12)
            inputs.push_back(port);
    }
    // Being stable, the sort leaves ports of equal name in index order.
    std::stable_sort(inputs.begin(), inputs.end(), [](const PortPtr &a, const PortPtr &b) { return a->name() < b->name(); });
    return inputs;
}

std::vector<ZUVAutomatorWorkflow::PortPtr> ZUVAutomatorWorkflow::allOutputPorts() const {
    std::vector<PortPtr> outputs;
    WorkflowPtr first = client_ ? client_->workflowWithIndex(0) : nullptr;
    for (int i = 0; first; ++i) {
        PortPtr port = first->outputPortWithIndex(i);
        if (!port)
            break;
        outputs.push_back(port);
    }
    return outputs;
}

zuv::XMLNodePtr ZUVAutomatorWorkflow::encodeToXML() const {
    zuv::XMLNodePtr element = zuv::XMLNode::element("project");
    element->setAttribute("flags", std::to_string(int32_t(flags_.load())));
    // Port, host and file go through the accessors, so a connected client's values are saved in
    // preference to those the workflow was made with.
    element->setAttribute("port", std::to_string(port()));
    element->setAttribute("host", host());
    element->setAttribute("webSocket", std::to_string(webSocket_));
    element->setAttribute("maxHeapSize", std::to_string(maxHeapSize_));
    element->setAttribute("file", file());
    // Without persistent values the element carries attributes only, and restoreValues then finds
    // nothing to set.
    if (!valuesPersistent() || !client_)
        return element;
    for (int w = 0;; ++w) {
        WorkflowPtr workflow = client_->workflowWithIndex(w);
        if (!workflow)
            break;
        zuv::XMLNodePtr saved = zuv::XMLNode::element("workflow");
        saved->setAttribute("name", workflow->name());
        for (const PortPtr &port : filteredInputPortsForWorkflow(workflow)) {
            zuv::XMLNodePtr input = zuv::XMLNode::element("inputPort", port->currentValueAsString());
            input->setAttribute("name", port->name());
            saved->addChild(input);
        }
        element->addChild(saved);
    }
    return element;
}

// ---- running ----

void ZUVAutomatorWorkflow::didLoad() {
    // A second report, or one that comes after a failure, must not register the output ports again
    // or tell the channel twice.
    if (state_ != State::Loading)
        return;
    state_ = State::Loaded;
    std::weak_ptr<ZUVAutomatorWorkflow> weak = weak_from_this();
    // This block reports to the channel directly and bypasses runningStateChanged, since AutoStart
    // is already set here.
    if (autoStart() && client_)
        client_->startProject([weak] {
            onMainThread(weak, [](ZUVAutomatorWorkflow &workflow) {
                if (workflow.channel_)
                    workflow.channel_->workflowDidChangeRunningState(workflow.shared_from_this());
            });
        });
    // Must come before workflowDidLoad, so that the channel can send events from that call on.
    buildEvents();
    WorkflowPtr first = client_ ? client_->workflowWithIndex(0) : nullptr;
    // Without a client the port list is empty, so the client is not dereferenced. The blocks hold
    // the workflow weakly because it owns the client: a strong pointer in a block the client keeps
    // would tie both in a cycle.
    for (const PortPtr &output : allOutputPorts())
        client_->registerWorkflow(first, {output->name()}, [weak](const WorkflowPtr &omWorkflow, const PortPtr &port) {
            onMainThread(weak, [omWorkflow, port](ZUVAutomatorWorkflow &workflow) {
                if (workflow.channel_)
                    workflow.channel_->workflowOmWorkflowOmPortDidChange(workflow.shared_from_this(), omWorkflow, port);
            });
        });
    if (channel_)
        channel_->workflowDidLoad(shared_from_this());
}

void ZUVAutomatorWorkflow::didFailToLoad(const std::string &reason) {
    // Only a load in progress can fail; an error reported once the workflow is Loaded leaves it
    // so.
    if (state_ != State::Loading)
        return;
    state_ = State::Failed;
    ZUVCSLogLevel(kZUVLogError, "Workflow %s could not be loaded: %s", name().c_str(), reason.c_str());
    if (channel_)
        channel_->workflowDidFailToLoad(shared_from_this());
}

void ZUVAutomatorWorkflow::runningStateChanged(bool started) {
    // A persistent local workflow remembers whether it ran last, so the saved configuration
    // restarts it or leaves it stopped. With the standard flags 662, a start gives 663 and a stop
    // 662 again. Remote and non-persistent workflows keep their flags.
    if ((flags_ & (Persistent | Remote)) == Persistent)
        flags_ = started ? (flags_ | AutoStart) : (flags_ & ~uint32_t(AutoStart));
    if (channel_)
        channel_->workflowDidChangeRunningState(shared_from_this());
}

void ZUVAutomatorWorkflow::start() { setProjectRunning(true); }

void ZUVAutomatorWorkflow::stop() { setProjectRunning(false); }

void ZUVAutomatorWorkflow::setProjectRunning(bool running) {
    if (!client_)
        return;
    std::weak_ptr<ZUVAutomatorWorkflow> weak = weak_from_this();
    // The flags and the channel are updated only once the client reports completion, not when the
    // request is made.
    auto done = [weak, running] {
        onMainThread(weak, [running](ZUVAutomatorWorkflow &workflow) { workflow.runningStateChanged(running); });
    };
    if (running)
        client_->startProject(done);
    else
        client_->stopProject(done);
}

void ZUVAutomatorWorkflow::quit() {
    if (!client_)
        return;
    // Saving needs the connection, so it has to precede both quit and disconnect.
    if (saveOnExit())
        client_->save();
    if (quitOnExit())
        client_->quit();
    else
        client_->disconnect();
}

void ZUVAutomatorWorkflow::buildEvents() {
    std::vector<Event> events;
    for (int w = 0; client_; ++w) {
        WorkflowPtr workflow = client_->workflowWithIndex(w);
        if (!workflow)
            break;
        for (int p = 0;; ++p) {
            PortPtr port = workflow->inputPortWithIndex(p);
            if (!port)
                break;
            // A port with an event name but another value type is ignored. One name may occur in
            // several workflows, and each occurrence gets its own entry.
            if ((port->valueType() == 12 || port->valueType() == 0) && isPortEvent(*port))
                events.push_back({port->name(), workflow, port});
        }
    }
    // The list is built unlocked and swapped in whole, so the mutex isn't held during client calls
    // and readers see either the old list or the new one.
    std::lock_guard<std::mutex> lock(eventsMutex_);
    events_ = std::move(events);
}

void ZUVAutomatorWorkflow::sendEventWithName(const std::string &name, const zuv::Value::Dictionary &arguments) {
    if (!client_)
        return;
    for (const Event &event : events()) {
        if (event.name != name)
            continue;
        for (const auto &[inputName, value] : arguments) {
            // Arguments are looked up per workflow: one that a workflow has no port for is skipped
            // there and may still apply to the next entry.
            PortPtr input = event.workflow->portWithName(inputName);
            if (input && input->portType() == 0)
                client_->setWorkflow(event.workflow, input, value);
        }
        // Fired after the inputs are set, so the workflow runs with this event's values. If two
        // workflows have "onGap", both are set and fired in turn.
        client_->triggerWorkflow(event.workflow, event.port->name());
    }
}
