// Writes the seed corpus of the delimited-text fuzz target: playlists of
// other systems with quoted fields, doubled quotes, CR LF and blank lines,
// tab text without quotes, a text that begins with a line end. The first byte
// chooses the delimiter (its value modulo 5) and quotes off (its top bit);
// the text follows as single bytes.
// Usage: ZUVTextFileReaderFuzzerSeeds <folder>
#include "platform/base/ZUVFileIO.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const std::string seeds[] = {
        std::string("\x00", 1) +
            "Title,Path\r\nClip A,/Movies/a.mov\r\n\r\n\"B, quoted\",\"/Movies/b \"\"x\"\".mov\"\n",
        std::string("\x81", 1) + "\"A\"\tB\tC\n1\t2\t3",
        std::string("\x04", 1) + "\r\nA|B|C\n00:00:10:00|250|\n",
        std::string("\x03", 1) + "a;;b;\n\"line\r\nend\";x",
        std::string("\x02", 1) + "\"unterminated:quote\n",
    };
    int index = 0;
    for (const std::string &seed : seeds) {
        const std::string path = folder + "/seed-" + std::to_string(index++) + ".txt";
        if (!zuv::replaceFileContents(path, seed)) {
            fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
