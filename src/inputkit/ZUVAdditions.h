// The kit's XML helpers: dictionaries and arrays of values written as XML
// elements and read back. Element text is a string as it stands or a number
// in decimal (booleans as 1 and 0); dictionaries are written in their key order.
// Readers take any element, such as one of a document parsed with zuv::parseXML.
#pragma once

#include "platform/base/ZUVValue.h"
#include "platform/base/ZUVXMLDocument.h"
#include "platform/base/zuv_export.h"

#include <functional>
#include <string>

namespace ZUVAdditions {

// Names the entries of an array found in a dictionary.
using ArrayIteratorElementName = std::function<std::string(const zuv::Value::Array &array)>;

// An element named root with one child per key: a string or number becomes
// a child of the key's name holding its text; a dictionary the child made
// by this function with the key as root (and no namer); an array, only when
// a namer is given, a child of the key's name holding one element per entry,
// named by the namer's answer for that array. Arrays without a namer are left
// out; any other value (and any array entry that is no string or number) is
// left out with "Can't encode type <type>" in the log.
ZUV_EXPORT zuv::XMLNodePtr XMLWithRootTag(const zuv::Value::Dictionary &dictionary, const std::string &root,
                                          const ArrayIteratorElementName &arrayIteratorElementName = nullptr);
// An element named name holding the text of the value for key (no text when
// the key is missing or its value is neither string nor number).
ZUV_EXPORT zuv::XMLNodePtr elementForKey(const zuv::Value::Dictionary &dictionary, const std::string &key,
                                         const std::string &withName);
// For every child element: key = its name; value = its text when it has
// fewer than two child nodes, else the dictionary made from it the same way.
// A later child of a name replaces an earlier one.
ZUV_EXPORT zuv::Value::Dictionary dictionaryWithXMLElement(const zuv::XMLNode &element);

// An element named root with one child per array entry, named entry and holding its text.
ZUV_EXPORT zuv::XMLNodePtr encodeToXMLWithRootName(const zuv::Value::Array &array, const std::string &root,
                                                   const std::string &entryName = "entry");
// The text of every child node, in order.
ZUV_EXPORT zuv::Value::Array arrayWithXMLElement(const zuv::XMLNode &element);

} // namespace ZUVAdditions
