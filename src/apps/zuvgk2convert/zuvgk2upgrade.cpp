/*
 * Brings a first-kit .xib document to the current format and the second kit's classes, then
 * renames classes in the source files beside it. The external tool works on the file on disk, so
 * each in-memory pass is framed by a load and a write, and the tree is loaded afresh after the
 * last tool run. The passes over that tree depend on their order: custom views are matched by
 * their first-kit names and read their runtime attributes, so they are rewritten before the
 * general renaming and before those attributes are removed.
 */
#include "apps/zuvgk2convert/zuvgk2upgrade.h"

#include "apps/zuvgk2convert/zuvgk2convert.h"
#include "platform/base/ZUVStringHelpers.h"

#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVProcess.h"
#include "platform/base/ZUVString.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <vector>

namespace zuvgk2 {

namespace {

using Attributes = std::vector<std::pair<const char *, const char *>>;

// A child element of a new cell: its name and its attributes.
struct CellChild {
    const char *name;
    Attributes attributes;
};

// One first-kit custom view and the control that takes its place.
struct CustomViewRewrite {
    // Compared with the whole "customClass" value, so "ZUVButton" does not select a view of class
    // "ZUVButtonBar".
    const char *firstKitClass;
    // Also names the cell: convertCustomView appends "Cell", so "textField" gets a
    // "textFieldCell". The same is done with className.
    const char *elementName;
    const char *className;
    // Added after convertCustomView has set "customClass", "key" and "title" (and "id" when the
    // view has one), so a row should not list those names again.
    Attributes cellAttributes;
    // Appended in this order behind the "font" element that convertCustomView has already put into
    // the cell.
    std::vector<CellChild> cellChildren;
    bool withMenu; // a pop-up button's cell also holds its (empty) menu
};

const std::array<CustomViewRewrite, 4> &customViewRewrites() {
    // Built on the first call, because the rows hold vectors, and kept until the program ends, so
    // the returned reference stays valid.
    static const std::array<CustomViewRewrite, 4> rewrites = {{
        {"ZUVTextLabel",
         "textField",
         "ZUVGK2TextField",
         {{"lineBreakMode", "clipping"}, {"scrollable", "YES"}, {"sendsActionOnEndEditing", "YES"}},
         {{"color", {{"catalog", "System"}, {"colorSpace", "catalog"}, {"key", "textColor"}, {"name", "labelColor"}}},
          {"color",
           {{"catalog", "System"}, {"colorSpace", "catalog"}, {"key", "backgroundColor"}, {"name", "controlColor"}}}},
         false},
        {"ZUVButton",
         "button",
         "ZUVGK2Button",
         {{"alignment", "center"},
          {"bezelStyle", "rounded"},
          {"borderStyle", "border"},
          {"imageScaling", "proportionallyDown"},
          {"inset", "2"},
          {"type", "push"}},
         {{"behavior", {{"key", "behavior"}, {"lightByBackground", "YES"}, {"lightByGray", "YES"}, {"pushIn", "YES"}}}},
         false},
        {"ZUVCheckbox",
         "button",
         "ZUVGK2Button",
         {{"type", "check"}, {"bezelStyle", "regularSquare"}, {"imagePosition", "left"}, {"inset", "2"}},
         {{"behavior", {{"key", "behavior"}, {"changeContents", "YES"}, {"doesNotDimImage", "YES"}, {"pushIn", "YES"}}}},
         false},
        {"ZUVPopUpButton",
         "popUpButton",
         "ZUVGK2PopUpButton",
         {{"type", "push"},
          {"bezelStyle", "rounded"},
          {"borderStyle", "borderAndBezel"},
          {"imageScaling", "proportionallyDown"},
          {"inset", "2"},
          {"alignment", "left"},
          {"lineBreakMode", "truncatingTail"}},
         {{"behavior", {{"key", "behavior"}, {"lightByBackground", "YES"}, {"lightByGray", "YES"}}}},
         true},
    }};
    return rewrites;
}

// Texts of "NSClassName" strings and what they become.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kClassNameStrings = {{
    {"ZUVTitleView", "ZUVGK2TitleView"},
    {"ZUVTableView", "ZUVGK2TableView"},
    {"ZUVStatusBar", "ZUVGK2BackgroundView"},
    {"ZUVDatePicker", "ZUVGK2DatePickerCustom"},
    {"ZUVTimecodeView", "ZUVGK2TimecodeView"},
    {"ZUVGK2GK2DockableView", "ZUVGK2DockableView"},
}};

// Source replacements in their order; a name without a replacement becomes
// "ZUVGK2" and its rest.
constexpr std::array<std::pair<std::string_view, std::string_view>, 19> kSourceReplacements = {{
    {"ZUVTextLabel", "ZUVGK2TextField"},
    {"ZUVAlertPanel", "ZUVGK2Alert"},
    {"ZUVCheckbox", "ZUVGK2Button"},
    {"ZUVPopUpButton", {}},
    {"ZUVButton", {}},
    {"ZUVTimecodeView", {}},
    {"ZUVInspector", {}},
    {"ZUVInspectorGroup", {}},
    {"ZUVTableView", {}},
    {"ZUVTableHeaderCell", {}},
    {"ZUVOutlineView", {}},
    {"ZUVOutlineTextFieldCell", {}},
    {"ZUVScroller", {}},
    {"ZUVScrollView", {}},
    {"ZUVTextField", {}},
    {"ZUVTextView", {}},
    {"ZUVTimecodeField", {}},
    {"ZUVTokenField", {}},
    {"ZUVTokenFieldCell", {}},
}};

// "ZUVName" as "ZUVGK2Name".
std::string secondKitName(std::string_view firstKitName) {
    // The first three characters are dropped without a check that they are "ZUV". The min keeps
    // substr from throwing on a shorter name: "ZUVButton" gives "ZUVGK2Button", "ZU" gives just
    // "ZUVGK2".
    return "ZUVGK2" + std::string(firstKitName.substr(std::min<size_t>(3, firstKitName.size())));
}

// Unlike addObjectElement, this gives the new element no "id" of its own.
zuv::XMLNodePtr appendElement(zuv::XMLNode &parent, const char *name, const Attributes &attributes) {
    zuv::XMLNodePtr element = zuv::XMLNode::element(name);
    for (const auto &[key, value] : attributes) element->addAttribute(key, value);
    parent.addChild(element);
    return element;
}

// Objects of the older archived form that the second kit has no class for:
// table header cells become AppKit's, corner views go with their references.
void dropFirstKitObjects(const zuv::XMLNodePtr &document) {
    // The path matches only elements with a "class" attribute, which is why the pointer can be
    // dereferenced unchecked below. Classes other than the two handled stay as they are.
    for (const zuv::XMLNodePtr &object : document->nodesForXPathFromDocument("//object[starts-with(@class, 'ZUV')]")) {
        // A copy, since the attribute itself is removed further down.
        const std::string className = *object->attribute("class");
        if (className == "ZUVTableHeaderCell") {
            object->removeAttribute("class");
            object->addAttribute("class", "NSTableHeaderCell");
        } else if (className == "ZUVCornerView") {
            if (const std::string *id = object->attribute("id")) {
                // References anywhere in the document go before the object, so none is left naming
                // an id that no longer exists. The literal helper quotes the id for use inside the
                // path.
                for (const zuv::XMLNodePtr &reference :
                     document->nodesForXPathFromDocument("//reference[@ref=" + zuv::XPathStringLiteral(*id) + "]"))
                    reference->removeFromParent();
            }
            object->removeFromParent();
        }
    }
}

void rewriteCustomViews(const zuv::XMLNodePtr &document) {
    for (const CustomViewRewrite &rewrite : customViewRewrites()) {
        // For the first row this is //customView[@customClass='ZUVTextLabel']. A converted view is
        // no longer a customView element, so no later row can pick it up again.
        const std::string path = "//customView[@customClass='" + std::string(rewrite.firstKitClass) + "']";
        for (const zuv::XMLNodePtr &view : document->nodesForXPathFromDocument(path)) {
            const zuv::XMLNodePtr cell = convertCustomView(*view, rewrite.elementName, rewrite.className);
            for (const auto &[key, value] : rewrite.cellAttributes) cell->addAttribute(key, value);
            for (const CellChild &child : rewrite.cellChildren) appendElement(*cell, child.name, child.attributes);
            if (rewrite.withMenu) {
                // The id builds on the cell's: a view "12" has the cell "12-cell" and the menu
                // "12-cell-menu".
                const zuv::XMLNodePtr menu = addObjectElement(*cell, "menu", "menu");
                menu->addAttribute("key", "menu");
                menu->addChild(zuv::XMLNode::element("items"));
            }
        }
    }
}

void mapClassNameStrings(const zuv::XMLNodePtr &document) {
    for (const zuv::XMLNodePtr &string : document->nodesForXPathFromDocument("//string[@key='NSClassName']")) {
        const std::string text = string->stringValue();
        for (const auto &[from, to] : kClassNameStrings) {
            // Whole texts are compared, and a text without a row is left unchanged.
            if (text == from) {
                string->setStringValue(std::string(to));
                break;
            }
        }
    }
}

void prefixFirstKitClasses(const zuv::XMLNodePtr &document) {
    for (const zuv::XMLNodePtr &element : document->nodesForXPathFromDocument("//*[starts-with(@customClass, 'ZUV')]")) {
        const std::string customClass = *element->attribute("customClass");
        // Classes already in the second kit, including those rewriteCustomViews has just set, must
        // be passed over: "ZUVGK2Button" would otherwise become "ZUVGK2GK2Button".
        if (customClass.starts_with("ZUVGK2")) continue;
        element->removeAttribute("customClass");
        element->addAttribute("customClass", secondKitName(customClass));
    }
}

// A class name that names a file beside the document: no folder part, no
// "." or "..", so a document cannot point the upgrade at files elsewhere.
bool isPlainFileName(const std::string &name) {
    // A zero byte would end the path early once it is handed to the system as a C string.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

void upgradeSourceFiles(const zuv::XMLNodePtr &document, const std::string &documentPath) {
    // Empty for a bare file name such as "Main.xib"; the source files are then looked up in the
    // current directory.
    const std::filesystem::path folder = std::filesystem::path(documentPath).parent_path();
    // Runs after prefixFirstKitClasses, so the files are looked up under the names the document
    // has by now. A class used by several objects has its files processed again, which finds
    // nothing left to replace and writes nothing.
    for (const zuv::XMLNodePtr &object : document->nodesForXPathFromDocument("//customObject[@customClass]")) {
        const std::string className = *object->attribute("customClass");
        if (!isPlainFileName(className)) continue;
        const std::string base = (folder / className).string();
        // With an error code, exists answers false on a failed lookup instead of throwing, and
        // that file is skipped.
        std::error_code error;
        if (std::filesystem::exists(base + ".h", error)) doUpgradeHeader(base + ".h");
        if (std::filesystem::exists(base + ".m", error)) doUpgradeCode(base + ".m");
    }
}

int couldNotWrite(const std::string &path, bool *writeFailed) {
    std::fprintf(stderr, "error: could not write xib %s\n", absolutePath(path).c_str());
    // The flag is only ever set, never cleared, so the caller has to start it at false.
    if (writeFailed) *writeFailed = true;
    return -1;
}

} // namespace

int doUpgrade(const std::string &path, bool *writeFailed) {
    if (zuv::lowercaseExtension(path) != "xib") return 0;
    ibtool(path, "--remove-plugin-dependencies");
    // A failed load here only skips this pass. The upgrade run still follows, and the load after
    // it decides whether the file is reported as unreadable.
    if (const zuv::XMLNodePtr document = loadDocument(path)) {
        dropFirstKitObjects(document);
        // The tool reads the file, not this tree, so the removals must be on disk before the next
        // run.
        if (!writeDocument(document, path)) return couldNotWrite(path, writeFailed);
    }
    ibtool(path, "--upgrade");
    const zuv::XMLNodePtr document = loadDocument(path);
    if (!document) {
        std::fprintf(stderr, "error: could not read xib %s\n", absolutePath(path).c_str());
        return -1;
    }
    // Must precede prefixFirstKitClasses, which would turn "ZUVTextLabel" into "ZUVGK2TextLabel"
    // and leave the rewrite paths nothing to match.
    rewriteCustomViews(document);
    mapClassNameStrings(document);
    prefixFirstKitClasses(document);
    // Only now, because convertCustomView takes the control's title from these attributes.
    for (const zuv::XMLNodePtr &attributes : document->nodesForXPathFromDocument("//userDefinedRuntimeAttributes"))
        attributes->removeFromParent();
    upgradeSourceFiles(document, path);
    if (!writeDocument(document, path)) return couldNotWrite(path, writeFailed);
    return 0;
}

void ibtool(const std::string &path, const std::string &flag) {
    const char *configured = std::getenv("ZUV_IBTOOL");
    // A variable that is set but empty counts as unset.
    const std::string tool = configured && *configured ? configured : "/usr/bin/ibtool";
    const std::string absolute = absolutePath(path);
    std::string error;
    const pid_t child = zuv::spawnInProcessGroup(tool, {tool, flag, "--write", absolute, absolute}, &error);
    if (child < 0) {
        logMessage("could not start " + tool + ": " + error);
        return;
    }
    // Waits again when a signal interrupts the call. The exit status is not looked at, so a tool
    // that ran and failed is not reported here.
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

zuv::XMLNodePtr convertCustomView(zuv::XMLNode &view, const std::string &elementName, const std::string &className) {
    view.setName(elementName);
    view.removeAttribute("customClass");
    view.addAttribute("customClass", className);

    std::string title;
    // The path is relative to the view, so labels of nested views are not found. Only the first
    // match is used.
    const std::vector<zuv::XMLNodePtr> labels =
        view.nodesForXPath("userDefinedRuntimeAttributes/userDefinedRuntimeAttribute[@keyPath='label']");
    const zuv::XMLNodePtr label = labels.empty() ? nullptr : labels.front();
    if (label) {
        // The label may be a "value" attribute or a child such as <string key="value">OK</string>;
        // with neither, the title stays empty and is still written to the cell.
        if (const std::string *value = label->attribute("value")) {
            title = *value;
        } else {
            const std::vector<zuv::XMLNodePtr> texts = label->nodesForXPath("string[@key='value']/text()");
            if (!texts.empty()) title = texts.front()->stringValue();
        }
    }

    const zuv::XMLNodePtr cell = addObjectElement(view, elementName + "Cell", "cell");
    cell->addAttribute("customClass", className + "Cell");
    cell->addAttribute("key", "cell");
    cell->addAttribute("title", title);
    appendElement(*cell, "font", {{"key", "font"}, {"metaFont", "system"}});
    if (label) label->removeFromParent();
    return cell;
}

// Two calls with the same parent and suffix would produce the same id twice.
zuv::XMLNodePtr addObjectElement(zuv::XMLNode &parent, const std::string &elementName, std::string_view idSuffix) {
    zuv::XMLNodePtr element = zuv::XMLNode::element(elementName);
    if (const std::string *id = parent.attribute("id")) element->addAttribute("id", *id + "-" + std::string(idSuffix));
    parent.addChild(element);
    return element;
}

void replaceClasses(const std::string &path) {
    const std::optional<std::string> bytes = readInputFile(path);
    // A file that is missing, too large or not valid UTF-8 is left untouched, without a message.
    if (!bytes || !ZUVStringIsValidUTF8(bytes->data(), bytes->size())) return;
    std::string text = *bytes;
    size_t replaced = 0;
    // Rows match inside longer names, so their order counts: "ZUVInspector" already turns
    // "ZUVInspectorGroup" into "ZUVGK2InspectorGroup". An empty table entry becomes nullopt, which
    // selects the secondKitName form.
    for (const auto &[name, replacement] : kSourceReplacements)
        replaced += replaceClass(text, name, replacement.empty() ? std::nullopt : std::optional(replacement));
    // Without a match the file is not rewritten.
    if (replaced == 0) return;
    std::string error;
    if (!zuv::replaceFileContents(path, text, &error)) logMessage("could not write " + path + ": " + error);
}

int doUpgradeHeader(const std::string &path) {
    replaceClasses(path);
    // Always 0, as replaceClasses logs a failed write and returns nothing.
    return 0;
}

int doUpgradeCode(const std::string &path) {
    replaceClasses(path);
    return 0;
}

size_t replaceClass(std::string &text, std::string_view className, std::optional<std::string_view> replacement) {
    // An empty name would be found at every position, and the loop below would insert text without
    // end.
    if (className.empty()) return 0;
    const std::string with = replacement ? std::string(*replacement) : secondKitName(className);
    size_t count = 0;
    // The search resumes behind the inserted text, so a replacement containing the name is not
    // matched again. For "ZUVButton" at 0 the 9 characters become 12, and the search goes on at
    // 12.
    for (size_t at = text.find(className); at != std::string::npos; at = text.find(className, at + with.size())) {
        text.replace(at, className.size(), with);
        ++count;
    }
    return count;
}

} // namespace zuvgk2
