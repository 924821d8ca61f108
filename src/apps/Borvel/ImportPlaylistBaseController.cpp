/*
 * Carries the common part of an import sheet: building it, restoring its settings, collecting
 * warnings and showing progress. loadPanel must run before the methods that touch the table, the
 * buttons or the bar, because it creates them. Warnings gather in one list and reach the table
 * only through reloadWarnings, which copies them to a second list that the model reads. Cancel and
 * closing the dialog both end in panelDidEnd, which hides the sheet and emits finished.
 */
#include "apps/Borvel/ImportPlaylistBaseController.h"

#include "apps/Borvel/BorvelSheet.h"
#include "shell/CommonWindowController.h"
#include "guikit/ZUVButton.h"
#include "guikit/ZUVCheckbox.h"
#include "platform/base/ZUVFileIO.h"
#include "network/ZUVGUIFolders.h"
#include "guikit/ZUVGUIKitPopUpButton.h"
#include "guikit/ZUVGUIResources.h"
#include "guikit/ZUVTableView.h"
#include "guikit/ZUVTextField.h"
#include "platform/base/ZUVUserDefaults.h"
#include "guikit/ZUVWindow.h"

#include <QHeaderView>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

ImportPlaylistBaseController::ImportPlaylistBaseController(zuv::UserDefaults &defaults,
                                                           ZUVProjectClient::Ptr project)
    : defaults_(defaults), project_(std::move(project)) {}

ImportPlaylistBaseController::~ImportPlaylistBaseController() {
    // The sheet is a child of the modal window and would otherwise outlive this controller. If the
    // window has already destroyed it, the QPointer is null and the delete does nothing.
    delete sheet_.data();
}

std::string ImportPlaylistBaseController::savePathForFilename(const std::string &path) {
    const std::vector<std::string> &folders = ZUVGUIFolders::playlistsFolders();
    std::filesystem::path name = std::filesystem::path(path).filename();
    // The ending is replaced, not appended: /in/Evening.csv is saved as Evening.xml, and two
    // imports that differ only in their ending share one target.
    name.replace_extension("xml");
    return ((folders.empty() ? std::filesystem::path() : std::filesystem::path(folders.back())) / name)
        .string();
}

bool ImportPlaylistBaseController::writePlaylist(const std::string &importedPath, std::string_view text) {
    const std::string path = savePathForFilename(importedPath);
    std::string error;
    if (zuv::replaceFileContents(path, text, &error)) return true;
    addWarning("Could not write playlist " + path + ": " + error);
    return false;
}

void ImportPlaylistBaseController::setCheckbox(ZUVCheckbox *checkbox, const std::string &key,
                                               bool defaultValue) {
    // The test is for the key's presence and not for its value, so a stored false wins over a
    // default of true.
    checkbox->setBoolValue(defaults_.object(key) ? defaults_.boolean(key, defaultValue) : defaultValue);
}

void ImportPlaylistBaseController::setPopup(ZUVPopUpButton *popup, const std::string &key,
                                            long long defaultValue) {
    popup->selectItemAtIndex(defaults_.object(key) ? defaults_.integer(key, defaultValue) : defaultValue);
}

void ImportPlaylistBaseController::setString(ZUVTextField *field, const std::string &key) {
    if (defaults_.object(key)) field->setText(QString::fromStdString(defaults_.string(key)));
}

void ImportPlaylistBaseController::reloadWarnings() {
    // The table reads this copy, so lines added during an import cannot change the row count
    // behind the view's back; the reset that follows announces the new rows.
    shown_ = warnings_;
    model_->reload();
    if (!shown_.empty()) warningsTable_->scrollToBottom();
}

ZUVProjectClient::Ptr ImportPlaylistBaseController::project() const {
    // A project given at construction wins. Otherwise the shared window is asked at each call, so
    // the answer can change over time and can be null.
    if (project_) return project_;
    CommonWindowController *window = CommonWindowController::sharedWindowController();
    return window ? window->projectClient() : nullptr;
}

ZUVButton *ImportPlaylistBaseController::makeButton(const char *label, const char *action) {
    return borvel::makeSheetButton(*sheet_, this, label, action);
}

QBoxLayout *ImportPlaylistBaseController::loadPanel(QWidget *modalWindow, const char *name, const char *title,
                                                    QSize size) {
    auto *sheet = new QDialog(modalWindow);
    sheet->setObjectName(name);
    sheet->setWindowTitle(title);
    sheet->resize(size);
    zuv::guikit::paintSheetPanel(*sheet);
    // Set before the buttons are made, since makeButton dereferences it.
    sheet_ = sheet;
    // Escape and the window's close button reject the dialog, so they take the same way out as
    // Cancel.
    connect(sheet, &QDialog::rejected, this, [this] { panelDidEnd(0); });

    warningsTable_ = new ZUVTableView(sheet);
    model_ = new borvel::SheetLinesModel(shown_, "Status", this);
    warningsTable_->setModel(model_);
    warningsTable_->horizontalHeader()->setStretchLastSection(true);
    warningsTable_->verticalHeader()->hide();

    importButton_ = makeButton("Import", "importAction");
    ZUVButton *cancelButton = makeButton("Cancel", "cancelAction");

    progress_ = new QProgressBar(sheet);
    progress_->setObjectName("importProgress");
    progress_->hide(); // shown while an import runs

    auto *layout = new QVBoxLayout(sheet);
    // From top to bottom the sheet has the subclass's controls, the progress bar, the table, which
    // takes the spare height, and the buttons. The controls layout is returned empty for the
    // subclass to fill.
    auto *controls = new QVBoxLayout;
    layout->addLayout(controls);
    layout->addWidget(progress_);
    layout->addWidget(warningsTable_, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancelButton);
    buttons->addWidget(importButton_);
    layout->addLayout(buttons);
    return controls;
}

void ImportPlaylistBaseController::showImportBegun() {
    importButton_->setEnabled(false);
    progress_->show();
}

void ImportPlaylistBaseController::showRowProgress(const std::string &path, size_t done, size_t rows) {
    // At least 1 as the maximum, because a range of 0 to 0 would make the bar spin as in showBusy;
    // a file without rows shows an empty bar instead.
    progress_->setRange(0, int(std::max<size_t>(rows, 1)));
    progress_->setValue(int(done));
    // Qt fills in the value and the maximum: row 40 of 120 in /in/show.csv reads "show.csv: 40 of
    // 120 rows".
    progress_->setFormat(path.empty() ? QString()
                                      : QString::fromStdString(std::filesystem::path(path).filename().string()) +
                                            ": %v of %m rows");
}

void ImportPlaylistBaseController::showBusy(const std::string &path) {
    // Equal ends of 0 are Qt's sign for a busy bar without a known length.
    progress_->setRange(0, 0);
    progress_->setFormat(QString::fromStdString(std::filesystem::path(path).filename().string()));
}

void ImportPlaylistBaseController::showImportEnded() {
    progress_->hide();
    importButton_->setEnabled(true);
    reloadWarnings();
}

void ImportPlaylistBaseController::panelDidEnd(int) {
    if (sheet_) sheet_->hide();
    // Emitted last, since a listener may let the controller go once it hears this.
    emit finished();
}
