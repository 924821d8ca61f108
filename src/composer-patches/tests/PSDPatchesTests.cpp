// The PSD importer and layer patches, the document reader behind them and the
// data store that compositions keep.
#include "composer-patches/ZUVPSDPlugIns.h"
#include "platform/media/testsupport/ZUVPSDWriter.h"
#include "composer-patches/tests/ZUVPatchRig.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>

using namespace zuv;
using zuv::test::D;
using zuv::test::GLRig;
using zuv::test::PatchRig;
using zuv::test::PSDTestDocument;
using zuv::test::PSDTestLayer;
using zuv::test::solidLayer;
using zuv::test::writePSD;

namespace {

// Copies the writer's string into the byte vector that the importer and the data store take, so
// nothing here refers to the string once it is gone.
Value::Data bytesOf(const PSDTestDocument &doc) {
    const std::string bytes = writePSD(doc);
    return Value::Data(bytes.begin(), bytes.end());
}

// A document of the size with layers named "L1" (the bottom one) to "Ln".
Value::Data layeredDocument(int32_t width, int32_t height, int layers) {
    PSDTestDocument doc(width, height);
    // Layer i is a 2 by 2 square at (i, i), pushed bottom first. The importer lists layers top
    // first, so three layers read back as L3, L2, L1.
    for (int i = 1; i <= layers; ++i)
        doc.layers.push_back(solidLayer("L" + std::to_string(i), i, i, 2, 2));
    return bytesOf(doc);
}

// The keys come in the node's own port order, so comparing the result with a list checks the order
// of the ports as well as their presence.
std::vector<std::string> outputKeys(QCPatch *node) {
    std::vector<std::string> keys;
    for (const auto &port : node->outputs())
        keys.push_back(port->key());
    return keys;
}

// A Value as libplist's tree, {"CF$UID": n} as an archiver identifier.
plist_t toPlist(const Value &value) {
    if (const Value::Dictionary *d = value.dictionary()) {
        // This has to come before the general dictionary case. An identifier is a node type of its
        // own in a binary property list, and {"CF$UID": 1} built as a dictionary would no longer
        // be a reference to object 1.
        if (d->size() == 1 && d->count("CF$UID")) return plist_new_uid(uint64_t(d->at("CF$UID").toInteger()));
        // Setting or appending an item hands it over to its container, so only the root of the
        // finished tree has to be freed.
        plist_t dict = plist_new_dict();
        for (const auto &[key, item] : *d)
            plist_dict_set_item(dict, key.c_str(), toPlist(item));
        return dict;
    }
    if (const Value::Array *a = value.array()) {
        plist_t array = plist_new_array();
        for (const Value &item : *a)
            plist_array_append_item(array, toPlist(item));
        return array;
    }
    // libplist copies the bytes into the node, so the tree doesn't depend on the Value after this.
    if (value.isData())
        return plist_new_data(reinterpret_cast<const char *>(value.data()->data()), value.data()->size());
    if (value.isInteger()) return plist_new_uint(uint64_t(value.toInteger()));
    // A value that is none of the kinds above goes out as its string, so its own type is lost on
    // the way.
    return plist_new_string(value.toString().c_str());
}

// Builds the tree, writes it in binary form and copies the result out. The caller owns both the
// buffer that libplist allocates and the tree, so each is freed here once the copy is made. If
// nothing were written, the null pointer and the length 0 would give empty data.
Value::Data binaryArchive(const Value &archive) {
    plist_t tree = toPlist(archive);
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(tree, &bytes, &length);
    Value::Data data(bytes, bytes + length);
    std::free(bytes);
    plist_free(tree);
    return data;
}

} // namespace

TEST(PSDLayerImporter, ReadsLayersTopFirstWithVisibilityFromTheFlagsAndPlacesEitherWay) {
    // One image: one layer "Layer" over the document.
    PSDTestDocument flat(6, 4);
    // The file then carries only its merged image, the case in which the importer has to make up a
    // layer itself.
    flat.writeLayerSection = false;
    auto importer = ZUVPSDLayerImporter::layerImporterWithData(bytesOf(flat), false);
    ASSERT_TRUE(importer);
    ASSERT_EQ(importer->layerCount(), 1u);
    EXPECT_EQ(importer->layers()[0].name(), "Layer");
    EXPECT_EQ(importer->layers()[0].origin().x, 0);
    EXPECT_EQ(importer->layers()[0].origin().y, 0);
    EXPECT_EQ(importer->layers()[0].opacity(), 1.0f);
    EXPECT_TRUE(importer->layers()[0].isVisible());

    struct Flags {
        uint8_t flags;
        bool visible;
    };
    // In these rows a layer is hidden when bit 8 is set together with bit 2 or bit 16: 10 is 8 + 2
    // and 24 is 8 + 16. Bit 2 without bit 8 hides nothing, nor does 8 alone or 40, which is 8 +
    // 32.
    const Flags table[] = {{0, true},   {2, true},   {8, true},   {40, true},
                           {10, false}, {24, false}, {42, false}, {255, false}};
    PSDTestDocument doc(300, 600);
    // Each layer is 20 by 100 at x 10 and y 50 from the top, with opacity byte 128. The name
    // carries the flags, so a layer read back can be matched to its row.
    for (const Flags &f : table)
        doc.layers.push_back(solidLayer("f" + std::to_string(f.flags), 10, 50, 20, 100, {0, 255, 0, 255}, f.flags, 128));
    for (bool flipped : {false, true}) {
        importer = ZUVPSDLayerImporter::layerImporterWithData(bytesOf(doc), flipped);
        ASSERT_TRUE(importer);
        ASSERT_EQ(importer->layerCount(), std::size(table));
        EXPECT_EQ(importer->PSDImageSize().width, 300);
        EXPECT_EQ(importer->PSDImageSize().height, 600);
        for (size_t i = 0; i < std::size(table); ++i) {
            // Row 0 was pushed first and is the bottom layer, so with eight rows it is found at
            // index 7.
            const ZUVPSDLayer &layer = importer->layers()[std::size(table) - 1 - i]; // top first
            EXPECT_EQ(layer.name(), "f" + std::to_string(table[i].flags));
            EXPECT_EQ(layer.isVisible(), table[i].visible) << int(table[i].flags);
            // The opacity byte becomes a fraction of 255: 128 / 255 is about 0.502.
            EXPECT_NEAR(layer.opacity(), 0.502, 1e-3);
            EXPECT_EQ(layer.origin().x, 10);
            // Without flipping, the origin is the layer's bottom left corner counted from the
            // document's bottom: 600 - 50 - 100 = 450. Flipped, it stays the 50 counted from the
            // top.
            EXPECT_EQ(layer.origin().y, flipped ? 50 : 450);
        }
    }
    // Empty data, a folder and a missing file all give no importer at all, so callers test the
    // pointer and not the layer count.
    EXPECT_FALSE(ZUVPSDLayerImporter::layerImporterWithData({}, true));
    test::TempFolder temp;
    EXPECT_FALSE(ZUVPSDLayerImporter::layerImporterWithPath(temp.path(), true));
    EXPECT_FALSE(ZUVPSDLayerImporter::layerImporterWithPath(temp.file("missing.psd"), true));
    const Value::Data bytes = bytesOf(doc);
    ASSERT_TRUE(test::writeFile(temp.file("Title Card.psd"), std::string(bytes.begin(), bytes.end())));
    importer = ZUVPSDLayerImporter::layerImporterWithPath(temp.file("Title Card.psd"), true);
    ASSERT_TRUE(importer);
    // The name is the last part of the path without its extension, and the blank in it stays.
    EXPECT_EQ(importer->filename(), "Title Card");
    EXPECT_EQ(importer->layerCount(), std::size(table));
}

TEST(PSDImporterPatch, TheDocumentSizeSetsTheOutputSettings) {
    PatchRig rig("ZUVPSDLayerImporterPlugIn");
    auto &importer = rig.plugIn<ZUVPSDLayerImporterPlugIn>();
    importer.setPsdData(ZUVDataStore::dataStoreWithData(layeredDocument(1920, 1080, 1)));
    EXPECT_EQ(std::tuple(importer.totalWidth(), importer.totalHeight(), importer.tvNormIndex()),
              std::tuple(1920, 1080, 1u));
    EXPECT_TRUE(importer.topLeftOrigin());
    EXPECT_EQ(importer.sizeOption(), 1u);
    EXPECT_TRUE(importer.scaleWithViewPort());

    PatchRig other("ZUVPSDLayerImporterPlugIn");
    auto &square = other.plugIn<ZUVPSDLayerImporterPlugIn>();
    // Set before the document arrives, so the checks below can tell what loading rewrites from
    // what it leaves alone. The size option 2 and the norm 3 stay, while topLeftOrigin goes from
    // true back to false.
    square.setSizeOption(2);
    square.setTvNormIndex(3);
    square.setValueForKey(Value(true), "topLeftOrigin");
    square.setPsdData(ZUVDataStore::dataStoreWithData(layeredDocument(1000, 1000, 1)));
    EXPECT_EQ(std::tuple(square.totalWidth(), square.totalHeight()), std::tuple(1000, 1000));
    EXPECT_FALSE(square.topLeftOrigin());
    EXPECT_EQ(std::tuple(square.sizeOption(), square.tvNormIndex()), std::tuple(2u, 3u));
    EXPECT_FALSE(square.scaleWithViewPort());
}

TEST(PSDImporterPatch, APortPerLayerFollowsTheDocumentAndTheSetting) {
    PatchRig rig("ZUVPSDLayerImporterPlugIn");
    auto &importer = rig.plugIn<ZUVPSDLayerImporterPlugIn>();
    importer.setPsdData(ZUVDataStore::dataStoreWithData(layeredDocument(100, 100, 3)));
    // The setting is off in a new importer, so three layers add no ports.
    EXPECT_EQ(outputKeys(rig.node), (std::vector<std::string>{"outputLayers"}));
    // The setter makes the ports at once; no frame is rendered before the keys are read.
    importer.setPortForEveryLayer(true);
    EXPECT_EQ(outputKeys(rig.node),
              (std::vector<std::string>{"outputLayers", "Layer 1", "Layer 2", "Layer 3"}));
    // Each port gets its layer's structure, the array all of them top first.
    EXPECT_TRUE(rig.renderer->renderAtTime(0, Value()));
    const Value layers = rig.node->outputPort("outputLayers")->value();
    ASSERT_TRUE(layers.array());
    ASSERT_EQ(layers.array()->size(), 3u);
    EXPECT_EQ(layers.array()->front().find("name")->toString(), "L3");
    // Ports are numbered from the top while the names count from the bottom, so of three layers
    // "Layer 1" carries L3 and "Layer 3" carries L1.
    EXPECT_EQ(rig.node->outputPort("Layer 3")->value().find("name")->toString(), "L1");
    EXPECT_EQ(rig.node->outputPort("Layer 1")->value().find("totalWidth")->toInteger(), 100);

    // Going from three layers to two must take the third port away, or it would stay behind
    // without a layer.
    importer.setPsdData(ZUVDataStore::dataStoreWithData(layeredDocument(100, 100, 2)));
    EXPECT_EQ(outputKeys(rig.node), (std::vector<std::string>{"outputLayers", "Layer 1", "Layer 2"}));
    importer.setPortForEveryLayer(false);
    EXPECT_EQ(outputKeys(rig.node), (std::vector<std::string>{"outputLayers"}));
    // The count covers only the ports made for layers: "outputLayers" is still there and isn't
    // counted.
    EXPECT_EQ(importer.outputPortCount(), 0u);
}

TEST(PSDImporterPatch, SavesTheStoreAsAKeyedArchiveAndLoadsBinaryArchivesToo) {
    PatchRig rig("ZUVPSDLayerImporterPlugIn");
    auto &importer = rig.plugIn<ZUVPSDLayerImporterPlugIn>();
    const Value::Data document = layeredDocument(100, 100, 2);
    importer.setPsdData(ZUVDataStore::dataStoreWithData(document));
    Value::Dictionary state = importer.plugInState();
    ASSERT_TRUE(state.count("psdData"));
    // The key may be missing or hold null. It is counted first because operator[] would otherwise
    // add an entry to the dictionary under test.
    EXPECT_FALSE(state.count("psdPath") && !state["psdPath"].isNull());
    // The state keeps the archive as bytes of a property list. The view doesn't own them, so the
    // state has to stay unchanged while they are parsed.
    std::optional<Value> archive = parsePropertyList(std::string_view(
        reinterpret_cast<const char *>(state["psdData"].data()->data()), state["psdData"].data()->size()));
    ASSERT_TRUE(archive);
    EXPECT_EQ((*archive)["$archiver"].toString(), "NSKeyedArchiver");
    // In a keyed archive object 0 is the "$null" marker, and the root object comes after it at
    // index 1.
    const Value &root = (*archive)["$objects"].array()->at(1);
    EXPECT_TRUE(root.find("data"));
    EXPECT_FALSE(root.find("path"));
    EXPECT_EQ(state["topLeftOrigin"], Value(false));
    EXPECT_EQ(state["totalWidth"], Value(100));

    // A relative reference: "path" and "basePath" in the archive, the path as "psdPath".
    test::TempFolder temp;
    ASSERT_TRUE(test::writeFile(temp.file("doc.psd"), std::string(document.begin(), document.end())));
    // This store names a file and carries no bytes, so the two layers counted next show that the
    // importer read the file through its base path.
    importer.setPsdData(ZUVDataStore::dataStoreWithRelativePath("doc.psd", temp.path()));
    EXPECT_EQ(importer.layers().size(), 2u);
    state = importer.plugInState();
    EXPECT_EQ(state["psdPath"], Value("doc.psd"));
    archive = parsePropertyList(std::string_view(
        reinterpret_cast<const char *>(state["psdData"].data()->data()), state["psdData"].data()->size()));
    ASSERT_TRUE(archive);
    auto store = ZUVDataStore::unarchive(*archive);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->path(), std::optional<std::string>("doc.psd"));
    EXPECT_EQ(store->basePath(), std::optional<std::string>(temp.path()));
    // The full path is the base path and the relative path joined by a slash.
    EXPECT_EQ(store->fullPath(), std::optional<std::string>(temp.path() + "/doc.psd"));

    // A composition whose store was archived in binary form (archiver identifiers) loads the document.
    PatchRig loaded("ZUVPSDLayerImporterPlugIn",
                    D{{"psdData", Value(binaryArchive(ZUVDataStore::dataStoreWithData(document)->archive()))},
                      {"portForEveryLayer", Value(true)}});
    // The document arrived with the rig's starting state and no setter was called, so loading
    // alone has to decode the archive, read the layers and make their ports.
    EXPECT_EQ(loaded.plugIn<ZUVPSDLayerImporterPlugIn>().layers().size(), 2u);
    EXPECT_EQ(outputKeys(loaded.node), (std::vector<std::string>{"outputLayers", "Layer 1", "Layer 2"}));

    // Only archives of the store's class are read.
    Value other = ZUVDataStore::dataStoreWithData(document)->archive();
    (*other["$objects"].array())[2]["$classname"] = Value("NSData");
    // Object 2 holds the class name. With another name there the whole archive is refused, even
    // though its data is unchanged.
    EXPECT_FALSE(ZUVDataStore::unarchive(other));
    other = ZUVDataStore::dataStoreWithData(document)->archive();
    // The root now refers to an object number the small archive doesn't have, and this has to end
    // in no store and not in a read past the object list.
    other["$top"]["root"]["CF$UID"] = Value(99);
    EXPECT_FALSE(ZUVDataStore::unarchive(other));

    // The percent sign in the path is escaped too, as %25. Left as it was, it would read as the
    // start of an escape on the way back.
    EXPECT_EQ(StringToFileURL::transformedValue(std::string("/a b/c%.psd")),
              std::optional<std::string>("file:///a%20b/c%25.psd"));
    EXPECT_EQ(StringToFileURL::reverseTransformedValue(std::string("file:///a%20b/c%25.psd")),
              std::optional<std::string>("/a b/c%.psd"));
    EXPECT_FALSE(StringToFileURL::transformedValue(std::nullopt));
}

TEST(PSDLayerPatch, GivesTheLayersPlaceInPixelsOrInUnitsOverItsCanvas) {
    GLRig gl;
    ASSERT_TRUE(gl.gl);
    // The lock is held for the whole test because glViewport and the reading of pixels act on the
    // context that is current.
    GLContext::Lock lock(*gl.gl);
    PSDTestDocument doc(1920, 1080);
    doc.layers = {solidLayer("Box", 100, 200, 40, 30)};
    PatchRig importerRig("ZUVPSDLayerImporterPlugIn", {}, {}, gl.gl);
    auto &importer = importerRig.plugIn<ZUVPSDLayerImporterPlugIn>();
    // Through the settings, as a composition sets them: the class's code may
    // live in the loaded bundle, and the layer images are that code's.
    importer.setValueForKey(Value(ZUVDataStore::dataStoreWithData(bytesOf(doc))->archivedData()), "psdData");
    importer.setValueForKey(Value(true), "usePixelUnits");
    glViewport(0, 0, 1920, 1080);
    ASSERT_TRUE(importerRig.renderer->renderAtTime(0, Value()));
    Value layer = importerRig.node->outputPort("outputLayers")->value().array()->at(0);
    // A 1920 by 1080 document turned the top left origin on, so the y of 200 expected below counts
    // down from the top.
    ASSERT_TRUE(layer.find("alignTopLeft")->toBool());

    // Both rigs are given the same context, as the layer structure passed between them carries an
    // image made in it.
    PatchRig rig("ZUVPSDLayerPlugIn", {}, {}, gl.gl);
    rig.set("inputPSDLayer", layer);
    ASSERT_TRUE(rig.renderer->renderAtTime(0, Value()));
    auto out = [&](const char *key) { return rig.renderer->valueForOutputKey(key); };
    EXPECT_EQ(out("outputName"), Value("Box"));
    EXPECT_EQ(out("outputIsVisible"), Value(true));
    EXPECT_EQ(std::tuple(out("outputX").toReal(), out("outputY").toReal(), out("outputWidth").toReal(),
                         out("outputHeight").toReal()),
              std::tuple(100.0, 200.0, 40.0, 30.0));
    QCImage::Ptr image = rig.renderer->imageForOutputKey("outputImage");
    ASSERT_TRUE(image);
    EXPECT_EQ(std::pair(image->pixelsWide(), image->pixelsHigh()), std::pair(40, 30));

    // Canvas bounds in units, not scaled with the viewport: the document spans the bounds and
    // the image is the viewport's size with the layer at its place in it.
    layer["usePixelUnits"] = Value(false);
    layer["useCanvasBounds"] = Value(true);
    layer["scaleWithViewPort"] = Value(false);
    rig.set("inputPSDLayer", layer);
    ASSERT_TRUE(rig.renderer->renderAtTime(1, Value()));
    // The bounds are 2 units wide and have the viewport's proportions: 2 * 1080 / 1920 = 1.125
    // high, centred on 0.
    EXPECT_NEAR(out("outputWidth").toReal(), 2.0, 1e-6);
    EXPECT_NEAR(out("outputHeight").toReal(), 1.125, 1e-6);
    EXPECT_NEAR(out("outputX").toReal(), 0, 1e-6);
    EXPECT_NEAR(out("outputY").toReal(), 0, 1e-6);
    image = rig.renderer->imageForOutputKey("outputImage");
    ASSERT_TRUE(image);
    EXPECT_EQ(std::pair(image->pixelsWide(), image->pixelsHigh()), std::pair(1920, 1080));
    const std::vector<uint8_t> px = test::imagePixels(image, *gl.gl);
    // Pixels are four bytes each in rows of 1920 without padding, and the alpha byte is the
    // fourth, hence the + 3.
    auto alphaAt = [&](int x, int y) { return px[(size_t(y) * 1920 + size_t(x)) * 4 + 3]; };
    // The box covers columns 100 to 139 and rows 200 to 229. The first point is inside it; the
    // others are one column left of it, one row above it and the first column past its right edge.
    EXPECT_EQ(alphaAt(120, 215), 255);
    EXPECT_EQ(alphaAt(99, 215), 0);
    EXPECT_EQ(alphaAt(120, 199), 0);
    EXPECT_EQ(alphaAt(140, 215), 0);
    EXPECT_EQ(px[(size_t(215) * 1920 + 120) * 4 + 1], 255); // green

    // A structure without an image leaves the outputs as they were.
    rig.set("inputPSDLayer", Value(D{{"name", Value("none")}}));
    ASSERT_TRUE(rig.renderer->renderAtTime(2, Value()));
    // The structure did carry a name, "none", but without an image not even the name is taken
    // over.
    EXPECT_EQ(out("outputName"), Value("Box"));
}
