/*
 * Builds the preferences sheet in code, fills its controls from the user defaults and writes them
 * back when the operator confirms. beginSheet fills and opens the sheet, the buttons call the
 * action methods by name, and OK, Cancel and closing the window all end in preferencesPanelDidEnd.
 * Until then edits live in the controls and in the chosen thumbnail folder, so Cancel has nothing
 * to undo; resetting the dialog warnings is the exception and acts at once. Ending the sheet also
 * schedules the controller's own deletion, so it serves for one showing.
 */
#include "shell/CommonPreferencesController.h"

#include "shell/CommonWindowController.h"
#include "guikit/ZUVButton.h"
#include "platform/media/movie/ZUVCaptureDevice.h"
#include "guikit/ZUVCheckbox.h"
#include "network/ZUVGUIFolders.h"
#include "guikit/ZUVGUIKitPopUpButton.h"
#include "model/ZUVMovieReader.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/gui/ZUVSheet.h"
#include "guikit/ZUVTextLabel.h"
#include "guikit/ZUVTimecodeField.h"

#include <QFileDialog>

namespace {

// Text colours of the thumbnail folder's label: on and off.
constexpr unsigned kTextOn = 0, kTextOff = 3;

} // namespace

// These are the keys resetDialogWarnings removes from the defaults, so a new alert that can be
// silenced has to be listed here for the reset to bring it back.
const std::vector<std::string> &CommonPreferencesController::dialogWarningKeys() {
    static const std::vector<std::string> keys{"removeItemsAlert",    "replaceShow", "graphicAlert",
                                               "removePlaylistAlert", "invalidFile", "resetWindow",
                                               "insertPastSchedule",  "updatePlaceholder"};
    return keys;
}

CommonPreferencesController::CommonPreferencesController(QWidget *parentWindow)
    : sheet_(new QDialog(parentWindow, Qt::Sheet)), parentWindow_(parentWindow) {
    sheet_->setWindowTitle(tr("Preferences"));
    sheet_->resize(560, 560);
    // the sheet's own buttons end it; closing the window counts as Cancel
    connect(sheet_, &QDialog::rejected, this, [this] { cancel(); });

    // The controls are created as children of the sheet, which deletes them; the member pointers
    // do not own them and are valid only while the sheet exists.
    livePreviewDevice = addPopUp(tr("Live Preview:"), 20, 20, 300);
    thumbnailsFolderCheckbox = addCheckbox(tr("Thumbnails folder:"), 20, 56, "enabledThumbnails");
    thumbnailsFolderLabel = addLabel(QString(), 40, 80, 380);
    thumbnailsFolderBrowseButton = new ZUVButton(sheet_);
    thumbnailsFolderBrowseButton->setGeometry(440, 76, 100, 24);
    thumbnailsFolderBrowseButton->setLabel(tr("Browse..."));
    // browseFolder accepts a choice only from a button with tag 1, so this tag and that check must
    // change together.
    thumbnailsFolderBrowseButton->setTag(1);
    thumbnailsFolderBrowseButton->setTarget(this);
    thumbnailsFolderBrowseButton->setAction("browseFolder");
    defaultInPointCheckbox = addCheckbox(tr("Default in point for movies:"), 20, 112, "enabledDefaultInPoint");
    defaultInPointField = new ZUVTimecodeField(sheet_);
    defaultInPointField->setGeometry(260, 108, 120, 24);
    libraryTooltips = addCheckbox(tr("Show tooltips in the library"), 20, 144);
    allNamesInTimeline = addCheckbox(tr("Show tooltips for all names in the timeline"), 20, 168);

    auto *reset = new ZUVButton(sheet_);
    reset->setGeometry(20, 520, 180, 24);
    reset->setLabel(tr("Reset Dialog Warnings"));
    reset->setTarget(this);
    reset->setAction("resetDialogWarnings");
    auto *cancelButton = new ZUVButton(sheet_);
    cancelButton->setGeometry(340, 520, 90, 24);
    cancelButton->setLabel(tr("Cancel"));
    cancelButton->setTarget(this);
    cancelButton->setAction("cancel");
    auto *ok = new ZUVButton(sheet_);
    ok->setGeometry(450, 520, 90, 24);
    ok->setLabel(tr("OK"));
    ok->setTarget(this);
    ok->setAction("confirm");

    // Kept as a replaceable function so that browseFolder does not depend on a real dialog.
    // Cancelling and an empty selection both come back as no value, which leaves the current
    // folder unchanged.
    folderChooser_ = [](QWidget *parent, const std::string &start) -> std::optional<std::string> {
        QFileDialog panel(parent, tr("Choose Folder"), QString::fromStdString(start));
        panel.setFileMode(QFileDialog::Directory);
        panel.setOption(QFileDialog::ShowDirsOnly);
        panel.setLabelText(QFileDialog::Accept, tr("Choose"));
        if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
        return panel.selectedFiles().front().toStdString();
    };
}

CommonPreferencesController::~CommonPreferencesController() {
    // The sheet is a child of the parent window and may already have been deleted with it; the
    // QPointer is null in that case. Otherwise deletion waits for the event loop, so a handler of
    // the sheet that is still running can finish.
    if (sheet_) sheet_->deleteLater();
}

ZUVCheckbox *CommonPreferencesController::addCheckbox(const QString &caption, int x, int y, const char *action) {
    auto *box = new ZUVCheckbox(sheet_);
    box->setGeometry(x, y, 18, 18);
    // Without an action the box has no target and its state is simply read when saving. The action
    // name must match an invokable method of this controller or of a subclass.
    if (action) {
        box->setTarget(this);
        box->setAction(action);
    }
    ZUVTextLabel *label = addLabel(caption, x + 22, y, 320);
    label->setDelegate(box);
    return box;
}

// The caption takes 160 pixels and the control starts at x + 170, which leaves a gap of 10.
// addTimecodeField uses the same offsets, so both kinds of rows line up.
ZUVPopUpButton *CommonPreferencesController::addPopUp(const QString &caption, int x, int y, int width) {
    addLabel(caption, x, y + 3, 160);
    auto *popUp = new ZUVPopUpButton(sheet_);
    popUp->setGeometry(x + 170, y, width, 24);
    return popUp;
}

ZUVTimecodeField *CommonPreferencesController::addTimecodeField(const QString &caption, int x, int y) {
    addLabel(caption, x, y + 3, 160);
    auto *field = new ZUVTimecodeField(sheet_);
    field->setGeometry(x + 170, y, 120, 24);
    return field;
}

ZUVTextLabel *CommonPreferencesController::addLabel(const QString &text, int x, int y, int width) {
    auto *label = new ZUVTextLabel(sheet_);
    label->setGeometry(x, y, width, 20);
    label->setTextColor(kTextOn);
    label->setLabel(text);
    return label;
}

void CommonPreferencesController::showTimecode(ZUVTimecodeField &field, const std::string &text) {
    const ZUVProjectTimecode timecode = ZUVProjectTimecode::withString(text);
    field.setFps(ZUVProjectTimecode::timecodeFieldFps());
    field.setHoursMinutesSecondsFrames(timecode.hours(), timecode.minutes(), timecode.seconds(), timecode.frames());
}

void CommonPreferencesController::writeTimecode(zuv::UserDefaults &defaults, const char *key,
                                                const ZUVTimecodeField &field) {
    defaults.set(key, ZUVProjectTimecode::withString(field.stringValue()).XMLRepresentation());
}

void CommonPreferencesController::awakeFromNib() {
    const zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    defaultInPointCheckbox->setBoolValue(defaults.boolean("useDefaultInPoint"));
    // The field follows the check box from the start, as enabledDefaultInPoint runs only when the
    // box triggers its action.
    defaultInPointField->setEnabled(defaultInPointCheckbox->boolValue());
    showTimecode(*defaultInPointField, defaults.string("defaultInPoint"));
    thumbnailsFolderCheckbox->setBoolValue(defaults.boolean("enableThumbnails"));
    // This member, not the label's text, is what saveToDefaults writes, so the two have to be
    // changed together, as browseFolder does.
    thumbnailsFolder_ = ZUVGUIFolders::currentThumbnailsFolder();
    thumbnailsFolderLabel->setLabel(QString::fromStdString(thumbnailsFolder_));
    libraryTooltips->setBoolValue(defaults.boolean("libraryTooltips"));
    allNamesInTimeline->setBoolValue(defaults.boolean("timelineTooltipsForAll"));
    // Called by hand so that the browse button and the label's colour match the state just loaded.
    enabledThumbnails(thumbnailsFolderCheckbox);

    QStringList sources{kNoLivePreview, kProxyPreview};
    for (const ZUVCaptureDevice::Ptr &device : ZUVCaptureDevice::allVideoDevices())
        sources << QString::fromStdString(device->localizedDescription());
    // Emptied first, so filling the sheet again does not list the sources twice.
    livePreviewDevice->removeAllItems();
    livePreviewDevice->addItemsWithTitles(sources);
    if (defaults.object("livePreviewDevice"))
        livePreviewDevice->selectItemWithTitle(QString::fromStdString(defaults.string("livePreviewDevice")));
}

void CommonPreferencesController::beginSheet() {
    // Filling happens here and not in the constructor because a virtual call made there would not
    // reach a subclass's override. It comes before opening, so the sheet appears with its values
    // in place.
    awakeFromNib();
    zuv::gui::Sheet::open(*sheet_, parentWindow_);
}

bool CommonPreferencesController::saveToDefaults(zuv::UserDefaults &defaults) {
    defaults.set("thumbnailCachePath", thumbnailsFolder_);
    defaults.set("useDefaultInPoint", defaultInPointCheckbox->boolValue());
    defaults.set("enableThumbnails", thumbnailsFolderCheckbox->boolValue());
    writeTimecode(defaults, "defaultInPoint", *defaultInPointField);
    // Applies the setting to the movie reader at once. With the box off the reader gets no in
    // point, but the timecode is still stored above, so ticking the box later brings the old value
    // back.
    ZUVMovieReader::setDefaultInPoint(defaultInPointCheckbox->boolValue()
                                          ? ZUVProjectTimecode::timecodeWithString(defaultInPointField->stringValue())
                                          : nullptr);
    defaults.set("libraryTooltips", libraryTooltips->boolValue());
    defaults.set("timelineTooltipsForAll", allNamesInTimeline->boolValue());

    // Has to be read before the new title is stored a few lines below, or the previous choice
    // would be lost. Going from "No Live Preview" to the proxy preview returns true; going from
    // the proxy preview to a capture device returns false.
    const bool wasOff = defaults.string("livePreviewDevice") == kNoLivePreview;
    const std::string title = livePreviewDevice->titleOfSelectedItem().value_or(QString()).toStdString();
    defaults.set("livePreviewDevice", title);
    // The two fixed entries are not capture devices, so an ID left from an earlier choice is
    // removed.
    if (title == kNoLivePreview || title == kProxyPreview) {
        defaults.remove("livePreviewDeviceID");
    } else {
        // The pop-up holds titles only, so the device is looked up again by its description to get
        // its ID. If two devices share a description, the first one in the list is taken.
        for (const ZUVCaptureDevice::Ptr &device : ZUVCaptureDevice::allVideoDevices())
            if (device->localizedDescription() == title) {
                defaults.set("livePreviewDeviceID", device->uniqueID());
                break;
            }
    }
    return wasOff && title != kNoLivePreview;
}

void CommonPreferencesController::preferencesPanelDidEnd(int returnCode) {
    // The buttons and the closing of the window both lead here, and only the first call counts.
    // The flag is set before hiding, so a further call made while the sheet closes cannot save or
    // schedule deletion again.
    if (ended_) return;
    ended_ = true;
    if (sheet_) sheet_->hide();
    if (returnCode == 1) {
        zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
        const bool showPreview = saveToDefaults(defaults);
        // The defaults are complete and synchronized before the main window is told, so whatever
        // it reads in response is already the new state.
        defaults.synchronize();
        if (CommonWindowController *controller = CommonWindowController::sharedWindowController())
            controller->updatedPreferencesDidShowPreview(showPreview);
    }
    // Deferred because this usually runs inside an action or signal handler of the controller
    // itself, where deleting it directly would destroy the object still in use.
    deleteLater();
}

void CommonPreferencesController::cancel(QObject *) { preferencesPanelDidEnd(0); }

void CommonPreferencesController::confirm(QObject *) { preferencesPanelDidEnd(1); }

// Works on the defaults directly, so a later Cancel does not restore the silenced alerts.
void CommonPreferencesController::resetDialogWarnings(QObject *) {
    zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    for (const std::string &key : dialogWarningKeys()) defaults.remove(key);
}

void CommonPreferencesController::browseFolder(QObject *sender) {
    const std::optional<std::string> chosen = folderChooser_ ? folderChooser_(sheet_, thumbnailsFolder_) : std::nullopt;
    const auto *button = qobject_cast<ZUVButton *>(sender);
    // The chooser has already run by now; its result is dropped on cancel or when the sender is
    // not the thumbnail button. An accepted folder stays in memory until OK saves it.
    if (!chosen || !button || button->tag() != 1) return;
    thumbnailsFolder_ = *chosen;
    thumbnailsFolderLabel->setLabel(QString::fromStdString(thumbnailsFolder_));
}

void CommonPreferencesController::enabledDefaultInPoint(QObject *sender) {
    const auto *box = qobject_cast<ZUVCheckbox *>(sender);
    // A null sender or one that is not a check box counts as off and disables the field.
    defaultInPointField->setEnabled(box && box->boolValue());
}

void CommonPreferencesController::enabledThumbnails(QObject *sender) {
    const auto *box = qobject_cast<ZUVCheckbox *>(sender);
    const bool on = box && box->boolValue();
    thumbnailsFolderBrowseButton->setEnabled(on);
    // The label has no enabled state set here, so its text colour alone shows that the folder is
    // not in use. The path itself stays visible and is still saved.
    thumbnailsFolderLabel->setTextColor(on ? kTextOn : kTextOff);
}
