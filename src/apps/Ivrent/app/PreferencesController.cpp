#include "PreferencesController.h"

#include "AppDelegate.h"
#include "VideoResolution.h"
#include "ZUVGK2Containers.h"
#include "ZUVUserDefaults.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>

using zuv::Value;

namespace {
constexpr const char *kLastPanelKey = "LAST_PREFERENCE_PANEL_IDENTIFIER_NAME";
} // namespace

const std::vector<std::string> &PreferencesController::identifiers() {
    static const std::vector<std::string> list{"General", "Library"};
    return list;
}

PreferencesController::PreferencesController(zuv::UserDefaults &defaults, QMenu *newDocSubmenu)
    : QWidget(nullptr, Qt::Window), defaults_(defaults), newDocSubmenu_(newDocSubmenu) {
    setObjectName("PreferencesFrame");
    auto *layout = new QVBoxLayout(this);
    toolbar_ = new ZUVGK2Toolbar("PreferencesToolbar", this);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar_->setMovable(false);
    auto *group = new QActionGroup(this);
    for (const std::string &identifier : identifiers()) {
        QAction *item = toolbar_->addAction(QString::fromStdString(identifier));
        item->setCheckable(true);
        item->setData(QString::fromStdString(identifier));
        group->addAction(item);
        connect(item, &QAction::triggered, this, [this, identifier] { showPanelForIdentifier(identifier); });
    }
    layout->addWidget(toolbar_);

    generalPreferences_ = new QWidget(this);
    auto *general = new QFormLayout(generalPreferences_);
    defaultMode_ = new QComboBox(generalPreferences_);
    defaultMode_->setObjectName("defaultDocumentMode");
    for (const char *mode : AppDelegate::kDocumentModes) defaultMode_->addItem(mode);
    defaultMode_->setCurrentText(QString::fromStdString(defaults_.string("defaultDocumentMode", "SD PAL")));
    connect(defaultMode_, &QComboBox::currentTextChanged, this,
            [this](const QString &mode) { defaults_.set("defaultDocumentMode", Value(mode.toStdString())); });
    general->addRow("Default document mode:", defaultMode_);

    libraryPreferences_ = new QWidget(this);
    auto *library = new QFormLayout(libraryPreferences_);
    for (const char *key : {"imagesLibraryPath", "movieLibraryPath", "componentsLibraryPath", "compositionsLibraryPath"})
        library->addRow(QString(key) + ":", new QLabel(QString::fromStdString(defaults_.string(key)), libraryPreferences_));
    layout->addWidget(generalPreferences_);
    layout->addWidget(libraryPreferences_);

    const std::string last = defaults_.string(kLastPanelKey);
    const auto &ids = identifiers();
    showPanelForIdentifier(std::find(ids.begin(), ids.end(), last) != ids.end() ? last : "General");
    registerNewDocumentMenu();
}

QWidget *PreferencesController::preferenceViewForIdentifier(const std::string &identifier) const {
    return identifier == "Library" ? libraryPreferences_ : generalPreferences_;
}

std::string PreferencesController::currentSelectedIdentifier() const {
    const std::string title = windowTitle().toStdString();
    const auto &ids = identifiers();
    return std::find(ids.begin(), ids.end(), title) != ids.end() ? title : "General";
}

void PreferencesController::showPanelForIdentifier(const std::string &identifier) {
    for (QAction *item : toolbar_->actions())
        if (item->data().toString().toStdString() == identifier) item->setChecked(true);
    QWidget *panel = preferenceViewForIdentifier(identifier);
    for (QWidget *view : {generalPreferences_, libraryPreferences_}) view->setVisible(view == panel);
    setWindowTitle(QString::fromStdString(identifier));
    defaults_.set(kLastPanelKey, Value(identifier));
}

void PreferencesController::registerNewDocumentMenu() {
    if (!newDocSubmenu_) return;
    const std::string mode =
        VideoResolution::videoResolutionForBroadcastMode(defaults_.string("defaultDocumentMode", "SD PAL"))->title();
    for (QAction *item : newDocSubmenu_->actions())
        item->setShortcut(item->text().toStdString() == mode ? QKeySequence(Qt::CTRL | Qt::Key_N) : QKeySequence());
}

void PreferencesController::setDefaultCompositionMovieFilename(const std::string &path) {
    if (path.empty())
        defaults_.remove("defaultCompositionMovieFilename");
    else
        defaults_.set("defaultCompositionMovieFilename", Value(path));
}

void PreferencesController::closeEvent(QCloseEvent *event) {
    registerNewDocumentMenu();
    QWidget::closeEvent(event);
}
