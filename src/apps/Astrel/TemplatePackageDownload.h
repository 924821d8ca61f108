// The template package's download and installation, shared by the windows
// that need the package (the template chooser, the animation import).
//
// The archive is fetched with Qt Network (https by default, certificates
// checked) into a private temporary folder (0700) of its own, then unpacked
// in process on a worker thread: into a staging folder beside the package
// folder, renamed into place only when complete. Entries with absolute names,
// ".." components or links, more than 100,000 entries or more than 4 GiB
// unpacked refuse the whole archive; entries below "__MACOSX" are passed
// over. With the setting "templatePackageSHA256" an archive of another digest
// is refused. Any failure leaves no package folder behind.
//
// Progress reaches the owner as the texts of its status label; the end as
// one call of installed or failed, on the main thread. Everything but the
// unpacking runs on the main thread.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

class TemplatePackageDownload : public QObject {
  public:
    // "~/Library/Application Support/Quorvane/Template Package", expanded.
    static std::string defaultPackagePath();
    // The setting "templatePackageURL", else the maker's https address.
    static std::string packageURL();
    // The label's text while bytes arrive: a count when the size is unknown
    // (-1), else the truncated percentage.
    static std::string progressText(int64_t bytes, int64_t size);

    explicit TemplatePackageDownload(std::string packagePath, QObject *parent = nullptr);
    // Stops a transfer and waits for an unpacking still running.
    ~TemplatePackageDownload() override;

    const std::string &packagePath() const { return packagePath_; }
    // The package folder exists (an empty one counts).
    bool isInstalled() const;
    // A transfer or an unpacking is under way.
    bool isRunning() const { return reply_ != nullptr || extracting_; }
    bool isTransferring() const { return reply_ != nullptr; }

    // Starts a download from the URL (packageURL() when empty); the hex
    // SHA-256 the archive must have, none when empty. False (logged) when one runs.
    bool start(const std::string &url = {}, const std::string &sha256 = {});
    // Ends a running transfer; nothing is reported for it. An unpacking
    // already started runs to its end.
    void cancel();

    // Unpacks a downloaded archive (the worker thread's part): with an
    // expected hex SHA-256, an archive of another digest is refused; else the
    // folder `name` at the archive's top level is installed as parent/name,
    // entries below "__MACOSX" passed over. False with the reason when
    // parent/name was not changed.
    static bool extractTemplatePackage(const std::string &archive, const std::string &parent,
                                       const std::string &name, const std::string &sha256,
                                       std::string *error);

    std::function<void(const std::string &text)> onStatus;
    std::function<void()> onInstalled;
    std::function<void()> onFailed;

    int64_t expectedSize() const { return size_; }
    int64_t receivedBytes() const { return bytes_; }

  private:
    void setStatus(const std::string &text);
    void received();
    void transferEnded();
    void extractionEnded(bool installed, const std::string &error);
    void fail(const char *logFormat, const std::string &reason, const char *status);
    void cleanUp();

    std::string packagePath_;
    QNetworkReply *reply_ = nullptr;
    std::unique_ptr<QFile> file_;
    std::string tempFolder_, tempFile_, sha256_;
    int64_t size_ = -1, bytes_ = 0;
    bool extracting_ = false;
    std::thread worker_;
};
