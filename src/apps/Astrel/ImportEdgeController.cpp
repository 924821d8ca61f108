#include "apps/Astrel/ImportEdgeController.h"

#include "views/PlayoutPreviewView.h"
#include "shell/QTMovie2Sprite.h"
#include "apps/Astrel/TemplateChooserController.h"
#include "core/cs/ZUVCSLog.h"
#include "core/cs/ZUVCoreServices.h"
#include "apps/Astrel/ZUVDarkViewOpaque.h"
#include "platform/base/ZUVFileIO.h"
#include "guikit2/ZUVGK2Alert.h"
#include "model/ZUVProjectResource.h"
#include "platform/base/ZUVPropertyList.h"
#include "preview/ZUVScriptGraphic.h"
#include "platform/base/ZUVXMLDocument.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QShowEvent>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>

namespace fs = std::filesystem;
using zuv::Value;

namespace {

constexpr int kTopRole = Qt::UserRole + 1;
constexpr int kChildRole = Qt::UserRole + 2;
const char *const kOther = "Other...";

QString q(const std::string &text) { return QString::fromStdString(text); }

std::string text(const Value &entry, const char *key) {
    const Value *value = entry.find(key);
    return value ? importedge::valueText(*value) : std::string();
}
bool flag(const Value &entry, const char *key) {
    const Value *value = entry.find(key);
    return value && value->toBool();
}

bool exists(const std::string &path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}
bool isFolder(const std::string &path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// The value typed into the tree, as the port's type holds it.
Value typedValue(const std::string &type, const QString &typed) {
    bool ok = false;
    if (type == "int" || type == "index") {
        const qlonglong n = typed.toLongLong(&ok);
        return ok ? Value(int64_t(n)) : Value(0);
    }
    if (type == "double") {
        const double d = typed.toDouble(&ok);
        return ok ? Value(d) : Value(0.0);
    }
    if (type == "bool") return Value(importedge::booleanText(typed.toStdString()));
    return Value(typed.toStdString());
}

} // namespace

ImportEdgeController::ImportEdgeController(std::string packagePath, ZUVPlugInEngine *engine, QWidget *parent)
    : QWidget(parent, Qt::Window), packagePath_(std::move(packagePath)), engine_(engine) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(tr("Import Animation"));
    buildWindow();
    resetUI();
}

ImportEdgeController::~ImportEdgeController() {
    graphic_.reset();
    std::error_code ec;
    if (!tmpProjectPath_.empty()) fs::remove_all(tmpProjectPath_, ec);
}

void ImportEdgeController::buildWindow() {
    resize(980, 640);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    importerView_ = new QWidget(this);
    outer->addWidget(importerView_);
    auto *grid = new QGridLayout(importerView_);

    openProjectBtn_ = new QPushButton(tr("Open Project..."));
    openTemplateChooserButton_ = new QPushButton(tr("Templates..."));
    edgeProjectPath_ = new QLineEdit;
    edgeProjectPath_->setPlaceholderText(tr("Graphic name"));
    importTargetRepositoryPopup_ = new QComboBox;
    auto *top = new QHBoxLayout;
    top->addWidget(openProjectBtn_);
    top->addWidget(openTemplateChooserButton_);
    top->addWidget(new QLabel(tr("Name:")));
    top->addWidget(edgeProjectPath_, 1);
    top->addWidget(new QLabel(tr("Target:")));
    top->addWidget(importTargetRepositoryPopup_, 1);
    grid->addLayout(top, 0, 0, 1, 2);

    previewView_ = new PlayoutPreviewView;
    if (engine_) previewView_->setScriptPlugInEngine(engine_);
    previewView_->setMinimumSize(400, 225);
    grid->addWidget(previewView_, 1, 0);

    inputPortOutline_ = new QTreeWidget;
    inputPortOutline_->setHeaderLabels({tr("Input Port"), tr("Value"), tr("Type"), tr("Hidden")});
    inputPortOutline_->header()->setSectionResizeMode(QHeaderView::Stretch);
    addInputPortButton_ = new QPushButton("+");
    removeInputPortButton_ = new QPushButton("-");
    auto *ports = new QVBoxLayout;
    ports->addWidget(inputPortOutline_);
    auto *portButtons = new QHBoxLayout;
    portButtons->addWidget(addInputPortButton_);
    portButtons->addWidget(removeInputPortButton_);
    portButtons->addStretch();
    ports->addLayout(portButtons);
    grid->addLayout(ports, 1, 1);

    movieTable_ = new QTableWidget(0, 6);
    movieTable_->setHorizontalHeaderLabels({tr("Object"), tr("Movie"), tr("Linked File"), tr("Sprite"), "", ""});
    movieTable_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    movieTable_->horizontalHeader()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    movieTable_->horizontalHeader()->setSectionResizeMode(4, QHeaderView::ResizeToContents);
    movieTable_->horizontalHeader()->setSectionResizeMode(5, QHeaderView::ResizeToContents);
    movieTable_->setSelectionMode(QAbstractItemView::NoSelection);
    movieTable_->verticalHeader()->hide();
    grid->addWidget(movieTable_, 2, 0);

    filesTable_ = new QTableWidget(0, 1);
    filesTable_->setHorizontalHeaderLabels({tr("Resources")});
    filesTable_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    filesTable_->verticalHeader()->hide();
    filesTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    addResourceBtn_ = new QPushButton("+");
    removeResourceBtn_ = new QPushButton("-");
    interfacePath_ = new QLineEdit;
    interfacePath_->setReadOnly(true);
    interfacePath_->setPlaceholderText(tr("Custom interface"));
    addInterfaceBtn_ = new QPushButton(tr("Choose..."));
    removeInterfaceBtn_ = new QPushButton(tr("Remove"));
    alsoUseAsControllerCheckbox_ = new QCheckBox;
    alsoUseAsControllerLabel_ = new QLabel(tr("Also use animation as controller"));
    showDescriptionWindowButton_ = new QPushButton(tr("Description..."));
    auto *side = new QVBoxLayout;
    side->addWidget(filesTable_);
    auto *fileButtons = new QHBoxLayout;
    fileButtons->addWidget(addResourceBtn_);
    fileButtons->addWidget(removeResourceBtn_);
    fileButtons->addStretch();
    side->addLayout(fileButtons);
    auto *interfaceRow = new QHBoxLayout;
    interfaceRow->addWidget(interfacePath_, 1);
    interfaceRow->addWidget(addInterfaceBtn_);
    interfaceRow->addWidget(removeInterfaceBtn_);
    side->addLayout(interfaceRow);
    auto *controllerRow = new QHBoxLayout;
    controllerRow->addWidget(alsoUseAsControllerCheckbox_);
    controllerRow->addWidget(alsoUseAsControllerLabel_, 1);
    controllerRow->addWidget(showDescriptionWindowButton_);
    side->addLayout(controllerRow);
    grid->addLayout(side, 2, 1);

    importProgress_ = new QProgressBar;
    importProgress_->setRange(0, 0);
    importProgress_->setMaximumWidth(120);
    cancelBtn_ = new QPushButton(tr("Cancel"));
    importBtn_ = new QPushButton(tr("Import"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(importProgress_);
    bottom->addStretch();
    bottom->addWidget(cancelBtn_);
    bottom->addWidget(importBtn_);
    grid->addLayout(bottom, 3, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 3);
    grid->setRowStretch(2, 2);

    // The add-port overlay: above everything, taking every click.
    addInputPortView_ = new ZUVDarkViewOpaque(this);
    addInputPortView_->setGeometry(340, 220, 300, 120);
    auto *overlay = new QGridLayout(addInputPortView_);
    addInputPortName_ = new QLineEdit;
    addInputPortType_ = new QComboBox;
    for (const std::string &type : importedge::addablePortTypes()) addInputPortType_->addItem(q(type));
    auto *ok = new QPushButton(tr("OK"));
    auto *cancelPort = new QPushButton(tr("Cancel"));
    overlay->addWidget(new QLabel(tr("Name:")), 0, 0);
    overlay->addWidget(addInputPortName_, 0, 1, 1, 2);
    overlay->addWidget(new QLabel(tr("Type:")), 1, 0);
    overlay->addWidget(addInputPortType_, 1, 1, 1, 2);
    overlay->addWidget(cancelPort, 2, 1);
    overlay->addWidget(ok, 2, 2);
    addInputPortView_->hide();

    descriptionWindow_ = new QDialog(this);
    descriptionWindow_->setWindowTitle(tr("Description"));
    auto *descriptionLayout = new QVBoxLayout(descriptionWindow_);
    descriptionTextView_ = new QTextEdit;
    descriptionLayout->addWidget(descriptionTextView_);
    auto *descriptionButtons = new QHBoxLayout;
    auto *descriptionCancelBtn = new QPushButton(tr("Cancel"));
    auto *descriptionOKBtn = new QPushButton(tr("OK"));
    descriptionButtons->addStretch();
    descriptionButtons->addWidget(descriptionCancelBtn);
    descriptionButtons->addWidget(descriptionOKBtn);
    descriptionLayout->addLayout(descriptionButtons);

    connect(openProjectBtn_, &QPushButton::clicked, this, [this] { openProject(); });
    connect(openTemplateChooserButton_, &QPushButton::clicked, this, [this] { openTemplateChooser(); });
    connect(addInputPortButton_, &QPushButton::clicked, this, [this] { addInputPort(); });
    connect(removeInputPortButton_, &QPushButton::clicked, this, [this] { removeInputPort(); });
    connect(ok, &QPushButton::clicked, this, [this] { addInputPortOK(); });
    connect(cancelPort, &QPushButton::clicked, this, [this] { addInputPortCancel(); });
    connect(inputPortOutline_, &QTreeWidget::itemSelectionChanged, this,
            [this] { removeInputPortButton_->setEnabled(!inputPortOutline_->selectedItems().isEmpty()); });
    connect(inputPortOutline_, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem *item, int column) { treeItemChanged(item, column); });
    connect(addResourceBtn_, &QPushButton::clicked, this, [this] { addResource(); });
    connect(removeResourceBtn_, &QPushButton::clicked, this, [this] { removeResource(); });
    connect(filesTable_, &QTableWidget::itemSelectionChanged, this,
            [this] { removeResourceBtn_->setEnabled(!filesTable_->selectedItems().isEmpty()); });
    connect(addInterfaceBtn_, &QPushButton::clicked, this, [this] { openInterface(); });
    connect(removeInterfaceBtn_, &QPushButton::clicked, this, [this] { removeInterface(); });
    connect(alsoUseAsControllerCheckbox_, &QCheckBox::toggled, this, [this] { alsoUseAsControllerToggle(); });
    connect(showDescriptionWindowButton_, &QPushButton::clicked, this, [this] { showDescriptionWindow(); });
    connect(descriptionOKBtn, &QPushButton::clicked, this, [this] { descriptionOK(); });
    connect(descriptionCancelBtn, &QPushButton::clicked, this, [this] { descriptionCancel(); });
    connect(movieTable_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (filling_ || item->column() != 3 || item->row() >= int(movies_.size())) return;
        movies_[size_t(item->row())]["convertToSprite"] = item->checkState() == Qt::Checked;
    });
    connect(cancelBtn_, &QPushButton::clicked, this, [this] { cancel(); });
    connect(importBtn_, &QPushButton::clicked, this, [this] { import(); });
}

// ---- the window's life -------------------------------------------------------------------------

void ImportEdgeController::windowDidBecomeKey() {
    std::vector<std::string> titles = ZUVProjectResource::graphicRepositories();
    titles.push_back(kOther);
    for (const std::string &title : titles)
        if (importTargetRepositoryPopup_->findText(q(title)) < 0) importTargetRepositoryPopup_->addItem(q(title));
    if (!importerViewRectOriginal_.isNull()) setGeometry(importerViewRectOriginal_);
}

void ImportEdgeController::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (importerViewRectOriginal_.isNull()) importerViewRectOriginal_ = geometry();
}

void ImportEdgeController::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) windowDidBecomeKey();
}

void ImportEdgeController::closeEvent(QCloseEvent *event) {
    resetUI();
    if (templateChooser_) templateChooser_->windowWillClose();
    QWidget::closeEvent(event);
}

void ImportEdgeController::cancel() { close(); }

void ImportEdgeController::alert(const QString &message, const QString &informative) {
    ZUVGK2Alert::alertWithMessageText(message, "Ok", QString(), QString(), informative, {}, 1)
        ->runSheetModalForWindow(this);
}

std::string ImportEdgeController::chooseOpenPath(const QString &title, const QString &prompt, bool folders,
                                                 bool files) {
    QFileDialog dialog(this, title);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    dialog.setFileMode(folders && !files ? QFileDialog::Directory : QFileDialog::ExistingFile);
    if (folders && !files) dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front().toStdString();
}

std::string ImportEdgeController::chooseSavePath(const std::string &name) {
    QFileDialog dialog(this, tr("Choose Folder"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter("*.jscomposition");
    dialog.setDefaultSuffix("jscomposition");
    dialog.selectFile(q(name));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front().toStdString();
}

bool ImportEdgeController::askLinkMovies() {
    QMessageBox box(QMessageBox::Warning, tr("Link Movies?"), tr("Automatically link another movies?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    return box.exec() == QMessageBox::Yes;
}

// ---- opening -----------------------------------------------------------------------------------

void ImportEdgeController::openProject() {
    const std::string path = chooseOpenPath(tr("Choose Edge Project"), tr("Open"), true, false);
    if (!path.empty()) openPath(path);
}

void ImportEdgeController::createGraphic() {
    graphic_ = std::make_unique<ZUVScriptGraphic>(tmpProjectPath_, nullptr, engine_ ? engine_ : &g_plugin_engine);
}

bool ImportEdgeController::openPath(const std::string &chosen) {
    std::string path = chosen;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (fs::path(path).extension() == ".jscomposition") {
        loadJSComposition(path, nullptr);
        return !tmpProjectPath_.empty();
    }
    const std::string project = fs::path(path).stem().string();
    const std::string working = QDir::tempPath().toStdString() + "/" + project + ".jscomposition";
    const std::optional<std::string> animation = importedge::animationName(path);
    if (!animation) {
        ZUVCSLog("Error: Did not find an edge project");
        alert("Could not find Edge Animate Project File",
              "It seems that this folder does not contain a valid Edge Project.\nPlease make sure, that the Fodler "
              "is named the same as the Project.");
        return false;
    }
    std::error_code ec;
    fs::remove_all(working, ec);
    if (fs::create_directories(working, ec); ec) {
        ZUVCSLog("Could not create temporary folder for composition: %s", ec.message().c_str());
        alert("Could not create Folder for importing", q(ec.message()));
        return false;
    }
    if (fs::create_directory_symlink(path, working + "/" + project, ec); ec) {
        ZUVCSLog("Could not copy project to Folder: %s", ec.message().c_str());
        alert("Could create Link to Edge Animate Project", q(ec.message()));
        return false;
    }
    QFile resource(":/importedge/composition.js");
    resource.open(QIODevice::ReadOnly);
    const std::string script =
        importedge::compositionScript(resource.readAll().toStdString(), project, *animation);
    zuv::replaceFileContents(working + "/composition.js", script);

    tmpProjectPath_.clear(); // the previous working folder stays
    resetUI();
    graphic_.reset();
    sourceFolder_ = path;
    projectName_ = project;
    tmpProjectPath_ = working;
    createGraphic();

    const std::optional<Value> config = importedge::readEdgeConfig(path + "/" + importedge::kConfigFileName);
    if (config) readProjectConfig(path);

    const std::optional<std::string> xml = graphic_->parseConfigXML();
    if (!xml) {
        ZUVCSLog("did not get config from composition. abort import");
        alert("Could not open Edge Project",
              q("Error:\n" + graphic_->errorDescription() + "\n\nAborting Import."));
        resetUI();
        graphic_.reset();
        return false;
    }
    std::string error;
    configXMLDoc_ = zuv::parseXML(*xml, &error);
    if (!configXMLDoc_) ZUVCSLog("could not create XML-Document");
    else setTreeViewWithXMLDoc(*configXMLDoc_, config ? &*config : nullptr);

    if (const std::optional<std::string> poster = graphic_->getPosterImagePath()) {
        if (fs::create_directory(working + "/QuickLook", ec); ec) {
            ZUVCSLog("Could not create Quicklook path in template Folder - error: %s", ec.message().c_str());
            alert("Could not create Quicklook Folder", q(ec.message()));
        } else if (fs::create_symlink("../" + project + "/" + *poster, working + "/QuickLook/Thumbnail.png", ec);
                   ec) {
            ZUVCSLog("Could not create symbolic link to posterframe - error: %s", ec.message().c_str());
            alert("Could not create Link to Posterframe", q(ec.message()));
        }
    }
    if (const std::optional<std::string> list = graphic_->getMovieList())
        setMovieTableView(*list, config ? &*config : nullptr);
    if (graphic_->getCanBeAlsoController()) {
        alsoUseAsControllerCheckbox_->show();
        alsoUseAsControllerLabel_->show();
    }
    previewView_->setPath(working);
    previewView_->setPreviewSpeed(1); // the preview plays the graphic while it is edited
    showDescriptionWindowButton_->show();
    addInterfaceBtn_->setEnabled(true);
    addInputPortButton_->setEnabled(true);
    addResourceBtn_->setEnabled(true);
    edgeProjectPath_->setText(q(project));
    return true;
}

void ImportEdgeController::readProjectConfig(const std::string &folder) {
    const std::optional<Value> config = importedge::readEdgeConfig(folder + "/" + importedge::kConfigFileName);
    if (!config) return;
    if (const Value *list = config->find("resources"); list && list->isArray())
        for (const Value &resource : *list->array())
            if (resource.isString() && exists(*resource.string())) resources_.push_back(*resource.string());
    refreshFiles();
    if (const Value *folderPath = config->find("interface");
        folderPath && folderPath->isString() && !folderPath->string()->empty() && exists(*folderPath->string())) {
        interfaceFolder_ = *folderPath->string();
        interfacePath_->setText(q(interfaceFolder_));
        removeInterfaceBtn_->show();
    }
    if (const Value *description = config->find("description"); description && description->isString())
        descriptionText_ = *description->string();
}

void ImportEdgeController::loadJSComposition(const std::string &path,
                                             const std::vector<importedge::PortAttribute> *inputPorts) {
    if (path.empty()) return;
    ZUVCSLog("loadJSComposition: %s", path.c_str());
    resetUI();
    graphic_.reset();
    const std::string project = fs::path(path).stem().string();
    const std::string working = QDir::tempPath().toStdString() + "/" + project + ".jscomposition";
    std::error_code ec;
    fs::remove_all(working, ec);
    fs::create_directories(working, ec);
    projectName_ = project;
    sourceFolder_ = path + "/" + project;
    tmpProjectPath_ = working;
    fs::create_directory_symlink(sourceFolder_, working + "/" + project, ec);
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename() == project) continue;
        std::string error;
        if (!importedge::copyItem(it->path().string(), working + "/" + it->path().filename().string(), &error)) {
            ZUVCSLog("error copying jscomposition. - error: %s", error.c_str());
            alert("Could not copy Template to temporary Folder.", q(error));
        }
    }
    createGraphic();

    if (const std::optional<Value> config =
            importedge::readEdgeConfig(working + "/" + importedge::kConfigFileName)) {
        const Value *stored = config->find("interface");
        const std::string storedPath = stored && stored->isString() ? *stored->string() : std::string();
        const std::string last = fs::path(storedPath).filename().string();
        if (!storedPath.empty() && !last.empty() && isFolder(working + "/" + last))
            interfaceFolder_ = last;
        else if (!storedPath.empty() && isFolder(storedPath))
            interfaceFolder_ = storedPath;
        else
            ZUVCSLog("Interface path stored in ZUVEdgeConfig, but it does not exist in template or original file "
                     "location");
    }
    if (interfaceFolder_.empty())
        for (fs::directory_iterator it(working, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".zuvInterface") {
                interfaceFolder_ = it->path().filename().string();
                break;
            }
    interfacePath_->setText(q(interfaceFolder_));
    if (!interfaceFolder_.empty()) removeInterfaceBtn_->show();

    (void)graphic_->parseConfigXML();
    if (const std::optional<std::string> xml = zuv::readFileBytes(working + "/config.xml"))
        configXMLDoc_ = zuv::parseXML(*xml);
    if (inputPorts && !inputPorts->empty())
        setTreeViewWithInputPorts(*inputPorts);
    else if (configXMLDoc_)
        setTreeViewWithXMLDoc(*configXMLDoc_, nullptr);
    else
        ZUVCSLog("Could not get any config description");
    if (const std::optional<std::string> list = graphic_->getMovieList()) setMovieTableView(*list, nullptr);
    addInterfaceBtn_->setEnabled(true);
    addInputPortButton_->setEnabled(true);
    addResourceBtn_->setEnabled(true);
    showDescriptionWindowButton_->show();
    edgeProjectPath_->setText(q(project));
    previewView_->setPath(working);
    previewView_->setPreviewSpeed(1);
}

void ImportEdgeController::openTemplateChooser() {
    if (!templateChooser_) {
        templateChooser_ = new TemplateChooserController(packagePath_, this);
        templateChooser_->setWindowFlags(Qt::Widget);
        templateChooser_->setScriptPlugInEngine(engine_);
        templateChooser_->setImporter([this](const std::string &path) { loadTemplateFromChooser(path); },
                                      [this] {
                                          templateChooser_->hide();
                                          importerView_->show();
                                      });
        layout()->addWidget(templateChooser_);
    }
    importerView_->hide();
    templateChooser_->show();
    templateChooser_->windowDidBecomeKey();
    movieTable_->setEnabled(false);
}

void ImportEdgeController::loadTemplateFromChooser(const std::string &path) {
    loadJSComposition(path, nullptr);
    if (templateChooser_) templateChooser_->hide();
    importerView_->show();
    previewView_->show();
    movieTable_->setEnabled(true);
    movieTable_->show();
}

void ImportEdgeController::resetUI() {
    std::error_code ec;
    if (!tmpProjectPath_.empty()) fs::remove_all(tmpProjectPath_, ec);
    tmpProjectPath_.clear();
    projectName_.clear();
    sourceFolder_.clear();
    interfaceFolder_.clear();
    configXMLDoc_.reset();
    descriptionText_.clear();
    ports_.clear();
    movies_.clear();
    resources_.clear();
    refreshTree();
    refreshMovies();
    refreshFiles();
    edgeProjectPath_->clear();
    interfacePath_->clear();
    importProgress_->hide();
    addInterfaceBtn_->show();
    addInterfaceBtn_->setEnabled(false);
    interfacePath_->setEnabled(true);
    interfacePath_->show();
    removeInterfaceBtn_->hide();
    addResourceBtn_->setEnabled(false);
    removeResourceBtn_->setEnabled(false);
    addInputPortButton_->setEnabled(false);
    removeInputPortButton_->setEnabled(false);
    previewView_->setNode(nullptr);
    previewView_->show();
    alsoUseAsControllerCheckbox_->setChecked(false);
    alsoUseAsControllerCheckbox_->hide();
    alsoUseAsControllerLabel_->hide();
    if (templateChooser_) templateChooser_->hide();
    importerView_->show();
    descriptionTextView_->clear();
    showDescriptionWindowButton_->hide();
    descriptionWindow_->hide();
}

// ---- input ports -------------------------------------------------------------------------------

void ImportEdgeController::setTreeViewWithXMLDoc(const zuv::XMLNode &document, const Value *config) {
    const std::vector<Value> items = importedge::inputPortsFromXML(document, config);
    ports_.insert(ports_.end(), items.begin(), items.end());
    refreshTree();
}

void ImportEdgeController::setTreeViewWithInputPorts(const std::vector<importedge::PortAttribute> &attributes) {
    const std::vector<Value> items = importedge::inputPortsFromAttributes(attributes);
    ports_.insert(ports_.end(), items.begin(), items.end());
    refreshTree();
}

void ImportEdgeController::refreshTree() {
    filling_ = true;
    inputPortOutline_->clear();
    auto fill = [](QTreeWidgetItem *item, const Value &entry, int top, int child) {
        item->setText(0, q(text(entry, "objectName")));
        item->setData(0, kTopRole, top);
        item->setData(0, kChildRole, child);
        if (!entry.find("key")) return; // a category group
        item->setText(1, q(text(entry, "inputPortValue")));
        item->setText(2, q(text(entry, "type")));
        item->setCheckState(3, flag(entry, "inputPortHidden") ? Qt::Checked : Qt::Unchecked);
        if (!entry.find("editable") || flag(entry, "editable")) item->setFlags(item->flags() | Qt::ItemIsEditable);
    };
    for (size_t i = 0; i < ports_.size(); ++i) {
        auto *item = new QTreeWidgetItem(inputPortOutline_);
        fill(item, ports_[i], int(i), -1);
        if (const Value *list = ports_[i].find("children"); list && list->isArray())
            for (size_t c = 0; c < list->array()->size(); ++c)
                fill(new QTreeWidgetItem(item), (*list->array())[c], int(i), int(c));
    }
    inputPortOutline_->expandAll();
    filling_ = false;
}

Value *ImportEdgeController::entryOfItem(const QTreeWidgetItem *item) {
    if (!item) return nullptr;
    const int top = item->data(0, kTopRole).toInt(), child = item->data(0, kChildRole).toInt();
    if (top < 0 || size_t(top) >= ports_.size()) return nullptr;
    Value &entry = ports_[size_t(top)];
    if (child < 0) return &entry;
    Value::Array *list = entry["children"].array();
    return list && size_t(child) < list->size() ? &(*list)[size_t(child)] : nullptr;
}

void ImportEdgeController::treeItemChanged(QTreeWidgetItem *item, int column) {
    if (filling_) return;
    Value *entry = entryOfItem(item);
    if (!entry || !entry->find("key")) return;
    if (column == 1) (*entry)["inputPortValue"] = typedValue(text(*entry, "type"), item->text(1));
    if (column == 3) (*entry)["inputPortHidden"] = item->checkState(3) == Qt::Checked;
}

void ImportEdgeController::addInputPort() {
    addInputPortName_->selectAll();
    addInputPortView_->raise();
    addInputPortView_->show();
    addInputPortName_->setFocus();
}

void ImportEdgeController::addInputPortCancel() {
    addInputPortView_->hide();
    addInputPortName_->clear();
    addInputPortType_->setCurrentIndex(0);
}

void ImportEdgeController::addInputPortOK() {
    const std::string name = addInputPortName_->text().toStdString();
    if (!name.empty()) {
        ports_.push_back(importedge::manualInputPortEntry(name, addInputPortType_->currentText().toStdString()));
        refreshTree();
    }
    addInputPortCancel();
    removeInputPortButton_->setEnabled(!inputPortOutline_->selectedItems().isEmpty());
}

void ImportEdgeController::removeNodesFromXML(const std::string &value, const std::string &attributeName) {
    if (!configXMLDoc_) return;
    std::vector<zuv::XMLNode *> pending{configXMLDoc_.get()};
    while (!pending.empty()) {
        zuv::XMLNode *node = pending.front();
        pending.erase(pending.begin());
        if (node->isElement() && node->name() == "input") {
            const std::string *attribute = node->attribute(attributeName);
            if (attribute && *attribute == value) {
                node->removeFromParent();
                return;
            }
        }
        std::vector<zuv::XMLNode *> children;
        for (const zuv::XMLNodePtr &child : node->children()) children.push_back(child.get());
        pending.insert(pending.begin(), children.begin(), children.end());
    }
}

void ImportEdgeController::removeNodesRecursive(const Value &entry) {
    if (const Value *key = entry.find("key"); key && key->isString()) removeNodesFromXML(*key->string(), "key");
    if (const Value *list = entry.find("children"); list && list->isArray())
        for (const Value &child : *list->array()) removeNodesRecursive(child);
}

void ImportEdgeController::removeInputPort() {
    const QList<QTreeWidgetItem *> selected = inputPortOutline_->selectedItems();
    if (selected.isEmpty()) return;
    const QTreeWidgetItem *item = selected.front();
    const Value *entry = entryOfItem(item);
    if (!entry) return;
    // Held while the document loses the entry's elements (the root keeps the pointer alive).
    const zuv::XMLNodePtr keep = configXMLDoc_;
    removeNodesRecursive(*entry);
    const int top = item->data(0, kTopRole).toInt(), child = item->data(0, kChildRole).toInt();
    if (child < 0)
        ports_.erase(ports_.begin() + top);
    else if (Value::Array *list = ports_[size_t(top)]["children"].array())
        list->erase(list->begin() + child);
    refreshTree();
    removeInputPortButton_->setEnabled(false);
}

// ---- movies --------------------------------------------------------------------------------------

void ImportEdgeController::setMovieTableView(const std::string &movieList, const Value *config) {
    const QTMovie2Sprite converter;
    movies_ = importedge::movieTable(movieList, tmpProjectPath_ + "/" + projectName_, config,
                                     [&](const std::string &path) { return converter.validateMovie(path); });
    refreshMovies();
}

void ImportEdgeController::refreshMovies() {
    filling_ = true;
    movieTable_->setRowCount(0);
    movieTable_->setRowCount(int(movies_.size()));
    for (size_t i = 0; i < movies_.size(); ++i) {
        const Value &movie = movies_[i];
        const int row = int(i);
        movieTable_->setItem(row, 0, new QTableWidgetItem(q(text(movie, "objectName"))));
        movieTable_->setItem(row, 1, new QTableWidgetItem(q(text(movie, "movieName"))));
        movieTable_->setItem(row, 2, new QTableWidgetItem(q(text(movie, "linkedMoviePath"))));
        auto *sprite = new QTableWidgetItem;
        sprite->setFlags(flag(movie, "bCanBeSprite") ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::NoItemFlags);
        sprite->setCheckState(flag(movie, "convertToSprite") ? Qt::Checked : Qt::Unchecked);
        movieTable_->setItem(row, 3, sprite);
        auto *link = new QPushButton(tr("Link..."));
        auto *unlinkButton = new QPushButton(tr("Unlink"));
        unlinkButton->setEnabled(flag(movie, "movieLinked"));
        connect(link, &QPushButton::clicked, this, [this, row] { openMovie(row); });
        connect(unlinkButton, &QPushButton::clicked, this, [this, row] { unlink(row); });
        movieTable_->setCellWidget(row, 4, link);
        movieTable_->setCellWidget(row, 5, unlinkButton);
    }
    movieTable_->clearSelection();
    filling_ = false;
}

bool ImportEdgeController::linkMovie(Value &entry, const std::string &path) {
    const bool sprite = QTMovie2Sprite().validateMovie(path);
    entry["linkedMoviePath"] = path;
    entry["movieLinked"] = true;
    entry["bCanBeSprite"] = sprite;
    entry["convertToSprite"] = sprite;
    return sprite;
}

void ImportEdgeController::openMovie(int row) {
    if (row < 0 || size_t(row) >= movies_.size()) return;
    const std::string path = chooseOpenPath(tr("Link Movie: %1").arg(q(text(movies_[size_t(row)], "movieName"))),
                                            tr("Link"), false, true);
    if (path.empty()) return;
    linkMovie(movies_[size_t(row)], path);
    std::optional<bool> linkOthers;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(path).parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        for (size_t i = 0; i < movies_.size(); ++i) {
            Value &other = movies_[i];
            if (int(i) == row || flag(other, "movieLinked") ||
                fs::path(text(other, "movieName")).filename().string() != file)
                continue;
            if (!linkOthers) linkOthers = askLinkMovies();
            if (!*linkOthers) break;
            linkMovie(other, it->path().string());
        }
        if (linkOthers && !*linkOthers) break;
    }
    refreshMovies();
}

void ImportEdgeController::unlink(int row) {
    if (row < 0 || size_t(row) >= movies_.size()) return;
    Value &entry = movies_[size_t(row)];
    entry["linkedMoviePath"] = "";
    entry["movieLinked"] = false;
    entry["bCanBeSprite"] = false;
    entry["convertToSprite"] = false;
    refreshMovies();
}

// ---- resources, interface, description ----------------------------------------------------------

void ImportEdgeController::refreshFiles() {
    filesTable_->setRowCount(int(resources_.size()));
    for (size_t i = 0; i < resources_.size(); ++i)
        filesTable_->setItem(int(i), 0, new QTableWidgetItem(q(resources_[i])));
    filesTable_->clearSelection();
}

void ImportEdgeController::addResource() {
    const std::string path = chooseOpenPath(tr("Append File/Folder"), tr("Append"), true, true);
    if (path.empty()) return;
    resources_.push_back(path);
    refreshFiles();
    removeResourceBtn_->setEnabled(false);
}

void ImportEdgeController::removeResource() {
    std::vector<int> rows;
    for (const QTableWidgetItem *item : filesTable_->selectedItems()) rows.push_back(item->row());
    std::sort(rows.rbegin(), rows.rend());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int row : rows)
        if (size_t(row) < resources_.size()) resources_.erase(resources_.begin() + row);
    refreshFiles();
    removeResourceBtn_->setEnabled(false);
}

void ImportEdgeController::openInterface() {
    const std::string path = chooseOpenPath(tr("Choose Custom Interface"), tr("Import"), true, false);
    if (path.empty()) return;
    interfaceFolder_ = path;
    interfacePath_->setText(q(path));
    removeInterfaceBtn_->show();
}

void ImportEdgeController::removeInterface() {
    std::error_code ec;
    if (!tmpProjectPath_.empty())
        for (fs::directory_iterator it(tmpProjectPath_, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".zuvInterface") {
                std::error_code removeError;
                fs::remove_all(it->path(), removeError);
                if (removeError) ZUVCSLog("Error removing Interface: %s", removeError.message().c_str());
            }
    interfacePath_->clear();
    interfaceFolder_.clear();
    removeInterfaceBtn_->hide();
}

void ImportEdgeController::alsoUseAsControllerToggle() {
    const bool on = alsoUseAsControllerCheckbox_->isChecked();
    addInterfaceBtn_->setEnabled(!on);
    interfacePath_->setEnabled(!on);
    removeInterfaceBtn_->setEnabled(!on);
}

void ImportEdgeController::showDescriptionWindow() {
    descriptionTextView_->setPlainText(q(descriptionText_));
    descriptionTextView_->setFocus();
    descriptionWindow_->show();
}

void ImportEdgeController::descriptionOK() {
    descriptionText_ = descriptionTextView_->toPlainText().toStdString();
    descriptionWindow_->hide();
}

void ImportEdgeController::descriptionCancel() { descriptionWindow_->hide(); }

// ---- import ------------------------------------------------------------------------------------

void ImportEdgeController::import() {
    if (tmpProjectPath_.empty()) return;
    std::string name = edgeProjectPath_->text().toStdString();
    ZUVCSLog("project targetname: %s", name.c_str());
    std::string targetFolder;
    if (importTargetRepositoryPopup_->currentText() == kOther) {
        const std::string chosen = chooseSavePath(name);
        if (chosen.empty()) return;
        targetFolder = fs::path(chosen).parent_path().string();
        name = fs::path(chosen).stem().string();
    } else {
        targetFolder = importTargetRepositoryPopup_->currentText().toStdString();
    }
    if (name.empty()) name = projectName_;
    if (name.empty()) {
        ZUVCSLog("projectTargetName is nil or empty. Canceling import.");
        alert("Error importing Graphic Template.", "No Projectname ist specified.");
        return;
    }

    const std::string W = tmpProjectPath_, P = projectName_, copy = W + "/" + P;
    ZUVCSLog("IMPORT: %s", P.c_str());
    importProgress_->show();
    std::error_code ec;
    if (fs::remove(copy, ec); ec) ZUVCSLog("error removing edge alias: %s", ec.message().c_str());
    std::string error;
    int code = 0;
    if (!importedge::copyItem(sourceFolder_, copy, &error, &code)) {
        ZUVCSLog("could not copy edge folder: %s", error.c_str());
        alert("Could not copy Edge Folder.", QString("Error Code: %1").arg(code));
        importProgress_->hide();
        // The link to the project comes back, so that the open project stays as it was.
        fs::remove_all(copy, ec);
        fs::create_directory_symlink(sourceFolder_, copy, ec);
        return;
    }
    if (fs::create_symlink(P + "/" + P + ".an", W + "/composition.an", ec); ec)
        ZUVCSLog("could not create symbolic link to animation file: %s", ec.message().c_str());

    // Movies: converted to sprite sheets or copied; every linked one is listed.
    Value::Array movieList;
    Value sprites = Value::Dictionary{};
    const QTMovie2Sprite converter;
    for (const Value &movie : movies_) {
        if (!flag(movie, "movieLinked")) continue;
        const Value *linked = movie.find("linkedMoviePath"), *objectName = movie.find("objectName"),
                    *convert = movie.find("convertToSprite");
        if (linked && objectName && convert) {
            const std::string linkedPath = importedge::valueText(*linked);
            bool converted = false;
            if (convert->toBool()) {
                const std::string file = fs::is_regular_file(linkedPath, ec) ? linkedPath : copy + "/" + linkedPath;
                if (converter.convertMovie(file, W)) {
                    Value sprite;
                    sprite["objectName"] = *objectName;
                    sprite["spriteName"] = fs::path(linkedPath).filename().string();
                    sprites[importedge::valueText(*objectName)] = sprite;
                    converted = true;
                } else {
                    ZUVCSLog("Could not convert to sprite: %s", linkedPath.c_str());
                }
            }
            if (!converted && fs::is_regular_file(linkedPath, ec)) {
                const std::string fileName = fs::path(linkedPath).filename().string();
                if (!importedge::copyItem(linkedPath, W + "/" + fileName, &error)) {
                    ZUVCSLog("error copying %s - error: %s", linkedPath.c_str(), error.c_str());
                    alert("Error Copying Movie.", q(fileName));
                }
            }
        }
        movieList.push_back(movie);
    }
    if (sprites.size()) {
        const std::optional<std::string> json = graphic_ ? graphic_->getDictionaryAsJSON(sprites) : std::nullopt;
        if (json) {
            const std::optional<std::string> script = importedge::spriteScript(*json);
            if (!script || !zuv::replaceFileContents(W + "/ZUVSprites.js", *script)) {
                ZUVCSLog("Could not write ZUVSprites.js");
                alert("Error writing sprites File.", QString());
            }
        }
    }

    Value::Array resourceList;
    for (const std::string &resource : resources_) {
        resourceList.push_back(resource);
        const std::string itemName = fs::path(resource).filename().string();
        if (!importedge::copyItem(resource, W + "/" + itemName, &error)) {
            ZUVCSLog("error copying %s - error: ", resource.c_str());
            alert("Error copying File.", QString("Could not copy file: %1").arg(q(itemName)));
        }
    }

    const bool alsoController = alsoUseAsControllerCheckbox_->isChecked();
    if (alsoController) {
        if (fs::create_symlink(P, W + "/" + P + ".zuvInterface", ec); ec)
            ZUVCSLog("error on creating symbolic link for zuvInterface: %s", ec.message().c_str());
        if (fs::create_symlink(P + ".html", copy + "/index.html", ec); ec)
            ZUVCSLog("error on creating symlink for index.html: %s", ec.message().c_str());
    } else if (!interfaceFolder_.empty()) {
        if (!isFolder(interfaceFolder_)) interfaceFolder_ = W + "/" + interfaceFolder_;
        if (isFolder(interfaceFolder_)) {
            if (!importedge::copyItem(interfaceFolder_, W + "/customInterface.zuvInterface", &error)) {
                ZUVCSLog("error copying interface: %s", error.c_str());
                alert("Error copying Custom Interface.",
                      QString("Could not copy file: %1").arg(q(fs::path(interfaceFolder_).filename().string())));
            }
        } else {
            ZUVCSLog("interface folder does not exist, or is not a folder: %s", interfaceFolder_.c_str());
            alert("No valid interface.", "Either file does not exist, or file is not a folder.");
        }
    }

    if (configXMLDoc_) {
        importedge::applyInputPorts(*configXMLDoc_, ports_, alsoController, !interfaceFolder_.empty());
        if (!zuv::replaceFileContents(W + "/config.xml", importedge::prettyXMLDocument(*configXMLDoc_), &error)) {
            ZUVCSLog("Could not write config.xml - error: %s", error.c_str());
            alert("Error writing config.xml.", q(error));
        }
    }
    if (!descriptionText_.empty() && !zuv::replaceFileContents(W + "/info.txt", descriptionText_, &error)) {
        ZUVCSLog("Could not write description File - error: %s", error.c_str());
        alert("Could not write description file.", q(error));
    }

    const Value config = importedge::edgeConfig(movieList, resourceList, interfaceFolder_, ports_, descriptionText_);
    if (!zuv::writePropertyListFile(copy + "/" + importedge::kConfigFileName, config))
        ZUVCSLog("Error writing .ZUVEdgeConfig.plist to template folder");
    if (sourceFolder_.find("Template Package") == std::string::npos &&
        !zuv::writePropertyListFile(sourceFolder_ + "/" + importedge::kConfigFileName, config))
        ZUVCSLog("Error writing .ZUVEdgeConfig.plist to edge folder");

    const std::string target = targetFolder + "/" + name + ".jscomposition";
    graphic_.reset(); // the script no longer runs from the folder that moves
    const importedge::MoveResult moved = importedge::moveIntoPlace(W, target);
    if (moved.asideFailed) {
        ZUVCSLog("Error removing target path for Graphic: %s - error: %s", target.c_str(), moved.asideError.c_str());
        alert("Could not remove existing Template.", q(moved.asideError));
    }
    if (!moved.moved) {
        ZUVCSLog("error moving project into place. error: %s", moved.moveError.c_str());
        alert("Could not move Temaplte into place.", q(moved.moveError));
    }
    importProgress_->hide();
    resetUI();
    close();
}
