// ZUVAutomatorWorkflow: one workflow of a channel, a project run by a workflow
// daemon, reached through the framework's daemon client. The daemon is either
// spawned for a project file or already running at a host and port. The
// workflow loads, starts, stops and quits the project, collects its event
// ports, sends the channel's events to them, watches the project's output
// ports for the channel and saves itself as a "project" element of the
// channel configuration.
//
// A workflow belongs to the main thread. The client's blocks run on the
// client's own thread; what they tell the workflow is handed to the main run
// loop, and a workflow that is gone by then is told nothing.
#pragma once

#include "platform/workflow/ZUVNKDURNIXDaemonClient.h"
#include "platform/base/ZUVValue.h"
#include "platform/base/ZUVXMLDocument.h"
#include "platform/base/zuv_export.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class ZUVAutomatorChannel;

class ZUV_EXPORT ZUVAutomatorWorkflow : public std::enable_shared_from_this<ZUVAutomatorWorkflow> {
  public:
    using Ptr = std::shared_ptr<ZUVAutomatorWorkflow>;
    using WorkflowPtr = ZUVNKDURNIXClient::WorkflowPtr;
    using PortPtr = ZUVNKDURNIXClient::PortPtr;

    enum Flags : uint32_t {
        AutoStart = 0x001,
        ConfigureOnStart = 0x002,
        Persistent = 0x004,
        Deletable = 0x008,
        Editable = 0x010,
        SaveOnExit = 0x020,
        QuitOnExit = 0x080,
        Remote = 0x100,
        ValuesPersistent = 0x200,
    };
    // The flags of the standard workflows: configure on start, persistent,
    // editable, quit on exit, values persistent.
    static constexpr uint32_t kStandardFlags = 662;

    // One event port of the project: its name, the workflow that has it, the port.
    struct Event {
        std::string name;
        WorkflowPtr workflow;
        PortPtr port;
    };
    enum class State { Loading, Loaded, Failed };

    // A workflow whose daemon the channel server's spawner starts for the
    // project file; properties may hold ZUVNKOmdalDaemonWebSocketPort and
    // ZUVNKOmdalDaemonMaxHeapSize.
    static Ptr initWithFile(const std::string &file, const std::optional<zuv::Value::Dictionary> &properties,
                            ZUVAutomatorChannel *channel, uint32_t flags);
    // A workflow of a daemon that runs at the host and port.
    static Ptr initWithRemoteHost(const std::string &host, int32_t port, ZUVAutomatorChannel *channel, uint32_t flags);
    // A workflow saved in the channel configuration (a "project" element);
    // its saved input values are set before it counts as loaded.
    static Ptr initWithXML(const zuv::XMLNode &element, ZUVAutomatorChannel *channel);
    // A workflow around a client that is connected already (didLoad is the caller's).
    static Ptr create(ZUVAutomatorChannel *channel, std::shared_ptr<ZUVNKDURNIXClient> client, uint32_t flags);

    ZUVAutomatorChannel *channel() const { return channel_; }
    // The channel lets go of the workflow: it tells the channel nothing more.
    void detachFromChannel() { channel_ = nullptr; }
    const std::shared_ptr<ZUVNKDURNIXClient> &client() const { return client_; }
    // Built when the project has loaded.
    std::vector<Event> events() const;
    int32_t webSocket() const { return webSocket_; }
    int32_t maxHeapSize() const { return maxHeapSize_; }
    uint32_t flags() const { return flags_; }
    void setFlags(uint32_t flags) { flags_ = flags; }
    bool autoStart() const { return flags_ & AutoStart; }
    bool configureOnStart() const { return flags_ & ConfigureOnStart; }
    bool persistent() const { return flags_ & Persistent; }
    bool deletable() const { return flags_ & Deletable; }
    bool editable() const { return flags_ & Editable; }
    bool saveOnExit() const { return flags_ & SaveOnExit; }
    bool quitOnExit() const { return flags_ & QuitOnExit; }
    bool valuesPersistent() const { return flags_ & ValuesPersistent; }
    State state() const { return state_; }

    // The project file's name without folder and extension.
    std::string name() const;
    // The project file, the daemon's host and port (as asked for until the client is connected).
    std::string file() const;
    std::string host() const;
    int32_t port() const;
    bool isRunning() const { return client_ && client_->running(); }

    // The "project" element of the channel configuration.
    zuv::XMLNodePtr encodeToXML() const;
    void start();
    void stop();
    // Saves first with saveOnExit; quits the daemon with quitOnExit, else only disconnects.
    void quit();
    // The daemon is connected: starts the project with autoStart, collects
    // the event ports, watches the output ports and tells the channel.
    void didLoad();
    // For every event port of that name, in list order: the arguments that
    // name an input of the port's workflow are set in the daemon, then the
    // port is fired. A name no entry has does nothing.
    void sendEventWithName(const std::string &name, const zuv::Value::Dictionary &arguments);
    // The workflow's inputs that a user configures (no event ports, reserved
    // names or value type 12), sorted by name.
    static std::vector<PortPtr> filteredInputPortsForWorkflow(const WorkflowPtr &workflow);
    // The output ports of the project's first workflow, in index order.
    std::vector<PortPtr> allOutputPorts() const;

    static bool isPortEvent(const ZUVNKWorkflowPort &port);
    static bool isPortReservedName(const ZUVNKWorkflowPort &port);

  private:
    ZUVAutomatorWorkflow(ZUVAutomatorChannel *channel, uint32_t flags) : channel_(channel), flags_(flags) {}
    void spawn(const std::optional<zuv::Value::Dictionary> &properties, zuv::XMLNodePtr savedValues);
    void connectRemote(zuv::XMLNodePtr savedValues);
    // The client's blocks: what they report reaches the workflow on the main thread.
    ZUVNKDURNIXClient::Connected whenConnected(zuv::XMLNodePtr savedValues);
    ZUVNKDURNIXClient::Failed whenFailed();
    static void restoreValues(ZUVNKDURNIXClient &client, const zuv::XMLNode &element);
    void didFailToLoad(const std::string &reason);
    void setProjectRunning(bool running);
    void runningStateChanged(bool started);
    void buildEvents();

    ZUVAutomatorChannel *channel_;
    std::shared_ptr<ZUVNKDURNIXClient> client_;
    mutable std::mutex eventsMutex_;
    std::vector<Event> events_;
    int32_t webSocket_ = 0, maxHeapSize_ = 0;
    std::atomic<uint32_t> flags_;
    State state_ = State::Loading;
    // What the workflow was made with; the client's own values win once connected.
    std::string file_, host_;
    int32_t port_ = 0;
};
