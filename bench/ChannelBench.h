// What the benchmarks of a whole channel share: the programs of the build,
// the figures /proc gives of a running program, and the day Dravik stored.
#pragma once

#include "model/ZUVProjectTimecode.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVXMLDocument.h"
#include "server/ZUVProjectServer.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/types.h>

namespace zuv::bench {

// A program of the build ("Dravik", "Cendro", a bundle's file).
inline std::string binary(const std::string &name) { return std::string(ZUV_BENCH_BIN_DIR) + "/" + name; }

// A number of /proc/<pid>/status ("VmRSS" in kB, "Threads"), 0 when it cannot be read.
inline long processStatus(pid_t pid, const std::string &field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field + ":")) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    return 0;
}
inline long residentKilobytes(pid_t pid) { return processStatus(pid, "VmRSS"); }

// The process's open file descriptors.
inline long openDescriptors(pid_t pid) {
    std::error_code error;
    long count = 0;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end; !error && it != end;
         it.increment(error))
        ++count;
    return count;
}

// The bytes and the number of the regular files below a folder.
struct FolderSize {
    uintmax_t bytes = 0;
    long files = 0;
};
inline FolderSize folderSize(const std::string &folder) {
    FolderSize size;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error) && !it->is_symlink(error)) {
            size.bytes += it->file_size(error);
            ++size.files;
        }
    return size;
}

// The elements of a stored node and all below it that are nodes themselves.
inline size_t nodeCount(const zuv::XMLNode &element) {
    size_t count = element.name() == "node" ? 1 : 0;
    for (const zuv::XMLNodePtr &child : element.children())
        if (child->isElement()) count += nodeCount(*child);
    return count;
}

// The nodes of the day as Dravik stored it last in the channel's schedule folder (0 before it stored it).
inline size_t storedNodes(const std::string &bundle, const ZUVProjectTimecode &day) {
    const std::optional<std::string> bytes =
        zuv::readFileBytes(bundle + "/Schedule/" + ZUVProjectServer::nameForDate(day) + ".xml");
    if (!bytes) return 0;
    const zuv::XMLNodePtr root = zuv::parseXML(*bytes);
    return root ? nodeCount(*root) : 0;
}

} // namespace zuv::bench
