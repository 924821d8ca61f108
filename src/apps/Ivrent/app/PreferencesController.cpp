/*
 * Builds the two-panel preferences window and stores each choice in the user defaults as soon as
 * it is made, so there is no step that applies or discards changes. The constructor fills the
 * widgets from the defaults, connects them, and then shows the panel remembered from last time.
 * The window title doubles as the record of the current panel. The shortcut in the new-document
 * menu is brought up to date when the window is built and again when it closes, not on each change
 * of the mode.
 */
#include "apps/Ivrent/app/PreferencesController.h"

#include "apps/Ivrent/app/AppDelegate.h"
#include "apps/Ivrent/app/PackagePanels.h"
#include "apps/Ivrent/model/VideoResolution.h"
#include "platform/media/movie/ZUVCaptureDevice.h"
#include "guikit2/ZUVGK2Containers.h"
#include "platform/text/ZUVTextFonts.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

using zuv::Value;

namespace {
constexpr const char *kLastPanelKey = "LAST_PREFERENCE_PANEL_IDENTIFIER_NAME";
} // namespace

// Each identifier serves as toolbar label, action data, window title and stored value. Renaming
// one makes a remembered panel of the old name unknown, and the constructor then falls back to
// "General". The list is static, so references to it stay valid.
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
    // An action group is exclusive by default: checking one item unchecks the other, so
    // showPanelForIdentifier only has to check the right one.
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
    // The stored value is selected before the signal is connected, here and in the choosers below,
    // so filling a chooser does not write to the defaults.
    defaultMode_->setCurrentText(QString::fromStdString(defaults_.string("defaultDocumentMode", "SD PAL")));
    connect(defaultMode_, &QComboBox::currentTextChanged, this,
            [this](const QString &mode) { defaults_.set("defaultDocumentMode", Value(mode.toStdString())); });
    general->addRow("Default document mode:", defaultMode_);

    // The full-screen preview's display, offered when there is more than one.
    auto *display = new QComboBox(generalPreferences_);
    display->setObjectName("fullscreenPreviewDisplayName");
    for (const std::string &name : displays()) display->addItem(QString::fromStdString(name));
    display->setCurrentText(QString::fromStdString(defaults_.string("fullscreenPreviewDisplayName")));
    display->setEnabled(moreThanOneDisplay());
    connect(display, &QComboBox::currentTextChanged, this,
            [this](const QString &name) { defaults_.set("fullscreenPreviewDisplayName", Value(name.toStdString())); });
    general->addRow("Full screen preview on:", display);
    // The live video device, stored by its unique id.
    auto *video = new QComboBox(generalPreferences_);
    video->setObjectName("previewVideoDevice");
    for (const ZUVCaptureDevice::Ptr &device : ZUVCaptureDevice::allVideoDevices()) {
        // The description is what the user reads, the unique id is the item data that gets stored;
        // two devices with the same description stay distinct.
        video->addItem(QString::fromStdString(device->localizedDescription()), QString::fromStdString(device->uniqueID()));
        if (device->uniqueID() == defaults_.string("previewVideoDeviceID")) video->setCurrentIndex(video->count() - 1);
    }
    connect(video, &QComboBox::currentIndexChanged, this, [this, video](int index) {
        // A combo box reports index -1 when it has no current item; the stored device is then left
        // as it is.
        if (index >= 0) defaults_.set("previewVideoDeviceID", Value(video->itemData(index).toString().toStdString()));
    });
    general->addRow("Live video:", video);
    // The default font of text elements.
    auto *fontRow = new QWidget(generalPreferences_);
    auto *fontLayout = new QHBoxLayout(fontRow);
    fontLayout->setContentsMargins(0, 0, 0, 0);
    fontName_ = new QLabel(fontRow);
    fontLayout->addWidget(fontName_, 1);
    auto *chooseFont = new QPushButton("Select…", fontRow);
    connect(chooseFont, &QPushButton::clicked, this, [this] { setDefaultFontFromPanel(); });
    fontLayout->addWidget(chooseFont);
    general->addRow("Default font:", fontRow);

    libraryPreferences_ = new QWidget(this);
    auto *library = new QFormLayout(libraryPreferences_);
    const std::pair<const char *, const char *> folders[] = {{"Images:", "imagesLibraryPath"},
                                                             {"Movies:", "movieLibraryPath"},
                                                             {"Components:", "componentsLibraryPath"},
                                                             {"Compositions:", "compositionsLibraryPath"}};
    for (const auto &[title, key] : folders) {
        auto *row = new QWidget(libraryPreferences_);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto *path = new QLabel(QString::fromStdString(defaults_.string(key)), row);
        rowLayout->addWidget(path, 1);
        auto *choose = new QPushButton("Choose…", row);
        connect(choose, &QPushButton::clicked, this, [this, key = std::string(key)] { setPathForPreferenceKey(key); });
        rowLayout->addWidget(choose);
        library->addRow(title, row);
        // The label is kept with its key so that setPathForPreferenceKey can show a newly chosen
        // folder without rebuilding the row.
        folderLabels_.emplace_back(key, path);
    }
    layout->addWidget(generalPreferences_);
    layout->addWidget(libraryPreferences_);

    const std::string last = defaults_.string(kLastPanelKey);
    const auto &ids = identifiers();
    // The stored name is checked against the list, since it may be empty on a first run. Showing
    // the panel also stores its name again, so an unknown value is replaced by "General".
    showPanelForIdentifier(std::find(ids.begin(), ids.end(), last) != ids.end() ? last : "General");
    registerNewDocumentMenu();
    const QFont font = defaultFontForElements(defaults_);
    fontName_->setText(QString("%1 %2").arg(font.family()).arg(font.pointSize()));
}

// Cancelling, in the dialog or through chooseFolder, leaves both the stored path and the label
// untouched. The chosen path is stored first and then written to the label that carries the same
// key.
void PreferencesController::setPathForPreferenceKey(const std::string &key) {
    const std::string start = defaults_.string(key);
    std::optional<std::string> chosen;
    if (chooseFolder) {
        chosen = chooseFolder(start);
    } else {
        // The dialog gives an empty string when cancelled. startFolder climbs from a stored path
        // that no longer exists to the nearest folder that does.
        const QString folder = QFileDialog::getExistingDirectory(this, QString(), ivrent::startFolder(start),
                                                                 QFileDialog::ShowDirsOnly);
        if (!folder.isEmpty()) chosen = folder.toStdString();
    }
    if (!chosen) return;
    defaults_.set(key, Value(*chosen));
    for (const auto &[labelKey, label] : folderLabels_)
        if (labelKey == key) label->setText(QString::fromStdString(*chosen));
}

std::vector<std::string> PreferencesController::videoInputDevices() {
    std::vector<std::string> names;
    for (const ZUVCaptureDevice::Ptr &device : ZUVCaptureDevice::allVideoDevices())
        names.push_back(device->localizedDescription());
    return names;
}

std::vector<std::string> PreferencesController::displays() {
    std::vector<std::string> names;
    for (const QScreen *screen : QGuiApplication::screens()) names.push_back(AppDelegate::screenName(screen));
    return names;
}

bool PreferencesController::moreThanOneDisplay() { return QGuiApplication::screens().size() > 1; }

QFont PreferencesController::defaultFontForElements(const zuv::UserDefaults &defaults) {
    int64_t size = defaults.integer("defaultFontSize");
    if (size <= 0) size = 12;
    const std::string name = defaults.string("defaultFontName");
    std::optional<zuv::text::FontFace> face;
    // The name is looked up first and the face is fetched only when the search reports it found;
    // in every other case face stays empty and the system font is used below.
    if (!name.empty() && zuv::text::findPostScriptName(name) == zuv::text::FontSearch::Found)
        face = zuv::text::faceForName(name);
    QFont font = face ? QFont(QString::fromStdString(face->family)) : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(int(size));
    return font;
}

// The size is truncated, so 13.5 is stored as 13. A font whose size was set in pixels has a point
// size of -1; that is stored as it is and read back as 12 by defaultFontForElements.
void PreferencesController::setAsDefaultFontForElements(zuv::UserDefaults &defaults, const QFont &font) {
    std::string postScript;
    zuv::text::resolveFont(font.family().toStdString(), &postScript);
    defaults.set("defaultFontName", Value(postScript));
    defaults.set("defaultFontSize", Value(int64_t(font.pointSizeF())));
}

void PreferencesController::setDefaultFontFromPanel() {
    // The panel is made on first use and kept as a child of this window, so later calls show the
    // same one again.
    if (!fontPanel_) {
        fontPanel_ = new QFontDialog(this);
        fontPanel_->setModal(false);
        // Without buttons there is no OK to wait for, which is why each change of the current font
        // is taken at once through changeFont.
        fontPanel_->setOption(QFontDialog::NoButtons);
        connect(fontPanel_, &QFontDialog::currentFontChanged, this, [this](const QFont &font) { changeFont(font); });
    }
    fontPanel_->setCurrentFont(defaultFontForElements(defaults_));
    fontPanel_->show();
    fontPanel_->raise();
}

void PreferencesController::changeFont(const QFont &font) {
    setAsDefaultFontForElements(defaults_, font);
    // The label is set from the font read back, not from the one passed in, so it shows what text
    // elements will get: a choice of 13.5 points appears as 13.
    const QFont stored = defaultFontForElements(defaults_);
    fontName_->setText(QString("%1 %2").arg(stored.family()).arg(stored.pointSize()));
}

// Any identifier other than "Library" gives the general panel, so the result is never null once
// the window is built.
QWidget *PreferencesController::preferenceViewForIdentifier(const std::string &identifier) const {
    return identifier == "Library" ? libraryPreferences_ : generalPreferences_;
}

// Reads the panel from the window title that showPanelForIdentifier sets. Giving the window
// another title would make this answer "General" whichever panel is shown.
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
    // The menu is held by a QPointer, which turns null when the menu is destroyed; this window may
    // outlive it.
    if (!newDocSubmenu_) return;
    // The stored mode goes through VideoResolution to get its title, because the menu items are
    // compared by their text.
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

// A mode changed while the window was open takes over Ctrl+N here.
void PreferencesController::closeEvent(QCloseEvent *event) {
    registerNewDocumentMenu();
    QWidget::closeEvent(event);
}
