/*
 * Lays out the timeline's tree, time axis and components pane and keeps them in step with the
 * composition. Observed changes arrive in modelChanged, which repaints, resizes or calls
 * reloadTree; clicks, keys and expansion in the tree go the other way and write to the model. A
 * row number stored in each title item ties the tree to rows_, with rowItems_ parallel to it,
 * while treeItems_ and rowObjects_ run parallel to the full walk that includes collapsed children.
 * syncing_ marks changes made by the code itself, so that the tree's signals do not feed back into
 * the model.
 */
#include "apps/Ivrent/editor/TimelineView.h"

#include "apps/Ivrent/model/Attribute.h"
#include "apps/Ivrent/model/Composition.h"
#include "apps/Ivrent/model/CompositionDocument.h"
#include "apps/Ivrent/model/NotificationHelper.h"
#include "apps/Ivrent/model/QuartzComponent.h"
#include "apps/Ivrent/model/QuartzComponentFilter.h"
#include "apps/Ivrent/editor/TimeAxisView.h"
#include "apps/Ivrent/editor/TimelineComponentsView.h"
#include "guikit2/ZUVGUIKit2.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QWheelEvent>

using namespace ivrent::timeline;

namespace {

// The constructor and cleanUp both loop over this list, which keeps added and removed observers
// matched. A key that modelChanged does not name leads to a reload of the tree.
const char *const kCompositionKeys[] = {"editorTimepoint", "posterFrameTimepoint", "duration",
                                        "componentsSortedByInverseZLevel"};
// Held by the title item of each line: the index into rows_, or -1 while the line is hidden under
// a collapsed parent.
constexpr int kRowRole = Qt::UserRole + 1;

// The area takes ownership of the content but does not size it; updateSizeOfSubviews does. Hidden
// scroll bars still exist and can be moved by code, which is how the time axis follows the
// components pane.
QScrollArea *paneScrollArea(QWidget *parent, QWidget *content, bool scrollBars) {
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(false);
    area->setWidget(content);
    if (!scrollBars) {
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    return area;
}

} // namespace

void YXOutlineView::dragLeaveEvent(QDragLeaveEvent *event) {
    dragOperation_ = Qt::IgnoreAction;
    ZUVGK2OutlineView::dragLeaveEvent(event);
}

TimelineTreeView::TimelineTreeView(TimelineView &timelineView, QWidget *parent)
    : YXOutlineView(parent), timelineView_(timelineView) {}

void TimelineTreeView::keyPressEvent(QKeyEvent *event) {
    // Right opens the current row and Left closes it, whichever column is current.
    const QModelIndex row = currentIndex().siblingAtColumn(0);
    const bool opens = event->key() == Qt::Key_Right && event->modifiers() == Qt::NoModifier;
    const bool closes = event->key() == Qt::Key_Left && event->modifiers() == Qt::NoModifier;
    // A row without children, or one already in the wanted state, leaves the key to the base
    // class.
    if (row.isValid() && model()->hasChildren(row) && ((opens && !isExpanded(row)) || (closes && isExpanded(row)))) {
        // The view's expanded or collapsed signal carries this on to the model through
        // itemExpansionChanged.
        setExpanded(row, opens);
        event->accept();
    } else {
        YXOutlineView::keyPressEvent(event);
    }
    const QModelIndex current = currentIndex();
    // Column -1 matches none of the columns, so moving with the keys repaints the components pane
    // without toggling a key frame or an animation.
    if (current.isValid()) timelineView_.timelineTreeClicked(current.siblingAtColumn(1).data(kRowRole).toInt(), -1);
}

// The children hang from the first column, so a double click on the title opens or closes the row itself.
void TimelineTreeView::mouseDoubleClickEvent(QMouseEvent *event) {
    const QModelIndex hit = indexAt(event->position().toPoint());
    const QModelIndex row = hit.siblingAtColumn(0);
    if (event->button() == Qt::LeftButton && hit.column() == TimelineView::TitleColumn && model()->hasChildren(row)) {
        setExpanded(row, !isExpanded(row));
        event->accept();
        return;
    }
    YXOutlineView::mouseDoubleClickEvent(event);
}

void TimelineTreeView::wheelEvent(QWheelEvent *event) { timelineView_.forwardWheel(event); }

QItemSelectionModel::SelectionFlags TimelineTreeView::selectionCommand(const QModelIndex &index, const QEvent *event) const {
    // An index with a parent is a filter or attribute row. Leaving the selection as it is lets a
    // click on its columns act without deselecting the components.
    if (index.isValid() && index.parent().isValid()) return QItemSelectionModel::NoUpdate;
    return YXOutlineView::selectionCommand(index, event);
}

TimelineView::TimelineView(CompositionDocument &document, QWidget *parent)
    : QWidget(parent), document_(document), observer_(std::make_unique<KeyPathObserver>([this](const std::string &key) { modelChanged(key); })) {
    timelineTree_ = new TimelineTreeView(*this, this);
    treeModel_ = new QStandardItemModel(0, 3, timelineTree_);
    // Setting the model comes before the header calls, which need existing sections, and before
    // the selectionChanged connection, because setModel installs a new selection model.
    timelineTree_->setModel(treeModel_);
    timelineTree_->setHeaderHidden(true);
    timelineTree_->setTreePosition(TitleColumn);
    timelineTree_->setUniformRowHeights(true);
    timelineTree_->setIndentation(12);
    timelineTree_->setFrameShape(QFrame::NoFrame);
    // Scroll values in pixels are what the components pane uses too, so the two vertical bars can
    // pass their values on unchanged.
    timelineTree_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    timelineTree_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    timelineTree_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    timelineTree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    timelineTree_->setDragDropMode(QAbstractItemView::NoDragDrop);
    timelineTree_->header()->setStretchLastSection(false);
    timelineTree_->header()->setSectionResizeMode(TitleColumn, QHeaderView::Stretch);
    timelineTree_->header()->resizeSection(AnimateColumn, 20);
    timelineTree_->header()->resizeSection(KeyFrameColumn, 20);

    timeAxisView_ = new TimeAxisView(document, this);
    componentsView_ = new TimelineComponentsView(document, this);
    axisScroll_ = paneScrollArea(this, timeAxisView_, false);
    componentsScroll_ = paneScrollArea(this, componentsView_, true);

    connect(timelineTree_, &QTreeView::clicked, this,
            [this](const QModelIndex &index) { timelineTreeClicked(rowOfIndex(index), index.column()); });
    connect(timelineTree_, &QTreeView::expanded, this, [this](const QModelIndex &i) { itemExpansionChanged(i, true); });
    connect(timelineTree_, &QTreeView::collapsed, this,
            [this](const QModelIndex &i) { itemExpansionChanged(i, false); });
    connect(timelineTree_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { treeSelectionChanged(); });
    // The components view leads both axes; the tree leads it back vertically.
    connect(componentsScroll_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int y) { timelineTree_->verticalScrollBar()->setValue(y); });
    connect(componentsScroll_->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int x) { axisScroll_->horizontalScrollBar()->setValue(x); });
    // The two vertical bars drive each other without looping, since a scroll bar emits
    // valueChanged only when its value really changes.
    connect(timelineTree_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int y) { componentsScroll_->verticalScrollBar()->setValue(y); });

    if (Composition *c = composition())
        for (const char *key : kCompositionKeys)
            NotificationHelper::addObserver(*observer_, key, zuv::KeyValueObservingOptionNew, nullptr, *c);
    reloadTree();
    updateSizeOfSubviews();
}

TimelineView::~TimelineView() { cleanUp(); }

Composition *TimelineView::composition() const { return document_.composition(); }

// May be called more than once: by the owner on closing and again by the destructor. The document
// is still used here to find the composition, so it has to be alive at the first call.
void TimelineView::cleanUp() {
    if (cleanedUp_) return;
    cleanedUp_ = true;
    if (Composition *c = composition())
        for (const char *key : kCompositionKeys) NotificationHelper::removeObserver(*observer_, key, *c);
    timeAxisView_->cleanUp();
    componentsView_->cleanUp();
}

double TimelineView::timeAxisWidth() const {
    const Composition *c = composition();
    // Without a composition this is the width for 0 s, 200 points; 10 s give 1200.
    return ivrent::timeline::timeAxisWidth(c ? c->duration() : 0);
}

// Measured from time 0 without the inset: 2 s give 200, where xForTime gives 210.
double TimelineView::positionOfEditorTime() const {
    const Composition *c = composition();
    return c ? c->editorTimepoint() * kUnitWidth : 0;
}

double TimelineView::positionOfPosterFrameTime() const {
    const Composition *c = composition();
    return c ? c->posterFrameTimepoint() * kUnitWidth : 0;
}

// Does the least work each key needs. A moved marker is only a repaint, a new duration changes the
// width of both right-hand panes, and a change in the component list can alter every row number.
// After cleanUp late notifications are ignored.
void TimelineView::modelChanged(const std::string &key) {
    if (cleanedUp_) return;
    if (key == "editorTimepoint" || key == "posterFrameTimepoint") {
        timeAxisView_->updateMarkerPosition();
        componentsView_->updateMarkerPosition();
        if (key == "editorTimepoint") timelineTree_->viewport()->update();
    } else if (key == "duration") {
        updateSizeOfSubviews();
        timeAxisView_->updateBackground();
        componentsView_->updateBackground();
    } else {
        reloadTree();
    }
}

QSize TimelineView::sizeHint() const {
    const Composition *c = composition();
    const size_t components = c ? c->componentArray().size() : 0;
    // Counts components only, not their expanded children, so opening a row does not change the
    // preferred height.
    const int rows = int(std::max<size_t>(components, kFirstRows));
    const int scroller = componentsScroll_->horizontalScrollBar()->sizeHint().height();
    return QSize(int(kTreeWidth) * 3, kTimeAxisHeight + rows * int(kRowHeight) + scroller + 2);
}

// Has to run after each change of rows_, duration or pane height, because the scroll areas never
// resize their content. The width is rounded up so that the last fraction of a point is not cut
// off: 533.3 becomes 534.
void TimelineView::updateSizeOfSubviews() {
    const int rowsHeight = int(rows_.size() * kRowHeight);
    const int width = int(std::ceil(timeAxisWidth()));
    // At least as high as the visible area under the horizontal scroller.
    const int visible = componentsScroll_->height() - componentsScroll_->horizontalScrollBar()->sizeHint().height();
    componentsView_->resize(width, std::max(rowsHeight, visible));
    timeAxisView_->resize(width, kTimeAxisHeight);
}

void TimelineView::layoutPanes() {
    // One point stays free between the tree and the right-hand panes for the separator drawn in
    // paintEvent.
    const int right = int(kTreeWidth) + 1;
    timelineTree_->setGeometry(0, kTimeAxisHeight, int(kTreeWidth), height() - kTimeAxisHeight);
    axisScroll_->setGeometry(right, 0, std::max(0, width() - right), kTimeAxisHeight);
    componentsScroll_->setGeometry(right, kTimeAxisHeight, std::max(0, width() - right), height() - kTimeAxisHeight);
    // Comes last because it reads the new height of the components scroll area.
    updateSizeOfSubviews();
}

void TimelineView::resizeEvent(QResizeEvent *) { layoutPanes(); }

// Accepts an index in whichever column, as the number is read from the title column of the same
// line. Gives -1 for an invalid index and for a line that is not shown.
int TimelineView::rowOfIndex(const QModelIndex &index) const {
    if (!index.isValid()) return -1;
    const QVariant row = index.siblingAtColumn(TitleColumn).data(kRowRole);
    return row.isValid() ? row.toInt() : -1;
}

namespace {

// Identifies a row by the address of the object it stands for. reloadTree uses these addresses for
// comparison only.
const void *rowObject(const Row &row) {
    return row.attribute ? static_cast<const void *>(row.attribute) : static_cast<const void *>(row.span());
}

} // namespace

void TimelineView::reloadTree() {
    Composition *c = composition();
    // The tree holds every child, so that a collapsed component offers its
    // disclosure; only the rows shown get row numbers.
    std::vector<Row> all = c ? timelineRows(*c, true) : std::vector<Row>{};
    rows_ = c ? timelineRows(*c) : std::vector<Row>{};
    std::vector<const void *> objects;
    for (const Row &row : all) objects.push_back(rowObject(row));
    // setExpanded below makes the tree emit expanded and collapsed; without the flag
    // itemExpansionChanged would call reloadTree again from inside this one.
    syncing_ = true;
    // With the same objects in the same order the existing items are kept, and just the row
    // numbers and expansion are brought up to date.
    if (objects != rowObjects_) rebuildTree(all);
    rowObjects_ = std::move(objects);
    // The rows shown come in the walk's order, a subsequence of all rows.
    rowItems_.assign(rows_.size(), nullptr);
    size_t shown = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        // Both walks advance together. With a collapsed component A holding two attributes and
        // then B, the full walk is A, a1, a2, B and the shown one A, B, so the lines get 0, -1, -1
        // and 1.
        const bool isShown = shown < rows_.size() && rowObject(rows_[shown]) == rowObject(all[i]);
        QStandardItem *title = treeModel_->itemFromIndex(treeItems_[i]->index().siblingAtColumn(TitleColumn));
        if (title->data(kRowRole).toInt() != (isShown ? int(shown) : -1)) title->setData(isShown ? int(shown) : -1, kRowRole);
        if (isShown) rowItems_[shown++] = treeItems_[i];
        // For an attribute row span() is its owner, whose expanded state says nothing about the
        // attribute's line.
        if (all[i].kind != Row::Kind::Attribute)
            timelineTree_->setExpanded(treeItems_[i]->index(), all[i].span()->expanded());
    }
    // Cleared before the next call, since selectTreeRowsOfSelection returns at once while the flag
    // is set.
    syncing_ = false;
    selectTreeRowsOfSelection();
    updateSizeOfSubviews();
    timelineTree_->viewport()->update();
    componentsView_->update();
}

// Deletes the old items, and with them the view's expansion and selection. The pointers in
// rowItems_ dangle until reloadTree, the caller, assigns them anew, and it restores expansion and
// selection as well.
void TimelineView::rebuildTree(const std::vector<Row> &all) {
    treeModel_->removeRows(0, treeModel_->rowCount());
    treeItems_.assign(all.size(), nullptr);
    // The latest parents seen. The walk puts each parent before its children, so they are set by
    // the time a child needs them. A component's own attributes come after its filters but carry
    // no filter, and so go back to componentItem.
    QStandardItem *componentItem = nullptr, *filterItem = nullptr;
    for (size_t i = 0; i < all.size(); ++i) {
        const Row &row = all[i];
        QList<QStandardItem *> line;
        for (int column = 0; column < 3; ++column) {
            auto *item = new QStandardItem;
            item->setEditable(false);
            // The height equals kRowHeight, which keeps the tree's lines level with the rows drawn
            // in the components pane.
            item->setSizeHint(QSize(column == TitleColumn ? 100 : 20, int(kRowHeight)));
            line.append(item);
        }
        QString text;
        if (row.kind == Row::Kind::Component) {
            text = QString::fromStdString(row.component->title());
            treeModel_->appendRow(line);
            componentItem = line[0];
        } else if (row.kind == Row::Kind::Filter) {
            text = QString::fromStdString(row.filter->title());
            componentItem->appendRow(line);
            filterItem = line[0];
        } else {
            text = QString::fromStdString(row.attribute->label());
            line[AnimateColumn]->setText(row.attribute->animateable() ? QStringLiteral("\u25C6") : QString());
            line[KeyFrameColumn]->setText(QStringLiteral("\u25C7"));
            (row.filter ? filterItem : componentItem)->appendRow(line);
        }
        line[TitleColumn]->setText(text);
        // Counts as hidden until reloadTree hands out the real numbers.
        line[TitleColumn]->setData(-1, kRowRole);
        // Children hang from the first column's item.
        treeItems_[i] = line[0];
    }
}

void TimelineView::itemExpansionChanged(const QModelIndex &index, bool expanded) {
    if (syncing_) return;
    const int row = rowOfIndex(index);
    if (row < 0 || size_t(row) >= rows_.size() || rows_[size_t(row)].kind == Row::Kind::Attribute) return;
    // The model holds the expansion, and timelineRows reads it from there. The reload that follows
    // renumbers the rows below the opened or closed one.
    rows_[size_t(row)].span()->setExpanded(expanded);
    reloadTree();
}

// Carries the tree's selection into the model, then sets the tree from the model again, so that
// the tree ends up showing exactly the components the model reports as selected.
void TimelineView::treeSelectionChanged() {
    Composition *c = composition();
    if (syncing_ || !c) return;
    syncing_ = true;
    // The choice is collected in full before the model's selection is cleared and set.
    std::vector<QuartzComponent *> chosen;
    for (const QModelIndex &index : timelineTree_->selectionModel()->selectedRows(TitleColumn)) {
        const int row = rowOfIndex(index);
        // Only components are selected from the tree.
        if (row >= 0 && rows_[size_t(row)].kind == Row::Kind::Component) chosen.push_back(rows_[size_t(row)].component);
    }
    c->clearSelection();
    for (QuartzComponent *component : chosen) component->setSelected(true);
    syncing_ = false;
    selectTreeRowsOfSelection();
    componentsView_->update();
}

void TimelineView::selectTreeRowsOfSelection() {
    if (syncing_) return;
    syncing_ = true;
    QItemSelection selection;
    for (const Row &row : rows_)
        if (row.kind == Row::Kind::Component && row.component->selected()) {
            // row.index equals the position in rows_, so it also finds the matching entry in
            // rowItems_.
            const QModelIndex index = rowItems_[size_t(row.index)]->index();
            // The whole line is selected because selectedRows, used in treeSelectionChanged,
            // reports a row only when all its columns are selected.
            selection.select(index.siblingAtColumn(0), index.siblingAtColumn(2));
        }
    // An empty selection clears the tree. The flag keeps the resulting selectionChanged from
    // writing back to the model.
    timelineTree_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    syncing_ = false;
}

// Acts at the editor time. An existing key frame there is deleted, and the attribute's animation
// setting is not touched; otherwise the current value is stored as a new one.
void TimelineView::toggleKeyframe(Attribute &attribute) {
    Composition *c = composition();
    if (!c) return;
    const double t = c->editorTimepoint();
    if (attribute.hasKeyframeAtTimePoint(t)) {
        attribute.deleteTimepoint(t);
        return;
    }
    // A static attribute becomes animated with its first key frame.
    if (!attribute.animateable()) attribute.setAnimateable(true);
    attribute.setValueForTimepoint(attribute.currentValue(), t);
}

// Serves mouse clicks and, with column -1, key presses. A row outside rows_, such as -1 for a
// hidden line, is ignored.
void TimelineView::timelineTreeClicked(int row, int column) {
    if (row < 0 || size_t(row) >= rows_.size()) return;
    // Copied, because a reload set off by the model changes below would replace rows_ and leave a
    // reference dangling.
    const Row target = rows_[size_t(row)];
    if (target.kind == Row::Kind::Attribute) {
        if (column == KeyFrameColumn)
            toggleKeyframe(*target.attribute);
        else if (column == AnimateColumn)
            target.attribute->setAnimateable(!target.attribute->animateable());
    } else if (target.kind == Row::Kind::Component && column == KeyFrameColumn) {
        // Each animated attribute is toggled on its own: if one has a key frame at the editor time
        // and another has none, the first loses it and the second gains one. Static attributes
        // stay static.
        for (Attribute *a : target.component->attributes())
            if (a->animateable()) toggleKeyframe(*a);
    }
    // reloadTree writes item texts only when it rebuilds the lines, so the diamond of the clicked
    // row is set here.
    if (target.kind == Row::Kind::Attribute && column == AnimateColumn && rowItems_[size_t(row)])
        rowItems_[size_t(row)]->setText(target.attribute->animateable() ? QStringLiteral("\u25C6") : QString());
    componentsView_->update();
}

void TimelineView::forwardWheel(QWheelEvent *event) {
    // The components pane scrolls itself, and the scroll bar connections made in the constructor
    // then bring the tree along.
    QApplication::sendEvent(componentsScroll_->viewport(), event);
}

void TimelineView::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), ZUVGUIKit2::windowBackgroundColor());
    painter.setPen(QPen(ZUVGUIKit2::rulerLineColor(), 1));
    // The half-point offset centres the one-point line on a row of pixels, which keeps it sharp.
    // The vertical line below does the same in the gap that layoutPanes leaves.
    painter.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
    painter.setPen(QPen(ZUVGUIKit2::rulerSeparatorColor(), 1));
    painter.drawLine(QPointF(kTreeWidth + 0.5, 0), QPointF(kTreeWidth + 0.5, height()));
}
