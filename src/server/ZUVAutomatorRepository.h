// ZUVAutomatorRepository: a media folder of one kind (video, audio, graphic,
// playlist, workflow) of a channel or of a single registered client.
#pragma once

#include "platform/base/ZUVXMLDocument.h"
#include "platform/base/zuv_export.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class ZUV_EXPORT ZUVAutomatorRepository {
  public:
    using Ptr = std::shared_ptr<ZUVAutomatorRepository>;
    enum Type : int32_t { Video = 0, Audio = 1, Graphic = 2, Playlist = 3, Workflow = 4, TypeCount = 5 };

    static const std::array<std::string, TypeCount> &typeNames();
    // The element names of the types inside a "repositories" element.
    static const std::array<std::string, TypeCount> &tagNames();
    // The default folder of a type, the home folder expanded; none outside 0 to 4.
    static std::optional<std::string> defaultPathForType(int32_t type);
    static Ptr repositoryWithType(int32_t type, const std::string &path);

    int32_t type() const { return type_; }
    std::string path() const;
    void setPath(const std::string &path);
    // Whether the path is a folder on this computer.
    bool folderExists() const;
    // The "repository" element: the path as text, the type's word as "type".
    zuv::XMLNodePtr encodeToXML() const;
    // The element inside a "repositories" element: named by the tag name.
    zuv::XMLNodePtr encodeToRepositoriesXML() const;

  private:
    ZUVAutomatorRepository(int32_t type, std::string path) : type_(type), path_(std::move(path)) {}
    int32_t type_;
    mutable std::mutex mutex_;
    std::string path_;
};
