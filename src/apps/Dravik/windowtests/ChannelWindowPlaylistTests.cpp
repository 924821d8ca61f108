// Day playlists: the move of a day's start times to other days, the check of
// an imported document, and an exported day imported over several days of a
// real channel, each read back from the channel's own store.
#include "apps/Dravik/AutomatorChannelWindowController.h"
#include "apps/Dravik/AutomatorChannelWindowPlaylists.h"
#include "apps/Dravik/AutomatorDayPlaylist.h"
#include "apps/Dravik/windowtests/ChannelWindowBundles.h"
#include "guikit2/ZUVGK2DatePicker.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectPlay.h"
#include "server/ZUVProjectServer.h"
#include "model/ZUVProjectTrack.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;
using dravikwindowtest::track;

// Tests day playlists at two levels. The first two tests feed small documents built by
// dayDocument() straight to AutomatorDayPlaylist and compare the start times or the problem
// reported. The fixture tests run a window over a channel bundle: one exports a day, imports it
// over a range and exports each target day again to see what was stored, and the others cover a
// refused document and the saving of a schedule query. The automator has to exist before the
// window and is torn down after it.
sys_days dayOf(int y, unsigned m, unsigned d) {
    return sys_days(year(y) / month(m) / day(d));
}

// A day node with its start times (XML form) as attributes.
std::string dayDocument(const std::vector<std::string> &starts, const char *nodeClass = "1") {
    std::string xml = std::string("<node class=\"") + nodeClass + "\">";
    // The first start belongs to the root itself and each later one to a child node of its own.
    // Starts "a" and "b" give a root with the attribute "a" and one child of class 4 with the
    // attribute "b". An empty list gives a root with no attribute at all.
    for (size_t i = 0; i < starts.size(); ++i)
        xml += (i == 0 ? "" : "<node class=\"4\">") + std::string("<attribute key=\"zuvStart\">") + starts[i] +
               "</attribute>" + (i == 0 ? "" : "</node>");
    return xml + "</node>";
}

std::vector<std::string> startsOf(const zuv::XMLNode &document) {
    std::vector<std::string> starts;
    // The search covers every depth and yields document order, so the result lines up with the
    // list given to dayDocument().
    for (const zuv::XMLNodePtr &attribute : document.nodesForXPath("//attribute[@key='zuvStart']"))
        starts.push_back(attribute->stringValue());
    return starts;
}

} // namespace

TEST(DayPlaylist, StartTimesMoveToTheDayKeepingTheirDistanceInDays) {
    struct Case {
        // Each start is a date as day.month.year, a space and a number. The first one sets the
        // playlist's day. The move changes the date and leaves the number as it is.
        std::vector<std::string> starts;
        sys_days target;
        std::vector<std::string> moved;
    };
    // Each start lands on the target plus its distance from the first start. In the third case
    // 8.4. lies two days before 10.4., so with the target 1.3.2027 it becomes 27.2.2027, as that
    // February has 28 days. In the last case 1.3.2027 is two days after 27.2.2027, and two days
    // after 28.2.2028 is 1.3.2028, with the 29th in between.
    const Case cases[] = {
        // after midnight stays on the day after
        {{"1.3.2027 0", "1.3.2027 900000", "2.3.2027 1500"}, dayOf(2027, 5, 10),
         {"10.5.2027 0", "10.5.2027 900000", "11.5.2027 1500"}},
        // across the end of a month and a year
        {{"15.6.2026 100", "16.6.2026 200"}, dayOf(2026, 12, 31), {"31.12.2026 100", "1.1.2027 200"}},
        // a start before the playlist's day keeps its distance before the target day
        {{"10.4.2027 5", "8.4.2027 7", "11.4.2027 9"}, dayOf(2027, 3, 1), {"1.3.2027 5", "27.2.2027 7", "2.3.2027 9"}},
        // a leap day
        {{"27.2.2027 1", "1.3.2027 2"}, dayOf(2028, 2, 28), {"28.2.2028 1", "1.3.2028 2"}},
    };
    for (const Case &c : cases) {
        const zuv::XMLNodePtr document = AutomatorDayPlaylist::parse(dayDocument(c.starts));
        ASSERT_TRUE(document);
        // Changes the document in place; the checks below read the same object again.
        EXPECT_TRUE(AutomatorDayPlaylist::updatePlaylistDocument(*document, c.target));
        EXPECT_EQ(startsOf(*document), c.moved);
        // The day is that of the first start in the document, not of the earliest: in the third
        // case a start on 27.2. precedes the expected 1.3.
        EXPECT_EQ(AutomatorDayPlaylist::playlistDay(*document), c.target);
    }
}

TEST(DayPlaylist, OnlyWholeDaysOfValidDatesWithinTenYearsAreImported) {
    // The optional "fine" is left empty and stands for no problem. The other two tell apart a
    // document that cannot be used as a playlist and a node that is not an entire day.
    const std::optional<std::string> notAPlaylist(AutomatorDayPlaylist::kNotAPlaylist),
        notADay(AutomatorDayPlaylist::kNotAnEntireDay), fine;
    // A day without any start is accepted, while a root node of another class, or with none, is
    // not an entire day. One bad date among good ones refuses the whole document. The span may be
    // 3660 days at most, whichever start comes first: 1.1.2020 to 1.1.2030 is 3653 days, so
    // 8.1.2030 still passes and 9.1.2030 does not. A document that declares an entity is refused
    // although its root has the right class.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {dayDocument({"1.3.2027 0", "2.3.2027 10"}), fine},
        {dayDocument({}), fine},
        {"<playlist class=\"1\"/>", notAPlaylist},
        {"not xml at all", notAPlaylist},
        {dayDocument({"1.3.2027 0"}, "2"), notADay},
        {"<node/>", notADay},
        {dayDocument({"1.3.2027 0", "31.2.2027 10"}), notAPlaylist}, // no such date
        {dayDocument({"1.3.2027 0", "12 10"}), notAPlaylist},        // no date
        {dayDocument({"1.1.2020 0", "9.1.2030 0"}), notAPlaylist},   // 3661 days apart
        {dayDocument({"8.1.2030 0", "1.1.2020 0"}), fine},           // 3660 days, the later first
        {"<!DOCTYPE node [<!ENTITY e \"x\">]><node class=\"1\">&e;</node>", notAPlaylist},
    };
    for (const auto &[xml, expected] : cases) {
        const zuv::XMLNodePtr root = AutomatorDayPlaylist::parse(xml);
        // The parsed root is passed on without a check, so problem() has to give an answer for
        // text that is not XML as well.
        EXPECT_EQ(AutomatorDayPlaylist::problem(root.get()), expected) << xml;
    }
}

// ---- against a real channel ----

class ChannelWindowPlaylistTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // Closes alerts and panels that a test leaves open, such as the failure alert of the
        // schedule query test, while the window still exists. The window itself is left out
        // because it is destroyed just below.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget != window.get() && widget->isVisible()) widget->close();
        // The window was built on the automator and therefore goes first. A test that stopped
        // early may have neither, which the check for null allows.
        window.reset();
        if (automator) automator->cleanUp();
        automator.reset();
    }
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    std::unique_ptr<ZUVAutomator> automator;
    std::unique_ptr<AutomatorChannelWindowController> window;
};

TEST_F(ChannelWindowPlaylistTest, AnExportedDayImportedOverThreeDaysIsStoredOnEachOfThem) {
    // Set before any timecode is made, since the durations below are counted in frames at 25 per
    // second.
    ZUVProjectTimecode::fps25();
    ASSERT_TRUE(dravikwindowtest::writeChannelBundle(roots, "Main", track("v0")));
    // Has to be in the environment before the automator is created. It stays set for the rest of
    // the process.
    setenv("ZUV_AUDIO_DEVICES", "virtual", 1);
    automator = std::make_unique<ZUVAutomator>(dravikwindowtest::settingsFolder(roots));
    ASSERT_EQ(automator->channels().size(), 1u);
    const ZUVAutomator::Channel channel = automator->channels().front();
    std::filesystem::create_directories(channel->path() + "/Schedule");

    // A day of the channel's store with a list that runs past midnight, exported as the window exports it.
    const ZUVProjectTimecode::Ptr source = ZUVProjectTimecode::timecodeWithString("3.2.2026 00:00:00:00");
    const ZUVProjectServer::Ptr &store = channel->project();
    const ZUVProjectNode::Ptr day = store->dayNodeForDate(*source, true);
    ASSERT_TRUE(day);
    auto list = ZUVProjectContainer::create();
    list->startTime()->takeValues(*ZUVProjectTimecode::timecodeWithString("3.2.2026 23:59:00:00"));
    // 3000 frames are two minutes, so the list runs from 23:59:00 to 00:01:00 on the next day.
    list->duration()->takeValues(ZUVProjectTimecode::withFrames(25 * 120));
    auto video = ZUVProjectVideoTrack::create("v0");
    list->insertChildNode(video);
    day->insertChildNode(list, nullptr, false);
    // One play on each side of midnight, 750 frames or 30 seconds each. The first starts with the
    // list, and the second ends exactly where the list ends. Their different dates show later
    // whether the distance of one day was kept.
    for (const char *start : {"3.2.2026 23:59:00:00", "4.2.2026 00:00:30:00"}) {
        auto play = ZUVProjectPlay::create();
        play->startTime()->takeValues(*ZUVProjectTimecode::timecodeWithString(start));
        play->setName(start);
        play->setResource("/media/bars.mov", ZUVProjectResourceMovie);
        play->duration()->takeValues(ZUVProjectTimecode::withFrames(25 * 30));
        video->insertChildNode(play);
    }
    // The nodes so far were added in memory, so they are saved before the day is exported.
    store->saveDirty(false);
    const std::string exported = folder.file("day.xml");
    ASSERT_EQ(channel->savePlaylistForDate(*source, exported, false), ZUVAutomatorChannel::ExportDone);

    window = std::make_unique<AutomatorChannelWindowController>(*automator);
    window->show();
    window->startChannel(channel);
    // Takes the path directly, so no file dialog is involved. The panel for choosing the days must
    // then be open.
    window->playlistsSheets().importPlaylistFromFile(exported);
    ASSERT_TRUE(window->playlistsSheets().importPlaylistPanel().isVisible());
    // Never today or earlier; the range starts on the playlist's own day unless that is past.
    const QDate tomorrow = QDate::currentDate().addDays(1);
    // The exported day, 3.2.2026, is past, so both the earliest date allowed and the date first
    // offered are tomorrow.
    EXPECT_EQ(window->playlistsSheets().importPlaylistDate().minimumDate(), tomorrow);
    EXPECT_EQ(window->playlistsSheets().importPlaylistDate().date(), tomorrow);
    // The range includes both ends and crosses the end of a February with 28 days, which makes
    // three target days: 27.2., 28.2. and 1.3. It has to lie after the minimum date checked above.
    window->playlistsSheets().importPlaylistDate().setDate(QDate(2030, 2, 27));
    window->playlistsSheets().importPlaylistEndDate().setDate(QDate(2030, 3, 1));
    // Presses the panel's own button, found by its text, so the import takes the path a user would
    // start.
    for (QPushButton *button : window->playlistsSheets().importPlaylistPanel().findChildren<QPushButton *>())
        if (button->text() == "OK") button->click();
    EXPECT_FALSE(window->playlistsSheets().importPlaylistPanel().isVisible());

    // Each target day holds the list: its first play on the day, the second after midnight on the next.
    for (const auto &[target, next] : {std::pair{"27.2.2030", "28.2.2030"}, std::pair{"28.2.2030", "1.3.2030"},
                                       std::pair{"1.3.2030", "2.3.2030"}}) {
        const ZUVProjectTimecode::Ptr date = ZUVProjectTimecode::timecodeWithString(std::string(target) + " 00:00:00:00");
        const std::string copy = folder.file(std::string(target) + ".xml");
        // The import may still be at work after the panel has closed. The export is therefore
        // repeated while events run, until the day is reported as stored or the wait ends.
        ASSERT_TRUE(zuv::guitest::runEventsUntil(
            [&] { return channel->savePlaylistForDate(*date, copy, false) == ZUVAutomatorChannel::ExportDone; }, 20))
            << target;
        const zuv::XMLNodePtr stored = zuv::parseXML(zuv::test::readFile(copy));
        ASSERT_TRUE(stored);
        const std::vector<std::string> starts = startsOf(*stored);
        // Matches from the beginning of the start time, because the date comes first there. A
        // search anywhere in the text would also find "1.3.2030" inside "21.3.2030".
        const auto has = [&](const std::string &prefix) {
            return std::any_of(starts.begin(), starts.end(),
                               [&](const std::string &s) { return s.starts_with(prefix); });
        };
        // For the target 27.2.2030 the play of 3.2.2026 23:59:00 must be found on 27.2.2030 and
        // that of 4.2.2026 00:00:30 on 28.2.2030.
        EXPECT_TRUE(has(std::string(target) + " ")) << target;
        EXPECT_TRUE(has(std::string(next) + " ")) << target;
        // No start may keep a date of the exported day, neither the day itself nor the one after
        // midnight.
        EXPECT_FALSE(has("3.2.2026") || has("4.2.2026")) << target;
    }
    // The day before the range holds nothing.
    const std::string before = folder.file("before.xml");
    // Expects the answer for an empty day in particular, so an export that failed for another
    // reason would not pass. It also shows that the range did not begin a day early.
    EXPECT_EQ(channel->savePlaylistForDate(*ZUVProjectTimecode::timecodeWithString("26.2.2030 00:00:00:00"), before, false),
              ZUVAutomatorChannel::ExportNothingStored);
}

TEST_F(ChannelWindowPlaylistTest, ADocumentThatIsNoDayIsRefusedWithAnAlert) {
    ASSERT_TRUE(dravikwindowtest::writeChannelBundle(roots, "Main", track("v0")));
    setenv("ZUV_AUDIO_DEVICES", "virtual", 1);
    automator = std::make_unique<ZUVAutomator>(dravikwindowtest::settingsFolder(roots));
    window = std::make_unique<AutomatorChannelWindowController>(*automator);
    window->show();
    const std::string path = folder.file("list.xml");
    // The start time is valid and the text is well-formed XML, so the class of the root is what
    // makes the document unacceptable.
    ASSERT_TRUE(zuv::test::writeFile(path, dayDocument({"1.3.2027 0"}, "3")));
    window->playlistsSheets().importPlaylistFromFile(path);
    // The alert is awaited with events running, as it need not be on screen when the import call
    // returns. Once it is shown, the panel for choosing the days must not be open.
    ASSERT_TRUE(zuv::guitest::runEventsUntil(
        [] { return !zuv::guitest::shownWindowsWithLabel("Invalid playlist").empty(); }, 10));
    EXPECT_FALSE(window->playlistsSheets().importPlaylistPanel().isVisible());
    EXPECT_TRUE(zuv::guitest::answerWindowWithLabel("Invalid playlist", "Ok", window.get()));
}

TEST_F(ChannelWindowPlaylistTest, TheScheduleQueryIsWrittenWholeOrItsFailureNamesTheFile) {
    ZUVProjectTimecode::fps25();
    ASSERT_TRUE(dravikwindowtest::writeChannelBundle(roots, "Main", track("v0")));
    setenv("ZUV_AUDIO_DEVICES", "virtual", 1);
    automator = std::make_unique<ZUVAutomator>(dravikwindowtest::settingsFolder(roots));
    window = std::make_unique<AutomatorChannelWindowController>(*automator);
    std::string answer;
    std::vector<QString> titles;
    // Takes the place of running the file dialog: it notes the title, selects the path in answer
    // and reports acceptance. It refers to local variables of this test, so it must not be called
    // after the test body has ended.
    window->runOpenPanel = [&](QFileDialog &panel) {
        titles.push_back(panel.windowTitle());
        panel.selectFile(QString::fromStdString(answer));
        return int(QDialog::Accepted);
    };
    window->show();
    const auto query = [&](const std::string &path) {
        // Set before the query is started, because the handler above reads the path when the file
        // dialog would run. Both calls of this function share that handler.
        answer = path;
        window->playlistsSheets().debugSaveScheduleQuery();
        ASSERT_TRUE(window->playlistsSheets().scheduleQueryPanel().isVisible());
        window->playlistsSheets().scheduleQueryFrom().setText("1.3.2030 10:00:00:00");
        window->playlistsSheets().scheduleQueryTo().setText("1.3.2030 11:00:00:00");
        for (QPushButton *button :
             window->playlistsSheets().scheduleQueryPanel().findChildren<QPushButton *>())
            if (button->text() == "OK") button->click();
    };
    const std::string written = folder.file("query.xml");
    // The old content is not XML. If it were left in place or mixed with the new text, the parse
    // below would fail, so a parsed result shows that the file was replaced as a whole.
    ASSERT_TRUE(zuv::test::writeFile(written, "an older file"));
    query(written);
    // Checked before the second query, which may add a title of its own.
    EXPECT_EQ(titles, std::vector<QString>{"Save Schedule Query As..."});
    const zuv::XMLNodePtr results = zuv::parseXML(zuv::test::readFile(written));
    ASSERT_TRUE(results);
    // No alert may be open at this point, so the one awaited further down belongs to the second
    // query.
    EXPECT_TRUE(zuv::guitest::shownWindowsWithLabel("The schedule query could not be saved").empty());

    // The folder "missing" is not created, so the file cannot be written there.
    const std::string missing = folder.file("missing/query.xml");
    query(missing);
    ASSERT_TRUE(zuv::guitest::runEventsUntil(
        [] { return !zuv::guitest::shownWindowsWithLabel("The schedule query could not be saved").empty(); }, 10));
    QString texts;
    // Joins the text of all labels in the alert, so the check does not depend on which of them
    // carries the path.
    for (QWidget *alert : zuv::guitest::shownWindowsWithLabel("The schedule query could not be saved"))
        for (const QLabel *label : alert->findChildren<QLabel *>())
            texts += label->text();
    EXPECT_TRUE(texts.contains(QString::fromStdString(missing))) << texts.toStdString();
    // The failed save must leave no file behind at the chosen path.
    EXPECT_FALSE(std::filesystem::exists(missing));
}
