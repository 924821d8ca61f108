// The workflow daemon client of the outside networking framework: what the
// schedule model relies on of a running workflow project. A provider (the
// spawner, where a workflow platform is present) implements these classes;
// without one there is no client and workflow plays behave as stored plays.
#pragma once

#include "ZUVValue.h"

#include <memory>

class ZUVNKWorkflowPort {
  public:
    virtual ~ZUVNKWorkflowPort() = default;
    // 0 marks a port that takes values from the node.
    virtual int portType() const = 0;
    // The kind of value: 0 bool, 1 and 2 integer, 4 double, 5 string; others are the daemon's own.
    virtual int valueType() const = 0;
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
    // The project's workflow at the index, or null when none is loaded.
    virtual std::shared_ptr<ZUVNKWorkflow> workflowWithIndex(int index) = 0;
    // Hands a value to the port of the workflow.
    virtual void setWorkflow(const std::shared_ptr<ZUVNKWorkflow> &workflow, const std::shared_ptr<ZUVNKWorkflowPort> &port,
                             const zuv::Value &value) = 0;
    // Ends the connection to the daemon.
    virtual void quit() = 0;
};
