// The as-run log's file writers: ZUVAsRunLogFile appends one line per item to
// a UTF-8 text file (a new or empty file first gets the byte-order mark;
// lines end in carriage return and line feed); ZUVAsRunLogASCIIFile writes
// the enabled columns fixed-width, ZUVAsRunLogCSVFile comma-separated.
//
// A line that cannot be written (the folder cannot be made, the file cannot
// be opened, the disk is full) is kept, and the failure is logged once per
// file name until the file takes a line again; kept lines go out first, in
// their order, as soon as a file takes them. A file never keeps part of a
// line: one it takes only in part is cut back to where the line began. The
// folder is made when it is missing.
#pragma once

#include "model/ZUVAsRunLogField.h"
#include "platform/base/zuv_export.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

class ZUVAsRunLog;

class ZUV_EXPORT ZUVAsRunLogFile {
  public:
    // The log is not owned.
    explicit ZUVAsRunLogFile(const ZUVAsRunLog &asRunLog) : asRunLog_(asRunLog) {}
    virtual ~ZUVAsRunLogFile() = default;

    // The line of the enabled columns for the item the track finished, written to the file at the path.
    void logNodeOnTrack(const ZUVAsRunLogTrack &track, const std::string &path, const std::string &filename);
    // Writes the kept lines, in order, while their files open; false while some are still kept.
    bool writeKeptLines();
    size_t keptLines() const { return kept_.size(); }

    // The line's text without its line end.
    virtual std::string lineForTrack(const ZUVAsRunLogTrack &track, const std::string &filename) const = 0;

    // Opens (creating the folder and the file when missing) the file for
    // appending; -1 with errno when it cannot.
    static int fileAtPath(const std::string &path);

  protected:
    const ZUVAsRunLog &asRunLog_;

  private:
    bool appendLine(const std::string &path, const std::string &line);

    std::vector<std::pair<std::string, std::string>> kept_; // path, line
    std::set<std::string> reported_;                         // file names failing since their failure was logged
};

class ZUV_EXPORT ZUVAsRunLogASCIIFile : public ZUVAsRunLogFile {
  public:
    using ZUVAsRunLogFile::ZUVAsRunLogFile;
    // Each column exactly its width (cut or padded with spaces), one space between columns.
    std::string lineForTrack(const ZUVAsRunLogTrack &track, const std::string &filename) const override;
};

class ZUV_EXPORT ZUVAsRunLogCSVFile : public ZUVAsRunLogFile {
  public:
    using ZUVAsRunLogFile::ZUVAsRunLogFile;
    std::string lineForTrack(const ZUVAsRunLogTrack &track, const std::string &filename) const override;
    // A value as a CSV field: enclosed in double quotes (inner ones doubled)
    // when it holds a double quote or a comma, or begins or ends with a space.
    static std::string quoted(const std::string &value);
};
