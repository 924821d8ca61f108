// Borvel's journey: its application controller in this process, its windows
// on Qt's offscreen platform, against a channel of Dravik and Cendro on the
// air on loopback, driven by keys and clicks only: the user name typed into the
// connect panel and Connect clicked; File ▸ Import Playlist… chosen, the
// full-path column picked from its pop-up by the arrow keys, Import clicked
// and the open panel answered with a delimited-text playlist, whose import
// says so in the sheet and writes the playlist; File ▸ Refresh Playlists…
// and Refresh All, which lists the channel's playlist; and Ctrl+Q.
#include "apps/Borvel/testsupport/BorvelAppTesting.h"
#include "apps/Borvel/roadtests/BorvelRoadTesting.h"
#include "apps/Borvel/PlayerWindowController.h"
#include "apps/ZUVDemoChannel/tests/RoadTest.h"
#include "network/ZUVConnectPanelChannel.h"
#include "platform/base/ZUVFileIO.h"
#include "network/ZUVGUIFolders.h"
#include "guikit/ZUVGUIKitPopUpButton.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "views/LibraryController.h"
#include "apps/Borvel/SchedulingView.h"
#include "platform/gui/testsupport/ZUVInputDriver.h"
#include "guikit/ZUVTabView.h"
#include "guikit/ZUVTableView.h"
#include "platform/gui/testsupport/ZUVXInputDriver.h"

#include <QAbstractItemModel>
#include <QFileDialog>
#include <QMainWindow>
#include <QLabel>
#include <QMenu>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

using namespace zuv::demo;
using namespace zuv::demo::test;

class BorvelJourney : public borvelroad::OnAirRoad {
  protected:
    static void SetUpTestSuite() { HostEnvironment("borvel journey").SetUp(); }
};

// The lines of a sheet's status table as it shows them.
QStringList shownLines(QWidget *sheet) {
    QStringList lines;
    if (auto *table = sheet->findChild<ZUVTableView *>())
        for (int row = 0; row < table->model()->rowCount(); ++row)
            lines << table->model()->index(row, 0).data(Qt::DisplayRole).toString();
    return lines;
}

bool anyStartsWith(const QStringList &lines, const QString &start) {
    return std::any_of(lines.begin(), lines.end(), [&](const QString &line) { return line.startsWith(start); });
}

} // namespace

TEST_F(BorvelJourney, LogInImportAPlaylistFromTheFileMenuRefreshThePlaylistsAndQuitWithCtrlQ) {
    zuv::guitest::ScreenshotsOnFailure screenshots;
    const std::string clip = makeClip("Evening news", kClipFrames);
    // The channel keeps its clients' playlists in a folder of its own.
    const std::string playlists = folder.file("Playlists");
    std::filesystem::create_directories(playlists);
    const ChannelSetup made = startOnAir([&](ChannelSetup &setup) { setup.playlistRepository = playlists; });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(insert({clip}, 30));
    // The playlist kept by another system: a header, then the clip twice.
    const std::string text = folder.file("Evening.csv");
    ASSERT_TRUE(zuv::replaceFileContents(text, "Path,Title\n" + clip + ",News\n" + clip + ",News again\n"));

    // Borvel's preferences name the channel.
    const std::unique_ptr<zuv::UserDefaults> defaults = preferencesNaming(made);
    AppController::initialize(zuv::UserDefaults::standard());
    StandInAppController controller(*defaults, false);
    controller.awakeFromNib();
    ASSERT_NE(controller.connectController(), nullptr);

    // Log in.
    QWidget *panel = controller.connectController()->connectPanel().window();
    ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return panel->isVisible(); }, 10));
    QWidget *user = zuv::guitest::waitForWidget("userField", panel);
    ASSERT_NE(user, nullptr);
    zuv::guitest::typeInto(user, QString::fromStdString(made.userName));
    std::string why;
    ASSERT_TRUE(zuv::guitest::clickButton(zuv::guitest::findWidget("connectButton", panel), &why)) << why;
    ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return controller.shownMainWindow(); }, kStartupSeconds))
        << controller.connectController()->connectPanel().status();
    PlayerWindowController *player = PlayerWindowController::sharedPlayerWindowController();
    ASSERT_NE(player, nullptr);
    QMainWindow *window = player->window();
    ASSERT_EQ(ZUVGUIFolders::playlistsFolders(), std::vector<std::string>{playlists}) << "the channel's folder";
    ASSERT_TRUE(zuv::guitest::activate(window));

    // File ▸ Import Playlist…: the full path in column 1, the header row left out.
    ASSERT_TRUE(zuv::guitest::chooseMenuItem(window, {"File", "Import Playlist…"}, &why)) << why;
    QWidget *sheet = zuv::guitest::waitForWindowTitled("Import Playlist");
    ASSERT_NE(sheet, nullptr) << "File ▸ Import Playlist… opened no sheet";
    QWidget *fullPath = qobject_cast<ZUVPopUpButton *>(zuv::guitest::waitForWidget("fullPathColumn", sheet));
    ASSERT_NE(fullPath, nullptr);
    zuv::guitest::whenShown([](QWidget *shown) { return qobject_cast<QMenu *>(shown) != nullptr; },
                            [](QWidget *shown) {
                                auto *menu = static_cast<QMenu *>(shown);
                                for (int step = 0; step < 25; ++step) {
                                    if (menu->activeAction() && menu->activeAction()->text() == "1") break;
                                    zuv::guitest::pressKey(Qt::Key_Down);
                                }
                                zuv::guitest::pressKey(Qt::Key_Return);
                            });
    zuv::guitest::click(fullPath);
    ASSERT_EQ(static_cast<ZUVPopUpButton *>(fullPath)->indexOfSelectedItem(), 1) << "column 1 chosen in the pop-up";
    zuv::guitest::whenShown([](QWidget *shown) { return qobject_cast<QFileDialog *>(shown) != nullptr; },
                            [&](QWidget *dialog) {
                                std::string answered;
                                EXPECT_TRUE(zuv::guitest::answerFileDialog(dialog, QString::fromStdString(text),
                                                                           &answered))
                                    << answered;
                            });
    ASSERT_TRUE(zuv::guitest::clickButton("Import", sheet, &why)) << why;
    const QString imported = QString::fromStdString("Imported file " + text + " to playlist named 'Evening.csv'");
    ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return shownLines(sheet).contains(imported); }, 30))
        << shownLines(sheet).join("\n").toStdString();
    // The header row is a row like any other here: its "clip" is not found.
    EXPECT_EQ(shownLines(sheet), (QStringList{"Path not found (row 1)", imported}));
    const std::optional<std::string> written = zuv::readFileBytes(playlists + "/Evening.xml");
    ASSERT_TRUE(written);
    EXPECT_NE(written->find("Evening news"), std::string::npos);
    ASSERT_TRUE(zuv::guitest::clickButton("Cancel", sheet, &why)) << why;
    EXPECT_TRUE(zuv::guitest::waitUntilGone([&](QWidget *shown) { return shown == sheet; }));

    // The playlist dragged from the library's Playlists tab onto the calendar, an hour from now.
    LibraryController *library = player->libraryController();
    LibraryOutlineView *libraryView = library->libraryView();
    auto *tabs = zuv::guitest::findWidget<ZUVTabView>("libraryTabs", window);
    ASSERT_TRUE(library && libraryView && tabs);
    QRectF playlistsTab;
    for (const auto &tab : tabs->visibleTabs())
        if (tab->tag() == LibraryController::PlaylistsTab) playlistsTab = tab->rect();
    ASSERT_FALSE(playlistsTab.isEmpty()) << "the library has no Playlists tab";
    zuv::guitest::click(tabs, QPoint(int(playlistsTab.center().x()), tabs->height() - int(playlistsTab.center().y())));
    ASSERT_EQ(library->currentTab(), LibraryController::PlaylistsTab);
    QModelIndex evening;
    const auto findEvening = [&](const QModelIndex &parent, const auto &self) -> QModelIndex {
        for (int row = 0; row < library->rowCount(parent); ++row) {
            const QModelIndex at = library->index(row, 0, parent);
            if (at.data().toString().startsWith("Evening")) return at;
            if (libraryView->isExpanded(at))
                if (const QModelIndex inside = self(at, self); inside.isValid()) return inside;
        }
        return QModelIndex();
    };
    ASSERT_TRUE(zuv::guitest::runEventsUntil(
        [&] {
            for (int row = 0; row < library->rowCount(); ++row) {
                const QModelIndex folderRow = library->index(row, 0);
                if (!libraryView->isExpanded(folderRow) && library->rowCount(folderRow) > 0) {
                    libraryView->scrollTo(folderRow);
                    zuv::guitest::click(libraryView->viewport(), libraryView->visualRect(folderRow).center());
                    zuv::guitest::pressKey(Qt::Key_Right);
                }
            }
            return (evening = findEvening(QModelIndex(), findEvening)).isValid();
        },
        kStartupSeconds))
        << "the library's Playlists tab does not list the imported playlist";
    SchedulingView *calendar = player->schedulingView();
    ASSERT_NE(calendar, nullptr);
    ZUVProjectTimecode at = *ZUVProjectTimecode::now();
    at.addSeconds(3600);
    QPoint onCalendar;
    for (int y = 0; y < calendar->height() && onCalendar.isNull(); y += 2) {
        const ZUVProjectTimecode::Ptr there = calendar->timecodeAtPoint(QPointF(calendar->width() / 2.0, y));
        if (there && there->compareToTimecode(at) <= 0) onCalendar = QPoint(calendar->width() / 2, y);
    }
    ASSERT_FALSE(onCalendar.isNull()) << "the calendar shows no time an hour from now";
    const double droppedAt = calendar->timecodeAtPoint(QPointF(onCalendar))->secondsSinceMidnight();
    libraryView->scrollTo(evening);
    zuv::guitest::XInputDriver hand(zuv::guitest::XInputDriver::applicationDisplay());
    ASSERT_TRUE(hand.valid()) << hand.error();
    // The playlist's own warnings (its header row named no clip) are read and put away with Ok.
    QString warned;
    zuv::guitest::whenShown([](QWidget *shown) { return zuv::guitest::findButton("Ok", shown) != nullptr; },
                            [&](QWidget *alert) {
                                for (const QLabel *label : alert->findChildren<QLabel *>()) warned += label->text();
                                std::string answered;
                                EXPECT_TRUE(zuv::guitest::clickButton("Ok", alert, &answered)) << answered;
                            },
                            kStartupSeconds / 4);
    hand.drag(zuv::guitest::XInputDriver::windowOf(libraryView),
              libraryView->viewport()->mapTo(libraryView->window(), libraryView->visualRect(evening).center()),
              zuv::guitest::XInputDriver::windowOf(calendar), calendar->mapTo(calendar->window(), onCalendar));
    const ZUVProjectClient::Ptr project = player->projectClient();
    ZUVProjectNode::Ptr scheduled;
    ASSERT_TRUE(zuv::guitest::runEventsUntil(
        [&] {
            const ZUVProjectNode::Ptr day = project->dayNodeForDate(at, false);
            if (day)
                for (const ZUVProjectNode::Ptr &playlist : day->childNodes())
                    if (playlist->name().value_or("").starts_with("Evening")) scheduled = playlist;
            return scheduled != nullptr;
        },
        kStartupSeconds))
        << "the playlist dropped on the calendar is not in the day";
    // Where it was let go, on the calendar's snap grid.
    EXPECT_LE(std::abs(scheduled->startTime()->secondsSinceMidnight() - droppedAt), calendar->snapTime())
        << "the playlist does not start where it was dropped";
    EXPECT_TRUE(warned.contains("missing files")) << warned.toStdString();
    zuv::guitest::runEventsUntil([] { return false; }, 0.5);
    zuv::guitest::saveScreenshots("BorvelJourney-calendar");

    // File ▸ Refresh Playlists…, Refresh All: the channel's playlist of today refreshed; Done.
    ASSERT_TRUE(zuv::guitest::activate(window));
    ASSERT_TRUE(zuv::guitest::chooseMenuItem(window, {"File", "Refresh Playlists…"}, &why)) << why;
    QWidget *refresh = zuv::guitest::waitForWindowTitled("Refresh Playlists");
    ASSERT_NE(refresh, nullptr) << "File ▸ Refresh Playlists… opened no sheet";
    ASSERT_TRUE(zuv::guitest::clickButton("Refresh All", refresh, &why)) << why;
    ASSERT_TRUE(zuv::guitest::runEventsUntil(
        [&] { return !shownLines(refresh).isEmpty() && zuv::guitest::isActionable(zuv::guitest::findButton("Done", refresh)); },
        60))
        << shownLines(refresh).join("\n").toStdString();
    ASSERT_TRUE(zuv::guitest::clickButton("Done", refresh, &why)) << why;
    EXPECT_TRUE(zuv::guitest::waitUntilGone([&](QWidget *shown) { return shown == refresh; }));

    // Ctrl+Q in the player window ends the program.
    ASSERT_TRUE(zuv::guitest::activate(window));
    zuv::guitest::pressKey(Qt::Key_Q, Qt::ControlModifier);
    // (the stand-in counts the end instead of ending this test program)
    EXPECT_EQ(controller.terminations, 1) << "Ctrl+Q did not end the program";
    zuv::guitest::closeMenus();
    if (CommonWindowController *shown = CommonWindowController::sharedWindowController())
        shown->closeAndReconnect("journey over");
    zuv::guitest::runEventsUntil([] { return false; }, 0.1);
}
