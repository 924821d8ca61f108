/*
 * Ties one composition to the package folder it is stored in, covering loading, change tracking
 * and saving. Loading or creating a composition runs between beforeLoad and afterLoad, so that the
 * filling itself neither becomes undoable nor marks the document as edited. A save lets the base
 * class write the store first, then adds the property list, the queued resource copies, the
 * exported composition and a rendered thumbnail. The thumbnail is drawn from the export just
 * written, so it has to come last. The edited flag, the current composition and the queue of
 * copies carry state between these calls.
 */
#include "apps/Ivrent/model/CompositionDocument.h"

#include "apps/Ivrent/model/AbstractComponent.h"
#include "apps/Ivrent/model/NotificationHelper.h"
#include "apps/Ivrent/model/QuartzComponent.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/media/ZUVImageFile.h"
#include "platform/media/movie/ZUVMovieProbe.h"
#include "platform/base/ZUVNotificationCenter.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/composition/ZUVQCOfflineRenderer.h"
#include "platform/base/ZUVSystemLog.h"
#include "platform/base/ZUVUndoManager.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace fs = std::filesystem;
using zuv::Value;

namespace {

void logLine(const std::string &text) { zuv::systemlog::log(4, "Ivrent", text); }

// Replaces a file of the package through a temporary file and a rename. A
// file the user locked (no write permission for anyone) is left as it is.
bool writePackageFile(const std::string &path, std::string_view bytes, std::string *error) {
    // A failing stat, as for a file that does not exist yet, lets the write go ahead. With mode
    // 0444 all three write bits are clear and the file is refused; with 0644 the owner's bit is
    // enough to replace it.
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        if (error) *error = "the file " + path + " is read-only";
        return false;
    }
    return zuv::replaceFileContents(path, bytes, error);
}

// Fails when the destination exists, so a copy never replaces a file.
bool copyResource(const std::string &source, const std::string &destination, std::string *error) {
    std::error_code failed;
    if (fs::exists(destination, failed)) {
        if (error) *error = "the file exists";
        return false;
    }
    // The whole source is read before the destination is touched, so an unreadable source leaves
    // nothing behind at the destination.
    const std::optional<std::string> bytes = zuv::readFileBytes(source);
    if (!bytes) {
        if (error) *error = "the source cannot be read";
        return false;
    }
    return zuv::replaceFileContents(destination, *bytes, error);
}

} // namespace

// Joins the parts unchanged: title "Clock", separator "_" and key "Text" give "Clock_Text". It is
// handed to exportToPath as the key factory, so its signature must keep matching
// Composition::KeyFactory.
std::string compositionDocumentKeyForComponent(const AbstractComponent &component, const std::string &separator,
                                               const std::string &key) {
    return component.title() + separator + key;
}

// The observer's closure holds a bare this, so the observation ends before the members go.
CompositionDocument::~CompositionDocument() {
    zuv::NotificationCenter::defaultCenter().removeObserver(this);
    releaseComposition();
}

// Starts change tracking afresh. Removing the observer first keeps repeated loads from stacking up
// observations, and the flag is cleared so that only changes announced from here on count as
// edits.
void CompositionDocument::followChanges() {
    zuv::NotificationCenter &center = zuv::NotificationCenter::defaultCenter();
    center.removeObserver(this);
    edited_ = false;
    center.addObserver(this, kZUVManagedObjectContextObjectsDidChangeNotification, &managedObjectContext(),
                       [this](const zuv::Notification &) { edited_ = true; });
}

// The flag covers changes the context has already announced; hasChanges covers those still waiting
// in it, for which no notification has set the flag yet.
bool CompositionDocument::isDocumentEdited() const {
    return edited_ || managedObjectContext().hasChanges();
}

// Ends the composition's observation of the context before the reference is dropped. It can be
// called repeatedly: with no composition it does nothing, which the destructor relies on after
// close.
void CompositionDocument::releaseComposition() {
    if (composition_) composition_->cleanUp();
    composition_.reset();
}

// The composition observes the context, so it is let go while that context still exists.
void CompositionDocument::resetContext() {
    releaseComposition();
    PersistentPackageDocument::resetContext();
}

// Without an undo manager, the changes made while loading cannot be undone by the user.
void CompositionDocument::beforeLoad() { managedObjectContext().setUndoManager(nullptr); }

// The order matters. Pending changes are processed while there is still no undo manager, so they
// leave no undo step, and before followChanges, so they do not mark the fresh document as edited.
void CompositionDocument::afterLoad() {
    managedObjectContext().processPendingChanges();
    managedObjectContext().setUndoManager(ZUVUndoManager::create());
    followChanges();
}

bool CompositionDocument::readFromURL(const std::string &url, const std::string &type, std::string *error) {
    if (!PersistentPackageDocument::readFromURL(url, type, error)) return false;
    beforeLoad();
    // The store is checked before composition_ is set, so a refused store is not taken up as the
    // document's composition.
    const auto found = managedObjectContext().fetchObjectsForEntityForName("Composition");
    const std::string refused = refusalOfStore(found);
    if (!refused.empty()) {
        // Nothing of the store stays: its objects let go of what they observe before the context goes.
        for (const auto &object : found)
            if (auto *composition = dynamic_cast<Composition *>(object.get())) composition->cleanUp();
        for (const auto &object : managedObjectContext().fetchObjectsForEntityForName("AbstractComponent"))
            if (auto *component = dynamic_cast<QuartzComponent *>(object.get())) component->cleanUp();
        detachStore();
        if (error) *error = refused;
        return false;
    }
    // An empty refusal means there is exactly one object and it is a Composition, so both front
    // and the cast hold here.
    composition_ = std::dynamic_pointer_cast<Composition>(found.front());
    composition_->setFileURL(quartzCompositionURL());
    afterLoad();
    return true;
}

// Answers why a store cannot be opened, or an empty string when it can. The count is checked first
// because the later checks look at the first object only.
std::string CompositionDocument::refusalOfStore(const std::vector<ZUVManagedObject::Ptr> &compositions) {
    if (compositions.empty()) return "It holds no composition.";
    if (compositions.size() > 1)
        return "It holds " + std::to_string(compositions.size()) + " compositions, where a document holds one.";
    const auto *composition = dynamic_cast<const Composition *>(compositions.front().get());
    if (!composition) return "Its composition is of an unknown kind.";
    // The resolution must exist and have a positive width and height; a size of 1920 by 0 is
    // refused just like an unknown mode.
    const VideoResolution::Ptr resolution = composition->videoResolution();
    if (!resolution || resolution->compositionWidth() <= 0 || resolution->compositionHeight() <= 0)
        return "Its video mode \"" + composition->broadcastMode() + "\" is unknown.";
    return {};
}

void CompositionDocument::emptyDocumentWithResolution(VideoResolution::Ptr resolution) {
    beforeLoad();
    releaseComposition();
    composition_ =
        std::dynamic_pointer_cast<Composition>(managedObjectContext().insertNewObjectForEntityForName("Composition"));
    // The resolution is set before afterLoad, so choosing the video mode of a new document counts
    // as part of creating it and not as an edit.
    if (composition_) composition_->setVideoResolution(std::move(resolution));
    afterLoad();
}

// Empty as long as the document has no location, so that no relative path made of the export's
// name alone is handed out.
std::string CompositionDocument::quartzCompositionURL() const {
    if (fileURL().empty()) return {};
    return (fs::path(fileURL()) / kExportFileName).string();
}

// The base class goes first because quartzCompositionURL builds its path from the new fileURL.
void CompositionDocument::setFileURL(const std::string &url) {
    PersistentPackageDocument::setFileURL(url);
    if (composition_) composition_->setFileURL(quartzCompositionURL());
}

// Takes the list of "source" and "dest" entries in the form embedResources answers and adds it to
// the queue, which the next save works off. A value that is no array adds nothing.
void CompositionDocument::addResourcesToSave(const Value &copies) {
    if (const Value::Array *list = copies.array())
        for (const Value &copy : *list) saveResources_.append(copy);
}

// Playing is stopped here so that the play steps do not go on while the document closes; the
// answer is yes in every case.
bool CompositionDocument::canCloseDocument() {
    if (composition_) composition_->setPlayMode(false);
    return true;
}

void CompositionDocument::close() {
    NotificationHelper::dump();
    releaseComposition();
}

bool CompositionDocument::writeSafelyToURL(const std::string &url, const std::string &type, SaveOperation operation,
                                           std::string *error) {
    std::string why;
    // Changes still pending count as made before this save.
    managedObjectContext().processPendingChanges();
    // The message is collected in a local string because the caller may pass no error pointer,
    // while the log line needs the text either way.
    if (!PersistentPackageDocument::writeSafelyToURL(url, type, operation, &why)) {
        logLine("Could not write document with error is " + (why.empty() ? std::string("(null)") : why));
        if (error) *error = why;
        return false;
    }
    // A failure here returns before the edited flag is cleared, so a flag already set stays set.
    if (!writePackageFiles(url, error)) return false;
    // A copy written elsewhere leaves the document's own changes unsaved.
    if (operation == SaveOperation::Save || operation == SaveOperation::SaveAs) edited_ = false;
    return true;
}

// Failures up to and including the export end the save with an error. A resource that cannot be
// copied or a thumbnail that cannot be made is only logged, and the save still succeeds.
bool CompositionDocument::writePackageFiles(const std::string &package, std::string *error) {
    auto fail = [&](const std::string &message) {
        logLine(message);
        if (error) *error = message;
        return false;
    };
    const fs::path folder(package);
    std::error_code failed;
    fs::create_directories(folder / kThumbnailFolder, failed);
    if (failed || !fs::is_directory(folder / kThumbnailFolder))
        return fail("Could not create QuickLook folder with error " + failed.message());

    if (!composition_) return fail("Could not export the composition: the document holds no composition");

    std::string why;
    const std::optional<std::string> info = zuv::writeXMLPropertyList(composition_->compositionInfo(), &why);
    if (!info || !writePackageFile((folder / kInfoFileName).string(), *info, &why))
        return fail("Could not write CompositionInfo.xml: " + why);

    if (const Value::Array *copies = saveResources_.array()) {
        for (const Value &copy : *copies) {
            const std::string source = copy.find("source") ? copy.find("source")->toString() : std::string();
            const std::string destination = copy.find("dest") ? copy.find("dest")->toString() : std::string();
            std::string copyError;
            if (!copyResource(source, destination, &copyError))
                logLine("Could not embed " + source + " at " + destination + " with error " + copyError);
        }
    }
    // Reached only once the folder and the property list are written; an earlier failure keeps the
    // queue for the next save.
    saveResources_ = Value(Value::Array{});

    const std::string exported = (folder / kExportFileName).string();
    if (!composition_->exportToPath(exported, false, compositionDocumentKeyForComponent, &why))
        return fail("Could not export the composition: " + why);

    // Without a resolution both sizes stay 0, for which thumbnailForExport gives no image.
    int width = 0, height = 0;
    if (const VideoResolution::Ptr resolution = composition_->videoResolution()) {
        width = resolution->compositionWidth();
        height = resolution->compositionHeight();
    }
    // The poster is rendered; a poster image (a negative poster time) has no picture in the store.
    const std::optional<zuv::Image> poster =
        thumbnailForExport(exported, width, height, composition_->posterFrameMode() == 0 ? composition_->posterFrameTimepoint() : -1);
    if (!poster) {
        logLine("Could not render the thumbnail of " + package);
        return true;
    }
    // The renderer delivers blue first and the encoder wants red first, so the first and third
    // bytes of each pixel change places: 10, 20, 30, 255 becomes 30, 20, 10, 255.
    std::vector<uint8_t> rgba(poster->bgra.size());
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        rgba[i] = poster->bgra[i + 2];
        rgba[i + 1] = poster->bgra[i + 1];
        rgba[i + 2] = poster->bgra[i];
        rgba[i + 3] = poster->bgra[i + 3];
    }
    const std::optional<std::string> jpeg = zuv::media::encodeImageRGBA(
        ZUVImageFile_JPEG, rgba.data(), poster->width, poster->height, size_t(poster->width) * 4, kThumbnailQuality);
    if (!jpeg || !writePackageFile((folder / kThumbnailFolder / kThumbnailFileName).string(), *jpeg, &why))
        logLine("Could not write the thumbnail of " + package + ": " + (jpeg ? why : std::string("encoding failed")));
    return true;
}

// Times from 0 upwards in fixed steps, none later than the poster time. If the step were 0.5, a
// poster time of 1.2 would give 0, 0.5 and 1.0. A poster time of 0 gives the single time 0, a
// negative one gives no times.
std::vector<double> CompositionDocument::thumbnailFrameTimes(double posterTime) {
    std::vector<double> times;
    if (posterTime < 0) return times;
    for (double t = 0; t <= posterTime; t += double(kThumbnailStep)) times.push_back(t);
    return times;
}

// Plays the export from the start up to the poster time, releasing it at each stop frame on the
// way, and then takes the picture. Jumping straight to the poster time would skip the stops, whose
// halts depend on the frames before.
std::optional<zuv::Image> CompositionDocument::thumbnailForExport(const std::string &exportPath, int width,
                                                                  int height, double posterTime) {
    if (width <= 0 || height <= 0) return std::nullopt;
    std::unique_ptr<zuv::QCOfflineRenderer> renderer =
        zuv::QCOfflineRenderer::create(exportPath, uint32_t(width), uint32_t(height));
    if (!renderer) return std::nullopt;
    const std::vector<std::string> outputs = renderer->outputKeys();
    const bool stops = std::find(outputs.begin(), outputs.end(), "waitingForTrigger") != outputs.end();
    // Some output has to be asked for at each time to make the renderer evaluate that frame. The
    // waiting flag serves when the export has one, otherwise the first output, and "active" when
    // there are none.
    const std::string probe = stops ? "waitingForTrigger" : (outputs.empty() ? std::string("active") : outputs.front());
    const std::vector<double> times = thumbnailFrameTimes(posterTime);
    bool pulled = false;
    for (double t : times) {
        const Value waiting = renderer->outputValueForKey(probe, t);
        // The trigger is a pulse lasting one frame. If frame 3 reports waiting, the trigger is
        // raised after it, frame 4 is evaluated with it raised, and it is lowered again after
        // frame 4. Frame 4's own waiting value is ignored, so the next pull can follow frame 5 at
        // the earliest.
        if (pulled) {
            renderer->setValue(Value(false), "trigger");
            pulled = false;
        } else if (stops && waiting.toBool()) {
            renderer->setValue(Value(true), "trigger");
            pulled = true;
        }
    }
    // The snapshot: the frame at the last time once more (nothing was rendered in poster-image mode).
    return renderer->bitmapImageForTime(times.empty() ? 0.0 : times.back());
}
