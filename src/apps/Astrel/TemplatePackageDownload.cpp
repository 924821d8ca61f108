/*
 * Fetches an archive into a temporary folder, optionally checks its digest and installs the folder
 * it holds. Control runs from start through received for the arriving data to transferEnded, which
 * hands the file to a worker thread; the worker posts its result back to extractionEnded. A set
 * reply_ marks the transfer stage and extracting_ the unpacking stage, and cleanUp leaves the
 * archive alone during the latter. Errors in a started run go through fail, while cancel ends a
 * transfer without a callback.
 */
#include "apps/Astrel/TemplatePackageDownload.h"

#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVUserDefaults.h"
#include "platform/base/ZUVZipExtraction.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

const char *const kDefaultURL = "https://www.quorvane.com/downloads/TemplatePackage.zip";

// Expects no trailing slash: "a/b" splits into parent "a" and name "b", but "a/b/" would give
// "a/b" and an empty name.
std::string parentOf(const std::string &path) {
    return std::filesystem::path(path).parent_path().string();
}

std::string nameOf(const std::string &path) {
    return std::filesystem::path(path).filename().string();
}

// The archive's SHA-256 in lower-case hex, empty when it cannot be read.
std::string digestOfFile(const std::string &path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads from the open file piece by piece, so a large archive is not held in memory.
    if (!hash.addData(&file)) return {};
    return hash.result().toHex().toStdString();
}

} // namespace

std::string TemplatePackageDownload::defaultPackagePath() {
    return zuv::folders::expandTildeInPath("~/Library/Application Support/Quorvane/Template Package");
}

std::string TemplatePackageDownload::packageURL() {
    return zuv::UserDefaults::standard().string("templatePackageURL", kDefaultURL);
}

std::string TemplatePackageDownload::progressText(int64_t bytes, int64_t size) {
    char text[64];
    // With 512 of 2048 bytes the text shows 25%; a size of 0 shows 0% rather than dividing by
    // zero.
    if (size < 0)
        std::snprintf(text, sizeof text, "Downloading (%" PRId64 " bytes)", bytes);
    else
        std::snprintf(text, sizeof text, "Downloading (%" PRId64 "%%)", size > 0 ? bytes * 100 / size : 0);
    return text;
}

// One access manager for the program, as Qt advises: its worker thread then
// lives as long as the application instead of ending with every download.
static QNetworkAccessManager &sharedNetwork() {
    // Owned by the application object, which must therefore exist before the first call.
    static QNetworkAccessManager *network = new QNetworkAccessManager(qApp);
    return *network;
}

TemplatePackageDownload::TemplatePackageDownload(std::string packagePath, QObject *parent)
    : QObject(parent), packagePath_(std::move(packagePath)) {}

TemplatePackageDownload::~TemplatePackageDownload() {
    // The callbacks go first so that nothing below can call back into an owner that may itself be
    // half destroyed.
    onStatus = nullptr;
    onInstalled = nullptr;
    onFailed = nullptr;
    cancel();
    // Join before extracting_ is cleared: the worker still reads the archive, and cleanUp would
    // return early with the flag set and leave the folder behind. A result already queued for this
    // object is dropped when the QObject is destroyed.
    if (worker_.joinable()) worker_.join();
    extracting_ = false;
    cleanUp();
}

bool TemplatePackageDownload::isInstalled() const {
    struct stat status;
    return ::stat(packagePath_.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

void TemplatePackageDownload::setStatus(const std::string &text) {
    if (onStatus) onStatus(text);
}

bool TemplatePackageDownload::start(const std::string &url, const std::string &sha256) {
    // False means only that another run is active. The early failures below return true, with
    // onFailed already called before start returns.
    if (isRunning()) {
        ZUVCSLog("Template Package download already running. Don't start again.");
        return false;
    }
    setStatus("");
    size_ = -1;
    bytes_ = 0;
    // Brought to the form digestOfFile returns, because the two are compared as plain strings.
    sha256_ = QString::fromStdString(sha256).trimmed().toLower().toStdString();

    // The archive goes into a folder only this user can enter, never under a
    // predictable name in the shared temporary folder.
    std::string folder = QDir::tempPath().toStdString() + "/TemplatePackage-XXXXXX";
    // mkdtemp replaces the X's in the string itself, so folder holds the real name afterwards.
    if (!::mkdtemp(folder.data())) {
        fail("Download failed with error %s", "cannot make a temporary folder", "Download failed!");
        return true;
    }
    tempFolder_ = folder;
    const QUrl address(QString::fromStdString(url.empty() ? packageURL() : url));
    std::string suggested = address.fileName().toStdString();
    // An address ending in a slash has no file name, and "." or ".." would name a folder instead
    // of a file.
    if (suggested.empty() || suggested == "." || suggested == "..") suggested = "TemplatePackage.zip";
    tempFile_ = tempFolder_ + "/" + suggested;
    file_ = std::make_unique<QFile>(QString::fromStdString(tempFile_));
    if (!file_->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail("Download failed with error %s", "cannot create the temporary file", "Download failed!");
        return true;
    }

    QNetworkRequest request(address);
    // Redirects are followed, except from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    reply_ = sharedNetwork().get(request);
    connect(reply_, &QNetworkReply::readyRead, this, [this] { received(); });
    connect(reply_, &QNetworkReply::finished, this, [this] { transferEnded(); });
    return true;
}

void TemplatePackageDownload::received() {
    if (!reply_) return;
    if (size_ < 0) {
        const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid()) size_ = length.toLongLong();
    }
    const QByteArray bytes = reply_->readAll();
    if (bytes.isEmpty()) return;
    // abort() emits finished, so transferEnded may already have dropped file_ when it returns;
    // nothing after it may use the file.
    if (file_->write(bytes) != bytes.size()) {
        reply_->abort(); // ends in transferEnded with the error
        return;
    }
    bytes_ += bytes.size();
    setStatus(progressText(bytes_, size_));
}

void TemplatePackageDownload::transferEnded() {
    QNetworkReply *reply = reply_;
    if (!reply) return;
    // Takes the last bytes while reply_ is still set, since received does nothing without it.
    received();
    reply_ = nullptr;
    reply->deleteLater();
    // Writes are buffered, so a full disk may show only at the flush.
    const bool written = file_->flush() && file_->error() == QFileDevice::NoError;
    file_->close();
    if (reply->error() != QNetworkReply::NoError || !written) {
        const std::string reason =
            written ? reply->errorString().toStdString() : "cannot write " + tempFile_;
        fail("Download failed with error %s", reason, "Download failed!");
        return;
    }
    const std::string parent = parentOf(packagePath_);
    if (!zuv::folders::makeFolders(parent)) {
        fail("Could not create template package folder with error %s", "cannot make " + parent,
             "Could not create folder!");
        return;
    }
    setStatus("Downloaded, extracting...");
    // Set before the thread starts, so that isRunning stays true and cleanUp keeps the archive.
    extracting_ = true;
    // The worker gets copies of the strings and uses this only to post the result, so it shares no
    // members with the main thread.
    worker_ = std::thread([this, archive = tempFile_, parent, name = nameOf(packagePath_), sha256 = sha256_] {
        std::string error;
        const bool installed = extractTemplatePackage(archive, parent, name, sha256, &error);
        QMetaObject::invokeMethod(
            this, [this, installed, error] { extractionEnded(installed, error); }, Qt::QueuedConnection);
    });
}

bool TemplatePackageDownload::extractTemplatePackage(const std::string &archive, const std::string &parent,
                                                     const std::string &name, const std::string &sha256,
                                                     std::string *error) {
    // An unreadable archive has an empty digest, which differs from the expected one and is
    // refused too.
    if (!sha256.empty() && digestOfFile(archive) != sha256) {
        if (error) *error = "the archive's SHA-256 is not the one expected";
        return false;
    }
    zuv::zip::ExtractionLimits limits;
    limits.skip = [](const std::string &entry) {
        // Matches whole folder names: "a/__MACOSX/b" is skipped, "my__MACOSX/b" is not.
        return entry.starts_with("__MACOSX/") || entry.find("/__MACOSX/") != std::string::npos;
    };
    return zuv::zip::installArchiveFolder(archive, parent, name, limits, error);
}

void TemplatePackageDownload::extractionEnded(bool installed, const std::string &error) {
    // The next run assigns a new thread to worker_, which would terminate the program if the old
    // one were still joinable.
    if (worker_.joinable()) worker_.join();
    // Must precede fail and cleanUp, which otherwise would not remove the temporary folder.
    extracting_ = false;
    if (!installed) {
        fail("Template Package could not be installed: %s", error, "Download failed!");
        return;
    }
    ZUVCSLog("Template Package is installed at: %s", packagePath_.c_str());
    setStatus("Installed");
    cleanUp();
    if (onInstalled) onInstalled();
}

// logFormat must hold exactly one %s, for the reason.
void TemplatePackageDownload::fail(const char *logFormat, const std::string &reason, const char *status) {
    ZUVCSLog(logFormat, reason.c_str());
    setStatus(status);
    // Runs before onFailed, so a callback that starts a new download does not lose its new
    // temporary folder.
    cleanUp();
    if (onFailed) onFailed();
}

void TemplatePackageDownload::cancel() {
    if (!reply_) return;
    ZUVCSLog("Cancel Template Package download");
    QNetworkReply *reply = reply_;
    reply_ = nullptr;
    // Disconnected before abort, whose finished signal would otherwise reach transferEnded and
    // report a failure.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    cleanUp();
}

void TemplatePackageDownload::cleanUp() {
    if (extracting_) return; // the worker still reads the archive; its end cleans up
    if (file_) file_->close();
    file_.reset();
    if (!tempFolder_.empty()) {
        std::error_code error;
        std::filesystem::remove_all(tempFolder_, error);
        if (error)
            ZUVCSLog("Could not remove temporary template package file at path %s with error %s", tempFile_.c_str(),
                     error.message().c_str());
    }
    tempFolder_.clear();
    tempFile_.clear();
    size_ = -1;
    bytes_ = 0;
}
