// The analyzer's open documents (for merging) and its recent documents.
#pragma once

#include <QString>

#include <deque>
#include <string>
#include <vector>

class ZUVDocument;

class ZUVDocumentController {
  public:
    static constexpr size_t kMaxRecentDocuments = 10;

    // The documents, in the order they were opened; not owned.
    const std::vector<ZUVDocument *> &documents() const { return documents_; }
    void addDocument(ZUVDocument *document);
    void removeDocument(ZUVDocument *document);

    // Most recent first, each path once.
    const std::deque<std::string> &recentDocumentURLs() const { return recent_; }
    void noteNewRecentDocumentURL(const std::string &url);

  private:
    std::vector<ZUVDocument *> documents_;
    std::deque<std::string> recent_;
};
