// The built-in patches that lay out text (with the text renderer the
// TextTexture plug-in uses): Text Image and the frame-rate display.
#pragma once

namespace zuv {

class QCPatchRegistry;

void registerTextPatches(QCPatchRegistry &registry);

} // namespace zuv
