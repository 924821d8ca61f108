/*
 * Looks up a renderer by file path, holding the context lock until return.
 */
#include "engine/ZUVQCRenderer.h"

std::shared_ptr<zuv::CompositionRenderer> ZUVQCRenderer::create(zuv::GLContext &context, const std::string &path) {
    zuv::GLContext::Lock lock(context);
    return zuv::CompositionRendererRegistry::rendererForFile(path, context);
}
