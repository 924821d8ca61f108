// Writes the seed corpus of the message-port record fuzz target: streams of
// requests and of replies as the ports' encoder writes them.
// Usage: ZUVMessagePortRecordFuzzerSeeds <folder>
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVMessagePortRecord.h"

#include <cstdio>
#include <string>

using namespace zuv::messageport;

namespace {

void append(std::string &stream, int32_t head, const std::string &bytes) {
    const auto record = encodeRecord(head, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    stream.append(record.begin(), record.end());
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    struct Seed {
        const char *name;
        uint8_t options; // bit 0: replies; the rest: chunk size - 1
        std::string stream;
    };
    std::string requests, replies;
    append(requests, 5, std::string(16, 'f'));
    append(requests, 3, "");
    append(requests, -1, "request");
    append(replies, kReplyWithData, "frame");
    append(replies, kReplyWithoutData, "");
    append(replies, kReplyWithData, "");
    const Seed seeds[] = {
        {"requests", 0x00 | (7 << 1), requests},
        {"requests-bytewise", 0x00, requests},
        {"replies", 0x01 | (11 << 1), replies},
        {"replies-bytewise", 0x01, replies},
    };
    for (const Seed &seed : seeds) {
        std::string bytes(1, char(seed.options));
        bytes += seed.stream;
        if (!zuv::replaceFileContents(folder + "/" + seed.name, bytes)) {
            std::fprintf(stderr, "cannot write %s/%s\n", folder.c_str(), seed.name);
            return 1;
        }
    }
    return 0;
}
