// Property lists: reading the XML form (libxml2) and the binary form
// (libplist), and writing Values in the XML form.
//
// The XML reader accepts the elements plist, dict, key, array, string, integer,
// real, true, false, data and date; it never loads a DTD or touches the
// network, and refuses nesting deeper than 512 levels. The writer produces
// the customary text (XML declaration, DOCTYPE, tab indentation). A null
// value has no property-list form: writing one fails.
#pragma once

#include "platform/base/ZUVValue.h"
#include "platform/base/zuv_export.h"

#include <optional>
#include <string>
#include <string_view>

namespace zuv {

// Parses an XML property list; nullopt with a message in *error when malformed.
ZUV_EXPORT std::optional<Value> parseXMLPropertyList(std::string_view bytes, std::string *error = nullptr);
// Parses a binary property list ("bplist00"). The list is checked before it is
// read: references in range, no cycles, nesting up to 512 levels and at most
// about four million objects once shared objects are copied. Archiver
// identifiers read as {"CF$UID": n}, the form XML lists write them in.
ZUV_EXPORT std::optional<Value> parseBinaryPropertyList(std::string_view bytes, std::string *error = nullptr);
// Either form, told apart by the binary form's header.
ZUV_EXPORT std::optional<Value> parsePropertyList(std::string_view bytes, std::string *error = nullptr);
// The two stored forms of a property list.
enum class PropertyListFormat { XML, Binary };
// Either form, with the form it was stored in noted in format.
ZUV_EXPORT std::optional<Value> parsePropertyList(std::string_view bytes, PropertyListFormat &format,
                                                  std::string *error = nullptr);
// A file in either form.
ZUV_EXPORT std::optional<Value> readPropertyListFile(const std::string &path, std::string *error = nullptr);

// The XML text of a value; nullopt with a message when the value holds a null.
ZUV_EXPORT std::optional<std::string> writeXMLPropertyList(const Value &value, std::string *error = nullptr);
// The binary form of a value (for tools and tests; the suite stores the XML form).
// A dictionary whose one entry is an integer under "CF$UID" is written as an
// archiver identifier, so that archives read from the binary form go back as they came.
ZUV_EXPORT std::optional<std::string> writeBinaryPropertyList(const Value &value, std::string *error = nullptr);
// The value in the given form.
ZUV_EXPORT std::optional<std::string> writePropertyList(const Value &value, PropertyListFormat format,
                                                       std::string *error = nullptr);
// Writes the XML text to a file (through a temporary file beside it, then renamed).
ZUV_EXPORT bool writePropertyListFile(const std::string &path, const Value &value, std::string *error = nullptr);

} // namespace zuv
