/*
 * Paints the side columns row by row and turns clicks into track selection, visibility commands or
 * live item actions. paintEvent walks the project's playing contexts, takes each row's place from
 * the timeline and cuts it by the subclass's parts() table, then asks the hooks for text and
 * colours or hands the part to drawPart. mouseEvent goes from point to context to part to
 * clickedPart. A click doesn't mark the track directly: selectTrack sends an event, and
 * projectTimelineColumnsTrackEvent applies such events to both columns.
 */
#include "views/ProjectTimelineTracks.h"

#include "views/ProjectTimelineActionImage.h"
#include "platform/gui/ZUVDrawingAdditions.h"
#include "network/ZUVNetworkClient.h"
#include "model/ZUVProjectEvent.h"
#include "model/ZUVProjectRTContainer.h"
#include "model/ZUVProjectRTNode.h"
#include "model/ZUVThumbnailCache.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

QColor fromColor(const zuv::Color &c) {
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

// A missing time becomes an empty text, which paintEvent leaves undrawn.
std::string timeText(const ZUVProjectTimecode::Ptr &time) {
    return time ? time->description() : std::string();
}

} // namespace

QImage thumbnailPicture(const ZUVThumbnail &thumbnail) {
    const zuv::Image &picture = thumbnail.image;
    // The buffer has to hold 4 bytes for each pixel, so 160 x 90 needs 57600. The factors are
    // widened to size_t first so that the product isn't formed in a narrower type.
    if (picture.empty() || picture.bgra.size() < size_t(picture.width) * size_t(picture.height) * 4) return {};
    // This QImage constructor only wraps the bytes; copy() gives the result its own pixels, so it
    // stays valid after the thumbnail is gone.
    return QImage(picture.bgra.data(), picture.width, picture.height, picture.width * 4, QImage::Format_ARGB32)
        .copy();
}

// ---- the base --------------------------------------------------------------------------------------

ProjectTimelineTracks::ProjectTimelineTracks(ProjectTimelineHorizontalView *timeline)
    : QWidget(timeline), timeline_(timeline) {
    // Promises Qt that each paint covers the whole widget, which paintEvent keeps by filling
    // rect() first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    ZUVGUIResources &skin = resources();
    trackBitmap_ = skin.stretchedBitmapWithName("TimelineElement");
    selectedTrackBitmap_ = skin.stretchedBitmapWithName("TimelineElementSelected");
    buttonSmall_ = skin.stretchedBitmapWithName("TimelineButtonSmall");
    buttonSmallSelected_ = skin.stretchedBitmapWithName("TimelineButtonSmallSelected");
    buttonLarge_ = skin.stretchedBitmapWithName("TimelineButtonLarge");
    buttonLargeSelected_ = skin.stretchedBitmapWithName("TimelineButtonLargeSelected");
    backgroundInfinite_ = skin.bitmapWithName("TimelineInfiniteBackground");
    backgroundInfiniteSelected_ = skin.bitmapWithName("TimelineInfiniteBackgroundSelected");
    defaultText_ = skin.colors().text1();
    gapText_ = skin.colorWithName("GapUnderText");
    backgroundColor_ = skin.colors().background1();
    separator_ = skin.colorWithName("TimelineSeparator");
    defaultFont_ = skin.fontOfSize("standardtext");
    italicFont_ = defaultFont_;
    italicFont_.setItalic(true);
}

ProjectTimelineTracks::~ProjectTimelineTracks() = default;

void ProjectTimelineTracks::setSelectedTrack(const std::string &track) {
    selectedTrack_ = track;
    update();
}

// The default is an empty string, not nullopt: an empty text leaves the part blank, while nullopt
// makes paintEvent call drawPart.
std::optional<std::string> ProjectTimelineTracks::stringForContext(const Context &, int) const {
    return std::string();
}
void ProjectTimelineTracks::drawPart(QPainter &, const Context &, int, const QRectF &) {}
QColor ProjectTimelineTracks::labelColorForContext(const Context &, int) const {
    return QColor();
}
QColor ProjectTimelineTracks::colorForContext(const Context &, int) const {
    return defaultText_;
}
bool ProjectTimelineTracks::italicForContext(const Context &, int) const {
    return false;
}
bool ProjectTimelineTracks::leftAligned(int) const {
    return true;
}
double ProjectTimelineTracks::backgroundFractionForContext(const Context &context) const {
    return context.visible() ? 1.0 : 0.3;
}
void ProjectTimelineTracks::clickedPart(int, const QPointF &, const Context &, bool, Qt::KeyboardModifiers) {}

// Painting and hit testing both ask this, so a row that isn't drawn can't be clicked. Tracks whose
// identifier starts with 'c' drop out while the timeline has no container tracks.
bool ProjectTimelineTracks::showsContext(const Context &context) const {
    if (context.hidden()) return false;
    return !(timeline_->containerTracks() == 0 && context.trackIdentifier().starts_with('c'));
}

// The row is worked out in the timeline's coordinates and then moved into this widget's by taking
// off the column's own top left corner. For a column at (600, 40), a row at (600, 100) in the
// timeline ends up at (0, 60). A track without a usable row gives an empty rectangle, which
// paintEvent skips and which contains no point.
QRectF ProjectTimelineTracks::rowForTrack(const std::string &identifier) const {
    const double left = geometry().x(), right = geometry().x() + width() - 1;
    // Stacked in the timeline's track area, so that every row lines up with its track.
    const ProjectTimelineRect row = timeline_->rectForTrack(&identifier, left, right, timeline_->timelineTracksBounds());
    if (row.width <= 0 || row.height <= 0) return {};
    return timeline_->toQt(row).translated(-geometry().topLeft());
}

// Goes through the contexts in the project's order and returns the first whose row holds the
// point, so the cost is one timeline lookup for each shown track passed.
ZUVProjectNodePlayingContext::Ptr ProjectTimelineTracks::playingContextAtPoint(const QPointF &point) const {
    if (!project()) return nullptr;
    for (const auto &context : project()->playingContext()) {
        if (!showsContext(*context)) continue;
        if (rowForTrack(context->trackIdentifier()).contains(point)) return context;
    }
    return nullptr;
}

// Each span includes the 1 pixel gap after its part, so there are no dead pixels between parts.
// The widths 99, 88 and 165 give the spans [0, 100), [100, 189) and [189, 355); x = 100 is part 1,
// and x = 355 gives -1.
int ProjectTimelineTracks::partAtX(double x) const {
    const PartsTable table = parts();
    double start = 0;
    for (uint32_t i = 0; i < table[0]; ++i) {
        const double end = start + table[3 + i] + 1;
        if (x >= start && x < end) return int(i);
        start = end;
    }
    return -1;
}

void ProjectTimelineTracks::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    const PartsTable table = parts();
    const uint32_t count = table[0];
    // Starts with all four edge bits and takes away bit 1 without a left cap and bit 2 without a
    // right cap. The flags 0, 1 give 14, the flags 1, 0 give 13, and two caps give 15.
    const unsigned edgeMask = 15 - (table[1] ? 0 : 1) - (table[2] ? 0 : 2);
    painter.fillRect(rect(), backgroundColor_);

    if (project())
        for (const auto &pointer : project()->playingContext()) {
            const Context &context = *pointer;
            if (!showsContext(context)) continue;
            const QRectF row = rowForTrack(context.trackIdentifier());
            if (row.isEmpty()) continue;
            const bool selected = context.trackIdentifier() == selectedTrack_;
            const double fraction = backgroundFractionForContext(context);
            if (fraction < 1) painter.fillRect(row, backgroundColor_);
            if (const auto &bitmap = selected ? selectedTrackBitmap_ : trackBitmap_)
                bitmap->drawInContext(painter, row, fraction, edgeMask);
            if (context.infinite()) {
                // The pattern stays 2 pixels away from a capped end and runs right up to an
                // uncapped one.
                const QRectF inset = row.adjusted(table[1] ? 2 : 0, 0, table[2] ? -2 : 0, 0);
                zuv::gui::repeatInRect(painter, selected ? backgroundInfiniteSelected_ : backgroundInfinite_, inset, inset);
            }
            // Parts start 1 pixel inside the row and are 1 pixel apart, the same step that partAtX
            // and the separators use. A change here has to be made in all three places.
            double x = row.x() + 1;
            for (uint32_t i = 0; i < count; ++i) {
                const QRectF part(x, row.y(), table[3 + i], row.height());
                x += table[3 + i] + 1;
                const QColor label = labelColorForContext(context, int(i));
                if (label.isValid() && label.alpha() > 0) {
                    const QRectF box = part.adjusted(1, 1, -1, -1);
                    // The label runs from its full colour at the bottom to 40 percent of it at the
                    // top, both half transparent so that the row's bitmap shows through.
                    QLinearGradient gradient(box.bottomLeft(), box.topLeft());
                    QColor from = label, to = QColor::fromRgbF(label.redF() * 0.4f, label.greenF() * 0.4f,
                                                               label.blueF() * 0.4f);
                    from.setAlphaF(0.5f), to.setAlphaF(0.5f);
                    gradient.setColorAt(0, from);
                    gradient.setColorAt(1, to);
                    QPainterPath path;
                    path.addRoundedRect(box, 8, 8);
                    painter.fillPath(path, gradient);
                }
                const std::optional<std::string> text = stringForContext(context, int(i));
                if (!text) {
                    // The save and restore keep whatever drawPart changes on the painter, such as
                    // opacity or composition mode, from reaching the following parts and rows.
                    painter.save();
                    drawPart(painter, context, int(i), part);
                    painter.restore();
                    continue;
                }
                if (text->empty()) continue;
                const QFont &font = italicForContext(context, int(i)) ? italicFont_ : defaultFont_;
                const QRectF box = part.adjusted(8, 0, -8, 0);
                // Measured with the font that is then drawn, since italic text can have another
                // width. The 8 pixel margins leave 83 pixels for text in a part 99 wide; a longer
                // text loses its middle and keeps its start and end.
                const QString shown = QFontMetricsF(font).elidedText(QString::fromStdString(*text), Qt::ElideMiddle,
                                                                     box.width());
                painter.setFont(font);
                painter.setPen(colorForContext(context, int(i)));
                painter.drawText(box, Qt::AlignVCenter | (leftAligned(int(i)) ? Qt::AlignLeft : Qt::AlignRight),
                                 shown);
            }
        }

    // Drawn after the rows so that the lines lie on top, and over the full height, also where
    // there are no rows. The half pixel centres the 1 pixel pen in the gap: after a first part of
    // 99 the line is at x = 100.5.
    painter.setPen(QPen(separator_, 1));
    double x = 0.5;
    // No line follows the last part. Comparing i + 1 instead of count - 1 keeps the unsigned
    // arithmetic from wrapping at a count of 0.
    for (uint32_t i = 0; i + 1 < count; ++i) {
        x += table[3 + i] + 1;
        painter.drawLine(QPointF(x, 0), QPointF(x, height()));
    }
}

void ProjectTimelineTracks::mousePressEvent(QMouseEvent *event) {
    mouseEvent(event, true);
}
void ProjectTimelineTracks::mouseReleaseEvent(QMouseEvent *event) {
    mouseEvent(event, false);
}

// Press and release are each hit-tested on their own, so a release goes to the row under the
// pointer at that moment, not to the row that was pressed. Outside the rows and parts nothing is
// called.
void ProjectTimelineTracks::mouseEvent(QMouseEvent *event, bool mouseDown) {
    const ZUVProjectNodePlayingContext::Ptr context = playingContextAtPoint(event->position());
    if (!context) return;
    const int part = partAtX(event->position().x());
    if (part >= 0) clickedPart(part, event->position(), *context, mouseDown, event->modifiers());
}

// Only sends the event; selectedTrack_ and the highlight change when the event is passed to
// projectTimelineColumnsTrackEvent.
void ProjectTimelineTracks::selectTrack(const Context &context, bool mouseDown) {
    ZUVProjectEvent::sendTrackSelectedEvent(context.trackIdentifier(), mouseDown);
}

// ---- titles ----------------------------------------------------------------------------------------

ProjectTimelineTracks::PartsTable ProjectTimelineTitles::parts() const {
    // Static because the caller gets a bare pointer and reads it after the return. The parts with
    // their gaps take 99 + 88 + 165 + 3 = 355 pixels.
    static const uint32_t table[] = {3, 0, 1, 99, 88, 165};
    return table;
}

std::optional<std::string> ProjectTimelineTitles::stringForContext(const Context &context, int part) const {
    switch (part) {
    case 0:
        return context.name();
    case 1:
        return timeText(context.elapsedTime());
    case 2:
        return context.nodeName();
    default:
        return std::string();
    }
}

QColor ProjectTimelineTitles::labelColorForContext(const Context &context, int part) const {
    // Only the name part gets a label, and only while the context carries an auto-hide colour.
    if (part == 0 && context.autoHideInfiniteGraphicColour()) return fromColor(*context.autoHideInfiniteGraphicColour());
    return QColor();
}

// A node without a colour of its own gets the default text colour. The gap colour is for having no
// node at all, and only on tracks starting with 'v' or 'c': an empty "v1" is shown in it, an empty
// "g1" isn't.
QColor ProjectTimelineTitles::colorForNode(const Context &context, const ZUVProjectNode::Ptr &node) const {
    if (node) {
        if (const ZUVProjectAttribute::Ptr colour = node->attributeForKey(zuvNodeTextColorKey))
            if (const std::optional<zuv::Color> value = colour->colorValue()) return fromColor(*value);
        return defaultText_;
    }
    const std::string &track = context.trackIdentifier();
    return track.starts_with('v') || track.starts_with('c') ? gapText_ : defaultText_;
}

QColor ProjectTimelineTitles::colorForContext(const Context &context, int part) const {
    // An invisible track wins over the node's own colour, for all parts.
    if (!context.visible()) return gapText_;
    if (part == 1 || part == 2) return colorForNode(context, context.node());
    return defaultText_;
}

bool ProjectTimelineTitles::italicForContext(const Context &context, int part) const {
    const ZUVProjectNode::Ptr node = context.node();
    return (part == 1 || part == 2) && node && node->isGrowing();
}

bool ProjectTimelineTitles::leftAligned(int part) const {
    // The node name is set against the right edge of its part, less the text margin.
    return part != 2;
}

void ProjectTimelineTitles::clickedPart(int, const QPointF &, const Context &context, bool mouseDown,
                                        Qt::KeyboardModifiers) {
    selectTrack(context, mouseDown);
}

// ---- next ------------------------------------------------------------------------------------------

ProjectTimelineNext::ProjectTimelineNext(ProjectTimelineHorizontalView *timeline) : ProjectTimelineTracks(timeline) {
    showHideIcon_ = ProjectTimelineActionImage::bundleImageNamed("TimelineHiddenIcon.png");
}

ProjectTimelineTracks::PartsTable ProjectTimelineNext::parts() const {
    // 205 + 99 + 48 and three gaps make 355 pixels, the same total as in ProjectTimelineTitles;
    // the caps are on opposite sides.
    static const uint32_t table[] = {3, 1, 0, 205, 99, 48};
    return table;
}

std::optional<std::string> ProjectTimelineNext::stringForContext(const Context &context, int part) const {
    switch (part) {
    case 0:
        return const_cast<Context &>(context).nextNodeName();
    case 1:
        return context.remainingTimeText();
    default:
        // No text for the button part, so paintEvent sends it to drawPart.
        return std::nullopt;
    }
}

void ProjectTimelineNext::drawPart(QPainter &painter, const Context &context, int part, const QRectF &rect) {
    if (part == 2) drawShowHideButton(painter, context, rect);
}

QColor ProjectTimelineNext::colorForContext(const Context &context, int part) const {
    if (!context.visible()) return gapText_;
    if (part != 0 && part != 1) return defaultText_;
    // The remaining time takes its colour from the next node as well, not from the one now
    // playing.
    const ZUVProjectNode::Ptr next = const_cast<Context &>(context).nextNode();
    if (next) {
        if (const ZUVProjectAttribute::Ptr colour = next->attributeForKey(zuvNodeTextColorKey))
            if (const std::optional<zuv::Color> value = colour->colorValue()) return fromColor(*value);
        return defaultText_;
    }
    const std::string &track = context.trackIdentifier();
    return track.starts_with('v') || track.starts_with('c') ? gapText_ : defaultText_;
}

bool ProjectTimelineNext::italicForContext(const Context &context, int) const {
    const ZUVProjectNode::Ptr next = const_cast<Context &>(context).nextNode();
    return next && next->isGrowing();
}

void ProjectTimelineNext::drawShowHideButton(QPainter &painter, const Context &context, const QRectF &rect) {
    // Other tracks have no button, and their part stays empty.
    if (!context.trackIdentifier().starts_with('g')) return;
    const QRectF box = rect.adjusted(8, 3, -8, -3);
    const bool selected = context.trackIdentifier() == selectedTrack();
    // The height of the whole part decides, not that of the inset box: a row of 21 pixels gets the
    // small button, one of 22 the large.
    const auto &button = rect.height() > 21 ? (selected ? buttonLargeSelected_ : buttonLarge_)
                                            : (selected ? buttonSmallSelected_ : buttonSmall_);
    if (button) button->drawInContext(painter, box);
    if (showHideIcon_.isNull()) return;
    // The centring offset is rounded to whole pixels to keep the icon sharp. An icon 15 wide in a
    // box of 32 has 8.5 pixels to spare on each side and is moved by 9.
    const QPointF at(box.x() + std::round((box.width() - showHideIcon_.width()) / 2),
                     box.y() + std::round((box.height() - showHideIcon_.height()) / 2));
    painter.setOpacity(context.visible() ? 1.0 : 0.3);
    painter.drawImage(at, showHideIcon_);
    painter.setOpacity(1.0);
}

// Asks for the opposite of the present state, for example "hideTracks g2" while g2 is visible.
// Nothing changes locally: the context keeps its state here, and the next column is redrawn on the
// visibility event.
void ProjectTimelineNext::toggleVisibility(const Context &context) {
    const std::string &track = context.trackIdentifier();
    if (!track.starts_with('g') || !project() || !project()->netClient()) return;
    project()->netClient()->writeString((context.visible() ? "hideTracks " : "visibleTracks ") + track);
}

void ProjectTimelineNext::clickedPart(int part, const QPointF &, const Context &context, bool mouseDown,
                                      Qt::KeyboardModifiers) {
    if (part == 2) {
        // clickedPart comes for the press and again for the release; acting on both would toggle
        // the track twice in one click.
        if (mouseDown) toggleVisibility(context);
        return;
    }
    selectTrack(context, mouseDown);
}

// ---- live titles -----------------------------------------------------------------------------------

ProjectTimelineLiveTitles::ProjectTimelineLiveTitles(ProjectTimelineHorizontalView *timeline)
    : ProjectTimelineTitles(timeline) {
    playIcon_ = ProjectTimelineActionImage::bundleImageNamed("LiveTimelinePlayIcon.png");
    playSmallIcon_ = ProjectTimelineActionImage::bundleImageNamed("LiveTimelinePlaySmallIcon.png");
    skipIcon_ = ProjectTimelineActionImage::bundleImageNamed("LiveTimelineSkipIcon.png");
    skipSmallIcon_ = ProjectTimelineActionImage::bundleImageNamed("LiveTimelineSkipSmallIcon.png");
}

ProjectTimelineTracks::PartsTable ProjectTimelineLiveTitles::parts() const {
    static const uint32_t table[] = {4, 1, 1, 47, 88, 124, 68};
    return table;
}

std::optional<std::string> ProjectTimelineLiveTitles::stringForContext(const Context &context, int part) const {
    // Parts 0 to 2 have the same meaning as in ProjectTimelineTitles and go to it; only the
    // thumbnail part is new.
    if (part == 3) return std::nullopt;
    return ProjectTimelineTitles::stringForContext(context, part);
}

// Unlike in the base column, a node's own text colour isn't used here.
QColor ProjectTimelineLiveTitles::colorForContext(const Context &context, int) const {
    return context.visible() ? defaultText_ : gapText_;
}

// The icon shows what a click offers: play for an item that is next, paused or on a stop frame,
// skip for one that is playing.
QImage ProjectTimelineLiveTitles::statusIcon(int32_t status, bool small) const {
    switch (status) {
    case ZUVLiveNodeStatusNext:
    case ZUVLiveNodeStatusStopFrame:
    case ZUVLiveNodeStatusPaused:
        return small ? playSmallIcon_ : playIcon_;
    case ZUVLiveNodeStatusPlaying:
        return small ? skipSmallIcon_ : skipIcon_;
    default:
        return QImage();
    }
}

void ProjectTimelineLiveTitles::drawPart(QPainter &painter, const Context &context, int part, const QRectF &rect) {
    if (part != 3 || !context.thumbnail()) return;
    // The picture is fitted to the row's height at 16:9, whatever its own shape. A row of 38
    // pixels gives 64 x 36, which stands 2 pixels inside the 68 wide part.
    const double h = rect.height() - 2, w = h * 16 / 9;
    const QRectF box(rect.x() + std::round((rect.width() - w) / 2), rect.y() + std::round((rect.height() - h) / 2),
                     w, h);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(box, thumbnailPicture(*context.thumbnail()));
    // Uses the same limit of 21 pixels as the show/hide button, so both change size together.
    const QImage icon = statusIcon(context.status(), rect.height() <= 21);
    if (icon.isNull()) return;
    painter.drawImage(QPointF(box.center().x() - icon.width() / 2.0, box.center().y() - icon.height() / 2.0), icon);
}

void ProjectTimelineLiveTitles::clickedPart(int part, const QPointF &point, const Context &context, bool mouseDown,
                                            Qt::KeyboardModifiers modifiers) {
    if (part != 3) {
        ProjectTimelineTitles::clickedPart(part, point, context, mouseDown, modifiers);
        return;
    }
    // Works on the press alone and needs a handler from setLiveNodeClick. A click on the thumbnail
    // doesn't select the track.
    if (!mouseDown || !project() || !liveNodeClick_) return;
    const auto live = project()->realTimeContainer();
    if (!live) return;
    for (const auto &node : live->scheduleContainer()->childNodes()) {
        const auto *entry = dynamic_cast<const ZUVProjectRTNode *>(node.get());
        if (!entry || entry->trackIdentifier() != context.trackIdentifier()) continue;
        // The schedule entry only refers to the item by id; the handler gets the item itself from
        // the contents container. The first entry on the track ends the search, even if its item
        // isn't found.
        if (const ZUVProjectNode::Ptr item = live->contentsContainer()->findNodeWithId(entry->referenceNode()))
            liveNodeClick_(item, modifiers);
        return;
    }
}

// ---- live next -------------------------------------------------------------------------------------

ProjectTimelineTracks::PartsTable ProjectTimelineLiveNext::parts() const {
    // The button is part 1 here and part 2 in ProjectTimelineNext, so the inherited hooks that
    // test part numbers can't be used and are overridden below.
    static const uint32_t table[] = {2, 1, 1, 99, 47};
    return table;
}

std::optional<std::string> ProjectTimelineLiveNext::stringForContext(const Context &context, int part) const {
    if (part == 0) return context.remainingTimeText();
    return std::nullopt;
}

void ProjectTimelineLiveNext::drawPart(QPainter &painter, const Context &context, int part, const QRectF &rect) {
    if (part == 1) drawShowHideButton(painter, context, rect);
}

QColor ProjectTimelineLiveNext::colorForContext(const Context &context, int) const {
    return context.visible() ? defaultText_ : gapText_;
}

bool ProjectTimelineLiveNext::italicForContext(const Context &context, int) const {
    // Looks at the current node, where ProjectTimelineNext looks at the next one, because the only
    // text here is the current item's remaining time.
    const ZUVProjectNode::Ptr node = context.node();
    return node && node->isGrowing();
}

void ProjectTimelineLiveNext::clickedPart(int part, const QPointF &, const Context &context, bool mouseDown,
                                          Qt::KeyboardModifiers) {
    if (part == 1) {
        if (mouseDown) toggleVisibility(context);
        return;
    }
    selectTrack(context, mouseDown);
}

bool projectTimelineColumnsTrackEvent(const ZUVProjectEvent &event, ProjectTimelineTracks *titles,
                                      ProjectTimelineTracks *next) {
    // An event without a string counts as an empty track name, which clears the marks.
    const std::string track = event.string().value_or("");
    for (ProjectTimelineTracks *column : {titles, next}) {
        if (!column) continue;
        switch (event.type()) {
        // Only stored, without a repaint, since paintEvent doesn't read the selecting track.
        case ZUVProjectEventTrackSelectedBegins: column->setSelectingTrack(track); break;
        case ZUVProjectEventTrackSelectedEnds:
            column->setSelectingTrack(std::string());
            column->setSelectedTrack(track);
            break;
        case ZUVProjectEventTrackVisibilityChanged:
            if (column == next) column->update();
            break;
        case ZUVProjectEventTrackAutoHideColour: column->update(); break;
        default: return false;
        }
    }
    // The event type is tested again because the loop body doesn't run when both columns are null;
    // the answer then still depends on the event alone.
    switch (event.type()) {
    case ZUVProjectEventTrackSelectedBegins:
    case ZUVProjectEventTrackSelectedEnds:
    case ZUVProjectEventTrackVisibilityChanged:
    case ZUVProjectEventTrackAutoHideColour: return true;
    default: return false;
    }
}
