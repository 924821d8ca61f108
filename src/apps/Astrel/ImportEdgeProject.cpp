/*
 * Turns an exported animation project into editable port and movie entries, and turns those
 * entries back into XML, scripts, a configuration and files on disk. Port entries come from the
 * project's XML merged with a stored configuration, or from a list of attributes; applyInputPorts
 * later writes them back into the XML by matching on "key". edgeConfig gathers the edited state
 * under the same keys, such as "inputports" and "movies", that inputPortsFromXML and movieTable
 * look up, so the two sides must change together. The functions share no mutable state and report
 * failure through an empty optional, a bool or a MoveResult.
 */
#include "apps/Astrel/ImportEdgeProject.h"

#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVColor.h"
#include "platform/base/ZUVFileIO.h"
#include "model/ZUVProjectAttribute.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/base/ZUVXMLDocument.h"
#include "platform/base/ZUVStringHelpers.h"

#include <QJsonDocument>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;
using zuv::Value;
using zuv::XMLNode;

namespace importedge {

namespace {

// Indexed directly by an attribute's type in inputPortsFromAttributes, so the order here must
// follow the ZUVProjectAttributeType enumeration.
const char *const kTypeNames[] = {"string", "int",      "double", "bool",   "index",   "dictionary",
                                  "array",  "timecode", "color",  "button", "touchpad"};

// A missing attribute and an empty one both give "", so callers cannot tell them apart.
std::string attribute(const XMLNode &element, std::string_view name) {
    const std::string *value = element.attribute(name);
    return value ? *value : std::string();
}

// Every node in document order.
template <typename Node, typename Visit> void walk(Node &node, const Visit &visit) {
    // The child list is copied after the visit, so children that the visit adds to this node are
    // walked too, while later changes to the list cannot disturb the loop.
    visit(node);
    const std::vector<zuv::XMLNodePtr> children = node.children(); // visit may add children
    for (const zuv::XMLNodePtr &child : children) walk(*child, visit);
}

const Value *children(const Value &item) {
    const Value *list = item.find("children");
    return list && list->isArray() ? list : nullptr;
}

// The configuration's port of the key: a top-level match ends the search, a
// child's match is taken and the search goes on with the next item.
const Value *configuredPort(const Value &config, const std::string &key) {
    const Value *ports = config.find("inputports");
    if (!ports || !ports->isArray()) return nullptr;
    // Holds the latest child match while the search goes on. If item 0 has a matching child and
    // item 2 itself has the key, item 2 is returned; with matching children in items 0 and 2 and
    // no top-level match, the child of item 2 is.
    const Value *found = nullptr;
    for (const Value &item : *ports->array()) {
        if (const Value *itemKey = item.find("key"); itemKey && itemKey->isString() && *itemKey->string() == key)
            return &item;
        if (const Value *list = children(item))
            for (const Value &child : *list->array())
                if (const Value *childKey = child.find("key");
                    childKey && childKey->isString() && *childKey->string() == key) {
                    found = &child;
                    break;
                }
    }
    return found;
}

// Top-level items gathered by port key or category name, in the order of first appearance.
class Gathering {
  public:
    // A repeated key replaces the earlier entry but keeps its position, because place() records a
    // name in the order only once.
    void addTopLevel(const std::string &key, Value entry) { place("key:" + key) = std::move(entry); }
    void addToCategory(const std::string &category, Value entry) {
        Value &group = place("category:" + category);
        // place() hands back a null value for a new name, so the first port of a category creates
        // the group. A group carries no "key", which is why key searches pass over it and match
        // only its children.
        if (!group.isDictionary()) {
            group["objectName"] = category;
            group["children"] = Value::Array{};
        }
        group["children"].append(std::move(entry));
    }
    // Callable only on an expiring object, since it moves the values out of the map.
    std::vector<Value> items() && {
        std::vector<Value> items;
        for (const std::string &name : order_) items.push_back(std::move(byName_[name]));
        return items;
    }

  private:
    // The "key:" and "category:" prefixes keep a port and a category of the same name apart. The
    // returned reference stays valid when more names are added, as std::map does not relocate its
    // elements.
    Value &place(const std::string &name) {
        const auto [at, added] = byName_.try_emplace(name);
        if (added) order_.push_back(name);
        return at->second;
    }
    std::map<std::string, Value> byName_;
    std::vector<std::string> order_;
};

// Manual ports do not come from the project's own XML, so they are copied whole from the
// configuration. Only its top level is searched, not the children of a category.
void appendManualPorts(std::vector<Value> &items, const Value *config) {
    if (!config) return;
    const Value *ports = config->find("inputports");
    if (!ports || !ports->isArray()) return;
    for (const Value &item : *ports->array())
        if (const Value *manual = item.find("manual"); item.isDictionary() && manual && manual->toBool())
            items.push_back(item);
}

// Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 is written as "0.3", and 2.0 as
// "2".
std::string numberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

} // namespace

// manualInputPortEntry pairs this list with its default values by position, so a type added or
// moved here needs the same change there.
const std::vector<std::string> &addablePortTypes() {
    static const std::vector<std::string> types{"string", "int", "double", "bool",
                                                "index",  "color", "button", "touchpad"};
    return types;
}

// The port builders below start from this entry, so the ports they create share one set of fields.
// Category groups and ports copied from a configuration do not pass through here.
Value createEmptyInputPortEntry() {
    Value entry;
    entry["objectName"] = "";
    entry["key"] = "";
    entry["inputPortValue"] = "";
    entry["type"] = "";
    entry["inputPortHidden"] = false;
    entry["editable"] = true;
    entry["manual"] = false;
    entry["children"] = Value::Array{};
    return entry;
}

// The name doubles as the key, so applyInputPorts will write both attributes with the same text.
Value manualInputPortEntry(const std::string &name, const std::string &type) {
    Value entry = createEmptyInputPortEntry();
    entry["objectName"] = name;
    entry["key"] = name;
    entry["type"] = type;
    entry["manual"] = true;
    const auto &types = addablePortTypes();
    const size_t index = size_t(std::find(types.begin(), types.end(), type) - types.begin());
    // One default for each type of addablePortTypes(), in its order: "color" is at index 5 and
    // gets "#FFFFFF". An unknown type gives an index of 8, past the end, and falls back to an
    // empty string.
    const Value defaults[] = {Value(""), Value(0), Value(0.0), Value(false), Value(0), Value("#FFFFFF"), Value(""),
                              Value("0 0")};
    entry["inputPortValue"] = index < std::size(defaults) ? defaults[index] : Value("");
    return entry;
}

// Looks at the first character alone: "1", "Yes" and "true" are true, while "0", "no", "01" and
// text with a leading space are false.
bool booleanText(std::string_view text) {
    if (text.empty()) return false;
    const char c = text.front();
    return (c >= '1' && c <= '9') || c == 'Y' || c == 'y' || c == 'T' || c == 't';
}

// Booleans become "1" or "0", which booleanText reads back to the same value. Null, arrays and
// dictionaries give an empty string.
std::string valueText(const Value &value) {
    switch (value.type()) {
    case Value::Type::String: return *value.string();
    case Value::Type::Bool: return value.toBool() ? "1" : "0";
    case Value::Type::Integer: return std::to_string(value.toInteger());
    case Value::Type::Real: return numberText(value.toReal());
    default: return {};
    }
}

// Takes the first entry with a matching extension, in whatever order the file system lists the
// folder, and does not descend into subfolders. "Intro.an" gives "Intro"; the comparison is
// case-sensitive, and a folder that cannot be read gives no name.
std::optional<std::string> animationName(const std::string &projectFolder) {
    std::error_code ec;
    for (fs::directory_iterator it(projectFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path &path = it->path();
        if (path.extension() == ".an" || path.extension() == ".edge") return path.stem().string();
    }
    return std::nullopt;
}

// A property list whose root is not a dictionary is rejected, because the readers look up named
// entries in the result.
std::optional<Value> parseEdgeConfig(std::string_view bytes) {
    std::optional<Value> config = zuv::parsePropertyList(bytes);
    if (!config || !config->isDictionary()) return std::nullopt;
    return config;
}

std::optional<Value> readEdgeConfig(const std::string &path) {
    const std::optional<std::string> bytes = zuv::readFileBytes(path);
    if (!bytes) return std::nullopt;
    return parseEdgeConfig(*bytes);
}

// The XML decides which ports exist, along with their names, types and categories; the
// configuration only overrides value and hidden state, and contributes the manual ports at the
// end.
std::vector<Value> inputPortsFromXML(const XMLNode &root, const Value *config) {
    Gathering gathering;
    walk(root, [&](const XMLNode &node) {
        if (!node.isElement() || node.name() != "input") return;
        const std::string type = attribute(node, "type"), category = attribute(node, "category"),
                          name = attribute(node, "name"), key = attribute(node, "key");
        // Inputs skipped here get no entry from the XML, so applyInputPorts normally finds no
        // match for them and leaves their elements as they were.
        if (type == "index" || type == "button" || type == "touchpad" || category == "Render Options" ||
            category == "Edge Options")
            return;
        std::string text = node.stringValue();
        zuv::replaceAll(text, "&amp;", "&");
        zuv::replaceAll(text, "&lt;", "<");
        zuv::replaceAll(text, "&gt;", ">");
        Value value(text);
        std::string hidden = attribute(node, "hidden");
        // A configured port replaces both value and hidden state, even where it stores neither:
        // with no stored "inputPortHidden", an input marked hidden="1" in the XML comes out
        // visible. A stored value keeps its own type instead of becoming text.
        if (const Value *port = config ? configuredPort(*config, key) : nullptr) {
            const Value *stored = port->find("inputPortValue");
            value = stored ? *stored : Value();
            const Value *storedHidden = port->find("inputPortHidden");
            hidden = storedHidden ? valueText(*storedHidden) : std::string();
        }
        Value entry = createEmptyInputPortEntry();
        entry["objectName"] = name;
        entry["key"] = key;
        entry["inputPortValue"] = value.isNull() ? Value("") : value;
        entry["type"] = type;
        entry["inputPortHidden"] = booleanText(hidden);
        if (category.empty())
            gathering.addTopLevel(key, std::move(entry));
        else
            gathering.addToCategory(category, std::move(entry));
    });
    std::vector<Value> items = std::move(gathering).items();
    appendManualPorts(items, config);
    return items;
}

// Builds the same entry layout as inputPortsFromXML, but from attribute objects and without a
// configuration. Attributes that yield no value are logged and left out.
std::vector<Value> inputPortsFromAttributes(const std::vector<PortAttribute> &attributes) {
    Gathering gathering;
    for (const PortAttribute &port : attributes) {
        const ZUVProjectAttribute *a = port.attribute.get();
        if (!a) {
            ZUVCSLog("could not parse value for inputport: %s", port.key.c_str());
            continue;
        }
        // Stays null unless a case below finds a value, and null is what drops the port. Zero,
        // false and an empty string are real values and are kept.
        Value value;
        switch (a->type()) {
        case ZUVProjectAttributeTypeString:
            if (a->stringValue()) value = *a->stringValue();
            break;
        case ZUVProjectAttributeTypeInteger: value = a->integerValue(); break;
        case ZUVProjectAttributeTypeDouble: value = a->doubleValue(); break;
        case ZUVProjectAttributeTypeBool: value = a->boolValue(); break;
        case ZUVProjectAttributeTypeIndex: value = int64_t(a->indexValue()); break;
        case ZUVProjectAttributeTypeDictionary: value = a->dictionaryValue(); break;
        case ZUVProjectAttributeTypeArray:
            if (a->arrayValue()) value = a->description();
            break;
        case ZUVProjectAttributeTypeTimecode:
            if (a->timecodeValue()) value = a->timecodeValue()->description();
            break;
        case ZUVProjectAttributeTypeColor:
            if (a->colorValue()) value = zuv::hexRepresentation(*a->colorValue());
            break;
        case ZUVProjectAttributeTypeButton: value = a->buttonValue(); break;
        case ZUVProjectAttributeTypeTouchpad: value = int64_t(a->touchpadValue()); break;
        default: ZUVCSLog("did not parse attribute type: %u", unsigned(a->type())); break;
        }
        // This also protects the kTypeNames lookup below: a type the switch does not handle leaves
        // the value null and never gets to index the table.
        if (value.isNull()) {
            ZUVCSLog("could not parse value for inputport: %s", port.key.c_str());
            continue;
        }
        // The attribute's own name serves as both label and key; the key from the list is used
        // only when the attribute has no name.
        const std::string name = a->name().value_or(port.key);
        Value entry = createEmptyInputPortEntry();
        entry["objectName"] = name;
        entry["key"] = name;
        entry["inputPortValue"] = std::move(value);
        entry["type"] = kTypeNames[a->type()];
        const std::string category = a->category().value_or("");
        if (category.empty())
            gathering.addTopLevel(name, std::move(entry));
        else
            gathering.addToCategory(category, std::move(entry));
    }
    return std::move(gathering).items();
}

// Returns the path relative to the folder, for instance "media/clip.mp4" for "clip.mp4". Folders
// of that name are ignored, the first match wins, and linked folders are not entered, which is the
// iterator's default.
std::optional<std::string> searchFile(const std::string &name, const std::string &folder) {
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_directory(typeError)) continue;
        if (it->path().filename() == name) return fs::relative(it->path(), folder, typeError).string();
    }
    return std::nullopt;
}

// The list alternates object name and movie path, separated by commas. Each pair becomes a row
// that is first linked by searching the project folder for the file name and then adjusted from
// the stored configuration, so a stored link wins over a found one.
std::vector<Value> movieTable(const std::string &movieList, const std::string &projectFolder, const Value *config,
                              const std::function<bool(const std::string &)> &validate) {
    std::vector<std::string> fields;
    for (size_t start = 0;;) {
        const size_t comma = movieList.find(',', start);
        fields.push_back(movieList.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    std::vector<Value> movies;
    // Only complete pairs count: "a,x.mp4,b" splits into three fields and gives one row, and an
    // empty list gives one empty field and no rows.
    for (size_t i = 0; i + 1 < fields.size(); i += 2) {
        const std::string &objectName = fields[i], &moviePath = fields[i + 1];
        Value entry;
        entry["objectName"] = objectName;
        entry["movieName"] = moviePath;
        entry["linkedMoviePath"] = "";
        entry["movieLinked"] = false;
        entry["bCanBeSprite"] = false;
        entry["convertToSprite"] = false;
        entry["imagePath"] = "";
        const std::string fileName = fs::path(moviePath).filename().string();
        // Only the file name matters, so a movie listed as "video/clip.mp4" is also found in
        // another subfolder. The link stored here is relative to the project folder, which is put
        // in front again for validation.
        if (const std::optional<std::string> found = fileName.empty() ? std::nullopt : searchFile(fileName, projectFolder)) {
            entry["linkedMoviePath"] = *found;
            entry["movieLinked"] = true;
            entry["bCanBeSprite"] = validate(projectFolder + "/" + *found);
        }
        const Value *stored = config ? config->find("movies") : nullptr;
        if (stored && stored->isArray()) {
            for (const Value &movie : *stored->array()) {
                const Value *name = movie.find("objectName");
                if (!name || !name->isString() || *name->string() != objectName) continue;
                // The sprite choice is restored even if the stored file no longer exists; in that
                // case the link found by the search stays in place.
                if (const Value *convert = movie.find("convertToSprite")) entry["convertToSprite"] = convert->toBool();
                const Value *linked = movie.find("linkedMoviePath");
                std::error_code ec;
                // A stored path is tested and kept exactly as written, without the project folder
                // in front, so "linkedMoviePath" can hold either form.
                if (linked && linked->isString() && !linked->string()->empty() &&
                    fs::is_regular_file(*linked->string(), ec)) {
                    entry["linkedMoviePath"] = *linked->string();
                    entry["movieLinked"] = true;
                    entry["bCanBeSprite"] = validate(*linked->string());
                }
                // The first stored movie with this object name decides, and later duplicates are
                // ignored.
                break;
            }
        }
        movies.push_back(std::move(entry));
    }
    return movies;
}

// Escapes both kinds of quote, so the result fits inside a single- or double-quoted literal. It
// works byte by byte, and UTF-8 sequences other than the two separators pass through unchanged.
std::string javaScriptStringContents(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Unsigned, so that bytes from 0x80 up are not negative where char is signed and do not
        // fall into the control character range below 0x20.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\'': out += "\\'"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // Control characters, and the line and paragraph separators (E2 80 A8/A9) that end a line in old engines.
            if (c < 0x20 || c == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                       (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8) {
                // The mask 0xFE maps both A8 and A9 to A8, so one test covers both separators.
                // Skipping two more bytes, with the loop's own step, consumes the whole three-byte
                // sequence.
                out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                i += 2;
            } else {
                out += char(c);
            }
        }
    }
    return out;
}

// Project "Show" with animation "Intro" gives "/Show/Intro_edge.js" and
// "/Show/Intro_edgeActions.js". The names are escaped first because they end up inside script
// strings.
std::string compositionScript(std::string_view templateText, const std::string &projectName,
                              const std::string &animationName) {
    const std::string project = javaScriptStringContents(projectName),
                      animation = javaScriptStringContents(animationName);
    std::string script(templateText);
    zuv::replaceAll(script, kIncludePlaceholder, "/" + project + "/" + animation + "_edge.js");
    zuv::replaceAll(script, kActionsPlaceholder, "/" + project + "/" + animation + "_edgeActions.js");
    return script;
}

// Writes edited ports back into the project's XML, then appends manual ports and, if needed, the
// interface button. Appending does not look for an input that already has the key, so a second run
// on the same tree adds the manual ports again. The result is true only when a manual port already
// carries the interface button's key, not when the button is added here.
bool applyInputPorts(XMLNode &root, const std::vector<Value> &ports, bool alsoController, bool interfaceSet) {
    // The first entry of the key in tree order, and whether it is a child.
    auto findPort = [&](const std::string &key) -> std::pair<const Value *, bool> {
        for (const Value &item : ports) {
            if (const Value *k = item.find("key"); k && k->isString() && *k->string() == key) return {&item, false};
            if (const Value *list = children(item))
                for (const Value &child : *list->array())
                    if (const Value *k = child.find("key"); k && k->isString() && *k->string() == key)
                        return {&child, true};
        }
        return {nullptr, false};
    };
    XMLNode *inputs = nullptr;
    walk(root, [&](XMLNode &node) {
        if (!node.isElement()) return;
        if (!inputs && node.name() == "inputs") inputs = &node;
        if (node.name() != "input") return;
        const auto [port, isChild] = findPort(attribute(node, "key"));
        if (!port) return;
        // Without a stored value, a port inside a category is emptied, while a top-level port
        // keeps the text it has in the XML.
        if (const Value *value = port->find("inputPortValue"))
            node.setStringValue(valueText(*value));
        else if (isChild)
            node.setStringValue("");
        const Value *hiddenValue = port->find("inputPortHidden");
        const bool hidden = hiddenValue && hiddenValue->toBool();
        // An existing attribute is updated either way, but a missing one is added only for a
        // hidden port, so visible inputs gain no needless hidden="0".
        if (node.attribute("hidden"))
            node.setAttribute("hidden", hidden ? "1" : "0");
        else if (hidden)
            node.setAttribute("hidden", "1");
    });
    // Without an "inputs" element there is nowhere to append, but the values and hidden states
    // written during the walk remain.
    if (!inputs) return false;
    bool dummy = false;
    // Runs after the walk, so the appended elements are not matched against the entries again.
    // Only top-level entries are considered, which is where appendManualPorts puts them.
    for (const Value &item : ports) {
        const Value *manual = item.find("manual");
        if (!manual || !manual->toBool()) continue;
        const Value *value = item.find("inputPortValue");
        zuv::XMLNodePtr input = XMLNode::element("input", value ? valueText(*value) : std::string());
        const Value *type = item.find("type"), *name = item.find("objectName"), *key = item.find("key"),
                    *hidden = item.find("inputPortHidden");
        input->setAttribute("type", type ? valueText(*type) : std::string());
        input->setAttribute("name", name ? valueText(*name) : std::string());
        input->setAttribute("key", key ? valueText(*key) : std::string());
        input->setAttribute("hidden", hidden && hidden->toBool() ? "1" : "0");
        if (key && key->isString() && *key->string() == kInterfaceButtonKey) dummy = true;
        inputs->addChild(input);
    }
    // A manual port with the button's key takes the place of the generated button, so the two do
    // not appear together.
    if (!dummy && (alsoController || interfaceSet)) {
        zuv::XMLNodePtr button = XMLNode::element("input");
        button->setAttribute("type", "button");
        button->setAttribute("name", "Open Interface");
        button->setAttribute("key", kInterfaceButtonKey);
        inputs->addChild(button);
    }
    return dummy;
}

// The parser only checks that the text is valid JSON; the original text is what gets embedded.
// Escaping adds a layer that the script engine removes again, so {"a":1} is written as "{\"a\":1}"
// and JSON.parse receives the original.
std::optional<std::string> spriteScript(const std::string &json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    if (error.error != QJsonParseError::NoError || document.isNull()) return std::nullopt;
    return "__spriteObjects = JSON.parse(\"" + javaScriptStringContents(json) + "\");";
}

Value edgeConfig(const Value::Array &movies, const Value::Array &resources, const std::string &interfaceFolder,
                 const std::vector<Value> &inputPorts, const std::string &description) {
    // Starts as a dictionary, so a project with nothing to store still gives an empty dictionary
    // and not null. Empty parts are left out, and the readers treat a missing entry as nothing
    // stored.
    Value config = Value::Dictionary{};
    if (!movies.empty()) config["movies"] = movies;
    if (!resources.empty()) config["resources"] = resources;
    if (!interfaceFolder.empty()) config["interface"] = interfaceFolder;
    if (!inputPorts.empty()) config["inputports"] = Value::Array(inputPorts.begin(), inputPorts.end());
    if (!description.empty()) config["description"] = description;
    return config;
}

// Links are copied as links, not as the files they point to, which is why the type is read with
// symlink_status. Existing files are not overwritten but reported as an error, and a failure
// midway can leave a partial copy. The optional outputs are set only on failure.
bool copyItem(const std::string &from, const std::string &to, std::string *error, int *code) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(from, ec);
    if (!ec && fs::is_directory(status))
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    else if (!ec)
        fs::copy(from, to, fs::copy_options::copy_symlinks, ec);
    if (ec && error) *error = ec.message();
    if (ec && code) *code = ec.value();
    return !ec;
}

namespace {
void appendPretty(std::string &out, const XMLNode &node, int depth) {
    out.append(size_t(depth) * 2, ' ');
    // Indentation is added only where all children are elements. Elements with text, mixed content
    // or no children are written on one line, because added white space would become part of their
    // content.
    bool onlyElements = !node.children().empty();
    for (const zuv::XMLNodePtr &child : node.children()) onlyElements = onlyElements && child->isElement();
    if (!onlyElements) {
        out += node.XMLString();
        out += '\n';
        return;
    }
    // The start tag as XMLString writes it, then the children one level deeper.
    const zuv::XMLNodePtr bare = node.elementWithSameAttributesUsingName(node.name());
    // The placeholder text forces separate start and end tags: <a b="1">-</a> is cut after the
    // first ">" to leave <a b="1">. An attribute cannot produce an earlier ">-<", since "<" must
    // be escaped in attribute values.
    bare->setStringValue("-");
    std::string start = bare->XMLString();
    start.erase(start.find(">-<") + 1);
    out += start;
    out += '\n';
    for (const zuv::XMLNodePtr &child : node.children()) appendPretty(out, *child, depth + 1);
    out.append(size_t(depth) * 2, ' ');
    out += "</" + node.name() + ">\n";
}
} // namespace

// The compact form is built only to take its XML declaration, up to and including "?>"; the tree
// is then written again with indentation.
std::string prettyXMLDocument(const XMLNode &root) {
    const std::string compact = zuv::XMLDocumentString(root);
    std::string out = compact.substr(0, compact.find("?>") + 2);
    out += '\n';
    appendPretty(out, root, 0);
    return out;
}

// Replaces the target by renaming: the old item is set aside, the new one moved in, and the old
// one deleted only once that has worked. If the move fails, the item set aside is renamed back.
MoveResult moveIntoPlace(const std::string &source, const std::string &target) {
    MoveResult result;
    std::error_code ec;
    std::string aside;
    // Checks the entry itself and not what it links to, so a link whose destination is gone still
    // counts as occupying the name.
    if (fs::exists(fs::symlink_status(target, ec))) {
        // Finds a free name beside the target: if "A.replaced-0" is taken, "A.replaced-1" is
        // tried. Staying in the same folder keeps this a plain rename within one file system.
        for (int n = 0; aside.empty() || fs::exists(fs::symlink_status(aside, ec)); ++n)
            aside = target + ".replaced-" + std::to_string(n);
        fs::rename(target, aside, ec);
        if (ec) {
            result.asideFailed = true;
            result.asideError = ec.message();
            // Cleared so that the later restore and clean-up steps do not act on a name that was
            // never created. The move is still attempted, and the failure is reported separately
            // from its outcome.
            aside.clear();
        }
    }
    fs::rename(source, target, ec);
    if (ec == std::errc::cross_device_link) {
        // Another file system: copied, then the source removed.
        std::string copyError;
        if (copyItem(source, target, &copyError)) {
            fs::remove_all(source, ec);
            // Once the copy is complete the move counts as done, even if the source could not be
            // removed entirely.
            ec.clear();
        } else {
            std::error_code ignored;
            fs::remove_all(target, ignored);
            // This code only marks the move as failed; the message reported is the one from the
            // copy.
            ec = std::make_error_code(std::errc::io_error);
            result.moveError = copyError;
        }
    }
    if (ec) {
        if (result.moveError.empty()) result.moveError = ec.message();
        if (!aside.empty()) {
            std::error_code back;
            fs::rename(aside, target, back);
        }
        return result;
    }
    result.moved = true;
    // The outcome of this clean-up does not change the result, since the new item is already in
    // place.
    if (!aside.empty()) fs::remove_all(aside, ec);
    return result;
}

} // namespace importedge
