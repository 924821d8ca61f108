/*
 * Clicking a path component and picking a folder after a double click both end in the control's
 * setURL, which updates the displayed path before the cell stores the folder and runs its action.
 */
#include "apps/Cendro/ZUVPathCell.h"

#include <QFileDialog>

void ZUVPathCell::setURL(const std::optional<std::string> &url) {
    url_ = url;
    // Also runs when the folder is the same as before, or none.
    if (action_) action_(url_);
}

ZUVPathControl::ZUVPathControl(QWidget *parent) : zuv::gui::PathControl(parent) {
    connect(this, &zuv::gui::PathControl::componentClicked, this,
            [this](const std::filesystem::path &path) { setURL(path.string()); });
    chooseFolder = [this](const std::string &current) -> std::optional<std::string> {
        const QString folder = QFileDialog::getExistingDirectory(this, QString(), QString::fromStdString(current));
        return folder.isEmpty() ? std::nullopt : std::optional<std::string>(folder.toStdString());
    };
}

void ZUVPathControl::setURL(const std::optional<std::string> &url) {
    setPath(url ? std::optional<std::filesystem::path>(*url) : std::nullopt);
    pathCell_.setURL(url);
}

void ZUVPathControl::mouseDoubleClickEvent(QMouseEvent *) {
    if (!isEnabled() || !chooseFolder) return;
    // A cancelled panel gives no folder, so nothing changes and no action runs.
    if (auto folder = chooseFolder(url().value_or(""))) setURL(folder);
}
