// ProjectTimelineActionImage: the next-action icon of a play on the timeline,
// drawn at the start and the end of the play's rectangle. Each icon has a
// large and a small form (the name without its extension plus "Small.png"),
// and a looped form used while the play loops. The pictures are resources of
// the program's bundle.
#pragma once

#include "views/ProjectTimelineGeometry.h"
#include "platform/base/zuv_export.h"

#include <QImage>

#include <memory>
#include <string>
#include <vector>

class QPainter;

class ZUV_EXPORT ProjectTimelineActionImage {
  public:
    using Ptr = std::shared_ptr<ProjectTimelineActionImage>;

    // Any name may be null. Without looped images the class's replay pictures
    // are taken, with offsets 4 (start) and -4 (end). An end offset places the
    // end picture's right edge relative to the rectangle's right edge.
    static Ptr actionImageWithStartImageNamed(const char *startImage, double startOffset, const char *endImage,
                                              double endOffset, const char *loopedStartImage,
                                              double loopedStartOffset, const char *loopedEndImage,
                                              double loopedEndOffset);
    ProjectTimelineActionImage(const char *startImage, double startOffset, const char *endImage, double endOffset,
                               const char *loopedStartImage, double loopedStartOffset, const char *loopedEndImage,
                               double loopedEndOffset);

    // Draws into the rectangle given in unflipped coordinates (y upwards) of
    // a view viewHeight high: small pictures for a rectangle at most 21 high.
    void drawInRect(QPainter &painter, const ProjectTimelineRect &rect, double viewHeight, bool looped) const;

    // The timeline's eight icons, indexed by next action 0 to 7 (made once).
    static const std::vector<Ptr> &timelineActionImages();

    // "Name.png" -> "NameSmall.png".
    static std::string smallImageName(const std::string &name);
    // A picture among the program's bundle resources ("Name.png"); a null
    // image when there is none. Loaded once per name.
    static QImage bundleImageNamed(const std::string &name);

    const QImage &startImage() const { return start_; }
    const QImage &endImage() const { return end_; }
    const QImage &loopedStartImage() const { return loopedStart_; }
    const QImage &loopedEndImage() const { return loopedEnd_; }
    double startOffset() const { return startOffset_; }
    double endOffset() const { return endOffset_; }
    double loopedStartOffset() const { return loopedStartOffset_; }
    double loopedEndOffset() const { return loopedEndOffset_; }

  private:
    QImage start_, startSmall_, end_, endSmall_, loopedStart_, loopedStartSmall_, loopedEnd_, loopedEndSmall_;
    double startOffset_ = 0, endOffset_ = 0, loopedStartOffset_ = 0, loopedEndOffset_ = 0;
};
