/*
 * Stacks groups in one view, paints their title bars and toggles them on clicks. Methods that add,
 * remove, move, hide or resize a group finish through sizeToFit, which computes the content height
 * and passes it to setFrameSize, and that tiles the visible groups. Two flags hold a group's
 * state: visible_ says whether it takes part, the widget's hidden flag whether it is collapsed.
 * Painting and hit testing read the geometry the last tiling left, for collapsed groups too, so a
 * change of either flag needs a new tiling.
 */
#include "guikit/ZUVInspectorView.h"

#include "guikit/ZUVButton.h"
#include "platform/gui/ZUVDrawingAdditions.h"
#include "guikit/ZUVGUIResources.h"
#include "platform/gui/ZUVInspectorViews.h"
#include "platform/gui/ZUVKeyViewLoop.h"
#include "guikit/ZUVTimecodeField.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using zuv::gui::InspectorLayout;
using zuv::gui::InspectorRect;

namespace {

QRectF toQt(const InspectorRect &rect) { return QRectF(rect.x, rect.y, rect.width, rect.height); }
InspectorRect fromQt(const QRectF &rect) { return {rect.x(), rect.y(), rect.width(), rect.height()}; }

// What the inspector draws with, fetched from the skin once.
struct InspectorSkin {
    zuv::gui::TextAttributes title, rightTitle;
    QImage collapseIcon, expandIcon;
    QColor separator;
};

const InspectorSkin &inspectorSkin() {
    // Built when the inspector first paints and kept from then on; a skin changed later is not
    // picked up here.
    static const InspectorSkin skin = [] {
        ZUVGUIResources &resources = ZUVGUIResources::sharedResources();
        const QFont font = resources.fontOfSize("standardtext");
        InspectorSkin made;
        made.title = ZUVGUIResources::stringAttributesWithFont(font, resources.colorWithName("Text1"),
                                                               resources.textAlignLeftClipped());
        made.rightTitle = ZUVGUIResources::stringAttributesWithFont(font, resources.colorWithName("Text2"),
                                                                    resources.textAlignRightClipped());
        made.title.fontSmoothing = made.rightTitle.fontSmoothing = false;
        // Made for drawing into a top-down view, where the platform turns an image upside down.
        made.collapseIcon = resources.bitmapWithName("ArrowDownFlipped").mirrored(false, true);
        made.expandIcon = resources.bitmapWithName("ArrowUpFlipped").mirrored(false, true);
        made.separator = resources.colorWithName("InspectorSeparator");
        return made;
    }();
    return skin;
}

// Taking the parent away at once drops the view from subviews() and groups(), so a sizeToFit right
// after this tiles without it. The deletion itself waits for the event loop, as a handler of the
// view may still be running.
void hideAndDispose(QWidget *view) {
    view->hide();
    view->setParent(nullptr);
    view->deleteLater();
}

} // namespace

// The delegate answers nothing unless it says otherwise.
ZUVInspectorViewDelegate::~ZUVInspectorViewDelegate() = default;
void ZUVInspectorViewDelegate::inspectorViewDidScroll(ZUVInspectorView *) {}
std::optional<bool> ZUVInspectorViewDelegate::inspectorViewGroupShouldExpandOrCollapse(ZUVInspectorView *,
                                                                                       ZUVInspectorGroup *, int64_t) {
    return std::nullopt;
}
void ZUVInspectorViewDelegate::inspectorViewGroupWasExpandedOrCollapsed(ZUVInspectorView *, ZUVInspectorGroup *,
                                                                       int64_t) {}

// ---- groups ------------------------------------------------------------------

ZUVInspectorGroup::ZUVInspectorGroup(QWidget *parent) : ZUVBaseView(parent) {}

ZUVInspectorGroup::ZUVInspectorGroup(const zuv::gui::Coder &coder, QWidget *parent) : ZUVBaseView(coder, parent) {
    title_ = QString::fromStdString(coder.decodeString("title"));
    if (coder.containsValue("rightTitle")) rightTitle_ = QString::fromStdString(coder.decodeString("rightTitle"));
}

ZUVInspectorGroup::~ZUVInspectorGroup() = default;

void ZUVInspectorGroup::encodeWithCoder(zuv::Value &archive) const {
    ZUVBaseView::encodeWithCoder(archive);
    archive["title"] = title_.toStdString();
    // Written only when there is a right title, so on decoding a missing key leaves the string
    // null, which paintEvent takes as none.
    if (!rightTitle_.isNull()) archive["rightTitle"] = rightTitle_.toStdString();
}

std::vector<QWidget *> ZUVInspectorGroup::subviews() const { return zuv::gui::subviewsOf(*this); }

QRectF ZUVInspectorGroup::rowFrame(const QWidget *view) const {
    return zuv::gui::flipped(QRectF(view->geometry()), height());
}

// Disposed controls live on until the event loop deletes them; with their targets cleared first,
// an action sent in between reaches nobody.
void ZUVInspectorGroup::willRemoveGroup() {
    for (QWidget *view : subviews())
        if (auto *sender = dynamic_cast<zuv::gui::ActionSender *>(view)) sender->setTargetAction({});
}

void ZUVInspectorGroup::removeAllControls() {
    willRemoveGroup();
    // subviews() returns a list of its own, so unparenting views inside the loop does not disturb
    // it.
    for (QWidget *view : subviews()) hideAndDispose(view);
}

void ZUVInspectorGroup::setFrame(const QRect &frame) {
    // Read before setGeometry overwrites it, since the rows are moved by comparing the old width
    // with the new.
    const int oldWidth = width();
    // Qt measures the rows from the top already: they keep their distance
    // from it. Horizontally captions stretch and controls follow the right edge.
    setGeometry(frame);
    for (QWidget *view : subviews()) {
        // When the group grows from 285 to 385, a caption at x 20 goes from 80 to 180 wide, while
        // a control at x 185 moves to 285 and keeps its width. Top and height stay as they were.
        const auto placed = InspectorLayout::resizedRowView(view->x(), view->width(), oldWidth, frame.width());
        view->setGeometry(int(std::lround(placed.x)), view->y(), int(std::lround(placed.width)), view->height());
    }
}

// ---- the inspector -------------------------------------------------------------

ZUVInspectorView::ZUVInspectorView(QWidget *parent) : ZUVBaseView(parent) { watchEnclosingScrollView(); }

ZUVInspectorView::ZUVInspectorView(const zuv::gui::Coder &coder, QWidget *parent) : ZUVBaseView(coder, parent) {
    sizeToFit();
    watchEnclosingScrollView();
}

ZUVInspectorView::~ZUVInspectorView() = default;

void ZUVInspectorView::awakeFromNib() {
    ZUVBaseView::awakeFromNib();
    // Repeats the constructors' work, because groups or a scroll view around the inspector may
    // have been added since.
    sizeToFit();
    watchEnclosingScrollView();
}

std::vector<QWidget *> ZUVInspectorView::subviews() const { return zuv::gui::subviewsOf(*this); }

// In sub-view order, which is also the stacking order from the top. Other kinds of sub-view are
// left out, so a position in this list can differ from indexOfGroup, which counts them.
std::vector<ZUVInspectorGroup *> ZUVInspectorView::groups() const {
    std::vector<ZUVInspectorGroup *> found;
    for (QWidget *view : subviews())
        if (auto *group = qobject_cast<ZUVInspectorGroup *>(view)) found.push_back(group);
    return found;
}

// Goes by the group's own flag and not by Qt visibility, so collapsed groups are included: their
// title bars are still drawn and clicked.
std::vector<ZUVInspectorGroup *> ZUVInspectorView::visibleGroups() const {
    std::vector<ZUVInspectorGroup *> found = groups();
    std::erase_if(found, [](ZUVInspectorGroup *group) { return !group->isGroupVisible(); });
    return found;
}

std::vector<zuv::gui::InspectorGroupGeometry>
ZUVInspectorView::geometryOf(const std::vector<ZUVInspectorGroup *> &groups) const {
    std::vector<zuv::gui::InspectorGroupGeometry> geometry;
    for (ZUVInspectorGroup *group : groups)
        geometry.push_back({group->isGroupVisible(), group->isCollapsed(), double(group->height())});
    return geometry;
}

ZUVInspectorGroup *ZUVInspectorView::addGroupWithTitle(const QString &title) {
    auto *group = new ZUVInspectorGroup(this);
    group->setGeometry(0, 0, width(), int(Layout::InitialGroupHeight));
    group->setTitle(title);
    group->setGroupVisible(true);
    // Without this the new widget would stay hidden, and a group that takes part but is hidden
    // counts as collapsed.
    group->show();
    sizeToFit();
    return group;
}

void ZUVInspectorView::removeGroup(ZUVInspectorGroup *group) {
    group->willRemoveGroup();
    hideAndDispose(group);
    sizeToFit();
}

void ZUVInspectorView::removeAllGroups() {
    // Disposes of every sub-view, not just the groups; only groups have control targets to clear
    // first.
    for (QWidget *view : subviews()) {
        if (auto *group = qobject_cast<ZUVInspectorGroup *>(view)) group->willRemoveGroup();
        hideAndDispose(view);
    }
    sizeToFit();
}

void ZUVInspectorView::groupCollapsed(ZUVInspectorGroup *group, bool collapsed) {
    // Showing the widget of an invisible group would put it on screen although tiling leaves it
    // out.
    if (!group->isGroupVisible()) return;
    group->setHidden(collapsed);
    sizeToFit();
}

// The hidden flag is overwritten, so a group that was collapsed before it was made invisible comes
// back expanded.
void ZUVInspectorView::groupVisible(ZUVInspectorGroup *group, bool visible) {
    group->setHidden(!visible);
    group->setGroupVisible(visible);
    sizeToFit();
}

void ZUVInspectorView::groupHeight(ZUVInspectorGroup *group, double height) {
    const QRect frame = group->geometry();
    // Goes through setFrame so the rows are handled as in any other resize; the sizeToFit that
    // follows moves the groups below to their new places.
    group->setFrame(QRect(frame.x(), frame.y(), frame.width(), int(std::lround(height))));
    sizeToFit();
}

void ZUVInspectorView::groupSetTitle(ZUVInspectorGroup *group, const QString &title) {
    group->setTitle(title);
    update();
}

void ZUVInspectorView::groupSetRightTitle(ZUVInspectorGroup *group, const QString &title) {
    group->setRightTitle(title);
    update();
}

// With equal titles the topmost group wins; nullptr when none matches.
ZUVInspectorGroup *ZUVInspectorView::groupWithTitle(const QString &title) const {
    for (ZUVInspectorGroup *group : groups())
        if (group->title() == title) return group;
    return nullptr;
}

int64_t ZUVInspectorView::indexOfGroup(const QWidget *view) const { return zuv::gui::indexOfSubview(*this, view); }

void ZUVInspectorView::moveGroupUp(ZUVInspectorGroup *group) {
    if (zuv::gui::moveSubviewUp(*this, group)) sizeToFit();
}

void ZUVInspectorView::moveGroupDown(ZUVInspectorGroup *group) {
    if (zuv::gui::moveSubviewDown(*this, group)) sizeToFit();
}

void ZUVInspectorView::moveGroup(ZUVInspectorGroup *group, uint64_t toIndex) {
    // A group that is not a sub-view of this inspector is ignored.
    if (indexOfGroup(group) == NotFound) return;
    zuv::gui::moveSubviewTo(*this, group, toIndex);
    sizeToFit();
}

void ZUVInspectorView::scrollToGroup(ZUVInspectorGroup *group) {
    // The title bar is drawn by the inspector just above the group's widget, so the target lies
    // one header height above the group's own top.
    zuv::gui::scrollEnclosingScrollArea(*this, group->x(), group->y() - int(Layout::ExpandedHeaderHeight));
}

// ---- geometry ----------------------------------------------------------------------

void ZUVInspectorView::sizeToFit() {
    const double height = InspectorLayout::heightToFit(geometryOf(groups()));
    setFrameSize(QSize(width(), int(std::lround(height))));
    // Needed even when the size comes out the same: two groups that swap places keep the total
    // height but change what has to be drawn.
    update();
}

void ZUVInspectorView::setFrameSize(const QSize &size) {
    // resize() can call resizeEvent before it returns; the flag stops that from tiling a second
    // time. The explicit call below is needed because no resize event comes when the size is
    // unchanged.
    tiling_ = true;
    resize(size);
    tiling_ = false;
    tileWithSize(size);
}

void ZUVInspectorView::resizeEvent(QResizeEvent *event) {
    ZUVBaseView::resizeEvent(event);
    // Reached when something else resizes the view, such as a surrounding layout: the groups take
    // the new width, but the height is left as given.
    if (!tiling_) tileWithSize(size());
}

void ZUVInspectorView::tileWithSize(const QSize &size) {
    const std::vector<ZUVInspectorGroup *> all = groups();
    // Invisible groups are passed in as well, so that frames[i] belongs to all[i]; they are
    // skipped only when the frames are applied and keep their old geometry.
    const std::vector<InspectorRect> frames = InspectorLayout::tile(geometryOf(all), size.width());
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i]->isGroupVisible()) all[i]->setFrame(toQt(frames[i]).toRect());
}

// ---- the keyboard loop ---------------------------------------------------------------

bool ZUVInspectorView::isKeyView(const QWidget *view) {
    return zuv::gui::isPlatformControl(view) || qobject_cast<const ZUVButton *>(view) ||
           qobject_cast<const ZUVTimecodeField *>(view);
}

void ZUVInspectorView::updateKeyView(QWidget *view, QWidget *&previousKeyView, QWidget *&firstKeyView) {
    zuv::gui::updateKeyView(view, previousKeyView, firstKeyView, isKeyView);
}

void ZUVInspectorView::updateKeyViewsAndSelectFirstControl(bool select) {
    zuv::gui::linkKeyViewLoop(this, isKeyView, select);
}

// ---- drawing and clicks ---------------------------------------------------------------

void ZUVInspectorView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    const InspectorSkin &skin = inspectorSkin();
    // The lines are gathered in one path and stroked together at the end.
    QPainterPath separators;
    bool first = true;
    for (ZUVInspectorGroup *group : visibleGroups()) {
        const InspectorRect content = fromQt(QRectF(group->geometry()));
        const bool collapsed = group->isCollapsed();
        painter.drawImage(QPointF(InspectorLayout::arrowX(content), InspectorLayout::arrowY(content, collapsed)),
                          collapsed ? skin.expandIcon : skin.collapseIcon);
        zuv::gui::drawVerticallyCenteredInRect(painter, group->title(),
                                               toQt(InspectorLayout::titleRect(content, collapsed)), skin.title);
        if (!group->rightTitle().isNull())
            zuv::gui::drawVerticallyCenteredInRect(
                painter, group->rightTitle(), toQt(InspectorLayout::rightTitleRect(content, collapsed)), skin.rightTitle);
        // Lines go between groups, so the topmost visible one gets none above it.
        if (!first) {
            const double y = InspectorLayout::separatorY(content, collapsed);
            separators.moveTo(0, y);
            separators.lineTo(width(), y);
        }
        first = false;
    }
    painter.strokePath(separators, QPen(skin.separator, 1));
}

void ZUVInspectorView::mousePressEvent(QMouseEvent *event) {
    const QPointF location = event->position();
    for (ZUVInspectorGroup *group : visibleGroups()) {
        const InspectorRect header =
            InspectorLayout::clickableHeader(fromQt(QRectF(group->geometry())), group->isCollapsed());
        if (!header.contains(location.x(), location.y())) continue;
        // The comparison holds only for an answer of false; nullopt, the default, and true both
        // let the click go on.
        if (delegate_ && delegate_->inspectorViewGroupShouldExpandOrCollapse(this, group, indexOfGroup(group)) == false)
            return;
        // The present state is the argument, which makes this a toggle: an expanded group passes
        // true and is hidden, a collapsed one passes false and is shown.
        groupCollapsed(group, group->isExpanded());
        // Comes after the toggle because that tiles anew, so the scroll uses the group's final
        // position. The delegate hears of it last, when layout and scrolling are done.
        scrollToGroup(group);
        if (delegate_) delegate_->inspectorViewGroupWasExpandedOrCollapsed(this, group, indexOfGroup(group));
        return;
    }
}

bool ZUVInspectorView::event(QEvent *event) {
    // A new parent can mean another scroll view, or none, so the watch is set up again; the base
    // class still gets the event.
    if (event->type() == QEvent::ParentChange) watchEnclosingScrollView();
    return ZUVBaseView::event(event);
}

void ZUVInspectorView::watchEnclosingScrollView() {
    scrollWatcher_.watch(this, [this] {
        // delegate_ is read at each scroll and not when the watch starts, so a delegate set or
        // replaced later is the one called.
        if (delegate_) delegate_->inspectorViewDidScroll(this);
    });
}
