/*
 * Looks up video codecs in one constant table, by exact name or by four-character code, and works
 * out how many bytes a frame needs at a given height. The public functions share the two find
 * helpers, and zuvCSCodec_getDescription combines them: name to code, then code to table text and
 * frame size. Nothing is changed at run time, so calls need no order.
 */
#include "core/cs/ZUVCSCodec.h"

#include <cstring>

namespace {
// Packs the first character into the highest byte, so "dvc " becomes 0x64766320. The array of 5 is
// four characters and the terminator, so a code of another length does not compile. The uint8_t
// casts keep a negative char from spilling into the higher bytes.
constexpr uint32_t fourCC(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

// One table row. Where sizedByHeight is false the four sizes are equal, and the first one serves
// every other height.
struct Codec {
    const char *name;
    uint32_t fourCC;
    // Bytes per frame at 480/486, 576, 720 and 1080 lines.
    uint32_t sizes[4];
    // Sized only for the four heights above; the others are sized for any height.
    bool sizedByHeight;
    // Set for the Photo JPEG and ProRes rows; read by nothing here.
    bool flag;
};

// Lookups return the first match, so a new row needs a name and a code that no other row has.
// Codes are case-sensitive, and shorter ones are padded with a space.
constexpr Codec kCodecs[] = {
    {"DVCPRO 25", fourCC("dvpp"), {144000, 144000, 144000, 144000}, false, false},
    {"DV PAL", fourCC("dvcp"), {144000, 144000, 144000, 144000}, false, false},
    {"DV NTSC", fourCC("dvc "), {120000, 120000, 120000, 120000}, false, false},
    {"DVCPRO50 PAL", fourCC("dv5p"), {288000, 288000, 288000, 288000}, false, false},
    {"DVCPRO50 NTSC", fourCC("dv5n"), {240000, 240000, 240000, 240000}, false, false},
    {"IMX30 PAL", fourCC("mx3p"), {150528, 150528, 150528, 150528}, false, false},
    {"IMX30 NTSC", fourCC("mx3n"), {125440, 125440, 125440, 125440}, false, false},
    {"IMX40 PAL", fourCC("mx4p"), {200192, 200192, 200192, 200192}, false, false},
    {"IMX40 NTSC", fourCC("mx4n"), {166912, 166912, 166912, 166912}, false, false},
    {"IMX50 PAL", fourCC("mx5p"), {250368, 250368, 250368, 250368}, false, false},
    {"IMX50 NTSC", fourCC("mx5n"), {208896, 208896, 208896, 208896}, false, false},
    {"Photo JPEG", fourCC("jpeg"), {13000, 13000, 13000, 13000}, false, true},
    {"ProRes 422", fourCC("apcn"), {196608, 229376, 350000, 700000}, true, true},
    {"ProRes 422 (HQ)", fourCC("apch"), {300000, 350000, 525000, 1050000}, true, true},
    {"ProRes 422 (LT)", fourCC("apcs"), {196608, 229376, 350000, 700000}, true, true},
    {"ProRes 422 (PROXY)", fourCC("apco"), {196608, 229376, 350000, 225000}, true, true},
    {"DVCPRO HD 1080i50", fourCC("dvh5"), {576000, 576000, 576000, 576000}, false, false},
    {"DVCPRO HD 1080i60", fourCC("dvh6"), {480000, 480000, 480000, 480000}, false, false},
    {"DVCPRO HD 720p50", fourCC("dvhq"), {288000, 288000, 288000, 288000}, false, false},
    {"DVCPRO HD 720p60", fourCC("dvhp"), {240000, 240000, 240000, 240000}, false, false},
    {"Uncompressed 8-bit", fourCC("2vuy"), {699840, 829440, 1843200, 4147200}, true, false},
    {"Uncompressed 10-bit", fourCC("v210"), {933120, 1105920, 2465280, 5529600}, true, false},
    {"DNxHD", fourCC("AVdn"), {917504, 917504, 917504, 917504}, false, false},
};

const Codec *findByName(const char *name) {
    for (const Codec &codec : kCodecs)
        if (std::strcmp(codec.name, name) == 0) return &codec;
    return nullptr;
}

const Codec *findByFourCC(uint32_t code) {
    for (const Codec &codec : kCodecs)
        if (codec.fourCC == code) return &codec;
    return nullptr;
}

// The size column of a height, or -1 for a height without one.
int columnOfHeight(int32_t height) {
    switch (height) {
    case 480:
    case 486: return 0;
    case 576: return 1;
    case 720: return 2;
    case 1080: return 3;
    default: return -1;
    }
}
} // namespace

uint32_t _zuvCSCodec_getVideoSampleSize(int32_t height, uint32_t fourCC) {
    const Codec *codec = findByFourCC(fourCC);
    // Height 0 has no size even for the codecs that otherwise accept any height.
    if (!codec || height == 0) return 0;
    const int column = columnOfHeight(height);
    if (column >= 0) return codec->sizes[column];
    // At 900 lines "DV PAL" still gives 144000, while "ProRes 422" gives 0, as its size depends on
    // the height.
    return codec->sizedByHeight ? 0 : codec->sizes[0];
}

ZUVErr zuvCSCodec_getFourCCFromString(const char *name, uint32_t *outFourCC) {
    // On failure the caller's code is left as it was.
    if (!name || !outFourCC) return ZUVPLUGIN_PARAM_ERR;
    const Codec *codec = findByName(name);
    if (!codec) return ZUVPLUGIN_PARAM_ERR;
    *outFourCC = codec->fourCC;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSCodec_getStringFromFourCC(uint32_t fourCC, char *buffer, uint32_t length) {
    const Codec *codec = findByFourCC(fourCC);
    if (!codec || !buffer) return ZUVPLUGIN_PARAM_ERR;
    // The longest name in the table has 19 characters, so a buffer of 20 bytes ends every name
    // with a terminator.
    std::strncpy(buffer, codec->name, length);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSCodec_getDescription(const char *name, const ZUVCSVideoFormatDescription *format,
                                 ZUVCSCodecDescription *outDescription) {
    if (!name || !format || !outDescription) return ZUVPLUGIN_PARAM_ERR;
    uint32_t code = 0;
    const ZUVErr err = zuvCSCodec_getFourCCFromString(name, &code);
    if (ZUV_FAILED(err)) return err;
    // The code was just taken from the table, so this lookup cannot return null. The name points
    // to the table's constant text, not to the caller's string, and needs no freeing.
    outDescription->name = findByFourCC(code)->name;
    outDescription->fourCC = code;
    // May be 0 for a height without a size; the function still returns ZUVPLUGIN_NOERR, so callers
    // have to look at the value.
    outDescription->bytesPerFrame = _zuvCSCodec_getVideoSampleSize(format->height, code);
    return ZUVPLUGIN_NOERR;
}
