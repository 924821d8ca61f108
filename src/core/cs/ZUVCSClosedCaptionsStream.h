// Side-car caption files: MCC files (time-coded lines of hexadecimal SMPTE
// 291M packets, each carrying one CEA-708 caption distribution packet), read
// and written, and SCC files (time-coded lines of CEA-608 byte pairs, one pair
// per frame), read. Both work on a byte stream and keep one decoded caption
// line at a time; reading goes forward only, captions being asked for in
// rising timecode order.
#pragma once

#include "core/cs/ZUVCSClosedCaptions.h"
#include "core/cs/ZUVCSTimecode.h"

ZUV_EXTERN_C_BEGIN

#define ZUVCS_CAPTION_DATA_SIZE 259u
// The line buffer the caption files are read with.
#define ZUVCS_CAPTION_LINE_SIZE 1024u

// Caption flags.
enum {
    ZUVCSClosedCaptionsCaption_HAS_DATA = 1,
    ZUVCSClosedCaptionsCaption_HAS_FIELD = 2,
    ZUVCSClosedCaptionsCaption_HAS_NUMBER = 4,
};

#pragma pack(push, 1)
// One caption line.
typedef struct ZUVCSClosedCaptionsCaption {
    ZUVCSTimecodeValue m_timecode;
    ZUVCSTimecodeValue m_end; // SCC: the first frame after the line's pairs
    uint32_t m_flags;
    uint32_t m_field;  // 0 or 1 (MCC version 2)
    uint32_t m_number; // the number after the field (MCC version 2)
    uint32_t m_byteCount;
    uint8_t m_data[ZUVCS_CAPTION_DATA_SIZE]; // MCC: one 291M packet, DID to checksum; SCC: the 608 pairs
} ZUVCSClosedCaptionsCaption;

// One open caption file.
typedef struct ZUVCSClosedCaptionsStream {
    int32_t m_reading;    // 1: the file is read; 0: it is written (MCC only)
    int32_t m_ownsStream; // 1: freeing the caption stream frees the byte stream too
    int32_t m_version;    // MCC version, 1 or 2
    int32_t m_rate;       // ZUVCSFrameRateIndex from the header's time code rate
    ZUVCSStream *m_stream;
    ZUVCSClosedCaptionsCaption m_caption; // the line last decoded
} ZUVCSClosedCaptionsStream;
#pragma pack(pop)

// ---- shared ------------------------------------------------------------------
// Reads the next line that is neither empty nor a "//" comment (line ends CR,
// LF or CR LF). in/out size: the buffer's size in, the line's length out. A
// line that does not fit is ZUVPLUGIN_NOT_FOUND_ERR; no line left is
// ZUVPLUGIN_NOT_ENOUGH_DATA_ERR.
ZUV_EXPORT ZUVErr zuvCSClosedCaptions_readLine(ZUVCSStream *stream, char *buffer, uint32_t *ioSize);
// The current time formatted with the pattern (Unicode date pattern, locale
// en_US); free the text with zuvCSString_freeCString.
ZUV_EXPORT ZUVErr zuvCSClosedCaptions_createDateStringWithFormat(const char *format, char **outText);
// The same for a given time (seconds since 1970).
ZUV_EXPORT ZUVErr zuvCSClosedCaptionsPrv_createDateStringForTime(const char *format, double unixSeconds,
                                                                 char **outText);

// ---- MCC ---------------------------------------------------------------------
ZUV_EXPORT ZUVErr zuvCSClosedCaptionsMCCStream_init(ZUVCSClosedCaptionsStream *captions, ZUVCSStream *stream,
                                                    int32_t reading, int32_t ownsStream);
ZUV_EXPORT ZUVErr zuvCSClosedCaptionsMCCStream_readHeader(ZUVCSClosedCaptionsStream *captions);
ZUV_EXPORT ZUVErr zuvCSClosedCaptionsMCCStream_reset(ZUVCSClosedCaptionsStream *captions);
ZUV_EXPORT ZUVErr zuvCSClosedCaptionsMCCStream_readCaptionForTimecode(ZUVCSClosedCaptionsStream *captions,
                                                                      const ZUVCSTimecodeValue *timecode,
                                                                      ZUVCSClosedCaptionsCaption *outCaption);
ZUV_EXPORT ZUVErr zuvCSClosedCaptionsMCCStream_extractSMPTE334CDP708PacketFromCaption(
    ZUVCSClosedCaptionsStream *captions, const ZUVCSClosedCaptionsCaption *caption, int32_t atom,
    uint8_t *buffer, uint32_t *ioSize);
ZUV_EXPORT ZUVErr zuvCSClosedCaptionsMCCStream_initCaptionWithSMPTE334CDP708Packet(
    ZUVCSClosedCaptionsStream *captions, ZUVCSClosedCaptionsCaption *outCaption,
    const ZUVCSTimecodeValue *timecode, const uint8_t *cdp, uint32_t length);
// uuid, date and time may be null (a new identifier, the current date and time are used).
ZUV_EXPORT ZUVErr zuvCSClosedCaptionsMCCStream_writeHeader(ZUVCSClosedCaptionsStream *captions,
                                                           int32_t version, const char *uuid,
                                                           const char *program, const char *date,
                                                           const char *time);
ZUV_EXPORT ZUVErr zuvCSClosedCaptionsMCCStream_writeCaption(ZUVCSClosedCaptionsStream *captions,
                                                            const ZUVCSClosedCaptionsCaption *caption);
ZUV_EXPORT ZUVErr zuvCSClosedCaptionsMCCStream_freeCaption(ZUVCSClosedCaptionsStream *captions,
                                                           ZUVCSClosedCaptionsCaption *caption);
// Frees MCC and SCC caption streams alike.
ZUV_EXPORT ZUVErr zuvCSClosedCaptionsMCCStream_free(ZUVCSClosedCaptionsStream *captions);

// ---- SCC ---------------------------------------------------------------------
ZUV_EXPORT ZUVErr zuvCSClosedCaptionsSCCStream_init(ZUVCSClosedCaptionsStream *captions, ZUVCSStream *stream,
                                                    int32_t reading, int32_t ownsStream);
ZUV_EXPORT ZUVErr zuvCSClosedCaptionsSCCStream_readHeader(ZUVCSClosedCaptionsStream *captions);
ZUV_EXPORT ZUVErr zuvCSClosedCaptionsSCCStream_reset(ZUVCSClosedCaptionsStream *captions);
// The caption holds the one pair of the asked frame, with that frame's timecode.
ZUV_EXPORT ZUVErr zuvCSClosedCaptionsSCCStream_readCaptionForTimecode(ZUVCSClosedCaptionsStream *captions,
                                                                      const ZUVCSTimecodeValue *timecode,
                                                                      ZUVCSClosedCaptionsCaption *outCaption);

ZUV_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(ZUVCSClosedCaptionsCaption) == 291 &&
              offsetof(ZUVCSClosedCaptionsCaption, m_data) == 32);
static_assert(sizeof(ZUVCSClosedCaptionsStream) == 315 &&
              offsetof(ZUVCSClosedCaptionsStream, m_caption) == 24);
#endif
