// The "MovieInputPlugIn" bundle: a movie's compressed video samples, one at
// a time, across its edits, read through the platform's movie stand-in.
// The instance has no lock: a movie serves one thread at a time.
#include "plugins/MovieInputPlugIn/MovieInputPlugIn.h"

#include "platform/base/RunLoop.h"
#include "core/cs/ZUVCSTimecode.h"
#include "core/plugin/ZUVPlugInEngine.h"
#include "core/plugin/ZUVPlugInEngineMemory.h"
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

using namespace zuv::plugin;
using zuv::media::Movie;
using zuv::media::MovieSample;
using zuv::media::MovieTrack;

namespace {

MovieInputLocals *localsOf(ZUVPlugInEntry *entry) {
    return zuv::plugin::localsOf<MovieInputLocals>(entry);
}

// The block is zero-filled and belongs to the entry. Callers rely on the zeros: a new edit's next
// is null and a copied text is already terminated.
ZUVErr allocate(ZUVPlugInEntry *entry, uint32_t size, void **out) {
    return ZUVPlugInEnginePrv_memZalloc(entry, size, out, __FILE__, __LINE__);
}

// Works in double so that the product can't overflow 64 bits, and rounds to the nearest unit: 1001
// units at 30000 become 20 at 600. Without a usable source scale the value is returned unchanged.
int64_t rescale(int64_t value, int64_t from, int64_t to) {
    if (from <= 0 || from == to) return value;
    return int64_t(std::llround(double(value) * double(to) / double(from)));
}

// The sample number (from 0) before the sync sample at or before the media time; -1 when none.
int64_t syncSampleFor(const MovieTrack &track, int64_t time) {
    // The track counts samples from 1 and uses 0 for none, while the plug-in's frame indexes start
    // at 0. If sample 13 is shown and its sync sample is 11, the result is 10.
    const int64_t number = track.sampleAtDisplayTime(time);
    const int64_t sync = number ? track.syncSampleAtOrBefore(number) : 0;
    return sync ? sync - 1 : -1;
}

// The display time of the first sample shown at or after the time; none: -1.
int64_t displayTimeAtOrAfter(const MovieTrack &track, int64_t time) {
    // The track's search looks strictly after a time. Times are whole numbers, so searching after
    // time - 1 also finds a sample shown exactly at the time.
    const MovieSample *sample = track.sample(track.sampleAfterDisplayTime(time - 1));
    return sample ? sample->displayTime : -1;
}

// Ends the session but keeps the path and the edits, so the movie can be opened again. track and
// media point into the movie and must be cleared with it.
void closeMedia(MovieInputLocals &l) {
    delete l.movie;
    l.movie = nullptr;
    l.owner = nullptr;
    l.track = l.media = nullptr;
    l.sampleCount = l.unitsPerSample = l.timeScale = l.duration = 0;
    l.currentEdit = nullptr;
}

void freeEdits(ZUVPlugInEntry *entry, MovieInputLocals &l) {
    for (MovieInputEdit *edit = l.edits; edit;) {
        // The link is read before the node is freed.
        MovieInputEdit *next = edit->next;
        ZUVPlugInEngine_memFree(entry, edit);
        edit = next;
    }
    l.edits = l.firstEdit = l.currentEdit = nullptr;
}

// Opens the movie of the path and finds its video media.
ZUVErr openMedia(MovieInputLocals &l) {
    // A previous session is closed first, so a failure below leaves the locals closed rather than
    // half filled. Until release() the new movie is held by a local owner, which deletes it on
    // each early return.
    closeMedia(l);
    auto movie = l.path ? Movie::open(ZUVStringGetUTF8(l.path)) : nullptr;
    if (!movie) return ZUVPLUGIN_INVALID_MOVIE_ERR;
    const MovieTrack *track = movie->trackOfType(zuv::media::kMovieMediaVideo);
    if (!track) return ZUVPLUGIN_TRACK_NOT_FOUND_ERR;
    // The count has to fit the 32-bit field, and at least one sample is needed for the division
    // below.
    if (track->sampleCount() < 1 || track->sampleCount() > INT32_MAX) return ZUVPLUGIN_MEDIA_NOT_FOUND_ERR;
    int64_t decodeDuration = 0;
    for (int64_t n = 1; n <= track->sampleCount(); ++n)
        decodeDuration += track->sample(n)->duration;
    l.track = l.media = track;
    l.sampleCount = int32_t(track->sampleCount());
    // The average decode duration, rounded down: samples of 1001, 1001 and 1000 units give 3002 /
    // 3 = 1000.
    l.unitsPerSample = int32_t(decodeDuration / track->sampleCount());
    l.timeScale = track->timeScale();
    ZUVCSTimecodeValue duration = 0;
    uint32_t frames = 0;
    // Limits the value to what the timecode call accepts, so the cast can't wrap a negative or
    // oversized duration.
    const int64_t trackDuration = std::clamp<int64_t>(track->trackDuration(), 0, UINT32_MAX);
    if (!ZUV_FAILED(zuvCSTimecode_initWithTimeAndScale(&duration, uint32_t(trackDuration),
                                                       uint32_t(movie->timeScale()))))
        zuvCSTimecode_getFramesSinceMidnight(&duration, &frames);
    // This duration is a number of timecode frames, taken from the movie's time scale, and not
    // media units like unitsPerSample. It stays 0 when the conversion fails.
    l.duration = int32_t(std::min<uint32_t>(frames, INT32_MAX));
    // The locals own the movie from here on, and closeMedia() deletes it.
    l.movie = movie.release();
    l.owner = &l;
    // Reading may begin at the first edit without a seek. The edits come from initMovie() and are
    // not read again here.
    l.currentEdit = l.firstEdit;
    return ZUVPLUGIN_NOERR;
}

// The video edits in presentation order, laid end to end.
ZUVErr readEdits(ZUVPlugInEntry *entry, MovieInputLocals &l) {
    // Needs a movie opened by openMedia(). On failure the edits made so far stay linked in
    // l.edits, and the caller has to free them.
    const MovieTrack &track = *l.track;
    std::vector<zuv::media::MovieEdit> edits = track.edits();
    // A track without an edit list is treated as one edit over its whole display range. Its length
    // is converted to movie units because the loop converts it back.
    if (edits.empty()) edits.push_back({rescale(track.displayEnd() - track.displayStart(), track.timeScale(),
                                                l.movie->timeScale()),
                                        track.displayStart(), 0x10000});
    // Points at the link to fill next, first the head and then the last record's next, so records
    // are appended in order without a special case for the first.
    MovieInputEdit **link = &l.edits;
    int64_t position = 0;
    for (const auto &edit : edits) {
        // An edit without a positive duration ends the list; edits after it are not read.
        if (edit.trackDuration <= 0) break;
        const int64_t length = rescale(edit.trackDuration, l.movie->timeScale(), track.timeScale());
        // A negative media time, as an empty edit has, is raised to the first displayed time.
        int64_t mediaStart = std::max(edit.mediaTime, track.displayStart());
        // The unit taken off absorbs rounding in the length. With samples of 100 units and a
        // length rounded up to 301, the end is searched from 300 and found there; searching from
        // 301 would take in one more sample, up to 400.
        int64_t mediaEnd = edit.mediaTime < 0 ? -1 : edit.mediaTime + length - (l.unitsPerSample > 1 ? 1 : 0);
        if (mediaEnd < 0) mediaEnd = track.displayEnd();
        if (mediaEnd < track.displayStart()) mediaEnd = track.displayStart();
        const MovieSample *before = track.sample(track.sampleAtDisplayTime(mediaStart));
        // The end is moved to the start of the next displayed sample, so a sample that the edit
        // covers in part is included whole.
        const int64_t after = displayTimeAtOrAfter(track, mediaEnd);
        void *memory = nullptr;
        const ZUVErr err = allocate(entry, sizeof(MovieInputEdit), &memory);
        if (err) return err;
        auto *record = static_cast<MovieInputEdit *>(memory);
        // The start moves back to the start of the sample shown at that time: with samples of 100
        // units, an edit starting at 150 begins at 100.
        record->displayStart = before ? before->displayTime : track.displayStart();
        record->displayEnd = after >= 0 ? after : track.displayEnd();
        record->positionStart = position;
        // Positions run on without gaps. Media ranges 0 to 300 and 500 to 700 take positions 0 to
        // 300 and 300 to 500, each end being the next start.
        record->positionEnd = position + record->displayEnd - record->displayStart;
        record->syncSample = std::max<int64_t>(0, syncSampleFor(track, record->displayStart));
        position = record->positionEnd;
        *link = record;
        link = &record->next;
    }
    l.firstEdit = l.edits;
    return ZUVPLUGIN_NOERR;
}

// Sets the path and reads the edits, but opens no session. It replaces the instance's edits, so
// currentEdit is null afterwards until startSession() or a seek sets it again.
ZUVErr initMovie(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    MovieInputLocals *l = localsOf(entry);
    const auto p = readParam<MovieInputInitMovieParams>(params, 0);
    if (!l || !p.m_filename) return ZUVPLUGIN_PARAM_ERR;
    if (l->path) ZUVStringRelease(l->path);
    l->path = nullptr;
    freeEdits(entry, *l);
    l->path = ZUVStringCreateWithUTF8(p.m_filename, size_t(-1));
    if (!l->path) return ZUVPLUGIN_PARAM_ERR;
    // A movie of its own for reading the edits: the session's may be open.
    MovieInputLocals scratch{};
    // The path is borrowed: closeMedia() does not release it, so it stays with the instance when
    // scratch is closed.
    scratch.path = l->path;
    ZUVErr err = openMedia(scratch);
    if (!err) err = readEdits(entry, scratch);
    // The list passes to the instance even after an error, so that a partly built one can be freed
    // below.
    l->edits = l->firstEdit = scratch.edits;
    closeMedia(scratch);
    if (err) freeEdits(entry, *l);
    // A movie that opened keeps its path, so that the session reports the
    // same reason (no video track) rather than an unopened movie.
    if (err && (err == ZUVPLUGIN_INVALID_MOVIE_ERR || err == ZUVPLUGIN_MEMALLOC_ERR)) {
        ZUVStringRelease(l->path);
        l->path = nullptr;
    }
    return err;
}

// Opens the movie into the instance's own locals, ending any session that was open before.
ZUVErr startSession(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    MovieInputLocals *l = localsOf(entry);
    if (!l) return ZUVPLUGIN_PARAM_ERR;
    ZUVErr err = openMedia(*l);
    // A movie that does not open is tried once more on the main run loop.
    if (err == ZUVPLUGIN_INVALID_MOVIE_ERR && !zuv::RunLoop::isMainThread()) {
        // Sends this same selector to the same instance, so a successful retry has already filled
        // these locals. The main-thread test above keeps the retry from starting another one.
        const ZUVErr retried = ZUVPlugInEngine_performPlugInSelector(entry->m_engine, entry, kMovieInputStartSession,
                                                                     params, 0);
        // If the retry fails for any reason, the error of the first attempt is reported.
        err = retried == ZUVPLUGIN_NOERR ? retried : ZUVPLUGIN_INVALID_MOVIE_ERR;
    }
    if (err != ZUVPLUGIN_NOERR && err != ZUVPLUGIN_INVALID_MOVIE_ERR) closeMedia(*l);
    return err;
}

ZUVErr getDescription(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    MovieInputLocals *l = localsOf(entry);
    if (!l || !l->media || l->media->descriptions().empty()) return ZUVPLUGIN_PARAM_ERR;
    auto p = readParam<MovieInputDescriptionParams>(params, 0);
    // The 86 bytes, then the entry's extension atoms ('avcC', ...) as the file has them.
    const auto &entryBytes = l->media->descriptions().front().bytes;
    // An entry of 130 bytes has 130 - 86 = 44 bytes of extensions. An entry no longer than the
    // fixed part has none, and the limit of 1 << 20 bounds the allocation whatever the file
    // claims.
    const size_t extensions = entryBytes.size() > sizeof(ZUVImageDescription)
                                  ? std::min<size_t>(entryBytes.size() - sizeof(ZUVImageDescription), 1 << 20)
                                  : 0;
    void *memory = nullptr;
    if (allocate(entry, uint32_t(sizeof(ZUVImageDescription) + extensions), &memory) || !memory)
        return ZUVPLUGIN_MEMALLOC_ERR;
    auto description = zuv::media::imageDescription(l->media->descriptions().front());
    // The size field has to cover the extensions too, 130 in the example above, or a reader would
    // stop after the fixed part.
    description.idSize = int32_t(sizeof description + extensions);
    std::memcpy(memory, &description, sizeof description);
    if (extensions)
        std::memcpy(static_cast<uint8_t *>(memory) + sizeof description, entryBytes.data() + sizeof description,
                    extensions);
    p.m_imageDescription = static_cast<ZUVImageDescription *>(memory);
    p.m_timeScale = l->timeScale;
    p.m_duration = l->duration;
    p.m_deliveryFormat = 0;
    // The record was read first and is written back whole, so the bytes-per-row and pixel-format
    // fields, which are not set here, keep the caller's values.
    writeParam(params, 0, p);
    return ZUVPLUGIN_NOERR;
}

// Works without an open session too; the numbers are then the zeros left by closeMedia().
ZUVErr getDuration(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    MovieInputLocals *l = localsOf(entry);
    if (!l) return ZUVPLUGIN_PARAM_ERR;
    writeParam(params, 0, MovieInputDurationParams{l->sampleCount, l->timeScale, l->unitsPerSample});
    return ZUVPLUGIN_NOERR;
}

ZUVErr getVideoSyncFrame(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    MovieInputLocals *l = localsOf(entry);
    if (!l || !l->media) return ZUVPLUGIN_PARAM_ERR;
    auto p = readParam<MovieInputSyncFrameParams>(params, 0);
    // The frame index counts along the joined edits, not the media samples. The average sample
    // length turns it into a position.
    const int64_t target = p.m_frameIndex * l->unitsPerSample;
    // Cleared before the search, so after a seek outside the edits getVideoFrame() refuses to read
    // until another seek succeeds.
    l->currentEdit = nullptr;
    for (MovieInputEdit *edit = l->firstEdit; edit; edit = edit->next) {
        // The end is exclusive, so a position on the border of two edits belongs to the later one.
        const bool inside = edit->positionStart <= target && target < edit->positionEnd;
        // The last edit may have no length, and no half-open range could ever contain its
        // position.
        const bool emptyLast = !edit->next && target == edit->positionStart && target == edit->positionEnd;
        if (inside || emptyLast) {
            l->currentEdit = edit;
            break;
        }
    }
    if (!l->currentEdit) return ZUVPLUGIN_PARAM_ERR;
    // Maps the position back to media time. With edits at 0 to 300 and 500 to 700 and 100 units
    // per sample, frame 4 is position 400 in the second edit, so the time is 400 + 500 - 300 =
    // 600.
    p.m_outputTime = target + l->currentEdit->displayStart - l->currentEdit->positionStart;
    const int64_t sync = syncSampleFor(*l->media, p.m_outputTime);
    // The index returned is a sample number from 0, where decoding can start before running on to
    // m_outputTime. If there is no sync sample, the caller's index stays.
    if (sync >= 0) p.m_frameIndex = sync;
    writeParam(params, 0, p);
    return ZUVPLUGIN_NOERR;
}

// Reads the sample at m_frameIndex and steps into the next edit when that sample lies past the
// current one. The index is not advanced after a read; the caller moves on to the next sample.
ZUVErr getVideoFrame(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    MovieInputLocals *l = localsOf(entry);
    if (!l || !l->media || !l->movie || !l->currentEdit) return ZUVPLUGIN_PARAM_ERR;
    auto p = readParam<MovieInputFrameParams>(params, 0);
    // A failure also ends the reading: without a current edit, further calls are refused until a
    // seek or a new session. The record is still written back, with the times of the last sample
    // looked at.
    auto fail = [&] {
        l->currentEdit = nullptr;
        writeParam(params, 0, p);
        return ZUVPLUGIN_PARAM_ERR;
    };
    const MovieSample *sample = nullptr;
    // Normally one pass. After a change of edit the new sample has to be looked up and checked
    // against the new edit as well.
    for (;;) {
        sample = l->media->sample(p.m_frameIndex + 1);
        if (!sample) return fail();
        p.m_decodeTime = sample->decodeTime;
        p.m_decodeDuration = sample->duration;
        p.m_displayTime = sample->displayTime;
        p.m_displayDuration = sample->duration;
        const MovieInputEdit *edit = l->currentEdit;
        // A last edit without length would count every sample from its start as past. It accepts
        // the one sample shown exactly at that start instead.
        const bool zeroLength = !edit->next && edit->displayEnd == edit->displayStart;
        const bool past = zeroLength ? sample->displayTime != edit->displayStart
                                     : sample->displayTime >= edit->displayEnd;
        if (!past) break;
        if (!edit->next) return fail();
        l->currentEdit = edit->next;
        // The next edit starts from its sync sample, which may be shown before the edit itself.
        // m_outputTime gives the first time that belongs to the edit, so the caller can tell the
        // samples needed only for decoding.
        p.m_frameIndex = l->currentEdit->syncSample;
        p.m_outputTime = l->currentEdit->displayStart;
    }
    // The sample is read only when it lies inside the file; nothing is
    // allocated from a size the file does not hold.
    std::vector<uint8_t> bytes;
    if (!p.m_frameData || sample->size == 0 || !l->movie->readSample(*l->media, p.m_frameIndex + 1, bytes))
        return fail();
    void *memory = nullptr;
    // The plain allocation is enough here, since the copy below fills the block completely.
    if (ZUVPlugInEnginePrv_memAlloc(entry, uint32_t(bytes.size()), &memory, __FILE__, __LINE__) || !memory)
        return fail();
    std::memcpy(memory, bytes.data(), bytes.size());
    const MovieInputFrameData data{memory, uint32_t(bytes.size())};
    // The record at m_frameData is the caller's and is written bytewise, as it may not be aligned.
    // The bytes it points to are to be given back through freeData().
    std::memcpy(p.m_frameData, &data, sizeof data);
    p.m_flags = kMovieInputFrameFlags;
    writeParam(params, 0, p);
    return ZUVPLUGIN_NOERR;
}

// Frees the sample bytes that getVideoFrame() allocated, not the record that points to them. The
// pointer in the record is not cleared, so a record must not be passed twice.
ZUVErr freeData(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    MovieInputFrameData *record = readParam<MovieInputFreeDataParams>(params, 0).m_data;
    if (!entry || !record) return ZUVPLUGIN_PARAM_ERR;
    void *data = nullptr;
    std::memcpy(&data, &record->data, sizeof data);
    return ZUVPlugInEngine_memFree(entry, data);
}

ZUVErr getUserData(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    MovieInputLocals *l = localsOf(entry);
    const auto p = readParam<MovieInputUserDataParams>(params, 0);
    if (!l || !p.m_data) return ZUVPLUGIN_PARAM_ERR;
    *p.m_data = nullptr;
    // Without an open session the answer is the same as for a type the movie does not have.
    const auto data = l->movie ? l->movie->userData(p.m_type) : std::nullopt;
    // Missing data is no error here: the caller gets a null pointer and has to test for it.
    if (!data) return ZUVPLUGIN_NOERR;
    void *memory = nullptr;
    // At least one byte is asked for, so data that is present but empty still gives a pointer that
    // is not null.
    if (allocate(entry, uint32_t(std::max<size_t>(1, data->size())), &memory) || !memory)
        return ZUVPLUGIN_MEMALLOC_ERR;
    std::memcpy(memory, data->data(), data->size());
    *p.m_data = memory;
    return ZUVPLUGIN_NOERR;
}

ZUVErr getUserDataAsText(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    MovieInputLocals *l = localsOf(entry);
    auto p = readParam<MovieInputUserDataTextParams>(params, 0);
    if (!l) return ZUVPLUGIN_PARAM_ERR;
    p.m_text = nullptr;
    // The null is written before the lookup, so the caller finds no stale pointer on the error
    // returns below.
    writeParam(params, 0, p);
    const auto text = l->movie ? l->movie->userDataText(p.m_type) : std::nullopt;
    // Unlike getUserData(), a missing entry is reported with a code of its own.
    if (!text) return ZUVPLUGIN_NO_DATA;
    void *memory = nullptr;
    // The extra byte stays zero from the allocation and ends the string: "abc" takes 4 bytes.
    const ZUVErr err = allocate(entry, uint32_t(text->size() + 1), &memory);
    if (err || !memory) return err ? err : ZUVPLUGIN_MEMALLOC_ERR;
    std::memcpy(memory, text->data(), text->size());
    p.m_text = static_cast<char *>(memory);
    writeParam(params, 0, p);
    return ZUVPLUGIN_NOERR;
}

// Releases what the instance still holds and clears the pointers, so it works whether or not a
// session or a path was ever set.
ZUVErr freeInstance(ZUVPlugInEntry *entry) {
    MovieInputLocals *l = localsOf(entry);
    if (!l) return ZUVPLUGIN_NOERR;
    closeMedia(*l);
    if (l->path) ZUVStringRelease(l->path);
    l->path = nullptr;
    freeEdits(entry, *l);
    return ZUVPLUGIN_NOERR;
}

#define PARAM ZUVPLUGIN_PARAM
#define FOURCC ZUV_FOURCC

ZUVPlugInParamDesc noParams[] = {ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc descriptionParams[] = {
    PARAM(FOURCC('i', 'm', 'd', 's'), "m_imageDescription", kZUVPlugInVarPointer, 8, 1, nullptr),
    PARAM(FOURCC('t', 'm', 's', 'c'), "m_timeScale", kZUVPlugInVarInt32, 4, 1, nullptr),
    PARAM(FOURCC('d', 'u', 'r', 'a'), "m_duration", kZUVPlugInVarInt32, 4, 1, nullptr),
    PARAM(FOURCC('d', 'l', 'f', 'm'), "m_deliveryFormat", kZUVPlugInVarInt32, 4, 1, nullptr),
    PARAM(FOURCC('d', 'l', 'b', 'r'), "m_deliveryBytesPerRow", kZUVPlugInVarInt32, 4, 1, nullptr),
    PARAM(FOURCC('d', 'l', 'p', 'f'), "m_deliveryPixelFormat", kZUVPlugInVarInt32, 4, 1, nullptr),
    ZUVPLUGIN_PARAMS_END,
};
// The seek and the read share these first two fields, marked 2 because both are read and written.
// A caller can carry them from one call to the next.
#define FRAME_POSITION_PARAMS                                                                                          \
    PARAM(FOURCC('f', 'm', 'i', 'x'), "m_frameIndex", kZUVPlugInVarInt64, 8, 2, nullptr),                             \
        PARAM(FOURCC('o', 'u', 't', 't'), "m_outputTime", kZUVPlugInVarInt64, 8, 2, nullptr)
ZUVPlugInParamDesc syncFrameParams[] = {FRAME_POSITION_PARAMS, ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc frameParams[] = {
    FRAME_POSITION_PARAMS,
    PARAM(FOURCC('t', 'i', 'm', 'e'), "m_timecode", kZUVPlugInVarTimecode, 8, 1, nullptr),
    PARAM(FOURCC('d', 'i', 't', 'm'), "m_displayTime", kZUVPlugInVarInt64, 8, 1, nullptr),
    PARAM(FOURCC('d', 'i', 'd', 'u'), "m_displayDuration", kZUVPlugInVarInt64, 8, 1, nullptr),
    PARAM(FOURCC('d', 'e', 't', 'm'), "m_decodeTime", kZUVPlugInVarInt64, 8, 1, nullptr),
    PARAM(FOURCC('d', 'e', 'd', 'u'), "m_decodeDuration", kZUVPlugInVarInt64, 8, 1, nullptr),
    PARAM(FOURCC('r', 'o', 'w', 'b'), "m_rowBytes", kZUVPlugInVarInt32, 4, 1, nullptr),
    PARAM(FOURCC('f', 'l', 'a', 'g'), "m_flags", kZUVPlugInVarInt32, 4, 1, nullptr),
    PARAM(FOURCC('d', 'a', 't', 'a'), "m_frameData", kZUVPlugInVarPointer, 8, 1, nullptr),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc freeDataParams[] = {
    PARAM(FOURCC('d', 'a', 't', 'a'), "m_data", kZUVPlugInVarPointer, 8, 0, nullptr), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc initMovieParams[] = {
    PARAM(FOURCC('f', 'i', 'l', 'e'), "m_filename", kZUVPlugInVarString, 8, 0, nullptr), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc getMovieParams[] = {
    PARAM(FOURCC('m', 'o', 'v', 'i'), "m_movie", kZUVPlugInVarString, 8, 1, nullptr), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc userDataParams[] = {
    PARAM(FOURCC('t', 'y', 'p', 'e'), "m_type", kZUVPlugInVarFourCC, 4, 0, nullptr),
    PARAM(FOURCC('d', 'a', 't', 'a'), "m_data", kZUVPlugInVarPointer, 8, 0, nullptr),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc userDataTextParams[] = {
    PARAM(FOURCC('t', 'y', 'p', 'e'), "m_type", kZUVPlugInVarFourCC, 4, 0, nullptr),
    PARAM(FOURCC('t', 'e', 'x', 't'), "m_text", kZUVPlugInVarString, 8, 3, nullptr),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc durationParams[] = {
    PARAM(FOURCC('s', 'c', 'n', 't'), "m_sampleCount", kZUVPlugInVarInt32, 4, 1, nullptr),
    PARAM(FOURCC('t', 's', 'c', 'l'), "m_timeScale", kZUVPlugInVarInt32, 4, 1, nullptr),
    PARAM(FOURCC('u', 'n', 'p', 's'), "m_unitsPerSample", kZUVPlugInVarInt32, 4, 1, nullptr),
    ZUVPLUGIN_PARAMS_END,
};

// The pointer is lent, not given: the instance still owns the movie, and the next closeMedia()
// makes it invalid. It is null while no session is open.
ZUVErr getMovie(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    MovieInputLocals *l = localsOf(entry);
    writeParam(params, 0, MovieInputGetMovieParams{l ? l->movie : nullptr});
    return ZUVPLUGIN_NOERR;
}

const Route kRoutes[] = {
    {kMovieInputStartSession, startSession},
    {kMovieInputGetDescription, getDescription},
    {kMovieInputGetDuration, getDuration},
    {kMovieInputGetVideoSyncFrame, getVideoSyncFrame},
    {kMovieInputGetVideoFrame, getVideoFrame},
    {kMovieInputFreeData, freeData},
    {kMovieInputInitMovie, initMovie},
    {kMovieInputGetMovie, getMovie},
    {kMovieInputGetUserData, getUserData},
    {kMovieInputGetUserDataAsText, getUserDataAsText},
    {kZUVPlugInSelectorFreeInstance, onEntry<freeInstance>},
};

} // namespace

extern "C" {

// The size stands in the place for locals, as all state belongs to one instance and the plug-in
// has no globals.
ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('V', 'I', 'N', 'P'),
    ZUV_FOURCC('Q', 'M', 'V', 'I'),
    0,
    0,
    sizeof(MovieInputLocals),
    {0x78, 0xC4, 0x66, 0xFB, 0x8F, 0xB0, 0x4A, 0x57, 0x81, 0xEF, 0xEC, 0x11, 0xD9, 0xBD, 0xE1, 0xBA},
    "MovieInputPlugIn",
    nullptr,
    nullptr,
};

ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_SELECTOR_ROW(kMovieInputStartSession, "startSession", noParams, ZUVPLUGIN_NO_PARAMS_SIZE,
                           nullptr),
    ZUVPLUGIN_SELECTOR_ROW(kMovieInputEndSession, "endSession", noParams, ZUVPLUGIN_NO_PARAMS_SIZE, nullptr),
    ZUVPLUGIN_ROW(kMovieInputGetDescription, "getDescription", descriptionParams, MovieInputDescriptionParams,
                  nullptr),
    ZUVPLUGIN_ROW(kMovieInputGetVideoSyncFrame, "getVideoSyncFrame", syncFrameParams,
                  MovieInputSyncFrameParams, nullptr),
    ZUVPLUGIN_ROW(kMovieInputGetVideoFrame, "getVideoFrame", frameParams, MovieInputFrameParams, nullptr),
    ZUVPLUGIN_ROW(kMovieInputFreeData, "freeData", freeDataParams, MovieInputFreeDataParams, nullptr),
    ZUVPLUGIN_ROW(kMovieInputInitMovie, "initMovie", initMovieParams, MovieInputInitMovieParams, nullptr),
    ZUVPLUGIN_ROW(kMovieInputGetMovie, "getMovie", getMovieParams, MovieInputGetMovieParams, nullptr),
    ZUVPLUGIN_ROW(kMovieInputGetUserData, "getUserData", userDataParams, MovieInputUserDataParams, nullptr),
    ZUVPLUGIN_ROW(kMovieInputGetUserDataAsText, "getUserDataAsText", userDataTextParams,
                  MovieInputUserDataTextParams, nullptr),
    ZUVPLUGIN_ROW(kMovieInputGetDuration, "getDuration", durationParams, MovieInputDurationParams, nullptr),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, entry, selector, params);
}

} // extern "C"
