// Rendering compositions: a renderer draws one composition with OpenGL into
// the framebuffer its caller has bound, at a time the caller gives. The
// composition's published input ports are set by key; its published outputs
// are read by key and can be observed.
//
// Renderers are made by providers, which the composition runtime registers:
// the registry asks each provider in the order they were registered for a
// renderer of a composition file or of a composition's bytes; the first
// renderer made wins. With no provider (or none that takes the composition)
// there is no renderer.
//
// A renderer draws on the context it was made for; whoever calls
// renderAtTime holds that context's lock. Providers are called with the
// context locked.
#pragma once

#include "platform/gl/ZUVGLContext.h"
#include "platform/base/ZUVValue.h"
#include "platform/base/zuv_export.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zuv {

class ZUV_EXPORT CompositionRenderer {
  public:
    virtual ~CompositionRenderer();

    virtual std::vector<std::string> inputKeys() const = 0;
    virtual std::vector<std::string> outputKeys() const = 0;
    // setValue:forInputKey: false when the key is no input of the composition
    // or the value does not suit the port.
    virtual bool setValue(const Value &value, const std::string &inputKey) = 0;
    // Null for a key that is no input or output.
    virtual Value valueForInputKey(const std::string &key) const = 0;
    virtual Value valueForOutputKey(const std::string &key) const = 0;
    // renderAtTime:arguments: draws the composition as it is at time (seconds)
    // into the bound framebuffer; false when it could not be drawn.
    virtual bool renderAtTime(double time, const Value &arguments) = 0;

    // What the drawing asks of its caller's framebuffer. The answers a
    // renderer does not know keep the safe side: it may use the depth or
    // stencil buffer, and what it draws may depend on the time and the field.
    virtual bool usesDepthOrStencil() const { return true; }
    // True when what renderAtTime draws depends neither on the time within a
    // frame nor on the field the arguments name, so both fields of a frame
    // can be drawn at once.
    virtual bool drawsBothFieldsAlike() const { return false; }

    // Observers of an output: called on the rendering thread with the key and
    // the new value whenever a render changes that output.
    using OutputObserver = std::function<void(const std::string &key, const Value &value)>;
    // A token for removeOutputObserver (never 0).
    uint64_t addOutputObserver(const std::string &outputKey, OutputObserver observer);
    void removeOutputObserver(uint64_t token);

  protected:
    // Renderers call this when an output took a new value.
    void outputChanged(const std::string &key, const Value &value);

  private:
    struct Observer {
        uint64_t token;
        std::string key;
        std::shared_ptr<OutputObserver> call;
    };
    std::mutex observersMutex_;
    std::vector<Observer> observers_;
    uint64_t nextToken_ = 1;
};

class ZUV_EXPORT CompositionRendererProvider {
  public:
    virtual ~CompositionRendererProvider();
    // A renderer on the context, or null when the composition is not one this provider renders.
    virtual std::shared_ptr<CompositionRenderer> rendererForFile(const std::string &path, GLContext &context) = 0;
    virtual std::shared_ptr<CompositionRenderer> rendererForData(const Value::Data &data, GLContext &context) = 0;
};

class ZUV_EXPORT CompositionRendererRegistry {
  public:
    static void registerProvider(std::shared_ptr<CompositionRendererProvider> provider);
    static void unregisterProvider(const std::shared_ptr<CompositionRendererProvider> &provider);
    // The first renderer a provider makes, asked under the context's lock; null when none does.
    static std::shared_ptr<CompositionRenderer> rendererForFile(const std::string &path, GLContext &context);
    static std::shared_ptr<CompositionRenderer> rendererForData(const Value::Data &data, GLContext &context);
};

} // namespace zuv
