// The open documents and their windows: new documents at a chosen video
// mode (the default mode for the untitled document of the start), saved
// packages opened and read again, and the list a slideshow takes. Main thread only.
#pragma once

#include "apps/Ivrent/app/CompositionDocumentWindow.h"
#include "apps/Ivrent/model/VideoResolution.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zuv {
class UserDefaults;
}

class CompositionDocumentsController {
  public:
    explicit CompositionDocumentsController(zuv::UserDefaults &defaults) : defaults_(defaults) {}
    ~CompositionDocumentsController();

    // A new document at the mode named by the menu item's title.
    CompositionDocumentWindow *newDocument(const std::string &title);
    // An untitled document at the held mode, else the default one ("defaultDocumentMode"), shown.
    CompositionDocumentWindow *openUntitledDocument();
    // A saved package, shown; none (with the reason) when it does not open.
    CompositionDocumentWindow *openDocument(const std::string &path, std::string *error = nullptr);
    const std::vector<std::unique_ptr<CompositionDocumentWindow>> &windows() const { return windows_; }
    std::vector<CompositionDocument *> documents() const;
    VideoResolution::Ptr newDocumentResolution() const { return newDocumentResolution_; }
    // The window of the open document whose package is the path; null for none.
    CompositionDocumentWindow *windowForPath(const std::string &path) const;
    // The document read again from its package into a new window in the
    // place of the old one, which closes; null (the old window kept, the
    // reason in error) when the package does not open.
    CompositionDocumentWindow *revertDocument(CompositionDocumentWindow &window, std::string *error = nullptr);
    // Told of every window before it is shown (the application gives it its menu bar).
    std::function<void(CompositionDocumentWindow &)> windowWillShow;

  private:
    CompositionDocumentWindow *show(std::unique_ptr<CompositionDocument> document);

    zuv::UserDefaults &defaults_;
    VideoResolution::Ptr newDocumentResolution_;
    std::vector<std::unique_ptr<CompositionDocumentWindow>> windows_;
};
