/*
 * Turns delimited text files into playlist XML through a sheet whose controls hold the column
 * mapping. Paths wait in pending_. openFile() freezes the mapping and parses one file into file_,
 * importRows() turns its rows into plays on videoTrack_, and closeFile() writes the container out.
 * importStep() drives those three phases, either from a zero timer between window events or in a
 * plain loop for the synchronous calls. An import counts as running while pending_ or file_ holds
 * something, so clearing both is what stops it. The row helpers rely on the index members,
 * container_, videoTrack_ and file_ that openFile() has set up.
 */
#include "apps/Borvel/ImportPlaylistController.h"

#include "platform/text/ZUVAttributedString.h"
#include "guikit/ZUVButton.h"
#include "guikit/ZUVCheckbox.h"
#include "platform/base/ZUVFileIO.h"
#include "guikit2/ZUVGK2Alert.h"
#include "guikit/ZUVGUIKitPopUpButton.h"
#include "model/ZUVMovieReader.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectResource.h"
#include "platform/gui/ZUVSheet.h"
#include "platform/text/ZUVTextEncoding.h"
#include "guikit/ZUVTextField.h"
#include "platform/base/ZUVUserDefaults.h"
#include "platform/base/ZUVXMLDocument.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>

#include <cstdlib>
#include <filesystem>

namespace {

// Pop-up choices are stored under these keys as item positions, not as titles, so reordering or
// inserting items changes what an already stored setting selects.
constexpr const char *kQuotedStringsKey = "ipQuotedStrings";
constexpr const char *kIgnoreFirstRowKey = "ipIgnoreFirstRow";
constexpr const char *kDelimiterKey = "ipDelimiter";
constexpr const char *kFullPathColumnKey = "ipFullPathColumn";
constexpr const char *kPathColumnKey = "ipPathColumn";
constexpr const char *kNameColumnKey = "ipnNameColumn";
constexpr const char *kEncodingKey = "ipEncoding";
constexpr const char *kTitlesColumnsKey = "ipTitlesColumns";
constexpr const char *kTitlesSeparatorKey = "ipTitlesSeparator";
constexpr const char *kDurationColumnKey = "ipDurationColumn";
// Limits just the column pop-ups, which offer 1 to 20. The name columns are typed as text and may
// go higher.
constexpr int kMappableColumns = 20;

// The leading integer of the text (blanks, a sign, digits), 0 when there is none.
int32_t integerValue(const std::string &text) {
    // Base 10 is fixed, so "010" gives 10. Text after the digits is ignored: "3 x" gives 3, and
    // "x" gives 0.
    return int32_t(std::strtol(text.c_str(), nullptr, 10));
}

// The pop-up's chosen column as a 0-based index, -1 for none.
int32_t columnIndex(const ZUVPopUpButton &popup) {
    // Item 0 is the "Select column..." line, so the item titled "3" sits at position 3 and gives
    // index 2.
    return int32_t(popup.indexOfSelectedItem()) - 1;
}

// Guards column(), which indexes without a check of its own. An unmapped column (-1) and a row too
// short for the mapping both answer false.
bool has(const std::vector<std::u16string> &columns, int32_t index) {
    return index >= 0 && size_t(index) < columns.size();
}

// Precondition: has() was true for the same row and index.
std::string column(const std::vector<std::u16string> &columns, int32_t index) {
    return zuv::text::utf8(columns[size_t(index)]);
}

// The operator's question before an import writes over a playlist file, on the window; true for Replace.
bool confirmReplace(const std::string &importedPath, const std::string &playlistPath, QWidget *window) {
    // The message shows the file name without its extension and its folder apart:
    // "/lists/News.xml" reads as 'News' in /lists.
    const std::filesystem::path playlist(playlistPath);
    const QString text = QString::fromStdString("A playlist named '" + playlist.stem().string() +
                                                "' already exists in " + playlist.parent_path().string() +
                                                ".\n\nDo you want to replace it with the playlist imported from " +
                                                importedPath + "?");
    // The answer 1 stands for the first button, Replace. Whatever else ends the alert counts as a
    // refusal, so the existing file is kept.
    return ZUVGK2Alert::alertWithMessageText("Replace Playlist", "Replace", "Cancel", QString(), text,
                                             std::string(), 2)
               ->runSheetModalForWindow(window) == 1;
}

} // namespace

// Runs parallel to kSeparators: the position picked in a pop-up indexes the other array. Both the
// delimiter and the name separator pop-ups are filled from it, and openFile() checks positions
// against the literal 5, so a new entry has to be added in all these places.
const char *const ImportPlaylistController::kSeparatorTitles[5] = {"Comma", "Tab", "Colon", "Semicolon",
                                                                   "Pipe"};
const char16_t ImportPlaylistController::kSeparators[5] = {u',', u'\t', u':', u';', u'|'};
// Pairs by position with kEncodingConverters: item 7, "Windows Cyrillic", selects "windows-1251".
// openFile() checks the position against the literal 14, which must grow along with both arrays.
const char *const ImportPlaylistController::kEncodingTitles[14] = {"ASCII",
                                                                   "Japanese EUC",
                                                                   "UTF-8",
                                                                   "ISO Latin 1",
                                                                   "ISO Latin 2",
                                                                   "Shift JIS",
                                                                   "UTF-16 (Unicode)",
                                                                   "Windows Cyrillic",
                                                                   "Windows Latin 1",
                                                                   "Windows Latin 2",
                                                                   "Windows Greek",
                                                                   "Windows Turkish",
                                                                   "ISO 2022 Japanese",
                                                                   "MacOS Roman"};
const char *const ImportPlaylistController::kEncodingConverters[14] = {
    "US-ASCII",     "EUC-JP",       "UTF-8",        "ISO-8859-1",   "ISO-8859-2",
    "Shift_JIS",    "UTF-16",       "windows-1251", "windows-1252", "windows-1250",
    "windows-1253", "windows-1254", "ISO-2022-JP",  "macintosh"};

// Builds the controls, fills them from the stored settings and then opens the sheet. The settings
// can be loaded only once every control exists, and loading them before opening means the sheet
// appears with its values in place.
ImportPlaylistController::ImportPlaylistController(QWidget *modalWindow, zuv::UserDefaults &defaults,
                                                   ZUVProjectClient::Ptr project)
    : ImportPlaylistBaseController(defaults, std::move(project)) {
    QBoxLayout *controls = loadPanel(modalWindow, "ImportPlaylistPanel", "Import Playlist", QSize(620, 460));
    auto *grid = new QGridLayout;
    controls->addLayout(grid);
    int row = 0;
    // The grid has two label and control pairs per line, at columns 0-1 and 2-3. The lambda
    // captures row by reference, so each ++row below moves the controls that follow onto the next
    // line.
    const auto popup = [&](const char *name, const char *label, const QStringList &titles, int column) {
        auto *made = new ZUVPopUpButton(sheet_);
        made->setObjectName(name);
        made->addItemsWithTitles(titles);
        made->setFixedHeight(22);
        grid->addWidget(new QLabel(label, sheet_), row, column);
        grid->addWidget(made, row, column + 1);
        return made;
    };
    const auto checkbox = [&](const char *label, int column) {
        auto *made = new ZUVCheckbox(sheet_);
        made->setFixedSize(18, 18);
        auto *line = new QHBoxLayout;
        line->addWidget(made);
        line->addWidget(new QLabel(label, sheet_), 1);
        // Spans both columns of a pair, since the box and its label share one inner layout.
        grid->addLayout(line, row, column, 1, 2);
        return made;
    };
    QStringList separators, encodings, columns{"Select column..."};
    for (const char *title : kSeparatorTitles)
        separators << title;
    for (const char *title : kEncodingTitles)
        encodings << title;
    // Titles start at 1 behind the placeholder, so an item's position equals the column number it
    // shows. columnIndex() depends on this.
    for (int i = 1; i <= kMappableColumns; ++i)
        columns << QString::number(i);

    encoding_ = popup("encoding", "Encoding:", encodings, 0);
    delimiter_ = popup("delimiter", "Delimiter:", separators, 2);
    ++row;
    quotedStrings_ = checkbox("Quoted strings", 0);
    ignoreFirstRow_ = checkbox("Ignore first row", 2);
    ++row;
    fullPathColumn_ = popup("fullPathColumn", "Full path column:", columns, 0);
    durationColumn_ = popup("durationColumn", "Duration column:", columns, 2);
    ++row;
    pathColumn_ = popup("pathColumn", "Path column:", columns, 0);
    nameColumn_ = popup("nameColumn", "Filename column:", columns, 2);
    ++row;
    grid->addWidget(new QLabel("Name columns:", sheet_), row, 0);
    titlesColumns_ = new ZUVTextField(sheet_);
    titlesColumns_->setPlaceholderText("e.g. 3,1");
    grid->addWidget(titlesColumns_, row, 1);
    titlesSeparator_ = popup("titlesSeparator", "Name separator:", separators, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    awakeFromNib();
    zuv::gui::Sheet::open(*sheet_, modalWindow);
}

ImportPlaylistController::~ImportPlaylistController() {
    releaseTitleColumns();
}

// The third argument is the value used for a setting with nothing stored: quoted strings on, first
// row kept, and item 0 for the pop-ups, which is Comma, ASCII or no column. Each key here must
// match the one written in storeSettings().
void ImportPlaylistController::awakeFromNib() {
    setCheckbox(quotedStrings_, kQuotedStringsKey, true);
    setCheckbox(ignoreFirstRow_, kIgnoreFirstRowKey, false);
    setPopup(delimiter_, kDelimiterKey, 0);
    setPopup(fullPathColumn_, kFullPathColumnKey, 0);
    setPopup(pathColumn_, kPathColumnKey, 0);
    setPopup(nameColumn_, kNameColumnKey, 0);
    setPopup(encoding_, kEncodingKey, 0);
    setString(titlesColumns_, kTitlesColumnsKey);
    setPopup(titlesSeparator_, kTitlesSeparatorKey, 0);
    setPopup(durationColumn_, kDurationColumnKey, 0);
}

// Writes the controls as they stand at the time of the call, which may differ from the mapping
// openFile() froze for the last file.
void ImportPlaylistController::storeSettings() {
    defaults_.set(kQuotedStringsKey, zuv::Value(quotedStrings_->boolValue()));
    defaults_.set(kIgnoreFirstRowKey, zuv::Value(ignoreFirstRow_->boolValue()));
    defaults_.set(kDelimiterKey, zuv::Value(int64_t(delimiter_->indexOfSelectedItem())));
    defaults_.set(kFullPathColumnKey, zuv::Value(int64_t(fullPathColumn_->indexOfSelectedItem())));
    defaults_.set(kPathColumnKey, zuv::Value(int64_t(pathColumn_->indexOfSelectedItem())));
    defaults_.set(kNameColumnKey, zuv::Value(int64_t(nameColumn_->indexOfSelectedItem())));
    defaults_.set(kEncodingKey, zuv::Value(int64_t(encoding_->indexOfSelectedItem())));
    defaults_.set(kTitlesColumnsKey, zuv::Value(titlesColumns_->text().toStdString()));
    defaults_.set(kTitlesSeparatorKey, zuv::Value(int64_t(titlesSeparator_->indexOfSelectedItem())));
    defaults_.set(kDurationColumnKey, zuv::Value(int64_t(durationColumn_->indexOfSelectedItem())));
    defaults_.synchronize();
}

// Must run before the name columns are parsed again, because openFile() appends to the list.
// Without it a second file would get the first file's columns as well.
void ImportPlaylistController::releaseTitleColumns() {
    titleColumnIndexes_.clear();
    titleSeparator_.clear();
}

void ImportPlaylistController::import() {
    QFileDialog panel(sheet_, "Choose File(s)");
    panel.setFileMode(QFileDialog::ExistingFiles);
    panel.setLabelText(QFileDialog::Accept, "Import");
    panel.setOption(QFileDialog::ReadOnly);
    std::vector<std::string> paths;
    if (panel.exec() == QDialog::Accepted)
        for (const QString &path : panel.selectedFiles())
            paths.push_back(path.toStdString());
    // A cancelled panel leaves paths empty, so no import is begun and just the list is refreshed.
    if (paths.empty()) {
        reloadWarnings();
        return;
    }
    startImport(paths);
}

bool ImportPlaylistController::startImport(const std::vector<std::string> &paths) {
    if (importing()) return false;
    pending_.assign(paths.begin(), paths.end());
    imported_ = 0;
    showImportBegun();
    showProgress();
    scheduleStep();
    return true;
}

// Runs the same steps as the timed import but without a time limit, so one step opens a file and
// the next takes all its rows and closes it. The count is copied before endImport(), which sets it
// back to zero.
int ImportPlaylistController::importFiles(const std::vector<std::string> &paths) {
    if (importing()) return 0;
    pending_.assign(paths.begin(), paths.end());
    imported_ = 0;
    while (importStep(std::chrono::steady_clock::duration::max())) {
    }
    const int imported = imported_;
    endImport();
    return imported;
}

// Works beside the queue: pending_ and imported_ are not touched and endImport() is not called, so
// a success here does not store the settings.
bool ImportPlaylistController::importFile(const std::string &path) {
    if (!openFile(path)) return false;
    while (importRows(std::chrono::steady_clock::duration::max())) {
    }
    return closeFile();
}

void ImportPlaylistController::scheduleStep() {
    // Keeps at most one timer outstanding, so steps never overlap or run at double pace.
    if (stepScheduled_) return;
    stepScheduled_ = true;
    // A zero timer: the window's own events go first between the steps.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the importing() test, so a step that finds its import cancelled does not
        // block the scheduling of a later one.
        stepScheduled_ = false;
        if (!importing()) return;
        // About a frame of the display's time per step.
        if (importStep(std::chrono::milliseconds(15))) {
            showProgress();
            scheduleStep();
        } else {
            // Copied because endImport() zeroes the count. The signal goes out last, when the
            // state is already reset and a receiver can begin another import.
            const int imported = imported_;
            endImport();
            emit importFinished(imported);
        }
    });
}

// A file takes at least two steps, one to open it and one or more for its rows, the last of which
// also writes it. A file that fails to open is used up by its one step, and the import goes on
// with the next in pending_.
bool ImportPlaylistController::importStep(std::chrono::steady_clock::duration budget) {
    if (file_) {
        if (importRows(budget)) return true;
        // The bool adds 1 for a written playlist and 0 for one that was refused, empty or failed.
        imported_ += closeFile();
        reloadWarnings();
        return importing();
    }
    if (pending_.empty()) return false;
    // A copy, since pop_front() destroys the element. Taking the path off first also makes
    // importing() right after a failed open: it is then true only if further files wait.
    const std::string path = pending_.front();
    pending_.pop_front();
    if (!openFile(path)) reloadWarnings();
    return importing();
}

void ImportPlaylistController::showProgress() {
    // Between two files there is no open one, and the progress goes back to an empty path with 0
    // of 0.
    if (file_) showRowProgress(file_->path, file_->done, file_->rows.size());
    else showRowProgress({}, 0, 0);
}

void ImportPlaylistController::endImport() {
    pending_.clear();
    file_.reset();
    container_.reset();
    videoTrack_.reset();
    // The settings are kept only when they produced at least one playlist, so a mapping that gave
    // nothing does not replace the stored one. The test has to come before the count is zeroed.
    if (imported_ > 0) storeSettings();
    imported_ = 0;
    showImportEnded();
}

void ImportPlaylistController::panelDidEnd(int returnCode) {
    // A cancelled import writes nothing more.
    pending_.clear();
    file_.reset();
    imported_ = 0;
    ImportPlaylistBaseController::panelDidEnd(returnCode);
}

// Everything that can refuse the file comes before file_ is set, so false leaves no open file
// behind. The mapping is read from the controls once here, so a control changed between steps
// affects the next file and not the remaining rows of this one.
bool ImportPlaylistController::openFile(const std::string &path) {
    std::error_code error;
    // Only a regular file is read: a FIFO would hold the read for good.
    const bool readable = std::filesystem::is_regular_file(path, error);
    releaseTitleColumns();
    fullPathColumnIndex_ = columnIndex(*fullPathColumn_);
    pathColumnIndex_ = columnIndex(*pathColumn_);
    nameColumnIndex_ = columnIndex(*nameColumn_);
    durationColumnIndex_ = columnIndex(*durationColumn_);
    const std::string titles = titlesColumns_->text().toStdString();
    if (!titles.empty()) {
        size_t from = 0;
        while (true) {
            const size_t comma = titles.find(',', from);
            // For "3,1" this yields the indexes 2 and 0, in the typed order. At the last entry
            // comma is npos and substr() simply runs to the end. An entry that is no number
            // becomes -1, which importRow() skips.
            titleColumnIndexes_.push_back(integerValue(titles.substr(from, comma - from)) - 1);
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
    }
    const long long separator = titlesSeparator_->indexOfSelectedItem();
    // Out of range leaves the separator empty, as cleared above. The cast to char loses nothing
    // because all five separators are ASCII.
    if (separator >= 0 && separator < 5) titleSeparator_ = std::string(1, char(kSeparators[separator]));

    // A full path column is enough by itself and wins over the other two. Without it, the path and
    // the filename must both be chosen and be different columns.
    if (fullPathColumnIndex_ < 0) {
        const char *refusal = nullptr;
        if (pathColumnIndex_ < 0)
            refusal = "You have not selected a column that specifies either the full path or path.";
        else if (nameColumnIndex_ < 0)
            refusal = "You have selected a column for the path but not for the filename.";
        else if (pathColumnIndex_ == nameColumnIndex_)
            refusal = "You have selected a the same column for the path and the filename.";
        if (refusal) {
            addWarning(refusal);
            return false;
        }
    }
    if (!readable) {
        addWarning("The playlist file could not be found. Please re-check.");
        return false;
    }

    const long long encoding = encoding_->indexOfSelectedItem();
    const std::optional<std::string> bytes = zuv::readFileBytes(path);
    // An encoding out of range refuses the file, unlike the delimiter, which falls back to the
    // comma. Unreadable bytes, text that does not decode and an absent project client also answer
    // false, without a warning line.
    if (!bytes || encoding < 0 || encoding >= 14) return false;
    const std::optional<std::u16string> text = zuv::text::decodeStrictly(*bytes, kEncodingConverters[encoding]);
    if (!text) return false;
    ZUVProjectClient::Ptr client = project();
    if (!client) return false;

    // 3600 seconds puts the container's timecode at one hour.
    container_ = client->containerAtTime(*ZUVProjectTimecode::calendarDate(),
                                         *ZUVProjectTimecode::timecodeWithSeconds(3600), std::nullopt);
    videoTrack_ = container_->trackWithIdentifier("v0");
    // A container that comes without the "v0" track gets one, so videoTrack_ is looked up again
    // after the adding.
    if (!videoTrack_) {
        container_->addTracksWithIdentifiers({"v0"});
        videoTrack_ = container_->trackWithIdentifier("v0");
    }
    // The file name without folder and extension: "/in/News.txt" gives the name "News".
    container_->setName(std::filesystem::path(path).stem().string());

    // This and file_ must be set before parsing: the reader reports each row to
    // textFileReaderFoundRow(), which uses both.
    skipFirstRow_ = ignoreFirstRow_->boolValue();
    file_.emplace();
    file_->path = path;
    const long long delimiter = delimiter_->indexOfSelectedItem();
    // A quote character of 0 stands for unquoted text.
    ZUVTextFileReader().parseString(*text, kSeparators[delimiter >= 0 && delimiter < 5 ? delimiter : 0],
                                    quotedStrings_->boolValue() ? u'"' : 0, *this);
    return true;
}

bool ImportPlaylistController::importRows(std::chrono::steady_clock::duration budget) {
    // The unlimited budget is handled apart because adding duration::max() to the current time
    // would overflow.
    const auto until = budget == std::chrono::steady_clock::duration::max()
                           ? std::chrono::steady_clock::time_point::max()
                           : std::chrono::steady_clock::now() + budget;
    while (file_->done < file_->rows.size()) {
        // The row counts as done before it is imported, so one that importRow() passes over still
        // moves the progress on. The references stay valid because importRow() does not change the
        // rows list.
        const auto &[row, columns] = file_->rows[file_->done++];
        importRow(row, columns);
        // Tested after the row, so each call takes at least one and even a tiny budget cannot
        // stall the import. With 10 rows and the time up after the fourth, the call answers true
        // and the next one starts at the fifth.
        if (std::chrono::steady_clock::now() >= until) break;
    }
    return file_->done < file_->rows.size();
}

bool ImportPlaylistController::closeFile() {
    // Copied out because the reset below destroys them, while the messages still need them.
    const std::string path = file_->path;
    const size_t rows = file_->rows.size(), missing = file_->missing;
    file_.reset();
    // The questions go on the window the sheet belongs to (on the sheet while it shows).
    QWidget *window = sheet_ ? sheet_->parentWidget() : nullptr;
    // The reasons are tried in order. A lone header row that was skipped gives 0 rows. With 5
    // rows, of which 2 named unreadable clips and 3 were too short, missing is 2 and the clips are
    // blamed.
    if (videoTrack_->childNodeCount() == 0) {
        // No clip came through: an existing playlist of that name stays as it is.
        const std::string why = rows == 0    ? "it holds no rows to import"
                                : missing > 0 ? "none of the clips it names could be found or read"
                                              : "none of its rows has the columns chosen for the clip's file";
        addWarning("Nothing imported from " + path + ": " + why);
        reloadWarnings();
        ZUVGK2Alert::alertWithMessageText("Nothing Imported", "Ok", QString(), QString(),
                                          QString::fromStdString("No playlist was written for " + path + ": " + why +
                                                                 "."),
                                          std::string(), 2)
            ->runSheetModalForWindow(window);
        return false;
    }
    const std::string target = savePathForFilename(path);
    std::error_code error;
    // The operator is asked only if there is a file to replace. A refusal answers false, so the
    // file is not counted as imported.
    if (std::filesystem::is_regular_file(target, error) && !confirmReplace(path, target, window)) {
        addWarning("Kept playlist " + target + ": not replaced by the import of " + path);
        return false;
    }
    // Set before the container is encoded, since the XML written below is taken from its state at
    // that point.
    container_->requestSetAttributeWithBOOL(container_->attributeForKey(zuvNodeContainerAutoDurationKey),
                                            true);
    if (!writePlaylist(path, zuv::XMLDocumentString(*container_->encodeToXML()))) return false;
    addWarning("Imported file " + path + " to playlist named '" +
               std::filesystem::path(path).filename().string() + "'");
    return true;
}

void ImportPlaylistController::textFileReaderFoundRow(ZUVTextFileReader &, int32_t row,
                                                      const std::vector<std::u16string> &columns) {
    // Row numbers start at 0 and are kept with the rows. When the first is skipped, the next is
    // still stored as 1 and a warning calls it row 2, matching its place in the file.
    if (row == 0 && skipFirstRow_) return;
    file_->rows.emplace_back(row, columns);
}

// Makes one play from one row. A row too short for the clip's columns is dropped without a warning
// and not counted as missing, which is how closeFile() can tell a wrong mapping from absent clips.
void ImportPlaylistController::importRow(int32_t row, const std::vector<std::u16string> &columns) {
    std::string clip;
    if (fullPathColumnIndex_ >= 0) {
        if (!has(columns, fullPathColumnIndex_)) return;
        clip = column(columns, fullPathColumnIndex_);
    } else {
        if (!has(columns, pathColumnIndex_) || !has(columns, nameColumnIndex_)) return;
        // Joined as file system paths: "/media" and "a.mov" give "/media/a.mov". A filename column
        // that itself holds an absolute path replaces the folder.
        clip = (std::filesystem::path(column(columns, pathColumnIndex_)) / column(columns, nameColumnIndex_))
                   .string();
    }
    clip = ZUVProjectResource::absoluteGraphicFile(clip, 0);

    // A clip that is no regular file (a FIFO, a device, a socket) is not
    // read: it gives the row's line as a missing one does.
    std::error_code error;
    std::unique_ptr<ZUVMovieReader> reader = std::filesystem::is_regular_file(clip, error)
                                                 ? ZUVMovieReader::readerWithFile(clip, nullptr, nullptr)
                                                 : nullptr;
    ZUVProjectPlay::Ptr play = ZUVProjectPlay::playNode();
    // The duration has to be forced before setAttributesForNode() fills the play from the reader.
    // A row without that column is imported with no forced duration.
    if (reader && has(columns, durationColumnIndex_))
        reader->setForceDuration(
            ZUVProjectTimecode::timecodeWithString(column(columns, durationColumnIndex_)));
    // An absent file, one the reader cannot open and one that yields no attributes all end here
    // with the same line, and the play is dropped.
    if (!reader || !reader->setAttributesForNode(*play, "v")) {
        ++file_->missing;
        addWarning(clip + " not found (row " + std::to_string(row + 1) + ")");
        return;
    }
    // With name columns "3,1", a comma as separator and a row of "Intro", "x", "News", the play is
    // called "News,Intro". With no name columns set, setName() is not called at all.
    if (!titleColumnIndexes_.empty()) {
        std::string name;
        for (size_t i = 0; i < titleColumnIndexes_.size(); ++i) {
            if (!has(columns, titleColumnIndexes_[i])) continue;
            if (i > 0) name += titleSeparator_;
            name += column(columns, titleColumnIndexes_[i]);
        }
        play->setName(name);
    }
    // These children are what closeFile() counts to decide whether a playlist gets written.
    videoTrack_->insertChildNode(play, nullptr, true);
}
