// The kind of a packet or frame; two values are in-band commands.
#pragma once

#include <cstdint>
#include <iosfwd>

namespace zuv::beam {

enum MediaType : int32_t {
    kMediaTypeVideo = 0,
    kMediaTypeAudio = 1,
    kMediaTypeData = 2,
    kMediaTypeFlushEofCommand = 3,
    kMediaTypeSeekCommand = 4,
    kMediaTypeUnset = 5,
};

// "video", "audio", "data", "flush_eof_command", "seek_command" or "<unknown>".
const char *media_type_name(int32_t type);

} // namespace zuv::beam
