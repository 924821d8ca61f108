/*
 * Keeps a menu, the index of its selected item and a cell in step with what the button shows.
 * setCell passes a menu on to setItemMenu, which lets the cell substitute its own and then adopts
 * the result. showSelectedTitle copies the shown title to both the button and the cell. Only
 * selectItemAtIndex emits selectionChanged, so a selection that moves because an item was removed
 * or the menu replaced is silent. The path functions build on the same items, using item 1 for the
 * chosen path.
 */
#include "platform/gui/ZUVPopUpButton.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>

namespace zuv::gui {

namespace {
PopUpButton::OpenPanelHook &openPanelHook() {
    // One hook serves all buttons; as a local static it is built on first use, whatever the order
    // of static initialization.
    static PopUpButton::OpenPanelHook hook;
    return hook;
}
} // namespace

PopUpButtonCell::PopUpButtonCell(const QString &titleOfSelectedItem, bool pullsDown) : pullsDown(pullsDown) {
    title = titleOfSelectedItem;
}

bool PopUpButtonCell::drawBorderAndBackgroundWithFrame(QPainter &, const QRectF &, const QWidget *) const {
    return false;
}

void PopUpButtonCell::drawTitle(QPainter &painter, const QString &title, const QRectF &rect,
                                const QWidget *view) const {
    TextAttributes attributes;
    // The view's font wins; the cell's own is used only when there is no view.
    attributes.font = view ? view->font() : font;
    if (view)
        attributes.color =
            view->palette().color(view->isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    drawVerticallyCenteredInRect(painter, title, rect, attributes);
}

QRectF PopUpButtonCell::indicatorFrameForCellFrame(const QRectF &frame) {
    const double side = std::min(frame.width(), frame.height());
    // A frame 100 wide and 24 high gives a 24-point square at x 76; in a frame taller than wide
    // the square is centred vertically.
    return {frame.right() - side, frame.top() + (frame.height() - side) / 2, side, side};
}

PopUpButton::PopUpButton(QWidget *parent) : QPushButton(parent), cell_(std::make_unique<PopUpButtonCell>()) {
    // From here on menu_ is set, and the item functions use it without a null check.
    setItemMenu(new QMenu(this));
}

void PopUpButton::setCell(std::unique_ptr<PopUpButtonCell> cell) {
    if (!cell) return;
    // This destroys the old cell, so references obtained from cell() end here. A null cell was
    // turned away above because the other methods use cell_ unchecked.
    cell_ = std::move(cell);
    cell_->controlView = this;
    setItemMenu(cell_->menu ? cell_->menu.data() : menu_);
}

void PopUpButton::setItemMenu(QMenu *menu) {
    if (!menu) return;
    cell_->setMenu(menu);
    // Read back from the cell, since its setMenu may have put a copy in place of the menu passed
    // in.
    QMenu *offered = cell_->menu ? cell_->menu.data() : menu;
    if (offered != menu_) {
        QMenu *old = menu_;
        menu_ = offered;
        // The flags are passed along because setParent without them would clear the window flags
        // and the menu would no longer be a pop-up window.
        menu_->setParent(this, menu_->windowFlags());
        // Otherwise actions of the old menu could still change the selection.
        disconnect(triggered_);
        triggered_ = connect(menu_, &QMenu::triggered, this, [this](QAction *action) {
            const int index = int(menu_->actions().indexOf(action));
            if (!pullsDown() && index >= 0) selectItemAtIndex(index);
        });
        setMenu(menu_);
        // Deferred deletion lets the menu be swapped from within one of its own signals. A menu
        // that has since been given another parent is left to that parent.
        if (old && old->parent() == this) old->deleteLater();
    }
    cell_->menu = menu_;
    // A menu with items shows a selection, the first item unless the old one is still there.
    if (selected_ < 0 || selected_ >= numberOfItems()) selected_ = numberOfItems() ? 0 : -1;
    showSelectedTitle();
}

void PopUpButton::paintEvent(QPaintEvent *event) {
    cell_->enabled = isEnabled();
    cell_->highlighted = isDown();
    QPainter painter(this);
    const QRectF frame(rect());
    if (!cell_->drawBorderAndBackgroundWithFrame(painter, frame, this)) {
        // Qt allows one active painter per device, so this one must end before QPushButton starts
        // its own.
        painter.end();
        return QPushButton::paintEvent(event);
    }
    const QRectF arrow = PopUpButtonCell::indicatorFrameForCellFrame(frame);
    // The title runs from 8 points in up to the arrow; on a very narrow button the width stops at
    // 0 instead of going negative.
    cell_->drawTitle(painter, text(), QRectF(8, 0, std::max(0.0, arrow.left() - 8), frame.height()), this);
}

QString PopUpButton::titleOfSelectedItem() const {
    const QAction *item = selectedItem();
    return item ? item->text() : QString();
}

void PopUpButton::setPullsDown(bool pullsDown) {
    cell_->pullsDown = pullsDown;
    showSelectedTitle();
}

int PopUpButton::numberOfItems() const { return int(menu_->actions().size()); }

QAction *PopUpButton::addItemWithTitle(const QString &title) {
    QAction *item = menu_->addAction(title);
    // So the first item added to an empty menu becomes the selection and emits
    // selectionChanged(0); later items leave an existing selection alone.
    if (selected_ < 0) selectItemAtIndex(0);
    return item;
}

QAction *PopUpButton::itemAtIndex(int index) const {
    const auto items = menu_->actions();
    return index >= 0 && index < items.size() ? items[index] : nullptr;
}

void PopUpButton::removeItemAtIndex(int index) {
    QAction *item = itemAtIndex(index);
    if (!item) return;
    menu_->removeAction(item);
    // Pointers to this item, such as the one addItemWithTitle returned, are invalid from here on.
    delete item;
    // Removing the selected item falls back to item 0. Removing an earlier one shifts the index so
    // that the same item stays selected: with 3 selected, removing item 1 leaves 2.
    if (selected_ == index) selected_ = numberOfItems() ? 0 : -1;
    else if (selected_ > index) --selected_;
    showSelectedTitle();
}

void PopUpButton::selectItemAtIndex(int index) {
    selected_ = itemAtIndex(index) ? index : -1;
    showSelectedTitle();
    // Emitted even when the index is the same as before, and with -1 when nothing is selected.
    emit selectionChanged(selected_);
}

void PopUpButton::showSelectedTitle() {
    // A pull-down menu's button shows item 0's title.
    const QAction *shown = itemAtIndex(pullsDown() ? 0 : selected_);
    setText(shown ? shown->text() : QString());
    cell_->title = text();
    setIcon(shown && !pullsDown() ? shown->icon() : QIcon());
}

void PopUpButton::setPath(const std::optional<std::filesystem::path> &path) {
    if (!path) {
        while (numberOfItems() > 1) removeItemAtIndex(numberOfItems() - 1);
        selectItemAtIndex(0);
        return;
    }
    std::filesystem::path shown = *path;
    if (!shown.has_filename()) shown = shown.parent_path(); // ".../folder/" shows "folder"
    const QString title = QString::fromStdString(shown.filename().string());
    // Item 0 has to exist already, since the path's item is appended and then selected as item 1.
    // Later calls reuse that item, so paths do not pile up.
    QAction *item = numberOfItems() < 2 ? menu_->addAction(title) : itemAtIndex(1);
    item->setText(title);
    item->setCheckable(false);
    const QIcon icon = QFileIconProvider().icon(QFileInfo(QString::fromStdString(path->string())));
    item->setIcon(icon.isNull() ? QIcon() : QIcon(icon.pixmap(16, 16)));
    selectItemAtIndex(1);
}

std::optional<std::filesystem::path> PopUpButton::selectPathFromBasePath(const std::filesystem::path &basePath,
                                                                         bool selectFolder,
                                                                         const QStringList &fileTypes) {
    QFileDialog panel(this);
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setWindowTitle(itemAtIndex(0) ? itemAtIndex(0)->text() : QString());
    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
    panel.setDirectory(QString::fromStdString(basePath.string()));
    panel.setFileMode(selectFolder ? QFileDialog::Directory : QFileDialog::ExistingFile);
    if (selectFolder) panel.setOption(QFileDialog::ShowDirsOnly);
    if (!selectFolder && !fileTypes.isEmpty()) {
        QStringList patterns;
        // Types come without a dot: "png" and "jpg" make the single filter "*.png *.jpg". With no
        // types, no filter is set.
        for (const QString &type : fileTypes) patterns << QStringLiteral("*.") + type;
        panel.setNameFilter(patterns.join(' '));
    }
    // The hook gets the fully prepared panel and can select files in it; the selection is read the
    // same way after either route.
    const int result = openPanelHook() ? openPanelHook()(panel) : panel.exec();
    const QStringList chosen = panel.selectedFiles();
    if (result == QDialog::Accepted && !chosen.isEmpty()) {
        const std::filesystem::path path = chosen.first().toStdString();
        setPath(path);
        return path;
    }
    // Item 1 exists only once a path has been set; before that the choice returns to item 0.
    // Either way selectionChanged is emitted, so listeners hear of a cancelled panel too.
    selectItemAtIndex(numberOfItems() > 1 ? 1 : 0);
    return std::nullopt;
}

void PopUpButton::setOpenPanelHook(OpenPanelHook hook) { openPanelHook() = std::move(hook); }

} // namespace zuv::gui
