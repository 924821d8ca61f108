// Parts shared by the MCC and SCC caption-file readers.
#pragma once

#include "core/cs/ZUVCSClosedCaptionsStream.h"

// Decodes one line into the current caption (which it clears first).
typedef ZUVErr (*ZUVCSCaptionLineDecoder)(ZUVCSClosedCaptionsStream *captions, const char *line,
                                          uint32_t length);
// Looks at a line that did not decode; a failure ends the scan with it.
typedef ZUVErr (*ZUVCSCaptionLineHook)(ZUVCSClosedCaptionsStream *captions, const char *line);

ZUVErr zuvCSClosedCaptionsStreamPrv_init(ZUVCSClosedCaptionsStream *captions, ZUVCSStream *stream,
                                         int32_t reading, int32_t ownsStream);
// Reads the first line of a file being read, which must begin with the header text.
ZUVErr zuvCSClosedCaptionsStreamPrv_readFirstLine(ZUVCSClosedCaptionsStream *captions, char *line,
                                                  const char *header);
// Reads lines until one decodes, which becomes the current caption; lines that
// do not decode go to the hook (when given) and are passed over.
ZUVErr zuvCSClosedCaptionsStreamPrv_scanForCaption(ZUVCSClosedCaptionsStream *captions,
                                                   ZUVCSCaptionLineDecoder decode, ZUVCSCaptionLineHook hook);
// Rewinds the byte stream and scans for the first caption.
ZUVErr zuvCSClosedCaptionsStreamPrv_reset(ZUVCSClosedCaptionsStream *captions,
                                          ZUVCSCaptionLineDecoder decode);
// Reads and decodes the next line (read and decode failures are returned).
ZUVErr zuvCSClosedCaptionsStreamPrv_next(ZUVCSClosedCaptionsStream *captions, ZUVCSCaptionLineDecoder decode);
// True when the line begins with "HH:MM:SS:FF" (separators ':' or ';').
bool zuvCSClosedCaptionsStreamPrv_isTimecodeText(const char *line, uint32_t length);
// Moves forward to the caption that covers the asked frame: one frame from its
// timecode, or with coversUpToEnd the frames from its timecode up to its end.
// ZUVPLUGIN_NOT_FOUND_ERR when the current caption lies past the asked frame
// (it stays current); read and decode failures are returned.
ZUVErr zuvCSClosedCaptionsStreamPrv_findCaption(ZUVCSClosedCaptionsStream *captions, ZUVCSTimecodeValue asked,
                                                ZUVCSCaptionLineDecoder decode, bool coversUpToEnd);
// The timecode "HH:MM:SS:FF" (separators ':' or ';') at the start of a line
// of at least 11 characters; ZUVPLUGIN_NOT_FOUND_ERR when it is not one.
ZUVErr zuvCSClosedCaptionsStreamPrv_parseTimecode(const char *line, uint32_t length,
                                                  ZUVCSTimecodeValue *outTimecode);
// The value of a hexadecimal digit (upper case only, or either case), or -1.
int zuvCSClosedCaptionsStreamPrv_hexValue(char c, bool anyCase);
// Frames since midnight: captions are ordered by these alone. Timecodes of
// the packed caption records are handled by value (their fields are unaligned).
inline uint32_t zuvCSClosedCaptionsStreamPrv_frames(ZUVCSTimecodeValue tc) {
    return uint32_t(tc);
}
