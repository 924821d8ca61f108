/*
 * Computes where an inspector's groups, headers and rows go, from plain numbers and without any
 * stored state. The height and the tiling walk the groups with the same steps, so a change to one
 * must be made in the other or the content no longer fits the height. A new row is placed by
 * finding the lowest existing one and passing its y on.
 */
#include "platform/gui/ZUVInspectorLayout.h"

#include <algorithm>
#include <cmath>

namespace zuv::gui {

InspectorRect integralRect(const InspectorRect &rect) {
    if (rect.width <= 0 || rect.height <= 0) return {};
    const double left = std::floor(rect.x), top = std::floor(rect.y);
    // Both edges move outwards before the width is taken: x 0.5 and width 10 give left 0 and right
    // 11, so width 11.
    return {left, top, std::ceil(rect.x + rect.width) - left, std::ceil(rect.y + rect.height) - top};
}

double InspectorLayout::heightToFit(const std::vector<InspectorGroupGeometry> &groups) {
    double height = 0;
    bool first = true;
    for (const InspectorGroupGeometry &group : groups) {
        if (!group.visible) continue;
        // An expanded group 100 high takes 30 + 100 + 30, and a collapsed one after it 1 + 20,
        // which makes 181.
        height += headerHeight(group.collapsed) + (first ? 0 : GroupGap);
        if (!group.collapsed) height += group.height + SpaceAfterContent;
        first = false;
    }
    return height;
}

std::vector<InspectorRect> InspectorLayout::tile(const std::vector<InspectorGroupGeometry> &groups, double width) {
    std::vector<InspectorRect> frames(groups.size());
    double y = 0;
    bool first = true;
    for (size_t i = 0; i < groups.size(); ++i) {
        const InspectorGroupGeometry &group = groups[i];
        if (!group.visible) continue;
        y += headerHeight(group.collapsed) + (first ? 0 : GroupGap);
        // A collapsed group's frame keeps its full height though y does not move past it, so it
        // overlaps what follows. The index matches the input, hidden groups included.
        frames[i] = {0, y, width, group.height};
        if (!group.collapsed) y += group.height + SpaceAfterContent;
        first = false;
    }
    return frames;
}

InspectorRect InspectorLayout::clickableHeader(const InspectorRect &content, bool collapsed) {
    return {content.x, headerTop(content, collapsed), content.width, ClickableHeaderHeight};
}

InspectorRect InspectorLayout::titleRect(const InspectorRect &content, bool collapsed) {
    return {content.x + RowInset, headerTop(content, collapsed) - 1, content.width - RowInset, ClickableHeaderHeight};
}

InspectorRect InspectorLayout::rightTitleRect(const InspectorRect &content, bool collapsed) {
    return {content.x + RowInset, headerTop(content, collapsed) - 1, content.width - 2 * RowInset, ClickableHeaderHeight};
}

double InspectorLayout::controlColumnWidth(double inspectorWidth) {
    // An inspector 300 wide has rows of 260 and a column of about 142; the cap of 165 takes over
    // at rows of about 302.
    return std::min(ControlColumnMaxWidth, rowWidth(inspectorWidth) * ControlColumnFraction);
}

double InspectorLayout::positionOfLastControl(double groupHeight, const std::vector<double> &rowYs) {
    double lowest = groupHeight + SpaceBelowLastRow;
    for (double y : rowYs) lowest = std::min(lowest, y);
    return lowest;
}

InspectorLayout::Row InspectorLayout::nextRow(double positionOfLastControl, double inspectorWidth, double h) {
    // In an empty group 100 high the last position is 102, so a row of height 20 gets y 79 and
    // ends at 99, 1 below the top.
    const double y = nextRowY(positionOfLastControl, h);
    const double width = rowWidth(inspectorWidth);
    const double column = controlColumnWidth(inspectorWidth);
    Row row;
    row.control = {RowInset + width - column, y, column, h};
    row.label = {RowInset, y, width - column, LabelHeight};
    return row;
}

InspectorLayout::Horizontal InspectorLayout::resizedRowView(double x, double width, double oldGroupWidth,
                                                           double newGroupWidth) {
    // A label is known only by its x being exactly RowInset. It is sized against the full 165
    // column: a new width of 300 gives 95. Another view at x 135 in a group of 300 moves to 235
    // when the group grows to 400.
    if (x == RowInset) return {x, newGroupWidth - (2 * RowInset + ControlColumnMaxWidth)};
    return {newGroupWidth - (oldGroupWidth - x), width};
}

} // namespace zuv::gui
