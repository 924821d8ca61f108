/*
 * Keeps a context of objects, the package path and the path of the attached store in step while a
 * document is opened, saved, renamed or reverted. Saving writes the context first and moves the
 * paths after that, so a failed write leaves them as they were. Reverting and detaching replace
 * the context, which ends the objects of the old one.
 */
#include "apps/Ivrent/model/PersistentPackageDocument.h"

#include "apps/Ivrent/model/IvrentObjectModel.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

PersistentPackageDocument::PersistentPackageDocument()
    : context_(std::make_unique<ZUVManagedObjectContext>(ivrentManagedObjectModel())) {}

PersistentPackageDocument::~PersistentPackageDocument() = default;

std::string PersistentPackageDocument::storeURLFromPath(const std::string &path) {
    if (path.empty()) return {};
    return (fs::path(path) / kStoreFileName).string();
}

bool PersistentPackageDocument::readFromURL(const std::string &url, const std::string &type, std::string *error) {
    std::error_code failed;
    // The error code overload reports a missing or unreadable path as false where the other one
    // would throw.
    if (!fs::is_regular_file(fs::path(url) / kStoreFileName, failed)) return false;
    const std::string store = storeURLFromPath(url);
    if (!context_->readFromFile(store, error)) return false;
    // The paths and the type are taken over after a successful read, so a failed one does not
    // change which store is attached.
    storePath_ = store;
    fileURL_ = url;
    fileType_ = type;
    return true;
}

bool PersistentPackageDocument::writeSafelyToURL(const std::string &url, const std::string &, SaveOperation operation,
                                                 std::string *error) {
    std::string target = storePath_;
    // A plain save or autosave with a store attached goes to that store and does not look at the
    // url. A folder is made for a new place, for Save To and for a first save.
    if ((operation == SaveOperation::SaveAs && url != fileURL_) || operation == SaveOperation::SaveTo ||
        storePath_.empty()) {
        std::error_code failed;
        fs::create_directories(url, failed);
        if (failed || !fs::is_directory(url)) {
            if (error) *error = "Could not create the package " + url + ": " + failed.message();
            return false;
        }
        target = storeURLFromPath(url);
    }
    if (!context_->writeToFile(target, error)) return false;
    // Save To leaves the document's own store where it was.
    if (operation != SaveOperation::SaveTo) storePath_ = target;
    return true;
}

bool PersistentPackageDocument::saveToURL(const std::string &url, SaveOperation operation, std::string *error) {
    if (!writeSafelyToURL(url, fileType_, operation, error)) return false;
    if (operation == SaveOperation::Save || operation == SaveOperation::SaveAs) setFileURL(url);
    return true;
}

void PersistentPackageDocument::setFileURL(const std::string &url) {
    // Compared with the old file path, so this must run before the path is replaced. After Save As
    // the store path already points into the new package, the comparison fails and the file path
    // alone changes.
    if (!storePath_.empty() && storePath_ == storeURLFromPath(fileURL_)) storePath_ = storeURLFromPath(url);
    simpleSetFileURL(url);
}

void PersistentPackageDocument::resetContext() {
    context_ = std::make_unique<ZUVManagedObjectContext>(ivrentManagedObjectModel());
}

void PersistentPackageDocument::detachStore() {
    storePath_.clear();
    fileURL_.clear();
    resetContext();
}

bool PersistentPackageDocument::revertToContentsOfURL(const std::string &url, const std::string &type,
                                                      std::string *error) {
    // If reading then fails, the document has no store and an empty context, but keeps its file
    // path.
    storePath_.clear();
    resetContext();
    return readFromURL(url, type, error);
}
