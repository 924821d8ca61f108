/*
 * Dims the parent widget except for holes around the controls that the current search result
 * names. setCurrentSearchResult opens the right tab and calls redraw, which measures the controls
 * and paints an opaque black image with the holes left clear. paintEvent lays that image over the
 * parent at the current dimming, so a fade changes the opacity without measuring again. Controls
 * are found through outlets registered with setOutlet, which must be in place before a result uses
 * them.
 */
#include "apps/Dravik/AutomatorSearchOverlay.h"

#include "apps/Dravik/AutomatorTable.h"
#include "guikit2/ZUVGK2SegmentedControl.h"
#include "guikit2/ZUVGUIKit2.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTabWidget>

AutomatorSearchOverlay::AutomatorSearchOverlay(QWidget *parent) : QWidget(parent) {
    setObjectName("searchOverlay");
    // Clicks pass through to the controls underneath, even where the picture is dark.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // The animation finds its property by this name, so the name has to match the one the class
    // declares.
    animation_ = new QPropertyAnimation(this, "dimming", this);
    animation_->setDuration(kAnimationMs);
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    setCurrentSearchResult(nullptr);
}

// Follows the parent's size and stays above its siblings. The event is passed on, so the parent
// still handles its own resize.
bool AutomatorSearchOverlay::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

// "highlight" has 9 characters, and the rest must be a number from 1 to kOutletCount in its plain
// form. "highlight1" passes; "highlight01" also parses to 1 but is refused, so an outlet has a
// single spelling.
bool AutomatorSearchOverlay::isOutletKey(const QString &key) {
    if (!key.startsWith("highlight")) return false;
    bool number = false;
    const int n = key.mid(9).toInt(&number);
    return number && n >= 1 && n <= kOutletCount && key.mid(9) == QString::number(n);
}

// Other keys are ignored without notice; setting a key again replaces its widget.
void AutomatorSearchOverlay::setOutlet(const QString &key, QWidget *widget) {
    if (isOutletKey(key)) outlets_[key] = widget;
}

QWidget *AutomatorSearchOverlay::valueForKey(const QString &key) const {
    const auto found = outlets_.find(key);
    return found == outlets_.end() ? nullptr : found->data();
}

void AutomatorSearchOverlay::setSearchActive(bool active) {
    active_ = active;
    target_ = !active ? 0.0 : ZUVGUIKit2::isDark() ? 0.7 : 0.5;
    animation_->stop();
    // Starts from the present dimming, so a change of mind midway does not jump: switched off at
    // 0.3, it fades from 0.3 to 0.
    animation_->setStartValue(dimming_);
    animation_->setEndValue(target_);
    animation_->start();
}

void AutomatorSearchOverlay::setDimming(double dimming) {
    dimming_ = dimming;
    update();
}

void AutomatorSearchOverlay::setCurrentSearchResult(const AutomatorSearchResult::Ptr &result) {
    current_ = result;
    if (result && !result->tab.isEmpty()) {
        // "highlight3:video" splits into the outlet "highlight3" and the identifier "video".
        // Further colons stay in the identifier.
        const QString key = result->tab.section(':', 0, 0), identifier = result->tab.section(':', 1);
        if (auto *tabs = qobject_cast<QTabWidget *>(valueForKey(key))) {
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->widget(i)->property("identifier").toString() == identifier) {
                    tabs->setCurrentIndex(i);
                    // The page's controls take their places before they are measured.
                    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                    break;
                }
        }
    }
    // Runs after the tab switch because controls on a page that is not showing give no rectangle.
    // A null result leaves the picture without holes.
    redraw();
}

void AutomatorSearchOverlay::addHighlight(const QRectF &rect, QPainterPath &path) {
    // Tested before the margin is added, which would otherwise turn an empty rectangle into a hole
    // 12 wide. A control of 100 by 20 at (10, 10) gets a hole of 112 by 32 at (4, 4).
    if (rect.isEmpty()) return;
    path.addRoundedRect(rect.adjusted(-6, -6, 6, 6), 6, 6);
    path.closeSubpath();
}

void AutomatorSearchOverlay::redraw() {
    // At least one pixel, since a painter cannot draw on an image without size.
    image_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image_.fill(Qt::transparent);
    // The bounds wound against the holes, so the holes stay clear under the winding rule.
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    const QRectF bounds(rect());
    path.moveTo(bounds.topLeft());
    path.lineTo(bounds.bottomLeft());
    path.lineTo(bounds.bottomRight());
    path.lineTo(bounds.topRight());
    path.closeSubpath();
    if (current_) {
        // Rectangles gather here until a highlight closes the group. With three highlights and the
        // second closing, the first two share one hole and the third gets its own after the loop.
        QRectF group;
        for (const AutomatorSearchHighlight &highlight : current_->highlights) {
            const QRectF found = highlightRect(highlight);
            // A control that is not showing adds nothing, but its close mark still counts below.
            if (!found.isEmpty()) group = group.isEmpty() ? found : group.united(found);
            if (highlight.close) {
                addHighlight(group, path);
                group = QRectF();
            }
        }
        addHighlight(group, path);
    }
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, Qt::black);
    painter.end();
    update();
}

// Gives the area in the overlay's coordinates, or an empty rectangle when the control is unknown,
// not showing, or lacks the named column or segment.
QRectF AutomatorSearchOverlay::highlightRect(const AutomatorSearchHighlight &highlight) const {
    const QString key = highlight.name.section(':', 0, 0);
    const bool hasExtra = highlight.name.contains(':');
    const QString extra = highlight.name.section(':', 1);
    QWidget *view = valueForKey(key);
    QWidget *content = parentWidget();
    if (!view || !content) return {};
    // Every widget up to the content must be shown, and each stack of tab pages must show the page on the way.
    const QWidget *from = view;
    // "from" is the widget just left on the way up, which a stack must have as its current page. A
    // view outside the content runs out of parents, and the null test ends the walk.
    for (const QWidget *up = view; up != content; from = up, up = up->parentWidget()) {
        if (!up || up->isHidden()) return {};
        if (const auto *stack = qobject_cast<const QStackedWidget *>(up); stack && stack->currentWidget() != from)
            return {};
        // A tab widget holds its pages in an inner stack, so the page is usually not "from" itself
        // and is tested as an ancestor of the view. The view may be the tab widget itself, which
        // needs no such test.
        if (const auto *tabs = qobject_cast<const QTabWidget *>(up); tabs && up != view) {
            const QWidget *page = tabs->currentWidget();
            if (!page || !(page == from || page->isAncestorOf(view))) return {};
        }
    }
    QRectF area(view->rect());
    // For a widget that is neither a table nor a segmented control the extra part is ignored and
    // the whole widget is taken.
    if (hasExtra) {
        if (auto *table = qobject_cast<AutomatorTable *>(view)) {
            const int column = table->columnWithIdentifier(extra);
            if (column < 0) return {};
            const QWidget *viewport = table->viewport();
            // Column positions count from the viewport, which lies below the header, so they are
            // mapped to the table first.
            const QPoint origin = viewport->mapTo(table, QPoint(table->columnViewportPosition(column), 0));
            area = QRectF(origin.x(), origin.y(), table->columnWidth(column), viewport->height());
            const QHeaderView *header = table->horizontalHeader();
            if (header && !header->isHidden()) {
                // The header cell is joined to the column, so a single hole covers both.
                const QRect cell(header->mapTo(table, QPoint(header->sectionViewportPosition(column), 0)),
                                 QSize(header->sectionSize(column), header->height()));
                if (!cell.isEmpty()) area = area.united(QRectF(cell));
            }
        } else if (auto *segmented = qobject_cast<ZUVGK2SegmentedControl *>(view)) {
            bool number = false;
            const int segment = extra.toInt(&number);
            // Segments count from 0: with three of them, "0" to "2" are accepted.
            if (!number || segment < 0 || segment >= segmented->segmentCount()) return {};
            area = segmented->rectForSegment(segment, QRectF(segmented->rect()));
        }
    }
    // From the view to the content, then to the overlay: a view at (40, 60) in the content stays
    // there while the overlay is at (0, 0).
    const QPoint offset = view->mapTo(content, QPoint(0, 0)) - pos();
    return area.translated(offset);
}

// The image has the overlay's size, and the controls may have moved with the resize.
void AutomatorSearchOverlay::resizeEvent(QResizeEvent *) { redraw(); }

void AutomatorSearchOverlay::paintEvent(QPaintEvent *) {
    if (dimming_ <= 0) return;
    QPainter painter(this);
    // The image is opaque black, so the dimming alone sets how dark the parent looks: 0.5 lets
    // half of it through.
    painter.setOpacity(dimming_);
    painter.drawImage(0, 0, image_);
}
