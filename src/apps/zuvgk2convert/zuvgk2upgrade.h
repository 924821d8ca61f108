// The "-upgrade" step of zuvgk2convert: moves a document built with the first
// widget kit onto the current document format (through the platform's
// Interface Builder tool) and the second kit, and upgrades the class names in
// the source files of its custom objects.
#pragma once

#include "platform/base/ZUVXMLDocument.h"

#include <optional>
#include <string>
#include <string_view>

namespace zuvgk2 {

// The whole upgrade of one file: 0 (also for a file that is no .xib), or -1
// when the document cannot be read after the tool ran or cannot be written;
// *writeFailed tells the second apart.
int doUpgrade(const std::string &path, bool *writeFailed = nullptr);
// Runs the Interface Builder tool (ZUV_IBTOOL, by default "/usr/bin/ibtool")
// with flag, "--write", the file's absolute path and that path again, and
// waits for it. A tool that cannot be started is logged and skipped.
void ibtool(const std::string &path, const std::string &flag);
// Turns a first-kit custom view into the element and class given; the new cell.
zuv::XMLNodePtr convertCustomView(zuv::XMLNode &view, const std::string &elementName, const std::string &className);
// A new last child of that name whose "id" is the parent's, a hyphen and the
// suffix (none when the parent has no "id").
zuv::XMLNodePtr addObjectElement(zuv::XMLNode &parent, const std::string &elementName, std::string_view idSuffix);
// Upgrades the class names in one source file, in place.
void replaceClasses(const std::string &path);
int doUpgradeHeader(const std::string &path);
int doUpgradeCode(const std::string &path);
// Replaces every occurrence of the class name; without a replacement,
// "ZUVGK2" followed by the name from its fourth character on. The count.
size_t replaceClass(std::string &text, std::string_view className,
                    std::optional<std::string_view> replacement = std::nullopt);

} // namespace zuvgk2
