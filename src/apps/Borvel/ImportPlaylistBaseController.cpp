#include "ImportPlaylistBaseController.h"

#include "CommonWindowController.h"
#include "ZUVButton.h"
#include "ZUVCheckbox.h"
#include "ZUVFileIO.h"
#include "ZUVGUIFolders.h"
#include "ZUVGUIKitPopUpButton.h"
#include "ZUVGUIResources.h"
#include "ZUVTableView.h"
#include "ZUVTextField.h"
#include "ZUVUserDefaults.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QVBoxLayout>

#include <filesystem>

// The table's one column: the lines as they were at the last reload.
class ImportPlaylistBaseController::WarningsModel : public QAbstractTableModel {
  public:
    explicit WarningsModel(ImportPlaylistBaseController &owner) : QAbstractTableModel(&owner), owner_(owner) {}
    int rowCount(const QModelIndex &parent) const override {
        return parent.isValid() ? 0 : int(owner_.shown_.size());
    }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex &index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid() || size_t(index.row()) >= owner_.shown_.size())
            return QVariant();
        return QString::fromStdString(owner_.shown_[size_t(index.row())]);
    }
    QVariant headerData(int, Qt::Orientation orientation, int role) const override {
        return role == Qt::DisplayRole && orientation == Qt::Horizontal ? QVariant(QString("Status")) : QVariant();
    }
    void reload() {
        beginResetModel();
        endResetModel();
    }

  private:
    ImportPlaylistBaseController &owner_;
};

ImportPlaylistBaseController::ImportPlaylistBaseController(zuv::UserDefaults &defaults, ZUVProjectClient::Ptr project)
    : defaults_(defaults), project_(std::move(project)) {}

ImportPlaylistBaseController::~ImportPlaylistBaseController() { delete sheet_.data(); }

std::string ImportPlaylistBaseController::savePathForFilename(const std::string &path) {
    const std::vector<std::string> &folders = ZUVGUIFolders::playlistsFolders();
    std::filesystem::path name = std::filesystem::path(path).filename();
    name.replace_extension("xml");
    return ((folders.empty() ? std::filesystem::path() : std::filesystem::path(folders.back())) / name).string();
}

bool ImportPlaylistBaseController::writePlaylist(const std::string &importedPath, std::string_view text) {
    const std::string path = savePathForFilename(importedPath);
    std::string error;
    if (zuv::replaceFileContents(path, text, &error)) return true;
    addWarning("Could not write playlist " + path + ": " + error);
    return false;
}

void ImportPlaylistBaseController::setCheckbox(ZUVCheckbox *checkbox, const std::string &key, bool defaultValue) {
    checkbox->setBoolValue(defaults_.object(key) ? defaults_.boolean(key, defaultValue) : defaultValue);
}

void ImportPlaylistBaseController::setPopup(ZUVPopUpButton *popup, const std::string &key, long long defaultValue) {
    popup->selectItemAtIndex(defaults_.object(key) ? defaults_.integer(key, defaultValue) : defaultValue);
}

void ImportPlaylistBaseController::setString(ZUVTextField *field, const std::string &key) {
    if (defaults_.object(key)) field->setText(QString::fromStdString(defaults_.string(key)));
}

void ImportPlaylistBaseController::reloadWarnings() {
    shown_ = warnings_;
    model_->reload();
    if (!shown_.empty()) warningsTable_->scrollToBottom();
}

ZUVProjectClient::Ptr ImportPlaylistBaseController::project() const {
    if (project_) return project_;
    CommonWindowController *window = CommonWindowController::sharedWindowController();
    return window ? window->projectClient() : nullptr;
}

ZUVButton *ImportPlaylistBaseController::makeButton(const char *label, const char *action) {
    auto *made = new ZUVButton(sheet_);
    made->setLabel(label);
    made->sizeToFit();
    made->setFixedHeight(24);
    made->setMinimumWidth(made->width());
    made->setTarget(this);
    made->setAction(action);
    made->setEnabled(true);
    return made;
}

QBoxLayout *ImportPlaylistBaseController::loadPanel(QWidget *modalWindow, const char *name, const char *title,
                                                     QSize size) {
    auto *sheet = new QDialog(modalWindow);
    sheet->setObjectName(name);
    sheet->setWindowTitle(title);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->resize(size);
    // The kit's dark panel.
    const ZUVGUIResources &skin = ZUVGUIResources::sharedResources();
    QPalette palette = sheet->palette();
    palette.setColor(QPalette::Window, skin.colorWithName("Background2"));
    palette.setColor(QPalette::WindowText, skin.colorWithName("Text1"));
    sheet->setPalette(palette);
    sheet->setAutoFillBackground(true);
    sheet_ = sheet;
    connect(sheet, &QDialog::rejected, this, [this] { panelDidEnd(0); });

    warningsTable_ = new ZUVTableView(sheet);
    model_ = new WarningsModel(*this);
    warningsTable_->setModel(model_);
    warningsTable_->horizontalHeader()->setStretchLastSection(true);
    warningsTable_->verticalHeader()->hide();

    importButton_ = makeButton("Import", "importAction");
    ZUVButton *cancelButton = makeButton("Cancel", "cancelAction");

    auto *layout = new QVBoxLayout(sheet);
    auto *controls = new QVBoxLayout;
    layout->addLayout(controls);
    layout->addWidget(warningsTable_, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancelButton);
    buttons->addWidget(importButton_);
    layout->addLayout(buttons);
    return controls;
}

void ImportPlaylistBaseController::panelDidEnd(int) {
    if (sheet_) sheet_->hide();
    emit finished();
}
