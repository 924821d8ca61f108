/*
 * Checks the file tree model against a real temporary folder: listing, filtering, sorting, search,
 * lookup by path, saved expansion, display strings and reactions to changes on disk. Most tests
 * use a fixture that writes the same few files each time and opens a root over them. Tests that
 * change the disk register an observer or delegate first, then run the main loop until it has
 * recorded something. Roots and event registrations outlive a single test unless dropped, so the
 * fixture clears both at the end.
 */
#include "model/FileSystemItem.h"

#include "platform/base/RunLoop.h"
#include "platform/base/ZUVFileMetadata.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace {

using zuv::FileSystemItem;
using zuv::FileSystemRootItem;
namespace fs = std::filesystem;

// Keeps the order of the items, so a comparison with the result checks sorting as well as content.
std::vector<std::string> names(const FileSystemItem::Array &items) {
    std::vector<std::string> out;
    for (const auto &item : items)
        out.push_back(item->relativePath());
    return out;
}

// Notes the type of each event received, but keeps items only for file system item events, as
// pairs of inserted first and deleted second. Metadata answers therefore show up in types and
// leave changes empty.
struct Events : ZUVProjectEventObserver {
    std::vector<ZUVProjectEventType> types;
    std::vector<std::pair<FileSystemItem::Array, FileSystemItem::Array>> changes;
    void zuvProjectEventOccured(const ZUVProjectEvent &e) override {
        types.push_back(e.type());
        // The casts throw if the event carries anything but an item array, so the type is checked
        // before them.
        if (e.type() == ZUVProjectEventFileSystemItems)
            changes.emplace_back(std::any_cast<FileSystemItem::Array>(e.insertedFileItems()),
                                 std::any_cast<FileSystemItem::Array>(e.deletedFileItems()));
    }
};

// Keeps one full path per notification, so a test sees both which rows were redrawn and how often.
struct Redraws : zuv::FileSystemRootItemDelegate {
    std::vector<std::string> paths;
    void fileSystemRootItemItemMetadataChanged(FileSystemRootItem &, const FileSystemItem::Ptr &item) override {
        paths.push_back(item->fullPath());
    }
};

// Runs the main loop until done() or the limit.
bool runUntil(const std::function<bool()> &done, double limit = 5.0) {
    // A steady clock keeps the limit right even if the system time is adjusted during the test.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    while (!done()) {
        // The condition is tested before the limit, so a result that is already there counts even
        // with no time left. With a condition that is never true, the function simply runs the
        // loop for the given time.
        if (std::chrono::steady_clock::now() > end) return false;
        zuv::RunLoop::main()->run(zuv::RunLoop::DefaultMode, 0.05, true);
    }
    return true;
}

class FileTree : public ::testing::Test {
  protected:
    void SetUp() override {
        // Durations below are computed from the current frame rate, so it is fixed before any test
        // body runs.
        ZUVProjectTimecode::fps25();
        // One hidden file, two movies whose extensions differ in case, one file of another type,
        // and two folders of which only Sub holds a movie. The content is a single letter, so no
        // real movie data can be read from them.
        for (const char *file : {".hidden.mov", "A.mov", "b.MOV", "c.txt", "Sub/d.mov", "Other/e.txt"})
            ASSERT_TRUE(zuv::test::writeFile(dir.file(file), "x"));
    }
    void TearDown() override {
        // Without this, the next test could be handed a root from this one, as adding a known path
        // returns the existing root.
        FileSystemRootItem::cleanUp();
        ZUVProjectEvent::deregisterAll();
    }
    // Opens the test folder sorted by name. The count is discarded; the call is there to have the
    // folder listed before a test changes anything on disk.
    FileSystemRootItem::Ptr root(std::vector<std::string> types = {"mov"}, bool ascending = true) {
        auto r = FileSystemRootItem::addRootItemWithPath(dir.path(), types, ascending, false, "name");
        r->childCount();
        return r;
    }
    zuv::test::TempFolder dir;
};

TEST_F(FileTree, ListsFiltersAndSortsEitherWay) {
    auto tree = root();
    // Sorting ignores case and mixes folders with files. Folders pass the type filter even when
    // nothing in them matches, as Other does here, and "mov" also accepts "MOV".
    EXPECT_EQ(names(tree->filteredChildren()), (std::vector<std::string>{"A.mov", "b.MOV", "Other", "Sub"}));
    tree->setAscendingSort(false);
    EXPECT_EQ(names(tree->filteredChildren()), (std::vector<std::string>{"Sub", "Other", "b.MOV", "A.mov"}));
    // Every listed entry is kept, also those the filter leaves out; hidden files are not listed.
    EXPECT_EQ(tree->children()->size(), 5u);
    // The five entries counted above are A.mov, b.MOV, c.txt, Other and Sub.
    EXPECT_EQ(tree->childWithRelativePath(".hidden.mov"), nullptr);
    EXPECT_NE(tree->childWithRelativePath("c.txt"), nullptr);
    // The same folder answers the same root, which takes the new types only.
    auto again = FileSystemRootItem::addRootItemWithPath(dir.path(), {"txt"}, true, true, "codec");
    EXPECT_EQ(again, tree);
    // The second call asked for ascending order, yet the descending order set earlier stays. Only
    // the type list changes, so c.txt appears and both movies leave.
    EXPECT_FALSE(again->ascendingSort());
    EXPECT_EQ(names(tree->filteredChildren()), (std::vector<std::string>{"Sub", "Other", "c.txt"}));
}

TEST_F(FileTree, PackagesAreFilesOrHidden) {
    // The package has a real subfolder, yet must be reported as a file and not as a directory.
    fs::create_directories(dir.file("Show.composition/Contents"));
    fs::create_directories(dir.file("Panel.zuvinterface"));
    fs::create_directories(dir.file("Tool.app"));
    auto tree = root({"mov", "composition", "zuvinterface", "app"});
    const auto show = tree->childWithRelativePath("Show.composition");
    ASSERT_NE(show, nullptr);
    EXPECT_FALSE(show->isDirectory());
    // Both types are in the filter, so it is not the filter that keeps these two folders out: they
    // are missing from the listed children too.
    EXPECT_EQ(tree->childWithRelativePath("Panel.zuvinterface"), nullptr);
    EXPECT_EQ(tree->childWithRelativePath("Tool.app"), nullptr);
    EXPECT_EQ(names(tree->filteredChildren()),
              (std::vector<std::string>{"A.mov", "b.MOV", "Other", "Show.composition", "Sub"}));
}

TEST_F(FileTree, SearchHidesFoldersWithoutMatchAndExpandsTheOthers) {
    // The two escaped bytes are an accented e in UTF-8. The dot after them ends the hex escape,
    // which would otherwise swallow following hex digits.
    ASSERT_TRUE(zuv::test::writeFile(dir.file("Other/Caf\xC3\xA9.mov"), "x"));
    auto tree = root();
    // Preloading comes before the search, which has to match names inside folders that have not
    // been opened.
    tree->preloadWithMetadata(false);
    const auto sub = tree->childWithRelativePath("Sub");
    const auto other = tree->childWithRelativePath("Other");
    EXPECT_FALSE(sub->isExpanded());
    // The only match lies inside Sub, so Sub stays visible and opens by itself, while Other and
    // the movies at the top disappear.
    tree->setSearchFilter("D.MOV");
    EXPECT_EQ(names(tree->filteredChildren()), (std::vector<std::string>{"Sub"}));
    EXPECT_TRUE(sub->isExpanded());
    EXPECT_EQ(names(sub->filteredChildren()), (std::vector<std::string>{"d.mov"}));
    // Accents and case are ignored.
    tree->setSearchFilter("CAFE");
    EXPECT_EQ(names(tree->filteredChildren()), (std::vector<std::string>{"Other"}));
    EXPECT_TRUE(other->isExpanded());
    // An absent filter ends the search and brings back every row that passes the type filter, in
    // the earlier order.
    tree->setSearchFilter(std::nullopt);
    EXPECT_EQ(names(tree->filteredChildren()), (std::vector<std::string>{"A.mov", "b.MOV", "Other", "Sub"}));
}

TEST_F(FileTree, FindsItemsByPath) {
    // This folder shares the root's whole path as a text prefix, so a lookup comparing prefixes
    // without the separator would wrongly accept it.
    fs::create_directories(dir.path() + "-sibling");
    auto tree = root();
    const auto sub = tree->childWithRelativePath("Sub");
    // Only Sub is listed here. Lookup answers from items already in the tree and does not list
    // folders on the way, which is why the file in Other is not found below.
    sub->loadChildren();
    EXPECT_EQ(tree->itemForPath(dir.path()), tree);
    EXPECT_EQ(tree->itemForPath(dir.file("Sub")), sub);
    EXPECT_EQ(tree->itemForPath(dir.file("Sub/")), sub);
    EXPECT_EQ(tree->itemForPath(dir.file("Sub/d.mov")), sub->childWithRelativePath("d.mov"));
    EXPECT_EQ(tree->itemForPath(dir.file("Other/e.txt")), nullptr); // not listed yet
    // A sibling whose name merely begins with the root's is not in the tree.
    EXPECT_EQ(tree->itemForPath(dir.path() + "-sibling"), nullptr);
    EXPECT_EQ(tree->itemForPath(dir.path() + "-sibling/Sub"), nullptr);
    EXPECT_EQ(tree->itemForPath("/elsewhere"), nullptr);
    EXPECT_EQ(sub->childWithRelativePath("d.mov")->fullPath(), dir.file("Sub/d.mov"));
    EXPECT_EQ(tree->name(), fs::path(dir.path()).filename().string());
}

// Passing true saves the expansion state and passing false restores it. Sub is open at the first
// save and closed at the second; the restore must open it again, so the second save may not
// overwrite the first.
TEST_F(FileTree, SavedExpansionComesBackAfterNestedSaves) {
    auto tree = root();
    const auto sub = tree->childWithRelativePath("Sub");
    sub->setIsExpanded(true);
    tree->reStoreExpanded(true);
    sub->setIsExpanded(false);
    tree->reStoreExpanded(true); // a second save keeps the first state
    tree->reStoreExpanded(false);
    EXPECT_TRUE(sub->isExpanded());
}

TEST_F(FileTree, RenameOnDiskGivesOneEventWithBothItems) {
    auto tree = root();
    auto events = std::make_shared<Events>();
    ZUVProjectEvent::registerForEvents(events, ZUVProjectEventCategoryFileSystemItems);
    // Held to compare identity later: listing the folder again must keep the items of unchanged
    // files and not build new ones.
    const auto kept = tree->childWithRelativePath("b.MOV");
    const auto started = std::chrono::steady_clock::now();
    fs::rename(dir.file("A.mov"), dir.file("Z.mov"));
    ASSERT_TRUE(runUntil([&] { return !events->changes.empty(); }));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_GE(seconds, 0.9); // coalesced over a second
    // The upper bound leaves room for a slow machine, yet still fails if the change waits for
    // several rounds.
    EXPECT_LT(seconds, 2.5);
    // Nothing more arrives for the same change.
    runUntil([] { return false; }, 1.3);
    // Another 1.3 seconds have passed by now, longer than the coalescing time, so a late second
    // event would be counted here.
    ASSERT_EQ(events->changes.size(), 1u);
    EXPECT_EQ(names(events->changes[0].first), (std::vector<std::string>{"Z.mov"}));
    EXPECT_EQ(names(events->changes[0].second), (std::vector<std::string>{"A.mov"}));
    EXPECT_EQ(names(tree->filteredChildren()), (std::vector<std::string>{"b.MOV", "Other", "Sub", "Z.mov"}));
    EXPECT_EQ(tree->childWithRelativePath("b.MOV"), kept); // the same item stays
    EXPECT_EQ(tree->childWithRelativePath("Z.mov")->movieAttributes().flags, 0u);
}

TEST_F(FileTree, ChangesInListedSubfoldersAreSeenAndRemovedFoldersForgotten) {
    auto tree = root();
    auto events = std::make_shared<Events>();
    ZUVProjectEvent::registerForEvents(events, ZUVProjectEventCategoryFileSystemItems);
    const auto sub = tree->childWithRelativePath("Sub");
    // Sub has to be listed before the file is written, as the test covers changes in listed
    // subfolders.
    sub->loadChildren();
    ASSERT_TRUE(zuv::test::writeFile(dir.file("Sub/new.mov"), "x"));
    ASSERT_TRUE(runUntil([&] { return !events->changes.empty(); }));
    EXPECT_EQ(names(sub->filteredChildren()), (std::vector<std::string>{"d.mov", "new.mov"}));
    fs::remove_all(dir.file("Sub"));
    // Removing the folder deletes its files first, which may be reported separately, so more than
    // two events are accepted and only the last one is examined.
    ASSERT_TRUE(runUntil([&] { return events->changes.size() >= 2; }));
    EXPECT_EQ(names(events->changes.back().second), (std::vector<std::string>{"Sub"}));
    EXPECT_EQ(tree->itemForPath(dir.file("Sub")), nullptr);
}

TEST_F(FileTree, TagChangeRedrawsTheRowWithoutRelisting) {
    auto tree = root();
    Redraws redraws;
    tree->setDelegate(&redraws);
    auto events = std::make_shared<Events>();
    ZUVProjectEvent::registerForEvents(events, ZUVProjectEventCategoryFileSystemItems);
    const auto file = tree->childWithRelativePath("A.mov");
    EXPECT_EQ(file->finderLabelColor(), std::nullopt);
    // Tags are stored as user attributes, which not every file system supports, so a failed write
    // skips the test.
    if (!zuv::ZUVFileMetadata::setTagsForItem(dir.file("A.mov"), {"Red"}))
        GTEST_SKIP() << "the temporary folder keeps no user attributes";
    ASSERT_TRUE(runUntil([&] { return !redraws.paths.empty(); }));
    EXPECT_EQ(redraws.paths, (std::vector<std::string>{dir.file("A.mov")}));
    // The tag "Red" corresponds to label number 6.
    EXPECT_EQ(file->finderLabelColor(), zuv::ZUVFileMetadata::labelColor(6));
    EXPECT_EQ(file->tags(), "Red");
    // Listing the folder again would show up as an event or as a different item for the same name;
    // neither may happen for a mere tag change.
    EXPECT_TRUE(events->changes.empty());
    EXPECT_EQ(tree->childWithRelativePath("A.mov"), file);
}

TEST(FileSystemItemText, SizesAndRates) {
    // Units step by 1000, and the fraction is cut off rather than rounded: 1999999 bytes are 1.99
    // MB and show as "1 MB".
    const std::pair<uint64_t, const char *> sizes[] = {
        {999, "999 B"}, {1000, "1 KB"}, {999999999, "999 MB"}, {1000000000, "1 GB"}, {1999999, "1 MB"}};
    for (const auto &[bytes, text] : sizes)
        EXPECT_EQ(FileSystemItem::sizeText(bytes), text) << bytes;
    // Rates are shown with at most two decimals, so 23.976 becomes "23.98". A rate outside the
    // known ones, such as 48, gives a question mark.
    const std::pair<double, const char *> rates[] = {{29.97, "29.97"}, {25.0, "25"}, {48.0, "?"},
                                                     {23.976, "23.98"}, {59.94, "59.94"}, {60.0, "60"}};
    for (const auto &[fps, text] : rates)
        EXPECT_EQ(FileSystemItem::fpsText(fps), text) << fps;
    EXPECT_EQ(FileSystemItem::dateText(std::nullopt), "N/A");
    // Only the beginning is compared, because the time of day after it varies from run to run.
    EXPECT_EQ(FileSystemItem::dateText(double(::time(nullptr))).rfind("Today ", 0), 0u);
    // 7 March 2014 09:05 local time
    tm when{};
    // Years count from 1900 and months from 0, so 114 and 2 mean March 2014. The -1 lets mktime
    // work out daylight saving time, which keeps the hour at 9 in any time zone.
    when.tm_year = 114, when.tm_mon = 2, when.tm_mday = 7, when.tm_hour = 9, when.tm_min = 5, when.tm_isdst = -1;
    EXPECT_EQ(FileSystemItem::dateText(double(mktime(&when))), "07.03.14 09:05");
}

TEST_F(FileTree, DisplayStringsComeFromTheRecord) {
    auto tree = root();
    const auto file = tree->childWithRelativePath("A.mov");
    ZUVMovieAttributes a{};
    // The flags tell which fields of the record are filled in.
    a.flags = ZUVMovieAttributesWidth | ZUVMovieAttributesHeight | ZUVMovieAttributesCodec |
              ZUVMovieAttributesAspectRatio | ZUVMovieAttributesFPS | ZUVMovieAttributesFileSize |
              ZUVMovieAttributesAudioChannels | ZUVMovieAttributesDuration;
    a.width = 1920, a.height = 1080, a.codec = 0x6170636e /* apcn */, a.aspectRatio = 2, a.audioTracks = 2;
    // At 25 frames per second this is 1525 frames, shown below as one minute and one second.
    a.durationFrames = ZUVProjectTimecode::framesPerSecond() * 61;
    a.setFps(25.0);
    a.setSizeOfFile(1500);
    file->setMovieAttributes(a);
    EXPECT_EQ(file->valueForKey("resolution"), "1920x1080");
    EXPECT_EQ(file->valueForKey("codec"), "apcn");
    EXPECT_EQ(file->valueForKey("aspectRatio"), "16:9");
    EXPECT_EQ(file->valueForKey("fps"), "25");
    EXPECT_EQ(file->valueForKey("sizeOfFile"), "1 KB");
    EXPECT_EQ(file->valueForKey("audioChannels"), "2");
    EXPECT_EQ(file->valueForKey("length"), "00:01:01:00");
    // With only the codec flag set, the four bytes of the code are shown as letters. Once a codec
    // name is flagged too, the name takes precedence.
    a.flags |= ZUVMovieAttributesCodecName;
    a.setCodecName("Apple ProRes 422");
    file->setMovieAttributes(a);
    EXPECT_EQ(file->valueForKey("codec"), "Apple ProRes 422");
    // Without a provider the kind is an empty string, not an absent value.
    EXPECT_EQ(file->valueForKey("kind"), "");
    zuv::FileSystemItem::setKindProvider([](const std::string &path) { return "Movie " + path.substr(path.size() - 3); });
    EXPECT_EQ(file->valueForKey("kind"), "Movie mov");
    // The provider is shared by all items, so it is taken out again before other tests run.
    zuv::FileSystemItem::setKindProvider(nullptr);
    // A folder has no length at all, which differs from an empty text.
    EXPECT_EQ(tree->childWithRelativePath("Sub")->valueForKey("length"), std::nullopt);
}

TEST_F(FileTree, PropertyListDurationFillsTheRecord) {
    ASSERT_TRUE(zuv::test::writeFile(dir.file("Setup.plist"),
                                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                     "<key>duration</key><real>2.0</real></dict></plist>\n"));
    auto tree = root({"plist"});
    const auto setup = tree->childWithRelativePath("Setup.plist");
    ASSERT_NE(setup, nullptr);
    // Two seconds at 25 frames per second give 50 frames. No flag but the duration may be set,
    // since the list holds nothing else.
    EXPECT_EQ(setup->movieAttributes().durationFrames, 2 * ZUVProjectTimecode::framesPerSecond());
    EXPECT_EQ(setup->movieAttributes().flags, uint32_t(ZUVMovieAttributesDuration));
    // A re-listing clears it.
    tree->refreshChildrenAndDescendents(true);
    EXPECT_EQ(setup->movieAttributes().flags, 0u);
}

// Answers arrive on another thread while the main thread reads the record.
TEST_F(FileTree, AnswersFromTheWorkerAreSeenWhole) {
    auto tree = root();
    const auto file = tree->childWithRelativePath("A.mov");
    auto events = std::make_shared<Events>();
    ZUVProjectEvent::registerForEvents(events, ZUVProjectEventCategoryFileSystemItems);
    // Stands for one pending request: it is handed back with each answer and has to be released
    // once at the end.
    void *context = file->retainTree();
    std::weak_ptr<FileSystemItem> weakRoot = tree;
    std::thread worker([file, context] {
        for (uint32_t i = 1; i <= 2000; ++i) {
            ZUVMovieAttributes a{};
            a.flags = ZUVMovieAttributesWidth | ZUVMovieAttributesHeight;
            // Both fields get the same number in each answer, so a record read halfway through an
            // update would show two different values.
            a.width = i, a.height = i;
            file->receiveMetadata(a, nullptr, context);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        const ZUVMovieAttributes a = file->movieAttributes();
        ASSERT_EQ(a.width, a.height);
    }
    // The checks below need the last answer, number 2000, so the worker has to finish first.
    worker.join();
    EXPECT_EQ(file->valueForKey("resolution"), "2000x2000");
    EXPECT_FALSE(file->metadataPending());
    // Each answer sends one event, without merging, and they are here although the main loop was
    // not run.
    EXPECT_EQ(events->types.size(), 2000u);
    // The pending answer keeps the tree alive after the roots are dropped.
    tree.reset();
    // The test's own pointer is already gone, so after this the context is the only thing keeping
    // the root alive.
    FileSystemRootItem::cleanUp();
    EXPECT_FALSE(weakRoot.expired());
    EXPECT_EQ(file->fullPath(), dir.file("A.mov"));
    file->releaseContext(context);
    // The test still holds the file item here, so an item by itself does not keep its root alive.
    EXPECT_TRUE(weakRoot.expired());
}

} // namespace
