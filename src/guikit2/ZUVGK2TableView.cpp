/*
 * Builds the kit's table and outline by laying one shared helper over Qt's two item views. A
 * constructor given a coder decodes first, then runs the shared set-up, which stores the view
 * pointer that later calls rely on. Unless the family is native, a paint fills the row bands
 * before Qt draws the items. For each item the delegate looks up the row's view and puts its
 * selection colour in the item's palette. The row views sit in a cache that a new delegate, a new
 * model or a model reset empties.
 */
#include "guikit2/ZUVGK2TableView.h"

#include "guikit2/ZUVGK2ScrollView.h"
#include "platform/gui/ZUVGUIEvents.h"

#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>

namespace {

// Fills the viewport as the kit shows a table: alternating bands of the row
// height down to the bottom, or the window background.
void fillRows(QAbstractItemView &view, const ZUVGK2TableSet &table, int firstRowTop, int rowHeight, int firstRow) {
    QPainter painter(view.viewport());
    const QRect area = view.viewport()->rect();
    // With a row height of zero or less the loop below would never pass the bottom, so it takes
    // the plain background too.
    if (!view.alternatingRowColors() || rowHeight <= 0) {
        painter.fillRect(area, zuvGK2Color_windowBackground);
        return;
    }
    const auto colors = table.alternatingRowBackgroundColors();
    // With a top of -5, a height of 20 and a viewport 50 high, bands start at -5, 15 and 35. The
    // colour follows the parity of the real row number, so a row keeps its colour while scrolling.
    // QRect's bottom() is top plus height less one, hence the + 1.
    for (int y = firstRowTop, row = firstRow; y < area.bottom() + 1; y += rowHeight, ++row)
        painter.fillRect(QRect(area.left(), y, area.width(), rowHeight), colors[size_t(row & 1)]);
}

// The palette's selection colours from the row view for the table's focus.
void applySelectionColors(QPalette &palette, const zuv::gui::TableRowView &rowView, bool focused) {
    const QColor color = focused ? rowView.primarySelectionColor() : rowView.secondarySelectedControlColor();
    // Both groups get the same colour: the keyboard focus has already decided it, and Qt would
    // otherwise choose by whether the window is active.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) palette.setColor(group, QPalette::Highlight, color);
}

// The visible row of an outline's index, counted from the top.
int visibleRow(const QTreeView &outline, const QModelIndex &index) {
    // indexBelow steps through the rows as shown, entering expanded items and passing over the
    // children of collapsed ones. The walk stays in column 0, so the target is moved there to
    // match. It takes one step per row above the target; no model, or an index not shown, gives
    // -1.
    int row = 0;
    const QModelIndex target = index.siblingAtColumn(0);
    for (QModelIndex at = outline.model() ? outline.model()->index(0, 0) : QModelIndex(); at.isValid();
         at = outline.indexBelow(at), ++row)
        if (at == target) return row;
    return -1;
}

// The table's style, answering its grid colour for Qt's grid drawing.
class GridColorStyle : public QProxyStyle {
  public:
    // QProxyStyle takes ownership of its base style, so it gets a fresh one made by name and not
    // the style in use, which other widgets may share.
    explicit GridColorStyle(const ZUVGK2TableView &table)
        : QProxyStyle(QStyleFactory::create(table.style()->name())), table_(table) {}
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returned) const override {
        if (hint == SH_Table_GridLineColor && widget == &table_ && table_.gridColor().isValid())
            return int(table_.gridColor().rgba());
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }

  private:
    const ZUVGK2TableView &table_;
};

} // namespace

ZUVGK2TableRowView::ZUVGK2TableRowView() { ZUVGUIKit2::enterGUIKit2(); }

QColor ZUVGK2TableRowView::primarySelectionColor() const {
    return zuvGK2NativeTable ? TableRowView::primarySelectionColor() : zuvGK2Color_highlight;
}

QColor ZUVGK2TableRowView::secondarySelectedControlColor() const {
    return zuvGK2NativeTable ? TableRowView::secondarySelectedControlColor() : zuvGK2Color_inactiveHighlight;
}

int ZUVGK2TableRowView::backgroundStyle() const {
    return zuvGK2NativeTable ? TableRowView::backgroundStyle() : ZUVGK2BackgroundStyleDark;
}

QWidget *ZUVGK2TableCellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                               const QModelIndex &index) const {
    QWidget *editor = TableCellDelegate::createEditor(parent, option, index);
    if (editor && !zuvGK2NativeTable) {
        QPalette palette = editor->palette();
        palette.setColor(QPalette::Base, zuvGK2Color_windowBackground);
        palette.setColor(QPalette::Text, zuvGK2Color_controlText);
        editor->setPalette(palette);
        editor->setAutoFillBackground(true);
    }
    return editor;
}

void ZUVGK2TableCellDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const {
    TableCellDelegate::initStyleOption(option, index);
    // The cross-cast reaches the shared helper from the table and the outline alike; in another
    // kind of view the base class's option stands.
    const auto *table = dynamic_cast<const ZUVGK2TableSet *>(option->widget);
    if (!table) return;
    int row = index.row();
    // In a tree index.row() counts among siblings: the first child of an expanded first item has
    // row 0 but is visible row 1, the number its delegate is asked about. Without a delegate
    // rowViewAtRow ignores the row, so the walk is skipped.
    if (const auto *outline = qobject_cast<const QTreeView *>(option->widget); outline && table->delegate())
        row = visibleRow(*outline, index);
    applySelectionColors(option->palette, *table->rowViewAtRow(row), table->isFirstResponder());
}

ZUVGK2TableSet::~ZUVGK2TableSet() = default;

void ZUVGK2TableSet::setDelegate(zuv::gui::TableViewDelegate *delegate) {
    delegate_ = delegate;
    forgetRowViews();
}

std::array<QColor, 2> ZUVGK2TableSet::alternatingRowBackgroundColors() const {
    if (zuvGK2NativeTable) {
        const QPalette &palette = ZUVGUIKit2::nativeAppearance().palette();
        return {palette.color(QPalette::Base), palette.color(QPalette::AlternateBase)};
    }
    return {zuvGK2Color_primaryTableBackground, zuvGK2Color_alternateTableBackground};
}

// The dark flag decides here, whereas the row views ask the native-table flag.
QColor ZUVGK2TableSet::highlightColorForCell() const {
    if (!zuvGK2IsDark)
        return ZUVGUIKit2::nativeAppearance().palette().color(
            isFirstResponder() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
    return isFirstResponder() ? zuvGK2Color_highlight : zuvGK2Color_inactiveHighlight;
}

int ZUVGK2TableSet::interiorBackgroundStyle() const {
    return zuvGK2NativeTable ? ZUVGK2BackgroundStyleLight : ZUVGK2BackgroundStyleDark;
}

int ZUVGK2TableSet::backgroundStyleForDropHighlightOnRow(int) const { return interiorBackgroundStyle(); }

std::shared_ptr<zuv::gui::TableRowView> ZUVGK2TableSet::makeViewWithIdentifier(const QString &identifier) const {
    if (zuvGK2NativeTable || identifier != QLatin1String(zuv::gui::TableViewRowViewKey)) return nullptr;
    return std::make_shared<ZUVGK2TableRowView>();
}

std::shared_ptr<zuv::gui::TableRowView> ZUVGK2TableSet::rowViewAtRow(int row) const {
    // Without a delegate every row's view is alike: one serves them all.
    const int key = delegate_ ? row : -1;
    // The lookup inserts an empty entry that the steps below fill in place, each trying only if
    // the one before gave nothing. The last makes a view, so callers may dereference the result.
    // Without a delegate rows 3 and 7 share entry -1.
    auto &view = rowViews_[key];
    if (!view && delegate_) view = delegate_->rowViewForRow(row);
    if (!view) view = makeViewWithIdentifier(QLatin1String(zuv::gui::TableViewRowViewKey));
    if (!view) view = std::make_shared<zuv::gui::TableRowView>();
    return view;
}

QHeaderView *ZUVGK2TableSet::zuvgk2Setup(QAbstractItemView &view) {
    // Stored first, since setGridColor below and the focus calls work through it.
    view_ = &view;
    view.setItemDelegate(new ZUVGK2TableCellDelegate(&view));
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    // A native table gets the item delegate and row selection but keeps Qt's header, scroll bars
    // and colours. Null tells the caller to leave the header alone.
    if (zuvGK2NativeTable) return nullptr;
    if (zuvGK2NativeDark) ZUVGUIKit2::nativeAppearance().applyTo(&view);
    QPalette palette = view.palette();
    palette.setColor(QPalette::Base, zuvGK2Color_windowBackground);
    palette.setColor(QPalette::AlternateBase, zuvGK2Color_alternateTableBackground);
    palette.setColor(QPalette::Text, zuvGK2Color_controlText);
    palette.setColor(QPalette::HighlightedText, zuvGK2Color_controlText);
    palette.setColor(QPalette::WindowText, zuvGK2Color_controlText);
    view.setPalette(palette);
    setGridColor(zuvGK2Color_boxSeparator);
    auto *corner = new ZUVGK2TableCornerView;
    corner->setGeometry(QRect());
    view.setCornerWidget(corner);
    if (selectionHighlightStyle_ == ZUVGK2TableViewSelectionHighlightStyleSourceList)
        selectionHighlightStyle_ = ZUVGK2TableViewSelectionHighlightStyleRegular;
    view.setVerticalScrollBar(ZUVGK2ScrollView::newScroller(Qt::Vertical));
    view.setHorizontalScrollBar(ZUVGK2ScrollView::newScroller(Qt::Horizontal));
    return new ZUVGK2TableHeaderView(&view);
}

void ZUVGK2TableSet::decode(QAbstractItemView &view, const zuv::gui::Coder &coder) {
    view.setGeometry(coder.decodeRect("frame").toRect());
    selectionHighlightStyle_ = int(coder.decodeInteger("selectionHighlightStyle"));
    view.setAlternatingRowColors(coder.decodeBool("usesAlternatingRowBackgroundColors"));
}

void ZUVGK2TableSet::takeColumns(QHeaderView &header) {
    // This must follow Qt's setModel: the header needs its sections before they can be resized,
    // and the view must already hold the new model.
    forgetRowViews();
    QAbstractItemModel *model = view_->model();
    if (model) QObject::connect(model, &QAbstractItemModel::modelReset, view_, [this] { forgetRowViews(); });
    const auto *columns = qobject_cast<const zuv::gui::TableColumnsModel *>(model);
    if (!columns) return;
    for (int i = 0; i < int(columns->tableColumns().size()); ++i) {
        const zuv::gui::TableColumn &column = *columns->tableColumns()[size_t(i)];
        header.resizeSection(i, int(column.width()));
        if (column.dataCell()) view_->setItemDelegateForColumn(i, column.dataCell());
    }
}

void ZUVGK2TableSet::setGridColor(const QColor &color) {
    gridColor_ = color;
    if (view_) view_->viewport()->update();
}

bool ZUVGK2TableSet::isFirstResponder() const { return view_ && view_->hasFocus(); }

void ZUVGK2TableSet::focusChanged() const {
    if (view_) view_->viewport()->update();
}

ZUVGK2TableView::ZUVGK2TableView(QWidget *parent) : ZUVGK2ViewSet<QTableView>(parent) { zuvgk2Setup(); }

ZUVGK2TableView::ZUVGK2TableView(const zuv::gui::Coder &coder, QWidget *parent) : ZUVGK2ViewSet<QTableView>(parent) {
    // Decoding comes before set-up, so that set-up can turn a decoded source list into the regular
    // style.
    decode(*this, coder);
    zuvgk2Setup();
}

// gridStyle_ is destroyed with the members, before the QTableView part, and a widget doesn't own
// the style it is given.
ZUVGK2TableView::~ZUVGK2TableView() {
    // Qt's widget may still ask its style while it goes.
    setStyle(nullptr);
}

void ZUVGK2TableView::zuvgk2Setup() {
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(20);
    setShowGrid(false);
    if (QHeaderView *header = ZUVGK2TableSet::zuvgk2Setup(*this)) {
        setHorizontalHeader(header);
        gridStyle_ = std::make_unique<GridColorStyle>(*this);
        setStyle(gridStyle_.get());
    }
}

void ZUVGK2TableView::setModel(QAbstractItemModel *model) {
    QTableView::setModel(model);
    takeColumns(*horizontalHeader());
}

void ZUVGK2TableView::paintEvent(QPaintEvent *event) {
    if (!zuvGK2NativeTable) {
        // rowAt gives -1 when no row lies at the top, as in an empty table. That becomes row 0,
        // and with no rows the hidden header's default height sets the bands. One height serves
        // them all, so they match rows of equal height.
        const int first = std::max(0, rowAt(0));
        const int height = model() && model()->rowCount() > 0 ? rowHeight(first) : verticalHeader()->defaultSectionSize();
        fillRows(*this, *this, model() && model()->rowCount() > 0 ? rowViewportPosition(first) : 0, height, first);
    }
    QTableView::paintEvent(event);
}

void ZUVGK2TableView::focusInEvent(QFocusEvent *event) {
    QTableView::focusInEvent(event);
    focusChanged();
}

void ZUVGK2TableView::focusOutEvent(QFocusEvent *event) {
    QTableView::focusOutEvent(event);
    focusChanged();
}

bool ZUVGK2OutlineViewDelegate::outlineViewMouseDownOnColumn(ZUVGK2OutlineView &, int, int, const QModelIndex &,
                                                             uint32_t) {
    return false;
}

ZUVGK2OutlineView::ZUVGK2OutlineView(QWidget *parent) : ZUVGK2ViewSet<QTreeView>(parent) { zuvgk2Setup(); }

ZUVGK2OutlineView::ZUVGK2OutlineView(const zuv::gui::Coder &coder, QWidget *parent)
    : ZUVGK2ViewSet<QTreeView>(parent) {
    decode(*this, coder);
    zuvgk2Setup();
}

void ZUVGK2OutlineView::zuvgk2Setup() {
    // fillRows repeats the first row's height, so the bands need rows of one height.
    setUniformRowHeights(true);
    if (QHeaderView *header = ZUVGK2TableSet::zuvgk2Setup(*this)) setHeader(header);
}

void ZUVGK2OutlineView::setModel(QAbstractItemModel *model) {
    QTreeView::setModel(model);
    takeColumns(*header());
}

int ZUVGK2OutlineView::outlineCellBackgroundStyleForRow(int) const {
    return zuvGK2IsDark ? ZUVGK2BackgroundStyleDark : ZUVGK2BackgroundStyleLight;
}

void ZUVGK2OutlineView::initViewItemOption(QStyleOptionViewItem *option) const {
    QTreeView::initViewItemOption(option);
    // The disclosure triangles are drawn in the window text colour: light on the dark style.
    if (outlineCellBackgroundStyleForRow(0) == ZUVGK2BackgroundStyleDark)
        option->palette.setColor(QPalette::WindowText, zuvGK2Color_controlText);
}

void ZUVGK2OutlineView::paintEvent(QPaintEvent *event) {
    if (!zuvGK2NativeTable) {
        const QModelIndex first = indexAt(QPoint(0, 0));
        const QRect firstRect = first.isValid() ? visualRect(first) : QRect(0, 0, 0, 20);
        // Nested rows count in the number: if the fourth row shown leads the viewport it is row 3,
        // which takes the second colour. An empty outline starts at row 0 with bands 20 high.
        fillRows(*this, *this, firstRect.top(), firstRect.height(), first.isValid() ? visibleRow(*this, first) : 0);
    }
    QTreeView::paintEvent(event);
}

void ZUVGK2OutlineView::mousePressEvent(QMouseEvent *event) {
    // A null delegate, or one of the plain table kind, fails the cast and the press goes straight
    // to Qt.
    auto *outlineDelegate = dynamic_cast<ZUVGK2OutlineViewDelegate *>(delegate());
    if (outlineDelegate) {
        const QPoint point = event->position().toPoint();
        const QModelIndex index = indexAt(point);
        const int column = columnAt(point.x());
        const int row = index.isValid() ? visibleRow(*this, index) : -1;
        // The delegate hears only of presses on an item within a column. It gets the number of the
        // clicked column but the item's index in column 0.
        if (column >= 0 && row >= 0 &&
            outlineDelegate->outlineViewMouseDownOnColumn(*this, column, row, index.siblingAtColumn(0),
                                                          zuv::gui::modifierFlags(event->modifiers()))) {
            event->accept();
            // Returning here keeps Qt from selecting, expanding or starting a drag with this
            // press.
            return;
        }
    }
    QTreeView::mousePressEvent(event);
}

void ZUVGK2OutlineView::focusInEvent(QFocusEvent *event) {
    QTreeView::focusInEvent(event);
    focusChanged();
}

void ZUVGK2OutlineView::focusOutEvent(QFocusEvent *event) {
    QTreeView::focusOutEvent(event);
    focusChanged();
}
