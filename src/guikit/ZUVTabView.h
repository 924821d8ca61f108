// ZUVTabView: the kit's self-drawn tab bar. One row of tabs across the whole
// width, drawn with skin bitmaps, the selected tab wider so that it overlaps
// its neighbours. It holds no pages: a click on a tab, or a selection by tag,
// tells the delegate, which switches what belongs to the tab. The tabs are
// ZUVTabButton records, normally from the interface file.
#pragma once

#include "guikit/ZUVBaseView.h"
#include "platform/base/zuv_export.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ZUV_EXPORT ZUVTabButton {
  public:
    static std::shared_ptr<ZUVTabButton> create() { return std::make_shared<ZUVTabButton>(); }
    // "title" and "tag" (32 bits); the rect and the hidden flag are not archived.
    static std::shared_ptr<ZUVTabButton> initWithCoder(const zuv::gui::Coder &coder);
    void encodeWithCoder(zuv::Value &archive) const;

    const QString &title() const { return title_; }
    void setTitle(const QString &title) { title_ = title; }
    // The tab's place in the tab view (bottom-up), set by the layout.
    QRectF rect() const { return rect_; }
    void setRect(const QRectF &rect) { rect_ = rect; }
    int64_t tag() const { return tag_; }
    void setTag(int64_t tag) { tag_ = tag; }
    bool hidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }

  private:
    QString title_;
    QRectF rect_;
    int64_t tag_ = 0;
    bool hidden_ = false;
};

// The tab row's geometry, free of any toolkit, bottom-up as the view's bounds.
namespace ZUVTabLayout {
// Points of step between neighbouring tabs, and by which the bitmaps reach beyond the tabs.
constexpr double step = 20;
// The rects of tabs with titles this wide across the bounds: the gap that the
// titles leave is shared out, the last tab ends at the right edge, and a
// single tab spans the whole width.
ZUV_EXPORT std::vector<QRectF> tabRects(const std::vector<double> &titleWidths, const QRectF &bounds);
// One bitmap drawn for a tab: the skin name and where.
struct Bitmap {
    std::string name;
    QRectF rect;
};
// The bitmap of each tab, left to right, with the one at `selected` (an index among these) selected.
ZUV_EXPORT std::vector<Bitmap> tabBitmaps(const std::vector<QRectF> &rects, int64_t selected);
} // namespace ZUVTabLayout

class ZUVTabView;

class ZUV_EXPORT ZUVTabViewDelegate {
  public:
    virtual ~ZUVTabViewDelegate();
    // A tab was selected by a click or by tag, also when it already was.
    virtual void tabView(ZUVTabView *tabView, ZUVTabButton *selectedTabButton) = 0;
};

class ZUV_EXPORT ZUVTabView : public ZUVBaseView {
    Q_OBJECT
  public:
    using Tabs = std::vector<std::shared_ptr<ZUVTabButton>>;

    explicit ZUVTabView(QWidget *parent = nullptr);
    // "tabs", "marginY" and "backgroundIndex" after the base view's keys; then lays the tabs out.
    explicit ZUVTabView(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
    ~ZUVTabView() override;

    void encodeWithCoder(zuv::Value &archive) const override;

    // 0 to 4 the colours background1, 2, 3, 5 and 6; above 4 no background.
    uint64_t backgroundIndex() const { return backgroundIndex_; }
    void setBackgroundIndex(uint64_t index);
    const QColor &backgroundColor() const { return backgroundColor_; }

    // Rebuilds the visible tabs and their rects.
    void layoutTabs();
    // Out of range indexes and unknown tags change nothing.
    void removeButtonAtIndex(uint64_t index);
    void removeButtonWithTag(uint64_t tag);
    // The first visible tab with the tag becomes selected and is reported.
    void selectButtonWithTag(uint64_t tag);
    void hideButtonAtIndex(uint64_t index, bool hidden);
    void hideButtonWithTag(uint64_t tag, bool hidden);

    // The height of the skin's "TabNormal" bitmap.
    static float tabHeight();

    // The index among the visible tabs; setting it neither lays out nor redisplays.
    int64_t selectedTab() const { return selectedTab_; }
    void setSelectedTab(int64_t index) { selectedTab_ = index; }
    const Tabs &tabs() const { return tabs_; }
    void setTabs(Tabs tabs) { tabs_ = std::move(tabs); }
    const Tabs &visibleTabs() const { return visibleTabs_; }
    ZUVTabViewDelegate *delegate() const { return delegate_; }
    void setDelegate(ZUVTabViewDelegate *delegate) { delegate_ = delegate; }
    float marginY() const { return marginY_; }
    void setMarginY(float margin) { marginY_ = margin; }

  protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

  private:
    void select(int64_t visibleIndex);

    Tabs tabs_, visibleTabs_;
    int64_t selectedTab_ = 0;
    uint64_t backgroundIndex_ = 0;
    QColor backgroundColor_;
    ZUVTabViewDelegate *delegate_ = nullptr;
    float marginY_ = 0;
};
