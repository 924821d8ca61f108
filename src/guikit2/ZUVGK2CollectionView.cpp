/*
 * Draws two icon-mode grids: one with coloured background fills and click reporting, one with
 * thumbnail cells. In the first, the stored colours are painted under the items at each paint, and
 * a mouse press goes to Qt first so that the selection is up to date before the selected item
 * under the pointer is looked up and reported. The second does its theming once, at construction,
 * by palette and item delegate. Its cell then draws from the model's roles and the style option
 * alone.
 */
#include "guikit2/ZUVGK2CollectionView.h"

#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

ZUVGK2CollectionViewDelegate::~ZUVGK2CollectionViewDelegate() = default;

ZUVGK2CollectionView::ZUVGK2CollectionView(QWidget *parent) : ZUVGK2ViewSet<QListView>(parent) {
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}

ZUVGK2CollectionView::ZUVGK2CollectionView(const zuv::gui::Coder &coder, QWidget *parent)
    : ZUVGK2CollectionView(parent) {
    setGeometry(coder.decodeRect("frame").toRect());
    // Entries that are no hex colour are skipped, so three entries with one unreadable give two
    // alternating colours. Without the key, or with a value that is no array, the list stays empty
    // and no fill is painted.
    if (const zuv::Value *colors = coder.decodeValue("backgroundColors"); colors && colors->array()) {
        std::vector<QColor> decoded;
        for (const zuv::Value &entry : *colors->array())
            if (const auto color = zuv::colorWithHexRepresentation(entry.toString()))
                decoded.push_back(zuv::gui::toQColor(*color));
        setBackgroundColors(std::move(decoded));
    }
    // Set only when the key is present; an unset property reads as false in allowsVibrancy. It
    // must be in place before awakeFromNib, which leaves the colours of a vibrant view alone.
    if (coder.containsValue("zuvVibrant")) setProperty("zuvVibrant", coder.decodeBool("zuvVibrant"));
}

void ZUVGK2CollectionView::setBackgroundColors(std::vector<QColor> colors) {
    backgroundColors_ = std::move(colors);
    viewport()->update();
}

QModelIndex ZUVGK2CollectionView::itemAtIndex(uint64_t index) const {
    return model() ? model()->index(int(index), 0, rootIndex()) : QModelIndex();
}

// In viewport coordinates, like the mouse positions it is compared with, so the result shifts as
// the view scrolls. An invalid index gives an empty rectangle, which contains no point.
QRect ZUVGK2CollectionView::frameForItemAtIndex(uint64_t index) const { return visualRect(itemAtIndex(index)); }

void ZUVGK2CollectionView::awakeFromNib() { zuvgk2Setup(); }

void ZUVGK2CollectionView::zuvgk2Setup() {
    if (!zuvGK2IsDark || allowsVibrancy()) return;
    // Only the number of colours set so far counts: one is replaced by one theme fill, while none,
    // two or more are replaced by the alternating pair.
    if (backgroundColors_.size() == 1) setBackgroundColors({ZUVGUIKit2::backgroundColorWithIndex(0)});
    else setBackgroundColors({ZUVGUIKit2::backgroundColorWithIndex(0), ZUVGUIKit2::backgroundColorWithIndex(1)});
}

void ZUVGK2CollectionView::paintEvent(QPaintEvent *event) {
    if (!backgroundColors_.empty()) {
        // The painter lives only inside this block: it must have ended before QListView opens its
        // own on the same viewport, and the fills must be down before the items are drawn over
        // them.
        QPainter painter(viewport());
        const QRect area = viewport()->rect();
        if (backgroundColors_.size() == 1) {
            painter.fillRect(area, backgroundColors_[0]);
        } else {
            // Alternating rows of the grid, from the content's top.
            const int rowHeight = std::max(1, gridSize().isValid() ? gridSize().height() : iconSize().height() + 24);
            const int offset = verticalOffset();
            // Starts at the row cut by the top edge, so the stripes scroll with the items. With
            // rows of 100 and an offset of 250, row is 2 and y is -50: colour 0 shows for 50
            // pixels, then row 3 follows in colour 1. The minimum height of 1 keeps the division
            // valid and the loop advancing.
            for (int row = offset / rowHeight, y = row * rowHeight - offset; y <= area.bottom(); ++row, y += rowHeight)
                painter.fillRect(QRect(area.left(), y, area.width(), rowHeight),
                                 backgroundColors_[size_t(row) % backgroundColors_.size()]);
        }
    }
    QListView::paintEvent(event);
}

void ZUVGK2CollectionView::mousePressEvent(QMouseEvent *event) {
    // Qt updates the selection here. Called after reportClick, a first click on an unselected item
    // would find nothing selected.
    QListView::mousePressEvent(event);
    reportClick(event->position(), 1);
}

// Qt sends an ordinary press before the double click, so a delegate hears of a single click first
// and must cope with both.
void ZUVGK2CollectionView::mouseDoubleClickEvent(QMouseEvent *event) {
    QListView::mouseDoubleClickEvent(event);
    reportClick(event->position(), 2);
}

void ZUVGK2CollectionView::reportClick(const QPointF &point, int clickCount) {
    // A cast across to an unrelated base: it succeeds only for an object that inherits both
    // QObject and the protocol. A destroyed delegate has become null in the QPointer and ends here
    // too.
    auto *protocol = dynamic_cast<ZUVGK2CollectionViewDelegate *>(delegate_.data());
    if (!protocol || !selectionModel()) return;
    std::vector<int> selected;
    for (const QModelIndex &index : selectionModel()->selectedIndexes())
        if (index.column() == 0 && index.parent() == rootIndex()) selected.push_back(index.row());
    // The selection comes in no set row order. Sorting makes the lowest row win should frames
    // overlap.
    std::sort(selected.begin(), selected.end());
    for (const int row : selected) {
        if (!frameForItemAtIndex(uint64_t(row)).contains(point.toPoint())) continue;
        if (clickCount == 1) protocol->collectionViewClickedItem(*this, itemAtIndex(uint64_t(row)), uint64_t(row));
        else protocol->collectionViewDoubleClickedItem(*this, itemAtIndex(uint64_t(row)), uint64_t(row));
        // One press reports one item at most; a press outside the selected items' frames reports
        // none. Nothing is read from the view after the call, so the delegate may change the
        // selection or the model in it.
        return;
    }
}

// ---- image browser ----

zuv::gui::TextAttributes ZUVGK2ImageBrowserCell::currentTitleAttributes(const QStyleOptionViewItem &option) const {
    zuv::gui::TextAttributes attributes;
    attributes.font = option.font;
    attributes.alignment = Qt::AlignHCenter;
    attributes.lineBreak = zuv::gui::LineBreak::TruncatingMiddle;
    // The plain text colour serves selected items too, since the highlight is drawn behind the
    // thumbnail and not behind the title.
    attributes.color = option.palette.color(QPalette::Text);
    if (zuvGK2IsDark) {
        attributes.color = zuvGK2Color_controlText;
        attributes.fontSmoothing = false;
    }
    return attributes;
}

void ZUVGK2ImageBrowserCell::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    painter->save();
    const QRectF frame(opt.rect);
    const double titleHeight = opt.fontMetrics.height();
    // Keeps 4 pixels on each side and two text lines at the bottom. A cell of 104 by 108 with
    // 16-pixel lines leaves 96 by 68 for the image, the title from 76 to 92 and the subtitle from
    // 92 to 108, the cell's lower edge.
    const QRectF imageArea = frame.adjusted(4, 4, -4, -(4 + 2 * titleHeight));
    if (opt.state & QStyle::State_Selected) {
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(Qt::NoPen);
        painter->setBrush(opt.palette.color(QPalette::Active, QPalette::Highlight));
        // Reaches 3 pixels beyond the image area, so a rim shows even around a thumbnail that
        // fills it, with 1 pixel left to the cell's side edges.
        painter->drawRoundedRect(imageArea.adjusted(-3, -3, 3, 3), 4, 4);
    }
    const QImage thumbnail = qvariant_cast<QImage>(index.data(Qt::DecorationRole));
    if (!thumbnail.isNull()) {
        QSizeF size = thumbnail.size();
        // Enlarges small images as well as shrinking large ones: 200 by 100 in an area of 96 by 68
        // becomes 96 by 48, centred with 10 pixels free above and below.
        size.scale(imageArea.size(), Qt::KeepAspectRatio);
        const QRectF target(imageArea.center() - QPointF(size.width() / 2, size.height() / 2), size);
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter->drawImage(target, thumbnail);
    }
    zuv::gui::TextAttributes title = currentTitleAttributes(opt);
    const QRectF titleRect(frame.left() + 2, imageArea.bottom() + 4, frame.width() - 4, titleHeight);
    zuv::gui::drawVerticallyCenteredInRect(*painter, index.data(Qt::DisplayRole).toString(), titleRect, title);
    const QString subtitle = index.data(SubtitleRole).toString();
    if (!subtitle.isEmpty()) {
        zuv::gui::TextAttributes sub = title;
        // Multiplies the title's own alpha, so a title colour at 0.5 gives a subtitle at 0.3.
        sub.color.setAlphaF(sub.color.alphaF() * 0.6f);
        zuv::gui::drawVerticallyCenteredInRect(*painter, subtitle, titleRect.translated(0, titleHeight), sub);
    }
    painter->restore();
}

// Must agree with the margins in paint. Both text lines are counted whether or not there is a
// subtitle, so cells with and without one are equally high. An icon size of 96 by 64 with 16-pixel
// lines gives 104 by 108.
QSize ZUVGK2ImageBrowserCell::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const {
    return QSize(option.decorationSize.width() + 8, option.decorationSize.height() + 8 + 2 * option.fontMetrics.height() + 4);
}

ZUVGK2ImageBrowserView::ZUVGK2ImageBrowserView(QWidget *parent) : ZUVGK2ViewSet<QListView>(parent) {
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setIconSize(QSize(96, 64));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    zuvgk2Setup();
}

void ZUVGK2ImageBrowserView::zuvgk2Setup() {
    if (!zuvGK2IsDark) return;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, zuvGK2Color_scrollBackground);
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::Highlight, zuvGK2Color_highlight);
    palette.setColor(QPalette::Text, zuvGK2Color_controlText);
    setPalette(palette);
    // The view doesn't take ownership of a delegate set this way; being its parent is what deletes
    // the cell. In the light look Qt's own delegate stays.
    setItemDelegate(new ZUVGK2ImageBrowserCell(this));
}

bool ZUVGK2ImageBrowserView::backgroundIsDark() const {
    return zuvGK2IsDark || palette().color(QPalette::Base).lightnessF() < 0.5f;
}

// An exact match, so this and backgroundIsDark can both be false: a light grey base is neither.
bool ZUVGK2ImageBrowserView::backgroundIsWhite() const {
    return !zuvGK2IsDark && palette().color(QPalette::Base) == QColor(Qt::white);
}
