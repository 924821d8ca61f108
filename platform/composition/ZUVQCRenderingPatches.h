// The built-in patches that draw with OpenGL or read its state: Clear,
// Sprite, Billboard, Render In Image, Image Dimensions, Rendering Dimensions.
#pragma once

namespace zuv {

class QCPatchRegistry;

void registerRenderingPatches(QCPatchRegistry &registry);

} // namespace zuv
