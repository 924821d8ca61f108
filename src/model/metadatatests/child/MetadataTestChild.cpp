// A small metadata child for the client's tests: the child-side endpoint over
// the extraction, codes 0 to 5, no sidecars. Code 5 answers every file asked
// about since the last poll. A path ending in "/hang" is never answered: the
// child leaves "<path>.waiting" and waits to be killed.
#include "core/cs/ZUVCoreServices.h"
#include "model/ZUVMovieMetadataServer.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

// Takes the read descriptor, the write descriptor and the frame rate code as its first three
// arguments, and exits with 0 when fewer than five are given. The frame rate is set before the
// server is created, so every record is made under it.
int main(int argc, char **argv)
{
    zuvCS_initXPL();
    if (argc < 6)
        return 0;
    ZUVProjectTimecode::setFrameRateCode(uint32_t(atoi(argv[3])));
    auto server = ZUVMovieMetadataServer::initMetadataServerWithReadPipe(atoi(argv[1]), atoi(argv[2]));
    const int in = server->serverReadPipe(), out = server->serverWritePipe();
    std::vector<std::string> asked;
    for (;;) {
        uint8_t code = 0;
        // A closed pipe, code 3 and anything above 5 all end the child in the same way.
        if (!server->readBytes(&code, 1, in) || code == 3 || code > 5)
            break;
        // Code 4 carries no path and gets no answer, so nothing may be read or written here.
        if (code == 4)
            continue;
        // The answer is a count, then that many pairs of path and record. Clearing the list
        // afterwards keeps the next poll from repeating them; a file asked about twice in between
        // is sent twice.
        if (code == 5) {
            const uint32_t count = uint32_t(asked.size());
            server->writeBytes(&count, sizeof(count), out);
            for (const std::string &path : asked) {
                const ZUVMovieAttributes record = ZUVMovieMetadataServer::metadataForMovie(path, nullptr, nullptr);
                server->writeString(path, out);
                server->writeBytes(&record, sizeof(record), out);
            }
            asked.clear();
            continue;
        }
        const auto path = server->readStringFromPipe(in);
        if (!path)
            break;
        // The size check comes first because size() - 5 would wrap around on a shorter path.
        if (path->size() >= 5 && path->compare(path->size() - 5, 5, "/hang") == 0) {
            if (FILE *marker = fopen((*path + ".waiting").c_str(), "w"))
                fclose(marker);
            for (;;)
                pause();
        }
        std::optional<zuv::Image> poster;
        ZUVMovieAttributes record = ZUVMovieMetadataServer::metadataForMovie(*path, code == 2 ? &poster : nullptr, nullptr);
        // An answered record never goes out with empty flags.
        if (!record.flags)
            record.flags = ZUVMovieAttributesNoMovieData;
        server->writeBytes(&record, sizeof(record), out);
        if (code == 2) {
            // The length is sent even without a poster, as 0, so the reader of a code 2 answer
            // stays in step with the pipe.
            const std::vector<uint8_t> tiff = poster ? zuv::encodeTIFF(*poster) : std::vector<uint8_t>();
            const uint32_t length = uint32_t(tiff.size());
            server->writeBytes(&length, sizeof(length), out);
            if (length)
                server->writeBytes(tiff.data(), length, out);
        }
        asked.push_back(*path);
    }
    return 0;
}
