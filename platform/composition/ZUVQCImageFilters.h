// Image filters and the repository of compositions.
//
// The built-in patch "QCImageFilter" runs one GLSL filter on its input image,
// named by its state "filterName":
//   "GaussianBlur"   inputRadius (pixels; the blur's standard deviation is half of it)
//   "ColorControls"  inputSaturation, inputBrightness, inputContrast
//   "Monochrome"     inputColor, inputIntensity
// and hands out the result as "outputImage", an image of the input's size.
//
// The repository lists compositions by the protocols they follow: the
// runtime's own ("Gaussian Blur", "Color Controls", "Monochrome"), then the
// files in "Library/Compositions" under the user root, then under the system
// root. A composition follows the image-filter protocol when its root patch
// publishes, as "inputImage" and "outputImage", the image splitters keyed
// "_protocolInput_Image" and "_protocolOutput_Image".
#pragma once

#include "platform/base/ZUVValue.h"
#include "platform/base/zuv_export.h"

#include <optional>
#include <string>
#include <vector>

namespace zuv {

class QCPatchRegistry;

// The protocol name of image filters.
inline constexpr const char *kQCImageFilterProtocol = "ImageFilter";

struct QCRepositoryComposition {
    std::string name;
    // The file; empty for the runtime's own compositions.
    std::string path;
    Value dictionary;
    std::vector<std::string> protocols;
};

class ZUV_EXPORT QCCompositionRepository {
  public:
    // Every composition found now, in the order above; a name found earlier hides a later one.
    static std::vector<QCRepositoryComposition> allCompositions();
    static std::vector<QCRepositoryComposition> compositionsWithProtocol(const std::string &protocol);
    static std::optional<QCRepositoryComposition> compositionWithName(const std::string &name);
    // The protocols a composition file's dictionary follows.
    static std::vector<std::string> protocolsOf(const Value &dictionary);
};

void registerImageFilterPatch(QCPatchRegistry &registry);

} // namespace zuv
