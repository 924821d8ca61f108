// The path watcher and the file and folder patches on real files in a
// temporary folder, with the main run loop served between frames.
#include "platform/composition/tests/CompositionLogCapture.h"
#include "platform/base/RunLoop.h"
#include "composer-patches/ZUVFilePatches.h"
#include "composer-patches/tests/ZUVPatchRig.h"
#include "composer-patches/ZUVPathWatcherPlugIn.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace zuv;
using namespace zuv::test;

// ---- path watcher ------------------------------------------------------------------------------

// A path watcher rendered frame by frame, the main loop served in between.
struct Watcher {
    PatchRig rig;
    double time = 0;
    // The composition's path is stored before the first frame, since that frame already has to
    // resolve a relative path. A finished Watcher is therefore already watching, so the file must
    // be in its starting state before one is made.
    explicit Watcher(const std::string &path, const std::optional<std::string> &composition = std::nullopt)
        : rig("ZUVPathWatcherPlugIn", {}, D{{"inputPath", Value(path)}}) {
        if (composition) rig.renderer->setUserInfoValue(Value(*composition), kCompositionUserInfoFileKey);
        EXPECT_EQ(frame(), false); // the first frame starts watching
    }
    // The time moves on before rendering, so each call is a new frame 40 ms after the last, the
    // first at 0.04.
    bool frame() { return rig.at(time += 0.04, "outputUpdateSignal").toBool(); }
    // The signal over the frames while the main loop runs for a while:
    // "1" for true, "0" for false, only where it changes.
    std::string signals(double seconds = 0.5) {
        std::string seen;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // Starting from '0' means a signal already true at the first frame is recorded as "1".
        // Frames false, true, true, false give "10", one complete pulse; two pulses give "1010",
        // and a signal that stays true ends in "1".
        char last = '0';
        while (std::chrono::steady_clock::now() < end) {
            // Notifications and retries are delivered by the main loop, so without this turn of up
            // to 10 ms no frame would ever see a change.
            RunLoop::main()->run(RunLoop::DefaultMode, 0.01);
            const char now = frame() ? '1' : '0';
            if (now != last) seen += now;
            last = now;
        }
        return seen;
    }
};

// Writes into the existing file, which stays the same file on disk. The temporary stream is closed
// at the end of the statement, so the text has reached the file on return.
void append(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::app) << text;
}

TEST(ZUVPathWatcher, WritesDeletesAndSavesByRenamingPulseOnce) {
    TempFolder folder;
    const std::string file = folder.file("trigger.txt");
    ASSERT_TRUE(writeFile(file, "1"));
    Watcher w(file);
    // Quiet before the first write: starting to watch must not pulse by itself, or the counts
    // below would be off.
    EXPECT_EQ(w.signals(0.1), "");
    append(file, "2");
    EXPECT_EQ(w.signals(), "10");

    // Deleting pulses; the file coming back pulses again.
    ASSERT_EQ(unlink(file.c_str()), 0);
    EXPECT_EQ(w.signals(), "10");
    ASSERT_TRUE(writeFile(file, "again"));
    EXPECT_EQ(w.signals(), "10");
    // The file that came back is a new one under the old name. A pulse for this write shows that
    // the watch moved to it and did not stay with the deleted file.
    append(file, "3");
    EXPECT_EQ(w.signals(), "10");

    // Saved by writing a new file and renaming it over the old one.
    ASSERT_TRUE(writeFile(file + ".new", "saved"));
    // The rename puts a different file under the watched name without writing to the old one. The
    // append that follows checks that the replacement is now watched.
    std::filesystem::rename(file + ".new", file);
    EXPECT_EQ(w.signals(), "10");
    append(file, "4");
    EXPECT_EQ(w.signals(), "10");

    // Permissions only: nothing.
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    EXPECT_EQ(w.signals(), "");
}

TEST(ZUVPathWatcher, AFolderPulsesForItsEntriesOnly) {
    TempFolder folder;
    ASSERT_TRUE(writeFile(folder.file("watched/file.txt"), "1"));
    ASSERT_TRUE(writeFile(folder.file("watched/sub/inner.txt"), "1"));
    Watcher w(folder.file("watched"));
    // Writing to a file changes its contents but not the folder's list of entries, so the folder
    // stays quiet.
    append(folder.file("watched/file.txt"), "2");
    EXPECT_EQ(w.signals(), "");
    // A new entry here belongs to the folder below; the watch does not reach into subfolders.
    ASSERT_TRUE(writeFile(folder.file("watched/sub/new.txt"), ""));
    EXPECT_EQ(w.signals(), "");
    ASSERT_TRUE(writeFile(folder.file("watched/added.txt"), ""));
    EXPECT_EQ(w.signals(), "10");
    // One rename takes a name away and adds another, yet must show as a single pulse.
    std::filesystem::rename(folder.file("watched/added.txt"), folder.file("watched/renamed.txt"));
    EXPECT_EQ(w.signals(), "10");
}

TEST(ZUVPathWatcher, AMissingPathIsWaitedForAndRelativePathsFollowTheComposition) {
    TempFolder folder;
    Watcher w("data/trigger.txt", folder.file("main.qtz"));
    // The relative path is resolved against the folder holding main.qtz, not the process's working
    // directory.
    EXPECT_EQ(w.rig.plugIn<ZUVPathWatcherPlugIn>().watchedPath(), folder.file("data/trigger.txt"));
    EXPECT_EQ(w.signals(0.3), "");
    ASSERT_TRUE(writeFile(folder.file("data/trigger.txt"), "go"));
    EXPECT_EQ(w.signals(), "10");
    append(folder.file("data/trigger.txt"), "more");
    EXPECT_EQ(w.signals(), "10");

    Watcher none("data/trigger.txt"); // no composition file: nothing to watch
    EXPECT_EQ(none.rig.plugIn<ZUVPathWatcherPlugIn>().watchedPath(), std::nullopt);
}

// Patches made and dropped on another thread while their retries and
// notifications run on the main thread.
TEST(ZUVPathWatcher, PatchesGoWhileRetriesAndNotificationsRun) {
    TempFolder folder;
    const std::string file = folder.file("busy.txt");
    ASSERT_TRUE(writeFile(file, "1"));
    // Written by the renderer thread and read by the main one, hence atomic.
    std::atomic<bool> done{false};
    std::thread renderer([&] {
        for (int i = 0; i < 40; ++i) {
            // Both patches are destroyed at the end of each round, one with a fresh write to
            // report and the other still waiting for its file, whatever the main loop is doing
            // then.
            Watcher present(file);
            Watcher missing(folder.file("missing.txt"));
            append(file, "x");
            for (int f = 0; f < 3; ++f) {
                present.frame();
                missing.frame();
                // Every fifth round keeps its patches for over 600 ms, so the main loop has time
                // to act on them; the others drop them after a few milliseconds, with work
                // possibly still pending.
                std::this_thread::sleep_for(std::chrono::milliseconds(i % 5 == 0 ? 210 : 2));
            }
        }
        done = true;
    });
    // The loop has to be served while the thread works; joining at once would block the main
    // thread and nothing would be delivered until all patches were gone.
    while (!done)
        RunLoop::main()->run(RunLoop::DefaultMode, 0.005);
    renderer.join();
    // Serves whatever is still queued for patches that no longer exist. There is nothing to
    // compare: the test passes by getting through this.
    RunLoop::main()->run(RunLoop::DefaultMode, 0.3);
}

} // namespace

namespace {

// Reduces paths to their last component; an item without a slash stays whole, because npos + 1 is
// 0. The set makes the comparison independent of listing order, and a value that is no array gives
// an empty set.
std::set<std::string> names(const Value &list) {
    std::set<std::string> found;
    if (const Value::Array *items = list.array())
        for (const Value &item : *items)
            found.insert(item.toString().substr(item.toString().rfind('/') + 1));
    return found;
}

// ---- directory scanner ---------------------------------------------------------------------

TEST(ZUVDirectoryScanner, ListsTheEntriesWithTheExtensionsAndNoHiddenOnes) {
    TempFolder folder;
    for (const char *name : {"a.png", "b.jpeg", "c.JPG", ".x.png", "d.txt", "png"})
        ASSERT_TRUE(writeFile(folder.file("pics/" + std::string(name)), ""));
    // A folder counts as an entry too when its name ends in a listed extension.
    std::filesystem::create_directory(folder.file("pics/e.png"));
    using S = std::set<std::string>;

    PatchRig standard("ZUVDirectoryScannerPlugIn", {}, D{{"inputDirectoryPath", Value(folder.file("pics"))}});
    // Matching is by exact case, so c.JPG is left out here, and a file named just "png" has no
    // extension to match.
    EXPECT_EQ(names(standard.at(0, "outputFileList")), (S{"a.png", "b.jpeg", "e.png"}));
    // rfind from position 0 can only match at the start, so this checks that the items are full
    // paths.
    EXPECT_EQ(standard.at(0, "outputFileList").array()->front().toString().rfind(folder.file("pics/"), 0),
              0u);

    // Spaces around the extensions and the empty item between the commas are dropped, leaving png
    // and JPG. The list replaces the default one, so b.jpeg goes.
    PatchRig spaced(
        "ZUVDirectoryScannerPlugIn", {},
        D{{"inputDirectoryPath", Value("pics")}, {"inputFileExtensions", Value("  png ,, JPG ")}});
    spaced.renderer->setUserInfoValue(Value(folder.file("main.qtz")), kCompositionUserInfoFileKey);
    EXPECT_EQ(names(spaced.at(0, "outputFileList")), (S{"a.png", "c.JPG", "e.png"}));

    PatchRig missing("ZUVDirectoryScannerPlugIn", {}, D{{"inputDirectoryPath", Value(folder.file("none"))}});
    // A missing folder gives an empty array, not a null value.
    EXPECT_EQ(missing.at(0, "outputFileList"), Value(Value::Array{}));
}

TEST(ZUVDirectoryScanner, ScansAgainOnlyWhenScanSignalRises) {
    TempFolder folder;
    ASSERT_TRUE(writeFile(folder.file("a.png"), ""));
    PatchRig rig("ZUVDirectoryScannerPlugIn", {}, D{{"inputDirectoryPath", Value(folder.path())}});
    using S = std::set<std::string>;
    EXPECT_EQ(names(rig.at(0, "outputFileList")), S{"a.png"});
    ASSERT_TRUE(writeFile(folder.file("b.png"), ""));
    EXPECT_EQ(names(rig.at(1, "outputFileList")), S{"a.png"}); // held true
    rig.set("inputScan", Value(false));
    // This frame has to be rendered with the input false: it lets the patch see the fall, so that
    // true at 3 counts as a rise.
    EXPECT_EQ(names(rig.at(2, "outputFileList")), S{"a.png"});
    rig.set("inputScan", Value(true));
    EXPECT_EQ(names(rig.at(3, "outputFileList")), (S{"a.png", "b.png"}));
}

// ---- text file reader ----------------------------------------------------------------------

TEST(ZUVTextFileReader, SplitsTheTextIntoLinesOrAtTheSeparator) {
    struct Case {
        const char *text, *separator;
        Value::Array lines;
    };
    // With no separator the text is split at newlines, and a final newline ends the last line
    // without adding an empty one: "a\n\n" gives "a" and "", while an empty file still gives one
    // empty line. With a separator, newlines are ordinary text and stay in the items. The lone
    // byte E9 is not valid UTF-8, so it is read as Latin-1 and comes out as the two bytes C3 A9.
    const Case cases[] = {
        {"a\nb\n", "", {Value("a"), Value("b")}},
        {"a\n\n", "", {Value("a"), Value("")}},
        {"", "", {Value("")}},
        {"x;y", ";", {Value("x"), Value("y")}},
        {"x\n1;y\n", ";", {Value("x\n1"), Value("y\n")}},
        {"caf\xE9\n", "", {Value("caf\xC3\xA9")}}, // Latin-1, detected
    };
    TempFolder folder;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(writeFile(folder.file("data/lines.txt"), c.text));
        PatchRig rig("ZUVTextFileReaderPlugIn", {},
                     D{{"inputPath", Value("data/lines.txt")}, {"inputSeparator", Value(c.separator)}});
        rig.renderer->setUserInfoValue(Value(folder.file("main.qtz")), kCompositionUserInfoFileKey);
        EXPECT_EQ(rig.at(0, "outputLines"), Value(c.lines));
    }
    PatchRig missing("ZUVTextFileReaderPlugIn", {}, D{{"inputPath", Value(folder.file("none.txt"))}});
    EXPECT_EQ(missing.at(0, "outputLines"), Value());
}

TEST(ZUVTextFileReader, PollReloadsWhenTheAttributesChangeAndFlagWhenTold) {
    TempFolder folder;
    const std::string file = folder.file("t.txt");
    // Replaces the text but puts both dates back to the nanosecond. With "one" and "two" equally
    // long, size and modification date are unchanged and polling has nothing to notice; the
    // inode's change time does move, so polling must not depend on it.
    auto writeKeepingDate = [&](const char *text) {
        struct stat before {};
        ASSERT_EQ(stat(file.c_str(), &before), 0);
        ASSERT_TRUE(writeFile(file, text));
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    };
    // Fixed dates far apart make the change certain, however coarse the file system's clock is.
    auto touch = [&](time_t seconds) {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    };
    ASSERT_TRUE(writeFile(file, "one"));
    touch(1000000);
    PatchRig poll("ZUVTextFileReaderPlugIn", {}, D{{"inputPath", Value(file)}});
    EXPECT_EQ(poll.at(1, "outputLines"), Value(Value::Array{Value("one")}));
    writeKeepingDate("two");
    EXPECT_EQ(poll.at(2, "outputLines"), Value(Value::Array{Value("one")}));
    touch(2000000);
    EXPECT_EQ(poll.at(3, "outputLines"), Value(Value::Array{Value("two")}));

    PatchRig flag("ZUVTextFileReaderPlugIn", {}, D{{"inputPath", Value(file)}, {"inputLoadMode", Value(1)}});
    EXPECT_EQ(flag.at(1, "outputLines"), Value(Value::Array{Value("two")}));
    ASSERT_TRUE(writeFile(file, "three"));
    // In this mode even a new length and date go unnoticed until inputReload is set.
    EXPECT_EQ(flag.at(2, "outputLines"), Value(Value::Array{Value("two")}));
    flag.set("inputReload", Value(true));
    EXPECT_EQ(flag.at(3, "outputLines"), Value(Value::Array{Value("three")}));
}

TEST(ZUVTextFileReader, AFileLargerThanTheLimitGivesNoLinesAndOneLogLine) {
    TempFolder folder;
    const std::string file = folder.file("huge.txt");
    ASSERT_TRUE(writeFile(file, "x"));
    // One byte over the limit, extended without writing data, so the test takes almost no disk
    // space.
    ASSERT_EQ(truncate(file.c_str(), off_t(ZUVTextFileReaderPlugIn::kMaxFileBytes) + 1), 0); // sparse
    // Capturing starts before the patch exists, so a line logged at its first frame is counted.
    // Three frames with one line show that the message is not repeated each frame.
    LogCapture log;
    PatchRig rig("ZUVTextFileReaderPlugIn", {}, D{{"inputPath", Value(file)}, {"inputLoadMode", Value(1)}});
    for (int frame = 1; frame <= 3; ++frame)
        EXPECT_EQ(rig.at(frame, "outputLines"), Value());
    EXPECT_EQ(log.count("Text file larger than"), 1u);
}

// ---- path info -----------------------------------------------------------------------------

TEST(ZUVPathInfo, ReportsLinksFoldersFilesAndNothingForAMissingPath) {
    TempFolder folder;
    std::filesystem::create_directory(folder.file("dir"));
    std::filesystem::create_directory_symlink(folder.file("dir"), folder.file("link"));
    const std::string file = folder.file("big.bin");
    ASSERT_TRUE(writeFile(file, ""));
    // Truncating also sets the modification date, so the dates are set after this.
    ASSERT_EQ(truncate(file.c_str(), off_t(5) << 30), 0); // sparse 5 GiB
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    const timespec times[2] = {{978307200 + 100, 0}, {978307200 + 100, 500000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    PatchRig link("ZUVPathInfoPlugIn", {}, D{{"inputPath", Value(folder.file("link"))}});
    // The folder answer follows the link to its target, while the link answer is about the path
    // itself; both are true here.
    EXPECT_EQ(link.at(0, "outputIsDirectory"), Value(true));
    EXPECT_EQ(link.at(0, "outputIsSymbolicLink"), Value(true));

    PatchRig big("ZUVPathInfoPlugIn", {}, D{{"inputPath", Value(file)}});
    // The size output keeps the low 32 bits: 5 GiB is 4 GiB + 1 GiB, and the 4 GiB part drops out,
    // leaving 1 << 30.
    EXPECT_EQ(big.at(0, "outputSize"), Value(int64_t(1) << 30));
    EXPECT_EQ(big.at(0, "outputIsDirectory"), Value(false));
    EXPECT_EQ(big.at(0, "outputIsReadable"), Value(true));
    // Mode 0640 has no execute bit for anyone, so this holds even when the tests run as root.
    EXPECT_EQ(big.at(0, "outputIsExecutable"), Value(false));
    // Dates are counted in seconds from the start of 2001, which is 978307200 in Unix time, and
    // keep their fraction: 100 s plus 500000000 ns gives 100.5.
    EXPECT_EQ(big.at(0, "outputModificationDate"), Value(100.5));
    EXPECT_EQ(big.at(0, "outputOwner"), Value(std::string(getpwuid(getuid())->pw_name)));
    // utimensat cannot set a creation date, so only its being later than the start of 2001 is
    // checked.
    EXPECT_GT(big.at(0, "outputCreationDate").toReal(), 0.0);

    PatchRig missing("ZUVPathInfoPlugIn", {}, D{{"inputPath", Value(folder.file("none"))}});
    for (const char *key : {"outputIsDirectory", "outputIsReadable", "outputIsWritable", "outputIsExecutable",
                            "outputIsSymbolicLink"})
        EXPECT_EQ(missing.at(0, key), Value(false)) << key;
    // The full path is empty as well, although the input names one: nothing is reported for a path
    // that does not exist.
    for (const char *key : {"outputFullPath", "outputOwner", "outputGroup"})
        EXPECT_EQ(missing.at(0, key), Value("")) << key;
    EXPECT_EQ(missing.at(0, "outputModificationDate"), Value(0.0));
    EXPECT_EQ(missing.at(0, "outputSize"), Value(int64_t(0)));
}

} // namespace
