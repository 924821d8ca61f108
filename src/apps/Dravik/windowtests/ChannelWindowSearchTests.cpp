// The settings search on Qt's offscreen platform: the help index and its
// matching, the suggestions menu's height and mouse, the handbook viewer's
// arguments, the overlay's holes (read from its image by alpha), table
// columns and segments, the switch to an entry's tab, and the agreement of
// the shipped help index with the window.
#include "apps/Dravik/AutomatorChannelWindowController.h"
#include "apps/Dravik/AutomatorChannelWindowWorkflows.h"
#include "apps/Dravik/AutomatorChannelWindowSearch.h"
#include "apps/Dravik/AutomatorSearch.h"
#include "apps/Dravik/AutomatorSearchOverlay.h"
#include "apps/Dravik/windowtests/ChannelWindowBundles.h"
#include "platform/base/ZUVBundle.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "guikit2/ZUVGUIKit2.h"
#include "platform/base/ZUVSystemLog.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTabWidget>

#include <filesystem>
#include <functional>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using zuv::guitest::runEventsUntil;

namespace {

// The sample index holds two entries with the same title, a highlight with close and one without
// it, an element that is no result, and a root element of an arbitrary name. Reading it must give
// the three results and pass over the "other" element, although that one also has a title and a
// subtitle.
constexpr const char *kIndex = R"(<?xml version="1.0"?>
<anything>
  <result title="Tracks" subtitle="order of the tracks" page="13"><tab>highlight1:tracks</tab>
    <highlight>highlight3</highlight></result>
  <result title="Tracks" subtitle="Master engines" page="13"><highlight close="YES">highlight3:master</highlight></result>
  <result title="Users" subtitle="Passwords" page="10"><tab>highlight1:secretword</tab>
    <highlight>hiddenkey</highlight></result>
  <other title="Tracks" subtitle="not a result"/>
</anything>)";

// Reduces results to their subtitles, since these tell apart the entries of kIndex where the title
// "Tracks" occurs twice, and a failed comparison then prints text instead of pointers.
std::vector<QString> subtitles(const std::vector<AutomatorSearchResult::Ptr> &results) {
    std::vector<QString> texts;
    for (const auto &result : results)
        texts.push_back(result->subtitle);
    return texts;
}

} // namespace

// The reader must keep the order of the document, because the positions used below and the order
// of the expected subtitles depend on it.
TEST(SettingsSearch, TheIndexIsReadInOrderAndMatchedOnTitleAndSubtitleIgnoringCase) {
    const std::vector<AutomatorSearchResult::Ptr> index = readSearchIndex(kIndex);
    // An assertion rather than an expectation, as the lines below index into the vector.
    ASSERT_EQ(index.size(), 3u);
    EXPECT_EQ(index[0]->tab, "highlight1:tracks");
    EXPECT_EQ(index[0]->helpPage, 13u);
    ASSERT_EQ(index[1]->highlights.size(), 1u);
    EXPECT_EQ(index[1]->highlights[0].name, "highlight3:master");
    EXPECT_TRUE(index[1]->highlights[0].close);
    EXPECT_FALSE(index[0]->highlights[0].close);
    struct Case {
        QString typed;
        std::vector<QString> found;
    };
    // "TRACKS" finds its first entry by title and subtitle and its second by title alone;
    // "engines" is matched in the middle of a subtitle. "highlight" occurs in the tab or highlight
    // names of all three entries and must still find none.
    const Case cases[] = {
        {"TRACKS", {"order of the tracks", "Master engines"}},
        {"PASSWORDS", {"Passwords"}},
        {"engines", {"Master engines"}},
        {"secretword", {}}, // tabs are not searched
        {"hiddenkey", {}},  // nor highlight names
        {"highlight", {}},
    };
    for (const Case &c : cases) {
        std::vector<AutomatorSearchResult::Ptr> found;
        for (const auto &result : index)
            if (result->matchesSearch(c.typed)) found.push_back(result);
        EXPECT_EQ(subtitles(found), c.found) << c.typed.toStdString();
    }
    // Text that is not XML gives an empty index, not an exception or a partial one.
    EXPECT_TRUE(readSearchIndex("not xml").empty());
}

// A row whose title differs from the one directly before it takes 31 points, as it shows the
// title; a row repeating that title takes 14. Two entries "A" make 29 + 31 + 14 = 74.
TEST(SettingsSearch, TheMenuIsTwentyNinePointsPlusItsRows) {
    auto entry = [](const QString &title) {
        auto result = std::make_shared<AutomatorSearchResult>();
        result->title = title;
        result->subtitle = title + " line";
        return result;
    };
    const auto a1 = entry("A"), a2 = entry("A"), b = entry("B"), a3 = entry("A");
    struct Case {
        std::vector<AutomatorSearchResult::Ptr> results;
        double height;
    };
    // In the last case "A" returns after "B" and costs the full 31 again, 122 in all: titles are
    // compared with the neighbouring row, not gathered over the whole list.
    const Case cases[] = {{{}, 29}, {{a1}, 29 + 31}, {{a1, a2}, 29 + 31 + 14}, {{a1, b}, 29 + 31 + 31},
                          {{a1, b, a3}, 29 + 31 + 31 + 31}};
    // One menu serves all cases, so setSearchResults has to replace the earlier rows and not add
    // to them.
    AutomatorSearchMenuView menu;
    for (const Case &c : cases) {
        menu.setSearchResults(c.results);
        EXPECT_EQ(menu.naturalHeight(), c.height) << c.results.size();
    }
    // The mouse selects the row under it and tells the delegate; leaving tells it of none.
    menu.resize(200, int(menu.naturalHeight()));
    // The menu was sized for the last case, 122 points, so both rows of these 74 points lie inside
    // it.
    menu.setSearchResults({a1, a2});
    std::vector<AutomatorSearchResult::Ptr> told, performed;
    menu.highlightedResult = [&](const AutomatorSearchResult::Ptr &r) { told.push_back(r); };
    menu.action = [&](const AutomatorSearchResult::Ptr &r) { performed.push_back(r); };
    // The rows begin 23 points down. The first takes 23 to 54 and the second, with its repeated
    // title, 54 to 68, so y = 61 is the middle of the second.
    menu.mouseMovedTo(QPointF(50, 23 + 31 + 7));
    EXPECT_TRUE(a2->selected);
    EXPECT_FALSE(a1->selected);
    menu.mouseMovedTo(QPointF(50, 23 + 10));
    EXPECT_TRUE(a1->selected);
    EXPECT_FALSE(a2->selected);
    // clicked() gets no position; it performs the row that the last mouse move selected, here the
    // first.
    menu.clicked();
    EXPECT_EQ(performed, std::vector<AutomatorSearchResult::Ptr>{a1});
    menu.mouseMovedTo(QPointF(50, 5)); // the header
    menu.mouseExited();
    // Moving onto the header and then leaving the menu reports a single nullptr: the delegate
    // hears of changes, not of each mouse event.
    EXPECT_EQ(told, (std::vector<AutomatorSearchResult::Ptr>{a2, a1, nullptr}));
}

TEST(SettingsSearch, TheViewerGetsTheFileAndPageAsArgumentsWithoutAShell) {
    const QString file = "/a b/Astrel and Borvel Administrator's Handbook.pdf";
    // Without a configured command the file goes to xdg-open as a URL. Spaces become %20, and the
    // page follows as a fragment, which a plain path could not carry.
    EXPECT_EQ(AutomatorChannelWindowSearch::handbookViewerCommand("", file, 4),
              (QStringList{"xdg-open",
                           "file:///a%20b/Astrel%20and%20Borvel%20Administrator's%20Handbook.pdf#page=4"}));
    // The template is split into arguments before %p and %f are filled in, so the spaces and the
    // apostrophe of the path cannot split it again; the quotes around %f are dropped.
    EXPECT_EQ(AutomatorChannelWindowSearch::handbookViewerCommand("viewer --page=%p \"%f\"", file, 4),
              (QStringList{"viewer", "--page=4", file}));
    // Splitting happens at the space alone. The semicolon and the $(id) stay literal characters of
    // one argument, since no shell reads them.
    EXPECT_EQ(AutomatorChannelWindowSearch::handbookViewerCommand("v %f;rm", "x$(id)", 1),
              (QStringList{"v", "x$(id);rm"}));
}

// ---- the overlay on its own ----

namespace {

// An overlay over three labels in a row: they cover x from 20 to 100, 140 to 220 and 260 to 340,
// and y from 80 to 110. The coordinates in the tests below are worked out from these.
struct OverlayFixture {
    QWidget content;
    // The labels and the overlay are children of content, which deletes them; the pointers here
    // own nothing.
    QLabel *labels[3];
    AutomatorSearchOverlay *overlay;
    OverlayFixture() {
        content.resize(400, 200);
        for (int i = 0; i < 3; ++i) {
            labels[i] = new QLabel("control", &content);
            labels[i]->setGeometry(20 + 120 * i, 80, 80, 30); // 40 points apart
        }
        overlay = new AutomatorSearchOverlay(&content);
        for (int i = 0; i < 3; ++i)
            overlay->setOutlet(QString("highlight%1").arg(i + 1), labels[i]);
        content.show();
    }
    // Reads the overlay's own image and not the screen: 255 is fully dimmed, 0 is a hole. The
    // overlay covers the content from its origin, so positions in the content serve as positions
    // in the image.
    int alphaAt(int x, int y) const { return qAlpha(overlay->image().pixel(x, y)); }
    // Sets a result with one highlight for each flag, beginning with the first label. {true,
    // false} names highlight1 and highlight2 and leaves the third label out.
    void show(const std::vector<bool> &closes) {
        auto result = std::make_shared<AutomatorSearchResult>();
        for (size_t i = 0; i < closes.size(); ++i)
            result->highlights.push_back({QString("highlight%1").arg(i + 1), closes[i]});
        overlay->setCurrentSearchResult(result);
    }
};

} // namespace

// Highlights are gathered into one rectangle until one has close set, which ends that hole; the
// next highlight starts another. A group still open at the end of the list is cut out too, as the
// case of three false flags shows.
TEST(SearchOverlay, HighlightsUpToACloseMakeOneHole) {
    OverlayFixture f;
    EXPECT_EQ(f.overlay->geometry(), f.content.rect());
    // With no result there is no hole. The alpha is 255 here although the dimming itself stops at
    // 0.7 or 0.5, so the strength is not part of this image.
    f.overlay->setCurrentSearchResult(nullptr);
    EXPECT_EQ(f.alphaAt(60, 95), 255) << "the plain dimming";
    struct Case {
        std::vector<bool> closes;
        int betweenAlpha; // between the first two controls
    };
    for (const Case &c : {Case{{false, false, true}, 0}, Case{{true, true, true}, 255}, Case{{false, false, false}, 0}}) {
        f.show(c.closes);
        // The centres of the labels, x = 60, 180 and 300, are clear however the highlights are
        // grouped.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(f.alphaAt(60 + 120 * i, 95), 0) << i;
        // x = 120 is the middle of the gap from 100 to 140. Separate holes, each grown by 6, end
        // at 106 and start again at 134, so the point stays dim unless the labels share a hole.
        EXPECT_EQ(f.alphaAt(120, 95), c.betweenAlpha);
        // The hole's left edge lies at 20 - 6 = 14, so 16 is inside it and 12 outside.
        EXPECT_EQ(f.alphaAt(20 - 4, 95), 0) << "grown by 6 points";
        EXPECT_EQ(f.alphaAt(20 - 8, 95), 255);
        // Both points lie on that left edge, the first halfway down and the second at the top
        // corner (80 - 6 = 74). Limits are used instead of exact values because pixels on an edge
        // may be partly covered.
        EXPECT_LT(f.alphaAt(14, 95), 60) << "the straight edge is clear";
        EXPECT_GT(f.alphaAt(14, 74), 200) << "the rounded corner stays dim";
        // These two points lie above and below the holes, which reach from y = 74 to 116.
        EXPECT_EQ(f.alphaAt(200, 20), 255);
        EXPECT_EQ(f.alphaAt(200, 150), 255);
    }
    // A hidden control makes no hole.
    f.labels[0]->hide();
    // The result is set again after hiding the label, so that the holes are worked out anew. The
    // hidden control's close must not stop the second highlight from getting its own hole.
    f.show({true, false});
    EXPECT_EQ(f.alphaAt(60, 95), 255);
    EXPECT_EQ(f.alphaAt(180, 95), 0);
}

TEST(SearchOverlay, TheDimmingIsDarkerWithTheDarkThemeAndAnimates) {
    OverlayFixture f;
    f.overlay->setSearchActive(true);
    EXPECT_EQ(f.overlay->targetDimming(), ZUVGUIKit2::isDark() ? 0.7 : 0.5);
    // This has to be read before the event loop runs: the animation has not arrived yet, which
    // proves that the dimming does not jump to its target.
    EXPECT_LT(f.overlay->dimming(), f.overlay->targetDimming());
    // Compared for equality, so the animation must end exactly on the target and not merely near
    // it.
    EXPECT_TRUE(runEventsUntil([&] { return f.overlay->dimming() == f.overlay->targetDimming(); }, 5));
    f.overlay->setSearchActive(false);
    EXPECT_EQ(f.overlay->targetDimming(), 0);
    EXPECT_TRUE(runEventsUntil([&] { return f.overlay->dimming() == 0; }, 5));
}

// ---- in the channel window ----

namespace {

// Gives each test a real channel window over a fresh settings folder with one channel, "Studio",
// that has a single track.
class ChannelWindowSearchTest : public ::testing::Test {
  protected:
    // The environment variable and the channel bundle come first, as the automator is created over
    // that folder. A failed assertion here skips the test's body, but TearDown still runs.
    void SetUp() override {
        setenv("ZUV_AUDIO_DEVICES", "virtual", 1);
        ASSERT_TRUE(dravikwindowtest::writeChannelBundle(roots, "Studio", dravikwindowtest::track("v0")));
        automator = std::make_unique<ZUVAutomator>(dravikwindowtest::settingsFolder(roots));
        window = std::make_unique<AutomatorChannelWindowController>(*automator);
        window->resize(1220, 600);
        window->show();
        ASSERT_TRUE(runEventsUntil([&] { return window->isVisible(); }));
    }
    void TearDown() override {
        // The window was built with a reference to the automator, so it goes first. The automator
        // may be null when SetUp stopped early, hence the check before cleanUp.
        window.reset();
        if (automator) automator->cleanUp();
        automator.reset();
    }
    // Brings the window into expert mode the way a user does, by clicking the toolbar's control.
    // The administrator question is replaced by a function that agrees, so nothing outside the
    // test has to answer.
    void expertMode() {
        window->administratorRight = [] { return true; };
        // The order matters: segment 0 asks for authorization, and segment 1 may be clicked only
        // when authorized() has become true, which takes some turns of the event loop.
        for (int segment : {0, 1}) {
            ZUVGK2SegmentedControl &control = window->toolbarAuthorize();
            const QPointF at = control.rectForSegment(segment, QRectF(control.rect())).center();
            QMouseEvent press(QEvent::MouseButtonPress, at, control.mapToGlobal(at), Qt::LeftButton,
                              Qt::LeftButton, {});
            QCoreApplication::sendEvent(&control, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, at, control.mapToGlobal(at), Qt::LeftButton,
                                Qt::NoButton, {});
            QCoreApplication::sendEvent(&control, &release);
            if (segment == 0) {
                ASSERT_TRUE(runEventsUntil([&] { return window->authorized(); }));
            }
        }
        // The second segment opens a question, and the expert tabs depend on its being answered
        // with "Yes".
        ASSERT_TRUE(zuv::guitest::answerWindowWithLabel("Expert user", "Yes", window.get()));
    }
    // Reads the identifier stored on the page as a property, so the tests rely neither on the
    // tab's position nor on its visible title.
    QString currentTab() const { return window->settingsTabs().currentWidget()->property("identifier").toString(); }

    zuv::test::TempRoots roots;
    std::unique_ptr<ZUVAutomator> automator;
    std::unique_ptr<AutomatorChannelWindowController> window;
};

} // namespace

TEST_F(ChannelWindowSearchTest, TypingShowsThePanelUnderTheFieldAndClearingRemovesTheDimming) {
    AutomatorSearchOverlay &overlay = window->search().searchOverlay();
    EXPECT_FALSE(overlay.searchActive());
    EXPECT_FALSE(window->search().searchIndex().empty());
    window->search().searchField().setText("WORKFLOW");
    // setText starts the search at once; the results are read without running the event loop.
    ASSERT_FALSE(window->search().searchResults().empty());
    for (const auto &result : window->search().searchResults())
        EXPECT_TRUE(result->matchesSearch("workflow"));
    AutomatorSearchPanel &panel = window->search().searchPanel();
    EXPECT_TRUE(panel.isVisible());
    // Qt keeps a window's opacity in steps of 1/255, so 0.9 does not come back exactly.
    EXPECT_NEAR(panel.windowOpacity(), 0.9, 0.01);
    // Without this flag the panel could take the keyboard focus from the field while the user is
    // still typing.
    EXPECT_TRUE(panel.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_EQ(panel.height(), int(window->search().searchMenu().naturalHeight()));
    // The panel is a window of its own, so the field is converted to global coordinates before the
    // two are compared.
    const QRect field(window->search().searchField().mapToGlobal(QPoint(0, 0)),
                      window->search().searchField().size());
    // QRect::bottom() is the last row inside the rectangle. The 1 steps to the row below the field
    // and the 2 is the gap: a field in rows 100 to 121 puts the panel at 124.
    EXPECT_EQ(panel.geometry().top(), field.bottom() + 1 + 2);
    EXPECT_EQ(panel.geometry().left(), field.left());
    EXPECT_TRUE(overlay.searchActive());

    window->search().searchField().setText("no such setting anywhere");
    EXPECT_TRUE(window->search().searchResults().empty());
    // A search that finds nothing leaves the panel at the 29 points it has without rows.
    EXPECT_EQ(panel.height(), 29);
    // There is no row to hover now, so an entry of the index is made current and selected by hand.
    // Otherwise the checks after clear() would hold without anything having been reset.
    window->search().searchMenuHighlightedResult(window->search().searchIndex().front());
    window->search().searchIndex().front()->selected = true;
    window->search().searchField().clear();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(overlay.searchActive());
    EXPECT_EQ(overlay.targetDimming(), 0);
    EXPECT_FALSE(overlay.currentSearchResult());
    // The entries are shared with the index and outlive a search, so a selection left on one would
    // show again in the next suggestions.
    EXPECT_FALSE(window->search().searchIndex().front()->selected);
}

namespace {

// The event goes straight to the given widget, whichever has the focus, so the cases below can
// press Escape outside the search field.
void sendEscape(QWidget *widget) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

// Clicks the middle of the widget. For a table pass the viewport, because that is where Qt's item
// views receive the mouse.
void sendClick(QWidget *widget) {
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(widget, &release);
}

} // namespace

// Escape ends the search as the clear button does; a click anywhere but the field and the suggestions ends
// it keeping the text, which a click into the field shows again.
TEST_F(ChannelWindowSearchTest, EscapeOrAClickElsewhereEndsTheSuggestionsAndTheDimming) {
    AutomatorChannelWindowSearch &search = window->search();
    AutomatorSearchOverlay &overlay = search.searchOverlay();
    QLineEdit &field = search.searchField();
    // The panel and the dimming belong together, so a search counts as running only with both.
    const auto searching = [&] { return search.searchPanel().isVisible() && overlay.searchActive(); };
    struct Case {
        const char *how;
        std::function<void()> act;
        bool ends;
        QString textLeft;
    } cases[] = {
        {"Escape in the field", [&] { sendEscape(&field); }, true, ""},
        {"Escape in the tables", [&] { sendEscape(&window->channelTable()); }, true, ""},
        {"a click on the channel table", [&] { sendClick(window->channelTable().viewport()); }, true, "tracks"},
        {"a click on a settings page", [&] { sendClick(window->settingsTabs().currentWidget()); }, true, "tracks"},
        {"a click into the field", [&] { sendClick(&field); }, false, "tracks"},
        {"a click on the suggestions", [&] { sendClick(&search.searchMenu()); }, false, "tracks"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        // A case ended by a click leaves "tracks" in the field, and a QLineEdit reports no change
        // when it is given the text it already has. Clearing first makes the next setText start a
        // search.
        field.clear();
        field.setText("tracks");
        ASSERT_TRUE(searching());
        // Makes an entry current, so that the check for no current result after the action has
        // something to prove.
        search.searchMenuHighlightedResult(search.searchResults().front());
        c.act();
        EXPECT_EQ(field.text(), c.textLeft);
        if (!c.ends) {
            EXPECT_TRUE(searching());
            continue;
        }
        EXPECT_FALSE(search.searchPanel().isVisible());
        EXPECT_FALSE(overlay.searchActive());
        EXPECT_FALSE(overlay.currentSearchResult());
        // The search ends at once, but the dimming fades out, so its value is awaited.
        EXPECT_TRUE(runEventsUntil([&] { return overlay.dimming() == 0; }, 5));
    }
    // Ended by a click, the search comes back with a click into its field.
    field.setText("workflow");
    sendClick(window->channelTable().viewport());
    ASSERT_FALSE(searching());
    // The text "workflow" is still in the field, so the click alone has to search again; nothing
    // is typed.
    sendClick(&field);
    EXPECT_TRUE(searching());
    EXPECT_FALSE(search.searchResults().empty());
}

// The entry's helpPage and the page given to the viewer are counted differently: 10 in the index
// must arrive as 4.
TEST_F(ChannelWindowSearchTest, AnEntryWithPageTenStartsTheViewerAtPageFour) {
    zuv::test::TempFolder folder;
    const std::string viewer = folder.file("viewer"), asked = folder.file("asked");
    // The script writes one argument per line into a side file and then renames it. The awaited
    // file thus appears complete, and a path broken at a space would show as extra lines.
    ASSERT_TRUE(zuv::test::writeFile(viewer, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + asked + ".part'\nmv '" +
                                                 asked + ".part' '" + asked + "'\n"));
    chmod(viewer.c_str(), 0755);
    // The handbook the window finds beside its bundle.
    ASSERT_TRUE(std::filesystem::exists(AutomatorChannelWindowSearch::searchPDF().toStdString()));
    zuv::UserDefaults::standard().set(AutomatorChannelWindowSearch::HandbookViewerKey,
                                      zuv::Value(viewer + " -p %p %f"));
    auto entry = std::make_shared<AutomatorSearchResult>();
    entry->helpPage = 10;
    // Opens the panel, so that its being closed after searchPerform means something.
    window->search().searchField().setText("tracks");
    window->search().searchPerform(entry);
    EXPECT_FALSE(window->search().searchPanel().isVisible());
    // The viewer runs as a separate process, so its output is awaited through the event loop.
    ASSERT_TRUE(runEventsUntil([&] { return std::filesystem::exists(asked); }, 10));
    EXPECT_EQ(zuv::test::readFile(asked),
              "-p\n4\n" + AutomatorChannelWindowSearch::searchPDF().toStdString() + "\n");

    // A viewer that cannot be started is logged.
    const std::string log = folder.file("log");
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    zuv::systemlog::addOutput(fd, false);
    zuv::UserDefaults::standard().set(AutomatorChannelWindowSearch::HandbookViewerKey,
                                      zuv::Value(folder.file("missing") + " %f"));
    // The log is read without running the event loop again, so a failed start must be logged
    // before searchPerform returns.
    window->search().searchPerform(entry);
    // The output is removed before the descriptor is closed; the log would otherwise go on writing
    // to a closed descriptor, or to another file that was given the same number.
    zuv::systemlog::removeOutput(fd);
    ::close(fd);
    // The defaults are shared by the whole process, so the missing viewer must not stay set for
    // later tests.
    zuv::UserDefaults::standard().set(AutomatorChannelWindowSearch::HandbookViewerKey, zuv::Value(""));
    EXPECT_NE(zuv::test::readFile(log).find("Help script error: cannot start"), std::string::npos);
}

TEST_F(ChannelWindowSearchTest, TableColumnsAndSegmentsAreHighlightedAlone) {
    expertMode();
    AutomatorSearchOverlay &overlay = window->search().searchOverlay();
    // The channel table's port column with its header cell.
    AutomatorTable &table = window->channelTable();
    const int column = table.columnWithIdentifier("port");
    const QRectF port = overlay.highlightRect({"highlight2:port"});
    // The section position already allows for horizontal scrolling. It is mapped through the table
    // into the overlay's parent, the coordinates in which highlightRect answers.
    const QPoint header = table.horizontalHeader()->mapTo(&table, QPoint(table.horizontalHeader()->sectionViewportPosition(column), 0));
    const QPoint tableInOverlay = table.mapTo(overlay.parentWidget(), QPoint(0, 0));
    EXPECT_EQ(port, QRectF(tableInOverlay.x() + header.x(), tableInOverlay.y() + header.y(), table.columnWidth(column),
                           table.horizontalHeader()->height() + table.viewport()->height()));
    // An unknown column gives an empty rectangle and does not fall back to the whole table.
    EXPECT_TRUE(overlay.highlightRect({"highlight2:nosuchcolumn"}).isEmpty());
    // Segment 2 of the workflows' add control, once its tab is shown.
    ZUVGK2SegmentedControl &add = *window->workflowsTab().workflowsPanel().add;
    EXPECT_TRUE(overlay.highlightRect({"highlight25:2"}).isEmpty()) << "its tab is not shown";
    auto entry = std::make_shared<AutomatorSearchResult>();
    entry->tab = "highlight1:workflows";
    entry->highlights = {{"highlight25:2", true}};
    // Making the entry current switches to its tab, which is what allows the segment to be
    // measured below.
    overlay.setCurrentSearchResult(entry);
    EXPECT_EQ(currentTab(), "workflows");
    const QRectF segment = overlay.highlightRect({"highlight25:2"});
    const QRectF expected = add.rectForSegment(2, QRectF(add.rect())).translated(add.mapTo(overlay.parentWidget(), QPoint(0, 0)));
    EXPECT_EQ(segment, expected);
    EXPECT_NEAR(segment.width(), add.segment(2).width, 1);
    // An offset of more than 100 points from the control's left edge rules out that the whole
    // control or its first segment was measured.
    EXPECT_GT(segment.left(), QRectF(add.rect()).translated(add.mapTo(overlay.parentWidget(), QPoint(0, 0))).left() + 100);
    // The hole is around that segment only.
    const QPoint inside = segment.center().toPoint();
    EXPECT_EQ(qAlpha(overlay.image().pixel(inside)), 0);
    // One segment width to the left of the centre lies in the neighbouring segment, which must
    // stay fully dimmed.
    EXPECT_EQ(qAlpha(overlay.image().pixel(inside - QPoint(int(segment.width()), 0))), 255);
}

TEST_F(ChannelWindowSearchTest, AnEntryOnAHiddenTabSwitchesTheTabBeforeMeasuring) {
    expertMode();
    window->settingsTabs().setCurrentIndex(0);
    ASSERT_EQ(currentTab(), "tracks");
    AutomatorSearchOverlay &overlay = window->search().searchOverlay();
    const AutomatorSearchHighlight server{"highlight26", true};
    // A control on a tab that is not shown has no rectangle; this is why the tab has to be
    // switched before measuring.
    EXPECT_TRUE(overlay.highlightRect(server).isEmpty());
    auto entry = std::make_shared<AutomatorSearchResult>();
    entry->highlights = {server};
    overlay.setCurrentSearchResult(entry);
    EXPECT_EQ(currentTab(), "tracks") << "an entry without a tab switches nothing";
    const QWidget *box = window->workflowsTab().workflowsPanel().serverEnabled;
    entry->tab = "highlight1:workflows";
    // The same object is set a second time, now with a tab. The overlay must therefore apply a
    // result again even when the pointer has not changed.
    overlay.setCurrentSearchResult(entry);
    EXPECT_EQ(currentTab(), "workflows");
    const QRectF measured = overlay.highlightRect(server);
    ASSERT_FALSE(measured.isEmpty());
    EXPECT_EQ(measured, QRectF(box->rect()).translated(box->mapTo(overlay.parentWidget(), QPoint(0, 0))));
    EXPECT_EQ(qAlpha(overlay.image().pixel(measured.center().toPoint())), 0);
}

// Checks the shipped index against the real window in both directions, so renaming an outlet, a
// column or a tab without changing the index fails here.
TEST_F(ChannelWindowSearchTest, TheHelpIndexNamesOnlyOutletsAndTabsOfTheWindowAndCoversEveryTab) {
    // The index also describes expert tabs, so these must be shown before the list of identifiers
    // is taken.
    expertMode();
    AutomatorSearchOverlay &overlay = window->search().searchOverlay();
    const std::vector<QString> tabs = window->shownTabIdentifiers();
    ASSERT_EQ(tabs.size(), 9u);
    std::set<QString> covered;
    const auto &index = AutomatorChannelWindowSearch::searchIndex();
    // A lower bound, so that an index read short cannot pass through a nearly empty loop.
    ASSERT_GT(index.size(), 20u);
    for (const auto &result : index) {
        SCOPED_TRACE(result->subtitle.toStdString());
        EXPECT_FALSE(result->title.isEmpty());
        EXPECT_GE(result->helpPage, 13u) << "a page after the leading ones";
        if (!result->tab.isEmpty()) {
            // A tab is written as outlet and page identifier: "highlight1:tracks" means the page
            // "tracks" of the tab widget registered as highlight1.
            EXPECT_TRUE(qobject_cast<QTabWidget *>(overlay.valueForKey(result->tab.section(':', 0, 0))));
            const QString identifier = result->tab.section(':', 1);
            EXPECT_NE(std::find(tabs.begin(), tabs.end(), identifier), tabs.end()) << identifier.toStdString();
            covered.insert(identifier);
        }
        EXPECT_FALSE(result->highlights.empty());
        for (const AutomatorSearchHighlight &highlight : result->highlights) {
            SCOPED_TRACE(highlight.name.toStdString());
            QWidget *widget = overlay.valueForKey(highlight.name.section(':', 0, 0));
            ASSERT_TRUE(widget);
            // A name without a colon stands for the whole control and has no second part to check.
            if (!highlight.name.contains(':')) continue;
            // What follows the colon depends on the control: a column identifier for a table, a
            // segment number counted from 0 for a segmented control.
            const QString extra = highlight.name.section(':', 1);
            if (auto *table = qobject_cast<AutomatorTable *>(widget))
                EXPECT_GE(table->columnWithIdentifier(extra), 0);
            else if (auto *segmented = qobject_cast<ZUVGK2SegmentedControl *>(widget))
                EXPECT_LT(extra.toInt(), segmented->segmentCount());
            else
                ADD_FAILURE() << "an extra part on a control without columns or segments";
        }
        // Shown, every highlight of the entry is measured in its tab.
        overlay.setCurrentSearchResult(result);
        // An entry without a tab switches nothing, so its highlights must be measurable with
        // whatever tab the entry before it left open.
        for (const AutomatorSearchHighlight &highlight : result->highlights)
            EXPECT_FALSE(overlay.highlightRect(highlight).isEmpty()) << highlight.name.toStdString();
    }
    // The loop has shown that each named tab exists; equality adds that no shown tab lacks an
    // entry.
    EXPECT_EQ(covered, std::set<QString>(tabs.begin(), tabs.end()));
}
