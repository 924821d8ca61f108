// ImportPlaylistController: the sheet "ImportPlaylistPanel" that turns
// delimited text files of other systems into playlists. A column mapping
// names the clip's file (a full path, or a folder and a file name), its
// duration and the columns its name is built from; each file becomes one
// playlist of movie plays, saved as node XML into the last playlist folder.
// Nothing is sent to the channel. Main thread only.
#pragma once

#include "ImportPlaylistBaseController.h"
#include "ZUVProjectContainer.h"
#include "ZUVProjectTrack.h"
#include "ZUVTextFileReader.h"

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

    // The open panel, then importFiles.
    void import();
    // Imports each file in order; when one became a playlist the settings are
    // stored. The list is reloaded in every case. Answers how many were imported.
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

  private:
    void awakeFromNib();
    void storeSettings();
    void releaseTitleColumns();
    bool makePlaylist(const std::string &path);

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
};
