// The workflow daemon client of the outside networking framework: what the
// schedule model and the channel server rely on of a running workflow
// project. A client is connected to one daemon; the project's workflows and
// their ports are read from it once connected, and their values follow the
// daemon.
#pragma once

#include "ZUVNKOmdalDaemonSpawner.h"
#include "ZUVValue.h"
#include "zuv_export.h"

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

class ZUV_EXPORT ZUVNKDURNIXDaemonClient {
  public:
    using WorkflowPtr = std::shared_ptr<ZUVNKWorkflow>;
    using PortPtr = std::shared_ptr<ZUVNKWorkflowPort>;
    virtual ~ZUVNKDURNIXDaemonClient() = default;
    // Loads a workflow project; the completion runs when the daemon has it.
    // Callers may read the project's workflow once this returns.
    virtual void loadProject(const std::string &path, std::function<void()> onLoaded) = 0;
    // The project's workflow at the index, or null when none is loaded.
    virtual WorkflowPtr workflowWithIndex(int index) = 0;
    virtual WorkflowPtr workflowWithName(const std::string &name);
    // Hands a value to the port of the workflow.
    virtual void setWorkflow(const WorkflowPtr &workflow, const PortPtr &port, const zuv::Value &value) = 0;
    // Fires the workflow's event port of that name.
    virtual void triggerWorkflow(const WorkflowPtr &, const std::string & /*portName*/) {}
    // Ends the connection to the daemon.
    virtual void quit() = 0;

    // ---- running a project and following its outputs (workflow ports of compositions) ----
    // Starts the loaded project; the completion runs once it runs. A client
    // that cannot run projects never calls it.
    virtual void startProject(std::function<void()> onStarted) { (void)onStarted; }
    // Calls onUpdate (on the framework's threads) with the workflow and the
    // port whenever one of the named ports of the workflow changes. A client
    // that cannot follow ports never calls it.
    using PortUpdate =
        std::function<void(const std::shared_ptr<ZUVNKWorkflow> &, const std::shared_ptr<ZUVNKWorkflowPort> &)>;
    virtual void registerWorkflow(const std::shared_ptr<ZUVNKWorkflow> &workflow,
                                  const std::vector<std::string> &portNames, PortUpdate onUpdate) {
        (void)workflow, (void)portNames, (void)onUpdate;
    }
};

// The name the channel server's workflows know the client by.
using ZUVNKDURNIXClient = ZUVNKDURNIXDaemonClient;
