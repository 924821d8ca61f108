// Writes seeds for ZUVMovieBoxFuzzer into the folder given: the movie-box
// contents of small movies made with FFmpeg (with B-frames, a timecode track,
// captions, sound, an edit list).
#include "platform/media/movie/ZUVMovie.h"
#include "platform/media/movie/testsupport/ZUVMovieMaker.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The contents of the first top-level 'moov' box.
std::vector<uint8_t> movieBox(const std::string &path) {
    // A file that cannot be opened reads as empty, so the loop never runs and the result is empty.
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t pos = 0;
    while (pos + 8 <= file.size()) {
        // Box sizes are big-endian and include the eight header bytes: 00 00 00 14 is 20, which
        // leaves 12 bytes of contents.
        const uint32_t size = uint32_t(file[pos]) << 24 | uint32_t(file[pos + 1]) << 16 |
                              uint32_t(file[pos + 2]) << 8 | file[pos + 3];
        // A size of 0 would keep the loop on the same box for ever, and one beyond the rest of the
        // file would read past its end.
        if (size < 8 || size > file.size() - pos) break;
        if (std::string(file.begin() + pos + 4, file.begin() + pos + 8) == "moov")
            return std::vector<uint8_t>(file.begin() + pos + 8, file.begin() + pos + size);
        pos += size;
    }
    return {};
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) return 1;
    const std::string folder = argv[1];
    zuv::media::test::MovieSpec plain;
    plain.frames = 10;
    zuv::media::test::MovieSpec rich = plain;
    rich.timecode = "01:00:00:00";
    rich.captions = true;
    rich.audioChannels = 2;
    int written = 0;
    for (const auto &spec : {plain, rich}) {
        const std::string movie = folder + "/movie-" + std::to_string(written) + ".mov";
        if (!zuv::media::test::makeMovie(movie, spec)) continue;
        // Only the second seed gets an edit list. A media time of -1 marks an empty edit, so this
        // one opens with a gap.
        if (written == 1)
            zuv::media::test::setEditList(movie, zuv::media::kMovieMediaVideo, {{100, -1}, {200, 1024}});
        const std::vector<uint8_t> box = movieBox(movie);
        // The box contents are already copied out, so the movie can go and only the seed stays.
        std::remove(movie.c_str());
        std::ofstream(folder + "/moov-" + std::to_string(written), std::ios::binary)
            .write(reinterpret_cast<const char *>(box.data()), std::streamsize(box.size()));
        ++written;
    }
    return written ? 0 : 1;
}
