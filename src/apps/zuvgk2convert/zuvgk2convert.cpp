#include "apps/zuvgk2convert/zuvgk2convert.h"

#include "apps/zuvgk2convert/zuvgk2upgrade.h"
#include "platform/base/ZUVStringHelpers.h"

#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/base/ZUVSystemLog.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>
#include <unordered_set>

namespace zuvgk2 {

const std::array<ConversionRow, 53> kConversionTable = {{
    {"box", "ZUVGK2Box"},
    {"button", "ZUVGK2Button"},
    {"buttonCell", "ZUVGK2ButtonCell"},
    {"clipView", "ZUVGK2ClipView"},
    {"levelIndicator", "ZUVGK2LevelIndicator"},
    {"levelIndicatorCell", "ZUVGK2LevelIndicatorCell"},
    {"matrix", "ZUVGK2Matrix"},
    {"outlineView", "ZUVGK2OutlineView"},
    {"pathCell", "ZUVGK2PathCell"},
    {"pathControl", "ZUVGK2PathControl"},
    {"popUpButton", "ZUVGK2PopUpButton"},
    {"popUpButtonCell", "ZUVGK2PopUpButtonCell"},
    {"progressIndicator", "ZUVGK2ProgressIndicator"},
    {"scrollView", "ZUVGK2ScrollView"},
    {"searchField", "ZUVGK2SearchField"},
    {"searchFieldCell", "ZUVGK2SearchFieldCell"},
    {"secureTextField", "ZUVGK2SecureTextField"},
    {"secureTextFieldCell", "ZUVGK2SecureTextFieldCell"},
    {"segmentedCell", "ZUVGK2SegmentedCell"},
    {"segmentedControl", "ZUVGK2SegmentedControl"},
    {"slider", "ZUVGK2Slider"},
    {"sliderCell", "ZUVGK2SliderCell"},
    {"stepper", "ZUVGK2Stepper"},
    {"stepperCell", "ZUVGK2StepperCell"},
    {"tabView", "ZUVGK2TabView"},
    {"tabViewItem", "ZUVGK2TabViewItem"},
    {"tableColumn", "ZUVGK2TableColumn"},
    {"tableHeaderView", "ZUVGK2TableHeaderView"},
    {"tableView", "ZUVGK2TableView"},
    {"textField", "ZUVGK2TextField"},
    {"textFieldCell", "ZUVGK2TextFieldCell"},
    {"textView", "ZUVGK2TextView"},
    {"tokenField", "ZUVGK2TokenField"},
    {"tokenFieldCell", "ZUVGK2TokenFieldCell"},
    {"window", "ZUVGK2Window"},
    {"panel", "ZUVGK2Panel"},
    {"popover", "ZUVGK2Popover"},
    {"datePicker", "ZUVGK2DatePicker"},
    {"datePickerCell", "ZUVGK2DatePickerCell"},
    {"comboBox", "ZUVGK2ComboBox"},
    {"comboBoxCell", "ZUVGK2ComboBoxCell"},
    {"scroller", "ZUVGK2Scroller"},
    {"drawer", "ZUVGK2Drawer"},
    {"toolbar", "ZUVGK2Toolbar"},
    {"toolbarItem", "ZUVGK2ToolbarItem"},
    {"colorWell", "ZUVGK2ColorWell"},
    {"imageView", "ZUVGK2ImageView"},
    {"imageCell", "ZUVGK2ImageCell"},
    {"ikImageBrowserView", "ZUVGK2ImageBrowserView"},
    {"menu", "ZUVGK2Menu"},
    {"menuItem", "ZUVGK2MenuItem"},
    {"splitView", "ZUVGK2SplitView"},
    {"collectionView", "ZUVGK2CollectionView"},
}};

namespace {

constexpr std::string_view kSecondKitPrefix = "ZUVGK2";

// A path as a file URL: "file://" and the absolute path, escaped where a URL must.
std::string fileURL(const std::string &path) {
    static constexpr std::string_view kKept = "-._~/!$&'()*+,;=:@";
    std::string url = "file://";
    for (const char c : absolutePath(path)) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || kKept.find(c) != std::string_view::npos) {
            url += c;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            url += escaped;
        }
    }
    return url;
}

// A string as old-style property-list text: bare when it needs no quotes.
std::string quotedForDescription(const std::string &text) {
    static constexpr std::string_view kBare = "_$+/:.-";
    const bool bare = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || kBare.find(c) != std::string_view::npos;
    });
    if (bare) return text;
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

// {button = (ZUVGK2Button, ZUVGK2Other); window = (ZUVGK2Window);}
std::string describeRevertMap(const std::map<std::string, std::vector<std::string>> &map) {
    std::string out = "{";
    for (const auto &[element, classes] : map) {
        if (out.size() > 1) out += ' ';
        out += quotedForDescription(element) + " = (";
        for (size_t i = 0; i < classes.size(); ++i) out += (i ? ", " : "") + quotedForDescription(classes[i]);
        out += ");";
    }
    return out + "}";
}

int convertXIB(const std::string &path, bool revert, const std::vector<std::string> &ignore, bool *writeFailed) {
    const zuv::XMLNodePtr document = loadDocument(path);
    if (!document) {
        std::fprintf(stderr, "error: could not read xib %s\n", absolutePath(path).c_str());
        return -1;
    }
    if (revert) {
        revertXIBClasses(document);
    } else {
        for (const ConversionRow &row : kConversionTable)
            convertXIBClasses(document, row.elementName, row.className, ignore);
    }
    if (!writeDocument(document, path)) {
        std::fprintf(stderr, "error: could not write xib %s\n", absolutePath(path).c_str());
        if (writeFailed) *writeFailed = true;
        return -1;
    }
    return 0;
}

int convertNIB(const std::string &path, bool *writeFailed) {
    const std::optional<std::string> bytes = readInputFile(path);
    zuv::PropertyListFormat format = zuv::PropertyListFormat::XML;
    const std::optional<zuv::Value> list = bytes ? zuv::parsePropertyList(*bytes, format) : std::nullopt;
    if (!list) {
        std::fprintf(stderr, "error: could not read nib %s\n", absolutePath(path).c_str());
        return -1;
    }
    convertNIBObject(*list);
    const std::optional<std::string> written = zuv::writePropertyList(*list, format);
    if (!written || !zuv::replaceFileContents(path, *written)) {
        std::fprintf(stderr, "error: could not write nib\n");
        if (writeFailed) *writeFailed = true;
        return -1;
    }
    return 0;
}

} // namespace

std::string absolutePath(const std::string &path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

std::optional<std::string> readInputFile(const std::string &path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > kMaxFileBytes) return std::nullopt;
    std::optional<std::string> bytes = zuv::readFileBytes(path);
    if (bytes && bytes->size() > kMaxFileBytes) return std::nullopt;
    return bytes;
}

zuv::XMLNodePtr loadDocument(const std::string &path) {
    const std::optional<std::string> bytes = readInputFile(path);
    if (!bytes) return nullptr;
    zuv::XMLParseLimits limits;
    limits.maxBytes = kMaxFileBytes;
    return zuv::parseXML(*bytes, nullptr, limits);
}

bool writeDocument(const zuv::XMLNodePtr &document, const std::string &path) {
    return zuv::replaceFileContents(path, zuv::XMLDocumentString(*document));
}

void logMessage(const std::string &text) { zuv::systemlog::log(5, "zuvgk2convert", text); }

std::optional<Options> parseArguments(const std::vector<std::string> &arguments) {
    Options options;
    if (arguments.size() == 1) {
        options.file = arguments[0];
        return options;
    }
    size_t i = 0;
    while (i + 1 < arguments.size()) {
        const std::string &argument = arguments[i];
        if (argument == "-revert") {
            options.revert = true;
        } else if (argument == "-upgrade") {
            options.upgrade = true;
        } else if (argument == "-ignore") {
            options.ignore.push_back(arguments[i + 1]);
            ++i;
        }
        ++i;
    }
    if (i >= arguments.size()) return std::nullopt;
    options.file = arguments[i];
    return options;
}

int runCommandLine(const std::vector<std::string> &arguments) {
    if (arguments.empty()) return 0;
    const std::optional<Options> options = parseArguments(arguments);
    if (!options) {
        std::fprintf(stderr, "error: no file given\n");
        return -1;
    }
    logMessage("zuvgk2convert starting file: " + fileURL(options->file));
    if (!options->upgrade) return doConvert(options->file, options->revert, options->ignore);
    // The upgrade's run counts as done even when the document could not be
    // read back; only a document that could not be written fails it.
    bool writeFailed = false;
    if (doUpgrade(options->file, &writeFailed) == 0) doConvert(options->file, false, options->ignore, &writeFailed);
    return writeFailed ? -1 : 0;
}

int doConvert(const std::string &path, bool revert, const std::vector<std::string> &ignore, bool *writeFailed) {
    const std::string extension = zuv::lowercaseExtension(path);
    if (extension == "xib") return convertXIB(path, revert, ignore, writeFailed);
    if (extension == "nib") return convertNIB(path, writeFailed);
    return 0;
}

void convertXIBClasses(const zuv::XMLNodePtr &document, std::string_view elementName, std::string_view className,
                       const std::vector<std::string> &ignore) {
    const std::string name(elementName);
    std::vector<zuv::XMLNodePtr> elements = document->nodesForXPathFromDocument("//" + name);
    if (name == "menu" || name == "menuItem") {
        // The application's main menu, its items and submenus keep their classes.
        std::unordered_set<const zuv::XMLNode *> mainMenu;
        for (const zuv::XMLNodePtr &menu : document->nodesForXPathFromDocument("/document/objects/menu[@systemMenu='main']")) {
            mainMenu.insert(menu.get());
            for (const zuv::XMLNodePtr &below : menu->nodesForXPath("descendant::" + name)) mainMenu.insert(below.get());
        }
        std::erase_if(elements, [&mainMenu](const zuv::XMLNodePtr &e) { return mainMenu.count(e.get()) != 0; });
    }
    for (const zuv::XMLNodePtr &element : elements) {
        // Controls inside toolbar items are converted only in textured windows.
        if (ancestorElementCalled(*element, "toolbarItem")) {
            const zuv::XMLNode *window = ancestorElementCalled(*element, "window");
            const zuv::XMLNodePtr mask = window ? window->firstElementForName("windowStyleMask") : nullptr;
            const std::string *textured = mask ? mask->attribute("texturedBackground") : nullptr;
            if (!textured || *textured != "YES") continue;
        }
        if (!ignore.empty() && shouldIgnore(*element, ignore)) continue;
        if (name == "toolbarItem") {
            const std::string *identifier = element->attribute("implicitItemIdentifier");
            if (identifier && identifier->starts_with("NS")) continue;
        }
        const std::string *customClass = element->attribute("customClass");
        if (!customClass) {
            element->addAttribute("customClass", std::string(className));
        } else if (name == "window" && *customClass == "NSPanel") {
            element->removeAttribute("customClass");
            element->addAttribute("customClass", "ZUVGK2Panel");
        } else if (!customClass->starts_with(kSecondKitPrefix)) {
            logMessage("Warning: did not replace custom class " + *customClass + " with " + std::string(className));
        }
    }
}

void revertXIBClasses(const zuv::XMLNodePtr &document) {
    std::map<std::string, std::vector<std::string>> removed;
    for (const zuv::XMLNodePtr &element : document->nodesForXPathFromDocument("//*[@customClass]")) {
        const std::string customClass = *element->attribute("customClass");
        if (!customClass.starts_with(kSecondKitPrefix)) continue;
        element->removeAttribute("customClass");
        if (element->name() == "window" && customClass == "ZUVGK2Panel") {
            element->addAttribute("customClass", "NSPanel");
            continue;
        }
        std::vector<std::string> &classes = removed[element->name()];
        if (std::find(classes.begin(), classes.end(), customClass) == classes.end()) classes.push_back(customClass);
    }
    logMessage(describeRevertMap(removed));
}

zuv::XMLNode *ancestorElementCalled(const zuv::XMLNode &node, std::string_view name) {
    for (zuv::XMLNode *ancestor = node.parent(); ancestor; ancestor = ancestor->parent())
        if (ancestor->name() == name) return ancestor;
    return nullptr;
}

bool shouldIgnore(const zuv::XMLNode &node, const std::vector<std::string> &ignore) {
    for (const zuv::XMLNode *n = &node; n && n->isElement(); n = n->parent()) {
        const std::string *identifier = n->attribute("identifier");
        if (identifier && std::find(ignore.begin(), ignore.end(), *identifier) != ignore.end()) return true;
    }
    return false;
}

void convertNIBObject(const zuv::Value &object) {
    // Compiled documents hold no class names the tool changes: the walk only
    // visits every object, dictionaries by their values.
    if (const zuv::Value::Dictionary *dictionary = object.dictionary()) {
        for (const auto &[key, value] : *dictionary) convertNIBObject(value);
    } else if (const zuv::Value::Array *array = object.array()) {
        for (const zuv::Value &item : *array) convertNIBObject(item);
    }
}

} // namespace zuvgk2
