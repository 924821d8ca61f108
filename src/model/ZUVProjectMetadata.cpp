/*
 * Turns an XML set file into a list of field descriptions and uses each one to read or write a
 * value in another XML document. The static loader parses the file, drops controls that lack a
 * needed part and builds the rest through create, adding the choices of selection controls
 * afterwards. Reading and writing both go through nodesForPath, which evaluates the stored XPath
 * afresh on each call, so no node is kept between calls. When the path finds several nodes, only
 * the first is used.
 */
#include "model/ZUVProjectMetadata.h"

#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVStringValues.h"

ZUVProjectMetadata::ZUVProjectMetadata(int32_t type, int32_t width, std::string label, std::string path,
                                       std::optional<std::vector<std::string>> items, bool editable)
    : type_(type), width_(width), label_(std::move(label)), path_(std::move(path)), items_(std::move(items)),
      editable_(editable) {}

// The constructor is public because std::make_shared has to reach it.
ZUVProjectMetadata::Ptr ZUVProjectMetadata::create(int32_t type, int32_t width, std::string label, std::string path,
                                                   std::optional<std::vector<std::string>> items, bool editable) {
    return std::make_shared<ZUVProjectMetadata>(type, width, std::move(label), std::move(path), std::move(items),
                                                editable);
}

std::string ZUVProjectMetadata::systemSetFilePath() {
    return zuv::folders::mapLibraryPath("/Library/Application Support/Quorvane/Astrel/metadata.xml");
}

std::optional<std::vector<ZUVProjectMetadata::Ptr>> ZUVProjectMetadata::metdadataFromContentsOfFile(const std::string &file) {
    // Filled in beforehand because parseXML does not run when the file cannot be read, and the log
    // line below still needs a text.
    std::string error = "cannot read " + file;
    const auto bytes = zuv::readFileBytes(file);
    const zuv::XMLNodePtr document = bytes ? zuv::parseXML(*bytes, &error) : nullptr;
    if (!document) {
        ZUVCSLog("Error reading metadata XML: %s", error.c_str());
        return std::nullopt;
    }
    std::vector<Ptr> controls;
    // The path is absolute, so only control elements directly under a metadataset root count.
    for (const zuv::XMLNodePtr &control : document->nodesForXPath("/metadataset/control")) {
        const auto label = control->textFromSingleChildElementWithName("label");
        if (!label) {
            ZUVCSLog("Warning: metadata control without label");
            continue;
        }
        const auto path = control->textFromSingleChildElementWithName("path");
        if (!path) {
            ZUVCSLog("Warning: metadata control without path");
            continue;
        }
        const auto width = control->textFromSingleChildElementWithName("columnWidth");
        const auto editable = control->textFromSingleChildElementWithName("editable");
        // Exactly one type element is required; none or two make the control invalid.
        const std::vector<zuv::XMLNodePtr> types = control->elementsForName("type");
        if (types.size() != 1) {
            ZUVCSLog("Warning: metadata invalid type tags");
            continue;
        }
        const std::string *typeClass = types[0]->attribute("class");
        if (!typeClass) {
            ZUVCSLog("Warning: metadata invalid type tag without class");
            continue;
        }
        int32_t type;
        // The class names match exactly, case included. Every branch sets type or skips the
        // control, so type has a value from here on.
        if (*typeClass == "Selection") type = TypeSelection;
        else if (*typeClass == "Text") type = TypeText;
        else if (*typeClass == "Checkbox") type = TypeCheckbox;
        else {
            ZUVCSLog("Warning: metadata invalid type class %s", typeClass->c_str());
            continue;
        }
        // A missing columnWidth gives 0 and a missing editable gives false; neither makes the
        // control invalid. The items stay empty, since choices go into the selection.
        auto made = create(type, width ? zuv::intValue(*width) : 0, *label, *path, std::nullopt,
                           editable && zuv::boolValue(*editable));
        if (type == TypeSelection) {
            std::vector<std::string> choices;
            // Each child of the type element gives one choice, in document order. A Selection
            // without children gets an empty list, not none.
            for (const zuv::XMLNodePtr &choice : types[0]->children()) choices.push_back(choice->stringValue());
            made->setSelection(std::move(choices));
        }
        controls.push_back(std::move(made));
    }
    // May be empty: the file was parsed but held no valid control. Only an unreadable or
    // unparsable file gives none.
    return controls;
}

std::vector<zuv::XMLNodePtr> ZUVProjectMetadata::nodesForPath(const zuv::XMLNode &document) const {
    std::string error;
    // An XPath error is logged, not passed on; to both callers an empty result looks the same as a
    // path that matches nothing.
    std::vector<zuv::XMLNodePtr> nodes = document.nodesForXPath(path_, &error);
    if (!error.empty()) ZUVCSLog("Metadata XPath error: %s", error.c_str());
    return nodes;
}

std::optional<std::string> ZUVProjectMetadata::valueFromDocument(const zuv::XMLNode &document) const {
    const std::vector<zuv::XMLNodePtr> nodes = nodesForPath(document);
    // None means that no node was found; a node that is found but has no text is a separate case.
    if (nodes.empty()) return std::nullopt;
    return nodes.front()->stringValue();
}

// The control type of this field, not the attribute, decides how the value is written. The
// editable flag is not consulted here.
void ZUVProjectMetadata::setAttributeInDocument(const ZUVProjectAttribute &attribute, zuv::XMLNode &document) const {
    const std::vector<zuv::XMLNodePtr> nodes = nodesForPath(document);
    if (nodes.empty()) return;
    switch (type_) {
    case TypeCheckbox: nodes.front()->setStringValue(attribute.boolValue() ? "T" : "F"); break;
    // An attribute without a string empties the node instead of leaving the old text.
    case TypeText: nodes.front()->setStringValue(attribute.stringValue().value_or("")); break;
    case TypeSelection: {
        // The name is written, not the index, and the names come from the attribute, not from
        // selection_. With the names Low and High, index 1 writes High and index 2 writes nothing.
        const auto names = attribute.indexValueNames();
        // An index past the choices names nothing: nothing is written.
        if (names && attribute.indexValue() < names->size()) nodes.front()->setStringValue((*names)[attribute.indexValue()]);
        break;
    }
    default: break;
    }
}
