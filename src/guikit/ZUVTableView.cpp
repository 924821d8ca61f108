/*
 * Gives Qt's table and outline views the kit's look: banded backgrounds, selection, the frame
 * around an edited cell, drop marks and drag pictures. The free functions work out geometry and
 * colours from any item view, while ZUVTableSet holds the settings and drop state of one view, and
 * both view classes hand their events to it. zuvInit has to run before settings are applied or
 * decoded, because it stores the view and installs style, delegate and palette. Each paint then
 * goes from background and selection through Qt's cells to drop mark and edited cell. Colours
 * travel as properties on the view, where style and free functions find them.
 */
#include "guikit/ZUVTableView.h"

#include "platform/gui/ZUVGUIEvents.h"
#include "guikit/ZUVGUIResources.h"
#include "platform/base/ZUVValue.h"

#include <QDrag>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace {

// Names of the dynamic properties that carry a view's colours; the writers and readers below must
// use the same ones.
constexpr const char *kBackgroundColor = "zuvBackgroundColor";
constexpr const char *kGridColor = "zuvGridColor";
// The spacing below each row (the platform's intercell spacing).
constexpr double kRowSpacing = 2;

ZUVGUIResources &skin() { return ZUVGUIResources::sharedResources(); }

// The style of the kit's views: the table's grid colour, and no Qt drop indicator (the kit draws its own).
class ZUVTableStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override {
        // Qt asks the style for the grid colour as an integer, so the view's property is handed
        // over in that form. A view without a valid colour gets the base style's answer.
        if (hint == SH_Table_GridLineColor && widget) {
            const QColor grid = widget->property(kGridColor).value<QColor>();
            if (grid.isValid()) return int(grid.rgba());
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override {
        if (element == PE_IndicatorItemViewItemDrop) return;
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

QStyle *tableStyle() {
    // QWidget::setStyle takes no ownership, so one instance can serve all the views.
    static ZUVTableStyle *style = new ZUVTableStyle; // lives with the process, as the kit's skin items
    return style;
}

// The cells of the kit's views: rows of the view's row height plus the spacing.
class ZUVTableCellDelegate : public zuv::gui::TableCellDelegate {
  public:
    ZUVTableCellDelegate(const double &rowHeight, QObject *parent) : TableCellDelegate(parent), rowHeight_(rowHeight) {}
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        QSize size = TableCellDelegate::sizeHint(option, index);
        // The fraction is dropped after the spacing is added: a row height of 17.5 gives 19.
        size.setHeight(int(rowHeight_ + kRowSpacing));
        return size;
    }
    // The editor draws no background: the table decorates the edited cell.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override {
        QWidget *editor = TableCellDelegate::createEditor(parent, option, index);
        // Qt may make no editor for a value, so the pointer is checked before its palette is
        // touched.
        if (editor) {
            QPalette palette = editor->palette();
            palette.setColor(QPalette::Base, Qt::transparent);
            editor->setPalette(palette);
            editor->setAutoFillBackground(false);
            if (auto *line = qobject_cast<QLineEdit *>(editor)) line->setFrame(false);
        }
        return editor;
    }

  private:
    // A reference to the view's own height, not a copy: a new row height is seen at the next size
    // hint without telling the delegate.
    const double &rowHeight_;
};

// Answers null for a view that is neither a table nor an outline; callers then treat it as having
// no columns.
QHeaderView *columnHeader(const QAbstractItemView &table) {
    if (const auto *t = qobject_cast<const QTableView *>(&table)) return t->horizontalHeader();
    if (const auto *o = qobject_cast<const QTreeView *>(&table)) return o->header();
    return nullptr;
}

bool isActiveTable(const QAbstractItemView &table) { return table.window() && table.window()->isActiveWindow(); }

bool alternates(const QAbstractItemView &table) { return table.alternatingRowColors(); }

// The palette's Base is a fallback for views that carry no colour property; zuvInit makes Base
// transparent and sets the property.
QColor tableBackgroundColor(const QAbstractItemView &table) {
    const QColor color = table.property(kBackgroundColor).value<QColor>();
    return color.isValid() ? color : table.palette().color(QPalette::Base);
}

// The shown rows of an outline, top down.
std::vector<QModelIndex> shownRows(const QTreeView &outline) {
    std::vector<QModelIndex> rows;
    if (!outline.model()) return rows;
    for (QModelIndex row = outline.model()->index(0, 0, outline.rootIndex()); row.isValid();
         row = outline.indexBelow(row))
        rows.push_back(row);
    return rows;
}

// The row number of an item: its row in a table, its place among the shown rows of an outline.
int rowNumberOf(const QAbstractItemView &table, const QModelIndex &item) {
    if (!item.isValid()) return -1;
    const auto *outline = qobject_cast<const QTreeView *>(&table);
    if (!outline) return item.row();
    const auto shown = shownRows(*outline);
    // The list holds column 0 indexes, so the item's sibling there is what can match. With A
    // expanded to A1 and A2 and then B, the number of B is 3 although its row in the model is 1.
    const auto found = std::find(shown.begin(), shown.end(), item.siblingAtColumn(0));
    return found == shown.end() ? -1 : int(found - shown.begin());
}

// The height of one row with its spacing, taken from the default section of a table or the first
// row of an outline, so it assumes rows of equal height. The fallback to the font's height keeps
// the answer above zero, which matters because callers divide by it.
double bandHeight(const QAbstractItemView &table) {
    double height = 0;
    if (const auto *t = qobject_cast<const QTableView *>(&table)) height = t->verticalHeader()->defaultSectionSize();
    else if (const auto *o = qobject_cast<const QTreeView *>(&table); o && o->model() && o->model()->rowCount(o->rootIndex()))
        height = o->visualRect(o->model()->index(0, 0, o->rootIndex())).height();
    return height > 0 ? height : table.fontMetrics().height() + kRowSpacing;
}

// How far the rows are scrolled up, in points.
double verticalOffset(const QAbstractItemView &table) {
    if (const auto *t = qobject_cast<const QTableView *>(&table)) return t->verticalHeader()->offset();
    // When scrolling by item the bar counts rows, so the value is multiplied by the row height: 3
    // rows of 19 are 57 points.
    const double value = table.verticalScrollBar()->value();
    return table.verticalScrollMode() == QAbstractItemView::ScrollPerPixel ? value : value * bandHeight(table);
}

// The width of all columns and where they start.
std::pair<double, double> columnsSpan(const QAbstractItemView &table) {
    if (const QHeaderView *header = columnHeader(table)) return {-header->offset(), header->length()};
    return {0, double(table.viewport()->width())};
}

// Reaches from the table's top, which lies above the viewport once scrolled, down to the
// viewport's bottom. The height therefore adds the offset that y takes away.
QRectF columnRect(const QAbstractItemView &table, int column) {
    const QHeaderView *header = columnHeader(table);
    if (!header || column < 0) return {};
    return QRectF(header->sectionViewportPosition(column), -verticalOffset(table), header->sectionSize(column),
                  table.viewport()->height() + verticalOffset(table));
}

// The row number of each selected row, top down.
std::vector<int> selectedRowNumbers(const QAbstractItemView &table) {
    std::vector<int> rows;
    const QItemSelectionModel *selection = table.selectionModel();
    if (!selection || !table.model()) return rows;
    if (const auto *o = qobject_cast<const QTreeView *>(&table)) {
        const auto shown = shownRows(*o);
        for (size_t i = 0; i < shown.size(); ++i)
            if (selection->rowIntersectsSelection(shown[i].row(), shown[i].parent())) rows.push_back(int(i));
        return rows;
    }
    for (int row = 0; row < table.model()->rowCount(table.rootIndex()); ++row)
        if (selection->rowIntersectsSelection(row, table.rootIndex())) rows.push_back(row);
    return rows;
}

} // namespace

// ---- the additions ----

QColor zuvRowSelectedColor() {
    static const QColor color = skin().colorWithName("GeneralHighlight");
    return color;
}

QColor zuvRowSelectedColorInactive() {
    static const QColor color = skin().colorWithName("GeneralHighlightInactive");
    return color;
}

QColor zuvBackgroundColorForIndex(uint64_t index) {
    const ZUVGUIColors &colors = skin().colors();
    switch (index) {
    case 0: return colors.background1();
    case 1: return colors.background2();
    case 2: return colors.background3();
    case 3: return colors.background5();
    case 4: return colors.background6();
    // The invalid colour tells setBackgroundIndex to leave the view's present colour alone.
    default: return {};
    }
}

// Replaces the header cell of each column with a kit cell that takes over title and alignment.
// Other settings of the earlier cell, such as its border, are not carried over, so they have to be
// applied after this. Without a columns model only the grid colour is set, which is why setModel
// calls it again.
void zuvSetup(QAbstractItemView &table) {
    table.setProperty(kGridColor, skin().colorWithName("GridLine"));
    auto *columns = qobject_cast<zuv::gui::TableColumnsModel *>(table.model());
    if (!columns) return;
    for (const auto &column : columns->tableColumns()) {
        const auto old = column->headerCell();
        auto cell = std::make_shared<ZUVTableHeaderCell>(
            QString::fromStdString(ZUVGUIResources::localizedString(old ? old->title.toStdString() : std::string())));
        if (old) cell->alignment = old->alignment;
        column->setHeaderCell(cell);
    }
    if (QHeaderView *header = columnHeader(table)) header->viewport()->update();
}

void zuvSetHeaderViewHeight(QAbstractItemView &table, double height) {
    QHeaderView *header = columnHeader(table);
    if (!header) return;
    header->setFixedHeight(int(std::lround(height)));
    // The view lays its rows out below the header again.
    emit header->geometriesChanged();
    table.update();
    header->update();
}

void zuvSetShowHeaderBorders(QAbstractItemView &table, bool show) {
    if (auto *columns = qobject_cast<zuv::gui::TableColumnsModel *>(table.model()))
        for (const auto &column : columns->tableColumns())
            if (auto *cell = dynamic_cast<ZUVTableHeaderCell *>(column->storedHeaderCell().get())) cell->setShowBorder(show);
    if (QHeaderView *header = columnHeader(table)) header->viewport()->update();
    table.viewport()->update();
}

// Without alternating rows the whole clip is one fill. Otherwise bands start at or above the
// clip's top and follow the rows as they scroll: with bands of 19, an offset of 30 and a clip from
// 10 to 30, the top is 40, the first band starts at 38 and the next at 57. They are bands 2 and 3,
// so background2 and then background1, drawn at y 8 and 27.
std::vector<ZUVTableFill> zuvBackgroundFills(const QAbstractItemView &table, const QRectF &clip) {
    if (!alternates(table)) return {{clip, tableBackgroundColor(table)}};
    const ZUVGUIColors &colors = skin().colors();
    const double offset = verticalOffset(table);
    const double height = std::floor(bandHeight(table));
    // Bands are counted from the table's top, which lies offset above the viewport.
    const double top = std::floor(clip.y() + offset);
    std::vector<ZUVTableFill> fills;
    for (double y = top - std::fmod(top, height); y <= clip.y() + offset + clip.height(); y = std::floor(y + height)) {
        const long band = long(std::floor(y / height));
        fills.push_back({QRectF(clip.x(), y - offset, clip.width(), height),
                         band % 2 ? colors.background1() : colors.background2()});
    }
    return fills;
}

void zuvDrawBackgroundInClipRect(const QAbstractItemView &table, QPainter &painter, const QRectF &clip) {
    for (const ZUVTableFill &fill : zuvBackgroundFills(table, clip)) painter.fillRect(fill.rect, fill.color);
}

// Answers in viewport coordinates and across all columns, since Qt gives an outline item's rect
// for one column only. A row out of range gives a null rect, which the drop drawing relies on to
// draw nothing.
QRectF zuvRectOfRow(const QAbstractItemView &table, int row) {
    const auto [x, width] = columnsSpan(table);
    if (const auto *t = qobject_cast<const QTableView *>(&table)) {
        if (row < 0 || !t->model() || row >= t->model()->rowCount(t->rootIndex())) return {};
        return QRectF(x, t->rowViewportPosition(row), width, t->rowHeight(row));
    }
    if (const auto *o = qobject_cast<const QTreeView *>(&table)) {
        const auto shown = shownRows(*o);
        if (row < 0 || row >= int(shown.size())) return {};
        const QRect item = o->visualRect(shown[size_t(row)]);
        return QRectF(x, item.y(), width, item.height());
    }
    return {};
}

std::vector<ZUVTableFill> zuvSelectionFills(const QAbstractItemView &table) {
    const QColor color = isActiveTable(table) ? zuvRowSelectedColor() : zuvRowSelectedColorInactive();
    std::vector<ZUVTableFill> fills;
    for (int row : selectedRowNumbers(table)) {
        const QRectF r = zuvRectOfRow(table, row);
        // One point is left free on each side and at the bottom, so neighbouring selected rows
        // stay apart: a row of 19 is filled 18 high.
        fills.push_back({QRectF(r.x() + 1, r.y(), r.width() - 2, r.height() - 1), color});
    }
    return fills;
}

void zuvHighlightSelectionInClipRect(const QAbstractItemView &table, QPainter &painter, const QRectF &) {
    for (const ZUVTableFill &fill : zuvSelectionFills(table)) painter.fillRect(fill.rect, fill.color);
}

QWidget *zuvFieldEditor(const QAbstractItemView &table) {
    // The cell widget that holds the view's focus: Qt answers a cell's open
    // editor as its index widget and gives it the focus when it opens.
    QWidget *viewport = table.viewport();
    QWidget *widget = viewport->focusWidget();
    while (widget && widget->parentWidget() != viewport) widget = widget->parentWidget();
    // The climb ends at a direct child of the viewport, so focus on a part inside a compound
    // editor still finds the editor itself.
    if (!widget || widget->isHidden()) return nullptr;
    // The middle of the widget is used to find its cell, since its edges may reach into a
    // neighbour. Comparing with the index widget rejects other children of the viewport that
    // happen to have the focus.
    return table.indexWidget(table.indexAt(widget->geometry().center())) == widget ? widget : nullptr;
}

// Works out the fills in painting order, so later ones cover earlier ones where they meet. Without
// an open editor or a header the list stays empty, and zuvDrawRect takes that as nothing to draw.
ZUVEditedCellDecoration zuvEditedCellDecoration(const QAbstractItemView &table) {
    ZUVEditedCellDecoration decoration;
    const QWidget *editor = zuvFieldEditor(table);
    const QHeaderView *header = columnHeader(table);
    if (!editor || !header) return decoration;
    QRectF e = QRectF(editor->geometry());
    const int column = header->logicalIndexAt(int(e.x()));
    // The width comes from the column, not from the editor: a column of 100 gives 97, and the fill
    // below then spans 102 from 3 points before the editor.
    e.setWidth(header->sectionSize(column) - 3);
    const double offset = verticalOffset(table);
    const double band = bandHeight(table);
    // The row comes from the editor's centre and the band height: a centre at 47, scrolled by 30,
    // with bands of 19 gives 77 / 19 and so row 4. This matches the background only while rows are
    // of equal height.
    const int row = int(std::floor((e.center().y() + offset) / band));

    const ZUVGUIColors &colors = skin().colors();
    QColor fill = colors.background1(), line = colors.background1();
    if (alternates(table)) {
        // The same rule as the background bands, even rows in background2, so the fill blends with
        // its row; the lines above and below take the colour of the neighbouring rows.
        fill = row % 2 ? colors.background1() : colors.background2();
        line = row % 2 ? colors.background2() : colors.background1();
    }
    auto &fills = decoration.fills;
    fills.push_back({QRectF(e.x() - 3, e.y() - 3, e.width() + 5, e.height() + 3), fill});
    fills.push_back({QRectF(e.x() - 3, e.y() - 4, e.width() + 5, 1), line});
    fills.push_back({QRectF(e.x() - 3, e.y() + e.height(), e.width() + 5, 2), line});
    fills.push_back({QRectF(e.x() - 3, e.y() - 3, 1, e.height() + 3), skin().colorWithName("GeneralHighlight")});

    const auto *grid = qobject_cast<const QTableView *>(&table);
    // The fills above reach past the cell's edges, so the grid lines on its four sides are painted
    // again on top. Only tables have such a grid.
    if (grid && grid->showGrid()) {
        const QColor gridColor = table.property(kGridColor).value<QColor>();
        const QRectF c = columnRect(table, column), r = zuvRectOfRow(table, row);
        fills.push_back({QRectF(c.x() - 1, r.y() - 1, 1, r.height() + 2), gridColor});
        fills.push_back({QRectF(c.x() - 1 + c.width(), r.y() - 1, 1, r.height() + 2), gridColor});
        fills.push_back({QRectF(c.x() - 2, r.y() - 1, c.width() + 2, 1), gridColor});
        fills.push_back({QRectF(c.x() - 2, r.y() - 1 + r.height(), c.width() + 2, 1), gridColor});
    }
    decoration.activeGlow = isActiveTable(table);
    // Both glows end 6 points after the editor, but in the leftmost column the glow starts 2
    // points later. The visual index is asked because columns may have been moved.
    decoration.glowRect = header->visualIndex(column) == 0
                              ? QRectF(e.x() - 4, e.y() - 7, e.width() + 10, e.height() + 11)
                              : QRectF(e.x() - 6, e.y() - 7, e.width() + 12, e.height() + 11);
    return decoration;
}

void zuvDrawRect(const QAbstractItemView &table, QPainter &painter, const QRectF &) {
    const ZUVEditedCellDecoration decoration = zuvEditedCellDecoration(table);
    if (decoration.fills.empty()) return;
    for (const ZUVTableFill &fill : decoration.fills) painter.fillRect(fill.rect, fill.color);
    if (auto glow = skin().stretchedBitmapWithName(decoration.activeGlow ? "FieldEditorGlow" : "FieldEditorGlowInactive"))
        glow->drawInContext(painter, decoration.glowRect);
}

void zuvDrawDropHighlightOnRow(const QAbstractItemView &table, QPainter &painter, int row) {
    // A row out of range gives a null rect, and the inset makes its width negative, so the empty
    // check ends the drawing there. For a real row the inset leaves room for the outer half of the
    // 2 point pen.
    const QRectF rect = zuvRectOfRow(table, row).adjusted(2, 1, -2, -1);
    if (rect.isEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(skin().colors().dropHighlight(), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect, 5, 5);
    painter.restore();
}

void zuvDrawDropHighlightBetweenRows(const QAbstractItemView &table, QPainter &painter, int upperRow, int lowerRow) {
    const QRectF row = zuvRectOfRow(table, upperRow >= 0 ? upperRow : lowerRow);
    if (row.isNull()) return;
    // The mark lies on the lower edge of the upper row. Before the first row there is none, so the
    // top of the lower one serves; after the last row the lower number is out of range but is not
    // looked up.
    const double y = upperRow >= 0 ? row.y() + row.height() : row.y();
    const QHeaderView *header = columnHeader(table);
    const int first = header ? header->logicalIndex(0) : -1;
    const QRectF c0 = columnRect(table, first);
    painter.save();
    skin().drawInsertionPointAtPoint(painter, QPointF(c0.width(), y), (row.x() + row.width()) - c0.x(), true);
    painter.restore();
}

QImage zuvDragImage(const QImage &image) {
    QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before the translucent plate
    // and the picture are laid over each other.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor plate = skin().colors().dropHighlight();
    plate.setAlphaF(0.2f);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, image.width(), image.height()), 8, 8);
    painter.fillPath(path, plate);
    painter.drawImage(QPointF(0, 0), image);
    return result;
}

// ---- what the kit's views share ----

ZUVTableViewDeleteDelegate::~ZUVTableViewDeleteDelegate() = default;
ZUVOutlineViewMouseDelegate::~ZUVOutlineViewMouseDelegate() = default;
ZUVTableSet::~ZUVTableSet() = default;

// Call it once the header is in place, as zuvSetup at the end works on it. The view is stored
// first because setBackgroundIndex does nothing visible without it.
void ZUVTableSet::zuvInit(QAbstractItemView &view) {
    view_ = &view;
    scriptable_->setRepresentedObject(&view);
    view.setStyle(tableStyle());
    // setItemDelegate takes no ownership; the view given as parent deletes the delegate.
    view.setItemDelegate(new ZUVTableCellDelegate(rowHeight_, &view));
    // The kit paints backgrounds and selections itself, before Qt draws the cells.
    view.viewport()->setAutoFillBackground(false);
    view.setFrameShape(QFrame::NoFrame); // borders are the enclosing scroll view's
    ZUVGUIResources::showKeyboardFocus(view);
    QPalette palette = view.palette();
    const QColor text = skin().colors().text1();
    // Qt still fills with these roles while drawing cells; made transparent, they leave the kit's
    // background and selection visible. Both text roles get one colour, so text does not change
    // when its row is selected.
    for (const auto role : {QPalette::Base, QPalette::AlternateBase, QPalette::Highlight})
        palette.setColor(role, Qt::transparent);
    for (const auto role : {QPalette::Text, QPalette::HighlightedText}) palette.setColor(role, text);
    view.setPalette(palette);
    setBackgroundIndex(0);
    zuvSetup(view);
}

// An index without a colour is kept and archived, but the view goes on showing the colour it had.
void ZUVTableSet::setBackgroundIndex(uint64_t index) {
    backgroundIndex_ = index;
    const QColor color = zuvBackgroundColorForIndex(index);
    if (!color.isValid() || !view_) return;
    view_->setProperty(kBackgroundColor, color);
    view_->viewport()->update();
}

void ZUVTableSet::setShowHeaderBorders(bool show) {
    showHeaderBorders_ = show;
    if (view_) zuvSetShowHeaderBorders(*view_, show);
}

// Does nothing unless the delegate also implements the delete interface; a null delegate fails the
// cast in the same way.
void ZUVTableSet::deleteItems() {
    if (auto *taker = dynamic_cast<ZUVTableViewDeleteDelegate *>(delegate_); taker && view_)
        taker->deleteItemsInTableView(*view_);
}

void ZUVTableSet::encodeWithCoder(zuv::Value &archive) const {
    // Stored as a signed 32-bit value and widened back through the unsigned type in decode, so
    // 4294967295 is archived as -1 and comes back as 4294967295.
    archive["backgroundIndex"] = zuv::Value(int64_t(int32_t(backgroundIndex_)));
    if (qobject_cast<const QTableView *>(view_)) archive["showHeaderBorders"] = zuv::Value(showHeaderBorders_);
    zuvEncodeScriptable(*scriptable_, archive);
}

// Runs after zuvInit, so the decoded index finds a view to colour, and the decoded scriptable
// replaces the one that was set up there.
void ZUVTableSet::decode(QAbstractItemView &view, const zuv::gui::Coder &coder, bool withHeaderBorders) {
    zuv::gui::decodeViewKeys(view, coder);
    setBackgroundIndex(uint64_t(uint32_t(int32_t(coder.decodeInteger("backgroundIndex")))));
    // Kept, but the header cells made at set-up start without borders.
    if (withHeaderBorders) showHeaderBorders_ = coder.decodeBool("showHeaderBorders");
    scriptable_ = zuvDecodeScriptable(coder, &view);
}

// Sections exist only after Qt has taken the model, so this has to follow the base class's
// setModel. Fractions of a width are dropped.
void ZUVTableSet::takeColumnWidths(QAbstractItemView &view) {
    auto *columns = qobject_cast<zuv::gui::TableColumnsModel *>(view.model());
    QHeaderView *header = columnHeader(view);
    if (!columns || !header) return;
    for (int i = 0; i < int(columns->tableColumns().size()); ++i)
        header->resizeSection(i, int(columns->tableColumns()[size_t(i)]->width()));
}

// Kit and Qt paint the same viewport in turns. The first painter sits in its own block so that it
// has ended before Qt opens one, since a widget takes one active painter at a time; a second is
// opened afterwards for what lies above the cells.
void ZUVTableSet::paintTable(QAbstractItemView &view, QPaintEvent *event, const std::function<void()> &paintQt) {
    const QRectF clip = QRectF(event->rect());
    {
        QPainter painter(view.viewport());
        zuvDrawBackgroundInClipRect(view, painter, clip);
        zuvHighlightSelectionInClipRect(view, painter, clip);
    }
    paintQt();
    QPainter painter(view.viewport());
    if (dropRow_ >= 0) {
        // For a drop between rows, dropRow_ names the row below the gap: 3 is the gap between 2
        // and 3, and 0 gives an upper row of -1, the gap before the first row.
        if (dropOnRow_) zuvDrawDropHighlightOnRow(view, painter, dropRow_);
        else zuvDrawDropHighlightBetweenRows(view, painter, dropRow_ - 1, dropRow_);
    }
    zuvDrawRect(view, painter, clip);
}

// Ends before a QDrag is made when nothing is selected or the model offers no data. If none of the
// dragged cells is in sight, the drag runs without a kit picture.
void ZUVTableSet::startDragWithKitImage(QAbstractItemView &view, Qt::DropActions actions) {
    const QModelIndexList indexes = view.selectionModel() ? view.selectionModel()->selectedIndexes() : QModelIndexList();
    if (indexes.isEmpty() || !view.model()) return;
    QMimeData *data = view.model()->mimeData(indexes);
    if (!data) return;
    // The platform's picture of the dragged rows: what the viewport shows of them.
    QRect area;
    for (const QModelIndex &index : indexes) area |= view.visualRect(index);
    area &= view.viewport()->rect();
    QDrag *drag = new QDrag(&view);
    drag->setMimeData(data);
    if (!area.isEmpty()) {
        drag->setPixmap(QPixmap::fromImage(zuvDragImage(view.viewport()->grab(area).toImage())));
        // Keeps the picture under the pointer where it was grabbed: a pointer at 60, 45 over an
        // area starting at 10, 30 gives 50, 15.
        drag->setHotSpot(view.viewport()->mapFromGlobal(QCursor::pos()) - area.topLeft());
    }
    drag->exec(actions, view.defaultDropAction());
}

// The position is Qt's drop indicator value: 0 on the item, 1 above it, 2 below it, anything else
// on the empty viewport. Below row 4 becomes a gap at 5, the same as above row 5, so both are
// drawn alike; the last case clears the mark.
void ZUVTableSet::noteDrop(int position, const QModelIndex &item) {
    const int row = view_ ? rowNumberOf(*view_, item) : -1;
    switch (position) {
    case 0: return setDropTarget(row, true);
    case 1: return setDropTarget(row, false);
    case 2: return setDropTarget(row + 1, false);
    default: return setDropTarget(-1, false);
    }
}

void ZUVTableSet::setDropTarget(int row, bool onRow) {
    dropRow_ = row;
    dropOnRow_ = onRow;
    if (view_) view_->viewport()->update();
}

// ---- the table ----

ZUVTableView::ZUVTableView(QWidget *parent) : QTableView(parent) { init(); }

// The keys are decoded over the defaults that init sets, so the order cannot be turned round. The
// header height is read last, to record what decoding left.
ZUVTableView::ZUVTableView(const zuv::gui::Coder &coder, QWidget *parent) : QTableView(parent) {
    init();
    decode(*this, coder, true);
    headerViewHeight_ = horizontalHeader()->height();
}

// The kit's header is installed before zuvInit, whose set-up looks it up and redraws it.
void ZUVTableView::init() {
    setHorizontalHeader(new ZUVTableHeaderView(Qt::Horizontal, this));
    verticalHeader()->hide();
    setSelectionBehavior(SelectRows);
    setShowGrid(false);
    setRowHeight(rowHeight_);
    zuvInit(*this);
    headerViewHeight_ = horizontalHeader()->sizeHint().height();
}

// Sets the columns up again for what was loaded after the constructor, then makes the view known
// to the scripter, which the constructors leave to this call.
void ZUVTableView::awakeFromNib() {
    zuvSetup(*this);
    scriptable()->registerWithScripter();
}

// Qt takes the model first because both calls after it read the columns from the view's model. The
// new model's columns need kit header cells of their own.
void ZUVTableView::setModel(QAbstractItemModel *model) {
    QTableView::setModel(model);
    zuvSetup(*this);
    takeColumnWidths(*this);
}

void ZUVTableView::setRowHeight(double height) {
    rowHeight_ = height;
    // Lowers Qt's minimum first, as it could otherwise keep low rows taller than asked. A height
    // of 17 then gives sections of 19, spacing included.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(int(std::lround(height + kRowSpacing)));
}

void ZUVTableView::setShowHeaderBorders(bool show) { ZUVTableSet::setShowHeaderBorders(show); }

void ZUVTableView::setHeaderViewHeight(double height) {
    headerViewHeight_ = height;
    zuvSetHeaderViewHeight(*this, height);
}

void ZUVTableView::paintEvent(QPaintEvent *event) {
    paintTable(*this, event, [&] { QTableView::paintEvent(event); });
}

// The key with code 51 is accepted even when no delegate takes deletions, so it goes no further to
// Qt or to the parent widgets.
void ZUVTableView::keyPressEvent(QKeyEvent *event) {
    if (zuv::gui::virtualKeyCode(*event) == 51) {
        deleteItems();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void ZUVTableView::startDrag(Qt::DropActions supportedActions) { startDragWithKitImage(*this, supportedActions); }

// Qt's handling comes first because it works out the indicator position that noteDrop reads.
void ZUVTableView::dragMoveEvent(QDragMoveEvent *event) {
    QTableView::dragMoveEvent(event);
    noteDrop(int(dropIndicatorPosition()), indexAt(event->position().toPoint()));
}

void ZUVTableView::dragLeaveEvent(QDragLeaveEvent *event) {
    setDropTarget(-1, false);
    QTableView::dragLeaveEvent(event);
}

// The mark is cleared before Qt handles the drop, as the drop may change the rows it refers to.
void ZUVTableView::dropEvent(QDropEvent *event) {
    setDropTarget(-1, false);
    QTableView::dropEvent(event);
}

// ---- the outline ----

QImage ZUVOutlineView::outlineArrowUp() {
    static const QImage image = skin().bitmapWithName("ArrowUp");
    return image;
}

QImage ZUVOutlineView::outlineArrowDown() {
    static const QImage image = skin().bitmapWithName("ArrowDown");
    return image;
}

ZUVOutlineView::ZUVOutlineView(QWidget *parent) : QTreeView(parent) { init(); }

ZUVOutlineView::ZUVOutlineView(const zuv::gui::Coder &coder, QWidget *parent) : QTreeView(parent) {
    init();
    decode(*this, coder, false);
}

// Equal row heights let bandHeight measure the first row for all of them, and scrolling by pixel
// lets the scroll bar's value serve directly as the offset in points.
void ZUVOutlineView::init() {
    setHeader(new ZUVTableHeaderView(Qt::Horizontal, this));
    setUniformRowHeights(true);
    setVerticalScrollMode(ScrollPerPixel);
    setSelectionBehavior(SelectRows);
    zuvInit(*this);
}

void ZUVOutlineView::awakeFromNib() {
    zuvSetup(*this);
    scriptable()->registerWithScripter();
}

void ZUVOutlineView::setModel(QAbstractItemModel *model) {
    QTreeView::setModel(model);
    zuvSetup(*this);
    takeColumnWidths(*this);
}

// The delegate reads rowHeight_ by reference, so a new layout is enough for Qt to ask for the
// sizes again.
void ZUVOutlineView::setRowHeight(double height) {
    rowHeight_ = height;
    doItemsLayout();
}

// The outline becomes the strip's parent and so deletes it with itself. A strip that is replaced
// is hidden, not deleted, and stays a child; one that has moved to another parent is left alone.
void ZUVOutlineView::setHeaderStrip(QWidget *strip) {
    if (strip == headerStrip_) return;
    if (headerStrip_ && headerStrip_->parentWidget() == this) headerStrip_->hide();
    headerStrip_ = strip;
    if (strip) {
        strip->setParent(this);
        strip->show();
    }
    updateGeometries();
}

void ZUVOutlineView::updateGeometries() {
    if (!headerStrip_) return QTreeView::updateGeometries();
    // Qt's pass lays the header and rows out and sizes the scroll bars; the
    // strip then takes its height between them. The margin change resizes the
    // rows' area, which asks for this pass again: that inner call is left out.
    if (placingStrip_) return;
    placingStrip_ = true;
    QTreeView::updateGeometries();
    QHeaderView *head = header();
    const int headerHeight = head && !head->isHidden() ? head->height() : 0;
    const int strip = headerStrip_->height();
    // The rows' area starts below both header and strip, and the two are then placed back from its
    // top: with a header of 23 and a strip of 20 it starts at 43, the header goes to 0 and the
    // strip to 23.
    setViewportMargins(0, headerHeight + strip, 0, 0);
    const QRect rows = viewport()->geometry();
    if (headerHeight > 0) head->setGeometry(rows.left(), rows.top() - strip - headerHeight, rows.width(), headerHeight);
    headerStrip_->setGeometry(rows.left(), rows.top() - strip, rows.width(), strip);
    headerStrip_->raise();
    // Qt sized the vertical scroll bar for the taller rows' area.
    if (verticalScrollMode() == ScrollPerPixel) {
        // The rows' full height: Qt's hint counts the header and starts at the scrolled-to row.
        const bool empty = !model() || model()->rowCount(rootIndex()) == 0;
        const int content = empty ? 0 : viewportSizeHint().height() - headerHeight + verticalOffset();
        // The range is what does not fit: rows of 500 in an area of 300 scroll from 0 to 200, and
        // shorter content gives 0.
        verticalScrollBar()->setRange(0, std::max(0, content - rows.height()));
        verticalScrollBar()->setPageStep(rows.height());
    }
    // Has to be reached on each way out after the flag was set; left set, it would stop all later
    // passes while a strip is present.
    placingStrip_ = false;
}

void ZUVOutlineView::paintEvent(QPaintEvent *event) {
    paintTable(*this, event, [&] { QTreeView::paintEvent(event); });
}

// Draws an arrow only for items that have children: down when expanded, up when collapsed. If the
// skin has no such bitmap, Qt draws its own branches.
void ZUVOutlineView::drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const {
    if (!model() || !model()->hasChildren(index)) return;
    const QImage arrow = isExpanded(index) ? outlineArrowDown() : outlineArrowUp();
    if (arrow.isNull()) return QTreeView::drawBranches(painter, rect, index);
    // The arrow sits in the last indentation step, before the item.
    const QRect step(rect.right() - indentation() + 1, rect.y(), indentation(), rect.height());
    // The arrow is shrunk to fit but not enlarged: 30 by 30 in a step of 20 by 19 becomes 19 by
    // 19, while 9 by 9 stays as it is.
    const QSize size = arrow.size().scaled(step.size(), Qt::KeepAspectRatio).boundedTo(arrow.size());
    painter->drawImage(QRect(QPoint(step.x() + (step.width() - size.width()) / 2,
                                    step.y() + (step.height() - size.height()) / 2),
                             size),
                       arrow);
}

// The delegate is asked first, with the row's number among the shown rows and its column 0 item.
// If it answers true, Qt does not see the press, so it neither selects nor expands anything.
// Presses outside the rows or columns go straight to Qt.
void ZUVOutlineView::mousePressEvent(QMouseEvent *event) {
    if (auto *taker = dynamic_cast<ZUVOutlineViewMouseDelegate *>(delegate())) {
        const QPoint at = event->position().toPoint();
        const QModelIndex item = indexAt(at);
        const int column = columnAt(at.x());
        const int row = rowNumberOf(*this, item);
        if (column >= 0 && row >= 0 && item.isValid() &&
            taker->outlineViewMouseDownOnColumn(*this, column, row, item.siblingAtColumn(0),
                                                zuv::gui::modifierFlags(event->modifiers()))) {
            event->accept();
            return;
        }
    }
    QTreeView::mousePressEvent(event);
}

void ZUVOutlineView::startDrag(Qt::DropActions supportedActions) { startDragWithKitImage(*this, supportedActions); }

// As in the table, Qt updates its indicator first. The row number is found by walking the shown
// rows, which happens again on each move.
void ZUVOutlineView::dragMoveEvent(QDragMoveEvent *event) {
    QTreeView::dragMoveEvent(event);
    noteDrop(int(dropIndicatorPosition()), indexAt(event->position().toPoint()));
}

void ZUVOutlineView::dragLeaveEvent(QDragLeaveEvent *event) {
    setDropTarget(-1, false);
    QTreeView::dragLeaveEvent(event);
}

// Clears the mark while the shown rows are still those it was counted in.
void ZUVOutlineView::dropEvent(QDropEvent *event) {
    setDropTarget(-1, false);
    QTreeView::dropEvent(event);
}
