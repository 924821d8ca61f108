// ImportPlaylistBaseController: what both playlist import sheets share: the
// window-modal sheet with its list of status and warning lines, the settings
// restored into its controls, and where an imported playlist is saved (the
// last of the channel's playlist folders), and the progress of an import
// started from the sheet: Import off and the progress bar shown while it
// runs, importFinished at its end. Main thread only.
#pragma once

#include "network/ZUVProjectClient.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <string>
#include <string_view>
#include <vector>

class QBoxLayout;
class QProgressBar;
class ZUVButton;
class ZUVCheckbox;
class ZUVPopUpButton;
class ZUVTableView;
class ZUVTextField;

namespace borvel {
class SheetLinesModel;
}
namespace zuv {
class UserDefaults;
}

class ImportPlaylistBaseController : public QObject {
    Q_OBJECT
  public:
    ~ImportPlaylistBaseController() override;

    // The last playlist folder joined with the file name of the path, its extension replaced by "xml".
    static std::string savePathForFilename(const std::string &path);
    // Writes the playlist text to the save path of the imported file. On a
    // failure the line "Could not write playlist <path>: <reason>" is added
    // and the answer is false.
    bool writePlaylist(const std::string &importedPath, std::string_view text);

    // The stored value when the key exists, else the default.
    void setCheckbox(ZUVCheckbox *checkbox, const std::string &key, bool defaultValue);
    void setPopup(ZUVPopUpButton *popup, const std::string &key, long long defaultValue);
    // Sets the text only when the key exists.
    void setString(ZUVTextField *field, const std::string &key);

    void addWarning(std::string line) { warnings_.push_back(std::move(line)); }
    void reloadWarnings();
    const std::vector<std::string> &warnings() const { return warnings_; }
    // The rows the table shows: the lines as they were at the last reload.
    const std::vector<std::string> &shownWarnings() const { return shown_; }

    QDialog *sheet() const { return sheet_; }
    ZUVTableView *warningsTable() const { return warningsTable_; }
    ZUVButton *importButton() const { return importButton_; }
    // Shown while an import from the sheet runs.
    QProgressBar *progress() const { return progress_; }

    // Ends the sheet with return code 0.
    void cancel() { panelDidEnd(0); }
    Q_INVOKABLE void cancelAction(QObject *) { cancel(); }

  signals:
    // The sheet ended and the controller may go.
    void finished();
    // An import started from the sheet is over: how many files became playlists.
    void importFinished(int imported);

  protected:
    ImportPlaylistBaseController(zuv::UserDefaults &defaults, ZUVProjectClient::Ptr project);
    // The sheet on the window: the warnings table on top, then the layout the
    // subclass fills, then Cancel and Import (whose action is importAction).
    QBoxLayout *loadPanel(QWidget *modalWindow, const char *name, const char *title, QSize size);
    ZUVButton *makeButton(const char *label, const char *action);
    ZUVProjectClient::Ptr project() const;
    virtual void panelDidEnd(int returnCode);

    // The sheet while an import runs: Import off, the progress bar shown.
    void showImportBegun();
    // The bar of the running import: the rows of the file done out of its
    // rows, or the bar spinning for work that has no rows to count. No path:
    // an empty bar.
    void showRowProgress(const std::string &path, size_t done, size_t rows);
    void showBusy(const std::string &path);
    // The progress bar hidden, Import on again and the list reloaded.
    void showImportEnded();

    zuv::UserDefaults &defaults_;
    ZUVProjectClient::Ptr project_;
    QPointer<QDialog> sheet_;

  private:
    std::vector<std::string> warnings_, shown_;
    ZUVTableView *warningsTable_ = nullptr;
    borvel::SheetLinesModel *model_ = nullptr;
    ZUVButton *importButton_ = nullptr;
    QProgressBar *progress_ = nullptr;
};
