/*
 * Draws the player window's buffer gauge, separators, thumbnails and movie preview, and handles
 * its preferences sheet. The thumbnail and movie views register with the event bus in awakeFromNib
 * and take themselves off in their destructors. Both follow one track: a track selection changes
 * it, and a playing event for it makes them look up the node again in the project's playing
 * context. The movie view opens a player when the node changes and moves it with each schedule
 * time event, keeping its last time while hidden so that it can resume when shown.
 */
#include "apps/Borvel/PlayerViews.h"

#include "views/PlayoutPreviewPlayer.h"
#include "views/PlayoutPreviewSurface.h"
#include "core/cs/ZUVCSLog.h"
#include "guikit/ZUVCheckbox.h"
#include "guikit/ZUVGUIResources.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVThumbnailCache.h"
#include "guikit/ZUVWindow.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// The strip's pictures: the buffer slot, its bar, the separators.
QImage slotImage() {
    // Painted once per gauge and reused by each repaint. The dark trough leaves 6 points free on
    // all sides: 6 + 451 + 6 is 463 across and 6 + 10 + 6 is 22 down. The half-point offsets put
    // the one-point outline on pixel centres, so its straight edges stay sharp.
    QImage image(463, 22, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(90, 90, 90));
    painter.setBrush(QColor(28, 28, 28));
    painter.drawRoundedRect(QRectF(0.5, 0.5, 462, 21), 5, 5);
    painter.fillRect(QRectF(6, 6, 451, 10), QColor(12, 12, 12));
    return image;
}

QImage gradientImage() {
    // A new QImage holds undefined pixels; no clearing is needed here because the opaque gradient
    // covers the whole picture.
    QImage image(int(PlayerEngineStatus::kBarLength), int(PlayerEngineStatus::kBarHeight),
                 QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, image.width(), 0);
    gradient.setColorAt(0, QColor(40, 200, 60));
    gradient.setColorAt(0.6, QColor(230, 210, 40));
    gradient.setColorAt(1, QColor(220, 50, 40));
    painter.fillRect(image.rect(), gradient);
    return image;
}

QImage lineImage(int width, int height, const QColor &colour) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

QImage pictureOf(const ZUVThumbnail &thumbnail) {
    const zuv::Image &picture = thumbnail.image;
    // A thumbnail with fewer bytes than its size calls for gives an empty picture, since QImage
    // would read past the end of the buffer. A 100 by 50 picture needs 20000 bytes.
    if (picture.empty() || picture.bgra.size() < size_t(picture.width) * size_t(picture.height) * 4) return {};
    // QImage only wraps the given bytes. The deep copy lets the picture outlive the thumbnail it
    // came from.
    return QImage(picture.bgra.data(), picture.width, picture.height, picture.width * 4, QImage::Format_ARGB32)
        .copy();
}

// The bus holds the view without owning it; the view takes itself off when it goes.
std::shared_ptr<ZUVProjectEventObserver> registerView(ZUVProjectEventObserver *view, uint32_t categories) {
    // Aliasing an empty shared_ptr gives a pointer that refers to the view but has no owner count,
    // so it never deletes the view. It still tests as set, which is what the views' checks of
    // observer_ rely on.
    auto registration = std::shared_ptr<ZUVProjectEventObserver>(std::shared_ptr<void>(), view);
    ZUVProjectEvent::registerForEvents(registration, categories);
    return registration;
}

} // namespace

// ---- PlayerEngineStatus ---------------------------------------------------------------------

PlayerEngineStatus::PlayerEngineStatus(QWidget *parent)
    : QWidget(parent), slot_(slotImage()), gradient_(gradientImage()) {
    resize(slot_.size());
}

void PlayerEngineStatus::setBufferStatus(double status) {
    // Values outside 0 to 1 are clamped, so the bar can never be longer than its slot.
    bufferStatus_ = std::clamp(status, 0.0, 1.0);
    update();
}

QRectF PlayerEngineStatus::barRect() const {
    // An empty rectangle tells paintEvent to draw the slot alone.
    if (bufferStatus_ <= 0) return {};
    return {kBarX, kBarY, bufferStatus_ * kBarLength, kBarHeight};
}

void PlayerEngineStatus::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), slot_);
    const QRectF bar = barRect();
    // Nothing is drawn for an empty buffer.
    if (bar.isEmpty()) return;
    // The same-sized part of the gradient from its origin: the bar grows from the left.
    painter.drawImage(bar, gradient_, QRectF(0, 0, bar.width(), bar.height()));
}

// ---- PlayerMainArea -------------------------------------------------------------------------

PlayerMainArea::PlayerMainArea(QWidget *parent)
    : QWidget(parent), separator_(lineImage(490, 1, QColor(80, 80, 80))),
      separatorLeft_(lineImage(250, 1, QColor(80, 80, 80))), separatorRight_(lineImage(250, 1, QColor(80, 80, 80))) {}

// Lays out the centred separator and the two short lines beside a middle block 490 wide, whose
// left edge is c. At width 1200, c is 355 and both lines have their full 250. At width 1000, c is
// 255 and both shrink to 234: the left one runs from 21 to 255, the right one from 745 to 979,
// again 21 short of the edge. Up to width 533 neither line has any length and both stay empty.
PlayerMainArea::Separators PlayerMainArea::separatorRects(int width, int height, QSize separatorSize) {
    Separators rects;
    const int c = int(std::floor((width - 490) / 2.0));
    rects.separator = QRect((width - separatorSize.width()) / 2, height - 38 - separatorSize.height(),
                            separatorSize.width(), separatorSize.height());
    const int top = 19; // 20 points below the top, one point high
    const int leftLength = std::min(250, c - 21);
    if (leftLength > 0) rects.left = QRect(21, top, leftLength, 1);
    int start = width - 271, length = 250;
    // 271 is the 21 margin plus the full 250 length. Below that the right line starts where the
    // middle block ends and loses the difference, so its outer end stays at width - 21.
    if (c < 271) {
        start = width - c;
        length = 250 - (271 - c);
    }
    if (length > 0) rects.right = QRect(start, top, length, 1);
    return rects;
}

void PlayerMainArea::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), ZUVGUIResources::sharedResources().colors().background2());
    const Separators rects = separatorRects(width(), height(), separator_.size());
    painter.drawImage(rects.separator.topLeft(), separator_);
    // The source is cropped to the shortened length, so the line is cut and not squeezed.
    if (!rects.left.isEmpty())
        painter.drawImage(rects.left, separatorLeft_, QRect(QPoint(0, 0), rects.left.size()));
    if (!rects.right.isEmpty())
        painter.drawImage(rects.right, separatorRight_, QRect(QPoint(0, 0), rects.right.size()));
}

// ---- PlayerSyncPointLabel -------------------------------------------------------------------

void PlayerSyncPointLabel::mouseDoubleClickEvent(QMouseEvent *event) {
    // Accepted before the checks, so the double click does not travel on to the parent even when
    // there is no sync point to go to.
    event->accept();
    if (!project_) return;
    const ZUVProjectNode::Ptr node = project_->syncPointNode();
    if (!node || !node->startTime()) return;
    project_->setInspectedNodes({node});
    project_->setScheduleTime(*node->startTime(), true);
}

// ---- PlayerThumbnailView --------------------------------------------------------------------

PlayerThumbnailView::PlayerThumbnailView(QWidget *parent) : ZUVImageView(parent) {
    setAcceptDrops(false);
}

PlayerThumbnailView::~PlayerThumbnailView() {
    // The bus holds a pointer that does not own the view, so it has to be removed before the view
    // is gone. A view that was never awakened has nothing to remove.
    if (observer_) ZUVProjectEvent::deregisterForEvents(this);
}

void PlayerThumbnailView::awakeFromNib() {
    // A second call keeps the first registration, so the view is not entered twice.
    if (!observer_) observer_ = registerView(this, kEventCategories);
}

ZUVProjectNode::Ptr PlayerThumbnailView::currentNodeForProject(ZUVProjectClient &project) const {
    // One class serves both pictures: playingNode_ chooses between the node on air and the one
    // after it. Null when the track has no playing context.
    const ZUVProjectNodePlayingContext::Ptr context = project.playingContextForTrack(trackIdentifier_);
    if (!context) return nullptr;
    return playingNode_ ? context->node() : context->nextNode();
}

void PlayerThumbnailView::showThumbnail() {
    QImage image;
    if (project_ && project_->thumbnails())
        if (const ZUVProjectNode::Ptr node = currentNodeForProject(*project_))
            if (const ZUVThumbnailPtr thumbnail = project_->thumbnails()->thumbnailForNode(node))
                image = pictureOf(*thumbnail);
    // Runs even when a step above found nothing; the empty image then clears the picture of the
    // previous node.
    setImage(image);
}

void PlayerThumbnailView::zuvProjectEventOccured(const ZUVProjectEvent &event) {
    if (!project_) return;
    switch (event.type()) {
    case ZUVProjectEventNodePlaying:
        // An event without a string equals no track, so it is ignored.
        if (event.string() == trackIdentifier_) showThumbnail();
        break;
    case ZUVProjectEventTrackSelectedEnds:
        if (event.string()) trackIdentifier_ = *event.string();
        showThumbnail();
        break;
    case ZUVProjectEventThumbnailLoaded:
        // Covers a thumbnail that was not there yet when showThumbnail asked for it. The node is
        // tested first because a null event node would otherwise match a null current node.
        if (event.node() && event.node() == currentNodeForProject(*project_)) showThumbnail();
        break;
    default: break;
    }
}

// ---- PlayerMovieView ------------------------------------------------------------------------

PlayerMovieView::PlayerMovieView(QWidget *parent) : QWidget(parent) {
    // Qt then skips erasing the background, so paintEvent has to cover the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

PlayerMovieView::~PlayerMovieView() {
    if (observer_) ZUVProjectEvent::deregisterForEvents(this);
}

void PlayerMovieView::awakeFromNib(ZUVProjectClient::Ptr project) {
    if (!observer_) observer_ = registerView(this, kEventCategories);
    // Clears the times of any earlier project; the movie itself is opened later, by setNode.
    startTime_ = currentTime_ = containerDuration_ = inPoint_ = ZUVProjectTimecode();
    project_ = std::move(project);
}

ZUVProjectNode::Ptr PlayerMovieView::playingNode() const {
    if (!project_) return nullptr;
    const ZUVProjectNodePlayingContext::Ptr context = project_->playingContextForTrack(trackIdentifier_);
    return context ? context->node() : nullptr;
}

bool PlayerMovieView::isMovie() const {
    // The cast gives null both for no node and for a node that is not a play, so neither counts as
    // a movie.
    const auto play = std::dynamic_pointer_cast<ZUVProjectPlay>(playingNode());
    if (!play) return false;
    const ZUVProjectResourceType type = play->resourceType();
    return type == ZUVProjectResourceMovie || type == ZUVProjectResourceGraphicMovie ||
           type == ZUVProjectResourceGraphicMovieScripted;
}

// Takes over the node's times and opens its movie if the node is a different one. The times are
// read before the early returns, so a changed in point or playlist length is picked up for the
// same node too, without reopening the file. The current time is zeroed as well; a caller that
// still needs it must save it first.
void PlayerMovieView::setNode(const ZUVProjectNode::Ptr &node) {
    startTime_ = ZUVProjectTimecode();
    containerDuration_ = ZUVProjectTimecode();
    currentTime_ = ZUVProjectTimecode();
    inPoint_ = ZUVProjectTimecode();
    if (node) {
        if (node->startTime()) startTime_.takeValues(*node->startTime());
        if (ZUVProjectNode::Ptr playlist = node->enclosingNodeOfType(ZUVProjectNodeTypeContainer))
            if (playlist->duration()) containerDuration_.takeValues(*playlist->duration());
        if (const ZUVProjectAttribute::Ptr in = node->attributeForKey(zuvNodeInPointKey))
            if (const ZUVProjectTimecode::Ptr value = in->timecodeValue()) inPoint_.takeValues(*value);
    }
    // A hidden view keeps no player open. Forgetting the uid makes the next call with the same
    // node open the movie again.
    if (!node || isHidden()) {
        currentNodeUID_.reset();
        movie_.reset();
        update();
        return;
    }
    if (currentNodeUID_ && *currentNodeUID_ == node->uid()) return;
    movie_.reset();
    // Stored before the file is opened, so a movie that fails to open is not tried again on each
    // event for the same node.
    currentNodeUID_ = node->uid();
    const auto play = std::dynamic_pointer_cast<ZUVProjectPlay>(node);
    const std::optional<std::string> file = play ? play->resourceFile() : std::nullopt;
    // The surface is made when the first file needs it and then shared by later movies. A failure
    // is remembered, so it is logged once and not tried again.
    if (file && !surface_ && !surfaceFailed_) {
        std::string error;
        surface_ = PlayoutPreviewSurface::create(&error);
        surfaceFailed_ = !surface_;
        if (surfaceFailed_) ZUVCSLogLevel(kZUVLogError, "Player movie view: no drawing surface: %s", error.c_str());
    }
    if (file && surface_) {
        // Playable once its first picture is decoded; otherwise it is not shown.
        std::unique_ptr<PlayoutPreviewPlayer> movie = PlayoutPreviewPlayer::open(
            *file, double(ZUVProjectTimecode::framesPerSecond()), *surface_, PlayoutPreviewPlayer::codecOfNode(node.get()));
        if (movie) {
            movie->setPictureSize(size());
            // Decodes the first picture, which the next line tests; the size is set beforehand so
            // that the picture already fits the view.
            movie->tick();
            if (!movie->picture().isNull()) movie_ = std::move(movie);
        }
    }
    update();
}

void PlayerMovieView::updateMovieTime(const ZUVProjectTimecode &time) {
    // Kept even when nothing is shown, because setVisible reads it to bring the movie to the right
    // place.
    currentTime_.takeValues(time);
    if (isHidden() || !movie_) return;
    double offset = time.secondsSinceMidnight() - startTime_.secondsSinceMidnight();
    const double loop = containerDuration_.totalSeconds();
    // The preview follows a looping playlist.
    if (loop > 0)
        while (offset >= loop) offset -= loop;
    offset += inPoint_.totalSeconds();
    // Converts seconds to a frame number. A play that starts at 10:00:00 in a 30 second playlist,
    // seen at 10:01:15, gives 75, wrapped to 15; an in point of 2 seconds makes it 17, which is
    // frame 425 at 25 frames per second. The small addition keeps a product such as 424.9999999
    // from being floored to the frame before.
    movie_->setCurrentTime(int64_t(std::floor(offset * ZUVProjectTimecode::framesPerSecond() + 1e-6)));
    // Drawn at the size it is shown.
    movie_->setPictureSize(size());
    movie_->tick();
    update();
}

double PlayerMovieView::movieSeconds() const {
    return movie_ ? double(movie_->currentTime()) / ZUVProjectTimecode::framesPerSecond() : 0;
}

void PlayerMovieView::setVisible(bool visible) {
    // Comes first because setNode and updateMovieTime both test isHidden and would do nothing for
    // a view still hidden.
    QWidget::setVisible(visible);
    if (!visible) {
        currentNodeUID_.reset();
        movie_.reset();
        return;
    }
    // A copy, since setNode resets currentTime_ to zero before updateMovieTime needs it.
    const ZUVProjectTimecode at = currentTime_;
    setNode(playingNode());
    updateMovieTime(at);
}

void PlayerMovieView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), ZUVGUIResources::sharedResources().colors().background6());
    // The fill above is all that shows while there is no movie or no decoded picture.
    if (!movie_ || movie_->picture().isNull()) return;
    // The aspect ratio is not kept: the picture fills the view.
    painter.drawImage(rect(), movie_->picture());
}

void PlayerMovieView::zuvProjectEventOccured(const ZUVProjectEvent &event) {
    switch (event.type()) {
    case ZUVProjectEventScheduleTimeChanged:
        if (event.timecode()) updateMovieTime(*event.timecode());
        break;
    case ZUVProjectEventTrackSelectedEnds:
        if (event.string()) trackIdentifier_ = *event.string();
        // Without a project or a playing node this passes null, which closes the old track's
        // movie.
        setNode(playingNode());
        break;
    case ZUVProjectEventNodePlaying:
        if (event.string() == trackIdentifier_) setNode(playingNode());
        break;
    default: break;
    }
}

// ---- PlayerPreferencesController ------------------------------------------------------------

PlayerPreferencesController::PlayerPreferencesController(QWidget *parentWindow)
    : CommonPreferencesController(parentWindow) {
    // the kit's light captions read only on the skin's panel
    zuv::guikit::paintSheetPanel(*sheet_);
    autoRefreshPlaylists = addCheckbox(tr("Refresh playlists automatically"), 20, 200);
    timelineLivePreview = addCheckbox(tr("Preview the playing movie"), 20, 228);
}

void PlayerPreferencesController::awakeFromNib() {
    CommonPreferencesController::awakeFromNib();
    const zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    // The same key decides in PlayerTimelineDrop whether dropped playlists are refreshed; it is
    // read there when a drop begins.
    autoRefreshPlaylists->setState(defaults.boolean("autoRefreshPlaylists") ? 1 : 0);
    timelineLivePreview->setState(defaults.boolean("timelineLivePreview") ? 1 : 0);
}

bool PlayerPreferencesController::saveToDefaults(zuv::UserDefaults &defaults) {
    // Only state 1 is saved as on; any other state is saved as off.
    defaults.set("autoRefreshPlaylists", zuv::Value(autoRefreshPlaylists->state() == 1));
    defaults.set("timelineLivePreview", zuv::Value(timelineLivePreview->state() == 1));
    // The base class stores its own settings, and its result is the result of the whole save.
    return CommonPreferencesController::saveToDefaults(defaults);
}
