// The workflow daemon client of the outside networking framework: what the
// schedule model relies on of a running workflow project. A provider (the
// spawner, where a workflow platform is present) implements these classes;
// without one there is no client and workflow plays behave as stored plays.
#pragma once

#include "ZUVNKOmdalDaemonSpawner.h"
#include "ZUVValue.h"
#include "zuv_export.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ZUVNKWorkflowPort {
  public:
    virtual ~ZUVNKWorkflowPort() = default;
    // 0 marks a port that takes values from the node.
    virtual int portType() const = 0;
    // The kind of value: 0 bool, 1 and 2 integer, 4 double, 5 string, 12
    // trigger; others are the daemon's own.
    virtual int valueType() const = 0;
    virtual std::string name() const = 0;
    // The port's current value in each form.
    virtual bool boolValue() const = 0;
    virtual int32_t intValue() const = 0;
    virtual double doubleValue() const = 0;
    virtual std::string stringValue() const = 0;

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
};

class ZUVNKWorkflow {
  public:
    virtual ~ZUVNKWorkflow() = default;
    // The port at the index, or null past the last one.
    virtual std::shared_ptr<ZUVNKWorkflowPort> portWithIndex(int index) = 0;
};

class ZUVNKDURNIXDaemonClient {
  public:
    virtual ~ZUVNKDURNIXDaemonClient() = default;
    // Loads a workflow project; the completion runs when the daemon has it.
    // Callers may read the project's workflow once this returns.
    virtual void loadProject(const std::string &path, std::function<void()> onLoaded) = 0;
    // The project's workflow at the index, or null when none is loaded.
    virtual std::shared_ptr<ZUVNKWorkflow> workflowWithIndex(int index) = 0;
    // Hands a value to the port of the workflow.
    virtual void setWorkflow(const std::shared_ptr<ZUVNKWorkflow> &workflow, const std::shared_ptr<ZUVNKWorkflowPort> &port,
                             const zuv::Value &value) = 0;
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

// The spawner of workflow daemons (ZUVNKOmdalDaemonSpawner.h) hands out the shared client.
