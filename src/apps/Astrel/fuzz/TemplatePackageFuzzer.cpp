// Downloaded template package bytes through the chooser's unpacking, with the
// limits the program uses. The first byte picks the digest check: none, the
// archive's own digest, or another one. Whatever the bytes, nothing is
// written outside the parent folder, the parent holds at most the installed
// "Template Package" afterwards (no staging folder is left behind), the
// installed tree holds no links, a refusal says why, and an archive of
// another digest is never installed.
#include "apps/Astrel/TemplatePackageDownload.h"
#include "loganalyzer/fuzz/ZUVPackageInstallFuzzing.h"

#include <QByteArray>
#include <QCryptographicHash>

namespace {

std::string digestOf(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const zuv::fuzz::PackageInstallFolders folders("templatepackage");
    if (size == 0) return 0;
    const uint8_t check = data[0] % 3;
    const zuv::fuzz::ArchiveFile archive(data + 1, size - 1);
    if (!archive.written()) return 0;
    folders.reset();
    const std::string own = digestOf(data + 1, size - 1);
    const std::string expected = check == 0 ? std::string() : check == 1 ? own : std::string(own.size(), '0');
    std::string error;
    const bool installed = TemplatePackageDownload::extractTemplatePackage(
        archive.path(), folders.parent(), "Template Package", expected, &error);
    if (!installed && error.empty()) std::abort();
    if (check == 2 && installed) std::abort();
    folders.check("Template Package", installed);
    return 0;
}
