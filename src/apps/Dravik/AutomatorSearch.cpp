/*
 * Reads the help index into shared entries and shows a list of them as a menu inside a pop-up
 * panel. The menu keeps its state in the entries themselves: layoutRows stores each row's
 * rectangle, the mouse handlers test against it and set the selected mark, and paintEvent draws
 * from both. Holders of the same entry therefore see these changes. Selection and clicks go out
 * through the two callbacks, which may be left unset.
 */
#include "apps/Dravik/AutomatorSearch.h"

#include "guikit2/ZUVGUIKit2.h"
#include "platform/base/ZUVXMLDocument.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

// An empty text occurs in any string, so it matches every entry.
bool AutomatorSearchResult::matchesSearch(const QString &text) const {
    return title.contains(text, Qt::CaseInsensitive) || subtitle.contains(text, Qt::CaseInsensitive);
}

std::vector<AutomatorSearchResult::Ptr> readSearchIndex(std::string_view xml) {
    std::vector<AutomatorSearchResult::Ptr> index;
    // A text that cannot be parsed gives an empty index, not an error.
    const zuv::XMLNodePtr root = zuv::parseXML(xml);
    if (!root) return index;
    // A missing attribute becomes an empty string, which the callers below read as no title, page
    // 0 or an open group.
    auto attribute = [](const zuv::XMLNode &element, std::string_view name) {
        const std::string *value = element.attribute(name);
        return value ? QString::fromStdString(*value) : QString();
    };
    for (const zuv::XMLNodePtr &element : root->elementsForName("result")) {
        auto result = std::make_shared<AutomatorSearchResult>();
        result->title = attribute(*element, "title");
        result->subtitle = attribute(*element, "subtitle");
        result->tab = QString::fromStdString(element->textFromSingleChildElementWithName("tab", ""));
        // toUInt gives 0 for a missing or non-numeric page.
        result->helpPage = attribute(*element, "page").toUInt();
        for (const zuv::XMLNodePtr &highlight : element->elementsForName("highlight")) {
            // Spaces and case do not matter: " Yes " closes the group, while any word other than
            // yes, true or 1 leaves it open.
            const QString close = attribute(*highlight, "close").trimmed().toLower();
            result->highlights.push_back({QString::fromStdString(highlight->stringValue()).trimmed(),
                                          close == "yes" || close == "true" || close == "1"});
        }
        index.push_back(std::move(result));
    }
    return index;
}

// ---- the menu ----

AutomatorSearchMenuView::AutomatorSearchMenuView(QWidget *parent) : QWidget(parent) {
    setObjectName("searchMenu");
    // Without tracking, Qt reports moves only while a button is held, and hovering would select
    // nothing.
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
}

void AutomatorSearchMenuView::setSearchResults(std::vector<Result> results) {
    results_ = std::move(results);
    layoutRows();
    update();
}

// Titles A, A, B give rows starting at 23, 54 and 68 and ending at 99. An entry is compared just
// with the one before it, so A, B, A gets three title rows: entries of a title must stand together
// to be grouped.
void AutomatorSearchMenuView::layoutRows() {
    double y = kHeaderHeight;
    const Result *previous = nullptr;
    for (const Result &result : results_) {
        const bool continues = previous && (*previous)->title == result->title;
        const double height = continues ? kSubtitleRowHeight : kTitleRowHeight;
        result->rect = QRectF(0, y, width(), height);
        y += height;
        previous = &result;
    }
}

// Adds up the same heights as layoutRows without touching the rectangles, so the two must change
// together. For titles A, A, B it is 23 + 31 + 14 + 31 + 6 = 105.
double AutomatorSearchMenuView::naturalHeight() const {
    double height = kHeaderHeight + kBottomMargin;
    const Result *previous = nullptr;
    for (const Result &result : results_) {
        height += previous && (*previous)->title == result->title ? kSubtitleRowHeight : kTitleRowHeight;
        previous = &result;
    }
    return height;
}

void AutomatorSearchMenuView::paintEvent(QPaintEvent *) {
    // The width may have changed since the results were set, and the mouse is tested against these
    // rectangles.
    layoutRows();
    QPainter painter(this);
    if (!ZUVGUIKit2::isDark()) painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::Antialiasing);
    // Source mode replaces the pixels with transparency; drawn over in the normal mode, a
    // transparent fill would change nothing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QPainterPath outline;
    // Inset by half a pixel so that the border, one pixel wide, falls on whole pixels.
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(outline, ZUVGUIKit2::windowBackgroundColor());
    painter.save();
    painter.setClipPath(outline);
    QFont small = font();
    // A font sized in pixels reports a point size of -1, so its pixel size is scaled instead: 13
    // becomes 11, and never less than 1.
    if (small.pointSizeF() > 0)
        small.setPointSizeF(small.pointSizeF() * 0.85);
    else
        small.setPixelSize(std::max(1, int(small.pixelSize() * 0.85)));
    auto drawText = [&](const QRectF &area, const QString &text, const QFont &font, const QColor &color) {
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(font).elidedText(text, Qt::ElideMiddle, int(area.width())));
    };
    drawText(QRectF(11, 0, width() - 22, kHeaderHeight), "Suggestions", small,
             ZUVGUIKit2::disabledControlTextColor());
    const Result *previous = nullptr;
    for (const Result &result : results_) {
        const QRectF row = result->rect;
        if (result->selected) painter.fillRect(row, ZUVGUIKit2::selectedMenuItemColor());
        const QColor color =
            result->selected ? ZUVGUIKit2::selectedMenuItemTextColor() : ZUVGUIKit2::controlTextColor();
        const bool continues = previous && (*previous)->title == result->title;
        // A title row of 31 is 17 for the title and 14 for the subtitle; a continuing row is the
        // 14 alone. A title row at 23 has its subtitle from 40 to 54.
        double top = row.top();
        if (!continues) {
            drawText(QRectF(11, top, width() - 22, 17), result->title, font(), color);
            top += 17;
        }
        drawText(QRectF(22, top, width() - 33, row.bottom() - top), result->subtitle, small, color);
        previous = &result;
    }
    painter.restore();
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(outline);
}

// Moving from one entry to another reports the new entry and sends no null in between; null
// follows only when nothing is selected any more. A move within the same row reports and repaints
// nothing.
void AutomatorSearchMenuView::mouseMovedTo(QPointF point) {
    bool changed = false, anySelected = false;
    for (const Result &result : results_) {
        const bool inside = result->rect.contains(point);
        if (inside != result->selected) {
            result->selected = inside;
            changed = true;
            // Called while results_ is being walked, so this callback must not replace the list.
            if (inside && highlightedResult) highlightedResult(result);
        }
        anySelected |= result->selected;
    }
    if (!changed) return;
    update();
    if (!anySelected && highlightedResult) highlightedResult(nullptr);
}

// Reports null only if something was selected, so leaving twice is told once.
void AutomatorSearchMenuView::mouseExited() {
    bool wasSelected = false;
    for (const Result &result : results_) {
        wasSelected |= result->selected;
        result->selected = false;
    }
    if (!wasSelected) return;
    update();
    if (highlightedResult) highlightedResult(nullptr);
}

void AutomatorSearchMenuView::clicked() {
    const std::vector<Result> results = results_; // the action may replace the list
    // The copied pointers also keep the entries alive while the action runs.
    for (const Result &result : results)
        if (result->selected && action) action(result);
}

void AutomatorSearchMenuView::mouseMoveEvent(QMouseEvent *event) { mouseMovedTo(event->position()); }

void AutomatorSearchMenuView::leaveEvent(QEvent *) { mouseExited(); }

void AutomatorSearchMenuView::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) clicked();
}

// ---- the panel ----

AutomatorSearchPanel::AutomatorSearchPanel(QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
    setObjectName("searchPanel");
    setAttribute(Qt::WA_TranslucentBackground);
    // Together with the window flags this keeps the keyboard where it was, so typing goes on while
    // the panel is open.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setWindowOpacity(0.9);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Created without a parent; adding it to the layout makes the panel its owner.
    menu_ = new AutomatorSearchMenuView;
    menu_->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(menu_);
}
