/*
 * Drives an in-process renderer from three sources: a trigger countdown, node attributes and the
 * output ports of a workflow daemon. setRenderer() subscribes to the renderer's outputs, records
 * its input names and then connects the workflow. renderForFramerate() feeds the trigger and the
 * queued port changes to the renderer, draws, and hands over to the base class. rendererMutex_
 * guards the renderer with its input names and observer tokens; setting values and drawing happen
 * outside it, on a shared pointer copied under the lock.
 */
#include "engine/ZUVQuartzLocalComposition.h"

#include "preview/ZUVFrame.h"
#include "model/ZUVProjectAttributeInputValue.h"
#include "model/ZUVProjectNode.h"

#include <algorithm>
#include <unistd.h>

namespace {
constexpr const char *kTriggerKey = "trigger";
constexpr const char *kWaitingForTriggerKey = "waitingForTrigger";
constexpr const char *kActiveKey = "active";

bool contains(const std::vector<std::string> &keys, const std::string &key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}
} // namespace

ZUVQuartzLocalComposition::ZUVQuartzLocalComposition(std::string file,
                                                     std::shared_ptr<ZUVCendroRenderContext> renderContext)
    : ZUVQuartzComposition(std::move(file), std::move(renderContext)) {}

ZUVQuartzLocalComposition::~ZUVQuartzLocalComposition() {
    // The observers capture this, so they have to be gone before the members are destroyed.
    removeRenderer();
    if (workflowClient_) workflowClient_->quit();
}

// A dot counts as an extension only after the last slash: "/a/clip.qtz" gives "/a/clip.ocp", while
// "/a.b/clip" has none and gives "/a.b/clip.ocp".
std::string ZUVQuartzLocalComposition::workflowFileForComposition(const std::string &file) {
    const size_t slash = file.rfind('/');
    const size_t dot = file.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? file.substr(0, dot) : file) + ".ocp";
}

std::shared_ptr<ZUVNKDURNIXDaemonClient> ZUVQuartzLocalComposition::workflowClient() const {
    std::lock_guard<std::mutex> lock(rendererMutex_);
    return workflowClient_;
}

// Once connected the daemon runs the project, and every output port of its
// workflows that names an input of the renderer reports its changes.
void ZUVQuartzLocalComposition::connectWorkflow(const std::vector<std::string> &inputKeys) {
    // A client already there is kept, so installing another renderer does not spawn a second
    // daemon.
    if (workflowClient() || !spawner_) return;
    const std::string project = workflowFileForComposition(file());
    // A composition without a project file beside it is a normal case and is not logged.
    if (access(project.c_str(), F_OK) != 0) return;
    auto updates = std::make_shared<WorkflowUpdates>();
    // The callbacks run on other threads and may come after the composition is gone. They reach
    // the queue, not the composition, and drop the change when the queue no longer exists.
    std::weak_ptr<WorkflowUpdates> weakUpdates = updates;
    auto client = spawner_->spawnConnectedDaemonWithProject(
        project, zuv::Value(), [weakUpdates, inputKeys](const std::shared_ptr<ZUVNKDURNIXDaemonClient> &connected) {
            if (!connected) return;
            connected->startProject([] {});
            // Both loops end at the first null, which marks the end of the workflows or of a
            // workflow's ports.
            for (int w = 0; auto workflow = connected->workflowWithIndex(w); ++w) {
                for (int p = 0; auto port = workflow->portWithIndex(p); ++p) {
                    if (port->portType() != 1 || !contains(inputKeys, port->name())) continue;
                    connected->registerWorkflow(workflow, {port->name()},
                                                [weakUpdates](const std::shared_ptr<ZUVNKWorkflow> &,
                                                              const std::shared_ptr<ZUVNKWorkflowPort> &changed) {
                                                    const auto target = weakUpdates.lock();
                                                    if (!target || !changed) return;
                                                    std::lock_guard<std::mutex> lock(target->mutex);
                                                    // Only queued here: the renderer is touched by
                                                    // applyWorkflowUpdates(), within the render.
                                                    target->ports.push_back(changed);
                                                });
                }
            }
        });
    // Taken after the spawn, so a render asking for the renderer does not wait for the daemon to
    // be launched.
    std::lock_guard<std::mutex> lock(rendererMutex_);
    workflowUpdatedPorts_ = std::move(updates);
    workflowClient_ = std::move(client);
}

void ZUVQuartzLocalComposition::applyWorkflowUpdates(zuv::CompositionRenderer &renderer) {
    std::shared_ptr<WorkflowUpdates> updates;
    {
        std::lock_guard<std::mutex> lock(rendererMutex_);
        updates = workflowUpdatedPorts_;
    }
    if (!updates) return;
    std::vector<std::shared_ptr<ZUVNKWorkflowPort>> ports;
    {
        std::lock_guard<std::mutex> lock(updates->mutex);
        // The swap empties the queue in one short step, so the workflow threads are not held up
        // while the renderer takes the values. A change that arrives later waits for the next
        // render.
        ports.swap(updates->ports);
    }
    // Ports go in the order their changes were reported, so when two feed the same input the later
    // one stands.
    for (const auto &port : ports) renderer.setValue(port->currentValue(), port->name());
}

void ZUVQuartzLocalComposition::removeRenderer() {
    std::shared_ptr<zuv::CompositionRenderer> removed;
    {
        std::lock_guard<std::mutex> lock(rendererMutex_);
        // Someone who got the renderer from renderer() may still hold it, so dropping our pointer
        // would not end the observations; they are removed by token.
        if (renderer_)
            for (const uint64_t token : observerTokens_) renderer_->removeOutputObserver(token);
        observerTokens_.clear();
        inputKeys_.clear();
        removed = std::move(renderer_);
        keys_.store(0);
    }
    // A renderer deletes its GL objects under the render context's lock, which
    // the render stage holds while it asks for the renderer: it goes outside ours.
    removed.reset();
}

void ZUVQuartzLocalComposition::setRenderer(std::shared_ptr<zuv::CompositionRenderer> renderer) {
    // The old observers go before new ones are added, and a null renderer needs nothing more than
    // this removal.
    removeRenderer();
    if (!renderer) return;
    const std::vector<std::string> inputs = renderer->inputKeys();
    const std::vector<std::string> outputs = renderer->outputKeys();
    if (contains(inputs, "clear_enable")) renderer->setValue(zuv::Value(false), "clear_enable");
    uint32_t keys = 0;
    if (contains(inputs, kTriggerKey)) keys |= kKeyTriggerInput;
    // Collected locally because the renderer is called without rendererMutex_; the tokens are
    // stored below, where removeRenderer() finds them.
    std::vector<uint64_t> tokens;
    // The observations arrive on the rendering thread, as the renders that change the outputs.
    if (contains(outputs, kWaitingForTriggerKey)) {
        tokens.push_back(renderer->addOutputObserver(kWaitingForTriggerKey, [this](const std::string &, const zuv::Value &v) {
            observeValueForKeyPath("patch.waitingForTrigger.value", v.toBool());
        }));
        keys |= kKeyWaitingForTriggerOutput;
    }
    if (contains(outputs, kActiveKey)) {
        tokens.push_back(renderer->addOutputObserver(kActiveKey, [this](const std::string &, const zuv::Value &v) {
            observeValueForKeyPath("patch.active.value", v.toBool());
        }));
        keys |= kKeyActiveOutput;
    }
    {
        // Renderer, input names and tokens change under one lock, so hasInput() does not search a
        // half-replaced list.
        std::lock_guard<std::mutex> lock(rendererMutex_);
        renderer_ = std::move(renderer);
        inputKeys_ = inputs;
        observerTokens_ = std::move(tokens);
        keys_.store(keys);
    }
    // Called after the block above, since connectWorkflow() locks rendererMutex_ itself.
    connectWorkflow(inputs);
}

std::shared_ptr<zuv::CompositionRenderer> ZUVQuartzLocalComposition::renderer() const {
    std::lock_guard<std::mutex> lock(rendererMutex_);
    return renderer_;
}

bool ZUVQuartzLocalComposition::hasInput(const std::string &key) const {
    std::lock_guard<std::mutex> lock(rendererMutex_);
    return contains(inputKeys_, key);
}

bool ZUVQuartzLocalComposition::setValueForInputKey(const zuv::Value &value, const std::string &key) {
    // The copy keeps the renderer alive through setValue() even if another thread removes it
    // meanwhile. The result is false without a renderer or for a key it does not list.
    const auto current = renderer();
    if (!current || !hasInput(key)) return false;
    return current->setValue(value, key);
}

void ZUVQuartzLocalComposition::setInputPortsFromAttributes(const ZUVAttributeDictionary &attributes) {
    for (const auto &[key, attribute] : attributes) {
        if (!attribute) continue;
        // The duration key is handled here alone: it does not fall through to an input that has
        // the same name.
        if (key == zuvNodeDurationKey) {
            const ZUVProjectTimecode::Ptr duration = attribute->timecodeValue();
            if (duration && hasInput("composition_duration"))
                setValueForInputKey(zuv::Value(duration->secondsSinceMidnight()), "composition_duration");
        } else if (hasInput(key)) {
            setValueForInputKey(ZUVInputValueForAttribute(*attribute), key);
        }
    }
}

// The renderer's answers; without one the safe side, since one may be set before the render.
bool ZUVQuartzLocalComposition::usesDepthOrStencil() const {
    // Without a renderer this answers true, so depth or stencil is taken as needed until one says
    // otherwise.
    const auto current = renderer();
    return !current || current->usesDepthOrStencil();
}

bool ZUVQuartzLocalComposition::drawsBothFieldsAlike() const {
    const auto current = renderer();
    return current && current->drawsBothFieldsAlike();
}

void ZUVQuartzLocalComposition::renderForFramerate(double timeStep, ZUVFrame *frame, int32_t interlacedField) {
    const auto current = renderer();
    // A trigger sent meanwhile restarts the pulse instead of being counted down.
    uint32_t pulse = trigger_.load();
    // Takes one step off the countdown without going below 0. A failed exchange reloads pulse, and
    // after a success pulse holds the value from before the step.
    while (pulse > 0 && !trigger_.compare_exchange_weak(pulse, pulse - 1)) {}
    // With trigger_ at 2, this render sees 2 and sets true, the next sees 1 and sets false, and
    // later ones see 0 and leave the input alone. The input thus gets a full pulse, on for one
    // render and then off.
    if (pulse > 0 && (keys() & kKeyTriggerInput)) setValueForInputKey(zuv::Value(pulse > 1), kTriggerKey);
    // Before the drawing, so this render already uses the new values; they are taken over even
    // when the field itself is not drawn.
    if (current) applyWorkflowUpdates(*current);
    // The frame's attributes by reference: a copy would allocate every render.
    static const zuv::Value kNoAttributes;
    if (current && interlacedField != kFieldDrawnWithTheFirst)
        current->renderAtTime(currentTime(), frame ? frame->renderAttributes() : kNoAttributes);
    ZUVQuartzComposition::renderForFramerate(timeStep, frame, interlacedField);
}
