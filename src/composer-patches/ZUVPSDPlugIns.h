// Layered Photoshop documents in compositions: the importer patch holds the
// document (embedded, or as a reference to its file) and publishes one layer
// structure per layer; the layer patch turns one structure into the layer's
// image, name, opacity, visibility, size and place in composition units.
#pragma once

#include "composer-patches/ZUVPlugIn.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A layer's pixels: width x height premultiplied BGRA, top row first.
struct ZUVPSDImage {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> bgra;
};

// Layer structures carry their image as a handle: the value names an image
// that its importer keeps alive. None when the image has gone.
zuv::Value zuvPSDImageValue(const std::shared_ptr<const ZUVPSDImage> &image);
std::shared_ptr<const ZUVPSDImage> zuvPSDImageOfValue(const zuv::Value &value);

struct ZUVPoint {
    float x = 0, y = 0;
};
struct ZUVSize {
    float width = 0, height = 0;
};

class ZUVPSDLayer {
  public:
    ZUVPSDLayer(std::shared_ptr<const ZUVPSDImage> image, std::string name, ZUVPoint origin, float opacity,
                bool isVisible)
        : image_(std::move(image)), name_(std::move(name)), origin_(origin), opacity_(opacity),
          isVisible_(isVisible) {}
    const std::shared_ptr<const ZUVPSDImage> &image() const { return image_; }
    const std::string &name() const { return name_; }
    ZUVPoint origin() const { return origin_; }
    float opacity() const { return opacity_; }
    bool isVisible() const { return isVisible_; }

  private:
    std::shared_ptr<const ZUVPSDImage> image_;
    std::string name_;
    ZUVPoint origin_;
    float opacity_;
    bool isVisible_;
};

// A document read into layers, the top layer first.
class ZUVPSDLayerImporter {
  public:
    // None when nothing is at the path or it is a folder.
    static std::shared_ptr<ZUVPSDLayerImporter> layerImporterWithPath(const std::string &path,
                                                                      bool flippedCoordinates);
    // None for empty bytes.
    static std::shared_ptr<ZUVPSDLayerImporter> layerImporterWithData(const zuv::Value::Data &data,
                                                                      bool flippedCoordinates);
    void loadPSDFromData(const zuv::Value::Data &data);

    const std::vector<ZUVPSDLayer> &layers() const { return layers_; }
    const std::string &path() const { return path_; }
    ZUVSize PSDImageSize() const { return size_; }
    bool flippedCoordinates() const { return flippedCoordinates_; }
    std::string filename() const;
    uint32_t layerCount() const { return uint32_t(layers_.size()); }

  private:
    std::vector<ZUVPSDLayer> layers_;
    std::string path_;
    ZUVSize size_;
    bool flippedCoordinates_ = false;
};

// The document's bytes, or a reference to its file (absolute, or relative to a base folder).
class ZUVDataStore {
  public:
    static std::shared_ptr<ZUVDataStore> dataStoreWithData(zuv::Value::Data data);
    static std::shared_ptr<ZUVDataStore> dataStoreWithAbsolutePath(const std::string &path);
    static std::shared_ptr<ZUVDataStore>
    dataStoreWithRelativePath(const std::string &path, const std::optional<std::string> &basePath);

    // The bytes; a reference reads its file at the first need (and again while that fails).
    const std::optional<zuv::Value::Data> &data();
    void loadData();
    std::optional<std::string> fullPath() const;
    bool isReference() const { return path_.has_value(); }
    bool isRelativePath() const { return path_ && (path_->empty() || (*path_)[0] != '/'); }
    const std::optional<std::string> &path() const { return path_; }
    const std::optional<std::string> &basePath() const { return basePath_; }
    void setBasePath(const std::optional<std::string> &basePath) { basePath_ = basePath; }

    // The keyed archive of the store (a property list of "$archiver",
    // "$version", "$top" and "$objects"), and the store read back from one.
    // Only archives of this class are read; none for anything else.
    zuv::Value archive() const;
    static std::shared_ptr<ZUVDataStore> unarchive(const zuv::Value &archive);
    // The archive as the bytes of an XML property list, and back from the
    // bytes of either property-list form.
    zuv::Value::Data archivedData() const;
    static std::shared_ptr<ZUVDataStore> unarchiveData(const zuv::Value::Data &bytes);

  private:
    std::optional<zuv::Value::Data> data_;
    std::optional<std::string> path_, basePath_;
};

// Paths and file URLs ("file://" with each path component percent-coded).
struct StringToFileURL {
    static std::optional<std::string> transformedValue(const std::optional<std::string> &path);
    static std::optional<std::string> reverseTransformedValue(const std::optional<std::string> &url);
    static bool allowsReverseTransformation() { return true; }
};

class ZUVPSDLayerImporterPlugIn : public ZUVPlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();
    // The TV norms by index: width and height.
    static constexpr int32_t kTVNorms[6][2] = {{1280, 720}, {1920, 1080}, {720, 534},
                                               {788, 576},  {872, 486},   {1050, 576}};

    zuv::Value valueForKey(const std::string &key) const override;
    void setValueForKey(const zuv::Value &value, const std::string &key) override;
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;

    const std::shared_ptr<ZUVDataStore> &psdData() const { return psdData_; }
    // Reads the document when the store is another one.
    void setPsdData(const std::shared_ptr<ZUVDataStore> &store);
    void setSizeOption(uint32_t option);
    void setTvNormIndex(uint32_t index);
    void setPortForEveryLayer(bool on);
    bool setOutputSettingsFromSize(ZUVSize size);
    void loadPSD();

    ZUVSize canvasSize() const { return canvasSize_; }
    const zuv::Value::Array &layers() const { return layers_; }
    uint32_t outputPortCount() const { return outputPortCount_; }
    bool topLeftOrigin() const { return topLeftOrigin_; }
    bool portForEveryLayer() const { return portForEveryLayer_; }
    bool usePixelUnits() const { return usePixelUnits_; }
    bool useCanvasBounds() const { return useCanvasBounds_; }
    bool scaleWithViewPort() const { return scaleWithViewPort_; }
    uint32_t sizeOption() const { return sizeOption_; }
    uint32_t tvNormIndex() const { return tvNormIndex_; }
    int32_t totalWidth() const { return totalWidth_; }
    int32_t totalHeight() const { return totalHeight_; }

  private:
    void adjustOutputPorts();
    static std::string layerPortKey(uint32_t number);

    std::shared_ptr<ZUVDataStore> psdData_;
    zuv::Value::Array layers_;
    std::vector<std::shared_ptr<const ZUVPSDImage>> images_; // what the structures' handles name
    ZUVSize canvasSize_;
    bool topLeftOrigin_ = false, portForEveryLayer_ = false, useCanvasBounds_ = false, usePixelUnits_ = false,
         scaleWithViewPort_ = false;
    uint32_t sizeOption_ = 0, tvNormIndex_ = 0, outputPortCount_ = 0;
    int32_t totalWidth_ = 0, totalHeight_ = 0;
};

class ZUVPSDLayerPlugIn : public ZUVPlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;

  private:
    ZUVSize previousViewPort_;
};
