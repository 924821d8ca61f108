/*
 * Reads the document front to back with a bounds-checked big-endian cursor. The header is
 * validated first, two sections are stepped over, and the layer section is cut out as a cursor of
 * its own. The layer records come before the pixel data of any layer, so every record is read
 * first and the channel data is then walked in the same order. Channel planes are decoded one by
 * one and joined into premultiplied BGRA. Only when the file declares no layer records does the
 * merged image behind the layer section become a single layer.
 */
#include "platform/media/ZUVPSDDocument.h"

#include "platform/base/ZUVUTF8.h"

#include <algorithm>
#include <cstring>

namespace zuv::media {

namespace {

constexpr int32_t kLargestCoordinate = 30000;
// Bounds the channel count of the header and of each layer record, and with it what is allocated
// from those counts: at most 56 x 30,000 row counts for a merged image.
constexpr uint16_t kMostChannels = 56;
constexpr uint16_t kGreyscale = 1, kRGB = 3;
constexpr uint16_t kRaw = 0, kPackBits = 1;

// Big-endian reading within a range of the data; every read is checked and
// a failed one leaves the cursor failed.
class Cursor {
  public:
    Cursor(const uint8_t *bytes, size_t length) : bytes_(bytes), length_(length) {}
    // Zero once a read has failed, so a size compared with it is refused as well.
    size_t remaining() const { return ok_ ? length_ - position_ : 0; }
    bool ok() const { return ok_; }
    // Compares by subtraction: position_ never exceeds length_, while position_ + n could wrap for
    // a huge n. A failure sticks, which lets callers do several reads and test ok() once.
    bool has(size_t n) {
        if (ok_ && n <= length_ - position_) return true;
        ok_ = false;
        return false;
    }
    // The pointer leads into the caller's bytes, nothing is copied, so those bytes must outlive
    // the cursor and the cursors cut from it.
    const uint8_t *take(size_t n) {
        if (!has(n)) return nullptr;
        const uint8_t *at = bytes_ + position_;
        position_ += n;
        return at;
    }
    bool skip(size_t n) { return take(n) != nullptr; }
    // Big-endian, for n up to 4: the bytes 00 00 01 2C give 300. A failed read gives 0 rather than
    // a partial number, so a zero is only meaningful while ok() holds.
    uint32_t number(size_t n) {
        const uint8_t *at = take(n);
        uint32_t value = 0;
        for (size_t i = 0; at && i < n; ++i)
            value = (value << 8) | at[i];
        return value;
    }
    uint8_t u8() { return uint8_t(number(1)); }
    uint16_t u16() { return uint16_t(number(2)); }
    uint32_t u32() { return number(4); }
    // Reinterprets the sixteen bits as two's complement: FF FF becomes -1, the id by which
    // readLayerPixels knows the alpha channel.
    int16_t i16() { return int16_t(u16()); }
    int32_t i32() { return int32_t(u32()); }
    // Empty after a failed read, which equals no four-letter code, so comparing signatures also
    // catches truncated data.
    std::string fourCC() {
        const uint8_t *at = take(4);
        return at ? std::string(reinterpret_cast<const char *>(at), 4) : std::string();
    }
    // The next n bytes as a cursor of their own; a failed one when they are not all there.
    Cursor part(size_t n) {
        // This cursor moves past all n bytes at once. Whatever the reader of the part leaves
        // unread therefore cannot shift what follows it.
        const uint8_t *at = take(n);
        Cursor inner(at, at ? n : 0);
        inner.ok_ = at != nullptr;
        return inner;
    }

  private:
    const uint8_t *bytes_;
    size_t length_;
    size_t position_ = 0;
    bool ok_ = true;
};

// One row of PackBits into exactly `width` bytes.
bool unpackRow(const uint8_t *in, size_t inLength, uint8_t *out, size_t width) {
    // A header of 0 to 127 copies header + 1 bytes, -1 to -127 repeats the next byte, and -128
    // does nothing. For width 6, the input 02 0A 0B 0C FE 07 copies three bytes, then FE (-2)
    // writes 07 three times.
    size_t i = 0, o = 0;
    while (i < inLength) {
        const int8_t header = int8_t(in[i++]);
        if (header >= 0) {
            const size_t n = size_t(header) + 1;
            // Both sides are checked before copying. i never passes inLength and o never passes
            // width, so the subtractions cannot wrap.
            if (n > inLength - i || n > width - o) return false;
            std::memcpy(out + o, in + i, n);
            i += n;
            o += n;
        } else if (header != -128) {
            // Computed in int, so -127 gives 128 without overflowing the 8-bit header.
            const size_t n = size_t(1 - header);
            if (i >= inLength || n > width - o) return false;
            std::memset(out + o, in[i++], n);
            o += n;
        }
    }
    // A row that ends early is refused too, so no plane is handed on with bytes that were never
    // decoded.
    return o == width;
}

// `planes` channel planes of width x height from the cursor, compressed as
// given: raw planes one after the other, or PackBits with the byte counts of
// every row of every plane first. The first `keep` planes are decoded, the
// others passed over. The sizes are checked before anything is decoded.
bool readPlanes(Cursor &in, uint16_t compression, size_t width, size_t height, size_t planes, size_t keep,
                std::vector<std::vector<uint8_t>> &out) {
    // Both callers have compared this pixel count with the limits beforehand, which bounds the
    // allocations below.
    const size_t planeSize = width * height;
    keep = std::min(keep, planes);
    if (compression == kRaw) {
        // Dividing avoids a product that could overflow, and the divisor of at least 1 covers an
        // empty plane.
        if (in.remaining() / std::max<size_t>(planeSize, 1) < keep) return false;
        for (size_t p = 0; p < keep; ++p) {
            const uint8_t *at = in.take(planeSize);
            out.emplace_back(at, at + planeSize);
        }
        return true;
    }
    if (compression != kPackBits) return false;
    // The counts of the planes that are not kept must be read as well, since they stand before the
    // first packed row: 5 channels of 100 rows have 500 counts, 1000 bytes.
    const size_t rows = height * planes;
    // Checked before the vector is allocated, so a short input cannot ask for a large table.
    if (in.remaining() / 2 < rows) return false;
    std::vector<uint16_t> counts(rows);
    size_t total = 0;
    for (size_t r = 0; r < rows; ++r)
        total += counts[r] = in.u16();
    // With the sum known to fit, no take() of a row below can run out of data.
    if (total > in.remaining()) return false;
    for (size_t p = 0; p < keep; ++p) {
        std::vector<uint8_t> plane(planeSize);
        for (size_t y = 0; y < height; ++y) {
            // Counts are ordered by plane, then row: with height 100, row 5 of plane 2 uses entry
            // 205. Rows have to be taken in this order because the cursor only moves forward.
            const size_t count = counts[p * height + y];
            if (!unpackRow(in.take(count), count, plane.data() + y * width, width)) return false;
        }
        out.push_back(std::move(plane));
    }
    return true;
}

// Adding 127 rounds to the nearest value: 200 at alpha 128 is 25,727 / 255 = 100. Alpha 255 leaves
// the value unchanged and alpha 0 gives 0.
uint8_t premultiplied(uint8_t value, uint8_t alpha) {
    return uint8_t((unsigned(value) * alpha + 127) / 255);
}

// Premultiplied BGRA from colour planes (one grey or red, green, blue) and an optional alpha plane.
std::vector<uint8_t> bgraOf(const std::vector<const std::vector<uint8_t> *> &colour,
                            const std::vector<uint8_t> *alpha, size_t pixels) {
    std::vector<uint8_t> bgra(pixels * 4);
    // A single plane means grey, and its value is used for all three colours. Otherwise three
    // planes are required, each with at least `pixels` bytes.
    const bool grey = colour.size() == 1;
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t a = alpha ? (*alpha)[i] : 255;
        const uint8_t r = (*colour[0])[i];
        const uint8_t g = grey ? r : (*colour[1])[i];
        const uint8_t b = grey ? r : (*colour[2])[i];
        bgra[i * 4 + 0] = premultiplied(b, a);
        bgra[i * 4 + 1] = premultiplied(g, a);
        bgra[i * 4 + 2] = premultiplied(r, a);
        bgra[i * 4 + 3] = a;
    }
    return bgra;
}

// Counts 16-bit units, not characters: the two units D83D DE00 become the one character U+1F600. A
// surrogate without its partner becomes U+FFFD.
std::string utf8OfUTF16BE(Cursor &in, size_t units) {
    std::string out;
    for (size_t i = 0; i < units; ++i) {
        uint32_t c = in.u16();
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
            const uint32_t low = in.u16();
            ++i;
            c = (low >= 0xDC00 && low < 0xE000) ? 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00) : 0xFFFD;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        // Zero units are dropped, so a terminator counted in the length does not end up in the
        // name.
        if (c != 0) zuv::appendUtf8(out, c);
    }
    return out;
}

// The length covers everything stored for the channel, including the two-byte compression code in
// front of its pixels.
struct ChannelInfo {
    int16_t id = 0;
    uint32_t length = 0;
};

// What is known of a layer before its pixels are read. The channels keep their file order, because
// their data follows in that order. A record with invalid bounds is still kept, since its channel
// data has to be stepped over to reach the next layer's.
struct Record {
    ZUVPSDDocument::Layer layer;
    std::vector<ChannelInfo> channels;
    bool boundsValid = false;
};

// One layer record; none when it cannot be read (which ends the reading of all layers).
std::optional<Record> readRecord(Cursor &in) {
    Record record;
    // The declarators are evaluated from left to right, so their order is the file's order and
    // must not be changed.
    const int32_t top = in.i32(), left = in.i32(), bottom = in.i32(), right = in.i32();
    const uint16_t channelCount = in.u16();
    if (!in.ok() || channelCount > kMostChannels) return std::nullopt;
    for (uint16_t c = 0; c < channelCount; ++c) {
        ChannelInfo channel;
        channel.id = in.i16();
        channel.length = in.u32();
        record.channels.push_back(channel);
    }
    if (in.fourCC() != "8BIM") return std::nullopt;
    ZUVPSDDocument::Layer &layer = record.layer;
    layer.blendMode = in.fourCC();
    layer.opacity = in.u8();
    in.u8(); // clipping
    layer.flags = in.u8();
    in.u8(); // filler
    // Cutting the extra data out puts `in` at the next record, however much of this part is
    // understood.
    Cursor extra = in.part(in.u32());
    if (!in.ok()) return std::nullopt;
    // Neither skip is tested here: a failure sticks and is caught by the check after the name.
    extra.skip(extra.u32()); // layer mask
    extra.skip(extra.u32()); // blending ranges
    const uint8_t nameLength = extra.u8();
    const uint8_t *pascal = extra.take(nameLength);
    if (!extra.ok()) return std::nullopt;
    for (uint8_t i = 0; i < nameLength; ++i) // Latin-1 into UTF-8
        zuv::appendUtf8(layer.name, pascal[i]);
    // The Pascal name is padded to a multiple of 4 bytes with its length byte.
    const size_t padding = (4 - (1 + size_t(nameLength)) % 4) % 4;
    // A name of 5 letters takes 6 bytes with its length byte and gets 2 of padding; one of 7 takes
    // 8 and gets none. The minimum keeps extra data that ends right after the name from failing
    // the cursor.
    extra.skip(std::min(padding, extra.remaining()));
    // A tagged block needs at least 12 bytes: signature, key and length of four each. A shorter
    // tail ends the loop.
    while (extra.remaining() >= 12) {
        const std::string signature = extra.fourCC();
        const std::string key = extra.fourCC();
        Cursor data = extra.part(extra.u32());
        // A bad block only ends the search; the record stays good with the name found so far.
        if ((signature != "8BIM" && signature != "8B64") || !extra.ok()) break;
        if (key == "luni") {
            const uint32_t units = data.u32();
            // Compared by division because units * 2 could wrap in 32 bits. The Unicode name then
            // replaces the Pascal one.
            if (!data.ok() || units > data.remaining() / 2) return std::nullopt;
            layer.name = utf8OfUTF16BE(data, units);
        }
    }
    const auto inRange = [](int32_t v) { return v >= -kLargestCoordinate && v <= kLargestCoordinate; };
    record.boundsValid =
        inRange(top) && inRange(left) && inRange(bottom) && inRange(right) && bottom >= top && right >= left;
    // With every edge within the range the differences cannot overflow; the largest is 60,000.
    // Otherwise the layer keeps its zero size and the caller leaves it out.
    if (record.boundsValid) {
        layer.left = left;
        layer.top = top;
        layer.width = right - left;
        layer.height = bottom - top;
    }
    return record;
}

// A layer's pixels from its channels' data; false when they cannot be read.
bool readLayerPixels(Record &record, const std::vector<Cursor> &channelData, uint16_t mode) {
    ZUVPSDDocument::Layer &layer = record.layer;
    const size_t width = size_t(layer.width), height = size_t(layer.height);
    // Sized once and not resized afterwards, because colour and alpha point to its elements.
    std::vector<std::vector<uint8_t>> planes(record.channels.size());
    const std::vector<uint8_t> *colour[3] = {nullptr, nullptr, nullptr};
    const std::vector<uint8_t> *alpha = nullptr;
    for (size_t c = 0; c < record.channels.size(); ++c) {
        const int16_t id = record.channels[c].id;
        // Ids 0 to 2 are the colours of an RGB document, id 0 the grey, and -1 the alpha. The test
        // also keeps `colour[id]` within its three entries.
        const bool wanted = id == -1 || (id >= 0 && id < (mode == kRGB ? 3 : 1));
        if (!wanted) continue; // masks have bounds of their own; extra channels are not shown
        Cursor in = channelData[c];
        const uint16_t compression = in.u16();
        std::vector<std::vector<uint8_t>> read;
        // Each channel of a layer has its own compression code and holds one plane, unlike the
        // merged image, where one code covers all planes.
        if (!in.ok() || !readPlanes(in, compression, width, height, 1, 1, read)) return false;
        planes[c] = std::move(read.front());
        if (id == -1)
            alpha = &planes[c];
        else
            colour[id] = &planes[c];
    }
    // An empty layer that gets this far is kept without pixels, before missing colours are looked
    // for.
    if (width == 0 || height == 0) return true;
    std::vector<const std::vector<uint8_t> *> colours(colour, colour + (mode == kRGB ? 3 : 1));
    // A missing colour plane makes the layer unreadable, while a missing alpha plane just makes it
    // opaque.
    for (const auto *plane : colours)
        if (!plane) return false;
    layer.bgra = bgraOf(colours, alpha, width * height);
    return true;
}

// Always answers false. The reader calls it as `return fail(...), std::nullopt`, which stores the
// reason and returns none in one statement.
bool fail(std::string *error, const std::string &reason) {
    if (error) *error = reason;
    return false;
}

} // namespace

std::optional<ZUVPSDDocument> ZUVPSDDocument::read(const uint8_t *bytes, size_t length, std::string *error) {
    return read(bytes, length, Limits(), error);
}

std::optional<ZUVPSDDocument> ZUVPSDDocument::read(const uint8_t *bytes, size_t length, const Limits &limits,
                                                   std::string *error) {
    // Null bytes count as empty input, which then fails at the signature.
    Cursor in(bytes, bytes ? length : 0);
    if (in.fourCC() != "8BPS") return fail(error, "not a Photoshop document"), std::nullopt;
    const uint16_t version = in.u16();
    if (version == 2) return fail(error, "large Photoshop documents (PSB) are not read"), std::nullopt;
    if (version != 1) return fail(error, "unknown Photoshop document version"), std::nullopt;
    in.skip(6);
    const uint16_t channels = in.u16();
    // The file stores the height before the width.
    const uint32_t height = in.u32(), width = in.u32();
    const uint16_t depth = in.u16(), mode = in.u16();
    if (!in.ok()) return fail(error, "the Photoshop document is truncated"), std::nullopt;
    if (depth != 8)
        return fail(error, "only documents of 8 bits per channel are read, not " + std::to_string(depth)),
               std::nullopt;
    if (mode != kRGB && mode != kGreyscale)
        return fail(error, "only RGB and greyscale documents are read"), std::nullopt;
    // RGB needs three channels because the merged image's first three planes are used below
    // without another check.
    if (channels < 1 || channels > kMostChannels || (mode == kRGB && channels < 3))
        return fail(error, "the document's channel count is not valid"), std::nullopt;
    // Tested while still unsigned, so the later casts to int32_t cannot turn a huge size negative.
    if (width < 1 || height < 1 || width > uint32_t(kLargestCoordinate) ||
        height > uint32_t(kLargestCoordinate))
        return fail(error, "the document's size is not valid"), std::nullopt;
    // Multiplied in 64 bits. The default limit is 268,435,456 pixels: 16,384 x 16,384 just fits,
    // 20,000 x 20,000 is refused although each side is valid.
    if (uint64_t(width) * height > limits.maximumPixels)
        return fail(error, "the document of " + std::to_string(width) + " x " + std::to_string(height) +
                               " pixels is larger than the limit"),
               std::nullopt;

    ZUVPSDDocument document;
    document.width_ = int32_t(width);
    document.height_ = int32_t(height);
    in.skip(in.u32()); // colour mode data
    in.skip(in.u32()); // image resources
    // From here `in` stands at the merged image, whatever happens inside the layer section.
    Cursor layerAndMask = in.part(in.u32());
    if (!in.ok()) return fail(error, "the Photoshop document is truncated"), std::nullopt;

    // The layer records and, after all of them, each layer's channel data in the same order.
    Cursor layerInfo = layerAndMask.part(layerAndMask.remaining() >= 4 ? layerAndMask.u32() : 0);
    std::vector<Record> records;
    bool recordsRead = layerInfo.ok();
    if (recordsRead && layerInfo.remaining() >= 2) {
        // A negative count stands for its absolute value, so -3 means three layers. Widening
        // before negating keeps -32,768 from overflowing.
        const int16_t signedCount = layerInfo.i16();
        const size_t count = size_t(signedCount < 0 ? -int32_t(signedCount) : signedCount);
        // Set before any record is read, so it reports the declared count even when reading then
        // fails.
        document.recordCount_ = count;
        for (size_t i = 0; i < count && recordsRead; ++i) {
            std::optional<Record> record = readRecord(layerInfo);
            if (record)
                records.push_back(std::move(*record));
            else
                recordsRead = false;
        }
    }
    if (!recordsRead) return document; // the records cannot be read: no layers

    uint64_t layerPixels = 0;
    bool located = true;
    for (Record &record : records) {
        std::vector<Cursor> channelData;
        // The data is cut out for every record, also one that is left out below, because this is
        // what moves layerInfo on to the next layer.
        for (const ChannelInfo &channel : record.channels) {
            channelData.push_back(layerInfo.part(channel.length));
            // After one overrun the cursor stays failed, so this layer and those after it are
            // dropped while earlier ones remain.
            located = located && layerInfo.ok();
        }
        // A layer whose data lies beyond the section, or that cannot be decoded, is left out.
        if (!located || !record.boundsValid) continue;
        const uint64_t pixels = uint64_t(record.layer.width) * uint64_t(record.layer.height);
        // Only layers that were decoded count towards the total, so a skipped large layer does not
        // use up the room of a smaller one after it.
        if (pixels > limits.maximumPixels || layerPixels + pixels > limits.maximumLayerPixels) continue;
        if (!readLayerPixels(record, channelData, mode)) continue;
        layerPixels += pixels;
        document.layers_.push_back(std::move(record.layer));
    }
    // The file lists the bottom layer first.
    std::reverse(document.layers_.begin(), document.layers_.end());
    // Tests the declared count, not the layers kept: a document whose layers were all left out
    // comes back without layers instead of with its merged image.
    if (document.recordCount_ > 0) return document;

    // No layer records: one layer of the merged image.
    const uint16_t compression = in.u16();
    // Only the colour channels and an alpha channel are shown; PackBits row
    // counts still cover every channel of the file.
    const size_t planeCount = mode == kRGB ? std::min<size_t>(channels, 4) : std::min<size_t>(channels, 2);
    std::vector<std::vector<uint8_t>> planes;
    const bool merged = in.ok() && readPlanes(in, compression, width, height, channels, planeCount, planes);
    if (!merged) return fail(error, "the document's merged image cannot be read"), std::nullopt;
    const size_t colourCount = mode == kRGB ? 3 : 1;
    std::vector<const std::vector<uint8_t> *> colours;
    // The pointers are taken only now, after readPlanes has finished growing the vector.
    for (size_t p = 0; p < colourCount; ++p)
        colours.push_back(&planes[p]);
    Layer layer;
    layer.name = "Layer";
    layer.width = int32_t(width);
    layer.height = int32_t(height);
    layer.blendMode = "norm";
    layer.bgra =
        bgraOf(colours, planes.size() > colourCount ? &planes[colourCount] : nullptr, size_t(width) * height);
    document.layers_.push_back(std::move(layer));
    return document;
}

} // namespace zuv::media
