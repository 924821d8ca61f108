/*
 * Takes a layered document apart into PSDLayer objects and can draw the visible ones back into one
 * picture. Both factories set the coordinate flag and then call loadPSDFromData, which turns the
 * reader's premultiplied pixels into straight alpha and works out the origins.
 * combinedImageOfVisibleLayers reads the same flag to undo that origin rule, blends in
 * premultiplied form and goes back to straight alpha at the end.
 */
#include "apps/Ivrent/model/PSDLayerImporter.h"

#include "platform/base/ZUVFileIO.h"
#include "platform/media/ZUVPSDDocument.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

using zuv::media::ZUVPSDDocument;

namespace {

// Divides a premultiplied colour by its alpha, rounding to the nearest value: 64 at alpha 128
// gives (16320 + 64) / 128 = 128. Alpha 0 gives 0 and avoids the division; a colour larger than
// its alpha is capped at 255.
uint8_t straight(uint8_t value, uint8_t alpha) {
    return alpha == 0 ? 0 : uint8_t(std::min(255u, (unsigned(value) * 255 + alpha / 2) / alpha));
}

// A layer of the reader (premultiplied BGRA) as a picture of the model (straight alpha).
zuv::Image pictureOf(const ZUVPSDDocument::Layer &layer) {
    zuv::Image image;
    image.width = layer.width;
    image.height = layer.height;
    image.bgra = layer.bgra;
    // The alpha byte itself is left as it is, since the three colours of the pixel are divided by
    // it. An incomplete pixel at the end is not touched.
    for (size_t i = 0; i + 3 < image.bgra.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            image.bgra[i + c] = straight(image.bgra[i + c], image.bgra[i + 3]);
    return image;
}

// Draws the straight-alpha picture source-over into the premultiplied BGRA
// canvas with its top-left corner at (left, top), its alpha scaled by the opacity.
void drawOver(std::vector<uint8_t> &canvas, int64_t canvasWidth, int64_t canvasHeight,
              const zuv::Image &picture, int64_t left, int64_t top, float opacity) {
    // Cuts the picture to the canvas. A picture 50 wide at left -10 on a canvas 30 wide is drawn
    // at x 0 to 29 from its columns 10 to 39; without overlap the loops do not run.
    const int64_t x0 = std::max<int64_t>(left, 0), x1 = std::min<int64_t>(left + picture.width, canvasWidth);
    const int64_t y0 = std::max<int64_t>(top, 0), y1 = std::min<int64_t>(top + picture.height, canvasHeight);
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x) {
            const uint8_t *s = &picture.bgra[size_t(((y - top) * picture.width + (x - left)) * 4)];
            uint8_t *d = &canvas[size_t((y * canvasWidth + x) * 4)];
            // The source colour is multiplied by this alpha below, which makes the result
            // premultiplied again. At opacity 0.5 an opaque 200 over an opaque 100 gives 100 + 50
            // = 150.
            const float alpha = float(s[3]) / 255.0f * opacity;
            for (int c = 0; c < 3; ++c)
                d[c] =
                    uint8_t(std::lround(std::min(255.0f, float(s[c]) * alpha + float(d[c]) * (1 - alpha))));
            d[3] = uint8_t(std::lround(std::min(255.0f, 255.0f * alpha + float(d[3]) * (1 - alpha))));
        }
}

// A coordinate rounded to a pixel, kept far inside the range of a 64-bit integer.
int64_t pixelOf(double coordinate) {
    // A value that is not finite lands at 2^40, beyond any canvas with 32-bit sides, so drawOver
    // clips the layer away. The clamp keeps left + width from overflowing.
    if (!std::isfinite(coordinate)) return int64_t(1) << 40;
    return std::llround(std::clamp(coordinate, -1e12, 1e12));
}

} // namespace

PSDLayerImporter::Ptr PSDLayerImporter::layerImporterWithPath(const std::string &path,
                                                              bool flippedCoordinates) {
    // Nothing is read from a missing file or a folder.
    const std::optional<std::string> bytes = zuv::readFileBytes(path);
    if (!bytes) return nullptr;
    auto importer = std::make_shared<PSDLayerImporter>();
    importer->path_ = path;
    // Must be set before loading, because the layer origins are computed from it there and not
    // adjusted afterwards.
    importer->flippedCoordinates_ = flippedCoordinates;
    importer->loadPSDFromData(zuv::Value::Data(bytes->begin(), bytes->end()));
    return importer;
}

PSDLayerImporter::Ptr PSDLayerImporter::layerImporterWithData(const zuv::Value::Data &data,
                                                              bool flippedCoordinates) {
    if (data.empty()) return nullptr;
    auto importer = std::make_shared<PSDLayerImporter>();
    importer->flippedCoordinates_ = flippedCoordinates;
    importer->loadPSDFromData(data);
    return importer;
}

void PSDLayerImporter::loadPSDFromData(const zuv::Value::Data &data) {
    // Emptied first, so a refused document leaves no layers and a zero size instead of those of
    // the document read before.
    layers_.clear();
    size_ = {};
    const std::optional<ZUVPSDDocument> document = ZUVPSDDocument::read(data.data(), data.size());
    if (!document) return;
    size_ = {float(document->width()), float(document->height())};
    // The reader's order is kept. The opacity byte becomes a fraction: 255 gives 1 and 51 gives
    // 0.2.
    for (const ZUVPSDDocument::Layer &layer : document->layers())
        layers_.push_back(PSDLayer::layerWithImage(
            pictureOf(layer), layer.name,
            {float(layer.left), document->layerOriginY(layer, flippedCoordinates_)},
            float(layer.opacity) / 255.0f, ZUVPSDDocument::isVisibleFlags(layer.flags)));
}

std::string PSDLayerImporter::filename() const {
    // Just the last extension goes: "a.b.psd" gives "a.b".
    return path_ ? std::filesystem::path(*path_).stem().string() : std::string();
}

bool PSDLayerImporter::allLayersVisible() const {
    return std::all_of(layers_.begin(), layers_.end(),
                       [](const PSDLayer::Ptr &layer) { return layer->visible(); });
}

zuv::Image PSDLayerImporter::combinedImageOfVisibleLayers() const {
    zuv::Image combined;
    combined.width = int32_t(size_.width);
    combined.height = int32_t(size_.height);
    if (combined.empty()) return zuv::Image();
    combined.bgra.assign(size_t(combined.width) * size_t(combined.height) * 4, 0);
    // From the bottom layer up. Each layer lands at its place in the document
    // whichever way its origin is counted.
    for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) {
        const PSDLayer &layer = **it;
        const zuv::Image &picture = layer.image();
        // drawOver indexes the pixels by width and height, so a picture with fewer bytes than its
        // size needs is skipped.
        if (!layer.visible() || picture.empty() ||
            picture.bgra.size() < size_t(picture.width) * size_t(picture.height) * 4)
            continue;
        // Written so that a NaN opacity also ends up as 0.
        const float opacity = layer.opacity() > 0 ? std::min(layer.opacity(), 1.0f) : 0.0f;
        // drawOver counts from the top. An origin counted from the bottom is that of the lower
        // edge: in a document 600 high, a picture 100 high at y 450 has its top at 600 - 450 - 100
        // = 50.
        const double top = flippedCoordinates_ ? double(layer.origin().y)
                                               : double(size_.height) - layer.origin().y - picture.height;
        drawOver(combined.bgra, combined.width, combined.height, picture, pixelOf(layer.origin().x),
                 pixelOf(top), opacity);
    }
    // Done once after the last layer, because the blending in drawOver expects a premultiplied
    // canvas.
    for (size_t i = 0; i < combined.bgra.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            combined.bgra[i + c] = straight(combined.bgra[i + c], combined.bgra[i + 3]);
    return combined;
}

std::string PSDLayerImporter::description() const {
    char text[96];
    std::snprintf(text, sizeof text, "<PSDLayerImporter: %p> path: ", static_cast<const void *>(this));
    std::string out = text;
    out += path_ ? *path_ : "(null)";
    std::snprintf(text, sizeof text, ", layer count: %i, layers:\n", int(layerCount()));
    out += text;
    out += "(\n";
    for (size_t i = 0; i < layers_.size(); ++i)
        out += "    " + layers_[i]->description() + (i + 1 < layers_.size() ? ",\n" : "\n");
    return out + ")";
}
