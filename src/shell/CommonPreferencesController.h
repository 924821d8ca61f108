// The preferences sheet's common part, the settings every operator program
// has: the live preview source, the thumbnail folder, the default in point of
// movies and the tooltips. The sheet is window modal on the main window; OK
// writes every control's value to the defaults and tells the main window,
// Cancel writes nothing. The program's own controller (a subclass) adds its
// controls below these and its keys to saveToDefaults.
//
// The controller owns itself from beginSheet until the sheet ends.
#pragma once

#include "platform/base/ZUVUserDefaults.h"
#include "platform/base/zuv_export.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>

class ZUVButton;
class ZUVCheckbox;
class ZUVPopUpButton;
class ZUVTextLabel;
class ZUVTimecodeField;

class ZUV_EXPORT CommonPreferencesController : public QObject {
    Q_OBJECT
  public:
    static constexpr const char *kNoLivePreview = "No Live Preview";
    static constexpr const char *kProxyPreview = "Proxy Preview from dravik";
    // The keys of the alerts the operator can silence.
    static const std::vector<std::string> &dialogWarningKeys();

    // Builds the sheet for the parent window (its controls, not yet filled).
    explicit CommonPreferencesController(QWidget *parentWindow);
    ~CommonPreferencesController() override;

    // Fills the controls from the defaults; the subclass fills its own after.
    virtual void awakeFromNib();
    // Opens the sheet on the parent window (window modal) after awakeFromNib.
    void beginSheet();
    // Writes the common keys; true when the live preview was "No Live Preview"
    // before and is something else now.
    virtual bool saveToDefaults(zuv::UserDefaults &defaults);
    // Closes the sheet; code 1 saves, synchronizes and tells the main window.
    // Then the controller goes.
    void preferencesPanelDidEnd(int returnCode);

    // The folder chooser of browseFolder: the chosen folder, or none when
    // cancelled (a folder dialog unless a test sets another).
    using FolderChooser = std::function<std::optional<std::string>(QWidget *parent, const std::string &start)>;
    void setFolderChooser(FolderChooser chooser) { folderChooser_ = std::move(chooser); }

    QDialog *window() const { return sheet_; }
    const std::string &thumbnailsFolder() const { return thumbnailsFolder_; }

    // ---- actions (the sender is the control) ----
    Q_INVOKABLE void cancel(QObject *sender = nullptr);
    Q_INVOKABLE void confirm(QObject *sender = nullptr);
    Q_INVOKABLE void resetDialogWarnings(QObject *sender = nullptr);
    Q_INVOKABLE void browseFolder(QObject *sender);
    Q_INVOKABLE void enabledDefaultInPoint(QObject *sender);
    Q_INVOKABLE void enabledThumbnails(QObject *sender);

    // ---- controls ----
    ZUVPopUpButton *livePreviewDevice = nullptr;
    ZUVCheckbox *thumbnailsFolderCheckbox = nullptr;
    ZUVTextLabel *thumbnailsFolderLabel = nullptr;
    ZUVButton *thumbnailsFolderBrowseButton = nullptr;
    ZUVCheckbox *defaultInPointCheckbox = nullptr;
    ZUVTimecodeField *defaultInPointField = nullptr;
    ZUVCheckbox *libraryTooltips = nullptr;
    ZUVCheckbox *allNamesInTimeline = nullptr;

  protected:
    // Control makers for the sheet's layout: a check box with its caption, a
    // captioned pop-up, a captioned timecode field, a caption; at (x, y) of the sheet.
    ZUVCheckbox *addCheckbox(const QString &caption, int x, int y, const char *action = nullptr);
    ZUVPopUpButton *addPopUp(const QString &caption, int x, int y, int width);
    ZUVTimecodeField *addTimecodeField(const QString &caption, int x, int y);
    ZUVTextLabel *addLabel(const QString &text, int x, int y, int width);
    // Parses a field's text and writes the timecode's XML form.
    static void writeTimecode(zuv::UserDefaults &defaults, const char *key, const ZUVTimecodeField &field);
    // Shows a stored timecode in a field at the project rate.
    static void showTimecode(ZUVTimecodeField &field, const std::string &text);

    QPointer<QDialog> sheet_;
    QPointer<QWidget> parentWindow_;

  private:
    std::string thumbnailsFolder_;
    FolderChooser folderChooser_;
    bool ended_ = false;
};
