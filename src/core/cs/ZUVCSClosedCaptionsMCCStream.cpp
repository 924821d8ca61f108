/*
 * Reads and writes MCC caption files, in which a caption is a text line of timecode, tab and
 * ancillary-data packet, the packet in hex with single letters for frequent byte runs. For
 * reading, the header comes first: it sets m_version, which decides whether field suffixes are
 * accepted, and the shared stream helpers are then given decodeMCCLine, which leaves its result in
 * m_caption. For writing, writeHeader sets the same m_version before writeCaption depends on it.
 * Both directions use the kRuns table, so a letter stands for the same bytes either way. The
 * conversions between a caption and a CDP work on the caption's bytes in memory alone.
 */
#include "core/cs/ZUVCSClosedCaptionsStreamPrv.h"
#include "core/cs/ZUVCoreServices.h"

#include "core/cs/ZUVCSMemoryStream.h"
#include "core/cs/ZUVCSString.h"
#include "core/xpl/xplBase.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

// ---- the letters that stand for byte runs -------------------------------------------

struct Run {
    char letter;
    // Zero marks a letter without bytes (V to Y): it is accepted and adds nothing when reading,
    // and is passed over when writing.
    uint8_t length;
    // 27 bytes is the longest run, nine copies of the three-byte filler (letter O). A longer run
    // needs a larger array here.
    uint8_t bytes[27];
};

// Appends the unit repeat times, with length serving as the write index. Run evaluated at compile
// time for kRuns, so a run that overflows the array fails to build instead of corrupting memory.
constexpr Run makeRun(char letter, std::initializer_list<uint8_t> unit, int repeat) {
    Run r{letter, 0, {}};
    for (int i = 0; i < repeat; ++i)
        for (uint8_t b : unit)
            r.bytes[r.length++] = b;
    return r;
}

// The letters G to O stand for one to nine copies of this unit; K, for example, is 5 x 3 = 15
// bytes.
constexpr std::initializer_list<uint8_t> kFiller = {0xFA, 0x00, 0x00};

// In table order: on equal length the first letter wins when writing.
constexpr Run kRuns[] = {
    makeRun('G', kFiller, 1),
    makeRun('H', kFiller, 2),
    makeRun('I', kFiller, 3),
    makeRun('J', kFiller, 4),
    makeRun('K', kFiller, 5),
    makeRun('L', kFiller, 6),
    makeRun('M', kFiller, 7),
    makeRun('N', kFiller, 8),
    makeRun('O', kFiller, 9),
    makeRun('P', {0xFB, 0x80, 0x80}, 1),
    makeRun('Q', {0xFC, 0x80, 0x80}, 1),
    makeRun('R', {0xFD, 0x80, 0x80}, 1),
    makeRun('S', {0x96, 0x69}, 1),
    makeRun('T', {0x61, 0x01}, 1),
    makeRun('U', {0xE1, 0x00, 0x00}, 1),
    makeRun('V', {}, 0),
    makeRun('W', {}, 0),
    makeRun('X', {}, 0),
    makeRun('Y', {}, 0),
    makeRun('Z', {0x00}, 1),
};

const Run *runOfLetter(char c) {
    for (const Run &r : kRuns)
        if (r.letter == c) return &r;
    return nullptr;
}

const char kMCCHeader[] = "File Format=MacCaption_MCC V";
const char kTimeCodeRate[] = "Time Code Rate=";

// The notice that every generated MCC file carries.
const char kNotice[] =
    "\n"
    "///////////////////////////////////////////////////////////////////////////////////\n"
    "// MacCaption_MCC\n"
    "// Ancillary Data Packet Transfer File\n"
    "//\n"
    "// Permission to generate this format is granted provided that\n"
    "//   1. This ANC Transfer file format is used on an as-is basis and no warranty is given, and\n"
    "//   2. This entire descriptive information text is included in a generated .mcc file.\n"
    "//\n"
    "// General file format:\n"
    "//   HH:MM:SS:FF(tab)[Hexadecimal ANC data in groups of 2 characters]\n"
    "//     Hexadecimal data starts with the Ancillary Data Packet DID (Data ID defined in S291M)\n"
    "//       and concludes with the Check Sum following the User Data Words.\n"
    "//     Each time code line must contain at most one complete ancillary data packet.\n"
    "//     To transfer additional ANC Data successive lines may contain identical time code.\n"
    "//     Time Code Rate=[24, 25, 30, 30DF, 50, 60]\n"
    "//\n"
    "//   ANC data bytes may be represented by one ASCII character according to the following schema:\n"
    "//     G  FAh 00h 00h\n"
    "//     H  2 x (FAh 00h 00h)\n"
    "//     I  3 x (FAh 00h 00h)\n"
    "//     J  4 x (FAh 00h 00h)\n"
    "//     K  5 x (FAh 00h 00h)\n"
    "//     L  6 x (FAh 00h 00h)\n"
    "//     M  7 x (FAh 00h 00h)\n"
    "//     N  8 x (FAh 00h 00h)\n"
    "//     O  9 x (FAh 00h 00h)\n"
    "//     P  FBh 80h 80h\n"
    "//     Q  FCh 80h 80h\n"
    "//     R  FDh 80h 80h\n"
    "//     S  96h 69h\n"
    "//     T  61h 01h\n"
    "//     U  E1h 00h 00h\n"
    "//     Z  00h\n"
    "//\n"
    "///////////////////////////////////////////////////////////////////////////////////\n";

// Header rate names, their frame-rate indexes and the real frame rates cut to
// whole numbers; drop-frame names come before the plain names they begin with.
const struct {
    const char *name;
    // Stored in m_rate when a header is read.
    int32_t index;
    // Used only for writing, to find the name for the process-wide rate: 29.97 is cut to 29 and so
    // gives "30DF".
    int wholeFramesPerSecond;
} kRates[] = {
    {"24", ZUVCSFrameRate24, 24}, {"25", ZUVCSFrameRate25, 25}, {"30DF", ZUVCSFrameRate2997DropFrame, 29},
    {"30", ZUVCSFrameRate30, 30}, {"50", ZUVCSFrameRate50, 50}, {"60DF", ZUVCSFrameRate5994DropFrame, 59},
    {"60", ZUVCSFrameRate60, 60}};

// ---- decoding a caption line ------------------------------------------------------

ZUVErr decodePayload(const char *p, ZUVCSClosedCaptionsCaption *caption) {
    // Counts the bytes stored so far. It reaches m_byteCount only after the whole text was
    // decoded, so an error return leaves bytes in m_data without a count, and the caller has to
    // clear them.
    uint32_t n = 0;
    auto put = [&](uint8_t b) {
        if (n >= ZUVCS_CAPTION_DATA_SIZE) return false;
        caption->m_data[n++] = b;
        return true;
    };
    // Hex digits end at F and run letters begin at G, so one character decides which kind follows.
    // "T5C" gives 61 01 from the letter, then 5C from the digit pair.
    for (; *p; ++p) {
        const int high = zuvCSClosedCaptionsStreamPrv_hexValue(*p, false);
        if (high >= 0) {
            const int low = zuvCSClosedCaptionsStreamPrv_hexValue(p[1], false);
            if (low < 0) return ZUVPLUGIN_INVALID_CHARS_ERR; // half a byte
            if (!put(uint8_t(high << 4 | low))) return ZUVPLUGIN_BUFFER_FULL_ERR_ERR;
            // Skips the low digit; the loop's own step skips the high one.
            ++p;
            continue;
        }
        const Run *run = *p >= 'G' && *p <= 'Z' ? runOfLetter(*p) : nullptr;
        if (!run) return ZUVPLUGIN_INVALID_CHARS_ERR;
        for (uint32_t i = 0; i < run->length; ++i)
            if (!put(run->bytes[i])) return ZUVPLUGIN_BUFFER_FULL_ERR_ERR;
    }
    caption->m_byteCount = n;
    return ZUVPLUGIN_NOERR;
}

// Decodes one line into m_caption. ZUVPLUGIN_NOT_FOUND_ERR means that the line does not have the
// form of a caption; a line that has it but holds a bad timecode or payload returns the error of
// that step instead. Accepted forms are timecode and tab, and from version 2 on also ".0" or ".1"
// after the timecode, optionally followed by a comma and a number.
ZUVErr decodeMCCLine(ZUVCSClosedCaptionsStream *captions, const char *line, uint32_t length) {
    ZUVCSClosedCaptionsCaption *caption = &captions->m_caption;
    // Cleared before any check, so that a rejected line does not leave the previous caption
    // behind.
    xpl_memzero(caption, sizeof *caption);
    // The timecode HH:MM:SS:FF takes 11 characters, so at least one more is needed for the tab.
    // This also keeps the read at offset 11 within the line.
    if (length <= 11) return ZUVPLUGIN_NOT_FOUND_ERR;
    // The shape first: lines that are no caption lines are told apart without parsing.
    if (!zuvCSClosedCaptionsStreamPrv_isTimecodeText(line, length)) return ZUVPLUGIN_NOT_FOUND_ERR;
    uint32_t flags = ZUVCSClosedCaptionsCaption_HAS_DATA, field = 0, number = 0;
    const char *p = line + 11;
    if (*p == '.') {
        if (captions->m_version < 2 || (p[1] != '0' && p[1] != '1')) return ZUVPLUGIN_NOT_FOUND_ERR;
        field = uint32_t(p[1] - '0');
        flags |= ZUVCSClosedCaptionsCaption_HAS_FIELD;
        p += 2;
        if (*p == ',') {
            ++p;
            uint64_t value = 0;
            int digits = 0;
            for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
                // Sixteen digits fit in 64 bits with room to spare, so value cannot wrap before
                // the range check below. A seventeenth digit is refused even if the leading ones
                // are zeros.
                if (digits == 16) return ZUVPLUGIN_NOT_FOUND_ERR;
                value = value * 10 + uint64_t(*p - '0');
            }
            // Refuses a comma without digits and numbers that the 32-bit field cannot hold:
            // 4294967295 passes, 4294967296 does not.
            if (digits == 0 || value > UINT32_MAX) return ZUVPLUGIN_NOT_FOUND_ERR;
            number = uint32_t(value);
            flags |= ZUVCSClosedCaptionsCaption_HAS_NUMBER;
        }
    }
    // Besides requiring the separator, this rejects leftover characters after the timecode, field
    // or number.
    if (*p != '\t') return ZUVPLUGIN_NOT_FOUND_ERR;
    ZUVCSTimecodeValue timecode = 0;
    ZUVErr err = zuvCSClosedCaptionsStreamPrv_parseTimecode(line, length, &timecode);
    if (ZUV_FAILED(err)) return err;
    err = decodePayload(p + 1, caption);
    if (ZUV_FAILED(err)) {
        // The payload decoder may already have stored some bytes; without this, m_caption would
        // keep part of a broken caption.
        xpl_memzero(caption, sizeof *caption);
        return err;
    }
    // Set only now, because the clearing above would otherwise wipe them, and because the flags
    // must not announce data that failed to decode.
    caption->m_timecode = timecode;
    caption->m_flags = flags;
    caption->m_field = field;
    caption->m_number = number;
    return ZUVPLUGIN_NOERR;
}

// Reads the rate of a "Time Code Rate=" line; other lines pass.
ZUVErr readRateLine(ZUVCSClosedCaptionsStream *captions, const char *line) {
    const size_t prefix = sizeof kTimeCodeRate - 1;
    if (std::strncmp(line, kTimeCodeRate, prefix) != 0) return ZUVPLUGIN_NOERR;
    // Only the beginning of the text is compared, so the order of kRates matters: with "30" before
    // "30DF", a drop-frame file would be read as plain 30. Whatever follows the name is ignored.
    for (const auto &rate : kRates)
        if (std::strncmp(line + prefix, rate.name, std::strlen(rate.name)) == 0) {
            captions->m_rate = rate.index;
            return ZUVPLUGIN_NOERR;
        }
    return ZUVPLUGIN_INVALID_FRAME_RATE_ERR;
}

// ---- writing ---------------------------------------------------------------------

ZUVErr writeText(ZUVCSClosedCaptionsStream *captions, const std::string &text) {
    uint64_t count = 0;
    ZUVErr err = zuvCSStream_writeBytes(captions->m_stream, text.data(), text.size(), &count);
    if (ZUV_FAILED(err)) return err;
    // A short write without an error code still counts as a failure, since the line in the file
    // would be cut off.
    return count == text.size() ? ZUVPLUGIN_NOERR : ZUVPLUGIN_FILE_WRITE_ERR;
}

// The header's rate name for the process-wide frame rate (23.98 has none).
ZUVErr rateName(const char **outName) {
    double fps = 0;
    ZUVErr err = zuvCSTimecode_getRealFramesPerSecond(&fps);
    if (ZUV_FAILED(err)) return err;
    for (const auto &rate : kRates)
        if (int(fps) == rate.wholeFramesPerSecond) {
            *outName = rate.name;
            return ZUVPLUGIN_NOERR;
        }
    return ZUVPLUGIN_INVALID_FRAME_RATE_ERR;
}

// A header field's text: the given one, or a made one.
struct HeaderText {
    // Owned by this holder and released with it, so a text pointer taken from it is valid only as
    // long as the holder lives.
    char *made = nullptr;
    ~HeaderText() { zuvCSString_freeCString(made); }
};

// On success text points into holder, which the caller must keep until the text has been used.
ZUVErr currentDate(const char *format, HeaderText &holder, const char **text) {
    ZUVErr err = zuvCSClosedCaptions_createDateStringWithFormat(format, &holder.made);
    if (ZUV_FAILED(err)) return err;
    *text = holder.made;
    return ZUVPLUGIN_NOERR;
}

// The payload text of a caption's data: runs as letters wherever bytes remain after them.
std::string encodePayload(const uint8_t *data, uint32_t count) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // At each position the longest matching run is taken, otherwise one byte goes out as two hex
    // digits. FA 00 00 FA 00 00 5C becomes "H5C": G matches first with 3 bytes, then H replaces it
    // with 6.
    for (uint32_t pos = 0; pos < count;) {
        const Run *best = nullptr;
        for (const Run &r : kRuns) {
            // The test uses >= so that a run has to end before the last byte, which is therefore
            // always written in hex. FA 00 00 alone becomes "FAZ00", not "G". The test also keeps
            // the comparison below inside the data, and skipping empty runs ensures that each
            // chosen run moves pos on.
            if (r.length == 0 || pos + r.length >= count) continue;
            // Only a strictly longer run replaces the current best, which lets the earlier table
            // entry win a tie.
            if (best && r.length <= best->length) continue;
            if (std::memcmp(data + pos, r.bytes, r.length) == 0) best = &r;
        }
        if (best) {
            out += best->letter;
            pos += best->length;
        } else {
            out += hex[data[pos] >> 4];
            out += hex[data[pos] & 0xF];
            ++pos;
        }
    }
    return out;
}

} // namespace

// ---- reading ---------------------------------------------------------------------

ZUVErr zuvCSClosedCaptionsMCCStream_init(ZUVCSClosedCaptionsStream *captions, ZUVCSStream *stream,
                                         int32_t reading, int32_t ownsStream) {
    return zuvCSClosedCaptionsStreamPrv_init(captions, stream, reading, ownsStream);
}

// Has to succeed before captions are read. The version is taken from the text right behind the
// fixed header prefix and stored before the scan, because decodeMCCLine consults it for the first
// caption line already; the scan also passes lines to readRateLine to pick up the rate.
ZUVErr zuvCSClosedCaptionsMCCStream_readHeader(ZUVCSClosedCaptionsStream *captions) {
    char line[ZUVCS_CAPTION_LINE_SIZE];
    ZUVErr err = zuvCSClosedCaptionsStreamPrv_readFirstLine(captions, line, kMCCHeader);
    if (ZUV_FAILED(err)) return err;
    const char *version = line + sizeof kMCCHeader - 1;
    if (std::strncmp(version, "1.0", 3) == 0)
        captions->m_version = 1;
    else if (std::strncmp(version, "2.0", 3) == 0)
        captions->m_version = 2;
    else
        return ZUVPLUGIN_INVALID_HEADER_ERR;
    return zuvCSClosedCaptionsStreamPrv_scanForCaption(captions, decodeMCCLine, readRateLine);
}

ZUVErr zuvCSClosedCaptionsMCCStream_reset(ZUVCSClosedCaptionsStream *captions) {
    return zuvCSClosedCaptionsStreamPrv_reset(captions, decodeMCCLine);
}

ZUVErr zuvCSClosedCaptionsMCCStream_readCaptionForTimecode(ZUVCSClosedCaptionsStream *captions,
                                                           const ZUVCSTimecodeValue *timecode,
                                                           ZUVCSClosedCaptionsCaption *outCaption) {
    ZUVCS_REQUIRE(captions);
    ZUVCS_REQUIRE(timecode);
    ZUVCS_REQUIRE(outCaption);
    if (!captions->m_reading) return ZUVPLUGIN_PARAM_ERR;
    // Cleared before the search, so the caller gets an empty caption rather than old contents when
    // the search fails.
    xpl_memzero(outCaption, sizeof *outCaption);
    // The search leaves its find in m_caption, from which it is copied out below.
    ZUVErr err = zuvCSClosedCaptionsStreamPrv_findCaption(captions, *timecode, decodeMCCLine, false);
    if (ZUV_FAILED(err)) return err;
    *outCaption = captions->m_caption;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSClosedCaptionsMCCStream_extractSMPTE334CDP708PacketFromCaption(
    ZUVCSClosedCaptionsStream *captions, const ZUVCSClosedCaptionsCaption *caption, int32_t atom,
    uint8_t *buffer, uint32_t *ioSize) {
    ZUVCS_REQUIRE(captions);
    ZUVCS_REQUIRE(caption);
    // The count is checked as well as the flag because the caption comes from the caller and the
    // count sets how much of m_data the memory stream covers.
    if (!(caption->m_flags & ZUVCSClosedCaptionsCaption_HAS_DATA) ||
        caption->m_byteCount > ZUVCS_CAPTION_DATA_SIZE)
        return ZUVPLUGIN_INVALID_DATA_ERR;
    ZUVCSMemoryStream packet;
    ZUVErr err = zuvCSMemoryStream_initWithBytes(&packet, caption->m_data, caption->m_byteCount);
    if (ZUV_FAILED(err)) return err;
    // The caption's bytes begin with the DID and have no ancillary data flag in front, hence the
    // 8-bit format without flag.
    err = zuvCSClosedCaptions_extractSMPTE334CDP708PacketFromSMPTE291MStream(
        &packet.m_genericStream, ZUVCSClosedCaptions_8BIT, atom, buffer, ioSize);
    // Reached on success and failure alike, so the memory stream is released either way and the
    // extraction's result is still returned.
    zuvCSStream_free(&packet.m_genericStream);
    return err;
}

ZUVErr zuvCSClosedCaptionsMCCStream_initCaptionWithSMPTE334CDP708Packet(
    ZUVCSClosedCaptionsStream *captions, ZUVCSClosedCaptionsCaption *outCaption,
    const ZUVCSTimecodeValue *timecode, const uint8_t *cdp, uint32_t length) {
    ZUVCS_REQUIRE(captions);
    ZUVCS_REQUIRE(outCaption);
    ZUVCS_REQUIRE(timecode);
    ZUVCS_REQUIRE(cdp);
    // The packet's data count is a single byte, so 255 is the limit. With three bytes in front and
    // the checksum behind, the largest packet is 259 bytes, and ZUVCS_CAPTION_DATA_SIZE must not
    // fall below that.
    if (length >= 256) return ZUVPLUGIN_PARAM_ERR;
    xpl_memzero(outCaption, sizeof *outCaption);
    outCaption->m_timecode = *timecode;
    uint8_t *data = outCaption->m_data;
    data[0] = 0x61;
    data[1] = 0x01;
    data[2] = uint8_t(length);
    if (length) xpl_memcpy(data + 3, cdp, length);
    // The checksum is the sum of DID, SDID, count and data modulo 256. For the two data bytes 96
    // 69 it is 61 + 01 + 02 + 96 + 69 = 163 hex, stored as 63 at data[5], and m_byteCount becomes
    // 6.
    uint8_t sum = 0;
    for (uint32_t i = 0; i < length + 3; ++i)
        sum = uint8_t(sum + data[i]);
    data[length + 3] = sum;
    outCaption->m_byteCount = length + 4;
    // No field or number flag is set, so writeCaption puts the tab directly after the timecode. A
    // caller who wants a field has to add it.
    outCaption->m_flags = ZUVCSClosedCaptionsCaption_HAS_DATA;
    return ZUVPLUGIN_NOERR;
}

// ---- writing ---------------------------------------------------------------------

ZUVErr zuvCSClosedCaptionsMCCStream_writeHeader(ZUVCSClosedCaptionsStream *captions, int32_t version,
                                                const char *uuid, const char *program, const char *date,
                                                const char *time) {
    // Only program is mandatory; uuid, date and time may be null and are then generated.
    if (!captions || captions->m_reading || (version != 1 && version != 2) || !program)
        return ZUVPLUGIN_PARAM_ERR;
    captions->m_version = version;
    const char *rate = nullptr;
    // The rate comes from the process-wide timecode setting, not from m_rate, so that setting must
    // be right before the header is written.
    ZUVErr err = rateName(&rate);
    if (ZUV_FAILED(err)) return err;
    char newUUID[64];
    if (!uuid) {
        if (ZUV_FAILED(err = zuvCSString_createUIDCString(newUUID, sizeof newUUID))) return err;
        uuid = newUUID;
    }
    // Declared at function level because date and time may point into them until the header text
    // is put together.
    HeaderText madeDate, madeTime;
    // The calendar year ("yyyy"), not the year of the week ("YYYY"), which differs around New Year.
    if (!date && ZUV_FAILED(err = currentDate("EEEE, MMMM d, yyyy", madeDate, &date))) return err;
    if (!time && ZUV_FAILED(err = currentDate("HH:mm:ss", madeTime, &time))) return err;

    std::string text = "File Format=MacCaption_MCC V" + std::to_string(version) + ".0\n";
    text += kNotice;
    text += std::string("\nUUID=") + uuid;
    text += std::string("\nCreation Program=") + program;
    text += std::string("\nCreation Date=") + date;
    text += std::string("\nCreation Time=") + time;
    text += std::string("\n") + kTimeCodeRate + rate + "\n";
    // Everything is collected first and written in one go, so a failure while making the UUID,
    // date or time leaves the stream untouched.
    return writeText(captions, text);
}

ZUVErr zuvCSClosedCaptionsMCCStream_writeCaption(ZUVCSClosedCaptionsStream *captions,
                                                 const ZUVCSClosedCaptionsCaption *caption) {
    ZUVCS_REQUIRE(captions);
    ZUVCS_REQUIRE(caption);
    if (captions->m_reading) return ZUVPLUGIN_PARAM_ERR;
    if (caption->m_byteCount > ZUVCS_CAPTION_DATA_SIZE) return ZUVPLUGIN_INVALID_DATA_ERR;
    const ZUVCSTimecodeValue timecode = caption->m_timecode;
    uint32_t hours = 0, minutes = 0, seconds = 0, frames = 0;
    ZUVErr err = zuvCSTimecode_getHours(&timecode, &hours);
    if (!ZUV_FAILED(err)) err = zuvCSTimecode_getMinutes(&timecode, &minutes);
    if (!ZUV_FAILED(err)) err = zuvCSTimecode_getSeconds(&timecode, &seconds);
    if (!ZUV_FAILED(err)) err = zuvCSTimecode_getFrames(&timecode, &frames);
    if (ZUV_FAILED(err)) return err;
    char text[64];
    // The line break goes in front of each caption, not behind it. The header ends with its own
    // break, so a blank line separates it from the first caption, and the last caption ends
    // without one.
    std::snprintf(text, sizeof text, "\n%02i:%02i:%02i:%02i", int(hours), int(minutes), int(seconds),
                  int(frames));
    std::string line = text;
    if (caption->m_flags & ZUVCSClosedCaptionsCaption_HAS_FIELD) {
        // Mirrors the reader, which accepts a field only from version 2 on and only as 0 or 1;
        // anything else would produce a line that decodeMCCLine refuses.
        if (captions->m_version < 2 || caption->m_field > 1) return ZUVPLUGIN_INVALID_DATA_ERR;
        line += caption->m_field ? ".1" : ".0";
        // A number is written only along with a field, since the reader looks for the comma only
        // after one. Field 1 with number 7 gives ".1,7".
        if (caption->m_flags & ZUVCSClosedCaptionsCaption_HAS_NUMBER)
            line += "," + std::to_string(caption->m_number);
    }
    line += '\t';
    line += encodePayload(caption->m_data, caption->m_byteCount);
    return writeText(captions, line);
}

ZUVErr zuvCSClosedCaptionsMCCStream_freeCaption(ZUVCSClosedCaptionsStream *,
                                                ZUVCSClosedCaptionsCaption *caption) {
    ZUVCS_REQUIRE(caption);
    // The data lies inside the structure itself, so clearing it is all there is to do and no
    // memory is released.
    xpl_memzero(caption, sizeof *caption);
    return ZUVPLUGIN_NOERR;
}
