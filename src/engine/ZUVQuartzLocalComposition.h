// ZUVQuartzLocalComposition: a composition rendered in the engine process by
// the composition runtime's renderer. It pulses the renderer's "trigger"
// input, follows its "waitingForTrigger" and "active" outputs (stop frames)
// and sets its inputs from node attributes.
#pragma once

#include "ZUVCompositionRenderer.h"
#include "ZUVQuartzComposition.h"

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
    // the frame's render attributes, then the clock moves on.
    void renderForFramerate(double timeStep, ZUVFrame *frame, int32_t interlacedField) override;
    // "zuvDuration" sets "composition_duration" (seconds); other keys set the
    // input of the same name; keys the renderer lacks are ignored.
    void setInputPortsFromAttributes(const ZUVAttributeDictionary &attributes) override;
    bool setValueForInputKey(const zuv::Value &value, const std::string &key) override;

  private:
    void removeRenderer();
    bool hasInput(const std::string &key) const;

    mutable std::mutex rendererMutex_;
    std::shared_ptr<zuv::CompositionRenderer> renderer_;
    std::vector<std::string> inputKeys_;
    std::vector<uint64_t> observerTokens_;
};

// A node attribute's value in the form a composition input takes.
ZUV_EXPORT zuv::Value ZUVInputValueForAttribute(const ZUVProjectAttribute &attribute);
