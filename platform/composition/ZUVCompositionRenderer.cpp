/*
 * Keeps the observers of a renderer's outputs and the process-wide list of providers that make
 * renderers. Both lists are guarded by a mutex held only while the list is read or changed:
 * callers copy what they need and call out after letting it go, so a callback or a provider may
 * use the same list again. A renderer is asked for under the GL context's lock, provider by
 * provider in order of registration.
 */
#include "platform/composition/ZUVCompositionRenderer.h"

#include <algorithm>

namespace zuv {

CompositionRenderer::~CompositionRenderer() = default;
CompositionRendererProvider::~CompositionRendererProvider() = default;

uint64_t CompositionRenderer::addOutputObserver(const std::string &key, OutputObserver observer) {
    std::lock_guard lock(observersMutex_);
    const uint64_t token = nextToken_++;
    // The callable is shared, so the copies taken in outputChanged stay alive when the observer is
    // removed during the round; such an observer may still get that one call.
    observers_.push_back({token, key, std::make_shared<OutputObserver>(std::move(observer))});
    return token;
}

void CompositionRenderer::removeOutputObserver(uint64_t token) {
    std::lock_guard lock(observersMutex_);
    std::erase_if(observers_, [&](const Observer &o) { return o.token == token; });
}

void CompositionRenderer::outputChanged(const std::string &key, const Value &value) {
    // Called outside the lock, so that an observer may add or remove observers.
    std::vector<std::shared_ptr<OutputObserver>> calls;
    {
        std::lock_guard lock(observersMutex_);
        for (const auto &o : observers_)
            if (o.key == key) calls.push_back(o.call);
    }
    for (const auto &call : calls) (*call)(key, value);
}

namespace {
std::mutex g_providersMutex;
std::vector<std::shared_ptr<CompositionRendererProvider>> &providers() {
    // Made on first use, so a provider that registers from another file's static initialiser finds
    // the list ready.
    static std::vector<std::shared_ptr<CompositionRendererProvider>> list;
    return list;
}

std::vector<std::shared_ptr<CompositionRendererProvider>> providersNow() {
    std::lock_guard lock(g_providersMutex);
    return providers();
}

template <typename Ask> std::shared_ptr<CompositionRenderer> firstRenderer(GLContext &context, Ask ask) {
    GLContext::Lock lock(context);
    // Walks a copy of the list, so a provider may register or unregister others while it is asked.
    for (const auto &provider : providersNow())
        if (auto renderer = ask(*provider)) return renderer;
    return nullptr;
}
} // namespace

void CompositionRendererRegistry::registerProvider(std::shared_ptr<CompositionRendererProvider> provider) {
    if (!provider) return;
    std::lock_guard lock(g_providersMutex);
    providers().push_back(std::move(provider));
}

void CompositionRendererRegistry::unregisterProvider(const std::shared_ptr<CompositionRendererProvider> &provider) {
    std::lock_guard lock(g_providersMutex);
    std::erase(providers(), provider);
}

std::shared_ptr<CompositionRenderer> CompositionRendererRegistry::rendererForFile(const std::string &path,
                                                                                  GLContext &context) {
    return firstRenderer(context, [&](CompositionRendererProvider &p) { return p.rendererForFile(path, context); });
}

std::shared_ptr<CompositionRenderer> CompositionRendererRegistry::rendererForData(const Value::Data &data,
                                                                                  GLContext &context) {
    return firstRenderer(context, [&](CompositionRendererProvider &p) { return p.rendererForData(data, context); });
}

} // namespace zuv
