// libFuzzer target: the contents of a movie box, read as the movie stand-in
// reads a file's, for a file of 1 MiB.
#include "platform/media/movie/ZUVMovie.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string error;
    zuv::media::Movie::parseMovieBox(data, size, 1u << 20, &error);
    return 0;
}
