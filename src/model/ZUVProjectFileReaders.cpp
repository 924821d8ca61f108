// The choice of a library file's reader by its extension.
#include "ZUVProject.h"
#include "ZUVProjectNodeReader.h"

#include <algorithm>
#include <cctype>

namespace {

std::string lastPathComponent(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

size_t extensionDot(const std::string &name) {
    const size_t dot = name.rfind('.');
    return dot == 0 ? std::string::npos : dot; // a leading dot starts a hidden name, not an extension
}

std::string extensionOf(const std::string &path) {
    const std::string name = lastPathComponent(path);
    const size_t dot = extensionDot(name);
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string lowerCase(std::string text) {
    for (char &c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool isOneOf(const std::vector<std::string> &types, const std::string &written, const std::string &lower) {
    return std::find(types.begin(), types.end(), written) != types.end() ||
           std::find(types.begin(), types.end(), lower) != types.end();
}

} // namespace

std::string ZUVProjectFileDisplayName(const std::string &path) {
    const std::string name = lastPathComponent(path);
    const size_t dot = extensionDot(name);
    return dot == std::string::npos ? name : name.substr(0, dot);
}

ZUVProject::ReaderKind ZUVProject::readerKindForFile(const std::string &path) {
    const std::string written = extensionOf(path);
    const std::string extension = lowerCase(written);
    if (extension == "qtz") return ReaderKind::QTZ;
    if (extension == "composition") return ReaderKind::Composition;
    if (extension == "jscomposition") return ReaderKind::JavaScriptGraphic;
    if (extension == "plist") return ReaderKind::PropertyList;
    if (extension == "js") return ReaderKind::JavaScriptEvent;
    if (extension == "png" || extension == "jpg") return ReaderKind::Image;
    if (extension == "wkp") return ReaderKind::Workflow;
    if (extension == "xml") return ReaderKind::Node;
    if (isOneOf(movieTypes(), written, extension)) return ReaderKind::Movie;
    if (isOneOf(audioTypes(), written, extension)) return ReaderKind::Audio;
    return ReaderKind::None;
}

std::unique_ptr<ZUVProjectAttributeReader> ZUVProject::readerForFile(const std::string &path,
                                                                     const ZUVMovieAttributes *) {
    switch (readerKindForFile(path)) {
    case ReaderKind::Node: return ZUVProjectNodeReader::readerWithFile(path);
    // The readers of these kinds are not part of this library yet: no reader.
    case ReaderKind::QTZ:
    case ReaderKind::Composition:
    case ReaderKind::JavaScriptGraphic:
    case ReaderKind::PropertyList:
    case ReaderKind::JavaScriptEvent:
    case ReaderKind::Image:
    case ReaderKind::Workflow:
    case ReaderKind::Movie:
    case ReaderKind::Audio:
    case ReaderKind::None: return nullptr;
    }
    return nullptr;
}

bool ZUVProject::isFileGraphicPackage(const std::string &path) {
    const std::string extension = extensionOf(path);
    return extension == "composition" || extension == "jscomposition";
}
