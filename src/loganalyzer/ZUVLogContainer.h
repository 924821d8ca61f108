// Log containers: a folder tree or a zip archive of logs behind one interface.
// A path is one of the strings that the container's own files() returned: an
// absolute file-system path for a folder, an entry name for an archive.
// Streaming one file: openFileWithFilename, readFileData with one buffer until
// it answers false, then closeFile (or the next open). A container is used by
// one thread at a time; every failure shows as false, none or an empty list.
#pragma once

#include "platform/base/ZUVZipFile.h"
#include "platform/base/zuv_export.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZUV_EXPORT ZUVLogContainer {
public:
    virtual ~ZUVLogContainer() = default;
    virtual std::vector<std::string> files() = 0;
    // The whole file; none when it cannot be read (an empty file gives empty data).
    virtual std::optional<std::string> dataForPath(const std::string &path) = 0;
    virtual bool openFileWithFilename(const std::string &path) = 0;
    // Reads up to buffer.size() bytes of the open file; when one or more came,
    // the buffer is cut to their count and the answer is true. At the end, on
    // an error or with no file open: false, the buffer untouched.
    virtual bool readFileData(std::string &buffer) = 0;
    // Whether the path can be handed to another program as it is.
    virtual bool isOnFileSystem(const std::string &path) = 0;
    virtual void closeFile() = 0;
};

// A folder tree (or a single file). Hidden entries are skipped below the root,
// symbolic links to files are not listed, links to folders are walked under
// the link's path, and a folder is entered once however many links lead to it.
class ZUV_EXPORT ZUVLogFolderContainer : public ZUVLogContainer {
public:
    explicit ZUVLogFolderContainer(std::string rootPath);
    ~ZUVLogFolderContainer() override;
    static std::unique_ptr<ZUVLogFolderContainer> initWithURL(const std::string &path);

    std::vector<std::string> files() override;
    std::optional<std::string> dataForPath(const std::string &path) override;
    bool openFileWithFilename(const std::string &path) override;
    bool readFileData(std::string &buffer) override;
    bool isOnFileSystem(const std::string &path) override;
    void closeFile() override;

private:
    std::string baseURL_;
    int fileStream_ = -1;
};

// A zip archive, read through ZUVZipFile. An archive that cannot be opened
// gives an empty list and refuses every open.
class ZUV_EXPORT ZUVLogZipContainer : public ZUVLogContainer {
public:
    explicit ZUVLogZipContainer(const std::string &archivePath);
    static std::unique_ptr<ZUVLogZipContainer> initWithURL(const std::string &path);

    std::vector<std::string> files() override;
    std::optional<std::string> dataForPath(const std::string &path) override;
    bool openFileWithFilename(const std::string &path) override;
    bool readFileData(std::string &buffer) override;
    bool isOnFileSystem(const std::string &path) override;
    void closeFile() override;
    bool hasFileWithFilename(const std::string &path) const;

private:
    std::unique_ptr<ZUVZipFile> file_;
};
