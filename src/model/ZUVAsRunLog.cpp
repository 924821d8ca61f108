/*
 * Keeps the settings of an as-run log and decides which file each played item is logged to. The
 * settings come from XML or a dictionary and go back out as XML; setFormat picks the writer that
 * formats the entries. logNodeOnTrack works out the broadcast day from the item's start time,
 * moves to a new file name when that day is over, and passes track and path to the writer. Its
 * first call sets up the day boundaries that later calls rely on.
 */
#include "model/ZUVAsRunLog.h"

#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVFileIO.h"

#include <cstdio>
#include <cstdlib>

namespace {

// "T", "t", "Y", "y" or a digit 1-9 at the start.
bool flagText(const std::string &text) {
    // Only the first character counts, so "10" and "yes" are true while "0", "F" and " T" are
    // false. The "T" and "F" written by encodeToXML read back correctly.
    if (text.empty()) return false;
    const char c = text[0];
    return c == 'T' || c == 't' || c == 'Y' || c == 'y' || (c >= '1' && c <= '9');
}

} // namespace

// Each call builds new field objects, so enabling a field in one list does not affect a list from
// another call.
std::vector<ZUVAsRunLogField::Ptr> ZUVAsRunLog::allFields() {
    return {std::make_shared<ZUVAsRunLogScheduledDateField>(),  std::make_shared<ZUVAsRunLogScheduledStartField>(),
            std::make_shared<ZUVAsRunLogScheduledEndDateField>(), std::make_shared<ZUVAsRunLogScheduledEndField>(),
            std::make_shared<ZUVAsRunLogScheduledDurationField>(), std::make_shared<ZUVAsRunLogActualDateField>(),
            std::make_shared<ZUVAsRunLogActualStartField>(),     std::make_shared<ZUVAsRunLogActualEndDateField>(),
            std::make_shared<ZUVAsRunLogActualEndField>(),       std::make_shared<ZUVAsRunLogActualDurationField>(),
            std::make_shared<ZUVAsRunLogPathField>(),            std::make_shared<ZUVAsRunLogFullPathField>(),
            std::make_shared<ZUVAsRunLogNameField>(),            std::make_shared<ZUVAsRunLogAiredStatusField>(),
            std::make_shared<ZUVAsRunLogUUIDField>()};
}

// The number is stored even when it is unknown, so encodeToXML writes it back unchanged. In that
// case no writer is created here, and logNodeOnTrack does nothing as long as file_ is null.
void ZUVAsRunLog::setFormat(int32_t format) {
    format_ = format;
    if (format == kFormatCSV)
        file_ = std::make_unique<ZUVAsRunLogCSVFile>(*this);
    else if (format == kFormatFixedWidth)
        file_ = std::make_unique<ZUVAsRunLogASCIIFile>(*this);
    else
        ZUVCSLogLevel(kZUVLogWarning, "As-run log format %i is not known: no as-run log is written", format);
}

// Settings that are absent get a default: hour 0, no start time in the name, CSV format. A field
// without a child element keeps the enabled state it was built with. An hour that is not a number
// reads as 0, as strtol does.
std::unique_ptr<ZUVAsRunLog> ZUVAsRunLog::initWithXML(const zuv::XMLNode &element) {
    auto log = std::make_unique<ZUVAsRunLog>();
    const std::string *hour = element.attribute("arlNewFileHour");
    const std::string *onStart = element.attribute("arlNewFileOnStart");
    const std::string *format = element.attribute("arlFormat");
    log->newFileHour_ = hour ? int32_t(std::strtol(hour->c_str(), nullptr, 10)) : 0;
    log->includeTimeInFilename_ = onStart && flagText(*onStart);
    for (const ZUVAsRunLogField::Ptr &field : log->fields_)
        if (auto text = element.textFromSingleChildElementWithName(field->identifier())) field->setEnabled(flagText(*text));
    log->setFormat(format ? int32_t(std::strtol(format->c_str(), nullptr, 10)) : kFormatCSV);
    return log;
}

std::unique_ptr<ZUVAsRunLog> ZUVAsRunLog::initWithDictionary(const zuv::Value &dictionary) {
    auto log = std::make_unique<ZUVAsRunLog>();
    auto value = [&](const std::string &key) { return dictionary.find(key); };
    if (const zuv::Value *hour = value("arlNewFileHour")) log->newFileHour_ = int32_t(hour->toInteger());
    if (const zuv::Value *onStart = value("arlNewFileOnStart")) log->includeTimeInFilename_ = onStart->toBool();
    for (const ZUVAsRunLogField::Ptr &field : log->fields_)
        if (const zuv::Value *enabled = value(field->identifier())) field->setEnabled(enabled->toBool());
    const zuv::Value *format = value("arlFormat");
    // The fallback here is fixed width, whereas initWithXML falls back to CSV.
    log->setFormat(format ? int32_t(format->toInteger()) : kFormatFixedWidth);
    return log;
}

zuv::XMLNodePtr ZUVAsRunLog::encodeToXML() const {
    zuv::XMLNodePtr element = zuv::XMLNode::element("asRunLog");
    element->setAttribute("arlNewFileHour", std::to_string(newFileHour_));
    element->setAttribute("arlNewFileOnStart", includeTimeInFilename_ ? "T" : "F");
    element->setAttribute("arlFormat", std::to_string(format_));
    for (const ZUVAsRunLogField::Ptr &field : fields_)
        element->addChild(zuv::XMLNode::element(field->identifier(), field->enabled() ? "T" : "F"));
    return element;
}

// Needs fileTimecode_, which logNodeOnTrack sets before calling. The date is that of the broadcast
// day, not of the item, while the optional time comes from startTimecode_.
std::string ZUVAsRunLog::pathForFile(bool withStartTime) const {
    char name[128];
    // day() and month() count from zero, so day 4 and month 0 are printed as "5-1".
    const ZUVProjectTimecode &day = *fileTimecode_;
    if (withStartTime)
        std::snprintf(name, sizeof name, "/Cendro As Run Log %d-%d-%d %02d.%02d.%02d.txt", int(day.day() + 1),
                      int(day.month() + 1), int(day.year()), int(startTimecode_.hours()), int(startTimecode_.minutes()),
                      int(startTimecode_.seconds()));
    else
        std::snprintf(name, sizeof name, "/Cendro As Run Log %d-%d-%d.txt", int(day.day() + 1), int(day.month() + 1),
                      int(day.year()));
    return folder_ + name;
}

void ZUVAsRunLog::removeOldFiles() const {
    // An age of zero or less keeps all files. The prefix and suffix must match the names built in
    // pathForFile, or old logs would no longer be found; they cover the names with and without a
    // time.
    if (maxFileAge_ > 0) zuv::removeFilesOlderThan(folder_, "Cendro As Run Log ", ".txt", maxFileAge_);
}

void ZUVAsRunLog::logNodeOnTrack(const ZUVAsRunLogTrack &track, const std::string &filename) {
    if (!file_) return;
    const ZUVProjectTimecode::Ptr start = ZUVAsRunLogField::startTimeForTrack(track);
    if (!fileTimecode_) {
        removeOldFiles();
        // the broadcast day that holds the first item begins at newFileHour
        fileTimecode_ = std::make_unique<ZUVProjectTimecode>(*start);
        // An item before the new-file hour still belongs to the previous day. With hour 6, a first
        // item at 02:30 on the 10th gives a day from 06:00 on the 9th to 06:00 on the 10th. The
        // hour has to be compared before the next line overwrites the time.
        if (int32_t(fileTimecode_->hours()) < newFileHour_) fileTimecode_->subtractDays(1);
        fileTimecode_->setSecondsSinceMidnight(double(newFileHour_) * 3600.0);
        nextTimecode_ = std::make_unique<ZUVProjectTimecode>(*fileTimecode_);
        nextTimecode_->addDays(1);
    }
    bool withStartTime = includeTimeInFilename_;
    // The end of the day is exclusive: an item starting exactly at the boundary goes into the new
    // file.
    if (start->ticks() >= nextTimecode_->ticks()) {
        // The old end becomes the new start, so it must be copied before nextTimecode_ moves on.
        fileTimecode_->takeValues(*nextTimecode_);
        nextTimecode_->addDays(1);
        // Only the first file's name can carry the start time. The member is cleared for later
        // calls and the local for this one, as it was copied before the check.
        includeTimeInFilename_ = false;
        withStartTime = false;
        removeOldFiles();
    }
    // The path is rebuilt for each item but stays the same until the day changes, so one day's
    // items share a file.
    currentPath_ = pathForFile(withStartTime);
    file_->logNodeOnTrack(track, currentPath_, filename);
}
