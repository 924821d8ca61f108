// ZUVQuartzLocalComposition: a composition rendered in the engine process by
// the composition runtime's renderer. It pulses the renderer's "trigger"
// input, follows its "waitingForTrigger" and "active" outputs (stop frames)
// and sets its inputs from node attributes. A workflow project beside the
// composition (same name, extension "ocp") runs in a workflow daemon: the
// workflow's outputs that share a name with an input of the renderer feed
// that input at the next render after they change.
#pragma once

#include "platform/composition/ZUVCompositionRenderer.h"
#include "platform/workflow/ZUVNKDURNIXDaemonClient.h"
#include "engine/ZUVVantorQuartzComposition.h"

#include <mutex>

class ZUV_EXPORT ZUVQuartzLocalComposition : public ZUVQuartzComposition {
  public:
    using Ptr = std::shared_ptr<ZUVQuartzLocalComposition>;
    static Ptr create(std::string file, std::shared_ptr<ZUVCendroRenderContext> renderContext) {
        return std::make_shared<ZUVQuartzLocalComposition>(std::move(file), std::move(renderContext));
    }
    ZUVQuartzLocalComposition(std::string file, std::shared_ptr<ZUVCendroRenderContext> renderContext);
    ~ZUVQuartzLocalComposition() override; // the renderer's observations end with it

    // Installs the renderer (none removes it) and learns what it offers.
    void setRenderer(std::shared_ptr<zuv::CompositionRenderer> renderer);
    std::shared_ptr<zuv::CompositionRenderer> renderer() const;

    // Trigger pulse, then the renderer draws at the composition's time with
    // the frame's render attributes (not for kFieldDrawnWithTheFirst), then
    // the clock moves on.
    void renderForFramerate(double timeStep, ZUVFrame *frame, int32_t interlacedField) override;
    bool usesDepthOrStencil() const override;
    bool drawsBothFieldsAlike() const override;
    // "zuvDuration" sets "composition_duration" (seconds); other keys set the
    // input of the same name; keys the renderer lacks are ignored.
    void setInputPortsFromAttributes(const ZUVAttributeDictionary &attributes) override;
    bool setValueForInputKey(const zuv::Value &value, const std::string &key) override;

    // The spawner of the workflow daemon (the shared one unless set before setRenderer).
    void setDaemonSpawner(ZUVNKOmdalDaemonSpawner &spawner) { spawner_ = &spawner; }
    // The workflow project beside a composition file.
    static std::string workflowFileForComposition(const std::string &file);
    // The daemon client of the workflow; none without a workflow.
    std::shared_ptr<ZUVNKDURNIXDaemonClient> workflowClient() const;

  private:
    // Workflow outputs changed since the last render; filled on the workflow
    // framework's threads, emptied by the render.
    struct WorkflowUpdates {
        std::mutex mutex;
        std::vector<std::shared_ptr<ZUVNKWorkflowPort>> ports;
    };
    void connectWorkflow(const std::vector<std::string> &inputKeys);
    void applyWorkflowUpdates(zuv::CompositionRenderer &renderer);

    void removeRenderer();
    bool hasInput(const std::string &key) const;

    mutable std::mutex rendererMutex_;
    std::shared_ptr<zuv::CompositionRenderer> renderer_;
    std::vector<std::string> inputKeys_;
    std::vector<uint64_t> observerTokens_;
    ZUVNKOmdalDaemonSpawner *spawner_ = &ZUVNKOmdalDaemonSpawner::sharedSpawner();
    std::shared_ptr<ZUVNKDURNIXDaemonClient> workflowClient_; // under rendererMutex_
    std::shared_ptr<WorkflowUpdates> workflowUpdatedPorts_;
};
