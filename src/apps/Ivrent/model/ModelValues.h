// The designer's model values without a toolkit: a colour is a dictionary of
// "red", "green", "blue" and "alpha" numbers (0 to 1), a font a dictionary of
// "name" (PostScript name) and "size" (points), an image the bytes of its
// TIFF data, a rich-font value its archive (RichFontValue.h). Colours convert
// to and from the text system's colour here, images to and from pictures.
#pragma once

#include "platform/base/zuv_export.h"

#include "platform/base/ZUVColor.h"
#include "platform/media/movie/ZUVMovieProbe.h"
#include "platform/base/ZUVValue.h"

#include <optional>

namespace ivrent {

ZUV_EXPORT zuv::Value colorValue(float red, float green, float blue, float alpha);
ZUV_EXPORT zuv::Value colorValue(const zuv::Color &color);
// None unless the value is a dictionary with red, green and blue numbers (alpha defaults to 1).
ZUV_EXPORT std::optional<zuv::Color> colorFromValue(const zuv::Value &value);
ZUV_EXPORT bool isColorValue(const zuv::Value &value);

ZUV_EXPORT zuv::Value fontValue(const std::string &postScriptName, double size);

// An image's value: its TIFF data.
ZUV_EXPORT zuv::Value imageValue(const zuv::Image &image);
// The picture of an image value (TIFF or any still-image format FFmpeg reads),
// within the limits of untrusted pictures; none for anything else.
ZUV_EXPORT std::optional<zuv::Image> imageFromValue(const zuv::Value &value);

// The value's form in a composition file: a colour as its four components,
// everything else itself.
ZUV_EXPORT zuv::Value quartzValueForObject(const zuv::Value &value);

} // namespace ivrent
