/*
 * Builds XML by appending to one string. No list of open tags is kept, so callers must close tags
 * in the right order; names are appended as given.
 */
#include "model/ZUVProjectXMLWriter.h"

#include "platform/base/ZUVXMLDocument.h"

void ZUVProjectXMLWriter::beginTag(std::string_view name) {
    beginTagWithAttributes(name);
    endTagAttributes();
}

// Leaves the tag open for addAttribute calls; endTagAttributes must follow before any text or
// child tag.
void ZUVProjectXMLWriter::beginTagWithAttributes(std::string_view name) {
    xml_ += '<';
    xml_ += name;
}

void ZUVProjectXMLWriter::addAttribute(std::string_view name, std::string_view value) {
    xml_ += ' ';
    xml_ += name;
    xml_ += "=\"";
    zuv::appendEscapedXML(xml_, value, zuv::XMLEscape::Plain);
    xml_ += '"';
}

void ZUVProjectXMLWriter::endTagAttributes() { xml_ += '>'; }

void ZUVProjectXMLWriter::endTag(std::string_view name) {
    xml_ += "</";
    xml_ += name;
    xml_ += '>';
}

void ZUVProjectXMLWriter::writeText(std::string_view text) { zuv::appendEscapedXML(xml_, text, zuv::XMLEscape::Plain); }

void ZUVProjectXMLWriter::tag(std::string_view name, std::string_view value) {
    beginTag(name);
    writeText(value);
    endTag(name);
}
