/*
 * Refreshes playlists from the video files behind their plays and runs the sheet that starts this
 * and lists the messages. A button starts one worker thread, which has the playlists copied on the
 * main thread, updates the copies play by play and sends them back in one project request. The
 * worker and the sheet share the warnings, which a mutex guards, and the refreshing_ flag, which
 * blocks a second start and the closing of the sheet. The worker waits for the main thread at each
 * hand-off, so the main thread may join it only after refreshFinished has cleared that flag.
 */
#include "apps/Borvel/RefreshPlaylistController.h"

#include "apps/Borvel/BorvelSheet.h"
#include "shell/CommonWindowController.h"
#include "guikit/ZUVButton.h"
#include "guikit/ZUVCheckbox.h"
#include "platform/gui/ZUVDrawingAdditions.h"
#include "platform/base/ZUVFileIO.h"
#include "guikit2/ZUVGK2Alert.h"
#include "guikit/ZUVGUIResources.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectResource.h"
#include "model/ZUVProjectTrack.h"
#include "platform/gui/ZUVSheet.h"
#include "guikit/ZUVTableView.h"
#include "model/ZUVThumbnailCache.h"
#include "platform/base/ZUVUserDefaults.h"
#include "guikit/ZUVWindow.h"
#include "platform/base/RunLoop.h"

#include <QAbstractTableModel>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QKeyEvent>
#include <QProgressBar>
#include <QVBoxLayout>

#include <filesystem>
#include <pthread.h>

namespace {

// The keys a refresh brings over from the file: replaced when they differ,
// and the aspect conversions, which are only added or removed.
constexpr const char *kReplacedKeys[] = {zuvNodeNaturalDurationKey, "zuvCodec", "zuvCodecString", "zuvAspectRatio",
                                         "zuvFieldOrder", "zuvFrameRate", "zuvDisplayWidth", "zuvDisplayHeight"};
// refreshItem passes false as the last argument for these keys and true for the ones above, so a
// key moved between the lists is also updated in another way.
constexpr const char *kAddedKeys[] = {"zuv4to3in16to9Conversion", "zuv16to9in4to3Conversion",
                                      "zuv4to3in4to3Conversion", "zuv16to9in16to9Conversion"};

// The work of one play runs on the main thread; from a background thread the caller waits for it.
void onMainThread(const std::function<void()> &work) {
    // Work already on the main thread runs directly, so callers need not know which thread they
    // are on. The callers' lambdas capture locals by reference, which holds because this function
    // does not return before the work is done.
    if (zuv::RunLoop::isMainThread()) work();
    else zuv::RunLoop::main()->performSync(work);
}

std::string nameOf(const ZUVProjectNode &node) { return node.name().value_or(""); }

// Gives an empty string when the play has no natural duration, so the result can go straight into
// a message.
std::string naturalDuration(const ZUVProjectNode &node) {
    ZUVProjectTimecode::Ptr value = node.timecodeForKey(zuvNodeNaturalDurationKey);
    return value ? value->description() : std::string();
}

// A fresh play of the file for the "v0" track; none when the file cannot be read.
ZUVProjectPlay::Ptr freshPlayOfFile(ZUVProjectClient &project, const std::string &path) {
    std::error_code error;
    // With the error code this overload reports a failure as false instead of throwing, so a path
    // that cannot be examined counts as no file.
    if (!std::filesystem::is_regular_file(path, error)) return nullptr;
    std::unique_ptr<ZUVProjectAttributeReader> reader = project.readerForFile(path, nullptr);
    ZUVProjectPlay::Ptr fresh = reader ? ZUVProject::nodeWithReader(reader.get(), std::string("v0")) : nullptr;
    // A file that opens but gives no duration, or one of zero frames, is treated as unreadable.
    // Callers therefore get either a play with a real length or null.
    if (!fresh || !fresh->duration() || fresh->duration()->framesSinceMidnight() == 0) return nullptr;
    return fresh;
}

// Takes the text colour off the play, in place or by request.
void removeTextColour(const ZUVProjectPlay::Ptr &play, ZUVProjectClient &project, bool localChanges) {
    if (!play->attributeForKey(zuvNodeTextColorKey)) return;
    if (localChanges) play->removeAttributeForKey(zuvNodeTextColorKey);
    else project.requestRemoveAttributeWithKey(zuvNodeTextColorKey, play);
}

// The cached picture may come from the file's earlier content, so refreshItem drops it both after
// an update and when the file turns out to be gone.
void forgetThumbnail(const ZUVProjectPlay::Ptr &play, ZUVProjectClient &project) {
    if (project.thumbnails()) project.thumbnails()->deleteNode(play, true);
}

} // namespace

// ---- warnings -------------------------------------------------------------------------------------------------

void RefreshWarnings::add(std::string line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::move(line));
}

// Returns a copy made under the lock, so the caller can walk the lines while the worker goes on
// adding new ones.
std::vector<std::string> RefreshWarnings::lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

size_t RefreshWarnings::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_.size();
}

void RefreshWarnings::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
}

// ---- class operations ---------------------------------------------------------------------------------------

zuv::Color RefreshPlaylistController::mediaMissingTextColor() {
    return zuv::gui::toColor(ZUVGUIResources::sharedResources().colorWithName("MediaMissingText"));
}

// Returns true when the playlist was gone through, even if no play changed, and false when it was
// left alone. With localChanges the edits go straight into the given nodes, which suits a copy;
// without it they go out as project requests.
bool RefreshPlaylistController::refreshContainer(const ZUVProjectNode::Ptr &playlist, ZUVProjectClient &project,
                                                 const ZUVProjectTimecode *afterTime, bool removeMissing,
                                                 RefreshWarnings &warnings, bool localChanges) {
    // The cast gives null both for a null playlist and for a node of another type, and both end
    // here without a warning.
    auto container = std::dynamic_pointer_cast<ZUVProjectContainer>(playlist);
    if (!container) return false;
    ZUVProjectAttribute::Ptr locked = container->attributeForKey(zuvNodeContainerLockedKey);
    if (locked && locked->boolValue()) {
        warnings.add("Skipping playlist '" + nameOf(*container) + "' as it is locked");
        return false;
    }
    if (afterTime) {
        ZUVProjectTimecode::Ptr end = container->endTime();
        if (end && end->compareToTimecode(*afterTime) > 0) return false;
    }
    warnings.add("Refreshing playlist '" + nameOf(*container) + "'");

    // Plays to be deleted are gathered here by refreshItem and taken out together after the loop,
    // so the track keeps its items while they are being visited.
    NodeList remove;
    std::shared_ptr<ZUVProjectTrack> track = container->trackWithIdentifier("v0");
    for (const ZUVProjectNode::Ptr &node : track ? track->childNodes() : NodeList{}) {
        auto play = std::dynamic_pointer_cast<ZUVProjectPlay>(node);
        if (!play) continue;
        ZUVProjectTimecode::Ptr start = play->startTime();
        if (afterTime && start && start->compareToTimecode(*afterTime) > 0) continue;
        if (play->resourceType() == 9) {
            const std::string path = ZUVProjectResource::absoluteGraphicFile(nameOf(*play), 0);
            std::error_code error;
            // A placeholder can be replaced only through a project request, so with localChanges
            // it is just reported, and the disk is not even asked. Otherwise the request needs the
            // graphic's file to exist; a file that exists but cannot be read gets its own warning
            // in refreshPlaceholder.
            if (localChanges || !std::filesystem::exists(path, error))
                warnings.add("Warning: Placeholder clip '" + nameOf(*play) + "' at " +
                             (start ? start->description() : std::string()));
            else
                onMainThread([&] { refreshPlaceholder(play, path, project, localChanges, warnings); });
        } else if (play->resourceType() == 0) {
            // Each play is its own hand-off, so the main thread gets control back between two
            // plays of a long playlist. The colour is looked up inside the lambda so that the
            // shared GUI resources are read on the main thread too.
            onMainThread([&] {
                refreshItem(play, project, localChanges, removeMissing, warnings, remove, mediaMissingTextColor());
            });
        }
    }
    if (remove.empty()) return true;
    onMainThread([&] {
        if (!localChanges) {
            // One request covers the whole list, while the local branch detaches the nodes one by
            // one.
            project.requestDeleteNodes(remove);
            return;
        }
        for (const ZUVProjectNode::Ptr &node : remove) node->remove();
    });
    return true;
}

// A play without a file name, with a missing file, with an unreadable one or with one of zero
// length takes the same path: it is either listed for removal or marked with the missing colour.
void RefreshPlaylistController::refreshItem(const ZUVProjectPlay::Ptr &play, ZUVProjectClient &project,
                                            bool localChanges, bool removeMissing, RefreshWarnings &warnings,
                                            NodeList &remove, const zuv::Color &mediaMissingText) {
    if (!play) return;
    const std::optional<std::string> file = play->resourceFile();
    ZUVProjectPlay::Ptr fresh = file ? freshPlayOfFile(project, *file) : nullptr;
    if (fresh) {
        // Read before the loop because a local update overwrites the play's duration. For a clip
        // that went from 10 to 12 seconds, this keeps the 10 for the message, and the 12 comes
        // from the fresh play.
        const std::string before = naturalDuration(*play);
        bool durationChanged = false;
        for (const char *key : kReplacedKeys) {
            const bool changed = project.requestUpdateForChangedAttributeWithKey(key, play, *fresh, localChanges, true);
            // Comparing through a string_view compares the characters, not the pointers. Only the
            // duration's result is kept, so a changed codec or frame rate is updated without a
            // message.
            if (key == std::string_view(zuvNodeNaturalDurationKey)) durationChanged = changed;
        }
        for (const char *key : kAddedKeys)
            project.requestUpdateForChangedAttributeWithKey(key, play, *fresh, localChanges, false);
        if (durationChanged)
            warnings.add("Video '" + nameOf(*play) + "' was " + before + ", is now " + naturalDuration(*fresh));
        removeTextColour(play, project, localChanges);
        forgetThumbnail(play, project);
        return;
    }
    if (removeMissing) {
        // The play is only listed here; refreshContainer deletes it once all plays have been
        // visited.
        remove.push_back(play);
        warnings.add("Removed missing video '" + nameOf(*play) + "'");
        removeTextColour(play, project, localChanges);
        return;
    }
    warnings.add("Warning: Video '" + nameOf(*play) + "' has been deleted and will not be played");
    forgetThumbnail(play, project);
    // A play that already has a text colour keeps it, so refreshing again while the file is still
    // missing does not set the mark a second time.
    if (play->attributeForKey(zuvNodeTextColorKey)) return;
    ZUVProjectAttribute::Ptr mark = ZUVProjectAttribute::colorAttribute(mediaMissingText, 1);
    if (localChanges) play->setAttribute(mark, zuvNodeTextColorKey);
    else project.requestChangedAttribute(*mark, zuvNodeTextColorKey, {play}, false);
}

void RefreshPlaylistController::refreshPlaceholder(const ZUVProjectPlay::Ptr &placeholder, const std::string &path,
                                                   ZUVProjectClient &project, bool, RefreshWarnings &warnings) {
    if (!placeholder) return;
    // The fresh play takes the placeholder's place through the project, not by an edit of the
    // node, which is why refreshContainer does not come here for local copies.
    if (ZUVProjectPlay::Ptr fresh = freshPlayOfFile(project, path)) {
        project.requestReplacePlaceholder(placeholder, fresh);
        return;
    }
    warnings.add("Warning: Placeholder clip '" + nameOf(*placeholder) + "' has media that could not be read");
}

// The alert has a fixed text, and the lines only decide whether it appears: an empty list shows
// nothing.
void RefreshPlaylistController::showWarnings(const std::vector<std::string> &warnings, QWidget *window) {
    if (warnings.empty()) return;
    auto alert = ZUVGK2Alert::alertWithMessageText(
        "Warning", "Ok", QString(), QString(),
        "Some warnings were generated when importing this playlist, such as one or more missing files.\n\nYou may "
        "want to check the playlist to ensure that all of the original files are present.",
        std::string(), 2);
    alert->runSheetModalForWindow(window);
}

// ---- the sheet ------------------------------------------------------------------------------------------------

// The window-modal sheet: while a refresh runs neither Escape nor the
// window's close end it, as the disabled Done button says.
class RefreshPlaylistController::Sheet : public QDialog {
  public:
    Sheet(RefreshPlaylistController &owner, QWidget *parent) : QDialog(parent), owner_(owner) {}
    // Qt calls this for Escape. The base version is not called, because cancel() hides the sheet
    // itself after saving the checkbox.
    void reject() override {
        if (!owner_.refreshing()) owner_.cancel();
    }

  protected:
    void closeEvent(QCloseEvent *event) override {
        // The event is refused in both cases so that Qt does not close the window on its own; when
        // no refresh runs, cancel() ends the sheet instead.
        event->ignore();
        if (!owner_.refreshing()) owner_.cancel();
    }

  private:
    RefreshPlaylistController &owner_;
};

RefreshPlaylistController::RefreshPlaylistController(QWidget *modalWindow, zuv::UserDefaults &defaults,
                                                     ZUVProjectClient::Ptr project)
    : defaults_(defaults), project_(std::move(project)) {
    // Must come first, as it creates the checkbox and the sheet that the next two lines use.
    loadPanel(modalWindow);
    removeClipsCheckbox_->setBoolValue(defaults_.boolean(kRemoveMissingClipsKey, false));
    zuv::gui::Sheet::open(*sheet_, modalWindow);
}

RefreshPlaylistController::~RefreshPlaylistController() {
    // The sheet cannot end while a refresh runs; should the controller go
    // anyway, the refresh's hand-offs are served until it has finished.
    while (refreshing_) {
        // The worker may be blocked in performSync, waiting for this very thread. Joining at once
        // would leave each waiting for the other, so the run loop is served in steps of 0.01 until
        // refreshFinished has run.
        zuv::RunLoop::main()->run(zuv::RunLoop::DefaultMode, 0.01, true);
        QCoreApplication::processEvents();
    }
    // The flag is cleared inside the worker's last hand-off, so the thread may still be on its way
    // out. Destroying a joinable std::thread would end the program.
    if (thread_.joinable()) thread_.join();
    // panelDidEnd only hides the sheet, so it is destroyed here.
    delete sheet_.data();
}

void RefreshPlaylistController::loadPanel(QWidget *modalWindow) {
    auto *sheet = new Sheet(*this, modalWindow);
    sheet->setObjectName("RefreshPlaylistPanel");
    sheet->setWindowTitle("Refresh Playlists");
    sheet->resize(560, 360);
    zuv::guikit::paintSheetPanel(*sheet);
    sheet_ = sheet;

    warningsTable_ = new ZUVTableView(sheet);
    model_ = new borvel::SheetLinesModel(shown_, "Messages", this);
    warningsTable_->setModel(model_);
    warningsTable_->horizontalHeader()->setStretchLastSection(true);
    warningsTable_->verticalHeader()->hide();

    removeClipsCheckbox_ = new ZUVCheckbox(sheet);
    removeClipsCheckbox_->setToolTip("Remove clips whose files are missing");
    removeClipsCheckbox_->setFixedSize(18, 18);
    auto *removeLabel = new QLabel("Remove missing clips", sheet);

    // The actions are passed as text, so the compiler does not notice when a name no longer
    // matches.
    auto button = [&](const char *label, const char *action) {
        return borvel::makeSheetButton(*sheet, this, label, action);
    };
    refreshAllButton_ = button("Refresh All", "refreshAllAction");
    refreshSelectedButton_ = button("Refresh Selected", "refreshSelectedAction");
    saveWarningsButton_ = button("Save...", "saveWarningsAction");
    doneButton_ = button("Done", "cancelAction");
    saveWarningsButton_->setEnabled(false);

    progress_ = new QProgressBar(sheet);
    // A range of 0 to 1 is the idle state. refreshInBackground sets 0 to 0, which Qt draws as a
    // busy bar without an end, and refreshFinished sets it back.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    progress_->setFixedSize(80, 12);
    progress_->hide(); // shown while it spins

    auto *layout = new QVBoxLayout(sheet);
    layout->addWidget(warningsTable_, 1);
    auto *options = new QHBoxLayout;
    options->addWidget(removeClipsCheckbox_);
    options->addWidget(removeLabel);
    options->addStretch(1);
    options->addWidget(progress_);
    layout->addLayout(options);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(saveWarningsButton_);
    buttons->addStretch(1);
    buttons->addWidget(refreshSelectedButton_);
    buttons->addWidget(refreshAllButton_);
    buttons->addWidget(doneButton_);
    layout->addLayout(buttons);
}

// The project given to the constructor wins over the shared window's. The result can be null, so
// callers check it, and the worker asks for it within a main thread hand-off.
ZUVProjectClient::Ptr RefreshPlaylistController::project() const {
    if (project_) return project_;
    CommonWindowController *window = CommonWindowController::sharedWindowController();
    return window ? window->projectClient() : nullptr;
}

void RefreshPlaylistController::refreshAll() { refreshInBackground(Scope::All); }

void RefreshPlaylistController::refreshSelected() { refreshInBackground(Scope::Selected); }

void RefreshPlaylistController::refreshInBackground(Scope scope) {
    if (refreshing_) return;
    refreshing_ = true;
    for (ZUVButton *each : {refreshAllButton_, refreshSelectedButton_, doneButton_, saveWarningsButton_})
        each->setEnabled(false);
    progress_->setRange(0, 0); // spins
    progress_->show();
    // The checkbox is read now, on the main thread, because the worker must not touch widgets. A
    // later click does not affect the running refresh.
    removeMissing_ = removeClipsCheckbox_->boolValue();
    // The previous worker has finished its work but may still be joinable, and assigning to a
    // joinable std::thread ends the program.
    if (thread_.joinable()) thread_.join();
    thread_ = std::thread([this, scope] {
        // Linux allows 15 characters for a thread name and refuses longer ones; this one has 11.
        pthread_setname_np(pthread_self(), "zuv.refresh");
        if (scope == Scope::All) refreshAllInBackground();
        else refreshSelectedInBackground();
        // The last hand-off: the sheet learns of the end on the main thread.
        zuv::RunLoop::main()->performSync([this] { refreshFinished(); });
    });
}

void RefreshPlaylistController::refreshSelectedInBackground() {
    ZUVProjectClient::Ptr client;
    ZUVProjectNode::Ptr copy;
    ZUVProjectTimecode time;
    // The focused playlist is copied on the main thread, which owns the model.
    onMainThread([&] {
        client = project();
        ZUVProjectNode::Ptr focus = client ? client->focusNode() : nullptr;
        ZUVProjectNode::Ptr playlist = focus ? focus->enclosingNodeOfType(ZUVProjectNodeTypeContainer) : nullptr;
        if (playlist) copy = playlist->copy();
        // The time is copied, so the whole run is judged against one moment even though the
        // schedule goes on.
        if (client) time = *client->scheduleTime();
    });
    // A missing project, focus or enclosing playlist each leaves copy null, so this one check also
    // guards the use of client below.
    if (!copy) {
        warnings_.add("No playlist currectly selected");
        return;
    }
    // The worker edits its own copy with localChanges set, so the live playlist stays as it is
    // until the single update request below.
    refreshContainer(copy, *client, &time, removeMissing_, warnings_, true);
    onMainThread([&] { client->requestUpdateNodes({copy}, std::string(kRefreshAction)); });
}

void RefreshPlaylistController::refreshAllInBackground() {
    ZUVProjectClient::Ptr client;
    NodeList copies;
    ZUVProjectTimecode time;
    onMainThread([&] {
        client = project();
        ZUVProjectNode::Ptr today = client ? client->today() : nullptr;
        for (const ZUVProjectNode::Ptr &playlist : today ? today->childNodes() : NodeList{})
            if (playlist->type() == ZUVProjectNodeTypeContainer) copies.push_back(playlist->copy());
        if (client) time = *client->scheduleTime();
    });
    if (copies.empty()) {
        // Reached without a project, without a node for today and when today holds no playlists,
        // so client is valid from here on.
        warnings_.add(kNoPlaylistsToday);
        return;
    }
    // One playlist that was gone through is enough to send all copies. With three playlists of
    // which two are locked, the request still carries three. The |= below does not short-circuit,
    // so a first success does not skip the rest.
    bool refreshed = false;
    for (const ZUVProjectNode::Ptr &copy : copies)
        refreshed |= refreshContainer(copy, *client, &time, removeMissing_, warnings_, true);
    // Copies that were all left alone are the schedule as it stands: nothing to send.
    if (!refreshed) {
        warnings_.add(kNothingLeftToday);
        return;
    }
    onMainThread([&] { client->requestUpdateNodes(copies, std::string(kRefreshAction)); });
}

void RefreshPlaylistController::refreshFinished() {
    for (ZUVButton *each : {refreshAllButton_, refreshSelectedButton_, doneButton_}) each->setEnabled(true);
    // Takes the main thread's own snapshot of the messages, which has to be in place before the
    // model reloads.
    shown_ = warnings_.lines();
    saveWarningsButton_->setEnabled(!shown_.empty());
    progress_->setRange(0, 1);
    progress_->hide();
    model_->reload();
    // Cleared last: until then cancel() and a new start are refused, and the destructor keeps
    // serving hand-offs.
    refreshing_ = false;
}

void RefreshPlaylistController::cancel() {
    if (refreshing_) return;
    panelDidEnd(0);
}

void RefreshPlaylistController::panelDidEnd(int) {
    // The checkbox is remembered when the sheet ends, not when it is clicked; the next constructor
    // reads it back.
    defaults_.set(kRemoveMissingClipsKey, zuv::Value(removeClipsCheckbox_->boolValue()));
    // Does not block for long, since cancel() lets nothing through while a refresh runs.
    if (thread_.joinable()) thread_.join();
    if (sheet_) sheet_->hide();
    emit finished();
}

void RefreshPlaylistController::saveWarnings() {
    QFileDialog panel(sheet_, "Save Errors & Warnings As...");
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setNameFilter("Text (*.txt)");
    panel.setDefaultSuffix("txt");
    // Leaving the panel without a choice writes nothing.
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
    writeWarnings(panel.selectedFiles().front().toStdString());
}

bool RefreshPlaylistController::writeWarnings(const std::string &path) const {
    std::string text;
    // Each line gets a line break, the last one too: the messages A and B become two complete
    // lines, and no messages give an empty file.
    for (const std::string &line : warnings_.lines()) text += line + "\n";
    return zuv::replaceFileContents(path, text);
}
