// The choice of a library file's reader by its extension.
#include "model/ZUVAudioReader.h"
#include "model/ZUVImageReader.h"
#include "model/ZUVJavaScriptReader.h"
#include "model/ZUVMovieReader.h"
#include "model/ZUVProject.h"
#include "model/ZUVProjectNodeReader.h"
#include "model/ZUVPropertyListReader.h"
#include "model/ZUVQTZReader.h"
#include "platform/base/ZUVStringHelpers.h"
#include "model/ZUVWorkflowReader.h"

#include <algorithm>
#include <cctype>

namespace {

// Works on its own copy of the path so that trailing slashes can be stripped:
// "/lib/Clock.composition//" gives "Clock.composition". The loop keeps at least one character, and
// the root "/" therefore ends up as an empty name.
std::string lastPathComponent(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Answers npos both for a name without a dot and for one whose only dot is the first character, so
// callers need a single test. Only the last dot counts: "News.v2.mov" splits before "mov".
size_t extensionDot(const std::string &name) {
    const size_t dot = name.rfind('.');
    return dot == 0 ? std::string::npos : dot; // a leading dot starts a hidden name, not an extension
}

// The case is kept as written, "clip.MOV" giving "MOV". A name that ends in a dot gives an empty
// string, just like a name with no extension.
std::string extensionOf(const std::string &path) {
    const std::string name = lastPathComponent(path);
    const size_t dot = extensionDot(name);
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// Tries both spellings because the type lists may hold entries in either case. An entry "MOV"
// matches a file written "MOV" but not one written "mov", while an entry "mov" matches both.
bool isOneOf(const std::vector<std::string> &types, const std::string &written, const std::string &lower) {
    return std::find(types.begin(), types.end(), written) != types.end() ||
           std::find(types.begin(), types.end(), lower) != types.end();
}

} // namespace

// Drops the folder and the last extension only: "/lib/News.v2.mov" shows as "News.v2", and a
// hidden name such as ".plist" is shown whole.
std::string ZUVProjectFileDisplayName(const std::string &path) {
    const std::string name = lastPathComponent(path);
    const size_t dot = extensionDot(name);
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Renames the attribute in place and hands the same pointer back, so the call can be nested in
// another; null passes through.
ZUVProjectAttribute::Ptr ZUVReaderAttributeNamed(ZUVProjectAttribute::Ptr attribute, std::string name) {
    if (attribute) attribute->setName(std::move(name));
    return attribute;
}

// Stores a copy, so the natural duration does not share a timecode object with the value that
// duration() returned. A node without a duration gets a newly created timecode, so the attribute
// is set either way.
void ZUVReaderSetNaturalDuration(ZUVProjectNode &node) {
    const ZUVProjectTimecode::Ptr length = node.duration();
    node.setAttribute(ZUVProjectAttribute::timecodeAttribute(length ? length->copy() : ZUVProjectTimecode::create(),
                                                             ZUVProjectAttributeFlagReadOnly),
                      zuvNodeNaturalDurationKey);
}

// The fixed extensions are tested before the movie and audio lists, so an entry "png" in either
// list would not change the answer. An extension found in both lists counts as a movie.
ZUVProject::ReaderKind ZUVProject::readerKindForFile(const std::string &path) {
    const std::string written = extensionOf(path);
    const std::string extension = zuv::lowercased(written);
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
                                                                     const ZUVMovieAttributes *attributes) {
    // The attributes matter only to the movie and audio readers; the other kinds ignore them. Both
    // script kinds share one reader class and differ in its flag, true for a graphic and false for
    // an event.
    switch (readerKindForFile(path)) {
    case ReaderKind::QTZ: return ZUVQTZReader::readerWithFile(path, this);
    case ReaderKind::Composition: return ZUVCompositionReader::readerWithFile(path, this);
    case ReaderKind::JavaScriptGraphic: return ZUVJavaScriptReader::readerWithFile(path, true);
    case ReaderKind::PropertyList: return ZUVPropertyListReader::readerWithFile(path);
    case ReaderKind::JavaScriptEvent: return ZUVJavaScriptReader::readerWithFile(path, false);
    case ReaderKind::Image: return ZUVImageReader::readerWithFile(path);
    case ReaderKind::Workflow: return ZUVWorkflowReader::readerWithFile(path, this);
    case ReaderKind::Node: return ZUVProjectNodeReader::readerWithFile(path);
    case ReaderKind::Movie: return ZUVMovieReader::readerWithFile(path, this, attributes);
    case ReaderKind::Audio: return ZUVAudioReader::readerWithFile(path, this, attributes);
    case ReaderKind::None: return nullptr;
    }
    return nullptr;
}

// Trailing slashes do not matter, since the extension comes from the last path component:
// "Clock.composition/" answers true.
bool ZUVProject::isFileGraphicPackage(const std::string &path) {
    const std::string extension = extensionOf(path);
    return extension == "composition" || extension == "jscomposition";
}
