// The stored schedule: day files, saving, putting files away, the overwrite rule.
#include "server/tests/support/ChannelPeers.h"
#include "server/ZUVAutomatorChannel.h"
#include "server/ZUVAutomatorRequest.h"
#include "platform/base/ZUVFileIO.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectDay.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectRTContainer.h"
#include "server/ZUVProjectServer.h"
#include "model/ZUVProjectTrack.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using TC = ZUVProjectTimecode;

// Tells a day read from a file from a day newly made. The fixture gives the same object to every
// store it builds, so the counts add up across the stores of one test.
struct CountingDelegate : ZUVProjectServerDelegate {
    void projectLoadedDayNode(ZUVProjectServer &, const ZUVProjectNode::Ptr &) override { ++loaded; }
    void projectCreatedDayNode(ZUVProjectServer &, const ZUVProjectNode::Ptr &) override { ++created; }
    int loaded = 0, created = 0;
};

// A client on loopback whose requests the store handles as the script user's.
struct Requester {
    // The server has a stream for the client only once the connection is accepted, so the main
    // loop runs until one is found. The condition itself stores the stream as it looks.
    Requester() {
        zuv::test::runMainUntil([&] { return (stream = servertest::streamOf(*peers.server, client)) != nullptr; });
    }
    // Tests assert this before the first handle(), which passes the stream on unchecked.
    bool ready() const { return peers.started() && stream; }
    // The request goes to the store directly and not over the socket. Only the answers travel
    // through the stream, and tests read them from the client's messages.
    void handle(ZUVProjectServer &store, const std::string &text) {
        store.handleRequest(
            *ZUVAutomatorRequest::requestWithNetService(peers.server, stream, ZUVAutomatorChannel::scriptUser(), text));
    }
    // The order of these members matters: the client connects to the port of peers, so peers has
    // to be constructed first.
    zuv::test::LoopbackChannelServer peers{"clients"};
    servertest::RawClient client{peers.port(), "borvel"};
    ZUVNetworkStream::Ptr stream;
};

// A second store on the same folders stands for a restart: it shares no nodes with the first, so
// the days it finds without making them come from files.
class ProjectServer : public ::testing::Test {
  protected:
    void SetUp() override {
        TC::fps25();
        // A day cannot be written into a folder that does not exist, so both are made here. Tests
        // that use a history folder create it themselves.
        fs::create_directories(folder.file("Schedule"));
        fs::create_directories(folder.file("Backup"));
    }
    // Without a backup the store has no backup path at all, and asking it for one gives no value.
    ZUVProjectServer::Ptr store(bool withBackup = true) {
        auto project = ZUVProjectServer::initWithPath(folder.file("Schedule"));
        if (withBackup) project->setBackupPath(folder.file("Backup"));
        project->setDelegate(&delegate);
        return project;
    }
    // A playlist of the day from the start, minutes long.
    static ZUVProjectNode::Ptr playlist(const ZUVProjectNode::Ptr &day, const char *start, uint32_t minutes) {
        // Only puts the list into the day. Tests that save with saveDirty(true) mark it dirty
        // themselves; saveDirty(false) needs no mark, as it writes unchanged days too.
        auto list = ZUVProjectContainer::create();
        list->startTime()->takeValues(*TC::timecodeWithString(start));
        list->duration()->takeValues(TC::withFrames(minutes * 60 * TC::framesPerSecond()));
        day->insertChildNode(list, nullptr, false);
        return list;
    }
    // A directory is listed in no fixed order, so the names are sorted to be comparable. Capitals
    // sort before small letters, and subfolders appear by name without their content.
    static std::vector<std::string> entries(const std::string &path) {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(path)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    zuv::test::TempFolder folder;
    CountingDelegate delegate;
};

// The name depends on the date alone, so 10:00 on a day leads to the same file as midnight.
TEST_F(ProjectServer, DayFilesAreNamedWithoutLeadingZeros) {
    auto project = store(false);
    EXPECT_EQ(*project->schedulePathForDate(*TC::timecodeWithString("1.1.2015 10:00:00:00")),
              folder.file("Schedule/1-1-2015.xml"));
    EXPECT_EQ(*project->schedulePathForDate(*TC::timecodeWithString("5.3.2014 00:00:00:00")),
              folder.file("Schedule/5-3-2014.xml"));
    EXPECT_EQ(*project->schedulePathForName("live"), folder.file("Schedule/live.xml"));
    // With no backup or history folder set the result is empty, not a path inside the schedule
    // folder.
    EXPECT_FALSE(project->backupPathForName("live"));
    EXPECT_FALSE(project->historyPathForDate(*TC::timecodeWithString("5.3.2014 00:00:00:00")));
}

// Four stores take turns on the same folders: the first creates and saves, the second finds the
// playlist by id, the third by time, and the fourth loads and removes the live folder.
TEST_F(ProjectServer, DaysAreCreatedSavedAndLoadedOnDemand) {
    const TC date = TC::withString("5.3.2014 10:00:00:00");
    fs::create_directories(folder.file("History"));
    auto first = store();
    first->setHistoryPath(folder.file("History"));
    // With false a day that has no file is not made, which the count of one after the next call
    // confirms.
    EXPECT_FALSE(first->dayNodeForDate(date, false));
    auto day = first->dayNodeForDate(date, true);
    ASSERT_TRUE(day);
    EXPECT_EQ(delegate.created, 1);
    EXPECT_EQ(first->dayNodeForDate(date, true), day) << "a day is in memory once";
    // The history copy is there before any save, so creating the day is enough to write it.
    EXPECT_TRUE(fs::exists(folder.file("History/5-3-2014.xml")));
    auto list = playlist(day, "5.3.2014 10:00:00:00", 10);
    // The mark is set on the playlist, yet the day's file is written: a change below a day has to
    // reach the day, or saveDirty(true) would skip it.
    list->setDirty();
    first->saveDirty(true);
    EXPECT_TRUE(fs::exists(folder.file("Schedule/5-3-2014.xml")));
    EXPECT_TRUE(fs::exists(folder.file("Backup/5-3-2014.xml")));
    EXPECT_FALSE(std::static_pointer_cast<ZUVProjectDay>(day)->dirty());

    auto second = store();
    // The delegate is shared, so silencing this store also leaves the count at zero for the check
    // on the third one.
    second->setDisableDelegate(true);
    auto loaded = second->dayNodeForDate(date, false);
    EXPECT_EQ(delegate.loaded, 0);
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(second->findNodeWithId(list->uid()));
    // The inherited lookups by time read stored days too.
    auto third = store();
    // The third store has not been asked for this day before. A lookup at 10:05, inside the
    // playlist from 10:00 to 10:10, has to read the file on its own.
    EXPECT_EQ(third->containerNodeAtTime(TC::withString("5.3.2014 10:05:00:00"))->uid(), list->uid());
    EXPECT_EQ(delegate.loaded, 1);

    // Unchanged days are written only by a full save; the live folder only when changed.
    fs::remove(folder.file("Schedule/5-3-2014.xml"));
    // A new live container starts out unchanged, so neither of the next two saves writes it, not
    // even the full one.
    third->setRealTimeContainer(ZUVProjectRTContainer::create());
    third->saveDirty(true);
    EXPECT_FALSE(fs::exists(folder.file("Schedule/5-3-2014.xml")));
    EXPECT_FALSE(fs::exists(folder.file("Schedule/live.xml")));
    third->saveDirty(false);
    EXPECT_TRUE(fs::exists(folder.file("Schedule/5-3-2014.xml")));
    EXPECT_FALSE(fs::exists(folder.file("Schedule/live.xml")));
    third->realTimeContainer()->setDirty(true);
    third->saveDirty(true);
    EXPECT_TRUE(fs::exists(folder.file("Schedule/live.xml")));
    EXPECT_TRUE(fs::exists(folder.file("Backup/live.xml")));
    auto fourth = store();
    fourth->preload();
    EXPECT_TRUE(fourth->realTimeContainer());
    // Takes the live folder out of memory and deletes its file as well; otherwise the next
    // preload() would bring it back.
    fourth->removeRealtimeSchedule();
    EXPECT_FALSE(fourth->realTimeContainer());
    EXPECT_FALSE(fs::exists(folder.file("Schedule/live.xml")));
}

// Covers a time without a date, a bare zero, the 31st of February and a month 13. Each is refused
// even though the call asks for the day to be made.
TEST_F(ProjectServer, NoDayIsMadeOrStoredForATimeWithoutAValidDate) {
    fs::create_directories(folder.file("History"));
    auto project = store();
    project->setHistoryPath(folder.file("History"));
    for (const char *time : {"10:00:00:00", "0", "31.2.2026 10:00:00:00", "1.13.2026 00:00:00:00"})
        EXPECT_FALSE(project->dayNodeForDate(TC::withString(time), true)) << time;
    EXPECT_EQ(delegate.created, 0);
    EXPECT_FALSE(project->firstChildNode());

    // Requests that name such a day are refused: no answer, nothing stored.
    Requester requester;
    ASSERT_TRUE(requester.ready());
    servertest::RawClient &client = requester.client;
    auto handle = [&](const std::string &text) { requester.handle(*project, text); };
    // Starts from a valid day and clears only its date, so the date is the sole reason to refuse
    // the update.
    auto undatedDay = ZUVProjectDay::dayForDate(TC::withString("5.3.2026 00:00:00:00"));
    undatedDay->startTime()->zeroDate();
    handle("<requestNode date=\"" + TC::withString("10:00:00:00").XMLRepresentation() + "\"/>");
    handle("<requestUpdate>" + undatedDay->encodeToXML()->XMLString() + "</requestUpdate>");
    handle("<requestNode date=\"5.3.2026 0\"/>");
    // Three requests give two messages. The update is answered without a node, the undated request
    // gets nothing, and the dated one comes last, so its arrival as the second message shows that
    // the undated one was passed over.
    ASSERT_TRUE(client.waitForCount(2));
    EXPECT_EQ(zuv::parseXML(client.messages[0])->name(), "retRequestUpdate");
    EXPECT_FALSE(zuv::parseXML(client.messages[0])->firstElementForName("node")) << client.messages[0];
    EXPECT_EQ(zuv::parseXML(client.messages[1])->name(), "retRequestNode") << "only the dated day is answered";
    // Asking for a day makes none.
    project->saveDirty(false);
    // A full save writes unchanged days too, so an empty folder means no day was in memory. The
    // history folder, written on creation, shows that none was made in between.
    EXPECT_TRUE(entries(folder.file("Schedule")).empty());
    EXPECT_TRUE(entries(folder.file("History")).empty());
}

// The offered day lives only in the answer. Its id must be the same each time the date is asked
// for, because the client later names it as the parent of an insert.
TEST_F(ProjectServer, AskingForAMissingDayOffersAnEmptyOneThatAnInsertByItsIdMakes) {
    auto project = store();
    Requester requester;
    ASSERT_TRUE(requester.ready());
    servertest::RawClient &client = requester.client;
    auto handle = [&](const std::string &text) { requester.handle(*project, text); };
    // Gives the id of the day in a reply, or an empty string if there is none. Replies are in
    // request order, so index 2 belongs to the 3rd of February.
    auto offeredId = [&](size_t index) {
        const zuv::XMLNodePtr reply = zuv::parseXML(client.messages.at(index));
        const zuv::XMLNodePtr day = reply ? reply->firstElementForName("node") : nullptr;
        const std::string *id = day ? day->attribute("id") : nullptr;
        return id ? *id : std::string();
    };
    // Many dates: none is kept in memory or stored, and one date keeps its id.
    for (int day = 1; day <= 28; ++day) handle("<requestNode date=\"" + std::to_string(day) + ".2.2027 0\"/>");
    // The 29th request repeats a date from the loop, so the replies at index 2 and index 28 must
    // carry the same id.
    handle("<requestNode date=\"3.2.2027 0\"/>");
    ASSERT_TRUE(client.waitForCount(29));
    EXPECT_FALSE(project->firstChildNode());
    EXPECT_EQ(delegate.created, 0);
    const std::string id = offeredId(2);
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(offeredId(28), id);
    EXPECT_NE(offeredId(1), id);
    // An insert into the offered day makes it, with the id the client knows.
    auto list = ZUVProjectContainer::create();
    list->startTime()->takeValues(*TC::timecodeWithString("3.2.2027 10:00:00:00"));
    list->duration()->takeValues(TC::withFrames(60 * TC::framesPerSecond()));
    // The parent id belongs to no node in memory at this point; the store has to find the date
    // behind it and make the day.
    handle("<requestInsert parentId=\"" + id + "\">" + list->encodeToXML()->XMLString() + "</requestInsert>");
    // False keeps this lookup from making the day itself, so a result proves that the insert did.
    const ZUVProjectNode::Ptr made = project->dayNodeForDate(TC::withString("3.2.2027 00:00:00:00"), false);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->uid(), id);
    EXPECT_EQ(made->childNodes().size(), 1u);
    EXPECT_EQ(project->childNodes().size(), 1u);
}

// The store points at a folder that does not exist, so the first write fails. Were the day marked
// clean all the same, the next saveDirty(true) would skip it and the new playlist would be lost.
TEST_F(ProjectServer, ADayWhoseWriteFailedStaysDirtyUntilWritten) {
    auto project = ZUVProjectServer::initWithPath(folder.file("Missing"));
    auto day = project->dayNodeForDate(TC::withString("1.1.2015 00:00:00:00"), true);
    playlist(day, "1.1.2015 10:00:00:00", 10)->setDirty();
    project->saveDirty(true);
    EXPECT_TRUE(std::static_pointer_cast<ZUVProjectDay>(day)->dirty());
    fs::create_directories(folder.file("Missing"));
    project->saveDirty(true);
    EXPECT_TRUE(fs::exists(folder.file("Missing/1-1-2015.xml")));
    EXPECT_FALSE(std::static_pointer_cast<ZUVProjectDay>(day)->dirty());
}

// Days before the date leave memory, a changed one only once it is written:
// while its folder is missing it stays, then it is written and leaves.
TEST_F(ProjectServer, DaysBeforeADateLeaveMemoryOnlyWhenStored) {
    auto project = ZUVProjectServer::initWithPath(folder.file("Missing"));
    // Weak pointers, because a shared one would keep a day alive after the store has let go of it,
    // and expired() could not show that it left.
    std::vector<std::weak_ptr<ZUVProjectNode>> days;
    for (const char *date : {"1.1.2015 00:00:00:00", "2.1.2015 00:00:00:00", "3.1.2015 00:00:00:00"})
        days.push_back(project->dayNodeForDate(TC::withString(date), true));
    playlist(days[0].lock(), "1.1.2015 10:00:00:00", 10)->setDirty();
    const TC third = TC::withString("3.1.2015 12:00:00:00");
    // The first day is changed and cannot be written, so it stays and is not counted. The third
    // starts at midnight, before the 12:00 asked for, but days are compared by date.
    EXPECT_EQ(project->dropDaysBefore(third), 1u) << "the unchanged second day leaves";
    EXPECT_FALSE(days[0].expired());
    EXPECT_TRUE(days[1].expired());
    fs::create_directories(folder.file("Missing"));
    EXPECT_EQ(project->dropDaysBefore(third), 1u);
    EXPECT_TRUE(days[0].expired());
    EXPECT_FALSE(days[2].expired()) << "the date's own day stays";
    // The dropped day comes back from its file with the playlist, so leaving memory cost no data.
    const ZUVProjectNode::Ptr again = project->dayNodeForDate(TC::withString("1.1.2015 00:00:00:00"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->childNodes().size(), 1u);
}

// Each save turns the file it replaces into the .bak. The first version is read before the second
// save, since afterwards it exists only under that name.
TEST_F(ProjectServer, SavingKeepsThePreviousVersion) {
    auto project = store(false);
    auto day = project->dayNodeForDate(TC::withString("1.1.2015 00:00:00:00"), true);
    auto list = playlist(day, "1.1.2015 10:00:00:00", 10);
    project->saveDirty(false);
    const auto firstVersion = zuv::readFileBytes(folder.file("Schedule/1-1-2015.xml"));
    playlist(day, "1.1.2015 11:00:00:00", 10);
    project->saveDirty(false);
    EXPECT_EQ(zuv::readFileBytes(folder.file("Schedule/1-1-2015.xml.bak")), firstVersion);
    EXPECT_NE(zuv::readFileBytes(folder.file("Schedule/1-1-2015.xml")), firstVersion);
}

TEST_F(ProjectServer, ABrokenDayFileIsMovedAsideAndNeverOverwritten) {
    // The opened tags are not closed, so this cannot be parsed as XML.
    const std::string broken = "<node class=\"1\"><attributes>";
    ASSERT_TRUE(zuv::test::writeFile(folder.file("Schedule/1-1-2015.xml"), broken));
    auto project = store(false);
    const TC date = TC::withString("1.1.2015 00:00:00:00");
    // No day is returned, but the unreadable file has already left its name, so a later save
    // cannot write over it.
    EXPECT_FALSE(project->dayNodeForDate(date, false));
    std::vector<std::string> names = entries(folder.file("Schedule"));
    ASSERT_EQ(names.size(), 1u);
    // Finding the text at position 0 makes this a check of the prefix; what follows it in the name
    // is left open.
    EXPECT_EQ(names[0].rfind("1-1-2015.xml.unreadable-", 0), 0u);
    ASSERT_TRUE(project->dayNodeForDate(date, true));
    project->saveDirty(false);
    // The new day was saved under the usual name, and the file set aside still holds its bytes
    // unchanged.
    EXPECT_EQ(zuv::readFileBytes(folder.file("Schedule/" + names[0])), broken);

    // With a readable previous version, that is read in its place.
    auto other = store(false);
    auto list = playlist(other->dayNodeForDate(date, true), "1.1.2015 10:00:00:00", 5);
    other->saveDirty(false);
    playlist(list->parentNode(), "1.1.2015 11:00:00:00", 5);
    other->saveDirty(false); // the version holding the first playlist becomes the ".bak"
    ASSERT_TRUE(zuv::test::writeFile(folder.file("Schedule/1-1-2015.xml"), broken));
    auto reader = store(false);
    // False rules out a newly made day, and the current file is broken, so the content can only
    // come from the .bak. That version holds the first of the two playlists.
    ASSERT_TRUE(reader->dayNodeForDate(date, false));
    EXPECT_TRUE(reader->findNodeWithId(list->uid()));
}

// Only files ending in .xml move, whatever the case of the ending. The text file stays, and so
// does the directory whose name ends in .xml.
TEST_F(ProjectServer, DeletingMovesTheStoredFilesIntoANewFolder) {
    for (const char *name : {"Schedule/1-1-2015.xml", "Schedule/UPPER.XML", "Schedule/notes.txt", "Backup/1-1-2015.xml"})
        ASSERT_TRUE(zuv::test::writeFile(folder.file(name), "<x/>"));
    fs::create_directories(folder.file("Schedule/folder.xml"));
    auto project = store();
    // This day was never saved. It leaves memory with the rest and is not written on the way out,
    // so Deleted_1 has no file for it.
    auto day = project->dayNodeForDate(TC::withString("2.1.2015 00:00:00:00"), true);
    project->deleteSchedules();
    EXPECT_FALSE(project->firstChildNode());
    EXPECT_EQ(entries(folder.file("Schedule")), (std::vector<std::string>{"Deleted_1", "folder.xml", "notes.txt"}));
    EXPECT_EQ(entries(folder.file("Schedule/Deleted_1")), (std::vector<std::string>{"1-1-2015.xml", "UPPER.XML"}));
    EXPECT_EQ(entries(folder.file("Backup/Deleted_1")), (std::vector<std::string>{"1-1-2015.xml"}));
    ASSERT_TRUE(zuv::test::writeFile(folder.file("Schedule/3-1-2015.xml"), "<x/>"));
    // Works on a folder without a store. Deleted_1 is taken, so the next number is used and the
    // earlier files are not mixed with these.
    ZUVProjectServer::deleteSchedulesAtPath(folder.file("Schedule"));
    EXPECT_EQ(entries(folder.file("Schedule/Deleted_2")), (std::vector<std::string>{"3-1-2015.xml"}));
    // Having no path is allowed. Nothing is checked afterwards; the call just has to return.
    ZUVProjectServer::deleteSchedulesAtPath(std::nullopt);
}

// The 4th of January has no file. Starting from the 1st, the 2nd and 3rd are loaded and the 5th is
// not reached, which makes three days in memory but two loads, as the 1st was created here.
TEST_F(ProjectServer, LoadingTheFollowingDaysStopsAtTheFirstMissingDate) {
    auto writer = store(false);
    for (const char *date : {"2.1.2015 00:00:00:00", "3.1.2015 00:00:00:00", "5.1.2015 00:00:00:00"})
        writer->dayNodeForDate(TC::withString(date), true);
    writer->saveDirty(false);
    auto project = store(false);
    auto list = playlist(project->dayNodeForDate(TC::withString("1.1.2015 00:00:00:00"), true), "1.1.2015 10:00:00:00", 5);
    project->loadScheduleAfter(list);
    EXPECT_EQ(project->childNodeCount(), 3u);
    EXPECT_EQ(delegate.loaded, 2);
}

// The three playlists follow each other without a gap from 10:00 to 10:30, so a node placed
// anywhere in that time meets at least one of them.
class OverwriteRule : public ProjectServer {
  protected:
    void SetUp() override {
        // The base sets the frame rate and makes the folders, both needed before the store and the
        // lengths below.
        ProjectServer::SetUp();
        project = store(false);
        day = project->dayNodeForDate(TC::withString("1.1.2015 00:00:00:00"), true);
        a = playlist(day, "1.1.2015 10:00:00:00", 10);
        b = playlist(day, "1.1.2015 10:10:00:00", 10);
        c = playlist(day, "1.1.2015 10:20:00:00", 10);
    }
    // Like playlist(), but outside the day, because the gap is made before the new node goes in.
    static ZUVProjectNode::Ptr node(const char *start, uint32_t minutes) {
        auto list = ZUVProjectContainer::create();
        list->startTime()->takeValues(*TC::timecodeWithString(start));
        list->duration()->takeValues(TC::withFrames(minutes * 60 * TC::framesPerSecond()));
        return list;
    }
    // A missing attribute becomes a readable text, so the comparison fails with a message and no
    // null pointer is followed.
    static std::string attribute(const zuv::XMLNodePtr &element, const char *name) {
        const std::string *value = element->attribute(name);
        return value ? *value : std::string("(none)");
    }
    static std::vector<std::string> roots(const std::vector<zuv::XMLNodePtr> &elements) {
        std::vector<std::string> names;
        for (const auto &element : elements) names.push_back(element->name());
        return names;
    }
    ZUVProjectServer::Ptr project;
    ZUVProjectNode::Ptr day, a, b, c;
};

// The node takes 10:05 to 10:15. That leaves a with its first 5 minutes and b with its last 5, now
// starting at 10:15. The return value is b, the sibling that follows the gap.
TEST_F(OverwriteRule, ANodeAcrossTwoSiblingsCutsBoth) {
    std::vector<zuv::XMLNodePtr> replies;
    EXPECT_EQ(project->ensureGapForNode(node("1.1.2015 10:05:00:00", 10), day, replies), b);
    // One reply for each changed value: the duration of a, and the start and duration of b.
    EXPECT_EQ(roots(replies), (std::vector<std::string>(3, "retRequestAttribute")));
    EXPECT_EQ(day->childNodeCount(), 3u);
    EXPECT_EQ(a->duration()->framesSinceMidnight(), 5u * 60 * 25);
    EXPECT_EQ(b->startTime()->debugDescription(), "1.1.2015 10:15:00:00");
    EXPECT_EQ(b->duration()->framesSinceMidnight(), 5u * 60 * 25);
    EXPECT_EQ(c->startTime()->debugDescription(), "1.1.2015 10:20:00:00");
    EXPECT_EQ(replies[0]->firstElementForName("node")->stringValue(), b->uid());
}

TEST_F(OverwriteRule, CoveredSiblingsAreRemovedButNeverTheNodeItself) {
    std::vector<zuv::XMLNodePtr> replies;
    // The gap ends exactly where c starts, at 10:20. Touching is not overlapping, so c stays and
    // is returned as the next sibling.
    EXPECT_EQ(project->ensureGapForNode(node("1.1.2015 10:00:00:00", 20), day, replies), c);
    EXPECT_EQ(roots(replies), (std::vector<std::string>{"retRequestDelete", "retRequestDelete"}));
    EXPECT_EQ(day->childNodeCount(), 1u);

    replies.clear();
    auto moved = node("1.1.2015 10:20:00:00", 10);
    // With the id of c this is c itself, placed over its own time. A node must not be cleared away
    // by its own move, so nothing changes and no sibling follows.
    moved->setUid(c->uid());
    EXPECT_EQ(project->ensureGapForNode(moved, day, replies), nullptr);
    EXPECT_TRUE(replies.empty());
    EXPECT_EQ(day->childNodeCount(), 1u);

    // After the last child: only the one before is shortened.
    EXPECT_EQ(project->ensureGapForNode(node("1.1.2015 10:25:00:00", 10), day, replies), nullptr);
    EXPECT_EQ(roots(replies), (std::vector<std::string>{"retRequestAttribute"}));
    EXPECT_EQ(c->duration()->framesSinceMidnight(), 5u * 60 * 25);
}

TEST_F(OverwriteRule, ElementsOfTheEditPrimitives) {
    // Each edit changes the node at once and returns the element that tells clients about it.
    auto status = project->setNodePlayingStatus(a, 2);
    EXPECT_EQ(status->name(), "retRequestAttribute");
    EXPECT_EQ(attribute(status, "continuous"), "F");
    EXPECT_EQ(attribute(status, "success"), "T");
    EXPECT_EQ(a->attributeForKey(zuvNodePlayStatusKey)->flags(), 9u);
    auto removed = project->removeAttributeForKeyForNode(zuvNodePlayStatusKey, a);
    EXPECT_EQ(attribute(removed, "key"), zuvNodePlayStatusKey);
    EXPECT_EQ(attribute(removed, "node"), a->uid());
    EXPECT_FALSE(a->attributeForKey(zuvNodePlayStatusKey));
}

TEST_F(OverwriteRule, AutoHideColoursAndRescheduling) {
    const zuv::Color red = zuv::Color::rgb(1, 0, 0, 1), blue = zuv::Color::rgb(0, 0, 1, 1);
    project->setAutoHideColourForTrack(red, "g1");
    project->setAutoHideColourForTrack(blue, "g2");
    auto play = ZUVProjectPlay::create();
    project->prepareForPlay(play);
    // A play without a colour gains nothing, so it has as many attributes as a fresh one.
    EXPECT_TRUE(play->attributes().size() == ZUVProjectPlay::create()->attributes().size());
    play->setAttribute(ZUVProjectAttribute::colorAttribute(red, 0), zuvNodeColorKey);
    project->prepareForPlay(play);
    // The colour picks the track: red was set for g1, so only the key ending in g1 appears.
    EXPECT_TRUE(play->attributeForKey("zuvInfiniteTrackg1"));
    EXPECT_FALSE(play->attributeForKey("zuvInfiniteTrackg2"));

    struct Case { uint32_t model, type; bool timed, answer; };
    // Type 0 is timed under both models, but only model 0 lets it be rescheduled. Type 1 is not
    // timed and can be rescheduled under model 1.
    for (const Case &k : {Case{0, 0, true, true}, Case{1, 0, true, false}, Case{1, 1, false, true}}) {
        project->setTimeModel(k.model);
        a->setAttribute(ZUVProjectAttribute::indexAttribute(k.type, 3, std::nullopt, 0), zuvNodeContainerTypeKey);
        // Starts as the opposite of the expected value, so a call that never writes its result
        // fails the check.
        bool timed = !k.timed;
        EXPECT_EQ(project->canRescheduleContainer(*a, &timed), k.answer);
        EXPECT_EQ(timed, k.timed);
    }
}

// The day starts empty because one test needs it so; the others call twoPlaylists() after setting
// up.
class Unblocking : public ProjectServer {
  protected:
    void SetUp() override {
        ProjectServer::SetUp();
        project = store(false);
        day = project->dayNodeForDate(TC::withString("1.1.2015 00:00:00:00"), true);
    }
    // A playlist from 10:00 for 30 minutes, its video one clip of the same length, and a timed one at 10:30.
    void twoPlaylists() {
        // The clip fills its playlist to the end at 10:30, where the timed one begins, so any
        // change to the clip's length leaves a hole or an overlap there.
        a = playlist(day, "1.1.2015 10:00:00:00", 30);
        auto video = ZUVProjectVideoTrack::create("v0");
        a->insertChildNode(video);
        clip = ZUVProjectPlay::create();
        clip->startTime()->takeValues(TC::withString("1.1.2015 10:00:00:00"));
        clip->duration()->takeValues(TC::withFrames(30 * 60 * 25));
        video->insertChildNode(clip, nullptr, false);
        b = playlist(day, "1.1.2015 10:30:00:00", 10);
        b->setAttribute(ZUVProjectAttribute::indexAttribute(0, 3, std::nullopt, 0), zuvNodeContainerTypeKey);
    }
    ZUVProjectServer::Ptr project;
    ZUVProjectNode::Ptr day, a, b, clip;
};

// The block is dropped even though there is no item to adjust and the answer is false; otherwise
// it would remain set after the call.
TEST_F(Unblocking, InAnEmptyDayTheAnswerIsNoAndTheBlockIsCleared) {
    project->setBlockTimecode(TC::timecodeWithString("1.1.2015 10:00:00:00"));
    EXPECT_FALSE(project->unblockTimeAt(TC::withString("1.1.2015 09:00:00:00")));
    EXPECT_FALSE(project->blockTimecode());
}

TEST_F(Unblocking, ABlockEndingEarlyShortensTheItemAndMovesTimedPlaylists) {
    struct Case { uint32_t model; const char *bStart; };
    // The block was to last until 10:30 and ends at 10:20. Under model 0 the next playlist moves
    // up by those 10 minutes, while under model 1 it keeps its time.
    for (const Case &k : {Case{0, "1.1.2015 10:20:00:00"}, Case{1, "1.1.2015 10:30:00:00"}}) {
        SCOPED_TRACE(k.model);
        while (auto child = day->firstChildNode()) day->removeChild(child);
        twoPlaylists();
        project->setTimeModel(k.model);
        project->setBlockTimecode(TC::timecodeWithString("1.1.2015 10:30:00:00"));
        EXPECT_TRUE(project->unblockTimeAt(TC::withString("1.1.2015 10:20:00:00")));
        EXPECT_FALSE(project->blockTimecode());
        EXPECT_EQ(clip->duration()->framesSinceMidnight(), 20u * 60 * 25);
        // The planned 30 minutes are kept under a key of their own, so shortening the clip to 20
        // does not lose them.
        EXPECT_EQ(clip->timecodeForKey(zuvNodeScheduledDurationKey)->framesSinceMidnight(), 30u * 60 * 25);
        EXPECT_EQ(b->startTime()->debugDescription(), std::string(k.bStart));
    }
}

// The block ends 5 minutes late, so the clip grows from 30 to 35 minutes and the timed playlist
// moves from 10:30 to 10:35.
TEST_F(Unblocking, ABlockEndingLateUnderTimeModelZeroLengthensTheItem) {
    twoPlaylists();
    project->setTimeModel(0);
    project->setBlockTimecode(TC::timecodeWithString("1.1.2015 10:30:00:00"));
    EXPECT_TRUE(project->unblockTimeAt(TC::withString("1.1.2015 10:35:00:00")));
    EXPECT_EQ(clip->duration()->framesSinceMidnight(), 35u * 60 * 25);
    EXPECT_EQ(clip->flags() & 0x20, 0u);
    EXPECT_EQ(b->startTime()->debugDescription(), "1.1.2015 10:35:00:00");
}

} // namespace
