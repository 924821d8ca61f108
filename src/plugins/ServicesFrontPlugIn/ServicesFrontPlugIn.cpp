// The "ServicesFrontPlugIn" bundle: functions of the core services as
// plug-in selectors, one thin function per selector. It holds no state;
// text results are managed memory of the instance that answered.
#include "plugins/ServicesFrontPlugIn/ServicesFrontPlugIn.h"

#include "core/cs/ZUVCSCodec.h"
#include "core/cs/ZUVCSString.h"
#include "core/cs/ZUVCSTimecode.h"
#include "core/cs/ZUVCSVideoFormat.h"
#include "core/plugin/ZUVPlugInEngineMemory.h"
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

#include <string>
#include <type_traits>

using namespace zuv::plugin;

namespace {

// The high bit alone marks a failure, so a positive nonzero status still counts as a result in
// managedText and addDuration. Code that tests a status for nonzero, or against ZUVPLUGIN_NOERR,
// stops on a positive one too.
bool isFailure(ZUVErr status) { return (status & 0x80000000u) != 0; }

// A zeroed managed block of size bytes in the result slot, filled by fill;
// when the fill fails the block is freed and the slot stays null.
template <typename Fill>
ZUVErr managedText(ZUVPlugInEntry *entry, ZUVPlugInParams *params, uint32_t slot, uint32_t size, Fill fill) {
    // The slot is nulled before anything can fail, since whatever the caller left there could
    // otherwise be taken for a block to free.
    writeParam<char *>(params, slot, nullptr);
    void *memory = nullptr;
    if (ZUVErr err = ZUVPlugInEnginePrv_memZalloc(entry, size, &memory, __FILE__, __LINE__)) return err;
    auto *text = static_cast<char *>(memory);
    const ZUVErr err = fill(text);
    // Only a real failure gives the block back. With a positive status the text is still handed
    // out and the status passed on, so a caller may get both a nonzero status and a block to free.
    if (isFailure(err)) {
        ZUVPlugInEngine_memFree(entry, text);
        return err;
    }
    writeParam(params, slot, text);
    return err;
}

// A managed copy of the text with two zero bytes after it; an empty text is
// ZUVPLUGIN_INVALID_CHARS_ERR with a null slot.
ZUVErr managedCopy(ZUVPlugInEntry *entry, ZUVPlugInParams *params, uint32_t slot, const std::string &text) {
    writeParam<char *>(params, slot, nullptr);
    if (text.empty()) return ZUVPLUGIN_INVALID_CHARS_ERR;
    // The two extra bytes must fit the 32-bit size. Without this check a text near 4 GB would wrap
    // to a tiny block that memcpy then overruns.
    if (text.size() > UINT32_MAX - 2) return ZUVPLUGIN_MEMALLOC_ERR;
    // The block comes zeroed, so only the characters are copied and the terminators are already
    // there. For "c.mov" that is 5 characters in a block of 7 bytes.
    return managedText(entry, params, slot, uint32_t(text.size() + 2), [&](char *out) {
        std::memcpy(out, text.data(), text.size());
        return ZUVPLUGIN_NOERR;
    });
}

// A platform string of the UTF-8 text (the caller releases it).
ZUVErr stringOf(const char *text, ZUVStringRef *outString) {
    if (!text) return ZUVPLUGIN_PARAM_ERR;
    // Also serves as the UTF-8 check for paths and URIs: text that is not valid UTF-8 yields a
    // status instead of a string, ZUVPLUGIN_MEMALLOC_ERR in the test with a 0xFF byte.
    return zuvCSString_createCFStringWithEncoding(text, -1, outString, ZUVStringEncodingUTF8);
}

// RFC 3986: the unreserved and the reserved characters stay, every other
// byte of the UTF-8 text becomes %XX.
bool staysInURI(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    // The percent sign is not in the list, so text that is already encoded is encoded again: "%20"
    // becomes "%2520". The loop ends at the terminator, so a zero byte is not kept.
    for (const char *kept = "-._~:/?#[]@!$&'()*+,;="; *kept; ++kept)
        if (c == static_cast<unsigned char>(*kept)) return true;
    return false;
}

// Works byte by byte, so a character of several UTF-8 bytes becomes several escapes: the two bytes
// C3 A9 give "%C3%A9", while "a b" gives "a%20b".
std::string percentEncoded(const std::string &text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // The bytes must be unsigned. With a signed char, C3 would be negative and c >> 4 would index
    // before the start of hex.
    for (unsigned char c : text) {
        if (staysInURI(c)) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

// ---- blocks forwarded to one function --------------------------------------------------------
// A block of an input and an output: function(input, &output). The output
// slot keeps what the caller put there when the function fails; a text input
// must be given.
template <typename In, typename Out, ZUVErr (*Function)(In, Out *)>
ZUVErr inputToOutput(ZUVPlugInEntry *, ZUVPlugInParams *params) {
    // The input sits at offset 0 and the output right behind it at sizeof(In), with no padding.
    // That matches the packed records, for example a text pointer at 0 and its result at 8, and
    // breaks if In or Out differs in width from the record's field.
    const In in = readParam<In>(params, 0);
    if constexpr (std::is_pointer_v<In>) {
        if (!in) return ZUVPLUGIN_PARAM_ERR;
    }
    // The old slot value is loaded first because the write below happens whatever the status. A
    // function that fails without touching out then writes back what was there, such as the -7 the
    // tests place in the slot.
    Out out = readParam<Out>(params, sizeof(In));
    const ZUVErr err = Function(in, &out);
    writeParam(params, sizeof(In), out);
    return err;
}

// A block of one output: function(&output).
template <typename Out, ZUVErr (*Function)(Out *)> ZUVErr output(ZUVPlugInEntry *, ZUVPlugInParams *params) {
    Out out = readParam<Out>(params, 0);
    const ZUVErr err = Function(&out);
    writeParam(params, 0, out);
    return err;
}

// A block of one input: function(input).
template <typename In, ZUVErr (*Function)(In)> ZUVErr input(ZUVPlugInEntry *, ZUVPlugInParams *params) {
    // Nothing is written back; the status is the whole answer. Both routes that use this set the
    // timecode frame rate, which later timecode calls of the whole process then work with.
    return Function(readParam<In>(params, 0));
}

// One handler per property getter, chosen at compile time, with the format code at 0 and the value
// at 4. This needs ZUVCSVideoFormat to stay four bytes wide, like m_videoFormat in
// ServicesFrontFormatValueParams.
template <ZUVErr (*Get)(ZUVCSVideoFormat, int32_t *)>
constexpr auto formatValue = inputToOutput<ZUVCSVideoFormat, int32_t, Get>;

// ---- video formats -----------------------------------------------------------------------

ZUVErr formatName(ZUVPlugInEntry *, ZUVPlugInParams *params) {
    const auto p = readParam<ServicesFrontNameParams>(params, 0);
    if (!p.m_buffer) return ZUVPLUGIN_PARAM_ERR;
    const char *name = nullptr;
    if (ZUVErr err = zuvCSVideoFormat_getName(p.m_videoFormat, &name)) return err;
    // The text goes to memory the caller owns, so unlike the managed results there is nothing to
    // free. A buffer too small for the name gives an error status and, as the tests check, is not
    // written.
    return zuvCSString_copy(p.m_buffer, name, p.m_bufferSize);
}

// Finds a format code from six properties. format starts as the value already in the record, so a
// failed match that leaves it alone hands the same code back; the whole record is then written,
// its inputs unchanged.
ZUVErr matchFormat(ZUVPlugInEntry *, ZUVPlugInParams *params) {
    auto p = readParam<ServicesFrontMatchParams>(params, 0);
    ZUVCSVideoFormat format = p.m_videoFormat;
    const ZUVErr err = zuvCSVideoFormat_matchFormat(p.m_nativeWidth, p.m_nativeHeight, p.m_displayWidth,
                                                    p.m_displayHeight, p.m_frameRate, p.m_pixelFormat, &format);
    p.m_videoFormat = format;
    writeParam(params, 0, p);
    return err;
}

// ---- timecodes and durations ------------------------------------------------------------------

// The text comes first in the block, the timecode second.
ZUVErr initWithString(const char *text, ZUVCSTimecodeValue *tc) { return zuvCSTimecode_initWithString(tc, text); }

// The result pointer goes to offset 8, behind the timecode. A timecode the core rejects makes
// managedText free its block, so the caller sees the status and a null text.
ZUVErr timecodeToString(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    const ZUVCSTimecodeValue tc = readParam<ServicesFrontTimecodeToStringParams>(params, 0).m_timecode;
    return managedText(entry, params, offsetof(ServicesFrontTimecodeToStringParams, m_timecodeString),
                       kServicesFrontTimecodeTextSize, [&](char *text) {
                           return zuvCSTimecode_timecodeToString(&tc, text, kServicesFrontTimecodeTextSize);
                       });
}

// Turns the frame count into a timecode value first, because the core adds two timecodes. At 25
// frames per second, 255 (00:00:10:05) plus 45 frames gives 300 (00:00:12:00).
ZUVErr addDuration(ZUVPlugInEntry *, ZUVPlugInParams *params) {
    auto p = readParam<ServicesFrontAddDurationParams>(params, 0);
    // Working on copies keeps the caller's timecode intact if either step fails, since the record
    // is written only at the end.
    ZUVCSTimecodeValue tc = p.m_timecode, duration = 0;
    ZUVErr err = zuvCSTimecode_initWithDuration(&duration, p.m_duration);
    if (!isFailure(err)) err = zuvCSTimecode_addTimecode(&tc, &duration);
    if (isFailure(err)) return err;
    p.m_timecode = tc;
    writeParam(params, 0, p);
    // A positive status from the addition is dropped here: the caller sees 0 or a failure.
    return ZUVPLUGIN_NOERR;
}

// Formats a count of frames with the same function as timecodes, after converting it. The text
// depends on the current timecode frame rate: 1528 frames at 25 per second are 61 seconds and 3
// frames, "00:01:01:03".
ZUVErr durationToString(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    const uint32_t frames = readParam<ServicesFrontDurationToStringParams>(params, 0).m_duration;
    return managedText(entry, params, offsetof(ServicesFrontDurationToStringParams, m_durationString),
                       kServicesFrontTimecodeTextSize, [&](char *text) {
                           ZUVCSTimecodeValue duration = 0;
                           ZUVErr err = zuvCSTimecode_initWithDuration(&duration, frames);
                           if (isFailure(err)) return err;
                           return zuvCSTimecode_timecodeToString(&duration, text, kServicesFrontTimecodeTextSize);
                       });
}

// ---- codecs, identifiers, paths, URIs ------------------------------------------------------------

// The name is cut to its first eight bytes and always terminated.
ZUVErr fourCCToCodec(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    const uint32_t code = readParam<ServicesFrontFourCCToCodecParams>(params, 0).m_fourCC;
    return managedText(entry, params, offsetof(ServicesFrontFourCCToCodecParams, m_codec),
                       kServicesFrontCodecNameLength + 1, [&](char *text) {
                           // The block holds nine bytes but the core is told of eight, so the
                           // ninth stays zero even when the name fills the rest. "ProRes 422"
                           // comes back as "ProRes 4".
                           return zuvCSCodec_getStringFromFourCC(code, text, kServicesFrontCodecNameLength);
                       });
}

// The record has no input, so the result slot is at 0. Passing one byte less than the block keeps
// the last byte zero; the tests expect 36 characters, which fit the 39 offered.
ZUVErr createUIDString(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    return managedText(entry, params, 0, kServicesFrontUIDTextSize,
                       [](char *text) { return zuvCSString_createUIDCString(text, kServicesFrontUIDTextSize - 1); });
}

// Goes through two string objects, one for the path and one for its last part, and returns the
// latter as managed text: "/a/b/c.mov" gives "c.mov" and "/a/b/" gives "b". An empty component
// ends in ZUVPLUGIN_INVALID_CHARS_ERR from managedCopy.
ZUVErr lastPathComponent(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    const uint32_t slot = offsetof(ServicesFrontPathParams, m_lastPathComponent);
    writeParam<char *>(params, slot, nullptr);
    // Both start as null so that the two releases below can run on every path without a branch per
    // failure.
    ZUVStringRef path = nullptr, last = nullptr;
    ZUVErr err = stringOf(readParam<ServicesFrontPathParams>(params, 0).m_path, &path);
    if (err == ZUVPLUGIN_NOERR) err = zuvCSString_getCFStringLastPathComponent(path, &last);
    // The characters are copied out before the strings are released, so the result no longer
    // depends on them.
    const std::string component = err == ZUVPLUGIN_NOERR ? ZUVStringGetUTF8(last) : "";
    ZUVStringRelease(last);
    ZUVStringRelease(path);
    // The earlier status wins. Without this test a null path would reach managedCopy as empty text
    // and be reported as ZUVPLUGIN_INVALID_CHARS_ERR.
    return err == ZUVPLUGIN_NOERR ? managedCopy(entry, params, slot, component) : err;
}

// The detour through a string object means that invalid UTF-8 fails instead of being escaped byte
// by byte. Empty text passes that step and is turned down by managedCopy.
ZUVErr encodeURI(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    const uint32_t slot = offsetof(ServicesFrontURIParams, m_encodedURI);
    writeParam<char *>(params, slot, nullptr);
    ZUVStringRef uri = nullptr;
    if (ZUVErr err = stringOf(readParam<ServicesFrontURIParams>(params, 0).m_URI, &uri)) return err;
    const std::string encoded = percentEncoded(ZUVStringGetUTF8(uri));
    ZUVStringRelease(uri);
    return managedCopy(entry, params, slot, encoded);
}

// Pairs each selector of this plug-in with its handler. A selector needs an entry here, a
// parameter list, a row in ZUVPlugIn_selectors and a record in the header, and all four must
// agree: the template arguments fix the offsets read and written, while the lists tell the engine
// what to copy. The compiler does not check one against the other.
const Route kRoutes[] = {
    {kServicesFrontGetNativeWidth, formatValue<zuvCSVideoFormat_getNativeWidth>},
    {kServicesFrontGetNativeHeight, formatValue<zuvCSVideoFormat_getNativeHeight>},
    {kServicesFrontGetFrameAspectRatio, formatValue<zuvCSVideoFormat_getFrameAspectRatio>},
    {kServicesFrontGetPixelAspectRatio, formatValue<zuvCSVideoFormat_getPixelAspectRatio>},
    {kServicesFrontGetFrameRate, formatValue<zuvCSVideoFormat_getFrameRate>},
    {kServicesFrontGetInterlaceMode, formatValue<zuvCSVideoFormat_getInterlaceMode>},
    {kServicesFrontGetPixelFormat, formatValue<zuvCSVideoFormat_getPixelFormat>},
    {kServicesFrontGetDisplayWidth, formatValue<zuvCSVideoFormat_getDisplayWidth>},
    {kServicesFrontGetDisplayHeight, formatValue<zuvCSVideoFormat_getDisplayHeight>},
    {kServicesFrontGetName, formatName},
    {kServicesFrontGetFormatForName, inputToOutput<const char *, ZUVCSVideoFormat, zuvCSVideoFormat_getFormatForName>},
    {kServicesFrontMatchFormat, matchFormat},
    {kServicesFrontTimecodeSetFrameRate, input<ZUVCSFrameRateIndex, zuvCSTimecode_setFrameRate>},
    {kServicesFrontTimecodeSetFrameRateForVideoFormat,
     input<ZUVCSVideoFormat, zuvCSTimecode_setFrameRateForVideoFormat>},
    {kServicesFrontTimecodeGetFramesPerSecond, output<uint32_t, zuvCSTimecode_getFramesPerSecond>},
    {kServicesFrontTimecodeGetRealFramesPerSecond, output<double, zuvCSTimecode_getRealFramesPerSecond>},
    {kServicesFrontIntegerToFrameRate, inputToOutput<int32_t, int32_t, zuvCSVideoFormat_integerToFrameRate>},
    {kServicesFrontFloatToFrameRate, inputToOutput<float, int32_t, zuvCSVideoFormat_floatToFrameRate>},
    {kServicesFrontFrameRateToFloat, inputToOutput<int32_t, float, zuvCSVideoFormat_frameRateToFloat>},
    {kServicesFrontMillisecondsToDuration,
     inputToOutput<uint64_t, uint32_t, zuvCSTimecode_convertMillisecondsToDuration>},
    {kServicesFrontTimecodeFromString, inputToOutput<const char *, ZUVCSTimecodeValue, initWithString>},
    {kServicesFrontTimecodeToString, timecodeToString},
    {kServicesFrontTimecodeAddDuration, addDuration},
    {kServicesFrontDurationToString, durationToString},
    {kServicesFrontCodecToFourCC, inputToOutput<const char *, uint32_t, zuvCSCodec_getFourCCFromString>},
    {kServicesFrontFourCCToCodec, fourCCToCodec},
    {kServicesFrontCreateUIDString, createUIDString},
    {kServicesFrontGetLastPathComponent, lastPathComponent},
    {kServicesFrontEncodeURI, encodeURI},
};

// ---- the selector table ------------------------------------------------------------------------
// Every row lists the parameters the plug-in reads and writes, with their
// directions, so that the block the engine copies for a queued call holds them all.

constexpr uint32_t kIn = 0, kOut = 1, kInOut = 2, kHandedOver = 3;

// Packs the four letters into the parameter's code and leaves the last argument of the descriptor
// null. The size is written out by hand, so it must follow the width of the record's field.
#define PARAM(a, b, c, d, name, type, size, direction) \
    ZUVPLUGIN_PARAM(ZUV_FOURCC(a, b, c, d), name, type, size, direction, nullptr)
#define VIDEO_FORMAT(direction) PARAM('v', 'f', 'm', 't', "m_videoFormat", kZUVPlugInVarVideoFormat, 4, direction)
// Defines a whole list with two entries, 4 + 4 bytes, to fill the 8 bytes of
// ServicesFrontFormatValueParams. The semicolon is part of the macro, so its uses have none.
#define FORMAT_VALUE_PARAMS(list, a, b, c, d, name)                                                                  \
    ZUVPlugInParamDesc list[] = {VIDEO_FORMAT(kIn), PARAM(a, b, c, d, name, kZUVPlugInVarInt32, 4, kOut),           \
                                 ZUVPLUGIN_PARAMS_END};

FORMAT_VALUE_PARAMS(nativeWidthParams, 'n', 'w', 'i', 'd', "m_nativeWidth")
FORMAT_VALUE_PARAMS(nativeHeightParams, 'n', 'h', 'e', 'i', "m_nativeHeight")
FORMAT_VALUE_PARAMS(frameAspectParams, 'f', 'a', 's', 'p', "m_frameAspectRatio")
FORMAT_VALUE_PARAMS(pixelAspectParams, 'p', 'a', 's', 'p', "m_pixelAspectRatio")
FORMAT_VALUE_PARAMS(frameRateParams, 'f', 'r', 'a', 't', "m_frameRate")
FORMAT_VALUE_PARAMS(interlaceParams, 'i', 'n', 't', 'l', "m_interlaceMode")
FORMAT_VALUE_PARAMS(pixelFormatParams, 'p', 'i', 'x', 'f', "m_pixelFormat")
FORMAT_VALUE_PARAMS(displayWidthParams, 'd', 'w', 'i', 'd', "m_displayWidth")
FORMAT_VALUE_PARAMS(displayHeightParams, 'd', 'h', 'e', 'i', "m_displayHeight")

ZUVPlugInParamDesc nameParams[] = {
    VIDEO_FORMAT(kIn),
    PARAM('b', 'u', 'f', 'f', "m_buffer", kZUVPlugInVarPointer, 8, kIn),
    PARAM('b', 's', 'i', 'z', "m_bufferSize", kZUVPlugInVarInt32, 4, kIn),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc formatForNameParams[] = {
    PARAM('n', 'a', 'm', 'e', "m_name", kZUVPlugInVarString, 8, kIn),
    VIDEO_FORMAT(kOut),
    ZUVPLUGIN_PARAMS_END,
};
// The entries follow the order of the record's fields: seven of 4 bytes make the 28 of
// ServicesFrontMatchParams. A field added to the record needs an entry here as well.
ZUVPlugInParamDesc matchParams[] = {
    PARAM('n', 'w', 'i', 'd', "m_nativeWidth", kZUVPlugInVarInt32, 4, kIn),
    PARAM('n', 'h', 'e', 'i', "m_nativeHeight", kZUVPlugInVarInt32, 4, kIn),
    PARAM('d', 'w', 'i', 'd', "m_displayWidth", kZUVPlugInVarInt32, 4, kIn),
    PARAM('d', 'h', 'e', 'i', "m_displayHeight", kZUVPlugInVarInt32, 4, kIn),
    PARAM('f', 'r', 'a', 't', "m_frameRate", kZUVPlugInVarInt32, 4, kIn),
    PARAM('p', 'i', 'x', 'f', "m_pixelFormat", kZUVPlugInVarInt32, 4, kIn),
    VIDEO_FORMAT(kOut),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc setFrameRateParams[] = {
    PARAM('f', 'r', 'a', 't', "m_frameRate", kZUVPlugInVarInt32, 4, kIn),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc setFrameRateForFormatParams[] = {VIDEO_FORMAT(kIn), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc framesPerSecondParams[] = {
    PARAM('f', 'p', 's', ' ', "m_framesPerSecond", kZUVPlugInVarInt32, 4, kOut),
    ZUVPLUGIN_PARAMS_END,
};
// Shares code and name with the list above, but this is an 8-byte double and that one a 4-byte
// integer, so the two cannot be swapped.
ZUVPlugInParamDesc realFramesPerSecondParams[] = {
    PARAM('f', 'p', 's', ' ', "m_framesPerSecond", kZUVPlugInVarDouble, 8, kOut),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc integerToFrameRateParams[] = {
    PARAM('f', 'p', 's', ' ', "m_framesPerSecond", kZUVPlugInVarInt32, 4, kIn),
    PARAM('f', 'r', 'a', 't', "m_frameRate", kZUVPlugInVarInt32, 4, kOut),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc floatToFrameRateParams[] = {
    PARAM('f', 'p', 's', ' ', "m_framesPerSecond", kZUVPlugInVarFloat, 4, kIn),
    PARAM('f', 'r', 'a', 't', "m_frameRate", kZUVPlugInVarInt32, 4, kOut),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc frameRateToFloatParams[] = {
    PARAM('f', 'r', 'a', 't', "m_frameRate", kZUVPlugInVarInt32, 4, kIn),
    PARAM('f', 'p', 's', ' ', "m_framesPerSecond", kZUVPlugInVarFloat, 4, kOut),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc millisecondsParams[] = {
    PARAM('m', 's', 'e', 'c', "m_milliseconds", kZUVPlugInVarInt64, 8, kIn),
    PARAM('d', 'u', 'r', 'a', "m_duration", kZUVPlugInVarInt32, 4, kOut),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc timecodeFromStringParams[] = {
    PARAM('t', 'c', 's', 't', "m_timecodeString", kZUVPlugInVarString, 8, kIn),
    PARAM('t', 'c', 'o', 'd', "m_timecode", kZUVPlugInVarTimecode, 8, kOut),
    ZUVPLUGIN_PARAMS_END,
};
// The text slot is marked kHandedOver rather than kOut, as in the other lists with managed text:
// the pointer leads to a block that passes to the caller, who must free it on the instance.
ZUVPlugInParamDesc timecodeToStringParams[] = {
    PARAM('t', 'c', 'o', 'd', "m_timecode", kZUVPlugInVarTimecode, 8, kIn),
    PARAM('t', 'c', 's', 't', "m_timecodeString", kZUVPlugInVarString, 8, kHandedOver),
    ZUVPLUGIN_PARAMS_END,
};
// The only list with kInOut: the timecode is read and then overwritten with the sum, so a queued
// copy has to carry it both ways.
ZUVPlugInParamDesc addDurationParams[] = {
    PARAM('t', 'c', 'o', 'd', "m_timecode", kZUVPlugInVarTimecode, 8, kInOut),
    PARAM('d', 'u', 'r', 'a', "m_duration", kZUVPlugInVarInt32, 4, kIn),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc durationToStringParams[] = {
    PARAM('d', 'u', 'r', 'a', "m_duration", kZUVPlugInVarInt32, 4, kIn),
    PARAM('d', 's', 't', 'r', "m_durationString", kZUVPlugInVarString, 8, kHandedOver),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc codecToFourCCParams[] = {
    PARAM('c', 'o', 'd', 'c', "m_codec", kZUVPlugInVarString, 8, kIn),
    PARAM('4', 'c', 'c', ' ', "m_fourCC", kZUVPlugInVarFourCC, 4, kOut),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc fourCCToCodecParams[] = {
    PARAM('4', 'c', 'c', ' ', "m_fourCC", kZUVPlugInVarFourCC, 4, kIn),
    PARAM('c', 'o', 'd', 'c', "m_codec", kZUVPlugInVarString, 8, kHandedOver),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc uidParams[] = {
    PARAM('u', 'i', 'd', ' ', "m_uniqueID", kZUVPlugInVarString, 8, kHandedOver),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc pathParams[] = {
    PARAM('p', 'a', 't', 'h', "m_path", kZUVPlugInVarString, 8, kIn),
    PARAM('l', 'a', 's', 't', "m_lastPathComponent", kZUVPlugInVarString, 8, kHandedOver),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc uriParams[] = {
    PARAM('u', 'r', 'i', ' ', "m_URI", kZUVPlugInVarString, 8, kIn),
    PARAM('e', 'u', 'r', 'i', "m_encodedURI", kZUVPlugInVarString, 8, kHandedOver),
    ZUVPLUGIN_PARAMS_END,
};

} // namespace

extern "C" {

// Exported under its C name, as are the table and the dispatch function below. The tests compare
// the name, the codes and the identifier, so a change here has to be made there too.
ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('C', 'O', 'R', 'E'),
    ZUV_FOURCC('C', 'O', 'R', 'E'),
    0,
    0,
    0,
    {0x21, 0xFB, 0x72, 0x9A, 0x7C, 0x0F, 0x48, 0x7B, 0xBD, 0xC7, 0x6B, 0x9B, 0xE5, 0x30, 0xD8, 0xBF},
    "ServicesFrontPlugIn",
    nullptr,
    nullptr,
};

// The record type goes along with the parameter list so that the row carries the record's size;
// the tests hold that size against the sum of the list.
#define ROW(selector, name, params, record) ZUVPLUGIN_ROW(selector, name, params, record, nullptr)
// Has to name the same selectors as kRoutes, apart from the standard ones, which come from the
// macro and have no route there.
ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ROW(kServicesFrontGetNativeWidth, "videoFormatGetNativeWidth", nativeWidthParams,
        ServicesFrontFormatValueParams),
    ROW(kServicesFrontGetNativeHeight, "videoFormatGetNativeHeight", nativeHeightParams,
        ServicesFrontFormatValueParams),
    ROW(kServicesFrontGetFrameAspectRatio, "videoFormatGetFrameAspectRatio", frameAspectParams,
        ServicesFrontFormatValueParams),
    ROW(kServicesFrontGetPixelAspectRatio, "videoFormatGetPixelAspectRatio", pixelAspectParams,
        ServicesFrontFormatValueParams),
    ROW(kServicesFrontGetFrameRate, "videoFormatGetFrameRate", frameRateParams,
        ServicesFrontFormatValueParams),
    ROW(kServicesFrontGetInterlaceMode, "videoFormatGetInterlaceMode", interlaceParams,
        ServicesFrontFormatValueParams),
    ROW(kServicesFrontGetPixelFormat, "videoFormatGetPixelFormat", pixelFormatParams,
        ServicesFrontFormatValueParams),
    ROW(kServicesFrontGetDisplayWidth, "videoFormatGetDisplayWidth", displayWidthParams,
        ServicesFrontFormatValueParams),
    ROW(kServicesFrontGetDisplayHeight, "videoFormatGetDisplayHeight", displayHeightParams,
        ServicesFrontFormatValueParams),
    ROW(kServicesFrontGetName, "videoFormatGetName", nameParams, ServicesFrontNameParams),
    ROW(kServicesFrontGetFormatForName, "videoFormatGetFormatForName", formatForNameParams,
        ServicesFrontFormatForNameParams),
    ROW(kServicesFrontMatchFormat, "videoFormatMatchFormat", matchParams, ServicesFrontMatchParams),
    ROW(kServicesFrontTimecodeSetFrameRate, "timecodeSetFrameRate", setFrameRateParams,
        ServicesFrontFrameRateParams),
    ROW(kServicesFrontTimecodeSetFrameRateForVideoFormat, "timecodeSetFrameRateForVideoFormat",
        setFrameRateForFormatParams, ServicesFrontVideoFormatParams),
    ROW(kServicesFrontTimecodeGetFramesPerSecond, "timecodeGetFramesPerSecond", framesPerSecondParams,
        ServicesFrontFramesPerSecondParams),
    ROW(kServicesFrontTimecodeGetRealFramesPerSecond, "timecodeGetRealFramesPerSecond",
        realFramesPerSecondParams, ServicesFrontRealFramesPerSecondParams),
    ROW(kServicesFrontIntegerToFrameRate, "timecodeIntegerToFrameRate", integerToFrameRateParams,
        ServicesFrontIntegerToFrameRateParams),
    ROW(kServicesFrontFloatToFrameRate, "timecodeFloatToFrameRate", floatToFrameRateParams,
        ServicesFrontFloatToFrameRateParams),
    ROW(kServicesFrontFrameRateToFloat, "timecodeFrameRateToFloat", frameRateToFloatParams,
        ServicesFrontFrameRateToFloatParams),
    ROW(kServicesFrontMillisecondsToDuration, "timecodeConvertMillisecondsToDuration", millisecondsParams,
        ServicesFrontMillisecondsParams),
    ROW(kServicesFrontTimecodeFromString, "timecodeFromString", timecodeFromStringParams,
        ServicesFrontTimecodeFromStringParams),
    ROW(kServicesFrontTimecodeToString, "timecodeToString", timecodeToStringParams,
        ServicesFrontTimecodeToStringParams),
    ROW(kServicesFrontTimecodeAddDuration, "timecodeAddDuration", addDurationParams,
        ServicesFrontAddDurationParams),
    ROW(kServicesFrontDurationToString, "durationToString", durationToStringParams,
        ServicesFrontDurationToStringParams),
    ROW(kServicesFrontCodecToFourCC, "codecToFourCC", codecToFourCCParams, ServicesFrontCodecToFourCCParams),
    ROW(kServicesFrontFourCCToCodec, "fourCCToCodec", fourCCToCodecParams, ServicesFrontFourCCToCodecParams),
    ROW(kServicesFrontCreateUIDString, "createUIDString", uidParams, ServicesFrontUIDParams),
    ROW(kServicesFrontGetLastPathComponent, "getLastPathComponent", pathParams, ServicesFrontPathParams),
    ROW(kServicesFrontEncodeURI, "encodeURI", uriParams, ServicesFrontURIParams),
    ZUVPLUGIN_SELECTORS_END,
};

// Entry point for all selectors: hands the call to dispatch together with the route table. Nothing
// is kept between calls here; what outlasts a call is the core's timecode frame rate and the
// blocks handed to the caller.
ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, entry, selector, params);
}

} // extern "C"
