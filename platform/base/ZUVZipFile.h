// ZUVZipFile: the suite's zip archives, over minizip. A writer adds entries
// from bytes, from a file or from a folder tree (with filters); a reader lists
// its entries from the central directory, finds one by name and streams or
// reads it.
//
// Writing: every entry is opened, filled in 64 KiB pieces and closed within
// one call, so no entry stays open between calls; a file that grows while it
// is copied is stored as long as it was when its copy began. The archive is written to a
// temporary file beside the target and renamed over the target by close(),
// which also gives it the global comment "ZUV"; an archive never closed leaves
// the target untouched. Entries are deflated at zlib's default level and carry
// their modification time, no mode and no extra field.
//
// Reading: archives are untrusted. The index leaves out folders, symbolic
// links, names of kMaxEntryNameBytes or more and names that are not UTF-8; a
// whole-entry read stops at a limit and then answers none.
//
// An object is used by one thread at a time.
#pragma once

#include "platform/base/ZUVDate.h"
#include "platform/base/zuv_export.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ZUV_EXPORT ZUVZipFile {
public:
    // One entry of the index, in central-directory order.
    struct Entry {
        std::string path;     // the entry's name (UTF-8)
        uint64_t num = 0;     // ordinal in the central directory
        uint64_t pos = 0;     // offset of its central-directory record
        ZUVAbsoluteTime date = 0; // modification time
    };

    // Which date dateAttributeForFile reads.
    enum class DateKey { Creation, Modification };

    static constexpr size_t kMaxEntryNameBytes = 1024;
    // What a whole-entry read (readFile) gives at most.
    static constexpr uint64_t kMaxEntryBytes = uint64_t(256) << 20;
    // The piece in which files are copied and entries read.
    static constexpr size_t kPieceBytes = 65536;

    // Writers. append is minizip's mode (APPEND_STATUS_CREATE, _CREATEAFTER,
    // _ADDINZIP); the object exists even when the archive cannot be made.
    static std::unique_ptr<ZUVZipFile> initZipFileAtPath(const std::string &path, int append);
    static std::unique_ptr<ZUVZipFile> initNewZipFileAtPath(const std::string &path);
    // Readers: an archive on disk, or one held in memory (the bytes must
    // outlive the reader).
    static std::unique_ptr<ZUVZipFile> initExistingZipFileAtPath(const std::string &path);
    static std::unique_ptr<ZUVZipFile> initExistingZipFileWithBytes(std::string_view bytes);

    ZUVZipFile(const ZUVZipFile &) = delete;
    ZUVZipFile &operator=(const ZUVZipFile &) = delete;
    ~ZUVZipFile();

    // The date's local fields (month 0-11) into the info's date fields.
    static void fileInfoForDate(zip_fileinfo &info, ZUVAbsoluteTime date);
    static ZUVAbsoluteTime dateFromFileInfo(const unz_file_info64 &info);

    // Ends the archive: a writer gets its comment and replaces the target. A
    // second call does nothing.
    void close();
    bool isOpen() const;
    const std::string &url() const { return url_; }
    void setUrl(const std::string &url) { url_ = url; }

    // ---- writing
    bool addData(std::string_view bytes, const std::string &filename, const zip_fileinfo &fileInfo);
    bool addContentsOfFileAtPath(const std::string &path, const std::string &filename);
    // Copies the files of a folder whose extension (in lower case) is one of
    // allowedExtensions (when given) and whose name begins with prefix (when
    // given). With a cut-off, files created before it are left out, and
    // removed from disk with deleteExcluded. False at the first failure.
    bool addContentsOfDirectoryAtPath(const std::string &path, bool recursive, const std::string &baseZipFilename,
                                      const std::optional<std::vector<std::string>> &allowedExtensions,
                                      const std::optional<std::string> &prefix,
                                      std::optional<ZUVAbsoluteTime> excludeLogBefore = std::nullopt,
                                      bool deleteExcluded = false);
    // The file's creation date (its birth time, or its modification time when
    // the file system keeps none or that is earlier) or modification date.
    static std::optional<ZUVAbsoluteTime> dateAttributeForFile(const std::string &path, DateKey key);

    // ---- reading
    std::vector<std::string> files() const;
    const Entry *infoForFilename(std::string_view filename) const;
    bool hasFileWithFilename(std::string_view filename) const;
    std::optional<ZUVAbsoluteTime> modifiedDateForFilename(std::string_view filename) const;
    bool openFileWithFilename(std::string_view filename);
    // Reads up to buffer.size() bytes of the open entry; when one or more came,
    // the buffer is cut to their count and the answer is true. At the end, on
    // an error or with no entry open: false, the buffer untouched.
    bool readFileData(std::string &buffer);
    // The rest of the open entry; none when it inflates past limit.
    std::optional<std::string> readFile(uint64_t limit = kMaxEntryBytes);
    // False when a read of the entry failed or the whole entry, read to its
    // end, does not match its checksum.
    bool closeFile();
    // The entries the index left out other than folders: symbolic links by
    // name, unusable names described.
    const std::vector<std::string> &leftOutEntries() const { return leftOut_; }
    // Paths ("/" and the name) of the entries directly inside a folder of the archive.
    std::vector<std::string> enumerateFilesInFolder(const std::string &folder);

private:
    struct MemoryArchive;
    ZUVZipFile() = default;
    void buildIndex();

    zipFile zFileHandle_ = nullptr;
    unzFile uzFileHandle_ = nullptr;
    std::vector<Entry> uzFiles_;
    std::vector<std::string> leftOut_;
    bool readFailed_ = false; // a read of the open entry failed
    std::string url_;
    std::string temporaryPath_; // the writer's file, renamed to url_ at close
    std::unique_ptr<MemoryArchive> memory_;
};
