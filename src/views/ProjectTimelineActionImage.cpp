/*
 * Loads the timeline's next-action icons and paints a start and an end picture at the edges of a
 * play's rectangle. The constructor turns names into large and small images through the shared
 * cache of bundleImageNamed, fills in default looped pictures and converts end offsets into
 * left-edge offsets. drawInRect then only chooses a set and adds the offsets. A name that is null
 * or cannot be loaded gives a null image, which drawing skips.
 */
#include "views/ProjectTimelineActionImage.h"

#include "platform/base/ZUVBundle.h"

#include <QPainter>

#include <map>
#include <mutex>

namespace {

constexpr const char *DefaultLoopedStart = "TimelineActionReplayStart.png";
constexpr const char *DefaultLoopedEnd = "TimelineActionReplayEnd.png";

// The null check comes first because a std::string must not be built from a null pointer.
QImage imageOrNull(const char *name) {
    return name ? ProjectTimelineActionImage::bundleImageNamed(name) : QImage();
}
QImage smallImageOrNull(const char *name) {
    return name ? ProjectTimelineActionImage::bundleImageNamed(ProjectTimelineActionImage::smallImageName(name))
                : QImage();
}

} // namespace

// Only the last dot counts, and the ending is replaced by .png whatever it was: "A.b.jpg" gives
// "A.bSmall.png", and "A" gives "ASmall.png".
std::string ProjectTimelineActionImage::smallImageName(const std::string &name) {
    const size_t dot = name.rfind('.');
    return (dot == std::string::npos ? name : name.substr(0, dot)) + "Small.png";
}

QImage ProjectTimelineActionImage::bundleImageNamed(const std::string &name) {
    static std::mutex mutex;
    static std::map<std::string, QImage> loaded;
    // Held during loading too, so two threads asking for the same name cannot both load it.
    std::lock_guard<std::mutex> lock(mutex);
    auto found = loaded.find(name);
    if (found != loaded.end()) return found->second;
    const size_t dot = name.rfind('.');
    const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    // A name without an extension is looked up as a png. The cache key stays the name as given, so
    // "A" and "A.png" make two entries for one resource.
    const std::string type = dot == std::string::npos ? "png" : name.substr(dot + 1);
    QImage image;
    if (const auto bundle = zuv::Bundle::main()) {
        const std::string path = bundle->pathForResource(base, type);
        if (!path.empty()) image.load(QString::fromStdString(path));
    }
    // Failures are stored as well: a picture not found at the first request stays null until the
    // program ends, without another search.
    loaded.emplace(name, image);
    return image;
}

ProjectTimelineActionImage::Ptr ProjectTimelineActionImage::actionImageWithStartImageNamed(
    const char *startImage, double startOffset, const char *endImage, double endOffset, const char *loopedStartImage,
    double loopedStartOffset, const char *loopedEndImage, double loopedEndOffset) {
    return std::make_shared<ProjectTimelineActionImage>(startImage, startOffset, endImage, endOffset,
                                                        loopedStartImage, loopedStartOffset, loopedEndImage,
                                                        loopedEndOffset);
}

ProjectTimelineActionImage::ProjectTimelineActionImage(const char *startImage, double startOffset,
                                                       const char *endImage, double endOffset,
                                                       const char *loopedStartImage, double loopedStartOffset,
                                                       const char *loopedEndImage, double loopedEndOffset)
    : start_(imageOrNull(startImage)), startSmall_(smallImageOrNull(startImage)), end_(imageOrNull(endImage)),
      endSmall_(smallImageOrNull(endImage)), startOffset_(startOffset), endOffset_(endOffset) {
    // The default brings its own offset and overrides the one passed in: a null name with offset 0
    // ends up with offset 4.
    if (!loopedStartImage) loopedStartImage = DefaultLoopedStart, loopedStartOffset = 4;
    if (!loopedEndImage) loopedEndImage = DefaultLoopedEnd, loopedEndOffset = -4;
    loopedStart_ = imageOrNull(loopedStartImage);
    loopedStartSmall_ = smallImageOrNull(loopedStartImage);
    loopedEnd_ = imageOrNull(loopedEndImage);
    loopedEndSmall_ = smallImageOrNull(loopedEndImage);
    loopedStartOffset_ = loopedStartOffset;
    // Turns a distance for the right edge into one for the left edge, where drawing starts. With a
    // large picture 20 wide, offset 11 becomes -9, so the picture ends 11 beyond the rectangle.
    // This must follow the loading of the image, as a null image has width 0.
    endOffset_ -= end_.width();
    loopedEndOffset_ = loopedEndOffset - loopedEnd_.width();
}

void ProjectTimelineActionImage::drawInRect(QPainter &painter, const ProjectTimelineRect &r, double viewHeight,
                                            bool looped) const {
    // A height of exactly 21 still takes the small pictures.
    const bool small = r.height <= 21;
    // Lifts the picture 2 or 3 units above the rectangle's lower edge. With r.y 10, height 30, a
    // view 100 high and a picture 10 high, y is 13 and the painter's top edge is 100 - 13 - 10 =
    // 77.
    const double y = r.y + (small ? 2 : 3);
    const QImage &first = looped ? (small ? loopedStartSmall_ : loopedStart_) : (small ? startSmall_ : start_);
    const QImage &last = looped ? (small ? loopedEndSmall_ : loopedEnd_) : (small ? endSmall_ : end_);
    const double firstX = r.x + (looped ? loopedStartOffset_ : startOffset_);
    const double lastX = r.right() + (looped ? loopedEndOffset_ : endOffset_);
    // Opacity and composition mode are changed below; the restore gives the caller's settings
    // back.
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1.0);
    // y is the picture's lower edge in the view's upward coordinates.
    if (!first.isNull()) painter.drawImage(QPointF(firstX, viewHeight - y - first.height()), first);
    if (!last.isNull()) painter.drawImage(QPointF(lastX, viewHeight - y - last.height()), last);
    painter.restore();
}

const std::vector<ProjectTimelineActionImage::Ptr> &ProjectTimelineActionImage::timelineActionImages() {
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid. The language makes this initialisation run once even with several threads.
    static const std::vector<Ptr> images = [] {
        auto make = [](const char *start, double startOffset, const char *end, double endOffset,
                       const char *loopedEnd, double loopedEndOffset) {
            // The looped start name is always null here, so each icon gets the default looped
            // start picture at offset 4. A null looped end likewise becomes the default at -4.
            return actionImageWithStartImageNamed(start, startOffset, end, endOffset, nullptr, 0, loopedEnd,
                                                  loopedEndOffset);
        };
        // The position in the list is the next-action number, so entries must not be reordered.
        // Entry 0 has no pictures of its own, yet it still gets the default pair for a looping
        // play.
        return std::vector<Ptr>{
            make(nullptr, 0, nullptr, 0, nullptr, 0),
            make(nullptr, 0, "TimelineActionPlay.png", 11, "TimelineActionReplayNext.png", 11),
            make(nullptr, 0, "TimelineActionCue.png", 11, "TimelineActionReplayCue.png", 11),
            make(nullptr, 0, "TimelineActionHold.png", -2, nullptr, 0),
            make(nullptr, 0, "TimelineActionReplayEnd.png", -2, nullptr, 0),
            make("TimelineActionCue.png", -22, "TimelineActionReplayEnd.png", -4, nullptr, 0),
            make(nullptr, 0, "TimelineActionHoldCueNext.png", 12, nullptr, 0),
            make(nullptr, 0, "TimelineActionHoldPlayNext.png", 12, nullptr, 0),
        };
    }();
    return images;
}
