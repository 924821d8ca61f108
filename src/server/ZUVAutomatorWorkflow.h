// ZUVAutomatorWorkflow: one workflow of a channel, a project run by a workflow
// daemon, reached through the framework's daemon client. It collects the
// project's event ports, sends the channel's events to them, watches the
// project's output ports for the channel and saves itself as a "project"
// element of the channel configuration.
//
// The client's blocks run on the client's own thread; what they tell the
// channel is handed to the main run loop.
#pragma once

#include "ZUVNKDURNIXDaemonClient.h"
#include "ZUVValue.h"
#include "zuv_export.h"

#include <atomic>
#include <cstdint>
#include <memory>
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

    // One event port of the project: its name, the workflow that has it, the port.
    struct Event {
        std::string name;
        WorkflowPtr workflow;
        PortPtr port;
    };

    // A workflow around a client that is connected already (didLoad is the caller's).
    static Ptr create(ZUVAutomatorChannel *channel, std::shared_ptr<ZUVNKDURNIXClient> client, uint32_t flags);

    ZUVAutomatorChannel *channel() const { return channel_; }
    const std::shared_ptr<ZUVNKDURNIXClient> &client() const { return client_; }
    // Built when the project has loaded.
    std::vector<Event> events() const;
    int32_t webSocket() const { return webSocket_; }
    int32_t maxHeapSize() const { return maxHeapSize_; }
    uint32_t flags() const { return flags_; }
    void setFlags(uint32_t flags) { flags_ = flags; }

    // The project is loaded in the daemon: collects the event ports and tells the channel.
    void didLoad();
    // For every event port of that name, in list order: the arguments that
    // name an input of the port's workflow are set in the daemon, then the
    // port is fired. A name no entry has does nothing.
    void sendEventWithName(const std::string &name, const zuv::Value::Dictionary &arguments);

    static bool isPortEvent(const ZUVNKWorkflowPort &port);
    static bool isPortReservedName(const ZUVNKWorkflowPort &port);

  private:
    ZUVAutomatorWorkflow(ZUVAutomatorChannel *channel, uint32_t flags) : channel_(channel), flags_(flags) {}
    void buildEvents();

    ZUVAutomatorChannel *channel_;
    std::shared_ptr<ZUVNKDURNIXClient> client_;
    mutable std::mutex eventsMutex_;
    std::vector<Event> events_;
    int32_t webSocket_ = 0, maxHeapSize_ = 0;
    std::atomic<uint32_t> flags_;
};
