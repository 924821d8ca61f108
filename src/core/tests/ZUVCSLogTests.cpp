/*
 * Follows log messages from the host callback or the logging calls to the descriptors registered
 * with the system log, and checks filtering, line format, failure handling and the log files
 * themselves. Outputs, levels, the application name and the engine are shared by the whole
 * process, so tests register and remove outputs in pairs and put changed levels back. For rolled
 * logs, a helper reads the files back from disk and links them through their headers. Time zone,
 * disk space, settings and machine figures are replaced by objects that last for a scope.
 */
#include "core/cs/ZUVCSLog.h"
#include "core/cs/ZUVCSSystemInfo.h"
#include "platform/base/ZUVSystemLog.h"
#include "core/tests/PlugInTestSupport.h"
#include "platform/testsupport/ZUVTestDefaults.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>
#include <algorithm>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using zuv::test::readFile;

// A file that receives what the system log writes while it lives.
class CapturedLog {
  public:
    // console decides whether the console level applies to this output; without it the output gets
    // what passes the other filters.
    explicit CapturedLog(bool console = false) {
        fd_ = ::open(folder_.file("log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        EXPECT_TRUE(zuv::systemlog::addOutput(fd_, console));
    }
    ~CapturedLog() {
        // The output has to be removed before the descriptor is closed, or the log would go on
        // writing to a number that the system may already have given to another file.
        zuv::systemlog::removeOutput(fd_);
        ::close(fd_);
    }
    std::string text() const { return readFile(folder_.file("log")); }

  private:
    zuv::test::TempFolder folder_;
    int fd_ = -1;
};

// An engine record and a plug-in instance as the 'thlm' answer sees them.
struct LogFixture {
    // The two levels differ on purpose, 4 for the engine and 7 for the entry, so that a message at
    // level 6 shows which of them was applied.
    LogFixture() {
        engine.m_maxLogLevel = 4;
        entry.m_engine = &engine;
        entry.m_maxLogLevel = 7;
        entry.m_desc.m_name = "ClockTimecodePlugIn";
        std::strcpy(entry.m_id, "instance 1");
        zuvCSPrv_setAppName("log test");
    }
    ZUVErr log(ZUVPlugInEntry *from, int32_t level, const char *text) {
        ZUVHostLogParams block = {level, text};
        // Passes either the entry or the engine, never both, so the answer has just one level to
        // filter by.
        return zuvCSPrv_answerLogMessage(from ? nullptr : &engine, from, &block);
    }
    ZUVPlugInEngine engine{};
    ZUVPlugInEntry entry{};
};

TEST(HostLogAnswer, FiltersByTheEngineOrTheEntryLevel) {
    LogFixture f;
    CapturedLog captured;
    EXPECT_EQ(f.log(&f.entry, 6, "plug-in info\n"), ZUVPLUGIN_NOERR);
    // Level 6 is above the engine's 4. The message is dropped, but that is no error for the
    // sender.
    EXPECT_EQ(f.log(nullptr, 6, "program info"), ZUVPLUGIN_NOERR);
    EXPECT_EQ(f.log(nullptr, 4, "program warning"), ZUVPLUGIN_NOERR);
    const std::string text = captured.text();
    EXPECT_NE(text.find("log test[" + std::to_string(getpid()) +
                        "] <Info>: ClockTimecodePlugIn (instance 1): plug-in info\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("program info"), std::string::npos);
    EXPECT_NE(text.find("<Warning>: program warning\n"), std::string::npos);
    // One message came with a newline and the other without, and both end up as exactly one line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

// A level below the range is raised to an alert with a warning on standard error; one above it is
// dropped silently, as it exceeds even the highest limit of 7.
TEST(HostLogAnswer, InvalidLevelsAreAlertsOrDropped) {
    LogFixture f;
    f.engine.m_maxLogLevel = 7;
    CapturedLog captured;
    // Capturing has to start before the calls, since the warning goes to standard error and not to
    // the log outputs.
    testing::internal::CaptureStderr();
    EXPECT_EQ(f.log(nullptr, -1, "below"), ZUVPLUGIN_NOERR);
    EXPECT_EQ(f.log(nullptr, 8, "above"), ZUVPLUGIN_NOERR);
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(warnings, "zuvCS_hostCallback: ZUVHOST_SELECTOR_LOG_MESSAGE: invalid log level given (-1), "
                        "defaulting to alert log level\n");
    const std::string text = captured.text();
    EXPECT_NE(text.find("<Alert>: below\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("above"), std::string::npos);
    EXPECT_EQ(zuvCSPrv_answerLogMessage(&f.engine, nullptr, nullptr), ZUVPLUGIN_PARAM_ERR);
}

TEST(HostLogAnswer, WriteFailureIsALoggerError) {
    LogFixture f;
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    ::close(pipeFds[0]); // nobody reads: writing fails
    // Writing to a pipe without a reader raises SIGPIPE, which would end the test program. When it
    // is ignored, the write fails with an error that the logger can report.
    signal(SIGPIPE, SIG_IGN);
    ASSERT_TRUE(zuv::systemlog::addOutput(pipeFds[1], false));
    EXPECT_EQ(f.log(nullptr, 3, "lost"), ZUVPLUGIN_LOGGER_ERROR);
    zuv::systemlog::removeOutput(pipeFds[1]);
    ::close(pipeFds[1]);
    EXPECT_FALSE(zuv::systemlog::addOutput(-1, false));
}

// The program's own calls go through the process-wide engine to the host.
ZUVErr answerLogOnly(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, uint32_t selector, void *block) {
    // Forwards only log messages; for the other selectors it acts like a host that does not
    // answer.
    if (selector == kZUVHostLogMessage) return zuvCSPrv_answerLogMessage(engine, entry, block);
    return ZUVPLUGIN_HOST_DID_NOT_ANSWER_ERR;
}

TEST(ZUVCSLog, FormatsAndLogsThroughTheEngine) {
    zuvCSPrv_setAppName("log test");
    // The engine is copied whole and put back before the results are checked, because it is shared
    // with every later test in the process.
    const ZUVPlugInEngine saved = g_plugin_engine;
    g_plugin_engine.m_hostCallback = answerLogOnly;
    g_plugin_engine.m_maxLogLevel = 6;
    CapturedLog captured;
    // Long enough to show that neither formatting nor logging cuts a message at a small fixed
    // buffer.
    const std::string longText(3000, 'x');
    // ZUVCSLog takes no level and its text appears as <Info>, which the limit of 6 just lets
    // through; the debug message at 7 does not pass.
    ZUVCSLog("value %d of %s", 42, "answer");
    ZUVCSLogLevel(7, "debug is filtered");
    ZUVCSLogLevel(2, "%s", longText.c_str());
    g_plugin_engine = saved;
    const std::string text = captured.text();
    EXPECT_NE(text.find("<Info>: value 42 of answer\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("debug"), std::string::npos);
    EXPECT_NE(text.find("<Critical>: " + longText + "\n"), std::string::npos);
}

TEST(ConsoleLevel, LimitsSyslogAndConsoleOutputsOnly) {
    EXPECT_EQ(zuvCS_setHostConsoleLogLevel(8), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCS_setHostConsoleLogLevel(-1), ZUVPLUGIN_PARAM_ERR);
    ASSERT_EQ(zuvCS_setHostConsoleLogLevel(3), ZUVPLUGIN_NOERR);
    {
        // Both outputs receive the same two messages and differ only in the console flag, so the
        // missing warning can only come from the console level.
        CapturedLog console(true), file(false);
        zuv::systemlog::log(3, "t", "an error");
        zuv::systemlog::log(4, "t", "a warning");
        EXPECT_NE(console.text().find("an error"), std::string::npos);
        EXPECT_EQ(console.text().find("a warning"), std::string::npos);
        EXPECT_NE(file.text().find("a warning"), std::string::npos);
    }
    // The level holds for the whole process, so it is opened up again for later tests.
    EXPECT_EQ(zuvCS_setHostConsoleLogLevel(7), ZUVPLUGIN_NOERR);
}

// Asks the system which file a descriptor is writing to now. That shows when a log has moved to a
// new file under the same descriptor. The result is empty if the link cannot be read.
std::string pathOf(int fd) {
    char path[PATH_MAX] = {0};
    // readlink does not terminate the text, so the length it returns is used to build the string.
    ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

// True when text has the pattern's form, '#' standing for any digit.
bool hasForm(const std::string &text, const std::string &pattern) {
    if (text.size() != pattern.size()) return false;
    // The lengths are equal at this point, so one index serves both strings. The cast is needed
    // because isdigit is undefined for negative char values.
    for (size_t i = 0; i < text.size(); ++i)
        if (pattern[i] == '#' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != pattern[i]) return false;
    return true;
}

// A log file's header: a line of '=', the ctime of its creation and what it is, the line again.
bool isHeader(const std::string &text, const std::string &what) {
    const std::string line(80, '=');
    const std::string start = line + "\n= ", end = ": " + what + "\n" + line + "\n\n";
    // A ctime text has 24 characters. Checking the total length first keeps the pointer passed to
    // strptime inside the string.
    if (text.size() < start.size() + 24 + end.size() || !text.starts_with(start)) return false;
    tm when{};
    // strptime returns the position after the date, or null if there is none. What follows must
    // equal the rest of the header exactly, so text after the header makes the check fail and
    // callers have to cut it off first.
    const char *rest = strptime(text.c_str() + start.size(), "%a %b %e %H:%M:%S %Y", &when);
    return rest && std::string(rest) == end;
}

bool isCreationHeader(const std::string &text, const std::string &host) {
    return isHeader(text, "Log file created for " + host);
}

using zuv::test::StandardSetting;

// The process's local time zone while it lives.
class TimeZone {
  public:
    explicit TimeZone(const std::string &zone) : variable_(std::in_place, "TZ", zone) { tzset(); }
    // The variable must be restored before tzset reads it again. The optional makes that possible;
    // left to the member's own destruction, it would happen only after tzset.
    ~TimeZone() {
        variable_.reset();
        tzset();
    }

  private:
    std::optional<zuv::test::EnvironmentVariable> variable_;
};

// One file of a host's rolled log: its name, the file it continues (none for
// the first) and the texts of its lines.
struct LogPiece {
    // An empty continues marks the created file, and the chain search starts from that.
    std::string name, continues;
    std::vector<std::string> texts;
    uintmax_t bytes = 0;
};

// The host's log files in the order they were written, following the
// headers from the created file through the ones that continue it; empty
// when a header is missing or the files form no single chain.
std::vector<LogPiece> rolledLogOf(const std::string &folder, const std::string &host) {
    std::vector<LogPiece> unordered;
    for (const auto &entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // The "latest" link also has a matching name, and is_regular_file follows links, so it has
        // to be excluded explicitly or one file would be counted twice.
        if (!entry.is_regular_file() || entry.is_symlink() || !name.starts_with(host + " - ") || !name.ends_with(".log"))
            continue;
        // the header ends with an empty line; the creation header also with a zero byte
        const std::string text = readFile(entry.path().string());
        // The first empty line ends the header, because the header itself contains none.
        const size_t end = text.find("\n\n");
        if (end == std::string::npos) return {};
        LogPiece piece{name, "", {}, entry.file_size()};
        const std::string header = text.substr(0, end + 2), from = "Log file continued for " + host + " from ";
        const size_t continued = header.find(from);
        if (continued != std::string::npos)
            piece.continues = header.substr(continued + from.size(), header.find('\n', continued) - continued - from.size());
        // Rebuilds the full title from the name just cut out and compares it strictly, so a
        // damaged or differently worded header gives an empty result.
        if (!isHeader(header, continued == std::string::npos ? "Log file created for " + host : from + piece.continues))
            return {};
        size_t first = end + 2;
        // A created file has a zero byte after its header, and the increment steps over it. A
        // continued file must not have one, which the next check ensures.
        if (continued == std::string::npos && (first >= text.size() || text[first++] != '\0')) return {};
        if (continued != std::string::npos && first < text.size() && text[first] == '\0') return {};
        std::istringstream lines(text.substr(first));
        // Keeps only what follows the first ">: " of a line, so time, process and level do not
        // enter the comparison.
        for (std::string line; std::getline(lines, line);)
            piece.texts.push_back(line.substr(line.find(">: ") + 3));
        unordered.push_back(std::move(piece));
    }
    std::vector<LogPiece> chain;
    // Starts with an empty name, which matches the created file, and then looks for the piece that
    // continues the one just found. The name is copied before the piece is moved out and erased.
    for (std::string previous;;) {
        auto next = std::find_if(unordered.begin(), unordered.end(),
                                 [&](const LogPiece &piece) { return piece.continues == previous; });
        if (next == unordered.end()) break;
        previous = next->name;
        chain.push_back(std::move(*next));
        unordered.erase(next);
    }
    // Leftover pieces mean a gap, a fork or a second start, and then the whole result is empty.
    return unordered.empty() ? chain : std::vector<LogPiece>{};
}

std::vector<std::string> textsOf(const std::vector<LogPiece> &pieces) {
    std::vector<std::string> texts;
    for (const LogPiece &piece : pieces) texts.insert(texts.end(), piece.texts.begin(), piece.texts.end());
    return texts;
}

TEST(LogFile, TwoStartsInOneSecondWriteTwoFiles) {
    zuv::test::TempRoots roots;
    zuvCSPrv_setAppName("my host");
    // The second start gets the "-2" suffix only if both fall into the same second, so that check
    // depends on the clock reading the same before and after.
    const time_t before = time(nullptr);
    int first = -1, second = -1;
    ASSERT_EQ(zuvCSPrv_setupLogFile(&first), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSPrv_setupLogFile(&second), ZUVPLUGIN_NOERR);
    const time_t after = time(nullptr);
    const std::string folder = roots.userRoot() + "/Logs/Quorvane/my host";
    const std::string firstPath = pathOf(first), secondPath = pathOf(second);
    EXPECT_EQ(fs::path(firstPath).parent_path(), fs::path(folder));
    EXPECT_TRUE(hasForm(fs::path(firstPath).filename().string(), "my host - ####-##-##-######.log")) << firstPath;
    EXPECT_NE(firstPath, secondPath);
    if (before == after) {
        EXPECT_EQ(secondPath, firstPath.substr(0, firstPath.size() - 4) + "-2.log");
    }
    // Written between the two headers' creation and the checks below, this shows that the first
    // descriptor still reaches its own file.
    ASSERT_EQ(::write(first, "first run\n", 10), 10);
    for (const std::string &path : {firstPath, secondPath}) {
        const std::string text = readFile(path);
        ASSERT_GT(text.size(), 1u);
        const size_t end = text.find('\0');
        ASSERT_NE(end, std::string::npos) << "the header ends with its zero byte";
        EXPECT_TRUE(isCreationHeader(text.substr(0, end), "my host")) << text;
    }
    EXPECT_EQ(readFile(firstPath).substr(readFile(firstPath).find('\0') + 1), "first run\n");
    // The link follows the most recent start.
    EXPECT_EQ(fs::read_symlink(folder + "/my host - latest.log"), fs::path(secondPath));
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms(0755));
    ::close(first);
    ::close(second);
    EXPECT_EQ(zuvCSPrv_setupLogFile(nullptr), ZUVPLUGIN_PARAM_ERR);
}

TEST(LogFile, UnwritableFolderFails) {
    zuv::test::TempRoots roots;
    zuvCSPrv_setAppName("my host");
    fs::remove_all(roots.userRoot());
    // A plain file in place of the root folder makes creating subfolders fail for any user,
    // whereas missing permissions would not stop a privileged one.
    ASSERT_TRUE(zuv::test::writeFile(roots.userRoot(), "a file where the folder should be"));
    int fd = -1;
    EXPECT_EQ(zuvCSPrv_setupLogFile(&fd), ZUVPLUGIN_FILE_WRITE_ERR);
    EXPECT_EQ(fd, -1);
}

// A machine of known figures for the header.
class FakeMachine {
  public:
    // Redirects the system information to a folder with hand-written files. Sizes are in kB, so
    // 8388608 must appear as 8192 MB. Only some files exist, and the header has to cope with the
    // others being absent.
    FakeMachine() {
        zuvCSSystemInfoPrv_setRootFolder(root.path().c_str());
        zuv::test::writeFile(root.path() + "/proc/meminfo",
                             "MemTotal: 8388608 kB\nMemFree: 2097152 kB\nActive: 1048576 kB\n"
                             "Inactive: 3145728 kB\nUnevictable: 4096 kB\nSUnreclaim: 4096 kB\n");
        zuv::test::writeFile(root.path() + "/etc/os-release", "VERSION_ID=\"12.4\"\n");
        zuv::test::writeFile(root.path() + "/proc/cpuinfo", "cpu MHz : 2400.000\n");
    }
    // Ends the redirection, which would otherwise point later tests to a deleted folder.
    ~FakeMachine() { zuvCSSystemInfoPrv_setRootFolder(nullptr); }
    zuv::test::TempFolder root;
};

// A full disk cuts a log line short: the log file is cut back to where the
// line began and the line is kept; once there is room the kept lines are
// written whole, in order, before the next one.
TEST(LogFile, AFullDiskTearsNoLineAndLosesNone) {
    zuv::test::TempRoots roots;
    zuvCSPrv_setAppName("full disk");
    int fd = -1;
    ASSERT_EQ(zuvCSPrv_setupLogFile(&fd), ZUVPLUGIN_NOERR);
    ASSERT_TRUE(zuv::systemlog::addOutput(fd, false));
    const std::string path = pathOf(fd);
    const std::string header = readFile(path);
    {
        // 30 bytes are too few even for "full disk[", a process number and "] <Error>: line one"
        // with its newline, so the first write is cut short.
        zuv::test::FullDisk disk(header.size() + 30); // room for part of a line
        ASSERT_TRUE(disk.active());
        for (const char *text : {"line one", "line two", "line three"})
            EXPECT_FALSE(zuv::systemlog::log(3, "full disk", text)) << text;
        // Each failed call has to leave the file as it was, with no part of a line behind the
        // header.
        EXPECT_EQ(readFile(path), header);
    }
    // The limit ended with the scope. This one call writes the three kept lines as well as its
    // own.
    EXPECT_TRUE(zuv::systemlog::log(3, "full disk", "line four"));
    zuv::systemlog::removeOutput(fd);
    ::close(fd);
    const std::string text = readFile(path);
    ASSERT_EQ(text.compare(0, header.size(), header), 0);
    size_t start = header.size();
    for (const char *expected : {"line one", "line two", "line three", "line four"}) {
        const size_t end = text.find('\n', start);
        ASSERT_NE(end, std::string::npos) << expected;
        const std::string line = text.substr(start, end - start);
        // The program name must occur exactly once in a line; a torn beginning joined to a later
        // line would show it twice.
        EXPECT_TRUE(line.ends_with(std::string("] <Error>: ") + expected) && line.find("full disk[") != std::string::npos &&
                    line.find("full disk[") == line.rfind("full disk["))
            << line;
        start = end + 1;
    }
    // Nothing may follow the fourth line, so none was written twice.
    EXPECT_EQ(start, text.size());
}

TEST(LogOutputs, EchoToStandardErrorUnlessItIsAlreadyAnOutput) {
    testing::internal::CaptureStderr();
    zuv::systemlog::echoToStandardError(3, "echo", "not saved");
    const std::string echoed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(echoed.ends_with("] <Error>: not saved\n")) << echoed;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(zuv::systemlog::addOutput(STDERR_FILENO, false));
    zuv::systemlog::echoToStandardError(3, "echo", "once");
    zuv::systemlog::removeOutput(STDERR_FILENO);
    // While standard error is an output, the echo stays silent, because a message logged normally
    // has already appeared there.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(LogHeader, SystemInformationOnlyWithItsFlag) {
    FakeMachine machine;
    zuv::test::TempFolder folder;
    int fd = ::open(folder.file("log").c_str(), O_WRONLY | O_CREAT, 0644);
    // Descriptor 0 counts as invalid here, even though the system could hand it out.
    EXPECT_EQ(zuvCSPrv_writeLogHeaderInfo(0, kZUVHostFlagLogSystemInfo), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSPrv_writeLogHeaderInfo(fd, kZUVHostFlagLogToFile), ZUVPLUGIN_NOERR);
    EXPECT_EQ(readFile(folder.file("log")), "");
    ASSERT_EQ(zuvCSPrv_writeLogHeaderInfo(fd, 0x302), ZUVPLUGIN_NOERR);
    ::close(fd);
    const std::string tabs = "\t\t\t\t\t\t\r";
    // "12.4" is filled up to three parts. Wired is the sum of Unevictable and SUnreclaim, 4096 +
    // 4096 kB = 8 MB. The number of cores comes from the running system, not from the fake folder,
    // so it is asked for in the same way.
    const std::string expected = "OS Version:   12.4.0" + tabs + "Machine:      !UNKNOWN!" + tabs +
                                 "CPU Speed:    2400 MHz" + tabs + "CPU Cores:    " +
                                 std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + "\n" +
                                 "Physical RAM: 8192 (MB)" + tabs + "   Free:      2048" + tabs +
                                 "   Wired:     8" + tabs + "   Active:    1024" + tabs + "   Inactive:  3072\n\n";
    EXPECT_EQ(readFile(folder.file("log")), expected);
}

TEST(LogHeader, MissingMemoryFiguresFail) {
    FakeMachine machine;
    fs::remove(machine.root.path() + "/proc/meminfo");
    zuv::test::TempFolder folder;
    int fd = ::open(folder.file("log").c_str(), O_WRONLY | O_CREAT, 0644);
    EXPECT_EQ(zuvCSPrv_writeLogHeaderInfo(fd, kZUVHostFlagLogSystemInfo), ZUVPLUGIN_UNKNOWN_ERR);
    ::close(fd);
}

TEST(LogOutputs, FileGetsHeaderThenSystemInformationThenMessages) {
    zuv::test::TempRoots roots;
    FakeMachine machine;
    zuvCSPrv_setAppName("order host");
    int fd = -1;
    ASSERT_EQ(zuvCSPrv_setupLogOutputs(kZUVHostFlagLogToFile | kZUVHostFlagLogSystemInfo, &fd), ZUVPLUGIN_NOERR);
    ASSERT_GE(fd, 0);
    zuv::systemlog::log(5, g_app_name, "running");
    zuv::systemlog::removeOutput(fd);
    const std::string text = readFile(pathOf(fd));
    ::close(fd);
    const size_t header = text.find("Log file created for order host");
    const size_t system = text.find("OS Version:   12.4.0");
    const size_t memory = text.find("Physical RAM: 8192 (MB)");
    const size_t message = text.find("order host[" + std::to_string(getpid()) + "] <Notice>: running\n");
    // find gives the largest possible value for missing text, so this chain alone would accept a
    // missing message; the last check rules that out, and with it the other three must be present
    // too.
    EXPECT_LT(header, system);
    EXPECT_LT(system, memory);
    EXPECT_LT(memory, message);
    EXPECT_NE(message, std::string::npos) << text;

    // Starts at 0 so that the -1 can be seen to come from the call.
    int none = 0;
    EXPECT_EQ(zuvCSPrv_setupLogOutputs(0, &none), ZUVPLUGIN_NOERR);
    EXPECT_EQ(none, -1);
}

TEST(LogOutputs, TheLogFileGoesOnInANewFileBeforeALineWouldTakeItPastItsLimit) {
    zuv::test::TempRoots roots;
    zuvCSPrv_setAppName("rolling host");
    constexpr uintmax_t kLimit = 2048;
    // The setting is in megabytes and may be a fraction; 2048 / 1048576 is exact in binary, so no
    // rounding shifts the limit.
    const StandardSetting limit(zuv::kMaxLogFileMegabytesKey, zuv::Value(double(kLimit) / 1048576));
    int fd = -1;
    ASSERT_EQ(zuvCSPrv_setupLogOutputs(kZUVHostFlagLogToFile, &fd), ZUVPLUGIN_NOERR);
    const std::string folder = fs::path(pathOf(fd)).parent_path().string();
    std::vector<std::string> sent;
    for (int i = 0; i < 60; ++i) sent.push_back("line " + std::to_string(i) + " " + std::string(40, 'x'));
    // At 6144 bytes this line fits into no file under the limit. It must still be written whole,
    // alone in its file, and the next line starts another one.
    sent.push_back(std::string(3 * kLimit, 'y')); // a file of its own, and no more
    sent.push_back("after the long line");
    for (const std::string &text : sent) zuv::systemlog::log(6, g_app_name, text);
    zuv::systemlog::removeOutput(fd);

    const std::vector<LogPiece> pieces = rolledLogOf(folder, "rolling host");
    ASSERT_GE(pieces.size(), 5u);
    EXPECT_EQ(textsOf(pieces), sent);
    // A file may pass the limit only when it holds a single line, which could not have been split.
    for (const LogPiece &piece : pieces)
        EXPECT_TRUE(piece.bytes <= kLimit || piece.texts.size() == 1) << piece.name << ": " << piece.bytes;
    EXPECT_EQ(pieces[pieces.size() - 2].texts, std::vector<std::string>{sent[sent.size() - 2]});
    // The descriptor now writes the last file, which the latest link names; it is never inherited.
    EXPECT_EQ(fs::path(pathOf(fd)).filename(), pieces.back().name);
    EXPECT_EQ(fs::read_symlink(folder + "/rolling host - latest.log").filename(), pieces.back().name);
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    ::close(fd);
}

TEST(LogOutputs, TheLogFileGoesOnInANewFileAtLocalMidnight) {
    zuv::test::TempRoots roots;
    zuvCSPrv_setAppName("midnight host");
    // A time zone in which local midnight comes three seconds from now.
    const time_t midnight = time(nullptr) + 3;
    // Seconds of the UTC day at the chosen moment. In a TZ value, plus means behind UTC, so this
    // offset makes local time 00:00:00 at that moment: 52205 seconds give ZUV+14:30:05, and
    // 14:30:05 UTC is then midnight.
    const long offset = long(midnight % 86400);
    char zoneName[32];
    std::snprintf(zoneName, sizeof zoneName, "ZUV+%02ld:%02ld:%02ld", offset / 3600, offset / 60 % 60, offset % 60);
    const TimeZone zone(zoneName);
    int fd = -1;
    ASSERT_EQ(zuvCSPrv_setupLogOutputs(kZUVHostFlagLogToFile, &fd), ZUVPLUGIN_NOERR);
    const std::string folder = fs::path(pathOf(fd)).parent_path().string();
    zuv::systemlog::log(6, g_app_name, "before midnight");
    // Read after the first line was logged, so true proves that the line belongs to the old day.
    // It is asserted only after the output is removed, so a slow run leaves nothing registered.
    const bool beforeMidnight = time(nullptr) < midnight;
    EXPECT_TRUE(zuv::test::waitUntil([&] { return time(nullptr) >= midnight; }, std::chrono::seconds(10)));
    zuv::systemlog::log(6, g_app_name, "after midnight");
    zuv::systemlog::log(6, g_app_name, "the same day");
    zuv::systemlog::removeOutput(fd);
    ::close(fd);
    const std::vector<LogPiece> pieces = rolledLogOf(folder, "midnight host");
    ASSERT_TRUE(beforeMidnight) << "setting up the log file took three seconds";
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].texts, std::vector<std::string>{"before midnight"});
    EXPECT_EQ(pieces[1].texts, (std::vector<std::string>{"after midnight", "the same day"}));
    // The host name with its separator takes 16 characters and the date with its dash 11, so
    // position 27 is where the hours and minutes begin. The seconds are left open.
    EXPECT_TRUE(pieces[1].name.starts_with("midnight host - ") && pieces[1].name.substr(27, 4) == "0000") << pieces[1].name;
}

// Age is taken from when a file was last changed, not from the date in its name: the file named
// for 20 January 2020 stays because it is 9 days old. Other hosts' logs and files that are not
// logs stay whatever their age.
TEST(LogOutputs, TheHostsLogFilesOlderThanTheRetentionGoAtStartAndWithEachNewFile) {
    zuv::test::TempRoots roots;
    zuvCSPrv_setAppName("keeping host");
    const StandardSetting days(zuv::kLogRetentionDaysKey, zuv::Value(10.0));
    const StandardSetting limit(zuv::kMaxLogFileMegabytesKey, zuv::Value(1024.0 / 1048576));
    const std::string folder = roots.userRoot() + "/Logs/Quorvane/keeping host";
    const auto place = [&](const std::string &name, int daysOld) {
        // ASSERT inside a lambda leaves only the lambda, so a failure here is recorded but the
        // test goes on.
        ASSERT_TRUE(zuv::test::writeFileChangedAgo(folder + "/" + name, "old", std::chrono::hours(24 * daysOld)));
    };
    const struct Case {
        const char *name;
        int daysOld;
        bool kept;
    } cases[] = {
        {"keeping host - 2020-01-01-000000.log", 11, false},
        {"keeping host - 2020-01-02-000000-2.log", 11, false},
        {"keeping host - 2020-01-20-000000.log", 9, true},
        {"other host - 2020-01-01-000000.log", 11, true},
        {"keeping host - notes.txt", 11, true},
    };
    for (const Case &c : cases) place(c.name, c.daysOld);
    int fd = -1;
    ASSERT_EQ(zuvCSPrv_setupLogOutputs(kZUVHostFlagLogToFile, &fd), ZUVPLUGIN_NOERR);
    for (const Case &c : cases) EXPECT_EQ(fs::exists(folder + "/" + c.name), c.kept) << c.name;

    // Placed after the start has already cleaned up, so only the change to a new file can remove
    // it.
    place("keeping host - 2020-02-01-000000.log", 11);
    const std::string first = pathOf(fd);
    // Each line has over 100 bytes and the limit is 1024, so the change comes after about ten
    // lines; 40 is just a bound that ends the loop if it never does.
    for (int i = 0; i < 40 && pathOf(fd) == first; ++i) zuv::systemlog::log(6, g_app_name, std::string(100, 'z'));
    EXPECT_NE(pathOf(fd), first);
    EXPECT_FALSE(fs::exists(folder + "/keeping host - 2020-02-01-000000.log"));
    EXPECT_TRUE(fs::exists(first));
    zuv::systemlog::removeOutput(fd);
    ::close(fd);
}

TEST(LogPlugInList, OneLinePerPlugInInListOrder) {
    zuv::test::EngineFixture f;
    ASSERT_EQ(f.load({"TestGood", "TestOther"}), ZUVPLUGIN_NOERR);
    zuv::test::TempFolder folder;
    int fd = ::open(folder.file("log").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(zuvCSPrv_writeLogPlugInInfoForEngine(fd, &f.engine), ZUVPLUGIN_NOERR);
    ::close(fd);
    uint32_t count = 0;
    ZUVPlugInEngine_getNumPlugIns(&f.engine, &count);
    ASSERT_EQ(count, 2u);
    std::string expected = "2 PlugIns loaded:\n\n";
    // The expected text is built from the engine's own list, so it fixes the order without
    // assuming which plug-in is loaded first.
    for (uint32_t i = 0; i < count; ++i) {
        ZUVPlugInEntry *entry = f.plugIn(i);
        // Splits a code into four characters, highest byte first: 0x61626364 gives "abcd".
        auto code = [](uint32_t c) {
            return std::string{char(c >> 24), char(c >> 16), char(c >> 8), char(c)};
        };
        expected += "   (" + code(entry->m_desc.m_type) + ", " + code(entry->m_desc.m_sub_type) + ") " +
                    entry->m_desc.m_name + ": " + ZUVStringGetUTF8(entry->m_path) + "\n";
    }
    EXPECT_EQ(readFile(folder.file("log")), expected);
    // Checks the expected text itself, so that an entry with a wrong name or path cannot agree
    // with the file unnoticed.
    EXPECT_NE(expected.find("Other PlugIn: " + f.folder.path()), std::string::npos) << expected;

    zuv::test::EngineFixture empty;
    ASSERT_EQ(empty.init(), ZUVPLUGIN_NOERR);
    fd = ::open(folder.file("empty").c_str(), O_WRONLY | O_CREAT, 0644);
    EXPECT_EQ(zuvCSPrv_writeLogPlugInInfoForEngine(fd, &empty.engine), ZUVPLUGIN_NOERR);
    ::close(fd);
    // With no plug-ins the heading and its empty line are still written.
    EXPECT_EQ(readFile(folder.file("empty")), "0 PlugIns loaded:\n\n");
}

TEST(LogLevelDefaults, RegisteredValuesAndOverrides) {
    zuv::test::TempFolder folder;
    zuv::UserDefaults plain("levels", folder.file("levels.plist"));
    zuv::LogLevels levels = zuv::logLevelsFromDefaults(plain);
    EXPECT_EQ(levels.maxLogLevel, 6);
    EXPECT_EQ(levels.maxConsoleLogLevel, 3);
    // Arguments take precedence over the registered 6 and 3.
    zuv::UserDefaults given("levels", folder.file("levels.plist"), {"-maxLogLevel", "7", "-maxConsoleLogLevel", "5"});
    levels = zuv::logLevelsFromDefaults(given);
    EXPECT_EQ(levels.maxLogLevel, 7);
    EXPECT_EQ(levels.maxConsoleLogLevel, 5);
    // 4294967302 is 2 to the power 32 plus 6. Cutting it to 32 bits would give an ordinary 6, so
    // the value has to be clamped to the largest one instead.
    zuv::UserDefaults huge("levels", folder.file("levels.plist"), {"-maxLogLevel", "4294967302"});
    EXPECT_EQ(zuv::logLevelsFromDefaults(huge).maxLogLevel, INT32_MAX); // not 6
}

TEST(LogFileLimitDefaults, RegisteredValuesGivenValuesAndNone) {
    zuv::test::TempFolder folder;
    // 2.5 megabytes are 2621440 bytes, the same as 5 << 19. Zero and negative numbers come out as
    // 0, while words that are not numbers fall back to the registered 100 megabytes and 90 days.
    const struct Case {
        std::vector<std::string> arguments;
        uint64_t maxBytes;
        double maxAgeSeconds;
    } cases[] = {
        {{}, 100u << 20, 90 * 86400.0},
        {{"-maxLogFileMegabytes", "2.5", "-logRetentionDays", "7"}, 5u << 19, 7 * 86400.0},
        {{"-maxLogFileMegabytes", "0", "-logRetentionDays", "-1"}, 0, 0},
        {{"-maxLogFileMegabytes", "none", "-logRetentionDays", "forever"}, 100u << 20, 90 * 86400.0}, // no numbers
    };
    for (const Case &c : cases) {
        zuv::UserDefaults defaults("limits", folder.file("limits.plist"), c.arguments);
        const zuv::LogFileLimits limits = zuv::logFileLimitsFromDefaults(defaults);
        EXPECT_EQ(limits.maxBytes, c.maxBytes) << testing::PrintToString(c.arguments);
        EXPECT_EQ(limits.maxAgeSeconds, c.maxAgeSeconds) << testing::PrintToString(c.arguments);
    }
}

} // namespace
