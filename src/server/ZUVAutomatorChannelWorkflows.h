// ZUVAutomatorChannelWorkflows: a channel's list of workflows: adding and
// removing them, the two standard workflows, the events the channel sends
// them, and the "workflows" element of the configuration. What the
// workflows tell their channel back stays with the channel
// (ZUVAutomatorChannelWorkflow.cpp).
//
// Threads: the list is changed on the main thread and copied under its
// mutex by any thread; events go out from the thread that raises them.
#pragma once

#include "platform/base/ZUVValue.h"
#include "platform/base/ZUVXMLDocument.h"
#include "platform/base/zuv_export.h"
#include "server/ZUVAutomatorWorkflow.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class ZUVAutomatorChannel;

class ZUV_EXPORT ZUVAutomatorChannelWorkflows {
  public:
    explicit ZUVAutomatorChannelWorkflows(ZUVAutomatorChannel &channel) : channel_(channel) {}
    ZUVAutomatorChannelWorkflows(const ZUVAutomatorChannelWorkflows &) = delete;
    ZUVAutomatorChannelWorkflows &operator=(const ZUVAutomatorChannelWorkflows &) = delete;

    // The channel's workflows, in list order (a copy: any thread).
    std::vector<ZUVAutomatorWorkflow::Ptr> workflows() const;
    // A workflow spawned for the project file, appended to the list.
    ZUVAutomatorWorkflow::Ptr addWorkflowWithFile(const std::string &file,
                                                  const std::optional<zuv::Value::Dictionary> &properties,
                                                  uint32_t flags);
    // A workflow of the daemon running at the host and port, appended.
    ZUVAutomatorWorkflow::Ptr addWorkflowWithRemoteHost(const std::string &host, int32_t port,
                                                        uint32_t flags);
    // Appends a workflow around a daemon client that is connected already.
    ZUVAutomatorWorkflow::Ptr addWorkflowWithClient(std::shared_ptr<ZUVNKDURNIXClient> client,
                                                    uint32_t flags);
    // Quits the workflows at the indexes, takes them out of the list and
    // tells the channel server of each.
    void removeWorkflowsAtIndexes(std::vector<size_t> indexes);
    // Removes the first workflow of that name; false when there is none.
    bool removeWorkflowWithName(const std::string &name);
    // Type 1 "FailOver", 2 "REST": enabling adds the program's resource
    // "<name>.omp" as a workflow, disabling removes the first of that name.
    void enableStandardWorkflow(int32_t type, bool enabled);
    // Sends the event with its arguments (input port name to value) to every
    // workflow, in list order.
    void sendWorkflowEventWithName(const std::string &name, const zuv::Value::Dictionary &arguments);

    // The workflows of the configuration's "workflows" element, run by a channel of a bundle.
    void restoreWorkflows(const zuv::XMLNode &root);
    // A document read on its own carries its "workflows" element over as it was.
    void carryWorkflowsElement(zuv::XMLNodePtr element) { element_ = std::move(element); }
    // The element a save writes.
    zuv::XMLNodePtr encodeWorkflowsToXML() const;
    // The channel is going away: its workflows tell it nothing more, even those held elsewhere.
    void quitWorkflows();
    // The workflow port, the REST listener and spawned daemons bind to the setting "workflowBindAddress".
    static void useWorkflowBindAddress();

  private:
    ZUVAutomatorWorkflow::Ptr appendWorkflow(ZUVAutomatorWorkflow::Ptr workflow);

    ZUVAutomatorChannel &channel_;
    zuv::XMLNodePtr element_;  // carried over as read
    mutable std::mutex mutex_; // the list below
    std::vector<ZUVAutomatorWorkflow::Ptr> list_;
};
