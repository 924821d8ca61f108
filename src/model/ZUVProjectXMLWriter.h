// ZUVProjectXMLWriter: a small writer that appends tags and text to a growing
// string. Text and attribute values are escaped (&, <, >, ") and characters XML
// cannot hold are left out, so the output is well-formed for any text.
#pragma once

#include "platform/base/zuv_export.h"

#include <memory>
#include <string>
#include <string_view>

class ZUV_EXPORT ZUVProjectXMLWriter {
  public:
    static std::shared_ptr<ZUVProjectXMLWriter> xmlWriter() { return std::make_shared<ZUVProjectXMLWriter>(); }

    void beginTag(std::string_view name);                // "<name>"
    void beginTagWithAttributes(std::string_view name);  // "<name"
    void addAttribute(std::string_view name, std::string_view value); // ' name="value"'
    void endTagAttributes();                            // ">"
    void endTag(std::string_view name);                  // "</name>"
    void writeText(std::string_view text);
    void tag(std::string_view name, std::string_view value); // beginTag, writeText, endTag
    const std::string &xml() const { return xml_; }

  private:
    std::string xml_;
};
