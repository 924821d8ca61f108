/*
 * Turns a movie's record and file metadata into attributes of a play. setAttributesForNode drives
 * the work: it takes the in point, out point and length from getInPoint, then branches on the kind
 * of track. Video goes through fillVideoPlay and then setFormatAttributes, graphics are filled in
 * place, and audio is handed to a ZUVAudioReader. The name and the metadata values are written
 * last, because the video branch may change the name or drop the metadata. A forced duration and a
 * class-wide default in point sit behind separate locks.
 */
#include "model/ZUVMovieReader.h"

#include "model/ZUVAudioReader.h"
#include "model/ZUVProject.h"
#include "model/ZUVProjectMetadata.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectResource.h"
#include "platform/base/ZUVStringValues.h"
#include "platform/base/ZUVUserDefaults.h"

#include <algorithm>
#include <cmath>

namespace {

using TC = ZUVProjectTimecode;
using A = ZUVProjectAttribute;

// Serves both as the maximum of index attributes that have no list, and as the position of a text
// that a selection list does not contain.
constexpr uint32_t kNoMaximum = 0xFFFFFFFFu;

// The frames per second truncated toward zero (0 for no usable value).
uint32_t truncatedFps(const ZUVMovieAttributes &record) {
    // The range is tested before the cast because converting NaN, infinity or a too large double
    // to uint32_t is undefined. 29.97 becomes 29 and 23.976 becomes 23, which are the values the
    // switches below expect.
    const double fps = record.fps();
    return std::isfinite(fps) && fps > 0 && fps < 100000 ? uint32_t(fps) : 0;
}

std::mutex &classLock() {
    static std::mutex lock;
    return lock;
}
// Returns a reference to the shared pointer itself, so a caller must hold classLock() for as long
// as it uses it.
TC::Ptr &classDefaultInPoint() {
    static TC::Ptr inPoint;
    return inPoint;
}

} // namespace

std::unique_ptr<ZUVMovieReader> ZUVMovieReader::readerWithFile(const std::string &path,
                                                               const ZUVProjectAttributeReaderExtendedAttributes *settings,
                                                               const ZUVMovieAttributes *attributes) {
    // Loads the default in point before the reader exists. A reader built directly with the
    // inherited constructor skips this step.
    initializeClass();
    return std::make_unique<ZUVMovieReader>(path, settings, attributes);
}

// The defaults are read once per process, so later changes to them arrive only through
// setDefaultInPoint. The switch must be on and the value must be a string, otherwise the current
// in point stays as it is.
void ZUVMovieReader::initializeClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        const zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
        const auto text = defaults.object("defaultInPoint");
        if (defaults.boolean("useDefaultInPoint") && text && text->isString())
            setDefaultInPoint(TC::timecodeWithString(text->toString()));
    });
}

// The pointer is copied under the lock, so the caller's timecode stays alive even if another
// thread replaces the default.
TC::Ptr ZUVMovieReader::defaultInPoint() {
    std::lock_guard<std::mutex> hold(classLock());
    return classDefaultInPoint();
}

void ZUVMovieReader::setDefaultInPoint(TC::Ptr inPoint) {
    std::lock_guard<std::mutex> hold(classLock());
    classDefaultInPoint() = std::move(inPoint);
}

TC::Ptr ZUVMovieReader::forceDuration() const {
    std::lock_guard<std::mutex> hold(forceDurationLock_);
    return forceDuration_;
}

void ZUVMovieReader::setForceDuration(TC::Ptr duration) {
    std::lock_guard<std::mutex> hold(forceDurationLock_);
    forceDuration_ = std::move(duration);
}

TC::Ptr ZUVMovieReader::duration() const {
    // The forced value is fetched once, so the pointer tested is the one returned even if another
    // thread changes it in between. Setting null brings back the base class's duration.
    if (TC::Ptr forced = forceDuration()) return forced;
    return ZUVAVReader::duration();
}

// The index comes from the truncated rate, so 29.97 gives 3 and 30 gives 4, while 15 falls through
// to 8.
uint32_t ZUVMovieReader::frameRate() const {
    if (!hasFlag(ZUVMovieAttributesFPS)) return 8;
    switch (truncatedFps(attributes())) {
    case 23: return 0;
    case 24: return 1;
    case 25: return 2;
    case 29: return 3;
    case 30: return 4;
    case 50: return 5;
    case 59: return 6;
    case 60: return 7;
    default: return 8;
    }
}

// Judged from rate, height and codec, not from a stored field flag. At 29.97 a 480-line picture
// gives 1 and a 1080-line picture gives 0; at 25 the codec decides and the height plays no part.
// An unusable rate gives 0.
uint32_t ZUVMovieReader::fieldOrder() const {
    switch (truncatedFps(attributes())) {
    case 23:
    case 24:
    case 50:
    case 59:
    case 60: return 2;
    case 29:
    case 30: return attributes().height < 720 ? 1 : 0;
    case 25: return ZUVProject::isDVCodec(attributes().codec) ? 1 : 0;
    default: return 0;
    }
}

std::optional<ZUVProjectReaderAlert> ZUVMovieReader::validateReaderWithAlert() {
    const auto *settings = extendedAttributes();
    // Without settings or a filled record there is nothing to compare. A filled record without a
    // rate counts as 8, so it raises the alert unless the settings also say 8.
    if (!settings || attributes().flags == 0 || frameRate() == settings->frameRate()) return std::nullopt;
    ZUVProjectReaderAlert alert;
    alert.messageText = "Invalid Frame Rate";
    alert.defaultButton = "Ok";
    alert.informativeText = "A file was imported that is encoded in a different frame rate than the video output "
                            "device. As frame rate conversion is not currently supported this file cannot be played out.";
    alert.preferencesKey = "invalidFile";
    return alert;
}

bool ZUVMovieReader::setAttributesForNode(ZUVProjectPlay &node, const std::string &trackId) {
    // Without a length from the record or a forced one the node is left untouched.
    if (!hasFlag(ZUVMovieAttributesDuration) && !forceDuration()) return false;
    const auto *settings = extendedAttributes();
    std::optional<ZUVProjectFileMetadata> metadata = fileMetadata();
    TC::Ptr in, out;
    // getInPoint has to fill both points, since fillVideoPlay dereferences them without a test.
    const TC::Ptr length = getInPoint(&in, &out, metadata);
    std::string name = ZUVProjectFileDisplayName(file());

    if (isTrackOfKind(trackId, 'v')) {
        // The order matters: setFormatAttributes looks up the invert-fields attribute that
        // fillVideoPlay creates.
        if (fillVideoPlay(node, metadata, name, in, out, length)) setFormatAttributes(node);
    } else if (isTrackOfKind(trackId, 'g')) {
        node.setAttribute(A::timecodeAttribute(length, 0), zuvNodeDurationKey);
        // Gets its own copy of the timecode, so the natural length does not share an object with
        // the editable duration.
        node.setAttribute(A::timecodeAttribute(length->copy(), ZUVProjectAttributeFlagReadOnly),
                          zuvNodeNaturalDurationKey);
        node.setResource(file(), settings && settings->enableScriptGraphic() ? ZUVProjectResourceGraphicMovieScripted
                                                                              : ZUVProjectResourceGraphicMovie);
    } else if (isTrackOfKind(trackId, 'a')) {
        const auto audio = ZUVAudioReader::readerWithFile(file(), settings, &attributes());
        // The audio reader's result decides only whether the codec is added; the name and metadata
        // below are written either way.
        if (audio->setAttributesForNode(node, trackId) && attributes().flags != 0) setCodec(node);
    } else {
        return false;
    }
    node.setAttribute(A::stringAttribute(name, 0), zuvNodeNameKey);
    if (metadata) setMetadataValues(node, *metadata);
    return true;
}

// The video-track attributes; false for a growing recording, which becomes a
// placeholder without metadata or format attributes.
bool ZUVMovieReader::fillVideoPlay(ZUVProjectPlay &node, std::optional<ZUVProjectFileMetadata> &metadata,
                                   std::string &name, const TC::Ptr &in, const TC::Ptr &out,
                                   const TC::Ptr &length) const {
    const auto *settings = extendedAttributes();
    // The play's duration is the stretch from in to out and is read-only here, while the file's
    // full length goes into the natural duration further down.
    node.setAttribute(A::timecodeAttribute(clipLengthBetween(*in, *out), ZUVProjectAttributeFlagReadOnly),
                      zuvNodeDurationKey);
    if (const auto start = node.attributeForKey(zuvNodeStartKey))
        start->setFlags(start->flags() | ZUVProjectAttributeFlagReadOnly);

    if (const auto growing = metadataAttribute(metadata, zuvNodeGrowingKey)) {
        node.setAttribute(growing, zuvNodeGrowingKey);
        // Only a growing file with settings outside live playout stops here; in live playout it
        // goes on as a normal clip. The placeholder keeps the duration and the read-only start set
        // above.
        if (growing->boolValue() && settings && !settings->isLivePlayout()) {
            node.setResource(file(), ZUVProjectResourcePlaceholder);
            node.setAttribute(A::colorAttribute(zuv::colorWithString("#ff3131"), ZUVProjectAttributeFlagReadOnly),
                              zuvNodeTextColorKey);
            name = ZUVProjectResource::relativeGraphicFile(file(), ZUVProjectResourceMovie);
            // Emptying the caller's metadata makes it skip setMetadataValues.
            metadata.reset();
            return false;
        }
    }
    node.setAttribute(A::timecodeAttribute(in, 0), zuvNodeInPointKey);
    node.setAttribute(A::timecodeAttribute(out, 0), zuvNodeOutPointKey);
    node.setAttribute(A::timecodeAttribute(length->copy(), ZUVProjectAttributeFlagReadOnly), zuvNodeNaturalDurationKey);
    // In video-only mode the invert-fields attribute is not created here either, and
    // setFormatAttributes copes with its absence.
    if (!settings || !settings->videoOnlyMode()) {
        node.setAttribute(A::boolAttribute(false, 0), zuvNodeInvertFieldsKey);
        node.setAttribute(A::doubleAttribute(0.0, A::kDoubleMinimum, A::kDoubleMaximum, 0), zuvNodeFadeInKey);
        node.setAttribute(A::doubleAttribute(0.0, A::kDoubleMinimum, A::kDoubleMaximum, 0), zuvNodeFadeOutKey);
        node.setAttribute(A::boolAttribute(true, 0), zuvNodeAudioFadeKey);
        node.setAttribute(A::doubleAttribute(1.0, 0.0, 1.0, 0), zuvNodeVolumeKey);
    }
    setAudioTracks(node);
    node.setFlags(node.flags() | ZUVProjectNodeFlagChained);
    node.setResource(file(), ZUVProjectResourceMovie);
    return true;
}

void ZUVMovieReader::setFormatAttributes(ZUVProjectPlay &node) const {
    const ZUVMovieAttributes &record = attributes();
    if (record.flags == 0) return;
    setCodec(node);
    const uint32_t readOnly = ZUVProjectAttributeFlagReadOnly;
    node.setAttribute(A::indexAttribute(record.aspectRatio, kNoMaximum, std::nullopt, readOnly), zuvNodeAspectRatioKey);
    node.setAttribute(A::integerAttribute(int32_t(record.width), readOnly), zuvNodeDisplayWidthKey);
    node.setAttribute(A::integerAttribute(int32_t(record.height), readOnly), zuvNodeDisplayHeightKey);
    node.setAttribute(A::indexAttribute(fieldOrder(), kNoMaximum, std::nullopt, 0), zuvNodeFieldOrderKey);
    node.setAttribute(A::indexAttribute(frameRate(), kNoMaximum, std::nullopt, readOnly), zuvNodeFrameRateKey);

    const auto *settings = extendedAttributes();
    if (!settings) return;
    // Any difference turns inversion on, for example a file of order 0 on a channel of mode 1.
    // Equal values leave the attribute alone.
    if (settings->interlaceMode() != fieldOrder()) {
        if (const auto invert = node.attributeForKey(zuvNodeInvertFieldsKey)) invert->setBoolValue(true);
    }
    const char *key = nullptr;
    uint32_t mode = 0;
    // The file's shape and the channel's shape together pick one conversion key and its preset: a
    // 4:3 file (1) on a 16:9 channel gets the 4to3in16to9 pair. A record with ratio 0 gets no
    // conversion attribute.
    if (record.aspectRatio == 1) {
        key = settings->is16to9Mode() ? zuvNode4to3in16to9ConversionKey : zuvNode4to3in4to3ConversionKey;
        mode = settings->is16to9Mode() ? settings->aspect4to3in16to9() : settings->aspect4to3in4to3();
    } else if (record.aspectRatio == 2) {
        key = settings->is16to9Mode() ? zuvNode16to9in16to9ConversionKey : zuvNode16to9in4to3ConversionKey;
        mode = settings->is16to9Mode() ? settings->aspect16to9in16to9() : settings->aspect16to9in4to3();
    }
    if (key) node.setAttribute(A::indexAttribute(mode, kNoMaximum, std::nullopt, 0), key);
}

void ZUVMovieReader::setMetadataValues(ZUVProjectPlay &node, const ZUVProjectFileMetadata &metadata) const {
    const auto *settings = extendedAttributes();
    if (!settings) return;
    for (const auto &[label, value] : metadata) {
        const ZUVProjectMetadata::Ptr control = settings->metadataForLabel(label);
        const std::string *text = std::get_if<std::string>(&value);
        // Labels without a control in the settings, and values that are not text, are passed over.
        if (!control || !text) continue;
        const uint32_t flags = ZUVProjectAttributeFlagGroup20 | (control->editable() ? 0u : uint32_t(ZUVProjectAttributeFlagReadOnly));
        ZUVProjectAttribute::Ptr attribute;
        switch (control->type()) {
        case ZUVProjectMetadata::TypeCheckbox: attribute = A::boolAttribute(zuv::boolValue(*text), flags); break;
        case ZUVProjectMetadata::TypeText: attribute = A::stringAttribute(*text, flags); break;
        case ZUVProjectMetadata::TypeSelection: {
            // The control's selection takes precedence over its items; with neither, the list is
            // empty and no text can match. In a list of A, B and C the text B gives position 1.
            const std::vector<std::string> list = control->selection().value_or(control->items().value_or(
                std::vector<std::string>{}));
            const auto found = std::find(list.begin(), list.end(), *text);
            // A value not in the list is above the maximum: the index stays 0.
            const uint32_t position = found == list.end() ? kNoMaximum : uint32_t(found - list.begin());
            attribute = A::indexAttribute(position, uint32_t(list.size()), list, flags);
            break;
        }
        default: break;
        }
        // A control of another type leaves the attribute null, so nothing is stored for it.
        if (attribute) node.setAttribute(attribute, ZUVProjectMetadata::keyForLabel(label));
    }
}
