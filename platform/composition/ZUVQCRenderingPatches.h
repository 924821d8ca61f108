// The built-in patches that draw with OpenGL or read its state: Clear,
// Sprite, Billboard, Render In Image, 3D Transformation, Image Dimensions,
// Rendering Dimensions.
#pragma once

namespace zuv {

class QCPatchRegistry;

void registerRenderingPatches(QCPatchRegistry &registry);

} // namespace zuv
