/*
 * Holds what the caption readers share: line reading, timecode and hexadecimal parsing, date text,
 * and the handling of the current caption. A format supplies a decoder that fills m_caption from
 * one line; scanForCaption, next and findCaption feed it lines from the byte stream. The stream
 * position and m_caption move together, so a search continues from where the last one stopped.
 * After init no caption is current, and a scan has to load one before findCaption can succeed.
 */
#include "core/cs/ZUVCSClosedCaptionsStreamPrv.h"
#include "core/cs/ZUVCoreServices.h"

#include "core/cs/ZUVCSString.h"
#include "core/xpl/xplBase.h"

#include <cstring>
#include <string>
#include <unicode/udat.h>
#include <unicode/ustring.h>

// ---- lines -------------------------------------------------------------------

ZUVErr zuvCSClosedCaptions_readLine(ZUVCSStream *stream, char *buffer, uint32_t *ioSize) {
    ZUVCS_REQUIRE(stream);
    ZUVCS_REQUIRE(buffer);
    ZUVCS_REQUIRE(ioSize);
    if (*ioSize == 0) return ZUVPLUGIN_PARAM_ERR;
    const uint32_t capacity = *ioSize;
    // Each round reads one line, and another round follows while lines are skipped. Bytes are
    // fetched singly so that nothing past the line end is taken from the stream.
    for (;;) {
        uint32_t n = 0;
        bool end = false;
        for (;;) {
            char c = 0;
            uint64_t count = 0;
            ZUVErr err = zuvCSStream_readBytes(stream, &c, 1, &count);
            if (ZUV_FAILED(err)) return err;
            if (count == 0) {
                end = true;
                break;
            }
            // CR LF needs no special case: CR ends the line, and LF then ends an empty line, which
            // is skipped.
            if (c == '\r' || c == '\n') break;
            // One byte is kept for the terminator, so a buffer of 1024 takes lines of up to 1023
            // characters.
            if (n + 1 >= capacity) return ZUVPLUGIN_NOT_FOUND_ERR;
            buffer[n++] = c;
        }
        buffer[n] = 0;
        const bool skipped = n == 0 || (n >= 2 && buffer[0] == '/' && buffer[1] == '/');
        if (!skipped) {
            *ioSize = n;
            return ZUVPLUGIN_NOERR;
        }
        // Tested only after the line was looked at, so a last line without a line end is still
        // returned and the next call reports the end.
        if (end) return ZUVPLUGIN_NOT_ENOUGH_DATA_ERR;
    }
}

// ---- dates -------------------------------------------------------------------

ZUVErr zuvCSClosedCaptionsPrv_createDateStringForTime(const char *format, double unixSeconds,
                                                      char **outText) {
    ZUVCS_REQUIRE(format);
    ZUVCS_REQUIRE(outText);
    *outText = nullptr;
    UErrorCode status = U_ZERO_ERROR;
    UChar pattern[256];
    int32_t patternLength = 0;
    u_strFromUTF8(pattern, 256, &patternLength, format, -1, &status);
    // ICU only warns when the text fills the buffer exactly and leaves no room for the terminator,
    // so the length is tested as well as the status.
    if (U_FAILURE(status) || patternLength >= 256) return ZUVPLUGIN_GENERIC_ERR;
    // A null time zone makes ICU use the default one, so the text shows local time.
    UDateFormat *formatter =
        udat_open(UDAT_PATTERN, UDAT_PATTERN, "en_US", nullptr, 0, pattern, patternLength, &status);
    if (U_FAILURE(status)) return ZUVPLUGIN_GENERIC_ERR;
    UChar formatted[256];
    // ICU counts dates in milliseconds, hence the factor of 1000.
    int32_t formattedLength = udat_format(formatter, unixSeconds * 1000.0, formatted, 256, nullptr, &status);
    // Closed before the status is tested, so the formatter is released on failure too.
    udat_close(formatter);
    if (U_FAILURE(status) || formattedLength >= 256) return ZUVPLUGIN_GENERIC_ERR;
    // At most 255 UTF-16 units arrive here, and each needs at most 3 UTF-8 bytes, so 765 bytes are
    // the most that can be needed.
    char text[1024];
    int32_t textLength = 0;
    u_strToUTF8(text, sizeof text, &textLength, formatted, formattedLength, &status);
    if (U_FAILURE(status) || textLength >= int32_t(sizeof text)) return ZUVPLUGIN_GENERIC_ERR;
    text[textLength] = 0;
    return zuvCSString_createCopy(outText, text);
}

ZUVErr zuvCSClosedCaptions_createDateStringWithFormat(const char *format, char **outText) {
    return zuvCSClosedCaptionsPrv_createDateStringForTime(format, ucal_getNow() / 1000.0, outText);
}

// ---- shared reading ---------------------------------------------------------------

ZUVErr zuvCSClosedCaptionsStreamPrv_init(ZUVCSClosedCaptionsStream *captions, ZUVCSStream *stream,
                                         int32_t reading, int32_t ownsStream) {
    ZUVCS_REQUIRE(captions);
    ZUVCS_REQUIRE(stream);
    // Clearing also removes HAS_DATA, which is why findCaption finds nothing until a line has been
    // decoded.
    xpl_memzero(captions, sizeof *captions);
    captions->m_reading = reading ? 1 : 0;
    captions->m_ownsStream = ownsStream ? 1 : 0;
    captions->m_stream = stream;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSClosedCaptionsStreamPrv_readFirstLine(ZUVCSClosedCaptionsStream *captions, char *line,
                                                  const char *header) {
    ZUVCS_REQUIRE(captions);
    if (!captions->m_reading) return ZUVPLUGIN_PARAM_ERR;
    // The caller's line buffer must have this size, as no size is passed in.
    uint32_t size = ZUVCS_CAPTION_LINE_SIZE;
    ZUVErr err = zuvCSClosedCaptions_readLine(captions->m_stream, line, &size);
    if (ZUV_FAILED(err)) return err;
    // Only the beginning is compared, so text after the header on the same line is accepted.
    return std::strncmp(line, header, std::strlen(header)) == 0 ? ZUVPLUGIN_NOERR
                                                                : ZUVPLUGIN_INVALID_HEADER_ERR;
}

ZUVErr zuvCSClosedCaptionsStreamPrv_scanForCaption(ZUVCSClosedCaptionsStream *captions,
                                                   ZUVCSCaptionLineDecoder decode,
                                                   ZUVCSCaptionLineHook hook) {
    char line[ZUVCS_CAPTION_LINE_SIZE];
    // Ends with a decoded line, a read failure such as the end of the data, or a failure from the
    // hook. The decoder's own error is dropped.
    for (;;) {
        uint32_t size = sizeof line;
        ZUVErr err = zuvCSClosedCaptions_readLine(captions->m_stream, line, &size);
        if (ZUV_FAILED(err)) return err;
        if (!ZUV_FAILED(decode(captions, line, size))) return ZUVPLUGIN_NOERR;
        if (hook && ZUV_FAILED(err = hook(captions, line))) return err;
    }
}

ZUVErr zuvCSClosedCaptionsStreamPrv_reset(ZUVCSClosedCaptionsStream *captions,
                                          ZUVCSCaptionLineDecoder decode) {
    ZUVCS_REQUIRE(captions);
    if (!captions->m_reading) return ZUVPLUGIN_PARAM_ERR;
    // Dropped before seeking, so a failed rewind does not leave a caption that no longer matches
    // the stream position.
    xpl_memzero(&captions->m_caption, sizeof captions->m_caption);
    ZUVErr err = zuvCSStream_setPosition(captions->m_stream, 0, ZUVCSStreamPosition_START, nullptr);
    if (ZUV_FAILED(err)) return err;
    return zuvCSClosedCaptionsStreamPrv_scanForCaption(captions, decode, nullptr);
}

ZUVErr zuvCSClosedCaptionsStreamPrv_next(ZUVCSClosedCaptionsStream *captions,
                                         ZUVCSCaptionLineDecoder decode) {
    char line[ZUVCS_CAPTION_LINE_SIZE];
    uint32_t size = sizeof line;
    ZUVErr err = zuvCSClosedCaptions_readLine(captions->m_stream, line, &size);
    // Unlike scanForCaption, this does not pass over a line that fails to decode.
    return ZUV_FAILED(err) ? err : decode(captions, line, size);
}

ZUVErr zuvCSClosedCaptionsStreamPrv_findCaption(ZUVCSClosedCaptionsStream *captions, ZUVCSTimecodeValue asked,
                                                ZUVCSCaptionLineDecoder decode, bool coversUpToEnd) {
    const uint32_t frame = zuvCSClosedCaptionsStreamPrv_frames(asked);
    // Points into the stream object, so each call to next below changes what it shows.
    const ZUVCSClosedCaptionsCaption *current = &captions->m_caption;
    for (;;) {
        if (!(current->m_flags & ZUVCSClosedCaptionsCaption_HAS_DATA)) return ZUVPLUGIN_NOT_FOUND_ERR;
        const uint32_t start = zuvCSClosedCaptionsStreamPrv_frames(current->m_timecode);
        const uint32_t end = coversUpToEnd ? zuvCSClosedCaptionsStreamPrv_frames(current->m_end) : start + 1;
        // The end is exclusive. With a line covering 100 to 104, frame 102 is found, 110 reads on,
        // and 90 is not found.
        if (start <= frame && frame < end) return ZUVPLUGIN_NOERR;
        // An equal start gets here only when the line covers no frames, as an SCC line without
        // bytes does. Later lines are taken to start later, so reading on would not help.
        if (start >= frame) return ZUVPLUGIN_NOT_FOUND_ERR;
        ZUVErr err = zuvCSClosedCaptionsStreamPrv_next(captions, decode);
        // At the end of the data the last caption stays current. After a failed SCC decode the
        // caption is empty, so later searches find nothing until a scan loads one.
        if (ZUV_FAILED(err)) return err;
    }
}

static bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool zuvCSClosedCaptionsStreamPrv_isTimecodeText(const char *line, uint32_t length) {
    if (length < 11) return false;
    // Indexes 2, 5 and 8 are the separators; the other eight must be digits. Number ranges are not
    // tested here.
    for (int i = 0; i < 11; ++i)
        if (i % 3 == 2 ? (line[i] != ':' && line[i] != ';') : !isDigit(line[i])) return false;
    return true;
}

ZUVErr zuvCSClosedCaptionsStreamPrv_parseTimecode(const char *line, uint32_t length,
                                                  ZUVCSTimecodeValue *outTimecode) {
    if (!zuvCSClosedCaptionsStreamPrv_isTimecodeText(line, length)) return ZUVPLUGIN_NOT_FOUND_ERR;
    // The line usually goes on after the timecode, so its 11 characters are copied out and
    // terminated.
    char text[12];
    for (int i = 0; i < 11; ++i)
        text[i] = i % 3 == 2 ? ':' : line[i]; // drop-frame text is read with ':'
    text[11] = 0;
    return zuvCSTimecode_initWithString(outTimecode, text);
}

int zuvCSClosedCaptionsStreamPrv_hexValue(char c, bool anyCase) {
    if (isDigit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (anyCase && c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

ZUVErr zuvCSClosedCaptionsMCCStream_free(ZUVCSClosedCaptionsStream *captions) {
    ZUVCS_REQUIRE(captions);
    ZUVErr err = ZUVPLUGIN_NOERR;
    // A stream that is not owned is left open for the caller.
    if (captions->m_ownsStream && captions->m_stream) err = zuvCSStream_free(captions->m_stream);
    // Cleared even when freeing the byte stream failed, so a second call does not free it again.
    xpl_memzero(captions, sizeof *captions);
    return err;
}
