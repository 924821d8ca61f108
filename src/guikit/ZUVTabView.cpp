/*
 * Lays out, paints and selects a row of titled tabs. layoutTabs gathers the tabs that are not
 * hidden into visibleTabs_ and stores a rect in each; painting, clicks and selection then work on
 * that list. It has to run again whenever a tab is removed, hidden or shown or the view changes
 * size. selectedTab_ counts visible tabs, while the index methods count all tabs. Tab rects are
 * bottom-up, so mouse points and drawing rects are flipped on the way in and out.
 */
#include "guikit/ZUVTabView.h"

#include "platform/gui/ZUVGUIEvents.h"
#include "guikit/ZUVGUIResources.h"
#include "platform/base/ZUVValue.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <map>

namespace {

// The skin items of the class, fetched once and kept for the process.
struct TabSkin {
    zuv::gui::TextAttributes titleAttributes;
    // Holds an entry for each of the four names, so at() finds them; the pointer is null when the
    // skin lacks that bitmap, and users must test it.
    std::map<std::string, std::shared_ptr<ZUVStretchedBitmap>> bitmaps;

    static const TabSkin &shared() {
        // Built on first use, so the font, colour and bitmaps are those the resources give at that
        // moment.
        static const TabSkin skin;
        return skin;
    }

  private:
    TabSkin() {
        ZUVGUIResources &r = ZUVGUIResources::sharedResources();
        titleAttributes = ZUVGUIResources::stringAttributesWithFont(r.fontOfSize("standardtext"), r.colors().text1(),
                                                                    r.textAlignCenter());
        titleAttributes.fontSmoothing = false;
        for (const char *name : {"TabNormal", "TabSelected", "TabRightSelected", "TabLeftSelected"})
            bitmaps[name] = r.stretchedBitmapWithName(name);
    }
};

} // namespace

// ---- layout ------------------------------------------------------------------------------

std::vector<QRectF> ZUVTabLayout::tabRects(const std::vector<double> &titleWidths, const QRectF &bounds) {
    const size_t n = titleWidths.size();
    std::vector<QRectF> rects;
    if (n == 0) return rects;
    float total = 0;
    for (double w : titleWidths) total += float(w);
    const float width = float(bounds.width());
    // The gap is shared between n - 1 steps; one tab has none and takes the width.
    float extra = 0;
    if (n > 1) {
        // Negative when the titles are wider than the view; extra then turns negative too and the
        // tabs shrink below their titles.
        const float gap = std::floor((width - total) / float(n - 1));
        // Takes the fixed step out of each gap and spreads the rest over all tabs. For titles of
        // 40, 60 and 50 in a width of 300 the gap is floor(150 / 2) = 75; were step 3, extra would
        // be 72 * 2 / 3 = 48, and the tabs 88, 108 and 98 wide, which with two steps make 300.
        extra = (gap - float(step)) * float(n - 1) / float(n);
    }
    double x = 0;
    for (size_t k = 0; k < n; ++k) {
        const double w = std::floor(float(titleWidths[k]) + extra);
        // The last tab takes whatever is left, so the fractions lost to floor do not leave a strip
        // at the right edge.
        rects.emplace_back(x, 0, k + 1 == n ? bounds.x() + bounds.width() - x : w, bounds.height());
        x += w + step;
    }
    return rects;
}

std::vector<ZUVTabLayout::Bitmap> ZUVTabLayout::tabBitmaps(const std::vector<QRectF> &rects, int64_t selected) {
    std::vector<Bitmap> bitmaps;
    for (size_t i = 0; i < rects.size(); ++i) {
        const QRectF &r = rects[i];
        const int64_t k = int64_t(i);
        // A normal tab's bitmap also paints the step to its right. The selected one reaches over
        // the steps on both sides, or on the inner side only when it is first or last, so its left
        // neighbour gives up its own step.
        Bitmap b{"TabNormal", QRectF(r.x(), r.y(), r.width() + step, r.height())};
        if (k == selected) {
            if (k == 0) b = {"TabRightSelected", QRectF(r.x(), r.y(), r.width() + step, r.height())};
            else if (i + 1 == rects.size()) b = {"TabLeftSelected", QRectF(r.x() - step, r.y(), r.width() + step, r.height())};
            else b = {"TabSelected", QRectF(r.x() - step, r.y(), r.width() + 2 * step, r.height())};
        } else if (k + 1 == selected) {
            b.rect = r; // the selected tab's bitmap covers the step
        }
        bitmaps.push_back(std::move(b));
    }
    return bitmaps;
}

// ---- ZUVTabButton ------------------------------------------------------------------------

std::shared_ptr<ZUVTabButton> ZUVTabButton::initWithCoder(const zuv::gui::Coder &coder) {
    auto button = create();
    if (coder.containsValue("title")) button->setTitle(QString::fromStdString(coder.decodeLocalizedString("title")));
    button->setTag(int32_t(coder.decodeInteger("tag")));
    return button;
}

void ZUVTabButton::encodeWithCoder(zuv::Value &archive) const {
    if (!title_.isNull()) archive["title"] = title_.toStdString();
    archive["tag"] = int64_t(int32_t(tag_));
}

// ---- ZUVTabView --------------------------------------------------------------------------

ZUVTabViewDelegate::~ZUVTabViewDelegate() = default;

ZUVTabView::ZUVTabView(QWidget *parent) : ZUVBaseView(parent) { setBackgroundIndex(0); }

ZUVTabView::ZUVTabView(const zuv::gui::Coder &coder, QWidget *parent) : ZUVBaseView(coder, parent) {
    Tabs tabs;
    // Entries that are not dictionaries are skipped; the others keep their order.
    if (const zuv::Value *archived = coder.decodeValue("tabs"); archived && archived->array())
        for (const zuv::Value &item : *archived->array())
            if (item.isDictionary()) tabs.push_back(ZUVTabButton::initWithCoder(zuv::gui::Coder(item)));
    setTabs(std::move(tabs));
    setMarginY(float(coder.decodeDouble("marginY")));
    // A negative archived index wraps: -1 becomes 4294967295, which matches no case in
    // setBackgroundIndex and so gives no fill.
    setBackgroundIndex(uint32_t(coder.decodeInteger("backgroundIndex")));
    layoutTabs();
}

ZUVTabView::~ZUVTabView() = default;

void ZUVTabView::encodeWithCoder(zuv::Value &archive) const {
    ZUVBaseView::encodeWithCoder(archive);
    zuv::Value tabs{zuv::Value::Array{}};
    for (const auto &tab : tabs_) {
        zuv::Value item{zuv::Value::Dictionary{}};
        tab->encodeWithCoder(item);
        tabs.append(std::move(item));
    }
    archive["tabs"] = std::move(tabs);
    archive["marginY"] = double(marginY_);
    archive["backgroundIndex"] = int64_t(uint32_t(backgroundIndex_));
}

void ZUVTabView::setBackgroundIndex(uint64_t index) {
    const ZUVGUIColors &colors = ZUVGUIResources::sharedResources().colors();
    // Stored even when no colour belongs to it, so encoding writes the index back. The mapping
    // skips a colour: index 3 takes background5, not background4.
    backgroundIndex_ = index;
    switch (index) {
    case 0: backgroundColor_ = colors.background1(); break;
    case 1: backgroundColor_ = colors.background2(); break;
    case 2: backgroundColor_ = colors.background3(); break;
    case 3: backgroundColor_ = colors.background5(); break;
    case 4: backgroundColor_ = colors.background6(); break;
    default: backgroundColor_ = QColor(); break; // no fill at all
    }
    setNeedsDisplay(true);
}

void ZUVTabView::layoutTabs() {
    const zuv::gui::TextAttributes &attributes = TabSkin::shared().titleAttributes;
    const QFontMetricsF metrics(attributes.font);
    visibleTabs_.clear();
    std::vector<double> widths;
    for (const auto &tab : tabs_) {
        // Hidden tabs get no width and keep their old rect, which is harmless because clicks and
        // painting look only at visibleTabs_.
        if (tab->hidden()) continue;
        visibleTabs_.push_back(tab);
        widths.push_back(metrics.horizontalAdvance(tab->title()));
    }
    const std::vector<QRectF> rects = ZUVTabLayout::tabRects(widths, QRectF(rect()));
    // widths, rects and visibleTabs_ have one entry per visible tab in the same order, so one
    // index serves all three.
    for (size_t i = 0; i < rects.size(); ++i) visibleTabs_[i]->setRect(rects[i]);
}

void ZUVTabView::removeButtonAtIndex(uint64_t index) {
    if (index >= tabs_.size()) return;
    tabs_.erase(tabs_.begin() + ptrdiff_t(index));
    layoutTabs();
    setNeedsDisplay(true);
}

void ZUVTabView::removeButtonWithTag(uint64_t tag) {
    // Only the first tab with the tag goes. Returning at once also matters because the removal
    // shifts the indices this loop runs over.
    for (size_t i = 0; i < tabs_.size(); ++i)
        if (uint64_t(tabs_[i]->tag()) == tag) return removeButtonAtIndex(i);
}

void ZUVTabView::selectButtonWithTag(uint64_t tag) {
    // Searches the visible tabs, since select expects an index into that list; a hidden tab's tag
    // selects nothing.
    for (size_t i = 0; i < visibleTabs_.size(); ++i)
        if (uint64_t(visibleTabs_[i]->tag()) == tag) return select(int64_t(i));
}

void ZUVTabView::hideButtonAtIndex(uint64_t index, bool hidden) {
    // The index counts hidden tabs as well, which is how a hidden one can be reached and shown
    // again.
    if (index >= tabs_.size()) return;
    tabs_[index]->setHidden(hidden);
    layoutTabs();
    setNeedsDisplay(true);
}

void ZUVTabView::hideButtonWithTag(uint64_t tag, bool hidden) {
    for (size_t i = 0; i < tabs_.size(); ++i)
        if (uint64_t(tabs_[i]->tag()) == tag) return hideButtonAtIndex(i, hidden);
}

float ZUVTabView::tabHeight() {
    const auto &normal = TabSkin::shared().bitmaps.at("TabNormal");
    return normal ? float(normal->size().height()) : 0.0f;
}

void ZUVTabView::select(int64_t visibleIndex) {
    // The index must be valid in visibleTabs_, as it is not checked here. The selection is stored
    // before the delegate is told, so the delegate already finds the new one. It is told for a
    // repeated click on the same tab and for selection by tag too.
    selectedTab_ = visibleIndex;
    setNeedsDisplay(true);
    if (delegate_) delegate_->tabView(this, visibleTabs_[size_t(visibleIndex)].get());
}

void ZUVTabView::resizeEvent(QResizeEvent *event) {
    ZUVBaseView::resizeEvent(event);
    layoutTabs();
}

void ZUVTabView::mouseReleaseEvent(QMouseEvent *event) {
    const QPointF point = zuv::gui::flipped(event->position(), height()); // into the bottom-up tab rects
    // Returning straight after select means this loop no longer touches the list if the delegate
    // changes the tabs. A point outside every tab leaves the selection alone.
    for (size_t i = 0; i < visibleTabs_.size(); ++i)
        if (visibleTabs_[i]->rect().contains(point)) return select(int64_t(i));
    setNeedsDisplay(true);
}

void ZUVTabView::paintEvent(QPaintEvent *) {
    const TabSkin &skin = TabSkin::shared();
    QPainter painter(this);
    if (backgroundColor_.isValid()) painter.fillRect(rect(), backgroundColor_);
    std::vector<QRectF> rects;
    for (const auto &tab : visibleTabs_) rects.push_back(tab->rect());
    const auto bitmaps = ZUVTabLayout::tabBitmaps(rects, selectedTab_);
    const double h = height();
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        // Without a bitmap the title is still drawn.
        if (const auto &bitmap = skin.bitmaps.at(bitmaps[i].name))
            bitmap->drawInContext(painter, zuv::gui::flipped(bitmaps[i].rect, h));
        const QRectF &r = rects[i];
        // In bottom-up coordinates this cuts marginY off the bottom, so the centred title rises by
        // half of it: a height of 24 and a margin of 4 move the centre from 12 to 14.
        const QRectF title(r.x(), r.y() + marginY_, r.width(), r.height() - marginY_);
        zuv::gui::drawVerticallyCenteredInRect(painter, visibleTabs_[i]->title(), zuv::gui::flipped(title, h),
                                               skin.titleAttributes);
    }
}
