/*
 * Keeps open documents as bare pointers in the order they were added, none twice, and a list of
 * recent paths that drops its oldest beyond kMaxRecentDocuments.
 */
#include "apps/ZUVLogAnalyzer/ZUVDocumentController.h"

#include <algorithm>

void ZUVDocumentController::addDocument(ZUVDocument *document) {
    if (std::find(documents_.begin(), documents_.end(), document) == documents_.end()) documents_.push_back(document);
}

void ZUVDocumentController::removeDocument(ZUVDocument *document) {
    std::erase(documents_, document);
}

void ZUVDocumentController::noteNewRecentDocumentURL(const std::string &url) {
    std::erase(recent_, url);
    recent_.push_front(url);
    if (recent_.size() > kMaxRecentDocuments) recent_.pop_back();
}
