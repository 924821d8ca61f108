/*
 * Creates, finds and reverts the document windows and owns them in windows_. New and opened
 * documents both end in show(), which hooks the window's closing, adds it to the list and brings
 * it to the front. Closing only queues the removal, so a closed window stays in the list until the
 * event loop runs; lookups must allow for that.
 */
#include "apps/Ivrent/app/CompositionDocumentsController.h"

#include "platform/base/ZUVUserDefaults.h"

#include <QMetaObject>

#include <algorithm>
#include <filesystem>

CompositionDocumentsController::~CompositionDocumentsController() { windows_.clear(); }

CompositionDocumentWindow *CompositionDocumentsController::newDocument(const std::string &title) {
    // Kept for the next untitled document only; a null result falls back to the default mode.
    newDocumentResolution_ = VideoResolution::videoResolutionForBroadcastMode(title);
    return openUntitledDocument();
}

CompositionDocumentWindow *CompositionDocumentsController::openUntitledDocument() {
    VideoResolution::Ptr resolution =
        newDocumentResolution_ ? newDocumentResolution_
                               : VideoResolution::videoResolutionForBroadcastMode(defaults_.string("defaultDocumentMode", "SD PAL"));
    auto document = std::make_unique<CompositionDocument>();
    document->emptyDocumentWithResolution(resolution);
    newDocumentResolution_.reset();
    return show(std::move(document));
}

CompositionDocumentWindow *CompositionDocumentsController::openDocument(const std::string &path, std::string *error) {
    auto document = std::make_unique<CompositionDocument>();
    // On failure the half-read document is dropped and no window appears.
    if (!document->readFromURL(path, PersistentPackageDocument::kDocumentType, error)) return nullptr;
    document->setFileURL(path);
    return show(std::move(document));
}

CompositionDocumentWindow *CompositionDocumentsController::show(std::unique_ptr<CompositionDocument> document) {
    auto window = std::make_unique<CompositionDocumentWindow>(std::move(document), defaults_);
    CompositionDocumentWindow *shown = window.get();
    // Runs before the window is in windows_, so windowForPath() and documents() don't find it yet.
    if (windowWillShow) windowWillShow(*shown);
    // A closed window goes once control is back in the event loop.
    shown->didClose = [this](CompositionDocumentWindow &closed) {
        // The window is the call's context, so destroying it first drops the call. Deleting it
        // directly here would destroy it inside its own close handling.
        QMetaObject::invokeMethod(
            closed.window(),
            [this, target = &closed] {
                auto it = std::find_if(windows_.begin(), windows_.end(),
                                       [target](const auto &window) { return window.get() == target; });
                if (it == windows_.end()) return;
                std::unique_ptr<CompositionDocumentWindow> going = std::move(*it);
                windows_.erase(it);
                // Ownership passes to Qt; otherwise going would delete the window at once.
                going.release()->deleteLater();
            },
            Qt::QueuedConnection);
    };
    windows_.push_back(std::move(window));
    shown->show();
    // A new window comes to the front and takes the keys.
    shown->raise();
    shown->activateWindow();
    return shown;
}

CompositionDocumentWindow *CompositionDocumentsController::windowForPath(const std::string &path) const {
    std::error_code error;
    for (const auto &window : windows_) {
        const std::string &file = window->document().fileURL();
        // Compares the files themselves, so two spellings of one path match. With the error code,
        // a missing file counts as no match instead of throwing.
        if (!file.empty() && !window->isClosed() && std::filesystem::equivalent(file, path, error)) return window.get();
    }
    return nullptr;
}

CompositionDocumentWindow *CompositionDocumentsController::revertDocument(CompositionDocumentWindow &window,
                                                                          std::string *error) {
    const std::string path = window.document().fileURL();
    if (path.empty()) {
        if (error) *error = "the document was never saved";
        return nullptr;
    }
    // The new window takes the old one's place and arrangement.
    const zuv::Value::Dictionary state = window.saveWindowState();
    // The old window is closed only after this succeeds, so an unreadable file leaves it open with
    // its changes.
    CompositionDocumentWindow *reverted = openDocument(path, error);
    if (!reverted) return nullptr;
    reverted->restoreWindowWithState(state);
    reverted->resizeWithWindow();
    // The user chose to give up the changes before asking for the revert.
    window.closeDiscardingChanges();
    return reverted;
}

std::vector<CompositionDocument *> CompositionDocumentsController::documents() const {
    std::vector<CompositionDocument *> all;
    // Includes closed windows awaiting removal; the pointers last only as long as their windows.
    for (const auto &window : windows_) all.push_back(&window->document());
    return all;
}
