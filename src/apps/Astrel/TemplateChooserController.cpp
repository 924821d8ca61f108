#include "TemplateChooserController.h"

#include "InspectorItemVisibleFlag.h"
#include "TemplatePackageDownload.h"
#include "ZUVBundle.h"
#include "ZUVCSLog.h"
#include "ZUVFileIO.h"
#include "ZUVGK2Alert.h"
#include "ZUVProjectAttribute.h"
#include "ZUVProjectResource.h"
#include "ZUVUserDefaults.h"
#include "ZUVXMLDocument.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kRowHeight = 120;
const char *const kRootName = "Template Package";
const char *const kTemplateExtension = ".jscomposition";

bool isFolder(const std::string &path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isFile(const std::string &path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The visible entries of a folder, by name: the order the operator's file
// systems list them in (Linux's give an order of their own making).
std::vector<fs::path> listFolder(const std::string &folder) {
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().filename().string().rfind('.', 0) != 0) entries.push_back(it->path());
    std::sort(entries.begin(), entries.end(), [](const fs::path &a, const fs::path &b) {
        return QString::localeAwareCompare(QString::fromStdString(a.filename().string()),
                                           QString::fromStdString(b.filename().string())) < 0;
    });
    return entries;
}

// The generic poster: a framed grey tile with the graphic's mark.
QPixmap genericPoster(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(QColor(64, 64, 64));
    QPainter painter(&pixmap);
    painter.setPen(QColor(140, 140, 140));
    painter.drawRect(pixmap.rect().adjusted(4, 4, -5, -5));
    painter.drawLine(12, size - 12, size - 12, 12);
    return pixmap;
}

// The row the item shows in (its place among the items whose parents are all
// expanded), -1 for none.
int rowOf(const QTreeWidget *outline, const QTreeWidgetItem *wanted) {
    if (!wanted) return -1;
    int row = 0;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(outline)); *it; ++it) {
        bool shown = true;
        for (const QTreeWidgetItem *parent = (*it)->parent(); parent && shown; parent = parent->parent())
            shown = parent->isExpanded();
        if (!shown) continue;
        if (*it == wanted) return row;
        ++row;
    }
    return -1;
}

} // namespace

double TemplateChooserController::controlWidth(double inspectorWidth) {
    return std::min(165.0, (inspectorWidth - 40) * 0.5467);
}

double TemplateChooserController::imageBoxHeight(double width, double pictureWidth, double pictureHeight) {
    if (pictureWidth <= 0 || pictureHeight <= 0) return 42;
    return std::max(42.0, width / (pictureWidth / pictureHeight));
}

std::vector<TemplateChooserController::PortSetting>
TemplateChooserController::settingsOfItems(const std::vector<InspectorItemVisibleFlag *> &items) {
    std::vector<PortSetting> settings;
    for (const InspectorItemVisibleFlag *item : items)
        if (item) settings.push_back({item->key(), item->attribute(), item->isPortVisible()});
    return settings;
}

std::string TemplateChooserController::genericThumbnailPath() {
    const std::shared_ptr<zuv::Bundle> bundle = zuv::Bundle::main();
    return bundle ? bundle->pathForResource("GraphicThumbnail", "png") : std::string();
}

TemplateChooserController::TemplateChooserController(std::string packagePath, QWidget *parent)
    : QWidget(parent), packagePath_(std::move(packagePath)),
      download_(std::make_unique<TemplatePackageDownload>(packagePath_)) {
    setWindowTitle(kRootName);
    buildWindow();
    fillTargets();
    download_->onStatus = [this](const std::string &text) { status_->setText(QString::fromStdString(text)); };
    download_->onFailed = [this] {
        templatePackageIsInstalled_ = false;
        tryAgain_->show();
        close_->show();
    };
    download_->onInstalled = [this] {
        readTemplatePackage();
        status_->hide();
        templatePackageIsInstalled_ = true;
        pages_->setCurrentWidget(folderPage_);
    };
}

TemplateChooserController::~TemplateChooserController() = default;

void TemplateChooserController::buildWindow() {
    resize(760, 520);
    pages_ = new QStackedWidget(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages_);

    downloadPage_ = new QWidget;
    auto *downloadLayout = new QVBoxLayout(downloadPage_);
    status_ = new QLabel;
    status_->setAlignment(Qt::AlignCenter);
    tryAgain_ = new QPushButton(tr("Try Again"));
    close_ = new QPushButton(tr("Close"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close_);
    buttons->addWidget(tryAgain_);
    downloadLayout->addStretch();
    downloadLayout->addWidget(status_);
    downloadLayout->addLayout(buttons);
    downloadLayout->addStretch();
    tryAgain_->hide();
    close_->hide();
    connect(tryAgain_, &QPushButton::clicked, this, [this] { doDownloadTryAgain(); });
    connect(close_, &QPushButton::clicked, this, [this] { close(); });
    pages_->addWidget(downloadPage_);

    folderPage_ = new QWidget;
    auto *grid = new QGridLayout(folderPage_);
    outline_ = new QTreeWidget;
    outline_->setHeaderHidden(true);
    outline_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    table_ = new QTableWidget(0, 2);
    table_->horizontalHeader()->hide();
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    table_->setColumnWidth(0, kRowHeight + 40);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setIconSize(QSize(kRowHeight - 10, kRowHeight - 10));
    description_ = new QTextEdit;
    description_->setReadOnly(false);
    description_->setMaximumHeight(70);
    description_->document()->setDocumentMargin(5);
    add_ = new QPushButton("+");
    remove_ = new QPushButton("-");
    reload_ = new QPushButton(tr("Reload"));
    targets_ = new QComboBox;
    cancel_ = new QPushButton(tr("Cancel"));
    next_ = new QPushButton(tr("Next"));
    next_->setEnabled(false);
    auto *folderButtons = new QHBoxLayout;
    folderButtons->addWidget(add_);
    folderButtons->addWidget(remove_);
    folderButtons->addWidget(reload_);
    folderButtons->addStretch();
    auto *pageButtons = new QHBoxLayout;
    pageButtons->addWidget(targets_);
    pageButtons->addStretch();
    pageButtons->addWidget(cancel_);
    pageButtons->addWidget(next_);
    grid->addWidget(outline_, 0, 0, 2, 1);
    grid->addWidget(table_, 0, 1);
    grid->addWidget(description_, 1, 1);
    grid->addLayout(folderButtons, 2, 0);
    grid->addLayout(pageButtons, 2, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 3);
    pages_->addWidget(folderPage_);

    connect(outline_, &QTreeWidget::itemSelectionChanged, this, [this] { folderOutlineSelect(); });
    connect(outline_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int) {
        if (editingName_) return;
        renameSelectedFolder(item->text(0).toStdString());
    });
    connect(outline_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item, int) {
        if (shouldEditItem(item)) outline_->editItem(item, 0);
    });
    auto rememberRow = [this] {
        const QList<QTreeWidgetItem *> selected = outline_->selectedItems();
        folderOutlineSelection_ = selected.isEmpty() ? -1 : rowOf(outline_, selected.front());
    };
    connect(outline_, &QTreeWidget::itemExpanded, this, rememberRow);
    connect(outline_, &QTreeWidget::itemCollapsed, this, rememberRow);
    connect(table_, &QTableWidget::itemSelectionChanged, this, [this] { templateTableSelect(); });
    connect(add_, &QPushButton::clicked, this, [this] { addFolder(); });
    connect(remove_, &QPushButton::clicked, this, [this] { removeFolder(); });
    connect(reload_, &QPushButton::clicked, this, [this] { readTemplatePackage(); });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (importerBack_) return importerBack_();
        close();
    });
    connect(next_, &QPushButton::clicked, this, [this] { doNextPage(); });
    buildFolderChooser();
}

void TemplateChooserController::buildFolderChooser() {
    folderChooser_ = new QDialog(this);
    folderChooser_->setWindowModality(Qt::WindowModal);
    folderChooser_->setWindowTitle(tr("Save to Template Package"));
    folderChooser_->resize(360, 400);
    targetOutline_ = new QTreeWidget;
    targetOutline_->setHeaderHidden(true);
    targetNameTP_ = new QLineEdit;
    auto *cancel = new QPushButton(tr("Cancel"));
    auto *done = new QPushButton(tr("Save"));
    done->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(done);
    auto *layout = new QVBoxLayout(folderChooser_);
    layout->addWidget(targetOutline_);
    layout->addWidget(targetNameTP_);
    layout->addLayout(buttons);
    // doFolderSelectionForTragetDone / Cancel: the sheet ends with code 1 or 0.
    connect(done, &QPushButton::clicked, this, [this] { TPTargetPanelDidEnd(1); });
    connect(cancel, &QPushButton::clicked, this, [this] { TPTargetPanelDidEnd(0); });
    connect(folderChooser_, &QDialog::rejected, this, [this] {
        if (folderChooser_->isVisible()) TPTargetPanelDidEnd(0);
    });
}

void TemplateChooserController::fillTargets() {
    for (const std::string &repository : ZUVProjectResource::graphicRepositories())
        targets_->addItem(QString::fromStdString(repository));
    targets_->addItem(tr("Save to Template Package..."));
    targets_->addItem(tr("Other..."));
}

bool TemplateChooserController::isFolderPageShown() const {
    return pages_->currentWidget() == folderPage_;
}

void TemplateChooserController::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) windowDidBecomeKey();
}

void TemplateChooserController::closeEvent(QCloseEvent *event) {
    windowWillClose();
    QWidget::closeEvent(event);
}

void TemplateChooserController::windowDidBecomeKey() {
    if (isFolder(packagePath_)) {
        if (!templatePackageIsInstalled_) {
            templatePackageIsInstalled_ = true;
            ZUVCSLog("Template Package is installed at: %s", packagePath_.c_str());
            pages_->setCurrentWidget(folderPage_);
        }
        if (folderSelectForTarget_) { // back from a target sheet, panel or question
            folderSelectForTarget_ = false;
            return;
        }
        readTemplatePackage();
        return;
    }
    templatePackageIsInstalled_ = false;
    pages_->setCurrentWidget(downloadPage_);
    ZUVCSLog("No Template Package installed");
    downloadTemplatePackage();
}

void TemplateChooserController::downloadTemplatePackage() {
    tryAgain_->hide();
    close_->hide();
    status_->show();
    download_->start({}, zuv::UserDefaults::standard().string("templatePackageSHA256"));
}

void TemplateChooserController::windowWillClose() {
    download_->cancel();
    initTemplateChooser();
}

void TemplateChooserController::initTemplateChooser() {
    if (!templatePackageIsInstalled_) {
        tryAgain_->hide();
        close_->hide();
        status_->setText(QString());
        return;
    }
    setWindowTitle(kRootName);
    pages_->setCurrentWidget(folderPage_);
    templates_.clear();
    showTemplates();
    selectedCompositionPath_.clear();
    next_->setEnabled(false);
}

void TemplateChooserController::addSubFolders(QTreeWidgetItem *parent, const std::string &folder) {
    for (const fs::path &entry : listFolder(folder)) {
        if (entry.extension() == kTemplateExtension) continue;
        auto *item = new QTreeWidgetItem(parent, QStringList(QString::fromStdString(entry.filename().string())));
        item->setData(0, kPathRole, QString::fromStdString(entry.string()));
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        if (isFolder(entry.string())) addSubFolders(item, entry.string());
    }
}

void TemplateChooserController::readTemplatePackage() {
    editingName_ = true;
    outline_->clear();
    auto *root = new QTreeWidgetItem(outline_, QStringList(kRootName));
    root->setData(0, kPathRole, QString::fromStdString(packagePath_));
    addSubFolders(root, packagePath_);
    outline_->expandAll();
    outline_->clearSelection();
    editingName_ = false;
    // The target sheet's view of the same tree: folders only, a copy goes into one.
    targetOutline_->clear();
    std::vector<QTreeWidgetItem *> pending{root};
    std::vector<QTreeWidgetItem *> copies{new QTreeWidgetItem(targetOutline_, QStringList(kRootName))};
    copies.front()->setData(0, kPathRole, root->data(0, kPathRole));
    while (!pending.empty()) {
        QTreeWidgetItem *from = pending.back(), *to = copies.back();
        pending.pop_back();
        copies.pop_back();
        for (int i = 0; i < from->childCount(); ++i) {
            QTreeWidgetItem *child = from->child(i);
            if (!isFolder(child->data(0, kPathRole).toString().toStdString())) continue;
            auto *copy = new QTreeWidgetItem(to, QStringList(child->text(0)));
            copy->setData(0, kPathRole, child->data(0, kPathRole));
            pending.push_back(child);
            copies.push_back(copy);
        }
    }
    targetOutline_->expandAll();
    targetOutline_->clearSelection();
}

std::string TemplateChooserController::selectedFolderPath() const {
    const QList<QTreeWidgetItem *> selected = outline_->selectedItems();
    return selected.isEmpty() ? std::string() : selected.front()->data(0, kPathRole).toString().toStdString();
}

void TemplateChooserController::folderOutlineSelect() {
    const QList<QTreeWidgetItem *> selected = outline_->selectedItems();
    const int row = selected.isEmpty() ? -1 : rowOf(outline_, selected.front());
    if (row != -1 && row != folderOutlineSelection_) {
        next_->setEnabled(false);
        const std::string folder = selectedFolderPath();
        if (!folder.empty()) {
            templates_.clear();
            compositionsInFolder(folder);
            table_->clearSelection();
        }
    }
    folderOutlineSelection_ = row;
}

void TemplateChooserController::compositionsInFolder(const std::string &folder) {
    ++listReads_;
    for (const fs::path &entry : listFolder(folder)) {
        if (entry.extension() != kTemplateExtension) continue;
        TemplateRecord record;
        record.compositionPath = entry.string();
        const std::string poster = record.compositionPath + "/QuickLook/Thumbnail.png";
        record.posterframePath = isFile(poster) ? poster : genericThumbnailPath();
        const std::string stem = entry.stem().string();
        for (const std::string &info :
             {record.compositionPath + "/info.txt", record.compositionPath + "/" + stem + "/info.txt"}) {
            if (const std::optional<std::string> text = isFile(info) ? zuv::readFileBytes(info) : std::nullopt) {
                record.description = "\n" + *text;
                break;
            }
        }
        templates_.push_back(std::move(record));
    }
    showTemplates();
}

void TemplateChooserController::showTemplates() {
    const QSignalBlocker blocker(table_);
    table_->setRowCount(int(templates_.size()));
    const QPixmap generic = genericPoster(kRowHeight - 10);
    for (size_t row = 0; row < templates_.size(); ++row) {
        const TemplateRecord &record = templates_[row];
        QPixmap poster(QString::fromStdString(record.posterframePath));
        auto *picture = new QTableWidgetItem;
        picture->setIcon(QIcon(poster.isNull() ? generic
                                               : poster.scaled(kRowHeight - 10, kRowHeight - 10, Qt::KeepAspectRatio,
                                                               Qt::SmoothTransformation)));
        table_->setItem(int(row), 0, picture);
        const std::string name = fs::path(record.compositionPath).stem().string();
        table_->setItem(int(row), 1, new QTableWidgetItem(QString::fromStdString(name + record.description)));
    }
    table_->clearSelection();
}

void TemplateChooserController::templateTableSelect() {
    const int row = table_->currentRow();
    if (table_->selectedItems().isEmpty() || row < 0 || size_t(row) >= templates_.size()) return;
    const TemplateRecord &record = templates_[size_t(row)];
    if (record.compositionPath.empty()) return;
    selectedCompositionPath_ = record.compositionPath;
    description_->setPlainText(QString::fromStdString(record.description));
    next_->setEnabled(true);
}

void TemplateChooserController::setImporter(std::function<void(const std::string &)> choose,
                                            std::function<void()> back) {
    importerChoose_ = std::move(choose);
    importerBack_ = std::move(back);
    cancel_->setText(tr("Back"));
    next_->setText(tr("Choose"));
}

void TemplateChooserController::doNextPage() {
    if (selectedCompositionPath_.empty() || !next_->isEnabled()) return;
    if (importerChoose_) return importerChoose_(selectedCompositionPath_);
    setWindowTitle(QString("Template Package - %1")
                       .arg(QString::fromStdString(fs::path(selectedCompositionPath_).stem().string())));
}

void TemplateChooserController::alert(const QString &message, const QString &informative, bool critical) {
    ZUVGK2Alert::alertWithMessageText(message, "Ok", QString(), QString(), informative, {}, critical ? 2 : 1)
        ->runModal();
}

void TemplateChooserController::addFolder() {
    const std::string folder = selectedFolderPath();
    if (folder.empty()) return;
    const std::string path = folder + "/Unnamed";
    if (::mkdir(path.c_str(), 0755) != 0) {
        ZUVCSLog("error creating folder");
        alert("Could not create Folder", QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    QTreeWidgetItem *parent = outline_->selectedItems().front();
    editingName_ = true;
    auto *item = new QTreeWidgetItem(QStringList("Unnamed"));
    item->setData(0, kPathRole, QString::fromStdString(path));
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    parent->insertChild(0, item);
    parent->setExpanded(true);
    editingName_ = false;
    outline_->setCurrentItem(item);
    outline_->editItem(item, 0);
}

void TemplateChooserController::removeFolder() {
    const std::string folder = selectedFolderPath();
    if (folder.empty()) return;
    if (folder == packagePath_) {
        alert("Template Package Path cannot be removed.",
              "Please deinstall the Template Package if you want to get rid of it...", true);
        return;
    }
    auto question = ZUVGK2Alert::alertWithMessageText("Delete Template Package Folder?", "Erase", "Cancel", QString(),
                                                      "All content will be deleted as well.", {}, 2);
    if (question->runModal() != 1) return;
    std::error_code error;
    fs::remove_all(folder, error);
    if (error) {
        ZUVCSLog("could not remove item. - error: %s", error.message().c_str());
        alert("Could not remove Folder", QString::fromStdString(error.message()), true);
        return;
    }
    readTemplatePackage();
    templates_.clear();
    showTemplates();
}

bool TemplateChooserController::shouldEditItem(const QTreeWidgetItem *item) const {
    return item && item->parent() != nullptr; // the root keeps its name
}

void TemplateChooserController::renameSelectedFolder(const std::string &name) {
    const QList<QTreeWidgetItem *> selected = outline_->selectedItems();
    if (selected.isEmpty() || name.empty()) return;
    QTreeWidgetItem *item = selected.front();
    if (!shouldEditItem(item)) {
        readTemplatePackage();
        return;
    }
    ZUVCSLog("chaging folder name to: %s", name.c_str());
    templates_.clear();
    showTemplates();
    const fs::path from = item->data(0, kPathRole).toString().toStdString();
    const fs::path to = from.parent_path() / name;
    // A name that is taken, or one that is no plain name, is refused (rename
    // would replace an empty folder of that name).
    const bool plain = name.find('/') == std::string::npos && name != "." && name != "..";
    std::error_code error;
    if (!plain || fs::exists(fs::symlink_status(to))) error = std::make_error_code(std::errc::file_exists);
    else fs::rename(from, to, error);
    if (error) {
        ZUVCSLog("error renaming folder. error: %s", error.message().c_str());
        alert("Could not rename Folder.", QString::fromStdString(error.message()));
    }
    readTemplatePackage();
}

std::string TemplateChooserController::chooseTargetPath(const std::string &name) {
    QFileDialog panel(this, tr("Choose Folder"));
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setNameFilter("*.jscomposition");
    panel.setDefaultSuffix("jscomposition");
    panel.selectFile(QString::fromStdString(name + kTemplateExtension));
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return {};
    return panel.selectedFiles().front().toStdString();
}

bool TemplateChooserController::doImport(const std::string &name, const std::vector<PortSetting> &settings) {
    if (selectedCompositionPath_.empty()) return false;
    const QString title = targets_->currentText();
    std::string target;
    bool ask = true;
    if (title == "Other...") {
        folderSelectForTarget_ = true;
        target = chooseTargetPath(name);
        if (target.empty()) return false;
        folderSelectForTarget_ = false;
        ask = false; // the panel has asked
    } else if (title == "Save to Template Package...") {
        // The copy is made when the target-folder sheet ends.
        targetNameTP_->setText(QString::fromStdString(name));
        pendingSettings_ = settings;
        folderSelectForTarget_ = true;
        targetOutline_->clearSelection();
        folderChooser_->open();
        return false;
    } else if (name.empty()) {
        ZUVCSLog("no targetname set?");
        alert("Could not import Template", "No Targetname.");
        return false;
    } else {
        target = title.toStdString() + "/" + name + kTemplateExtension;
    }
    ZUVCSLog("import template from Template Package as: %s", target.c_str());
    return doCopyTemplateAndAlterXML(selectedCompositionPath_, target, settings, ask);
}

bool TemplateChooserController::TPTargetPanelDidEnd(int returnCode) {
    folderChooser_->hide();
    const std::vector<PortSetting> settings = std::move(pendingSettings_);
    pendingSettings_.clear();
    const QList<QTreeWidgetItem *> selected = targetOutline_->selectedItems();
    if (returnCode != 1 || selected.isEmpty() || selectedCompositionPath_.empty()) return false;
    const std::string name = targetNameTP_->text().toStdString();
    // A name is one plain path component: the copy stays inside the chosen folder.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        ZUVCSLog("no targetname set?");
        alert("Could not import Template", "No Targetname.");
        return false;
    }
    const std::string description = description_->toPlainText().toStdString();
    const std::string target =
        selected.front()->data(0, kPathRole).toString().toStdString() + "/" + name + kTemplateExtension;
    if (!doCopyTemplateAndAlterXML(selectedCompositionPath_, target, settings, true)) {
        ZUVCSLog("error on copying template and altering config.xml");
        return false;
    }
    std::string error;
    if (!description.empty() && !zuv::replaceFileContents(target + "/info.txt", description, &error)) {
        ZUVCSLog("Could not write info.txt");
        alert("Could not update description text.", QString::fromStdString(error));
    }
    return true;
}

bool TemplateChooserController::doCopyTemplateAndAlterXML(const std::string &source, const std::string &target,
                                                          const std::vector<PortSetting> &settings, bool ask) {
    std::error_code error;
    if (fs::exists(fs::symlink_status(target))) {
        if (ask) {
            folderSelectForTarget_ = true;
            auto question = ZUVGK2Alert::alertWithMessageText("Target File exists", "Ok", "Cancel", QString(),
                                                              "Overwrite existing File?", {}, 2);
            if (question->runModal() != 1) return false;
        }
        fs::remove_all(target, error);
        if (error) {
            alert("Could not remove Composition", "Please make sure you have appropriate rights");
            folderSelectForTarget_ = false;
            return false;
        }
    }
    fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error) {
        ZUVCSLog("Could not copy template to targetpath. - error: %s", error.message().c_str());
        alert("Could not save Template to specified path.", QString::fromStdString(error.message()));
        return false;
    }

    // Pictures dropped from elsewhere go into the copy, which then names them by file name only.
    std::vector<PortSetting> written = settings;
    for (PortSetting &setting : written) {
        if (!setting.attribute || setting.attribute->type() != 0) continue;
        const std::optional<std::string> value = setting.attribute->stringValue();
        if (!value || value->empty() || (*value)[0] != '/' || !isFile(*value)) continue;
        const std::string name = fs::path(*value).filename().string();
        fs::copy_file(*value, target + "/" + name, fs::copy_options::overwrite_existing, error);
        if (error) {
            alert("Could not copy Resource.", QString::fromStdString(error.message()));
            continue;
        }
        ZUVProjectAttribute::Ptr copy = setting.attribute->copy();
        copy->setStringValue(name);
        setting.attribute = copy;
    }

    const std::string configPath = target + "/config.xml";
    const std::optional<std::string> config = zuv::readFileBytes(configPath);
    zuv::XMLNodePtr root = config ? zuv::parseXML(*config) : nullptr;
    if (!root) {
        alert("Could write config.xml", "Settings could not be applied.");
        return true;
    }
    std::vector<zuv::XMLNode *> pending{root.get()};
    while (!pending.empty()) { // every element in document order
        zuv::XMLNode *node = pending.back();
        pending.pop_back();
        if (node->name() == "input") {
            // A copy: adding "hidden" may move the element's attributes.
            const std::string *found = node->attribute("key");
            const std::optional<std::string> key = found ? std::optional<std::string>(*found) : std::nullopt;
            for (const PortSetting &setting : written) {
                if (!key || setting.key != *key || !setting.attribute) continue;
                if (const zuv::XMLNodePtr encoded = setting.attribute->encodeToXMLWithKey(setting.key, 0))
                    node->setStringValue(encoded->stringValue());
                if (!setting.visible) node->addAttribute("hidden", "1");
            }
        }
        const auto &children = node->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if ((*it)->isElement()) pending.push_back(it->get());
    }
    if (!zuv::replaceFileContents(configPath, zuv::XMLDocumentString(*root)))
        alert("Could write config.xml", "Settings could not be applied.");
    return true;
}
