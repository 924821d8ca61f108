// Layered Photoshop documents (".psd", signature "8BPS"), read from bytes:
// the document's size, its merged image and its layers with their own
// pixels, name, place, opacity and flags.
//
// Documents of 8-bit RGB (with or without alpha) and greyscale are read;
// other depths and colour modes, and large-document files (".psb"), are
// refused with the reason. Channels are raw or PackBits.
//
// The bytes are untrusted: every length and offset is checked against the
// data, layer bounds stay within +-30,000 pixels, and documents and layers of
// more pixels than the limit are refused. A layer whose pixels cannot be read
// is left out; when the layer records themselves cannot be read, the
// document has no layers at all.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zuv::media {

class ZUV_EXPORT ZUVPSDDocument {
  public:
    struct Limits {
        // The most pixels of the document, and of any one layer.
        uint64_t maximumPixels = uint64_t(256) << 20;
        // The most pixels of all layers together.
        uint64_t maximumLayerPixels = uint64_t(1) << 30;
    };

    struct Layer {
        std::string name; // UTF-8: from the Unicode name, else the Pascal name
        int32_t left = 0; // the layer's bounds in document pixels, from the top-left corner
        int32_t top = 0;
        int32_t width = 0;
        int32_t height = 0;
        uint8_t opacity = 255;
        uint8_t flags = 0;
        std::string blendMode; // the four-letter blend key, "norm" for normal
        // width x height pixels, top row first, 4 bytes each: blue, green,
        // red and alpha, premultiplied.
        std::vector<uint8_t> bgra;
    };

    // The document; none (with the reason) when the bytes are no document
    // this reader reads.
    static std::optional<ZUVPSDDocument> read(const uint8_t *bytes, size_t length,
                                              std::string *error = nullptr);
    static std::optional<ZUVPSDDocument> read(const uint8_t *bytes, size_t length, const Limits &limits,
                                              std::string *error);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    // The layers, top layer first. A document without layer records has one
    // layer, "Layer", made of its merged image.
    const std::vector<Layer> &layers() const { return layers_; }
    // The number of layer records the file holds (before broken ones were left out).
    size_t layerRecordCount() const { return recordCount_; }

    // How the importers of compositions and of the designer read a layer: it
    // is shown when its flags byte is below 10 or is 40; the y of its origin
    // is its top counted from the document's top with flipped coordinates,
    // else its bottom counted from the document's bottom.
    static bool isVisibleFlags(uint8_t flags) { return flags < 10 || flags == 40; }
    float layerOriginY(const Layer &layer, bool flippedCoordinates) const {
        if (flippedCoordinates) return float(layer.top);
        return float(height_) - float(int64_t(layer.top) + layer.height);
    }

  private:
    int32_t width_ = 0, height_ = 0;
    std::vector<Layer> layers_;
    size_t recordCount_ = 0;
};

} // namespace zuv::media
