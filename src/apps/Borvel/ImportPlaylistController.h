// ImportPlaylistController: the sheet "ImportPlaylistPanel" that turns
// delimited text files of other systems into playlists. A column mapping
// names the clip's file (a full path, or a folder and a file name), its
// duration and the columns its name is built from; each file becomes one
// playlist of movie plays, saved as node XML into the last playlist folder.
// Nothing is sent to the channel. Main thread only.
//
// Only regular files are read, the playlist files and the clips: a FIFO, a
// device or a socket never reaches a reader, which could wait on it for good.
// An import from the sheet runs a few rows at a time between the window's
// events, its progress shown, so a long playlist never stops the window.
// An import that would write over a playlist file of the same name asks
// first; one that gave no clip writes nothing and says so.
#pragma once

#include "apps/Borvel/ImportPlaylistBaseController.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectTrack.h"
#include "model/ZUVTextFileReader.h"

#include <chrono>
#include <deque>
#include <optional>
#include <utility>

class ImportPlaylistController : public ImportPlaylistBaseController, public ZUVTextFileReaderDelegate {
    Q_OBJECT
  public:
    // The pop-ups' items: separators, then encodings with their converter names.
    static const char *const kSeparatorTitles[5];
    static const char16_t kSeparators[5];
    static const char *const kEncodingTitles[14];
    static const char *const kEncodingConverters[14];

    // Shows the sheet on the window with the stored settings. project: the
    // channel's project client; none takes the shared window controller's.
    ImportPlaylistController(QWidget *modalWindow, zuv::UserDefaults &defaults,
                             ZUVProjectClient::Ptr project = nullptr);
    ~ImportPlaylistController() override;

    // The open panel, then startImport.
    void import();
    // Imports each file in order, between the window's events, the progress
    // bar showing the rows read; importFinished tells the end. Refused (false)
    // while an import runs.
    bool startImport(const std::vector<std::string> &paths);
    bool importing() const { return !pending_.empty() || file_.has_value(); }
    // Imports each file in order at once; when one became a playlist the
    // settings are stored. The list is reloaded in every case. Answers how
    // many were imported.
    int importFiles(const std::vector<std::string> &paths);
    // True when the file became a playlist.
    bool importFile(const std::string &path);

    ZUVCheckbox *quotedStrings() const { return quotedStrings_; }
    ZUVCheckbox *ignoreFirstRow() const { return ignoreFirstRow_; }
    ZUVPopUpButton *encoding() const { return encoding_; }
    ZUVPopUpButton *delimiter() const { return delimiter_; }
    ZUVPopUpButton *fullPathColumn() const { return fullPathColumn_; }
    ZUVPopUpButton *pathColumn() const { return pathColumn_; }
    ZUVPopUpButton *nameColumn() const { return nameColumn_; }
    ZUVTextField *titlesColumns() const { return titlesColumns_; }
    ZUVPopUpButton *titlesSeparator() const { return titlesSeparator_; }
    ZUVPopUpButton *durationColumn() const { return durationColumn_; }

    Q_INVOKABLE void importAction(QObject *) { import(); }

    void textFileReaderFoundRow(ZUVTextFileReader &reader, int32_t row,
                                const std::vector<std::u16string> &columns) override;

  protected:
    void panelDidEnd(int returnCode) override;

  private:
    // The file being imported: its rows as the reader delivered them, how
    // many of them have gone into the playlist and how many named a clip that
    // could not be read.
    struct OpenFile {
        std::string path;
        std::vector<std::pair<int32_t, std::vector<std::u16string>>> rows;
        size_t done = 0, missing = 0;
    };

    void awakeFromNib();
    void storeSettings();
    void releaseTitleColumns();
    // The mapping checked, the file read and parsed and its playlist begun;
    // false (with its line, when there is one) when it gives no playlist.
    bool openFile(const std::string &path);
    // Rows of the open file into the playlist until the time is up; true
    // while rows remain.
    bool importRows(std::chrono::steady_clock::duration budget);
    // The playlist of the open file written; true when it was. A file that
    // gave no clip writes nothing and says why in an alert; over an existing
    // playlist file the operator is asked first, and Cancel keeps it.
    bool closeFile();
    void importRow(int32_t row, const std::vector<std::u16string> &columns);
    // One step of the running import: the next file opened, or rows of the open
    // one, or the open one finished; false when the import is over.
    bool importStep(std::chrono::steady_clock::duration budget);
    void scheduleStep();
    void showProgress();
    void endImport();

    ZUVCheckbox *quotedStrings_ = nullptr, *ignoreFirstRow_ = nullptr;
    ZUVPopUpButton *encoding_ = nullptr, *delimiter_ = nullptr, *fullPathColumn_ = nullptr,
                   *pathColumn_ = nullptr, *nameColumn_ = nullptr, *titlesSeparator_ = nullptr,
                   *durationColumn_ = nullptr;
    ZUVTextField *titlesColumns_ = nullptr;

    int32_t fullPathColumnIndex_ = -1, pathColumnIndex_ = -1, nameColumnIndex_ = -1,
            durationColumnIndex_ = -1;
    std::vector<int32_t> titleColumnIndexes_;
    std::string titleSeparator_;
    bool skipFirstRow_ = false;
    std::shared_ptr<ZUVProjectContainer> container_;
    std::shared_ptr<ZUVProjectTrack> videoTrack_;

    // The running import: the files still to open, the open one and the count.
    std::deque<std::string> pending_;
    std::optional<OpenFile> file_;
    int imported_ = 0;
    bool stepScheduled_ = false;
};
