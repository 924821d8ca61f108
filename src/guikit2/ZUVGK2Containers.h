// The kit's containers: the toolbar, the drawer, the popover, the tab view
// (its tabs drawn as segments of the segmented-control artwork), the split
// view (its dividers in the theme's split images or the alternate table
// colour) and a plain view that paints one of the theme's sunken backgrounds.
// Each changes only its look; the rest is its Qt base's behaviour.
#pragma once

#include "platform/gui/ZUVDrawer.h"
#include "guikit2/ZUVGK2OverrideSets.h"
#include "platform/gui/ZUVInterfaceFile.h"
#include "platform/gui/ZUVPopover.h"

#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>

#include <cstdint>

// A toolbar item is a QAction; its viewer is the toolbar's widget for it.
class ZUV_EXPORT ZUVGK2ToolbarItem {
  public:
    // Gives an item's viewer the native appearance under the native dark rule,
    // and labels in the colours of their background style.
    static void setItemViewer(QWidget *viewer);
};

class ZUV_EXPORT ZUVGK2Toolbar : public QToolBar {
    Q_OBJECT
  public:
    explicit ZUVGK2Toolbar(QWidget *parent = nullptr);
    ZUVGK2Toolbar(const QString &identifier, QWidget *parent = nullptr);

    // The item labels' background style: dark while the dark skin is on.
    static int backgroundStyleForLabelCell() { return zuvGK2IsDark ? ZUVGK2BackgroundStyleDark : ZUVGK2BackgroundStyleLight; }

  protected:
    void actionEvent(QActionEvent *event) override;

  private:
    void zuvgk2Setup();
    void setUpItemViewers();
};

class ZUV_EXPORT ZUVGK2Drawer : public zuv::gui::Drawer {
    Q_OBJECT
  public:
    explicit ZUVGK2Drawer(QSize contentSize, Edge preferredEdge = Edge::Left);

  protected:
    void drawFrame(QPainter &painter, const QRect &rect) override;
};

class ZUV_EXPORT ZUVGK2Popover : public zuv::gui::Popover {
    Q_OBJECT
  public:
    ZUVGK2Popover();
    // From an interface file: "appearance".
    explicit ZUVGK2Popover(const zuv::gui::Coder &coder);

  private:
    void zuvgk2Setup();
};

// The tab bar of the kit's tab view: every tab is a segment unless the family draws natively.
class ZUV_EXPORT ZUVGK2TabBar : public QTabBar {
    Q_OBJECT
  public:
    explicit ZUVGK2TabBar(QWidget *parent = nullptr);
    // The rect a tab of that rect is drawn in: 21 points high, centred, at the regular size.
    static QRectF themeTabRect(const QRectF &rect, zuv::gui::ControlSize size);

  protected:
    void paintEvent(QPaintEvent *event) override;
    QSize tabSizeHint(int index) const override;
};

// What the tabs of the kit's tab views share (a Qt tab is no object of its own).
class ZUV_EXPORT ZUVGK2TabViewItem {
  public:
    // The tab labels' shared cell; its interior background style is dark unless native.
    static ZUVGK2Cell &labelCell();
    static int interiorBackgroundStyle() {
        return zuvGK2NativeTabView ? ZUVGK2BackgroundStyleLight : ZUVGK2BackgroundStyleDark;
    }
};

class ZUV_EXPORT ZUVGK2TabView : public ZUVGK2ViewSet<QTabWidget> {
    Q_OBJECT
  public:
    explicit ZUVGK2TabView(QWidget *parent = nullptr);
    ZUVGK2TabBar *kitTabBar() const { return tabBar_; }
    // Whether the view draws a background of its own (off once the dark theme is applied).
    bool drawsBackground() const { return drawsBackground_; }

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    void zuvgk2Setup(bool native);
    ZUVGK2TabBar *tabBar_;
    bool drawsBackground_ = true;
};

class ZUV_EXPORT ZUVGK2SplitterHandle : public QSplitterHandle {
    Q_OBJECT
  public:
    ZUVGK2SplitterHandle(Qt::Orientation orientation, QSplitter *parent) : QSplitterHandle(orientation, parent) {}
    // What the divider shows while dark: the split image for a divider wider than 4 points, else none (a flat fill).
    static const ZUVGK2NinePartImage *dividerImage(Qt::Orientation orientation, int thickness);

  protected:
    void paintEvent(QPaintEvent *event) override;
};

class ZUV_EXPORT ZUVGK2SplitView : public ZUVGK2ViewSet<QSplitter> {
    Q_OBJECT
  public:
    explicit ZUVGK2SplitView(Qt::Orientation orientation, QWidget *parent = nullptr);

  protected:
    QSplitterHandle *createHandle() override;
};

// Background types 0 to 5: sunken, sunken dark, sunken light, sunken rounded,
// sunken rounded blue, status bar; any other paints nothing.
class ZUV_EXPORT ZUVGK2BackgroundView : public ZUVGK2ViewSet<QWidget> {
    Q_OBJECT
  public:
    explicit ZUVGK2BackgroundView(QWidget *parent = nullptr);
    int64_t backgroundType() const { return backgroundType_; }
    void setBackgroundType(int64_t type);
    static const ZUVGK2NinePartImage *imageForBackgroundType(int64_t type);

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    int64_t backgroundType_ = 0;
};
