/*
 * Holds one alert as an optional table of message strings and a list of data records, and converts
 * both between memory, a property list file and their wire forms. parseMessage reads
 * "#BEGIN"/"#END" text and parseData reads tagged binary fields; messageData and dataWithIndex
 * write the same forms back. saveData and removeData turn the records' payloads into files in the
 * data folder and delete them again. Every file written here passes through createFileInFolder,
 * which reduces the name to its last component and replaces the target in one step.
 */
#include "server/ZUVEASAlert.h"

#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVDate.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/base/ZUVString.h"
#include "platform/base/ZUVStringHelpers.h"
#include "platform/base/ZUVStringValues.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kBegin = "#BEGIN";
constexpr std::string_view kEnd = "#END";

bool isValidUTF8(std::string_view bytes) { return ZUVStringIsValidUTF8(bytes.data(), bytes.size()) != 0; }

// These fields must be valid UTF-8 and are stored as strings, which is what saveData, removeData
// and dataWithKey expect when they look for a name or an ID.
bool isTextField(std::string_view name) {
    return name == EASNETDataTag_Name || name == EASNETDataTag_FileExt || name == EASNETDataTag_ID;
}

// Goes through unsigned bytes so that values above 0x7F aren't sign-extended. The bytes 00 00 01
// 02 give 258.
uint32_t readBigEndian32(const char *bytes) {
    const auto *b = reinterpret_cast<const uint8_t *>(bytes);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

// "a.plist" gives ".", "/a.plist" gives "/" and "/x/a.plist" gives "/x", so the result can always
// be opened as a folder.
std::string folderOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates a new file under a random name in the folder (never opening what
// is there, never following a link); its descriptor, or -1.
int createTemporaryFile(int folder, const std::string &baseName, std::string &temporaryName) {
    // One generator per thread, so concurrent writers need no lock.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%016llx", static_cast<unsigned long long>(random()));
        // The leading dot, up to 200 bytes of the name and the 17-byte suffix make at most 218
        // bytes, below the usual limit of 255 for a file name.
        temporaryName = "." + baseName.substr(0, 200) + suffix;
        const int fd = openat(folder, temporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        // Only a name that is already taken is worth another try; other errors go back at once
        // with errno intact for the caller.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // write may take only part of the bytes, so the rest is offered again; an interrupted call
        // is repeated.
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(size_t(written));
    }
    return true;
}

zuv::Value messageDictionary(const ZUVEASAlert::Message &message) {
    zuv::Value::Dictionary dictionary;
    for (const auto &[key, value] : message) dictionary.emplace(key, zuv::Value(value));
    return zuv::Value(std::move(dictionary));
}

} // namespace

ZUVEASAlert::Ptr ZUVEASAlert::alertWithDataPath(const std::string &folder) {
    auto alert = std::make_shared<ZUVEASAlert>();
    alert->dataPath_ = folder;
    return alert;
}

ZUVEASAlert::Ptr ZUVEASAlert::alertWithContentsOfFile(const std::string &path) {
    const std::optional<zuv::Value> root = zuv::readPropertyListFile(path);
    // A root, message or record of the wrong type rejects the whole file, so no half-filled alert
    // is returned. Both keys may be absent, and a missing "message" leaves the alert without one,
    // which differs from an empty table.
    if (!root || !root->isDictionary()) return nullptr;
    auto alert = std::make_shared<ZUVEASAlert>();
    if (const zuv::Value *message = root->find("message")) {
        if (!message->isDictionary()) return nullptr;
        Message values;
        for (const auto &[key, value] : *message->dictionary()) {
            if (!value.isString()) return nullptr;
            values.emplace(key, value.toString());
        }
        alert->message_ = std::move(values);
    }
    if (const zuv::Value *data = root->find("data")) {
        if (!data->isArray()) return nullptr;
        for (const zuv::Value &record : *data->array()) {
            if (!record.isDictionary()) return nullptr;
            alert->data_.push_back(*record.dictionary());
        }
    }
    return alert;
}

bool ZUVEASAlert::writeToFile(const std::string &path, bool) const {
    zuv::Value::Dictionary root;
    // An absent message is left out, so reading the file gives an alert without one again, while
    // "data" is written even when empty. The data folder is not stored.
    if (message_) root.emplace("message", messageDictionary(*message_));
    zuv::Value::Array records;
    for (const Record &record : data_) records.emplace_back(record);
    root.emplace("data", zuv::Value(std::move(records)));
    const std::optional<std::string> bytes = zuv::writeBinaryPropertyList(zuv::Value(std::move(root)));
    const size_t slash = path.rfind('/');
    return bytes && createFileInFolder(folderOf(path), slash == std::string::npos ? path : path.substr(slash + 1), *bytes);
}

std::optional<std::string> ZUVEASAlert::messageValue(std::string_view key) const {
    if (!message_) return std::nullopt;
    const auto found = message_->find(key);
    if (found == message_->end()) return std::nullopt;
    return found->second;
}

ZUVAbsoluteTime ZUVEASAlert::startTime() const {
    // The message holds seconds since 1970 and the result counts from the platform's own reference
    // date. A missing start time reads as "0" and so gives the start of 1970.
    return zuv::doubleValue(messageValue(EASNETStartTime).value_or("0")) - ZUV_ABSOLUTE_TIME_INTERVAL_SINCE_1970;
}

double ZUVEASAlert::duration() const { return zuv::doubleValue(messageValue(EASNETDuration).value_or("0")); }

// ---- files ----

std::optional<std::string> ZUVEASAlert::safeFileName(std::string_view name) {
    // Keeps what follows the last slash: "a/b/c.wav" gives "c.wav", while "a/" leaves nothing and
    // is refused.
    const size_t slash = name.rfind('/');
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    // "." and ".." name folders, and a name with a NUL would be cut short when passed on as a C
    // string.
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string_view::npos) return std::nullopt;
    return std::string(name);
}

std::string ZUVEASAlert::datedName(const std::string &name, ZUVAbsoluteTime now) {
    const zuv::LocalDateTime local = zuv::localDateTime(now);
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "%04i-%02i-%02i-%02i%02i%02i_", local.year, local.day, local.month, local.hour,
                  local.minute, local.second);
    return prefix + name;
}

std::optional<std::string> ZUVEASAlert::dataPathForName(std::string_view name, bool prependDate) const {
    std::optional<std::string> base = safeFileName(name);
    if (!base) return std::nullopt;
    // The date goes in front of the already reduced name, so a folder part in the input can't end
    // up behind the prefix.
    if (prependDate) base = datedName(*base, ZUVAbsoluteTimeGetCurrent());
    return dataPath_ + "/" + *base;
}

bool ZUVEASAlert::createFileInFolder(const std::string &folder, std::string_view name, std::string_view bytes,
                                     std::string *error) {
    const std::optional<std::string> base = safeFileName(name);
    // Builds its text from errno, so each caller has to make sure errno still holds the cause of
    // the failure.
    auto fail = [&](const char *what) {
        if (error) *error = std::string(what) + ": " + std::strerror(errno);
        return false;
    };
    if (!base) {
        errno = EINVAL;
        return fail("refused file name");
    }
    // The temporary file is created and renamed relative to this descriptor, so both steps act on
    // the same folder even if its path is changed in between.
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return fail("no data folder");
    std::string temporary;
    const int fd = createTemporaryFile(dir, *base, temporary);
    if (fd < 0) {
        // close may overwrite errno, so the cause is put aside first.
        const int saved = errno;
        close(dir);
        errno = saved;
        return fail("cannot create file");
    }
    // The bytes go to the temporary name and take the final one only when complete, so a reader
    // finds the old file or the whole new one.
    const bool written = writeAll(fd, bytes);
    const int savedWrite = errno;
    const bool closed = close(fd) == 0;
    // rename replaces a link planted under the name, never what it points to.
    if (!written || !closed || renameat(dir, temporary.c_str(), dir, base->c_str()) != 0) {
        // After a failed write the cause is the errno saved before close; otherwise close or
        // renameat has just set it. The temporary file is removed in each case.
        const int saved = written ? errno : savedWrite;
        unlinkat(dir, temporary.c_str(), 0);
        close(dir);
        errno = saved;
        return fail("cannot write file");
    }
    close(dir);
    return true;
}

// ---- the two wire forms ----

bool ZUVEASAlert::parseData(std::string_view bytes) {
    // Fields collect in a local record that is added only at the end, so a malformed block leaves
    // the alert unchanged.
    Record record;
    size_t position = 0;
    while (position < bytes.size()) {
        // Bytes before the next '<' are skipped, but trailing bytes that hold no further tag make
        // the whole block fail.
        const size_t open = bytes.find('<', position);
        if (open == std::string_view::npos || open + 1 >= bytes.size()) return false;
        const size_t close = bytes.find('>', open + 1);
        if (close == std::string_view::npos || bytes.size() - (close + 1) < 4) return false;
        const uint32_t length = readBigEndian32(bytes.data() + close + 1);
        // Steps over '>' and the four length bytes. For a two-letter tag at offset 0, '>' is at 3,
        // the length at 4 to 7 and the payload starts at 8.
        position = close + 5;
        // An empty field isn't stored, so it reads the same as one that was never sent.
        if (length == 0) continue;
        // Compares with the bytes that remain instead of adding to the position, so a huge length
        // can't overflow the sum.
        if (bytes.size() - position < length) return false;
        const std::string_view name = bytes.substr(open + 1, close - open - 1);
        const std::string_view payload = bytes.substr(position, length);
        position += length;
        if (!isValidUTF8(name)) return false;
        zuv::Value value;
        if (isTextField(name)) {
            if (!isValidUTF8(payload)) return false;
            value = zuv::Value(payload);
        } else if (name == EASNETDataTag_Type) {
            value = zuv::Value(zuv::longLongValue(payload));
        } else {
            value = zuv::Value(zuv::Value::Data(payload.begin(), payload.end()));
        }
        // A tag that occurs twice keeps its last payload.
        record[std::string(name)] = std::move(value);
    }
    data_.push_back(std::move(record));
    return true;
}

bool ZUVEASAlert::parseMessage(std::string_view bytes) {
    if (!isValidUTF8(bytes)) return false;
    Message parsed;
    size_t start = 0;
    // The last line needs no newline: its end becomes the size of the text, and the next start
    // lies beyond it. When the text ends in a newline, one empty last line is seen.
    while (start <= bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = bytes.substr(start, end - start);
        start = end + 1;
        const size_t equals = line.find('=');
        if (equals != std::string_view::npos) {
            const std::string_view key = zuv::trimmed(line.substr(0, equals), zuv::kBlanks);
            std::string_view value = zuv::trimmed(line.substr(equals + 1), zuv::kBlanks);
            // Strips one pair of single quotes, so A='x y' gives "x y". The size check keeps a
            // value that is a lone quote from counting as a pair.
            if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') value = value.substr(1, value.size() - 2);
            parsed[std::string(key)] = std::string(value);
        } else if (line == kEnd) {
            // The message is replaced only once the end line is seen; text without one returns
            // false and leaves the earlier message in place. Anything after the end line is
            // ignored.
            message_ = std::move(parsed);
            return true;
        } else if (line != kBegin) {
            const std::string text(line);
            ZUVCSLog("EAS message line with no key/value: %s", text.c_str());
        }
    }
    return false;
}

bool ZUVEASAlert::saveData() const {
    for (const Record &record : data_) {
        const auto name = record.find(EASNETDataTag_Name);
        const auto payload = record.find(EASNETDataTag_Data);
        // A record without a name or payload is logged and skipped and doesn't make the result
        // false.
        if (name == record.end() || payload == record.end() || !name->second.isString() || !payload->second.isData()) {
            ZUVCSLog("EAS invalid data, either name or payload missing");
            continue;
        }
        const zuv::Value::Data &bytes = *payload->second.data();
        const std::string_view view(reinterpret_cast<const char *>(bytes.data()), bytes.size());
        if (!createFileInFolder(dataPath_, name->second.toString(), view)) {
            ZUVCSLog("EAS could not write data with %i bytes with name %s", int(bytes.size()), name->second.toString().c_str());
            // The first failed write ends the loop; files already written stay in the folder.
            return false;
        }
    }
    return true;
}

void ZUVEASAlert::removeData() const {
    for (const Record &record : data_) {
        const auto name = record.find(EASNETDataTag_Name);
        if (name == record.end() || !name->second.isString()) continue;
        // Reduces the name just as createFileInFolder does, and without a date, so this is the
        // path saveData wrote to. A failure is only logged and the other files are still tried.
        const std::optional<std::string> path = dataPathForName(name->second.toString(), false);
        if (!path || unlink(path->c_str()) != 0) {
            ZUVCSLog("EAS could not remove file with name %s due to error %s", name->second.toString().c_str(),
                     path ? std::strerror(errno) : "refused name");
        }
    }
}

void ZUVEASAlert::addData(std::string_view bytes, std::string_view key, std::string &buffer) {
    buffer += '<';
    buffer += key;
    buffer += '>';
    const uint32_t length = uint32_t(bytes.size());
    // Writes the length with its highest byte first, as readBigEndian32 expects: 258 bytes give 00
    // 00 01 02.
    for (int shift = 24; shift >= 0; shift -= 8) buffer += char((length >> shift) & 0xFF);
    buffer += bytes;
}

void ZUVEASAlert::addNumber(double number, std::string_view key, std::string &buffer) {
    // Large enough for "%f" of any double, which takes up to 309 digits before the point. The
    // number travels as text, so 2 is sent as "2.000000".
    char text[512];
    std::snprintf(text, sizeof text, "%f", number);
    addData(text, key, buffer);
}

std::string ZUVEASAlert::messageData() const {
    std::string text(kBegin);
    if (message_) {
        // Each pair starts with its own newline, so "#BEGIN" and "#END" stand on lines of their
        // own even when there is no message.
        for (const auto &[key, value] : *message_) text += "\n" + key + "=" + value;
    }
    text += "\n";
    text += kEnd;
    return text;
}

std::string ZUVEASAlert::dataWithIndex(size_t index) const {
    std::string buffer;
    // An index past the end gives an empty buffer, whereas an existing record gives all five tags.
    if (index >= data_.size()) return buffer;
    const Record &record = data_[index];
    for (const char *field : {EASNETDataTag_Name, EASNETDataTag_FileExt, EASNETDataTag_ID}) {
        const auto found = record.find(field);
        // A missing or non-string field is still written, with length 0; parseData drops such a
        // field on the way back in.
        addString(found != record.end() && found->second.isString() ? found->second.toString() : "", field, buffer);
    }
    const auto type = record.find(EASNETDataTag_Type);
    if (type != record.end() && type->second.isNumber()) {
        addNumber(type->second.toReal(), EASNETDataTag_Type, buffer);
    } else {
        addData("", EASNETDataTag_Type, buffer);
    }
    const auto payload = record.find(EASNETDataTag_Data);
    // Without a binary payload the data tag is written with length 0 as well.
    const zuv::Value::Data *bytes = payload != record.end() ? payload->second.data() : nullptr;
    addData(bytes ? std::string_view(reinterpret_cast<const char *>(bytes->data()), bytes->size()) : std::string_view(),
            EASNETDataTag_Data, buffer);
    return buffer;
}

const ZUVEASAlert::Record *ZUVEASAlert::dataWithKey(std::string_view field, std::string_view text) const {
    for (const Record &record : data_) {
        const auto found = record.find(field);
        // The first match wins. The pointer leads into the alert's own list, so it must not be
        // kept across changes to the records.
        if (found != record.end() && found->second.isString() && found->second.toString() == text) return &record;
    }
    return nullptr;
}

void ZUVEASAlert::startNow(double seconds) {
    char text[64];
    // The reverse of startTime: the current time is moved to the 1970 epoch before it is stored.
    // After startNow(5), startTime lies five seconds ahead, to six decimals.
    std::snprintf(text, sizeof text, "%f", ZUVAbsoluteTimeGetCurrent() + ZUV_ABSOLUTE_TIME_INTERVAL_SINCE_1970 + seconds);
    setMessageValue(EASNETStartTime, text);
}

void ZUVEASAlert::setMessageValue(const std::string &key, const std::string &value) {
    // An alert made without a message gets an empty one on first use; an existing key is
    // overwritten.
    if (!message_) message_.emplace();
    (*message_)[key] = value;
}

std::string ZUVEASAlert::debugDescription() const {
    const std::string start = zuv::formatLocalTime(startTime(), "%Y-%m-%d %H:%M:%S %z");
    char text[256];
    std::snprintf(text, sizeof text, "Starting at %s for %f seconds", start.c_str(), duration());
    return text;
}
