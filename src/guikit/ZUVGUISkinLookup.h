// The kit's reading of its skin document. Names are compared as data, never
// put into a query, so a name holding quotes or brackets finds only an element
// of exactly that name.
#pragma once

#include "platform/base/ZUVXMLDocument.h"

#include <optional>
#include <string>
#include <vector>

namespace zuv::guikit {

// The child elements <element name="..."> of the path below the root
// "ZUVGUI" (each path entry one element name, the first of each taken), in
// document order. Empty when the document is not a skin.
std::vector<XMLNodePtr> skinElementsNamed(const XMLNode *document, std::initializer_list<std::string_view> path,
                                          std::string_view element, std::string_view name);
// A finite decimal float: leading blanks skipped, anything after the number ignored.
std::optional<float> scanFloat(const std::string &text);
// A decimal integer, the same way.
std::optional<long long> scanDecimal(const std::string &text);
// Whether a name from the skin may name a resource file: no folders, no "..".
bool isPlainResourceName(const std::string &name);
// Hexadecimal digits with an optional 0x prefix, leading blanks skipped.
std::optional<unsigned long long> scanHex(const std::string &text);

} // namespace zuv::guikit
