/*
 * Runs a loop that reads one-byte request codes from a pipe and answers with movie attribute
 * records, thumbnails or lists of changed files. A file request takes its record from the XML
 * side-car when that is recent enough and counted at the current frame rate, and otherwise reads
 * the movie itself. With side-cars in use and a positive delay, a freshly read movie enters
 * pending_, where later polls compare each new reading with the last until the file has settled.
 * refreshTime_ links the requests: side-cars stamped before it are not believed. Replies carry no
 * tags, so their order of writing is the protocol.
 */
#include "decoders/ZUVMovieMetadata.h"

#include "platform/base/RunLoop.h"
#include "platform/base/ZUVBundle.h"
#include "core/cs/ZUVCSLog.h"
#include "core/cs/ZUVCoreServicesHost.h"
#include "platform/base/ZUVFileIO.h"
#include "model/ZUVProject.h"
#include "platform/base/ZUVStringHelpers.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
constexpr const char *kGrowingKey = "zuvGrowing";
constexpr const char *kFrameRateKey = "frameRate";
// What a growing file's record must hold before unchanged polls count towards its end; see
// isComplete, which also wants a codec or a codec name.
constexpr uint32_t kCompleteValues = ZUVMovieAttributesWidth | ZUVMovieAttributesHeight |
                                     ZUVMovieAttributesAspectRatio | ZUVMovieAttributesFPS |
                                     ZUVMovieAttributesDuration;

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 63 characters is cut off by vsnprintf, so this suits single numbers and not names or
// paths.
std::string format(const char *fmt, ...) {
    char buffer[64];
    va_list args;
    va_start(args, fmt);
    vsnprintf(buffer, sizeof(buffer), fmt, args);
    va_end(args);
    return buffer;
}

// The growing attribute element of a side-car, found by its key.
zuv::XMLNodePtr growingElement(const zuv::XMLNode &node) {
    // Searches depth first and tests a child before its descendants, so the first match in
    // document order wins. The node passed in is not tested itself, and null means there is no
    // such element at any depth.
    for (const zuv::XMLNodePtr &child : node.children()) {
        if (!child->isElement()) continue;
        const std::string *key = child->attribute("key");
        if (child->name() == "attribute" && key && *key == kGrowingKey) return child;
        if (zuv::XMLNodePtr found = growingElement(*child)) return found;
    }
    return nullptr;
}

// Whether the file at the side-car path may be read and written as a side-car:
// none there yet, or a "metadata" document (returned).
bool sidecarUsable(const std::string &path, zuv::XMLNodePtr *document) {
    // A missing file counts as usable because the caller may create it. Malformed and foreign
    // files share one answer, so a damaged side-car is kept on disk and not overwritten.
    switch (ZUVProject::sidecarAtPath(path, document)) {
    case ZUVProject::SidecarState::Missing: return true;
    case ZUVProject::SidecarState::Sidecar: return true;
    case ZUVProject::SidecarState::Malformed:
    case ZUVProject::SidecarState::Foreign: break;
    }
    ZUVCSLog("%s is no metadata sidecar: left as it is", path.c_str());
    return false;
}

// Frame counts of a side-car are made at the rate its "frameRate" field names
// (the index of the process-wide rate); one made at another rate is read anew.
// A side-car without that field is taken as it is.
bool countsAtCurrentRate(const zuv::XMLNode &document) {
    for (const zuv::XMLNodePtr &child : document.children()) {
        const std::string *key = child->isElement() && child->name() == "field" ? child->attribute("key") : nullptr;
        if (key && *key == kFrameRateKey)
            return strtoul(child->stringValue().c_str(), nullptr, 10) == ZUVProjectTimecode::currentFrameRate();
    }
    return true;
}

// Either of the two codec flags is enough, but the five values in kCompleteValues must all be
// there: a record with size, aspect, rate and codec but no duration is not complete.
bool isComplete(const ZUVMovieAttributes &r) {
    return (r.flags & kCompleteValues) == kCompleteValues &&
           (r.flags & (ZUVMovieAttributesCodec | ZUVMovieAttributesCodecName));
}

} // namespace

ZUVMovieMetadataProcess::ZUVMovieMetadataProcess(ZUVMovieMetadataServer::Ptr endpoint, bool useSidecars,
                                                 int growingDelay)
    : endpoint_(std::move(endpoint)), project_(ZUVProject::create()), useSidecars_(useSidecars),
      growingDelay_(growingDelay) {}

// ---- side-cars ----------------------------------------------------------------------------------------

void ZUVMovieMetadataProcess::_elementForKey(const std::string &key, zuv::XMLNode &document,
                                             const std::string &value) {
    // The elements' "key" attribute is compared: no XPath text is made from the key.
    for (const zuv::XMLNodePtr &child : document.children()) {
        // Other elements may carry the same key, so the name is tested as well; only direct
        // children of the root are looked at.
        const std::string *k = child->isElement() && child->name() == "field" ? child->attribute("key") : nullptr;
        if (k && *k == key) {
            child->setStringValue(value);
            return;
        }
    }
    zuv::XMLNodePtr field = zuv::XMLNode::element("field", value);
    field->setAttribute("key", key);
    document.addChild(std::move(field));
}

// Only values whose flag is set are written, so a value missing from this record keeps the text an
// older document had. Callers that want old values gone must remove the elements first, as the
// refresh request does. Returns false when the path holds another kind of document or the write
// fails.
bool ZUVMovieMetadataProcess::_updateSidecarXML(const std::string &sidecarPath, zuv::XMLNodePtr document,
                                                const ZUVMovieAttributes &r) {
    if (!document) document = zuv::XMLNode::element("metadata");
    // The fraction of the second is dropped. A side-car written at 1000.9 after a mark at 1000.6
    // is stamped 1000 and therefore counts as older than the mark, which costs one more reading of
    // the movie but never keeps an old value.
    document->setAttribute("mdTimestamp", format("%lli", (long long)ZUVAbsoluteTimeGetCurrent()));
    const uint32_t f = r.flags;
    if (f & ZUVMovieAttributesCodec) _elementForKey("codec", *document, format("%u", r.codec));
    // Written without a flag test, because countsAtCurrentRate needs it to tell at which rate the
    // frame counts beside it were made.
    _elementForKey(kFrameRateKey, *document, format("%u", ZUVProjectTimecode::currentFrameRate()));
    if (f & ZUVMovieAttributesDuration) _elementForKey("duration", *document, format("%u", r.durationFrames));
    if (f & ZUVMovieAttributesInOutPoints) {
        _elementForKey("inPoint", *document, format("%u", r.inPointFrames));
        _elementForKey("outPoint", *document, format("%u", r.outPointFrames));
    }
    if (f & ZUVMovieAttributesWidth) _elementForKey("width", *document, format("%u", r.width));
    if (f & ZUVMovieAttributesHeight) _elementForKey("height", *document, format("%u", r.height));
    if (f & ZUVMovieAttributesAspectRatio) _elementForKey("aspect", *document, format("%u", r.aspectRatio));
    if (f & ZUVMovieAttributesAudioChannels) _elementForKey("audioTracks", *document, format("%u", r.audioTracks));
    if (f & ZUVMovieAttributesFileSize)
        _elementForKey("sizeOfFile", *document, format("%llu", (unsigned long long)r.sizeOfFile()));
    if (f & ZUVMovieAttributesFPS) _elementForKey("fps", *document, format("%f", r.fps()));
    if (f & ZUVMovieAttributesCodecName) {
        std::string name = r.codecNameString();
        // The name may carry zero bytes after its text, and XML text cannot hold them, so it is
        // cut at the first one.
        name.erase(std::find(name.begin(), name.end(), '\0'), name.end());
        _elementForKey("codecString", *document, name);
    }
    // An element already there is reused wherever it is nested, so a second one with the same key
    // is not added at the root.
    zuv::XMLNodePtr growing = growingElement(*document);
    if (!growing) {
        growing = zuv::XMLNode::element("attribute");
        growing->setAttribute("key", kGrowingKey);
        growing->setAttribute("flags", "1");
        growing->setAttribute("type", "3");
        document->addChild(growing);
    }
    growing->setStringValue((f & ZUVMovieAttributesGrowing) ? "T" : "F");
    // Checked again right before the write: a file of another kind is never replaced.
    if (!sidecarUsable(sidecarPath, nullptr)) return false;
    std::string error;
    if (!zuv::replaceFileContents(sidecarPath, zuv::XMLDocumentString(*document), &error)) {
        ZUVCSLog("Could not write metadata sidecar %s: %s", sidecarPath.c_str(), error.c_str());
        return false;
    }
    return true;
}

// Each field found sets its flag, and text that is no number gives 0 with the flag set all the
// same. A document with no known field returns flags of 0, which answerFileRequest takes as a sign
// to read the movie. The in and out points share one flag: if only one of them is stored, the
// other stays 0.
ZUVMovieAttributes ZUVMovieMetadataProcess::recordFromSidecar(const zuv::XMLNode &document, bool *growing) {
    ZUVMovieAttributes r;
    memset(&r, 0, sizeof(r));
    for (const zuv::XMLNodePtr &field : document.children()) {
        const std::string *key = field->isElement() && field->name() == "field" ? field->attribute("key") : nullptr;
        if (!key) continue;
        const std::string text = field->stringValue();
        const uint32_t u = uint32_t(strtoul(text.c_str(), nullptr, 10));
        if (*key == "codec") {
            r.codec = u;
            r.flags |= ZUVMovieAttributesCodec;
        } else if (*key == "duration") {
            r.durationFrames = u;
            r.flags |= ZUVMovieAttributesDuration;
        } else if (*key == "inPoint") {
            r.inPointFrames = u;
            r.flags |= ZUVMovieAttributesInOutPoints;
        } else if (*key == "outPoint") {
            r.outPointFrames = u;
            r.flags |= ZUVMovieAttributesInOutPoints;
        } else if (*key == "width") {
            r.width = u;
            r.flags |= ZUVMovieAttributesWidth;
        } else if (*key == "height") {
            r.height = u;
            r.flags |= ZUVMovieAttributesHeight;
        } else if (*key == "aspect") {
            r.aspectRatio = u;
            r.flags |= ZUVMovieAttributesAspectRatio;
        } else if (*key == "audioTracks") {
            r.audioTracks = u;
            r.flags |= ZUVMovieAttributesAudioChannels;
        } else if (*key == "sizeOfFile") {
            r.setSizeOfFile(strtoull(text.c_str(), nullptr, 10));
            r.flags |= ZUVMovieAttributesFileSize;
        } else if (*key == "fps") {
            r.setFps(strtod(text.c_str(), nullptr));
            r.flags |= ZUVMovieAttributesFPS;
        } else if (*key == "codecString") {
            r.setCodecName(text.substr(0, 31));
            r.flags |= ZUVMovieAttributesCodecName;
        }
    }
    // The growing state is returned apart from the record, whose own growing flag stays clear; the
    // caller sets it only when it really goes on watching the file.
    if (growing) {
        const zuv::XMLNodePtr element = growingElement(document);
        const auto attribute = element ? ZUVProjectAttribute::attributeWithXML(*element) : nullptr;
        *growing = attribute && attribute->boolValue();
    }
    return r;
}

std::optional<zuv::Image> ZUVMovieMetadataProcess::previewOfFileAtPath(const std::string &path, int32_t width,
                                                                        int32_t height) {
    std::optional<zuv::Image> image = zuv::readImageFile(path);
    if (!image || image->empty()) return std::nullopt;
    // Pictures that already fit are returned as they are and never enlarged.
    if (image->width <= width && image->height <= height) return image;
    // The smaller ratio keeps both sides within the limits: 5120 x 1440 into 1280 x 720 gives 0.25
    // and 0.5, so the result is 1280 x 360. A very thin picture could round down to a side of 0,
    // hence the lower bound of 1 on the next line.
    const double scale = std::min(double(width) / image->width, double(height) / image->height);
    return image->scaled(std::max(1, int32_t(image->width * scale)), std::max(1, int32_t(image->height * scale)));
}

// ---- requests ------------------------------------------------------------------------------------------

std::optional<zuv::Image> ZUVMovieMetadataProcess::extract(const std::string &path, bool withPoster,
                                                           ZUVMovieAttributes &record) {
    std::optional<zuv::Image> poster;
    record = ZUVMovieMetadataServer::metadataForMovie(path, withPoster ? &poster : nullptr, project_.get());
    return poster;
}

void ZUVMovieMetadataProcess::watchGrowing(const std::string &path, uint8_t code, const std::string &sidecar,
                                           const ZUVMovieAttributes &record) {
    // The countdown starts at the full delay, and the record is the one just answered, so the
    // first poll reports the file only if something differs from what the client already has.
    PendingFile entry{path, code, growingDelay_, sidecar, record};
    // A file asked for again while it is watched is watched once.
    for (PendingFile &p : pending_) {
        if (p.filename == path) {
            // The whole entry is replaced, which also restarts the countdown and takes over the
            // newer request code.
            p = entry;
            return;
        }
    }
    pending_.push_back(entry);
}

// Returns false only when the pipe fails, which ends run. A file that is missing or holds no movie
// is still answered, with the NoMovieData flag, so the client is not left waiting.
bool ZUVMovieMetadataProcess::answerFileRequest(uint8_t code) {
    std::optional<std::string> read = endpoint_->readStringFromPipe(endpoint_->serverReadPipe());
    if (!read) return false;
    std::string path = *read;
    // A path inside a package is turned into the package itself: "/a/b.qtz/Composition.qtz"
    // becomes "/a/b.qtz", which then takes the "qtz" branch below.
    if (path.ends_with("/Composition.qtz")) path = fs::path(path).parent_path().string();

    ZUVMovieAttributes record;
    // The record goes out as raw bytes, so everything in it, unused fields included, needs a
    // defined value.
    memset(&record, 0, sizeof(record));
    std::optional<zuv::Image> image;
    std::error_code ec;
    const std::string ext = zuv::lowercaseExtension(path);
    if (!fs::exists(path, ec)) {
        record.flags = ZUVMovieAttributesNoMovieData;
    } else if (ext == "qtz" || ext == "composition") {
        // A designer package is a folder: its "thumb" picture is looked for all the same.
        record.flags = ZUVMovieAttributesNoMovieData;
        // The picture lies beside the composition: "/a/b.qtz" leads to "/a/b.thumb".
        const std::string thumb = fs::path(path).replace_extension("thumb").string();
        if (code == ZUVMovieMetadataServer::RequestThumbnail && fs::exists(thumb, ec))
            image = zuv::readImageFile(thumb);
    } else if (ext == "plist" || fs::is_directory(path, ec)) {
        record.flags = ZUVMovieAttributesNoMovieData;
    } else {
        std::string sidecar;
        zuv::XMLNodePtr document;
        // Thumbnail requests go past the side-car because it holds no picture. With sidecar left
        // empty, nothing is written and the file is not watched either.
        if (useSidecars_ && code != ZUVMovieMetadataServer::RequestThumbnail) {
            sidecar = ZUVProject::sidecarPathForFile(path);
            if (!sidecarUsable(sidecar, &document)) sidecar.clear(); // answered without a side-car
        }
        bool growing = false;
        if (document && code == ZUVMovieMetadataServer::RequestRefreshedMetadata) {
            // Rebuilt in place: the values read anew, every other element kept.
            const auto &children = document->children();
            // Runs backwards over the live list, so a removal shifts only entries that were
            // already visited.
            for (size_t i = children.size(); i-- > 0;) {
                const std::string *key = children[i]->attribute("key");
                if (children[i]->isElement() && (children[i]->name() == "field" || (key && *key == kGrowingKey)))
                    document->removeChildAt(i);
            }
            // The loop saw only the root's children; a growing attribute nested deeper is removed
            // here, so that it is made anew with the other values.
            if (zuv::XMLNodePtr nested = growingElement(*document)) nested->removeFromParent();
        } else if (document) {
            const std::string *stamp = document->attribute("mdTimestamp");
            // A side-car without a stamp counts as written at 0 and is accepted only as long as no
            // refresh mark has been set.
            const double written = stamp ? strtod(stamp->c_str(), nullptr) : 0;
            if ((refreshTime_ == 0 || written >= refreshTime_) && countsAtCurrentRate(*document))
                record = recordFromSidecar(*document, &growing);
        }
        bool writeSidecar = false;
        // Reached with empty flags for a thumbnail, a refresh, an absent or outdated side-car, and
        // one with no usable fields; all of them need the movie itself.
        if (record.flags == 0) {
            image = extract(path, code == ZUVMovieMetadataServer::RequestThumbnail, record);
            if (!sidecar.empty()) {
                // A file just read is presumed to be still growing, since one reading cannot tell;
                // the polls find out. Without a side-car path this presumption is not made.
                growing = true;
                // The NoMovieData flag alone is not worth a side-car; some real value must have
                // been found.
                writeSidecar = (record.flags & ~uint32_t(ZUVMovieAttributesNoMovieData)) != 0;
            }
        }
        if (growing && growingDelay_ > 0 && !sidecar.empty()) {
            // Set before the record is stored for watching, because the poll sets the same flag on
            // its new reading before comparing the two. Without it the first poll would see a
            // change in every file.
            record.flags |= ZUVMovieAttributesGrowing;
            watchGrowing(path, code, sidecar, record);
            _updateSidecarXML(sidecar, document, record);
        } else if (writeSidecar) {
            _updateSidecarXML(sidecar, document, record);
        }
    }
    // The client never gets empty flags; a record without any value is sent as one without movie
    // data.
    if (record.flags == 0) record.flags = ZUVMovieAttributesNoMovieData;
    const int out = endpoint_->serverWritePipe();
    // The record goes first for every file request. Only a thumbnail request is followed by a
    // 32-bit length and that many TIFF bytes, and a length of 0 stands for no picture.
    if (!endpoint_->writeBytes(&record, sizeof(record), out)) return false;
    if (code != ZUVMovieMetadataServer::RequestThumbnail) return true;
    if (!image) image = previewOfFileAtPath(path, 1280, 720);
    const std::vector<uint8_t> tiff = image ? zuv::encodeTIFF(*image) : std::vector<uint8_t>();
    const uint32_t length = uint32_t(tiff.size());
    return endpoint_->writeBytes(&length, sizeof(length), out) &&
           (length == 0 || endpoint_->writeBytes(tiff.data(), length, out));
}

// Reads every watched file again and sorts it into changed, finished or waiting. With a delay of
// 3, three unchanged and complete readings in a row take the countdown from 3 to 0, and the third
// one reports the file a last time without the growing flag. Any difference puts the countdown
// back to 3.
void ZUVMovieMetadataProcess::answerGrowingPoll() {
    std::vector<size_t> changed;
    std::vector<size_t> finished;
    for (size_t i = 0; i < pending_.size(); ++i) {
        PendingFile &entry = pending_[i];
        ZUVMovieAttributes fresh;
        extract(entry.filename, entry.request == ZUVMovieMetadataServer::RequestThumbnail, fresh);
        fresh.flags |= ZUVMovieAttributesGrowing;
        if (!(fresh == entry.attr)) {
            entry.attr = fresh;
            entry.delay = growingDelay_;
            changed.push_back(i);
        } else if (isComplete(fresh) && --entry.delay <= 0) {
            fresh.flags &= ~uint32_t(ZUVMovieAttributesGrowing);
            entry.attr = fresh;
            changed.push_back(i);
            finished.push_back(i);
        }
        zuv::XMLNodePtr document;
        // The document is loaded again at each poll, so elements others added meanwhile survive
        // the rewrite. For a finished file the cleared flag turns the stored state into "F".
        if (sidecarUsable(entry.sidecar, &document)) _updateSidecarXML(entry.sidecar, document, fresh);
    }
    const int out = endpoint_->serverWritePipe();
    const uint32_t count = uint32_t(changed.size());
    // The count is sent even when it is 0, so each poll gets a reply; each changed file then
    // follows as its name and its record.
    bool ok = endpoint_->writeBytes(&count, sizeof(count), out);
    for (size_t i : changed) {
        if (!ok) break;
        ok = endpoint_->writeString(pending_[i].filename, out) &&
             endpoint_->writeBytes(&pending_[i].attr, sizeof(ZUVMovieAttributes), out);
    }
    // Erased only after the reply, because changed holds positions in pending_. The positions in
    // finished ascend, so erasing from the back keeps the remaining ones valid.
    for (size_t i = finished.size(); i-- > 0;)
        pending_.erase(pending_.begin() + ptrdiff_t(finished[i]));
}

// Returns false only when the index cannot be read. The current index or one that is refused
// leaves refreshTime_ alone, so existing side-cars stay in use.
bool ZUVMovieMetadataProcess::setFrameRate() {
    uint32_t index = 0;
    if (!endpoint_->readBytes(&index, sizeof(index), endpoint_->serverReadPipe())) return false;
    if (index == ZUVProjectTimecode::currentFrameRate() || !ZUVProjectTimecode::setFrameRateCode(index)) return true;
    ZUVCSLog("Framerate: %u", index);
    // What was counted at the old rate is counted again: side-cars written until now are not trusted.
    refreshTime_ = ZUVAbsoluteTimeGetCurrent();
    return true;
}

void ZUVMovieMetadataProcess::run() {
    for (;;) {
        uint8_t code = 0;
        if (!endpoint_->readBytes(&code, 1, endpoint_->serverReadPipe())) break;
        // An unknown code may have data behind it whose length cannot be told, so the loop ends
        // instead of reading that data as the next request.
        if (code == ZUVMovieMetadataServer::RequestQuit || code > ZUVMovieMetadataServer::RequestFrameRate) break;
        // A refresh mark gets no reply; it only makes side-cars stamped earlier count as outdated.
        if (code == ZUVMovieMetadataServer::RequestRefreshMark) {
            refreshTime_ = ZUVAbsoluteTimeGetCurrent();
        } else if (code == ZUVMovieMetadataServer::RequestFrameRate) {
            if (!setFrameRate()) break;
        } else if (code == ZUVMovieMetadataServer::RequestGrowingPoll) {
            answerGrowingPoll();
        } else if (!answerFileRequest(code)) {
            break;
        }
    }
}

// ---- the program -------------------------------------------------------------------------------------------

int zuvMovieMetadataMain(int argc, char **argv) {
    const std::string plugIns = (fs::path(zuv::executablePath()).parent_path() / "../PlugIns").string();
    zuvCS_initHost("movie metadata", plugIns.c_str(), 6, 7, 770);
    zuvCS_setHostPlugInIdleInterval(0.2);
    ZUVCSLog("Starting with %i arguments", argc);
    // Five arguments are needed besides the program's name, as argv[1] to argv[5] are read below.
    if (argc < 6) {
        ZUVCSLog("Exiting...");
        return 0;
    }
    const int readPipe = atoi(argv[1]), writePipe = atoi(argv[2]);
    const int frameRate = atoi(argv[3]);
    const bool sidecars = atoi(argv[4]) != 0;
    const int growingDelay = atoi(argv[5]);
    ZUVCSLog("Communication: read pipe with fsd %i, write with fsd %i", readPipe, writePipe);
    ZUVCSLog("Framerate: %i", frameRate);
    ZUVCSLog("Growing file delay: %i", growingDelay);
    if (frameRate >= 0) ZUVProjectTimecode::setFrameRateCode(uint32_t(frameRate)); // above 7: unchanged
    {
        // The inner block ends the process object, and with it its hold on the endpoint, before
        // the closing log line.
        ZUVMovieMetadataProcess process(ZUVMovieMetadataServer::initMetadataServerWithReadPipe(readPipe, writePipe),
                                        sidecars, growingDelay);
        process.run();
    }
    ZUVCSLog("Exiting...");
    return 0;
}
