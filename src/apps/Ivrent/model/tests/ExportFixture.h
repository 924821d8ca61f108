// A designer document for export and package tests (SD PAL, 720 x 576,
// 10 s) with the standard components of the source tree, components made
// from composition files in a temporary folder, and readers of an exported file.
#pragma once

#include "apps/Ivrent/model/tests/ComponentFiles.h"

#include "apps/Ivrent/model/Attribute.h"
#include "apps/Ivrent/model/Composition.h"
#include "apps/Ivrent/model/CompositionDocument.h"
#include "apps/Ivrent/model/IvrentObjectModel.h"
#include "apps/Ivrent/model/ModelValues.h"
#include "apps/Ivrent/model/QuartzComponent.h"
#include "apps/Ivrent/model/QuartzComponentFilter.h"
#include "apps/Ivrent/model/StopFrame.h"
#include "platform/composition/ZUVCompositionFile.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/objectstore/ZUVManagedObjectContext.h"
#include "platform/media/movie/ZUVMovieProbe.h"
#include "platform/composition/ZUVQCImageFilters.h"
#include "platform/composition/ZUVQuartzCompositionModel.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVUserDefaults.h"

#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

// ZUV_TEST_SOURCE_DIR comes from the build, so the tests read the components in the source tree,
// whatever the working directory is.
inline std::string standardComponentsFolder() {
    return std::string(ZUV_TEST_SOURCE_DIR) + "/../Resources/QTZ Standard Components";
}

namespace componentfiles {

// A composition in the form of the designer's wrappers: its first patch, a
// Render In Image of width x height, draws the nodes and carries the inputs
// the root publishes under the same keys: [(key, node, port, value)].
inline Value wrapped(A nodes, const std::vector<std::tuple<std::string, std::string, std::string, Value>> &inputs = {},
                     D state = {}, int64_t width = 64, int64_t height = 32) {
    // An input is published twice, since a port inside the image patch can't be reached from the
    // root directly. For ("Tint", "Clear_1", "inputColor", red), inner maps Tint to
    // Clear_1.inputColor and outer maps Tint to RenderInImage_1.Tint, both with the red value.
    A inner, outer;
    for (const auto &[key, node, port, value] : inputs) {
        inner.push_back(published(key, node, port, value));
        outer.push_back(published(key, "RenderInImage_1", key, value));
    }
    // The three containers are moved from here, so the loop above has to have filled them by now.
    return composition(A{patch("RenderInImage_1", "QCRenderInImage",
                               D{{"inputWidth", Value(width)}, {"inputHeight", Value(height)}}, std::move(state),
                               std::move(nodes), {}, std::move(inner))},
                       {}, std::move(outer), A{published("outputImage", "RenderInImage_1", "outputImage")});
}

// An image of one colour.
inline Value plainImage(const Value &colour = color(0, 1, 0)) {
    // The default is green, so a picture of it can't be taken for the red that isRed looks for.
    return wrapped(A{patch("Clear_1", "QCClear", D{{"inputColor", colour}})});
}

// An image whose patch runs on a time of its own.
inline Value timedImage() { return wrapped(A{patch("Clear_1", "QCClear")}, {}, D{{"timebase", Value("parent")}}); }

// A text input ("key") beside an image.
inline Value withATextInput(const std::string &key) {
    // The splitter only gives the text a port to land on. The clear draws the image, so the text
    // has no effect on the picture.
    return wrapped(A{patch("Clear_1", "QCClear"), splitter("Text", "QCStringPort")},
                   {{key, "Text", "input", Value("")}});
}

// A red sprite filling the whole image.
inline Value redSprite() {
    // The sprite is drawn by the root itself, without a Render In Image patch or a published
    // image. Quartz Composer's x axis runs from -1 to 1, so a width of 2 spans the image at
    // whatever pixel size it is drawn.
    return composition(A{patch("Sprite_1", "QCSprite",
                               D{{"inputWidth", Value(2.0)}, {"inputHeight", Value(2.0)}, {"inputColor", color(1, 0, 0)}})});
}

} // namespace componentfiles

// The value at a path of dictionary keys and list indexes; null where the path ends.
inline zuv::Value at(const zuv::Value &value) { return value; }
// Declared ahead because the key overload below calls it for mixed paths such as "timeLines", 0,
// "identifier". Argument-dependent lookup searches namespace zuv and would not find these global
// functions.
template <typename... Rest> zuv::Value at(const zuv::Value &value, size_t index, Rest... rest);
template <typename... Rest> zuv::Value at(const zuv::Value &value, std::string_view key, Rest... rest) {
    // A missing key ends the recursion with a null value, so a test can compare a deep path
    // without checking the steps before it.
    const zuv::Value *found = value.find(key);
    return found ? at(*found, rest...) : zuv::Value();
}
template <typename... Rest> zuv::Value at(const zuv::Value &value, size_t index, Rest... rest) {
    // A value that is not a list and an index past its end both give null. With a list of two,
    // index 2 is already null.
    const zuv::Value::Array *list = value.array();
    return list && index < list->size() ? at((*list)[index], rest...) : zuv::Value();
}

using Connection = std::tuple<std::string, std::string, std::string, std::string>;
using Connections = std::set<Connection>;

struct ExportDocument {
    // Members are built in this order and destroyed in reverse, so the temporary folders outlive
    // the context and the composition, and the context is there before the composition is inserted
    // into it.
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    std::unique_ptr<ZUVManagedObjectContext> context = std::make_unique<ZUVManagedObjectContext>(ivrentManagedObjectModel());
    std::shared_ptr<Composition> composition =
        std::dynamic_pointer_cast<Composition>(context->insertNewObjectForEntityForName("Composition"));
    // The first list collects what component loading reports, the second the default keys the
    // destructor has to remove.
    std::vector<std::string> warnings, defaultsSet;

    // The components folder is a static setting shared by the whole process, so it is set again
    // for each document. The mode name decides the picture size, and the length is 10 s unless a
    // test changes it.
    explicit ExportDocument(const std::string &mode = "SD PAL") {
        Composition::setStandardComponentsFolder(standardComponentsFolder());
        composition->setVideoResolution(VideoResolution::videoResolutionForBroadcastMode(mode));
        composition->setDuration(10);
    }
    // The body runs while the members are still alive. Components are cleaned up before the
    // composition that lists them, and the folder is put back for tests that pointed it elsewhere.
    ~ExportDocument() {
        for (const std::string &key : defaultsSet) zuv::UserDefaults::standard().remove(key);
        for (QuartzComponent *c : composition->componentArray()) c->cleanUp();
        composition->cleanUp();
        Composition::setStandardComponentsFolder(standardComponentsFolder());
    }
    // The standard defaults are shared by the tests in the process. The key is noted so that the
    // destructor removes it. An earlier value is not restored, so use it for keys that are
    // otherwise unset.
    void defaults(const std::string &key, bool value) {
        zuv::UserDefaults::standard().set(key, zuv::Value(value));
        defaultsSet.push_back(key);
    }
    // Puts the file in the temporary folder, makes a component from it and adds that to the
    // composition, so it is part of the next export. Two calls with one name use the same path.
    // The pointer returned does not own the component.
    QuartzComponent *add(const std::string &name, const zuv::Value &file = componentfiles::plainImage()) {
        auto made = QuartzComponent::componentWithQuartzCompositionFile(componentfiles::write(folder.file(name), file),
                                                                        *composition, nullptr, &warnings);
        // A component that can't be made gives null and leaves the composition unchanged, so
        // callers assert the result first.
        if (!made) return nullptr;
        composition->addComponent(*made);
        return made.get();
    }
    // A red rectangle of the size at the place (composition pixels, origin bottom-left).
    QuartzComponent *addRedRectangle(float width, float height, float x, float y) {
        // The size and place are set on the component after loading. The sprite fills its image,
        // so the component's rectangle is what appears red in the picture.
        QuartzComponent *c = add("Red.qtz", componentfiles::redSprite());
        if (!c) return nullptr;
        c->setWidth(width);
        c->setHeight(height);
        c->setOriginX(x);
        c->setOriginY(y);
        return c;
    }
    // The filter's identifier; empty when it cannot be made.
    std::string addFilter(QuartzComponent &component, const std::string &name) {
        // Both an unknown filter name and a filter that can't be made end in the empty string. The
        // identifier is also the key of the filter's patch in the exported file, which lets a test
        // find it with node().
        const auto chosen = zuv::QCCompositionRepository::compositionWithName(name);
        if (!chosen) return {};
        auto filter = QuartzComponentFilter::filterWithComposition(*chosen, component, *context);
        return filter ? filter->identifier() : std::string();
    }
    void animate(Attribute &a, std::initializer_list<std::pair<double, zuv::Value>> frames) {
        // The stored values are set to null before the frames go in, so that the attribute starts
        // from the listed key frames and not from earlier ones.
        a.setAnimateable(true);
        a.setValue(zuv::Value(), "values");
        for (const auto &[time, value] : frames) a.setValueForTimepoint(value, time);
    }
    // The stop frame joins the document through its "composition" relation, not through a call on
    // the composition. The text is stored as "triggerInformation" and appears in the export as the
    // stop frame's name.
    StopFrame *stopFrame(double time, const std::string &text) {
        auto s = std::dynamic_pointer_cast<StopFrame>(context->insertNewObjectForEntityForName("StopFrame"));
        s->setObject(composition.get(), "composition");
        s->setTimepoint(time);
        s->setValue(zuv::Value(text), "triggerInformation");
        return s.get();
    }
    // Writes the file and reads it back, so tests see what was really stored and not the objects
    // in memory. Null means that writing or reading failed. The path is fixed, so a second call
    // replaces the first file, and a test can open "Export.qtz" itself.
    std::unique_ptr<zuv::QuartzComposition> exported(bool includeBackground = false,
                                                     const Composition::KeyFactory &factory = compositionDocumentKeyForComponent) {
        const std::string path = folder.file("Export.qtz");
        if (!composition->exportToPath(path, includeBackground, factory)) return nullptr;
        return zuv::QuartzComposition::compositionWithFile(path);
    }
};

// Looks only at the direct children of the root, by key and not by name. The pointer belongs to
// the file and must not be used after the file is gone.
inline const zuv::QuartzPatch *node(const zuv::QuartzComposition &file, const std::string &key) {
    for (const auto &child : file.rootPatch().nodes())
        if (child->key() == key) return child.get();
    return nullptr;
}

// Keeps the order of the file, which is also the drawing order.
inline std::vector<std::string> nodeKeys(const zuv::QuartzComposition &file) {
    std::vector<std::string> keys;
    for (const auto &child : file.rootPatch().nodes()) keys.push_back(child->key());
    return keys;
}

// The names under which the connections are stored are dropped and the tuples go into a set, so
// tests depend neither on naming nor on order. A file without connections gives an empty set.
inline Connections connections(const zuv::QuartzComposition &file) {
    Connections found;
    const zuv::Value *all = file.rootPatch().state().find("connections");
    if (all && all->dictionary())
        for (const auto &[name, c] : *all->dictionary())
            found.insert({at(c, "sourceNode").toString(), at(c, "sourcePort").toString(),
                          at(c, "destinationNode").toString(), at(c, "destinationPort").toString()});
    return found;
}

// The keys stay in file order, so comparing with a vector also checks the order in which ports are
// published.
inline std::vector<std::string> publishedNames(const zuv::QuartzComposition &file, bool outputs) {
    std::vector<std::string> names;
    const zuv::Value *list = file.rootPatch().state().find(outputs ? "publishedOutputPorts" : "publishedInputPorts");
    if (list && list->array())
        for (const zuv::Value &entry : *list->array()) names.push_back(at(entry, "key").toString());
    return names;
}

// The name in a published port's user information.
inline std::string portLabel(const zuv::Value &entry) {
    // The label is held in an archived dictionary inside the port's state. A missing step on the
    // way gives the empty string, and the count guards the at() that follows.
    const zuv::Value *state = entry.find("state");
    const zuv::Value *info = state ? state->find("userInfo") : nullptr;
    if (!info || !info->data()) return {};
    auto dictionary = zuv::unarchiveCompositionUserInfo(*info->data());
    return dictionary && dictionary->count("name") ? dictionary->at("name").toString() : std::string();
}

// "red" or "green": the colour of a timeline curve.
inline std::string curveColour(const zuv::Value &line) {
    // The colour is stored as an archive too. Red 1 with green 0 is "red" and the reverse is
    // "green", compared exactly. Blue is not looked at, and red 1 with green 1 is "other". Without
    // a readable archive the result is empty.
    const zuv::Value *archived = line.find("color");
    if (!archived || !archived->data()) return {};
    auto colour = zuv::unarchiveCompositionUserInfo(*archived->data());
    if (!colour) return {};
    if (colour->at("red").toReal() == 1 && colour->at("green").toReal() == 0) return "red";
    if (colour->at("green").toReal() == 1 && colour->at("red").toReal() == 0) return "green";
    return "other";
}

// Whether the pixel (column, row from the top) of a picture is clearly red.
inline bool isRed(const zuv::Image &picture, int column, int row) {
    // A point outside the picture counts as not red, so a check for "not red" also passes there.
    if (column < 0 || row < 0 || column >= picture.width || row >= picture.height) return false;
    // Rows follow each other without padding, four bytes to a pixel. In a picture 1280 wide,
    // column 150 of row 569 starts at byte (569 * 1280 + 150) * 4 = 2913880. The casts come before
    // the multiplication to keep it out of int range limits.
    const uint8_t *bgra = &picture.bgra[(size_t(row) * size_t(picture.width) + size_t(column)) * 4];
    // The bytes are blue, green, red, alpha, so index 2 is red. The wide limits leave room for
    // blending and rounding.
    return bgra[2] > 180 && bgra[1] < 70 && bgra[0] < 70;
}
