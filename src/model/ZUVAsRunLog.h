// ZUVAsRunLog: the as-run log an engine writes. The channel server sends its
// configuration (the "asRunLog" element: the hour a broadcast day begins,
// whether the first file carries the configuration time, the format, and one
// child per column saying whether it is written); the engine logs every item
// a track finishes. Lines are filed per broadcast day in
// "<folder>/Cendro As Run Log <d>-<m>-<yyyy>.txt". The as-run files of the
// folder older than the largest file age are removed with the first line
// and with each new broadcast day's file.
//
// One writer at a time: the log has no lock of its own.
#pragma once

#include "model/ZUVAsRunLogField.h"
#include "model/ZUVAsRunLogFile.h"
#include "platform/base/ZUVValue.h"
#include "platform/base/ZUVXMLDocument.h"
#include "platform/base/zuv_export.h"

#include <memory>
#include <string>
#include <vector>

class ZUV_EXPORT ZUVAsRunLog {
  public:
    enum : int32_t { kFormatFixedWidth = 0, kFormatCSV = 1 };

    // The fifteen columns in column order, each with its defaults.
    static std::vector<ZUVAsRunLogField::Ptr> allFields();
    // From the configuration element; an absent "arlFormat" means CSV.
    static std::unique_ptr<ZUVAsRunLog> initWithXML(const zuv::XMLNode &element);
    // From the same configuration as a dictionary; an absent "arlFormat" means fixed width.
    static std::unique_ptr<ZUVAsRunLog> initWithDictionary(const zuv::Value &dictionary);
    zuv::XMLNodePtr encodeToXML() const;

    // One line for the item the track has just finished; the file name is the
    // item's media file (or its name when it has no media).
    void logNodeOnTrack(const ZUVAsRunLogTrack &track, const std::string &filename);
    // Lines that could not be written yet, written now where their files open.
    bool writeKeptLines() { return file_ ? file_->writeKeptLines() : true; }

    const std::vector<ZUVAsRunLogField::Ptr> &fields() const { return fields_; }
    const std::string &folder() const { return folder_; }
    void setFolder(std::string folder) { folder_ = std::move(folder); }
    int32_t format() const { return format_; }
    int32_t newFileHour() const { return newFileHour_; }
    const ZUVProjectTimecode &startTimecode() const { return startTimecode_; }
    void setStartTimecode(const ZUVProjectTimecode &timecode) { startTimecode_ = timecode; }
    bool includeTimeInFilename() const { return includeTimeInFilename_; }
    // How old, in seconds, an as-run file may grow before it goes (0: kept for ever).
    double maxFileAge() const { return maxFileAge_; }
    void setMaxFileAge(double seconds) { maxFileAge_ = seconds; }
    ZUVAsRunLogFile *file() const { return file_.get(); }
    // The path of the file the last line went to.
    const std::string &currentPath() const { return currentPath_; }

    ZUVAsRunLog() : fields_(allFields()) {}

  private:
    void setFormat(int32_t format);
    std::string pathForFile(bool withStartTime) const;
    void removeOldFiles() const;

    std::vector<ZUVAsRunLogField::Ptr> fields_;
    std::string folder_;
    std::unique_ptr<ZUVAsRunLogFile> file_;
    std::unique_ptr<ZUVProjectTimecode> fileTimecode_, nextTimecode_;
    ZUVProjectTimecode startTimecode_;
    int32_t newFileHour_ = 0;
    int32_t format_ = kFormatFixedWidth;
    bool includeTimeInFilename_ = false;
    double maxFileAge_ = 0;
    std::string currentPath_;
};
