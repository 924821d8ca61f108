// The document's model: creation, the profile list, loading from folders and
// archives, merging, the system lists, statistics and analyses. The window,
// drawing and exports are in ZUVDocumentWindow.cpp.
#include "apps/ZUVLogAnalyzer/ZUVDocument.h"

#include "apps/ZUVLogAnalyzer/ZUVDocumentController.h"
#include "apps/ZUVLogAnalyzer/ZUVDocumentSources.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVFolders.h"
#include "guikit2/ZUVGK2ScrollView.h"
#include "guikit2/ZUVGK2TableView.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/base/ZUVSystemLog.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <sstream>

namespace {

// Loads log files from folders and archives into lanes (profiles with their events) and computes
// what the window shows about them. A load runs on a background thread: it walks the containers,
// cuts each log file into records, parses the records on a concurrent queue and then posts the
// closing step back to the document's own thread. The loading flag guards the shared lanes,
// containers and lists, so most actions return early while it is set. Events point into their
// containers, which is why the document keeps the containers as long as the lanes. Statistics are
// rebuilt after a load, a merge or a change of profile.
constexpr const char *kLogSender = "ZUV Log Analyzer";
constexpr int64_t kNotFound = kZUVLogNotFound;

void systemLog(const std::string &text) { zuv::systemlog::log(5, kLogSender, text); }

std::string fileName(const std::string &path) { return std::filesystem::path(path).filename().string(); }

// The extension without its dot ("" for none).
std::string fileExtension(const std::string &path) {
    // Just the last extension counts: "system.log.bz2" gives "bz2". The case is kept, so "ZIP"
    // doesn't equal "zip".
    const std::string ext = std::filesystem::path(path).extension().string();
    return ext.empty() ? ext : ext.substr(1);
}

// One record handed to the parse queue.
struct ParseJob {
    // The job owns nothing. Its pointers lead to objects of the reading code, which stay in place
    // until flushLogData has waited for the queue.
    ZUVLogProfile *lane;
    const std::optional<std::string> *fileString;
    const std::string *path;
    ZUVLogContainer *container;
    // Start and length of the record within bytes, without the line break that ends it.
    ZUVLogRange range;
    // The start of the whole buffer, not of this record.
    const char *bytes;
};

// Has the plain function form the dispatch queue calls. Several jobs for the same lane and
// container can run at once, so parseLog has to cope with concurrent calls.
void runParseJob(void *context) {
    auto *job = static_cast<ParseJob *>(context);
    job->lane->parseLog(*job->fileString, *job->path, job->container, job->range, job->bytes);
}

// Does nothing itself; flushLogData needs the wait that comes with the barrier.
void emptyBarrier(void *) {}

} // namespace

// The state of cutting one file into records.
struct ZUVDocument::RecordCutter {
    // The references are borrowed: a cutter lives within one readLogFile call and must not outlast
    // its arguments.
    ZUVLogProfile &lane;
    ZUVLogContainer &container;
    const std::string &path;
    const std::optional<std::string> &fileString;
    std::string accumulation;
    // Positions below this were examined and end no record.
    size_t scanned = 0;
    int64_t lineIndex = 0;
    // Skipping the rest of an over-long record; whether the last byte passed over was a line break.
    bool skipping = false, skippedLineBreak = false;

    // Appends a block read; while skipping only from the next record start on.
    void append(std::string_view block) {
        if (!skipping) {
            accumulation.append(block);
            return;
        }
        for (size_t j = 0; j < block.size(); ++j) {
            // For the first byte of a block the byte before it was in the previous block, so the
            // remembered flag answers instead.
            const bool afterLineBreak = j == 0 ? skippedLineBreak : block[j - 1] == '\n';
            if (afterLineBreak && lane.beginsRecordAt(block, j)) {
                // Puts back the line break that was passed over. Without it the shortened record
                // and the new one would run together, because flushLogData ends a record just at a
                // line break followed by a record start.
                accumulation += '\n';
                accumulation.append(block.substr(j));
                skipping = false;
                return;
            }
        }
        // An empty block leaves the flag as it was, since no byte was passed over.
        if (!block.empty()) skippedLineBreak = block.back() == '\n';
    }
};

// The static flag makes this run once per process, however many documents are created. The
// constructor calls it before it reads "lastSelectedProfile", so that the registered value is
// there on a first start.
void ZUVDocument::initialize() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    zuv::UserDefaults::standard().registerDefaults(
        {{"zuvgk2NativeDerid", true}, {"lastSelectedProfile", "cendro 2.0.0 standard"}});
}

ZUVDocument::ZUVDocument(ZUVDocumentController *controller, std::string resourceFolder, std::string fileURL,
                         const std::vector<std::string> &arguments)
    : controller_(controller), resourceFolder_(std::move(resourceFolder)), fileURL_(std::move(fileURL)) {
    initialize();
    // Left empty until someone sets it; openDocument does nothing without it.
    chooseLogs = {};
    openWithDesktop = [](const std::string &path) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
    };

    // A palette file that can't be read gives an empty string here, and the document is still
    // created.
    const std::string palette =
        zuv::readFileBytes(resourceFolder_ + "/Palette.act").value_or(std::string());
    paletteColours_ = std::make_shared<ZUVLogColorPalette>(palette, 16);
    // If no queue is created, flushLogData parses the records one after another on the loading
    // thread.
    concurrentQueue_ = ZUVDispatchQueueCreateConcurrent(nullptr);

    // The profile list: each profile takes its search colours from the start of the palette.
    if (auto list = zuv::readPropertyListFile(resourceFolder_ + "/ZUVLogProfiles.plist")) {
        if (const zuv::Value *array = list->find("profiles"); array && array->isArray()) {
            for (const zuv::Value &dictionary : *array->array()) {
                paletteColours_->reset();
                logProfiles_.push_back(std::make_shared<ZUVLogProfile>(dictionary, paletteColours_, resourceFolder_));
            }
        }
    }
    const std::string last = zuv::UserDefaults::standard().string("lastSelectedProfile");
    std::shared_ptr<ZUVLogProfile> lane;
    // The first profile with the remembered name wins; if none has it, the first of the list is
    // taken. With an empty list no lane becomes active, and loadLogs then refuses to start.
    for (const auto &profile : logProfiles_)
        if (!lane && profile->name() == last) lane = profile;
    if (!lane && !logProfiles_.empty()) lane = logProfiles_.front();
    if (lane) activeProfiles_.push_back(lane);

    if (controller_) controller_->addDocument(this);
    // The window must be built before the next call, because that one may start a load, which
    // changes the window's state at once.
    buildWindow();
    windowControllerDidLoadNib(arguments);
}

// Fails on every call and fills in the error if the caller passed one. Documents get their content
// through loadLogs, not through a block of data.
std::optional<std::string> ZUVDocument::dataOfType(const std::string &, ZUVDocumentError *error) const {
    if (error) *error = {"UnimplementedMethod", "dataOfType:error: is unimplemented"};
    return std::nullopt;
}

bool ZUVDocument::readFromData(const std::string &, const std::string &, ZUVDocumentError *error) {
    if (error) *error = {"UnimplementedMethod", "readFromData:ofType:error: is unimplemented"};
    return false;
}

// Returns null when there is no lane, so callers check it first. During a load the index moves on
// to each newly made lane.
ZUVLogProfile *ZUVDocument::activeProfile() const {
    return activeProfileIndex_ < activeProfiles_.size() ? activeProfiles_[activeProfileIndex_].get() : nullptr;
}

// ---- Loading ----

void ZUVDocument::windowControllerDidLoadNib(const std::vector<std::string> &arguments) {
    // A document created for a file ignores the arguments, so "-localLogs" has an effect just on a
    // document without one.
    if (!fileURL_.empty()) {
        loadLogs({fileURL_});
        return;
    }
    for (const std::string &argument : arguments) {
        if (argument != "-localLogs") continue;
        openLocalLogs();
        raise();
        activateWindow();
    }
}

void ZUVDocument::openDocument() {
    if (isLoading() || !chooseLogs) return;
    const std::vector<std::string> urls = chooseLogs();
    if (urls.empty()) return;
    if (logProfilePopup_) {
        // The choice is stored before the load starts, so it is remembered even if the load is
        // refused.
        zuv::UserDefaults::standard().set("lastSelectedProfile", logProfilePopup_->currentText().toStdString());
        zuv::UserDefaults::standard().synchronize();
    }
    // True means that the load has started, not that it has ended; refused URLs don't reach the
    // list of recent documents.
    if (!loadLogs(urls)) return;
    if (controller_)
        for (const std::string &url : urls) controller_->noteNewRecentDocumentURL(url);
}

void ZUVDocument::openLocalLogs() {
    if (isLoading() || !activeProfile()) return;
    // The name is set before the load because loadLogsFromContainer names a nameless lane after a
    // container's single file.
    activeProfile()->setDocumentName("Local Logs");
    loadLogs({zuv::folders::mapLibraryPath("~/Library/Logs")});
}

bool ZUVDocument::loadLogs(std::vector<std::string> urls) {
    if (isLoading() || !activeProfile()) return false;
    // An earlier thread that has ended is still joinable, and assigning to a joinable std::thread
    // would end the program.
    if (loader_.joinable()) loader_.join();
    // Set before the thread starts, so nothing on the document's thread can touch the lanes in
    // between. finishedLoading clears it.
    isLoading_.store(true, std::memory_order_release);
    stopLoading_ = false;
    setLoadingState(true);
    loader_ = std::thread([this, urls = std::move(urls)]() mutable { loadLogsInBackground(std::move(urls)); });
    return true;
}

void ZUVDocument::loadLogsInBackground(std::vector<std::string> urls) {
    // Linux takes at most 15 characters here, and this name has exactly 15; a longer one would be
    // rejected.
    pthread_setname_np(pthread_self(), "ZUVDocumentLoad");
    const auto started = std::chrono::steady_clock::now();
    for (const std::string &url : urls) {
        if (stopLoading_) return;
        std::shared_ptr<ZUVLogContainer> container = ZUVLogFolderContainer::initWithURL(url);
        if (container) loadLogsFromContainer(container);
    }
    // A stopped load doesn't post the closing step, so no statistics are built from half-read
    // lanes.
    if (stopLoading_) return;
    // Closes the lane that is active at the end; lanes left earlier were closed when
    // loadLogsFromContainer switched away from them.
    activeProfile()->finishedLoading();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    systemLog("Opened in " + std::to_string(seconds));
    // Queued rather than called, because finishedLoading changes the window and joins this very
    // thread.
    QMetaObject::invokeMethod(this, [this] { finishedLoading(); }, Qt::QueuedConnection);
}

void ZUVDocument::loadLogsFromContainer(const std::shared_ptr<ZUVLogContainer> &container) {
    // The events keep pointing at their container.
    containers_.push_back(container);
    ZUVLogProfile *lane = activeProfile();
    if (const auto files = container->files(); files.size() == 1 && lane->documentName().empty())
        lane->setDocumentName(fileName(files.front()));

    // Three passes over the same files: archives, then logs, then the remaining kinds. An archive
    // goes through all three passes of its own before the folder goes on. With a.zip, b.log and
    // c.crash in a folder, everything in a.zip is read first, then b.log, then c.crash.
    for (int pass = 0; pass < 3; ++pass) {
        for (const std::string &path : container->files()) {
            if (stopLoading_) return;
            const std::string name = fileName(path), extension = fileExtension(path);
            if (pass == 0) {
                if (extension != "zip") continue;
                std::shared_ptr<ZUVLogContainer> archive = ZUVLogZipContainer::initWithURL(path);
                if (archive) loadLogsFromContainer(archive);
            } else if (pass == 1) {
                if (extension != "log") continue;
                std::optional<std::string> fileString;
                std::optional<double> date;
                // Also fills in fileString and date, which the steps below use.
                if (!lane->fileRelevant(name, &fileString, &date)) {
                    systemLog("Skipping " + name + " because it isn't relevant");
                    continue;
                }
                std::string profileName;
                if (!lane->matchesProfile(name, &profileName)) {
                    // The file belongs to another lane.
                    lane->finishedLoading();
                    std::shared_ptr<ZUVLogProfile> next = lane->copy();
                    next->setDocumentName(profileName);
                    activeProfileIndex_ = activeProfiles_.size();
                    activeProfiles_.push_back(next);
                    lane = next.get();
                }
                if (!date || *date <= 0) {
                    systemLog("Skipping " + name + " because it has no date");
                    continue;
                }
                if (!container->openFileWithFilename(path)) {
                    systemLog("Skipping " + name + " because it couldn't be opened");
                    continue;
                }
                // Its first block tells whether the file carries on an earlier one's run.
                std::string head(kReadBlockSize, '\0');
                // This read moves the file position on, so the block is handed to readLogFile
                // below; otherwise the file's first records would be lost. A failed read leaves no
                // head.
                if (!container->readFileData(head)) head.clear();
                lane->addStartForPath(path, container.get(), date, ZUVLogProfile::continuesEarlierFile(head));
                readLogFile(*container, path, fileString, *lane, head);
                // Closing is possible here because readLogFile returns after its last parse job
                // has ended.
                container->closeFile();
                lane->finishedFile();
            } else {
                // A file such as system.log was already offered to the lane in the second pass;
                // here it is noted as well, for showSystemLogs. The container is kept with the
                // path, since a file inside an archive is extracted when it is shown.
                if (name.starts_with("system") && (extension == "log" || extension == "bz2" || extension == "gz")) {
                    systemLogs_.push_back({path, container});
                } else if (extension == "crash") {
                    std::optional<double> date;
                    if (lane->crashReportRelevant(name, &date)) lane->addCrashReportForPath(path, container.get(), date);
                } else if (extension == "panic") {
                    std::optional<double> date;
                    if (lane->kernelPanicRelevant(name, &date)) lane->addKernelPanicForPath(path, container.get(), date);
                } else if (extension == "jsprofile") {
                    // A single loaded profile is enough for finishedLoading to switch the window
                    // from log statistics to script statistics.
                    if (auto data = container->dataForPath(path)) {
                        std::istringstream stream(std::move(*data));
                        for (auto &root : ZUVJSProfile::loadProfileFromStream(stream)) profiles_.push_back(std::move(root));
                    }
                } else if (extension == "spx") {
                    systemProfiles_.push_back({path, container});
                }
            }
        }
    }
}

void ZUVDocument::readLogFile(ZUVLogContainer &container, const std::string &path,
                              const std::optional<std::string> &fileString, ZUVLogProfile &lane,
                              std::string_view alreadyRead) {
    // One cutter serves the whole file, because a record may begin in one block and end in a later
    // one.
    RecordCutter cutter{lane, container, path, fileString, {}};
    if (!alreadyRead.empty()) {
        cutter.append(alreadyRead);
        flushLogData(cutter, false);
    }
    std::string buffer(kReadBlockSize, '\0');
    for (;;) {
        // Asks for a full block each time; append then takes the buffer in the size the read left
        // it.
        buffer.resize(kReadBlockSize);
        if (!container.readFileData(buffer)) break;
        cutter.append(buffer);
        flushLogData(cutter, false);
    }
    // No further record start can come, so this call lets a line break in the last byte end the
    // last record.
    flushLogData(cutter, true);
}

// Cuts the complete records out of the bytes read so far and parses them, one
// job per record on the concurrent queue; waits for all of them before the
// buffer changes again.
void ZUVDocument::flushLogData(RecordCutter &cutter, bool lastData) {
    // The rest of an over-long record was passed over up to the end of the file. The line break is
    // put back so that the shortened record is still cut out below.
    if (lastData && cutter.skipping && cutter.skippedLineBreak) cutter.accumulation += '\n';
    std::string &data = cutter.accumulation;
    const size_t size = data.size();
    // A deque keeps its elements in place while more are added. The queued jobs hold pointers to
    // them, which a growing vector would break.
    std::deque<ParseJob> jobs;
    size_t start = 0;
    for (size_t i = cutter.scanned; i < size; ++i) {
        if (data[i] != '\n') continue;
        // A line break ends a record just when a new record begins after it; other lines belong to
        // the record before. Say "A1\nmore\nA2\n" is read and records begin with A: the break at 2
        // is passed, the one at 7 gives the range {0, 7}, and the one at 10 has to wait unless
        // this is the last data.
        const bool ends = i + 1 < size ? cutter.lane.beginsRecordAt(data, i + 1) : lastData;
        if (!ends) continue;
        jobs.push_back({&cutter.lane, &cutter.fileString, &cutter.path, &cutter.container,
                        {int64_t(start), int64_t(i - start)}, data.data()});
        if (concurrentQueue_)
            ZUVDispatchAsync(concurrentQueue_, &jobs.back(), runParseJob);
        else
            runParseJob(&jobs.back());
        ++cutter.lineIndex;
        start = i + 1;
    }
    // The jobs read from data and from the deque, so both must stay unchanged until the barrier
    // has been passed.
    if (concurrentQueue_) ZUVDispatchBarrierSync(concurrentQueue_, nullptr, emptyBarrier);
    // A line break in the last byte is looked at again once the byte after it has come.
    cutter.scanned = size > 0 && data[size - 1] == '\n' ? size - 1 : size;
    if (start != 0) {
        // Drops the parsed records and moves scanned along. In the example above start is 8, so
        // "A2\n" remains and scanned goes from 10 to 2, the waiting line break.
        data.erase(0, start);
        cutter.scanned -= start;
    }
    // After the erase the buffer holds just the unfinished record, so the limit applies to one
    // record and not to the block.
    if (!lastData && data.size() > kMaxRecordBytes) {
        // The record is kept up to the limit; the rest of it is passed over.
        cutter.skipping = true;
        // Must be read before the resize: it describes the last byte passed over, not the last one
        // kept.
        cutter.skippedLineBreak = data.back() == '\n';
        data.resize(kMaxRecordBytes);
        cutter.scanned = std::min(cutter.scanned, data.size());
    }
}

void ZUVDocument::finishedLoading() {
    // The loading thread has posted this call as its last step, so the join is short. After it no
    // other thread writes to the lanes.
    if (loader_.joinable()) loader_.join();
    // Must come before the statistics below, which return at once while the flag is set.
    isLoading_.store(false, std::memory_order_release);
    setLoadingState(false);
    if (!profiles_.empty()) {
        switchToJavaScriptProfile();
        updateJSProfileStatistics();
    } else {
        updateLogStatistics();
    }
    reloadAll();
    if (ZUVLogProfile *lane = activeProfile()) setDisplayName(QString::fromStdString(lane->documentName()));
    // The mode and the lists are known now: so is what the menus can do.
    validateMenuItems();
    if (onFinishedLoading) onFinishedLoading();
}

// Once the thread has ended, finishedLoading is still waiting as a posted event. Sending the
// events here runs it at once, without a running event loop, so this has to be called on the
// document's thread.
void ZUVDocument::waitUntilLoaded() {
    if (loader_.joinable()) loader_.join();
    QCoreApplication::sendPostedEvents(this);
}

void ZUVDocument::stopLoading() {
    // The flag is looked at between files, so a file that is being read is finished before the
    // join returns.
    stopLoading_ = true;
    if (loader_.joinable()) loader_.join();
}

void ZUVDocument::selectLogProfile(int index) {
    if (isLoading() || index < 0 || size_t(index) >= logProfiles_.size() || activeProfiles_.empty()) return;
    // Replaces just the first lane; lanes that were added by a load or a merge stay.
    activeProfiles_[0] = logProfiles_[size_t(index)];
    updateLogStatistics();
    updateSliceWithScroll(false);
}

// ---- Merging ----

void ZUVDocument::mergeDocuments() {
    if (!controller_ || controller_->documents().size() < 2 || isLoading()) return;
    std::vector<ZUVDocument *> merged;
    // Works on a copy of the controller's list, so the loop doesn't depend on changes to that
    // list.
    for (ZUVDocument *other : std::vector<ZUVDocument *>(controller_->documents())) {
        // A loading document's lanes are still being written.
        if (other == this || other->isLoading() || !other->activeProfile()) continue;
        mergeDocument(*other);
        merged.push_back(other);
    }
    // Closed after all lanes have been taken over. Lanes and containers are shared pointers, so
    // they live on in this document.
    for (ZUVDocument *other : merged) other->close();

    // One span over the lanes that hold events.
    double first = 0, last = 0;
    bool any = false;
    for (const auto &lane : activeProfiles_) {
        // An empty lane has no times of its own and would distort the span. Lanes from 10 to 20
        // and from 15 to 40 give 10 to 40, which every lane then gets, the empty ones too.
        if (!lane->logs()) continue;
        first = any ? std::min(first, lane->firstLogTime()) : lane->firstLogTime();
        last = any ? std::max(last, lane->lastLogTime()) : lane->lastLogTime();
        any = true;
    }
    if (any) {
        for (const auto &lane : activeProfiles_) {
            lane->setFirstLogTime(first);
            lane->setLastLogTime(last);
            lane->selectLogsFrom(first, last);
        }
    }
    updateLogStatistics();
}

void ZUVDocument::mergeDocument(ZUVDocument &other) {
    if (other.isLoading() || !other.activeProfile()) return;
    // Takes the other document's active lane, not its whole list.
    activeProfiles_.push_back(other.activeProfiles_[other.activeProfileIndex_]);
    // The events of the new lane point at these containers, so they must be kept here once the
    // other document is closed.
    containers_.insert(containers_.end(), other.containers_.begin(), other.containers_.end());
}

// ---- System logs and profiles ----

std::string ZUVDocument::extractedPath(const ZUVSystemEntry &entry) {
    if (!entry.container || entry.container->isOnFileSystem(entry.path)) return entry.path;
    const std::string name = fileName(entry.path);
    // Only a plain file name lands in the Downloads folder.
    if (name.empty() || name == "." || name == "..") return entry.path;
    const auto data = entry.container->dataForPath(entry.path);
    if (!data) return entry.path;
    const std::string downloads = zuv::folders::expandTildeInPath("~/Downloads");
    std::error_code ec;
    // A failure isn't looked at here; it shows when the file can't be written, and then the
    // original path is returned.
    std::filesystem::create_directories(downloads, ec);
    const std::string target = downloads + "/" + name;
    return zuv::replaceFileContents(target, *data) ? target : entry.path;
}

void ZUVDocument::showSystemLogs() {
    if (isLoading()) return;
    for (const auto &entry : systemLogs_) openWithDesktop(extractedPath(entry));
}

void ZUVDocument::showSystemProfile() {
    if (isLoading()) return;
    for (const auto &entry : systemProfiles_) openWithDesktop(extractedPath(entry));
}

// ---- Statistics ----

void ZUVDocument::updateLogStatistics() {
    if (isLoading() || activeProfiles_.empty()) return;
    // The width is kept as the one the slices were made for; without a graph view it is 0.
    slicedWidth_ = graphScrollView_ ? graphScrollView_->viewport()->width() : 0;
    const double width = slicedWidth_;
    // All lanes are sliced with the same timescale and width, while the range text below comes
    // from the active lane.
    for (const auto &lane : activeProfiles_) lane->createSlicesWithDuration(timescaleTag(), width);
    ZUVLogProfile *lane = activeProfile();
    if (logRangeButton_)
        logRangeButton_->setText(formatDate(lane->firstSelectedLogTime()) + " - " +
                                 formatDate(lane->lastSelectedLogTime()));
    updateGraphSize(double(lane->sliceCount()));
    reloadTotals();
}

void ZUVDocument::analyseSelection(int tag) {
    if (tag == 0) analyseOnOffPattern();
    if (tag == 1) analyseDecoderProcesses();
}

void ZUVDocument::analyseOnOffPattern() {
    if (isLoading()) return;
    const ZUVLogProfileSearch *on = nullptr, *off = nullptr;
    for (const auto &lane : activeProfiles_) {
        // Goes through the searches lane by lane and takes the first two that have a selection and
        // the lowest mask bit set: the first becomes "on", the second "off". With fewer than two
        // there is nothing to compare.
        for (ZUVLogProfileSearch *search = lane->searches(); search && !off; search = search->next) {
            if (!search->selectionHead || !(search->selectionMask & 1)) continue;
            (on ? off : on) = search;
        }
    }
    if (!off) return;
    enum { Undecided, On, Off } state = Undecided;
    QStringList mismatches;
    for (const auto &lane : activeProfiles_) {
        for (ZUVLogEntry *entry = lane->logs(); entry; entry = entry->nextInProfile) {
            const bool isOn = entry->search == on, isOff = entry->search == off;
            if (!isOn && !isOff) continue;
            const auto now = isOn ? On : Off;
            // The two kinds should alternate, and a repeat is a mismatch. The order on, on, off,
            // on, off, off gives two: the second "on" and the last "off". The state is carried
            // from one lane to the next.
            if (state == now)
                mismatches << QString::fromStdString(entry->log ? *entry->log : std::string());
            else
                state = now;
        }
    }
    logSummary_->setPlainText(mismatches.join("\n") + QString("\nFound %1 mismatches").arg(mismatches.size()));
    logTab_->setCurrentIndex(1);
}

void ZUVDocument::analyseDecoderProcesses() {
    if (isLoading()) return;
    static const std::string kPid = "with pid ";
    auto keyOf = [](const ZUVLogEntry *entry) -> std::optional<std::string> {
        if (!entry->log) return std::nullopt;
        const size_t at = entry->log->find(kPid);
        if (at == std::string::npos) return std::nullopt;
        // The key is everything after "with pid " up to the end of the text, so a start and a
        // finish match when these endings are the same.
        return entry->log->substr(at + kPid.size());
    };
    for (const auto &lane : activeProfiles_) {
        lane->clearCustomSelection();
        // First all starts are entered, then each finish removes its key; what remains are starts
        // without a finish. A later start with the same key replaces the earlier one.
        std::map<std::string, ZUVLogEntry *> tasks;
        lane->logsForSearchContaningString("Started decoding task", [&](ZUVLogEntry *entry) {
            if (auto key = keyOf(entry)) tasks[*key] = entry;
        });
        lane->logsForSearchContaningString("Finished decoding task", [&](ZUVLogEntry *entry) {
            if (auto key = keyOf(entry)) tasks.erase(*key);
        });
        for (const auto &[key, entry] : tasks) lane->addLogToCustomSelection(entry);
    }
    logTab_->setCurrentIndex(0);
    logTableModel_->reloadData();
}

void ZUVDocument::switchToJavaScriptProfile() {
    mode_ = 1;
    logTab_->setCurrentIndex(2);
    // The columns are shared with the log statistics, so their titles are changed for script
    // profiles. A missing column is skipped.
    if (auto *c = totalsModel_->tableColumn(2)) c->setTitle("Total time (ms)");
    if (auto *d = totalsModel_->tableColumn(3)) d->setTitle("Calls");
    selectLogsControl_->setEnabled(false);
    timescaleControl_->setEnabled(false);
}

void ZUVDocument::updateJSProfileStatistics() {
    if (isLoading()) return;
    profileTimePeak_ = 0;
    profileStackPeak_ = 0;
    // Destroys the old sums. The nodes still point at them until the pass below has given each
    // node a new one.
    profileSummary_.clear();
    for (const auto &root : profiles_) {
        updateJSProfileStatisticsWithProfile(*root, 1);
        if (root->timer() > profileTimePeak_) profileTimePeak_ = root->timer();
    }
    // Longest time first, with equal times kept in the order they were found. Sorting moves the
    // owning pointers and not the sums themselves, so the pointers stored in the nodes stay valid.
    std::stable_sort(profileSummary_.begin(), profileSummary_.end(),
                     [](const auto &a, const auto &b) { return a->timer() > b->timer(); });
    // Colours are given out after sorting, so they follow the order of the list.
    for (const auto &summary : profileSummary_)
        summary->drawing.color = zuv::gui::toQColor(paletteColours_->nextColor()).rgba();
    // Every root gets a band as high as the deepest stack plus 6: two roots with a depth of 4 give
    // 2 * 10 = 20. The factors are widened first so that the product can't overflow 32 bits.
    updateGraphSize(double(uint64_t(profiles_.size()) * (uint64_t(profileStackPeak_) + 6)));
    outlineModel_->reloadData();
    reloadTotals();
}

// Adds a node and everything below it to the sums by function. A root counts as depth 1, and
// children are handled before their parent, so their sums are created first. A function called in
// three places ends up as one sum with 3 calls and the three times added.
void ZUVDocument::updateJSProfileStatisticsWithProfile(ZUVJSProfile &node, uint32_t stack) {
    if (stack > profileStackPeak_) profileStackPeak_ = stack;
    for (ZUVJSProfile *child = node.firstChild(); child; child = child->next())
        updateJSProfileStatisticsWithProfile(*child, stack + 1);
    // Names of one load are shared objects: the same function is the same string.
    for (const auto &summary : profileSummary_) {
        if (summary->function().get() != node.function().get()) continue;
        summary->setTimer(summary->timer() + node.timer());
        summary->setCalls(summary->calls() + 1);
        node.drawing.summary = summary.get();
        return;
    }
    auto summary = std::make_unique<ZUVJSProfile>();
    summary->setCalls(1);
    summary->setShow(true);
    summary->setFunction(node.function());
    summary->setTimer(node.timer());
    // A plain pointer to an object that profileSummary_ owns; it is taken before the move below
    // empties the local owner.
    node.drawing.summary = summary.get();
    profileSummary_.push_back(std::move(summary));
}

void ZUVDocument::squashProfile() {
    if (isLoading()) return;
    // Changes the trees in place, so the sums, peaks and the outline have to be rebuilt
    // afterwards.
    for (const auto &root : profiles_) root->squash();
    updateJSProfileStatistics();
}
