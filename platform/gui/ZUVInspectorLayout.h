// The geometry of an inspector: a top-down stack of collapsible groups, each
// a header bar above its content area, and the rows of a group's content.
// Toolkit-free, so that both widget kits' inspectors use it.
//
// Inspector coordinates run top-down. Rows are measured the other way, in a
// group's own bottom-up coordinates (y from the content area's bottom edge),
// and converted with `flipped` where a toolkit runs top-down.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstddef>
#include <vector>

namespace zuv::gui {

struct InspectorRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool contains(double px, double py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    bool operator==(const InspectorRect &) const = default;
};

// The smallest rect of whole points that holds the rect.
ZUV_EXPORT InspectorRect integralRect(const InspectorRect &rect);

struct InspectorGroupGeometry {
    bool visible = true;
    bool collapsed = false;
    double height = 0; // the content area's
};

class ZUV_EXPORT InspectorLayout {
  public:
    static constexpr double ExpandedHeaderHeight = 30;
    static constexpr double CollapsedHeaderHeight = 20;
    static constexpr double GroupGap = 1;
    static constexpr double SpaceAfterContent = 30;
    static constexpr double ClickableHeaderHeight = 20;
    static constexpr double RowInset = 20;
    static constexpr double ControlColumnMaxWidth = 165;
    static constexpr double ControlColumnFraction = 0.5467;
    static constexpr double LabelHeight = 17;
    static constexpr double RowGap = 3;
    static constexpr double FirstRowTop = 1;
    static constexpr double SpaceBelowLastRow = 2;
    static constexpr double InitialGroupHeight = 100;

    static double headerHeight(bool collapsed) { return collapsed ? CollapsedHeaderHeight : ExpandedHeaderHeight; }

    // The inspector's height: every visible group's header, the gaps between
    // them, and each expanded group's content and the space after it.
    static double heightToFit(const std::vector<InspectorGroupGeometry> &groups);
    // The content-area frame of every group in an inspector of the width
    // (invisible groups keep an empty frame and take no room).
    static std::vector<InspectorRect> tile(const std::vector<InspectorGroupGeometry> &groups, double width);

    // The header bar above a content frame, and the part of it a click toggles.
    static double headerTop(const InspectorRect &content, bool collapsed) { return content.y - headerHeight(collapsed); }
    static InspectorRect clickableHeader(const InspectorRect &content, bool collapsed);
    static InspectorRect titleRect(const InspectorRect &content, bool collapsed);
    static InspectorRect rightTitleRect(const InspectorRect &content, bool collapsed);
    // The disclosure arrow's top-left corner.
    static double arrowX(const InspectorRect &content) { return content.x + 7; }
    static double arrowY(const InspectorRect &content, bool collapsed) { return headerTop(content, collapsed) + 7; }
    // Where the separator above a header runs (every visible group but the first has one).
    static double separatorY(const InspectorRect &content, bool collapsed) { return headerTop(content, collapsed) - 0.5; }

    // Rows, in a group's bottom-up coordinates.
    static double rowWidth(double inspectorWidth) { return inspectorWidth - 2 * RowInset; }
    static double controlColumnWidth(double inspectorWidth);
    // The lowest row's y: the smallest y of the rows shown, starting from
    // the group's height plus 2 (an empty group answers that).
    static double positionOfLastControl(double groupHeight, const std::vector<double> &rowYs);
    // The y of a new row of height h below the lowest one.
    static double nextRowY(double positionOfLastControl, double h) { return positionOfLastControl - (RowGap + h); }
    // The group height that keeps `spaceBelow` points (2 unless a kit says
    // otherwise) below the lowest row.
    static double heightToFitControls(double groupHeight, double positionOfLastControl,
                                      double spaceBelow = SpaceBelowLastRow) {
        return groupHeight - positionOfLastControl + spaceBelow;
    }

    // A new row of height h below the lowest one: the label at the left,
    // 17 high at the row's bottom, and the control column at the right.
    struct Row {
        InspectorRect label;   // not yet integral
        InspectorRect control; // not yet integral
    };
    static Row nextRow(double positionOfLastControl, double inspectorWidth, double h);

    // Where a row's view goes when a group that is not laid out by its
    // owner changes width: a label (at the row inset) spans the row less the
    // control column, any other view keeps its distance from the right edge.
    struct Horizontal {
        double x, width;
    };
    static Horizontal resizedRowView(double x, double width, double oldGroupWidth, double newGroupWidth);
};

} // namespace zuv::gui
