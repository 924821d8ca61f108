/*
 * Shows the focus node's children as a grid of tiles and turns mouse, keys and drops into changes
 * of the project's inspected nodes or calls to the actions interface. Painting and hit testing
 * both compute the tiles from the same geometry, child list and width, so an index into the tiles
 * is also an index into the items. The selection is kept by the project client, not by the view.
 * Project events, a new zoom or a new width lead to checkFrame(), which sets the height the
 * surrounding scroll view works with.
 */
#include "apps/Astrel/ManagerWorkbenchGridView.h"

#include "views/ProjectTimelineTracks.h"
#include "platform/gui/ZUVFileViewer.h"
#include "guikit/ZUVGUIResources.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectRTContainer.h"
#include "platform/base/ZUVPropertyList.h"
#include "model/ZUVThumbnailCache.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QUrl>

#include <algorithm>
#include <cmath>

ManagerWorkbenchActions::~ManagerWorkbenchActions() = default;

// ---- geometry -------------------------------------------------------------------------------------------

ManagerWorkbenchGridGeometry ManagerWorkbenchGridGeometry::forZoom(double zoom) {
    // All sizes follow from the thumbnail edge a. Zoom 1 gives a = 200, a tile of 240 by 245, a
    // picture inset of floor(87.5 / 2) = 43, film holes of floor(184 / 15) = 12, and hole offsets
    // of 10 across and 15 down. Zoom 0 still gives a = 50.
    ManagerWorkbenchGridGeometry g;
    const float a = std::floor(float(zoom) * 150.0f + 50.0f);
    g.itemWidth = a + 40;
    g.itemHeight = a + 45;
    g.thumbSize = a;
    g.thumbInset = std::floor((a - 0.5625f * a) * 0.5f);
    // A strip is 8 holes with 7 gaps of the same width, so 15 units have to fit into the edge less
    // 16. The offset below centres the strip with what the rounding leaves.
    g.filmstripSize = std::floor((a - 16) / 15);
    g.filmstripOffsetX = std::floor((a - 15 * float(g.filmstripSize)) * 0.5f);
    g.filmstripOffsetY = std::floor((float(g.thumbInset) - float(g.filmstripSize)) * 0.5f);
    return g;
}

int ManagerWorkbenchGridGeometry::itemsPerRow(double width) const {
    // At least 1, which keeps contentHeight() from dividing by zero in a very narrow view. A width
    // of 1000 with tiles of 240 gives 4.
    return std::max(1, int(width / itemWidth));
}

// Returns one tile per item, in the items' order; callers rely on that when they use one index for
// both.
std::vector<ManagerWorkbenchGridGeometry::Tile> ManagerWorkbenchGridGeometry::layout(size_t count, double width) const {
    std::vector<Tile> tiles;
    double x = 0, y = 20;
    for (size_t i = 0; i < count; ++i) {
        Tile t;
        t.item = {x, y, itemWidth, itemHeight};
        t.thumbnail = {x + 20, y + 10, thumbSize, thumbSize};
        t.label = {x + 20, y + itemHeight - 30, thumbSize, 20};
        t.actionIcon = {std::floor(x + 20 + thumbSize / 2 - 15), std::floor(y + 10 + thumbSize / 2 - 15), 30, 30};
        tiles.push_back(t);
        x += itemWidth;
        // The test comes after a tile is placed, so each row gets at least one, as in
        // itemsPerRow(). With tiles of 240 by 245 and a width of 500, the third tile would end at
        // 720 and so starts the second row at (0, 265). An exact fit, such as 480, still holds
        // two.
        if (x + itemWidth > width) {
            x = 0;
            y += itemHeight;
        }
    }
    return tiles;
}

double ManagerWorkbenchGridGeometry::contentHeight(size_t count, double width) const {
    const size_t perRow = size_t(itemsPerRow(width));
    // Rounds the rows up: 5 items at 2 per row give (5 + 1) / 2 = 3 rows and 20 + 3 * 245 = 755.
    // With no items only the top margin of 20 is left. The rows must match layout(), or the last
    // ones could not be scrolled to.
    return 20 + double((count + perRow - 1) / perRow) * itemHeight;
}

// ---- the view ---------------------------------------------------------------------------------------------

namespace {

bool contains(const astrel::Frame &f, const QPointF &p) {
    // The right and bottom edges are excluded, so a point on the border of two tiles belongs to
    // one only: with tiles of 240, x = 240 hits the second.
    return p.x() >= f.x && p.x() < f.x + f.width && p.y() >= f.y && p.y() < f.y + f.height;
}

QRectF rectOf(const astrel::Frame &f) {
    return {f.x, f.y, f.width, f.height};
}

ZUVLiveNodeStatus statusOf(const ZUVProjectClient &project, const ZUVProjectNode &node) {
    const auto &live = project.realTimeContainer();
    // A project without a live container has nothing scheduled, so its items are drawn and clicked
    // as plain ones.
    return live ? live->statusForNode(node) : ZUVLiveNodeStatusNotScheduled;
}

} // namespace

// Shared by the grid and the outline's status pictures, so a changed shape changes both. The glyph
// is drawn 5 inside the rectangle; a 30 by 30 icon leaves 20 by 20. An unknown kind draws nothing,
// and the painter's state is restored so the caller's pen and brush survive.
void drawWorkbenchIcon(QPainter &p, const QRectF &r, char kind, const QColor &colour) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 2));
    const QRectF in = r.adjusted(5, 5, -5, -5);
    switch (kind) {
    case 'l': p.setBrush(Qt::NoBrush); p.drawEllipse(in); break;
    case 'r': p.setBrush(QColor(0, 0, 0, 160)); p.drawEllipse(in); break;
    // The bar loses 6 on each side, so it is 8 wide in a 20 wide glyph and 4 wide in a 16 wide
    // one. A glyph of 12 or less would leave no bar.
    case 'n': p.setBrush(colour); p.drawRect(in.adjusted(6, 0, -6, 0)); break;
    case 'p': {
        QPainterPath path;
        path.moveTo(in.left() + 3, in.top());
        path.lineTo(in.right(), in.center().y());
        path.lineTo(in.left() + 3, in.bottom());
        path.closeSubpath();
        p.fillPath(path, colour);
        break;
    }
    case 'k':
        p.setBrush(Qt::NoBrush);
        p.drawRect(in.adjusted(2, in.height() / 2 - 2, -2, 0));
        // Qt counts angles in sixteenths of a degree, so this is the upper half of the ellipse. In
        // a 20 high glyph the arc's box is 14 high and its half ends at 7, just above the body,
        // which starts at 8.
        p.drawArc(in.adjusted(5, 0, -5, -in.height() / 2 + 4), 0, 180 * 16);
        break;
    }
    p.restore();
}

class ManagerWorkbenchGridView::Observer : public ZUVProjectEventObserver {
  public:
    explicit Observer(ManagerWorkbenchGridView *grid) : grid_(grid) {}
    void zuvProjectEventOccured(const ZUVProjectEvent &event) override {
        if (grid_) grid_->zuvProjectEventOccured(event);
    }
    // Cleared by Qt when the grid is destroyed; events arriving later are ignored.
    QPointer<ManagerWorkbenchGridView> grid_;
};

ManagerWorkbenchGridView::ManagerWorkbenchGridView(ZUVProjectClient::Ptr project, ManagerWorkbenchActions *actions,
                                                   QWidget *parent)
    : QWidget(parent), project_(std::move(project)), actions_(actions), observer_(std::make_shared<Observer>(this)) {
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    // Qt no longer erases the widget before painting, so paintEvent() has to fill the whole
    // rectangle first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Fills geometry_ before the registration below, since an event may ask for the layout at
    // once. It already reads project_, which the initialiser list has set.
    setZoom(kDefaultZoom);
    ZUVProjectEvent::registerForEvents(observer_, kEventCategories);
}

ManagerWorkbenchGridView::~ManagerWorkbenchGridView() {
    ZUVProjectEvent::deregisterForEvents(observer_.get());
}

void ManagerWorkbenchGridView::setZoom(double zoom) {
    zoom_ = zoom;
    // The geometry is replaced before checkFrame(), which computes the new height from it.
    geometry_ = ManagerWorkbenchGridGeometry::forZoom(zoom);
    checkFrame();
    update();
}

ZUVProjectClient::NodeList ManagerWorkbenchGridView::items() const {
    const ZUVProjectNode::Ptr &focus = project_->focusNode();
    // Returned by value, so a list taken by a caller stays intact when a later call changes the
    // focus node or its children.
    return focus ? focus->childNodes() : ZUVProjectClient::NodeList{};
}

std::vector<ManagerWorkbenchGridGeometry::Tile> ManagerWorkbenchGridView::tiles() const {
    // Nothing is cached: each call reflects the present children, zoom and width.
    return geometry_.layout(items().size(), width());
}

int ManagerWorkbenchGridView::tileAt(const QPointF &point) const {
    const std::vector<ManagerWorkbenchGridGeometry::Tile> all = tiles();
    for (size_t i = 0; i < all.size(); ++i)
        if (contains(all[i].item, point)) return int(i);
    // Reached for the top margin, the strip right of the last column and the area after the last
    // tile.
    return -1;
}

void ManagerWorkbenchGridView::checkFrame() {
    // Inside a scroll area the parent is the viewport and the area is one level above it.
    // Elsewhere the cast gives null and only the content decides the height.
    auto *scroll = qobject_cast<QScrollArea *>(parentWidget() ? parentWidget()->parentWidget() : nullptr);
    const double visible = scroll ? scroll->viewport()->height() : 0;
    // The grid is at least as high as the viewport, so its background and its clicks cover the
    // free space too. Content of 755 in a viewport of 900 gives 900.
    const int height = int(std::ceil(std::max(geometry_.contentHeight(items().size(), width()), visible)));
    // Resizing calls resizeEvent(), which comes back here; the comparison ends that loop on the
    // second pass.
    if (height != this->height()) resize(width(), height);
}

void ManagerWorkbenchGridView::zuvProjectEventOccured(const ZUVProjectEvent &event) {
    switch (event.type()) {
    case ZUVProjectEventFocusNodeChanged:
        checkFrame();
        update();
        break;
    case ZUVProjectEventInspectedNodesChanged:
    case ZUVProjectEventStopFrameReached:
    case ZUVProjectEventStopFrameReleased: update(); break;
    case ZUVProjectEventNodeInserted:
    case ZUVProjectEventNodeDeleted:
    case ZUVProjectEventNodeUpdated:
    case ZUVProjectEventThumbnailLoaded:
        // During a batch each node would cause a new layout and repaint. They are skipped, and the
        // event that ends the batch does both once for all the nodes.
        if (multiLocked_) break;
        checkFrame();
        update();
        break;
    case ZUVProjectEventMultiNodeInsertingBegins:
    case ZUVProjectEventMultiNodeDeletingBegins: multiLocked_ = true; break;
    case ZUVProjectEventMultiNodeInsertingEnds:
    case ZUVProjectEventMultiNodeDeletingEnds:
        multiLocked_ = false;
        checkFrame();
        update();
        break;
    case ZUVProjectEventAttributeChanged:
    case ZUVProjectEventAttributeRemoved: {
        const std::string key = event.string().value_or("");
        for (const char *shown : {zuvNodeNameKey, zuvNodeStartKey, zuvNodeTrackKey, zuvNodeStartEventKey,
                                  zuvNodeEndEventKey})
            if (key == shown) update();
        break;
    }
    default: break;
    }
}

void ManagerWorkbenchGridView::paintEvent(QPaintEvent *) {
    ZUVGUIResources &skin = ZUVGUIResources::sharedResources();
    const QColor background = skin.colorWithName("Background2"), text = skin.colorWithName("Text1");
    const QColor selectedGlow = skin.colorWithName("GeneralHighlight"), onAirGlow = skin.colorWithName("OnAirText"),
                 readyGlow = skin.colorWithName("GapUnderText");
    QPainter p(this);
    p.fillRect(rect(), background);
    const ZUVProjectClient::NodeList nodes = items();
    // Laid out from the very list that is painted, so all[i] exists for each nodes[i].
    const std::vector<ManagerWorkbenchGridGeometry::Tile> all = geometry_.layout(nodes.size(), width());
    QFont label = font();
    label.setPixelSize(11);
    for (size_t i = 0; i < nodes.size(); ++i) {
        const ZUVProjectNode &node = *nodes[i];
        const ManagerWorkbenchGridGeometry::Tile &tile = all[i];
        const QRectF thumb = rectOf(tile.thumbnail);
        const bool selected = project_->isInspectedNode(nodes[i]);
        const ZUVLiveNodeStatus status = statusOf(*project_, node);
        // Later lines win: a next item loses its selection glow, and an item in the range from
        // playing to paused takes the on-air colour. The range test depends on the order in which
        // the status values are declared.
        QColor glow = selected ? selectedGlow : QColor();
        if (status == ZUVLiveNodeStatusNext) glow = readyGlow;
        if (status >= ZUVLiveNodeStatusPlaying && status <= ZUVLiveNodeStatusPaused) glow = onAirGlow;
        p.setRenderHint(QPainter::Antialiasing);
        if (glow.isValid()) {
            // Four rounded rectangles from the outside in, at 12, 9, 6 and 3 beyond the thumbnail
            // with alpha 60, 105, 150 and 195. As they overlap, the glow grows denser towards the
            // picture.
            for (int ring = 0; ring < 4; ++ring) {
                QColor c = glow;
                c.setAlpha(60 + ring * 45);
                p.setPen(Qt::NoPen);
                p.setBrush(c);
                p.drawRoundedRect(thumb.adjusted(-12 + ring * 3, -12 + ring * 3, 12 - ring * 3, 12 - ring * 3), 8, 8);
            }
        }
        // The dark ground stays visible above and below the picture, and fills the square while no
        // thumbnail is there.
        p.fillRect(thumb, QColor(0x20, 0x20, 0x20));
        const auto &cache = project_->thumbnails();
        if (ZUVThumbnailPtr thumbnail = cache ? cache->thumbnailForNode(nodes[i]) : nullptr) {
            p.setOpacity(node.isLocked() ? 0.7 : 1.0);
            p.drawImage(thumb.adjusted(0, geometry_.thumbInset, 0, -geometry_.thumbInset), thumbnailPicture(*thumbnail));
            // Reset at once, or the film holes, icon and name of a locked item would be faded as
            // well.
            p.setOpacity(1.0);
        }
        const auto *play = dynamic_cast<const ZUVProjectPlay *>(&node);
        // Movies get film holes in the bands above and below the picture. They are painted in the
        // background colour, so they look punched out. At zoom 1 the first starts at 10 and the
        // last at 10 + 14 * 12 = 178, ending at 190 of 200.
        if (play && play->resourceType() == ZUVProjectResourceMovie && geometry_.filmstripSize > 0) {
            const double fs = geometry_.filmstripSize;
            for (int k = 0; k < 8; ++k) {
                const double x = thumb.x() + geometry_.filmstripOffsetX + 2 * k * fs;
                p.fillRect(QRectF(x, thumb.bottom() - geometry_.filmstripOffsetY - fs, fs, fs), background);
                p.fillRect(QRectF(x, thumb.top() + geometry_.filmstripOffsetY, fs, fs), background);
            }
        }
        const QRectF icon = rectOf(tile.actionIcon);
        char kind = 0;
        // The same order and shapes as ManagerWorkbenchController::statusIcon(); a status added to
        // one belongs in the other too. The lock again hides every live status, and an unscheduled
        // item shows its ring only while selected.
        if (node.isLocked()) kind = 'k';
        else if (status == ZUVLiveNodeStatusNotScheduled) kind = selected ? 'l' : 0;
        else if (status == ZUVLiveNodeStatusQueued) kind = 'r';
        else if (status == ZUVLiveNodeStatusPlaying) kind = 'n';
        else if (status == ZUVLiveNodeStatusNext || status == ZUVLiveNodeStatusStopFrame || status == ZUVLiveNodeStatusPaused) kind = 'p';
        if (kind) drawWorkbenchIcon(p, icon, kind, text);
        p.setFont(label);
        p.setPen(text);
        // The queue number goes inside the ring, so it has to be drawn after the icon.
        if (kind == 'r' && project_->realTimeContainer())
            p.drawText(icon, Qt::AlignCenter, QString::number(project_->realTimeContainer()->queueStatusForNode(node)));
        // The track badge, when the item's kind of track exists more than once.
        const ZUVProjectAttribute::Ptr trackAttribute = node.attributeForKey(zuvNodeTrackKey);
        const std::string track = trackAttribute ? trackAttribute->stringValue().value_or("") : std::string();
        // The code below reads the first two characters, a kind letter and a digit, so shorter
        // values are turned away here. Locked items show no badge.
        if (!node.isLocked() && track.size() >= 2) {
            const char k = track[0];
            const bool several = (k == 'g' && project_->graphicTracks() > 1) || (k == 'v' && project_->videoTracks() > 1) ||
                                 (k == 'e' && project_->eventTracks() > 1) || (k == 'a' && project_->audioTracks() > 1);
            if (several) {
                // Sits at the tile's top right with a margin of 8: in a tile of 240 it starts at
                // 212 and ends at 232.
                const QRectF badge(tile.item.x + tile.item.width - 20 - 8, tile.item.y, 20, 16);
                p.setPen(Qt::NoPen);
                p.setBrush(k == 'v' ? onAirGlow : selectedGlow);
                p.drawRoundedRect(badge, 4, 4);
                // The badge was filled without an outline; the pen is needed again for its number
                // and for the name below.
                p.setPen(text);
                // The digit counts from 0 and the badge from 1, so 'v1' is shown as 2.
                p.drawText(badge, Qt::AlignCenter, QString::number(track[1] - '0' + 1));
            }
        }
        p.drawText(rectOf(tile.label), Qt::AlignCenter,
                   p.fontMetrics().elidedText(QString::fromStdString(node.name().value_or("")), Qt::ElideRight,
                                              int(tile.label.width)));
    }
}

// A press on empty space clears the selection. A hit proves that there is a focus node with
// children, which is why the Shift branch uses it without a test.
void ManagerWorkbenchGridView::click(const QPointF &point, Qt::KeyboardModifiers modifiers) {
    const ZUVProjectClient::NodeList nodes = items();
    const int hit = tileAt(point);
    if (hit < 0) {
        project_->setInspectedNodes({});
        return;
    }
    const ZUVProjectNode::Ptr &item = nodes[size_t(hit)];
    const bool onIcon = contains(tiles()[size_t(hit)].actionIcon, point);
    const bool selected = project_->isInspectedNode(item);
    if (modifiers & Qt::ControlModifier) {
        // With Ctrl the icon acts only on a tile that is already selected. On any other tile the
        // icon is just part of the tile, and the click toggles the selection.
        if (selected && onIcon) {
            if (actions_) actions_->clickedMultiSelectionNode(item, modifiers);
            return;
        }
        // A copy, because the project's own list must change only through setInspectedNodes().
        ZUVProjectClient::NodeList selection = project_->inspectedNodes();
        if (selected) selection.erase(std::remove(selection.begin(), selection.end(), item), selection.end());
        else selection.push_back(item);
        project_->setInspectedNodes(selection);
    } else if (modifiers & Qt::ShiftModifier) {
        const ZUVProjectNode::Ptr &focus = project_->focusNode();
        ZUVProjectNode::Ptr anchor =
            project_->inspectedNodes().empty() ? focus->firstChildNode() : project_->inspectedNodes().front();
        // The selection may come from another container or be empty. Walking from such a node
        // would never meet the clicked item, so the first child serves as the anchor.
        if (!anchor || anchor->parent() != focus.get()) anchor = focus->firstChildNode();
        const bool forward = focus->indexOfChildNode(*item) > focus->indexOfChildNode(*anchor);
        ZUVProjectClient::NodeList range;
        // Walks from the anchor to the clicked item, both included. With the anchor at 5 and a
        // click on 2 the range is 5, 4, 3, 2; the anchor stays in front, where the next Shift
        // click looks for it.
        for (ZUVProjectNode::Ptr at = anchor; at; at = forward ? at->nextNode() : at->previousNode()) {
            range.push_back(at);
            if (at == item) break;
        }
        project_->setInspectedNodes(range);
    } else {
        const ZUVLiveNodeStatus status = statusOf(*project_, *item);
        // The icon works as a button on a selected tile and on one whose status lies between next
        // and paused. The selection is then left alone; on other tiles the click selects.
        if (onIcon && (selected || (status >= ZUVLiveNodeStatusNext && status <= ZUVLiveNodeStatusPaused))) {
            if (actions_) actions_->clickedMultiSelectionNode(item, modifiers);
            return;
        }
        project_->setInspectedNodes({item});
    }
}

void ManagerWorkbenchGridView::mousePressEvent(QMouseEvent *event) {
    setFocus(Qt::MouseFocusReason);
    // Any button takes the keyboard focus, but a right press leaves the selection unchanged for
    // the context menu.
    if (event->button() == Qt::LeftButton) click(event->position(), event->modifiers());
}

void ManagerWorkbenchGridView::mouseDoubleClickEvent(QMouseEvent *event) {
    const int hit = tileAt(event->position());
    // The first press of the double click has already worked the icon, so the second is ignored
    // there and does not trigger anything twice.
    if (hit < 0 || contains(tiles()[size_t(hit)].actionIcon, event->position())) return;
    if (actions_) actions_->doubleClickedNode(items()[size_t(hit)]);
}

void ManagerWorkbenchGridView::contextMenuEvent(QContextMenuEvent *event) {
    const int hit = tileAt(event->pos());
    if (hit < 0 || !actions_) return;
    const ZUVProjectNode::Ptr item = items()[size_t(hit)];
    const auto *play = dynamic_cast<const ZUVProjectPlay *>(item.get());
    // Items that are no play, or have no file, pass an empty path, so the menu depends on the node
    // alone.
    if (QMenu *menu = actions_->contextMenuForPath(play ? play->resourceFile().value_or("") : std::string(), item)) {
        menu->exec(event->globalPos());
        // exec() returns after the menu has closed. The menu belongs to this method by then, so
        // whoever builds it must allocate a new one for each call.
        delete menu;
    }
}

void ManagerWorkbenchGridView::selectNodeWithOffset(int offset) {
    const ZUVProjectClient::NodeList &selection = project_->inspectedNodes();
    if (selection.size() != 1 || !selection.front()) return;
    ZUVProjectNode::Ptr at = selection.front();
    // Walks one sibling at a time and ends with null past either end, which leaves the selection
    // as it was. With 10 items at 4 per row, Down from index 7 would need index 11 and does
    // nothing. More than one selected item also means no move.
    for (int step = 0; step < std::abs(offset) && at; ++step) at = offset > 0 ? at->nextNode() : at->previousNode();
    if (at) project_->setInspectedNodes({at});
}

void ManagerWorkbenchGridView::keyPressEvent(QKeyEvent *event) {
    // Keys that return are used up here. Those that break, including Ctrl+R and Ctrl+A after their
    // action, go on to the forward view and then to the base class.
    switch (event->key()) {
    case Qt::Key_Space: toggleQuickLook(); return;
    case Qt::Key_R:
        if (event->modifiers() & Qt::ControlModifier) revealSelectedFile();
        break;
    case Qt::Key_Left: selectNodeWithOffset(-1); return;
    case Qt::Key_Right: selectNodeWithOffset(1); return;
    // A step of one full row keeps the column, as the rows are filled from left to right.
    case Qt::Key_Down: selectNodeWithOffset(itemsPerRow()); return;
    case Qt::Key_Up: selectNodeWithOffset(-itemsPerRow()); return;
    case Qt::Key_A:
        if (event->modifiers() & Qt::ControlModifier) project_->setInspectedNodes(items());
        break;
    default: break;
    }
    if (keyForwardView_) QApplication::sendEvent(keyForwardView_, event);
    QWidget::keyPressEvent(event);
}

void ManagerWorkbenchGridView::keyReleaseEvent(QKeyEvent *event) {
    if (keyForwardView_) QApplication::sendEvent(keyForwardView_, event);
    QWidget::keyReleaseEvent(event);
}

void ManagerWorkbenchGridView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // A new width changes the number of tiles per row and with it the height.
    checkFrame();
}

std::vector<std::string> ManagerWorkbenchGridView::quickLookPaths() const {
    std::vector<std::string> paths;
    // Keeps the order of the selection and leaves out nodes that are no play or have no file.
    for (const ZUVProjectNode::Ptr &node : project_->inspectedNodes())
        if (const auto *play = dynamic_cast<const ZUVProjectPlay *>(node.get()))
            if (auto file = play->resourceFile()) paths.push_back(*file);
    return paths;
}

void ManagerWorkbenchGridView::toggleQuickLook() {
    ZUVPreviewPanel::sharedPreviewPanel()->toggleFor(this, !project_->inspectedNodes().empty());
}

void ManagerWorkbenchGridView::revealSelectedFile() {
    const ZUVProjectClient::NodeList &selection = project_->inspectedNodes();
    // Exactly one item must be selected; with none or several there is no single file to show.
    const auto *play = selection.size() == 1 ? dynamic_cast<const ZUVProjectPlay *>(selection.front().get()) : nullptr;
    if (const std::optional<std::string> file = play ? play->resourceFile() : std::nullopt)
        zuv::gui::revealInFileViewer(*file);
}

void ManagerWorkbenchGridView::collectPreviewItems(std::vector<QUrl> &urls, QRect &sourceRect) {
    for (const std::string &file : quickLookPaths()) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file)));
    // The zoom starts from the last selected tile, as drawn last.
    const ZUVProjectClient::NodeList nodes = items();
    const std::vector<ManagerWorkbenchGridGeometry::Tile> laidOut = tiles();
    const ZUVProjectClient::NodeList &selection = project_->inspectedNodes();
    // There is no early exit, so the last selected tile in grid order sets the rectangle, in
    // screen coordinates. If no selected node is in the grid, the caller's rectangle stays
    // untouched.
    for (size_t i = 0; i < nodes.size() && i < laidOut.size(); ++i)
        if (std::find(selection.begin(), selection.end(), nodes[i]) != selection.end()) {
            const astrel::Frame &thumb = laidOut[i].thumbnail;
            sourceRect = QRect(mapToGlobal(QPoint(int(thumb.x), int(thumb.y))), QSize(int(thumb.width), int(thumb.height)));
        }
}

// ---- drops ------------------------------------------------------------------------------------------------

bool ManagerWorkbenchGridView::canDrop() const {
    const ZUVProjectNode::Ptr &focus = project_->focusNode();
    if (!focus) return false;
    const ZUVProjectAttribute::Ptr locked = focus->attributeForKey(zuvNodeContainerLockedKey);
    // A container without the lock attribute accepts drops.
    return !(locked && locked->boolValue());
}

bool ManagerWorkbenchGridView::performDrop(const QMimeData &data) {
    // Tested again at the drop itself, which also makes sure that there is a focus node to insert
    // into.
    if (!canDrop() || !actions_) return false;
    if (data.hasUrls()) {
        std::vector<std::string> files;
        for (const QUrl &url : data.urls())
            if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
        ZUVProjectClient::NodeList nodes;
        actions_->addNodesFromArray(files, nodes);
        // The place of the drop is not used: the nodes go to the focus node with no sibling named
        // to insert before.
        project_->requestInsertNodes(nodes, project_->focusNode(), nullptr, true, false);
        return true;
    }
    if (data.hasFormat("ZUVLibraryContainerPasteboardType")) {
        std::vector<std::string> paths;
        const auto list = zuv::parsePropertyList(data.data("ZUVLibraryContainerPasteboardType").toStdString());
        // The list must be an array of path strings; other entries are skipped.
        if (list && list->array())
            for (const zuv::Value &path : *list->array())
                if (path.isString()) paths.push_back(path.toString());
        actions_->addContainersFromArray(paths, project_->focusNode(), nullptr);
        return true;
    }
    return false;
}

void ManagerWorkbenchGridView::dragEnterEvent(QDragEnterEvent *event) {
    if (event->mimeData()->hasUrls() && canDrop()) event->acceptProposedAction();
    else if (event->mimeData()->hasFormat("ZUVLibraryContainerPasteboardType") && canDrop()) event->acceptProposedAction();
    else event->ignore();
}

void ManagerWorkbenchGridView::dragMoveEvent(QDragMoveEvent *event) {
    // The format needs no second look, because Qt sends moves only after the drag was accepted on
    // entry. The lock is read again, so a container locked during the drag refuses from the next
    // move on.
    if (canDrop()) event->acceptProposedAction();
    else event->ignore();
}

void ManagerWorkbenchGridView::dropEvent(QDropEvent *event) {
    if (performDrop(*event->mimeData())) event->acceptProposedAction();
    else event->ignore();
}

// ---- the scroll view ---------------------------------------------------------------------------------------

ManagerWorkbenchGridScrollView::ManagerWorkbenchGridScrollView(ManagerWorkbenchGridView *grid, QWidget *parent)
    : QScrollArea(parent), grid_(grid) {
    // Makes the grid a child of the viewport and gives its ownership to the scroll area;
    // checkFrame() depends on exactly this nesting.
    setWidget(grid);
    // The grid sets its own height in checkFrame(), so the scroll area must not stretch it.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
}

void ManagerWorkbenchGridScrollView::resizeEvent(QResizeEvent *event) {
    QScrollArea::resizeEvent(event);
    // The width follows the viewport, so no sideways scrolling is needed; the height is kept here.
    grid_->resize(viewport()->width(), grid_->height());
    // Needed when only the viewport's height changed: the line above then resizes nothing and
    // sends no event, yet the grid must still fill the new height.
    grid_->checkFrame();
}
