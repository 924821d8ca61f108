/*
 * Reads Final Cut Pro 7 and Final Cut Pro X documents into one model of files, clip items and
 * video tracks. The name of the root element selects the reader. Both readers collect the files
 * first, because clip items refer to them by identifier and are left out when the file is not
 * known. Times end up as 32-bit frame numbers, and values beyond that range are clamped. A
 * document that cannot be read gives a null result, in some cases with an error text.
 */
#include "model/FCPXML.h"

#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVStringHelpers.h"
#include "platform/base/ZUVFileIO.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// The limits are tested before the cast, because converting an out-of-range double to an integer
// is undefined. NaN fails every comparison and so needs its own test; infinities end at the
// limits.
int32_t clampToInt32(double value) {
    if (std::isnan(value)) return 0;
    if (value >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (value <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

// Takes sums and differences worked out in 64 bits, which may lie just outside the 32-bit range.
int32_t clampToInt32(int64_t value) {
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

// Leading blanks, an optional sign and digits; 0 when there are none.
int64_t leadingInteger(std::string_view text) {
    // Text after the digits is ignored, so " -12abc" gives -12.
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Stopping here keeps the multiplication by ten from overflowing on a long run of digits.
        // The shortened value is still far out of range, so the caller's clamp gives the same
        // limit.
        if (value > int64_t(1) << 40) break; // far beyond 32 bits already
    }
    return negative ? -value : value;
}

// Reads the number at the start of the text and ignores what follows; text without one gives 0.
double doubleValue(const std::string &text) { return std::strtod(text.c_str(), nullptr); }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // No digit has this value, so callers can test for a valid digit with >= 0.
    return -1;
}

std::string quoted(const std::optional<std::string> &text) { return "\"" + text.value_or("(null)") + "\""; }

template <typename List> std::string listDescription(const List &items) {
    std::string text = "(";
    // The text is longer than the opening bracket from the second item on, which is when the comma
    // is needed. An empty list gives "()".
    for (const auto &item : items) text += (text.size() > 1 ? ", " : "") + item->description();
    return text + ")";
}

} // namespace

// ---- element helpers ---------------------------------------------------------------------------------------

std::optional<std::string> stringValueOfAttibuteWithName(const zuv::XMLNode &element, std::string_view name) {
    // An attribute that is present but empty stays distinct from a missing one, which gives no
    // value.
    const std::string *value = element.attribute(name);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

std::optional<std::string> stringValueOfElementWithName(const zuv::XMLNode &element, std::string_view name) {
    const zuv::XMLNodePtr child = element.firstElementForName(name);
    return child ? std::optional<std::string>(child->stringValue()) : std::nullopt;
}

// A missing element and one without digits both give 0, so the caller cannot tell them from a real
// zero.
int32_t integerValueOfElementWithName(const zuv::XMLNode &element, std::string_view name) {
    const auto text = stringValueOfElementWithName(element, name);
    return text ? clampToInt32(leadingInteger(*text)) : 0;
}

zuv::XMLNodePtr firstElementForName(const zuv::XMLNode &element, std::string_view name) {
    return element.firstElementForName(name);
}

// ---- files, clip items, tracks ----------------------------------------------------------------------------

std::optional<std::string> FCPFile::pathForFileURL(const std::string &url) {
    if (!zuv::startsWithIgnoringCase(url, "file:")) return std::nullopt;
    std::string_view rest = std::string_view(url).substr(5);
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const size_t slash = rest.find('/');
        // Without a slash, the find result makes this the whole remainder, so the host is checked
        // before the missing path is rejected.
        const std::string_view host = rest.substr(0, slash);
        // Only this machine's files: no host, or "localhost".
        if (!host.empty() && !(host.size() == 9 && zuv::startsWithIgnoringCase(host, "localhost")))
            return std::nullopt;
        if (slash == std::string_view::npos) return std::nullopt;
        // The slash itself stays, since it begins the path.
        rest.remove_prefix(slash);
    }
    if (rest.empty() || rest[0] != '/') return std::nullopt;
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        // An escape needs two hexadecimal digits after the percent sign; anything else is copied
        // as it stands. "%20" gives 2 * 16 + 0 = 32, a space. Decoded characters go straight into
        // the path, so "%3F" adds a question mark and does not end it.
        if (rest[i] == '%' && i + 2 < rest.size() && hexDigit(rest[i + 1]) >= 0 && hexDigit(rest[i + 2]) >= 0) {
            const char decoded = char(hexDigit(rest[i + 1]) * 16 + hexDigit(rest[i + 2]));
            if (decoded == '\0') return std::nullopt; // no path holds a NUL
            path += decoded;
            // Skips the two digits; the loop's own step moves past the percent sign.
            i += 2;
        } else if (rest[i] == '?' || rest[i] == '#') {
            break; // query and fragment are not part of the path
        } else {
            path += rest[i];
        }
    }
    return path;
}

// Refuses an empty identifier and a URL without a local path, so a file made here has both.
// Callers have to expect null and can go on without that file.
FCPFile::Ptr FCPFile::fileWithIdentifier(const std::string &identifier, const std::string &url) {
    if (identifier.empty()) {
        ZUVCSLog("%s identifier is nil or has zero length", "+[FCPFile fileWithIdentifier:url:]");
        return nullptr;
    }
    auto path = pathForFileURL(url);
    if (!path) {
        ZUVCSLog("%s url is not a file url: %s", "+[FCPFile fileWithIdentifier:url:]", url.c_str());
        return nullptr;
    }
    return std::make_shared<FCPFile>(identifier, url, std::move(*path));
}

std::string FCPFile::description() const {
    return "<FCPFile> ID: \"" + identifier_ + "\", URL: \"" + url_ + "\"";
}

FCPSequenceClipItem::Ptr FCPSequenceClipItem::clipItemWithName(const std::string &name, FCPFile::Ptr file) {
    // Refusing a null file here is what lets the description use the file without a check.
    if (!file) {
        ZUVCSLog("%s file is nil", "+[FCPSequenceClipItem clipItemWithName:file:]");
        return nullptr;
    }
    // An empty name is stored as no name, and the description then prints "(null)" in quotes.
    return std::make_shared<FCPSequenceClipItem>(name.empty() ? std::nullopt : std::optional<std::string>(name),
                                                 std::move(file));
}

std::string FCPSequenceClipItem::description() const {
    return "<FCPSequenceClipItem> Name: " + quoted(name_) + " Clip In/Out-Point: " + std::to_string(clipIn) + " / " +
           std::to_string(clipOut) + ", Sequence In/Out-Point: " + std::to_string(sequenceIn) + " / " +
           std::to_string(sequenceOut) + " File: " + file_->description();
}

FCPVideoTrack::Ptr FCPVideoTrack::videoTrackWithIndex(uint32_t index, std::vector<FCPSequenceClipItem::Ptr> items) {
    return std::make_shared<FCPVideoTrack>(index, std::move(items));
}

std::string FCPVideoTrack::description() const {
    return "<FCPVideoTrack> Index: " + std::to_string(trackIndex_) +
           ", Sequence Clip Items: " + listDescription(sequenceClipItems_);
}

// ---- the document -------------------------------------------------------------------------------------------

FCPXML::~FCPXML() = default;

// A null document or an unknown root element gives null and leaves the error text untouched, so
// callers must test the result and not the text.
FCPXML::Ptr FCPXML::FCPXMLWithContentsOfDocument(const zuv::XMLNodePtr &document, std::string *error) {
    if (!document) return nullptr;
    if (document->name() == "xmeml") return FCP7XML::initWithContentsOfDocument(document, error);
    if (document->name() == "fcpxml") return FCPXXML::initWithContentsOfDocument(document, error);
    return nullptr;
}

FCPXML::Ptr FCPXML::FCPXMLWithContentsOfFile(const std::string &path, std::string *error) {
    const auto bytes = zuv::readFileBytes(path);
    if (!bytes) {
        if (error) *error = "cannot read " + path;
        return nullptr;
    }
    // A null document from the parser goes through as a null result.
    return FCPXMLWithContentsOfDocument(zuv::parseXML(*bytes, error), error);
}

std::string FCPXML::description() const {
    return "<FCPXML " + name_.value_or("") + ">\nFiles: " + listDescription(files_) +
           "\nTracks: " + listDescription(videoTracks_);
}

// ---- Final Cut Pro 7 ------------------------------------------------------------------------------------------

FCP7XML::Ptr FCP7XML::initWithContentsOfDocument(const zuv::XMLNodePtr &document, std::string *error) {
    // The reader is filled step by step and returned only if both steps succeed.
    auto reader = std::make_shared<FCP7XML>();
    reader->xml_ = document;
    // The first sequence name in the document is used, and without one the name stays unset.
    const auto names = document->nodesForXPath("//sequence/name");
    if (!names.empty()) reader->name_ = names.front()->stringValue();
    std::string failure;
    // This has to run before the tracks are read, because their clip items look up their files in
    // the list filled here.
    if (!reader->initializeFiles(&failure)) {
        ZUVCSLog("%s %s error initializing file elements: %s", "FCP7XML", "initializeFiles:", failure.c_str());
        if (error) *error = failure;
        return nullptr;
    }
    if (!reader->initializeVideoTracks(&failure)) {
        ZUVCSLog("%s %s error initializing video track elements: %s", "FCP7XML", "initializeVideoTracks:",
                 failure.c_str());
        if (error) *error = failure;
        return nullptr;
    }
    return reader;
}

bool FCP7XML::initializeFiles(std::string *error) {
    std::string failure;
    const auto elements = xml_->nodesForXPath("//file", &failure);
    // An XPath failure is recognised by its message, since an empty result alone only means that
    // there are no file elements.
    if (!failure.empty()) {
        if (error) *error = failure;
        return false;
    }
    for (const zuv::XMLNodePtr &element : elements) {
        const auto identifier = stringValueOfAttibuteWithName(*element, "id");
        const auto url = stringValueOfElementWithName(*element, "pathurl");
        // Elements without an identifier or a path URL are skipped without a log line. Among them
        // are those inside clip items that merely refer to a file by its identifier.
        if (!identifier || identifier->empty() || !url || url->empty()) continue;
        if (FCPFile::Ptr file = FCPFile::fileWithIdentifier(*identifier, *url)) files_.push_back(std::move(file));
    }
    return true;
}

bool FCP7XML::initializeVideoTracks(std::string *error) {
    std::string failure;
    // In XPath this matches every sequence that is the first among its siblings, which may be
    // several when sequences are nested. Only the first result is used.
    const auto sequences = xml_->nodesForXPath("//sequence[1]", &failure);
    if (failure.empty() && !sequences.empty()) {
        const auto tracks = sequences.front()->nodesForXPath("media/video/track", &failure);
        // Tracks are numbered from 0 in document order. A track whose clip items were all left out
        // still takes its number.
        uint32_t index = 0;
        for (const zuv::XMLNodePtr &track : tracks)
            videoTracks_.push_back(
                FCPVideoTrack::videoTrackWithIndex(index++, sequenceClipItemsInElement(track->elementsForName("clipitem"))));
    }
    if (failure.empty()) return true;
    if (error) *error = failure;
    return false;
}

std::vector<FCPSequenceClipItem::Ptr>
FCP7XML::sequenceClipItemsInElement(const std::vector<zuv::XMLNodePtr> &clipItems) const {
    std::vector<FCPSequenceClipItem::Ptr> items;
    for (const zuv::XMLNodePtr &element : clipItems) {
        const std::string name = stringValueOfElementWithName(*element, "name").value_or("");
        const zuv::XMLNodePtr fileElement = firstElementForName(*element, "file");
        const std::string identifier =
            fileElement ? stringValueOfAttibuteWithName(*fileElement, "id").value_or("") : std::string();
        // A clip item that names no file is dropped quietly; one that names an unknown file is
        // logged before it is dropped.
        if (identifier.empty()) continue;
        const FCPFile::Ptr file = fileForIdentifier(identifier);
        if (!file) {
            ZUVCSLog("%s Warning: a clipitem references file with ID \"%s\", but no such file was found",
                     "-[FCP7XML sequenceClipItemsInElement:]", identifier.c_str());
            continue;
        }
        // The file is known to be set here, so the item is not null and can be filled in directly.
        FCPSequenceClipItem::Ptr item = FCPSequenceClipItem::clipItemWithName(name, file);
        item->clipIn = integerValueOfElementWithName(*element, "in");
        // The element's value less one is stored, so an "out" of 100 gives 99. The subtraction is
        // done in 64 bits because it would overflow on the smallest 32-bit value.
        item->clipOut = clampToInt32(int64_t(integerValueOfElementWithName(*element, "out")) - 1);
        item->sequenceIn = integerValueOfElementWithName(*element, "start");
        item->sequenceOut = clampToInt32(int64_t(integerValueOfElementWithName(*element, "end")) - 1);
        items.push_back(std::move(item));
    }
    return items;
}

// With duplicate identifiers the first file in document order is returned.
FCPFile::Ptr FCP7XML::fileForIdentifier(const std::string &identifier) const {
    for (const FCPFile::Ptr &file : files_)
        if (file->identifier() == identifier) return file;
    return nullptr;
}

// ---- Final Cut Pro X ------------------------------------------------------------------------------------------

FCPXXML::Ptr FCPXXML::initWithContentsOfDocument(const zuv::XMLNodePtr &document, std::string *error) {
    auto reader = std::make_shared<FCPXXML>();
    reader->xml_ = document;
    const auto projects = document->nodesForXPath("/fcpxml/project");
    // Without a project the result is null and no error text is set.
    if (projects.empty()) return nullptr;
    reader->name_ = stringValueOfAttibuteWithName(*projects.front(), "name");

    for (const zuv::XMLNodePtr &asset : document->nodesForXPath("/fcpxml/project/resources/asset")) {
        // A missing attribute is passed as an empty string, which fileWithIdentifier logs and
        // refuses, so such an asset is left out and reading goes on.
        FCPFile::Ptr file = FCPFile::fileWithIdentifier(stringValueOfAttibuteWithName(*asset, "id").value_or(""),
                                                        stringValueOfAttibuteWithName(*asset, "src").value_or(""));
        if (file) reader->files_.push_back(std::move(file));
    }

    const auto sequences = document->nodesForXPath("/fcpxml/project/sequence");
    if (sequences.empty()) {
        if (error) *error = "Unable to parse Final Cut X XML"; // domain "FCPXXML", code 1
        return nullptr;
    }
    const zuv::XMLNode &sequence = *sequences.front();
    const std::string formatName = stringValueOfAttibuteWithName(sequence, "format").value_or("");
    std::optional<std::string> frameDurationText;
    for (const zuv::XMLNodePtr &format : document->nodesForXPath("/fcpxml/project/resources/format")) {
        // The first format with the sequence's identifier decides. If there is none, or it has no
        // frame duration, the document is given up, because times cannot be turned into frames
        // without it.
        if (stringValueOfAttibuteWithName(*format, "id").value_or("") != formatName) continue;
        frameDurationText = stringValueOfAttibuteWithName(*format, "frameDuration");
        if (!frameDurationText) return nullptr;
        break;
    }
    if (!frameDurationText) return nullptr;
    // A duration that cannot be parsed becomes 0, and frameIndexForFCPXTime then returns 0 for
    // every time.
    const double frameDuration = secondsForFCPXTime(*frameDurationText);
    const int32_t sequenceStart =
        frameIndexForFCPXTime(stringValueOfAttibuteWithName(sequence, "start").value_or(""), frameDuration);

    // Frame numbers are widened to 64 bits, so the sums and differences below cannot overflow
    // before they are clamped.
    auto frameOf = [&](const zuv::XMLNode &clip, const char *attribute) {
        return int64_t(frameIndexForFCPXTime(stringValueOfAttibuteWithName(clip, attribute).value_or(""), frameDuration));
    };
    std::vector<FCPSequenceClipItem::Ptr> items;
    for (const zuv::XMLNodePtr &clip : document->nodesForXPath("/fcpxml/project/sequence/spine/clip")) {
        const zuv::XMLNodePtr video = firstElementForName(*clip, "video");
        const std::string ref = video ? stringValueOfAttibuteWithName(*video, "ref").value_or("") : std::string();
        FCPFile::Ptr file;
        // The first match is kept. A clip without a video element has an empty reference, which
        // matches nothing because files with an empty identifier are refused.
        for (const FCPFile::Ptr &candidate : reader->files_)
            if (!file && candidate->identifier() == ref) file = candidate;
        if (!file) {
            ZUVCSLog("%s Warning: a clip references asset \"%s\", but no such file was found",
                     "-[FCPXXML initWithContentsOfDocument:error:]", ref.c_str());
            continue;
        }
        FCPSequenceClipItem::Ptr item =
            FCPSequenceClipItem::clipItemWithName(stringValueOfAttibuteWithName(*clip, "name").value_or(""), file);
        const int64_t length = frameOf(*clip, "duration");
        // Clip offsets count from the same origin as the sequence start, which is subtracted so
        // that positions begin at 0. At 25 frames a second, a sequence start of 3600s is frame
        // 90000 and an offset of 3604s is frame 90100, giving position 100.
        const int64_t in = frameOf(*clip, "start"), offset = frameOf(*clip, "offset") - sequenceStart;
        item->clipIn = clampToInt32(in);
        item->clipOut = clampToInt32(in + length);
        item->sequenceIn = clampToInt32(offset);
        item->sequenceOut = clampToInt32(offset + length);
        items.push_back(std::move(item));
    }
    // All clips of the spine go into a single track with index 0, which is added even when it is
    // empty.
    reader->videoTracks_.push_back(FCPVideoTrack::videoTrackWithIndex(0, std::move(items)));
    return reader;
}

// Accepts whole, decimal and fractional seconds with a closing "s": "5s" gives 5 and "1001/30000s"
// about 0.0334. A missing "s", a second slash or a zero denominator gives 0.
double FCPXXML::secondsForFCPXTime(std::string_view time) {
    if (time.empty() || time.back() != 's') return 0;
    time.remove_suffix(1);
    const size_t slash = time.find('/');
    if (slash == std::string_view::npos) return doubleValue(std::string(time));
    if (time.find('/', slash + 1) != std::string_view::npos) return 0;
    const double numerator = doubleValue(std::string(time.substr(0, slash)));
    const double denominator = doubleValue(std::string(time.substr(slash + 1)));
    return denominator == 0 ? 0 : numerator / denominator;
}

int32_t FCPXXML::frameIndexForFCPXTime(std::string_view time, double frameDuration) {
    // Written as a negated comparison so that NaN is rejected along with zero and negative
    // durations.
    if (!(frameDuration > 0) || !std::isfinite(frameDuration)) return 0;
    const double frames = secondsForFCPXTime(time) / frameDuration;
    // A very small duration can make the quotient infinite; it is clamped here, before the
    // rounding test, which would subtract infinity from itself.
    if (!std::isfinite(frames)) return clampToInt32(frames);
    const double nearest = std::round(frames);
    // Division can land a hair beside a whole frame, so 2.9999999999 is taken as 3. A time truly
    // inside a frame is cut to the frame it falls in, so 2.5 gives 2.
    return clampToInt32(std::fabs(frames - nearest) < 1e-6 ? nearest : std::trunc(frames));
}
