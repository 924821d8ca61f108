// Skin files are untrusted: any bytes must give a skin (maybe an empty one)
// whose every lookup answers or answers none.
#include "guikit/ZUVGUIResources.h"

#include <QGuiApplication>

#include <cstdlib>
#include <set>
#include <string>

namespace {

// Every "name" attribute of the element's children of that element name.
std::set<std::string> namesOf(const zuv::XMLNode *parent, std::string_view element) {
    // A null parent gives an empty set, so a document with no Colors element simply runs the
    // colour loop zero times. Duplicate names fold into one lookup, and children without a "name"
    // attribute are skipped.
    std::set<std::string> names;
    if (!parent) return names;
    for (const auto &child : parent->elementsForName(element))
        if (const std::string *name = child->attribute("name")) names.insert(*name);
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Built on the first input and kept for the life of the process, as one process can hold a
    // single Qt application. argc, the name and argv are static because QGuiApplication goes on
    // referring to them after its constructor returns.
    static QGuiApplication *app = [] {
        // Must come before the constructor below, where Qt picks its platform plugin; "offscreen"
        // needs no display.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "ZUVSkinFileFuzzer";
        static char *argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;

    auto document = ZUVGUIResources::parseSkin(std::string_view(reinterpret_cast<const char *>(data), size));
    ZUVGUIResources skin(document, nullptr, {"de-CH", "fr", "en"});
    // Tested after the skin is built, so bytes that give no document still exercise the
    // constructor with a null one.
    if (!document) return 0;

    const auto colors = document->firstElementForName("Colors");
    for (const std::string &name : namesOf(colors.get(), "Color")) {
        double components[4];
        (void)skin.getColorComponents(components, name);
        (void)skin.colorWithName(name);
    }
    if (const auto numbers = document->firstElementForName("Numbers")) {
        for (const std::string &name : namesOf(numbers.get(), "Number")) (void)skin.numberWithName(name);
        // Numbers under Small are read as font sizes; the loop above takes just the direct Number
        // children.
        if (const auto small = numbers->firstElementForName("Small"))
            for (const std::string &name : namesOf(small.get(), "Number")) (void)skin.fontOfSize(name);
    }
    // Strings sit one level deeper, grouped by language. Names from every group are asked for,
    // even where the language is not among the three given to the skin.
    if (const auto strings = document->firstElementForName("Strings"))
        for (const auto &language : strings->children())
            for (const std::string &name : namesOf(language.get(), "String")) (void)skin.stringWithName(name);
    if (const auto bitmaps = document->firstElementForName("StretchedBitmaps"))
        for (const std::string &name : namesOf(bitmaps.get(), "StretchedBitmap"))
            if (auto bitmap = skin.stretchedBitmapWithName(name)) (void)bitmap->margins();
    return 0;
}
