// zuvzip: writes a folder tree into a zip archive with the suite's zip
// wrapper, its entries below one top folder (the build makes packages with it).
//   zuvzip <archive> <folder> <top folder name>
// Hidden files are left out. Exit status 0 when the archive was written.
#include "platform/base/ZUVZipFile.h"

#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: zuvzip <archive> <folder> <top folder name>\n");
        return 2;
    }
    auto archive = ZUVZipFile::initNewZipFileAtPath(argv[1]);
    if (!archive->isOpen() ||
        !archive->addContentsOfDirectoryAtPath(argv[2], true, argv[3], std::nullopt, std::nullopt)) {
        std::fprintf(stderr, "zuvzip: could not write %s from %s\n", argv[1], argv[2]);
        return 1;
    }
    archive->close(); // renames the finished archive onto its name
    if (std::FILE *written = std::fopen(argv[1], "rb")) {
        std::fclose(written);
        return 0;
    }
    std::fprintf(stderr, "zuvzip: could not finish %s\n", argv[1]);
    return 1;
}
