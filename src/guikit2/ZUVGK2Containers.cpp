/*
 * Dresses Qt's container widgets in the theme, choosing in each class between the base's drawing
 * and the kit's by global dark and native flags. Toolbar, popover and tab view apply theirs at
 * construction, through palette or properties, while drawer, tab bar, splitter handle and
 * background view look at the flags whenever they paint. A toolbar also dresses its buttons again
 * whenever an action is added. The tab bar borrows the segmented control's artwork and one label
 * cell shared by all tab bars.
 */
#include "guikit2/ZUVGK2Containers.h"

#include "guikit2/ZUVGK2SegmentedControl.h"

#include <QActionEvent>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QToolButton>

// ---- toolbar ----

ZUVGK2Toolbar::ZUVGK2Toolbar(QWidget *parent) : QToolBar(parent) {
    ZUVGUIKit2::enterGUIKit2();
    zuvgk2Setup();
}

ZUVGK2Toolbar::ZUVGK2Toolbar(const QString &identifier, QWidget *parent) : QToolBar(identifier, parent) {
    ZUVGUIKit2::enterGUIKit2();
    // The base constructor uses the identifier as the window title only. QMainWindow finds a
    // toolbar by its object name when it saves and restores its state.
    setObjectName(identifier);
    zuvgk2Setup();
}

void ZUVGK2Toolbar::zuvgk2Setup() {
    if (zuvGK2NativeToolbar) return;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, zuvGK2Color_windowBackground);
    setPalette(palette);
    // Without this Qt wouldn't fill the toolbar with the window colour just put in the palette.
    setAutoFillBackground(true);
}

void ZUVGK2Toolbar::actionEvent(QActionEvent *event) {
    // Qt makes the new action's button in this call; before it, widgetForAction would have nothing
    // to return for that action.
    QToolBar::actionEvent(event);
    if (event->type() == QEvent::ActionAdded) setUpItemViewers();
}

void ZUVGK2ToolbarItem::setItemViewer(QWidget *viewer) {
    if (zuvGK2IsDark && zuvGK2NativeDark && !zuvGK2NativeToolbar)
        ZUVGUIKit2::nativeAppearance().applyTo(viewer);
    if (ZUVGK2Toolbar::backgroundStyleForLabelCell() == ZUVGK2BackgroundStyleDark) {
        // Read after the native appearance was applied, so the label colours go on top of it. The
        // viewer must not be null here, which setUpItemViewers ensures by its check.
        QPalette palette = viewer->palette();
        palette.setColor(QPalette::Active, QPalette::ButtonText, zuvGK2Color_controlText);
        palette.setColor(QPalette::Inactive, QPalette::ButtonText, zuvGK2Color_controlText);
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, zuvGK2Color_controlDisabledText);
        viewer->setPalette(palette);
    }
}

// Every item's button.
void ZUVGK2Toolbar::setUpItemViewers() {
    for (QAction *action : actions())
        if (QWidget *viewer = widgetForAction(action)) ZUVGK2ToolbarItem::setItemViewer(viewer);
}

// ---- drawer ----

ZUVGK2Drawer::ZUVGK2Drawer(QSize contentSize, Edge preferredEdge) : zuv::gui::Drawer(contentSize, preferredEdge) {
    ZUVGUIKit2::enterGUIKit2();
}

void ZUVGK2Drawer::drawFrame(QPainter &painter, const QRect &rect) {
    if (zuvGK2IsDark) painter.fillRect(rect, zuvGK2Color_windowBackground);
    else zuv::gui::Drawer::drawFrame(painter, rect);
}

// ---- popover ----

ZUVGK2Popover::ZUVGK2Popover() {
    ZUVGUIKit2::enterGUIKit2();
    zuvgk2Setup();
}

ZUVGK2Popover::ZUVGK2Popover(const zuv::gui::Coder &coder) : zuv::gui::Popover(int(coder.decodeInteger("appearance"))) {
    ZUVGUIKit2::enterGUIKit2();
    zuvgk2Setup();
}

void ZUVGK2Popover::zuvgk2Setup() {
    // Only the minimal appearance is swapped while dark; any other one passed in from the
    // interface file is kept.
    if (zuvGK2IsDark && appearance() == Minimal) setAppearance(HUD);
}

// ---- tab view ----

ZUVGK2TabBar::ZUVGK2TabBar(QWidget *parent) : QTabBar(parent) { setDrawBase(false); }

QRectF ZUVGK2TabBar::themeTabRect(const QRectF &rect, zuv::gui::ControlSize size) {
    if (size != zuv::gui::ControlSize::Regular) return rect;
    // A tab 24 high gets an inset of 1.5 and is drawn from 1.5 to 22.5. Below 21 the inset turns
    // negative and the result is taller than the tab, which the minimum in tabSizeHint guards
    // against.
    const double inset = (rect.height() - 21) / 2;
    return rect.adjusted(0, inset, 0, -inset);
}

QSize ZUVGK2TabBar::tabSizeHint(int index) const {
    QSize size = QTabBar::tabSizeHint(index);
    if (!zuvGK2NativeTabView) size.setHeight(std::max(size.height(), 24));
    return size;
}

void ZUVGK2TabBar::paintEvent(QPaintEvent *event) {
    if (zuvGK2NativeTabView) return QTabBar::paintEvent(event);
    QStylePainter painter(this);
    ZUVGK2Cell &label = ZUVGK2TabViewItem::labelCell();
    const int n = count();
    for (int i = 0; i < n; ++i) {
        const QRectF rect = themeTabRect(QRectF(tabRect(i)), zuv::gui::ControlSize::Regular);
        // The end flags are independent bits: a lone tab gets both, the middle one of three gets
        // neither.
        const int64_t position = (i == 0 ? ZUVGK2SegmentFirst : 0) | (i == n - 1 ? ZUVGK2SegmentLast : 0);
        // Qt's current tab is the selected one; every other tab has the normal look.
        ZUVGK2SegmentedCell::drawSegement(painter, position,
                                          i == currentIndex() ? ZUVGK2SegmentSelected : ZUVGK2SegmentNormal, true,
                                          rect, parentWidget());
        // The cell is shared by every tab, so its state must be set before each reading of the
        // attributes; otherwise a tab would take the look of the one before it.
        label.enabled = isTabEnabled(i);
        zuv::gui::TextAttributes attributes = label.textAttributes();
        attributes.alignment = Qt::AlignHCenter;
        zuv::gui::drawVerticallyCenteredInRect(painter, tabText(i), rect, attributes);
    }
}

ZUVGK2TabView::ZUVGK2TabView(QWidget *parent) : ZUVGK2ViewSet<QTabWidget>(parent), tabBar_(new ZUVGK2TabBar(this)) {
    // QTabWidget requires its tab bar to be replaced before any page is added, so this belongs in
    // the constructor.
    setTabBar(tabBar_);
    zuvgk2Setup(zuvGK2NativeTabView);
}

ZUVGK2Cell &ZUVGK2TabViewItem::labelCell() {
    // Made at the first call and never deleted, so references to it stay valid until the program
    // ends.
    static ZUVGK2Cell *const shared = [] {
        ZUVGUIKit2::enterGUIKit2();
        return new ZUVGK2Cell;
    }();
    return *shared;
}

void ZUVGK2TabView::zuvgk2Setup(bool native) {
    ZUVGK2ViewSet<QTabWidget>::zuvgk2Setup(native);
    if (native || !zuvGK2IsDark) return;
    drawsBackground_ = false;
    // Document mode drops the frame around the pages, in keeping with the background switched off
    // above.
    setDocumentMode(true);
}

void ZUVGK2TabView::paintEvent(QPaintEvent *event) {
    // With the background off the view itself paints nothing. The tab bar and the pages are child
    // widgets and still paint themselves.
    if (drawsBackground_) QTabWidget::paintEvent(event);
}

// ---- split view ----

const ZUVGK2NinePartImage *ZUVGK2SplitterHandle::dividerImage(Qt::Orientation orientation, int thickness) {
    // A divider of 4 falls back to the flat fill, one of 5 gets the artwork. Callers must expect
    // null.
    if (thickness <= 4) return nullptr;
    // Panes side by side have upright dividers: the vertical split image.
    return orientation == Qt::Horizontal ? &zuvGK2Image_splitVerticalBackground : &zuvGK2Image_splitHorizontalBackground;
}

void ZUVGK2SplitterHandle::paintEvent(QPaintEvent *event) {
    if (!zuvGK2IsDark) return QSplitterHandle::paintEvent(event);
    // A thin divider's handle is widened for grabbing; the divider is its contents rect.
    QPainter painter(this);
    const QRect divider = contentsRect();
    // Thickness runs along the splitter's direction: panes side by side are parted by the
    // divider's width, stacked ones by its height.
    const int thickness = orientation() == Qt::Horizontal ? divider.width() : divider.height();
    if (const ZUVGK2NinePartImage *image = dividerImage(orientation(), thickness))
        image->draw(painter, QRectF(divider), QPainter::CompositionMode_SourceOver, 1.0, false);
    else painter.fillRect(divider, zuvGK2Color_alternateTableBackground);
}

ZUVGK2SplitView::ZUVGK2SplitView(Qt::Orientation orientation, QWidget *parent) : ZUVGK2ViewSet<QSplitter>(parent) {
    setOrientation(orientation);
}

// QSplitter calls this for each handle it needs; the handle is owned by the splitter as its
// parent.
QSplitterHandle *ZUVGK2SplitView::createHandle() { return new ZUVGK2SplitterHandle(orientation(), this); }

// ---- background view ----

ZUVGK2BackgroundView::ZUVGK2BackgroundView(QWidget *parent) : ZUVGK2ViewSet<QWidget>(parent) {}

void ZUVGK2BackgroundView::setBackgroundType(int64_t type) {
    // Stored unchecked: a type of 9 is kept and returned as 9, but paints nothing.
    backgroundType_ = type;
    update();
}

const ZUVGK2NinePartImage *ZUVGK2BackgroundView::imageForBackgroundType(int64_t type) {
    static const ZUVGK2NinePartImage *const images[] = {
        &zuvGK2Image_sunkenBackground,        &zuvGK2Image_sunkenDarkBackground,
        &zuvGK2Image_sunkenLightBackground,   &zuvGK2Image_sunkenRoundedBackground,
        &zuvGK2Image_sunkenRoundedBlueBackground, &zuvGK2Image_statusBarBackground};
    // The type is the position in the table above, so its order is part of the interface, and the
    // bound 6 must change with its length. Types such as -1 or 6 give null.
    return type >= 0 && type < 6 ? images[type] : nullptr;
}

void ZUVGK2BackgroundView::paintEvent(QPaintEvent *) {
    if (!zuvGK2IsDark) return;
    if (const ZUVGK2NinePartImage *image = imageForBackgroundType(backgroundType_)) {
        QPainter painter(this);
        image->draw(painter, QRectF(rect()), QPainter::CompositionMode_SourceOver, 1.0, false);
    }
}
