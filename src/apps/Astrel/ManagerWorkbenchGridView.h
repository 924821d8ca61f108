// The workbench's grid: the items of the playlist in focus as thumbnail
// tiles, each with a glow for its live status, a film strip for movies, an
// action icon (with the queue position of queued items), a track badge and
// its name. Tiles are selected with the mouse and the arrow keys, live items
// are acted on through their action icon, files and library playlists
// dropped on the grid are appended to the playlist.
//
// ManagerWorkbenchGridGeometry is the tiles' layout, free of any toolkit,
// in top-down coordinates (origin at the view's top left).
#pragma once

#include "apps/Astrel/ManagerWindowLayout.h"
#include "network/ZUVProjectClient.h"
#include "model/ZUVProjectEvent.h"
#include "views/ZUVPreviewPanel.h"

#include <QScrollArea>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QMenu;
class QMimeData;
class QPainter;

// The workbench's status pictures in the rect: 'l' load (an open circle), 'r'
// ready (a filled circle), 'n' next (a bar), 'p' play (a triangle), 'k' locked.
void drawWorkbenchIcon(QPainter &painter, const QRectF &rect, char kind, const QColor &colour);

// What the workbench's views ask of the main window (the operator's key
// responder, its double-click action, its drops and menus).
class ManagerWorkbenchActions {
  public:
    virtual ~ManagerWorkbenchActions();
    // The click on a live item's action icon; true when it was taken.
    virtual bool clickedMultiSelectionNode(const ZUVProjectNode::Ptr &node, Qt::KeyboardModifiers modifiers) = 0;
    virtual void loadFolder(const ZUVProjectNode::Ptr &folder) = 0;
    virtual void doubleClickedNode(const ZUVProjectNode::Ptr &node) = 0;
    virtual void addContainersFromArray(const std::vector<std::string> &paths, const ZUVProjectNode::Ptr &parent,
                                        const ZUVProjectNode::Ptr &before) = 0;
    // Live items made from the files (folders entered, hidden names skipped).
    virtual void addNodesFromArray(const std::vector<std::string> &paths, ZUVProjectClient::NodeList &nodes) = 0;
    virtual std::optional<std::string> dropTrackIdentifier() = 0;
    virtual QMenu *contextMenuForPath(const std::string &path, const ZUVProjectNode::Ptr &node) = 0;
    virtual void showInsertPastAlert() = 0;
    virtual void newFolder() = 0;
    // The main window lays its views out again.
    virtual void resizeComponents() = 0;
};

struct ManagerWorkbenchGridGeometry {
    struct Tile {
        astrel::Frame item, thumbnail, actionIcon, label;
    };
    double itemWidth = 0, itemHeight = 0, thumbSize = 0, thumbInset = 0;
    double filmstripSize = 0, filmstripOffsetX = 0, filmstripOffsetY = 0;

    // Sizes for a zoom from 0 (50-point thumbnails) to 1 (200).
    static ManagerWorkbenchGridGeometry forZoom(double zoom);
    // The tiles of that many items in a view of the width: rows from the
    // top, at least one tile a row.
    std::vector<Tile> layout(size_t count, double width) const;
    int itemsPerRow(double width) const;
    // The height the tiles need (20 above the first row).
    double contentHeight(size_t count, double width) const;
};

class ManagerWorkbenchGridView : public QWidget, public ZUVPreviewPanelItemList {
    Q_OBJECT
  public:
    ManagerWorkbenchGridView(ZUVProjectClient::Ptr project, ManagerWorkbenchActions *actions, QWidget *parent = nullptr);
    ~ManagerWorkbenchGridView() override;

    static constexpr double kDefaultZoom = 0.333;
    // Focus and inspection, node tree, attributes, thumbnails, stop frames.
    static constexpr uint32_t kEventCategories = 1201;
    void setZoom(double zoom);
    double zoom() const { return zoom_; }
    const ManagerWorkbenchGridGeometry &geometry() const { return geometry_; }
    ZUVProjectClient::NodeList items() const;
    // The index of the tile at the point; −1 between tiles.
    int tileAt(const QPointF &point) const;
    std::vector<ManagerWorkbenchGridGeometry::Tile> tiles() const;
    int itemsPerRow() const { return geometry_.itemsPerRow(width()); }
    // Moves a single selection by that many siblings; nothing past either end.
    void selectNodeWithOffset(int offset);
    // The focus playlist takes drops unless it is locked.
    bool canDrop() const;
    // Files (as live items) or library playlists appended to the focus playlist.
    bool performDrop(const QMimeData &data);
    void setKeyForwardView(QWidget *view) { keyForwardView_ = view; }
    // The resource files the preview panel shows: the selected items', in selection order.
    std::vector<std::string> quickLookPaths() const;
    // Space: closes the shared preview panel when it shows, else, with
    // something selected, gives it to the grid and shows it.
    void toggleQuickLook();
    // Ctrl-R: with exactly one selected play, its file in the desktop's file viewer.
    void revealSelectedFile();
    void zuvProjectEventOccured(const ZUVProjectEvent &event);
    // The view's height follows its tiles (at least the scroll area's visible height).
    void checkFrame();

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    // The selected items' files, zooming from the last selected tile's thumbnail.
    void collectPreviewItems(std::vector<QUrl> &urls, QRect &sourceRect) override;

  private:
    class Observer;
    void click(const QPointF &point, Qt::KeyboardModifiers modifiers);
    ZUVProjectClient::Ptr project_;
    ManagerWorkbenchActions *actions_;
    std::shared_ptr<Observer> observer_;
    ManagerWorkbenchGridGeometry geometry_;
    double zoom_ = kDefaultZoom;
    bool multiLocked_ = false;
    QWidget *keyForwardView_ = nullptr;
};

// The grid's scroll area: the grid takes its width, its height from its tiles.
class ManagerWorkbenchGridScrollView : public QScrollArea {
    Q_OBJECT
  public:
    explicit ManagerWorkbenchGridScrollView(ManagerWorkbenchGridView *grid, QWidget *parent = nullptr);
    ManagerWorkbenchGridView *grid() const { return grid_; }

  protected:
    void resizeEvent(QResizeEvent *event) override;

  private:
    ManagerWorkbenchGridView *grid_;
};
