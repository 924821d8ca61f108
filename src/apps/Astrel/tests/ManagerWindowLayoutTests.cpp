// The main window's layout pass over a table of window states.
#include "apps/Astrel/ManagerWindowLayout.h"

#include <gtest/gtest.h>

using astrel::Frame;
using astrel::Layout;
using astrel::LayoutInput;

namespace {

// Statuses, timelineHidden and liveLeft stay at LayoutInput's defaults; BothDocksAndBothPanes
// counts on those meaning both docks, both panes and a visible timeline.
LayoutInput window1920() {
    LayoutInput input;
    input.contentWidth = 1920;
    input.contentHeight = 1000;
    input.timelineHeight = 120;
    input.controlBarWidth = 381;
    input.controlBarHeight = 22;
    return input;
}

} // namespace

TEST(ManagerWindowLayout, BothDocksAndBothPanes) {
    const Layout layout = astrel::layoutMainWindow(window1920());
    // The docks leave 1920 - 2 * 355 = 1210, and a 9 wide gap on either side of the centre leaves
    // 1192.
    EXPECT_EQ(layout.centre.width, 1192);
    // (1192 - 60) / 2 = 566: two panes share the centre after three margins of 20. The height is
    // 566 * 9 / 16 = 318.375, cut to 318.
    EXPECT_EQ(layout.paneWidth, 566);
    EXPECT_EQ(layout.paneHeight, 318);
    // The area is 61 higher than its panes: 318 + 61 = 379.
    EXPECT_EQ(layout.areaHeight, 379);
    EXPECT_EQ(layout.library, (Frame{0, 0, 355, 1000}));
    EXPECT_EQ(layout.inspector, (Frame{1565, 0, 355, 1000}));
    // Frames count y from the bottom of the content, so the status bar lies at 0 and the title
    // view, at the top, has the large y. The bar spans the full 1210 between the docks, without
    // the gaps.
    EXPECT_EQ(layout.statusBar, (Frame{355, 0, 1210, 34}));
    EXPECT_EQ(layout.centre, (Frame{364, 34, 1192, 966}));
    EXPECT_EQ(layout.titleView, (Frame{364, 1000 - 379, 1192, 379}));
    EXPECT_EQ(layout.timeline, (Frame{364, 1000 - 379 - 9 - 120, 1192, 120}));
    // The workbench takes what is left: its top, 34 + 458 = 492, meets the timeline's lower edge
    // with no gap.
    EXPECT_EQ(layout.workbench, (Frame{364, 34, 1192, 1000 - 379 - 9 - 120 - 34}));
    // The preview on the left without liveLeft.
    EXPECT_EQ(layout.previewPane, (Frame{20, 20, 566, 318}));
    // Panes and control bar are placed relative to the title view, not the window: x is 606 here,
    // without the centre's 364.
    EXPECT_EQ(layout.livePane, (Frame{1192 - 20 - 566, 20, 566, 318}));
    // Centred: (1192 - 381) / 2 = 405.5, rounded up to 406.
    EXPECT_EQ(layout.controlBar, (Frame{406, 2, 381, 22}));
}

TEST(ManagerWindowLayout, TableOfStates) {
    struct Case {
        const char *what;
        // 0 means docked; 1, 2 and 3 all have to take the part out of the layout alike.
        int library, inspector, preview, live;
        bool timelineHidden, liveLeft;
        // An empty optional expects the part to have no frame at all, not an empty one.
        std::optional<Frame> previewPane, livePane, titleView, timeline;
        Frame workbench;
    };
    // A lone pane keeps the two-pane width and is centred: (1192 - 566) / 2 = 313. With both panes
    // gone the title view and its 9 gap go too, so the timeline starts at 1000 - 120 = 880.
    const Case cases[] = {
        {"live only, centred", 0, 0, 1, 0, false, false, std::nullopt, Frame{313, 20, 566, 318},
         Frame{364, 621, 1192, 379}, Frame{364, 492, 1192, 120}, Frame{364, 34, 1192, 458}},
        {"preview only, centred", 0, 0, 0, 3, false, false, Frame{313, 20, 566, 318}, std::nullopt,
         Frame{364, 621, 1192, 379}, Frame{364, 492, 1192, 120}, Frame{364, 34, 1192, 458}},
        {"live on the left", 0, 0, 0, 0, true, true, Frame{606, 20, 566, 318}, Frame{20, 20, 566, 318},
         Frame{364, 621, 1192, 379}, std::nullopt, Frame{364, 34, 1192, 578}},
        {"both panes undocked: the timeline at the top", 0, 0, 2, 2, false, false, std::nullopt, std::nullopt,
         std::nullopt, Frame{364, 880, 1192, 120}, Frame{364, 34, 1192, 846}},
        {"both panes undocked, no timeline: the workbench at the top", 0, 0, 3, 1, true, false, std::nullopt,
         std::nullopt, std::nullopt, std::nullopt, Frame{364, 34, 1192, 966}},
        // No docks: the whole width, pane width floor((1920 - 60) / 2) = 930, height floor(930 * 9 / 16) = 523.
        {"no library, no inspector", 2, 1, 0, 1, true, false, Frame{495, 20, 930, 523}, std::nullopt,
         Frame{0, 1000 - 584, 1920, 584}, std::nullopt, Frame{0, 34, 1920, 1000 - 584 - 9 - 34}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh input for each case, so no state carries over from the previous row.
        LayoutInput input = window1920();
        input.libraryStatus = c.library;
        input.inspectorStatus = c.inspector;
        input.previewStatus = c.preview;
        input.liveStatus = c.live;
        input.timelineHidden = c.timelineHidden;
        input.liveLeft = c.liveLeft;
        const Layout layout = astrel::layoutMainWindow(input);
        EXPECT_EQ(layout.previewPane, c.previewPane);
        EXPECT_EQ(layout.livePane, c.livePane);
        EXPECT_EQ(layout.titleView, c.titleView);
        EXPECT_EQ(layout.timeline, c.timeline);
        EXPECT_EQ(layout.workbench, c.workbench);
        EXPECT_EQ(layout.library.has_value(), c.library == 0);
        EXPECT_EQ(layout.inspector.has_value(), c.inspector == 0);
    }
}

TEST(ManagerWindowLayout, ControlTitles) {
    using Titles = std::pair<std::string, std::string>;
    // The arguments are preview shown, live shown and live on the left. With one pane its title
    // comes first whatever the third says.
    EXPECT_EQ(astrel::controlTitles(false, true, false), (Titles{"On Air", ""}));
    EXPECT_EQ(astrel::controlTitles(true, false, true), (Titles{"Preview", ""}));
    EXPECT_EQ(astrel::controlTitles(true, true, true), (Titles{"On Air", "Preview"}));
    EXPECT_EQ(astrel::controlTitles(true, true, false), (Titles{"Preview", "On Air"}));
    // No pane gives no titles at all, as distinct from a pair of empty strings.
    EXPECT_EQ(astrel::controlTitles(false, false, true), std::nullopt);
}

TEST(ManagerWindowLayout, FlippedOnceIntoTopDown) {
    // The title view at the top of a 1000 high content starts at y 0 top-down.
    EXPECT_EQ(astrel::flipped(Frame{364, 621, 1192, 379}, 1000), (Frame{364, 0, 1192, 379}));
    // The height passed is that of the enclosing area, here the title view's: 379 - 20 - 318 = 41.
    EXPECT_EQ(astrel::flipped(Frame{20, 20, 566, 318}, 379), (Frame{20, 41, 566, 318}));
}
