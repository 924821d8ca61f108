// PopUpButton: a button with a menu of items, one of them selected (its title
// shows on the button), or a pull-down menu whose button keeps item 0's
// title. Both widget kits' pop-ups build on it. A pop-up can also show a
// chosen file or folder: item 0 is a fixed first entry, item 1 the path.
#pragma once

#include "zuv_export.h"

#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <QPushButton>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <optional>

namespace zuv::gui {

class ZUV_EXPORT PopUpButton : public QPushButton {
    Q_OBJECT
  public:
    explicit PopUpButton(QWidget *parent = nullptr);

    bool pullsDown() const { return pullsDown_; }
    void setPullsDown(bool pullsDown);

    QMenu *itemMenu() const { return menu_; }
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

  private:
    void showSelectedTitle();

    QMenu *menu_;
    int selected_ = -1;
    bool pullsDown_ = false;
};

} // namespace zuv::gui
