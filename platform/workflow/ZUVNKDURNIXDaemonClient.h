// The workflow daemon client of the outside networking framework: what the
// schedule model and the channel server rely on of a running workflow
// project. A client is connected to one daemon; the project's workflows and
// their ports are read from it once connected, and their values follow the
// daemon.
#pragma once

#include "platform/workflow/ZUVNKOmdalDaemonSpawner.h"
#include "platform/base/ZUVValue.h"
#include "platform/base/zuv_export.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ZUV_EXPORT ZUVNKWorkflowPort {
  public:
    ZUVNKWorkflowPort() = default;
    ZUVNKWorkflowPort(std::string name, int portType, int valueType, zuv::Value value = {})
        : name_(std::move(name)), portType_(portType), valueType_(valueType), value_(std::move(value)) {}
    virtual ~ZUVNKWorkflowPort() = default;
    // 0 marks an input port, 1 an output port.
    virtual int portType() const { return portType_; }
    // The kind of value: 0 bool, 1 and 2 integer, 4 double, 5 string, 12
    // trigger (a port that carries no value); others are the daemon's own.
    virtual int valueType() const { return valueType_; }
    virtual std::string name() const { return name_; }
    // The port's current value in each form.
    virtual bool boolValue() const { return value().toBool(); }
    virtual int32_t intValue() const { return int32_t(value().toInteger()); }
    virtual double doubleValue() const { return value().toReal(); }
    virtual std::string stringValue() const;
    // The value as text: "T"/"F" for booleans, numbers in decimal.
    std::string currentValueAsString() const { return stringValue(); }
    // The local copy of the value (the daemon is told through the client).
    zuv::Value value() const;
    void setValue(zuv::Value value);

    // ---- the value as a composition input takes it (workflow ports of compositions) ----
    // The current value in the form of its value type: a boolean, an
    // integer, a real or a text; none for the daemon's own kinds.
    virtual zuv::Value currentValue() const {
        switch (valueType()) {
        case 0: return zuv::Value(boolValue());
        case 1:
        case 2: return zuv::Value(int64_t(intValue()));
        case 4: return zuv::Value(doubleValue());
        case 5: return zuv::Value(stringValue());
        default: return zuv::Value();
        }
    }

  private:
    std::string name_;
    int portType_ = 0, valueType_ = 0;
    mutable std::mutex mutex_; // the value changes on the client's thread
    zuv::Value value_;
};

class ZUV_EXPORT ZUVNKWorkflow {
  public:
    using PortPtr = std::shared_ptr<ZUVNKWorkflowPort>;
    ZUVNKWorkflow() = default;
    ZUVNKWorkflow(std::string name, std::vector<PortPtr> inputs, std::vector<PortPtr> outputs)
        : name_(std::move(name)), inputs_(std::move(inputs)), outputs_(std::move(outputs)) {}
    virtual ~ZUVNKWorkflow() = default;
    virtual std::string name() const { return name_; }
    // The port at the index, inputs first, or null past the last one.
    virtual PortPtr portWithIndex(int index);
    PortPtr inputPortWithIndex(int index) const;
    PortPtr outputPortWithIndex(int index) const;
    PortPtr portWithName(const std::string &name) const;

  private:
    std::string name_;
    std::vector<PortPtr> inputs_, outputs_;
};

class ZUVNKContext;

// A client speaks to its daemon over one TCP connection in JSON lines: the
// client's requests carry an "id" that the daemon's answer repeats; the
// daemon also sends {"update": {"workflow", "port", "value"}} for the output
// ports a client registered for. Answers and updates are handled on the
// client's own thread ("ZUVNKDURNIXClient"), which also runs every block the
// client is given; the calls themselves may come from any thread.
class ZUV_EXPORT ZUVNKDURNIXDaemonClient : public std::enable_shared_from_this<ZUVNKDURNIXDaemonClient> {
  public:
    using Ptr = std::shared_ptr<ZUVNKDURNIXDaemonClient>;
    using WorkflowPtr = std::shared_ptr<ZUVNKWorkflow>;
    using PortPtr = std::shared_ptr<ZUVNKWorkflowPort>;
    using Connected = std::function<void(const Ptr &client)>;
    using Failed = std::function<void(const std::string &reason)>;
    using PortUpdate = std::function<void(const WorkflowPtr &workflow, const PortPtr &port)>;
    // Where the daemon is, found on the client's thread: false with the
    // reason when it cannot be found. It gives up when cancelFd becomes
    // readable (the client is disconnected).
    using Locate = std::function<bool(std::string &host, int &port, std::string &reason, int cancelFd)>;
    // Longest message taken from a daemon.
    static constexpr size_t kMaxMessageBytes = 1 << 20;

    ZUVNKDURNIXDaemonClient();
    static Ptr initWithContext(ZUVNKContext &context);
    virtual ~ZUVNKDURNIXDaemonClient();
    ZUVNKDURNIXDaemonClient(const ZUVNKDURNIXDaemonClient &) = delete;
    ZUVNKDURNIXDaemonClient &operator=(const ZUVNKDURNIXDaemonClient &) = delete;

    // Connects to the daemon at the host and port and reads its project;
    // then onConnected runs with the client. When the daemon cannot be
    // reached or answers no project, onFailed runs with the reason instead.
    void connectToHost(const std::string &host, int port, Connected onConnected, Failed onFailed = {});
    // The same with a daemon that is found first (the spawner's).
    void connectWhenLocated(Locate locate, Connected onConnected, Failed onFailed);
    bool running() const;
    // The blocks run once the daemon has started or stopped the project.
    virtual void startProject(std::function<void()> done);
    void stopProject(std::function<void()> done);
    // Asks the daemon to write the project's input values into its file.
    void save();
    // Ends the daemon (waiting a little for it to agree), then the connection.
    virtual void quit();
    // Ends the connection; the daemon goes on. Blocks not run yet never run.
    void disconnect();
    std::string projectFile() const;
    std::string host() const;
    int port() const;
    // Registers for the changes of the workflow's output ports of those
    // names: onUpdate runs with the workflow and the port on every change.
    virtual void registerWorkflow(const WorkflowPtr &workflow, const std::vector<std::string> &portNames, PortUpdate onUpdate);

    // Loads a workflow project; the completion runs when the daemon has it.
    // Callers may read the project's workflow once this returns.
    virtual void loadProject(const std::string &path, std::function<void()> onLoaded);
    // The project's workflow at the index, or null when none is loaded.
    virtual WorkflowPtr workflowWithIndex(int index);
    virtual WorkflowPtr workflowWithName(const std::string &name);
    // Hands a value to the port of the workflow (and to the port's local copy).
    virtual void setWorkflow(const WorkflowPtr &workflow, const PortPtr &port, const zuv::Value &value);
    // Fires the workflow's event port of that name.
    virtual void triggerWorkflow(const WorkflowPtr &workflow, const std::string &portName);

    struct Link; // the connection, shared with the client's thread

  private:
    // Asks the daemon to "start" or "stop"; done runs once it has.
    void changeRunning(const char *op, std::function<void()> done);
    std::shared_ptr<Link> link_;
};

// The name the channel server's workflows know the client by.
using ZUVNKDURNIXClient = ZUVNKDURNIXDaemonClient;
