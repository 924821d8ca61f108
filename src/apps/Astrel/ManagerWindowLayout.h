// The main window's layout pass, free of any toolkit: from the window's
// content size and the state of its docks, the frames of the library and
// inspector docks, the status bar, the timeline, the workbench, the preview
// area's title view with its two panes, and the control bar's status area.
//
// Frames are in bottom-up coordinates (origin at the content's bottom left,
// y growing upward); the panes' frames are inside the title view and the
// status area's inside the status bar's centre part. The window flips them
// once into its own top-down coordinates (flipped()).
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace astrel {

struct Frame {
    double x = 0, y = 0, width = 0, height = 0;
    double top() const { return y + height; }
    bool operator==(const Frame &) const = default;
};

// The same frame in top-down coordinates inside a container of that height.
Frame flipped(const Frame &frame, double containerHeight);

struct LayoutInput {
    double contentWidth = 0, contentHeight = 0;
    // Dock statuses: 0 docked and shown, 1 docked and hidden, 2 and 3 undocked.
    int libraryStatus = 0, inspectorStatus = 0, previewStatus = 0, liveStatus = 0;
    bool timelineHidden = false;
    double timelineHeight = 0;
    // The live pane on the left of the preview area.
    bool liveLeft = false;
    double controlBarWidth = 0, controlBarHeight = 0;
};

struct Layout {
    static constexpr double kDockWidth = 355, kDockGap = 9, kStatusBarHeight = 34, kPaneMargin = 20,
                            kTitleHeight = 41, kAreaGap = 9, kControlBarY = 2;

    std::optional<Frame> library, inspector;
    Frame statusBar;
    // The centre column.
    Frame centre;
    std::optional<Frame> timeline;
    Frame workbench;
    // The preview area: absent when neither the preview nor the live pane is docked and shown.
    std::optional<Frame> titleView;
    std::optional<Frame> previewPane, livePane;
    // Pane width and height, area height (all 0 without the area).
    double paneWidth = 0, paneHeight = 0, areaHeight = 0;
    Frame controlBar;
};

Layout layoutMainWindow(const LayoutInput &input);

// The title view's left and right labels for the panes shown; none when neither is shown.
std::optional<std::pair<std::string, std::string>> controlTitles(bool previewShown, bool liveShown, bool liveLeft);

} // namespace astrel
