/*
 * Three patches that turn file system state into port values: a folder listing, the lines of a
 * text file and the facts about one path. Each execute reads its input ports, asks the system and
 * writes its outputs; a path that cannot be read gives empty outputs, and execute still returns
 * true. The scanner and the text reader keep state between runs so that work is repeated only when
 * an input or the file calls for it, while the path patch limits itself by time. The two folder
 * and text patches resolve relative paths against the composition's URL.
 */
#include "composer-patches/ZUVFilePatches.h"

#include "platform/text/ZUVAttributedString.h"
#include "platform/base/ZUVDate.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVStringHelpers.h"
#include "platform/text/ZUVTextEncoding.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>

using zuv::QCPortType;
using zuv::Value;

namespace {

// Moves a Unix time to the date origin of the date outputs: a time equal to the constant gives 0
// and an earlier one is negative. The nanoseconds are added as a fraction, so 500000000 adds 0.5.
double referenceSeconds(const timespec &t) {
    return double(t.tv_sec) - ZUV_ABSOLUTE_TIME_INTERVAL_SINCE_1970 + double(t.tv_nsec) / 1e9;
}

// Adds a slash only where the folder does not end in one: "/a" and "/a/" both give "/a/b.png" for
// "b.png".
std::string joinPath(const std::string &folder, const std::string &name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

} // namespace

// ---- directory scanner ---------------------------------------------------------------------

zuv::QCPlugInClass ZUVDirectoryScannerPlugIn::plugInClass() {
    zuv::QCPlugInClass c;
    c.name = "ZUVDirectoryScannerPlugIn";
    c.attributes = zuvPlugInAttributes(
        "ZUV Directory Scanner",
        "Lists all files in a directory (excluding subdirectories) matching the supplied file extensions. "
        "Setting "
        "the \"Scan Signal\" to \"True\", or changing the \"Directory Path\" or \"File Extensions\" forces a "
        "refresh.");
    // The scan depends on the inputs and the cached list, not on the time, so no time mode is
    // asked for; a file added to the folder shows up at the next scan that execute finds due.
    c.executionMode = zuv::QCPlugInExecutionMode::Provider;
    c.timeMode = zuv::QCPlugInTimeMode::None;
    c.ports = {{"inputDirectoryPath", QCPortType::String, zuvPortAttributes("Directory Path", Value(""))},
               {"inputFileExtensions", QCPortType::String,
                zuvPortAttributes("File Extensions", Value("png, jpeg, jpg, tif, tiff"))},
               {"inputScan", QCPortType::Boolean, zuvPortAttributes("Scan Signal", Value(true))},
               {"outputFileList", QCPortType::Structure, zuvPortAttributes("File List")}};
    c.plugInKeys = plugInKeys();
    c.create = [] { return std::make_unique<ZUVDirectoryScannerPlugIn>(); };
    return c;
}

// Compares the text after the last dot of a name with the wanted set, exactly and with case:
// "a.tar.gz" matches "gz" but not "tar.gz", and "A.PNG" does not match "png". The result is in the
// order readdir gives, which is not sorted.
std::vector<std::string> ZUVDirectoryScannerPlugIn::scan(const std::string &folder,
                                                         const std::string &extensions) {
    std::set<std::string> wanted;
    // Cuts at commas and trims blanks, so "png, jpeg,,tif" gives png, jpeg and tif. Empty parts
    // are left out, which also keeps a name ending in a dot from matching. At the last part comma
    // is npos, and substr then takes the rest of the string.
    for (size_t start = 0;;) {
        const size_t comma = extensions.find(',', start);
        const std::string part(zuv::trimmed(
            extensions.substr(start, comma == std::string::npos ? comma : comma - start), zuv::kBlanks));
        if (!part.empty()) wanted.insert(part);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    std::vector<std::string> found;
    // The deleter closes the folder on leaving the function; it is not called for a null pointer,
    // so a failed opendir needs no special care.
    std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir(folder.c_str()), closedir);
    if (!dir) return found;
    while (const dirent *entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        // Besides hidden files this drops the "." and ".." entries that readdir reports.
        if (name.empty() || name[0] == '.') continue;
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos && wanted.count(name.substr(dot + 1)))
            found.push_back(joinPath(folder, name));
    }
    return found;
}

bool ZUVDirectoryScannerPlugIn::execute(zuv::QCPlugInContext &context, double, const Value &) {
    // The scan signal counts only in the run where it changes to true: held at true it does not
    // scan again, and it must go false first. A changed path or extension list scans whatever the
    // signal says.
    const bool due = (didValueForInputKeyChange("inputScan") && valueForInputKey("inputScan").toBool()) ||
                     didValueForInputKeyChange("inputDirectoryPath") ||
                     didValueForInputKeyChange("inputFileExtensions");
    if (due) {
        const std::optional<std::string> folder =
            zuvResolvePath(valueForInputKey("inputDirectoryPath").toString(), context.compositionURL(),
                           ZUVAbsolutePathRule::Platform, false);
        // Puts an empty list in place before the path is resolved, so a folder that cannot be
        // resolved gives an empty list instead of the previous folder's files.
        fileList_.emplace();
        if (folder) {
            for (std::string &path : scan(*folder, valueForInputKey("inputFileExtensions").toString()))
                fileList_->push_back(Value(std::move(path)));
        }
    }
    // Published in each run, due or not, from the cached list. Until the first scan the optional
    // is empty and the output has no value, which differs from an empty list.
    setValueForOutputKey(fileList_ ? Value(*fileList_) : Value(), "outputFileList");
    return true;
}

// ---- text file reader ----------------------------------------------------------------------

bool ZUVTextFileReaderPlugIn::FileAttributes::operator==(const FileAttributes &o) const {
    // timespec has no equality operator, so both parts are compared; the nanoseconds tell apart
    // two writes within one second.
    auto same = [](const timespec &a, const timespec &b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return device == o.device && inode == o.inode && mode == o.mode && links == o.links && owner == o.owner &&
           group == o.group && size == o.size && same(modified, o.modified);
}

// Follows symbolic links, so a link pointed at another file shows up as a changed device or inode.
// An empty result means an empty path or a failed stat.
std::optional<ZUVTextFileReaderPlugIn::FileAttributes>
ZUVTextFileReaderPlugIn::attributesOfFile(const std::string &path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileAttributes{st.st_dev, st.st_ino, st.st_mode, st.st_nlink,
                          st.st_uid, st.st_gid, st.st_size, st.st_mtim};
}

// "a\nb\n" gives a, b and an empty part, which is dropped; "a\n\n" loses only one of its two empty
// parts and gives a and "". Empty text keeps its single empty part, so the result has at least one
// element. A separator may be longer than one character, and the search goes on after its end.
Value::Array ZUVTextFileReaderPlugIn::linesOfText(const std::string &text, const std::string &separator) {
    const std::string cut = separator.empty() ? std::string("\n") : separator;
    Value::Array parts;
    for (size_t start = 0;;) {
        const size_t at = text.find(cut, start);
        parts.push_back(Value(text.substr(start, at == std::string::npos ? at : at - start)));
        if (at == std::string::npos) break;
        start = at + cut.size();
    }
    if (parts.size() >= 2 && parts.back().toString().empty()) parts.pop_back();
    return parts;
}

zuv::QCPlugInClass ZUVTextFileReaderPlugIn::plugInClass() {
    zuv::QCPlugInClass c;
    c.name = "ZUVTextFileReaderPlugIn";
    c.attributes = zuvPlugInAttributes(
        "Text FileLoadPlugIn", "This patch reads a plain text file and provides its lines as an array of "
                               "strings. If no separator is specified, a newline is used to separate the "
                               "strings.");
    c.executionMode = zuv::QCPlugInExecutionMode::Provider;
    c.timeMode = zuv::QCPlugInTimeMode::Idle;
    // The menu positions of Load Mode are the numbers execute tests: 0 polls the file, 1 waits for
    // Reload. Their order must stay in step with that test.
    c.ports = {{"inputPath", QCPortType::String, zuvPortAttributes("Path", Value(""))},
               {"inputSeparator", QCPortType::String, zuvPortAttributes("Separator", Value(""))},
               {"inputLoadMode", QCPortType::Index,
                zuvMenuPortAttributes(zuvPortAttributes("Load Mode", Value(0)), {"Poll", "Flag"}, 1)},
               {"inputReload", QCPortType::Boolean, zuvPortAttributes("Reload", Value(false))},
               {"outputLines", QCPortType::Structure, zuvPortAttributes("Lines")}};
    c.sortedPropertyPortKeys = {"inputPath", "inputSeparator", "inputLoadMode", "inputReload", "outputLines"};
    c.plugInKeys = plugInKeys();
    c.create = [] { return std::make_unique<ZUVTextFileReaderPlugIn>(); };
    return c;
}

// Forgets the stored attributes and the load state but leaves the output as it is, so the old
// lines stand until the next execute replaces them. Clearing the log flag lets a file that is too
// large be reported once more.
void ZUVTextFileReaderPlugIn::unload() {
    fileAttributes_.reset();
    loaded_ = false;
    tooLargeLogged_ = false;
}

void ZUVTextFileReaderPlugIn::enableExecution(zuv::QCPlugInContext &) {
    unload();
}

// Answering with the current time asks for a run now, which polling needs: a change on disk alters
// no input port.
double ZUVTextFileReaderPlugIn::executionTimeForContext(zuv::QCPlugInContext &, double time, const Value &) {
    return time;
}

// Decides whether the lines already published still hold, and reads the file only if not. Failed
// reads leave loaded_ false, so a missing file is tried again at each run in both load modes and
// appears once it exists.
bool ZUVTextFileReaderPlugIn::execute(zuv::QCPlugInContext &context, double time, const Value &) {
    const std::string input = valueForInputKey("inputPath").toString();
    std::string path;
    if (input.empty()) {
        setValueForOutputKey(Value(), "outputLines");
    } else {
        // A relative path while the composition has no file names no file.
        path =
            zuvResolvePath(input, context.compositionURL(), ZUVAbsolutePathRule::Slash, false).value_or("");
    }
    // The separator is among the causes because the output holds the cut lines, not the text: a
    // new separator needs the file read again.
    if (didValueForInputKeyChange("inputPath") || time == 0 || didValueForInputKeyChange("inputSeparator"))
        unload();

    // In flag mode without Reload the attributes stay empty and loaded_ is left alone. The first
    // run with Reload on then finds no stored attributes to match and reads the file; while Reload
    // stays on, only a change in the attributes causes another read.
    std::optional<FileAttributes> attributes;
    const bool poll = valueForInputKey("inputLoadMode").toInteger() == 0;
    if (poll || valueForInputKey("inputReload").toBool()) {
        attributes = attributesOfFile(path);
        loaded_ = attributes && fileAttributes_ && *attributes == *fileAttributes_;
    }
    if (loaded_) return true;

    // These attributes were taken before the read. If the file changes while it is being read, the
    // next poll sees a difference and reads it again.
    fileAttributes_ = attributes;
    // Checks the size before any bytes are read. Only a regular file's size is tested, since it
    // tells the length of the content there; the limit is 64 * 1048576 = 67108864 bytes, and a
    // file of just that size is still read.
    struct stat st {};
    if (!path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        size_t(st.st_size) > kMaxFileBytes) {
        if (!tooLargeLogged_)
            context.logMessage("Text file larger than " + std::to_string(kMaxFileBytes) +
                               " bytes not read: " + path);
        tooLargeLogged_ = true;
        setValueForOutputKey(Value(), "outputLines");
        return true;
    }
    const std::optional<std::string> bytes = path.empty() ? std::nullopt : zuv::readFileBytes(path);
    // Tests the limit again on the bytes received, as the file may have grown since stat or may
    // not be a regular file.
    if (!bytes || bytes->size() > kMaxFileBytes) {
        setValueForOutputKey(Value(), "outputLines");
        return true;
    }
    const std::string text = zuv::text::utf8(zuv::text::decodeDetectedText(*bytes));
    setValueForOutputKey(Value(linesOfText(text, valueForInputKey("inputSeparator").toString())),
                         "outputLines");
    // Set only after the lines are published, so none of the early returns above counts as a load.
    loaded_ = true;
    return true;
}

// ---- path info -----------------------------------------------------------------------------

zuv::QCPlugInClass ZUVPathInfoPlugIn::plugInClass() {
    zuv::QCPlugInClass c;
    c.name = "ZUVPathInfoPlugIn";
    c.attributes =
        zuvPlugInAttributes("ZUV Path Info", "Outputs information for a file or folder at the given path");
    c.executionMode = zuv::QCPlugInExecutionMode::Provider;
    c.timeMode = zuv::QCPlugInTimeMode::Idle;
    c.ports = {{"inputPath", QCPortType::String, zuvPortAttributes("Path", Value(""))},
               {"outputIsDirectory", QCPortType::Boolean, zuvPortAttributes("Is Directory")},
               {"outputIsReadable", QCPortType::Boolean, zuvPortAttributes("Is Readable")},
               {"outputIsWritable", QCPortType::Boolean, zuvPortAttributes("Is Writable")},
               {"outputIsExecutable", QCPortType::Boolean, zuvPortAttributes("Is Executable")},
               {"outputIsSymbolicLink", QCPortType::Boolean, zuvPortAttributes("Is SymbolicLink")},
               {"outputFullPath", QCPortType::String, zuvPortAttributes("Full Path")},
               {"outputCreationDate", QCPortType::Number, zuvPortAttributes("Creation Date")},
               {"outputModificationDate", QCPortType::Number, zuvPortAttributes("Modification Date")},
               {"outputOwner", QCPortType::String, zuvPortAttributes("Owner")},
               {"outputGroup", QCPortType::String, zuvPortAttributes("Group")},
               {"outputSize", QCPortType::Index, zuvPortAttributes("Size")}};
    // Takes the key order from the port list, so a port added above needs no second entry.
    for (const auto &port : c.ports)
        c.sortedPropertyPortKeys.push_back(port.key);
    c.plugInKeys = plugInKeys();
    c.create = [] { return std::make_unique<ZUVPathInfoPlugIn>(); };
    return c;
}

// Gives each output a value of its own type for a path without facts. A date of 0 is therefore
// also what a missing file shows, not only a file dated at the origin.
void ZUVPathInfoPlugIn::resetOutputPorts() {
    for (const char *key : {"outputIsDirectory", "outputIsReadable", "outputIsWritable", "outputIsExecutable",
                            "outputIsSymbolicLink"})
        setValueForOutputKey(Value(false), key);
    for (const char *key : {"outputFullPath", "outputOwner", "outputGroup"})
        setValueForOutputKey(Value(""), key);
    for (const char *key : {"outputCreationDate", "outputModificationDate"})
        setValueForOutputKey(Value(0.0), key);
    setValueForOutputKey(Value(int64_t(0)), "outputSize");
}

// Asks for a run when more than half a second has passed since the last one: after a run at 10.0,
// 10.5 gives none and 10.6 runs. The very low starting value of lastUpdateTime_ makes the first
// request due.
double ZUVPathInfoPlugIn::executionTimeForContext(zuv::QCPlugInContext &, double time, const Value &) {
    return time - lastUpdateTime_ > 0.5 ? time : zuv::kQCPlugInNoExecutionTime;
}

namespace {

// The entry's strings lie in the local buffer, so the name is copied into the returned string
// before the buffer goes. An id without an entry, or a failed lookup, gives the number as text,
// such as "1234".
std::string ownerName(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd entry{}, *found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::to_string(uid);
    return found->pw_name;
}

// Works as ownerName does. The buffer must also hold the group's member list; an entry that does
// not fit gives the number.
std::string groupName(gid_t gid) {
    std::vector<char> buffer(16384);
    group entry{}, *found = nullptr;
    if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::to_string(gid);
    return found->gr_name;
}

} // namespace

bool ZUVPathInfoPlugIn::execute(zuv::QCPlugInContext &context, double time, const Value &) {
    // Noted before anything can fail, so a missing path is also looked up at the half-second pace.
    lastUpdateTime_ = time;
    const std::string path = valueForInputKey("inputPath").toString();
    // This stat follows links and answers whether the target is a directory. A link whose target
    // is gone fails here and gives the reset outputs, although the link itself exists.
    struct stat target {};
    if (path.empty() || ::stat(path.c_str(), &target) != 0) {
        resetOutputPorts();
        return true;
    }
    // The attributes of the path itself, not of a link's target.
    struct statx own {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &own) != 0) {
        context.logMessage("Error while getting attributes of item at path: " + path + ": " +
                           std::strerror(errno));
        resetOutputPorts();
        return true;
    }
    // Rebuilds the statx time as a timespec for referenceSeconds; the cast is needed because the
    // braces forbid a narrowing conversion.
    auto seconds = [](const statx_timestamp &t) { return referenceSeconds({t.tv_sec, long(t.tv_nsec)}); };
    setValueForOutputKey(Value(S_ISDIR(target.st_mode)), "outputIsDirectory");
    // The three access calls follow links and test the rights of the process's real user, so they
    // describe the target, while the link flag, dates, owner, group and size below come from the
    // path itself.
    setValueForOutputKey(Value(::access(path.c_str(), R_OK) == 0), "outputIsReadable");
    setValueForOutputKey(Value(::access(path.c_str(), W_OK) == 0), "outputIsWritable");
    setValueForOutputKey(Value(::access(path.c_str(), X_OK) == 0), "outputIsExecutable");
    setValueForOutputKey(Value(S_ISLNK(own.stx_mode)), "outputIsSymbolicLink");
    setValueForOutputKey(Value(zuv::folders::expandTildeInPath(path)), "outputFullPath");
    // The birth time where the file system keeps one, else the change time.
    setValueForOutputKey(
        Value((own.stx_mask & STATX_BTIME) ? seconds(own.stx_btime) : seconds(own.stx_ctime)),
        "outputCreationDate");
    setValueForOutputKey(Value(seconds(own.stx_mtime)), "outputModificationDate");
    setValueForOutputKey(Value(ownerName(own.stx_uid)), "outputOwner");
    setValueForOutputKey(Value(groupName(own.stx_gid)), "outputGroup");
    // The low 32 bits, as stored compositions expect of this index output.
    setValueForOutputKey(Value(int64_t(uint32_t(own.stx_size))), "outputSize");
    return true;
}
