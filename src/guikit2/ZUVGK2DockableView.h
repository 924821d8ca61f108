// ZUVGK2DockableView: one pane of a main window that the user can tear off
// into a floating tool panel and put back, show and hide, with two menu items
// (show, docked) that mirror its state and a small saved state.
//
// Status: 0 docked and shown, 1 docked and hidden, 2 floating with the panel
// open, 3 floating with the panel closed.
#pragma once

#include "platform/base/ZUVValue.h"
#include "platform/base/zuv_export.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

class QAction;
class QMenu;
class ZUVGK2DockableView;

class ZUV_EXPORT ZUVGK2DockableViewDelegate {
  public:
    virtual ~ZUVGK2DockableViewDelegate();
    // Every change of status.
    virtual void dockableViewStatusChanged(ZUVGK2DockableView &view) = 0;
};

class ZUV_EXPORT ZUVGK2DockableView : public QObject {
    Q_OBJECT
  public:
    enum Status { DockedShown = 0, DockedHidden = 1, FloatingOpen = 2, FloatingClosed = 3 };
    // Resize modes: the panel keeps the undocked width (height 100 to 4096);
    // the panel keeps the undocked aspect ratio (and minSize); any other, free.
    enum ResizeMode { KeepWidth = 0, KeepAspectRatio = 1 };

    explicit ZUVGK2DockableView(QObject *parent = nullptr);
    // The pane, its host window, the floating panel and where the docked pane
    // lives (the host window's content when null).
    ZUVGK2DockableView(QWidget *view, QWidget *window, QWidget *panel, QWidget *parentView = nullptr);
    ~ZUVGK2DockableView() override;

    // Outlets (an interface file sets them), then awakeFromNib.
    void setView(QWidget *view) { view_ = view; }
    void setWindow(QWidget *window) { window_ = window; }
    void setPanel(QWidget *panel) { panel_ = panel; }
    void setParentView(QWidget *parentView) { parentView_ = parentView; }
    // Becomes the panel's delegate (hears of its closing and resizing).
    Q_INVOKABLE void awakeFromNib();

    // The show item by the tag and the docked item by tag + 1, at any depth of the menu.
    void setMenuItemsWithTag(const QMenu &mainMenu, int64_t tag);
    void updateMenuItems();
    void setStatus(int status);

    // Menu actions.
    Q_INVOKABLE void toggleDocked(QObject *sender);
    Q_INVOKABLE void toggleVisible(QObject *sender);

    // The panel takes the frame (in screen coordinates) and the pane; shown at the front with show.
    void undockWithFrame(const QRect &frame, bool show);
    // Closes the open panel.
    void close();
    // Fits the pane to the panel's content.
    void resize();

    // "status", and for a floating pane "panelRect" ("{{x, y}, {w, h}}").
    zuv::Value::Dictionary saveState() const;
    // Goes to the saved status; a "panelRect" that is no rect restores no frame,
    // and a frame is kept within the available screen.
    void restoreState(const zuv::Value::Dictionary &state);

    // The panel's background becomes the kit's window background.
    void setBackgroundColour();

    ZUVGK2DockableViewDelegate *delegate() const { return delegate_; }
    void setDelegate(ZUVGK2DockableViewDelegate *delegate) { delegate_ = delegate; }
    int resizeMode() const { return resizeMode_; }
    void setResizeMode(int mode) { resizeMode_ = mode; }
    int status() const { return status_; }
    QWidget *view() const { return view_; }
    QWidget *panel() const { return panel_; }
    QSize minSize() const { return minSize_; }
    void setMinSize(QSize size) { minSize_ = size; }
    QAction *visibleMenuItem() const { return visibleMenuItem_; }
    QAction *dockedMenuItem() const { return dockedMenuItem_; }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    QWidget *dockedParent() const;
    void keepAspectRatio();

    QPointer<QWidget> view_, window_, panel_, parentView_;
    ZUVGK2DockableViewDelegate *delegate_ = nullptr;
    QPointer<QAction> visibleMenuItem_, dockedMenuItem_;
    int status_ = DockedShown;
    int resizeMode_ = KeepWidth;
    QSize minSize_;
    bool panelDelegate_ = false; // whether the panel's events reach this object
    QSize aspect_;
    bool fitting_ = false;
};
