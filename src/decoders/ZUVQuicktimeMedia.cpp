/*
 * Plays a movie's video, audio and captions by moving a fixed set of frame slots around a ring of
 * lists. The reading thread takes an empty slot, fills it with a compressed sample and queues it
 * as raw; nextFrame has raw samples decoded, and the decompressor's callbacks queue the pictures
 * as decoded; used slots return to the empty list and wake the reader. readLock guards the reading
 * position, rawFrameSemaphore counts the reader's results, and outputTime is the media time wanted
 * next. prepareToPlayAtTimecode must come before nextFrame, since it makes the slots and starts
 * the reading.
 */
#include "decoders/ZUVQuicktimeMedia.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace zuv::media;

namespace {

// The movie toolbox's answer for a file that holds no movie.
constexpr long kMovieNotFound = -2048;
// Decoded frames looked through for the wanted one before it counts as lost.
constexpr uint32_t kDecodedLookAhead = 20;
// The longest wait for the reading thread's next sample.
constexpr auto kRawFramePatience = std::chrono::seconds(10);

// Packs four characters with the first in the highest byte: "png " gives 0x706E6720. The array of
// 5 is the four characters and the closing zero, so a literal of another length does not compile.
constexpr uint32_t fourCC(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
           uint32_t(uint8_t(code[3]));
}

// Converts between time scales to the nearest unit: 1001 at 24000 is 25.025 at 600 and gives 25. A
// source scale of 0 or less returns the value unchanged, which avoids the division by zero.
int64_t rescale(int64_t value, int64_t from, int64_t to) {
    if (from <= 0 || from == to) return value;
    return int64_t(std::llround(double(value) * double(to) / double(from)));
}

} // namespace

// ---- frame lists ----------------------------------------------------------------

void ZUVVideoFrameList::append(ZUVVideoDecodedFrame *frame) {
    // A frame has a single next link, so it may be in one list at a time and must be taken out of
    // its list before it comes here. last points at the link to fill, which is first in an empty
    // list and the tail's next otherwise, so appending needs no walk and no special case.
    pthread_spin_lock(&lock);
    frame->next = nullptr;
    *last = frame;
    last = &frame->next;
    ++count;
    pthread_spin_unlock(&lock);
}

ZUVVideoDecodedFrame *ZUVVideoFrameList::removeFirst() {
    pthread_spin_lock(&lock);
    ZUVVideoDecodedFrame *frame = first;
    if (frame) {
        first = frame->next;
        // Once the list is empty, last would still point into the removed frame, and the next
        // append would be lost there.
        if (!first) last = &first;
        frame->next = nullptr;
        --count;
    }
    pthread_spin_unlock(&lock);
    return frame;
}

// Walks the links rather than the frames, so the head needs no case of its own. Returns false when
// the frame is not in this list.
bool ZUVVideoFrameList::remove(ZUVVideoDecodedFrame *frame) {
    pthread_spin_lock(&lock);
    bool found = false;
    for (ZUVVideoDecodedFrame **link = &first; *link; link = &(*link)->next) {
        if (*link != frame) continue;
        *link = frame->next;
        // When the tail goes, the link that led to it becomes the place where the next frame is
        // attached.
        if (last == &frame->next) last = link;
        frame->next = nullptr;
        --count;
        found = true;
        break;
    }
    pthread_spin_unlock(&lock);
    return found;
}

// The number may be out of date as soon as the lock is released, as the lists are used from more
// than one thread.
uint32_t ZUVVideoFrameList::size() {
    pthread_spin_lock(&lock);
    const uint32_t n = count;
    pthread_spin_unlock(&lock);
    return n;
}

// ---- ZUVQuicktimeMovieInstance --------------------------------------------------

ZUVQuicktimeMovieInstance::Ptr ZUVQuicktimeMovieInstance::initWithFile(const std::string &path) {
    // The instance is returned even when the movie cannot be opened. qtMovie_ is then null,
    // trackOfType finds nothing, and no video or audio media can be created from it.
    auto instance = std::make_shared<ZUVQuicktimeMovieInstance>();
    instance->filename_ = path;
    std::string why;
    instance->qtMovie_ = Movie::open(path, &why);
    if (!instance->qtMovie_)
        fprintf(stderr, "NewMovieFromProperties() failed with error %li for file %s\n", kMovieNotFound, path.c_str());
    return instance;
}

const MovieTrack *ZUVQuicktimeMovieInstance::trackOfType(uint32_t mediaType) const {
    return qtMovie_ ? qtMovie_->trackOfType(mediaType) : nullptr;
}

std::unique_ptr<ZUVQuicktimeVideoMedia> ZUVQuicktimeMovieInstance::createVideoMedia(CommonDecoderParams *params) {
    const MovieTrack *track = trackOfType(kMovieMediaVideo);
    // The media's constructor reads the first sample description without a test, so a track
    // without one is turned away here.
    if (!track || track->sampleCount() < 1 || track->descriptions().empty()) return nullptr;
    return std::make_unique<ZUVQuicktimeVideoMedia>(this, track, params);
}

std::unique_ptr<ZUVQuicktimeAudioMedia> ZUVQuicktimeMovieInstance::createAudioMedia() {
    if (!trackOfType(kMovieMediaSound)) return nullptr;
    return std::make_unique<ZUVQuicktimeAudioMedia>(this);
}

std::unique_ptr<ZUVClosedCaptionMediaProtocol> ZUVQuicktimeMovieInstance::createClosedCaptionMedia() {
    // A caption file beside the movie goes before the movie's own caption track, and "mcc" before
    // "scc"; the first source found is the only one used.
    if (const std::string mcc = closedCaptionSideCar(filename_, "mcc"); !mcc.empty())
        return std::make_unique<ZUVMCCClosedCaptionMedia>(mcc);
    if (const std::string scc = closedCaptionSideCar(filename_, "scc"); !scc.empty())
        return std::make_unique<ZUVSCCClosedCaptionMedia>(scc);
    if (const MovieTrack *track = trackOfType(kMovieMediaClosedCaption))
        return std::make_unique<ZUVQuicktimeClosedCaptionMedia>(this, track);
    return nullptr;
}

// ---- ZUVQuicktimeMedia ----------------------------------------------------------

ZUVQuicktimeMedia::ZUVQuicktimeMedia(const MovieTrack *track) : qtTrack(track) {
    if (!track) return;
    sampleCount = track->sampleCount();
    timeScale_ = track->timeScale();
    const double fps = ZUVProjectTimecode::realFramesPerSecond();
    // The length of one project frame in track units: 1001 for a scale of 30000 at 30000/1001
    // frames per second, 24 for 600 at 25. It comes from the project's rate and not from the
    // track's samples.
    unitsPerSample = fps > 0 ? int32_t(std::lround(timeScale_ / fps)) : 0;
}

// ---- ZUVQuicktimeAudioMedia -----------------------------------------------------

ZUVQuicktimeAudioMedia::ZUVQuicktimeAudioMedia(ZUVQuicktimeMovieInstance *movie) : qtMovie(movie) {}

ZUVQuicktimeAudioMedia::~ZUVQuicktimeAudioMedia() {
    finishExtraction();
}

void ZUVQuicktimeAudioMedia::finishExtraction() {
    audioExtract.reset();
}

// Returns the number of channels, or 0 when there is no sound to play. Each failure leaves
// audioExtract empty, and fillBuffers then delivers silence.
uint32_t ZUVQuicktimeAudioMedia::prepareToPlayAtTimecode(const ZUVProjectTimecode &timecode,
                                                         const ZUVAudioFormat *format) {
    finishExtraction();
    channels_ = 0;
    if (!format || !qtMovie) return 0;
    audioExtract = MovieAudioExtraction::begin(qtMovie->filename());
    if (!audioExtract) return 0;
    // The engine's format, one buffer for each of the movie's channels.
    streamDescription = *format->streamDescriptionRef();
    // The movie decides the channel count, up to the maximum a remote decoder may have; the rest
    // of the format stays the engine's.
    streamDescription.channelsPerFrame = std::min<uint32_t>(audioExtract->channels(),
                                                            kRemoteDecoderMaximumAudioChannels);
    streamDescription.formatFlags |= ZUVAudioFormatFlag_IsNonInterleaved;
    // In the non-interleaved layout a frame counts the bytes of one channel only: 32-bit samples
    // give 4, however many channels there are. These sizes must follow the flag change above.
    streamDescription.bytesPerFrame = streamDescription.bitsPerChannel / 8;
    streamDescription.bytesPerPacket = streamDescription.bytesPerFrame * streamDescription.framesPerPacket;
    if (streamDescription.bytesPerFrame == 0 || !audioExtract->setOutputDescription(streamDescription) ||
        !audioExtract->setStartTime(timecode.secondsSinceMidnight())) {
        finishExtraction();
        return 0;
    }
    channels_ = streamDescription.channelsPerFrame;
    return channels_;
}

// Zeroes the full stated size of each buffer and skips those without memory.
void ZUVQuicktimeAudioMedia::clearBuffers(ZUVAudioBufferList *list) {
    if (!list) return;
    for (uint32_t i = 0; i < list->numberBuffers; ++i)
        if (list->buffers[i].data) std::memset(list->buffers[i].data, 0, list->buffers[i].dataByteSize);
}

// Returns the bytes now valid in each buffer, not their sum. Without an extraction the buffers
// become silence and keep the size that was asked for.
uint32_t ZUVQuicktimeAudioMedia::fillBuffers(ZUVAudioBufferList *list) {
    if (!list || list->numberBuffers == 0) return 0;
    if (!audioExtract || streamDescription.bytesPerFrame == 0) {
        clearBuffers(list);
        return list->buffers[0].dataByteSize;
    }
    // The first buffer's size speaks for all of them: 7680 bytes at 4 bytes a frame ask for 1920
    // frames.
    const uint32_t frames = list->buffers[0].dataByteSize / streamDescription.bytesPerFrame;
    const uint32_t got = audioExtract->fill(list, frames);
    const uint32_t bytes = got * streamDescription.bytesPerFrame;
    // The sizes shrink to what was really read, so a caller that uses the list again must set them
    // anew before the next fill.
    for (uint32_t i = 0; i < list->numberBuffers; ++i)
        list->buffers[i].dataByteSize = bytes;
    return bytes;
}

// ---- ZUVQuicktimeClosedCaptionMedia ---------------------------------------------

ZUVQuicktimeClosedCaptionMedia::ZUVQuicktimeClosedCaptionMedia(ZUVQuicktimeMovieInstance *movie,
                                                               const MovieTrack *track)
    : ZUVQuicktimeMedia(track), movie_(movie) {
    movieTimeScale = movie && movie->qtMovie() ? movie->qtMovie()->timeScale() : 0;
    // Empty edits before the first one with media delay the track.
    int64_t offset = 0;
    for (const MovieEdit &edit : track->edits()) {
        // Only the leading run of empty edits counts; the first edit with media ends the sum.
        if (edit.mediaTime != -1) break;
        offset += edit.trackDuration;
    }
    // Edit lengths are in the movie's time scale and the offset is kept in the track's: 1200 at
    // 600 becomes 60000 at 30000.
    trackOffset = int32_t(std::clamp<int64_t>(rescale(offset, movieTimeScale, timeScale_), 0, INT32_MAX));
}

// Brings a time of the video track into the caption track's scale. With subtractOffset it also
// becomes relative to the caption media's start, where -1 stands for any time before it. Lengths
// must be converted without the offset.
int64_t ZUVQuicktimeClosedCaptionMedia::convertTimeValue(int64_t time, const ZUVQuicktimeVideoMedia *videoMedia,
                                                         bool subtractOffset) const {
    if (videoMedia && videoMedia->timeScale() != timeScale_) time = rescale(time, videoMedia->timeScale(), timeScale_);
    if (subtractOffset) {
        time -= trackOffset;
        if (time < 0) time = -1;
    }
    return time;
}

void ZUVQuicktimeClosedCaptionMedia::getClosedCaptionForFrame(ZUVVideoDecodedFrame *frame,
                                                              const ZUVQuicktimeVideoMedia *videoMedia) {
    // Set first, so every early return below leaves the frame with a valid default packet and not
    // with the slot's previous captions.
    ZUVClosedCaptionMedia::default608Packet(&frame->ccParams);
    if (!qtTrack || !movie_ || !movie_->qtMovie()) return;
    // The frame's place in the movie, not its media time: media that starts
    // late (reordered pictures) would otherwise shift every caption.
    const int64_t movieTime =
        frame->edit ? frame->edit->trackStart + frame->displayTime - frame->edit->mediaStart : frame->displayTime;
    // With an edit that starts at media time 2002 and track time 0, a picture shown at media time
    // 3003 lies at 1001 in the movie, and that is the time converted here.
    const int64_t time = convertTimeValue(movieTime, videoMedia, true);
    const int64_t duration = convertTimeValue(frame->displayDuration, videoMedia, false);
    if (time < 0) return;
    const int64_t number = qtTrack->sampleAtDisplayTime(time);
    const MovieSample *sample = qtTrack->sample(number);
    if (!sample) return;
    // One caption sample can span several pictures, so the picture's time within it selects the
    // pair to use; a negative index means there is none.
    const int64_t index = captionPairIndex(time, duration, sample->displayTime, sample->duration);
    std::vector<uint8_t> data;
    if (index < 0 || index > UINT32_MAX || !movie_->qtMovie()->readSample(*qtTrack, number, data)) return;
    outputCCpacket(data.data(), uint32_t(data.size()), &frame->ccParams, uint32_t(index));
}

// ---- ZUVQuicktimeVideoMedia -----------------------------------------------------

ZUVQuicktimeVideoMedia::ZUVQuicktimeVideoMedia(ZUVQuicktimeMovieInstance *movieInstance, const MovieTrack *track,
                                               CommonDecoderParams *params)
    : ZUVQuicktimeMedia(track), commonParams(params), movie(movieInstance) {
    // Relies on the sample count and time scale that the base constructor has already taken from
    // the track.
    readEdits();

    // Pixel buffers: 32-bit ARGB for pictures with alpha, else '2vuy'.
    const MovieSampleDescription &description = track->descriptions().front();
    width = description.width;
    height = description.height;
    codec_ = description.format;
    pixelFormat = codec_ == fourCC("ap4h") || codec_ == fourCC("png ") || description.depth == 32
                      ? uint32_t(ZUVPixelFormat_32ARGB)
                      : uint32_t(ZUVPixelFormat_2vuy);
    int32_t status = 0;
    icmDecompressionSession = MovieDecompressionSession::create(*track, width, height, pixelFormat, *this, &status);
    // The object stays usable without a session: nextFrame then skips its loop and reports each
    // frame as dropped.
    if (!icmDecompressionSession) {
        if (status == kDecompressionCodecNotFound)
            logFormat(commonParams, "Codec for video media for movie %s at decode time %lli not found\n",
                      movie->filename().c_str(), 0LL);
        logFormat(commonParams, "No decompression session, possible that codec is missing for file %s\n",
                  movie->filename().c_str());
    }

    ccMedia = movie->createClosedCaptionMedia();
    // Null when the captions come from a file beside the movie. deliver uses this to choose
    // between a lookup by the frame's time in the track and one by its timecode.
    ccTrack = dynamic_cast<ZUVQuicktimeClosedCaptionMedia *>(ccMedia.get());
    audioMedia = movie->createAudioMedia();

    if (const MovieTrack *timecodeTrack = movie->trackOfType(kMovieMediaTimecode))
        if (auto start = movie->qtMovie()->startTimecode(*timecodeTrack))
            startTimecode_ = ZUVProjectTimecode::withHours(uint8_t(start->hours), uint8_t(start->minutes),
                                                           uint8_t(start->seconds), uint8_t(start->frames));

    // Started last, when everything the task uses has been set up. If it fails,
    // readingThreadStarted stays false and signalReader and stopReading leave the thread alone.
    if (!ZUV_FAILED(zuvCSSemaphoreThread_init(
            &readingThread, this, [](void *) { zuvCSThread_setCurrentThreadName("movie reading"); }, nullptr,
            task)))
        readingThreadStarted = true;
}

ZUVQuicktimeVideoMedia::~ZUVQuicktimeVideoMedia() {
    // Blocks the reader before the session goes. The signals raised by the session's last
    // callbacks then find readingBlocked set, and task returns without touching a slot.
    stopReading();
    // The session's last calls give slots back, which signals the reading thread.
    icmDecompressionSession.reset();
    if (readingThreadStarted) {
        zuvCSSemaphoreThread_cancel(&readingThread);
        zuvCSSemaphoreThread_free(&readingThread);
    }
    // The thread and the session are gone by now, so slots can be freed in whatever list they are.
    // Each frees what it still holds; a slot that is empty holds null pointers.
    for (auto &frame : bufferFrames) {
        if (frame->pixelBuffer) ZUVPixelBufferRelease(frame->pixelBuffer);
        std::free(frame->sampleData);
        if (frame->audioBufferList) freeAudioBufferList(frame->audioBufferList);
    }
}

// Finds where decoding must start to show the given time. The result is one less than the sample's
// number, because currentSample means the last sample read: for sync sample 13 it is 12, and the
// first one read is 13.
bool ZUVQuicktimeVideoMedia::getSyncSample(int64_t &sample, int64_t displayTime) const {
    const int64_t number = qtTrack->sampleAtDisplayTime(displayTime);
    if (number < 1) return false;
    int64_t chosen = qtTrack->syncSampleAtOrBefore(number);
    // With no full sync sample, or only the one at the very start of the media, a partial sync
    // sample is preferred, which can spare decoding everything from the start.
    if (!chosen || qtTrack->sample(chosen)->displayTime == qtTrack->displayStart()) {
        if (const int64_t partial = qtTrack->partialSyncSampleAtOrBefore(number)) chosen = partial;
    }
    if (!chosen) return false;
    sample = chosen - 1;
    return true;
}

void ZUVQuicktimeVideoMedia::readEdits() {
    edits_.clear();
    const Movie *qt = movie->qtMovie();
    std::vector<std::pair<int64_t, int64_t>> ranges; // first and last media time of each edit
    for (const MovieEdit &edit : qtTrack->edits()) {
        if (edit.mediaTime < 0) continue; // an empty edit shows no media
        // Edit lengths are in the movie's time scale and media times in the track's. A length of 0
        // means up to the end of the media.
        const int64_t length = edit.trackDuration > 0 ? rescale(edit.trackDuration, qt->timeScale(), timeScale_)
                                                      : qtTrack->displayEnd() - edit.mediaTime;
        if (length <= 0) continue;
        // The last time is inclusive: a start of 100 and a length of 50 give 100 to 149.
        ranges.emplace_back(edit.mediaTime, edit.mediaTime + length - 1);
    }
    // A track without usable edits is played whole, as one edit.
    if (ranges.empty()) ranges.emplace_back(qtTrack->displayStart(), qtTrack->displayEnd() - 1);

    ZUVVideoEdit *previous = nullptr;
    for (const auto &[firstTime, lastTime] : ranges) {
        auto edit = std::make_unique<ZUVVideoEdit>();
        const int64_t first = std::max(firstTime, qtTrack->displayStart());
        const MovieSample *at = qtTrack->sample(qtTrack->sampleAtDisplayTime(first));
        const MovieSample *after = qtTrack->sample(qtTrack->sampleAfterDisplayTime(lastTime));
        // Both ends are moved out to sample borders, so no picture is cut. With samples of 1001
        // units, a range of 1500 to 4499 becomes 1001 to 5005, which is four whole pictures.
        edit->mediaStart = at ? at->displayTime : qtTrack->displayStart();
        edit->mediaEnd = after ? after->displayTime : qtTrack->displayEnd();
        if (edit->mediaEnd <= edit->mediaStart) continue;
        // Edits are laid end to end, so empty edits between them take up no track time here.
        edit->trackStart = previous ? previous->trackEnd : 0;
        edit->trackEnd = edit->trackStart + (edit->mediaEnd - edit->mediaStart);
        // An edit with no sample to start decoding from is dropped, and the next one takes its
        // place because previous has not moved.
        if (!getSyncSample(edit->firstSample, edit->mediaStart)) continue;
        // The plain pointers stay valid while edits_ grows, since each edit lives in its own
        // allocation.
        if (previous) previous->next = edit.get();
        previous = edit.get();
        edits_.push_back(std::move(edit));
    }
    if (previous) {
        // The last edit is stretched to the end of the media, and its track end must move by the
        // same amount.
        previous->mediaEnd = qtTrack->displayEnd();
        previous->trackEnd = previous->trackStart + (previous->mediaEnd - previous->mediaStart);
    }
    // Where each edit's reading and output end. With reordered samples the
    // last sample read is not the last one shown: both are kept.
    for (auto &edit : edits_) {
        edit->lastDisplaySample = qtTrack->sampleAtDisplayTime(edit->mediaEnd - 1);
        edit->lastDecodeSample = edit->lastDisplaySample;
        // Suppose samples 1 to 4 are shown in the places 0, 3, 1 and 2. The last one shown is
        // sample 2, but 3 and 4 also belong to the edit, so reading must go on to 4.
        for (int64_t n = edit->firstSample + 1; n <= sampleCount; ++n) {
            const MovieSample *sample = qtTrack->sample(n);
            if (sample->displayTime >= edit->mediaStart && sample->displayTime < edit->mediaEnd)
                edit->lastDecodeSample = std::max(edit->lastDecodeSample, n);
        }
    }
}

// bufferFrames owns the slots for the object's whole life; the lists only link them.
void ZUVQuicktimeVideoMedia::makeSlots(uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        auto frame = std::make_unique<ZUVVideoDecodedFrame>();
        emptyFrameList_.append(frame.get());
        bufferFrames.push_back(std::move(frame));
    }
}

void ZUVQuicktimeVideoMedia::signalReader() {
    if (readingThreadStarted) zuvCSSemaphoreThread_signal(&readingThread);
}

// On return no task is reading and none will start to. task holds readLock for its whole run, so
// taking the lock here waits for one still under way.
void ZUVQuicktimeVideoMedia::stopReading() {
    if (readingThreadStarted) zuvCSSemaphoreThread_drainAndBlock(&readingThread);
    {
        std::lock_guard<std::mutex> lock(readLock);
        readingBlocked = true;
    }
    // Counts left from the old position would promise raw frames that the caller is about to
    // flush.
    while (rawFrameSemaphore.try_acquire()) {
    }
}

uint32_t ZUVQuicktimeVideoMedia::prepareToPlayAtTimecode(const ZUVProjectTimecode &timecode,
                                                         const ZUVAudioFormat *audioFormat,
                                                         CommonDecoderParams *params) {
    commonParams = params;
    stopReading();
    // A read buffer of no time would leave no slot to read into: one second at least.
    const float readSeconds = params && params->readSeconds > 0 ? params->readSeconds : 1.0f;
    // Slots are made once, so the first call fixes how far ahead is read: 2 seconds at 25 frames
    // per second make 50 slots. Later calls reuse them.
    if (bufferFrames.empty())
        makeSlots(std::max<uint32_t>(1, ZUVProjectTimecode::withSeconds(readSeconds).framesSinceMidnight()));
    // Discarding comes before the lists are flushed, as the session's callbacks can still put
    // frames into the decoded list.
    if (icmDecompressionSession) icmDecompressionSession->discard();
    flushFrameList(rawFrameList);
    flushFrameList(decodedFrameList);

    if (audioBuffer) audioBuffer->reset();
    const uint32_t channels = audioMedia ? audioMedia->prepareToPlayAtTimecode(timecode, audioFormat) : 0;
    if (channels && params && audioFormat) {
        // Written back into the caller's parameters, because the buffer lists created below are
        // laid out from this description.
        params->audioDescription.channelsPerFrame = channels;
        if (!audioBuffer || audioBuffer->channels() != channels) {
            const double fps = ZUVProjectTimecode::realFramesPerSecond();
            auto format = ZUVAudioFormat::initWithStreamDescription(params->audioDescription);
            // The fallback of 25 avoids a division by zero and gives 0.08 seconds for two frames.
            audioBuffer = std::make_unique<ZUVAudioBuffer>(format, readSeconds, float(2.0 / (fps > 0 ? fps : 25)),
                                                           channels);
        }
        for (auto &frame : bufferFrames) {
            // Lists kept from an earlier start fit only if their channel count is unchanged.
            if (frame->audioBufferList && frame->audioBufferList->numberBuffers != channels) {
                freeAudioBufferList(frame->audioBufferList);
                frame->audioBufferList = nullptr;
            }
            if (!frame->audioBufferList)
                frame->audioBufferList = createAudioBufferList(&params->audioHelper, &params->audioDescription);
        }
    } else if (!channels) {
        audioBuffer.reset();
    }

    // Must come before readingBlocked is cleared, so that the reader's first sample belongs to the
    // new position.
    jumpToFrame(timecode.framesSinceMidnight());

    {
        std::lock_guard<std::mutex> lock(readLock);
        readingBlocked = false;
    }
    // One signal for each free slot fills the whole read buffer; after that each slot given back
    // signals for itself. A run that finds no free slot does nothing.
    for (uint32_t i = emptyFrameList_.size(); i > 0; --i)
        signalReader();
    return channels;
}

void ZUVQuicktimeVideoMedia::jumpToFrame(uint32_t frame) {
    if (icmDecompressionSession) icmDecompressionSession->discard();
    flushFrameList(rawFrameList);
    flushFrameList(decodedFrameList);
    relativeSample_ = frame;
    // Frame numbers are turned into track time with the project's frame length and not by counting
    // samples.
    const int64_t clipTime = int64_t(frame) * unitsPerSample;
    std::lock_guard<std::mutex> lock(readLock);
    currentEdit = nullptr;
    // Presumed finished until a place is found, so a frame outside the edits leaves the reader
    // idle.
    readingFinished = true;
    for (auto &edit : edits_) {
        if (clipTime >= edit->trackStart && clipTime < edit->trackEnd) {
            currentEdit = edit.get();
            break;
        }
    }
    if (!currentEdit) return;
    // For a clip time of 5005 in an edit with track start 4004 and media start 9009, the wanted
    // media time is 10010.
    outputTime = clipTime - currentEdit->trackStart + currentEdit->mediaStart;
    // Reading starts at the sync sample, usually before outputTime; decodeRawFrame has the samples
    // in between decoded without showing them.
    if (!getSyncSample(currentSample, outputTime)) {
        currentEdit = nullptr;
        return;
    }
    readingFinished = false;
}

void ZUVQuicktimeVideoMedia::rewindFrames(uint32_t count) {
    // Stops at frame 0: going back 25 from frame 10 would otherwise wrap around in unsigned
    // arithmetic.
    jumpToFrame(relativeSample_ > count ? relativeSample_ - count : 0);
}

// ---- the reading thread ---------------------------------------------------------

void ZUVQuicktimeVideoMedia::task(void *context) {
    auto *self = static_cast<ZUVQuicktimeVideoMedia *>(context);
    // Held to the end of the function, so the position, the flags and the semaphore change
    // together as seen by others who take the lock.
    std::unique_lock<std::mutex> lock(self->readLock);
    if (self->readingBlocked) return;
    ZUVVideoDecodedFrame *frame = self->emptyFrameList_.removeFirst();
    if (!frame) return;
    if (self->taskWithFrame(frame)) {
        self->rawFrameList.append(frame);
        // Sound is topped up after each video sample, with this object as the provider, so it is
        // read ahead in step with the pictures.
        if (self->audioBuffer) self->audioBuffer->taskWithProvider(*self);
    } else {
        self->emptyFrameList_.append(frame);
    }
    // Released even when nothing was read, so a consumer waiting in decodeRawFrame wakes up and
    // sees that reading has finished. The frame is queued before this, so a count for a frame
    // never comes ahead of it.
    self->rawFrameSemaphore.release();
}

bool ZUVQuicktimeVideoMedia::taskWithFrame(ZUVVideoDecodedFrame *frame) {
    // An edit whose samples are all read hands over to the next.
    while (currentEdit && currentSample >= currentEdit->lastDecodeSample) {
        currentEdit = currentEdit->next;
        if (currentEdit) currentSample = currentEdit->firstSample;
    }
    if (readingFinished || !currentEdit) {
        readingFinished = true;
        return false;
    }
    const int64_t number = currentSample + 1;
    const MovieSample *sample = qtTrack->sample(number);
    const char *path = movie->filename().c_str();
    if (!sample) {
        logFormat(commonParams, "Error %i reading decode & display times for sample %lli in movie %s\n", -1,
                  (long long)number, path);
        readingFinished = true;
        return false;
    }
    frame->decodeTime = sample->decodeTime;
    frame->decodeDuration = sample->duration;
    frame->displayTime = sample->displayTime;
    frame->displayDuration = sample->duration;
    frame->sampleNumber = number;
    frame->sampleFlags = sample->sync ? 0 : 1;
    if (!movie->qtMovie()->readSample(*qtTrack, number, readScratch)) {
        logFormat(commonParams, "Error %i reading media sample %lli for movie %s at decode time %lli\n", -1,
                  (long long)number, path, (long long)sample->decodeTime);
        readingFinished = true;
        return false;
    }
    // The slot gets its own copy, since readScratch is used again for the next sample. At least
    // one byte is asked for, because malloc(0) may return null and would look like a failure.
    frame->sampleData = static_cast<uint8_t *>(std::malloc(std::max<size_t>(1, readScratch.size())));
    if (!frame->sampleData) {
        logFormat(commonParams, "Error allocating media sample %lli for movie %s at decode time %lli\n",
                  (long long)number, path, (long long)sample->decodeTime);
        readingFinished = true;
        return false;
    }
    std::memcpy(frame->sampleData, readScratch.data(), readScratch.size());
    frame->sampleSize = uint32_t(readScratch.size());
    frame->decoded = frame->released = frame->hasImage = frame->endOfMedia = 0;
    frame->nextEdit = nullptr;
    frame->edit = currentEdit;
    // Marks the last sample to be decoded for the edit, while the test below marks the last one
    // shown; with reordered pictures they are different frames.
    frame->endsRead = number == currentEdit->lastDecodeSample;
    if (number == currentEdit->lastDisplaySample) {
        frame->nextEdit = currentEdit->next;
        frame->endOfMedia = currentEdit->next ? 0 : 1;
    }
    // Moved on only after everything succeeded. The failures above set readingFinished instead, so
    // the reader does not try the same sample again and again.
    currentSample = number;
    return true;
}

// ---- slots ----------------------------------------------------------------------

void ZUVQuicktimeVideoMedia::flushFrame(ZUVVideoDecodedFrame *frame) {
    // Empties a slot and puts it back; the frame must be in no list at this point. The audio
    // buffer list stays with the slot for reuse. The reader is not signalled, which suits a
    // restart, where prepareToPlayAtTimecode signals for all slots at once.
    if (frame->pixelBuffer) ZUVPixelBufferRelease(frame->pixelBuffer);
    frame->pixelBuffer = nullptr;
    std::free(frame->sampleData);
    frame->sampleData = nullptr;
    frame->sampleSize = 0;
    frame->decoded = frame->released = frame->hasImage = frame->endOfMedia = 0;
    frame->nextEdit = nullptr;
    frame->edit = nullptr;
    frame->endsRead = false;
    emptyFrameList_.append(frame);
}

void ZUVQuicktimeVideoMedia::flushFrameList(ZUVVideoFrameList &list) {
    while (ZUVVideoDecodedFrame *frame = list.removeFirst())
        flushFrame(frame);
}

// The variant for use during playback: each slot given back is matched by one signal, so the
// reader fills it again.
void ZUVQuicktimeVideoMedia::emptyFrame(ZUVVideoDecodedFrame *frame) {
    flushFrame(frame);
    signalReader();
}

void ZUVQuicktimeVideoMedia::emptyFrameList(ZUVVideoFrameList &list) {
    while (ZUVVideoDecodedFrame *frame = list.removeFirst())
        emptyFrame(frame);
}

// ---- the decompressor's callbacks -----------------------------------------------

void ZUVQuicktimeVideoMedia::releaseSourceData(void *opaque) {
    auto *frame = static_cast<ZUVVideoDecodedFrame *>(opaque);
    std::free(frame->sampleData);
    // Cleared so that flushFrame, which frees the same pointer later, does not free it twice.
    frame->sampleData = nullptr;
}

void ZUVQuicktimeVideoMedia::emittedFrame(void *opaque, ZUVPixelBufferRef picture, int64_t) {
    auto *frame = static_cast<ZUVVideoDecodedFrame *>(opaque);
    // This reference is the slot's own and is given up in flushFrame. Picture and hasImage are set
    // before the frame joins the list, where nextFrame looks at both.
    frame->pixelBuffer = ZUVPixelBufferRetain(picture);
    frame->hasImage = 1;
    decodedFrameList.append(frame);
}

void ZUVQuicktimeVideoMedia::lastCall(void *opaque, int32_t status) {
    auto *frame = static_cast<ZUVVideoDecodedFrame *>(opaque);
    frame->decoded = 1;
    if (status != 0)
        logFormat(commonParams, "Error %i decoding video media sample for movie %s at decode time %lli\n", status,
                  movie->filename().c_str(), (long long)frame->decodeTime);
    // A frame that was decoded only for reference, or that failed, has no picture and is in no
    // list; it would be lost if it were not given back here. One with a picture comes back through
    // nextFrame.
    if (!frame->hasImage) emptyFrame(frame);
}

// ---- delivery -------------------------------------------------------------------

bool ZUVQuicktimeVideoMedia::decodeRawFrame() {
    if (!rawFrameSemaphore.try_acquire()) {
        // A finished reading thread signals nothing more: do not wait for it.
        bool finished;
        {
            std::lock_guard<std::mutex> lock(readLock);
            finished = readingFinished;
        }
        // task releases the semaphore while it still holds readLock, so once the finished flag has
        // been seen, any last release has already happened and a second try without waiting is
        // enough.
        if (finished ? !rawFrameSemaphore.try_acquire() : !rawFrameSemaphore.try_acquire_for(kRawFramePatience))
            return false;
    }
    ZUVVideoDecodedFrame *frame = rawFrameList.removeFirst();
    if (!frame) {
        std::lock_guard<std::mutex> lock(readLock);
        // An empty list is normal once reading has finished, as the reader also signals when it
        // has nothing more.
        if (!readingFinished)
            logFormat(commonParams, "Unexpected error, semaphore signalled raw frame available, but no frame in the list\n");
        return false;
    }
    const bool outsideEdit =
        frame->edit && (frame->displayTime < frame->edit->mediaStart || frame->displayTime >= frame->edit->mediaEnd);
    // Copied before decoding, because the callbacks may give the slot back during the call and the
    // reader may already have refilled it afterwards.
    const bool endsRead = frame->endsRead;
    // The last argument is true for pictures that later ones may need but that must not be shown:
    // those before outputTime and those outside their edit.
    const int32_t err = icmDecompressionSession->decodeFrame(frame->sampleData, frame->sampleSize, frame->displayTime,
                                                             frame, frame->displayTime < outputTime || outsideEdit);
    // Pictures held back for reordering come out now. Without it the edit's last pictures could
    // wait for samples that never follow.
    if (endsRead) icmDecompressionSession->flush();
    return err == 0;
}

// Completes a found picture with timecode, captions and sound, and moves the output on. It must
// run once per picture, since the frame counter and the audio both advance here.
void ZUVQuicktimeVideoMedia::deliver(ZUVVideoDecodedFrame *frame) {
    frame->timecode = *ZUVProjectTimecode::timecodeAdding(startTimecode_, ZUVProjectTimecode::withFrames(relativeSample_));
    ++relativeSample_;
    // The picture's own length sets the next time wanted, except at the end of an edit, where the
    // output jumps to the start of the next one.
    outputTime = frame->nextEdit ? frame->nextEdit->mediaStart : frame->displayTime + frame->displayDuration;
    if (ccTrack)
        ccTrack->getClosedCaptionForFrame(frame, this);
    else if (ccMedia)
        ccMedia->getClosedCaption(&frame->ccParams, &frame->timecode.value());
    if (audioBuffer && frame->audioBufferList && commonParams) {
        // Asked for at each picture because the number can vary: 48000 Hz at 30000/1001 frames per
        // second is 1601.6 samples a frame, which no fixed whole number matches.
        const uint32_t samples = audioFramesForNextVideoFrame(&commonParams->audioHelper);
        const uint32_t bytes = samples * audioBuffer->format()->streamDescriptionRef()->bytesPerFrame;
        for (uint32_t i = 0; i < frame->audioBufferList->numberBuffers; ++i)
            frame->audioBufferList->buffers[i].dataByteSize = bytes;
        audioBuffer->fillBuffers(frame->audioBufferList, nullptr);
    }
}

// Returns the picture for outputTime, or null after counting it as dropped. The picture stays
// linked in the decoded list and may be given back by the next call, so the caller must be done
// with it by then.
ZUVVideoDecodedFrame *ZUVQuicktimeVideoMedia::nextFrame() {
    ZUVVideoDecodedFrame *found = nullptr;
    while (!found && icmDecompressionSession) {
        // Give back what was delivered or lies behind the output.
        for (;;) {
            pthread_spin_lock(&decodedFrameList.lock);
            ZUVVideoDecodedFrame *head = decodedFrameList.first;
            const bool stale = head && (head->released || head->displayTime < outputTime);
            pthread_spin_unlock(&decodedFrameList.lock);
            if (!stale) break;
            // The lock was released after the test, but pictures decoded meanwhile are appended at
            // the tail, so the head is still the one tested.
            emptyFrame(decodedFrameList.removeFirst());
        }
        pthread_spin_lock(&decodedFrameList.lock);
        for (ZUVVideoDecodedFrame *frame = decodedFrameList.first; frame; frame = frame->next) {
            if (!frame->hasImage || frame->released) continue;
            if (outputTime > frame->displayTime && outputTime < frame->displayTime + frame->displayDuration)
                outputTime = frame->displayTime;
            if (frame->displayTime == outputTime) {
                found = frame;
                break;
            }
        }
        const uint32_t decoded = decodedFrameList.count;
        pthread_spin_unlock(&decodedFrameList.lock);
        // Gives up after 20 decoded pictures without a match, which keeps a missing picture from
        // draining the whole read buffer, or when no further sample can be decoded.
        if (found || decoded >= kDecodedLookAhead || !decodeRawFrame()) break;
    }
    if (!found) {
        logFormat(commonParams, "Frame with display time %lli not found in decode buffer, dropping frame\n",
                  (long long)outputTime);
        // A dropped frame still takes its place in time, so later timecodes stay right. No audio
        // is taken on this path, as only deliver does that.
        ++relativeSample_;
        outputTime += unitsPerSample;
        return nullptr;
    }
    deliver(found);
    return found;
}

void ZUVQuicktimeVideoMedia::releaseFrame(ZUVVideoDecodedFrame *frame) {
    // Only marks the frame; nextFrame returns the slot to the reader when it reaches the head of
    // the list.
    if (frame) frame->released = 1;
}

void ZUVQuicktimeVideoMedia::missedFrameWithAudioSamples(uint32_t samples) {
    // Sound that belongs to a frame not delivered is thrown away, so that later pictures keep
    // their own sound.
    if (audioBuffer) audioBuffer->skipSamples(samples);
}

uint32_t ZUVQuicktimeVideoMedia::fillBuffersIncoming(ZUVAudioBufferList *list) {
    // The audio buffer's source of samples; without audio media it reports 0 bytes and leaves the
    // list untouched.
    return audioMedia ? audioMedia->fillBuffers(list) : 0;
}
