/*
 * Gathers plug-in bundles from three fixed folders and shows them in a floating two-column table.
 * The search is static and needs no window: its list of full paths is handed to the constructor,
 * which fills the table once through objectValue and shows the dialog itself. Closing the dialog
 * deletes it, so it must be created with new and no pointer to it used after ok().
 */
#include "shell/ConflictCheckerController.h"

#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVStringHelpers.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <sys/stat.h>

namespace {

// Gives the text after the last dot: "Glow.PlugIn" yields "plugin", and a name without a dot
// yields an empty string.
std::string lowercaseExtension(const std::string &name) {
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : zuv::lowercased(name.substr(dot + 1));
}

// Indexed by table column; objectValue looks only at the first character.
const char *const kColumns[] = {"1", "2"};

} // namespace

std::vector<std::string> ConflictCheckerController::quartzPlugInFolders() {
    return {zuv::folders::mapLibraryPath("/Library/Graphics/Quartz Composer Plug-Ins"),
            zuv::folders::mapLibraryPath("/System/Library/Graphics/Quartz Composer Plug-Ins"),
            zuv::folders::mapLibraryPath("~/Library/Graphics/Quartz Composer Plug-Ins")};
}

std::vector<std::string> ConflictCheckerController::listOfQuartzConflicts() {
    std::vector<std::string> list;
    for (const std::string &folder : quartzPlugInFolders())
        addQuartzPluginsFromPath(folder, list);
    return list;
}

void ConflictCheckerController::addQuartzPluginsFromPath(const std::string &folder,
                                                         std::vector<std::string> &list) {
    const auto names = zuv::folders::listFolder(folder);
    // A folder that cannot be listed adds nothing, and the search goes on with the next one.
    if (!names) return;
    for (const std::string &name : *names) {
        if (lowercaseExtension(name) != "plugin") continue;
        // Unlike the extension test, these prefixes are compared with their case.
        if (name.starts_with("ZUVQuartzComposerPlugIns") || name.starts_with("RIRO")) continue;
        const std::string path = folder + "/" + name;
        // stat follows symbolic links, so a link to a bundle folder is listed too, while a plain
        // file named "x.plugin" is not.
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) list.push_back(path);
    }
}

ConflictCheckerController::ConflictCheckerController(std::vector<std::string> quartzConflicts)
    : quartzConflicts_(std::move(quartzConflicts)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowStaysOnTopHint); // the floating window level
    setWindowTitle(tr("Conflicting Plug-Ins"));
    auto *layout = new QVBoxLayout(this);
    // numberOfRows reads quartzConflicts_, which the initializer list has already filled.
    table_ = new QTableWidget(numberOfRows(), 2, this);
    table_->setHorizontalHeaderLabels({tr("Plug-In"), tr("Folder")});
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int row = 0; row < numberOfRows(); ++row)
        for (int column = 0; column < 2; ++column)
            table_->setItem(row, column,
                            new QTableWidgetItem(QString::fromStdString(objectValue(kColumns[column], row))));
    layout->addWidget(table_);
    auto *button = new QPushButton(tr("OK"), this);
    button->setDefault(true);
    connect(button, &QPushButton::clicked, this, &ConflictCheckerController::ok);
    layout->addWidget(button, 0, Qt::AlignRight);
    resize(520, 240);
    show();
}

// Splits the stored path at its last slash: "/Plug-Ins/Glow.plugin" gives "Glow.plugin" for column
// "1" and "/Plug-Ins" for "2".
std::string ConflictCheckerController::objectValue(const std::string &columnIdentifier, int row) const {
    if (row < 0 || row >= numberOfRows() || columnIdentifier.empty()) return std::string();
    const std::string &path = quartzConflicts_[size_t(row)];
    const size_t slash = path.find_last_of('/');
    if (columnIdentifier[0] == '1') return slash == std::string::npos ? path : path.substr(slash + 1);
    if (columnIdentifier[0] == '2') return slash == std::string::npos ? std::string() : path.substr(0, slash);
    return std::string();
}

void ConflictCheckerController::ok() {
    close();
}
