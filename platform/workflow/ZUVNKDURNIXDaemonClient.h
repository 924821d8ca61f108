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
};

// The spawner of workflow daemons (ZUVNKOmdalDaemonSpawner.h) hands out the shared client.
