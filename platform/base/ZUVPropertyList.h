// Property lists in their XML form: reading (libxml2) and writing Values.
//
// The reader accepts the elements plist, dict, key, array, string, integer,
// real, true, false, data and date; it never loads a DTD or touches the
// network, and refuses nesting deeper than 512 levels. The writer produces
// the customary text (XML declaration, DOCTYPE, tab indentation). A null
// value has no property-list form: writing one fails.
#pragma once

#include "ZUVValue.h"
#include "zuv_export.h"

#include <optional>
#include <string>
#include <string_view>

namespace zuv {

// Parses an XML property list; nullopt with a message in *error when malformed.
ZUV_EXPORT std::optional<Value> parseXMLPropertyList(std::string_view bytes, std::string *error = nullptr);
ZUV_EXPORT std::optional<Value> readPropertyListFile(const std::string &path, std::string *error = nullptr);

// The XML text of a value; nullopt with a message when the value holds a null.
ZUV_EXPORT std::optional<std::string> writeXMLPropertyList(const Value &value, std::string *error = nullptr);
// Writes the XML text to a file (through a temporary file beside it, then renamed).
ZUV_EXPORT bool writePropertyListFile(const std::string &path, const Value &value, std::string *error = nullptr);

} // namespace zuv
