// The file system in compositions: a folder's entries by extension, a text
// file's lines (reloaded when the file changes or when told to) and the facts
// the file system keeps about one path.
#pragma once

#include "composer-patches/ZUVPlugIn.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class ZUVDirectoryScannerPlugIn : public ZUVPlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();
    // The entries of the folder whose extensions are in the comma-separated
    // list, hidden names left out, as the folder path joined with the name;
    // empty when the folder cannot be listed.
    static std::vector<std::string> scan(const std::string &folder, const std::string &extensions);

    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;

  private:
    std::optional<zuv::Value::Array> fileList_;
};

class ZUVTextFileReaderPlugIn : public ZUVPlugIn {
  public:
    // Larger files give no lines: a composition cannot exhaust the memory.
    static constexpr size_t kMaxFileBytes = 64u << 20;

    // What the change test compares: identity, permissions, owner, size and
    // modification date (not the status change time: text rewritten in place
    // with its old size and date counts as unchanged).
    struct FileAttributes {
        dev_t device;
        ino_t inode;
        mode_t mode;
        nlink_t links;
        uid_t owner;
        gid_t group;
        off_t size;
        timespec modified;
        bool operator==(const FileAttributes &other) const;
    };
    static std::optional<FileAttributes> attributesOfFile(const std::string &path);
    // The text cut at every separator (a line feed when empty), an empty last part dropped.
    static zuv::Value::Array linesOfText(const std::string &text, const std::string &separator);

    static zuv::QCPlugInClass plugInClass();
    void enableExecution(zuv::QCPlugInContext &context) override;
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;
    double executionTimeForContext(zuv::QCPlugInContext &context, double time,
                                   const zuv::Value &arguments) override;
    // The next execution reads the file again.
    void unload();

  private:
    std::optional<FileAttributes> fileAttributes_;
    bool loaded_ = false;
    bool tooLargeLogged_ = false;
};

class ZUVPathInfoPlugIn : public ZUVPlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;
    double executionTimeForContext(zuv::QCPlugInContext &context, double time,
                                   const zuv::Value &arguments) override;
    void resetOutputPorts();

  private:
    double lastUpdateTime_ = -1.0e300;
};
