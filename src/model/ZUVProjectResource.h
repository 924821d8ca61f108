// ZUVProjectResource: the process-wide lists of media repository folders that
// turn the absolute paths of media files into the short names a schedule
// stores, and back. A name is stored relative to the first repository (in list
// order) that is a prefix of it; each machine resolves it against its own
// folders in order.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class ZUV_EXPORT ZUVProjectResource {
  public:
    using List = std::vector<std::string>;

    // On (the default): a repository that is no folder goes to the unreachable list.
    static void setVerifyRepositories(bool verify);
    static bool addVideoRepository(const std::string &path);
    static bool addGraphicRepository(const std::string &path);
    static bool addAudioRepository(const std::string &path);
    static bool addWorkflowRepository(const std::string &path);
    // Appends to the list (again when it is there already) and answers true, or,
    // when verification finds no folder there, appends to the unreachable list
    // instead and answers false.
    static bool addRepositoryPath(const std::string &path, List &repositories);
    static void resetRepositories();
    // A channel server's repository line, as it sends it to its engines and
    // clients: "resetRepositories", or "videoRepository", "graphicRepository",
    // "audioRepository" or "workflowRepository" and a blank before the folder.
    enum class RepositoryCommand { None, Reset, Added };
    // Carries the line out: Reset after a reset (the caller then adds what it
    // keeps of its own), Added after a folder was added (or put on the
    // unreachable list), None for a line that is no repository command.
    static RepositoryCommand applyRepositoryCommand(const std::string &line);
    static List &videoRepositories();
    static List &graphicRepositories();
    static List &audioRepositories();
    static List &workflowRepositories();
    static List &unreachableRepositories();

    static std::string checkFilename(const std::string &name, const List &paths);
    static std::string relativeGraphicFile(const std::string &name, int32_t resourceType);
    static std::string findAbsoluteFilename(const std::string &name, const List &paths);
    // Unchanged for an empty or absolute name, a node-id resource (0x100) and types without a list.
    static std::string absoluteGraphicFile(const std::string &name, int32_t resourceType);
    // The folder of a graphic's custom interface, or none.
    static std::optional<std::string> customInterfaceForFile(const std::string &path);
};
