// Archive bytes through the reader: the bytes become a memory file that the
// reader opens by path, then every entry is listed, opened and read whole and
// in small pieces.
#include "platform/base/ZUVZipFile.h"

#include <string>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const int fd = memfd_create("archive", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (write(fd, data, size) == ssize_t(size)) {
        const auto zip = ZUVZipFile::initExistingZipFileAtPath("/proc/self/fd/" + std::to_string(fd));
        for (const std::string &name : zip->files()) {
            if (zip->openFileWithFilename(name)) (void)zip->readFile(1 << 20);
            zip->closeFile();
            if (!zip->openFileWithFilename("/" + name)) continue;
            std::string piece(7, '\0');
            for (int reads = 0; reads < 64 && zip->readFileData(piece); ++reads) piece.resize(7);
            zip->closeFile();
            (void)zip->modifiedDateForFilename(name);
        }
        (void)zip->enumerateFilesInFolder("logs");
        zip->close();
    }
    close(fd);
    return 0;
}
