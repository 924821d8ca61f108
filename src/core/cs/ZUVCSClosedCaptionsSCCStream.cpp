/*
 * Decodes SCC caption text, one timecoded line at a time, into the single current caption held in
 * the stream object. decodeSCCLine does the parsing and is handed as a callback to the shared
 * zuvCSClosedCaptionsStreamPrv functions, which read lines, rewind and search forward. After init,
 * readHeader checks the first line and loads the first caption, and readCaptionForTimecode then
 * moves forward from there and cuts one byte pair out of the line. An earlier timecode can only be
 * reached again through reset.
 */
#include "core/cs/ZUVCSClosedCaptionsStreamPrv.h"
#include "core/cs/ZUVCoreServices.h"

#include "core/xpl/xplBase.h"

namespace {

const char kSCCHeader[] = "Scenarist_SCC V1.0";

// Timecode, tab, then hexadecimal digits of either case; spaces between them are skipped.
ZUVErr decodeSCCLine(ZUVCSClosedCaptionsStream *captions, const char *line, uint32_t length) {
    ZUVCSClosedCaptionsCaption *caption = &captions->m_caption;
    xpl_memzero(caption, sizeof *caption);
    // The length test comes first because the tab is looked up at index 11, so a line holding a
    // bare timecode is rejected too.
    if (length < 12 || !zuvCSClosedCaptionsStreamPrv_isTimecodeText(line, length) || line[11] != '\t')
        return ZUVPLUGIN_NOT_FOUND_ERR;
    ZUVCSTimecodeValue timecode = 0;
    ZUVErr err = zuvCSClosedCaptionsStreamPrv_parseTimecode(line, length, &timecode);
    if (ZUV_FAILED(err)) return err;
    uint32_t n = 0;
    // Holds the first digit of a byte until its second arrives; -1 means none is waiting. "94 2c"
    // gives 9, then 0x94, then 2, then 0x2c.
    int high = -1;
    for (const char *p = line + 12; *p; ++p) {
        if (*p == ' ') continue;
        const int nibble = zuvCSClosedCaptionsStreamPrv_hexValue(*p, true);
        if (nibble < 0)
            err = ZUVPLUGIN_INVALID_CHARS_ERR;
        else if (high < 0) {
            high = nibble;
            continue;
        } else if (n >= ZUVCS_CAPTION_DATA_SIZE)
            err = ZUVPLUGIN_BUFFER_FULL_ERR_ERR;
        else {
            caption->m_data[n++] = uint8_t(high << 4 | nibble);
            high = -1;
            continue;
        }
        // Good digits and spaces continue above, so only an error gets here.
        break;
    }
    if (!ZUV_FAILED(err) && high >= 0) err = ZUVPLUGIN_INVALID_CHARS_ERR; // half a byte at the end
    if (ZUV_FAILED(err)) {
        xpl_memzero(caption, sizeof *caption);
        return err;
    }
    caption->m_timecode = timecode;
    caption->m_byteCount = n;
    // Two bytes last one frame: 8 bytes at frame 100 give an end of 104, which is itself not
    // covered. Without bytes m_end stays 0 and the line covers no frame.
    if (n > 0) {
        ZUVCSTimecodeValue end = timecode;
        if (ZUV_FAILED(err = zuvCSTimecode_addFrames(&end, n / 2))) {
            xpl_memzero(caption, sizeof *caption);
            return err;
        }
        caption->m_end = end;
    }
    caption->m_flags = ZUVCSClosedCaptionsCaption_HAS_DATA;
    return ZUVPLUGIN_NOERR;
}

} // namespace

ZUVErr zuvCSClosedCaptionsSCCStream_init(ZUVCSClosedCaptionsStream *captions, ZUVCSStream *stream,
                                         int32_t reading, int32_t ownsStream) {
    return zuvCSClosedCaptionsStreamPrv_init(captions, stream, reading, ownsStream);
}

ZUVErr zuvCSClosedCaptionsSCCStream_readHeader(ZUVCSClosedCaptionsStream *captions) {
    char line[ZUVCS_CAPTION_LINE_SIZE];
    ZUVErr err = zuvCSClosedCaptionsStreamPrv_readFirstLine(captions, line, kSCCHeader);
    if (ZUV_FAILED(err)) return err;
    return zuvCSClosedCaptionsStreamPrv_scanForCaption(captions, decodeSCCLine, nullptr);
}

ZUVErr zuvCSClosedCaptionsSCCStream_reset(ZUVCSClosedCaptionsStream *captions) {
    // The header line is read again after the rewind, but it has no timecode, so the scan passes
    // over it.
    return zuvCSClosedCaptionsStreamPrv_reset(captions, decodeSCCLine);
}

ZUVErr zuvCSClosedCaptionsSCCStream_readCaptionForTimecode(ZUVCSClosedCaptionsStream *captions,
                                                           const ZUVCSTimecodeValue *timecode,
                                                           ZUVCSClosedCaptionsCaption *outCaption) {
    ZUVCS_REQUIRE(captions);
    ZUVCS_REQUIRE(timecode);
    ZUVCS_REQUIRE(outCaption);
    if (!captions->m_reading) return ZUVPLUGIN_PARAM_ERR;
    // Cleared before the search, so a failed search leaves an empty caption.
    xpl_memzero(outCaption, sizeof *outCaption);
    ZUVErr err = zuvCSClosedCaptionsStreamPrv_findCaption(captions, *timecode, decodeSCCLine, true);
    if (ZUV_FAILED(err)) return err;
    // The one pair of the asked frame, with that frame's timecode.
    const ZUVCSClosedCaptionsCaption *current = &captions->m_caption;
    // The search succeeded, so the asked frame is not before the line's start and the subtraction
    // cannot wrap. For a line at frame 100 and asked frame 102, d is 2 and the pair is bytes 4 and
    // 5.
    const uint32_t d = zuvCSClosedCaptionsStreamPrv_frames(*timecode) -
                       zuvCSClosedCaptionsStreamPrv_frames(current->m_timecode);
    ZUVCSTimecodeValue frameTimecode = current->m_timecode;
    if (ZUV_FAILED(err = zuvCSTimecode_addFrames(&frameTimecode, d))) return err;
    *outCaption = *current;
    outCaption->m_timecode = frameTimecode;
    outCaption->m_data[0] = current->m_data[2 * d];
    outCaption->m_data[1] = current->m_data[2 * d + 1];
    // The copy still carries the line's m_end and its bytes from index 2 on; this count limits the
    // caption to the pair.
    outCaption->m_byteCount = 2;
    return ZUVPLUGIN_NOERR;
}
