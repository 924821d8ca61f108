// A layered Photoshop document (".psd") taken apart into its layers for the
// designer: the canvas turns chosen layers into image components, or all
// visible ones into one combined picture, and the import sheet shows them.
//
// The layers come top layer first, each with its own picture (straight
// alpha, as the model's pictures), name, origin, opacity and visibility.
// A document without layer records gives one layer, "Layer", of the whole
// document at (0, 0). Documents the reader refuses, and documents whose
// layer records cannot be read, give no layers; a layer whose pixels cannot
// be read is left out.
#pragma once

#include "platform/base/zuv_export.h"

#include "apps/Ivrent/model/PSDLayer.h"
#include "platform/base/ZUVValue.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZUV_EXPORT PSDLayerImporter {
  public:
    using Ptr = std::shared_ptr<PSDLayerImporter>;
    struct Size {
        float width = 0;
        float height = 0;
        bool operator==(const Size &) const = default;
    };

    // None when nothing is at the path or it is a folder.
    static Ptr layerImporterWithPath(const std::string &path, bool flippedCoordinates);
    // None for empty bytes.
    static Ptr layerImporterWithData(const zuv::Value::Data &data, bool flippedCoordinates);
    // Reads the document anew.
    void loadPSDFromData(const zuv::Value::Data &data);

    const std::vector<PSDLayer::Ptr> &layers() const { return layers_; }
    // The file read; none when made from bytes.
    const std::optional<std::string> &path() const { return path_; }
    // The size of the whole document image.
    Size PSDImageSize() const { return size_; }
    // Yes: a layer's origin y counts from the top of the document; no: from its bottom.
    bool flippedCoordinates() const { return flippedCoordinates_; }
    unsigned layerCount() const { return unsigned(layers_.size()); }
    // The file's name without its extension ("" without a path).
    std::string filename() const;
    // Yes when no layer is hidden, also without layers.
    bool allLayersVisible() const;
    // A picture of the document's size with the visible layers drawn over
    // each other at their places and opacities, the first layer on top;
    // transparent where no visible layer covers it.
    zuv::Image combinedImageOfVisibleLayers() const;

    // "<PSDLayerImporter: 0x...> path: ..., layer count: 2, layers:\n(\n    ...\n)"
    std::string description() const;

  private:
    std::vector<PSDLayer::Ptr> layers_;
    std::optional<std::string> path_;
    Size size_;
    bool flippedCoordinates_ = false;
};
