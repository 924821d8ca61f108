// File-change notifications on real files in a temporary folder, delivered
// while the main run loop runs.
#include "platform/base/RunLoop.h"
#include "platform/base/ZUVFileWatcher.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace zuv;
using namespace zuv::test;

namespace {

using Event = std::pair<unsigned, std::string>;

class Recorder : public ZUVFileWatcherDelegate {
  public:
    void watcherReceivedNotification(ZUVFileWatcher &, unsigned event, const std::string &path) override {
        EXPECT_TRUE(RunLoop::isMainThread());
        events.emplace_back(event, path);
    }
    // Serves the main loop until the events stop coming for a moment.
    std::vector<Event> take() {
        size_t seen = SIZE_MAX;
        while (seen != events.size()) {
            seen = events.size();
            RunLoop::main()->run(RunLoop::DefaultMode, 0.1);
        }
        return std::exchange(events, {});
    }
    std::vector<Event> events;
};

constexpr unsigned kAll = ZUVFileWatcher::DefaultEvents | ZUVFileWatcher::SizeIncrease |
                          ZUVFileWatcher::LinkCountChange | ZUVFileWatcher::AccessRevocation;

TEST(FileWatcher, AFileReportsWritesAttributesLinksRenamesAndDeletes) {
    TempFolder folder;
    const std::string file = folder.file("a.txt");
    ASSERT_TRUE(writeFile(file, "1"));
    Recorder recorder;
    auto watcher = ZUVFileWatcher::create(&recorder);
    EXPECT_FALSE(watcher->addPath(folder.file("missing")));
    ASSERT_TRUE(watcher->addPath(file, kAll));

    ASSERT_TRUE(writeFile(file + "x", "")); // another file in the folder: nothing
    EXPECT_EQ(recorder.take(), std::vector<Event>{});

    FILE *f = fopen(file.c_str(), "a");
    ASSERT_TRUE(f);
    fputs("23", f);
    fclose(f);
    EXPECT_EQ(recorder.take(),
              (std::vector<Event>{{ZUVFileWatcher::Write, file}, {ZUVFileWatcher::SizeIncrease, file}}));

    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    EXPECT_EQ(recorder.take(), (std::vector<Event>{{ZUVFileWatcher::AttributeChange, file}}));
    ASSERT_EQ(link(file.c_str(), folder.file("b.txt").c_str()), 0);
    EXPECT_EQ(recorder.take(), (std::vector<Event>{{ZUVFileWatcher::LinkCountChange, file}}));

    std::filesystem::rename(file, folder.file("c.txt"));
    EXPECT_EQ(recorder.take(), (std::vector<Event>{{ZUVFileWatcher::Rename, file}}));

    // The default events only, on the other name of the same file: the last
    // name going is a delete.
    ASSERT_TRUE(watcher->addPath(folder.file("b.txt")));
    ASSERT_EQ(unlink(folder.file("c.txt").c_str()), 0);
    recorder.take();
    ASSERT_EQ(unlink(folder.file("b.txt").c_str()), 0);
    const auto last = recorder.take();
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.back(), (Event{ZUVFileWatcher::Delete, folder.file("b.txt")}));
    for (const Event &e : last)
        EXPECT_NE(e.first, ZUVFileWatcher::LinkCountChange) << "not asked for";
}

TEST(FileWatcher, AFolderReportsItsEntriesComingAndGoingOnly) {
    TempFolder folder;
    ASSERT_TRUE(writeFile(folder.file("f.txt"), "1"));
    std::filesystem::create_directory(folder.file("sub"));
    Recorder recorder;
    auto watcher = ZUVFileWatcher::create(&recorder);
    ASSERT_TRUE(watcher->addPath(folder.path()));
    const std::vector<Event> none;
    const std::vector<Event> write{{ZUVFileWatcher::Write, folder.path()}};

    ASSERT_TRUE(writeFile(folder.file("f.txt"), "22")); // into a file
    EXPECT_EQ(recorder.take(), none);
    ASSERT_TRUE(writeFile(folder.file("sub/g.txt"), "")); // inside a subfolder
    EXPECT_EQ(recorder.take(), none);
    ASSERT_EQ(chmod(folder.file("f.txt").c_str(), 0600), 0);
    EXPECT_EQ(recorder.take(), none);
    ASSERT_TRUE(writeFile(folder.file("new.txt"), ""));
    EXPECT_EQ(recorder.take(), write);
    std::filesystem::rename(folder.file("new.txt"), folder.file("old.txt"));
    EXPECT_EQ(recorder.take(),
              (std::vector<Event>{write[0], write[0]})); // the name going and the name coming
    std::filesystem::remove(folder.file("old.txt"));
    EXPECT_EQ(recorder.take(), write);

    watcher->removePath(folder.path());
    ASSERT_TRUE(writeFile(folder.file("after.txt"), ""));
    EXPECT_EQ(recorder.take(), none);
}

TEST(FileWatcher, AFolderAskedForEntryAttributesNamesTheEntry) {
    TempFolder folder;
    ASSERT_TRUE(writeFile(folder.file("f.txt"), "1"));
    Recorder recorder;
    auto watcher = ZUVFileWatcher::create(&recorder);
    ASSERT_TRUE(watcher->addPath(folder.path(), ZUVFileWatcher::EntryAttributeChange));
    ASSERT_EQ(chmod(folder.file("f.txt").c_str(), 0600), 0);
    EXPECT_EQ(recorder.take(), (std::vector<Event>{{ZUVFileWatcher::EntryAttributeChange, folder.file("f.txt")}}));
    ASSERT_TRUE(writeFile(folder.file("new.txt"), "")); // Write was not asked for
    recorder.take();
    ASSERT_EQ(chmod(folder.file("new.txt").c_str(), 0600), 0);
    const std::vector<Event> events = recorder.take();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), (Event{ZUVFileWatcher::EntryAttributeChange, folder.file("new.txt")}));
    for (const Event &event : events)
        EXPECT_EQ(event.first, unsigned(ZUVFileWatcher::EntryAttributeChange));
}

TEST(FileWatcher, TwoWatchersOfOnePathAndAClosedWatcherHearNothingMore) {
    TempFolder folder;
    const std::string file = folder.file("a.txt");
    ASSERT_TRUE(writeFile(file, "1"));
    Recorder first, second;
    auto one = ZUVFileWatcher::create(&first);
    auto two = ZUVFileWatcher::create(&second);
    ASSERT_TRUE(one->addPath(file));
    ASSERT_TRUE(two->addPath(file));
    ASSERT_TRUE(writeFile(file, "2"));
    second.take();
    EXPECT_FALSE(first.take().empty());
    one->close();
    ASSERT_TRUE(writeFile(file, "3"));
    second.take();
    EXPECT_TRUE(first.take().empty());
    ASSERT_TRUE(writeFile(file, "4"));
    EXPECT_FALSE(second.take().empty()); // the shared watch stays for the other watcher
    two.reset();
    ASSERT_TRUE(writeFile(file, "5"));
    EXPECT_TRUE(second.take().empty());
}

// A watcher closed on another thread while the main thread tells it of
// events: no delegate call after close() returns.
TEST(FileWatcher, ClosingOnAnotherThreadWaitsForARunningNotification) {
    TempFolder folder;
    const std::string file = folder.file("a.txt");
    ASSERT_TRUE(writeFile(file, "1"));
    for (int round = 0; round < 50; ++round) {
        struct Guarded : ZUVFileWatcherDelegate {
            std::atomic<bool> closed{false};
            std::atomic<int> calls{0};
            void watcherReceivedNotification(ZUVFileWatcher &, unsigned, const std::string &) override {
                EXPECT_FALSE(closed.load());
                ++calls;
            }
        } delegate;
        auto watcher = ZUVFileWatcher::create(&delegate);
        ASSERT_TRUE(watcher->addPath(file));
        std::thread closer([&] {
            for (int i = 0; i < 20; ++i)
                writeFile(file, std::to_string(i));
            watcher->close();
            delegate.closed = true;
        });
        while (!delegate.closed)
            RunLoop::main()->run(RunLoop::DefaultMode, 0.001);
        closer.join();
        RunLoop::main()->run(RunLoop::DefaultMode, 0.01);
    }
}

} // namespace
