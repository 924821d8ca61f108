// The animation import's data, without windows: the input-port tree, the
// movie table and the project configuration read from an exported animation
// project (its ".ZUVEdgeConfig.plist", the script's "config.xml" and movie
// list), and what the import writes back: the loader script, the edited
// configuration, the sprite table's script and the graphic moved into place.
//
// Entries are property-list values (dictionaries), as the project
// configuration stores them:
//   input port: "objectName", "key", "inputPortValue", "type",
//               "inputPortHidden", "editable", "manual", "children";
//   category group: "objectName" and "children" (no "key");
//   movie: "objectName", "movieName", "linkedMoviePath", "movieLinked",
//          "bCanBeSprite", "convertToSprite", "imagePath";
//   resource: "filepath".
// Everything read here comes from folders of outside origin: nothing in it
// is trusted beyond its type.
#pragma once

#include "platform/base/ZUVValue.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ZUVProjectAttribute;
namespace zuv {
class XMLNode;
}

namespace importedge {

inline constexpr const char *kConfigFileName = ".ZUVEdgeConfig.plist";
inline constexpr const char *kIncludePlaceholder = "%%!!EDGE_INCLUDE!!%%";
inline constexpr const char *kActionsPlaceholder = "%%!!EDGE_ACTIONS_INCLUDE!!%%";
inline constexpr const char *kInterfaceButtonKey = "CI_dummy";

// The port types of the add-port panel, in its order.
const std::vector<std::string> &addablePortTypes();

zuv::Value createEmptyInputPortEntry();
// A port added in the window: the default value of its type, "manual" YES.
zuv::Value manualInputPortEntry(const std::string &name, const std::string &type);
// Boolean text as the configuration reads it: a digit 1 to 9, "Y", "y", "T" or "t" first.
bool booleanText(std::string_view text);
// A value as element text ("1"/"0" for booleans).
std::string valueText(const zuv::Value &value);

// The name (without extension) of the folder's first entry, in listing
// order, with the extension "an" or "edge"; none when it has none.
std::optional<std::string> animationName(const std::string &projectFolder);

// The project configuration of a folder: a dictionary, else none.
std::optional<zuv::Value> readEdgeConfig(const std::string &path);
std::optional<zuv::Value> parseEdgeConfig(std::string_view bytes);

// The input-port tree of a configuration document: its "input" elements
// (except index, button and touchpad ports and the "Render Options" and "Edge
// Options" categories), values and hidden flags taken from the project
// configuration's ports where their keys meet, grouped by category; top-level
// items in the order of their first appearance; then the configuration's
// user-added ports.
std::vector<zuv::Value> inputPortsFromXML(const zuv::XMLNode &root, const zuv::Value *config);

// A template's settings as port entries.
struct PortAttribute {
    std::string key;
    std::shared_ptr<const ZUVProjectAttribute> attribute;
};
std::vector<zuv::Value> inputPortsFromAttributes(const std::vector<PortAttribute> &attributes);

// The path, relative to the folder, of the first file (not folder) below it
// named so; none when there is none.
std::optional<std::string> searchFile(const std::string &name, const std::string &folder);

// The movie table of the script's movie list (pairs of object name and path,
// comma-separated): each movie looked for below the linked project folder and
// in the configuration's "movies". validate answers whether a file can be a sprite sheet.
std::vector<zuv::Value> movieTable(const std::string &movieList, const std::string &projectFolder,
                                   const zuv::Value *config,
                                   const std::function<bool(const std::string &)> &validate);

// Text as the contents of a JavaScript string literal (quotes, backslashes,
// line ends and control characters escaped).
std::string javaScriptStringContents(std::string_view text);
// The loader script with its two placeholders filled for the project and animation.
std::string compositionScript(std::string_view templateText, const std::string &projectName,
                              const std::string &animationName);

// Writes the tree into the configuration document: values and hidden flags of
// the ports, the user-added ports and, where wanted, the "Open Interface"
// button, into the first "inputs" element. Answers whether a user-added port
// has the key "CI_dummy".
bool applyInputPorts(zuv::XMLNode &root, const std::vector<zuv::Value> &ports, bool alsoController,
                     bool interfaceSet);

// "ZUVSprites.js": the sprite table's JSON text parsed by the script; none
// for text that is not a JSON object or array.
std::optional<std::string> spriteScript(const std::string &json);

// The project configuration; each key only when not empty.
zuv::Value edgeConfig(const zuv::Value::Array &movies, const zuv::Value::Array &resources,
                      const std::string &interfaceFolder, const std::vector<zuv::Value> &inputPorts,
                      const std::string &description);

// Moves the made graphic to the target, which an existing graphic of that
// name may occupy: the old one is moved aside, the new one moved in (copied
// across file systems) and only then the old one deleted; when the new one
// cannot be moved in, the old one goes back.
struct MoveResult {
    bool asideFailed = false; // the old graphic could not be moved aside
    bool moved = false;
    std::string asideError, moveError;
};
MoveResult moveIntoPlace(const std::string &source, const std::string &target);

// Copies a file or folder (links as links); false with the reason in *error
// and the system's error number in *code.
bool copyItem(const std::string &from, const std::string &to, std::string *error, int *code = nullptr);

// The document as indented XML text: an XML declaration, then each element on
// its own line, elements holding only text written on one line.
std::string prettyXMLDocument(const zuv::XMLNode &root);

} // namespace importedge
