/*
 * Reads a QuickTime or MP4 movie's structure with its own box parser and answers questions about
 * tracks, samples, user data and timecode from the result. Movie::open finds the movie box by
 * hopping over top-level headers, MovieParser flattens each track's sample tables into one record
 * per sample, and libavformat then opens the same file just to supply codec parameters. Later
 * lookups use those records, and readSample goes back to the file through the descriptor kept
 * open. Sample numbers in the track methods start at 1, with 0 for "none", whereas displayOrder_
 * holds indexes from 0.
 */
#include "platform/media/movie/ZUVMovie.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace zuv::media {

namespace {

// Packs the letters in the order Reader::u32 gives a type read from the file, so the two compare
// directly: "moov" is 0x6D6F6F76. The casts to uint8_t keep a character above 0x7F from
// sign-extending into the other bytes.
constexpr uint32_t fourCC(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
           uint32_t(uint8_t(code[3]));
}

// The most samples one track may have, and the largest movie box read.
constexpr uint64_t kMaximumSamples = 1u << 26;
// The movie box is read into memory whole, so this bounds an allocation whose size comes from the
// file: 256 MiB.
constexpr uint64_t kMaximumMovieBox = 256u << 20;

// Reads big-endian numbers from a box's contents; a read past the end fails
// the reader for good.
class Reader {
  public:
    Reader(const uint8_t *bytes, size_t length) : p_(bytes), n_(length) {}
    bool ok() const { return ok_; }
    // Reports nothing left after a failure, so count checks and loops that depend on it stop as
    // well.
    size_t left() const { return ok_ ? n_ - pos_ : 0; }
    size_t position() const { return pos_; }
    const uint8_t *here() const { return p_ + pos_; }
    bool skip(size_t count) {
        // pos_ stays at or below n_, so the subtraction cannot wrap, whereas pos_ + count could
        // for a huge count.
        if (!ok_ || count > n_ - pos_) return ok_ = false;
        pos_ += count;
        return true;
    }
    // A failed read returns 0 and leaves the position alone. Callers can therefore read a group of
    // fields and check ok() once, but must do so before relying on the values.
    uint64_t number(int bytes) {
        if (!ok_ || size_t(bytes) > n_ - pos_) {
            ok_ = false;
            return 0;
        }
        uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value = value << 8 | p_[pos_ + i];
        pos_ += bytes;
        return value;
    }
    uint8_t u8() { return uint8_t(number(1)); }
    uint16_t u16() { return uint16_t(number(2)); }
    uint32_t u32() { return uint32_t(number(4)); }
    uint64_t u64() { return number(8); }

  private:
    const uint8_t *p_;
    size_t n_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// A box header at the bytes (have of them readable) with available bytes
// left in its parent: its type, its whole size and its header's size; false
// when the box does not fit.
bool readBoxHeader(const uint8_t *bytes, size_t have, uint64_t available, uint32_t &type, uint64_t &size,
                   size_t &header) {
    // The 32-bit size has two special values: 1 means a 64-bit size follows the type, and 0 means
    // the box runs to the end of its parent. An ordinary header of size 16 and type "free" has 8
    // bytes of header and 8 of contents.
    Reader r(bytes, have);
    size = r.u32();
    type = r.u32();
    header = 8;
    if (size == 1) {
        size = r.u64();
        header = 16;
    } else if (size == 0) {
        size = available;
    }
    // A size of at least the header keeps `size - header` from wrapping and guarantees that loops
    // stepping by `size` move forward.
    return r.ok() && size >= header && size <= available;
}

// Calls visit(type, contents, length) for each box in the bytes; false when
// a box's size leaves the bytes.
bool forEachBox(const uint8_t *bytes, size_t length,
                const std::function<bool(uint32_t, const uint8_t *, size_t)> &visit) {
    size_t pos = 0;
    while (pos < length) {
        // Fewer than 8 bytes cannot hold a header. They pass if all are zero, such as the 32-bit
        // zero that may close a user data list; anything else is an error.
        if (length - pos < 8) return length - pos < 8 && std::all_of(bytes + pos, bytes + length, [](uint8_t b) {
                                           return b == 0; // trailing padding
                                       });
        uint32_t type = 0;
        uint64_t size = 0;
        size_t header = 0;
        if (!readBoxHeader(bytes + pos, length - pos, length - pos, type, size, header)) return false;
        // A visitor that returns false stops the walk, and the caller sees the same false as for a
        // box that does not fit.
        if (!visit(type, bytes + pos + header, size_t(size - header))) return false;
        pos += size_t(size);
    }
    return true;
}

// The contents of the first child box of the type, or null.
const uint8_t *findBox(const uint8_t *bytes, size_t length, uint32_t wanted, size_t &found) {
    const uint8_t *result = nullptr;
    // The walk's own result is ignored, so a box found ahead of a damaged one still counts. An
    // empty box gives a non-null pointer with size 0, and when nothing matches `found` keeps its
    // old value. The pointer leads into the caller's bytes.
    forEachBox(bytes, length, [&](uint32_t type, const uint8_t *contents, size_t size) {
        if (type == wanted && !result) {
            result = contents;
            found = size;
        }
        return true;
    });
    return result;
}

} // namespace

// Owns the libavformat context. The codec parameters given to the tracks belong to it, so it has
// to stay open as long as they are in use.
struct Movie::Demuxer {
    AVFormatContext *context = nullptr;
    ~Demuxer() { avformat_close_input(&context); }
};

// Reads the movie box into tracks.
struct MovieParser {
    uint64_t fileSize = 0;
    std::string error;
    int32_t movieTimeScale = 0;
    int64_t movieDuration = 0;
    int64_t selectionTime = 0, selectionDuration = 0;
    std::vector<std::unique_ptr<MovieTrack>> tracks;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> userData;

    bool fail(const std::string &why) {
        // The first message wins. Failures travel up through several levels that each call fail,
        // and the innermost one is the most precise. Returning false lets callers write `return
        // fail(...)`.
        if (error.empty()) error = why;
        return false;
    }

    bool parseMovie(const uint8_t *bytes, size_t length) {
        bool sawHeader = false;
        const bool ok = forEachBox(bytes, length, [&](uint32_t type, const uint8_t *contents, size_t size) {
            if (type == fourCC("mvhd")) {
                Reader r(contents, size);
                const uint8_t version = r.u8();
                r.skip(3);
                // Skips the creation and modification times, which are 64-bit in version 1 and
                // 32-bit before, as is the duration below.
                r.skip(version == 1 ? 16 : 8);
                movieTimeScale = int32_t(r.u32());
                movieDuration = int64_t(version == 1 ? r.u64() : r.u32());
                // A time scale above 0x7FFFFFFF has turned negative in the conversion and is
                // rejected here together with zero.
                sawHeader = r.ok() && movieTimeScale > 0;
                // rate, volume, reserved, matrix, preview time and duration, poster time
                if (sawHeader && r.skip(4 + 2 + 10 + 36 + 4 + 4 + 4)) {
                    // The selection is optional: a header that ends before it is still accepted,
                    // and both values stay 0.
                    const uint32_t start = r.u32(), length = r.u32();
                    if (r.ok()) {
                        selectionTime = start;
                        selectionDuration = length;
                    }
                }
                return sawHeader || fail("bad movie header");
            }
            // One bad track fails the whole movie, since false ends the walk over the boxes.
            if (type == fourCC("trak")) return parseTrack(contents, size);
            if (type == fourCC("udta"))
                return forEachBox(contents, size, [&](uint32_t item, const uint8_t *data, size_t length) {
                           // Copied because the movie box's buffer is gone once open returns.
                           // Items of the same type are all kept, in file order.
                           userData.emplace_back(item, std::vector<uint8_t>(data, data + length));
                           return true;
                       }) ||
                       fail("bad user data");
            return true;
        });
        // Also reached when a visitor failed; its message is already stored, so this one applies
        // only to boxes that do not fit.
        if (!ok) return fail("the movie's boxes overrun their parents");
        return sawHeader || fail("no movie header");
    }

    bool parseTrack(const uint8_t *bytes, size_t length) {
        auto track = std::make_unique<MovieTrack>();
        size_t size = 0;
        // The track header is required, but only up to the duration. The matrix and dimensions
        // after it are taken together or not at all, so a short header leaves the track's
        // defaults.
        if (const uint8_t *tkhd = findBox(bytes, length, fourCC("tkhd"), size)) {
            Reader r(tkhd, size);
            const uint8_t version = r.u8();
            r.skip(3);
            r.skip(version == 1 ? 16 : 8);
            track->trackID_ = r.u32();
            r.skip(4);
            track->trackDuration_ = int64_t(version == 1 ? r.u64() : r.u32());
            if (!r.ok()) return fail("bad track header");
            // reserved, layer, alternate group, volume, reserved; then the matrix and the dimensions
            if (r.skip(8 + 2 + 2 + 2 + 2)) {
                std::array<int32_t, 9> matrix{};
                for (int32_t &entry : matrix)
                    entry = int32_t(r.u32());
                // Kept as raw words. The format stores them as 16.16 fixed point, so a width of
                // 1920 is 0x07800000.
                const int32_t width = int32_t(r.u32()), height = int32_t(r.u32());
                if (r.ok()) {
                    track->matrix_ = matrix;
                    track->width_ = width;
                    track->height_ = height;
                }
            }
        } else {
            return fail("a track without header");
        }
        // An edit list is optional, but a damaged one fails the track.
        if (const uint8_t *edts = findBox(bytes, length, fourCC("edts"), size)) {
            size_t elstSize = 0;
            if (const uint8_t *elst = findBox(edts, size, fourCC("elst"), elstSize))
                if (!parseEdits(*track, elst, elstSize)) return false;
        }
        const uint8_t *mdia = findBox(bytes, length, fourCC("mdia"), size);
        if (!mdia) return fail("a track without media");
        if (!parseMedia(*track, mdia, size)) return false;
        tracks.push_back(std::move(track));
        return true;
    }

    bool parseEdits(MovieTrack &track, const uint8_t *bytes, size_t length) {
        Reader r(bytes, length);
        const uint8_t version = r.u8();
        r.skip(3);
        const uint32_t count = r.u32();
        const size_t entry = version == 1 ? 20 : 12;
        // Dividing what is left by the entry size avoids the overflow of count times entry and
        // proves that the loop's reads fit.
        if (!r.ok() || count > r.left() / entry) return fail("bad edit list");
        for (uint32_t i = 0; i < count; ++i) {
            MovieEdit edit;
            edit.trackDuration = int64_t(version == 1 ? r.u64() : r.u32());
            // In version 0 the value goes through int32_t so that 0xFFFFFFFF becomes -1, the mark
            // of an empty edit, and not 4294967295. -1 is the only negative media time let through
            // below.
            edit.mediaTime = version == 1 ? int64_t(r.u64()) : int64_t(int32_t(r.u32()));
            edit.mediaRate = int32_t(r.u32());
            if (edit.trackDuration < 0 || edit.mediaTime < -1) return fail("bad edit");
            track.edits_.push_back(edit);
        }
        return true;
    }

    bool parseMedia(MovieTrack &track, const uint8_t *bytes, size_t length) {
        size_t size = 0;
        const uint8_t *mdhd = findBox(bytes, length, fourCC("mdhd"), size);
        if (!mdhd) return fail("media without header");
        Reader h(mdhd, size);
        const uint8_t version = h.u8();
        h.skip(3);
        h.skip(version == 1 ? 16 : 8);
        track.timeScale_ = int32_t(h.u32());
        track.mediaDuration_ = int64_t(version == 1 ? h.u64() : h.u32());
        if (!h.ok() || track.timeScale_ <= 0 || track.mediaDuration_ < 0) return fail("bad media header");
        const uint8_t *hdlr = findBox(bytes, length, fourCC("hdlr"), size);
        if (!hdlr) return fail("media without handler");
        Reader hr(hdlr, size);
        hr.skip(8);
        // Must be known before the sample table is read, because parseDescriptions looks at image
        // fields only for video tracks.
        track.mediaType_ = hr.u32();
        if (!hr.ok()) return fail("bad handler");
        const uint8_t *minf = findBox(bytes, length, fourCC("minf"), size);
        if (!minf) return fail("media without information");
        size_t stblSize = 0;
        const uint8_t *stbl = findBox(minf, size, fourCC("stbl"), stblSize);
        if (!stbl) return fail("media without sample table");
        return parseSampleTable(track, stbl, stblSize);
    }

    bool parseDescriptions(MovieTrack &track, const uint8_t *bytes, size_t length) {
        Reader r(bytes, length);
        r.skip(4);
        const uint32_t count = r.u32();
        // Each entry is at least a box header of 8 bytes, which bounds a count taken from the
        // file.
        if (!r.ok() || count > r.left() / 8) return fail("bad sample descriptions");
        const uint8_t *entries = r.here();
        const size_t entriesLength = r.left();
        uint32_t seen = 0;
        const bool ok = forEachBox(entries, entriesLength, [&](uint32_t type, const uint8_t *contents, size_t size) {
            // Entries beyond the stated count are passed over, while too few of them fail at the
            // end.
            if (seen++ >= count) return true;
            MovieSampleDescription description;
            description.format = type;
            // Starts 8 bytes before the contents so that size and type are included. Functions
            // that later read these bytes, such as imageDescription and soundChannelCount, count
            // their offsets from there.
            description.bytes.assign(contents - 8, contents + size);
            if (track.mediaType_ == kMovieMediaVideo) {
                // Image description: 6 reserved, data reference, version, revision,
                // vendor, temporal and spatial quality, width, height, resolutions,
                // data size, frame count, 32-byte name, depth.
                Reader v(contents, size);
                // The skips follow the field list above: 6+2+2+2+4+4+4 = 24 bytes up to the width,
                // then 4+4+4+2 = 14 and the 32-byte name up to the depth.
                v.skip(24);
                description.width = v.u16();
                description.height = v.u16();
                v.skip(14 + 32);
                description.depth = int16_t(v.u16());
                if (!v.ok()) return fail("bad image description");
            }
            track.descriptions_.push_back(std::move(description));
            return true;
        });
        if (!ok) return fail("bad sample description entry");
        return track.descriptions_.size() == count || fail("missing sample descriptions");
    }

    // Turns the compact, run-based tables into one MovieSample per sample. The order of the steps
    // matters: sizes fix the sample count and feed the offsets, decode times come before display
    // times, and descriptions must be loaded before sample-to-chunk runs can be checked against
    // them.
    bool parseSampleTable(MovieTrack &track, const uint8_t *bytes, size_t length) {
        const uint8_t *stsd = nullptr, *stts = nullptr, *ctts = nullptr, *stss = nullptr, *stps = nullptr,
                      *stsz = nullptr, *stsc = nullptr, *stco = nullptr;
        size_t stsdN = 0, sttsN = 0, cttsN = 0, stssN = 0, stpsN = 0, stszN = 0, stscN = 0, stcoN = 0;
        bool wideOffsets = false;
        forEachBox(bytes, length, [&](uint32_t type, const uint8_t *contents, size_t size) {
            // Keeps the first box of a kind and ignores repeats.
            auto keep = [&](const uint8_t *&box, size_t &boxSize) {
                if (!box) {
                    box = contents;
                    boxSize = size;
                }
            };
            if (type == fourCC("stsd")) keep(stsd, stsdN);
            else if (type == fourCC("stts")) keep(stts, sttsN);
            else if (type == fourCC("ctts")) keep(ctts, cttsN);
            else if (type == fourCC("stss")) keep(stss, stssN);
            else if (type == fourCC("stps")) keep(stps, stpsN);
            else if (type == fourCC("stsz")) keep(stsz, stszN);
            else if (type == fourCC("stsc")) keep(stsc, stscN);
            else if (type == fourCC("stco")) keep(stco, stcoN);
            else if (type == fourCC("co64")) {
                keep(stco, stcoN);
                // 'stco' and 'co64' share one slot. The pointers are equal only if this 'co64' was
                // the box kept, so an earlier 'stco' is still read with 32-bit entries.
                wideOffsets = stco == contents;
            }
            return true;
        });
        // The composition offsets and both sync tables may be absent; the other tables are
        // required, even for a track without samples.
        if (!stsd || !stts || !stsz || !stsc || !stco) return fail("incomplete sample table");
        if (!parseDescriptions(track, stsd, stsdN)) return false;

        // Sizes.
        Reader sz(stsz, stszN);
        sz.skip(4);
        const uint32_t uniformSize = sz.u32();
        const uint32_t count = sz.u32();
        if (!sz.ok() || count > kMaximumSamples) return fail("bad sample sizes");
        if (uniformSize == 0 && count > sz.left() / 4) return fail("sample sizes overrun their box");
        // With a uniform size there is no table whose length would bound the count, so the file's
        // size does. The 64-bit product cannot overflow.
        if (uniformSize != 0 && uint64_t(uniformSize) * count > fileSize) return fail("samples larger than the file");
        auto &samples = track.samples_;
        samples.resize(count);
        for (auto &sample : samples)
            sample.size = uniformSize ? uniformSize : sz.u32();

        // Decode times.
        Reader tt(stts, sttsN);
        tt.skip(4);
        uint32_t entries = tt.u32();
        if (!tt.ok() || entries > tt.left() / 8) return fail("bad time-to-sample table");
        size_t index = 0;
        int64_t time = 0;
        for (uint32_t e = 0; e < entries; ++e) {
            const uint32_t n = tt.u32(), delta = tt.u32();
            // Each entry is a run of n samples of equal duration: (3, 100) and (1, 50) give decode
            // times 0, 100, 200, 300. The test against count cuts off runs that promise more
            // samples than exist.
            for (uint32_t i = 0; i < n && index < count; ++i, ++index) {
                samples[index].decodeTime = time;
                samples[index].duration = delta;
                time += delta;
            }
        }
        if (index != count) return fail("the time-to-sample table does not cover the samples");

        // Display offsets.
        for (auto &sample : samples)
            sample.displayTime = sample.decodeTime;
        // Samples the table does not reach keep the display time set above, equal to their decode
        // time.
        if (ctts) {
            Reader ct(ctts, cttsN);
            const uint8_t version = ct.u8();
            ct.skip(3);
            entries = ct.u32();
            if (!ct.ok() || entries > ct.left() / 8) return fail("bad composition offsets");
            index = 0;
            for (uint32_t e = 0; e < entries; ++e) {
                const uint32_t n = ct.u32(), raw = ct.u32();
                // Version 1 offsets are signed: 0xFFFFFFFE is -2 there, but 4294967294 in version
                // 0.
                const int64_t offset = version == 1 ? int64_t(int32_t(raw)) : int64_t(raw);
                for (uint32_t i = 0; i < n && index < count; ++i, ++index)
                    samples[index].displayTime = samples[index].decodeTime + offset;
            }
        }

        // Sync and partial sync samples.
        auto markSamples = [&](const uint8_t *box, size_t boxSize, bool MovieSample::*flag) {
            Reader r(box, boxSize);
            r.skip(4);
            const uint32_t n = r.u32();
            if (!r.ok() || n > r.left() / 4) return fail("bad sync sample table");
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t number = r.u32();
                // The table numbers samples from 1, and entries outside the track are ignored.
                if (number >= 1 && number <= count) samples[number - 1].*flag = true;
            }
            return true;
        };
        // Without this table the samples keep the flag's default. With one, the flags are cleared
        // first so that only listed samples are sync samples; an empty table leaves none.
        if (stss) {
            for (auto &sample : samples)
                sample.sync = false;
            if (!markSamples(stss, stssN, &MovieSample::sync)) return false;
        }
        if (stps) {
            // Set by the table's presence alone, even if it lists nothing.
            track.hasPartialSync_ = true;
            if (!markSamples(stps, stpsN, &MovieSample::partialSync)) return false;
        }

        // Places: chunks from 'stco'/'co64', samples per chunk from 'stsc'.
        Reader co(stco, stcoN);
        co.skip(4);
        const uint32_t chunks = co.u32();
        // Checked before the vector is allocated, so its length is bounded by the bytes really
        // present.
        if (!co.ok() || chunks > co.left() / (wideOffsets ? 8 : 4)) return fail("bad chunk offsets");
        std::vector<uint64_t> chunkOffsets(chunks);
        for (auto &offset : chunkOffsets)
            offset = wideOffsets ? co.u64() : co.u32();
        Reader sc(stsc, stscN);
        sc.skip(4);
        entries = sc.u32();
        if (!sc.ok() || entries > sc.left() / 12) return fail("bad sample-to-chunk table");
        struct Run {
            uint32_t firstChunk, samplesPerChunk, description;
        };
        std::vector<Run> runs(entries);
        for (auto &run : runs) {
            run.firstChunk = sc.u32();
            run.samplesPerChunk = sc.u32();
            run.description = sc.u32();
            // First chunks must start at 1 or later and rise strictly. That keeps `firstChunk - 1`
            // below from wrapping and gives each run at least one chunk. `&run - 1` is the
            // previous run, as a vector's elements are contiguous.
            if (run.firstChunk < 1 || (&run != &runs[0] && run.firstChunk <= (&run - 1)->firstChunk))
                return fail("bad sample-to-chunk run");
        }
        index = 0;
        for (size_t r = 0; r < runs.size() && index < count; ++r) {
            // A run lasts until the chunk before the next run, and the last one to the end of the
            // offset table. With 4 chunks, runs of 3 samples from chunk 1 and 2 samples from chunk
            // 3 hold 3+3+2+2 = 10 samples.
            const uint32_t last = r + 1 < runs.size() ? runs[r + 1].firstChunk - 1 : chunks;
            for (uint32_t chunk = runs[r].firstChunk; chunk <= last && index < count; ++chunk) {
                // A run before the last can reach past the offset table, because its end comes
                // from the next run's first chunk.
                if (chunk > chunks) return fail("a chunk beyond the offset table");
                uint64_t offset = chunkOffsets[chunk - 1];
                for (uint32_t i = 0; i < runs[r].samplesPerChunk && index < count; ++i, ++index) {
                    if (runs[r].description < 1 || runs[r].description > track.descriptions_.size())
                        return fail("a sample without description");
                    // Samples lie back to back in a chunk: at chunk offset 1000, sizes 10, 20 and
                    // 30 give offsets 1000, 1010 and 1030.
                    samples[index].offset = offset;
                    samples[index].descriptionIndex = runs[r].description;
                    offset += samples[index].size;
                }
            }
        }
        // Every sample needs a place. Chunks that offer room for more than count are fine, since
        // the loops stop at count.
        if (index != count) return fail("the chunks do not hold the samples");

        // Display order.
        auto &order = track.displayOrder_;
        order.resize(count);
        for (uint32_t i = 0; i < count; ++i)
            order[i] = i;
        // The lookups by display time do a binary search on this order. Display times 1, 4, 2, 3
        // in decode order give the indexes 0, 2, 3, 1. The stable sort keeps samples with equal
        // times in decode order.
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return samples[a].displayTime < samples[b].displayTime;
        });
        if (count) {
            // The end is that of the sample displayed last, which with reordered frames need not
            // be the last one in the file. An empty track keeps its defaults.
            track.displayStart_ = samples[order.front()].displayTime;
            const MovieSample &last = samples[order.back()];
            track.displayEnd_ = last.displayTime + last.duration;
        }
        return true;
    }
};

// ---- image descriptions -------------------------------------------------------

ZUVImageDescription imageDescription(const MovieSampleDescription &description) {
    uint8_t bytes[sizeof(ZUVImageDescription)] = {};
    // The zeroed buffer stands in for fields a short description lacks, so they read as 0 and the
    // reader does not fail. A longer description is cut to the structure's size.
    std::memcpy(bytes, description.bytes.data(), std::min(sizeof bytes, description.bytes.size()));
    Reader r(bytes, sizeof bytes);
    ZUVImageDescription out{};
    out.idSize = int32_t(r.u32());
    out.cType = r.u32();
    out.resvd1 = int32_t(r.u32());
    out.resvd2 = int16_t(r.u16());
    out.dataRefIndex = int16_t(r.u16());
    out.version = int16_t(r.u16());
    out.revisionLevel = int16_t(r.u16());
    out.vendor = r.u32();
    out.temporalQuality = r.u32();
    out.spatialQuality = r.u32();
    out.width = int16_t(r.u16());
    out.height = int16_t(r.u16());
    out.hRes = int32_t(r.u32());
    out.vRes = int32_t(r.u32());
    out.dataSize = int32_t(r.u32());
    out.frameCount = int16_t(r.u16());
    // The name is copied as raw bytes. here() does not move the reader, so the skip after it is
    // what brings the depth and clutID in line.
    std::memcpy(out.name, r.here(), sizeof out.name);
    r.skip(sizeof out.name);
    out.depth = int16_t(r.u16());
    out.clutID = int16_t(r.u16());
    return out;
}

namespace {

// Counted from the box header up to and including clutID, the last field imageDescription reads;
// extension boxes start after it.
constexpr size_t kImageDescriptionSize = 86;

// The contents of the first extension box of the type that follows the
// description's fixed fields; null when there is none.
const uint8_t *descriptionExtension(const MovieSampleDescription &description, size_t fixedSize, uint32_t type,
                                    size_t &size) {
    // Also keeps the subtraction below from wrapping when the description is shorter than its
    // fixed part.
    if (description.bytes.size() <= fixedSize) return nullptr;
    return findBox(description.bytes.data() + fixedSize, description.bytes.size() - fixedSize, type, size);
}

} // namespace

std::optional<MovieCleanAperture> cleanAperture(const MovieSampleDescription &description) {
    size_t size = 0;
    const uint8_t *clap = descriptionExtension(description, kImageDescriptionSize, fourCC("clap"), size);
    if (!clap) return std::nullopt;
    Reader r(clap, size);
    MovieCleanAperture aperture;
    // Reads eight 32-bit words, numerator before denominator, in the order of this list. The
    // values are passed on as stored, so a caller has to check a denominator before dividing by
    // it.
    for (MovieRational *value : {&aperture.width, &aperture.height, &aperture.horizontalOffset,
                                 &aperture.verticalOffset}) {
        value->numerator = int32_t(r.u32());
        value->denominator = int32_t(r.u32());
    }
    if (!r.ok()) return std::nullopt;
    return aperture;
}

std::optional<MoviePixelAspectRatio> pixelAspectRatio(const MovieSampleDescription &description) {
    size_t size = 0;
    const uint8_t *pasp = descriptionExtension(description, kImageDescriptionSize, fourCC("pasp"), size);
    if (!pasp) return std::nullopt;
    Reader r(pasp, size);
    MoviePixelAspectRatio ratio;
    // The spacings are returned as stored, neither reduced nor checked for zero.
    ratio.horizontalSpacing = r.u32();
    ratio.verticalSpacing = r.u32();
    if (!r.ok()) return std::nullopt;
    return ratio;
}

uint32_t soundChannelCount(const MovieSampleDescription &description) {
    // Sound description: 8 header, 6 reserved, data reference, version,
    // revision, vendor, channels, sample size, compression id, packet size,
    // rate; version 1 adds four 32-bit fields, version 2 replaces the channels
    // by its own 32-bit count and adds 36 bytes.
    Reader r(description.bytes.data(), description.bytes.size());
    // Skips to the version, 16 bytes in; the reads up to the rate then end at byte 36, the size of
    // a version 0 description. Version 1 makes that 36+16 = 52 and version 2 makes it 36+36 = 72,
    // which is where the extension boxes start.
    r.skip(16);
    const uint16_t version = r.u16();
    r.skip(6);
    uint32_t channels = r.u16();
    r.skip(10);
    if (!r.ok()) return 0;
    size_t fixedSize = 36;
    if (version == 1) {
        fixedSize = 52;
    } else if (version == 2) {
        // Passes a 32-bit and a 64-bit field that come ahead of the version 2 channel count.
        r.skip(4 + 8);
        channels = r.u32();
        if (!r.ok()) return 0;
        fixedSize = 72;
    }
    size_t size = 0;
    const uint8_t *chan = descriptionExtension(description, fixedSize, fourCC("chan"), size);
    // The channel layout box may sit directly behind the description or inside a 'wave' box; the
    // direct one is preferred.
    if (!chan) {
        size_t waveSize = 0;
        if (const uint8_t *wave = descriptionExtension(description, fixedSize, fourCC("wave"), waveSize))
            chan = findBox(wave, waveSize, fourCC("chan"), size);
    }
    if (chan) {
        // version and flags, layout tag, channel bitmap, number of descriptions
        Reader c(chan, size);
        c.skip(4);
        const uint32_t tag = c.u32(), bitmap = c.u32(), described = c.u32();
        // A readable layout overrides the description's own count: bitmap 0x3F gives 6 channels,
        // and tag 0x00650002 gives 2. A truncated one falls back to that count.
        if (c.ok()) {
            if (tag == 0) return described;                         // the descriptions themselves
            if (tag == 0x10000) return uint32_t(__builtin_popcount(bitmap)); // one per bitmap channel
            return tag & 0xFFFF;                                    // a layout tag's low half counts its channels
        }
    }
    return channels;
}

// ---- MovieTrack ---------------------------------------------------------------

const MovieSample *MovieTrack::sample(int64_t number) const {
    // The one place where a sample number is checked and turned into an index. Callers get null
    // for 0 and for numbers past the end.
    return number >= 1 && number <= sampleCount() ? &samples_[size_t(number - 1)] : nullptr;
}

int64_t MovieTrack::sampleAtDisplayTime(int64_t time) const {
    // The last sample (in display order) that starts at or before the time.
    auto it = std::upper_bound(displayOrder_.begin(), displayOrder_.end(), time,
                               [&](int64_t t, uint32_t i) { return t < samples_[i].displayTime; });
    // Returns 0 for a time before the first displayed sample. A time past the track's end still
    // gives the last displayed sample, so callers that care must compare with the display end.
    // With display times 1, 4, 2, 3 in decode order, time 2 gives sample 3.
    if (it == displayOrder_.begin()) return 0;
    return int64_t(*(it - 1)) + 1;
}

int64_t MovieTrack::sampleAfterDisplayTime(int64_t time) const {
    auto it = std::upper_bound(displayOrder_.begin(), displayOrder_.end(), time,
                               [&](int64_t t, uint32_t i) { return t < samples_[i].displayTime; });
    // The first sample that starts strictly later than the time, or 0 when none does.
    return it == displayOrder_.end() ? 0 : int64_t(*it) + 1;
}

int64_t MovieTrack::syncSampleAtOrBefore(int64_t number) const {
    // Walks back in decode order, one sample at a time. A number past the end starts from the last
    // sample, and 0 means that no sync sample was found.
    for (int64_t n = std::min(number, sampleCount()); n >= 1; --n)
        if (samples_[size_t(n - 1)].sync) return n;
    return 0;
}

int64_t MovieTrack::partialSyncSampleAtOrBefore(int64_t number) const {
    // Spares tracks without a partial sync table the walk over their samples.
    if (!hasPartialSync_) return 0;
    for (int64_t n = std::min(number, sampleCount()); n >= 1; --n)
        if (samples_[size_t(n - 1)].partialSync) return n;
    return 0;
}

int64_t MovieTrack::syncSampleAtOrAfter(int64_t number) const {
    // Numbers below 1 start at the first sample.
    for (int64_t n = std::max<int64_t>(number, 1); n <= sampleCount(); ++n)
        if (samples_[size_t(n - 1)].sync) return n;
    return 0;
}

// ---- Movie --------------------------------------------------------------------

Movie::~Movie() {
    // The descriptor is negative when open failed to get one.
    if (fd_ >= 0) close(fd_);
}

const MovieTrack *Movie::trackOfType(uint32_t mediaType) const {
    for (const auto &track : tracks_)
        if (track->mediaType() == mediaType) return track.get();
    return nullptr;
}

bool Movie::parseMovieBox(const uint8_t *bytes, size_t length, uint64_t fileSize, std::string *error) {
    // Runs the parser used by open on bytes the caller already holds and reports just the verdict;
    // the tracks are discarded. fileSize serves only as the limit for samples of uniform size.
    MovieParser parser;
    parser.fileSize = fileSize;
    const bool ok = parser.parseMovie(bytes, length);
    if (!ok && error) *error = parser.error;
    return ok;
}

std::unique_ptr<Movie> Movie::open(const std::string &path, std::string *error) {
    // Each failure returns through here and destroys the half-built movie, which closes the
    // descriptor and the demuxer's context.
    auto failed = [&](const std::string &why) -> std::unique_ptr<Movie> {
        if (error) *error = why;
        return nullptr;
    };
    std::unique_ptr<Movie> movie(new Movie);
    movie->path_ = path;
    movie->fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    // Only regular files qualify, since the code depends on a fixed size and on reads at arbitrary
    // offsets.
    if (movie->fd_ < 0 || fstat(movie->fd_, &info) != 0 || !S_ISREG(info.st_mode))
        return failed("cannot open " + path);
    movie->fileSize_ = uint64_t(info.st_size);

    // Find the movie box among the top-level boxes, reading only their headers.
    uint64_t pos = 0, moovAt = 0, moovSize = 0;
    while (pos + 8 <= movie->fileSize_) {
        uint8_t header[16];
        // 16 bytes cover a header with a 64-bit size. Near the end of the file fewer may arrive,
        // and 8 are enough for an ordinary header.
        const ssize_t got = pread(movie->fd_, header, 16, off_t(pos));
        uint32_t type = 0;
        uint64_t size = 0;
        size_t headerSize = 0;
        if (got < 8) break;
        if (!readBoxHeader(header, size_t(got), movie->fileSize_ - pos, type, size, headerSize))
            return failed("a box overruns the file");
        if (type == fourCC("moov")) {
            moovAt = pos + headerSize;
            moovSize = size - headerSize;
            break;
        }
        // Jumps over the contents, so large media data ahead of the movie box costs one small
        // read.
        pos += size;
    }
    // Zero can stand for "not found" because a box's contents start at offset 8 or later.
    if (!moovAt) return failed("no movie box in " + path);
    if (moovSize > kMaximumMovieBox) return failed("movie box too large");
    std::vector<uint8_t> moov(moovSize);
    if (pread(movie->fd_, moov.data(), moovSize, off_t(moovAt)) != ssize_t(moovSize))
        return failed("cannot read the movie box");
    MovieParser parser;
    parser.fileSize = movie->fileSize_;
    if (!parser.parseMovie(moov.data(), moov.size())) return failed(parser.error);
    movie->timeScale_ = parser.movieTimeScale;
    movie->duration_ = parser.movieDuration;
    movie->selectionTime_ = parser.selectionTime;
    movie->selectionDuration_ = parser.selectionDuration;
    movie->tracks_ = std::move(parser.tracks);
    movie->userData_ = std::move(parser.userData);

    // The demuxer, edit lists ignored, for the codec parameters of each track.
    movie->demuxer_ = std::make_unique<Demuxer>();
    AVDictionary *options = nullptr;
    av_dict_set(&options, "ignore_editlist", "1", 0);
    const AVInputFormat *mov = av_find_input_format("mov");
    // On failure libavformat frees the context and nulls the pointer, which the Demuxer's
    // destructor accepts. Options it did not use stay in the dictionary and are freed next.
    const int err = avformat_open_input(&movie->demuxer_->context, path.c_str(), mov, &options);
    av_dict_free(&options);
    if (err < 0) return failed("the demuxer cannot open " + path);
    avformat_find_stream_info(movie->demuxer_->context, nullptr);
    AVFormatContext *context = movie->demuxer_->context;
    // Streams are matched by track ID and not by position, as the demuxer may list other streams
    // than the parser does. A track without a match keeps its default codecParameters_.
    for (auto &track : movie->tracks_)
        for (unsigned i = 0; i < context->nb_streams; ++i)
            if (context->streams[i]->id == int(track->trackID_)) track->codecParameters_ = context->streams[i]->codecpar;
    return movie;
}

bool Movie::readSample(const MovieTrack &track, int64_t number, std::vector<uint8_t> &data,
                       std::string *error) const {
    const MovieSample *sample = track.sample(number);
    // Split into two comparisons because offset plus size could overflow. This is where
    // individually sized samples are checked against the file, since the parser limits only
    // uniform ones.
    if (!sample || sample->offset > fileSize_ || sample->size > fileSize_ - sample->offset) {
        if (error) *error = "sample outside the file";
        return false;
    }
    data.resize(sample->size);
    size_t done = 0;
    while (done < sample->size) {
        // pread may return less than asked, hence the loop. It uses its own offset and leaves the
        // descriptor's position alone. Zero bytes means the file has become shorter than at open;
        // `data` is then only partly filled.
        const ssize_t n = pread(fd_, data.data() + done, sample->size - done, off_t(sample->offset + done));
        if (n <= 0) {
            if (error) *error = "cannot read the sample";
            return false;
        }
        done += size_t(n);
    }
    return true;
}

std::optional<std::vector<uint8_t>> Movie::userData(uint32_t type) const {
    // With several items of one type, the first in the file is returned, as a copy.
    for (const auto &[itemType, data] : userData_)
        if (itemType == type) return data;
    return std::nullopt;
}

std::optional<std::string> Movie::userDataText(uint32_t type) const {
    const auto data = userData(type);
    if (!data) return std::nullopt;
    if ((type >> 24) != 0xA9) return std::string(data->begin(), data->end());
    // Text items: 16-bit length, 16-bit language, the text. The one in
    // language 0, else the first (muxers mark theirs "undetermined").
    Reader r(data->data(), data->size());
    std::optional<std::string> first;
    while (r.left() >= 4) {
        const uint16_t length = r.u16(), language = r.u16();
        // A length beyond the item's end stops the search, but a text found before it is still
        // returned.
        if (length > r.left()) break;
        std::string text(reinterpret_cast<const char *>(r.here()), length);
        r.skip(length);
        // The bytes 00 05 00 00 "Hello" return at once, while an item in language 0x55C4, the
        // packed form of "und", is only remembered as the fallback.
        if (language == 0) return text;
        if (!first) first = std::move(text);
    }
    return first;
}

std::optional<MovieTimecode> Movie::startTimecode(const MovieTrack &track) const {
    if (track.mediaType() != kMovieMediaTimecode || track.descriptions().empty() || track.sampleCount() < 1)
        return std::nullopt;
    // Timecode description: 8-byte box header, 6 reserved, data reference,
    // 4 reserved, flags, time scale, frame duration, frames per second.
    const auto &bytes = track.descriptions()[0].bytes;
    Reader d(bytes.data(), bytes.size());
    d.skip(8 + 8 + 4);
    const uint32_t flags = d.u32();
    d.skip(8);
    const uint8_t framesPerSecond = d.u8();
    std::vector<uint8_t> data;
    // The first sample's data begins with the start time as a 32-bit frame count. Rejecting a zero
    // rate here also protects the divisions below.
    if (!d.ok() || framesPerSecond == 0 || !readSample(track, 1, data) || data.size() < 4) return std::nullopt;
    Reader s(data.data(), data.size());
    uint32_t frame = s.u32();
    MovieTimecode timecode;
    timecode.dropFrame = flags & 1;
    timecode.framesPerSecond = framesPerSecond;
    if (timecode.dropFrame && framesPerSecond > 0) {
        // Drop-frame counting skips frame numbers 0 and 1 (or 0-3 at 60) of every
        // minute except each tenth.
        const uint32_t drop = framesPerSecond / 15;
        const uint32_t perMinute = framesPerSecond * 60 - drop;
        const uint32_t perTenMinutes = perMinute * 10 + drop;
        const uint32_t tens = frame / perTenMinutes, rest = frame % perTenMinutes;
        // Adds the skipped numbers back so that the plain division below works. At 30: perMinute
        // is 1798 and perTenMinutes 17982. Frame 1800 gets 2 * (1798 / 1798) = 2 and becomes 1802,
        // shown as 00:01:00;02; frame 17982 gets 18 and becomes 00:10:00;00. `rest - drop`
        // accounts for the first minute of each ten, which has all 1800 numbers.
        frame += drop * 9 * tens + (rest > drop ? drop * ((rest - drop) / perMinute) : 0);
    }
    timecode.frames = frame % framesPerSecond;
    timecode.seconds = frame / framesPerSecond % 60;
    timecode.minutes = frame / (framesPerSecond * 60) % 60;
    // Hours wrap after a day. At 25 frames per second, frame 90000 is 01:00:00:00.
    timecode.hours = frame / (framesPerSecond * 3600) % 24;
    return timecode;
}

} // namespace zuv::media
