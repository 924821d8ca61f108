// A document kept as a package: a folder whose store file "data.xml" holds
// the document's objects. This class maps the package onto its store and
// does the store's part of opening, saving, renaming and reverting; the
// documents built on it write their derived files beside the store.
//
// The attached store is the store file the context's objects are saved to:
// the package's "data.xml" once the document was opened or saved. Main thread only.
#pragma once

#include "platform/base/zuv_export.h"

#include "platform/objectstore/ZUVManagedObjectContext.h"

#include <memory>
#include <string>

class ZUV_EXPORT PersistentPackageDocument {
  public:
    enum class SaveOperation { Save, SaveAs, SaveTo, Autosave };
    static constexpr const char *kStoreFileName = "data.xml";
    static constexpr const char *kDocumentType = "com.quorvane.ivrent.composition";

    PersistentPackageDocument();
    virtual ~PersistentPackageDocument();
    PersistentPackageDocument(const PersistentPackageDocument &) = delete;
    PersistentPackageDocument &operator=(const PersistentPackageDocument &) = delete;

    // The store file of a package path; empty for an empty path.
    static std::string storeURLFromPath(const std::string &path);

    // Attaches the package's store (older stores are migrated on reading);
    // false without "data.xml" (error left empty) or when the store does not read.
    virtual bool readFromURL(const std::string &url, const std::string &type, std::string *error);
    // Saves the store: Save As to a new place makes the package folder there
    // and moves the store along; Save To writes the store into the target
    // and leaves the document's own store where it is.
    virtual bool writeSafelyToURL(const std::string &url, const std::string &type, SaveOperation operation,
                                  std::string *error);
    // Writes the document and, for Save and Save As, makes the target its file.
    bool saveToURL(const std::string &url, SaveOperation operation, std::string *error);
    // Moves the attached store along with the document's file.
    virtual void setFileURL(const std::string &url);
    // Detaches the store and reads the package again.
    virtual bool revertToContentsOfURL(const std::string &url, const std::string &type, std::string *error);

    const std::string &fileURL() const { return fileURL_; }
    const std::string &fileType() const { return fileType_; }
    ZUVManagedObjectContext &managedObjectContext() { return *context_; }
    const ZUVManagedObjectContext &managedObjectContext() const { return *context_; }
    const std::string &attachedStorePath() const { return storePath_; }
    std::string windowNibName() const { return "CompositionDocument"; }

  protected:
    // The plain rename: the document's file changes, the store stays attached where it is.
    void simpleSetFileURL(const std::string &url) { fileURL_ = url; }
    // A fresh context for a reload; the document's objects go with the old one.
    virtual void resetContext();
    // Forgets a store that was attached but is refused: no file, no store, a fresh context.
    void detachStore();

  private:
    std::unique_ptr<ZUVManagedObjectContext> context_;
    std::string fileURL_;
    std::string fileType_ = kDocumentType;
    std::string storePath_;
};
