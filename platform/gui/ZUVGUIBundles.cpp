/*
 * Finds images and texts by a fixed order of sources: for images what the program registered, then
 * the main bundle, then what the kit hands in. libraryBundle turns a code address into the bundle
 * beside its library, which a kit can pass to namedImage. Registered images live in one map behind
 * a mutex; bundle images are not added to it.
 */
#include "platform/gui/ZUVGUIBundles.h"

#include "platform/base/ZUVBundle.h"
#include "platform/gui/ZUVDrawingAdditions.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>

namespace zuv::gui {

std::shared_ptr<Bundle> libraryBundle(const void *address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname) return nullptr;
    const std::filesystem::path library = std::filesystem::absolute(info.dli_fname);
    // libZUVGUIKit.so.1 -> ZUVGUIKit
    std::string name = library.filename().string();
    if (name.starts_with("lib")) name = name.substr(3);
    if (auto so = name.find(".so"); so != std::string::npos) name = name.substr(0, so);
    return Bundle::open((library.parent_path() / (name + ".bundle")).string());
}

namespace {
std::mutex namedMutex;
std::map<std::string, QImage> &namedImages() {
    // Allocated once and never deleted, so the map stays usable while static objects are destroyed
    // at exit.
    static auto *images = new std::map<std::string, QImage>;
    return *images;
}

QImage imageInBundle(const Bundle &bundle, const std::string &name) {
    // The last dot splits the name: "a.b.jpg" gives "a.b" and "jpg", while "a" gets the type
    // "png".
    const auto dot = name.rfind('.');
    const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string type = dot == std::string::npos ? "png" : name.substr(dot + 1);
    return CreateCGImageFromFile(bundle.pathForResource(base, type));
}
} // namespace

void setImageName(const std::string &name, const QImage &image) {
    std::lock_guard lock(namedMutex);
    if (image.isNull())
        namedImages().erase(name);
    else
        namedImages()[name] = image;
}

QImage namedImage(const std::string &name, const Bundle *kitBundle) {
    if (name.empty()) return {};
    {
        // Held for the map lookup only, so loading from a bundle below does not block other
        // threads.
        std::lock_guard lock(namedMutex);
        if (auto it = namedImages().find(name); it != namedImages().end()) return it->second;
    }
    if (auto main = Bundle::main()) {
        QImage image = imageInBundle(*main, name);
        if (!image.isNull()) return image;
    }
    return kitBundle ? imageInBundle(*kitBundle, name) : QImage();
}

std::string localizedString(const std::string &key, const std::map<std::string, std::string> *kitEnglishTable) {
    // Passed as the fallback text, so that getting it back tells a missing key from one whose text
    // is empty or equals the key.
    static const std::string missing = "\x01";
    if (auto main = Bundle::main()) {
        std::string text = main->localizedString(key, missing, "Localizable");
        if (text != missing) return text;
    }
    if (kitEnglishTable)
        if (auto it = kitEnglishTable->find(key); it != kitEnglishTable->end()) return it->second;
    return key;
}

} // namespace zuv::gui
