// A small writer of layered Photoshop documents for tests: 8-bit RGB or
// greyscale, raw or PackBits channels, Pascal and Unicode ('luni') names.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zuv::test {

// The rgba vector must hold width * height * 4 bytes, because plane() indexes it without a check.
// A greyscale document uses only the red and alpha bytes.
struct PSDTestLayer {
    std::string name;        // UTF-8; written as the Pascal name (bytes) and as 'luni' (UTF-16)
    bool unicodeName = true; // write the 'luni' block
    int32_t left = 0, top = 0, width = 0, height = 0;
    uint8_t opacity = 255;
    uint8_t flags = 0;
    bool packBits = false;
    std::vector<uint8_t> rgba; // width x height pixels, top row first, straight alpha
};

// The version and depth go into the header as given and change nothing else: samples stay one byte
// each and section lengths four bytes.
struct PSDTestDocument {
    PSDTestDocument(int32_t w = 0, int32_t h = 0) : width(w), height(h) {}
    int32_t width = 0, height = 0;
    uint16_t version = 1, depth = 8, mode = 3; // mode 3 RGB, 1 greyscale
    uint16_t mergedChannels = 4;               // 3 or 4 in RGB, 1 or 2 in greyscale
    bool mergedPackBits = false;
    // When left empty, the merged image is written as all zeros.
    std::vector<uint8_t> mergedRGBA;  // the merged image, width x height, top row first
    std::vector<PSDTestLayer> layers; // in file order: the bottom layer first
    // When false, the section is written with length 0 and the layers are left out of the file.
    bool writeLayerSection = true;
};

inline std::vector<uint8_t> solidRGBA(int32_t width, int32_t height, uint8_t r, uint8_t g, uint8_t b,
                                      uint8_t a) {
    std::vector<uint8_t> pixels;
    // The product is taken in 64 bits so that large sizes do not overflow int32_t. A zero width or
    // height gives an empty vector.
    for (int64_t i = 0; i < int64_t(width) * height; ++i)
        pixels.insert(pixels.end(), {r, g, b, a});
    return pixels;
}

// A layer of one colour (straight red, green, blue, alpha) over its bounds.
inline PSDTestLayer solidLayer(const std::string &name, int32_t left, int32_t top, int32_t width, int32_t height,
                               std::array<uint8_t, 4> rgba = {0, 255, 0, 255}, uint8_t flags = 0,
                               uint8_t opacity = 255) {
    PSDTestLayer layer;
    layer.name = name;
    layer.left = left;
    layer.top = top;
    layer.width = width;
    layer.height = height;
    layer.flags = flags;
    layer.opacity = opacity;
    layer.rgba = solidRGBA(width, height, rgba[0], rgba[1], rgba[2], rgba[3]);
    return layer;
}

namespace psdwriter {

// Appends the low bytes of the value, most significant first: 0x0102 in 2 bytes gives 01 02.
// Higher bits are dropped, so negative numbers must be cast to the field's width by the caller and
// go out as two's complement.
inline void put(std::string &out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out += char((value >> (8 * i)) & 0xFF);
}

// Packs one row as repeat packets (header 1 - n, then the byte) and literal packets (header n - 1,
// then n bytes). The row AA AA AA 01 02 becomes FE AA 01 01 02. Rows are packed separately because
// planes() stores a byte count for each.
inline std::string packBitsRow(const uint8_t *row, size_t width) {
    std::string out;
    size_t i = 0;
    while (i < width) {
        size_t run = 1;
        // A run stops at 128, whose header is -127. The header -128 is a no-op in PackBits and
        // must not be produced.
        while (i + run < width && run < 128 && row[i + run] == row[i])
            ++run;
        if (run >= 3) {
            out += char(int8_t(1 - int(run)));
            out += char(row[i]);
            i += run;
            continue;
        }
        size_t literal = 0;
        while (i + literal < width && literal < 128) {
            // A literal ends where three equal bytes begin, and the next pass packs those as a
            // run. A pair stays in the literal. Since no run of three starts at i here, the
            // literal takes at least one byte and the outer loop advances.
            if (i + literal + 2 < width && row[i + literal] == row[i + literal + 1] &&
                row[i + literal] == row[i + literal + 2])
                break;
            ++literal;
        }
        out += char(literal - 1);
        out.append(reinterpret_cast<const char *>(row + i), literal);
        i += literal;
    }
    return out;
}

// Planes of channel c (0 ... 3: R, G, B, A; greyscale takes R as grey) of an RGBA image.
inline std::vector<uint8_t> plane(const std::vector<uint8_t> &rgba, size_t pixels, int c) {
    std::vector<uint8_t> out(pixels);
    for (size_t i = 0; i < pixels; ++i)
        out[i] = rgba[i * 4 + size_t(c)];
    return out;
}

// Row counts (when packed) and data of planes of width x height.
inline std::string planes(const std::vector<std::vector<uint8_t>> &all, size_t width, size_t height,
                          bool packed, bool compressionFirst) {
    std::string out;
    // The compression word covers all the planes passed in. Layer channels are passed one at a
    // time and get a word each, while the merged image has one word for all its channels.
    if (compressionFirst) put(out, packed ? 1 : 0, 2);
    if (!packed) {
        for (const auto &p : all)
            out.append(reinterpret_cast<const char *>(p.data()), p.size());
        return out;
    }
    // The counts of all rows of all planes come before any packed data, so the data is gathered
    // apart and appended last.
    std::string data;
    for (const auto &p : all)
        for (size_t y = 0; y < height; ++y) {
            const std::string row = packBitsRow(p.data() + y * width, width);
            put(out, row.size(), 2);
            data += row;
        }
    return out + data;
}

// Expects valid UTF-8. The lead byte gives the sequence length and the top bits, and each further
// byte adds six: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
inline std::u16string utf16(const std::string &utf8) {
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        const uint8_t c = uint8_t(utf8[i]);
        uint32_t code = c;
        size_t n = 1;
        if (c >= 0xF0)
            code = c & 0x07, n = 4;
        else if (c >= 0xE0)
            code = c & 0x0F, n = 3;
        else if (c >= 0xC0)
            code = c & 0x1F, n = 2;
        // The size check keeps a sequence cut off at the end from reading past the string.
        for (size_t k = 1; k < n && i + k < utf8.size(); ++k)
            code = (code << 6) | (uint8_t(utf8[i + k]) & 0x3F);
        i += n;
        if (code >= 0x10000) {
            // Code points above 0xFFFF become a surrogate pair: 0x1F600 leaves 0xF600, which gives
            // D83D and DE00.
            code -= 0x10000;
            out += char16_t(0xD800 + (code >> 10));
            out += char16_t(0xDC00 + (code & 0x3FF));
        } else {
            out += char16_t(code);
        }
    }
    return out;
}

} // namespace psdwriter

// Builds the file in order: header, two empty sections, layer section, merged image. Each length
// stands before its content, so nested parts are built in strings of their own and measured before
// they are appended.
inline std::string writePSD(const PSDTestDocument &doc) {
    using namespace psdwriter;
    const bool grey = doc.mode == 1;
    std::string out = "8BPS";
    put(out, doc.version, 2);
    put(out, 0, 6);
    put(out, doc.mergedChannels, 2);
    put(out, uint32_t(doc.height), 4);
    put(out, uint32_t(doc.width), 4);
    put(out, doc.depth, 2);
    put(out, doc.mode, 2);
    put(out, 0, 4); // colour mode data
    put(out, 0, 4); // image resources

    std::string layerInfo;
    if (!doc.layers.empty()) {
        put(layerInfo, uint16_t(int16_t(doc.layers.size())), 2);
        // All layer records come before all pixel data, so channel data waits here, in layer
        // order, until the records are done.
        std::vector<std::string> channelData;
        for (const PSDTestLayer &layer : doc.layers) {
            const size_t pixels = size_t(layer.width) * size_t(layer.height);
            // Channel -1 is the transparency and is taken from plane 3, alpha. The other ids match
            // the plane numbers, and greyscale takes red as channel 0.
            const std::vector<int> ids = grey ? std::vector<int>{-1, 0} : std::vector<int>{-1, 0, 1, 2};
            std::string record;
            put(record, uint32_t(layer.top), 4);
            put(record, uint32_t(layer.left), 4);
            // Bottom and right are the edges just past the last pixel: top -5 with height 20 gives
            // 15.
            put(record, uint32_t(layer.top + layer.height), 4);
            put(record, uint32_t(layer.left + layer.width), 4);
            put(record, ids.size(), 2);
            std::string data;
            for (int id : ids) {
                const std::string channel =
                    planes({plane(layer.rgba, pixels, id < 0 ? 3 : id)}, size_t(layer.width),
                           size_t(layer.height), layer.packBits, true);
                put(record, uint16_t(int16_t(id)), 2);
                // The length includes the two-byte compression word that planes() puts in front of
                // the data.
                put(record, channel.size(), 4);
                data += channel;
            }
            channelData.push_back(data);
            record += "8BIMnorm";
            record += char(layer.opacity);
            record += char(0);
            record += char(layer.flags);
            record += char(0);
            std::string extra;
            put(extra, 0, 4); // no mask
            put(extra, 0, 4); // no blending ranges
            // The length byte limits this name to 255 bytes, while the 'luni' block carries it
            // whole. The padding counts the length byte too: "abc" fills 4 bytes, "abcd" takes 5
            // and is padded to 8.
            std::string pascal(1, char(std::min<size_t>(layer.name.size(), 255)));
            pascal += layer.name.substr(0, 255);
            while (pascal.size() % 4)
                pascal += char(0);
            extra += pascal;
            if (layer.unicodeName) {
                const std::u16string name = utf16(layer.name);
                std::string block;
                // Counts UTF-16 units, so a character written as a surrogate pair counts as two.
                put(block, name.size(), 4);
                for (char16_t c : name)
                    put(block, c, 2);
                if (block.size() % 2) block += char(0);
                extra += "8BIMluni";
                put(extra, block.size(), 4);
                extra += block;
            }
            put(record, extra.size(), 4);
            layerInfo += record + extra;
        }
        for (const std::string &data : channelData)
            layerInfo += data;
        // The padding must come before the length is written below, because that length includes
        // it.
        if (layerInfo.size() % 2) layerInfo += char(0);
    }
    std::string layerAndMask;
    if (doc.writeLayerSection) {
        put(layerAndMask, layerInfo.size(), 4);
        layerAndMask += layerInfo;
        put(layerAndMask, 0, 4); // no global layer mask
    }
    put(out, layerAndMask.size(), 4);
    out += layerAndMask;

    const size_t pixels = size_t(doc.width) * size_t(doc.height);
    const std::vector<uint8_t> mergedRGBA =
        doc.mergedRGBA.empty() ? std::vector<uint8_t>(pixels * 4, 0) : doc.mergedRGBA;
    std::vector<std::vector<uint8_t>> merged;
    const int colourChannels = grey ? 1 : 3;
    // Channels past the colour ones take alpha: four channels in RGB give R, G, B, A, and two in
    // greyscale give red and alpha.
    for (int c = 0; c < doc.mergedChannels; ++c)
        merged.push_back(c < colourChannels ? plane(mergedRGBA, pixels, c) : plane(mergedRGBA, pixels, 3));
    out += planes(merged, size_t(doc.width), size_t(doc.height), doc.mergedPackBits, true);
    return out;
}

} // namespace zuv::test
