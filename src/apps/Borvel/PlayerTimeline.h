// PlayerTimeline: Borvel's horizontal timeline of the schedule around the
// schedule time. Every playlist of every loaded day is drawn at its place with
// the plays of the channel's tracks below it (repeated as often as it loops),
// its unfilled tail, infinite tracks and stop-frame triggers, between the
// title and next-action columns; plays are trimmed and moved with the mouse,
// and media and playlist files dropped onto it. The geometry is the base's, in
// unflipped coordinates; every edit leaves as a request of the project client.
// Main thread only.
#pragma once

#include "views/ProjectTimelineHorizontalView.h"

#include <QImage>
#include <QTextOption>

#include <memory>
#include <string>
#include <vector>

class CommonWindowController;
class ProjectTimelineNext;
class ProjectTimelineTitles;
class ZUVProjectAttributeReader;

namespace zuv {
class UserDefaults;
}

class PlayerTimeline : public ProjectTimelineHorizontalView {
    Q_OBJECT
  public:
    static constexpr const char *LibraryContainerPasteboardType = "ZUVLibraryContainerPasteboardType";

    explicit PlayerTimeline(QWidget *parent = nullptr);
    ~PlayerTimeline() override;

    // Before awakeFromNib: the defaults that playlist drops read (the standard ones unless set).
    void setUserDefaults(const zuv::UserDefaults *defaults) { defaults_ = defaults; }

    // Insets of 355 points on both sides, the playlist row, the gap bitmaps;
    // registers with the event bus.
    void awakeFromNib() override;

    // ---- drawing hooks ----
    void drawTimelineInRect(QPainter &painter, const ProjectTimelineRect &rect) override;
    void markCTIPosition(double playoutX, const ProjectTimelineRect &rect) override;
    void drawContainer(QPainter &painter, const NodePtr &playlist, const ProjectTimelineRect &rect);
    void drawNode(QPainter &painter, const NodePtr &node, const ProjectTimelineRect &trackRect,
                  const std::string &track, const ProjectTimelineRect &area, double offset, bool parentBlocked);
    // Where the focused playlist's unfilled tail was drawn in the last pass (zero: none).
    const ProjectTimelineRect &gapRect() const { return gapRect_; }

    // ---- editing hooks ----
    void doubleClickedNode(const NodePtr &node) override;
    // No while the view follows the running playout of a live channel.
    bool editingAllowed() const override;
    Qt::DropAction updateDraggingNodeFromPosition(const ProjectTimelinePoint &point) override;
    bool performDragOperation(const QMimeData *data) override;
    void doneDragging() override;
    // Readers of the files (folders read through, hidden entries left out) that
    // the window finds valid; the first one's track prefixes are the allowed
    // tracks and the durations add up. False when none is valid.
    bool loadReadersForFiles(const std::vector<std::string> &paths);
    const std::vector<std::unique_ptr<ZUVProjectAttributeReader>> &draggingReaders() const { return draggingReaders_; }

    const std::string &selectedTrack() const { return selectedTrack_; }
    void setSelectedTrack(std::string track) { selectedTrack_ = std::move(track); }

    void zuvProjectEventOccured(const ZUVProjectEvent &event) override;
    void setNeedsDisplay() override;

    // The side columns over the track rows: the titles left, the next actions right.
    ProjectTimelineTitles *titlesView() const { return titles_; }
    ProjectTimelineNext *nextView() const { return next_; }

  protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseDragged(const ProjectTimelinePoint &point, double deltaX, double deltaY) override;
    void mouseUp(const ProjectTimelinePoint &point, Qt::KeyboardModifiers modifiers) override;
    void dragEnterEvent(QDragEnterEvent *event) override;

  private:
    // The columns take the insets beside the track rows, from the top edge down.
    void layoutColumns();
    void drawInfiniteTrack(QPainter &painter, const std::string &track, const ProjectTimelineRect &row);
    // Draws the stretch when it is at least 4 points wide; the cursor moves to the hole's end.
    void drawInfiniteTrackFromX(QPainter &painter, double &cursor, double toX, double holeToX,
                                const ProjectTimelineRect &row);
    void trimTo(const ProjectTimelinePoint &point);
    void loadReaders(const std::vector<std::string> &paths);
    // The insertion time of the track moved to the first mouse area that
    // snaps the start (or, for the edge duration, the end) of a drop at the time.
    TC::Ptr snappedInsertionTime(const ZUVProjectNode &track, TC::Ptr time, const TC &duration,
                                 const TC &edgeDuration, const NodeList &ignored) const;
    // Graphic, image, audio and event plays moved in the local model to the track at the time.
    void placeDraggedPlays(const NodePtr &playlist, const TC &time);
    // Files dragged in from outside: a new playlist where there is none, then a play per file.
    bool dropFiles();

    std::shared_ptr<ZUVProjectEventObserver> registration_;
    const zuv::UserDefaults *defaults_ = nullptr;
    std::string selectedTrack_;
    ProjectTimelineRect gapRect_;
    TC::Ptr gapTimecode_;
    QImage timelineGap_, timelineGapBetween_, infiniteLength_;
    NodePtr trimmedNode_;
    ProjectTimelineTitles *titles_ = nullptr;
    ProjectTimelineNext *next_ = nullptr;
    std::vector<std::unique_ptr<ZUVProjectAttributeReader>> draggingReaders_;
    uint32_t dropModifiers_ = 0;
};
