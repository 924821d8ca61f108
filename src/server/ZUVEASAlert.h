// ZUVEASAlert: one emergency alert as the alert receiver sends it: the data
// records (the alert's files, one record per data-port transmission) and the
// message (key=value lines of the message port). It parses both wire forms,
// writes them back out, saves the payloads into the EAS data folder and
// reads and writes itself as an alert file (a binary property list).
//
// Payload and evidence files are only ever created inside the data folder:
// a record's name is reduced to its last path component, and each file is
// created fresh under a temporary name (never following a link) and renamed
// into place.
#pragma once

#include "platform/base/RunLoop.h"
#include "platform/base/ZUVDate.h"
#include "platform/base/ZUVValue.h"
#include "platform/base/zuv_export.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Message keys.
inline constexpr const char *EASNETStartTime = "EAS.START_TIME";
inline constexpr const char *EASNETDuration = "EAS.DURATION";
inline constexpr const char *EASNetAudioFile = "EAS.AUDIO.FILE";
inline constexpr const char *EASNetAudioFilePreAlert = "EAS.AUDIO.FILE.PRE_ALERT";
inline constexpr const char *EASNetAudioFileHeader = "EAS.AUDIO.FILE.HEADER";
inline constexpr const char *EASNetAudioFileAttn = "EAS.AUDIO.FILE.ATTN";
inline constexpr const char *EASNetAudioFileAlert = "EAS.AUDIO.FILE.ALERT";
inline constexpr const char *EASNetAudioFileEOM = "EAS.AUDIO.FILE.EOM";
inline constexpr const char *EASNetAudioFilePostAlert = "EAS.AUDIO.FILE.POST_ALERT";
inline constexpr const char *EASNetTranslation = "EAS.TRANSLATION";
inline constexpr const char *EASNetID = "EAS.ID";

// Data record fields; a field of any other name carries bytes.
inline constexpr const char *EASNETDataTag_Name = "name";
inline constexpr const char *EASNETDataTag_FileExt = "fileext";
inline constexpr const char *EASNETDataTag_Type = "type";
inline constexpr const char *EASNETDataTag_ID = "id";
inline constexpr const char *EASNETDataTag_Data = "data";

class ZUV_EXPORT ZUVEASAlert {
  public:
    using Ptr = std::shared_ptr<ZUVEASAlert>;
    // Field name to value: strings for "name", "fileext" and "id", an integer
    // for "type", bytes for every other field.
    using Record = zuv::Value::Dictionary;
    using Message = std::map<std::string, std::string, std::less<>>;

    static Ptr alertWithDataPath(const std::string &folder);
    // The alert of an alert file; none when it cannot be read or is not one.
    // The data folder is not set.
    static Ptr alertWithContentsOfFile(const std::string &path);
    // Writes the alert file; the file is created fresh beside its final name
    // and renamed into place (atomically is always the case).
    bool writeToFile(const std::string &path, bool atomically = true) const;

    const std::vector<Record> &data() const { return data_; }
    const std::optional<Message> &message() const { return message_; }
    std::optional<std::string> messageValue(std::string_view key) const;
    const std::string &dataPath() const { return dataPath_; }
    void setDataPath(const std::string &folder) { dataPath_ = folder; }

    // "EAS.START_TIME" (seconds since 1970) as an absolute time; "EAS.DURATION" in seconds (0 when absent).
    ZUVAbsoluteTime startTime() const;
    double duration() const;

    // A payload's file name reduced to its last path component; none for an
    // empty name, ".", "..", or one holding a zero byte.
    static std::optional<std::string> safeFileName(std::string_view name);
    // "%04i-%02i-%02i-%02i%02i%02i_%@" of the local time now: year, day,
    // month, hour, minute, second, then the name.
    static std::string datedName(const std::string &name, ZUVAbsoluteTime now);
    // The data folder joined with the (safe) name, dated when asked; none for
    // a name that is refused.
    std::optional<std::string> dataPathForName(std::string_view name, bool prependDate) const;
    // Creates the file name (safe form) inside the folder with the bytes.
    static bool createFileInFolder(const std::string &folder, std::string_view name, std::string_view bytes,
                                   std::string *error = nullptr);

    // One data-port transmission: appends its record; a failed parse appends nothing.
    bool parseData(std::string_view bytes);
    // One message-port transmission: replaces the message when it holds "#END".
    bool parseMessage(std::string_view bytes);

    // Writes each record's payload under its name into the data folder; false
    // at the first payload that cannot be written.
    bool saveData() const;
    // Deletes the files of the records that have a name.
    void removeData() const;

    // The alert as message-port bytes, and one record as data-port bytes.
    std::string messageData() const;
    std::string dataWithIndex(size_t index) const;
    static void addData(std::string_view bytes, std::string_view key, std::string &buffer);
    static void addString(std::string_view text, std::string_view key, std::string &buffer) { addData(text, key, buffer); }
    static void addNumber(double number, std::string_view key, std::string &buffer);

    // The first record whose field holds the string.
    const Record *dataWithKey(std::string_view field, std::string_view text) const;
    const Record *dataWithName(std::string_view name) const { return dataWithKey(EASNETDataTag_Name, name); }
    const Record *dataWithID(std::string_view id) const { return dataWithKey(EASNETDataTag_ID, id); }

    // Sets "EAS.START_TIME" to now plus the seconds.
    void startNow(double seconds);
    void setMessageValue(const std::string &key, const std::string &value);
    // "Starting at %@ for %f seconds".
    std::string debugDescription() const;

  private:
    std::vector<Record> data_;
    std::optional<Message> message_;
    std::string dataPath_;
};
