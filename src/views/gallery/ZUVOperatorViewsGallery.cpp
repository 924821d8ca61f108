// The operator views' gallery: "-page timeline" shows the track view with
// its zoom slider over a channel's five tracks and a playlist of clips,
// graphics, an event and audio, scrolled a little ahead of the playout (both
// indicators and the shaded past), with stop-frame markers and a tool tip.
// "-page inspector" shows the inspector of one selected clip in a pane of the
// main window's inspector width: title, page tabs, its groups of rows (the
// red label colour in the colour well, the fade sliders) and the status
// button. "-screenshot <file>" writes the page's picture and ends.
#include "views/InspectorController.h"
#include "views/PlayoutPreviewView.h"
#include "views/ProjectTimelineHorizontalView.h"
#include "guikit/ZUVColorWell.h"
#include "platform/gui/ZUVGallery.h"
#include "guikit/ZUVInspectorView.h"
#include "guikit/ZUVTitleView.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectDay.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectTrack.h"
#include "guikit/ZUVSlider.h"

#include <QPainter>
#include <QScrollArea>

namespace {

using TC = ZUVProjectTimecode;

// Puts a time of day on one fixed calendar day. The playout time, the schedule time and the plays
// all go through here, so they can be compared and placed on the same axis.
TC at(const char *time) {
    TC t = TC::withString(time);
    TC date;
    date.takeCalendarDataValues({2026, 12, 16, 0, 0, 0});
    t.takeDateValues(date);
    return t;
}

// A timeline that draws every play of the first playlist in its track's row
// and the playlist itself in the container row.
class GalleryTimeline : public ProjectTimelineHorizontalView {
  public:
    void drawTimelineInRect(QPainter &painter, const ProjectTimelineRect &rect) override {
        // drawPlay adds an area for the plays it draws, so the list starts empty on each pass;
        // otherwise repaints would pile up stale rectangles.
        mouseAreas().clear();
        zuv::gui::TextAttributes text;
        text.font = rulerFont();
        text.color = resources().colors().text1();
        text.lineBreak = zuv::gui::LineBreak::TruncatingTail;
        for (const auto &day : project()->childNodes())
            for (const auto &list : day->childNodes()) {
                // rectForTrack takes the identifier by pointer, so it needs a named string that
                // lives through the call.
                const std::string c = "c";
                const ProjectTimelineRect row =
                    rectForTrack(&c, timecodeToScreenPosition(*list->startTime(), true, true),
                                 timecodeToScreenPosition(*list->endTime(), true, true) - 1, rect);
                painter.fillRect(toQt(row).adjusted(0, 2, 0, -2),
                                 resources().colorWithName("DefaultContainerColor"));
                zuv::gui::drawVerticallyCenteredInRect(painter,
                                                       QString::fromStdString(list->name().value_or("")),
                                                       toQt(row).adjusted(6, 0, -6, 0), text);
                for (const auto &node : list->childNodes()) {
                    auto track = std::dynamic_pointer_cast<ZUVProjectTrack>(node);
                    // A playlist's children are plain nodes; those that are not tracks have no row
                    // and are passed over.
                    if (!track) continue;
                    for (const auto &play : track->childNodes())
                        drawPlay(painter, *track, play, rect, text);
                }
            }
        const std::string v0 = "v0";
        // Only the row of v0 matters here, so the rectangle runs from the left edge to the right
        // edge and not over a play's time.
        const ProjectTimelineRect videoRow = rectForTrack(&v0, 0, rect.right(), rect);
        // The markers come after the plays so that they lie on top. This one has no length and
        // sits where Opener meets Interview; the next carries three seconds and sits at
        // Interview's end, 10:00:20 plus 20 seconds.
        drawStopFrameAtTime(painter, at("10:00:20:00"), nullptr, videoRow, 0, false);
        const TC delta = TC::withString("00:00:03:00");
        drawStopFrameAtTime(painter, at("10:00:40:00"), &delta, videoRow, 0, true);
        // Drawn last, over everything else, at the rectangle that drawPlay set earlier in this
        // same pass.
        drawTooltip(painter);
    }

  private:
    void drawPlay(QPainter &painter, const ZUVProjectTrack &track, const ZUVProjectNode::Ptr &play,
                  const ProjectTimelineRect &rect, const zuv::gui::TextAttributes &text) {
        const std::string &id = track.identifier();
        // The right edge stops one short of the end position. Opener ends at 10:00:20, exactly
        // where Interview starts in the same row, and this leaves a gap between the two.
        const ProjectTimelineRect r =
            rectForTrack(&id, timecodeToScreenPosition(*play->startTime(), true, true),
                         timecodeToScreenPosition(*play->endTime(), true, true) - 1, rect);
        // A play without a rectangle gets no picture, no name, no mouse area and no tool tip
        // position.
        if (r.isZero()) return;
        const bool selected = project()->isInspectedNode(play);
        // The inspected play uses the selected bitmap in place of its track's. If there is no
        // bitmap, the name and the mouse area still follow.
        if (auto bitmap = selected ? timelineSelectedBitmap_ : bitmapForTrack(id))
            bitmap->drawInContext(painter, toQt(r));
        zuv::gui::drawVerticallyCenteredInRect(painter, QString::fromStdString(play->name().value_or("")),
                                               toQt(r).adjusted(6, 0, -6, 0), text);
        mouseAreas().push_back(
            ProjectTimelineArea::projectTimelineAreaOfType(ProjectTimelineArea::Node, r, play, nullptr));
        // The tool tip hangs directly below this play. It is placed again on each draw, so it
        // follows the play when the timeline scrolls or zooms.
        if (play->name() == std::optional<std::string>("Lower third"))
            setTooltipRect({r.x, r.y + r.height, 160, 24});
    }
};

class TimelinePage : public QWidget, public ProjectTimelineWindowController {
  public:
    TimelinePage() {
        setFixedSize(1000, 240);
        // The frame rate is set before any timecode is made here; schedule() counts 25 frames to
        // the second and relies on it.
        TC::fps25();
        // The project is filled through its receiving method, with no client behind it: first the
        // format, then the tracks, then the day as XML.
        project_->networkClientReceivedString(nullptr, "retRequestFormat HD 1080i25");
        auto track = [](const char *id) {
            return std::string("<track><identifier>") + id + "</identifier><name>" + id +
                   "</name><visible>1</visible></track>";
        };
        // The channel announces its tracks last to first.
        project_->networkClientReceivedString(nullptr, "<retRequestTracks>" + track("a0") + track("e0") +
                                                           track("g1") + track("g0") + track("v0") +
                                                           "</retRequestTracks>");
        project_->networkClientReceivedString(nullptr, "<retRequestNode>" + schedule() + "</retRequestNode>");
        // schedule() stored the uid while it built the XML, so this lookup has to follow it. The
        // node is fetched from the project because the objects built there reached it only as
        // text.
        lowerThird_ = project_->findNodeWithId(lowerThirdUid_);
        // Playout stands at 10:00:10, inside Opener, and the schedule time below at 10:00:25, so
        // the view is 15 seconds ahead of it.
        project_->playoutTime()->takeValues(at("10:00:10:00"));
        // Added to the flags already there, so the ones the project holds are kept.
        project_->setFlags(project_->flags() | ZUVProjectClientFlagLive);
        project_->setScheduleTime(at("10:00:25:00"), true); // the user scrolled ahead

        slider_ = new ZUVSlider(this);
        slider_->setGeometry(20, 12, 240, 20);
        slider_->setMinValue(1);
        slider_->setMaxValue(4000);
        slider_->setDoubleValue(1500);
        timeline_ = new GalleryTimeline;
        timeline_->setParent(this);
        timeline_->setGeometry(0, 44, 1000, 192);
        timeline_->setProject(project_);
        // The page serves as window controller, and setTimelineHeight uses timeline_ without a
        // test; this call therefore comes after timeline_ is assigned.
        timeline_->setWindowController(this);
        timeline_->setSlider(slider_);
        timeline_->setHasScroller(true);
        timeline_->awakeFromNib();
        timeline_->recalculateHeight();
        // Makes isInspectedNode true for the lower third, which drawPlay then draws as selected;
        // the same node is given to the tool tip.
        project_->setInspectedNodes({lowerThird_});
        timeline_->setTooltipNode(lowerThird_);
    }

    // Only the height changes; the width stays as it was set in the constructor.
    void setTimelineHeight(double height) override { timeline_->resize(timeline_->width(), int(height)); }

  private:
    // Builds day, playlist, tracks and plays as objects and returns them as XML. The objects go
    // away on return; what remains besides the text is lowerThirdUid_.
    std::string schedule() {
        auto day = ZUVProjectDay::dayForDate(at("00:00:00:00"));
        auto list = ZUVProjectContainer::create();
        list->setName("Morning news");
        // The list runs from 09:59:30 to 10:01:30 and so encloses its plays: the earliest, Logo,
        // starts at 09:59:40 and ends last, at 10:01:00.
        list->startTime()->takeValues(at("09:59:30:00"));
        list->duration()->takeValues(TC::withString("00:02:00:00"));
        day->insertChildNode(list);
        auto add = [&](const ZUVProjectNode::Ptr &track, const char *name, ZUVProjectResourceType type,
                       const char *start, int seconds) {
            auto play = ZUVProjectPlay::create();
            play->setName(name);
            // The file name ends in .mov for every play; what kind of resource it is comes from
            // the type argument alone.
            play->setResource(std::string(name) + ".mov", type);
            play->startTime()->takeValues(at(start));
            // Seconds become frames at 25 to the second: Opener's 30 seconds are 750 frames.
            play->duration()->takeValues(TC::withFrames(uint32_t(seconds) * 25));
            track->insertChildNode(play);
            return play;
        };
        auto v0 = ZUVProjectVideoTrack::create("v0");
        auto g0 = ZUVProjectGraphicTrack::create("g0");
        auto g1 = ZUVProjectGraphicTrack::create("g1");
        auto e0 = ZUVProjectGraphicTrack::create("e0");
        auto a0 = ZUVProjectGraphicTrack::create("a0");
        // The tracks are of two classes, so each is converted to the common node pointer; the list
        // in braces needs a single element type.
        for (const auto &track : {ZUVProjectNode::Ptr(v0), ZUVProjectNode::Ptr(g0), ZUVProjectNode::Ptr(g1),
                                  ZUVProjectNode::Ptr(e0), ZUVProjectNode::Ptr(a0)})
            list->insertChildNode(track);
        add(v0, "Opener", ZUVProjectResourceMovie, "09:59:50:00", 30);
        add(v0, "Interview", ZUVProjectResourceMovie, "10:00:20:00", 20);
        add(g0, "Logo", ZUVProjectResourceComposition, "09:59:40:00", 80);
        add(e0, "Router", ZUVProjectResourceEventScript, "10:00:05:00", 4);
        add(a0, "Music bed", ZUVProjectResourceAudio, "09:59:55:00", 45);
        // The only play whose uid is kept, for the constructor to find it again in the project.
        lowerThirdUid_ = add(g1, "Lower third", ZUVProjectResourceImage, "10:00:30:00", 10)->uid();
        return day->encodeToXML()->XMLString();
    }

    ZUVProjectClient::Ptr project_ = ZUVProjectClient::create();
    std::string lowerThirdUid_;
    ZUVProjectNode::Ptr lowerThird_;
    // Both widgets are children of the page, which deletes them as their Qt parent; these pointers
    // do not own them.
    ZUVSlider *slider_ = nullptr;
    GalleryTimeline *timeline_ = nullptr;
};

// The local playout preview at the main window's pane size: a movie's strip
// over the chessboard with the marked range, the indicator at the in point
// and the pop-up with its timecode.
class PlayoutPreviewPage : public QWidget {
  public:
    PlayoutPreviewPage() {
        TC::fps25();
        resize(606, 358);
        auto *preview = new PlayoutPreviewView(this);
        // Leaves a margin of 20 on all sides: 606 less 40 is 566, and 358 less 40 is 318.
        preview->setGeometry(20, 20, 566, 318);
        auto node = ZUVProjectPlay::create();
        node->setName("Opener");
        node->setStoredResource(std::string("Opener.mov"), ZUVProjectResourceMovie);
        const auto timecode = [&](const char *key, uint32_t frames, uint32_t flags) {
            node->setAttribute(ZUVProjectAttribute::timecodeAttribute(TC::timecodeWithFrames(frames), flags), key);
        };
        // At 25 frames a second the movie is 30 seconds long, with the in point at 6 and the out
        // point at 24 seconds, so 18 seconds are marked.
        timecode(zuvNodeNaturalDurationKey, 750, 1);
        timecode(zuvNodeInPointKey, 150, 0);
        timecode(zuvNodeOutPointKey, 600, 0);
        preview->setNode(node);
        preview->setLockOverlay(true);
        preview->setPreviewSpeed(0);
        preview->overlay().showContext(true);
    }
};

// The inspector of a clip ahead of the playout, as the main window's pane
// holds it: title, tabs of the three pages, the rows in a scroll view and
// the status button.
class InspectorPage : public QWidget {
  public:
    InspectorPage() {
        TC::fps25();
        setFixedSize(300, 640);
        project_->networkClientReceivedString(nullptr, "retRequestFormat HD 1080i25");
        project_->networkClientReceivedString(
            nullptr, "<retRequestTracks><track><identifier>v0</identifier><name>Main</name><visible>1</visible>"
                     "</track><track><identifier>v1</identifier><name>Second</name><visible>1</visible></track>"
                     "</retRequestTracks>");
        project_->networkClientReceivedString(nullptr, "<retRequestNode>" + schedule() + "</retRequestNode>");
        // An hour before the clip's start at 10:00:00, which keeps the clip ahead of the playout.
        project_->playoutTime()->takeValues(at("09:00:00:00"));

        auto *title = new ZUVTitleView(this);
        title->setGeometry(0, 0, 300, 22);
        auto *tabs = new ZUVTabView(this);
        ZUVTabView::Tabs buttons;
        // The tags number the tabs 0, 1 and 2 in the order of the names.
        int tag = 0;
        for (const char *name : {"Nodes", "Graphics", "Workflows"}) {
            auto button = ZUVTabButton::create();
            button->setTitle(name);
            button->setTag(tag++);
            buttons.push_back(button);
        }
        tabs->setTabs(std::move(buttons));
        // Rounded up to whole pixels because the geometry takes integers; the scroll view's top
        // and height below are worked out from the same value.
        const int tabHeight = int(std::ceil(ZUVTabView::tabHeight())) + 2;
        tabs->setGeometry(0, 22, 300, tabHeight);
        tabs->layoutTabs();
        auto *scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        // Takes what the title, the tabs and the status button leave of 640. With a tabHeight of
        // 24 it is 570 high from y 46, and its end is at 616, where the button starts, whatever
        // the tab height.
        scroll->setGeometry(0, 22 + tabHeight, 300, 640 - 22 - tabHeight - 24);
        auto *rows = new ZUVInspectorView;
        // The scroll area takes ownership of the rows, which is why they were made without a
        // parent.
        scroll->setWidget(rows);
        auto *status = new ZUVButton(this);
        status->setGeometry(0, 616, 300, 24);
        inspector_.setViews(rows, title, status, tabs);
        inspector_.setProjectClient(project_.get());
        inspector_.awakeFromNib();
        // Comes last, when the inspector has its views and its project. clipUid_ was filled by
        // schedule() above, so the lookup cannot move ahead of that call.
        project_->setInspectedNodes({project_->findNodeWithId(clipUid_)});
    }

  private:
    // Returns the day as XML, and leaves the clip's uid in clipUid_ as a side effect that the
    // constructor depends on.
    std::string schedule() {
        auto day = ZUVProjectDay::dayForDate(at("00:00:00:00"));
        auto list = ZUVProjectContainer::create();
        list->setName("Morning news");
        list->startTime()->takeValues(at("10:00:00:00"));
        list->duration()->takeValues(TC::withString("00:02:00:00"));
        day->insertChildNode(list);
        auto v0 = ZUVProjectVideoTrack::create("v0");
        list->insertChildNode(v0);
        auto play = ZUVProjectPlay::create();
        play->setName("Opener");
        play->setResource("Opener.mov", ZUVProjectResourceMovie);
        play->startTime()->takeValues(at("10:00:00:00"));
        // 30 seconds at 25 frames each, 750 frames, well within the two minutes of the list.
        play->duration()->takeValues(TC::withFrames(30 * 25));
        using A = ZUVProjectAttribute;
        play->setAttribute(A::colorAttribute(ZUVColorWell::finderColors().at(6), 0), zuvNodeColorKey); // red
        play->setAttribute(A::doubleAttribute(1.5, 0, 10, 0), "zuvFadeIn");
        play->setAttribute(A::doubleAttribute(0.5, 0, 10, 0), "zuvFadeOut");
        play->setAttribute(A::doubleAttribute(0.8, 0, 1, 0), "zuvVolume");
        play->setAttribute(A::boolAttribute(false, 0), "zuvPlayLoop");
        // Names the track the clip is inserted into below, one of the two announced in the
        // constructor.
        play->setAttribute(A::stringAttribute(std::string("v0"), 0), "zuvTrack");
        v0->insertChildNode(play);
        clipUid_ = play->uid();
        return day->encodeToXML()->XMLString();
    }

    ZUVProjectClient::Ptr project_ = ZUVProjectClient::create();
    // Declared after project_ and so destroyed before it: the inspector holds the project by a raw
    // pointer, which must stay valid for as long as the inspector lives.
    InspectorController inspector_;
    std::string clipUid_;
};

} // namespace

int main(int argc, char **argv) {
    // The pages are passed as functions and not as widgets, since Qt needs its application object
    // before the first widget is made. The casts give the three lambdas the same return type.
    return zuv::gui::galleryMain(argc, argv,
                                 {{"timeline", [] { return static_cast<QWidget *>(new TimelinePage); }},
                                  {"playoutPreview", [] { return static_cast<QWidget *>(new PlayoutPreviewPage); }},
                                  {"inspector", [] { return static_cast<QWidget *>(new InspectorPage); }}});
}
