/*
 * Shows a composition on a zoomable canvas built from a stack of layers, and turns mouse and key
 * input into changes of the model. Model changes come back by key through the observer to
 * modelChanged, which redraws the layers concerned or refits the canvas. Geometry starts from the
 * zoom mode and the visible area: the scroll view sizes the canvas first, then the canvas lays out
 * its layers, rulers and timecode. A mouse edit runs from a press that picks the kind of drag,
 * through moves that apply it, to a release that finishes it, sharing drag_ and one undo group.
 */
#include "apps/Ivrent/editor/CompositionView.h"

#include "apps/Ivrent/model/Composition.h"
#include "apps/Ivrent/model/CompositionDocument.h"
#include "apps/Ivrent/model/NotificationHelper.h"
#include "apps/Ivrent/model/QuartzComponent.h"
#include "apps/Ivrent/model/Ruler.h"
#include "platform/gui/ZUVGUIEvents.h"
#include "model/ZUVProjectTimecode.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <cmath>

using namespace ivrent::canvas;
using zuv::gui::AlternateKeyMask;
using zuv::gui::CommandKeyMask;
using zuv::gui::ShiftKeyMask;

namespace {

// The constructor registers for these keys and cleanUp unregisters from the same list, so the two
// stay paired. A key added here also needs a branch in modelChanged, or it just redraws the
// components.
const char *const kCompositionKeys[] = {"components", "zoomMode",    "editorTimepoint", "playMode",
                                        "rulers",     "showsRulers", "showsSafeZones",  "backgroundMode"};

// An empty rectangle meets nothing, and touching edges do not count: spans 0 to 10 and 10 to 20
// fail on 10 < 10.
bool intersects(const Rect &a, const Rect &b) {
    return a.width > 0 && a.height > 0 && b.width > 0 && b.height > 0 && a.minX() < b.maxX() && b.minX() < a.maxX() &&
           a.minY() < b.maxY() && b.minY() < a.maxY();
}

// The bounds start from the first frame rather than from zero, which would stretch the union to
// the origin. Frames spanning x 10 to 30 and 50 to 60 give x 10, width 50. No frames give an empty
// rectangle.
Rect unionOf(const std::vector<ComponentRect> &frames) {
    if (frames.empty()) return {};
    float x0 = frames[0].minX(), y0 = frames[0].minY(), x1 = frames[0].maxX(), y1 = frames[0].maxY();
    for (const ComponentRect &f : frames) {
        x0 = std::min(x0, f.minX());
        y0 = std::min(y0, f.minY());
        x1 = std::max(x1, f.maxX());
        y1 = std::max(y1, f.maxY());
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// The nearest of Qt's shapes for a hit index (9: none).
std::optional<Qt::CursorShape> cursorForHit(int hit) {
    // No value, rather than an arrow, lets setCursorForHits keep the shape it already has when a
    // component is missed.
    switch (hit) {
    case 0: return Qt::OpenHandCursor;
    case 1: case 8: return Qt::SizeBDiagCursor; // south-west, north-east
    case 3: case 6: return Qt::SizeFDiagCursor; // north-west, south-east
    case 2: case 7: return Qt::SizeHorCursor;   // west, east
    case 4: case 5: return Qt::SizeVerCursor;   // north, south
    default: return std::nullopt;
    }
}

} // namespace

// The document must already have a composition, which is dereferenced here. The layers have to
// exist before the observers are attached and before layoutLayers, since both paths use them
// without null checks.
CompositionView::CompositionView(CompositionDocument &document, QWidget *parent)
    : zuv::gui::LayerHostWidget(parent), document_(document),
      observer_(std::make_unique<KeyPathObserver>([this](const std::string &key) { modelChanged(key); })) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    Composition &composition = *document_.composition();
    auto root = zuv::gui::Layer::create();
    root->setAnchorPoint({0, 0});
    setLayer(root);
    coreLayer_ = zuv::gui::Layer::create();
    coreLayer_->setAnchorPoint({0, 0});
    root->addSublayer(coreLayer_);
    drawingAreaLayer_ = DrawingAreaLayer::create(composition);
    coreLayer_->addSublayer(drawingAreaLayer_);
    componentsLayer_ = CompositionLayer::compositionLayerForView(*this);
    coreLayer_->addSublayer(componentsLayer_);
    safeAreaLayer_ = SafeAreasLayer::create(*this);
    coreLayer_->addSublayer(safeAreaLayer_);
    rubberBandLayer_ = RubberBandLayer::create();
    rubberBandLayer_->setAnchorPoint({0, 0});
    coreLayer_->addSublayer(rubberBandLayer_);
    timecodeTextLayer_ = zuv::gui::TextLayer::create();
    timecodeTextLayer_->setBounds(QRectF(0, 0, 190, 32));
    // The anchor is the middle of the top edge in y-up space, so scrolledDocumentRect can position
    // the label by its top centre without knowing its size.
    timecodeTextLayer_->setAnchorPoint({0.5, 1.0});
    timecodeTextLayer_->setBackgroundColor(QColor::fromRgbF(0, 0, 0, 0.7f));
    timecodeTextLayer_->setCornerRadius(7);
    timecodeTextLayer_->setFontSize(25);
    timecodeTextLayer_->setForegroundColor(Qt::white);
    timecodeTextLayer_->setAlignmentMode(Qt::AlignHCenter);
    timecodeTextLayer_->setString("00:00:00:00");
    // Transparent at first, in step with showTimecode_ being false; setShowTimecode touches the
    // opacity only when that flag changes.
    timecodeTextLayer_->setOpacity(0);
    // The timecode hangs on the root rather than on coreLayer_, because it follows the visible
    // part of the canvas and not the drawing.
    root->addSublayer(timecodeTextLayer_);
    hideTimecodeTimer_.setSingleShot(true);
    hideTimecodeTimer_.setInterval(2000);
    connect(&hideTimecodeTimer_, &QTimer::timeout, this, [this] { hideTimecode(); });

    for (const char *key : kCompositionKeys)
        NotificationHelper::addObserver(*observer_, key, zuv::KeyValueObservingOptionNew, nullptr, composition);
    observeComponents();
    layoutLayers();
}

CompositionView::~CompositionView() { cleanUp(); }

// May run twice, once when the window closes and again from the destructor; the flag makes the
// second call do nothing. It is set first, so a notification arriving during the teardown is
// dropped by modelChanged.
void CompositionView::cleanUp() {
    if (cleanedUp_) return;
    cleanedUp_ = true;
    hideTimecodeTimer_.stop();
    if (Composition *c = composition()) {
        for (const char *key : kCompositionKeys) NotificationHelper::removeObserver(*observer_, key, *c);
        for (QuartzComponent *component : c->componentArray())
            NotificationHelper::removeObserver(*observer_, "needsUpdate", *component);
    }
}

Composition *CompositionView::composition() const { return document_.composition(); }

// Walks up the ancestors because a scroll area puts its widget inside a viewport, so the direct
// parent is not the scroll view. Null when the canvas stands outside one; callers then fall back
// to the canvas's own size or do nothing.
ZoomScrollView *CompositionView::scrollView() const {
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *scroll = qobject_cast<ZoomScrollView *>(w)) return scroll;
    return nullptr;
}

// ---- geometry ----

Size CompositionView::clipSize() const {
    // The viewport's size is used, not the canvas's: the canvas is itself sized from the zoom, so
    // fitting to it would feed the result back into its own input.
    if (ZoomScrollView *scroll = scrollView())
        return {float(scroll->viewport()->width()), float(scroll->viewport()->height())};
    return {float(width()), float(height())};
}

// Worked out anew at each call from the zoom mode and the clip size, so there is no cached factor
// to invalidate. Without a composition it is 1.
float CompositionView::zoomFactor() const {
    const Composition *c = composition();
    if (!c) return 1;
    return ivrent::canvas::zoomFactor(c->zoomMode(), clipSize(), {float(c->width()), float(c->height())});
}

float CompositionView::zoomedDocumentWidth() const { return composition() ? float(composition()->width()) * zoomFactor() : 0; }
float CompositionView::zoomedDocumentHeight() const { return composition() ? float(composition()->height()) * zoomFactor() : 0; }

// Needs a composition, as do the two conversions below. They share the same canvas size,
// composition size and zoom, which is what keeps them inverse to each other and in line with the
// drawing area's frame.
Point CompositionView::drawingAreaOrigin() const {
    const Composition *c = composition();
    return ivrent::canvas::drawingAreaOrigin({float(width()), float(height())}, {float(c->width()), float(c->height())},
                                             zoomFactor());
}

Point CompositionView::drawingPointFromCanvas(Point point) const {
    const Composition *c = composition();
    return ivrent::canvas::drawingPointFromCanvas(point, {float(width()), float(height())},
                                                  {float(c->width()), float(c->height())}, zoomFactor());
}

Point CompositionView::canvasPointFromDrawing(Point point) const {
    const Composition *c = composition();
    return ivrent::canvas::canvasPointFromDrawing(point, {float(width()), float(height())},
                                                  {float(c->width()), float(c->height())}, zoomFactor());
}

void CompositionView::layoutLayers() {
    const QRectF all(0, 0, width(), height());
    // Without actions the new frames take effect at once; otherwise the layers could animate
    // behind a resize or a zoom.
    zuv::gui::Transaction::beginWithoutActions();
    layer()->setFrame(all);
    coreLayer_->setFrame(all);
    const Point origin = drawingAreaOrigin();
    drawingAreaLayer_->setFrame(QRectF(origin.x, origin.y, zoomedDocumentWidth(), zoomedDocumentHeight()));
    componentsLayer_->setFrame(all);
    safeAreaLayer_->setFrame(all);
    rubberBandLayer_->setFrame(all);
    zuv::gui::Transaction::commit();
    ZoomScrollView *scroll = scrollView();
    // The overlay depends on the canvas's present height and scroll position, so it is placed
    // after the frames. Outside a scroll view the whole canvas counts as visible.
    scrolledDocumentRect(scroll ? scroll->visibleDocumentRect() : all);
    setRulerOffsets();
    safeAreaLayer_->setNeedsDisplay();
    componentsLayer_->markForRedraw();
}

// The explicit layout is needed although resizing also leads to one: Qt sends no resize event when
// the size stays the same, as when a small drawing area changes zoom and the canvas still just
// fills the viewport.
void CompositionView::updateBoundsForZoom() {
    if (ZoomScrollView *scroll = scrollView()) scroll->updateDocumentView();
    layoutLayers();
}

void CompositionView::resizeEvent(QResizeEvent *event) {
    zuv::gui::LayerHostWidget::resizeEvent(event);
    layoutLayers();
}

void CompositionView::setRulerOffsets() {
    ZoomScrollView *scroll = scrollView();
    if (!scroll || !composition()) return;
    const Point origin = drawingAreaOrigin();
    const float zoom = zoomFactor();
    if (zuv::gui::RulerView *ruler = scroll->horizontalRulerView()) {
        ruler->setOriginOffset(origin.x);
        ruler->setConversionFactor(zoom);
    }
    if (zuv::gui::RulerView *ruler = scroll->verticalRulerView()) {
        // This ruler measures its offset from the top, while the origin is y-up. With a canvas 600
        // high and an origin at y 100, the zero mark lies 500 down.
        ruler->setOriginOffset(height() - origin.y);
        ruler->setConversionFactor(zoom);
        ruler->setCountsUpward(true);
    }
}

void CompositionView::rulerViewHandleMouseDown(zuv::gui::RulerView &ruler, const QMouseEvent &event) {
    if (event.type() != QEvent::MouseButtonDblClick || !composition()) return;
    // The ruler is a different widget, so the click goes through global coordinates into the
    // canvas and is then flipped: 150 from the top of a canvas 600 high becomes y 450.
    const QPointF topDown = mapFromGlobal(ruler.mapToGlobal(event.position()));
    const Point q = drawingPointFromCanvas({float(topDown.x()), float(height() - topDown.y())});
    // By the ruler's side, also while the canvas is scrolled sideways.
    if (ruler.orientation() == Qt::Vertical)
        composition()->addRulerAtPosition(q.y, true);
    else
        composition()->addRulerAtPosition(q.x, false);
}

// The result tells scrollContentsBy whether the overlay was moved and the viewport needs a
// repaint.
bool CompositionView::scrolledDocumentRect(const QRectF &visible) {
    if (!composition()) return false;
    zuv::gui::Transaction::beginWithoutActions();
    // Rounded to whole units to keep the text on the pixel grid, with 8 units of space above it. A
    // visible area at x 100, y 50, 600 wide and 400 high puts the top centre at 400, 442.
    timecodeTextLayer_->setPosition(QPointF(std::round(visible.x() + visible.width() * 0.5),
                                            std::round(visible.y() + visible.height()) - 8));
    zuv::gui::Transaction::commit();
    return true;
}

// Each call with true refreshes the text and restarts the timer, so the overlay stays up during
// continuous scrubbing and goes two seconds after the last change. A missing timecode gives an
// empty text.
void CompositionView::setShowTimecode(bool show) {
    if (show) {
        const auto timecode = ZUVProjectTimecode::timecodeWithSeconds(composition()->editorTimepoint());
        timecodeTextLayer_->setString(QString::fromStdString(timecode ? timecode->description() : std::string()));
        hideTimecodeTimer_.start();
    }
    if (show != showTimecode_) {
        showTimecode_ = show;
        timecodeTextLayer_->setOpacity(show ? 1 : 0);
    }
}

// ---- following the model ----

void CompositionView::observeComponents() {
    Composition *c = composition();
    if (!c) return;
    // Runs again whenever the components change, so those already observed are skipped by their
    // count. A second registration would deliver each update twice and outlast the single removal
    // in cleanUp.
    for (QuartzComponent *component : c->componentArray())
        if (component->observationCount(*observer_, "needsUpdate") == 0)
            NotificationHelper::addObserver(*observer_, "needsUpdate", 0, nullptr, *component);
}

void CompositionView::modelChanged(const std::string &key) {
    if (cleanedUp_) return;
    if (key == "components") {
        observeComponents();
        componentsLayer_->markForRedraw();
    } else if (key == "zoomMode") {
        // The zoom alters the canvas's size as well as the layers, so this goes through the scroll
        // view instead of only redrawing.
        updateBoundsForZoom();
    } else if (key == "editorTimepoint") {
        componentsLayer_->markForRedraw();
        setShowTimecode(true);
    } else if (key == "rulers" || key == "showsRulers" || key == "showsSafeZones") {
        safeAreaLayer_->setNeedsDisplay();
    } else if (key == "backgroundMode") {
        drawingAreaLayer_->updateBackground();
    } else if (key == "playMode") {
        drawingAreaLayer_->playModeChanged(composition()->playMode());
        componentsLayer_->markForRedraw();
    } else {
        // The components' "needsUpdate" ends up here, since it has no branch of its own.
        componentsLayer_->markForRedraw();
    }
}

// ---- editing ----

std::vector<QuartzComponent *> CompositionView::selectedComponents() const {
    return composition() ? composition()->selectedComponents() : std::vector<QuartzComponent *>{};
}

// The deltas are in composition units, so a step covers more of the screen at a higher zoom.
void CompositionView::moveSelectedComponentsByDelta(float dx, float dy) {
    for (QuartzComponent *component : selectedComponents()) component->moveByDelta(dx, dy);
    componentsLayer_->markForRedraw();
}

void CompositionView::togglePlay() { composition()->setPlayMode(!composition()->playMode()); }
void CompositionView::moveSelectedComponentsBackward() { composition()->moveSelectionByLevel(-1); }
void CompositionView::moveSelectedComponentsForward() { composition()->moveSelectionByLevel(1); }
void CompositionView::removeSelectedComponents() { composition()->removeComponents(selectedComponents()); }

Point CompositionView::viewLocation(const QMouseEvent &event) const {
    const QPointF p = zuv::gui::layerPointForEvent(event, *this);
    return {float(p.x()), float(p.y())};
}

Point CompositionView::drawingLocation(const QMouseEvent &event) const { return drawingPointFromCanvas(viewLocation(event)); }

// Keeps the order of rulers(), because the index guideAt finds in this list is later used on
// rulers() to move or remove the guide.
std::vector<Guide> CompositionView::guides() const {
    std::vector<Guide> guides;
    for (const Ruler *ruler : composition()->rulers()) guides.push_back({ruler->position(), ruler->horizontal()});
    return guides;
}

void CompositionView::setCursorForHits(Point p) {
    // Starting from the arrow brings the normal cursor back once the pointer has left the
    // components.
    Qt::CursorShape shape = Qt::ArrowCursor;
    for (const QuartzComponent *component : composition()->componentsSortedByInverseZLevel())
        if (auto hit = cursorForHit(component->handleIndexForLocation(p.x, p.y))) shape = *hit;
    setCursor(shape);
}

void CompositionView::autoscroll(const QMouseEvent &event) {
    if (ZoomScrollView *scroll = scrollView()) {
        // Takes the raw widget position, as ensureVisible expects the content widget's top-down
        // coordinates, not the y-up ones. With no margins it scrolls just far enough to show the
        // pointer.
        const QPoint at = event.position().toPoint();
        scroll->ensureVisible(at.x(), at.y(), 0, 0);
    }
}

void CompositionView::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !composition()) return;
    setFocus(Qt::MouseFocusReason);
    Composition &c = *composition();
    // Starting from a fresh state matters, since startFrames is appended to below and the kind
    // must stay None on paths that start no drag.
    drag_ = DragState{};
    // What the press and the drag after it change undoes as one edit.
    dragUndo_.begin(c.managedObjectContext());
    drag_.modifiers = zuv::gui::modifierFlags(event->modifiers());
    const Point p = drawingLocation(*event);
    const auto components = c.componentsSortedByInverseZLevel();
    // Both lists run parallel to components, so the index clickTarget returns can be used on
    // components directly.
    std::vector<int> hits;
    std::vector<bool> selected;
    for (const QuartzComponent *component : components) {
        hits.push_back(component->handleIndexForLocation(p.x, p.y));
        selected.push_back(component->selected());
    }
    const ClickTarget target = clickTarget(hits, selected);
    if (target.component) {
        QuartzComponent *t = components[*target.component];
        if (target.handle != 9) {
            drag_.kind = Drag::Resize;
            drag_.resized = t;
            drag_.handle = target.handle;
            // A resize keeps a single start frame, which mouseMoveEvent reads as startFrames[0].
            drag_.startFrames = {t->drawingFrame()};
            return;
        }
        // A plain press on a component that is already selected leaves the selection alone, so a
        // group can be dragged by any member. With A and B selected, pressing A keeps both, while
        // pressing an unselected C leaves just C.
        if (drag_.modifiers & (ShiftKeyMask | CommandKeyMask)) {
            t->setSelected(!t->selected());
        } else if (!t->selected()) {
            c.clearSelection();
            t->setSelected(true);
        }
        componentsLayer_->markForRedraw();
        // A toggle may just have deselected the component; then the kind stays None and nothing
        // moves.
        if (t->selected()) {
            drag_.kind = Drag::Move;
            drag_.start = p;
            drag_.components = c.selectedComponents();
            // Frames are stored in the order of drag_.components, as the move handler pairs the
            // two by index.
            for (const QuartzComponent *component : drag_.components) drag_.startFrames.push_back(component->drawingFrame());
            drag_.selectionUnion = unionOf(drag_.startFrames);
            drag_.cursorBefore = cursor();
            setCursor(Qt::ClosedHandCursor);
        }
        return;
    }
    const std::vector<Guide> all = guides();
    if (const auto guide = guideAt(p, all)) {
        drag_.kind = Drag::Guide;
        drag_.guide = *guide;
        setCursor(all[*guide].horizontal ? Qt::SizeVerCursor : Qt::SizeHorCursor);
        return;
    }
    drag_.kind = Drag::RubberBand;
    drag_.start = viewLocation(*event);
    // The band starts empty, so a press and release without movement reaches finishRubberBand with
    // no rectangle and simply clears the selection, unless Shift was held.
    rubberBandLayer_->setCurrentRect({});
}

void CompositionView::mouseMoveEvent(QMouseEvent *event) {
    if (!composition()) return;
    Composition &c = *composition();
    const bool shift = zuv::gui::modifierFlags(event->modifiers()) & ShiftKeyMask;
    const bool showsGuides = c.valueForKey("showsRulers").toBool();
    Point p = drawingLocation(*event);
    switch (drag_.kind) {
    // Reached without a button held because mouse tracking is on; this is the hover cursor.
    case Drag::None:
        setCursorForHits(p);
        return;
    case Drag::Move: {
        // No value means the pointer has not yet moved far enough, which keeps a slightly shaky
        // click from shifting anything. drag_.move holds the state between moves.
        const auto offset = drag_.move.offsetFor({p.x - drag_.start.x, p.y - drag_.start.y}, shift);
        if (!offset) return;
        // The union of the selection is snapped, not the single frames, so the components share
        // one offset and keep their spacing. Positions are set from the start frames: starts at x
        // 20 and 70 with an offset of 5 give 25 and 75, and errors do not add up over many moves.
        const Point d = snappedOffset(drag_.selectionUnion, *offset, guides(), showsGuides);
        for (size_t i = 0; i < drag_.components.size(); ++i) {
            drag_.components[i]->setOriginX(drag_.startFrames[i].x + d.x);
            drag_.components[i]->setOriginY(drag_.startFrames[i].y + d.y);
        }
        componentsLayer_->markForRedraw();
        return;
    }
    case Drag::Resize: {
        autoscroll(*event);
        p = snappedResizePoint(p, guides(), showsGuides);
        const uint32_t flags = zuv::gui::modifierFlags(event->modifiers());
        // Shift inverts the component's own setting: a constrained one resizes freely with Shift
        // held, an unconstrained one proportionally.
        const bool proportional = drag_.resized->constrainProportions() != bool(flags & ShiftKeyMask);
        // The returned handle replaces the one in use and is passed to the next move, while the
        // start frame remains the one from the press.
        drag_.handle = drag_.resized->resizeByMovingHandle(drag_.handle, p.x, p.y, proportional,
                                                           flags & AlternateKeyMask, drag_.startFrames[0]);
        componentsLayer_->markForRedraw();
        return;
    }
    case Drag::Guide: {
        autoscroll(*event);
        const auto rulers = c.rulers();
        // The list is read afresh on each move and may have become shorter since the press.
        if (drag_.guide >= rulers.size()) return;
        Ruler *ruler = rulers[drag_.guide];
        const GuideDragStep step = guideDragStep(ruler->horizontal() ? p.y : p.x, ruler->horizontal(),
                                                 {float(c.width()), float(c.height())});
        // Leaving the drawing area is only noted here. The removal waits for the release, so
        // dragging the guide back inside keeps it.
        drag_.guideOutside = step.outside;
        setCursor(step.outside ? Qt::ForbiddenCursor : (ruler->horizontal() ? Qt::SizeVerCursor : Qt::SizeHorCursor));
        ruler->setPosition(step.position);
        return;
    }
    case Drag::RubberBand: {
        const Rect rect = rubberBandRect(drag_.start, viewLocation(*event));
        if (!(rect == rubberBandLayer_->currentRect())) {
            rubberBandLayer_->setCurrentRect(rect);
            rubberBandLayer_->setNeedsDisplay();
        }
        return;
    }
    }
}

void CompositionView::finishRubberBand() {
    Composition &c = *composition();
    // Shift counts as it was at the press, not at the release.
    const bool shift = drag_.modifiers & ShiftKeyMask;
    if (!shift) c.clearSelection();
    const Rect rect = rubberBandLayer_->currentRect();
    if (!(rect == Rect{})) {
        // The band is kept in view space and component frames in drawing space, so it is converted
        // once before the comparison.
        const Rect drawing = drawingRectFromCanvas(rect, {float(width()), float(height())},
                                                   {float(c.width()), float(c.height())}, zoomFactor());
        // Touching a component is enough; it need not be enclosed. With Shift the band toggles:
        // over a selected A and an unselected B it leaves B selected and A not.
        for (QuartzComponent *component : c.componentArray())
            if (component->visible() && component->visibleInCompositionEditor() &&
                intersects(component->drawingFrame(), drawing))
                component->setSelected(shift ? !component->selected() : true);
    }
    rubberBandLayer_->setCurrentRect({});
    rubberBandLayer_->setNeedsDisplay();
    componentsLayer_->markForRedraw();
}

void CompositionView::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !composition()) return;
    switch (drag_.kind) {
    case Drag::Move:
        setCursor(drag_.cursorBefore);
        break;
    case Drag::Guide: {
        const auto rulers = composition()->rulers();
        // Checked against the current list, as the index dates from the press.
        if (drag_.guideOutside && drag_.guide < rulers.size()) composition()->removeRuler(rulers[drag_.guide]);
        setCursor(Qt::ArrowCursor);
        break;
    }
    case Drag::RubberBand:
        finishRubberBand();
        break;
    default:
        break;
    }
    drag_ = DragState{};
    // Ends after the guide removal and the rubber band selection, so that these too belong to the
    // edit begun at the press.
    dragUndo_.end();
}

void CompositionView::keyPressEvent(QKeyEvent *event) {
    const uint16_t code = zuv::gui::virtualKeyCode(*event);
    if (code != 49)
        if (const auto nudge = nudgeForKey(code, zuv::gui::modifierFlags(event->modifiers()))) {
            moveSelectedComponentsByDelta(nudge->x, nudge->y);
            // A nudge uses up the key; other keys go on to the base class.
            return;
        }
    zuv::gui::LayerHostWidget::keyPressEvent(event);
}

// ---- scroll view ----

QString ZoomScrollView::zoomModeTitle(int mode) { return mode == 0 ? QString("Fit") : QString("%1%").arg(mode); }

ZoomScrollView::ZoomScrollView(QWidget *parent) : ZUVGK2ScrollView(parent) {
    setHasHorizontalRuler(true);
    setHasVerticalRuler(true);
    setRulersVisible(true);
    // The canvas gets its size from updateDocumentView; a resizable widget would be sized by the
    // scroll area instead.
    setWidgetResizable(false);
    // The pop-up lives beside the horizontal scroller, which stays for it.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    zoomPopup_ = new QComboBox(this);
    zoomPopup_->setObjectName("zoomPopup");
    // Keeps the keyboard focus on the canvas when a zoom is chosen, so the arrow keys still move
    // the selection.
    zoomPopup_->setFocusPolicy(Qt::NoFocus);
    zoomPopup_->setToolTip("Zoom");
    for (int mode : kZoomModes) zoomPopup_->addItem(zoomModeTitle(mode), mode);
    // As wide as its longest title, as high as the scroller beside it, in a small font.
    QFont font = zoomPopup_->font();
    font.setPixelSize(9);
    zoomPopup_->setFont(font);
    zoomPopup_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    zoomPopup_->setFixedHeight(horizontalScrollBar()->sizeHint().height());
    zoomPopup_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // activated fires for a choice by the user and not for setCurrentIndex, so updateDocumentView
    // can show the model's zoom without writing it back.
    connect(zoomPopup_, &QComboBox::activated, this, [this](int index) {
        if (view_ && view_->composition()) view_->composition()->setZoomMode(zoomPopup_->itemData(index).toInt());
    });
    addScrollBarWidget(zoomPopup_, Qt::AlignLeft);
}

void ZoomScrollView::placeZoomPopup() {
    // The scroller runs under the visible area, the pop-up taking its left end.
    const bool fits = viewport()->width() - zoomPopup_->sizeHint().width() > kMinimumScrollerWidth;
    if (fits != zoomPopup_->isVisibleTo(this)) zoomPopup_->setVisible(fits);
}

void ZoomScrollView::setDocumentView(CompositionView *view) {
    view_ = view;
    // The scroll area takes ownership of the view and deletes the one it held before; view_ is a
    // plain pointer beside it.
    setWidget(view);
    for (zuv::gui::RulerView *ruler : {horizontalRulerView(), verticalRulerView()})
        if (ruler)
            ruler->mouseDownHandler = [this](zuv::gui::RulerView &r, QMouseEvent &event) {
                if (view_) view_->rulerViewHandleMouseDown(r, event);
            };
    updateDocumentView();
    if (view_) view_->updateBoundsForZoom();
}

void ZoomScrollView::updateDocumentView() {
    if (!view_ || !view_->composition()) return;
    // A zoom mode that is not among the offered ones is not found, and the index -1 leaves the
    // pop-up without a selection.
    zoomPopup_->setCurrentIndex(zoomPopup_->findData(view_->composition()->zoomMode()));
    const Size size = canvasSize({view_->zoomedDocumentWidth(), view_->zoomedDocumentHeight()},
                                 {float(viewport()->width()), float(viewport()->height())});
    // Rounded up so that a fraction of a pixel is not cut off: 800.2 becomes 801.
    view_->resize(int(std::ceil(size.width)), int(std::ceil(size.height)));
    view_->update();
}

QRectF ZoomScrollView::visibleDocumentRect() const {
    if (!view_) return {};
    // The scroll area scrolls by moving the widget to negative positions, so the negated position
    // is the scroll offset. A canvas 1000 high at y -200 in a viewport 400 high shows 200 to 600
    // from the top, which is 400 to 800 in y-up terms.
    const QRectF topDown(-view_->x(), -view_->y(), viewport()->width(), viewport()->height());
    return zuv::gui::flipped(topDown, view_->height());
}

void ZoomScrollView::resizeEvent(QResizeEvent *event) {
    ZUVGK2ScrollView::resizeEvent(event);
    placeZoomPopup();
    visibleSizeChanged();
}

bool ZoomScrollView::viewportEvent(QEvent *event) {
    const bool handled = ZUVGK2ScrollView::viewportEvent(event);
    // Scrollers that come or go change the visible area without resizing the scroll view.
    if (event->type() == QEvent::Resize) visibleSizeChanged();
    return handled;
}

void ZoomScrollView::visibleSizeChanged() {
    if (!view_ || !view_->composition()) return;
    // At 100 the canvas is just sized again, and its own resizeEvent lays out the layers if the
    // size changed. The other modes, the fitted one among them, go through a full layout.
    if (view_->composition()->zoomMode() == 100)
        updateDocumentView();
    else
        view_->updateBoundsForZoom();
}

void ZoomScrollView::scrollContentsBy(int dx, int dy) {
    // The base class moves the canvas first, since visibleDocumentRect reads the new position from
    // it.
    ZUVGK2ScrollView::scrollContentsBy(dx, dy);
    if (view_ && view_->scrolledDocumentRect(visibleDocumentRect())) viewport()->update();
}
