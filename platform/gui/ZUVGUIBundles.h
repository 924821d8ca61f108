// Where programs with windows find their images and texts. A kit's resources
// are "<Library>.bundle" beside its shared library (CMake:
// zuv_add_library_bundle); the program's own are its main bundle.
#pragma once

#include "platform/base/zuv_export.h"

#include <QImage>

#include <map>
#include <memory>
#include <string>

namespace zuv {
class Bundle;
}

namespace zuv::gui {

// The bundle of the shared library that holds the address (the kit passes
// the address of one of its own functions or objects); nullptr when the
// library has no bundle beside it.
ZUV_EXPORT std::shared_ptr<Bundle> libraryBundle(const void *addressInLibrary);

// Gives an image a name for this program; a null image takes the name back.
ZUV_EXPORT void setImageName(const std::string &name, const QImage &image);
// The image of that name ("Name" or "Name.ext"; ".png" when none is given):
// one the program named, else the main bundle's, else the kit bundle's;
// a null image when none has it.
ZUV_EXPORT QImage namedImage(const std::string &name, const Bundle *kitBundle = nullptr);

// The main bundle's "Localizable.strings" text for the key, else the kit's
// English table's, else the key.
ZUV_EXPORT std::string localizedString(const std::string &key,
                                       const std::map<std::string, std::string> *kitEnglishTable = nullptr);

} // namespace zuv::gui
