// What the timeline view tests share: a skin of plain, distinct colours, a
// timeline subclass that draws the plays of track "v0" as node areas and
// counts its redraws, and a window controller that records the heights asked for.
#pragma once

#include "views/ProjectTimelineHorizontalView.h"
#include "guikit/ZUVGUIResources.h"
#include "platform/base/ZUVXMLDocument.h"

#include <QDropEvent>
#include <QImage>

#include <memory>
#include <string>
#include <vector>

namespace timelinetest {

inline std::string color(const char *name, const char *rgb) {
    return std::string("<Color name=\"") + name + "\"><RGB>" + rgb + "</RGB><Alpha>100</Alpha></Color>";
}

// Ruler ground dark blue, track ground grey, normal ticks green, midnight
// magenta; schedule indicator red, playout indicator cyan.
inline ZUVGUIResources &testSkin() {
    static ZUVGUIResources skin(
        zuv::parseXML("<ZUVGUI><Colors>" + color("Background1", "000040") + color("Background5", "808080") +
                      color("Text1", "FF00FF") + color("Text3", "00FF00") + color("CurrentTime", "FF0000") +
                      color("OnAirText", "00FFFF") + color("GapUnderText", "FFFF00") +
                      color("DropHighlight", "3C8CF0") + color("TimelineStopframe", "FF8000") +
                      color("TimelineStopframeChannel", "0000FF") +
                      "</Colors><Numbers><Number name=\"standardtext\">11</Number></Numbers></ZUVGUI>"),
        nullptr);
    return skin;
}

struct RecordingWindowController : ProjectTimelineWindowController {
    std::vector<double> heights;
    void setTimelineHeight(double height) override { heights.push_back(height); }
};

class TestTimeline : public ProjectTimelineHorizontalView {
  public:
    int redraws = 0;
    bool editing = false;
    std::vector<ZUVProjectNode::Ptr> doubleClicked;
    int performed = 0;

    void drawTimelineInRect(QPainter &, const ProjectTimelineRect &rect) override {
        mouseAreas().clear();
        ZUVProjectNode::Ptr track = videoTrack();
        if (!track) return;
        const std::string v0 = "v0";
        for (const auto &play : track->childNodes()) {
            const double from = timecodeToScreenPosition(*play->startTime(), true, true);
            const double to = timecodeToScreenPosition(*play->endTime(), true, true) - 1;
            mouseAreas().push_back(ProjectTimelineArea::projectTimelineAreaOfType(
                ProjectTimelineArea::Node, rectForTrack(&v0, from, to, rect), play, nullptr));
        }
    }
    bool editingAllowed() const override { return editing; }
    void doubleClickedNode(const ZUVProjectNode::Ptr &node) override { doubleClicked.push_back(node); }
    // Qt hands drop events only to a drag in progress: tests call the handler.
    void drop(QDropEvent *event) { dropEvent(event); }
    bool performDragOperation(const QMimeData *data) override {
        ++performed;
        return ProjectTimelineHorizontalView::performDragOperation(data);
    }

    // The first playlist's video track of the first day, if the mirror has one.
    ZUVProjectNode::Ptr videoTrack() const {
        if (!project()) return nullptr;
        for (const auto &day : project()->childNodes())
            for (const auto &list : day->childNodes())
                for (const auto &track : list->childNodes())
                    if (track->type() == ZUVProjectNodeTypeTrack &&
                        track->classType() == ZUVProjectNodeClassVideoTrack)
                        return track;
        return nullptr;
    }

    // Paints the view and answers the picture.
    QImage picture() {
        QImage image(size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        render(&image);
        return image;
    }

  protected:
    void setNeedsDisplay() override {
        ++redraws;
        ProjectTimelineHorizontalView::setNeedsDisplay();
    }
};

} // namespace timelinetest
