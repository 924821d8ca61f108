// PopUpButton: a button with a menu of items, one of them selected (its title
// shows on the button), or a pull-down menu whose button keeps item 0's
// title. Both widget kits' pop-ups build on it. A pop-up can also show a
// chosen file or folder: item 0 is a fixed first entry, item 1 the path.
#pragma once

#include "platform/gui/ZUVCell.h"
#include "platform/base/zuv_export.h"

#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <QPushButton>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace zuv::gui {

// A pop-up button's cell: its button settings, whether it pulls down, where
// its arrow goes, and the menu it offers (its CellAttributes::menu). The
// platform's cell leaves the drawing to Qt's painting of the button.
class ZUV_EXPORT PopUpButtonCell : public ButtonCell {
  public:
    enum ArrowPosition { NoArrow = 0, ArrowAtCenter = 1, ArrowAtBottom = 2 };

    PopUpButtonCell() = default;
    // A cell titled so, pulling down or not.
    PopUpButtonCell(const QString &titleOfSelectedItem, bool pullsDown);

    bool pullsDown = false;
    int arrowPosition = ArrowAtCenter;
    bool autoenablesItems = true;
    bool altersStateOfSelectedItem = true;

    // The menu the cell offers (a skinned cell may offer its own copy of it).
    virtual void setMenu(QMenu *menu) { this->menu = menu; }
    // Draws the border, background and arrow for the frame in the view; false
    // when it leaves them to Qt's painting of the button (the platform's cell).
    virtual bool drawBorderAndBackgroundWithFrame(QPainter &painter, const QRectF &frame,
                                                  const QWidget *view) const;
    // Draws the title in the rect after a border drawn by drawBorderAndBackgroundWithFrame
    // (in the view's button text colour).
    virtual void drawTitle(QPainter &painter, const QString &title, const QRectF &rect, const QWidget *view) const;
    // The arrow's rect: the square at the right end of the frame.
    static QRectF indicatorFrameForCellFrame(const QRectF &frame);
};

class ZUV_EXPORT PopUpButton : public QPushButton {
    Q_OBJECT
  public:
    explicit PopUpButton(QWidget *parent = nullptr);

    bool pullsDown() const { return cell_->pullsDown; }
    void setPullsDown(bool pullsDown);

    // The cell; installing one keeps the items (its menu, when it has one, replaces them).
    PopUpButtonCell &cell() const { return *cell_; }
    void setCell(std::unique_ptr<PopUpButtonCell> cell);

    QMenu *itemMenu() const { return menu_; }
    // Offers the menu's items (through the cell, which may offer a copy);
    // the button owns the menu it ends up with.
    void setItemMenu(QMenu *menu);
    QString titleOfSelectedItem() const;
    int numberOfItems() const;
    QAction *addItemWithTitle(const QString &title);
    QAction *itemAtIndex(int index) const;
    void removeItemAtIndex(int index);
    // -1 when nothing is selected.
    int indexOfSelectedItem() const { return selected_; }
    QAction *selectedItem() const { return itemAtIndex(selected_); }
    // An index out of range selects nothing.
    void selectItemAtIndex(int index);

    // With a path: item 1 shows its last component and its icon (added when
    // the menu has one item) and is selected. Without: only item 0 is left, selected.
    void setPath(const std::optional<std::filesystem::path> &path);
    // Runs an open panel titled with item 0's title from the base folder, for
    // one file of the types (or, with selectFolder, one folder); the chosen path
    // is set and returned. Cancelled: the previous choice is selected again, nothing returned.
    std::optional<std::filesystem::path> selectPathFromBasePath(const std::filesystem::path &basePath,
                                                                bool selectFolder, const QStringList &fileTypes);

    // Tests answer the open panel through this hook (it returns the panel's
    // result); none runs the panel modally.
    using OpenPanelHook = std::function<int(QFileDialog &)>;
    static void setOpenPanelHook(OpenPanelHook hook);

  signals:
    void selectionChanged(int index);

  protected:
    void showSelectedTitle();
    // The cell's drawing where it has its own, else Qt's.
    void paintEvent(QPaintEvent *event) override;

  private:
    std::unique_ptr<PopUpButtonCell> cell_;
    QMenu *menu_ = nullptr;
    QMetaObject::Connection triggered_;
    int selected_ = -1;
};

} // namespace zuv::gui
