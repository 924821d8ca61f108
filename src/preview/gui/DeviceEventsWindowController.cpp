/*
 * Runs the preset sheet from the request for devices to the saved file. Opening it registers an
 * observer and sends the request; the reply is parsed into settings, and an editor for each
 * supported one is stacked in the device area. Events from the editors collect in deviceEvents_,
 * which the table reads through the data source methods, so a change to it must be followed by
 * reloadTable. Saving feeds these events to one context and writes the text it yields. The
 * controller owns itself: endSheet schedules its deletion, and its destructor deletes the window.
 */
#include "preview/gui/DeviceEventsWindowController.h"

#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVFolders.h"
#include "guikit2/ZUVGK2Alert.h"
#include "guikit2/ZUVGK2Button.h"
#include "guikit2/ZUVGK2TableHeaderCell.h"
#include "guikit2/ZUVGK2TableView.h"
#include "guikit2/ZUVGK2TextField.h"
#include "guikit2/ZUVGK2Window.h"
#include "guikit2/ZUVGUIKit2.h"
#include "network/ZUVProjectClient.h"
#include "platform/gui/ZUVSheet.h"

#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>

#include <sys/stat.h>

namespace {

// The window: the device editors stack from the top of the device area, the
// editors' left edges 148 points in, every separator step 12 points; the
// table, the name field and the buttons lie below the area.
constexpr int kWindowWidth = 640;
constexpr int kEditorLeft = 148;
constexpr int kStep = 12;
constexpr int kMarginBelowDevices = 8;
// The buttons end at 204 + 24 = 228 in the lower part, which leaves 8 below them.
constexpr int kLowerHeight = 236;

// Forwards channel events to the window while it is registered.
class EventForwarder : public ZUVProjectEventObserver {
  public:
    // Holds the window weakly: an event that arrives after the controller is gone is dropped.
    explicit EventForwarder(DeviceEventsWindowController *window) : window_(window) {}
    void zuvProjectEventOccured(const ZUVProjectEvent &event) override {
        if (window_) window_->zuvProjectEventOccured(event);
    }

  private:
    QPointer<DeviceEventsWindowController> window_;
};

// Deletes the selected rows with the Delete or Backspace key.
class DeleteKeyFilter : public QObject {
  public:
    // Being a child of the table, the filter is deleted with it, so the table reference cannot
    // outlive its target.
    DeleteKeyFilter(DeviceEventsWindowController &window, ZUVGK2TableView &table)
        : QObject(&table), window_(window), table_(table) {}
    // True consumes the key, so the table does not handle it as well; other keys and event types
    // pass through to the table's own navigation.
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Delete && key != Qt::Key_Backspace) return false;
        window_.deleteItemsInTableView(&table_);
        return true;
    }

  private:
    DeviceEventsWindowController &window_;
    ZUVGK2TableView &table_;
};

// A name that stays one file inside the events folder: not empty, no "/",
// no NUL, not "." or "..".
bool isPlainFileName(const std::string &name) {
    // The NUL test matters because lstat gets the path as a C string, which ends at the first NUL:
    // another file than the one named would be looked up.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Looks at the entry itself and does not follow a link, so a link whose target is missing still
// counts as existing and leads to the overwrite question. In a folder that does not exist yet the
// answer is false; createPresetWithContext makes the folder.
bool fileExists(const std::string &path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace

DeviceEventsWindowController::DeviceEventsWindowController(QWidget *, ZUVProjectClient &project) : project_(project) {}

// The order matters: the widgets must exist before an event can arrive, and the observer must be
// registered before the request goes out, or the reply could be missed. Without a connection no
// request is sent and the sheet opens with no editors. The returned pointer turns null when the
// controller deletes itself.
QPointer<DeviceEventsWindowController> DeviceEventsWindowController::initWithModalWindow(QWidget *parent,
                                                                                       ZUVProjectClient &project) {
    auto *controller = new DeviceEventsWindowController(parent, project);
    controller->buildWindow(parent);
    controller->observer_ = std::make_shared<EventForwarder>(controller);
    ZUVProjectEvent::registerForEvents(controller->observer_, ZUVProjectEventCategoryChannel);
    if (const ZUVNetworkClient::Ptr &connection = project.netClient()) connection->writeString("requestEvents");
    zuv::gui::Sheet::open(*controller->window_, parent);
    return controller;
}

DeviceEventsWindowController::~DeviceEventsWindowController() {
    // observer_ is already empty when the sheet ended through endSheet, so it is not deregistered
    // twice.
    if (observer_) ZUVProjectEvent::deregisterForEvents(observer_.get());
    // Called while the editors are whole, so an override of cleanUp runs; the editor's own
    // destructor can no longer reach it.
    for (const auto &editor : deviceViews_) editor->cleanUp();
    // Deletes the editors' views too, as they are children of the device area. deviceViews_ is
    // destroyed after this body and finds its view pointers null, so no view is deleted twice.
    delete window_.data();
}

void DeviceEventsWindowController::buildWindow(QWidget *parent) {
    auto *panel = new ZUVGK2Panel(ZUVGK2UtilityWindowMask, parent);
    panel->setSheetParent(parent);
    panel->setWindowTitle("Device Events");
    panel->setFixedSize(kWindowWidth, kLowerHeight);
    window_ = panel;
    // Escape and the close button end the sheet as Cancel does.
    connect(panel, &QDialog::rejected, this, [this] { endSheet(0); });

    deviceView_ = new QWidget(panel);
    // The area has no height until loadDeviceSettings has placed the editors.
    deviceView_->setGeometry(0, 0, kWindowWidth, 0);
    lowerPart_ = new QWidget(panel);

    deviceEventsTable_ = new ZUVGK2TableView(lowerPart_);
    deviceEventsTable_->setGeometry(12, 8, kWindowWidth - 24, 150);
    model_ = new zuv::gui::TableDataSourceModel(*this, deviceEventsTable_);
    // The identifiers are the keys objectValue compares with; a column renamed here only would
    // show empty cells. The widths add up to 610 of the table's 616.
    for (const auto &[identifier, title, width] : {std::tuple{"protocol", "Protocol", 170}, {"device", "Device", 170},
                                                   {"event", "Event", 270}}) {
        auto column = std::make_shared<ZUVGK2TableColumn>(identifier);
        column->setTitle(title);
        column->setWidth(width);
        model_->addTableColumn(column);
    }
    deviceEventsTable_->setModel(model_);
    deviceEventsTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    deviceEventsTable_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    deviceEventsTable_->installEventFilter(new DeleteKeyFilter(*this, *deviceEventsTable_));

    auto *nameLabel = new ZUVGK2TextField(lowerPart_);
    nameLabel->setText("Preset Name");
    nameLabel->setReadOnly(true);
    nameLabel->setZuvDrawsBackground(false);
    nameLabel->setFocusPolicy(Qt::NoFocus);
    nameLabel->setGeometry(12, 170, 100, 22);
    presetName_ = new ZUVGK2TextField(lowerPart_);
    presetName_->setGeometry(116, 170, 300, 22);
    // The name field and the create button stay disabled until loadDeviceSettings has accepted a
    // list of devices.
    presetName_->setEnabled(false);

    cancelButton_ = new ZUVGK2Button(lowerPart_);
    cancelButton_->setText("Cancel");
    // Puts Cancel at 640 - 12 - 220 - 8 = 400; it ends at 510, 8 before Create Preset at 518.
    cancelButton_->setGeometry(kWindowWidth - 12 - 2 * 110 - 8, 204, 110, 24);
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancel(); });
    createPresetButton_ = new ZUVGK2Button(lowerPart_);
    createPresetButton_->setText("Create Preset");
    createPresetButton_->setGeometry(kWindowWidth - 12 - 110, 204, 110, 24);
    createPresetButton_->setEnabled(false);
    connect(createPresetButton_, &QPushButton::clicked, this, [this] { createPreset(); });
    layoutBelowDevices(0);
}

void DeviceEventsWindowController::layoutBelowDevices(int deviceHeight) {
    // The margin applies only under devices: a height of 136 puts the lower part at 144, a height
    // of 0 at the very top.
    const int top = deviceHeight ? deviceHeight + kMarginBelowDevices : 0;
    deviceView_->setGeometry(0, 0, kWindowWidth, deviceHeight);
    lowerPart_->setGeometry(0, top, kWindowWidth, kLowerHeight);
}

// ---- the devices ---------------------------------------------------------------------------------------

void DeviceEventsWindowController::zuvProjectEventOccured(const ZUVProjectEvent &event) {
    // Once editors stand, further replies are ignored, since loadDeviceSettings stacks from height
    // 0 and would lay new editors over the old. After a reply without devices a later one can
    // still fill the window.
    if (event.type() != ZUVProjectEventChannelEvents || !event.string() || !deviceViews_.empty()) return;
    const zuv::XMLNodePtr root = zuv::parseXML(*event.string());
    if (!root) return;
    if (loadDeviceSettings(ZUVEventDeviceSetting::deviceSettingsFromXML(*root))) return;
    showAlert("No Devices", "Ok", QString(),
              "There are no video router or GPI devices currently configured for this channel. Please use the "
              "\"Events\" tab in dravik to configure any devices you want to use.",
              std::string(), 1);
}

// Stacks from the top, with height as the running offset. One editor 100 high gives: separator at
// 0, view at 12, closing separator at 12 + 100 + 12 = 124, height 136. The window then grows from
// 236 to 236 + 136 + 8 = 380, and the lower part runs from 144 to 380.
bool DeviceEventsWindowController::loadDeviceSettings(const std::vector<ZUVEventDeviceSetting::Ptr> &settings) {
    if (settings.empty()) return false;
    const QRect area = deviceView_->geometry();
    int height = 0;
    for (const ZUVEventDeviceSetting::Ptr &setting : settings) {
        std::unique_ptr<DeviceEventsViewController> editor =
            DeviceEventsViewController::editorForProtocol(setting->protocol());
        // A protocol without an editor is left out before its separator is drawn, so it leaves no
        // gap.
        if (!editor) continue;
        height = addSeparatorWithParentRect(area, height);
        editor->setDelegate(this);
        // Set before view(), so that buildControls and viewDidLoad can already read the setting.
        editor->setSetting(setting);
        QWidget *view = editor->view();
        editor->setTitleLabel(QString::fromStdString(setting->protocolString() + " - " + setting->description()));
        view->setParent(deviceView_);
        view->move(kEditorLeft, height);
        // setParent hides a widget, and a child added to a window already on screen stays hidden
        // until shown.
        view->show();
        height += view->height() + kStep;
        deviceViews_.push_back(std::move(editor));
    }
    height = addSeparatorWithParentRect(area, height);
    // The window grows downwards by the height used and the margin.
    window_->setFixedSize(kWindowWidth, window_->height() + height + kMarginBelowDevices);
    layoutBelowDevices(height);
    presetName_->setEnabled(true);
    createPresetButton_->setEnabled(true);
    return true;
}

int DeviceEventsWindowController::addSeparatorWithParentRect(const QRect &area, int deviceHeight) {
    auto *line = new QFrame(deviceView_);
    line->setGeometry(kEditorLeft, deviceHeight, area.width() - kEditorLeft, 1);
    // A child widget does not paint its background by itself; with this the one-pixel frame is
    // filled with the Window colour set below.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, zuvGK2Color_controlDisabledText);
    line->setPalette(palette);
    line->show();
    separators_.push_back(line);
    return deviceHeight + kStep;
}

// ---- the table of events ---------------------------------------------------------------------------------

int DeviceEventsWindowController::numberOfRows() const { return int(deviceEvents_.size()); }

// A row out of range or an unknown column gives an empty value; an event without a setting gives
// empty text in the first two columns.
QVariant DeviceEventsWindowController::objectValue(const zuv::gui::TableColumn &column, int row) const {
    if (row < 0 || size_t(row) >= deviceEvents_.size()) return {};
    const ZUVEventDevice &event = *deviceEvents_[size_t(row)];
    const ZUVEventDeviceSetting::Ptr &setting = event.setting();
    const QString &identifier = column.identifier();
    if (identifier == "protocol") return QString::fromStdString(setting ? setting->protocolString() : "");
    if (identifier == "device") return QString::fromStdString(setting ? setting->description() : "");
    if (identifier == "event") return QString::fromStdString(event.description());
    return {};
}

void DeviceEventsWindowController::deleteItemsInTableView(ZUVGK2TableView *table) {
    if (!table || !table->selectionModel()) return;
    std::vector<int> rows;
    for (const QModelIndex &index : table->selectionModel()->selectedRows()) rows.push_back(index.row());
    // Sorted from the highest row down, as each erase moves the later events up. With rows 1 and 3
    // of five selected, 3 goes first and 1 still names the same event; the other way round, the
    // second erase would hit the event that was in row 4.
    std::sort(rows.rbegin(), rows.rend());
    for (const int row : rows)
        if (row >= 0 && size_t(row) < deviceEvents_.size()) deviceEvents_.erase(deviceEvents_.begin() + row);
    table->clearSelection();
    reloadTable();
}

void DeviceEventsWindowController::viewControllerAddEvent(DeviceEventsViewController *, ZUVEventDevice::Ptr event) {
    // The editors' addEvent passes on only events that exist; objectValue and createPreset rely on
    // that when they dereference the entries.
    deviceEvents_.push_back(std::move(event));
    reloadTable();
}

void DeviceEventsWindowController::reloadTable() { model_->reloadData(); }

// ---- ending and saving ---------------------------------------------------------------------------------

void DeviceEventsWindowController::cancel() { endSheet(0); }

void DeviceEventsWindowController::endSheet(int) {
    // Cancel, Escape and the close button all lead here; only the first call has an effect.
    if (std::exchange(ended_, true)) return;
    if (observer_) ZUVProjectEvent::deregisterForEvents(observer_.get());
    observer_.reset();
    if (window_) window_->hide();
    // Deferred because the call can come from a signal of the window or its button, which the
    // destructor deletes; they must survive until the signal has returned.
    deleteLater();
}

void DeviceEventsWindowController::createPreset() {
    if (deviceEvents_.empty()) {
        showAlert("No Events", "Ok", QString(),
                  "You have not yet defined any events for this preset. Please add at least one event and save the "
                  "preset again.",
                  std::string(), 1);
        return;
    }
    // Kinds are compared by address, so contextClass must return the same object for all events of
    // a kind. front() needs the check for an empty list above. On a mismatch the events stay in
    // the table, and the operator can delete the odd ones.
    const ZUVEventDeviceContextClass *kind = &deviceEvents_.front()->contextClass();
    for (const ZUVEventDevice::Ptr &event : deviceEvents_) {
        const ZUVEventDeviceContextClass &next = event->contextClass();
        if (&next == kind) continue;
        ZUVCSLog("Error creating event preset: cannot mix event types %s and %s", kind->name, next.name);
        showAlert("Mixed Events", "Ok", QString(), "You cannot mix these events in a preset.", std::string(), 1);
        return;
    }
    // A new context for each attempt: createPresetWithContext adds the events to it, and those of
    // a failed save must not be carried into the next.
    std::unique_ptr<ZUVEventDeviceContext> context = kind->make();
    const std::string name = presetName_->text().toStdString();
    // The name becomes one file of the events folder, nothing else.
    if (!isPlainFileName(name)) {
        showSaveError("The preset name \"" + name + "\" cannot be used as a file name.");
        return;
    }
    const std::string path = ZUVDeviceEventsFolder() + "/" + name + "." + context->fileExtension();
    if (!fileExists(path)) {
        createPresetWithContext(*context, path);
        return;
    }
    // The handler goes into a std::function, which needs a copyable callable; a captured
    // unique_ptr would not be one. The shared pointer also keeps the context alive until the
    // question is answered.
    std::shared_ptr<ZUVEventDeviceContext> held = std::move(context);
    showAlert("Overwrite Preset?", "Cancel", "Yes",
              QString("A preset with the name %1 already exists. Do you want to replace it with a new preset?")
                  .arg(QString::fromStdString(name)),
              "overwritePreset", 0, [this, held, path](int64_t code) {
                  if (code == 0) createPresetWithContext(*held, path);
              });
}

void DeviceEventsWindowController::createPresetWithContext(ZUVEventDeviceContext &context, const std::string &path) {
    for (const ZUVEventDevice::Ptr &event : deviceEvents_) context.addEvent(*event);
    const std::optional<std::string> text = context.event();
    std::string error;
    if (!text) {
        error = "The preset has no content.";
    } else {
        const size_t slash = path.rfind('/');
        // The folder is the path up to the last slash: "/a/b/x.ext" gives "/a/b".
        if (slash != std::string::npos) zuv::folders::makeFolders(path.substr(0, slash));
        // Written beside and renamed over: a failed save keeps the old preset.
        if (zuv::replaceFileContents(path, *text, &error)) {
            // The list is emptied only after a successful write; after a failure the events remain
            // for another try. The sheet stays open in both cases, so several presets can be made
            // in a row.
            deviceEvents_.clear();
            reloadTable();
            return;
        }
    }
    showSaveError(error);
}

void DeviceEventsWindowController::showSaveError(const std::string &error) {
    showAlert("Could not save preset", "Ok", QString(),
              QString("The following error occurred while saving the preset:\n\n%1").arg(QString::fromStdString(error)),
              std::string(), 2);
}

void DeviceEventsWindowController::showAlert(const QString &message, const QString &defaultButton,
                                             const QString &alternateButton, const QString &informativeText,
                                             const std::string &showAgainKey, uint64_t iconType,
                                             std::function<void(int64_t)> handler) {
    std::shared_ptr<ZUVGK2AlertBase> alert = ZUVGK2Alert::alertWithMessageText(
        message, defaultButton, alternateButton, QString(), informativeText, showAgainKey, iconType);
    // Handlers may capture the controller as a plain pointer, as the overwrite question does; the
    // weak self keeps them from running once it is deleted. Alerts without a handler just close.
    alert->beginSheetModalForWindow(window_, [self = QPointer(this), handler = std::move(handler)](int64_t code) {
        if (self && handler) handler(code);
    });
}
