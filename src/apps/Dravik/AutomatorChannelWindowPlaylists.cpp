// Whole days in and out of the selected channel as node XML files: export of
// one day, import of an exported day onto one or more days from tomorrow on,
// the schedule query of a time range to a file, the document commands and
// the debug menu's actions.
#include "apps/Dravik/AutomatorChannelWindowPlaylists.h"

#include "apps/Dravik/AutomatorDayPlaylist.h"
#include "platform/base/ZUVFileIO.h"
#include "guikit2/ZUVGK2DatePicker.h"
#include "server/ZUVProjectQuery.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/base/ZUVXMLDocument.h"

#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <chrono>
#include <filesystem>

// The sheets are null until buildPlaylistPanels has run, and the methods that open them rely on
// it.
AutomatorChannelWindowPlaylists::AutomatorChannelWindowPlaylists(AutomatorChannelWindowController &window)
    : window_(window) {}

namespace {

// This and sysDays below convert between Qt's dates and the standard library's day count, field by
// field and without a time zone: 4 May stays 4 May in both directions.
QDate qDate(std::chrono::sys_days day) {
    const std::chrono::year_month_day date(day);
    return QDate(int(date.year()), int(unsigned(date.month())), int(unsigned(date.day())));
}

// The date must be valid; an invalid QDate has year, month and day 0, which name no day.
std::chrono::sys_days sysDays(const QDate &date) {
    return std::chrono::sys_days(
        std::chrono::year_month_day{std::chrono::year(date.year()), std::chrono::month(unsigned(date.month())),
                                    std::chrono::day(unsigned(date.day()))});
}

} // namespace

void AutomatorChannelWindowPlaylists::buildPlaylistPanels() {
    // The import sheet: the first and last day the playlist goes to.
    importPlaylistPanel_ = new QDialog(&window_);
    importPlaylistPanel_->setObjectName("importPlaylistPanel");
    auto *importLayout = new QVBoxLayout(importPlaylistPanel_);
    importLayout->addWidget(new QLabel("Import the playlist on the days from"));
    importPlaylistDate_ = new ZUVGK2DatePicker;
    importPlaylistDate_->setObjectName("importPlaylistDate");
    importLayout->addWidget(importPlaylistDate_);
    importLayout->addWidget(new QLabel("to"));
    importPlaylistEndDate_ = new ZUVGK2DatePicker;
    importPlaylistEndDate_->setObjectName("importPlaylistEndDate");
    importLayout->addWidget(importPlaylistEndDate_);
    // The range never ends before it starts.
    connect(importPlaylistDate_, &QDateEdit::dateChanged, this, [this](const QDate &date) {
        // Raising the minimum also moves an end date that lies before it: with an end on 10 May, a
        // new start on 12 May moves the end to 12 May.
        importPlaylistEndDate_->setMinimumDate(date);
    });
    // The second callback passes 0 so that importPlaylistSheetDidEnd lets go of the waiting
    // document even when no button ended the sheet.
    window_.addSheetButtons(
        *importPlaylistPanel_, *importLayout,
        [this](QObject *button) {
            importPlaylistPanel_->setResult(1);
            importPlaylistPanel_->hide();
            importPlaylistSheetDidEnd(button->property("tag").toInt());
        },
        [this] { importPlaylistSheetDidEnd(0); });

    exportPlaylistPanel_ = new QDialog(&window_);
    exportPlaylistPanel_->setObjectName("exportPlaylistPanel");
    auto *exportLayout = new QVBoxLayout(exportPlaylistPanel_);
    exportLayout->addWidget(new QLabel("Export the playlist of"));
    exportPlaylistDate_ = new ZUVGK2DatePicker;
    exportPlaylistDate_->setObjectName("exportPlaylistDate");
    exportLayout->addWidget(exportPlaylistDate_);
    savePlaylistAsPlainTextButton_ = new QCheckBox("Save as plain text");
    savePlaylistAsPlainTextButton_->setObjectName("savePlaylistAsPlainTextButton");
    exportLayout->addWidget(savePlaylistAsPlainTextButton_);
    // Ending this sheet without a button needs no further step, since no document waits for it as
    // one does for the import sheet.
    window_.addSheetButtons(
        *exportPlaylistPanel_, *exportLayout,
        [this](QObject *button) {
            exportPlaylistPanel_->setResult(1);
            exportPlaylistPanel_->hide();
            exportPlaylistSheetDidEnd(button->property("tag").toInt());
        },
        [] {});

    scheduleQueryPanel_ = new QDialog(&window_);
    scheduleQueryPanel_->setObjectName("scheduleQueryPanel");
    auto *queryLayout = new QVBoxLayout(scheduleQueryPanel_);
    scheduleQueryFrom_ = new QLineEdit;
    scheduleQueryFrom_->setObjectName("scheduleQueryFrom");
    scheduleQueryTo_ = new QLineEdit;
    scheduleQueryTo_->setObjectName("scheduleQueryTo");
    queryLayout->addWidget(new QLabel("From"));
    queryLayout->addWidget(scheduleQueryFrom_);
    queryLayout->addWidget(new QLabel("To"));
    queryLayout->addWidget(scheduleQueryTo_);
    window_.addSheetButtons(
        *scheduleQueryPanel_, *queryLayout,
        [this](QObject *button) {
            scheduleQueryPanel_->setResult(1);
            scheduleQueryPanel_->hide();
            scheduleQuerySheetDidEnd(button->property("tag").toInt());
        },
        [] {});
}

void AutomatorChannelWindowPlaylists::importExportPlaylist(QObject *sender) {
    auto *control = qobject_cast<ZUVGK2SegmentedControl *>(sender);
    // A sender that is not a segmented control gives -1, which matches neither segment, so nothing
    // happens.
    const int segment = control ? control->selectedSegment() : -1;
    // The segment is read before this, because clearing the selection would lose which one was
    // clicked.
    if (control) control->setSelected(false, segment); // a momentary control
    if (segment == 0) return importPlaylist();
    if (segment != 1) return;
    // The export starts on today each time, whatever day was exported last.
    exportPlaylistDate_->setDate(QDate::currentDate());
    window_.beginSheet(*exportPlaylistPanel_);
}

void AutomatorChannelWindowPlaylists::importPlaylist() {
    QFileDialog panel(&window_);
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setWindowTitle("Choose File");
    panel.setLabelText(QFileDialog::Accept, "Import");
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setNameFilter("*.xml");
    // The emptiness test guards front() below, which must not be called on an empty list.
    if (window_.runPanel(panel) != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
    importPlaylistFromFile(panel.selectedFiles().front().toStdString());
}

void AutomatorChannelWindowPlaylists::importPlaylistFromFile(const std::string &path) {
    // Only files of a size a day can have are read; the parse refuses entities and document types.
    std::error_code error;
    // On failure file_size returns the largest possible value and sets the error. Both tests below
    // then keep the file from being read.
    const uintmax_t size = std::filesystem::file_size(path, error);
    std::optional<std::string> bytes;
    if (!error && size <= AutomatorDayPlaylist::kMaximumBytes) bytes = zuv::readFileBytes(path);
    zuv::XMLNodePtr root = bytes ? AutomatorDayPlaylist::parse(*bytes) : nullptr;
    // A file that is too large, unreadable or not parsable arrives here as a null root.
    // AutomatorDayPlaylist::problem has to report something for null, because the code below uses
    // root without another test.
    if (const std::optional<std::string> problem = AutomatorDayPlaylist::problem(root.get()))
        return window_.showAlertSheet("Invalid playlist", "Ok", QString(), QString::fromStdString(*problem),
                                      0, nullptr);
    // The zuvStart attribute must sit directly under the top node; without it the import ends here
    // and no sheet opens.
    if (root->nodesForXPath("/node/attribute[@key='zuvStart']").empty()) return;
    // From tomorrow on, in local time; the picker starts on the playlist's own day when that is later.
    const QDate tomorrow = QDate::currentDate().addDays(1);
    // The minimums are set before the dates, so an own day that is too early is lifted to
    // tomorrow. If today is 3 May, a playlist of 1 May starts on 4 May and one of 9 May on 9 May.
    importPlaylistDate_->setMinimumDate(tomorrow);
    // Set directly as well, because dateChanged is emitted only when the start date really
    // changes, and the end picker could otherwise keep a minimum from an earlier import.
    importPlaylistEndDate_->setMinimumDate(tomorrow);
    const std::optional<std::chrono::sys_days> own = AutomatorDayPlaylist::playlistDay(*root);
    importPlaylistDate_->setDate(own ? qDate(*own) : tomorrow);
    // The range starts as a single day; the user widens it with the end picker.
    importPlaylistEndDate_->setDate(importPlaylistDate_->date());
    // Held here while the sheet is open; importPlaylistSheetDidEnd takes it out again.
    importDocument_ = root;
    window_.beginSheet(*importPlaylistPanel_);
}

void AutomatorChannelWindowPlaylists::importPlaylistSheetDidEnd(int returnCode) {
    importPlaylistPanel_->hide();
    // Taken out before any test, so a cancel or a lost selection also releases the document and
    // the next import starts without it.
    const zuv::XMLNodePtr document = std::move(importDocument_);
    importDocument_.reset();
    if (returnCode != 1 || !document || !window_.selectedChannel()) return;
    // The work items below hold this pointer, so they go to the channel selected now, even when
    // the selection changes before they run.
    const ZUVAutomator::Channel channel = window_.selectedChannel();
    const QDate first = importPlaylistDate_->date(), last = importPlaylistEndDate_->date();
    // Both ends count: 4 to 6 May gives three imports, and a last day before the first gives none.
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        // Each day needs a copy of its own, because the document is changed for that day and then
        // used on the channel's thread while this loop goes on.
        const zuv::XMLNodePtr copy = document->copy();
        // A day the document cannot be moved to is left out, and the remaining days are still
        // imported.
        if (!AutomatorDayPlaylist::updatePlaylistDocument(*copy, sysDays(day))) continue;
        // Written after the update, so the history gets the playlist with its new day and not the
        // file's original text.
        const std::string text = zuv::XMLDocumentString(*copy);
        // As a loaded file: recorded in the history, then handled on the channel thread.
        channel->performOnScheduleThread(ZUVAutomatorChannel::WorkItem::ScheduleLoadPlaylist, [channel, copy, text] {
            // The history item is stored as bytes and before the playlist is handled, so the
            // import is on record by the time it takes effect.
            channel->recordHistoryItem(zuv::Value(zuv::Value::Data(text.begin(), text.end())), "playlist", "import");
            channel->handlePlaylist(copy);
        });
    }
}

void AutomatorChannelWindowPlaylists::exportPlaylistSheetDidEnd(int returnCode) {
    exportPlaylistPanel_->hide();
    // Without a selected channel the sheet just closes, before any file is asked for.
    if (returnCode != 1 || !window_.selectedChannel()) return;
    QFileDialog panel(&window_);
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setWindowTitle("Export Playlist As...");
    panel.setNameFilters({"*.xml", "*.txt"});
    if (window_.runPanel(panel) != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
    const QDate date = exportPlaylistDate_->date();
    ZUVProjectTimecode day(0);
    // Starts from zero and sets just year, month and day, for instance 2025, 5 and 4, so no time
    // of day from the current clock gets in.
    day.takeCalendarDataValues({date.year(), date.month(), date.day()});
    const int32_t result = window_.selectedChannel()->savePlaylistForDate(
        day, panel.selectedFiles().front().toStdString(), savePlaylistAsPlainTextButton_->isChecked());
    // This is the one result that gets a message here; other results are not shown.
    if (result == ZUVAutomatorChannel::ExportNothingStored)
        window_.showAlertSheet("There is no playlist defined for the selected date!", "OK", QString(),
                               QString(), 0, nullptr);
}

void AutomatorChannelWindowPlaylists::debugSaveScheduleQuery() {
    if (!window_.selectedChannel()) return;
    const ZUVProjectTimecode::Ptr now = ZUVProjectTimecode::now();
    // A copy, so that adding the look-ahead length leaves the start time as it was. The proposed
    // range runs from now to now plus that length.
    ZUVProjectTimecode to = *now;
    to.addTimecode(window_.selectedChannel()->lookAheadLength());
    // The fields hold plain text that scheduleQuerySheetDidEnd parses with withString, so what
    // debugDescription writes has to be a form that withString can read.
    scheduleQueryFrom_->setText(QString::fromStdString(now->debugDescription()));
    scheduleQueryTo_->setText(QString::fromStdString(to.debugDescription()));
    window_.beginSheet(*scheduleQueryPanel_);
}

void AutomatorChannelWindowPlaylists::scheduleQuerySheetDidEnd(int returnCode) {
    scheduleQueryPanel_->hide();
    if (returnCode != 1 || !window_.selectedChannel()) return;
    const ZUVProjectTimecode from = ZUVProjectTimecode::withString(scheduleQueryFrom_->text().toStdString()),
                             to = ZUVProjectTimecode::withString(scheduleQueryTo_->text().toStdString());
    // The query is made before the file dialog opens, so a range that gives no query ends here
    // without asking for a file.
    const std::unique_ptr<ZUVProjectQuery> query =
        window_.selectedChannel()->scheduleQueryFrom(from, to, "append");
    if (!query) return;
    QFileDialog panel(&window_);
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setWindowTitle("Save Schedule Query As...");
    panel.setNameFilter("*.xml");
    panel.setDefaultSuffix("xml");
    if (window_.runPanel(panel) != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
    const std::string path = panel.selectedFiles().front().toStdString();
    // Fetched once the file is chosen, so a cancelled dialog costs no results.
    const zuv::XMLNodePtr results = query->results();
    std::string error;
    // Without results the file is not touched, as the second half of the test is then skipped. The
    // message names the reason: the write error when there were results, else the missing results.
    if (!results || !zuv::replaceFileContents(path, zuv::XMLDocumentString(*results), &error))
        window_.showAlertSheet(
            "The schedule query could not be saved", "OK", QString(),
            QString("The file \"%1\" could not be written: %2")
                .arg(QString::fromStdString(path),
                     QString::fromStdString(results ? error : std::string("the query has no results"))),
            2, nullptr);
}

void AutomatorChannelWindowPlaylists::debugExecuteRequest() {
    if (!window_.selectedChannel()) return;
    QFileDialog panel(&window_);
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setWindowTitle("Execute Request");
    panel.setLabelText(QFileDialog::Accept, "Execute");
    panel.setFileMode(QFileDialog::ExistingFiles);
    if (window_.runPanel(panel) != QDialog::Accepted) return;
    // The files run in the order the dialog lists them; one that cannot be read is passed over and
    // the others still run.
    for (const QString &file : panel.selectedFiles())
        if (const std::optional<std::string> text = zuv::readFileBytes(file.toStdString()))
            window_.selectedChannel()->scripts().executeRequestWithString(*text);
}

void AutomatorChannelWindowPlaylists::debugReplayHistory(int tag) {
    if (!window_.selectedChannel()) return;
    // Tags below 1 replay the whole history. The test also keeps a negative tag from turning into
    // a huge number in the size_t cast.
    if (tag < 1)
        window_.selectedChannel()->replayHistory();
    else
        window_.selectedChannel()->replayHistoryItems(size_t(tag));
}
