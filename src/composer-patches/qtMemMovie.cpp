/*
 * Gives the picture of a movie at its current time, with samples read from the file on demand,
 * from a copy of the whole file, or from windows loaded ahead. QTMovie maps the time to a sample
 * and feeds a Decoder, getting bytes from the SampleReader it was built with; the qtMemMovie
 * functions choose that reader. In the windowed mode qtMemMovie_task posts a signal as time
 * passes, and the loader thread answers each post with one window. That thread shares the source
 * movie, cache and signal, so qtMemMovie_free joins it before deleting them.
 */
#include "composer-patches/qtMemMovie.h"

#include "platform/media/movie/ZUVMovie.h"
#include "platform/media/movie/ZUVMovieCodecs.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <map>
#include <new>

using zuv::media::Movie;
using zuv::media::MovieTrack;

namespace {

constexpr uint32_t kHandleDataRefType = 0x686E646Cu; // 'hndl'

// Movie time in a track's media time scale, from the track's first media time.
int64_t mediaTimeForMovieTime(const MovieTrack &track, int64_t time, int32_t movieScale) {
    int64_t origin = track.displayStart();
    // The first edit with a media time of 0 or more sets the origin; negative ones mark empty
    // edits and are passed over. With no such edit the track's display start serves.
    for (const auto &edit : track.edits())
        if (edit.mediaTime >= 0) {
            origin = edit.mediaTime;
            break;
        }
    if (movieScale <= 0) return origin;
    // Time 300 at movie scale 600, in a track of scale 30000 with origin 1001, gives 1001 + 15000
    // = 16001. The 128-bit product keeps long times from overflowing before the division.
    return origin + int64_t(static_cast<__int128>(time) * track.timeScale() / movieScale);
}

// Reads length bytes at offset of an open file; false outside the file.
bool readRange(int fd, uint64_t fileSize, uint64_t offset, uint32_t length, std::vector<uint8_t> &data) {
    // Testing the offset first keeps the subtraction from wrapping: in a file of 100 bytes, offset
    // 90 with length 20 fails because only 10 remain.
    if (offset > fileSize || length > fileSize - offset) return false;
    data.resize(length);
    size_t done = 0;
    while (done < length) {
        const ssize_t n = pread(fd, data.data() + done, length - done, off_t(offset + done));
        // A short read goes round again for the rest; an error or an early end of file fails the
        // whole range.
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

// ---- the picture at a time ------------------------------------------------------

struct QTMovie::Decoder final : zuv::media::MovieDecompressionClient {
    std::unique_ptr<zuv::media::MovieDecompressionSession> session;
    int64_t next = 0;                  // the sample fed next, in decode order
    int64_t lastEmitted = INT64_MIN;   // display time of the last picture out
    int64_t wanted = 0;                // display time asked for
    bool reached = false;
    bool flushed = false; // the session then starts again at a sync sample
    ZUVPixelBufferRef picture = nullptr; // the last picture at or before the wanted time
    int64_t pictureTime = INT64_MIN;
    std::vector<uint8_t> bytes;

    ~Decoder() override {
        // The session goes first, so it cannot deliver another picture once the held one is
        // released.
        session.reset();
        if (picture) ZUVPixelBufferRelease(picture);
    }
    void releaseSourceData(void *) override {}
    void emittedFrame(void *, ZUVPixelBufferRef image, int64_t displayTime) override {
        lastEmitted = displayTime;
        // Pictures past the wanted time are not kept, but they still end the feeding below, so a
        // missing picture leaves the nearest earlier one in place.
        if (displayTime <= wanted && image) {
            if (picture) ZUVPixelBufferRelease(picture);
            picture = ZUVPixelBufferRetain(image);
            pictureTime = displayTime;
        }
        if (displayTime >= wanted) reached = true;
    }
    void lastCall(void *, int32_t) override {}
};

QTMovie::QTMovie(std::shared_ptr<const Movie> movie, SampleReader reader)
    : movie_(std::move(movie)), reader_(std::move(reader)) {
    video_ = movie_->trackOfType(zuv::media::kMovieMediaVideo);
    if (!video_) return;
    if (!video_->descriptions().empty()) {
        width_ = video_->descriptions().front().width;
        height_ = video_->descriptions().front().height;
    }
    // One bad dimension clears both, and copyImageForCurrentTime then returns null without
    // creating a session.
    if (width_ <= 0 || height_ <= 0) width_ = height_ = 0;
}

QTMovie::~QTMovie() = default;

int32_t QTMovie::timeScale() const { return movie_->timeScale(); }

int64_t QTMovie::duration() const {
    if (movie_->duration() > 0) return movie_->duration();
    return video_ ? video_->trackDuration() : 0;
}

// The caller owns a reference to the returned picture and must release it; null means there is
// none to show.
ZUVPixelBufferRef QTMovie::copyImageForCurrentTime() {
    if (!video_ || width_ <= 0 || video_->sampleCount() == 0) return nullptr;
    const int64_t mediaTime = mediaTimeForMovieTime(*video_, time(), timeScale());
    int64_t number = video_->sampleAtDisplayTime(mediaTime);
    // A time that falls on no sample takes the next one after it.
    if (number == 0) number = video_->sampleAfterDisplayTime(mediaTime);
    const zuv::media::MovieSample *sample = video_->sample(number);
    if (!sample) return nullptr;
    if (!decoder_) decoder_ = std::make_unique<Decoder>();
    Decoder &d = *decoder_;
    const int64_t wanted = sample->displayTime;
    // Repeated calls within one sample's display time end here, with no decoding.
    if (d.picture && d.pictureTime == wanted) return ZUVPixelBufferRetain(d.picture);

    int64_t sync = video_->syncSampleAtOrBefore(number);
    if (sync == 0) sync = 1;
    // Onwards from what was decoded when the wanted picture still lies ahead
    // of it; otherwise from the sync sample before it.
    const bool onwards =
        d.session && !d.flushed && d.lastEmitted != INT64_MIN && d.next > sync && wanted > d.lastEmitted;
    // With sync samples 1 and 31 and sample 12 next, a wish for sample 15 feeds on from 12, while
    // a wish for sample 40 restarts at 31 and skips 12 to 30. A wanted time at or before the last
    // picture out also restarts, as that picture has already gone by.
    if (!onwards) {
        if (d.session) d.session->discard();
        if (!d.session) {
            int32_t status = 0;
            d.session = zuv::media::MovieDecompressionSession::create(*video_, width_, height_, ZUVPixelFormat_32ARGB,
                                                                      d, &status);
            if (!d.session) return nullptr;
        }
        d.next = sync;
        d.lastEmitted = INT64_MIN;
        d.flushed = false;
        if (d.picture) ZUVPixelBufferRelease(d.picture);
        d.picture = nullptr;
        d.pictureTime = INT64_MIN;
    }
    d.wanted = wanted;
    d.reached = false;
    // The loop sees reached change only through emittedFrame, which runs inside decodeFrame or
    // flush; the flag has no lock of its own.
    while (!d.reached) {
        if (d.next > video_->sampleCount()) {
            // At the end of the track the flush brings out pictures the session still holds back.
            // Nothing can be fed on after it, so the flag forces a restart at a sync sample next
            // time.
            d.session->flush();
            d.flushed = true;
            break;
        }
        const zuv::media::MovieSample *feed = video_->sample(d.next);
        const int64_t fed = d.next++;
        // An unreadable or empty sample is skipped rather than ending the search; next has already
        // moved on, so the loop still finishes.
        if (!feed || !reader_(*video_, fed, d.bytes) || d.bytes.empty()) continue;
        d.session->decodeFrame(d.bytes.data(), uint32_t(d.bytes.size()), feed->displayTime, this, false);
    }
    return d.picture && d.pictureTime <= wanted ? ZUVPixelBufferRetain(d.picture) : nullptr;
}

// ---- samples loaded ahead -------------------------------------------------------

class QTMovieSampleCache {
  public:
    void put(uint32_t track, int64_t number, std::vector<uint8_t> bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        samples_[{track, number}] = std::move(bytes);
    }
    // Hands out a copy made under the lock, since the loader thread may be adding samples while
    // the player reads.
    bool copy(uint32_t track, int64_t number, std::vector<uint8_t> &out) const {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = samples_.find({track, number});
        if (it == samples_.end()) return false;
        out = it->second;
        return true;
    }
    size_t count() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return samples_.size();
    }

  private:
    mutable std::mutex mutex_;
    std::map<std::pair<uint32_t, int64_t>, std::vector<uint8_t>> samples_;
};

namespace {

// Loads the samples of every track decoded in movie times [from, to) into the
// cache, through a descriptor of its own.
void loadMovieIntoRam(const Movie &movie, QTMovieSampleCache &cache, int64_t from, int64_t to) {
    const int fd = open(movie.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {};
    if (fstat(fd, &info) == 0) {
        std::vector<uint8_t> bytes;
        for (const auto &track : movie.tracks()) {
            if (track->timeScale() <= 0) continue;
            const int64_t start = mediaTimeForMovieTime(*track, from, movie.timeScale());
            const int64_t end = mediaTimeForMovieTime(*track, to, movie.timeScale());
            for (int64_t n = 1; n <= track->sampleCount(); ++n) {
                const zuv::media::MovieSample *sample = track->sample(n);
                // The end is exclusive, so neighbouring windows such as [0, 6000) and [6000,
                // 12000) never load a sample twice.
                if (sample->decodeTime < start || sample->decodeTime >= end) continue;
                // A sample that fails to read is left out of the cache, and the movie's reader
                // then falls back to the file for it.
                if (readRange(fd, uint64_t(info.st_size), sample->offset, sample->size, bytes))
                    cache.put(track->trackID(), n, bytes);
            }
        }
    }
    close(fd);
}

void postSignal(qtMemMovieSignal &signal, bool cancel) {
    {
        std::lock_guard<std::mutex> lock(signal.mutex);
        // Posts are counted, so one made while the loader is busy is still answered afterwards.
        signal.posts++;
        if (cancel) signal.cancelled = true;
    }
    signal.wake.notify_one();
}

} // namespace

// ---- the module ----------------------------------------------------------------

int32_t qtMemMovie_init(qtMemMovie *movie) {
    // Overwrites the pointers without deleting anything, so a loaded movie has to go through
    // qtMemMovie_free first.
    if (!movie) return kQTParamErr;
    movie->m_master = movie->m_movie = movie->m_src_movie = nullptr;
    movie->m_mdata.reset();
    movie->m_dref = {};
    movie->m_src_ref = 0;
    movie->m_pad00 = 0;
    movie->m_load_mode = 0;
    movie->m_load_incr = movie->m_next_incr = 0;
    movie->m_next_load.store(0);
    movie->m_time_scale = 0;
    movie->m_semaphore = nullptr;
    movie->m_thread = nullptr;
    movie->m_cache = nullptr;
    return 0;
}

int32_t qtMemMovie_loadFilePath(qtMemMovie *movie, int32_t loadMode, float loadIncrement, const char *path) {
    if (!movie || !path) return kQTParamErr;
    // Done before the path is tested, so a failed load still leaves an empty movie that can be
    // freed.
    qtMemMovie_init(movie);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return kQTFileNotFoundErr;
    return qtMemMovie_loadFSSpec(movie, loadMode, loadIncrement, path);
}

int32_t qtMemMovie_loadFSSpec(qtMemMovie *movie, int32_t loadMode, float loadIncrement, const std::string &path) {
    if (!movie) return kQTParamErr;
    qtMemMovie_init(movie);
    std::shared_ptr<const Movie> file = Movie::open(path);
    if (!file) return kQTInvalidMovieErr;
    movie->m_src_ref = 1;
    // The reader below keeps this plain pointer, so the cache must outlive the source movie;
    // qtMemMovie_free deletes them in that order.
    auto *cache = new QTMovieSampleCache;
    movie->m_cache = cache;
    movie->m_src_movie =
        new QTMovie(file, [file, cache](const MovieTrack &track, int64_t number, std::vector<uint8_t> &data) {
            return cache->copy(track.trackID(), number, data) || file->readSample(track, number, data);
        });
    movie->m_time_scale = movie->m_src_movie->timeScale();
    movie->m_semaphore = new qtMemMovieSignal;

    bool forceIntoMemory = loadMode == 1;
    if (loadMode == 2) {
        const float seconds =
            movie->m_time_scale > 0 ? float(movie->m_src_movie->duration()) / float(movie->m_time_scale) : 0.0f;
        // A window at least as long as the movie gains nothing over a full copy: a duration of
        // 6000 at scale 600 is 10 seconds, so an increment of 10 or more loads it whole.
        if (loadIncrement >= seconds) {
            forceIntoMemory = true;
        } else {
            movie->m_load_mode = 2;
            movie->m_master = movie->m_src_movie;
            movie->m_load_incr = uint32_t(float(movie->m_time_scale) * loadIncrement);
            // The thread reads the signal, source movie, cache and increment as it starts, so all
            // four are set before this line.
            movie->m_thread = new std::thread(__qtMemMovie_incrementalLoadThread, movie);
            qtMemMovie_preroll(movie);
            // The first window loads on the calling thread, so the opening samples are in memory
            // before playback begins.
            loadMovieIntoRam(*file, *cache, 0, movie->m_load_incr);
            // Half a window of lead: at scale 600 and 10 seconds the increment is 6000, so time
            // 3000 asks for [6000, 12000) and time 9000 for [12000, 18000).
            movie->m_next_incr = movie->m_load_incr / 2;
            movie->m_next_load.store(movie->m_load_incr);
        }
    } else if (loadMode == 0) {
        movie->m_master = movie->m_src_movie;
    } else if (loadMode != 1) {
        qtMemMovie_free(movie);
        return kQTParamErr;
    }

    if (forceIntoMemory) {
        movie->m_load_mode = 1;
        auto copy = std::make_shared<std::vector<uint8_t>>();
        bool flattened = false;
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        // readRange takes a 32-bit length, so a larger file is not copied and plays from disk
        // through the source movie instead.
        if (fd >= 0 && fstat(fd, &info) == 0 && info.st_size >= 0 && uint64_t(info.st_size) <= UINT32_MAX) {
            try {
                flattened = readRange(fd, uint64_t(info.st_size), 0, uint32_t(info.st_size), *copy);
            } catch (const std::bad_alloc &) {
                close(fd);
                qtMemMovie_free(movie);
                return kQTMemFullErr;
            }
        }
        if (fd >= 0) close(fd);
        if (flattened) {
            movie->m_mdata = copy;
            // Points at the vector without owning it; m_mdata and the reader below hold the shared
            // references that keep it alive.
            movie->m_dref = {kHandleDataRefType, copy.get()};
            movie->m_movie =
                new QTMovie(file, [copy](const MovieTrack &track, int64_t number, std::vector<uint8_t> &data) {
                    const zuv::media::MovieSample *sample = track.sample(number);
                    // Sample positions come from the movie's tables, so each is checked against
                    // the copy, in the order that keeps the subtraction from wrapping.
                    if (!sample || sample->offset > copy->size() || sample->size > copy->size() - sample->offset)
                        return false;
                    data.assign(copy->begin() + long(sample->offset),
                                copy->begin() + long(sample->offset + sample->size));
                    return true;
                });
            // The file is done with: everything plays from the copy.
            movie->m_src_ref = 0;
            delete movie->m_src_movie;
            movie->m_src_movie = nullptr;
            movie->m_master = movie->m_movie;
        } else {
            movie->m_master = movie->m_src_movie;
        }
    }

    qtMemMovie_preroll(movie);
    movie->m_master->goToBeginning();
    return 0;
}

int32_t qtMemMovie_preroll(qtMemMovie *movie) {
    // Samples are read when their picture is asked for: nothing to prepare.
    return movie && movie->m_master ? 0 : kQTParamErr;
}

int32_t qtMemMovie_task(qtMemMovie *movie) {
    if (!movie || !movie->m_master) return kQTParamErr;
    // Posts at most one window per call, so after a jump ahead the following calls catch up step
    // by step.
    if (movie->m_load_mode == 2 && movie->m_semaphore && uint32_t(movie->m_master->time()) >= movie->m_next_incr) {
        movie->m_next_incr += movie->m_load_incr;
        postSignal(*movie->m_semaphore, false);
    }
    return 0;
}

int32_t MediaGetStaticFrameRate(const MovieTrack *media, double *frameRate) {
    if (!frameRate) return kQTParamErr;
    *frameRate = 0;
    if (!media) return kQTParamErr;
    const int64_t count = media->sampleCount();
    const int64_t displayDuration = media->displayEnd() - media->displayStart();
    // An empty track is no error: the rate stays 0 and the result is success. Otherwise 300
    // samples over 300300 units at scale 30000 give about 29.97.
    if (count <= 0 || displayDuration <= 0) return 0;
    *frameRate = double(media->timeScale()) * double(count) / double(displayDuration);
    return 0;
}

double qtMemMovie_FPS(qtMemMovie *movie) {
    if (!movie || !movie->m_master) return 0;
    double rate = 0;
    return MediaGetStaticFrameRate(movie->m_master->videoTrack(), &rate) == 0 ? rate : 0;
}

void qtMemMovie_free(qtMemMovie *movie) {
    if (!movie) return;
    // The loader goes before the movie it loads.
    if (movie->m_thread) {
        // Cancelling drops windows still waiting, but one being loaded is finished before the join
        // returns.
        postSignal(*movie->m_semaphore, true);
        movie->m_thread->join();
        delete movie->m_thread;
        movie->m_thread = nullptr;
    }
    if (movie->m_master) movie->m_master->stop();
    // Guards against deleting the same movie twice should both pointers match.
    if (movie->m_movie != movie->m_src_movie) delete movie->m_movie;
    delete movie->m_src_movie;
    delete movie->m_cache;
    delete movie->m_semaphore;
    // Leaves all pointers null, so freeing again does nothing and the structure can be loaded
    // anew.
    qtMemMovie_init(movie);
}

size_t qtMemMovie_loadedSampleCount(qtMemMovie *movie) {
    return movie && movie->m_cache ? movie->m_cache->count() : 0;
}

void __qtMemMovie_incrementalLoadThread(qtMemMovie *movie) {
    pthread_setname_np(pthread_self(), "qtMemMovie load");
    qtMemMovieSignal &signal = *movie->m_semaphore;
    const Movie &file = movie->m_src_movie->file();
    QTMovieSampleCache &cache = *movie->m_cache;
    const uint32_t increment = movie->m_load_incr;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(signal.mutex);
            signal.wake.wait(lock, [&] { return signal.posts > 0 || signal.cancelled; });
            // Tested before a post is taken, so a cancel wins over windows still queued.
            if (signal.cancelled) return;
            signal.posts--;
        }
        // Read only after a post, by which time qtMemMovie_loadFSSpec has stored the end of the
        // first window; from then on this thread alone advances it.
        const uint32_t from = movie->m_next_load.load();
        loadMovieIntoRam(file, cache, from, int64_t(from) + increment);
        movie->m_next_load.store(from + increment);
    }
}
