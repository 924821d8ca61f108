// Borvel's journey: Borvel's application controller started in this process
// as its main starts it, its windows real windows on a virtual display of
// 1920 × 1200, its event loop running, against a channel of Dravik and Cendro
// on the air on loopback. Only the display's own keyboard and mouse drive it,
// as a scheduler's day goes: the channel added to the connect panel's list
// (its name, host and port typed into the list's cells), the user name typed
// and Connect pressed with Return; Ctrl+I, the full-path column picked from
// its pop-up by the arrow keys, Import clicked and the playlist file's path
// typed into the open panel; the imported playlist found in the library's
// Playlists tab by a click and the arrow keys and dragged onto the calendar
// with the Super key held, which chains it to the end of the playlist on the
// air, the import's warnings put away with Ok; Ctrl+R and Refresh All; the
// dropped playlist's clips start on Cendro's card one after the other; Ctrl+Q.
// The in-process driver only finds windows and widgets and watches for the
// modal ones; every key and click goes through the display.
#include "apps/Borvel/BorvelAppController.h"
#include "apps/Borvel/PlayerWindowController.h"
#include "apps/Borvel/SchedulingView.h"
#include "apps/Borvel/roadtests/BorvelRoadTesting.h"
#include "apps/ZUVDemoChannel/tests/RoadTest.h"
#include "guikit/ZUVGUIKitPopUpButton.h"
#include "guikit/ZUVTabView.h"
#include "guikit/ZUVTitleView.h"
#include "guikit/ZUVTableView.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectTrack.h"
#include "network/ZUVGUIFolders.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "platform/gui/testsupport/ZUVInputDriver.h"
#include "platform/gui/testsupport/ZUVXInputDriver.h"
#include "platform/media/movie/testsupport/ZUVMovieMaker.h"
#include "shell/ZUVConnectPanel.h"
#include "shell/testsupport/OperatorJourneyTesting.h"
#include "views/LibraryController.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFileDialog>
#include <QMainWindow>
#include <QMenu>
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

namespace {

using namespace zuv::demo;
using namespace zuv::demo::test;
using zuv::guitest::XInputDriver;
using TC = ZUVProjectTimecode;

// The dropped playlist's clips: a red band over their frame-index bars, three and two seconds.
constexpr int kFirstFrames = 75, kSecondFrames = 50;

// Follows the card's pictures of the dropped playlist's clips (the red band
// over the bars): the frames each clip reached, a new clip beginning where the
// bars' index falls back.
class CardWatch {
  public:
    FrameCounter::Inspector inspector() {
        return [this](const zuv::devices::OutputFrameHeader &header, const std::vector<uint8_t> &pixels) {
            if (header.width <= 0 || header.height <= 0) return;
            if (!pixelAt(header, pixels, header.width / 2, header.height / 16).red()) return;
            const size_t row = pixels.size() / size_t(header.height);
            const int index =
                header.codec == 0x32767579
                    ? zuv::media::test::frameIndexOf2vuy(pixels.data(), row, header.width, header.height)
                    : zuv::media::test::frameIndexOfARGB(pixels.data(), row, header.width, header.height);
            if (index < 0) return;
            std::lock_guard lock(mutex_);
            if (clips_.empty() || index < last_) clips_.push_back(0);
            clips_.back() = std::max(clips_.back(), index + 1);
            last_ = index;
        };
    }
    std::vector<int> clips() const {
        std::lock_guard lock(mutex_);
        return clips_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<int> clips_;
    int last_ = -1;
};

class BorvelJourney : public borvelroad::OnAirRoad {
  protected:
    BorvelJourney() { scheduleAheadSeconds = 1200; } // the drop lands up to a quarter of an hour ahead
    void TearDown() override {
        zuv::guitest::closeMenus();
        if (CommonWindowController *window = CommonWindowController::sharedWindowController())
            window->closeAndReconnect("journey over");
        controller.reset();
        zuv::guitest::runEventsUntil([] { return false; }, 0.1);
        zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
        for (const char *key :
             {ChannelConnectBrowser::kFixChannelsKey, "disableSystemChecker", "windowState"})
            defaults.remove(key);
        OnAirRoad::TearDown();
    }

    // The program's start, as its main makes it; the host of its plug-ins is its own.
    void startProgram() {
        zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
        // The suite's support files are not installed in the test's folders.
        defaults.set("disableSystemChecker", zuv::Value(true));
        AppController::initialize(defaults);
        controller = std::make_unique<AppController>(defaults, std::vector<std::string>{});
        controller->awakeFromNib();
        ASSERT_FALSE(controller->terminated());
    }
    // A clip of the frames in the media folder, its pictures carrying their index (and the red band when
    // asked).
    std::string movie(const std::string &name, int frames, bool red) {
        zuv::media::test::MovieSpec spec;
        spec.frames = frames;
        spec.bFrames = 0;
        spec.audioChannels = 2;
        spec.redTop = red;
        std::filesystem::create_directories(media);
        const std::string path = media + "/" + name + ".mov";
        std::string error;
        EXPECT_TRUE(zuv::media::test::makeMovie(path, spec, &error)) << error;
        return path;
    }

    // A press and release of the left button in the middle of the widget (or at its point).
    void click(QWidget *widget, QPoint at = QPoint()) {
        ASSERT_NE(widget, nullptr);
        hand->click(XInputDriver::windowOf(widget),
                    widget->mapTo(widget->window(), at.isNull() ? widget->rect().center() : at));
    }
    // The player window made the active one by a click on its calendar's title strip, which holds no control.
    void activate(PlayerWindowController &player) {
        click(player.calendarHeader(), QPoint(player.calendarHeader()->width() / 2, 5));
        ASSERT_TRUE(
            zuv::guitest::runEventsUntil([&] { return QApplication::activeWindow() == player.window(); }, 10))
            << "a click did not make the player window the active one";
    }
    // The window's button of the title, or null.
    static QWidget *button(const QString &title, QWidget *in) { return zuv::guitest::findButton(title, in); }

    std::unique_ptr<AppController> controller;
    std::unique_ptr<XInputDriver> hand;
    CardWatch card;
};

// The lines of a sheet's status table as it shows them.
QStringList shownLines(QWidget *sheet) {
    QStringList lines;
    if (auto *table = sheet->findChild<ZUVTableView *>())
        for (int row = 0; row < table->model()->rowCount(); ++row)
            lines << table->model()->index(row, 0).data(Qt::DisplayRole).toString();
    return lines;
}

// The playlist of the day whose name begins so, or none.
ZUVProjectNode::Ptr playlistNamed(const ZUVProjectNode::Ptr &day, const std::string &name) {
    if (day)
        for (const ZUVProjectNode::Ptr &playlist : day->childNodes())
            if (playlist->name().value_or("").starts_with(name)) return playlist;
    return nullptr;
}

std::vector<ZUVProjectNode::Ptr> clipsOf(const ZUVProjectNode::Ptr &playlist) {
    auto container = std::dynamic_pointer_cast<ZUVProjectContainer>(playlist);
    auto track = container ? container->trackWithIdentifier("v0") : nullptr;
    return track ? track->childNodes() : std::vector<ZUVProjectNode::Ptr>{};
}

} // namespace

TEST_F(BorvelJourney, AScheduledPlaylistImportedAndDroppedOnTheCalendarAirsOnTheCard) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    hand = std::make_unique<XInputDriver>(XInputDriver::applicationDisplay());
    ASSERT_TRUE(hand->valid()) << hand->error();
    zuv::guitest::XScreenshotsOnFailure screenshots(*hand);
    startProgram();
    ASSERT_FALSE(HasFatalFailure());

    // The clips lie in the channel's repository before its engine starts.
    const std::string first = movie("Evening news", kFirstFrames, true),
                      second = movie("Late weather", kSecondFrames, true);
    const std::string before = movie("Matinee", 20 * 25, false);
    // The channel keeps its clients' playlists in a folder of its own.
    const std::string playlists = folder.file("Playlists");
    std::filesystem::create_directories(playlists);
    const ChannelSetup made =
        startOnAir([&](ChannelSetup &setup) { setup.playlistRepository = playlists; }, card.inspector());
    ASSERT_FALSE(HasFatalFailure());
    // The playlist kept by another system: the clips' paths and titles.
    const std::string text = folder.file("Evening.csv");
    ASSERT_TRUE(zuv::replaceFileContents(text, first + ",News\n" + second + ",Weather\n"));

    const int ended = operatortest::runProgram(
        *controller,
        [&] {
            // ---- the channel added to the connect panel's list, then the log-in with Return ----
            ZUVConnectPanel &panel = controller->connectController()->connectPanel();
            QWidget *panelWindow = panel.window();
            ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return panelWindow->isVisible(); }, 10));
            click(panel.settingsButton());
            ZUVTableView *list = panel.fixChannelsTable();
            ASSERT_TRUE(zuv::guitest::runEventsUntil(
                [&] { return panel.isShowingSettings() && list->isVisible(); }, 10))
                << "\"Channels\" did not turn to the channel list";
            zuv::guitest::runEventsUntil([] { return false; }, 1); // the page's turn
            const auto cell = [&](int row, const char *column) {
                const QModelIndex index =
                    list->model()->index(row, panel.fixChannelsModel().columnWithIdentifier(column));
                return list->viewport()->mapTo(panelWindow, list->visualRect(index).center());
            };
            const XInputDriver::WindowId panelId = XInputDriver::windowOf(panelWindow);
            const struct {
                const char *column, *typed;
            } typed[] = {{"name", "Road"}, {"hostName", "127.0.0.1"}, {"port", nullptr}};
            for (const auto &entry : typed) {
                hand->doubleClick(panelId, cell(0, entry.column));
                hand->pressKey(Qt::Key_A, Qt::ControlModifier);
                hand->type(entry.typed ? entry.typed : std::to_string(made.port));
                hand->pressKey(Qt::Key_Return);
            }
            ASSERT_TRUE(zuv::guitest::runEventsUntil(
                [&] { return controller->connectController()->activeFixChannels().size() == 1; }, 10))
                << "the channel typed into the list was not added";
            hand->saveScreenshot("BorvelJourney-channels");
            click(panel.closeSettingsButton());
            ASSERT_TRUE(zuv::guitest::runEventsUntil(
                [&] {
                    return !panel.isShowingSettings() && QApplication::focusWidget() == panel.userField();
                },
                10));
            zuv::guitest::runEventsUntil([] { return false; }, 1); // the page's turn
            hand->pressKey(Qt::Key_A, Qt::ControlModifier);
            hand->type(made.userName);
            // Tab: the password, the channel list (showing the channel), Connect.
            hand->pressKey(Qt::Key_Tab);
            hand->pressKey(Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), panel.connectPopup());
            EXPECT_EQ(panel.connectPopup()->titleOfSelectedItem().value_or(""), "Road");
            hand->pressKey(Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), panel.connectButton());
            hand->saveScreenshot("BorvelJourney-connect");
            hand->pressKey(Qt::Key_Return);
            ASSERT_TRUE(
                zuv::guitest::runEventsUntil([&] { return controller->shownMainWindow(); }, kStartupSeconds))
                << panel.status();
            PlayerWindowController *player = PlayerWindowController::sharedPlayerWindowController();
            ASSERT_NE(player, nullptr);
            QMainWindow *window = player->window();
            const ZUVProjectClient::Ptr project = player->projectClient();
            ASSERT_TRUE(zuv::guitest::runEventsUntil(
                [&] { return ZUVGUIFolders::playlistsFolders() == std::vector<std::string>{playlists}; },
                kStartupSeconds))
                << "the channel's playlist folder did not arrive";
            ASSERT_TRUE(
                zuv::guitest::runEventsUntil([&] { return QApplication::activeWindow() == window; }, 10));

            // ---- Ctrl+I: the full path in column 1, Import, the file named in the open panel ----
            hand->pressKey(Qt::Key_I, Qt::ControlModifier);
            QWidget *sheet = zuv::guitest::waitForWindowTitled("Import Playlist");
            ASSERT_NE(sheet, nullptr) << "Ctrl+I opened no sheet";
            auto *fullPath =
                qobject_cast<ZUVPopUpButton *>(zuv::guitest::waitForWidget("fullPathColumn", sheet));
            ASSERT_NE(fullPath, nullptr);
            zuv::guitest::whenShown([](QWidget *shown) { return qobject_cast<QMenu *>(shown) != nullptr; },
                                    [&](QWidget *shown) {
                                        auto *menu = static_cast<QMenu *>(shown);
                                        for (int step = 0; step < 25; ++step) {
                                            if (menu->activeAction() && menu->activeAction()->text() == "1")
                                                break;
                                            hand->pressKey(Qt::Key_Down);
                                        }
                                        hand->pressKey(Qt::Key_Return);
                                    });
            click(fullPath);
            ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return fullPath->indexOfSelectedItem() == 1; }, 5))
                << "column 1 was not chosen in the pop-up";
            zuv::guitest::whenShown(
                [](QWidget *shown) { return qobject_cast<QFileDialog *>(shown) != nullptr; },
                [&](QWidget *dialog) {
                    QWidget *name = zuv::guitest::findWidget("fileNameEdit", dialog);
                    ASSERT_NE(name, nullptr);
                    click(name);
                    hand->pressKey(Qt::Key_A, Qt::ControlModifier);
                    hand->type(text);
                    // The completion offered while typing goes, as a person dismisses it.
                    if (QApplication::activePopupWidget()) hand->pressKey(Qt::Key_Escape);
                    hand->saveScreenshot("BorvelJourney-open-panel");
                    hand->pressKey(Qt::Key_Return);
                });
            click(button("Import", sheet));
            const QString imported =
                QString::fromStdString("Imported file " + text + " to playlist named 'Evening.csv'");
            ASSERT_TRUE(
                zuv::guitest::runEventsUntil([&] { return shownLines(sheet).contains(imported); }, 30))
                << shownLines(sheet).join("\n").toStdString();
            ASSERT_TRUE(zuv::readFileBytes(playlists + "/Evening.xml"));
            hand->saveScreenshot("BorvelJourney-import");
            click(button("Cancel", sheet));
            EXPECT_TRUE(zuv::guitest::waitUntilGone([&](QWidget *shown) { return shown == sheet; }));

            // ---- the library's Playlists tab: its first row clicked, then Down (Right into a folder) to the
            // playlist ----
            LibraryController *library = player->libraryController();
            LibraryOutlineView *libraryView = library->libraryView();
            auto *tabs = zuv::guitest::findWidget<ZUVTabView>("libraryTabs", window);
            ASSERT_TRUE(libraryView && tabs);
            QRectF playlistsTab;
            for (const auto &tab : tabs->visibleTabs())
                if (tab->tag() == LibraryController::PlaylistsTab) playlistsTab = tab->rect();
            ASSERT_FALSE(playlistsTab.isEmpty()) << "the library has no Playlists tab";
            click(tabs,
                  QPoint(int(playlistsTab.center().x()), tabs->height() - int(playlistsTab.center().y())));
            ASSERT_TRUE(zuv::guitest::runEventsUntil(
                [&] { return library->currentTab() == LibraryController::PlaylistsTab; }, 5));
            const auto isEvening = [](const QModelIndex &row) {
                return row.data().toString().startsWith("Evening");
            };
            ASSERT_TRUE(zuv::guitest::runEventsUntil(
                [&] {
                    for (int row = 0; row < library->rowCount(); ++row) {
                        const QModelIndex top = library->index(row, 0);
                        if (isEvening(top)) return true;
                        for (int inside = 0; inside < library->rowCount(top); ++inside)
                            if (isEvening(library->index(inside, 0, top))) return true;
                    }
                    return false;
                },
                kStartupSeconds))
                << "the Playlists tab does not list the imported playlist";
            click(libraryView->viewport(), libraryView->visualRect(library->index(0, 0)).center());
            for (int step = 0; step < 20 && !isEvening(libraryView->currentIndex()); ++step) {
                const QModelIndex at = libraryView->currentIndex();
                hand->pressKey(library->rowCount(at) > 0 && !libraryView->isExpanded(at) ? Qt::Key_Right
                                                                                         : Qt::Key_Down);
            }
            const QModelIndex evening = libraryView->currentIndex();
            ASSERT_TRUE(isEvening(evening)) << "the arrow keys did not reach the playlist";

            // ---- meanwhile the channel plays another scheduler's playlist, 20 seconds long ----
            const ZUVProjectContainer::Ptr onAir = insert({before}, 3);
            ASSERT_TRUE(onAir);
            ASSERT_TRUE(zuv::guitest::runEventsUntil(
                [&] { return project->findNodeWithId(onAir->uid()) != nullptr; }, kStartupSeconds));
            const TC onAirEnd = *onAir->endTime();

            // ---- dragged onto the calendar at the first quarter hour after it, the Super key held: chained
            // to its end ----
            SchedulingView *calendar = player->schedulingView();
            ASSERT_NE(calendar, nullptr);
            TC quarter = onAirEnd;
            quarter.snapToSeconds(calendar->snapTime());
            if (quarter.compareToTimecode(onAirEnd) >= 0) quarter.addSeconds(uint32_t(calendar->snapTime()));
            const QPoint onCalendar(
                calendar->width() / 2,
                int(std::lround(calendar->timecodeToScreenPosition(quarter, true, true))) + 1);
            ASSERT_TRUE(calendar->rect().contains(onCalendar))
                << "the calendar does not show " << quarter.description();
            int warned = 0;
            zuv::guitest::whenShown(
                [](QWidget *shown) { return zuv::guitest::findButton("Ok", shown) != nullptr; },
                [&](QWidget *alert) {
                    ++warned;
                    zuv::guitest::runEventsUntil([] { return false; }, 0.3); // drawn
                    hand->saveScreenshot("BorvelJourney-import-warnings");
                    click(button("Ok", alert));
                },
                kStartupSeconds / 4);
            hand->holdKey(Qt::Key_Meta);
            hand->drag(XInputDriver::windowOf(libraryView),
                       libraryView->viewport()->mapTo(window, libraryView->visualRect(evening).center()),
                       XInputDriver::windowOf(calendar), calendar->mapTo(window, onCalendar));
            hand->releaseKey(Qt::Key_Meta);

            // The channel stores the playlist at the end of the one on the air, each clip where it lies in
            // the playlist.
            ZUVProjectNode::Ptr stored;
            ASSERT_TRUE(zuv::guitest::runEventsUntil(
                [&] {
                    stored = playlistNamed(client->project()->dayNodeForDate(onAirEnd, false), "Evening");
                    return clipsOf(stored).size() == 2;
                },
                kStartupSeconds))
                << "the channel did not store the playlist dropped on the calendar";
            EXPECT_EQ(warned, 1) << "the import's warnings were not shown";
            EXPECT_TRUE(stored->startTime()->isSameTimecode(onAirEnd))
                << stored->startTime()->description() << " after " << onAirEnd.description();
            ASSERT_TRUE(stored->attributeForKey(zuvNodeContainerTypeKey));
            EXPECT_EQ(stored->attributeForKey(zuvNodeContainerTypeKey)->indexValue(), 1u) << "not chained";
            const std::vector<ZUVProjectNode::Ptr> clips = clipsOf(stored);
            TC next = onAirEnd;
            for (size_t i = 0; i < clips.size(); ++i) {
                EXPECT_TRUE(clips[i]->startTime()->isSameTimecode(next))
                    << "clip " << i << " at " << clips[i]->startTime()->description() << ", not "
                    << next.description();
                next.addTimecode(*clips[i]->duration());
            }
            zuv::guitest::runEventsUntil([] { return false; }, 0.5);
            hand->saveScreenshot("BorvelJourney-calendar");

            // ---- Ctrl+R, Refresh All: today's playlists refreshed; Done ----
            activate(*player);
            hand->pressKey(Qt::Key_R, Qt::ControlModifier);
            QWidget *refresh = zuv::guitest::waitForWindowTitled("Refresh Playlists");
            ASSERT_NE(refresh, nullptr) << "Ctrl+R opened no sheet";
            click(button("Refresh All", refresh));
            ASSERT_TRUE(zuv::guitest::runEventsUntil(
                [&] {
                    return shownLines(refresh).contains("Refreshing playlist '" +
                                                        QString::fromStdString(stored->name().value_or("")) +
                                                        "'") &&
                           zuv::guitest::isActionable(button("Done", refresh));
                },
                60))
                << shownLines(refresh).join("\n").toStdString();
            click(button("Done", refresh));
            EXPECT_TRUE(zuv::guitest::waitUntilGone([&](QWidget *shown) { return shown == refresh; }));

            // ---- the dropped playlist's clips start on Cendro's card, one after the other, each at its time
            // ----
            const auto startedAt = [](const std::string &clip) {
                return engineLog().find("Starting " + clip + " at ");
            };
            ASSERT_TRUE(zuv::guitest::runEventsUntil(
                [&] { return startedAt("Late weather") != std::string::npos; }, 60 + kPlaySeconds))
                << "Cendro did not start the dropped playlist's clips";
            ASSERT_NE(startedAt("Evening news"), std::string::npos);
            EXPECT_LT(startedAt("Evening news"), startedAt("Late weather"));
            const std::string log = engineLog();
            for (const ZUVProjectNode::Ptr &clip : clips) {
                const std::string line =
                    "Starting " + clip->name().value_or("") + " at " + clip->startTime()->description();
                EXPECT_NE(log.find(line), std::string::npos) << "no \"" << line << "\" in Cendro's log";
            }
            if (kCardShowsPicturesInRealTime) {
                EXPECT_TRUE(zuv::guitest::runEventsUntil(
                    [&] {
                        const std::vector<int> shown = card.clips();
                        return shown.size() == 2 && shown[1] >= kSecondFrames - 2;
                    },
                    kPlaySeconds))
                    << ::testing::PrintToString(card.clips()) << engineLog();
                const std::vector<int> shown = card.clips();
                ASSERT_EQ(shown.size(), 2u) << ::testing::PrintToString(shown);
                EXPECT_GE(shown[0], kFirstFrames - 2) << "the first clip did not play through";
            }
            hand->saveScreenshot("BorvelJourney-on-air");

            // ---- Ctrl+Q in the player window ends the program ----
            activate(*player);
            hand->pressKey(Qt::Key_Q, Qt::ControlModifier);
            zuv::guitest::runEventsUntil([&] { return controller->terminated(); }, 5);
        },
        kStartupSeconds * 4);
    EXPECT_EQ(ended, 0) << "Ctrl+Q did not end the program";
    EXPECT_TRUE(controller->terminated());
}
