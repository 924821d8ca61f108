// The watch folder: scans, backups, placing playlists at their time or
// chained, batches; and the history: recording, item files and replay.
#include "server/ZUVAutomatorChannel.h"
#include "platform/base/ZUVFileIO.h"
#include "model/ZUVProjectContainer.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using TC = ZUVProjectTimecode;

std::vector<std::string> entries(const std::string &path) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(path, error)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class WatchFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TC::fps25();
        fs::create_directories(watch());
        fs::create_directories(folder.file("backup"));
        fs::create_directories(folder.file("W.zuvchannel/Schedule"));
        channel = open(true);
        ASSERT_TRUE(channel);
    }
    void TearDown() override {
        if (channel) channel->cleanUp();
    }
    ZUVAutomatorChannel::Ptr open(bool withBackup) {
        if (channel) channel->cleanUp();
        std::string config = "<channel><format>HD 1080i50</format><watchFolder>" + watch() + "</watchFolder>";
        if (withBackup) config += "<watchFolderBackup>" + folder.file("backup") + "</watchFolderBackup>";
        EXPECT_TRUE(zuv::test::writeFile(folder.file("W.zuvchannel/config.xml"), config + "</channel>"));
        auto opened = ZUVAutomatorChannel::initWithPath(folder.file("W.zuvchannel"), nullptr, nullptr, nullptr, nullptr);
        if (opened) opened->setWatchFolderWaitGrow(0);
        return opened;
    }
    std::string watch() const { return folder.file("watch"); }
    std::string schedules() const { return channel->project()->schedulesPath(); }

    // A playlist's node XML: start ("d.m.yyyy hh:mm:ss:ff"), minutes, id.
    static std::string playlistXML(const char *start, uint32_t minutes, const std::string &id,
                                   const char *chainedAfter = nullptr) {
        auto list = ZUVProjectContainer::create();
        list->setUid(id);
        list->startTime()->takeValues(TC::withString(start));
        list->duration()->takeValues(TC::withFrames(minutes * 60 * TC::framesPerSecond()));
        zuv::XMLNodePtr element = list->encodeToXML();
        if (chainedAfter) element->setAttribute("chainedAfter", chainedAfter);
        return element->XMLString();
    }
    // Writes the file and waits until the clock has passed its creation time,
    // so that the next file is younger.
    void drop(const std::string &name, const std::string &content) {
        ASSERT_TRUE(zuv::test::writeFile(watch() + "/" + name, content));
        struct stat info {};
        stat((watch() + "/" + name).c_str(), &info);
        const double written = double(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec * 1e-9;
        ASSERT_TRUE(zuv::test::waitUntil([&] {
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            return double(now.tv_sec) + now.tv_nsec * 1e-9 > written + 0.02;
        }));
    }
    std::vector<std::string> playlistIDsOfDay(const char *date) {
        std::vector<std::string> ids;
        if (auto day = channel->project()->dayNodeForDate(TC::withString(date), false))
            for (const auto &playlist : day->childNodes()) ids.push_back(playlist->uid());
        return ids;
    }

    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    ZUVAutomatorChannel::Ptr channel;
};

} // namespace

TEST_F(WatchFolderTest, FilesArePlacedOldestFirstAndAZeroByteFileStopsTheScan) {
    drop("first.xml", playlistXML("5.3.2030 10:00:00:00", 10, "P1"));
    drop("empty.xml", "");
    drop("later.xml", playlistXML("5.3.2030 11:00:00:00", 10, "P2"));
    drop("notes.txt", "not a playlist");
    EXPECT_TRUE(ZUVAutomatorChannelWatchFolder::compareFiles(watch(), "first.xml", "later.xml"));
    EXPECT_FALSE(ZUVAutomatorChannelWatchFolder::compareFiles(watch(), "later.xml", "first.xml"));

    channel->scheduleWatchFolder();
    EXPECT_EQ(playlistIDsOfDay("5.3.2030 00:00:00:00"), std::vector<std::string>{"P1"});
    EXPECT_EQ(entries(watch()), (std::vector<std::string>{"empty.xml", "later.xml", "notes.txt"}));
    EXPECT_EQ(entries(folder.file("backup")), std::vector<std::string>{"first.xml"});
    EXPECT_TRUE(fs::exists(schedules() + "/5-3-2030.xml")) << "the batch saves the schedule";

    fs::remove(watch() + "/empty.xml");
    channel->scheduleWatchFolder();
    EXPECT_EQ(playlistIDsOfDay("5.3.2030 00:00:00:00"), (std::vector<std::string>{"P1", "P2"}));
    EXPECT_EQ(entries(watch()), std::vector<std::string>{"notes.txt"});
}

TEST_F(WatchFolderTest, YoungFilesWaitForALaterScan) {
    channel->setWatchFolderWaitGrow(3600);
    drop("young.xml", playlistXML("5.3.2030 10:00:00:00", 10, "Y"));
    channel->scheduleWatchFolder();
    EXPECT_EQ(entries(watch()), std::vector<std::string>{"young.xml"});
    channel->setWatchFolderWaitGrow(0);
    channel->scheduleWatchFolder();
    EXPECT_TRUE(entries(watch()).empty());
}

TEST_F(WatchFolderTest, BackupsTakeTheFirstFreeNumber) {
    ASSERT_TRUE(zuv::test::writeFile(folder.file("backup/show.xml"), "old"));
    ASSERT_TRUE(zuv::test::writeFile(folder.file("backup/show-2.xml"), "older"));
    const std::string content = playlistXML("5.3.2030 10:00:00:00", 10, "S");
    drop("show.xml", content);
    EXPECT_EQ(channel->loadWatchFolderFile(watch() + "/show.xml"), content);
    EXPECT_EQ(zuv::test::readFile(folder.file("backup/show-3.xml")), content);
    EXPECT_EQ(zuv::test::readFile(folder.file("backup/show.xml")), "old");
    EXPECT_FALSE(fs::exists(watch() + "/show.xml"));
}

TEST_F(WatchFolderTest, AFileWhoseBackupCannotBeWrittenIsKeptAsRejected) {
    fs::remove_all(folder.file("backup")); // the backup folder is gone
    drop("show.xml", playlistXML("5.3.2030 10:00:00:00", 10, "R"));
    channel->scheduleWatchFolder();
    EXPECT_EQ(entries(watch()), std::vector<std::string>{"show.xml.rejected"});
    EXPECT_TRUE(playlistIDsOfDay("5.3.2030 00:00:00:00").empty());
    channel->scheduleWatchFolder();
    EXPECT_EQ(entries(watch()), std::vector<std::string>{"show.xml.rejected"}) << "not taken again";
}

TEST_F(WatchFolderTest, APlaylistAtAStoredOnesTimeReplacesItOnlyWithTheSameID) {
    channel = open(false);
    drop("a.xml", playlistXML("5.3.2030 10:00:00:00", 10, "SAME"));
    drop("b.xml", playlistXML("5.3.2030 10:30:00:00", 10, "NEXT"));
    channel->scheduleWatchFolder();
    ASSERT_EQ(playlistIDsOfDay("5.3.2030 00:00:00:00"), (std::vector<std::string>{"SAME", "NEXT"}));
    EXPECT_TRUE(entries(watch()).empty()) << "placed files leave the folder";

    drop("replace.xml", playlistXML("5.3.2030 10:00:00:00", 45, "SAME")); // runs into NEXT: cut
    drop("other.xml", playlistXML("5.3.2030 10:00:00:00", 5, "OTHER"));
    drop("overlap.xml", playlistXML("5.3.2030 10:25:00:00", 10, "OVERLAP"));
    drop("broken.xml", "<node");
    channel->scheduleWatchFolder();
    EXPECT_EQ(playlistIDsOfDay("5.3.2030 00:00:00:00"), (std::vector<std::string>{"SAME", "NEXT"}));
    auto day = channel->project()->dayNodeForDate(TC::withString("5.3.2030 00:00:00:00"), false);
    EXPECT_EQ(day->childNodes()[0]->duration()->framesSinceMidnight(), 30u * 60 * TC::framesPerSecond());
    EXPECT_EQ(entries(watch()), (std::vector<std::string>{"broken.xml.rejected", "other.xml.rejected", "overlap.xml.rejected"}));
}

TEST_F(WatchFolderTest, ChainedPlaylistsFindTheirTargetFromYesterdayOnForSixDays) {
    const ZUVAbsoluteTime now = ZUVAbsoluteTimeGetCurrent();
    auto dayAt = [&](int offset) {
        TC date = TC::withDate(now);
        date.setHours(0, 0, 0, 0);
        if (offset > 0) date.addDays(uint32_t(offset));
        if (offset < 0) date.subtractDays(uint32_t(-offset));
        return date;
    };
    auto place = [&](int offset, const char *id) {
        auto day = channel->project()->dayNodeForDate(dayAt(offset), true);
        auto list = ZUVProjectContainer::create();
        list->setUid(id);
        TC start = dayAt(offset);
        start.addHours(1);
        list->startTime()->takeValues(start);
        list->duration()->takeValues(TC::withFrames(10 * 60 * TC::framesPerSecond()));
        day->insertChildNode(list, nullptr, false);
        return list;
    };
    channel->project()->dayNodeForDate(dayAt(0), true);
    const auto yesterday = place(-1, "YESTERDAY");
    place(6, "AHEAD");

    auto batch = channel->beginWatchFolderBatch();
    const std::string chained = playlistXML("1.1.2030 00:00:00:00", 5, "CHAINED", "YESTERDAY");
    ASSERT_TRUE(channel->handleWatchFolder(*zuv::parseXML(chained), "chained.xml", *batch));
    ASSERT_EQ(batch->added().size(), 1u);
    const auto placed = batch->added()[0];
    EXPECT_EQ(placed->startTime()->ticks(), yesterday->endTime()->ticks());
    EXPECT_TRUE(placed->flags() & ZUVProjectNodeFlagChained);
    EXPECT_EQ(placed->attributeForKey(zuvNodeContainerTypeKey)->integerValue(), 1);
    EXPECT_EQ(yesterday->nextNode(), placed);

    const std::string far = playlistXML("1.1.2030 00:00:00:00", 5, "FAR", "AHEAD");
    EXPECT_FALSE(channel->handleWatchFolder(*zuv::parseXML(far), "far.xml", *batch));
    EXPECT_EQ(batch->added().size(), 1u);
}

TEST_F(WatchFolderTest, ABatchTouchesTheEnginesOnlyInsideItsRange) {
    auto batch = ZUVAutomatorWatchFolderBatch::create(TC::withString("5.3.2030 10:00:00:00"), TC::withString("5.3.2030 10:10:00:00"));
    auto list = ZUVProjectContainer::create();
    list->duration()->takeValues(TC::withFrames(60 * TC::framesPerSecond()));
    struct Case {
        const char *start;
        bool inside;
    };
    for (const Case &c : {Case{"5.3.2030 10:10:00:00", false}, Case{"5.3.2030 09:58:00:00", false},
                          Case{"5.3.2030 09:59:00:00", true}, Case{"5.3.2030 10:09:59:24", true}}) {
        batch->setRequestUpdate(false);
        list->startTime()->takeValues(TC::withString(c.start));
        batch->checkUpdateForNode(*list);
        EXPECT_EQ(batch->requestUpdate(), c.inside) << c.start;
    }
    list->startTime()->takeValues(TC::withString("6.3.2030 10:00:00:00"));
    batch->checkUpdateForNode(*list);
    EXPECT_TRUE(batch->requestUpdate()) << "once set it stays";
}

// ---- history ----

TEST_F(WatchFolderTest, RecordingStartsANewHistoryFolderWithTheStoredDays) {
    channel->project()->dayNodeForDate(TC::withString("5.3.2030 00:00:00:00"), true);
    channel->project()->saveDirty(false);
    fs::create_directories(schedules() + "/History_1");
    fs::create_directories(schedules() + "/History_2");
    channel->enableHistory();
    ASSERT_TRUE(channel->isRecordingHistory());
    const std::string history = schedules() + "/History_3";
    EXPECT_EQ(channel->historyPath(), history);
    EXPECT_TRUE(fs::exists(history + "/5-3-2030.xml"));

    for (int i = 0; i < 99; i++) channel->recordHistoryItem(zuv::Value("text " + std::to_string(i)), "user", "U");
    EXPECT_FALSE(fs::exists(history + "/0.plist"));
    channel->recordHistoryItem(zuv::Value(zuv::Value::Data{1, 2}), "watch", "w.xml");
    ASSERT_TRUE(fs::exists(history + "/0.plist"));
    EXPECT_EQ(zuv::test::readFile(history + "/0.plist").substr(0, 8), "bplist00");
    const auto items = zuv::readPropertyListFile(history + "/0.plist");
    ASSERT_TRUE(items && items->isArray());
    ASSERT_EQ(items->size(), 100u);
    const zuv::Value &first = (*items->array())[0];
    EXPECT_EQ(first.find("type")->toString(), "user");
    EXPECT_EQ(first.find("tag")->toString(), "U");
    EXPECT_EQ(first.find("item")->toString(), "text 0");
    EXPECT_GE(first.find("timestamp")->toReal(), 0);
    EXPECT_TRUE((*items->array())[99].find("item")->isData());
    EXPECT_EQ(channel->historyIndex(), 1);

    channel->recordHistoryItem(zuv::Value("last"), "engine", "E");
    channel->cleanUp(); // writes what is left
    const auto rest = zuv::readPropertyListFile(history + "/1.plist");
    ASSERT_TRUE(rest && rest->isArray());
    EXPECT_EQ(rest->size(), 1u);
}

TEST_F(WatchFolderTest, AReplayRestoresTheRecordedDaysAndFeedsTheItemsBack) {
    // record: a watch-folder file and a master timecode
    channel->enableHistory();
    const std::string history = *channel->historyPath();
    drop("show.xml", playlistXML("5.3.2030 10:00:00:00", 10, "REPLAYED"));
    channel->scheduleWatchFolder();
    ASSERT_EQ(playlistIDsOfDay("5.3.2030 00:00:00:00"), std::vector<std::string>{"REPLAYED"});
    const TC heartbeat = TC::withString("7.8.2029 12:34:56:10");
    channel->recordHistoryItem(zuv::Value(heartbeat.debugDescription()), "timecode", "engine-1");
    channel->flushHistory();
    // the recording began with no stored days: the replay starts from none
    const std::string historyNumber = history.substr(history.rfind('_') + 1);

    // a later state: another stored day and a backup
    channel->project()->dayNodeForDate(TC::withString("9.9.2030 00:00:00:00"), true);
    channel->project()->saveDirty(false);
    const std::vector<std::string> scheduleFiles = entries(schedules());
    ASSERT_TRUE(zuv::test::writeFile(folder.file("backup-days/Schedule/9-9-2030.xml"), "backup"));

    channel->cleanUp();
    ASSERT_TRUE(zuv::test::writeFile(folder.file("W.zuvchannel/config.xml"),
                                     "<channel><format>HD 1080i50</format><backupFolder>" + folder.file("backup-days") +
                                         "</backupFolder></channel>"));
    channel = ZUVAutomatorChannel::initWithPath(folder.file("W.zuvchannel"), nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(channel);
    channel->enableHistoryReplayWithIndex(std::stoi(historyNumber));
    EXPECT_TRUE(channel->synchronousSchedule());
    bool putAway = false;
    for (const std::string &name : entries(schedules()))
        if (name.starts_with("Deleted_")) putAway = fs::exists(schedules() + "/" + name + "/9-9-2030.xml");
    EXPECT_TRUE(putAway) << "the former day files are put away";
    EXPECT_EQ(zuv::test::readFile(folder.file("backup-days/Schedule/9-9-2030.xml")), "backup");

    EXPECT_EQ(channel->replayHistoryItems(150), 2u);
    EXPECT_EQ(playlistIDsOfDay("5.3.2030 00:00:00:00"), std::vector<std::string>{"REPLAYED"});
    ASSERT_TRUE(channel->currentTime());
    EXPECT_EQ(channel->currentTime()->ticks(), heartbeat.ticks()) << channel->currentTime()->debugDescription();
    EXPECT_EQ(entries(folder.file("backup-days/Schedule")), std::vector<std::string>{"9-9-2030.xml"})
        << "the replay writes nothing into the backup folder";
    EXPECT_EQ(zuv::test::readFile(folder.file("backup-days/Schedule/9-9-2030.xml")), "backup");
}
