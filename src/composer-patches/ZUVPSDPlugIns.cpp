/*
 * Loads layered Photoshop documents and offers their layers to a composition as structures and
 * images. The importer patch takes bytes from a data store, decodes them into layers and publishes
 * one dictionary for each, stamped with the current size settings. The layer patch takes such a
 * dictionary, finds the picture behind it and works out size, position and image for the current
 * viewport. Pictures travel between the two as numeric handles into a shared, locked table that
 * does not own them, so the importer patch has to hold on to its pictures. Data stores and file
 * paths also convert to and from keyed archives and file URLs.
 */
#include "composer-patches/ZUVPSDPlugIns.h"

#include "platform/base/ZUVFileIO.h"
#include "composer-patches/ZUVHTTPRequestPlugIn.h"
#include "platform/media/ZUVPSDDocument.h"
#include "platform/base/ZUVPropertyList.h"
#include "composer-patches/ZUVShapePlugIns.h"

#include <GL/gl.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <map>

using zuv::QCPortType;
using zuv::Value;

// ---- image handles ----------------------------------------------------------------------------

namespace {

// The dictionary entry that marks a value as a picture handle. Writing and looking up handles must
// use the same key.
constexpr const char *kImageHandleKey = "ZUVPSDImage";

// Weak pointers let a picture go as soon as its last real owner drops it. Numbers start at 1 and
// are not handed out again, so an old handle cannot come to mean a newer picture.
struct ImageTable {
    std::mutex mutex;
    int64_t next = 1;
    std::map<int64_t, std::weak_ptr<const ZUVPSDImage>> images;
};

ImageTable &imageTable() {
    // Created on first use, which C++ makes safe even when several threads arrive together.
    static ImageTable table;
    return table;
}

} // namespace

Value zuvPSDImageValue(const std::shared_ptr<const ZUVPSDImage> &image) {
    if (!image) return Value();
    ImageTable &table = imageTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    // Entries whose picture is gone are cleared out whenever a new handle is made, which keeps the
    // table from growing with each document loaded.
    for (auto it = table.images.begin(); it != table.images.end();)
        it = it->second.expired() ? table.images.erase(it) : std::next(it);
    // Each call makes a new handle, even for a picture that already has one; both then lead to the
    // same picture.
    const int64_t handle = table.next++;
    table.images[handle] = image;
    return Value(Value::Dictionary{{kImageHandleKey, Value(handle)},
                                   {"width", Value(int64_t(image->width))},
                                   {"height", Value(int64_t(image->height))}});
}

std::shared_ptr<const ZUVPSDImage> zuvPSDImageOfValue(const Value &value) {
    const Value *handle = value.find(kImageHandleKey);
    // Anything that is not a handle, such as an empty value or a plain dictionary, gives no
    // picture.
    if (!handle || !handle->isNumber()) return nullptr;
    ImageTable &table = imageTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.images.find(handle->toInteger());
    // Turning the weak pointer into an owning one keeps the picture alive for the caller, even if
    // the importer drops it meanwhile. A handle whose picture has gone gives null.
    return it == table.images.end() ? nullptr : it->second.lock();
}

// ---- importer ---------------------------------------------------------------------------------

std::shared_ptr<ZUVPSDLayerImporter> ZUVPSDLayerImporter::layerImporterWithPath(const std::string &path,
                                                                                bool flippedCoordinates) {
    // Nothing is read from a missing file or a folder.
    const std::optional<std::string> bytes = zuv::readFileBytes(path);
    if (!bytes) return nullptr;
    auto importer = std::make_shared<ZUVPSDLayerImporter>();
    importer->path_ = path;
    importer->flippedCoordinates_ = flippedCoordinates;
    // The orientation has to be set before this call, since layer origins are computed during
    // loading and not when they are asked for.
    importer->loadPSDFromData(Value::Data(bytes->begin(), bytes->end()));
    return importer;
}

std::shared_ptr<ZUVPSDLayerImporter> ZUVPSDLayerImporter::layerImporterWithData(const Value::Data &data,
                                                                                bool flippedCoordinates) {
    // Empty data gives no importer at all, whereas data that cannot be read gives one with size 0
    // and no layers.
    if (data.empty()) return nullptr;
    auto importer = std::make_shared<ZUVPSDLayerImporter>();
    importer->flippedCoordinates_ = flippedCoordinates;
    importer->loadPSDFromData(data);
    return importer;
}

void ZUVPSDLayerImporter::loadPSDFromData(const Value::Data &data) {
    layers_.clear();
    size_ = {};
    // A document the reader refuses has no size and no layers.
    std::optional<zuv::media::ZUVPSDDocument> document =
        zuv::media::ZUVPSDDocument::read(data.data(), data.size());
    if (!document) return;
    size_ = {float(document->width()), float(document->height())};
    for (const auto &layer : document->layers()) {
        auto image = std::make_shared<ZUVPSDImage>();
        image->width = layer.width;
        image->height = layer.height;
        image->bgra = layer.bgra;
        // The left edge is used as it stands, while the vertical origin depends on the chosen
        // orientation, so the document works it out.
        const ZUVPoint origin{float(layer.left), document->layerOriginY(layer, flippedCoordinates_)};
        // Opacity comes as 0 to 255 and is kept as a fraction: 255 becomes 1 and 51 becomes 0.2.
        layers_.emplace_back(std::move(image), layer.name, origin, float(layer.opacity) / 255.0f,
                             zuv::media::ZUVPSDDocument::isVisibleFlags(layer.flags));
    }
}

std::string ZUVPSDLayerImporter::filename() const {
    std::string name =
        path_.substr(path_.find_last_of('/') == std::string::npos ? 0 : path_.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    // Only the last extension goes: "/art/title.v2.psd" gives "title.v2". A name whose only dot
    // comes first, such as ".psd", is kept whole.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// ---- data store -------------------------------------------------------------------------------

std::shared_ptr<ZUVDataStore> ZUVDataStore::dataStoreWithData(Value::Data data) {
    auto store = std::make_shared<ZUVDataStore>();
    store->data_ = std::move(data);
    return store;
}

std::shared_ptr<ZUVDataStore> ZUVDataStore::dataStoreWithAbsolutePath(const std::string &path) {
    auto store = std::make_shared<ZUVDataStore>();
    store->path_ = path;
    return store;
}

std::shared_ptr<ZUVDataStore>
ZUVDataStore::dataStoreWithRelativePath(const std::string &path, const std::optional<std::string> &basePath) {
    auto store = std::make_shared<ZUVDataStore>();
    store->path_ = path;
    store->basePath_ = basePath;
    return store;
}

const std::optional<Value::Data> &ZUVDataStore::data() {
    // A store made from a path reads its file at the first request and keeps the bytes, so later
    // changes to the file are not seen. A failed read keeps nothing, and the next call tries
    // again.
    if (!data_ && path_) loadData();
    return data_;
}

void ZUVDataStore::loadData() {
    if (data_) return;
    const std::optional<std::string> full = fullPath();
    if (!full) return;
    if (std::optional<std::string> bytes = zuv::readFileBytes(*full))
        data_ = Value::Data(bytes->begin(), bytes->end());
}

std::optional<std::string> ZUVDataStore::fullPath() const {
    if (!path_) return std::nullopt;
    // The two parts are joined with a slash and not normalised. Without a base path the stored
    // path is used as it is.
    if (basePath_) return *basePath_ + "/" + *path_;
    return path_;
}

namespace {

// Objects in a keyed archive refer to each other by position in one flat list; this wraps such a
// position.
Value uid(int64_t index) {
    return Value(Value::Dictionary{{"CF$UID", Value(index)}});
}

// The object a reference of the archive names; none for anything else.
const Value *archived(const Value::Array &objects, const Value *reference) {
    // References come from stored data, so the type and both ends of the range are checked before
    // the list is indexed.
    const Value *index = reference ? reference->find("CF$UID") : nullptr;
    if (!index || !index->isInteger() || index->toInteger() < 0 ||
        size_t(index->toInteger()) >= objects.size())
        return nullptr;
    return &objects[size_t(index->toInteger())];
}

std::optional<std::string> archivedString(const Value::Array &objects, const Value *reference) {
    const Value *object = archived(objects, reference);
    // Text may be stored directly or inside an object that holds it under "NS.string"; both forms
    // are accepted.
    if (object && object->isString()) return object->toString();
    const Value *text = object ? object->find("NS.string") : nullptr;
    if (text && text->isString()) return text->toString();
    return std::nullopt;
}

} // namespace

Value ZUVDataStore::archive() const {
    // Position 0 is taken by the "$null" entry, which puts the root at position 1, where "$top"
    // points. For a path with a base path the list continues with the path at 2, the base path at
    // 3 and the class at 4.
    Value::Array objects{Value("$null")};
    Value::Dictionary root{{"$class", Value()}};
    auto add = [&](Value object) {
        objects.push_back(std::move(object));
        return uid(int64_t(objects.size() - 1));
    };
    objects.push_back(Value()); // the root, filled in below
    // The path is tested first, so a store made from a path archives just that path, even after
    // its file has been loaded. The bytes are embedded only for a store made from data.
    if (path_) {
        root["path"] = add(Value(*path_));
        if (basePath_) root["basePath"] = add(Value(*basePath_));
    } else if (data_) {
        root["data"] = add(Value(*data_));
    }
    root["$class"] = add(Value(
        Value::Dictionary{{"$classname", Value("ZUVDataStore")},
                          {"$classes", Value(Value::Array{Value("ZUVDataStore"), Value("NSObject")})}}));
    // The root can be written only now, because its references are known once the other objects
    // have been added.
    objects[1] = Value(std::move(root));
    return Value(Value::Dictionary{{"$archiver", Value("NSKeyedArchiver")},
                                   {"$version", Value(int64_t(100000))},
                                   {"$top", Value(Value::Dictionary{{"root", uid(1)}})},
                                   {"$objects", Value(std::move(objects))}});
}

std::shared_ptr<ZUVDataStore> ZUVDataStore::unarchive(const Value &archive) {
    const Value *archiver = archive.find("$archiver");
    const Value *objectList = archive.find("$objects");
    const Value *top = archive.find("$top");
    // Each part is checked before use, and an archive of another kind or class gives no store.
    if (!archiver || archiver->toString() != "NSKeyedArchiver" || !objectList || !objectList->array() || !top)
        return nullptr;
    const Value::Array &objects = *objectList->array();
    const Value *root = archived(objects, top->find("root"));
    if (!root || !root->isDictionary()) return nullptr;
    const Value *classInfo = archived(objects, root->find("$class"));
    const Value *className = classInfo ? classInfo->find("$classname") : nullptr;
    if (!className || className->toString() != "ZUVDataStore") return nullptr;

    auto store = std::make_shared<ZUVDataStore>();
    // Embedded bytes win over a path. They may be the object itself or sit inside it under
    // "NS.data"; an entry with neither makes the whole archive invalid.
    if (const Value *data = archived(objects, root->find("data"))) {
        const Value *bytes = data->isData() ? data : data->find("NS.data");
        if (!bytes || !bytes->isData()) return nullptr;
        store->data_ = *bytes->data();
        return store;
    }
    store->path_ = archivedString(objects, root->find("path"));
    // A base path means something only beside a path, so it is not looked for when the path is
    // absent.
    if (store->path_) store->basePath_ = archivedString(objects, root->find("basePath"));
    return store;
}

Value::Data ZUVDataStore::archivedData() const {
    const std::optional<std::string> text = zuv::writeXMLPropertyList(archive());
    // If the property list cannot be written, the result is empty data.
    return text ? Value::Data(text->begin(), text->end()) : Value::Data();
}

std::shared_ptr<ZUVDataStore> ZUVDataStore::unarchiveData(const Value::Data &bytes) {
    const std::optional<Value> archive =
        zuv::parsePropertyList(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
    return archive ? unarchive(*archive) : nullptr;
}

// ---- file URLs --------------------------------------------------------------------------------

std::optional<std::string> StringToFileURL::transformedValue(const std::optional<std::string> &path) {
    if (!path) return std::nullopt;
    std::string url = "file://";
    size_t start = 0;
    for (;;) {
        const size_t slash = path->find('/', start);
        url += ZUVURLStringEncoderPlugIn::encode(path->substr(start, slash - start));
        if (slash == std::string::npos) break;
        url += '/';
        start = slash + 1;
    }
    return url;
}

std::optional<std::string> StringToFileURL::reverseTransformedValue(const std::optional<std::string> &url) {
    if (!url || url->rfind("file://", 0) != 0) return std::nullopt;
    return ZUVURLStringDecoderPlugIn::decode(url->substr(7));
}

// ---- importer patch ---------------------------------------------------------------------------

namespace {

// The document comes first because loading it overwrites the size settings. When values are
// restored in this order, the stored options and the explicit total width and height come later
// and prevail.
const char *const kImporterKeys[] = {"psdData",           "psdPath",       "topLeftOrigin",
                                     "portForEveryLayer", "usePixelUnits", "useCanvasBounds",
                                     "scaleWithViewPort", "sizeOption",    "tvNormIndex",
                                     "totalWidth",        "totalHeight"};

} // namespace

zuv::QCPlugInClass ZUVPSDLayerImporterPlugIn::plugInClass() {
    zuv::QCPlugInClass c;
    c.name = "ZUVPSDLayerImporterPlugIn";
    c.attributes = zuvPlugInAttributes(
        "ZUV PSD Importer",
        "This patch imports a Photoshop document. Use the ZUV PSD Layer Patch to access each layer.");
    c.executionMode = zuv::QCPlugInExecutionMode::Processor;
    c.timeMode = zuv::QCPlugInTimeMode::None;
    c.ports = {{"outputLayers", QCPortType::Structure, zuvPortAttributes("Layers")}};
    c.plugInKeys = std::vector<std::string>(std::begin(kImporterKeys), std::end(kImporterKeys));
    c.create = [] { return std::make_unique<ZUVPSDLayerImporterPlugIn>(); };
    return c;
}

Value ZUVPSDLayerImporterPlugIn::valueForKey(const std::string &key) const {
    // The document is saved as the archived store, so what is kept is either its path or its
    // bytes, depending on how the store was made.
    if (key == "psdData") return psdData_ ? Value(psdData_->archivedData()) : Value();
    if (key == "psdPath") return psdData_ && psdData_->path() ? Value(*psdData_->path()) : Value();
    if (key == "topLeftOrigin") return Value(topLeftOrigin_);
    if (key == "portForEveryLayer") return Value(portForEveryLayer_);
    if (key == "usePixelUnits") return Value(usePixelUnits_);
    if (key == "useCanvasBounds") return Value(useCanvasBounds_);
    if (key == "scaleWithViewPort") return Value(scaleWithViewPort_);
    if (key == "sizeOption") return Value(int64_t(sizeOption_));
    if (key == "tvNormIndex") return Value(int64_t(tvNormIndex_));
    if (key == "totalWidth") return Value(int64_t(totalWidth_));
    if (key == "totalHeight") return Value(int64_t(totalHeight_));
    return ZUVPlugIn::valueForKey(key);
}

void ZUVPSDLayerImporterPlugIn::setValueForKey(const Value &value, const std::string &key) {
    if (key == "psdData") {
        const Value::Data *bytes = value.data();
        // Accepts the archive as serialised bytes or as an already parsed dictionary. Anything
        // else, or an archive that does not decode, removes the current document.
        setPsdData(bytes                  ? ZUVDataStore::unarchiveData(*bytes)
                   : value.isDictionary() ? ZUVDataStore::unarchive(value)
                                          : nullptr);
    } else if (key == "psdPath") {
        // Derived from the store; a stored value is not read back.
    } else if (key == "topLeftOrigin") {
        topLeftOrigin_ = value.toBool();
    } else if (key == "portForEveryLayer") {
        setPortForEveryLayer(value.toBool());
    } else if (key == "usePixelUnits") {
        usePixelUnits_ = value.toBool();
    } else if (key == "useCanvasBounds") {
        useCanvasBounds_ = value.toBool();
    } else if (key == "scaleWithViewPort") {
        scaleWithViewPort_ = value.toBool();
    } else if (key == "sizeOption") {
        // Goes through the setter because the option also decides the total size and the scaling
        // flag. A total width or height set before it may be overwritten.
        setSizeOption(uint32_t(value.toInteger()));
    } else if (key == "tvNormIndex") {
        setTvNormIndex(uint32_t(value.toInteger()));
    } else if (key == "totalWidth") {
        totalWidth_ = int32_t(value.toInteger());
    } else if (key == "totalHeight") {
        totalHeight_ = int32_t(value.toInteger());
    } else {
        ZUVPlugIn::setValueForKey(value, key);
    }
}

void ZUVPSDLayerImporterPlugIn::setPsdData(const std::shared_ptr<ZUVDataStore> &store) {
    // Stores are compared by identity, not content, so a new store holding the same bytes is
    // loaded again.
    if (store == psdData_) return;
    psdData_ = store;
    loadPSD();
}

void ZUVPSDLayerImporterPlugIn::loadPSD() {
    layers_.clear();
    // These were the owning pointers, so the handles published for the previous document stop
    // resolving unless someone else still holds the picture.
    images_.clear();
    std::shared_ptr<ZUVPSDLayerImporter> importer;
    if (psdData_ && psdData_->data())
        importer = ZUVPSDLayerImporter::layerImporterWithData(*psdData_->data(), true);
    if (importer) {
        canvasSize_ = importer->PSDImageSize();
        // A canvas of a known television size switches to the matching size option, while other
        // canvases leave the option as it was.
        if (setOutputSettingsFromSize(canvasSize_)) setSizeOption(1);
        for (const ZUVPSDLayer &layer : importer->layers()) {
            // The handle in the dictionary does not keep the picture alive; this list does.
            images_.push_back(layer.image());
            layers_.push_back(Value(Value::Dictionary{{"image", zuvPSDImageValue(layer.image())},
                                                      {"canvasWidth", Value(int64_t(canvasSize_.width))},
                                                      {"canvasHeight", Value(int64_t(canvasSize_.height))},
                                                      {"name", Value(layer.name())},
                                                      {"x", Value(double(layer.origin().x))},
                                                      {"y", Value(double(layer.origin().y))},
                                                      {"opacity", Value(double(layer.opacity()))},
                                                      {"isVisible", Value(layer.isVisible())}}));
        }
    }
    // Runs even when nothing was loaded, so that ports of an earlier document are removed.
    adjustOutputPorts();
}

bool ZUVPSDLayerImporterPlugIn::setOutputSettingsFromSize(ZUVSize size) {
    totalWidth_ = int32_t(size.width);
    totalHeight_ = int32_t(size.height);
    for (uint32_t i = 0; i < 6; ++i)
        if (size.width == float(kTVNorms[i][0]) && size.height == float(kTVNorms[i][1])) {
            setTvNormIndex(i);
            // A television-sized canvas places layers by their document position. For other
            // canvases the flag is cleared, and the layer patch then answers position 0, 0.
            topLeftOrigin_ = true;
            return true;
        }
    topLeftOrigin_ = false;
    return false;
}

void ZUVPSDLayerImporterPlugIn::setSizeOption(uint32_t option) {
    sizeOption_ = option;
    // Option 1 takes the total size from the selected television norm and scales with the
    // viewport. Option 0 returns to the canvas size without scaling, which may also change the
    // norm and the origin flag. Another value is just stored and leaves the totals alone.
    if (option == 1) {
        setTvNormIndex(tvNormIndex_);
        scaleWithViewPort_ = true;
    } else if (option == 0) {
        setOutputSettingsFromSize(canvasSize_);
        scaleWithViewPort_ = false;
    }
}

void ZUVPSDLayerImporterPlugIn::setTvNormIndex(uint32_t index) {
    tvNormIndex_ = index;
    // The table has six entries. A larger index is remembered but leaves the total size unchanged.
    if (index < 6) {
        totalWidth_ = kTVNorms[index][0];
        totalHeight_ = kTVNorms[index][1];
    }
}

void ZUVPSDLayerImporterPlugIn::setPortForEveryLayer(bool on) {
    if (on == portForEveryLayer_) return;
    portForEveryLayer_ = on;
    adjustOutputPorts();
}

std::string ZUVPSDLayerImporterPlugIn::layerPortKey(uint32_t number) {
    return "Layer " + std::to_string(number);
}

void ZUVPSDLayerImporterPlugIn::adjustOutputPorts() {
    // Ports exist only while the option is on, so switching it off brings the wanted number to 0
    // and removes them all.
    const uint32_t wanted = portForEveryLayer_ ? uint32_t(layers_.size()) : 0;
    // Ports are added and removed at the end, and the counter is always the number of the last
    // one. Going from 3 layers to 5 adds "Layer 4" and "Layer 5" and leaves the first three
    // untouched; going back removes 5, then 4.
    while (outputPortCount_ < wanted) {
        addOutputPortWithType(QCPortType::Structure, layerPortKey(outputPortCount_ + 1), {});
        ++outputPortCount_;
    }
    while (outputPortCount_ > wanted) {
        removeOutputPortForKey(layerPortKey(outputPortCount_));
        --outputPortCount_;
    }
}

bool ZUVPSDLayerImporterPlugIn::execute(zuv::QCPlugInContext &, double, const Value &) {
    Value::Array published;
    for (size_t i = 0; i < layers_.size(); ++i) {
        Value &layer = layers_[i];
        // Settings are stamped in at each run and not at load time, so a changed option reaches
        // the layer patch without the document being decoded again.
        layer["usePixelUnits"] = Value(usePixelUnits_);
        layer["useCanvasBounds"] = Value(useCanvasBounds_);
        layer["totalWidth"] = Value(int64_t(totalWidth_));
        layer["totalHeight"] = Value(int64_t(totalHeight_));
        layer["alignTopLeft"] = Value(topLeftOrigin_);
        layer["scaleWithViewPort"] = Value(scaleWithViewPort_);
        published.push_back(layer);
        // Port numbers start at 1 while the list starts at 0.
        if (portForEveryLayer_) setValueForOutputKey(layer, layerPortKey(uint32_t(i + 1)));
    }
    setValueForOutputKey(Value(std::move(published)), "outputLayers");
    return true;
}

// ---- layer patch ------------------------------------------------------------------------------

zuv::QCPlugInClass ZUVPSDLayerPlugIn::plugInClass() {
    zuv::QCPlugInClass c;
    c.name = "ZUVPSDLayerPlugIn";
    c.attributes =
        zuvPlugInAttributes("ZUV PSD Layer", "This patch provides convenient access to a PSD Layer's data.");
    c.executionMode = zuv::QCPlugInExecutionMode::Processor;
    c.timeMode = zuv::QCPlugInTimeMode::None;
    c.ports = {{"inputPSDLayer", QCPortType::Structure, zuvPortAttributes("PSD Layer")},
               {"outputIsVisible", QCPortType::Boolean, zuvPortAttributes("Is Visible")},
               {"outputOpacity", QCPortType::Number, zuvPortAttributes("Opacity")},
               {"outputName", QCPortType::String, zuvPortAttributes("Name")},
               {"outputX", QCPortType::Number, zuvPortAttributes("X Position")},
               {"outputY", QCPortType::Number, zuvPortAttributes("Y Position")},
               {"outputWidth", QCPortType::Number, zuvPortAttributes("Width")},
               {"outputHeight", QCPortType::Number, zuvPortAttributes("Height")},
               {"outputImage", QCPortType::Image, zuvPortAttributes("Image")}};
    c.sortedPropertyPortKeys = {"outputIsVisible", "outputOpacity", "outputName",   "outputX",
                                "outputY",         "outputWidth",   "outputHeight", "outputImage"};
    c.plugInKeys = ZUVPlugIn::plugInKeys();
    c.create = [] { return std::make_unique<ZUVPSDLayerPlugIn>(); };
    return c;
}

namespace {

// A bitmap of width x height with the layer drawn at (x, y) from the top-left
// corner after scaling by (sx, sy); premultiplied RGBA, top row first.
std::vector<uint8_t> drawLayer(const ZUVPSDImage &image, int32_t width, int32_t height, double sx, double sy,
                               double x, double y) {
    std::vector<uint8_t> none;
    // Empty sizes are turned away here; the caller takes an empty result to mean that there is no
    // image.
    if (width <= 0 || height <= 0 || image.width <= 0 || image.height <= 0) return none;
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> target(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy);
    // Cairo's ARGB32 is the layer's premultiplied BGRA in memory.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> source(
        cairo_image_surface_create_for_data(const_cast<uint8_t *>(image.bgra.data()), CAIRO_FORMAT_ARGB32,
                                            image.width, image.height, image.width * 4),
        cairo_surface_destroy);
    if (cairo_surface_status(target.get()) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_status(source.get()) != CAIRO_STATUS_SUCCESS)
        return none;
    {
        // The inner block ends the drawing context before the pixels are read. The target starts
        // out transparent, so the area around the layer stays clear.
        std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(target.get()), cairo_destroy);
        // Scaling has to come before the source is placed, so that x and y count in document
        // pixels. With a scale of 0.5, a layer at x = 100 lands at 50.
        cairo_scale(cr.get(), sx, sy);
        cairo_set_source_surface(cr.get(), source.get(), x, y);
        cairo_paint(cr.get());
    }
    // Cairo requires a flush before its pixel memory is read directly.
    cairo_surface_flush(target.get());
    return zuvRGBAOfARGB32(cairo_image_surface_get_data(target.get()),
                           size_t(cairo_image_surface_get_stride(target.get())), width, height);
}

} // namespace

bool ZUVPSDLayerPlugIn::execute(zuv::QCPlugInContext &context, double, const Value &) {
    GLint viewport[4] = {0, 0, 0, 0};
    if (context.CGLContextObj()) glGetIntegerv(GL_VIEWPORT, viewport);
    // Without a context the viewport counts as 0 by 0.
    const float VW = float(viewport[2]), VH = float(viewport[3]);
    // The viewport is part of the test because sizes, positions and the canvas picture can depend
    // on it; a resized window needs new outputs even for the same layer.
    if (!didValueForInputKeyChange("inputPSDLayer") && VW == previousViewPort_.width &&
        VH == previousViewPort_.height)
        return true;
    previousViewPort_ = {VW, VH};

    const Value L = valueForInputKey("inputPSDLayer");
    const Value *imageValue = L.find("image");
    // Holding the owning pointer here keeps the pixels in place until drawing is finished. If the
    // handle no longer resolves, the outputs are left as they were.
    const std::shared_ptr<const ZUVPSDImage> image = imageValue ? zuvPSDImageOfValue(*imageValue) : nullptr;
    if (!image) return true;
    setValueForOutputKey(L.find("name") ? *L.find("name") : Value(""), "outputName");
    setValueForOutputKey(Value(L.find("opacity") ? L.find("opacity")->toReal() : 0.0), "outputOpacity");
    setValueForOutputKey(Value(L.find("isVisible") && L.find("isVisible")->toBool()), "outputIsVisible");

    const zuv::QCPlugInContext::Bounds bounds = context.bounds();
    const float BW = float(bounds.width), BH = float(bounds.height);
    auto flag = [&](const char *key) { return L.find(key) && L.find(key)->toBool(); };
    auto number = [&](const char *key) { return L.find(key) ? float(L.find(key)->toReal()) : 0.0f; };
    const bool A = flag("alignTopLeft"), P = flag("usePixelUnits"), C = flag("useCanvasBounds"),
               S = flag("scaleWithViewPort");
    float TW = number("totalWidth"), TH = number("totalHeight");
    const float CW = number("canvasWidth"), CH = number("canvasHeight"), X = number("x"), Y = number("y");
    // With neither pixel units nor scaling, the viewport itself is the reference size, so one
    // document pixel covers one viewport pixel. With scaling the reference is the total size, and
    // the layer grows and shrinks with the viewport.
    if (!P && !S) {
        TW = VW;
        TH = VH;
    }
    auto unitSize = [&](float pw, float ph) {
        // With bounds 2 wide and a total width of 1920, a layer 960 pixels wide is 2 * 960 / 1920
        // = 1 unit wide. A total of 0 gives 0 and avoids the division.
        return ZUVSize{TW == 0 ? 0 : BW * pw / TW, TH == 0 ? 0 : BH * ph / TH};
    };
    auto unitPosition = [&](float px, float py, ZUVSize q) {
        // Without top-left alignment the layer sits at the centre of the composition.
        if (!A) return ZUVPoint{};
        // Converts a top-left corner into the centre of the layer, measured from the middle of the
        // bounds. With bounds 2 and total 1920, a layer at 480 that is 960 wide has its left edge
        // at 0.5 - 1 = -0.5, and half its width of 1 brings the centre to 0. The vertical result
        // is negated because document rows count downwards.
        return ZUVPoint{TW == 0 ? 0 : (BW * px / TW - BW * 0.5f) + q.width * 0.5f,
                        TH == 0 ? 0 : -((BH * py / TH - BH * 0.5f) + q.height * 0.5f)};
    };
    const float w = float(image->width), h = float(image->height);
    ZUVSize size;
    ZUVPoint position;
    bool onCanvas = false;
    if (C && P) {
        size = {CW, CH};
    } else if (C) {
        size = unitSize(CW, CH);
        position = unitPosition(0, 0, size);
        // The size now describes the whole canvas, so the picture has to cover the canvas too and
        // is drawn again below.
        onCanvas = true;
    } else if (P) {
        size = {w, h};
        // Pixel units pass on the document's own origin, with no shift to the centre.
        if (A) position = {X, Y};
    } else {
        size = unitSize(w, h);
        position = unitPosition(X, Y, size);
    }
    setValueForOutputKey(Value(double(size.width)), "outputWidth");
    setValueForOutputKey(Value(double(size.height)), "outputHeight");
    setValueForOutputKey(Value(double(position.x)), "outputX");
    setValueForOutputKey(Value(double(position.y)), "outputY");

    std::vector<uint8_t> rgba;
    int32_t width = image->width, height = image->height;
    if (onCanvas) {
        // The layer at its place in the document, the document scaled to the viewport.
        width = int32_t(VW);
        height = int32_t(VH);
        // The test keeps an empty canvas from being used as a divisor; the picture then stays
        // empty.
        if (CW > 0 && CH > 0) rgba = drawLayer(*image, width, height, VW / CW, VH / CH, X, Y);
    } else {
        rgba = zuvRGBAOfARGB32(image->bgra.data(), size_t(image->width) * 4, image->width, image->height);
    }
    // An empty result clears the image output, so that no earlier picture remains beside the new
    // sizes.
    setImageForOutputKey(rgba.empty() ? nullptr : zuvOutputImageFromRGBA(context, rgba.data(), width, height),
                         "outputImage");
    return true;
}
