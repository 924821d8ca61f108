#include "ZUVPopUpButton.h"

#include <QFileIconProvider>
#include <QFileInfo>

namespace zuv::gui {

namespace {
PopUpButton::OpenPanelHook &openPanelHook() {
    static PopUpButton::OpenPanelHook hook;
    return hook;
}
} // namespace

PopUpButton::PopUpButton(QWidget *parent) : QPushButton(parent), menu_(new QMenu(this)) {
    setMenu(menu_);
    connect(menu_, &QMenu::triggered, this, [this](QAction *action) {
        const int index = int(menu_->actions().indexOf(action));
        if (!pullsDown_ && index >= 0) selectItemAtIndex(index);
    });
}

void PopUpButton::setPullsDown(bool pullsDown) {
    pullsDown_ = pullsDown;
    showSelectedTitle();
}

int PopUpButton::numberOfItems() const { return int(menu_->actions().size()); }

QAction *PopUpButton::addItemWithTitle(const QString &title) {
    QAction *item = menu_->addAction(title);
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
    delete item;
    if (selected_ == index) selected_ = numberOfItems() ? 0 : -1;
    else if (selected_ > index) --selected_;
    showSelectedTitle();
}

void PopUpButton::selectItemAtIndex(int index) {
    selected_ = itemAtIndex(index) ? index : -1;
    showSelectedTitle();
    emit selectionChanged(selected_);
}

void PopUpButton::showSelectedTitle() {
    // A pull-down menu's button shows item 0's title.
    const QAction *shown = itemAtIndex(pullsDown_ ? 0 : selected_);
    setText(shown ? shown->text() : QString());
    setIcon(shown && !pullsDown_ ? shown->icon() : QIcon());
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
        for (const QString &type : fileTypes) patterns << QStringLiteral("*.") + type;
        panel.setNameFilter(patterns.join(' '));
    }
    const int result = openPanelHook() ? openPanelHook()(panel) : panel.exec();
    const QStringList chosen = panel.selectedFiles();
    if (result == QDialog::Accepted && !chosen.isEmpty()) {
        const std::filesystem::path path = chosen.first().toStdString();
        setPath(path);
        return path;
    }
    selectItemAtIndex(numberOfItems() > 1 ? 1 : 0);
    return std::nullopt;
}

void PopUpButton::setOpenPanelHook(OpenPanelHook hook) { openPanelHook() = std::move(hook); }

} // namespace zuv::gui
