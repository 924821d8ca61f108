#include "CompositionDocumentsController.h"

#include "ZUVUserDefaults.h"

#include <QMetaObject>

#include <algorithm>

CompositionDocumentsController::~CompositionDocumentsController() { windows_.clear(); }

CompositionDocumentWindow *CompositionDocumentsController::newDocument(const std::string &title) {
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
    if (!document->readFromURL(path, PersistentPackageDocument::kDocumentType, error)) return nullptr;
    document->setFileURL(path);
    return show(std::move(document));
}

CompositionDocumentWindow *CompositionDocumentsController::show(std::unique_ptr<CompositionDocument> document) {
    auto window = std::make_unique<CompositionDocumentWindow>(std::move(document), defaults_);
    CompositionDocumentWindow *shown = window.get();
    if (windowMenu_) shown->setMenuItemsWithTags(*windowMenu_);
    // A closed window goes once control is back in the event loop.
    shown->didClose = [this](CompositionDocumentWindow &closed) {
        QMetaObject::invokeMethod(
            closed.window(),
            [this, target = &closed] {
                auto it = std::find_if(windows_.begin(), windows_.end(),
                                       [target](const auto &window) { return window.get() == target; });
                if (it == windows_.end()) return;
                std::unique_ptr<CompositionDocumentWindow> going = std::move(*it);
                windows_.erase(it);
                going.release()->deleteLater();
            },
            Qt::QueuedConnection);
    };
    windows_.push_back(std::move(window));
    shown->show();
    return shown;
}

std::vector<CompositionDocument *> CompositionDocumentsController::documents() const {
    std::vector<CompositionDocument *> all;
    for (const auto &window : windows_) all.push_back(&window->document());
    return all;
}
