/*
 * Builds one text line per finished item and appends it to the log file, queueing lines that
 * cannot be written. Each new line joins the end of the queue, which is then written from the
 * front, so a line never overtakes an older one. The two subclasses supply only the line's text;
 * opening, the byte-order mark, line ends, retries and failure messages are shared.
 */
#include "model/ZUVAsRunLogFile.h"

#include "model/ZUVAsRunLog.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVSystemLog.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// The first count characters (code points) of UTF-8 text, padded with spaces to count.
std::string fixedWidth(const std::string &text, int32_t count) {
    std::string out;
    int32_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) != 0x80) {
            // Stops at the first byte of the next character, so the continuation bytes of the last
            // one kept are still copied: "café!" cut to 4 keeps all five bytes of "café".
            if (characters == count) break;
            ++characters;
        }
        out += text[i];
    }
    out.append(size_t(std::max(0, count - characters)), ' ');
    return out;
}

} // namespace

int ZUVAsRunLogFile::fileAtPath(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    // A slash at position 0 means the file sits in the root, which needs no making. A folder that
    // could not be made shows up as a failure of open below.
    if (slash != std::string::npos && slash > 0) zuv::folders::makeFolders(path.substr(0, slash));
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

bool ZUVAsRunLogFile::appendLine(const std::string &path, const std::string &line) {
    // Without a slash, npos + 1 wraps to 0 and the whole path is the name.
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const int fd = fileAtPath(path);
    if (fd < 0) {
        // Saved at once, since later calls may change errno.
        const int error = errno;
        if (reported_.insert(name).second)
            ZUVCSLogLevel(kZUVLogError, "As-run log %s cannot be written (%s); its lines are kept until it can",
                          path.c_str(), std::strerror(error));
        return false;
    }
    // The mark of a new file and the line go out as one piece: a file that
    // takes only part of them (a full disk) is cut back and gets them whole later.
    struct stat st {};
    bool written = fstat(fd, &st) == 0;
    const int error = written && zuv::systemlog::appendWhole(fd, (st.st_size == 0 ? kByteOrderMark : "") + line + "\r\n")
                          ? 0
                          : errno;
    written = written && error == 0;
    ::close(fd);
    if (!written && reported_.insert(name).second)
        ZUVCSLogLevel(kZUVLogError, "As-run log %s could not take a line (%s); its lines are kept until it does",
                      path.c_str(), std::strerror(error));
    // erase returns 1 only when a failure had been reported, so this message appears once per
    // recovery.
    if (written && reported_.erase(name))
        ZUVCSLog("As-run log %s is written again", path.c_str());
    return written;
}

// Stops at the first line that fails; the lines behind it wait, even those for another file.
bool ZUVAsRunLogFile::writeKeptLines() {
    size_t done = 0;
    while (done < kept_.size() && appendLine(kept_[done].first, kept_[done].second)) ++done;
    kept_.erase(kept_.begin(), kept_.begin() + long(done));
    return kept_.empty();
}

void ZUVAsRunLogFile::logNodeOnTrack(const ZUVAsRunLogTrack &track, const std::string &path,
                                     const std::string &filename) {
    // The text and path are fixed now, because the track will have moved on by the time of a
    // retry.
    kept_.emplace_back(path, lineForTrack(track, filename));
    writeKeptLines();
}

std::string ZUVAsRunLogASCIIFile::lineForTrack(const ZUVAsRunLogTrack &track, const std::string &filename) const {
    std::string line;
    bool first = true;
    for (const ZUVAsRunLogField::Ptr &field : asRunLog_.fields()) {
        if (!field->enabled()) continue;
        if (!first) line += ' ';
        first = false;
        line += fixedWidth(field->logValueForTrack(track, filename), field->characters());
    }
    return line;
}

std::string ZUVAsRunLogCSVFile::quoted(const std::string &value) {
    // Inner quotes are doubled and the whole is enclosed: say "hi" becomes "say ""hi""".
    const bool quote = value.find('"') != std::string::npos;
    if (quote) {
        std::string out = "\"";
        for (char c : value) out += c == '"' ? std::string("\"\"") : std::string(1, c);
        return out + "\"";
    }
    // The empty check comes first because front and back are undefined on an empty string.
    if (!value.empty() && (value.front() == ' ' || value.back() == ' ' || value.find(',') != std::string::npos))
        return "\"" + value + "\"";
    return value;
}

std::string ZUVAsRunLogCSVFile::lineForTrack(const ZUVAsRunLogTrack &track, const std::string &filename) const {
    std::string line;
    bool first = true;
    for (const ZUVAsRunLogField::Ptr &field : asRunLog_.fields()) {
        if (!field->enabled()) continue;
        if (!first) line += ',';
        first = false;
        line += quoted(field->logValueForTrack(track, filename));
    }
    return line;
}
