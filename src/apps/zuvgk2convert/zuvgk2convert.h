// zuvgk2convert: moves one Interface Builder document onto the second widget
// kit's class names ("customClass" attributes of a .xib) and back, and reads
// and writes a compiled .nib unchanged. The document is rewritten in place,
// through a replacement of the whole file.
#pragma once

#include "platform/base/ZUVValue.h"
#include "platform/base/ZUVXMLDocument.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuvgk2 {

// One row of the conversion table: elements of that name receive that class.
struct ConversionRow {
    const char *elementName;
    const char *className;
};
// The rows in the order they are applied.
extern const std::array<ConversionRow, 53> kConversionTable;

// Documents and source files larger than this are not read.
inline constexpr size_t kMaxFileBytes = 64u << 20;

// The run options of one command line.
struct Options {
    bool revert = false;
    bool upgrade = false;
    std::vector<std::string> ignore; // identifiers, in order, duplicates kept
    std::string file;
};
// The options of the arguments after the program name; nullopt when the
// arguments leave no file (an "-ignore" took the last argument as its value).
// Call only with at least one argument.
std::optional<Options> parseArguments(const std::vector<std::string> &arguments);
// The whole tool: the exit status (0 or -1) of one command line.
int runCommandLine(const std::vector<std::string> &arguments);

// Converts (revert off) or reverts one file in place: 0, or -1 when it could
// not be read or written. *writeFailed tells the second apart.
int doConvert(const std::string &path, bool revert, const std::vector<std::string> &ignore,
              bool *writeFailed = nullptr);
// Applies one conversion row to the whole document (its top element).
void convertXIBClasses(const zuv::XMLNodePtr &document, std::string_view elementName, std::string_view className,
                       const std::vector<std::string> &ignore);
// Takes every second-kit class out again and logs the classes taken out, by element name.
void revertXIBClasses(const zuv::XMLNodePtr &document);
// The nearest ancestor (from the node's parent up) with that element name, or null.
zuv::XMLNode *ancestorElementCalled(const zuv::XMLNode &node, std::string_view name);
// Whether the node or one of its ancestors carries an "identifier" in the list.
bool shouldIgnore(const zuv::XMLNode &node, const std::vector<std::string> &ignore);
// Visits every object of a compiled document's property list; changes nothing.
void convertNIBObject(const zuv::Value &object);

// ---- shared by the conversion and the upgrade ----
// The absolute form of the path, as the messages name it.
std::string absolutePath(const std::string &path);
// A whole file of at most kMaxFileBytes, or nullopt.
std::optional<std::string> readInputFile(const std::string &path);
// The document's top element, or null when it cannot be read or parsed.
zuv::XMLNodePtr loadDocument(const std::string &path);
// Replaces the file with the serialised document; false when that failed.
bool writeDocument(const zuv::XMLNodePtr &document, const std::string &path);
// One line to the system log (and standard error when the program added it).
void logMessage(const std::string &text);

} // namespace zuvgk2
