// Dictionaries as XML elements: the form the ingest application reads its
// metadata in.
#pragma once

#include "platform/base/ZUVValue.h"
#include "platform/base/ZUVXMLDocument.h"

// A new element named by the tag with one child element per key, named after
// the key: a text becomes the child's text, a number (or flag) its decimal
// text, a nested dictionary a nested element made the same way. Any other
// value is left out and logged ("Can't encode type <type>").
ZUV_EXPORT zuv::XMLNodePtr XMLWithRootTag(const zuv::Value::Dictionary &dictionary, const std::string &tag);

// The decimal text of a number value (integers without a fraction, reals in
// their shortest exact form, flags as 1 or 0).
ZUV_EXPORT std::string decimalTextOfNumber(const zuv::Value &number);
